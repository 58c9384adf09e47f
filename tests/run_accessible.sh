#!/bin/sh
# Runs a widget test where assistive technology really listens: a private X
# server, a private D-Bus session bus and the accessibility bus on it, with
# HOME and the XDG directories in a temporary directory.
#   run_accessible.sh <test executable> [test functions...]
set -eu
. "$(dirname "$0")/private_session.sh"
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QUILLET_EXPECT_ACCESSIBILITY=1

# shellcheck disable=SC2016 # expanded by the inner shell
dbus-run-session --config-file="$work/session.conf" -- sh -eu -c '
    Xvfb -displayfd 3 -nolisten tcp 3>"$WORK/display" 2>/dev/null &
    server=$!
    trap "kill $server 2>/dev/null || true" EXIT
    for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.1; done
    export DISPLAY=":$(cat "$WORK/display")"
    # The accessibility bus starts on demand; asking for its address starts it.
    dbus-send --session --dest=org.a11y.Bus --print-reply /org/a11y/bus \
        org.a11y.Bus.GetAddress >/dev/null
    "$@"
' run_accessible "$@"
