#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# sdl_signal_x11.sh -- Ctrl+C (SIGINT) and SIGTERM end the game in a real window within 100 ms,
# whatever it is doing: on the title screen, in a game with its sound, in the exit dialog, in
# the help viewer, and replaying a recording that waits at the hall of fame's name prompt. Each
# state is tried three times and the median counts, so that a busy machine's odd slow moment
# does not decide. With PENDULIX_UNTIMED set (a sanitizer build) the times are only printed.
# Skips (status 77) without xvfb or xdotool.
#
#   tests/sdl_signal_x11.sh RUN_DIR SOURCE_DIR
set -u
run=${1:?usage: sdl_signal_x11.sh RUN_DIR SOURCE_DIR}; src=${2:?usage: sdl_signal_x11.sh RUN_DIR SOURCE_DIR}
for t in Xvfb xdotool; do
  command -v $t >/dev/null || { echo "skipped: no $t"; exit 77; }
done
tmp=$(mktemp -d)
n=$((RANDOM % 300 + 1500)); while [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ]; do n=$((n + 1)); done
export DISPLAY=:$n
Xvfb "$DISPLAY" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 & xvfb=$!
app=
cleanup() { [ -n "$app" ] && kill -9 "$app" 2>/dev/null; kill "$xvfb" 2>/dev/null; rm -rf "$tmp"; }
trap cleanup EXIT
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
cp -r "$run"/. "$tmp"/
# The first game's recording up to the name prompt, which then waits there (a late line keeps
# the replay from ending).
sed -n '/^at 720 /q;p' "$src/tests/scripts/first_game.txt" >"$tmp/prompt.txt"
echo "at 9000 snap late" >>"$tmp/prompt.txt"

status=0
# once SIGNAL ACTION...: start the game, act, send the signal, print the milliseconds to its end.
once() {
  local sig=$1 a w t0 t1 st; shift
  local args=()
  [ "${1:-}" = replay ] && { args=(--replay prompt.txt); shift; }
  (cd "$tmp" && XDG_CONFIG_HOME="$tmp/config" exec ./pendulix "${args[@]}" >/dev/null 2>"$tmp/err") & app=$!
  for _ in $(seq 100); do
    w=$(xdotool search --onlyvisible --pid "$app" 2>/dev/null | head -n 1)
    [ -n "$w" ] && break
    sleep 0.1
  done
  for a in "$@"; do
    case $a in
      sleep:*) sleep "${a#sleep:}" ;;
      key:*) xdotool key --window "$w" "${a#key:}" ;;
      down:*) xdotool keydown --window "$w" "${a#down:}" ;;
    esac
  done
  kill -0 "$app" 2>/dev/null || { echo "ended before the signal: $(cat "$tmp/err")" >&2; echo 99999; return; }
  t0=$(date +%s%N); kill -"$sig" "$app"; wait "$app"; st=$?; t1=$(date +%s%N)
  app=
  local want=$(( 128 + $(kill -l "$sig") ))
  [ "$st" = "$want" ] || echo "status $st after SIG$sig, wanted $want" >&2
  echo $(( (t1 - t0) / 1000000 ))
}
try() {  # LABEL ACTION...
  local label=$1 ms=() m; shift
  for sig in INT TERM INT; do ms+=("$(once $sig "$@")"); done
  m=$(printf '%s\n' "${ms[@]}" | sort -n | sed -n 2p)
  echo "$label: ${ms[*]} ms, median $m"
  [ "$m" -lt 99999 ] || { echo "FAIL: $label: the game ended before the signal"; status=1; }
  [ -n "${PENDULIX_UNTIMED:-}" ] || [ "$m" -lt 100 ] || { echo "FAIL: $label: median $m ms"; status=1; }
}
try "title" sleep:7
try "game" sleep:7 key:Return sleep:1.5
try "exit dialog" sleep:7 key:Escape sleep:1
try "help" sleep:7 key:F1 sleep:1
try "replay at the name prompt" replay sleep:1 down:Right sleep:10
exit $status
