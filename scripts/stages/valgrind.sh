# SPDX-License-Identifier: Apache-2.0
# shellcheck shell=bash disable=SC2154  # $root, $jobs, $logs, the totals: set by test.sh
# The valgrind stage: memcheck over the constant-time checks and three test binaries.
# Sourced by scripts/test.sh, whose helpers (say, fail, run_logged,
# configure_and_build, run_ctest, ...) and settings ($root, $jobs, $logs) it uses.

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
  [ -x build/tests/test_ctime ] || configure_and_build release release -DHC_BUILD_BENCH=OFF
  # OpenSSL's big-number code reports on secret numbers of its own; the file
  # silences exactly the reports whose innermost frame is in libcrypto.
  run_valgrind ctime build/tests/test_ctime --suppressions="$root/tests/ctime/libcrypto_bignum.supp"
  # The X.509, SM2 and RSA binaries whole: no invalid access, no use of an
  # uninitialised byte, no leak.
  # shellcheck disable=SC2054  # the commas belong to the option values
  local leaks=(--error-exitcode=1 --leak-check=full --show-leak-kinds=definite,indirect
               --errors-for-leak-kinds=definite,indirect)
  for name in x509 sm2 rsa; do
    [ -x "build/tests/test_$name" ] || cmake --build build -j "$jobs" --target "test_$name"
    run_valgrind "$name" "build/tests/test_$name" "${leaks[@]}"
  done
}
