#!/bin/sh
# The application as a user starts it: offscreen, on simulated devices, in
# a private runtime folder. A second start brings the first forward and
# exits 0; vextarctl reaches it over the bus; SIGTERM ends it within a
# second with status 0.
set -eu
VEXTAR=$1
VEXTARCTL=$2
WORK=$3
HERE=$(dirname "$0")
STOP_MS=${VEXTAR_E2E_STOP_MS:-1000}

rm -rf "$WORK"
mkdir -p "$WORK/run" "$WORK/config" "$WORK/data"
chmod 700 "$WORK/run"
export XDG_RUNTIME_DIR="$WORK/run" XDG_CONFIG_HOME="$WORK/config" VEXTAR_DATA_HOME="$WORK/data"
export QT_QPA_PLATFORM=offscreen VEXTAR_LOG=info

PID=
HOLDER=
fail() {
    echo "FAIL: $*"
    echo "--- first instance's log:"
    cat "$WORK/first.log" || true
    kill -9 "$PID" 2>/dev/null || true
    exit 1
}

# An empty factory-data folder: status 1 and why, not a window of text ids.
mkdir -p "$WORK/empty"
STATUS=0
VEXTAR_DEFAULT_DATA="$WORK/empty" "$VEXTAR" --simulate mouse 2>"$WORK/empty.err" || STATUS=$?
[ "$STATUS" -eq 1 ] && grep -q "is incomplete: Language.config" "$WORK/empty.err" ||
    fail "empty factory data: status $STATUS: $(cat "$WORK/empty.err")"
# --sim-state names a folder, or a missing one whose parent is there.
: >"$WORK/not-a-folder"
for state in "$WORK/not-a-folder" "$WORK/no/such/state"; do
    STATUS=0
    "$VEXTAR" --simulate mouse --sim-state "$state" 2>"$WORK/state.err" || STATUS=$?
    [ "$STATUS" -eq 2 ] && grep -q -- "--sim-state $state" "$WORK/state.err" ||
        fail "--sim-state $state: status $STATUS: $(cat "$WORK/state.err")"
done
[ ! -e "$WORK/no" ] || fail "--sim-state made the missing parent folders"

"$VEXTAR" --simulate all 2>"$WORK/first.log" &
PID=$!
# Whatever ends the script, the application goes with it.
trap 'kill -9 "$PID" 2>/dev/null || true; [ -z "$HOLDER" ] || kill "$HOLDER" 2>/dev/null || true' EXIT
i=0
until [ -S "$WORK/run/vextar/bus" ]; do
    i=$((i + 1))
    [ $i -le 300 ] || fail "the bus never appeared"
    sleep 0.1
done
sleep 0.5

# A second start asks the first to come forward and exits 0.
"$VEXTAR" 2>"$WORK/second.log" || fail "the second start exited $?"
sleep 0.5
grep -q "brought to the front" "$WORK/first.log" || fail "the first instance was not activated"
# A picture cannot be taken while another runs: status 1 and why, no file.
STATUS=0
"$VEXTAR" --screenshot "$WORK/shot.png" 2>"$WORK/shot.err" || STATUS=$?
[ "$STATUS" -eq 1 ] && grep -q "another vextar is running" "$WORK/shot.err" &&
    [ ! -e "$WORK/shot.png" ] || fail "--screenshot beside a running vextar: status $STATUS"

# Scripts reach it: a named message, the tool's query and its answer.
"$VEXTARCTL" send "{4695579F-999A-41d4-9FAF-EFFCE93EBF17}" 1 0 || fail "send exited $?"
ANSWER=$("$VEXTARCTL" tool-query) || fail "tool-query exited $?"
echo "$ANSWER" | grep -q "dwData=5" || fail "tool answer: $ANSWER"
echo "$ANSWER" | grep -q "2 3 0 2 4 12815 28788 2" || fail "tool answer: $ANSWER"
# An unknown name is dropped by the window, which keeps running.
"$VEXTARCTL" send "No_Such_Message" 1 2 || fail "send of an unknown name exited $?"
sleep 0.5
grep -q "No_Such_Message" "$WORK/first.log" || fail "the unknown message was not logged"
kill -0 "$PID" || fail "the window died"

# Places on the bus: 32 clients that never speak do not lock anyone out; 32
# that registered windows fill it, and a new client says the bus is busy.
if command -v python3 >/dev/null 2>&1; then
    hold() {
        rm -f "$WORK/hold"
        mkfifo "$WORK/hold"
        python3 "$HERE/bus_clients.py" "$WORK/run/vextar/bus" 32 "$1" <"$WORK/hold" \
            >"$WORK/holder.out" 2>&1 &
        HOLDER=$!
        exec 3>"$WORK/hold"
        i=0
        until grep -q ready "$WORK/holder.out"; do
            i=$((i + 1))
            [ $i -le 100 ] || fail "the bus clients did not connect: $(cat "$WORK/holder.out")"
            sleep 0.05
        done
    }
    release() {
        exec 3>&-
        wait "$HOLDER" || true
        HOLDER=
    }
    hold silent
    "$VEXTARCTL" status >/dev/null 2>"$WORK/busy.err" ||
        fail "status beside silent clients exited $?: $(cat "$WORK/busy.err")"
    "$VEXTAR" 2>"$WORK/second.log" || fail "a second start beside silent clients exited $?"
    release
    hold register
    sleep 0.2
    for command in "$VEXTARCTL status" "$VEXTARCTL send Game_Start" "$VEXTARCTL info mouse" "$VEXTAR"; do
        STATUS=0
        $command >/dev/null 2>"$WORK/busy.err" || STATUS=$?
        [ "$STATUS" -eq 1 ] && grep -q "the message bus is busy" "$WORK/busy.err" ||
            fail "$command on a full bus: status $STATUS: $(cat "$WORK/busy.err")"
    done
    release
fi

# The devices: all four in the strip; the mouse goes, comes back through
# its receiver, and a battery level out of range shows as full.
wait_status() {
    i=0
    until "$VEXTARCTL" status >"$WORK/status.txt" 2>&1 && grep -q "$1" "$WORK/status.txt"; do
        i=$((i + 1))
        [ $i -le 50 ] || fail "status never showed '$1': $(cat "$WORK/status.txt")"
        sleep 0.1
    done
}
wait_status "^mouse connected cable selected"
for type in keyboard mousepad headset; do
    wait_status "^$type connected cable"
done
"$VEXTARCTL" sim unplug mouse || fail "sim unplug exited $?"
wait_status "^mouse absent"
"$VEXTARCTL" sim plug mouse-receiver || fail "sim plug mouse-receiver exited $?"
wait_status "^mouse connected receiver"
"$VEXTARCTL" sim battery mouse 255 charging || fail "sim battery exited $?"
wait_status "^mouse connected receiver .* battery=100"
"$VEXTARCTL" sim unlink mouse-receiver || fail "sim unlink exited $?"
wait_status "^mouse absent"
"$VEXTARCTL" sim link mouse-receiver || fail "sim link exited $?"
wait_status "^mouse connected receiver"
# Requests on a device go to the running vextar, which owns the devices and
# the files: the change reaches its model, the profile file and the mouse.
"$VEXTARCTL" dpi mouse --stage 3 --dpi 2000 || fail "dpi through vextar exited $?"
"$VEXTARCTL" dpi mouse >"$WORK/dpi.txt" 2>&1 || fail "dpi shown through vextar exited $?"
grep -q "^stage 3: enabled=.* dpi=2000" "$WORK/dpi.txt" || fail "dpi not shown: $(cat "$WORK/dpi.txt")"
"$VEXTARCTL" read mouse 32 8 >"$WORK/record.txt" 2>&1 || fail "read through vextar exited $?"
grep -q "^0[01] 00 27 00 27 00" "$WORK/record.txt" || fail "stage 3 not on the mouse: $(cat "$WORK/record.txt")"
grep -q '"StageDPIX" : 39' "$WORK"/data/mouse/*.Json || fail "stage 3 not in the profile"
# The mouse pad's lighting through vextar reaches the simulated pad, whose
# notifications the window now reads; a mode the pad does not offer is
# refused.
"$VEXTARCTL" light mousepad --mode 3 --colour 00ff00 || fail "light mousepad exited $?"
"$VEXTARCTL" sim read mousepad 0 21 >"$WORK/pad.txt" 2>&1 || fail "sim read mousepad exited $?"
grep -q "^00 03 04 02 00 01 00 ff 00" "$WORK/pad.txt" || fail "the pad's record: $(cat "$WORK/pad.txt")"
"$VEXTARCTL" sim notify mousepad 0x0401 2>"$WORK/notify.err" ||
    fail "sim notify mousepad exited $?: $(cat "$WORK/notify.err")"
STATUS=0
"$VEXTARCTL" light mousepad --mode 5 >/dev/null 2>&1 || STATUS=$?
[ "$STATUS" -eq 2 ] || fail "a hidden pad mode gave $STATUS, not 2"
STATUS=0
"$VEXTARCTL" --simulate mouse dpi mouse >/dev/null 2>&1 || STATUS=$?
[ "$STATUS" -eq 2 ] || fail "--simulate while vextar runs gave $STATUS, not 2"
STATUS=0
"$VEXTARCTL" dpi mouse --stage 9 --dpi 2000 >/dev/null 2>&1 || STATUS=$?
[ "$STATUS" -eq 2 ] || fail "a stage out of range gave $STATUS, not 2"
STATUS=0
"$VEXTARCTL" read mouse 65530 10 >/dev/null 2>"$WORK/range.err" || STATUS=$?
[ "$STATUS" -eq 2 ] && grep -q "within offset 65535" "$WORK/range.err" ||
    fail "a range past offset 65535 through vextar: status $STATUS: $(cat "$WORK/range.err")"
STATUS=0
"$VEXTARCTL" sim link mouse 2>"$WORK/sim.err" || STATUS=$?
[ "$STATUS" -eq 1 ] && grep -q "mouse is not a receiver" "$WORK/sim.err" || fail "sim link mouse: $STATUS"

# SIGTERM: a clean stop within a second, status 0.
START=$(date +%s%N)
kill -TERM "$PID"
STATUS=0
wait "$PID" || STATUS=$?
END=$(date +%s%N)
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS after SIGTERM"
MS=$(((END - START) / 1000000))
[ "$MS" -lt "$STOP_MS" ] || fail "took $MS ms to stop (bound $STOP_MS ms)"
[ ! -e "$WORK/run/vextar/bus" ] || fail "the bus socket was left behind"
echo "stopped in $MS ms"

# A slow mouse (300 ms a reply) and a FIFO as the stored skin picture: the
# window starts, answers the status query at once while the mouse
# connects, runs a request over it, and still stops on SIGTERM within a
# second.
mkfifo "$WORK/picture.fifo"
mkdir -p "$WORK/config/VEXTAR"
printf '[SKINIMAGE]\nFLAGS=1\nIMAGE=%s\n' "$WORK/picture.fifo" >"$WORK/config/VEXTAR/main.ini"
"$VEXTAR" --simulate mouse --sim-fault mouse:delay=300 2>"$WORK/first.log" &
PID=$!
i=0
until [ -S "$WORK/run/vextar/bus" ]; do
    i=$((i + 1))
    [ $i -le 300 ] || fail "the bus never appeared with a FIFO as the skin picture"
    sleep 0.1
done
LONGEST=0
for _ in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20; do
    START=$(date +%s%N)
    timeout 5 "$VEXTARCTL" status >/dev/null || fail "status while a slow mouse connects"
    MS=$((($(date +%s%N) - START) / 1000000))
    [ "$MS" -le "$LONGEST" ] || LONGEST=$MS
    sleep 0.1
done
echo "longest status answer while a slow mouse connects: $LONGEST ms"
timeout 30 "$VEXTARCTL" dpi mouse --stage 2 --dpi 1600 || fail "dpi over a slow mouse exited $?"
START=$(date +%s%N)
kill -TERM "$PID"
STATUS=0
wait "$PID" || STATUS=$?
MS=$((($(date +%s%N) - START) / 1000000))
# (A stop that waited out the mouse's exchanges would take seconds; the
# bound is twice the plain one.)
echo "stopped with a slow mouse in $MS ms"
[ "$STATUS" -eq 0 ] && [ "$MS" -lt $((STOP_MS * 2)) ] ||
    fail "slow mouse: status $STATUS after $MS ms"

# A settings folder that cannot be written: vextarctl says so and exits 1,
# and the mouse is not sent what the profile does not hold. (Root writes
# anywhere: the check then runs as nobody.)
UW="$WORK/unwritable"
mkdir -p "$UW/data" "$UW/run"
chmod 700 "$UW/run"
AS=""
if [ "$(id -u)" -eq 0 ]; then
    chown -R 65534:65534 "$UW"
    AS="setpriv --reuid=65534 --regid=65534 --clear-groups"
fi
ctl() { $AS env XDG_RUNTIME_DIR="$UW/run" VEXTAR_DATA_HOME="$UW/data" "$VEXTARCTL" --simulate mouse --sim-state "$UW/state" "$@"; }
ctl dpi mouse --stage 2 --dpi 400 >/dev/null || fail "the first dpi exited $?"
chmod 500 "$UW/data/mouse"
STATUS=0
ctl dpi mouse --stage 2 --dpi 1600 2>"$UW/err" || STATUS=$?
[ "$STATUS" -eq 1 ] && grep -q "could not be written" "$UW/err" ||
    fail "a save into an unwritable folder: status $STATUS: $(cat "$UW/err")"
ctl dpi mouse | grep -q "stage 2: enabled=on dpi=400" || fail "the refused change reached the mouse"

# Without a display it says why and fails.
if env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$VEXTAR" 2>"$WORK/nodisplay.log"; then
    fail "started without a display"
fi
grep -q "no display" "$WORK/nodisplay.log" || fail "no reason given without a display"
echo "ok"
