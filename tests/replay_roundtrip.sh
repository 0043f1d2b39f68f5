#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# replay_roundtrip.sh PENDULIX -- a session recorded in the real window replays exactly.
#
# A short game is played in the window (a private Xvfb, keys and the pointer from xdotool)
# with --record, from a folder that holds a hall of fame and stick settings from before. Then:
# the recording replays headless with every check matched and leaves the very hall of fame
# the live session saved; --replay leaves the player's folder as it was; a key moved by one
# tick diverges at the first check after it; in the window, Right speeds a replay up, no key
# reaches the program and Esc leaves; a recording cut in the middle (even inside a
# line) replays up to its last line; the GIF has a frame for every change of the screen at a
# tick boundary and lasts as long as the replay, and so does the WAV.
# Exit 77 (skipped) without Xvfb, xdotool or ImageMagick.
set -u
pendulix=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
data=$(dirname "$pendulix")
for t in Xvfb xdotool identify; do command -v $t >/dev/null || { echo "needs $t: skipped"; exit 77; }; done
work=$(mktemp -d "${TMPDIR:-/tmp}/pendulix-roundtrip-XXXXXX")
xvfb= app=
cleanup() { [ -n "$app" ] && kill "$app" 2>/dev/null; [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
# The window's settings of this run only, never the player's own.
export XDG_CONFIG_HOME=$work/config
fail() { echo "FAIL: $*" >&2; exit 1; }
# Under the sanitizers, the window's system libraries leak a little of their own.
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")" && pwd)/support/lsan-window.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
fresh() { mkdir -p "$1" && cp "$data/orva.lcr" "$data/pndxttl.crx" "$data/readme.pdx" "$1/"; }
# The PC's timer rate, in clocks a second, as the PC defines it.
hz=$(sed -n 's/.*PC_TIMER_HZ = \([0-9]*\);.*/\1/p' "$(dirname "$0")/../pc/pc.h")
[ -n "$hz" ] || fail "no PC_TIMER_HZ in pc/pc.h"
headless() { PENDULIX_HOST=headless PENDULIX_SCRIPT="$1" "$pendulix" >/dev/null 2>"$2"; }

# The player's folder, with the files an earlier (headless) game left.
player=$work/player
fresh "$player"
printf 'at 150 key down Enter\nat 151 key up Enter\nat 1000 quit\n' > "$work/earlier.txt"
(cd "$player" && headless "$work/earlier.txt" "$work/earlier.err") || fail "the earlier game: $(cat "$work/earlier.err")"
[ -s "$player/pndxhis.dat" ] || fail "no hall of fame from the earlier game"

# The live session: title, a game (steering, the pointer moved) ended by F10, the hall of fame,
# then Esc, y at the exit dialog, a key at the farewell screen.
n=$((RANDOM % 400 + 600)); while [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ]; do n=$((n + 1)); done
export DISPLAY=:$n
Xvfb "$DISPLAY" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 & xvfb=$!
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
cd "$player" || exit 1
saved() { stat -c '%i %.Y' "$player/pndxhis.dat"; }   # a save puts a new file in its place
before_save=$(saved)
SDL_AUDIODRIVER=dummy "$pendulix" --record "$work/rec.txt" >/dev/null 2>"$work/live.err" & app=$!
win=$(xdotool search --sync --onlyvisible --pid "$app" | head -n 1)
xdotool windowfocus --sync "$win"
press() { xdotool windowfocus --sync "$win" >/dev/null 2>&1; xdotool keydown "$1"; sleep "$2"; xdotool keyup "$1"; sleep 0.2; }
sleep 9; press Return 0.1; sleep 1
for k in Left Right Left; do press $k 0.2; done
xdotool mousemove --window "$win" 200 150; sleep 0.3; xdotool mousemove --window "$win" 260 180
sleep 1; press F10 0.1
# wait for the game's end (the hall of fame's listing), at most 60 s
for _ in $(seq 60); do sleep 1; [ "$(saved)" != "$before_save" ] && break; done
[ "$(saved)" = "$before_save" ] && { import -window root "${TMPDIR:-/tmp}/roundtrip-fail.png" 2>/dev/null; fail "the live game never ended"; }
sleep 2; press Return 0.1; sleep 2; press Escape 0.1; sleep 1; press y 0.1; sleep 2; press Return 0.1
for _ in $(seq 50); do kill -0 "$app" 2>/dev/null || break; sleep 0.2; done
wait "$app"; status=$?; app=
[ "$status" -eq 0 ] || fail "the live session ended with status $status: $(cat "$work/live.err")"
rec=$work/rec.txt
grep -q '^file pndxhis.dat ' "$rec" || fail "the recording does not carry the hall of fame"
grep -q ' key down Left$' "$rec" || fail "no grey Left in the recording"
grep -q ' mouse ' "$rec" || fail "no pointer in the recording"
checks=$(grep -c ' expect ' "$rec")
[ "$checks" -gt 15 ] || fail "only $checks checks in the recording"
quit=$(awk '$3 == "quit" { print $2 }' "$rec")
[ -n "$quit" ] || fail "no quit line"

# 1. Headless, in a fresh folder: every check matches, and the recording, run as a script,
# plays in a folder of its own (nothing new here); without its header, as a plain script, it
# leaves the same hall of fame there.
fresh "$work/r1"
(cd "$work/r1" && headless "$rec" "$work/r1.err") || fail "the replay: $(cat "$work/r1.err")"
[ -e "$work/r1/pndxhis.dat" ] && fail "a recording run as a script wrote into the current folder"
tail -n +2 "$rec" > "$work/plain.txt"
(cd "$work/r1" && headless "$work/plain.txt" "$work/r1.err") || fail "the plain script: $(cat "$work/r1.err")"
cmp "$work/r1/pndxhis.dat" "$player/pndxhis.dat" || fail "the replay's hall of fame differs from the live one"

# 2. --replay from the player's folder leaves it as it was.
snapshot() { (cd "$player" && find . -printf '%p %s %T@\n' | sort && cat ./*) | sha256sum; }
before=$(snapshot)
"$pendulix" --replay "$rec" --headless 2>"$work/r2.err" || fail "--replay --headless: $(cat "$work/r2.err")"
[ "$(snapshot)" = "$before" ] || fail "the replay touched the player's folder"

# 2b. In the window, Right held the whole way (four times as fast) and keys that must not reach
# the program: every check still matches, the player's folder stays as it was; Esc leaves.
SDL_AUDIODRIVER=dummy "$pendulix" --replay "$rec" 2>"$work/w1.err" & app=$!
win=$(xdotool search --sync --onlyvisible --pid "$app" | head -n 1)
xdotool windowfocus --sync "$win" >/dev/null 2>&1; xdotool key Return a Left; xdotool keydown Right
start=$(date +%s)
for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.2; done
xdotool keyup Right; wait "$app"; status=$?; app=
[ "$status" -eq 0 ] || fail "the window replay ended with status $status: $(cat "$work/w1.err")"
[ $(( $(date +%s) - start )) -lt $(( quit * 65536 / hz * 3 / 4 )) ] || fail "Right did not speed the replay up"
[ "$(snapshot)" = "$before" ] || fail "the window replay touched the player's folder"
SDL_AUDIODRIVER=dummy "$pendulix" --replay "$rec" 2>"$work/w2.err" & app=$!
win=$(xdotool search --sync --onlyvisible --pid "$app" | head -n 1)
sleep 1; press space 0.1; sleep 0.5; press Escape 0.1
for _ in $(seq 25); do kill -0 "$app" 2>/dev/null || break; sleep 0.2; done
kill -0 "$app" 2>/dev/null && fail "Esc did not end the window replay"
wait "$app"; status=$?; app=
[ "$status" -eq 0 ] || fail "Esc ended the window replay with status $status"

# 3. The Enter that started the game, one tick later: diverges at the first check after it.
t=$(awk '$3 == "key" && $4 == "down" && $5 == "1c" { print $2; exit }' "$rec")
awk -v t="$t" '
  $1 == "at" && $2 == t && $3 == "key" && $5 == "1c" { held = held "at " t + 1 " " $3 " " $4 " " $5 "\n"; next }
  $1 == "at" && $2 > t && held != "" { printf "%s", held; held = "" }
  { print }' "$rec" > "$work/edited.txt"
first=$(awk -v t="$t" '$3 == "expect" && $2 > t { print $2; exit }' "$rec")
sed -i "1s/^# Pendulix [^ ]*/# Pendulix 0.9-edited/" "$work/edited.txt"
"$pendulix" --replay "$work/edited.txt" --headless 2>"$work/r3.err"; status=$?
[ "$status" -eq 4 ] || fail "the edited recording ended with status $status, not 4"
grep -q "replay diverged at tick $first " "$work/r3.err" || fail "expected divergence at tick $first: $(cat "$work/r3.err")"
grep -q "made by version 0.9-edited" "$work/r3.err" || fail "another version's recording is not named as such"

# 4. Cut in the middle, at a line's end and inside one: replays to its last whole line.
lines=$(wc -l < "$rec")
head -n $((lines / 2)) "$rec" > "$work/cut.txt"
last=$(tail -n 1 "$work/cut.txt" | awk '{ print $2 }')
"$pendulix" --replay "$work/cut.txt" --headless 2>"$work/r4.err"; status=$?
[ "$status" -eq 3 ] && grep -q "ends at tick $last without quit" "$work/r4.err" || fail "cut recording: status $status, $(cat "$work/r4.err")"
{ cat "$work/cut.txt"; printf 'at %s expect 00ff' "$last"; } > "$work/cut2.txt"
"$pendulix" --replay "$work/cut2.txt" --headless 2>"$work/r5.err"; status=$?
[ "$status" -eq 3 ] && grep -q "ends at tick $last without quit" "$work/r5.err" || fail "cut inside a line: status $status, $(cat "$work/r5.err")"

# 5. GIF and WAV. The frames: the screen at every tick boundary from tick 1, a new frame at each
# change (snapshots of every tick tell them apart); the length: the replay's, to the quit.
"$pendulix" --replay "$rec" --gif "$work/out.gif" --wav "$work/out.wav" 2>"$work/r6.err" || fail "export: $(cat "$work/r6.err")"
grep -q "tick $quit of" "$work/r6.err" || fail "no progress line to tick $quit"
fresh "$work/snaps"
{ grep -v '^at ' "$rec"; { grep '^at ' "$rec"; seq 1 $((quit - 1)) | sed 's/.*/at & snap/'; } | sort -s -n -k2; } > "$work/snaps.txt"
(cd "$work/snaps" && headless "$work/snaps.txt" "$work/snaps.err") || fail "snapshots: $(cat "$work/snaps.err")"
frames=$(cd "$work/snaps" && for f in snap-*.png; do sha256sum < "$f"; done | uniq | wc -l)
gif_frames=$(identify -format '%T\n' "$work/out.gif" | wc -l)
[ "$gif_frames" -eq "$frames" ] || fail "the GIF has $gif_frames frames, the screen changed $frames times"
cs=$(identify -format '%T\n' "$work/out.gif" | awk '{ s += $1 } END { print s }')
want_cs=$(( quit * 65536 * 100 / hz ))
[ "$cs" -eq "$want_cs" ] || fail "the GIF lasts $cs/100 s, not $want_cs/100 s"
[ "$(identify -format '%W %H\n' "$work/out.gif" | sort -u)" = "640 400" ] || fail "the GIF is not 640x400"
"$pendulix" --replay "$rec" --gif "$work/out2.gif" --scale 2 2>/dev/null || fail "export at scale 2"
[ "$(identify -format '%W %H\n' "$work/out2.gif" | sort -u)" = "1280 800" ] ||
  fail "the GIF at scale 2 is not 1280x800"
bytes=$(stat -c %s "$work/out.wav")
want=$(( 44 + 2 * (quit * 65536 * 48000 / hz) ))
[ "$bytes" -eq "$want" ] || fail "the WAV has $bytes bytes, not $want"
[ "$(od -An -c -N4 "$work/out.wav" | tr -d ' ')" = "RIFF" ] || fail "the WAV has no RIFF header"
echo "PASS: $checks checks, quit at tick $quit, $frames frames"
