#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Cross-builds the libraries that the Windows builds of hostcrypt link: mbed TLS,
# OpenSSL's libcrypto and GoogleTest, each the version of the Debian package that
# the Linux build uses, for i686 and x86_64 (MinGW-w64, POSIX threads).
#
#   scripts/windows-deps.sh             builds what is missing (run by install-deps.sh --windows)
#   scripts/windows-deps.sh --prefix ARCH
#                                       prints the prefix of ARCH (i686 or x86_64) and exits
#
# The prefixes live outside the checkout, under ${HC_WINDOWS_DEPS:-/opt/hostcrypt-windows-deps},
# in a folder named after the three versions, so a second run (or another checkout) reuses
# them and a new package version builds afresh.  Sources come from Debian's source packages
# (apt-get source; install-deps.sh adds the deb-src entry).  HC_JOBS sets the parallelism.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
deps_root=${HC_WINDOWS_DEPS:-/opt/hostcrypt-windows-deps}
jobs=${HC_JOBS:-$(nproc)}
arches=(i686 x86_64)
# Raised when the recipe below changes in a way that changes the built libraries.
recipe=4

# Debian version of an installed package (one line even when several
# architectures of it are installed).
debian_version() {
    local v
    v=$(dpkg-query -W -f='${Version}\n' "$1" 2>/dev/null | head -n 1)
    [ -n "$v" ] || {
        echo "windows-deps: package $1 is not installed" >&2
        exit 1
    }
    echo "$v"
}

# The same without epoch and Debian revision.
upstream_version() {
    local v
    v=$(debian_version "$1")
    v=${v#*:}
    echo "${v%-*}"
}

mbedtls_version=$(upstream_version libmbedtls-dev)
openssl_version=$(upstream_version libssl-dev)
# The Debian versions, revision included: mbed TLS takes its build options from
# the Debian packaging, which a new revision may change.
key="mbedtls-$(debian_version libmbedtls-dev)_openssl-$(debian_version libssl-dev)"
key="${key}_googletest-$(debian_version googletest)_r${recipe}"
key=${key//:/+}  # an epoch's colon has a meaning in make rules

prefix_of() { echo "$deps_root/$key/$1"; }

if [ "${1:-}" = "--prefix" ]; then
    [ -n "${2:-}" ] || { echo "windows-deps: --prefix needs i686 or x86_64" >&2; exit 2; }
    prefix_of "$2"
    exit 0
fi
[ "$#" -eq 0 ] || { echo "windows-deps: unknown arguments: $*" >&2; exit 2; }

all_present=1
for arch in "${arches[@]}"; do
    [ -f "$(prefix_of "$arch")/.complete" ] || all_present=0
done
if [ "$all_present" -eq 1 ]; then
    echo "windows-deps: reusing $deps_root/$key"
    exit 0
fi

mkdir -p "$deps_root/$key"
work=$(mktemp -d "${TMPDIR:-/tmp}/hostcrypt-windows-deps.XXXXXX")
trap 'rm -rf "$work"' EXIT

# apt-get source writes into the current folder; the _apt user cannot, which only
# costs a warning.
fetch_sources() {
    (cd "$work" &&
        apt-get source --download-only "mbedtls=$(debian_version libmbedtls-dev)" &&
        apt-get source --download-only --tar-only \
            "openssl=$(debian_version libssl-dev)") >"$work/fetch.log" 2>&1 || {
        cat "$work/fetch.log" >&2
        echo "windows-deps: apt-get source failed (is the deb-src entry there? run" \
            "scripts/install-deps.sh --windows)" >&2
        exit 1
    }
}

# build_mbedtls ARCH PREFIX: the upstream tree with the options that Debian's
# build sets (read from its debian/rules), static libraries only.
build_mbedtls() {
    local arch=$1 prefix=$2 src="$work/mbedtls-$1"
    mkdir -p "$src"
    tar -xzf "$work/mbedtls_${mbedtls_version}.orig.tar.gz" -C "$src" --strip-components=1
    tar -xJf "$work"/mbedtls_"${mbedtls_version}"-*.debian.tar.xz -C "$src"
    local option
    # shellcheck disable=SC2013  # the options are single words
    for option in $(grep -oE 'scripts/config.py set [A-Z0-9_]+' "$src/debian/rules" | awk '{print $3}'); do
        (cd "$src" && python3 scripts/config.py set "$option")
    done
    cmake -S "$src" -B "$src/build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-$arch.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DENABLE_PROGRAMS=OFF \
        -DENABLE_TESTING=OFF -DUSE_STATIC_MBEDTLS_LIBRARY=ON -DUSE_SHARED_MBEDTLS_LIBRARY=OFF \
        -DMBEDTLS_FATAL_WARNINGS=OFF
    cmake --build "$src/build" -j "$jobs"
    cmake --install "$src/build"
}

# Parts of libcrypto that neither the library nor its tests use, left out to
# keep the first build short (each costs compile time on every architecture).
openssl_unused=(no-engine no-comp no-ocsp no-ts no-cms no-ct no-srp no-camellia no-aria no-seed
    no-bf no-cast no-idea no-whirlpool no-mdc2 no-siphash no-sm4 no-gost no-ec2m no-sock
    no-dgram no-async no-ssl-trace no-srtp)

# build_openssl ARCH PREFIX: libcrypto only (no libssl, no programs), static, with the
# legacy provider (DES, RC2, RC4 through EVP) built in (no-module) as no provider module
# file can be loaded from a static build.  no-pinshared: by default libcrypto pins the
# module it lives in at its first initialisation, which for a static libcrypto is
# hostcrypt.dll itself, so that FreeLibrary would never unload it (nor run its unload
# teardown); the DLL runs libcrypto's cleanup itself at FreeLibrary instead.
build_openssl() {
    local arch=$1 prefix=$2 src="$work/openssl-$1" target=mingw
    [ "$arch" = x86_64 ] && target=mingw64
    mkdir -p "$src"
    tar -xzf "$work/openssl_${openssl_version}.orig.tar.gz" -C "$src" --strip-components=1
    (cd "$src" &&
        ./Configure "$target" --cross-compile-prefix="$arch-w64-mingw32-" --prefix="$prefix" \
            --libdir=lib no-shared no-module no-pinshared no-tests "${openssl_unused[@]}" &&
        make -j "$jobs" build_generated &&
        make -j "$jobs" libcrypto.a &&
        mkdir -p "$prefix/lib" "$prefix/include" &&
        cp libcrypto.a "$prefix/lib/" &&
        cp -r include/openssl "$prefix/include/")
}

# build_gtest ARCH PREFIX: GoogleTest (no GoogleMock) from Debian's source copy.
build_gtest() {
    local arch=$1 prefix=$2 build="$work/gtest-$1"
    cmake -S /usr/src/googletest -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-$arch.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_GMOCK=OFF \
        -DINSTALL_GTEST=ON
    cmake --build "$build" -j "$jobs"
    cmake --install "$build"
}

fetch_sources
for arch in "${arches[@]}"; do
    prefix=$(prefix_of "$arch")
    [ -f "$prefix/.complete" ] && continue
    rm -rf "$prefix"
    mkdir -p "$prefix"
    for lib in mbedtls openssl gtest; do
        echo "windows-deps: $lib for $arch"
        log="$work/$lib-$arch.log"
        if ! "build_$lib" "$arch" "$prefix" >"$log" 2>&1; then
            tail -n 40 "$log" >&2
            echo "windows-deps: building $lib for $arch failed" >&2
            exit 1
        fi
    done
    touch "$prefix/.complete"
done
echo "windows-deps: built $deps_root/$key"
