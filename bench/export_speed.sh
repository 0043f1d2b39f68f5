#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# export_speed.sh -- how fast a replay turns into a GIF and a WAV, in screen-ticks a second:
# a scripted game of 2,000 ticks (the logo, the title, a game steered left and right, the hall
# of fame), replayed with --gif and --wav, at scale 1 and 2; the median of 3 runs each, and the
# same replay headless without export for comparison.
#
#   bench/export_speed.sh [BUILD_DIR]      (default: build)
set -u
build=${1:-build}
bin=$(cd "$build/run" 2>/dev/null && pwd)/pendulix
[ -x "$bin" ] || { echo "export_speed: no $bin (build target pendulix)" >&2; exit 2; }
# The PC's timer rate, in clocks a second, as the PC defines it.
hz=$(sed -n 's/.*PC_TIMER_HZ = \([0-9]*\);.*/\1/p' "$(dirname "$0")/../pc/pc.h")
[ -n "$hz" ] || { echo "export_speed: no PC_TIMER_HZ in pc/pc.h" >&2; exit 2; }
work=$(mktemp -d "${TMPDIR:-/tmp}/pendulix-export-XXXXXX")
trap 'rm -rf "$work"' EXIT
cp "$build/run/orva.lcr" "$build/run/pndxttl.crx" "$build/run/readme.pdx" "$work/"
ticks=2000
{
  echo "at 150 key down Enter"; echo "at 151 key up Enter"
  for t in $(seq 160 40 1400); do
    k=$([ $(( (t / 40) % 2 )) -eq 0 ] && echo Left || echo Right)
    echo "at $t key down $k"; echo "at $((t + 25)) key up $k"
  done
  echo "at $ticks quit"
} > "$work/game.txt"
cd "$work" || exit 2
now() { date +%s.%N; }
run() {  # label, then the options
  local label=$1; shift
  local times=()
  for _ in 1 2 3; do
    local a b; a=$(now); "$bin" --replay game.txt "$@" 2>/dev/null || { echo "export_speed: $label failed" >&2; exit 1; }
    b=$(now); times+=("$(echo "$b - $a" | bc)")
  done
  local med; med=$(printf '%s\n' "${times[@]}" | sort -n | sed -n 2p)
  awk -v l="$label" -v s="$med" -v t="$ticks" 'BEGIN { printf "%-26s %6.2f s  %7.0f screen-ticks/s\n", l, s, t / s }'
}
echo "export_speed: $ticks ticks ($(echo "scale=1; $ticks * 65536 / $hz" | bc) s of game), median of 3"
run "headless, no export" --headless
run "GIF + WAV, scale 1" --gif out.gif --wav out.wav
run "GIF + WAV, scale 2" --gif out.gif --wav out.wav --scale 2
run "WAV only" --wav out.wav
ls -l out.gif out.wav | awk '{ print "  " $NF ": " $5 " bytes" }'
