#!/usr/bin/env bash
# sdl_cpu.sh -- CPU use of the window host while the game waits: (a) 10 s of the game's frame
# loop, (b) 10 s of the farewell screen's key wait. Target: under 3% of one core each; prints
# PASS or FAIL for each, and exits 1 when either fails.
#
#   bench/sdl_cpu.sh [BUILD_DIR]      (default: build; runs BUILD_DIR/run/pendulix from run/)
#
# Runs under a private Xvfb display (SDL_CPU_SCREEN=WxH, default 1280x1024, sets the window
# size the host picks); needs xvfb, xdotool. Sound goes to SDL's dummy driver.
set -u
build=${1:-build}
dir=$(cd "$build/run" 2>/dev/null && pwd) || { echo "sdl_cpu: no $build/run" >&2; exit 2; }
[ -x "$dir/pendulix" ] || { echo "sdl_cpu: no $dir/pendulix (build target pendulix)" >&2; exit 2; }
for t in Xvfb xdotool; do
  command -v $t >/dev/null || { echo "sdl_cpu: needs $t" >&2; exit 2; }
done
secs=10
limit=3      # percent of one core
failed=0
hz=$(getconf CLK_TCK)

n=$((RANDOM % 500 + 300)); while [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ]; do n=$((n + 1)); done
export DISPLAY=:$n
Xvfb "$DISPLAY" -screen 0 "${SDL_CPU_SCREEN:-1280x1024}x24" -nolisten tcp >/dev/null 2>&1 & xvfb=$!
app=
cleanup() { [ -n "$app" ] && kill "$app" 2>/dev/null; kill "$xvfb" 2>/dev/null; }
trap cleanup EXIT
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

# user + system clock ticks of a process so far
cpu() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }
keys() { xdotool search --sync --onlyvisible --pid "$app" 2>/dev/null | head -n 1 | {
           read -r w; for k in "$@"; do
             xdotool windowfocus --sync "$w" >/dev/null 2>&1; xdotool key "$k"; sleep 0.5; done; }; }
measure() {  # label
  local a b
  a=$(cpu "$app"); sleep "$secs"; b=$(cpu "$app")
  kill -0 "$app" 2>/dev/null || { echo "sdl_cpu: pendulix ended during '$1'" >&2; exit 1; }
  awk -v l="$1" -v t=$((b - a)) -v hz="$hz" -v s="$secs" -v lim="$limit" \
    'BEGIN { p = 100 * t / hz / s; ok = p < lim
             printf "%-22s %5.2f%% of one core  %s (under %g%%)\n", l, p, ok ? "PASS" : "FAIL", lim
             exit ok ? 0 : 1 }' || failed=1
}

echo "sdl_cpu: screen ${SDL_CPU_SCREEN:-1280x1024}, ${secs} s each"
cd "$dir" || exit 2
# SDL_CPU_ARGS: options for the program, e.g. "--record /tmp/r.pdr" for the cost of recording
# shellcheck disable=SC2086
SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} ./pendulix ${SDL_CPU_ARGS:-} >/dev/null 2>&1 & app=$!
sleep 3                       # logo and title
keys Return                   # start a game
sleep 1
measure "game frame loop"
keys Escape                   # leave the game for the farewell screen 
sleep 1
measure "farewell key wait"
[ -n "${SDL_CPU_SHOT:-}" ] && command -v import >/dev/null && import -window root "$SDL_CPU_SHOT"
exit "$failed"
