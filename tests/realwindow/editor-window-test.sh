#!/usr/bin/env bash
# The editor in a real X window: starts it on a demo image under Xvfb with
# Qt's xcb platform, waits until its window is mapped, grabs it with xwd and
# checks the caption and that the window was drawn. Exits 77 (skipped) only
# when Xvfb is missing or cannot run; every wait is bounded.
#   editor-window-test.sh EDITOR MKIMAGE XWD_COLOURS VERSION
set -uo pipefail
editor=$1 mkimage=$2 colours=$3 version=$4
expected_title="Quillmark $version - File Loaded"
min_colours=16

skip() { echo "SKIPPED: $*" >&2; exit 77; }
fail() { echo "FAILED: $*" >&2; exit 1; }

command -v Xvfb >/dev/null || skip "Xvfb is not installed (scripts/install-deps installs it)"
for tool in xwininfo xprop xwd; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps installs it)"
done

work=$(mktemp -d)
xvfb_pid= editor_pid=
stop() {  # PID: TERM, then KILL after 5 s
  [ -n "$1" ] || return 0
  kill "$1" 2>/dev/null || return 0
  for _ in $(seq 50); do kill -0 "$1" 2>/dev/null || { wait "$1" 2>/dev/null; return 0; }; sleep 0.1; done
  kill -KILL "$1" 2>/dev/null; wait "$1" 2>/dev/null
}
cleanup() { stop "$editor_pid"; stop "$xvfb_pid"; rm -rf "$work"; }
trap cleanup EXIT

# Xvfb picks a free display itself and writes its number to descriptor 3 once
# it accepts clients, so parallel tests and other sessions never collide.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 150); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || skip "Xvfb cannot run here: $(tail -n 3 "$work/xvfb.log")"
  sleep 0.1
done
[ -s "$work/display" ] || skip "Xvfb did not come up within 15 s"
export DISPLAY=":$(head -n 1 "$work/display")"
xwininfo -root >/dev/null 2>&1 || skip "cannot connect to Xvfb on $DISPLAY"

"$mkimage" --output "$work/demo.smc" >/dev/null || fail "cannot build the demo image"
QT_QPA_PLATFORM=xcb "$editor" "$work/demo.smc" >"$work/editor.log" 2>&1 &
editor_pid=$!

# The editor's window: a mapped top-level carrying the editor's process id.
window=
for _ in $(seq 300); do
  kill -0 "$editor_pid" 2>/dev/null || fail "the editor exited early: $(cat "$work/editor.log")"
  for id in $(xwininfo -root -children 2>/dev/null | awk '$1 ~ /^0x/ {print $1}'); do
    [ "$(xprop -id "$id" _NET_WM_PID 2>/dev/null | awk '{print $3}')" = "$editor_pid" ] || continue
    xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' && { window=$id; break; }
  done
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || fail "no window of the editor was mapped within 30 s"

# The caption changes once the image is loaded, right after the first show.
title=
for _ in $(seq 100); do
  title=$(xprop -id "$window" _NET_WM_NAME 2>/dev/null | sed -n 's/^[^"]*"\(.*\)"$/\1/p')
  [ "$title" = "$expected_title" ] && break
  sleep 0.1
done
[ "$title" = "$expected_title" ] || fail "window title is \"$title\", not \"$expected_title\""

# A mapped window may not be painted yet: grab until it is, for at most 10 s.
shot="$PWD/editor-window.xwd"
facts=
for _ in $(seq 50); do
  xwd -silent -id "$window" -out "$shot" 2>"$work/xwd.log" || fail "xwd failed: $(cat "$work/xwd.log")"
  facts=$("$colours" "$shot") || fail "cannot read the screenshot $shot"
  read -r width height count <<<"$facts"
  [ "$count" -gt "$min_colours" ] && break
  sleep 0.2
done
read -r width height count <<<"$facts"
[ "$count" -gt "$min_colours" ] ||
  fail "the window looks blank: $count colours in $width x $height (screenshot: $shot)"
[ "$width" -ge 200 ] && [ "$height" -ge 150 ] || fail "the window is only $width x $height"
echo "window $window \"$title\", $width x $height, $count colours (screenshot: $shot)"

# Close the editor; a clean end within the bound.
kill "$editor_pid"
for _ in $(seq 100); do kill -0 "$editor_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$editor_pid" 2>/dev/null && fail "the editor did not end within 10 s of SIGTERM"
editor_pid=
exit 0
