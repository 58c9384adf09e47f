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
libgl-dev libx11-dev fonts-liberation"
if [ "$mode" = test ]; then
    packages="$packages xvfb xdotool openbox x11-xserver-utils desktop-file-utils dbus-daemon \
dbus-bin at-spi2-core libxdamage-dev libxtst-dev"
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

jobs=$(nproc 2>/dev/null || echo 2)
werror=OFF
if [ "${CI:-}" = true ]; then werror=ON; fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLET_WERROR=$werror \
    -DQUILLET_AUTOSTART="${QUILLET_AUTOSTART:-ON}"
cmake --build build --parallel "$jobs"

if [ "$mode" = test ]; then
    cd build
    exec ctest --output-on-failure --parallel "$jobs"
fi

# The notes live beside the executable, so the program runs from a directory
# of its own outside the build tree, where a rebuild or a clean build never
# reaches: the per-user install puts it in <prefix>/share/quillet-notes.
prefix=${QUILLET_PREFIX:-$HOME/.local}
cmake --install build --prefix "$prefix"
exec "$prefix/share/quillet-notes/quillet-notes"
