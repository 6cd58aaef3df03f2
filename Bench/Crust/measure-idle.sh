#!/usr/bin/env bash
# The processor time of the headless engine on SixCreatures/ (thirty seconds of simulated time),
# beside its wall time, as /usr/bin/time measures a whole process:
#   [BOOT=empty] Bench/Crust/measure-idle.sh [BUILD_FOLDER] [CPU]
# BOOT names the boot script: the six creatures seen by a camera by default, "empty" for one
# empty world with no camera, where nothing is to be shown.
# BUILD_FOLDER is build/release by default; CPU, when given, pins the engine to that processor
# (llvmpipe's threads follow). The engine runs offscreen with its own user-data folder. The part
# spent inside ticks is what CrustBench's BM_MainLoop counts.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build/release}" && pwd)
pin=()
if [ -n "${2:-}" ]; then
    pin=(taskset -c "$2")
fi
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
XDG_DATA_HOME="$data" SDL_VIDEODRIVER=offscreen CI=1 "${pin[@]}" /usr/bin/time \
    -f 'engine: %U s user + %S s system processor time in %e s of wall time' \
    "$here/../../Scripts/start-content.sh" "$build" "$here/SixCreatures" -init "${BOOT:-default}" 2>&1 |
    grep -E '^engine:|Keeper:|error'
