#!/usr/bin/env bash
# Rounds of the creature benchmarks of two builds on one core, one build after the other in
# each round and the other first in the next, so that a slow stretch of the machine falls on
# both: the simulator against the plain ODE peers (trimesh parts and box parts, stepped in
# turn inside one program) and the whole creature world (simulated seconds per processor
# second).
#   [CORE=5] [ROUNDS=3] Bench/Core/KarmaSimulator/creatures-in-rounds.sh OLD_BUILD NEW_BUILD
# Each BUILD is a build folder (build/release). Prints, round by round, each build's lines of
# BM_CreatureLayerOver* and BM_CreatureWorldStep/5/10 and /5/100, and the load before each run.
set -euo pipefail
core=${CORE:-5}
rounds=${ROUNDS:-3}
(($# == 2)) || { echo "usage: creatures-in-rounds.sh OLD_BUILD NEW_BUILD" >&2; exit 2; }
for build in "$1" "$2"; do
    for program in Bench/Core/KarmaSimulator/CreatureWorldBench Bench/Vozeru/Components/CreatureBench; do
        [ -x "$build/$program" ] || { echo "creatures-in-rounds: no program $build/$program" >&2; exit 2; }
    done
done

run() {
    echo "== round $1, $2 (load: $(cut -d ' ' -f 1-3 /proc/loadavg))"
    taskset -c "$core" "$2/Bench/Core/KarmaSimulator/CreatureWorldBench" \
        --benchmark_filter='BM_CreatureLayerOver' 2>/dev/null | grep '^BM_'
    taskset -c "$core" "$2/Bench/Vozeru/Components/CreatureBench" \
        --benchmark_filter='BM_CreatureWorldStep/5/(10|100)/' 2>/dev/null | grep '^BM_'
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
