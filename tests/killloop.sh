#!/bin/sh
# Kills a writer of notes with SIGKILL at random moments of its saves, again
# and again, and checks after every kill that each note file holds, in full,
# either the text it had before that save or the one being written. Runs the
# store's real writing code; not part of CTest (it takes minutes).
#
#   sh tests/killloop.sh BUILD_DIR [RUNS] [NOTES]
set -eu

build=${1:?usage: killloop.sh BUILD_DIR [RUNS] [NOTES]}
runs=${2:-300}
notes=${3:-40}
tool="$build/tests/killloop"
[ -x "$tool" ] || { echo "killloop.sh: $tool is not built" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/killloop.XXXXXX")
trap 'rm -rf "$work"' EXIT
dir="$work/notas"
mkdir "$dir"
"$tool" seed "$dir" "$notes"
"$tool" check "$dir" "$work/snapshot" 0 > /dev/null

random_ms() { # 0 .. $1 - 1
    echo $(( $(od -An -N2 -tu2 /dev/urandom) % $1 ))
}

bad=0
torn_runs=0
saves=0
run=1
while [ "$run" -le "$runs" ]; do
    "$tool" write "$dir" > "$work/out" 2>&1 &
    writer=$!
    # Between 20 and 400 ms: the first save of a run, or one in the middle.
    sleep "$(printf '0.%03d' $(( 20 + $(random_ms 380) )))"
    kill -9 "$writer" 2>/dev/null || true
    wait "$writer" 2>/dev/null || true
    last=$(grep '^saved ' "$work/out" | tail -n 1 | cut -d' ' -f2)
    first=$(grep '^saved ' "$work/out" | head -n 1 | cut -d' ' -f2)
    if [ -n "$last" ]; then
        saves=$(( saves + last - first + 1 ))
    fi
    if ! "$tool" check "$dir" "$work/snapshot" "${last:-none}" > "$work/check"; then
        torn_runs=$(( torn_runs + 1 ))
        cat "$work/check"
        bad=$(( bad + $(grep -c '^BAD' "$work/check") ))
    fi
    run=$(( run + 1 ))
done

leftovers=$(find "$dir" -name '*.quillet-tmp' | wc -l)
echo "killloop: $runs kills, $saves whole saves between them, $notes notes;" \
     "$bad files torn or neither old nor new, in $torn_runs runs;" \
     "$leftovers temporary files left for the next start to remove"
[ "$bad" -eq 0 ]
