#!/bin/sh
# The window under Wayland compositors' XWayland, each in a private runtime
# directory, HOME and session bus: where it docks, where the collapse takes
# it and where the expand brings it back, in the screen's pixels.
#   sh tests/run-wayland.sh [build-dir] [mutter] [kwin_wayland] [weston]
# Needs xdotool and x11-utils; prints one line per compositor.
set -eu
build=$(cd "${1:-build}" && pwd)
[ $# -gt 0 ] && shift
compositors=${*:-"mutter kwin_wayland weston"}

work=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT

# Runs inside the compositor's session, where DISPLAY is its XWayland.
cat >"$work/measure.sh" <<'INNER'
#!/bin/sh
set -u
# Some compositors do not pass their client's output on.
exec >"$WORK/result" 2>&1
prog=$(mktemp -d "$WORK/prog.XXXXXX")
# XWayland may start on the first connection.
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.2; done
echo "DISPLAY=$DISPLAY WAYLAND_DISPLAY=${WAYLAND_DISPLAY:-}" >"$prog/env.log"
cp "$BUILD/src/quillet-notes" "$prog/"
"$prog/quillet-notes" >"$prog/out.log" 2>&1 &
pid=$!
at() { xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$NF}/Absolute upper-left Y/{y=$NF}
    /Width/{w=$NF}/Height/{h=$NF}END{printf "%d,%d %dx%d", x, y, w, h}'; }
w=""
for _ in $(seq 100); do
    w=$(xdotool search --name '^Quillet Notes$' 2>/dev/null | head -1) && [ -n "$w" ] && break
    sleep 0.1
done
if [ -z "$w" ]; then echo "no window"; kill $pid; exit 0; fi
sleep 1
docked=$(at "$w")
set -- $(xwininfo -id "$w" | awk '/Absolute upper-left X/{x=$NF}/Absolute upper-left Y/{y=$NF}END{print x, y}')
xdotool mousemove $(($1 + 4)) $(($2 + 100)) click 1; sleep 1.8
collapsed=$(at "$w"); caption=$(xprop -id "$w" WM_NAME >/dev/null && echo ok)
set -- $(xwininfo -id "$w" | awk '/Absolute upper-left X/{x=$NF}/Absolute upper-left Y/{y=$NF}END{print x, y}')
xdotool mousemove $(($1 + 4)) $(($2 + 120)) click 1; sleep 1.8
expanded=$(at "$w")
echo "docked $docked; collapsed $collapsed; expanded $expanded; screen $(xdpyinfo | awk '/dimensions/{print $2}')"
kill $pid 2>/dev/null
grep -v '^$' "$prog/out.log" | head -3
INNER
chmod +x "$work/measure.sh"

for c in $compositors; do
    run="$work/$c"
    mkdir -p "$run/rt" && chmod 700 "$run/rt"
    export HOME="$run" XDG_RUNTIME_DIR="$run/rt" XDG_CONFIG_HOME="$run/config" WORK="$work" \
        BUILD="$build"
    unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
    if ! command -v "$c" >/dev/null; then
        echo "$c: not installed"
        continue
    fi
    printf '%s: ' "$c"
    case $c in
    mutter)
        timeout 60 dbus-run-session -- mutter --wayland --headless --virtual-monitor 1920x1080 \
            -- "$work/measure.sh" 2>"$run/log" || echo "(ended: see $run/log)" ;;
    kwin_wayland)
        # A copy without the installed file capabilities, which a sandbox may
        # refuse to exec and a private headless session does not need.
        mkdir -p "$work/bin" && cp "$(command -v kwin_wayland)" "$work/bin/"
        timeout 60 dbus-run-session -- "$work/bin/kwin_wayland" --virtual --xwayland --width 1920 \
            --height 1080 --exit-with-session "$work/measure.sh" 2>"$run/log" ||
            echo "(ended)" ;;
    weston)
        # weston starts XWayland on demand; the client runs once it is up.
        # Its headless back end draws nothing without pixman, and XWayland
        # fails on the first client then.
        timeout 60 dbus-run-session -- sh -c '
            weston --backend=headless-backend.so --use-pixman --xwayland --width=1920 --height=1080 \
                --socket=wl-quillet >"$HOME/weston.log" 2>&1 &
            wp=$!
            for _ in $(seq 50); do
                d=$(sed -n "s/.*xserver listening on display \(:[0-9]*\).*/\1/p" "$HOME/weston.log" | head -1)
                [ -n "$d" ] && break; sleep 0.1
            done
            DISPLAY=${d:-:99} WAYLAND_DISPLAY=wl-quillet "$WORK/measure.sh"
            kill $wp' 2>"$run/log" || echo "(ended)" ;;
    esac
    if [ -f "$work/result" ]; then cat "$work/result"; rm -f "$work/result"; else echo; fi
done
