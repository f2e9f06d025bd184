#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Checks an installed hostcrypt the way a C programmer meets it:
#
#   scripts/check-installed.sh PREFIX
#
#   - hostcrypt.pc names plain folders: includedir is PREFIX/include and libdir
#     the folder above the .pc file, with no ".." in any path pkg-config prints;
#   - a C-only CMake project (project(x C): no C++ compiler enabled) links the
#     static library through find_package(hostcrypt COMPONENTS static) and
#     hostcrypt::hostcrypt_static, and runs; the target brings the C++ runtime.
#
# PREFIX is the install prefix (/usr for the Debian packages, found there
# without CMAKE_PREFIX_PATH).  scripts/test.sh runs this in its install and
# package stages.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
case "${1:-}" in
  -h|--help|"")
    awk 'NR > 1 && /^# SPDX-License-Identifier:/ { next } NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"
    [ -n "${1:-}" ]; exit ;;
esac
prefix=${1%/}

fail() {
  echo "check-installed.sh: $*" >&2
  exit 1
}

pcdir=""
for d in "$prefix"/lib/*/pkgconfig "$prefix"/lib/pkgconfig "$prefix"/lib64/pkgconfig; do
  if [ -f "$d/hostcrypt.pc" ]; then
    pcdir=$d
    break
  fi
done
[ -n "$pcdir" ] || fail "no hostcrypt.pc under $prefix/lib*"

pc() { PKG_CONFIG_PATH="$pcdir" pkg-config "$@" hostcrypt; }
includedir=$(pc --variable=includedir)
libdir=$(pc --variable=libdir)
[ "$includedir" = "$prefix/include" ] ||
  fail "hostcrypt.pc: includedir is $includedir, expected $prefix/include"
[ "$libdir" = "$(dirname "$pcdir")" ] ||
  fail "hostcrypt.pc: libdir is $libdir, expected $(dirname "$pcdir")"
for flags in "$(pc --cflags)" "$(pc --libs)" "$(pc --static --libs)"; do
  case "$flags" in
    *..*) fail "hostcrypt.pc: a path with '..': $flags" ;;
  esac
done
echo "hostcrypt.pc: includedir $includedir, libdir $libdir"

work=$(mktemp -d "${TMPDIR:-/tmp}/hostcrypt-check-installed.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/src"
cp "$root/examples/consumer/main.c" "$work/src/main.c"
cat >"$work/src/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.16)
project(c_only_consumer LANGUAGES C)
find_package(hostcrypt 1 REQUIRED COMPONENTS static)
add_executable(consumer main.c)
target_link_libraries(consumer PRIVATE hostcrypt::hostcrypt_static)
get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
if("CXX" IN_LIST languages)
  message(FATAL_ERROR "the C-only consumer has C++ enabled: ${languages}")
endif()
CMAKE
prefix_args=()
[ "$prefix" = /usr ] || prefix_args=(-DCMAKE_PREFIX_PATH="$prefix")
cmake -S "$work/src" -B "$work/build" "${prefix_args[@]}" >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log" >&2; fail "configuring the C-only static consumer"; }
cmake --build "$work/build" >"$work/build.log" 2>&1 ||
  { tail -n 30 "$work/build.log" >&2; fail "linking the C-only static consumer"; }
if objdump -p "$work/build/consumer" | grep -q 'NEEDED.*libhostcrypt'; then
  fail "the C-only static consumer needs libhostcrypt.so"
fi
"$work/build/consumer" || fail "the C-only static consumer failed"
echo "C-only CMake project with hostcrypt::hostcrypt_static: linked and ran"
