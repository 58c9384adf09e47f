#!/bin/sh
# The install and the update as a user meets them, in a temporary HOME and
# prefix, with a build tree of its own (the user's build/ is never touched):
# `sh setup.sh run` builds only the program, installs it stripped, starts it
# apart from the terminal and returns once it is up; run again while the
# program runs with typed text, it updates without a second-instance message
# and without losing the text; the program keeps its notes in the program
# directory also when started through the link on the PATH; uninstalling
# removes every installed file and keeps the notes.
#   tst_install.sh <source directory>
set -eu
source=$1
work=$(mktemp -d)
xvfb=""
pids=""
cleanup() {
    for pid in $pids; do kill -TERM "$pid" 2>/dev/null || true; done
    if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
export HOME="$work/home"
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
mkdir -p "$HOME"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
prefix="$HOME/.local"
program_dir="$prefix/share/quillet-notes"
program="$program_dir/quillet-notes"
export QUILLET_PREFIX="$prefix" QUILLET_BUILD_DIR="$work/build"
failures=0

check() {
    if eval "$2"; then
        echo "PASS: $1"
    else
        echo "FAIL: $1"
        failures=$((failures + 1))
    fi
}

# The process that holds the notes of the program directory.
holder() {
    head -n 1 "$program_dir/.quillet-notes.lock" 2>/dev/null || true
}

# Field n of /proc/PID/stat (the name in field 2 has no spaces here).
stat_field() {
    cut -d ' ' -f "$2" "/proc/$1/stat" 2>/dev/null || echo none
}

gone() {
    for _ in $(seq 100); do
        [ -e "/proc/$1/exe" ] && readlink "/proc/$1/exe" >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    return 1
}

windows() {
    xdotool search --onlyvisible --name '^Quillet Notes$' 2>/dev/null | wc -l
}

Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x800x24 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
DISPLAY=":$(cat "$work/display")"
export DISPLAY

# A note from before, which the program must read and keep.
mkdir -p "$program_dir"
printf 'nota de prueba\r\n' >"$program_dir/Compras.txt"

# The first install.
check "setup.sh run succeeds" "sh '$source/setup.sh' run >'$work/run1.log' 2>&1"
first=$(holder)
pids="$pids $first"
check "the program runs when the command returns" "[ \"\$(readlink /proc/$first/exe)\" = '$program' ]"
check "its window is up" "timeout 10 xdotool search --sync --onlyvisible --name '^Quillet Notes\$' >/dev/null"
check "it runs in a session of its own, without the terminal" \
    "[ '$(stat_field "$first" 6)' != '$(stat_field $$ 6)' ] && [ '$(stat_field "$first" 7)' = 0 ]"
check "only the program was built" "[ -x '$work/build/src/quillet-notes' ] && [ ! -e '$work/build/tests/tst_form1' ] && [ ! -e '$work/build/bench/bench_store' ]"
check "installed stripped" "readelf -S '$work/build/src/quillet-notes' | grep -q debug_info && ! readelf -S '$program' | grep -q debug_info"
check "program in its own directory" "[ -x '$program' ]"
check "link on the PATH" "[ -L '$prefix/bin/quillet-notes' ] && [ \"\$(readlink -f '$prefix/bin/quillet-notes')\" = '$program' ]"
check "desktop entry" "desktop-file-validate '$prefix/share/applications/quillet-notes.desktop'"
check "its comment is Spanish" "grep -q '^Comment=Notas rápidas' '$prefix/share/applications/quillet-notes.desktop'"
check "autostart entry" "desktop-file-validate '$HOME/.config/autostart/quillet-notes.desktop'"
for size in 16 32 256; do
    check "icon ${size}px" "[ -s '$prefix/share/icons/hicolor/${size}x${size}/apps/quillet-notes.png' ]"
done
check "entry starts the installed program" "grep -q '^Exec=\"$program\"\$' '$prefix/share/applications/quillet-notes.desktop'"
check "entry offers the action that shows or hides the notes" \
    "grep -q '^Actions=toggle;\$' '$prefix/share/applications/quillet-notes.desktop' && grep -A3 '^\[Desktop Action toggle\]\$' '$prefix/share/applications/quillet-notes.desktop' | grep -q '^Name=Mostrar u ocultar las notas\$' && grep -A3 '^\[Desktop Action toggle\]\$' '$prefix/share/applications/quillet-notes.desktop' | grep -q '^Exec=\"$program\" --toggle\$'"
check "autostart entry starts it as the session's start" "grep -q '^Exec=\"$program\" --autostart\$' '$HOME/.config/autostart/quillet-notes.desktop'"

# Typing that has not been saved yet, then the update.
xdotool mousemove 1080 200 click 1
xdotool type --delay 20 'antes de actualizar'
check "setup.sh run updates the running program" "sh '$source/setup.sh' run >'$work/run2.log' 2>&1"
second=$(holder)
pids="$pids $second"
check "the old program ended" "gone '$first'"
check "the new program runs from the new file" "[ '$second' != '$first' ] && [ \"\$(readlink /proc/$second/exe)\" = '$program' ]"
check "the typed text is on disk" "grep -q 'antes de actualizar' '$program_dir/notes'"
check "one window and no second-instance message" "timeout 10 xdotool search --sync --onlyvisible --name '^Quillet Notes\$' >/dev/null && [ \"\$(windows)\" -eq 1 ]"
check "the note from before is kept" "[ \"\$(cat '$program_dir/Compras.txt')\" = \"\$(printf 'nota de prueba\r\n')\" ]"
kill -TERM "$second"
gone "$second" || true

# Started through the link, the program keeps its notes beside the real
# executable, not beside the link.
rm -f "$program_dir/notes.ini"
"$prefix/bin/quillet-notes" 2>/dev/null &
linked=$!
pids="$pids $linked"
timeout 10 xdotool search --sync --onlyvisible --name '^Quillet Notes$' >/dev/null 2>&1 || true
kill -TERM "$linked"
wait "$linked" || true
check "notes saved in the program directory" "[ -f '$program_dir/notes' ] && [ -f '$program_dir/notes.ini' ]"
check "nothing beside the link" "[ ! -e '$prefix/bin/notes' ] && [ ! -e '$prefix/bin/notes.ini' ]"

# Uninstalling while the program runs with typed text: it is ended first,
# as an update ends it, so its text is saved and its folder stays.
"$program" 2>/dev/null &
last=$!
pids="$pids $last"
check "the program runs before the uninstall" "timeout 10 xdotool search --sync --onlyvisible --name '^Quillet Notes\$' >/dev/null"
xdotool mousemove 1080 200 click 1
xdotool type --delay 20 'antes de desinstalar'
check "the program keeps its reserve in its own state folder" "ls '$XDG_STATE_HOME'/quillet-notes/*/rescue.reserve >/dev/null"
check "uninstall succeeds while the program runs" "cmake --build '$work/build' --target uninstall >'$work/uninstall.log' 2>&1"
check "uninstall ended the running program" "gone '$last'"
check "its typed text is on disk" "grep -q 'antes de desinstalar' '$program_dir/notes'"
remaining=""
while IFS= read -r file; do
    if [ -e "$file" ] || [ -L "$file" ]; then remaining="$remaining $file"; fi
done <"$work/build/install_manifest.txt"
check "uninstall removes every installed file" "[ -z '$remaining' ] && [ -s '$work/build/install_manifest.txt' ]"
check "uninstall removes the autostart entry" "[ ! -e '$HOME/.config/autostart/quillet-notes.desktop' ]"
check "uninstall leaves the notes" "[ -f '$program_dir/Compras.txt' ] && [ -f '$program_dir/notes' ] && [ -f '$program_dir/notes.ini' ]"
# The notes' history stays with them, and with it the folder that holds it.
check "uninstall removes the empty rescue reserve" "! ls '$XDG_STATE_HOME'/quillet-notes/*/rescue.reserve >/dev/null 2>&1"
check "uninstall keeps the notes' history" "ls '$XDG_STATE_HOME'/quillet-notes/*/history.sqlite >/dev/null"

# Once the notes are gone the lock is still there, and keeps the folder: a
# program may hold it. Only an empty folder goes.
rm -f "$program_dir/Compras.txt" "$program_dir/notes" "$program_dir/notes.ini"
cmake -DMANIFEST="$work/build/install_manifest.txt" -P "$source/cmake/Uninstall.cmake" >/dev/null
check "uninstall keeps a directory holding the lock" "[ -f '$program_dir/.quillet-notes.lock' ]"
rm -f "$program_dir/.quillet-notes.lock"
cmake -DMANIFEST="$work/build/install_manifest.txt" -P "$source/cmake/Uninstall.cmake" >/dev/null
check "uninstall removes the program directory once it is empty" "[ ! -e '$program_dir' ]"

echo "$failures failed"
[ "$failures" -eq 0 ]
