#!/bin/sh
# A game played in the window with real X events (moves, quick and held clicks of all three
# buttons, Space, B, the menu bar, Q) is recorded, then replayed headless: the replay must
# reach the same checkpoints, the same final score and the same final screen.
# Usage: window_record_test.sh KESTROVAR_EXECUTABLE
# Exit code 77 (skipped) without Xvfb or xdotool.
set -u
exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
# In the sanitizer build: leaks inside the system's libraries are not ours to report.
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")" && pwd)/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null 2>&1 || { echo "skipped: no $tool"; exit 77; }
done
work=$(mktemp -d)
xvfb_pid=
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || exit 1

# A display of its own: Xvfb picks a free number and writes it to the pipe.
mkfifo display.fifo
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>display.fifo >/dev/null 2>&1 &
xvfb_pid=$!
read -r display <display.fifo || { echo "skipped: Xvfb did not start"; exit 77; }
export DISPLAY=":$display"

"$exe" --record game.kvs --scale 1 /DEBUG >window.out 2>window.err &
game_pid=$!
window=
# (A machine busy with other work may take a while.)
for _ in $(seq 1 600); do
    window=$(xdotool search --name Kestrovar 2>/dev/null | head -1)
    [ -n "$window" ] && break
    kill -0 "$game_pid" 2>/dev/null || break
    sleep 0.1
done
[ -n "$window" ] || { echo "FAIL: no game window"; cat window.err; kill "$game_pid"; exit 1; }

x() { xdotool "$@"; }
sleep 2
x mousemove --window "$window" 300 200 click 1   # leaves the opening screen
sleep 3
for i in 1 2 3; do
    x mousemove --window "$window" $((100 * i)) 250; sleep 0.3
    x click 1; sleep 0.4                              # quick clicks
    x mousemove --window "$window" $((150 * i)) 200 click 3; sleep 0.3
    x mousedown 2; sleep 0.5; x mouseup 2            # a held click
    x mousedown 1; x mousemove --window "$window" 400 150; sleep 0.3; x mouseup 1
    x key space; sleep 0.5
    x key b; sleep 1
done
x key F1; sleep 1                                   # the menu bar, and away again
x key Escape; sleep 1
x mousemove --window "$window" 320 240 click 1; sleep 1
x key q
wait "$game_pid"
status=$?
[ "$status" -eq 0 ] || { echo "FAIL: the window game ended with $status"; cat window.err; exit 1; }
grep -q '^end wave' game.kvs || grep -q ' end wave' game.kvs ||
    { echo "FAIL: no end line in the recording"; cat game.kvs; exit 1; }
mv KESDEMO.BUG window.log

"$exe" --headless --replay game.kvs >replay.out 2>replay.err
status=$?
if [ "$status" -ne 0 ]; then
    echo "FAIL: the replay ended with $status"
    cat replay.out replay.err
    cat game.kvs
    exit 1
fi
cmp -s window.out replay.out || { echo "FAIL: another final score"; cat window.out replay.out; exit 1; }
cmp -s window.log KESDEMO.BUG || { echo "FAIL: another log"; diff window.log KESDEMO.BUG; exit 1; }
echo "replayed exactly: $(grep -c . game.kvs) lines, $(wc -c <game.kvs) bytes; $(grep -o 'score was [0-9]*' window.out | head -1)"
cat window.out
exit 0
