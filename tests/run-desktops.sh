#!/bin/sh
# The window on every X11 window manager, the heavier ones included (MATE's
# marco), each under its own Xvfb, HOME, runtime directory
# and session bus: sh tests/run-desktops.sh [build-dir] [window managers...]
# CTest runs the rest; this runs whichever are named, or all.
set -eu
build=${1:-build}
[ $# -gt 0 ] && shift
desktops=${*:-"none openbox xfwm4 metacity fluxbox icewm mutter kwin_x11 marco"}
for wm in $desktops; do
    case $wm in
    none) ;;
    *) command -v "$wm" >/dev/null || echo "falta $wm (Debian: kwin-x11 kwin-style-breeze," \
        "marco mate-settings-daemon-common, o el paquete del mismo nombre)" >&2 ;;
    esac
done
QUILLET_DESKTOPS=$desktops QUILLET_EXECUTABLE=$build/src/quillet-notes \
    exec "$build/tests/tst_desktops" slidesOnEveryDesktop
