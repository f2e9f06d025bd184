#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs the dependencies, builds hostcrypt in Release (build/) and runs
# `hostcrypt selftest`: one line per algorithm, non-zero exit if any fails.
# Run as root or with sudo (for the package installation).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
jobs=${HC_JOBS:-$(nproc)}

if [ "$(id -u)" -ne 0 ] && ! command -v sudo >/dev/null 2>&1; then
  echo "selftest.sh: not root and no sudo: skipping the package check"
else
  scripts/install-deps.sh
fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$jobs" --target hostcrypt_tool
exec build/hostcrypt selftest
