#!/usr/bin/env bash
# Builds hostcrypt in every configuration that CI checks and runs all tests.
#
#   scripts/test.sh              every stage, in this order
#   scripts/test.sh STAGE...     only the named stages (the dependencies are always checked)
#
# Stages:
#   lint     clang-format --dry-run -Werror over the tree; clang-tidy (.clang-tidy) over src/ and
#            tools/ with the compile commands of a configure-only build-lint; the include-layering
#            check (scripts/check-layering.py), which must also reject a tree with a cycle
#   release  Release build, warnings as errors, benchmarks compiled (not run); ctest; hostcrypt selftest
#   asan     AddressSanitizer + UndefinedBehaviorSanitizer build; ctest; hostcrypt selftest
#   i386     32-bit build (cmake/i386.cmake); ctest
#   install  install the release build into a temporary prefix; build and run examples/consumer
#            with find_package (shared and static) and with pkg-config
#   fuzz     clang build of fuzz/*.cpp with ASan + UBSan; each target runs HC_FUZZ_SECONDS (20)
#   tsan     ThreadSanitizer build with clang; ctest -R 'Concurren|Thread|Lock'
#   valgrind the release build's test_ctime under valgrind memcheck: the constant-time checks, where
#            secret bytes are marked undefined and any branch or table index on them fails the run;
#            then test_x509, test_sm2 and test_rsa under memcheck with --leak-check=full
#   docs     the API reference (cmake --build build --target docs: Doxygen, warnings are errors)
#            and the manual page rendered by man -l without warnings
#   package  scripts/package.sh (three .debs, lintian without errors); dpkg -i them, build and run
#            examples/consumer against them (CMake, pkg-config), man hostcrypt; purge them again
#            (needs root; leaves the machine as it found it)
#   windows  hostcrypt.dll and hostcrypt.exe for i686 and x86_64 (MinGW-w64), tested under Wine:
#            ctest (every GoogleTest suite, the DLL's export table, C consumers by import library
#            and by LoadLibrary; a failing test runs once more), hostcrypt.exe selftest,
#            cmake --install, examples/consumer, ZIP
#
# HC_JOBS overrides the build and test parallelism (default: nproc).
# Installs the missing Debian packages of the chosen stages first (scripts/install-deps.sh, with
# --i386, --lint and --windows only when the i386, lint or windows stage runs): run as root or
# with sudo.  Stops at
# the first failure.  The last line is "N passed, N failed", counting ctest cases over all builds
# (read from ctest's JUnit report).  Build folders: build, build-asan, build-i386, build-fuzz,
# build-tsan, build-lint, build-win-i686, build-win-x86_64; logs in build-logs/.  Temporary folders go on every exit.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

all_stages=(lint release asan i386 install fuzz tsan valgrind docs package windows)
stages=("$@")
[ "${#stages[@]}" -eq 0 ] && stages=("${all_stages[@]}")
for s in "${stages[@]}"; do
  case " ${all_stages[*]} " in
    *" $s "*) ;;
    *)
      if [ "$s" = "-h" ] || [ "$s" = "--help" ]; then
        awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"
        exit 0
      fi
      echo "test.sh: unknown stage '$s' (stages: ${all_stages[*]})" >&2
      exit 2 ;;
  esac
done

jobs=${HC_JOBS:-$(nproc)}
fuzz_seconds=${HC_FUZZ_SECONDS:-20}
logs="$root/build-logs"
mkdir -p "$logs"

total_passed=0
total_failed=0
total_skipped=0
summary=()
script_start=$SECONDS

say() { printf '\n==== %s\n' "$*"; }

# Temporary folders of the stages; removed on every exit, failures included.
temp_dirs=()
remove_temp_dirs() {
  local d
  for d in "${temp_dirs[@]}"; do rm -rf "$d"; done
}
trap remove_temp_dirs EXIT

# make_temp_dir VAR NAME: creates a temporary folder and stores its path in VAR.
make_temp_dir() {
  local made
  made=$(mktemp -d "${TMPDIR:-/tmp}/hostcrypt-$2.XXXXXX") || fail "cannot create a temporary folder"
  temp_dirs+=("$made")
  printf -v "$1" '%s' "$made"
}

finish() {
  local status=$1
  echo
  echo "==== summary ($(( SECONDS - script_start )) s)"
  local line
  for line in "${summary[@]}"; do echo "  $line"; done
  [ "$total_skipped" -gt 0 ] && echo "  ($total_skipped ctest cases skipped, not counted as passed)"
  echo "$total_passed passed, $total_failed failed"
  exit "$status"
}

fail() {
  echo >&2
  echo "test.sh: FAILED: $*" >&2
  summary+=("FAILED: $*")
  finish 1
}

# run_logged LOG CMD...: runs CMD with its output in LOG; on failure shows the log's end.
run_logged() {
  local log=$1; shift
  if ! "$@" >"$log" 2>&1; then
    echo "---- last lines of $log" >&2
    tail -n 60 "$log" >&2
    return 1
  fi
}

# configure_and_build NAME DIR CMAKE_ARGS...
configure_and_build() {
  local name=$1 dir=$2; shift 2
  echo "configure $dir: $*"
  run_logged "$logs/$name-configure.log" cmake -S "$root" -B "$dir" "$@" ||
    fail "$name: configuring $dir (log: $logs/$name-configure.log)"
  echo "build $dir (-j$jobs)"
  run_logged "$logs/$name-build.log" cmake --build "$dir" -j "$jobs" ||
    fail "$name: building $dir (log: $logs/$name-build.log)"
}

# junit_count FILE ATTRIBUTE: a count from the <testsuite> element of ctest's JUnit report.
junit_count() {
  local value
  value=$(sed -n "s/^.*[[:space:]]$2=\"\([0-9][0-9]*\)\".*\$/\1/p" "$1" | head -n 1)
  echo "${value:-0}"
}

# run_ctest NAME DIR [CTEST_ARGS...]: runs the tests and adds their counts to the totals.
run_ctest() {
  local name=$1 dir=$2; shift 2
  local log="$logs/$name-ctest.log" junit="$logs/$name-ctest.xml" rc=0
  rm -f "$junit"
  (cd "$dir" && ctest -j "$jobs" --output-on-failure --no-tests=ignore --output-junit "$junit" \
    "$@") 2>&1 | tee "$log" || rc=$?
  local total=0 failed=0 skipped=0
  if [ -s "$junit" ]; then
    total=$(junit_count "$junit" tests)
    failed=$(junit_count "$junit" failures)
    skipped=$(( $(junit_count "$junit" skipped) + $(junit_count "$junit" disabled) ))
  fi
  # ctest failed without a report, or with one that shows no failure: count one.
  if [ "$rc" -ne 0 ] && [ "$failed" -eq 0 ]; then
    failed=1
    total=$(( total + 1 ))
  fi
  local passed=$(( total - failed - skipped ))
  total_passed=$(( total_passed + passed ))
  total_failed=$(( total_failed + failed ))
  total_skipped=$(( total_skipped + skipped ))
  summary+=("$name: $passed passed, $failed failed, $skipped skipped")
  if [ "$rc" -ne 0 ] || [ "$failed" -ne 0 ]; then
    fail "$name: ctest in $dir ($failed failed; log: $log)"
  fi
}

run_selftest() {
  local name=$1 dir=$2
  echo "$dir/hostcrypt selftest"
  "$dir/hostcrypt" selftest | tee "$logs/$name-selftest.log" ||
    fail "$name: hostcrypt selftest"
}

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
  local out rc=0
  out=$(python3 scripts/check-layering.py "$fixture" 2>&1) || rc=$?
  [ "$rc" -eq 1 ] && grep -q 'include cycle between src/cipher, src/core' <<<"$out" &&
    grep -q 'src/cipher/engine.h:2: #include <openssl/evp.h>' <<<"$out" ||
    fail "lint: check-layering.py did not reject a tree with a cycle and a stray header: $out"
}

stage_lint() {
  say "lint: clang-format, clang-tidy, include layering"
  local files=()
  mapfile -t files < <(project_sources)
  echo "clang-format --dry-run -Werror (${#files[@]} files)"
  run_logged "$logs/lint-format.log" clang-format --dry-run -Werror "${files[@]}" ||
    fail "lint: clang-format finds unformatted code; run clang-format -i on the files in $logs/lint-format.log"

  echo "scripts/check-layering.py"
  run_logged "$logs/lint-layering.log" python3 scripts/check-layering.py ||
    fail "lint: include layering (log: $logs/lint-layering.log)"
  lint_layering_rejects_a_cycle

  # clang-tidy reads the compile commands; configuring is enough, nothing is built.
  echo "configure build-lint (compile commands only)"
  run_logged "$logs/lint-configure.log" cmake -S "$root" -B build-lint -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DHC_BUILD_TESTS=OFF -DHC_BUILD_TOOLS=ON \
    -DHC_BUILD_BENCH=OFF -DHC_BUILD_FUZZ=OFF -DHC_SANITIZE= ||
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
  summary+=("lint: clang-format, clang-tidy and the include layering clean (${#files[@]} files)")
}

stage_release() {
  say "release: Release, -Werror, benchmarks compiled"
  configure_and_build release build -DCMAKE_BUILD_TYPE=Release -DHC_WERROR=ON \
    -DHC_SANITIZE= -DHC_BUILD_TESTS=ON -DHC_BUILD_TOOLS=ON -DHC_BUILD_BENCH=ON -DHC_BUILD_FUZZ=OFF
  run_ctest release build
  run_selftest release build
}

stage_asan() {
  say "asan: AddressSanitizer + UndefinedBehaviorSanitizer"
  configure_and_build asan build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHC_WERROR=ON \
    -DHC_SANITIZE=address,undefined -DHC_BUILD_TESTS=ON -DHC_BUILD_TOOLS=ON \
    -DHC_BUILD_BENCH=OFF -DHC_BUILD_FUZZ=OFF
  ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:check_initialization_order=1:strict_init_order=1} \
  UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
    run_ctest asan build-asan
  ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} run_selftest asan build-asan
}

stage_i386() {
  say "i386: 32-bit build"
  configure_and_build i386 build-i386 -DCMAKE_TOOLCHAIN_FILE="$root/cmake/i386.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DHC_WERROR=ON -DHC_SANITIZE= -DHC_BUILD_TESTS=ON \
    -DHC_BUILD_TOOLS=ON -DHC_BUILD_BENCH=OFF -DHC_BUILD_FUZZ=OFF
  local arch
  arch=$(objdump -f build-i386/libhostcrypt.so 2>&1 || true)
  case "$arch" in
    *elf32-i386*) ;;
    *) fail "i386: build-i386/libhostcrypt.so is not a 32-bit library: $arch" ;;
  esac
  run_ctest i386 build-i386
}

stage_install() {
  say "install: cmake --install, examples/consumer against the installed package"
  [ -f build/CMakeCache.txt ] || configure_and_build release build -DCMAKE_BUILD_TYPE=Release \
    -DHC_BUILD_BENCH=OFF
  [ -f build/libhostcrypt.so ] || run_logged "$logs/install-build.log" cmake --build build -j "$jobs" ||
    fail "install: building build/"
  local tmp prefix
  make_temp_dir tmp install
  prefix="$tmp/prefix"
  run_logged "$logs/install.log" cmake --install build --prefix "$prefix" ||
    fail "install: cmake --install build --prefix $prefix"
  local libdir
  libdir=$(dirname "$(find "$prefix" -name 'libhostcrypt.so' | head -n 1)")
  [ -n "$libdir" ] && [ -f "$libdir/libhostcrypt.a" ] && [ -f "$prefix/include/hostcrypt/hostcrypt.h" ] &&
    [ -f "$libdir/pkgconfig/hostcrypt.pc" ] && [ -f "$libdir/cmake/hostcrypt/hostcryptConfig.cmake" ] ||
    fail "install: the prefix lacks the library, headers, CMake package or hostcrypt.pc"

  local variant
  for variant in shared static; do
    local dir="$tmp/consumer-$variant" static=OFF
    [ "$variant" = static ] && static=ON
    run_logged "$logs/install-consumer-$variant.log" cmake -S examples/consumer -B "$dir" \
      -DCMAKE_PREFIX_PATH="$prefix" -DCONSUMER_STATIC=$static ||
      fail "install: configuring examples/consumer ($variant) against $prefix"
    run_logged "$logs/install-consumer-$variant-build.log" cmake --build "$dir" ||
      fail "install: building examples/consumer ($variant)"
    "$dir/consumer" || fail "install: examples/consumer ($variant) did not compute SHA-256(\"abc\")"
  done

  # The pkg-config build line of the README.
  local pc_flags
  pc_flags=$(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags --libs hostcrypt) ||
    fail "install: pkg-config does not find hostcrypt"
  echo "cc examples/consumer/main.c $pc_flags"
  # shellcheck disable=SC2086
  cc -std=c99 -Wall -Wextra -Werror -pedantic examples/consumer/main.c $pc_flags \
    -o "$tmp/consumer-pkgconfig" || fail "install: the pkg-config build of examples/consumer"
  LD_LIBRARY_PATH="$libdir" "$tmp/consumer-pkgconfig" ||
    fail "install: the pkg-config build of examples/consumer did not compute SHA-256(\"abc\")"
  # The README's static pkg-config line: nothing of hostcrypt is loaded at run time.
  local pc_static
  pc_static=$(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags hostcrypt)
  # shellcheck disable=SC2046,SC2086
  cc examples/consumer/main.c $pc_static "$libdir/libhostcrypt.a" -lmbedx509 -lmbedcrypto \
    $(pkg-config --libs libcrypto) -lstdc++ -lm -pthread -o "$tmp/consumer-static-pc" ||
    fail "install: the static pkg-config build of examples/consumer"
  if objdump -p "$tmp/consumer-static-pc" | grep -q 'NEEDED.*libhostcrypt'; then
    fail "install: the static consumer still needs libhostcrypt.so"
  fi
  "$tmp/consumer-static-pc" || fail "install: the static pkg-config consumer failed"
  run_logged "$logs/install-check.log" scripts/check-installed.sh "$prefix" || fail "install: scripts/check-installed.sh (log: $logs/install-check.log)"
  summary+=("install: package, find_package (shared, static) and pkg-config (shared, static) consumers ok")
}

stage_fuzz() {
  say "fuzz: clang, libFuzzer, ASan + UBSan, ${fuzz_seconds} s per target"
  local targets=()
  local src
  for src in fuzz/*.cpp; do
    [ -e "$src" ] && targets+=("$(basename "$src" .cpp)")
  done
  if [ "${#targets[@]}" -eq 0 ]; then
    echo "no fuzz targets in fuzz/"
    summary+=("fuzz: no targets")
    return
  fi
  CC=clang CXX=clang++ configure_and_build fuzz build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DHC_WERROR=ON -DHC_SANITIZE=address,undefined -DHC_BUILD_FUZZ=ON -DHC_BUILD_TESTS=OFF \
    -DHC_BUILD_TOOLS=OFF -DHC_BUILD_BENCH=OFF
  local name
  for name in "${targets[@]}"; do
    local bin="build-fuzz/fuzz/fuzz_$name" work seeds=()
    [ -x "$bin" ] || fail "fuzz: $bin was not built"
    make_temp_dir work "fuzz-$name"
    # New inputs go to the scratch folder; the seed corpus in the tree stays as it is.
    [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
    echo "fuzz_$name: ${fuzz_seconds} s"
    if ! run_logged "$logs/fuzz-$name.log" env ASAN_OPTIONS=detect_leaks=1 \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        "$bin" -max_total_time="$fuzz_seconds" -timeout=25 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$logs/fuzz-$name-" "$work" "${seeds[@]}"; then
      fail "fuzz: fuzz_$name found a failure (artifacts: $logs/fuzz-$name-*)"
    fi
    local runs
    runs=$(grep -E '^stat::number_of_executed_units' "$logs/fuzz-$name.log" | awk '{print $2}' || true)
    rm -rf "$work"
    summary+=("fuzz: fuzz_$name ran ${fuzz_seconds} s, ${runs:-?} inputs, no failure")
  done
}

stage_tsan() {
  say "tsan: ThreadSanitizer (clang), tests matching Concurren|Thread|Lock"
  CC=clang CXX=clang++ configure_and_build tsan build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DHC_WERROR=ON -DHC_SANITIZE=thread -DHC_BUILD_TESTS=ON -DHC_BUILD_TOOLS=OFF \
    -DHC_BUILD_BENCH=OFF -DHC_BUILD_FUZZ=OFF
  TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1} \
    run_ctest tsan build-tsan -R 'Concurren|Thread|Lock'
}

# run_valgrind NAME BINARY [VALGRIND_ARGS...]: runs a GoogleTest binary under memcheck; any
# memcheck error fails the stage.  Its test count is added to the totals.
run_valgrind() {
  local name=$1 bin=$2; shift 2
  local log="$logs/valgrind-$name.log"
  [ -x "$bin" ] || fail "valgrind: $bin was not built"
  echo "valgrind $bin"
  if ! run_logged "$log" valgrind --error-exitcode=99 --quiet "$@" "$bin"; then
    fail "valgrind: $name (log: $log)"
  fi
  local passed
  passed=$(sed -nE 's/^\[  PASSED  \] ([0-9]+) tests?.*/\1/p' "$log" | tail -n 1)
  total_passed=$(( total_passed + ${passed:-0} ))
  summary+=("valgrind: $name: ${passed:-0} passed, memcheck clean")
}

stage_valgrind() {
  say "valgrind: memcheck over the constant-time checks and the x509, sm2, rsa tests of the release build"
  [ -x build/tests/test_ctime ] || configure_and_build release build -DCMAKE_BUILD_TYPE=Release \
    -DHC_WERROR=ON -DHC_SANITIZE= -DHC_BUILD_TESTS=ON -DHC_BUILD_TOOLS=ON -DHC_BUILD_BENCH=OFF \
    -DHC_BUILD_FUZZ=OFF
  # OpenSSL's big-number code reports on secret numbers of its own; the file
  # silences exactly the reports whose innermost frame is in libcrypto.
  run_valgrind ctime build/tests/test_ctime --suppressions="$root/tests/ctime/libcrypto_bignum.supp"
  # The X.509, SM2 and RSA binaries whole: no invalid access, no use of an
  # uninitialised byte, no leak.
  local leaks=(--error-exitcode=1 --leak-check=full --show-leak-kinds=definite,indirect
               --errors-for-leak-kinds=definite,indirect)
  for name in x509 sm2 rsa; do
    [ -x "build/tests/test_$name" ] || cmake --build build -j "$jobs" --target "test_$name"
    run_valgrind "$name" "build/tests/test_$name" "${leaks[@]}"
  done
}

# The API reference from the public headers, with every warning an error, and the manual page.
stage_docs() {
  say "docs: Doxygen API reference (warnings are errors), man -l hostcrypt.1"
  [ -f build/CMakeCache.txt ] || configure_and_build release build -DCMAKE_BUILD_TYPE=Release \
    -DHC_BUILD_BENCH=OFF
  run_logged "$logs/docs.log" cmake --build build --target docs ||
    fail "docs: cmake --build build --target docs (log: $logs/docs.log)"
  local err
  err=$(MANWIDTH=80 man --warnings=all -E UTF-8 -l docs/hostcrypt.1 2>&1 >/dev/null) ||
    fail "docs: man -l docs/hostcrypt.1 failed: $err"
  [ -z "$err" ] || fail "docs: man -l docs/hostcrypt.1 warns: $err"
  summary+=("docs: API reference in build/docs/api/html without a warning; hostcrypt.1 renders cleanly")
}

# The Debian packages of scripts/package.sh, installed for real with dpkg -i (CI runs as root
# on a machine of its own) and purged again at the end, also when a check fails.
stage_package() {
  say "package: Debian packages, lintian, dpkg -i, examples/consumer against them"
  local names=(hostcrypt-tools libhostcrypt-dev libhostcrypt1) n
  [ "$(id -u)" -eq 0 ] || fail "package: dpkg -i needs root"
  for n in "${names[@]}"; do
    if dpkg-query -W -f='${db:Status-Status}' "$n" 2>/dev/null | grep -qx installed; then
      fail "package: $n is installed already; this stage installs and purges its own packages"
    fi
  done
  echo "scripts/package.sh build-package"
  HC_JOBS=$jobs run_logged "$logs/package.log" scripts/package.sh build-package ||
    fail "package: scripts/package.sh (log: $logs/package.log)"
  local warnings
  warnings=$(grep -cE '^W: ' "$logs/package.log" || true)
  grep -E '^[EW]: ' "$logs/package.log" | sort -u || true
  local debs=()
  mapfile -t debs < <(find build-package/packages -maxdepth 1 -name '*.deb' | sort)

  package_purge() {
    dpkg --purge "${names[@]}" >>"$logs/package-purge.log" 2>&1 || true
  }
  # Purged on every exit from here on, failures included (and the temporary folders go too).
  trap 'package_purge; remove_temp_dirs' EXIT
  run_logged "$logs/package-install.log" dpkg -i "${debs[@]}" ||
    fail "package: dpkg -i ${debs[*]}"

  local tmp version
  make_temp_dir tmp package
  version=$(sed -nE 's/^project\(hostcrypt VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)
  /usr/bin/hostcrypt --version | grep -q "^hostcrypt $version," ||
    fail "package: /usr/bin/hostcrypt --version does not name $version"
  run_logged "$logs/package-selftest.log" /usr/bin/hostcrypt selftest ||
    fail "package: the installed hostcrypt selftest"
  man -w hostcrypt >/dev/null || fail "package: man does not find hostcrypt(1)"
  MANWIDTH=80 man --warnings=all hostcrypt >/dev/null 2>"$tmp/man.err" && [ ! -s "$tmp/man.err" ] ||
    fail "package: man hostcrypt warns: $(cat "$tmp/man.err")"

  # examples/consumer with CMake from the system folders (no prefix given), shared and static.
  local variant
  for variant in shared static; do
    local dir="$tmp/consumer-$variant" static=OFF
    [ "$variant" = static ] && static=ON
    run_logged "$logs/package-consumer-$variant.log" cmake -S examples/consumer -B "$dir" \
      -DCONSUMER_STATIC=$static ||
      fail "package: configuring examples/consumer ($variant) against the installed packages"
    run_logged "$logs/package-consumer-$variant-build.log" cmake --build "$dir" ||
      fail "package: building examples/consumer ($variant)"
    "$dir/consumer" || fail "package: examples/consumer ($variant) failed"
  done
  # And with pkg-config, found without PKG_CONFIG_PATH; the library from the system folder.
  local flags
  flags=$(pkg-config --cflags --libs hostcrypt) || fail "package: pkg-config does not find hostcrypt"
  # shellcheck disable=SC2086
  cc -std=c99 -Wall -Wextra -Werror -pedantic examples/consumer/main.c $flags -o "$tmp/consumer-pc" ||
    fail "package: the pkg-config build of examples/consumer"
  "$tmp/consumer-pc" || fail "package: the pkg-config build of examples/consumer failed"
  objdump -p "$tmp/consumer-pc" | grep -q 'NEEDED.*libhostcrypt\.so\.1' ||
    fail "package: the pkg-config consumer does not load libhostcrypt.so.1"
  run_logged "$logs/package-check.log" scripts/check-installed.sh /usr || fail "package: scripts/check-installed.sh (log: $logs/package-check.log)"
  trap remove_temp_dirs EXIT
  run_logged "$logs/package-purge.log" dpkg --purge "${names[@]}" || fail "package: dpkg --purge"
  for n in "${names[@]}"; do
    if dpkg-query -W -f='${db:Status-Status}' "$n" 2>/dev/null | grep -qx installed; then
      fail "package: $n is still installed after the purge"
    fi
  done
  summary+=("package: 3 packages, lintian: no errors, $warnings warnings; installed, consumers (CMake shared/static, pkg-config) ok, purged")
}

# ---------------------------------------------------------------- windows
# Both Windows architectures, each in build-win-ARCH: cross build, ctest under Wine
# (scripts/wine-run.sh is the toolchain's CMAKE_CROSSCOMPILING_EMULATOR), the tool's
# self-test and binary standard streams, the install tree, consumers of the
# installed package, and the ZIP.
windows_arch() {
  local arch=$1
  local name="windows-$arch" dir="build-win-$arch" format=pei-i386
  [ "$arch" = x86_64 ] && format=pei-x86-64
  configure_and_build "$name" "$dir" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-$arch.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DHC_WERROR=ON -DHC_SANITIZE= -DHC_BUILD_TESTS=ON \
    -DHC_BUILD_TOOLS=ON -DHC_BUILD_BENCH=OFF -DHC_BUILD_FUZZ=OFF
  local objdump="$arch-w64-mingw32-objdump" wine_run="$root/scripts/wine-run.sh" found
  found=$("$objdump" -f "$dir/bin/hostcrypt.dll" 2>&1 || true)
  case "$found" in
    *"file format $format"*) ;;
    *) fail "$name: $dir/bin/hostcrypt.dll is not a $format DLL: $found" ;;
  esac
  # Every GoogleTest suite, the export table check and the LoadLibrary consumer.  A test that
  # fails is run once more: on a loaded machine Wine now and then ends a program that has
  # passed all of its tests with a crash on its way out (seen once in about 1,500 test runs,
  # never reproduced alone).  The first failure stays in the log.
  run_ctest "$name" "$dir" --repeat until-pass:2

  echo "$dir/bin/hostcrypt.exe selftest (wine)"
  "$wine_run" "$dir/bin/hostcrypt.exe" selftest | tee "$logs/$name-selftest.log" ||
    fail "$name: hostcrypt.exe selftest"
  # Bytes that text-mode streams would change (CR LF, 0x1A) digest as they are.
  local want got
  want=$(printf 'a\r\nb\032c\n' | sha256sum | cut -d' ' -f1)
  got=$(printf 'a\r\nb\032c\n' | "$wine_run" "$dir/bin/hostcrypt.exe" digest sha256 | cut -d' ' -f1)
  [ "$got" = "$want" ] || fail "$name: hostcrypt.exe digest of standard input: $got, expected $want"

  local tmp prefix f
  make_temp_dir tmp "$name"
  prefix="$tmp/prefix"
  local expected_files=(bin/hostcrypt.dll bin/hostcrypt.exe lib/libhostcrypt.dll.a lib/hostcrypt.def
    include/hostcrypt/hostcrypt.h lib/cmake/hostcrypt/hostcryptConfig.cmake)
  run_logged "$logs/$name-install.log" cmake --install "$dir" --prefix "$prefix" ||
    fail "$name: cmake --install $dir"
  for f in "${expected_files[@]}"; do
    [ -f "$prefix/$f" ] || fail "$name: the installed tree lacks $f"
  done

  # The tool is as self-contained as the DLL (whose imports ctest checks): only
  # system DLLs and hostcrypt.dll.
  local dll
  for dll in $("$objdump" -p "$prefix/bin/hostcrypt.exe" | sed -n 's/^[[:space:]]*DLL Name: //p'); do
    case "${dll,,}" in
      hostcrypt.dll | kernel32.dll | msvcrt.dll | advapi32.dll | bcrypt.dll | crypt32.dll | \
        user32.dll | ws2_32.dll) ;;
      *) fail "$name: hostcrypt.exe imports $dll, which is not a Windows system DLL" ;;
    esac
  done

  # A C program linked against the installed import library, as a MinGW user builds it.
  "$arch-w64-mingw32-gcc" -std=c99 -Wall -Wextra -Werror -pedantic examples/consumer/main.c \
    -I"$prefix/include" -L"$prefix/lib" -lhostcrypt -o "$tmp/consumer-implib.exe" ||
    fail "$name: linking examples/consumer against lib/libhostcrypt.dll.a"
  cp "$prefix/bin/hostcrypt.dll" "$tmp/"
  "$wine_run" "$tmp/consumer-implib.exe" ||
    fail "$name: the import-library consumer did not compute SHA-256(\"abc\")"
  # The same through find_package and the installed CMake package.
  run_logged "$logs/$name-consumer.log" cmake -S examples/consumer -B "$tmp/consumer" \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-$arch.cmake" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_FIND_ROOT_PATH="$prefix" ||
    fail "$name: configuring examples/consumer against $prefix"
  run_logged "$logs/$name-consumer-build.log" cmake --build "$tmp/consumer" ||
    fail "$name: building examples/consumer"
  cp "$prefix/bin/hostcrypt.dll" "$tmp/consumer/"
  "$wine_run" "$tmp/consumer/consumer.exe" ||
    fail "$name: examples/consumer (find_package) did not compute SHA-256(\"abc\")"

  # The ZIP holds the installed tree.
  rm -f "$dir"/packages/hostcrypt-*-windows-"$arch".zip
  run_logged "$logs/$name-cpack.log" sh -c "cd '$dir' && cpack -G ZIP" ||
    fail "$name: cpack -G ZIP in $dir"
  local zip listing
  zip=$(find "$dir/packages" -maxdepth 1 -name "hostcrypt-*-windows-$arch.zip" | head -n 1)
  [ -n "$zip" ] || fail "$name: cpack made no hostcrypt-*-windows-$arch.zip"
  listing=$(cmake -E tar tf "$zip")
  for f in "${expected_files[@]}"; do
    grep -q "/$f\$" <<<"$listing" || fail "$name: $zip lacks $f"
  done
  summary+=("$name: selftest, consumers (import library, find_package), install tree, $(basename "$zip") ok")
}

stage_windows() {
  say "windows: hostcrypt.dll for i686 and x86_64 (MinGW-w64), tests under Wine"
  local arch
  for arch in i686 x86_64; do
    windows_arch "$arch"
  done
}

say "dependencies"
# Only the chosen stages' packages: the 32-bit libraries for i386, the linters for lint, the
# cross compilers, Wine and the cross-built libraries for windows.
deps_args=()
for s in "${stages[@]}"; do
  case "$s" in
    i386) deps_args+=(--i386) ;;
    lint) deps_args+=(--lint) ;;
    windows) deps_args+=(--windows) ;;
  esac
done
if [ "$(id -u)" -ne 0 ] && ! command -v sudo >/dev/null 2>&1; then
  echo "not root and no sudo: skipping the package check"
else
  "$root/scripts/install-deps.sh" "${deps_args[@]}" || fail "installing the dependencies"
fi

for s in "${stages[@]}"; do
  stage_start=$SECONDS
  "stage_$s"
  echo "($s: $(( SECONDS - stage_start )) s)"
done
finish 0
