#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# sdl_identity_x11.sh -- the game's window on a real X server tells who it is: its class
# (WM_CLASS) is the desktop entry's id, which the entry names as StartupWMClass, and it
# carries its icon (_NET_WM_ICON) at every size it is drawn for. A class the player sets
# (SDL_VIDEO_X11_WMCLASS) wins. Skips (status 77) without xvfb, xdotool, xprop or ImageMagick.
#
#   tests/sdl_identity_x11.sh RUN_DIR SOURCE_DIR
set -u
run=${1:?usage: sdl_identity_x11.sh RUN_DIR SOURCE_DIR}
src=${2:?usage: sdl_identity_x11.sh RUN_DIR SOURCE_DIR}
for t in Xvfb xdotool xprop convert; do
  command -v $t >/dev/null || { echo "skipped: no $t"; exit 77; }
done
id=org.pendulix.Pendulix
grep -qx "StartupWMClass=$id" "$src/data/desktop/$id.desktop" || { echo "FAIL: the desktop entry has no StartupWMClass=$id"; exit 1; }
n=$((RANDOM % 300 + 1300)); while [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ]; do n=$((n + 1)); done
export DISPLAY=:$n
Xvfb "$DISPLAY" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 & xvfb=$!
app=
cleanup() { [ -n "$app" ] && kill "$app" 2>/dev/null && wait "$app" 2>/dev/null; kill "$xvfb" 2>/dev/null; }
trap cleanup EXIT
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
# Under the sanitizers, the window's system libraries leak a little of their own.
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")" && pwd)/support/lsan-window.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
# The installed 16-pixel icon as _NET_WM_ICON holds it: a number a pixel, A R G B from the top.
png16=$run/../install/icons/16x16/apps/$id.png
[ -f "$png16" ] || { echo "FAIL: no $png16"; exit 1; }
icon16=$(convert "$png16" -depth 8 rgba:- | od -An -tu1 -v | tr -s ' ' '\n' | sed '/^$/d' |
         awk '{v[NR % 4] = $1} NR % 4 == 0 {printf "%.0f\n", v[0] * 16777216 + v[1] * 65536 + v[2] * 256 + v[3]}')
status=0
check() {  # the class wanted, then the environment to start the game with
  local want=$1 win class icon; shift
  (cd "$run" && exec env "$@" SDL_AUDIODRIVER=dummy ./pendulix >/dev/null 2>&1) & app=$!
  win=$(timeout 20 xdotool search --sync --onlyvisible --pid "$app" 2>/dev/null | head -n 1)
  if [ -z "$win" ]; then echo "FAIL: no window"; status=1; return; fi
  class=$(xprop -id "$win" WM_CLASS)
  echo "$class"
  [ "$class" = "WM_CLASS(STRING) = \"$want\", \"$want\"" ] || { echo "FAIL: the class is not $want"; status=1; }
  # The icon at each size it is drawn for; the 16-pixel one is the installed 16-pixel icon.
  sizes=$(xprop -id "$win" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | tr '\n' ' ')
  [ "$sizes" = "Icon (16 x 16) Icon (32 x 32) Icon (48 x 48) Icon (64 x 64) " ] ||
    { echo "FAIL: the window's icon sizes are: $sizes"; status=1; }
  cards=$(xprop -id "$win" -notype 32c _NET_WM_ICON | sed 's/^[^=]*= //' | tr -d ' ' | tr ',' '\n' | sed -n '3,258p')
  [ "$cards" = "$icon16" ] || { echo "FAIL: the window's 16-pixel icon is not the installed one"; status=1; }
  kill "$app"; wait "$app" 2>/dev/null; app=
}
check "$id" -u SDL_VIDEO_X11_WMCLASS
check mine SDL_VIDEO_X11_WMCLASS=mine
exit $status
