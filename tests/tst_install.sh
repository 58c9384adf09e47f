#!/bin/sh
# Installs into a temporary HOME and prefix as a user would, then checks
# that the files land where the desktop looks for them, that the program
# started through the link on the PATH keeps its notes in the program
# directory, that installing again keeps the notes and that uninstalling
# removes everything but the notes.
#   tst_install.sh <build directory> <source directory>
set -eu
build=$1
source=$2
work=$(mktemp -d)
trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT
export HOME="$work/home"
unset XDG_CONFIG_HOME DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
mkdir -p "$HOME"
prefix="$HOME/.local"
program_dir="$prefix/share/quillet-notes"
failures=0

check() {
    if eval "$2"; then
        echo "PASS: $1"
    else
        echo "FAIL: $1"
        failures=$((failures + 1))
    fi
}

cmake --install "$build" --prefix "$prefix" >/dev/null
check "program in its own directory" "[ -x '$program_dir/quillet-notes' ]"
check "link on the PATH" "[ -L '$prefix/bin/quillet-notes' ] && [ \"\$(readlink -f '$prefix/bin/quillet-notes')\" = '$program_dir/quillet-notes' ]"
check "desktop entry" "desktop-file-validate '$prefix/share/applications/quillet-notes.desktop'"
check "autostart entry" "desktop-file-validate '$HOME/.config/autostart/quillet-notes.desktop'"
for size in 16 32 128 256; do
    check "icon ${size}px" "[ -s '$prefix/share/icons/hicolor/${size}x${size}/apps/quillet-notes.png' ]"
done
# A PNG's width and height are the 4-byte numbers at bytes 16 and 20: the large
# icon is drawn at its size, not a small one stored under a large name.
check "icon 256px is 256 x 256 pixels" "[ \"\$(od -An -tx1 -j16 -N8 '$prefix/share/icons/hicolor/256x256/apps/quillet-notes.png' | tr -d ' \n')\" = 0000010000000100 ]"
check "entry starts the installed program" "grep -q '^Exec=\"$program_dir/quillet-notes\"' '$prefix/share/applications/quillet-notes.desktop'"

# Started through the link, the program keeps its notes beside the real
# executable, not beside the link.
Xvfb -displayfd 3 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
printf 'nota de prueba\r\n' >"$program_dir/Compras.txt"
"$prefix/bin/quillet-notes" 2>/dev/null &
program=$!
xdotool search --sync --name '^Quillet Notes$' >/dev/null 2>&1 &
search=$!
for _ in $(seq 100); do kill -0 "$search" 2>/dev/null || break; sleep 0.1; done
kill "$search" 2>/dev/null || true
kill -TERM "$program"
wait "$program" || true
check "notes saved in the program directory" "[ -f '$program_dir/notes' ] && [ -f '$program_dir/notes.ini' ]"
check "nothing beside the link" "[ ! -e '$prefix/bin/notes' ] && [ ! -e '$prefix/bin/notes.ini' ]"
check "the note was read and written back" "[ \"\$(cat '$program_dir/Compras.txt')\" = \"\$(printf 'nota de prueba\r\n')\" ]"

cmake --install "$build" --prefix "$prefix" >/dev/null
check "reinstall keeps the notes" "[ -f '$program_dir/Compras.txt' ] && [ -f '$program_dir/notes' ]"

cmake -DMANIFEST="$build/install_manifest.txt" -P "$source/cmake/Uninstall.cmake" >/dev/null
check "uninstall removes the program" "[ ! -e '$program_dir/quillet-notes' ] && [ ! -L '$prefix/bin/quillet-notes' ]"
check "uninstall removes the entries" "[ ! -e '$prefix/share/applications/quillet-notes.desktop' ] && [ ! -e '$HOME/.config/autostart/quillet-notes.desktop' ]"
check "uninstall removes the icons" "[ ! -e '$prefix/share/icons/hicolor/16x16/apps/quillet-notes.png' ] && [ ! -e '$prefix/share/icons/hicolor/256x256/apps/quillet-notes.png' ]"
check "uninstall leaves the notes" "[ -f '$program_dir/Compras.txt' ] && [ -f '$program_dir/notes' ] && [ -f '$program_dir/notes.ini' ]"

echo "$failures failed"
[ "$failures" -eq 0 ]
