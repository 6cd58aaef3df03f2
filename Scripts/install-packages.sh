#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the engine need.
# Idempotent and quiet: packages already present are left alone, and apt runs only
# when something is missing. Safe to run as root on a fresh Debian 12 machine; run by another
# user it installs through sudo, and without sudo it names the missing packages and the command
# that installs them as root, and fails.
set -euo pipefail

packages=(
    # toolchain
    build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev lld
    # tests and benchmarks
    libgtest-dev libgmock-dev libbenchmark-dev python3 openssl gzip x11-utils
    # the examples' typed keys under Xvfb
    xdotool
    # benchmark peer of the language core and the instruments to measure against it
    lua5.1 lua5.4 luajit valgrind
    # platform backends; under X11 SDL draws its message boxes (the engine's error dialog) with the
    # X server's core fonts, and without them no box can be shown
    libsdl2-dev xvfb xauth xfonts-base libopenal-dev librtmidi-dev libcurl4-openssl-dev
    # the screen read back under Xvfb (the user's pointer and keys are xdotool's, above)
    x11-apps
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

# What to tell a user when they cannot be installed here: the packages, why, and the command that
# installs them.
tell_missing() {
    {
        echo "install-packages: these Debian packages are missing: ${missing[*]}"
        echo "$1"
        echo "    apt-get update && apt-get install --no-install-recommends ${missing[*]}"
        echo "and then this command again."
    } >&2
}

if ! command -v apt-get >/dev/null 2>&1; then
    tell_missing "apt-get is not here: this script installs them on Debian 12. Elsewhere install their
counterparts with the system's own package manager; on Debian, as root, run"
    exit 1
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
        tell_missing "Installing them needs root, and sudo is not installed; as root, run"
        exit 1
    fi
    sudo_cmd=(sudo DEBIAN_FRONTEND=noninteractive)
    echo "Installing with sudo (it may ask for your password): ${missing[*]}"
else
    echo "Installing: ${missing[*]}"
fi

export DEBIAN_FRONTEND=noninteractive
if ! "${sudo_cmd[@]}" apt-get update -qq ||
    ! "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null; then
    tell_missing "apt-get could not install them (its message is above); as root, run"
    exit 1
fi
