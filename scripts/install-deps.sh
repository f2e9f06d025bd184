#!/usr/bin/env bash
# Installs the Debian 12 packages that building, testing and fuzzing hostcrypt need.
#
#   scripts/install-deps.sh          native (amd64) toolchain, libraries, test tools
#   scripts/install-deps.sh --i386   the same plus the 32-bit (i386) build
#   scripts/install-deps.sh --lint   the same plus clang-format, clang-tidy and python3
#                                    (the lint stage of scripts/test.sh); options combine
#
# Runs as root, or through sudo when it is not root.  Packages that are already
# installed are skipped; the package lists are refreshed only when something is
# missing.  Safe to run again and again.
set -euo pipefail

want_i386=0
want_lint=0
for arg in "$@"; do
  case "$arg" in
    --i386) want_i386=1 ;;
    --lint) want_lint=1 ;;
    -h|--help)
      awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"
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
  man-db groff-base          # man -l checks the manual page
  dpkg-dev lintian file      # Debian packages: dpkg-shlibdeps, lintian (scripts/package.sh)
)
if [ "$want_lint" -eq 1 ]; then
  packages+=(clang-format clang-tidy python3)
fi
if [ "$want_i386" -eq 1 ]; then
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    echo "install-deps: adding the i386 architecture"
    as_root dpkg --add-architecture i386
  fi
  packages+=(g++-multilib libssl-dev:i386 libmbedtls-dev:i386 libgtest-dev:i386)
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

if [ "${#missing[@]}" -eq 0 ]; then
  echo "install-deps: all ${#packages[@]} packages present"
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
echo "install-deps: done"
