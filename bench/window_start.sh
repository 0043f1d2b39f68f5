#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# window_start.sh -- wall time from exec to the first logo frame presented in the window.
#
#   bench/window_start.sh [BUILD_DIR] [RUNS]     (default: build, 11 runs)
#
# Runs BUILD_DIR/run/pendulix under a private Xvfb display (SDL_AUDIODRIVER as set, else SDL's
# own choice) with PENDULIX_REPORT_FIRST_FRAME set: the window host then prints the wall clock
# when a present first shows the logo's picture (decoded under a black palette) and when it first
# shows a pixel that is not black (the fade's first visible step, which the logo reaches only
# after five retraces of its own: about 70 ms more). Prints the median and the slowest run of
# the first; target: median under 80 ms. Needs xvfb and xdotool.
set -u
build=${1:-build}
runs=${2:-11}
dir=$(cd "$build/run" 2>/dev/null && pwd) || { echo "window_start: no $build/run" >&2; exit 2; }
[ -x "$dir/pendulix" ] || { echo "window_start: no $dir/pendulix (build target pendulix)" >&2; exit 2; }
for t in Xvfb xdotool; do
  command -v $t >/dev/null || { echo "window_start: needs $t" >&2; exit 2; }
done
n=$((RANDOM % 500 + 300)); while [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ]; do n=$((n + 1)); done
export DISPLAY=:$n
Xvfb "$DISPLAY" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 & xvfb=$!
tmp=$(mktemp -d)
export XDG_CONFIG_HOME=$tmp/config  # the defaults, whatever the player set
app=
cleanup() { [ -n "$app" ] && kill "$app" 2>/dev/null && wait "$app" 2>/dev/null; kill "$xvfb" 2>/dev/null; rm -rf "$tmp"; }
trap cleanup EXIT
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
cd "$dir" || exit 2
times=()
vis=()
for i in $(seq "$runs"); do
  log="$tmp/run$i"
  t0=$(date +%s%N)
  PENDULIX_REPORT_FIRST_FRAME=1 ./pendulix >/dev/null 2>"$log" & app=$!
  line=
  for _ in $(seq 300); do
    grep -q '^pendulix: first visible frame at ' "$log" && break
    kill -0 "$app" 2>/dev/null || break
    sleep 0.01
  done
  kill "$app" 2>/dev/null; wait "$app" 2>/dev/null; app=
  stamp() { local l; l=$(grep -m1 "^pendulix: $1 at " "$log") || return 1
             l=${l#pendulix: $1 at }; echo $(( (${l%.*} * 1000000000 + 10#${l#*.} - t0) / 1000 )); }
  t=$(stamp "first frame") && tv=$(stamp "first visible frame") ||
    { echo "window_start: run $i showed no frame:" >&2; cat "$log" >&2; exit 1; }
  times+=("$t")
  vis+=("$tv")
done
grep -h -m1 'no sound' "$tmp"/run* | head -n 1
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
median=${sorted[$(( runs / 2 ))]}
vsorted=($(printf '%s\n' "${vis[@]}" | sort -n))
vmedian=${vsorted[$(( runs / 2 ))]}
worst=${sorted[$(( runs - 1 ))]}
verdict=PASS; [ "$median" -lt 80000 ] || verdict=FAIL
printf 'exec to first logo frame: median %d.%03d ms, slowest %d.%03d ms over %d runs  %s (under 80 ms)\n' \
  $((median / 1000)) $((median % 1000)) $((worst / 1000)) $((worst % 1000)) "$runs" "$verdict"
printf 'exec to the first visible fade step: median %d.%03d ms\n' $((vmedian / 1000)) $((vmedian % 1000))
[ "$verdict" = PASS ]
