# SPDX-License-Identifier: Apache-2.0
# shellcheck shell=bash disable=SC2154  # $root, $jobs, $logs, the totals: set by test.sh
# The portable stage: SM2 on its portable 64-bit field and scalar code (no x86-64 assembly),
# which is what a 64-bit processor other than x86-64 runs.
# Sourced by scripts/test.sh, whose helpers (say, fail, run_logged,
# configure_and_build, run_ctest, ...) and settings ($root, $jobs, $logs) it uses.

stage_portable() {
  say "portable: SM2 on the portable 64-bit field, all tests, constant-time checks under memcheck"
  configure_and_build portable portable
  run_ctest portable portable
  # The constant-time rule holds for this form too: the same memcheck run as the valgrind stage.
  local log="$logs/valgrind-portable-ctime.log"
  echo "valgrind build-portable/tests/test_ctime"
  run_logged "$log" valgrind --error-exitcode=99 --quiet \
    --suppressions="$root/tests/ctime/libcrypto_bignum.supp" build-portable/tests/test_ctime ||
    fail "portable: test_ctime under memcheck (log: $log)"
  summary+=("portable: constant-time checks of the portable field under memcheck clean")
}
