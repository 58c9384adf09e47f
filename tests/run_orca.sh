#!/bin/sh
# What a blind user hears, from Orca itself: a private X server, session bus
# and accessibility bus, Orca with its speech written to its debug log (no
# speech server is needed), and the real program in a program directory of
# its own, driven with xdotool.
#   run_orca.sh <program executable>
set -eu
program=$1
command -v orca >/dev/null || { echo "orca is not installed"; exit 77; }
. "$(dirname "$0")/private_session.sh"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/notes"
unset QT_QPA_PLATFORM
export PROGRAM="$program"

# shellcheck disable=SC2016 # expanded by the inner shell
dbus-run-session --config-file="$work/session.conf" -- sh -eu -c '
    log="$WORK/orca.log"
    # Waits, at most $2 tenths of a second, for a line of Orca speech that
    # contains $1; says which was missing.
    heard() {
        waited=0
        until grep -F "SPEECH OUTPUT: " "$log" 2>/dev/null | grep -qF "$1"; do
            if [ "$waited" -ge "${2:-150}" ]; then
                echo "FAIL: Orca did not say: $1"
                return 1
            fi
            sleep 0.1
            waited=$((waited + 1))
        done
        echo "PASS: Orca said: $1"
    }
    Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x800x24 3>"$WORK/display" 2>/dev/null &
    server=$!
    cleanup() {
        [ -n "${quillet:-}" ] && kill "$quillet" 2>/dev/null
        [ -n "${reader:-}" ] && kill "$reader" 2>/dev/null
        [ -n "${copier:-}" ] && kill "$copier" 2>/dev/null
        kill "$server" 2>/dev/null || true
    }
    trap cleanup EXIT
    for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.1; done
    export DISPLAY=":$(cat "$WORK/display")"
    dbus-send --session --dest=org.a11y.Bus --print-reply /org/a11y/bus \
        org.a11y.Bus.GetAddress >/dev/null
    # As a desktop that turned the screen reader on tells it.
    gsettings set org.gnome.desktop.a11y.applications screen-reader-enabled true 2>/dev/null || true
    # Orca writes its log a line at a time only to a terminal: a pseudo
    # terminal of the test'"'"'s own passes each line on to the log as it comes.
    python3 -c "
import os, pty, sys
master, slave = pty.openpty()
print(os.ttyname(slave), flush=True)
with open(sys.argv[1], \"ab\", buffering=0) as log:
    while True:
        try:
            data = os.read(master, 65536)
        except OSError:
            break
        if not data:
            break
        log.write(data)
" "$log" >"$WORK/tty" &
    copier=$!
    for _ in $(seq 100); do [ -s "$WORK/tty" ] && break; sleep 0.1; done
    orca --replace --disable=speech --disable=braille --debug-file="$(cat "$WORK/tty")" \
        >"$WORK/orca.out" 2>&1 &
    reader=$!
    waited=0
    until grep -qF "ORCA: Starting registry" "$log" 2>/dev/null; do
        if [ "$waited" -ge 300 ]; then
            echo "FAIL: Orca did not start"
            tail -n 20 "$WORK/orca.out"
            exit 1
        fi
        sleep 0.1
        waited=$((waited + 1))
    done

    cp "$PROGRAM" "$WORK/notes/quillet-notes"
    printf "inicio\r\n" >"$WORK/notes/notes"
    printf "primera\r\n" >"$WORK/notes/compra.txt"
    printf "otra\r\n" >"$WORK/notes/vieja.txt"
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$WORK/notes/quillet-notes" 2>"$WORK/program.err" &
    quillet=$!
    heard "Texto de la nota «Inicio»" 300
    failed=0

    # "Ajustes" by keys: the keys are in the new note'"'"'s name.
    xdotool key ctrl+Tab
    heard "Nombre de la nueva nota" || failed=1
    # On to a note by keys: its name is heard.
    xdotool key ctrl+Tab
    heard "Nota «compra»" || failed=1
    xdotool key ctrl+Tab
    heard "Nota «vieja»" || failed=1
    xdotool key ctrl+Tab
    heard "Nota «Inicio»" || failed=1

    # A notice comes while the user types: it is heard, and the typing goes
    # on in the note.
    xdotool type "hola "
    rm "$WORK/notes/vieja.txt"
    heard "notification Estas notas se borraron fuera del programa" || failed=1
    xdotool type "mundo "

    xdotool type "fin"
    # Orca echoes each key once the program has it: the second "n" is the
    # last key typed. The end of the program saves the note.
    waited=0
    until [ "$(grep -cF "SPEECH OUTPUT: '"'"'n '"'"'" "$log")" -ge 2 ] || [ "$waited" -ge 100 ]; do
        sleep 0.1
        waited=$((waited + 1))
    done
    kill "$quillet"
    wait "$quillet" || true
    quillet=
    if [ "$(cat "$WORK/notes/notes")" != "$(printf "hola mundo fininicio\r\n")" ]; then
        echo "FAIL: the note holds: $(cat "$WORK/notes/notes")"
        failed=1
    else
        echo "PASS: every key typed is in the note"
    fi
    if [ "$failed" -ne 0 ]; then
        grep "SPEECH OUTPUT: " "$log" | cut -c1-160
        exit 1
    fi
'
