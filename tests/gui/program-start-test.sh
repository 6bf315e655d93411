#!/bin/sh
# The window program's start: --version and --help need no display; a display
# that cannot be opened gives one line and status 1, never an abort.
# $1: the velvane program.
set -u
program=$1
failed=0
fail() { echo "FAIL: $*"; failed=1; }

out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --version 2>&1)
status=$?
[ $status -eq 0 ] || fail "--version: status $status"
case $out in "velvane "[0-9]*) ;; *) fail "--version printed: $out" ;; esac

out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --help 2>&1)
status=$?
[ $status -eq 0 ] || fail "--help: status $status"
case $out in "Usage: velvane"*Ctrl+O*Ctrl+D*) ;; *) fail "--help printed: $out" ;; esac

# No X server answers on this display.
err=$(env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:4242 "$program" 2>&1 >/dev/null)
status=$?
[ $status -eq 1 ] || fail "unreachable display: status $status"
[ "$(printf '%s\n' "$err" | wc -l)" -eq 1 ] || fail "unreachable display: more than one line: $err"
case $err in "velvane: cannot open the display :4242: "*) ;; *) fail "unreachable display said: $err" ;; esac

[ $failed -eq 0 ] && echo "program start: ok"
exit $failed
