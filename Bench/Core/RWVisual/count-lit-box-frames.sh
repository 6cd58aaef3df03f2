#!/usr/bin/env bash
# Runs the LitBoxes content folder as a user runs it, in a 900 x 700 window under Xvfb, and
# tells how many frames the engine drew from five to fifteen seconds in and the processor time
# it took for them (all its threads: pin it with taskset, llvmpipe's follow), with a screenshot
# taken before the count:
#   Bench/Core/RWVisual/count-lit-box-frames.sh BUILD_FOLDER SCREENSHOT.png [VIDEO_SETTINGS [CONTENT]]
# VIDEO_SETTINGS is the user's video settings file (Tests/Examples/VideoSettings/windowed.cfg
# by default; windowed-dx.cfg for the Direct3D 9 renderer), CONTENT another content folder of
# boxes whose keeper says the same (LitBoxes by default; TransparentBoxes has them see-through).
set -euo pipefail

build=$(cd "$1" && pwd)
shot=$2
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../../.." && pwd)
settings=${3:-$repo/Tests/Examples/VideoSettings/windowed.cfg}
content=$(cd "${4:-$here/LitBoxes}" && pwd)
scratch=$(mktemp -d)
mkdir -p "$scratch/data/Tarvolin"
cp "$settings" "$scratch/data/Tarvolin/video.cfg"
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x1024x24 >/dev/null 2>&1 &
server=$!
trap 'kill "$server"; rm -rf "$scratch"' EXIT
until xdpyinfo -display "$display" >/dev/null 2>&1; do sleep 0.05; done
output="$scratch/output.txt"
env DISPLAY="$display" CI=1 HOME="$scratch" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config" \
    "$repo/Scripts/start-content.sh" "$build" "$content" >"$output" 2>&1 &
# start-content.sh ends by running the engine in its own process.
engine=$!
processorTime() { awk '{print $14 + $15}' "/proc/$engine/stat"; }
until grep -q "counting from frame" "$output"; do
    kill -0 "$engine" 2>/dev/null || { cat "$output"; exit 1; }
    sleep 0.01
done
xwd -root -display "$display" | convert xwd:- "$shot"
first=$(processorTime)
last=$first
until grep -q "frames in" "$output"; do
    last=$(processorTime 2>/dev/null || echo "$last")
    sleep 0.01
done
wait "$engine"
frames=$(grep -o "Boxes: [0-9]* frames" "$output" | grep -o "[0-9]*")
awk -v ticks="$((last - first))" -v hz="$(getconf CLK_TCK)" -v frames="$frames" -v counted="$(grep -o "Boxes: [0-9]* frames in .*" "$output")" \
    'BEGIN { printf "%s; %.2f s of processor time, %.2f ms a frame\n", counted, ticks / hz, 1000 * ticks / hz / frames }'
