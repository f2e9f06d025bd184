#!/usr/bin/env bash
# Builds the Debian packages of hostcrypt with CPack and checks them with lintian.
#
#   scripts/package.sh [BUILD_DIR]     (default: build-package)
#
# Configures a Release build for /usr with Debian's build flags (dpkg-buildflags:
# hardening, fortify, relro), builds it and runs cpack, which writes to
# BUILD_DIR/packages/:
#   libhostcrypt1_<version>-1_<arch>.deb      the shared library
#   libhostcrypt-dev_<version>-1_<arch>.deb   headers, static library, CMake package, hostcrypt.pc
#   hostcrypt-tools_<version>-1_<arch>.deb    the hostcrypt command and hostcrypt(1)
# Then runs lintian on them: an error fails the script, warnings are listed.
# HC_JOBS sets the build parallelism (default: nproc).  Needs the packages of
# scripts/install-deps.sh (dpkg-dev, lintian).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
case "${1:-}" in
  -h|--help)
    awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"
    exit 0 ;;
esac
build=${1:-build-package}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
jobs=${HC_JOBS:-$(nproc)}

for tool in cmake cpack dpkg-buildflags dpkg-shlibdeps lintian; do
  command -v "$tool" >/dev/null 2>&1 || {
    echo "package.sh: $tool is missing (scripts/install-deps.sh installs it)" >&2
    exit 1
  }
done

# Debian's flags, with the preprocessor flags (fortify) where CMake reads them.
cflags="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_SKIP_INSTALL_RPATH=ON -DHC_BUILD_TESTS=OFF -DHC_BUILD_BENCH=OFF -DHC_BUILD_FUZZ=OFF \
  -DHC_BUILD_TOOLS=ON -DHC_SANITIZE= \
  -DCMAKE_C_FLAGS="$cflags" -DCMAKE_CXX_FLAGS="$cxxflags" \
  -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags"
cmake --build "$build" -j "$jobs"
rm -rf "$build/packages"
(cd "$build" && cpack -G DEB)

mapfile -t debs < <(find "$build/packages" -maxdepth 1 -name '*.deb' | sort)
if [ "${#debs[@]}" -ne 3 ]; then
  echo "package.sh: expected 3 packages in $build/packages, found ${#debs[@]}" >&2
  exit 1
fi
echo
echo "lintian:"
if ! lintian --fail-on error --info "${debs[@]}"; then
  echo "package.sh: lintian reports errors" >&2
  exit 1
fi
echo
printf '%s\n' "${debs[@]}"
