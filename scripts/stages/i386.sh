# SPDX-License-Identifier: Apache-2.0
# shellcheck shell=bash disable=SC2154  # $root, $jobs, $logs, the totals: set by test.sh
# The i386 stage: the 32-bit build and its tests.
# Sourced by scripts/test.sh, whose helpers (say, fail, run_logged,
# configure_and_build, run_ctest, ...) and settings ($root, $jobs, $logs) it uses.

stage_i386() {
  say "i386: 32-bit build"
  configure_and_build i386 i386
  local arch
  arch=$(objdump -f build-i386/libhostcrypt.so 2>&1 || true)
  case "$arch" in
    *elf32-i386*) ;;
    *) fail "i386: build-i386/libhostcrypt.so is not a 32-bit library: $arch" ;;
  esac
  run_ctest i386 i386
}
