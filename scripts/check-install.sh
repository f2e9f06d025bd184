#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The install checks, run by ctest as the tests Install.* (tests/install, in a build configured
# with HC_INSTALL_TESTS=ON, as the release preset is; the install stage of scripts/test.sh runs
# them through the test preset install):
#
#   scripts/check-install.sh install BUILD PREFIX           cmake --install BUILD into PREFIX
#                                                           (emptied first); the library, headers,
#                                                           CMake package and hostcrypt.pc are there
#   scripts/check-install.sh find-package PREFIX WORK shared|static
#                                                           examples/consumer with find_package
#   scripts/check-install.sh pkg-config PREFIX WORK shared|static
#                                                           examples/consumer with the README's
#                                                           pkg-config lines (the static one loads
#                                                           nothing of hostcrypt at run time)
#
# Each consumer computes SHA-256("abc") and exits 0 when it is right.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
consumer="$root/examples/consumer"

die() {
  echo "check-install: $*" >&2
  exit 1
}

# The folder of the installed libhostcrypt.so (lib or lib/<multiarch>, whatever GNUInstallDirs chose).
libdir_of() {
  local lib
  lib=$(find "$1" -name 'libhostcrypt.so' | head -n 1)
  [ -n "$lib" ] || die "no libhostcrypt.so under $1"
  dirname "$lib"
}

check_install() {
  local build=$1 prefix=$2 libdir
  rm -rf "$prefix"
  cmake --install "$build" --prefix "$prefix" || die "cmake --install $build --prefix $prefix"
  libdir=$(libdir_of "$prefix")
  [ -f "$libdir/libhostcrypt.a" ] && [ -f "$prefix/include/hostcrypt/hostcrypt.h" ] &&
    [ -f "$libdir/pkgconfig/hostcrypt.pc" ] && [ -f "$libdir/cmake/hostcrypt/hostcryptConfig.cmake" ] ||
    die "the prefix lacks the library, headers, CMake package or hostcrypt.pc"
}

check_find_package() {
  local prefix=$1 work=$2 variant=$3 static=OFF
  local dir="$work/consumer-$variant"
  [ "$variant" = static ] && static=ON
  rm -rf "$dir"
  cmake -S "$consumer" -B "$dir" -DCMAKE_PREFIX_PATH="$prefix" -DCONSUMER_STATIC=$static ||
    die "configuring examples/consumer ($variant) against $prefix"
  cmake --build "$dir" || die "building examples/consumer ($variant)"
  "$dir/consumer" || die "examples/consumer ($variant) did not compute SHA-256(\"abc\")"
}

check_pkg_config() {
  local prefix=$1 work=$2 variant=$3 libdir flags
  libdir=$(libdir_of "$prefix")
  mkdir -p "$work"
  if [ "$variant" = shared ]; then
    # The pkg-config build line of the README.
    flags=$(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags --libs hostcrypt) ||
      die "pkg-config does not find hostcrypt"
    echo "cc examples/consumer/main.c $flags"
    # shellcheck disable=SC2086  # the flags are words
    cc -std=c99 -Wall -Wextra -Werror -pedantic "$consumer/main.c" $flags \
      -o "$work/consumer-pkgconfig" || die "the pkg-config build of examples/consumer"
    LD_LIBRARY_PATH="$libdir" "$work/consumer-pkgconfig" ||
      die "the pkg-config build of examples/consumer did not compute SHA-256(\"abc\")"
  else
    # The README's static pkg-config line: nothing of hostcrypt is loaded at run time.
    flags=$(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags hostcrypt) ||
      die "pkg-config does not find hostcrypt"
    # shellcheck disable=SC2046,SC2086  # the flags are words
    cc "$consumer/main.c" $flags "$libdir/libhostcrypt.a" -lmbedx509 -lmbedcrypto \
      $(pkg-config --libs libcrypto) -lstdc++ -lm -pthread -o "$work/consumer-static-pc" ||
      die "the static pkg-config build of examples/consumer"
    if objdump -p "$work/consumer-static-pc" | grep -q 'NEEDED.*libhostcrypt'; then
      die "the static consumer still needs libhostcrypt.so"
    fi
    "$work/consumer-static-pc" || die "the static pkg-config consumer failed"
  fi
}

case "${1:-}" in
  install) [ "$#" -eq 3 ] || die "usage: $0 install BUILD PREFIX"; check_install "$2" "$3" ;;
  find-package) [ "$#" -eq 4 ] || die "usage: $0 find-package PREFIX WORK shared|static"
    check_find_package "$2" "$3" "$4" ;;
  pkg-config) [ "$#" -eq 4 ] || die "usage: $0 pkg-config PREFIX WORK shared|static"
    check_pkg_config "$2" "$3" "$4" ;;
  *) die "usage: $0 install|find-package|pkg-config ..." ;;
esac
