#!/usr/bin/env bash
# Runs a Windows program of the build under Wine, in the build's own prefix.
# usage: wine-run.sh WINE_DIR PROGRAM.exe [ARGUMENTS...]
#
# The prefix is made once (under a lock, as tests run in parallel) and its wineserver kept
# alive a while, so that each program starts in a fraction of a second. Wine's background
# services inherit the output of whoever started them, so the program's output goes through
# files, never straight into the caller's pipe.
set -u
wine_dir=$1
shift

export WINEPREFIX="$wine_dir/prefix"
export TMPDIR="$wine_dir/tmp"
export WINEDEBUG=-all
# Unit tests never have a display: windows that cannot be created are part of what they test.
unset DISPLAY
export WINEDLLOVERRIDES="winemenubuilder.exe=d"
# The UI language comes from the locale: programs of the build speak English here.
export LANG=C.UTF-8
unset LC_ALL LC_MESSAGES
mkdir -p "$TMPDIR"

(
    flock 9
    if [ ! -f "$WINEPREFIX/.setup-ready" ]; then
        rm -rf "$WINEPREFIX"
        wineboot -i </dev/null >/dev/null 2>&1
        wineserver -w
        touch "$WINEPREFIX/.setup-ready"
    fi
    wineserver -p30 </dev/null >/dev/null 2>&1 9>&- &
) 9>"$wine_dir/prefix.lock"

out=$(mktemp "$TMPDIR/out.XXXXXX")
err=$(mktemp "$TMPDIR/err.XXXXXX")
wine "$@" </dev/null >"$out" 2>"$err"
rc=$?
cat "$out"
cat "$err" >&2
rm -f "$out" "$err"
exit $rc
