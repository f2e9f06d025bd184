# SPDX-License-Identifier: Apache-2.0
# shellcheck shell=bash disable=SC2154  # $root, $jobs, $logs, the totals: set by test.sh
# The windows stage: both MinGW-w64 builds, tested under Wine.
# Sourced by scripts/test.sh, whose helpers (say, fail, run_logged,
# configure_and_build, run_ctest, ...) and settings ($root, $jobs, $logs) it uses.

# ---------------------------------------------------------------- windows
# Both Windows architectures, each in build-win-ARCH: cross build, ctest under Wine
# (scripts/wine-run.sh is the toolchain's CMAKE_CROSSCOMPILING_EMULATOR), the tool's
# self-test and binary standard streams, the install tree, consumers of the
# installed package, and the ZIP.
windows_arch() {
  local arch=$1
  local name="windows-$arch" dir="build-win-$arch" format=pei-i386
  [ "$arch" = x86_64 ] && format=pei-x86-64
  configure_and_build "$name" "win-$arch"
  local objdump="$arch-w64-mingw32-objdump" wine_run="$root/scripts/wine-run.sh" found
  found=$("$objdump" -f "$dir/bin/hostcrypt.dll" 2>&1 || true)
  case "$found" in
    *"file format $format"*) ;;
    *) fail "$name: $dir/bin/hostcrypt.dll is not a $format DLL: $found" ;;
  esac
  # Every GoogleTest suite, the export table check and the LoadLibrary consumer.  A test that
  # fails is run once more: on a loaded machine Wine now and then ends a program that has
  # passed all of its tests with a crash on its way out (seen once in about 1,500 test runs,
  # never reproduced alone).  The first failure stays in the log.  The test presets win-* carry
  # that repetition (ctest takes one --repeat only, so it is not given again here).
  run_ctest "$name" "win-$arch"

  echo "$dir/bin/hostcrypt.exe selftest (wine)"
  "$wine_run" "$dir/bin/hostcrypt.exe" selftest | tee "$logs/$name-selftest.log" ||
    fail "$name: hostcrypt.exe selftest"
  # Bytes that text-mode streams would change (CR LF, 0x1A) digest as they are.
  local want got
  want=$(printf 'a\r\nb\032c\n' | sha256sum | cut -d' ' -f1)
  got=$(printf 'a\r\nb\032c\n' | "$wine_run" "$dir/bin/hostcrypt.exe" digest sha256 | cut -d' ' -f1)
  [ "$got" = "$want" ] || fail "$name: hostcrypt.exe digest of standard input: $got, expected $want"

  local tmp prefix f
  make_temp_dir tmp "$name"
  prefix="$tmp/prefix"
  local expected_files=(bin/hostcrypt.dll bin/hostcrypt.exe lib/hostcrypt.lib lib/libhostcrypt.dll.a
    lib/hostcrypt.def include/hostcrypt/hostcrypt.h lib/cmake/hostcrypt/hostcryptConfig.cmake
    share/doc/hostcrypt/LICENSE)
  run_logged "$logs/$name-install.log" cmake --install "$dir" --prefix "$prefix" ||
    fail "$name: cmake --install $dir"
  for f in "${expected_files[@]}"; do
    [ -f "$prefix/$f" ] || fail "$name: the installed tree lacks $f"
  done

  # The tool is as self-contained as the DLL (whose imports ctest checks): only
  # system DLLs and hostcrypt.dll.
  local dll
  for dll in $("$objdump" -p "$prefix/bin/hostcrypt.exe" | sed -n 's/^[[:space:]]*DLL Name: //p'); do
    case "${dll,,}" in
      hostcrypt.dll | kernel32.dll | msvcrt.dll | advapi32.dll | bcrypt.dll | crypt32.dll | \
        user32.dll | ws2_32.dll) ;;
      *) fail "$name: hostcrypt.exe imports $dll, which is not a Windows system DLL" ;;
    esac
  done

  # A C program linked against the installed import library, as a MinGW user builds it.
  "$arch-w64-mingw32-gcc" -std=c99 -Wall -Wextra -Werror -pedantic examples/consumer/main.c \
    -I"$prefix/include" -L"$prefix/lib" -lhostcrypt -o "$tmp/consumer-implib.exe" ||
    fail "$name: linking examples/consumer against lib/libhostcrypt.dll.a"
  cp "$prefix/bin/hostcrypt.dll" "$tmp/"
  "$wine_run" "$tmp/consumer-implib.exe" ||
    fail "$name: the import-library consumer did not compute SHA-256(\"abc\")"
  # The same through find_package and the installed CMake package.
  run_logged "$logs/$name-consumer.log" cmake -S examples/consumer -B "$tmp/consumer" \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-$arch.cmake" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_FIND_ROOT_PATH="$prefix" ||
    fail "$name: configuring examples/consumer against $prefix"
  run_logged "$logs/$name-consumer-build.log" cmake --build "$tmp/consumer" ||
    fail "$name: building examples/consumer"
  cp "$prefix/bin/hostcrypt.dll" "$tmp/consumer/"
  "$wine_run" "$tmp/consumer/consumer.exe" ||
    fail "$name: examples/consumer (find_package) did not compute SHA-256(\"abc\")"

  # The ZIP holds the installed tree.
  rm -f "$dir"/packages/hostcrypt-*-windows-"$arch".zip
  run_logged "$logs/$name-cpack.log" sh -c "cd '$dir' && cpack -G ZIP" ||
    fail "$name: cpack -G ZIP in $dir"
  local zip listing
  zip=$(find "$dir/packages" -maxdepth 1 -name "hostcrypt-*-windows-$arch.zip" | head -n 1)
  [ -n "$zip" ] || fail "$name: cpack made no hostcrypt-*-windows-$arch.zip"
  listing=$(cmake -E tar tf "$zip")
  for f in "${expected_files[@]}"; do
    grep -q "/$f\$" <<<"$listing" || fail "$name: $zip lacks $f"
  done
  # Exact layout, headers in Microsoft mode, an MSVC-ABI consumer of lib/hostcrypt.lib.
  run_logged "$logs/$name-msvc.log" "$root/scripts/check-windows-msvc.sh" "$arch" "$zip" ||
    fail "$name: scripts/check-windows-msvc.sh $arch $zip"
  summary+=("$name: selftest, consumers (import library, find_package, MSVC ABI), install tree, $(basename "$zip") ok")
}

stage_windows() {
  say "windows: hostcrypt.dll for i686 and x86_64 (MinGW-w64), tests under Wine"
  local arch
  for arch in i686 x86_64; do
    windows_arch "$arch"
  done
}
