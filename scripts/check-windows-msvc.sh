#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Checks a Windows ZIP of hostcrypt for callers who build with Microsoft's
# toolchain, with clang in its Microsoft mode, lld-link and llvm-dlltool (no
# Windows SDK, no C runtime), running the result under Wine:
#
#   scripts/check-windows-msvc.sh ARCH ZIP
#
#   1. the ZIP's layout: one top folder hostcrypt-<version>-windows-ARCH with
#      bin/, include/, lib/ and share/ directly in it, and the files at their
#      exact paths (the licence in share/doc/hostcrypt/);
#   2. the public headers, each alone and through hostcrypt.h, compile in
#      Microsoft mode as C, as C++17, and as C++ with MSVC's default
#      __cplusplus (199711L, the real level only in _MSVC_LANG);
#   3. tests/abi/msvc_consumer.c, compiled for the MSVC ABI, freestanding, is
#      linked by lld-link against the shipped lib/hostcrypt.lib and kernel32
#      only, and run beside the shipped bin/hostcrypt.dll: known answers through
#      the handle calls.  On i686 once more with stdcall as the default
#      convention (MSVC /Gz).
#
# Run by the windows stage of scripts/test.sh; exits non-zero at the first
# failure, with the reason on standard error.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
arch=${1:?usage: check-windows-msvc.sh ARCH ZIP}
zip=$(realpath "${2:?usage: check-windows-msvc.sh ARCH ZIP}")
wine_run="$root/scripts/wine-run.sh"

fail() {
    echo "check-windows-msvc ($arch): $*" >&2
    exit 1
}

case "$arch" in
    i686) machine=x86 dlltool_machine=i386 ;;
    x86_64) machine=x64 dlltool_machine=i386:x86-64 ;;
    *) fail "unknown architecture (i686 or x86_64)" ;;
esac
target="$arch-pc-windows-msvc"
for tool in clang lld-link llvm-dlltool llvm-nm; do
    command -v "$tool" >/dev/null || fail "$tool not found (scripts/install-deps.sh --windows)"
done

work=$(mktemp -d "${TMPDIR:-/tmp}/hostcrypt-msvc-$arch.XXXXXX")
trap 'rm -rf "$work"' EXIT

# ---------------------------------------------------------------- 1. layout
(cd "$work" && cmake -E tar xf "$zip") || fail "cannot unpack $zip"
top_name=$(basename "$zip" .zip)
case "$top_name" in
    hostcrypt-*-windows-"$arch") ;;
    *) fail "$zip is not named hostcrypt-<version>-windows-$arch.zip" ;;
esac
found_tops=$(cd "$work" && find . -mindepth 1 -maxdepth 1 -printf '%f\n' | sort)
[ "$found_tops" = "$top_name" ] || fail "the ZIP must hold exactly the folder $top_name, holds: $found_tops"
top="$work/$top_name"
found_dirs=$(cd "$top" && find . -mindepth 1 -maxdepth 1 -printf '%f\n' | sort | tr '\n' ' ')
[ "$found_dirs" = "bin include lib share " ] ||
    fail "$top_name must hold exactly bin/ include/ lib/ share/, holds: $found_dirs"
expected_files=(
    bin/hostcrypt.dll bin/hostcrypt.exe
    lib/hostcrypt.lib lib/libhostcrypt.dll.a lib/hostcrypt.def lib/libhostcrypt.a
    lib/cmake/hostcrypt/hostcryptConfig.cmake lib/cmake/hostcrypt/hostcryptConfigVersion.cmake
    lib/cmake/hostcrypt/hostcryptTargets.cmake
    share/man/man1/hostcrypt.1.gz share/doc/hostcrypt/LICENSE
)
for header in "$root"/include/hostcrypt/*.h; do
    expected_files+=("include/hostcrypt/$(basename "$header")")
done
for f in "${expected_files[@]}"; do
    [ -f "$top/$f" ] || fail "$top_name/$f is missing"
done
found_headers=$(cd "$top/include/hostcrypt" && find . -type f -printf '%f\n' | sort)
want_headers=$(cd "$root/include/hostcrypt" && find . -type f -printf '%f\n' | sort)
[ "$found_headers" = "$want_headers" ] || fail "include/hostcrypt/ differs from the public headers"
cmp -s "$top/share/doc/hostcrypt/LICENSE" "$root/LICENSE" ||
    fail "share/doc/hostcrypt/LICENSE differs from the project's LICENSE"
echo "layout: $top_name/{bin,include,lib,share}, ${#expected_files[@]} files at their paths"

# ---------------------------------------------------------------- 2. headers
# MSVC's default C++ mode: the language of C++14/17 with __cplusplus 199711L;
# clang reports the real level, so the macro is set back as MSVC has it.  The
# issue's older form, C++98 with _MSVC_LANG, is checked too.
msvc_cxx_default=(-x c++ -std=c++17 -U__cplusplus -D__cplusplus=199711L -Wno-builtin-macro-redefined)
msvc_cxx98=(-x c++ -std=c++98 -D_MSVC_LANG=201402L)
modes=("c99:-x c -std=c99" "c11:-x c -std=c11" "c++17:-x c++ -std=c++17")
strict=(--target="$target" -fms-compatibility -fms-extensions -ffreestanding -fsyntax-only
    -Wall -Wextra -Werror -I"$top/include")
compile_headers() {
    local label=$1
    shift
    local header
    for header in "$top"/include/hostcrypt/*.h; do
        printf '#include <hostcrypt/%s>\n#include <hostcrypt/hostcrypt.h>\n' "$(basename "$header")" \
            >"$work/header.c"
        clang "$@" "${strict[@]}" "$work/header.c" ||
            fail "include/hostcrypt/$(basename "$header") does not compile as $label ($target)"
    done
}
for mode in "${modes[@]}"; do
    # shellcheck disable=SC2086  # the mode's flags are words
    compile_headers "${mode%%:*}" ${mode#*:} -pedantic
done
compile_headers "C++ with MSVC's default __cplusplus" "${msvc_cxx_default[@]}"
compile_headers "C++98 with _MSVC_LANG" "${msvc_cxx98[@]}" -pedantic
# The static assertions still bite in MSVC's default C++ mode and in C.
printf '#include <hostcrypt/types.h>\nHOSTCRYPT_STATIC_ASSERT(sizeof(CSP_RSA_KEY_PAIR) == 1859, "no");\n' \
    >"$work/assert.c"
for flags in "${msvc_cxx_default[*]}" "${msvc_cxx98[*]}" "-x c -std=c99"; do
    # shellcheck disable=SC2086
    if clang $flags "${strict[@]}" "$work/assert.c" 2>/dev/null; then
        fail "a false HOSTCRYPT_STATIC_ASSERT compiles ($flags)"
    fi
done
echo "headers: C99, C11, C++17, C++ with __cplusplus 199711L, C++98 with _MSVC_LANG ($target)"

# ---------------------------------------------------------------- 3. consumer
# kernel32's import library, made here as no Windows SDK is at hand; the
# stdcall names carry their argument bytes on i686 (-k: imported undecorated).
if [ "$arch" = i686 ]; then
    printf 'LIBRARY kernel32.dll\nEXPORTS\n    ExitProcess@4\n    GetStdHandle@4\n    WriteFile@20\n' \
        >"$work/kernel32.def"
else
    printf 'LIBRARY kernel32.dll\nEXPORTS\n    ExitProcess\n    GetStdHandle\n    WriteFile\n' \
        >"$work/kernel32.def"
fi
llvm-dlltool -m "$dlltool_machine" -k -d "$work/kernel32.def" -D kernel32.dll -l "$work/kernel32.lib" ||
    fail "llvm-dlltool could not make kernel32.lib"

# run_consumer NAME CLANG_FLAGS...: build, link, run beside the shipped DLL.
run_consumer() {
    local name=$1
    shift
    local object="$work/$name.obj" program="$top/bin/$name.exe" output
    clang --target="$target" -fms-compatibility -fms-extensions -ffreestanding -fno-builtin \
        -fno-stack-protector -O2 -Wall -Wextra -Werror -I"$top/include" "$@" \
        -c "$root/tests/abi/msvc_consumer.c" -o "$object" ||
        fail "$name: tests/abi/msvc_consumer.c does not compile"
    lld-link -nologo -machine:"$machine" -subsystem:console -entry:Start -nodefaultlib \
        -out:"$program" "$object" "$top/lib/hostcrypt.lib" "$work/kernel32.lib" ||
        fail "$name: lld-link against lib/hostcrypt.lib failed"
    output=$("$wine_run" "$program" 2>&1) || {
        printf '%s\n' "$output" >&2
        fail "$name: the consumer's known answers differ (or it did not run)"
    }
    printf '%s\n' "$output" | sed "s/^/  $name: /"
    rm -f "$program"
}

run_consumer "msvc-consumer"
if [ "$arch" = i686 ]; then
    # The decorated C names of the MSVC ABI resolve to the undecorated exports.
    llvm-nm "$top/lib/hostcrypt.lib" 2>/dev/null | grep -q ' T _Ex_Encrypt$' ||
        fail "lib/hostcrypt.lib has no _Ex_Encrypt for the i686 C name"
    # stdcall as the default (clang-cl /Gz): the headers' __cdecl keeps every
    # import undecorated; the consumer's own functions take the default.
    run_consumer "msvc-consumer-stdcall" -Xclang -fdefault-calling-conv=stdcall
    llvm-nm "$work/msvc-consumer-stdcall.obj" | grep -q '_BytesEqual@12$' ||
        fail "stdcall as the default did not take effect (no _BytesEqual@12)"
    if llvm-nm "$work/msvc-consumer-stdcall.obj" | grep -E ' U _(Ex_|hostcrypt_)[A-Za-z0-9_]*@[0-9]+$'; then
        fail "with stdcall as the default the consumer references decorated hostcrypt names"
    fi
fi
echo "consumer: linked by lld-link against lib/hostcrypt.lib, known answers matched under Wine"
