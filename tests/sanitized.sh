#!/bin/sh
# The offscreen unit tests once more, built with AddressSanitizer and
# UndefinedBehaviorSanitizer in a build tree of their own:
#   sh tests/sanitized.sh <build directory> <jobs>
# A memory fault, a leak of the program's own or undefined behaviour fails
# the test it happens in, and so the run.
set -eu
source=$(cd "$(dirname "$0")/.." && pwd)
build=$1
jobs=$2
# -O1 and line tables alone: reports with lines, and half the build time.
cmake -S "$source" -B "$build" -DCMAKE_BUILD_TYPE= -DCMAKE_CXX_FLAGS="-O1 -g1" -DQUILLET_SANITIZE=ON \
    -DQUILLET_WERROR="${QUILLET_WERROR:-OFF}" >/dev/null
cmake --build "$build" --parallel "$jobs" --target offscreen_tests
cd "$build"
ctest --output-on-failure --parallel "$jobs" -L offscreen
