#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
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
# No crash dialog or debugger: a crashing test program ends at once and fails.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"
unset DISPLAY WAYLAND_DISPLAY

mkdir -p "$(dirname "$WINEPREFIX")"
(
    flock 9
    if [ ! -f "$WINEPREFIX/.hostcrypt-ready" ]; then
        wineboot --init >/dev/null 2>&1 </dev/null 9>&- || true
        wineserver --wait 9>&- || true
        touch "$WINEPREFIX/.hostcrypt-ready"
    fi
    # A server that outlives each program by 30 s: with Wine's default of 3 s a
    # program that starts as the server exits loses its connection ("recvmsg:
    # Connection reset by peer").  When a new server starts, a first program
    # with no output starts Wine's background services, which live as long as
    # the server: started by a test program instead, they would hold its output
    # pipe open (and the test discovery would wait for them).  None of them may
    # inherit the lock (9).
    if wineserver -p30 >/dev/null 2>&1 </dev/null 9>&-; then
        wine cmd.exe /c exit >/dev/null 2>&1 </dev/null 9>&- || true
    fi
) 9>"$WINEPREFIX.lock"
exec wine "$@"
