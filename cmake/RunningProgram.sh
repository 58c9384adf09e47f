#!/bin/sh
# The processes of one installed Quillet Notes, and their end as at the end of
# the session (SIGTERM: every note is saved first). Sourced by setup.sh; run by
# the uninstall (cmake/Uninstall.cmake):
#   sh cmake/RunningProgram.sh stop <program file> <purpose> <command to run again>

# The processes running the program file `$1`, also once an install or an
# uninstall has unlinked the file they run from. The kernel names a running
# program by its real path.
running_program() {
    if directory=$(cd "$(dirname "$1")" 2>/dev/null && pwd -P); then
        real="$directory/$(basename "$1")"
    else
        real=$1
    fi
    for exe in /proc/[0-9]*/exe; do
        target=$(readlink "$exe" 2>/dev/null) || continue
        if [ "$target" = "$real" ] || [ "$target" = "$real (deleted)" ]; then
            pid=${exe#/proc/}
            echo "${pid%/exe}"
        fi
    done
}

# Asks the program `$1` to end, as a logout does, and waits until it is gone,
# so that its notes are on disk and nothing is taken from under it. `$2` says
# what for ("actualizarlo"), `$3` what to run again if it does not end.
stop_program() {
    old=$(running_program "$1")
    [ -n "$old" ] || return 0
    echo "Cerrando Quillet Notes para $2 (se guardan las notas)..."
    # shellcheck disable=SC2086 # one word per process
    kill -TERM $old 2>/dev/null || true
    waited=0
    while [ -n "$(running_program "$1")" ]; do
        if [ "$waited" -ge 300 ]; then
            echo "Quillet Notes no se ha cerrado; ciérrelo y vuelva a ejecutar: $3" >&2
            return 1
        fi
        sleep 0.1
        waited=$((waited + 1))
    done
}

if [ "${1:-}" = stop ] && [ $# -eq 4 ]; then
    stop_program "$2" "$3" "$4"
fi
