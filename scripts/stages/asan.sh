# SPDX-License-Identifier: Apache-2.0
# shellcheck shell=bash disable=SC2154  # $root, $jobs, $logs, the totals: set by test.sh
# The asan stage: AddressSanitizer + UndefinedBehaviorSanitizer build, tests, self-test.
# Sourced by scripts/test.sh, whose helpers (say, fail, run_logged,
# configure_and_build, run_ctest, ...) and settings ($root, $jobs, $logs) it uses.

stage_asan() {
  say "asan: AddressSanitizer + UndefinedBehaviorSanitizer"
  configure_and_build asan asan
  ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:check_initialization_order=1:strict_init_order=1} \
  UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
    run_ctest asan asan
  ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} run_selftest asan build-asan
}
