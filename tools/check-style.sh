#!/bin/sh
# The tree's style, as CI checks it and as a developer runs it before a
# commit:
#   sh tools/check-style.sh [build directory] [format | tidy]
# First clang-format 14 over every tracked C++ file, against .clang-format;
# then clang-tidy 14 over every file of ours in the build's
# compile_commands.json, against .clang-tidy, one file per core at a time.
# The build directory (build by default) must have been built, for the
# moc's output that the tests include. Prints each file that clang-format
# would change and each finding of clang-tidy, and fails if there is any;
# `format` or `tidy` runs that half alone.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
only=${2:-}
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}

# The versions CI has (Debian 12's); another formats some lines otherwise.
tool() {
    command -v "$1-14" 2>/dev/null || command -v "$1" 2>/dev/null || {
        echo "check-style: no $1 (apt-get install $2)" >&2
        exit 2
    }
}

failed=0

if [ "$only" != tidy ]; then
    clang_format=$(tool clang-format clang-format)
    if ! git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        echo "check-style: $root is no git work tree, whose tracked files are the ones checked" >&2
        exit 2
    fi
    log=$(mktemp)
    # Only the names of the files: clang-format's own output shows every
    # line that differs, which `clang-format -i FILE` puts right.
    git -C "$root" ls-files -z -- '*.cpp' '*.h' | (cd "$root" && xargs -0 "$clang_format" \
        --dry-run -Werror --style=file) >"$log" 2>&1 || true
    unformatted=$(sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' \
        "$log" | sort -u)
    if [ -n "$unformatted" ]; then
        echo "clang-format: these files differ from .clang-format (clang-format -i FILE):"
        echo "$unformatted" | sed 's/^/  /'
        failed=1
    elif grep -q . "$log"; then
        cat "$log" >&2
        failed=1
    else
        echo "clang-format: $(git -C "$root" ls-files -- '*.cpp' '*.h' | wc -l) files as .clang-format has them"
    fi
    rm -f "$log"
fi

if [ "$only" != format ]; then
    run_clang_tidy=$(tool run-clang-tidy clang-tidy)
    clang_tidy=$(tool clang-tidy clang-tidy)
    if [ ! -f "$build/compile_commands.json" ]; then
        echo "check-style: no $build/compile_commands.json; configure and build first" >&2
        exit 2
    fi
    build=$(cd "$build" && pwd)
    log=$(mktemp)
    started=$(date +%s)
    # Our own sources only, not the moc's compilations in the build tree.
    ours="$root/(src|tests|bench|tools|fuzz)/"
    status=0
    "$run_clang_tidy" -clang-tidy-binary "$clang_tidy" -p "$build" -j "$jobs" -quiet \
        "^$ours" >"$log" 2>&1 || status=$?
    seconds=$(($(date +%s) - started))
    # A header's finding comes once for each file that includes it: each is
    # told once, without the colours, with its path from the tree's top.
    findings=$(sed -e 's/\x1b\[[0-9;]*m//g' "$log" |
        grep -E '^[^ ]+:[0-9]+:[0-9]+: (warning|error): ' |
        sed -e "s#^$root/##" -e 's#[^/]*/\.\./##g' | sort -u || true)
    files=$(grep -cE "\"file\": \"$ours" "$build/compile_commands.json" || true)
    if [ -n "$findings" ]; then
        echo "$findings"
        count=$(echo "$findings" | wc -l)
        if [ "$count" -eq 1 ]; then noun=finding; else noun=findings; fi
        echo "clang-tidy: $count $noun (${seconds} s, $jobs jobs)"
        failed=1
    elif [ "$status" -ne 0 ]; then
        sed -e 's/\x1b\[[0-9;]*m//g' "$log" | tail -n 40 >&2
        echo "clang-tidy: failed (${seconds} s)" >&2
        failed=1
    else
        echo "clang-tidy: no findings in $files files (${seconds} s, $jobs jobs)"
    fi
    rm -f "$log"
fi

exit "$failed"
