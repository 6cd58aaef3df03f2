#!/usr/bin/env bash
# Installs what is missing, builds the optimised program and runs its main job on the
# default content. Offscreen when there is no display.
set -euo pipefail
cd "$(dirname "$0")/.."

Scripts/install-packages.sh
Scripts/build.sh release >/dev/null
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    export SDL_VIDEODRIVER=offscreen
fi
exec build/release/Tools/FoundationCheck/FoundationCheck "$@"
