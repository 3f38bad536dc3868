#!/bin/sh
# One owner of the devices and files. While vextar runs, vextarctl's changes
# go through it, several clients at once, and none is lost; a client killed
# mid-request leaves everything whole. After vextar exits, vextarctl opens
# the (simulated) mouse itself and finds every change on the mouse and in
# the profile. On the mouse, every command sequence ends before the next
# begins: no frames of two requests interleave.
set -eu
VEXTAR=$1
VEXTARCTL=$2
WORK=$3

rm -rf "$WORK"
mkdir -p "$WORK/run" "$WORK/config" "$WORK/data" "$WORK/state"
chmod 700 "$WORK/run"
export XDG_RUNTIME_DIR="$WORK/run" XDG_CONFIG_HOME="$WORK/config" VEXTAR_DATA_HOME="$WORK/data"
export QT_QPA_PLATFORM=offscreen VEXTAR_LOG=warning

PID=
fail() {
    echo "FAIL: $*"
    tail -n 20 "$WORK/vextar.log" 2>/dev/null | grep -v '^[0-9a-f][0-9a-f] ' || true
    exit 1
}
trap '[ -z "$PID" ] || kill -9 "$PID" 2>/dev/null || true' EXIT

"$VEXTAR" --simulate mouse --sim-state "$WORK/state" --trace 2>"$WORK/vextar.log" &
PID=$!
i=0
until "$VEXTARCTL" status 2>/dev/null | grep -q "^mouse connected"; do
    i=$((i + 1))
    [ $i -le 100 ] || fail "the mouse never connected"
    sleep 0.1
done

# Two clients at once, ten changes each, on different stages.
client() {
    n=1
    while [ $n -le 10 ]; do
        "$VEXTARCTL" dpi mouse --stage "$1" --dpi $(($2 + 100 * n)) || echo "stage $1: status $?"
        n=$((n + 1))
    done
}
client 2 400 >"$WORK/a.txt" 2>&1 &
A=$!
client 4 800 >"$WORK/b.txt" 2>&1 &
B=$!
wait "$A"
wait "$B"
[ ! -s "$WORK/a.txt" ] || fail "client a: $(cat "$WORK/a.txt")"
[ ! -s "$WORK/b.txt" ] || fail "client b: $(cat "$WORK/b.txt")"

# A client killed while its request runs.
"$VEXTARCTL" dpi mouse --stage 5 --dpi 3000 >/dev/null 2>&1 &
kill -9 $! 2>/dev/null || true
"$VEXTARCTL" dpi mouse >"$WORK/shown.txt" || fail "dpi shown: status $?"
grep -q "^stage 2: .*dpi=1400" "$WORK/shown.txt" || fail "stage 2: $(cat "$WORK/shown.txt")"
grep -q "^stage 4: .*dpi=1800" "$WORK/shown.txt" || fail "stage 4: $(cat "$WORK/shown.txt")"

kill -TERM "$PID"
STATUS=0
wait "$PID" || STATUS=$?
PID=
[ "$STATUS" -eq 0 ] || fail "vextar exited $STATUS"

# On the mouse, sequences never interleave.
awk '/^命令$/ { getline; if ($4 == "01") { if (open) bad = 1; open = 1 } else if ($4 == "02") { if (!open) bad = 1; open = 0 } n++ }
     END { if (n == 0) { print "no frames traced"; exit 1 } exit bad }' "$WORK/vextar.log" ||
    fail "interleaved command sequences in vextar's trace"

# vextar is gone: vextarctl opens the mouse itself and finds both stages.
"$VEXTARCTL" --simulate mouse --sim-state "$WORK/state" dpi mouse >"$WORK/alone.txt" ||
    fail "standalone dpi: status $?"
grep -q "^stage 2: .*dpi=1400" "$WORK/alone.txt" || fail "standalone stage 2: $(cat "$WORK/alone.txt")"
grep -q "^stage 4: .*dpi=1800" "$WORK/alone.txt" || fail "standalone stage 4: $(cat "$WORK/alone.txt")"
"$VEXTARCTL" --simulate mouse --sim-state "$WORK/state" read mouse 23 27 >"$WORK/record.txt" ||
    fail "standalone read: status $?"
# Stage 2's DPI X at record offset 25, stage 4's at 43: (1400 - 50) / 50 and (1800 - 50) / 50.
tr -s ' \n' '\n\n' <"$WORK/record.txt" | sed -n '3p;21p' | tr '\n' ' ' | grep -q "^1b 23 " ||
    fail "the mouse's record: $(cat "$WORK/record.txt")"
echo "PASS"
