# SPDX-License-Identifier: Apache-2.0
# shellcheck shell=bash disable=SC2154  # $root, $jobs, $logs, the totals: set by test.sh
# The tsan stage: ThreadSanitizer build, the tests of concurrency.
# Sourced by scripts/test.sh, whose helpers (say, fail, run_logged,
# configure_and_build, run_ctest, ...) and settings ($root, $jobs, $logs) it uses.

stage_tsan() {
  say "tsan: ThreadSanitizer (clang), tests matching Concurren|Thread|Lock"
  configure_and_build tsan tsan
  TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1} \
    run_ctest tsan tsan  # the test preset selects Concurren|Thread|Lock
}
