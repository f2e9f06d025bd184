# SPDX-License-Identifier: Apache-2.0
# shellcheck shell=bash disable=SC2154  # $root, $jobs, $logs, the totals: set by test.sh
# The install stage: the installed package and the consumers built against it.
# Sourced by scripts/test.sh, whose helpers (say, fail, run_logged,
# configure_and_build, run_ctest, ...) and settings ($root, $jobs, $logs) it uses.

# The checks are the ctest tests Install.* of the release build (tests/install, driven by
# scripts/check-install.sh): cmake --install into a prefix, then examples/consumer with
# find_package (shared and static) and with pkg-config (shared and static), and
# scripts/check-installed.sh (hostcrypt.pc's folders, a C-only project on the static library).
stage_install() {
  say "install: cmake --install, examples/consumer against the installed package"
  [ -f build/CMakeCache.txt ] || configure_and_build release release -DHC_BUILD_BENCH=OFF
  # A build folder configured before the checks were tests gets them now.
  if ! grep -q '^HC_INSTALL_TESTS:BOOL=ON$' build/CMakeCache.txt; then
    run_logged "$logs/install-configure.log" cmake -S "$root" -B build -DHC_INSTALL_TESTS=ON ||
      fail "install: configuring build/ with HC_INSTALL_TESTS=ON (log: $logs/install-configure.log)"
  fi
  [ -f build/libhostcrypt.so ] || run_logged "$logs/install-build.log" cmake --build build -j "$jobs" ||
    fail "install: building build/"
  local before=$total_passed
  run_ctest install install
  [ "$(( total_passed - before ))" -ge 6 ] ||
    fail "install: the Install.* tests did not run (build/ lacks HC_INSTALL_TESTS?)"
  summary+=("install: package, find_package (shared, static) and pkg-config (shared, static) consumers ok")
}
