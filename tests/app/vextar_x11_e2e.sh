#!/bin/sh
# The real window on a real X server (Xvfb), as a user sees it: without a
# window manager and with one (openbox, when installed). The window's
# bottom-right quarter is painted by the skin from the first show on, not
# left as the empty background; clicks on strip entries and tabs, a DPI typed
# and Enter reach the mouse (read back over the bus); the skin picker closes
# on Escape and on a click outside; minimise, a second start and close do
# what they say; the key panel gives a key each function and a key pressed
# into its key text, and refuses the only left button. Skips (77) where no X
# server can start.
set -eu
VEXTAR=$1
VEXTARCTL=$2
WORK=$3

for tool in Xvfb xdotool import convert; do
    command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done
rm -rf "$WORK"
mkdir -p "$WORK/run" "$WORK/config" "$WORK/data"
chmod 700 "$WORK/run"
export XDG_RUNTIME_DIR="$WORK/run" XDG_CONFIG_HOME="$WORK/config" VEXTAR_DATA_HOME="$WORK/data"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

XPID= WMPID= PID=
cleanup() {
    kill -9 "$PID" 2>/dev/null || true
    stop_x
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    cat "$WORK/vextar.log" 2>/dev/null | tail -n 20 || true
    [ -z "$PID" ] || kill -9 "$PID" 2>/dev/null || true
    exit 1
}

# A run is a user's session of clicks and keys against timing on a shared
# machine: one that fails is told and tried once more on a fresh start; a
# fault fails both.
attempt() {
    ( run "$@" ) && return 0
    echo "retrying: $1"
    sleep 1
    ( run "$@" ) || exit 1
}

# A display of our own, of the given size. Xvfb takes the first free
# number itself and writes it to us: two runs at once never share one.
# Skips when none can start.
start_x() {
    rm -f "$WORK/display"
    Xvfb -displayfd 3 -screen 0 "$1"x24 -nolisten tcp 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
    XPID=$!
    i=0
    until [ -s "$WORK/display" ] && grep -q '^[0-9][0-9]*$' "$WORK/display"; do
        i=$((i + 1))
        [ $i -le 50 ] || { echo "SKIP: Xvfb did not start"; exit 77; }
        sleep 0.1
    done
    export DISPLAY=":$(cat "$WORK/display")"
    i=0
    until xdotool getdisplaygeometry >/dev/null 2>&1; do
        i=$((i + 1))
        [ $i -le 50 ] || { echo "SKIP: Xvfb did not answer"; exit 77; }
        sleep 0.1
    done
}
# Xvfb stopped by TERM removes its lock and socket; numbers stay free.
stop_x() {
    for p in $WMPID $XPID; do kill -TERM "$p" 2>/dev/null || true; done
    for p in $WMPID $XPID; do
        i=0
        while kill -0 "$p" 2>/dev/null && [ $i -lt 20 ]; do
            i=$((i + 1))
            sleep 0.1
        done
        kill -9 "$p" 2>/dev/null || true
    done
    WMPID= XPID=
}

# The window's bottom-right quarter, as the X server shows it: its mean
# brightness. The skin is dark grey; the empty background is light grey,
# and a window not painted yet is black.
quarter() {
    import -window "$1" "$WORK/window.png" 2>/dev/null || return 1
    w=$(identify -format '%w' "$WORK/window.png")
    h=$(identify -format '%h' "$WORK/window.png")
    convert "$WORK/window.png" -crop "$((w / 2))x$((h / 2))+$((w / 2))+$((h / 2))" \
        -colorspace Gray -format '%[fx:mean]' info:
}

run() {
    VEXTAR_LOG=info "$VEXTAR" --simulate all 2>"$WORK/vextar.log" &
    PID=$!
    i=0
    WID=
    until WID=$(xdotool search --onlyvisible --name '^VEXTAR$' 2>/dev/null | head -n 1) && [ -n "$WID" ]; do
        i=$((i + 1))
        [ $i -le 100 ] || fail "$1: no window"
        sleep 0.1
    done
    # The DPI step sizes the window once; the skin then paints all of it.
    i=0
    while :; do
        eval "$(xdotool getwindowgeometry --shell "$WID")"
        mean=$(quarter "$WID") || mean=1
        if [ "$WIDTH" -ge 1000 ] && awk -v m="$mean" 'BEGIN { exit !(m > 0.03 && m < 0.5) }'; then
            break
        fi
        i=$((i + 1))
        [ $i -le 30 ] ||
            fail "$1: window $WIDTH x $HEIGHT, bottom-right quarter not painted by the skin (mean $mean)"
        sleep 0.2
    done
    "$VEXTARCTL" status | grep -q "^mouse connected" || fail "$1: status"
    # A user's clicks and keys, at the layout's places (logical pixels of
    # the 1000-wide window): the keyboard's strip entry (202,79), then the
    # mouse's (74,79); the DPI tab (202,216); stage 2's DPI edit (467,341),
    # 1600 typed and Enter. The mouse then holds it, read over the bus.
    at() { xdotool mousemove $((X + $1 * WIDTH / 1000)) $((Y + $2 * WIDTH / 1000)) click 1; }
    selected() {
        i=0
        until "$VEXTARCTL" status | grep -q "^$1 connected .* selected"; do
            i=$((i + 1))
            [ $i -le 30 ] || return 1
            sleep 0.1
        done
    }
    at 202 79
    selected keyboard || fail "$1: a click on the keyboard's entry did not select it"
    at 74 79
    selected mouse || fail "$1: a click on the mouse's entry did not select it"
    at 202 216
    sleep 0.3
    at 467 341
    sleep 0.3
    xdotool key ctrl+a
    xdotool type 1600
    xdotool key Return
    i=0
    until "$VEXTARCTL" read mouse 23 9 2>/dev/null | grep -q "^01 00 1f 00 1f 00"; do
        i=$((i + 1))
        [ $i -le 30 ] || fail "$1: stage 2 typed as 1600 did not reach the mouse: $("$VEXTARCTL" read mouse 23 9 2>&1)"
        sleep 0.1
    done
    # The profile strip: "Profile" (598,146) opens the command menu; "Add"
    # (188,178) asks, and OK makes a profile of factory settings that the
    # mouse is switched to; "Export" (436,178) opens the save dialog, where
    # a path typed without ".json" gets it; the drop-down (250,146) and its
    # first item switch back, and the mouse holds stage 2 at 1600 again.
    profiles() { "$VEXTARCTL" profile list mouse | wc -l; }
    # The box or dialog that opened over the window (not a tooltip or a
    # menu on its way out: at least 300 pixels wide).
    other_window() {
        i=0
        while :; do
            for w in $(xdotool search --onlyvisible --pid "$PID" 2>/dev/null); do
                [ "$w" != "$WID" ] || continue
                eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null | sed 's/^/OTHER_/')"
                [ "${OTHER_WIDTH:-0}" -ge 300 ] && { echo "$w"; return 0; }
            done
            i=$((i + 1))
            [ $i -le 50 ] || return 1
            sleep 0.1
        done
    }
    # OK of a box or dialog: 96 x 41 pixels (at 144 DPI) from its
    # bottom-right corner.
    box_ok() {
        eval "$(xdotool getwindowgeometry --shell "$1" | sed 's/^/BOX_/')"
        xdotool mousemove $((BOX_X + BOX_WIDTH - 96 * WIDTH / 1500)) \
            $((BOX_Y + BOX_HEIGHT - 41 * WIDTH / 1500)) click 1
    }
    count=$(profiles)
    at 598 146
    sleep 0.3
    at 188 178
    box=$(other_window) || fail "$1: Add asked no question"
    box_ok "$box"
    i=0
    until [ "$(profiles)" -eq $((count + 1)) ] &&
        "$VEXTARCTL" profile list mouse | tail -n 1 | grep -q "\*$"; do
        i=$((i + 1))
        [ $i -le 50 ] || fail "$1: no new profile selected: $("$VEXTARCTL" profile list mouse)"
        sleep 0.1
    done
    i=0
    while "$VEXTARCTL" read mouse 23 9 2>/dev/null | grep -q "^01 00 1f 00 1f 00"; do
        i=$((i + 1))
        [ $i -le 50 ] || fail "$1: the mouse still holds the first profile's stage 2"
        sleep 0.1
    done
    rm -f "$WORK/exported.json"
    at 436 178
    dialog=$(other_window) || fail "$1: Export opened no dialog"
    xdotool windowfocus --sync "$dialog" 2>/dev/null || true
    xdotool key ctrl+a
    xdotool type "$WORK/exported"
    xdotool key Return
    i=0
    until [ -s "$WORK/exported.json" ]; do
        i=$((i + 1))
        [ $i -le 50 ] || fail "$1: the typed export path was not written"
        sleep 0.1
    done
    grep -q '"profilename" : "profile' "$WORK/exported.json" || fail "$1: the export is no profile"
    xdotool windowfocus --sync "$WID" 2>/dev/null || true
    at 250 146
    sleep 0.5
    xdotool key Down Return
    i=0
    until "$VEXTARCTL" read mouse 23 9 2>/dev/null | grep -q "^01 00 1f 00 1f 00"; do
        i=$((i + 1))
        [ $i -le 50 ] || fail "$1: the first profile chosen did not reach the mouse"
        sleep 0.1
    done
    "$VEXTARCTL" profile list mouse | head -n 1 | grep -q "\*$" ||
        fail "$1: the first profile is not the selected one"
    at 598 146  # the menu closes again
    # The lighting panel: 300 typed into green (698,363) and Tab show 255
    # and the mouse's lighting record holds it.
    at 698 363
    sleep 0.3
    xdotool key ctrl+a
    xdotool type 300
    xdotool key Tab
    i=0
    until "$VEXTARCTL" read mouse 0 9 2>/dev/null | grep -q " ff [0-9a-f][0-9a-f]$"; do
        i=$((i + 1))
        [ $i -le 50 ] || fail "$1: green 300 did not reach the mouse as 255: $("$VEXTARCTL" read mouse 0 9)"
        sleep 0.1
    done
    # Stage 2's colour (534,341 on the DPI tab) in the palette dialog: the
    # blue preset (436,202 pixels at 144 DPI into the box), then OK.
    at 202 216
    sleep 0.3
    at 534 341
    box=$(other_window) || fail "$1: the palette did not open"
    eval "$(xdotool getwindowgeometry --shell "$box" | sed 's/^/BOX_/')"
    xdotool mousemove $((BOX_X + 436 * WIDTH / 1500)) $((BOX_Y + 202 * WIDTH / 1500)) click 1
    sleep 0.2
    box_ok "$box"
    i=0
    until "$VEXTARCTL" dpi mouse 2>/dev/null | grep -q "^stage 2: .* colour=0000ff"; do
        i=$((i + 1))
        [ $i -le 50 ] || fail "$1: the palette's blue is not stage 2's colour: $("$VEXTARCTL" dpi mouse)"
        sleep 0.1
    done
    # The key panel: the strip's Keys tab (728,178), the settings tab with
    # the drawn mouse (76,215), the middle key (276,270). Each function of
    # the function combo (831,248; item k at 758,274+pitch*k: its items are
    # 24 logical pixels apart at 144 DPI, 27 at 96 where the text sets
    # their height) in turn, saved
    # (911,379): the mouse's third key has the function's type (the macro
    # function with a macro imported first). Then the
    # keyboard key: shift+a typed into the key text (831,280) and saved.
    printf '%s\n' '{"Events": [{"Type": 10, "Button": 4, "Action": "down", "Delay": "30"},' \
        '{"Type": 10, "Button": 4, "Action": "up", "Delay": "30"}], "Version": 64}' \
        >"$WORK/Fire.mac"
    "$VEXTARCTL" macro import mouse "$WORK/Fire.mac" >/dev/null || fail "$1: no macro imported"
    at 728 178
    sleep 0.3
    at 76 215
    sleep 0.3
    at 276 270
    sleep 0.3
    pitch=24
    [ "$WIDTH" -ge 1500 ] || pitch=27
    # Every function once per screen size, in the sessions without a window
    # manager; with one, the keyboard key only.
    types="10 11 12 13 14 20 30 40 70 72 20"
    [ "$2" != wm ] || types=
    k=1
    for type in $types; do
        at 831 248
        sleep 0.4
        at 758 $((274 + pitch * k))
        sleep 0.3
        if [ $k -eq 9 ]; then
            # The macro function plays the macro chosen below it (831,280).
            at 831 280
            sleep 0.4
            at 758 306
            sleep 0.3
        fi
        at 911 379
        i=0
        until "$VEXTARCTL" keys mouse 2>/dev/null | grep -q "^3: $type "; do
            i=$((i + 1))
            [ $i -le 50 ] || fail "$1: function $k did not reach the mouse as type $type: $("$VEXTARCTL" keys mouse 2>&1 | sed -n 3p)"
            sleep 0.1
        done
        k=$((k + 1))
    done
    at 831 248
    sleep 0.4
    at 758 $((274 + pitch * 6))
    sleep 0.3
    at 831 280
    sleep 0.3
    xdotool key shift+a
    sleep 0.3
    at 911 379
    i=0
    until "$VEXTARCTL" sim keys mouse 2>/dev/null | grep -q "^2: 20 02 04$"; do
        i=$((i + 1))
        [ $i -le 50 ] || fail "$1: shift+a did not reach the mouse: $("$VEXTARCTL" sim keys mouse 2>&1 | sed -n 3p)"
        sleep 0.1
    done
    # The left button's only key (224,292) is not taken: a notice says so.
    at 224 292
    box=$(other_window) || fail "$1: the only left button gave no notice"
    grep -q "message box message_text_6" "$WORK/vextar.log" || fail "$1: not the left button's notice"
    box_ok "$box"
    # The window manager never makes the window smaller than its layout
    # (without one, nothing resizes a window but the program).
    if [ "$2" = wm ]; then
        xdotool windowsize "$WID" 400 300
        sleep 0.5
        eval "$(xdotool getwindowgeometry --shell "$WID")"
        [ "$WIDTH" -ge 1000 ] && [ "$HEIGHT" -ge 640 ] || fail "$1: shrunk to $WIDTH x $HEIGHT"
    fi
    # The skin picker (the title bar's grid button, at 861,21 of the
    # window's 1000 logical pixels) opens, and Escape closes it; opened
    # again, a click outside it closes it, and the window takes clicks again.
    picker() {
        xdotool mousemove $((X + 861 * WIDTH / 1000)) $((Y + 21 * WIDTH / 1000)) click 1
    }
    windows() { xdotool search --onlyvisible --pid "$PID" 2>/dev/null | wc -l; }
    # Waits up to 5 s until the number of visible windows is (eq) or passes
    # (gt) the given one.
    until_windows() {
        i=0
        until [ "$(windows)" -"$1" "$2" ]; do
            i=$((i + 1))
            [ $i -le 50 ] || return 1
            sleep 0.1
        done
    }
    base=$(windows)
    picker
    until_windows gt "$base" || fail "$1: the skin picker did not open"
    xdotool key Escape
    until_windows eq "$base" || fail "$1: Escape did not close the skin picker"
    picker
    until_windows gt "$base" || fail "$1: the skin picker did not open again"
    xdotool mousemove $((X + WIDTH / 4)) $((Y + HEIGHT / 2)) click 1
    until_windows eq "$base" || fail "$1: a click outside did not close the skin picker"
    picker
    until_windows gt "$base" || fail "$1: after the picker the window took no click"
    xdotool key Escape
    until_windows eq "$base" || fail "$1: Escape did not close the skin picker again"
    # The title bar's minimise (938,21) takes the window off the screen, and
    # starting vextar again brings it back, with or without a window manager.
    caption() { xdotool mousemove $((X + $2 * WIDTH / 1000)) $((Y + 21 * WIDTH / 1000)) click 1; }
    caption "$1" 938
    until_windows eq 0 || fail "$1: minimise left the window on the screen"
    "$VEXTAR" 2>/dev/null || fail "$1: a second start exited $?"
    until_windows ge 1 || fail "$1: a second start did not bring the window back"
    if [ "$2" = nowm ]; then
        # No tray, no window manager: the close button (975,21) exits.
        sleep 0.3
        caption "$1" 975
    else
        kill -TERM "$PID"
    fi
    i=0
    while kill -0 "$PID" 2>/dev/null && [ -z "$(ps -o stat= -p "$PID" | grep Z)" ]; do
        i=$((i + 1))
        [ $i -le 50 ] || fail "$1: vextar did not stop"
        sleep 0.1
    done
    STATUS=0
    wait "$PID" || STATUS=$?
    [ "$STATUS" -eq 0 ] || fail "$1: vextar exited $STATUS"
    PID=
}

# A large screen (the window at 144 DPI) and a small one (96 DPI).
for screen in 1920x1080 1366x768; do
    start_x "$screen"
    attempt "$screen, no window manager" nowm
    if command -v openbox >/dev/null 2>&1; then
        openbox >"$WORK/openbox.log" 2>&1 &
        WMPID=$!
        sleep 0.5
        attempt "$screen, openbox" wm
    fi
    stop_x
done
echo PASS
