#!/usr/bin/env bash
# Runs a Windows program under Wine the way the Windows builds' tests need it:
# no display, no Wine diagnostics in the output, no Mono or Gecko prompts, and
# a Wine prefix of hostcrypt's own that is created once (serialised, so that
# parallel ctest runs do not race on it).  The Windows toolchain files make this
# the CMAKE_CROSSCOMPILING_EMULATOR, so ctest and test discovery go through it.
#
#   scripts/wine-run.sh PROGRAM.exe [ARGS...]
#
# HC_WINEPREFIX chooses the prefix (default: ~/.cache/hostcrypt-wine).
set -euo pipefail

export WINEPREFIX=${HC_WINEPREFIX:-${WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/hostcrypt-wine}}
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY

if [ ! -f "$WINEPREFIX/.hostcrypt-ready" ]; then
    mkdir -p "$(dirname "$WINEPREFIX")"
    (
        flock 9
        if [ ! -f "$WINEPREFIX/.hostcrypt-ready" ]; then
            wineboot --init >/dev/null 2>&1 || true
            wineserver --wait || true
            touch "$WINEPREFIX/.hostcrypt-ready"
        fi
    ) 9>"$WINEPREFIX.lock"
fi
# A server that outlives each program by 30 s: with Wine's default, it exits as
# the last program ends, and a program starting in that moment loses its
# connection ("recvmsg: Connection reset by peer").  When one runs already,
# this does nothing.
wineserver -p30 >/dev/null 2>&1 || true
exec wine "$@"
