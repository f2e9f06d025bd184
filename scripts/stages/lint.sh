# SPDX-License-Identifier: Apache-2.0
# shellcheck shell=bash disable=SC2154  # $root, $jobs, $logs, the totals: set by test.sh
# The lint stage: clang-format, clang-tidy, shellcheck, the include layering.
# Sourced by scripts/test.sh, whose helpers (say, fail, run_logged,
# configure_and_build, run_ctest, ...) and settings ($root, $jobs, $logs) it uses.

# The C and C++ files of the project (not the build folders).
project_sources() {
  find src include tests tools bench fuzz examples -type f \
    \( -name '*.c' -o -name '*.cc' -o -name '*.cpp' -o -name '*.h' \) | LC_ALL=C sort
}

# lint_layering_rejects_a_cycle: the layering check must fail on a tree that breaks both of its
# rules, or a broken checker would pass every tree.
lint_layering_rejects_a_cycle() {
  local fixture
  make_temp_dir fixture layering
  mkdir -p "$fixture/src/core" "$fixture/src/cipher"
  printf '#include "cipher/engine.h"\n' >"$fixture/src/core/context.h"
  printf '#include "core/context.h"\n#include <openssl/evp.h>\n' >"$fixture/src/cipher/engine.h"
  # A public header counts as the folder that exports its names; objects that call in a loop.
  mkdir -p "$fixture/include/hostcrypt" "$fixture/src/platform" "$fixture/objs/hostcrypt_obj.dir/src/"{core,cipher}
  printf 'HOSTCRYPT_API int Ex_Encrypt(void);\n' >"$fixture/include/hostcrypt/cipher.h"
  printf 'Ex_Encrypt\n' >"$fixture/src/cipher/exports.txt"
  printf '#include "hostcrypt/cipher.h"\n' >"$fixture/src/platform/lifecycle.h"
  printf 'void Run();\nvoid Start() { Run(); }\n' >"$fixture/src/core/start.cpp"
  printf 'void Start();\nvoid Run() { Start(); }\n' >"$fixture/src/cipher/run.cpp"
  for f in core/start cipher/run; do c++ -c "$fixture/src/$f.cpp" -o "$fixture/objs/hostcrypt_obj.dir/src/$f.cpp.o"; done
  local out rc=0
  out=$(python3 scripts/check-layering.py --objects "$fixture/objs" "$fixture" 2>&1) || rc=$?
  [ "$rc" -eq 1 ] && grep -q 'include cycle between src/cipher, src/core' <<<"$out" &&
    grep -q 'src/cipher/engine.h:2: #include <openssl/evp.h>' <<<"$out" &&
    grep -q 'src/platform/lifecycle.h:1: src/platform includes src/cipher' <<<"$out" &&
    grep -q 'call cycle between src/cipher, src/core' <<<"$out" ||
    fail "lint: check-layering.py did not reject a tree with cycles, a stray header and a public header below: $out"
}

stage_lint() {
  say "lint: clang-format, clang-tidy, include layering, shellcheck, licence lines"
  local files=()
  mapfile -t files < <(project_sources)
  echo "clang-format --dry-run -Werror (${#files[@]} files)"
  run_logged "$logs/lint-format.log" clang-format --dry-run -Werror "${files[@]}" ||
    fail "lint: clang-format finds unformatted code; run clang-format -i on the files in $logs/lint-format.log"

  echo "scripts/check-layering.py"
  run_logged "$logs/lint-layering.log" python3 scripts/check-layering.py ||
    fail "lint: include layering (log: $logs/lint-layering.log)"
  lint_layering_rejects_a_cycle

  # Every shell script (settings in .shellcheckrc; -x reads the files that test.sh sources).
  echo "shellcheck over scripts/ and .ci/run"
  run_logged "$logs/lint-shellcheck.log" shellcheck -x scripts/*.sh scripts/stages/*.sh .ci/run ||
    fail "lint: shellcheck findings (log: $logs/lint-shellcheck.log)"

  # Every source file names its licence (SPDX-License-Identifier: Apache-2.0).
  echo "scripts/check-spdx.sh"
  run_logged "$logs/lint-spdx.log" scripts/check-spdx.sh ||
    fail "lint: source files without the licence line (log: $logs/lint-spdx.log)"

  # clang-tidy reads the compile commands; configuring is enough, nothing is built.
  echo "configure build-lint (compile commands only)"
  run_logged "$logs/lint-configure.log" cmake --preset lint ||
    fail "lint: configuring build-lint (log: $logs/lint-configure.log)"
  echo "run-clang-tidy over src/ and tools/ (-j$jobs)"
  local tidy_log="$logs/lint-tidy.log" tidy_rc=0
  # run-clang-tidy colours its output even into a file: strip the escapes for the log.
  run-clang-tidy -quiet -p build-lint -j "$jobs" "$root/(src|tools)/" 2>&1 |
    sed 's/\x1b\[[0-9;]*m//g' >"$tidy_log" || tidy_rc=$?
  # Findings fail the stage whatever the exit code (every check is an error in .clang-tidy).
  if [ "$tidy_rc" -ne 0 ] || grep -qE '(warning|error): .*\[[a-z]' "$tidy_log"; then
    grep -E '(warning|error): ' "$tidy_log" | sed "s|$root/||" | sort -u | head -n 40 >&2
    fail "lint: clang-tidy findings (log: $tidy_log)"
  fi
  summary+=("lint: clang-format, clang-tidy, shellcheck, the licence lines and the include layering clean (${#files[@]} files)")
}
