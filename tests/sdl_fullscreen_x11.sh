#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# sdl_fullscreen_x11.sh -- Alt+Enter on an X server without a window manager: the window becomes
# as big as the screen and the title picture fills it; Alt+Enter again puts the window back and
# the picture fills it again. Skips (status 77) without xvfb, xdotool, xwininfo or ImageMagick.
#
#   tests/sdl_fullscreen_x11.sh RUN_DIR
set -u
run=${1:?usage: sdl_fullscreen_x11.sh RUN_DIR}
for t in Xvfb xdotool xwininfo import convert; do
  command -v $t >/dev/null || { echo "skipped: no $t"; exit 77; }
done
tmp=$(mktemp -d)
n=$((RANDOM % 300 + 900)); while [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ]; do n=$((n + 1)); done
export DISPLAY=:$n
Xvfb "$DISPLAY" -screen 0 1600x1200x24 -nolisten tcp >/dev/null 2>&1 & xvfb=$!
app=
cleanup() { [ -n "$app" ] && kill "$app" 2>/dev/null && wait "$app" 2>/dev/null; kill "$xvfb" 2>/dev/null; rm -rf "$tmp"; }
trap cleanup EXIT
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
cp -r "$run"/. "$tmp"/
(cd "$tmp" && XDG_CONFIG_HOME="$tmp/config" SDL_AUDIODRIVER=dummy exec ./pendulix >/dev/null 2>&1) & app=$!
win=$(xdotool search --sync --onlyvisible --pid "$app" 2>/dev/null | head -n 1)
[ -n "$win" ] || { echo "FAIL: no window"; exit 1; }
sleep 7  # the logo, then the title picture
geom() { xwininfo -id "$win" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
                                     /Width:/ {w=$NF} /Height:/ {h=$NF} END {print w "x" h "+" x "+" y}'; }
# The picture's extent in the window: what is left after trimming the black bars.
picture() { import -window "$win" "$tmp/shot.png" && convert "$tmp/shot.png" -fuzz 2% -trim -format '%wx%h' info:; }
before=$(geom)
status=0
check() {  # label, window geometry wanted, picture size wanted
  local g p; g=$(geom); p=$(picture)
  echo "$1: window $g, picture $p"
  [ "$g" = "$2" ] || { echo "FAIL: $1: window $g, wanted $2"; status=1; }
  [ "$p" = "$3" ] || { echo "FAIL: $1: picture $p, wanted $3"; status=1; }
}
check "windowed" "$before" "${before%%+*}"
xdotool windowfocus --sync "$win" key alt+Return; sleep 1.5
check "full screen" "1600x1200+0+0" "1600x1200"
xdotool windowfocus --sync "$win" key alt+Return; sleep 1.5
check "back" "$before" "${before%%+*}"
exit $status
