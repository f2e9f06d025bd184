# SPDX-License-Identifier: Apache-2.0
# shellcheck shell=bash disable=SC2154  # $root, $jobs, $logs, the totals: set by test.sh
# The package stage: the Debian packages, installed and purged again.
# Sourced by scripts/test.sh, whose helpers (say, fail, run_logged,
# configure_and_build, run_ctest, ...) and settings ($root, $jobs, $logs) it uses.

# The Debian packages of scripts/package.sh, installed for real with dpkg -i (CI runs as root
# on a machine of its own) and purged again at the end, also when a check fails.
stage_package() {
  say "package: Debian packages, lintian, dpkg -i, examples/consumer against them"
  local names=(hostcrypt-tools libhostcrypt-dev libhostcrypt1) n
  [ "$(id -u)" -eq 0 ] || fail "package: dpkg -i needs root"
  for n in "${names[@]}"; do
    if dpkg-query -W -f='${db:Status-Status}' "$n" 2>/dev/null | grep -qx installed; then
      fail "package: $n is installed already; this stage installs and purges its own packages"
    fi
  done
  echo "scripts/package.sh build-package"
  HC_JOBS=$jobs run_logged "$logs/package.log" scripts/package.sh build-package ||
    fail "package: scripts/package.sh (log: $logs/package.log)"
  local warnings
  warnings=$(grep -cE '^W: ' "$logs/package.log" || true)
  grep -E '^[EW]: ' "$logs/package.log" | sort -u || true
  local debs=()
  mapfile -t debs < <(find build-package/packages -maxdepth 1 -name '*.deb' | sort)

  package_purge() {
    dpkg --purge "${names[@]}" >>"$logs/package-purge.log" 2>&1 || true
  }
  # Purged on every exit from here on, failures included (and the temporary folders go too).
  trap 'package_purge; remove_temp_dirs' EXIT
  run_logged "$logs/package-install.log" dpkg -i "${debs[@]}" ||
    fail "package: dpkg -i ${debs[*]}"

  local tmp version
  make_temp_dir tmp package
  version=$(sed -nE 's/^project\(hostcrypt VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)
  /usr/bin/hostcrypt --version | grep -q "^hostcrypt $version," ||
    fail "package: /usr/bin/hostcrypt --version does not name $version"
  run_logged "$logs/package-selftest.log" /usr/bin/hostcrypt selftest ||
    fail "package: the installed hostcrypt selftest"
  man -w hostcrypt >/dev/null || fail "package: man does not find hostcrypt(1)"
  MANWIDTH=80 man --warnings=all hostcrypt >/dev/null 2>"$tmp/man.err" && [ ! -s "$tmp/man.err" ] ||
    fail "package: man hostcrypt warns: $(cat "$tmp/man.err")"

  # examples/consumer with CMake from the system folders (no prefix given), shared and static.
  local variant
  for variant in shared static; do
    local dir="$tmp/consumer-$variant" static=OFF
    [ "$variant" = static ] && static=ON
    run_logged "$logs/package-consumer-$variant.log" cmake -S examples/consumer -B "$dir" \
      -DCONSUMER_STATIC=$static ||
      fail "package: configuring examples/consumer ($variant) against the installed packages"
    run_logged "$logs/package-consumer-$variant-build.log" cmake --build "$dir" ||
      fail "package: building examples/consumer ($variant)"
    "$dir/consumer" || fail "package: examples/consumer ($variant) failed"
  done
  # And with pkg-config, found without PKG_CONFIG_PATH; the library from the system folder.
  local flags
  flags=$(pkg-config --cflags --libs hostcrypt) || fail "package: pkg-config does not find hostcrypt"
  # shellcheck disable=SC2086
  cc -std=c99 -Wall -Wextra -Werror -pedantic examples/consumer/main.c $flags -o "$tmp/consumer-pc" ||
    fail "package: the pkg-config build of examples/consumer"
  "$tmp/consumer-pc" || fail "package: the pkg-config build of examples/consumer failed"
  objdump -p "$tmp/consumer-pc" | grep -q 'NEEDED.*libhostcrypt\.so\.1' ||
    fail "package: the pkg-config consumer does not load libhostcrypt.so.1"
  run_logged "$logs/package-check.log" scripts/check-installed.sh /usr ||
    fail "package: scripts/check-installed.sh (log: $logs/package-check.log)"
  trap remove_temp_dirs EXIT
  run_logged "$logs/package-purge.log" dpkg --purge "${names[@]}" || fail "package: dpkg --purge"
  for n in "${names[@]}"; do
    if dpkg-query -W -f='${db:Status-Status}' "$n" 2>/dev/null | grep -qx installed; then
      fail "package: $n is still installed after the purge"
    fi
  done
  summary+=("package: 3 packages, lintian: no errors, $warnings warnings; installed, consumers (CMake shared/static, pkg-config) ok, purged")
}
