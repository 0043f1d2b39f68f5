#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# sdl_cpu.sh -- CPU use of the window host while the program waits for the player: the logo,
# the title screen, the game's frame loop, the hall of fame and the help viewer. Target: under
# 0.4% of one core on each waiting screen and under 3% in play; prints PASS or FAIL for each
# and exits 1 when any fails.
#
#   bench/sdl_cpu.sh [BUILD_DIR] [SECONDS]   (default: build, 20 s a screen; the logo lasts
#                                             about 5 s, so it gets 4 s)
#
# Runs under a private Xvfb display (SDL_CPU_SCREEN=WxH, default 1280x1024: a 1280x960
# window). The picture goes through the window surface (X11 shared memory, no SDL renderer);
# PENDULIX_SCALER picks the scaler (sharp by default). Sound goes to the real audio path when
# the machine has a device (ALSA card or PulseAudio server), else to SDL's dummy driver; the
# first line says which. Needs xvfb and xdotool.
set -u
build=${1:-build}
secs=${2:-20}
dir=$(cd "$build/run" 2>/dev/null && pwd) || { echo "sdl_cpu: no $build/run" >&2; exit 2; }
[ -x "$dir/pendulix" ] || { echo "sdl_cpu: no $dir/pendulix (build target pendulix)" >&2; exit 2; }
for t in Xvfb xdotool; do
  command -v $t >/dev/null || { echo "sdl_cpu: needs $t" >&2; exit 2; }
done
failed=0
hz=$(getconf CLK_TCK)

if [ -n "${SDL_AUDIODRIVER:-}" ]; then
  audio="SDL_AUDIODRIVER=$SDL_AUDIODRIVER"
elif ls /dev/snd/pcm* >/dev/null 2>&1 || { command -v pactl >/dev/null && pactl info >/dev/null 2>&1; }; then
  audio="the machine's sound device"
else
  export SDL_AUDIODRIVER=dummy
  audio="SDL's dummy driver (no sound device here)"
fi

n=$((RANDOM % 500 + 300)); while [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ]; do n=$((n + 1)); done
export DISPLAY=:$n
Xvfb "$DISPLAY" -screen 0 "${SDL_CPU_SCREEN:-1280x1024}x24" -nolisten tcp >/dev/null 2>&1 & xvfb=$!
app=
tmp=$(mktemp -d)
export XDG_CONFIG_HOME=$tmp/config  # the defaults, whatever the player set
cleanup() { [ -n "$app" ] && kill "$app" 2>/dev/null && wait "$app" 2>/dev/null; kill "$xvfb" 2>/dev/null; rm -rf "$tmp"; }
trap cleanup EXIT
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

# user + system clock ticks of a process so far
cpu() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }
keys() { local w; w=$(xdotool search --sync --onlyvisible --pid "$app" 2>/dev/null | head -n 1)
         for k in "$@"; do xdotool windowfocus --sync "$w" >/dev/null 2>&1; xdotool key "$k"; sleep 0.7; done; }
measure() {  # label seconds limit
  local a b
  a=$(cpu "$app"); sleep "$2"; b=$(cpu "$app")
  kill -0 "$app" 2>/dev/null || { echo "sdl_cpu: pendulix ended during '$1'" >&2; exit 1; }
  awk -v l="$1" -v t=$((b - a)) -v hz="$hz" -v s="$2" -v lim="$3" \
    'BEGIN { p = 100 * t / hz / s; ok = p < lim
             printf "%-18s %5.2f%% of one core over %2d s  %s (under %g%%)\n", l, p, s, ok ? "PASS" : "FAIL", lim
             exit ok ? 0 : 1 }' || failed=1
}

cd "$dir" || exit 2
home="$tmp/home"; mkdir -p "$home"; cp -r "$dir"/. "$home"/ 2>/dev/null; cd "$home" || exit 2
echo "sdl_cpu: screen ${SDL_CPU_SCREEN:-1280x1024}, window surface (X11 MIT-SHM), scaler ${PENDULIX_SCALER:-sharp}, sound: $audio"
# SDL_CPU_ARGS: options for the program, e.g. "--record /tmp/r.pdr" for the cost of recording
# shellcheck disable=SC2086
./pendulix ${SDL_CPU_ARGS:-} >/dev/null 2>"$tmp/err" & app=$!
sleep 0.8
measure "logo" 4 0.4
sleep 2                       # the logo ends after 100 ticks
measure "title" "$secs" 0.4
keys F1                       # the help viewer (text mode)
measure "help viewer" "$secs" 0.4
keys Escape F2                # the hall of fame
measure "hall of fame" "$secs" 0.4
keys Escape Return            # a game
measure "play" "$secs" 3
[ -n "${SDL_CPU_SHOT:-}" ] && command -v import >/dev/null && import -window root "$SDL_CPU_SHOT"
exit "$failed"
