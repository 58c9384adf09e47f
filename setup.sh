#!/bin/sh
# Quillet Notes on Debian 12: installs whatever is missing, builds, then
# starts the program (`sh setup.sh run`) or runs every test (`sh setup.sh test`).
set -eu

mode=${1:-run}
case "$mode" in
run | test) ;;
*)
    echo "uso: sh setup.sh run | test" >&2
    exit 2
    ;;
esac
cd "$(dirname "$0")"

packages="cmake g++ make qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-translations-l10n \
libgl-dev libx11-dev libxcb1-dev libxcb-xinerama0-dev libsqlite3-dev fonts-liberation pkg-config \
libhunspell-dev hunspell-es"
if [ "$mode" = test ]; then
    packages="$packages xvfb xdotool openbox x11-xserver-utils desktop-file-utils dbus-daemon \
dbus-bin at-spi2-core libxdamage-dev libxtst-dev xfwm4 metacity mutter fluxbox icewm \
syncthing xserver-xephyr xserver-xorg-core xserver-xorg-video-dummy clang libclang-rt-14-dev kwin-x11 \
kwin-style-breeze orca clang-format clang-tidy"
fi

missing=""
for package in $packages; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed'; then
        missing="$missing $package"
    fi
done
if [ -n "$missing" ]; then
    if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
    echo "Instalando:$missing"
    $sudo apt-get update
    # shellcheck disable=SC2086 # one word per package
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
fi

# CMake's own variable bounds the jobs, as it does for `cmake --build`.
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}
werror=OFF
if [ "${CI:-}" = true ]; then werror=ON; fi
# QUILLET_BUILD_DIR lets the install test build in a directory of its own.
build=${QUILLET_BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLET_WERROR=$werror \
    -DQUILLET_AUTOSTART="${QUILLET_AUTOSTART:-ON}"

if [ "$mode" = test ]; then
    cmake --build "$build" --parallel "$jobs"
    # The style first, on the tree just built: clang-format over every
    # tracked C++ file and clang-tidy over every source; a difference or a
    # finding fails the run.
    sh tools/check-style.sh "$build"
    # The offscreen tests once more under the sanitizers, and the decoders
    # under libFuzzer for a short budget; either failing fails the run. The
    # main tree's tests run last, so that CTest's summary closes the output.
    QUILLET_WERROR=$werror sh tests/sanitized.sh "$build-sanitize" "$jobs"
    sh tests/fuzz.sh "$build-fuzz" "$jobs" 20
    cd "$build"
    exec ctest --output-on-failure --no-label-summary --parallel "$jobs"
fi

# Only what the install puts down: the tests and benchmarks are not built.
cmake --build "$build" --parallel "$jobs" --target quillet-notes

# The notes live beside the executable, so the program runs from a directory
# of its own outside the build tree, where a rebuild or a clean build never
# reaches: the per-user install puts it in <prefix>/share/quillet-notes.
prefix=${QUILLET_PREFIX:-$HOME/.local}
program_dir="$prefix/share/quillet-notes"
mkdir -p "$program_dir"
program="$program_dir/quillet-notes"
. ./cmake/RunningProgram.sh

# An update while the program runs: it is asked to end as at the end of the
# session, which saves every note, and the new one starts once it is gone,
# so no second-instance message appears and no word is lost.
stop_program "$program" actualizarlo "sh setup.sh run" || exit 1

cmake --install "$build" --prefix "$prefix" --strip

# A session of its own: closing the terminal (SIGHUP) leaves the window open.
log=$(mktemp)
setsid "$program" </dev/null >/dev/null 2>"$log" &
started=$!
# Up once the new process holds its notes, which it does just before showing
# the window; one that ends first says why.
waited=0
while :; do
    holder=$(head -n 1 "$program_dir/.quillet-notes.lock" 2>/dev/null || true)
    for pid in $(running_program "$program"); do
        if [ "$pid" = "$holder" ]; then
            rm -f "$log"
            echo "Quillet Notes está en marcha."
            exit 0
        fi
    done
    if ! readlink "/proc/$started/exe" >/dev/null 2>&1 && [ -z "$(running_program "$program")" ]; then
        cat "$log" >&2
        rm -f "$log"
        wait "$started" || exit $?
        exit 1
    fi
    if [ "$waited" -ge 300 ]; then
        rm -f "$log"
        echo "Quillet Notes no ha terminado de arrancar en 30 s." >&2
        exit 1
    fi
    sleep 0.1
    waited=$((waited + 1))
done
