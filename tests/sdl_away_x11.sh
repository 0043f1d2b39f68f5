#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# sdl_away_x11.sh -- the game in a real window on an X server with a window manager: a game
# under way stops when another window takes the focus (the window's picture stays exactly as
# it was for three seconds and the title says paused) and goes on when the focus comes back;
# minimised, the same. A window moved and resized opens there again at the next start.
# Skips (status 77) without xvfb, openbox, xdotool, xmessage or ImageMagick.
#
#   tests/sdl_away_x11.sh RUN_DIR
set -u
run=${1:?usage: sdl_away_x11.sh RUN_DIR}
for t in Xvfb openbox xdotool xmessage import convert; do
  command -v $t >/dev/null || { echo "skipped: no $t"; exit 77; }
done
tmp=$(mktemp -d)
n=$((RANDOM % 300 + 1200)); while [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ]; do n=$((n + 1)); done
export DISPLAY=:$n
Xvfb "$DISPLAY" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 & xvfb=$!
app= wm= other=
cleanup() {
  for p in $app $other $wm; do kill "$p" 2>/dev/null && wait "$p" 2>/dev/null; done
  kill "$xvfb" 2>/dev/null; rm -rf "$tmp"
}
trap cleanup EXIT
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 & wm=$!
# Up, and a moment more: a window mapped while it is still starting may never be shown.
for _ in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.1; done
sleep 1
cp -r "$run"/. "$tmp"/
(cd "$tmp" && XDG_CONFIG_HOME="$tmp/config" SDL_AUDIODRIVER=dummy exec ./pendulix >/dev/null 2>"$tmp/err") & app=$!
# The first visible window of process $1, waited for.
window_of() {
  local w
  for _ in $(seq 100); do
    w=$(xdotool search --onlyvisible --pid "$1" 2>/dev/null | head -n 1)
    [ -n "$w" ] && { echo "$w"; return; }
    sleep 0.1
  done
}
win=$(window_of "$app")
[ -n "$win" ] || { echo "FAIL: no window"; exit 1; }
status=0
fail() { echo "FAIL: $*"; status=1; }
# The window's pixels as one hash.
look() { import -window "$win" "$tmp/shot.png" && convert "$tmp/shot.png" rgb:- | md5sum | cut -d' ' -f1; }
title() { xdotool getwindowname "$win"; }
xdotool windowactivate --sync "$win"
sleep 7  # the logo, then the title screen
xdotool key --window "$win" Return
sleep 2  # a game under way
a=$(look); sleep 0.5; b=$(look)
[ "$a" != "$b" ] || fail "the game does not move on its own: nothing to see stop"

xmessage -title elsewhere -geometry +0+0 "elsewhere" & other=$!
owin=
for _ in $(seq 100); do  # xmessage does not say its process: found by its title
  owin=$(xdotool search --onlyvisible --name '^elsewhere$' 2>/dev/null | head -n 1)
  [ -n "$owin" ] && break
  sleep 0.1
done
[ -n "$owin" ] || { echo "FAIL: no second window"; exit 1; }
xdotool windowactivate --sync "$owin"
sleep 0.5
before=$(look); t=$(title)
echo "focus elsewhere: title \"$t\""
[ "$t" = "Pendulix - paused" ] || fail "title \"$t\" while the focus is elsewhere"
sleep 3
after=$(look)
[ "$before" = "$after" ] || fail "the picture changed while the focus was elsewhere"
xdotool windowactivate --sync "$win"
sleep 1
t=$(title); back=$(look)
echo "focus back: title \"$t\""
[ "$t" = "Pendulix" ] || fail "title \"$t\" with the focus back"
[ "$back" != "$after" ] || fail "the game did not go on with the focus back"

xdotool windowminimize --sync "$win" 2>/dev/null
sleep 0.5
t=$(title)
echo "minimised: title \"$t\""
[ "$t" = "Pendulix - paused" ] || fail "title \"$t\" while minimised"
xdotool windowactivate --sync "$win" 2>/dev/null
sleep 0.5
t=$(title)
echo "restored: title \"$t\""
[ "$t" = "Pendulix" ] || fail "title \"$t\" restored"
kill -0 "$app" 2>/dev/null || fail "the game ended: $(cat "$tmp/err")"

geom() { xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
                                   /Width:/ {w=$NF} /Height:/ {h=$NF} END {print w "x" h "+" x "+" y}'; }
xdotool windowsize --sync "$win" 800 600 2>/dev/null
xdotool windowmove --sync "$win" 150 60 2>/dev/null
sleep 1.5
moved=$(geom "$win")
kill -TERM "$app"; wait "$app"
(cd "$tmp" && XDG_CONFIG_HOME="$tmp/config" SDL_AUDIODRIVER=dummy exec ./pendulix >/dev/null 2>"$tmp/err") & app=$!
win=$(window_of "$app")
sleep 1
again=$(geom "$win")
echo "moved and resized to $moved; the next start opens at $again"
[ "$moved" = "$again" ] || fail "the next start opened at $again, not $moved"
exit $status
