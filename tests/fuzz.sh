#!/bin/sh
# The decoders of what the program reads back from disk (note files,
# notes.ini, the rescue reserve and list, the history's rows) under libFuzzer, built with clang
# in a build tree of their own, for a fixed short budget:
#   sh tests/fuzz.sh <build directory> <jobs> [seconds]
# It starts from the committed corpus (fuzz/corpus), which it never
# changes; a crash fails the run and leaves its input in the build tree.
set -eu
source=$(cd "$(dirname "$0")/.." && pwd)
build=$1
jobs=$2
seconds=${3:-20}
CC=clang CXX=clang++ cmake -S "$source" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUILLET_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --parallel "$jobs" --target fuzz_decoders
corpus="$build/fuzz-corpus"
rm -rf "$corpus"
mkdir -p "$corpus"
cp "$source"/fuzz/corpus/* "$corpus"/
# A fixed seed, so that a failure comes again on the next run; bounded
# memory, so that a length read from a file and believed shows up.
"$build/fuzz/fuzz_decoders" -seed=1 -max_total_time="$seconds" -rss_limit_mb=2048 \
    -malloc_limit_mb=256 -print_final_stats=1 -artifact_prefix="$build/" "$corpus" 2>"$build/fuzz.log" ||
    {
        tail -n 40 "$build/fuzz.log" >&2
        exit 1
    }
grep -E '^stat::number_of_executed_units' "$build/fuzz.log" | sed 's/^/fuzz: /'
