#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs the Debian 12 packages that building, testing and fuzzing hostcrypt need.
#
#   scripts/install-deps.sh          native (amd64) toolchain, libraries, test tools
#   scripts/install-deps.sh --i386   the same plus the 32-bit (i386) build
#   scripts/install-deps.sh --lint   the same plus the linters clang-format, clang-tidy,
#                                    python3, shellcheck (the lint and quick stages of
#                                    scripts/test.sh); options combine
#   scripts/install-deps.sh --windows
#                                    the same plus the Windows builds: MinGW-w64, Wine, lld,
#                                    llvm, and mbed TLS, OpenSSL and GoogleTest cross-built from Debian's
#                                    sources of the installed versions (scripts/windows-deps.sh)
#
# Runs as root, or through sudo when it is not root.  Packages that are already
# installed are skipped; the package lists are refreshed only when something is
# missing.  Safe to run again and again.
set -euo pipefail

want_i386=0
want_lint=0
want_windows=0
for arg in "$@"; do
  case "$arg" in
    --i386) want_i386=1 ;;
    --lint) want_lint=1 ;;
    --windows) want_windows=1 ;;
    -h|--help)
      awk 'NR > 1 && /^# SPDX-License-Identifier:/ { next } NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"
      exit 0 ;;
    *) echo "install-deps: unknown option '$arg' (try --help)" >&2; exit 2 ;;
  esac
done

export DEBIAN_FRONTEND=noninteractive

if [ "$(id -u)" -eq 0 ]; then
  as_root() { "$@"; }
elif command -v sudo >/dev/null 2>&1; then
  as_root() { sudo DEBIAN_FRONTEND=noninteractive "$@"; }
else
  echo "install-deps: needs root or sudo to install packages" >&2
  exit 1
fi

packages=(
  cmake g++ make pkg-config binutils ca-certificates
  libmbedtls-dev libssl-dev libgtest-dev libbenchmark-dev
  clang libclang-rt-14-dev   # libFuzzer and the sanitizer runtimes for clang
  valgrind
  python3-cryptography-vectors   # NIST CAVP and RFC vector files read by the tests
  openssl                    # the command line the sm2 interoperability tests run
  doxygen                    # the API reference (cmake --build build --target docs)
  gcovr                      # the coverage stage's line and branch report
  man-db groff-base          # man -l checks the manual page
  dpkg-dev lintian file      # Debian packages: dpkg-shlibdeps, lintian (scripts/package.sh)
)
if [ "$want_lint" -eq 1 ]; then
  packages+=(clang-format clang-tidy python3 shellcheck)
fi
if [ "$want_i386" -eq 1 ]; then
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    echo "install-deps: adding the i386 architecture"
    as_root dpkg --add-architecture i386
  fi
  packages+=(g++-multilib libssl-dev:i386 libmbedtls-dev:i386 libgtest-dev:i386)
fi

if [ "$want_windows" -eq 1 ]; then
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    echo "install-deps: adding the i386 architecture (for wine32)"
    as_root dpkg --add-architecture i386
  fi
  # googletest: the sources in /usr/src/googletest; dpkg-dev: apt-get source;
  # perl and python3: OpenSSL's Configure and mbed TLS's config.py; lld (lld-link)
  # and llvm (llvm-dlltool, llvm-nm): the import library in Microsoft's format and
  # the checks of the ZIP with clang in its Microsoft mode.
  packages+=(mingw-w64 wine wine32:i386 wine64 googletest dpkg-dev perl python3 xz-utils lld llvm)
fi

native_arch=$(dpkg --print-architecture)
# A name without ":arch" means the native architecture (or an "all" package);
# once i386 is added, dpkg-query lists both architectures for such a name.
is_installed() {
  local name=${1%%:*} arch=${native_arch}
  [ "$name" != "$1" ] && arch=${1#*:}
  dpkg-query -W -f='${db:Status-Status} ${Architecture}\n' "$name" 2>/dev/null |
    grep -Eq "^installed (${arch}|all)\$"
}

missing=()
for p in "${packages[@]}"; do
  is_installed "$p" || missing+=("$p")
done

# The Windows builds cross-compile mbed TLS and OpenSSL from Debian's source
# packages: add deb-src entries beside the machine's own deb entries (same
# mirrors, suites and keys), unless some source entry exists already.
need_update=0
# shellcheck disable=SC2016  # $(CREATED_BY) is apt-get's format field, not a shell expansion
if [ "$want_windows" -eq 1 ] && ! apt-get indextargets --format '$(CREATED_BY)' 2>/dev/null |
    grep -q '^Sources$'; then
  src_list=/etc/apt/sources.list.d/hostcrypt-deb-src.sources
  src_tmp=$(mktemp)
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && [ "$f" != "$src_list" ] || continue
    # Deb822 stanzas of Debian's own archive (signed with its keyring, or with
    # the default keys) whose Types include deb, as deb-src.
    awk 'BEGIN { RS = ""; ORS = "\n\n" }
         /(^|\n)Types:[^\n]*(^|[ \t])deb([ \t]|\n|$)/ &&
         (/debian-archive-keyring/ || !/(^|\n)Signed-By:/) {
           gsub(/Types:[^\n]*/, "Types: deb-src"); print }' "$f" >>"$src_tmp"
  done
  if [ -f /etc/apt/sources.list ]; then
    # One-line entries: "deb [options] URI suite components" -> "deb-src ...".
    sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list >"$src_tmp.list"
  fi
  if [ -s "$src_tmp" ]; then
    echo "install-deps: adding deb-src entries ($src_list)"
    as_root install -m 0644 "$src_tmp" "$src_list"
    need_update=1
  fi
  if [ -s "$src_tmp.list" ]; then
    echo "install-deps: adding deb-src entries (${src_list%.sources}.list)"
    as_root install -m 0644 "$src_tmp.list" "${src_list%.sources}.list"
    need_update=1
  fi
  rm -f "$src_tmp" "$src_tmp.list"
fi

if [ "${#missing[@]}" -eq 0 ]; then
  echo "install-deps: all ${#packages[@]} packages present"
  [ "$need_update" -eq 1 ] && as_root apt-get update -q
else
  echo "install-deps: installing ${missing[*]}"
  as_root apt-get update -q
  as_root apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# libFuzzer ships with clang's runtime package; check that a fuzz target links.
probe_dir=$(mktemp -d)
trap 'rm -rf "$probe_dir"' EXIT
cat >"$probe_dir/probe.c" <<'SRC'
#include <stddef.h>
#include <stdint.h>
int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) { (void)data; (void)size; return 0; }
SRC
if ! clang -fsanitize=fuzzer,address,undefined "$probe_dir/probe.c" -o "$probe_dir/probe" 2>"$probe_dir/err"; then
  echo "install-deps: clang cannot link a libFuzzer target:" >&2
  cat "$probe_dir/err" >&2
  exit 1
fi
if [ "$want_i386" -eq 1 ]; then
  printf 'int main(void) { return 0; }\n' >"$probe_dir/m32.c"
  if ! gcc -m32 "$probe_dir/m32.c" -o "$probe_dir/m32" 2>"$probe_dir/err"; then
    echo "install-deps: gcc -m32 cannot link:" >&2
    cat "$probe_dir/err" >&2
    exit 1
  fi
fi
if [ "$want_windows" -eq 1 ]; then
  # Into a prefix outside the checkout, keyed by the versions: reused when present.
  deps_root=${HC_WINDOWS_DEPS:-/opt/hostcrypt-windows-deps}
  if ! mkdir -p "$deps_root" 2>/dev/null || [ ! -w "$deps_root" ]; then
    as_root mkdir -p "$deps_root"
    as_root chown "$(id -u):$(id -g)" "$deps_root"
  fi
  HC_WINDOWS_DEPS=$deps_root "$(dirname "$0")/windows-deps.sh"
fi
echo "install-deps: done"
