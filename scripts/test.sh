#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds hostcrypt in every configuration that CI checks and runs all tests.
#
#   scripts/test.sh              every stage but quick, in this order
#   scripts/test.sh STAGE...     only the named stages (the dependencies are always checked)
#   scripts/test.sh quick        the fast check of a change (see below)
#
# Each stage is a function in scripts/stages/<stage>.sh; the builds are the configure, build and
# test presets of CMakePresets.json (cmake --preset asan && cmake --build --preset asan &&
# ctest --preset asan is what the asan stage runs).
#
# Stages:
#   lint     clang-format --dry-run -Werror over the tree; clang-tidy (.clang-tidy) over src/ and
#            tools/ with the compile commands of a configure-only build-lint (preset lint); the
#            include-layering check (scripts/check-layering.py), which must also reject a tree
#            with a cycle; shellcheck over scripts/ (.shellcheckrc)
#   release  Release build, warnings as errors, benchmarks compiled (not run); ctest; hostcrypt selftest
#   asan     AddressSanitizer + UndefinedBehaviorSanitizer build; ctest; hostcrypt selftest
#   i386     32-bit build (cmake/i386.cmake); ctest
#   portable SM2 on its portable 64-bit field (-DHC_SM2_PORTABLE_FIELD); ctest, and test_ctime
#            under valgrind memcheck
#   install  install the release build into a prefix in build/tests/install; build and run
#            examples/consumer with find_package (shared and static) and with pkg-config: the
#            ctest tests Install.* (test preset install, scripts/check-install.sh)
#   fuzz     clang build of fuzz/*.cpp with ASan + UBSan; each target runs HC_FUZZ_SECONDS (20)
#   tsan     ThreadSanitizer build with clang; ctest -R 'Concurren|Thread|Lock'
#   valgrind the release build's test_ctime under valgrind memcheck: the constant-time checks, where
#            secret bytes are marked undefined and any branch or table index on them fails the run;
#            then test_x509, test_sm2 and test_rsa under memcheck with --leak-check=full
#   docs     the API reference (cmake --build build --target docs: Doxygen, warnings are errors)
#            and the manual page rendered by man -l without warnings
#   coverage gcc --coverage build (build-coverage); ctest; a line and branch report over src/ by
#            gcovr in build-logs/ (coverage/index.html, coverage-lines.txt, coverage-branches.txt);
#            no threshold, the report fails nothing
#   package  scripts/package.sh (three .debs, lintian without errors); dpkg -i them, build and run
#            examples/consumer against them (CMake, pkg-config), man hostcrypt; purge them again
#            (needs root; leaves the machine as it found it)
#   windows  hostcrypt.dll and hostcrypt.exe for i686 and x86_64 (MinGW-w64), tested under Wine:
#            ctest (every GoogleTest suite, the DLL's export table, C consumers by import library
#            and by LoadLibrary; a failing test runs once more), hostcrypt.exe selftest,
#            cmake --install, examples/consumer, ZIP; the ZIP's exact layout, headers in MSVC mode
#            and an MSVC-ABI consumer of lib/hostcrypt.lib (scripts/check-windows-msvc.sh)
#   quick    (only when named) clang-format and clang-tidy on the C/C++ files changed since the
#            branch left main (on main: since HEAD~), uncommitted and new files included; the
#            include layering; then the release stage
#
# HC_JOBS overrides the build and test parallelism (default: nproc).
# Installs the missing Debian packages of the chosen stages first (scripts/install-deps.sh, with
# --i386, --lint and --windows only when the i386, lint (or quick) or windows stage runs): run as
# root or with sudo.  Stops at the first failure.  The last line is "N passed, N failed",
# counting ctest cases over all builds (read from ctest's JUnit report).  Build folders: build,
# build-asan, build-i386, build-portable, build-fuzz, build-tsan, build-lint, build-coverage,
# build-win-i686, build-win-x86_64; logs in build-logs/.  Temporary folders go on every exit.

# shellcheck source-path=SCRIPTDIR
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

all_stages=(lint release asan i386 portable install fuzz tsan valgrind docs coverage package windows)
# Stages that run only when named.
other_stages=(quick)
stages=("$@")
[ "${#stages[@]}" -eq 0 ] && stages=("${all_stages[@]}")
for s in "${stages[@]}"; do
  case " ${all_stages[*]} ${other_stages[*]} " in
    *" $s "*) ;;
    *)
      if [ "$s" = "-h" ] || [ "$s" = "--help" ]; then
        awk 'NR > 1 && /^# SPDX-License-Identifier:/ { next } NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"
        exit 0
      fi
      echo "test.sh: unknown stage '$s' (stages: ${all_stages[*]} ${other_stages[*]})" >&2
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

# preset_dir PRESET: the build folder of a configure preset of CMakePresets.json (its binaryDir).
preset_dir() {
  case "$1" in
    release) echo build ;;
    *) echo "build-$1" ;;
  esac
}

# configure_and_build NAME PRESET [CMAKE_ARGS...]: cmake --preset PRESET (the extra -D arguments
# override the preset's values), then cmake --build --preset PRESET.
configure_and_build() {
  local name=$1 preset=$2 dir; shift 2
  dir=$(preset_dir "$preset")
  echo "configure $dir: --preset $preset${*:+ $*}"
  run_logged "$logs/$name-configure.log" cmake --preset "$preset" "$@" ||
    fail "$name: configuring $dir (log: $logs/$name-configure.log)"
  echo "build $dir (-j$jobs)"
  run_logged "$logs/$name-build.log" cmake --build --preset "$preset" -j "$jobs" ||
    fail "$name: building $dir (log: $logs/$name-build.log)"
}

# junit_count FILE ATTRIBUTE: a count from the <testsuite> element of ctest's JUnit report.
junit_count() {
  local value
  value=$(sed -n "s/^.*[[:space:]]$2=\"\([0-9][0-9]*\)\".*\$/\1/p" "$1" | head -n 1)
  echo "${value:-0}"
}

# run_ctest NAME PRESET [CTEST_ARGS...]: runs the tests of a test preset and adds their counts to
# the totals.
run_ctest() {
  local name=$1 preset=$2 dir; shift 2
  dir=$(preset_dir "$preset")
  local log="$logs/$name-ctest.log" junit="$logs/$name-ctest.xml" rc=0
  rm -f "$junit"
  ctest --preset "$preset" -j "$jobs" --output-on-failure --no-tests=ignore --output-junit "$junit" \
    "$@" 2>&1 | tee "$log" || rc=$?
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

# The stages, one file each: scripts/stages/NAME.sh defines stage_NAME.
# shellcheck source=stages/lint.sh
source "$root/scripts/stages/lint.sh"
# shellcheck source=stages/release.sh
source "$root/scripts/stages/release.sh"
# shellcheck source=stages/asan.sh
source "$root/scripts/stages/asan.sh"
# shellcheck source=stages/i386.sh
source "$root/scripts/stages/i386.sh"
# shellcheck source=stages/portable.sh
source "$root/scripts/stages/portable.sh"
# shellcheck source=stages/install.sh
source "$root/scripts/stages/install.sh"
# shellcheck source=stages/fuzz.sh
source "$root/scripts/stages/fuzz.sh"
# shellcheck source=stages/tsan.sh
source "$root/scripts/stages/tsan.sh"
# shellcheck source=stages/valgrind.sh
source "$root/scripts/stages/valgrind.sh"
# shellcheck source=stages/docs.sh
source "$root/scripts/stages/docs.sh"
# shellcheck source=stages/coverage.sh
source "$root/scripts/stages/coverage.sh"
# shellcheck source=stages/package.sh
source "$root/scripts/stages/package.sh"
# shellcheck source=stages/windows.sh
source "$root/scripts/stages/windows.sh"
# shellcheck source=stages/quick.sh
source "$root/scripts/stages/quick.sh"

say "dependencies"
# Only the chosen stages' packages: the 32-bit libraries for i386, the linters for lint, the
# cross compilers, Wine and the cross-built libraries for windows.
deps_args=()
for s in "${stages[@]}"; do
  case "$s" in
    i386) deps_args+=(--i386) ;;
    lint | quick) deps_args+=(--lint) ;;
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
