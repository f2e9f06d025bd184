# SPDX-License-Identifier: Apache-2.0
# shellcheck shell=bash disable=SC2154  # $root, $jobs, $logs, the totals: set by test.sh
# The release stage: the Release build with benchmarks compiled, its tests, the self-test.
# Sourced by scripts/test.sh, whose helpers (say, fail, run_logged,
# configure_and_build, run_ctest, ...) and settings ($root, $jobs, $logs) it uses.

stage_release() {
  say "release: Release, -Werror, benchmarks compiled"
  configure_and_build release release
  run_ctest release release
  run_selftest release build
  run_logged "$logs/release-layering.log" python3 scripts/check-layering.py --objects build ||
    fail "release: calls between src folders run in a loop (log: $logs/release-layering.log)"
}
