#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the engine need.
# Idempotent and quiet: packages already present are left alone, and apt runs only
# when something is missing. Safe to run as root on a fresh Debian 12 machine.
set -euo pipefail

packages=(
    # toolchain
    build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
    # tests and benchmarks
    libgtest-dev libgmock-dev libbenchmark-dev python3 openssl gzip x11-utils
    # the examples' typed keys under Xvfb
    xdotool
    # benchmark peer of the language core and the instruments to measure against it
    lua5.1 valgrind
    # platform backends
    libsdl2-dev xvfb xauth libopenal-dev librtmidi-dev libcurl4-openssl-dev
    # the user's pointer and keys in a real window under Xvfb, and the screen read back
    xdotool x11-apps
    # rendering: OpenGL through libepoxy, offscreen EGL on Mesa's software rasteriser
    libepoxy-dev libegl-dev libegl-mesa0 libgl1-mesa-dri libgbm-dev
    # the companion tools' dialogs
    libgtk-3-dev
    # dependencies
    zlib1g-dev libcrypto++-dev libexpat1-dev libpng-dev
    # the rendering kit's model files (glTF 2.0, OBJ)
    libassimp-dev
    # physics: rigid-body dynamics and convex hulls
    libode-dev libqhull-dev
)

# One query for the whole list: a query per package costs seconds at every run.
declare -A installed=()
while IFS=$'\t' read -r name status; do
    if [ "$status" = "install ok installed" ]; then
        installed[${name%%:*}]=1
    fi
done < <(dpkg-query -W -f='${Package}\t${Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for package in "${packages[@]}"; do
    if [ -z "${installed[$package]:-}" ]; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
