#!/usr/bin/env bash
# Installs what is missing, builds the optimised program, its content and the sprock checker
# (nothing else) and runs it on the default content that the build staged beside it
# (build/release/Engine). Offscreen when there is no display. Arguments go to the program, for
# example: Scripts/run-engine.sh -init default
set -euo pipefail
cd "$(dirname "$0")/.."

Scripts/install-packages.sh
Scripts/build.sh release WendaxEngine sprock
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    export SDL_VIDEODRIVER=offscreen
fi
exec build/release/Engine/WendaxEngine "$@"
