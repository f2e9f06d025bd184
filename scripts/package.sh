#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the Debian packages of hostcrypt with CPack and checks them with lintian.
#
#   scripts/package.sh [BUILD_DIR]     (default: build-package)
#
# Configures a Release build for /usr with Debian's build flags (dpkg-buildflags
# with every hardening feature: fortify, relro, bind now, PIE), builds it and
# the API reference, and runs cpack, which writes to BUILD_DIR/packages/:
#   libhostcrypt1_<version>-1_<arch>.deb      the shared library (with a symbols file)
#   libhostcrypt-dev_<version>-1_<arch>.deb   headers, static library, CMake package, hostcrypt.pc,
#                                             the HTML API reference, the C examples
#   hostcrypt-tools_<version>-1_<arch>.deb    the hostcrypt command and hostcrypt(1)
# Checks the symbols file against the built library (dpkg-gensymbols), then runs
# lintian on the packages: an error fails the script, warnings are listed.
# HC_JOBS sets the build parallelism (default: nproc); HC_PACKAGE_MAINTAINER the
# Maintainer field (default: the CMake cache setting's, hostcrypt@example.org).
# The changelog dates come from SOURCE_DATE_EPOCH, by default the time of the
# last commit: the same on every architecture, as Multi-Arch: same needs.
# Needs the packages of scripts/install-deps.sh (dpkg-dev, lintian, doxygen).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
case "${1:-}" in
  -h|--help)
    awk 'NR > 1 && /^# SPDX-License-Identifier:/ { next } NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"
    exit 0 ;;
esac
build=${1:-build-package}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
jobs=${HC_JOBS:-$(nproc)}

for tool in cmake cpack dpkg-buildflags dpkg-shlibdeps dpkg-gensymbols lintian doxygen; do
  command -v "$tool" >/dev/null 2>&1 || {
    echo "package.sh: $tool is missing (scripts/install-deps.sh installs it)" >&2
    exit 1
  }
done

# Debian's flags, with the preprocessor flags (fortify) where CMake reads them;
# all hardening, so that the library and the tool are linked with -z now.
export DEB_BUILD_MAINT_OPTIONS=${DEB_BUILD_MAINT_OPTIONS:-hardening=+all}
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null || date +%s)
fi
export SOURCE_DATE_EPOCH
maintainer_args=()
[ -n "${HC_PACKAGE_MAINTAINER:-}" ] && maintainer_args=(-DHC_PACKAGE_MAINTAINER="$HC_PACKAGE_MAINTAINER")
cflags="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_SKIP_INSTALL_RPATH=ON -DHC_BUILD_TESTS=OFF -DHC_BUILD_BENCH=OFF -DHC_BUILD_FUZZ=OFF \
  -DHC_BUILD_TOOLS=ON -DHC_SANITIZE= -DHC_INSTALL_API_DOCS=ON "${maintainer_args[@]}" \
  -DCMAKE_C_FLAGS="$cflags" -DCMAKE_CXX_FLAGS="$cxxflags" \
  -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags"
cmake --build "$build" -j "$jobs"
cmake --build "$build" --target docs

# The symbols file names exactly the library's exports (-c4: any difference fails).
symbols_check="$build/symbols-check"
rm -rf "$symbols_check"
mkdir -p "$symbols_check/debian"
printf 'Source: hostcrypt\n\nPackage: libhostcrypt1\nArchitecture: any\n' >"$symbols_check/debian/control"
(cd "$symbols_check" && dpkg-gensymbols -q -plibhostcrypt1 -v"$(sed -nE 's/^project\(hostcrypt VERSION ([0-9.]+).*/\1/p' "$root/CMakeLists.txt")" \
  -I"$build/debian-control/symbols" -e"$(readlink -f "$build/libhostcrypt.so.1")" -c4 -O"$symbols_check/symbols") ||
  { echo "package.sh: debian-control/symbols does not match libhostcrypt.so.1" >&2; exit 1; }
rm -rf "$build/packages"
(cd "$build" && cpack -G DEB)

mapfile -t debs < <(find "$build/packages" -maxdepth 1 -name '*.deb' | sort)
if [ "${#debs[@]}" -ne 3 ]; then
  echo "package.sh: expected 3 packages in $build/packages, found ${#debs[@]}" >&2
  exit 1
fi

# Multi-Arch: same for the library and its development package (co-installable
# for several architectures: their files lie in the multiarch folder or are the
# same everywhere).  CPack writes no such field: it goes into the control file
# here, the package is rebuilt from its unpacked tree.
multiarch_same() {
  local deb=$1 tree
  tree=$(mktemp -d "${TMPDIR:-/tmp}/hostcrypt-deb.XXXXXX")
  dpkg-deb -R "$deb" "$tree/pkg"
  sed -i -e '/^Multi-Arch:/d' -e '/^Architecture:/a Multi-Arch: same' "$tree/pkg/DEBIAN/control"
  dpkg-deb --root-owner-group -b "$tree/pkg" "$deb" >/dev/null
  rm -rf "$tree"
}
for deb in "${debs[@]}"; do
  case "$(basename "$deb")" in
    libhostcrypt1_* | libhostcrypt-dev_*) multiarch_same "$deb" ;;
  esac
done
echo
echo "lintian:"
if ! lintian --fail-on error --info "${debs[@]}"; then
  echo "package.sh: lintian reports errors" >&2
  exit 1
fi
echo
printf '%s\n' "${debs[@]}"
