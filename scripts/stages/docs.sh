# SPDX-License-Identifier: Apache-2.0
# shellcheck shell=bash disable=SC2154  # $root, $jobs, $logs, the totals: set by test.sh
# The docs stage: the API reference and the manual page.
# Sourced by scripts/test.sh, whose helpers (say, fail, run_logged,
# configure_and_build, run_ctest, ...) and settings ($root, $jobs, $logs) it uses.

# The API reference from the public headers, with every warning an error, and the manual page.
stage_docs() {
  say "docs: Doxygen API reference (warnings are errors), man -l hostcrypt.1"
  [ -f build/CMakeCache.txt ] || configure_and_build release release -DHC_BUILD_BENCH=OFF
  run_logged "$logs/docs.log" cmake --build build --target docs ||
    fail "docs: cmake --build build --target docs (log: $logs/docs.log)"
  local err
  err=$(MANWIDTH=80 man --warnings=all -E UTF-8 -l docs/hostcrypt.1 2>&1 >/dev/null) ||
    fail "docs: man -l docs/hostcrypt.1 failed: $err"
  [ -z "$err" ] || fail "docs: man -l docs/hostcrypt.1 warns: $err"
  summary+=("docs: API reference in build/docs/api/html without a warning; hostcrypt.1 renders cleanly")
}
