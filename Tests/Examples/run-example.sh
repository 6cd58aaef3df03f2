#!/usr/bin/env bash
# Runs one folder of Examples/ as a user runs it (Scripts/start-content.sh on a build), with
# user folders of its own and nobody to answer a dialog, and checks its trace:
#   run-example.sh BUILD_FOLDER EXAMPLE_FOLDER [EXPECTED LINE...]
# The run must end with 0, every line of the folder's expected-trace.txt (and each line given
# after the folder) must occur in its output, no error may be reported (no line on the error
# channel, no script error block) and no file it draws with may be missing. A folder
# with typed-keys.txt runs under Xvfb: each of its lines "TEXT => COMMANDS" waits for TEXT in the
# output and then hands COMMANDS to xdotool. Exits with 77 (skipped) when Xvfb or xdotool is missing for such a folder.
# WENDAX_EXAMPLE_SCREEN (as "1024x768x24") runs it under Xvfb on a screen of that size, and
# WENDAX_EXAMPLE_VIDEO_SETTINGS names a file that stands as the user's video settings file.
set -uo pipefail

build=$(cd "$1" && pwd)
example=$(cd "$2" && pwd)
shift 2
repo=$(cd "$(dirname "$0")/../.." && pwd)
keys="$example/typed-keys.txt"
limit=120

if { [ -f "$keys" ] || [ -n "${WENDAX_EXAMPLE_SCREEN:-}" ]; } && [ -z "${WENDAX_EXAMPLE_DISPLAY:-}" ]; then
    if ! command -v xvfb-run >/dev/null || { [ -f "$keys" ] && ! command -v xdotool >/dev/null; }; then
        echo "skipped: $(basename "$example") runs in a window, which needs xvfb-run (and xdotool to type keys)"
        exit 77
    fi
    WENDAX_EXAMPLE_DISPLAY=1 exec xvfb-run -a -s "-screen 0 ${WENDAX_EXAMPLE_SCREEN:-1280x1024x24}" "$0" "$build" \
        "$example" "$@"
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
output="$scratch/output.txt"
if [ -n "${WENDAX_EXAMPLE_VIDEO_SETTINGS:-}" ]; then
    mkdir -p "$scratch/data/Tarvolin"
    cp "$WENDAX_EXAMPLE_VIDEO_SETTINGS" "$scratch/data/Tarvolin/video.cfg"
fi
display=(-u DISPLAY -u WAYLAND_DISPLAY)
if [ -n "${WENDAX_EXAMPLE_DISPLAY:-}" ]; then
    display=()
fi
# Appended to, so that the stall report below is not written over by the run's own output.
env "${display[@]}" CI=1 HOME="$scratch" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config" \
    timeout "$limit" "$repo/Scripts/start-content.sh" "$build" "$example" >>"$output" 2>&1 &
engine=$!

# A run that is still going just before its limit ends it is shown where it stands: the stacks of
# its threads go into the output (where gdb is installed), so that a hang seen once can be read.
stall_report() {
    sleep $((limit - 5))
    # timeout's child is the engine: start-content.sh ends by running it in its own place.
    local pid
    pid=$(pgrep -P "$engine" | head -n 1)
    [ -n "$pid" ] || return 0
    echo "STALLED: the run still goes after $((limit - 5)) s; the stacks of its threads:" >>"$output"
    gdb -p "$pid" -batch -ex "thread apply all bt" >>"$output" 2>&1
}
watcher=
if command -v gdb >/dev/null && command -v pgrep >/dev/null; then
    stall_report </dev/null >/dev/null 2>&1 &
    watcher=$!
fi

if [ -f "$keys" ]; then
    while IFS= read -r line || [ -n "$line" ]; do
        [ -z "$line" ] && continue
        text=${line%% => *}
        commands=${line#* => }
        waited=0
        until grep -qF -- "$text" "$output"; do
            if ! kill -0 "$engine" 2>/dev/null || [ "$waited" -ge $((limit * 10)) ]; then
                break
            fi
            sleep 0.1
            waited=$((waited + 1))
        done
        # shellcheck disable=SC2086
        xdotool $commands
    done <"$keys"
fi

wait "$engine"
status=$?
if [ -n "$watcher" ]; then
    pkill -P "$watcher" 2>/dev/null
    kill "$watcher" 2>/dev/null
    wait "$watcher" 2>/dev/null
fi
cat "$output"
failed=0
if [ "$status" -ne 0 ]; then
    echo "FAILED: the run ended with $status"
    failed=1
fi
while IFS= read -r line || [ -n "$line" ]; do
    if [ -n "$line" ] && ! grep -qF -- "$line" "$output"; then
        echo "FAILED: missing from the trace: $line"
        failed=1
    fi
done <"$example/expected-trace.txt"
for line in "$@"; do
    if ! grep -qF -- "$line" "$output"; then
        echo "FAILED: missing from the trace: $line"
        failed=1
    fi
done
# Every error report fails the example (and ends the run with 1 as well): lines on the error
# channel ("[ engine error ] ..."), the blocks of script errors, which open with "Sprock agent
# error", "Sprock script error" or "Sprock basic script error", and the other reports, which open
# with "Error: " (or with a dialog's caption, "[Wendax Engine, ... Error]", where one is written).
errors=$(grep -cE '(error \]|^\[Wendax Engine, .* Error\]$|^Sprock (agent |basic script |script )?error$|^Error: )' "$output")
if [ "$errors" -gt 0 ]; then
    echo "FAILED: the trace holds errors ($errors lines of error reports above)"
    failed=1
fi
# An image, font or model the content draws with must be found, its own or the engine's.
if grep -q "not loaded:" "$output"; then
    echo "FAILED: the trace names files that were not loaded"
    failed=1
fi
exit $failed
