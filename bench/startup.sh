#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# startup.sh -- wall time from starting pendulix to the start-up logo's first fade step.
#
#   bench/startup.sh [BUILD_DIR] [RUNS]     (default: build, 20 runs)
#
# The program runs on the headless host from BUILD_DIR/run with a script that quits at tick 0.
# Script lines for tick 0 take effect at the program's first idle, and the first idle of a run
# is the first fade step's wait for the retrace, so each run's wall time is the time from exec
# to that step (plus the exit). Prints the median and the slowest run; target: under 150 ms.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${2:-20}
run="$build/run"
[ -x "$run/pendulix" ] || { echo "startup: no $run/pendulix; build first" >&2; exit 2; }
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
echo "at 0 quit" > "$tmp/script"
times=()
for _ in $(seq "$runs"); do
  t0=$(date +%s%N)
  (cd "$run" && PENDULIX_HOST=headless PENDULIX_SCRIPT="$tmp/script" PENDULIX_SNAPDIR="$tmp" \
     ./pendulix >/dev/null 2>&1) || { echo "startup: pendulix failed" >&2; exit 1; }
  t1=$(date +%s%N)
  times+=($(( (t1 - t0) / 1000 )))
done
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
median=${sorted[$(( runs / 2 ))]}
worst=${sorted[$(( runs - 1 ))]}
verdict=PASS; [ "$median" -lt 150000 ] || verdict=FAIL
printf 'start to first fade step: median %d.%03d ms, slowest %d.%03d ms over %d runs  %s (under 150 ms)\n' \
  $((median / 1000)) $((median % 1000)) $((worst / 1000)) $((worst % 1000)) "$runs" "$verdict"
[ "$verdict" = PASS ]
