#!/bin/sh
# Runs one test with a HOME, a runtime directory, XDG directories and a
# TMPDIR of its own, removed afterwards, so that nothing a test or the
# program under test writes there (Qt's runtime directory, the instance's
# socket, rescue copies, a window manager's log) can reach the user's files
# or /tmp itself.
set -u
root=$(mktemp -d "${TMPDIR:-/tmp}/quillet-test.XXXXXX") || exit 1
trap 'rm -rf "$root"' EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
mkdir -m 700 "$root/home" "$root/runtime" "$root/tmp"
HOME=$root/home
XDG_RUNTIME_DIR=$root/runtime
XDG_CONFIG_HOME=$root/home/.config
XDG_CACHE_HOME=$root/home/.cache
XDG_DATA_HOME=$root/home/.local/share
XDG_STATE_HOME=$root/home/.local/state
TMPDIR=$root/tmp
export HOME XDG_RUNTIME_DIR XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME XDG_STATE_HOME TMPDIR
"$@"
