#!/usr/bin/env bash
# Processor time a frame of both renderers, of two builds in rounds on one core, one build
# after the other in each round and the other first in the next: RWVisualDxBench's boxes (10,
# 100 and 1,000, opaque and see-through, batched or with CASES=SameBoxesOneByOne one by one)
# drawn by each renderer alone, and RWVisualBench's kit beside its instanced peer at 1,000
# boxes. A figure is the user and system time of a run of LONG frames less that of SHORT,
# over the difference: what the program does once (making the desktop, compiling shaders)
# falls out. Mesa's shader cache on disk is off, so that both runs compile alike.
#   [CORE=5] [ROUNDS=3] [CASES=SameBoxes] Bench/Core/RWVisual/frames-in-rounds.sh OLD_BUILD NEW_BUILD
# Each BUILD is a build folder (build/release); each benchmark reads the effects of its own
# source folder's content. Prints one line a case and build: milliseconds a frame, and the load.
set -euo pipefail
core=${CORE:-5}
rounds=${ROUNDS:-3}
cases=${CASES:-SameBoxes}
long=${LONG:-500}
short=${SHORT:-100}
(($# == 2)) || { echo "usage: frames-in-rounds.sh OLD_BUILD NEW_BUILD" >&2; exit 2; }
for build in "$1" "$2"; do
    for program in RWVisualDxBench RWVisualBench; do
        [ -x "$build/Bench/Core/RWVisual/$program" ] ||
            { echo "frames-in-rounds: no program $build/Bench/Core/RWVisual/$program" >&2; exit 2; }
    done
done

# Seconds of processor time of one run: the program and its environment as arguments.
seconds() {
    local times
    times=$( (env MESA_SHADER_CACHE_DISABLE=true SDL_VIDEODRIVER=offscreen LP_NUM_THREADS=0 "$@" \
        /usr/bin/time -f '%U %S' taskset -c "$core" "${program[@]}" >/dev/null) 2>&1 | tail -1)
    echo "$times" | awk '{print $1 + $2}'
}

# Milliseconds a frame: a run of long frames less one of short; the variable named first
# takes the count after the prefix given second (WENDAX_PROFILE_FRAMES=dx9:500).
per_frame() {
    local variable=$1
    local prefix=$2
    shift 2
    local a b
    a=$(seconds "$variable=$prefix$long" "$@")
    b=$(seconds "$variable=$prefix$short" "$@")
    awk -v a="$a" -v b="$b" -v n=$((long - short)) 'BEGIN {printf "%.3f", (a - b) * 1000 / n}'
}

run() {
    local build=$2
    for transparent in 0 1; do
        for boxes in 10 100 1000; do
            local line="round $1 $build $cases boxes:$boxes transparent:$transparent"
            for renderer in dx9 kit; do
                program=("$build/Bench/Core/RWVisual/RWVisualDxBench"
                    "--benchmark_filter=^$cases/boxes:$boxes/transparent:$transparent/")
                line="$line $renderer $(per_frame WENDAX_PROFILE_FRAMES "$renderer:")"
            done
            echo "$line ms (load: $(cut -d ' ' -f 1-3 /proc/loadavg))"
        done
    done
    local line="round $1 $build RWVisualBench boxes:1000"
    for drawer in engine instanced; do
        program=("$build/Bench/Core/RWVisual/RWVisualBench" "--benchmark_filter=/1000")
        line="$line $drawer $(per_frame RWVISUAL_FRAMES "" RWVISUAL_ONLY=$drawer)"
    done
    echo "$line ms (load: $(cut -d ' ' -f 1-3 /proc/loadavg))"
}

for ((round = 1; round <= rounds; round++)); do
    if ((round % 2)); then
        run "$round" "$1"
        run "$round" "$2"
    else
        run "$round" "$2"
        run "$round" "$1"
    fi
done
