#!/usr/bin/env bash
# How a creature benchmark's processor time divides between ODE's own calls and the physics
# layer's work around them (contact pairs and callbacks, drive rows, the step's walks over bodies
# and joints, the simulator's callback round), from a sampled profile of one benchmark on one core.
#   [CORE=5] [DURATION=8] Bench/Core/KarmaSimulator/physics-share.sh PROGRAM FILTER
# e.g. physics-share.sh build/release/Bench/Core/KarmaSimulator/CreatureWorldBench \
#          'BM_CreatureWorldStep<LayerWorld>/100'
#      physics-share.sh build/release/Bench/Vozeru/Components/CreatureBench 'BM_CreatureWorldStep/5/100/'
# Prints the shares of the samples: ODE, the physics layer, the visuals' placements, the rest
# (brains, scripts, the benchmark), and the setting up (qhull, the loader, the kernel), and the
# physics layer's time over ODE's: (ODE + layer) / ODE.
set -euo pipefail
core=${CORE:-5}
seconds=${DURATION:-8}
(($# == 2)) || { echo "usage: physics-share.sh PROGRAM FILTER" >&2; exit 2; }
data=$(mktemp /tmp/physics-share.XXXXXX)
trap 'rm -f "$data"' EXIT
echo "load: $(cut -d ' ' -f 1-3 /proc/loadavg)"
taskset -c "$core" perf record -q -F 1999 -o "$data" "$1" --benchmark_filter="$2" \
    --benchmark_min_time="$seconds" 2>/dev/null | grep '^BM_'
perf report -i "$data" --no-children --sort dso,sym --field-separator=, 2>/dev/null | grep -v '^#' |
    awk -F, '
    NF >= 3 {
        share = $1; sub(/%/, "", share); dso = $2; sym = $3
        gsub(/^ +| +$/, "", dso); sub(/^\[[.k]\] /, "", sym)
        if (dso ~ /^libode/) ode += share
        else if (dso ~ /qhull|^ld-linux|kernel/) setup += share
        else if (sym ~ /^(RWVisual::|Karma::LocationCallback|Karma::RelativeConnector)/) visuals += share
        else if (sym ~ /^(Physics::|KarmaSimulator|Body::|Connector::|Cardan::|Hinge::|Locatable::|Geometry::|ContactObject|PhysicsObject|dGeom|dBody|dJoint|dWorld|dSpace)/ ||
                 sym ~ /Function_handler<void \(\), Body::/ || sym ~ /^\(anonymous namespace\)::Turn/ ||
                 sym ~ /^TurnFrame/ || dso ~ /^libm/)
            layer += share
        else rest += share
    }
    END {
        printf "ODE %.1f%%, physics layer %.1f%%, visuals %.1f%%, rest %.1f%%, setting up %.1f%%\n",
            ode, layer, visuals, rest, setup
        if (ode > 0) printf "(ODE + layer) / ODE: %.3f\n", (ode + layer) / ode
    }'
