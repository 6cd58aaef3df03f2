#!/usr/bin/env bash
# Runs fuzz targets of the sanitize build as CI runs them (each over a fresh copy of its seeds,
# for the seconds its CMakeLists.txt gives, under CI's sanitizer options) and prints how many
# inputs each reached: libFuzzer's executed units, their rate and the peak memory.
#   Scripts/fuzz-reach.sh [REGEX]          the targets whose names match (all by default)
#   JOBS=2 Scripts/fuzz-reach.sh ...       how many targets run at once (1 by default)
#   SECONDS_EACH=300 Scripts/fuzz-reach.sh ...
#                                          every target for that long instead, seeds-only ones
#                                          fuzzed too; a run's new inputs and findings stay in
#                                          build/sanitize/fuzz-reach/NAME
#   EXCEPT=REGEX Scripts/fuzz-reach.sh ... leaves out the targets whose names match
#   BUILD=DIR Scripts/fuzz-reach.sh ...    the targets of another sanitize build (an older commit's,
#                                          to compare in turns)
# Each run's whole output is kept in build/sanitize/fuzz-reach/NAME.log. On a busy machine a target
# gets less than its seconds of processor time: the processor seconds each run took stand beside its
# inputs.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD:-build/sanitize}
out=$build/fuzz-reach
mkdir -p "$out"
out=$(realpath "$out")
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

run_one() {
    local name=$1 command=$2 seconds_each=$3 out=$4
    local -a args
    mapfile -t args < <(jq -r '.[]' <<<"$command")
    if [ -n "$seconds_each" ]; then
        for i in "${!args[@]}"; do
            case "${args[$i]}" in
                -DSECONDS=*) args[i]=-DSECONDS=$seconds_each ;;
                -DSEEDS_ONLY=*) args[i]=-DSEEDS_ONLY= ;;
                -DCORPUS=*) args[i]=-DCORPUS=$out/$name ;;
            esac
        done
    fi
    local status=passed
    /usr/bin/time -o "$out/$name.time" -f '%U %S' "${args[@]}" >"$out/$name.log" 2>&1 || status=FAILED
    local cpu
    cpu=$(awk 'END { printf "%.1f", $1 + $2 }' "$out/$name.time")
    local units rate rss seconds
    units=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/$name.log" | tail -1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$out/$name.log" | tail -1)
    rss=$(sed -n 's/^stat::peak_rss_mb: *//p' "$out/$name.log" | tail -1)
    seconds=$(printf '%s\n' "${args[@]}" | sed -n 's/^-DSECONDS=//p')
    if printf '%s\n' "${args[@]}" | grep -qx -- '-DSEEDS_ONLY=ON\|-DSEEDS_ONLY=TRUE\|-DSEEDS_ONLY=1'; then
        seconds="seeds"
    fi
    printf '%-28s %7s %10s %8s %6s %6s  %s\n' "$name" "$seconds" "${units:--}" "${rate:--}" "$cpu" "${rss:--}" \
        "$status"
}
export -f run_one

printf '%-28s %7s %10s %8s %6s %6s  %s\n' target seconds inputs exec/s cpu_s rss_mb result
ctest --test-dir "$build" -L fuzz -R "${1:-.}" ${EXCEPT:+-E "$EXCEPT"} --show-only=json-v1 |
    jq -c '.tests[] | [.name, (.command | tojson)]' |
    while read -r entry; do
        jq -r '.[0], .[1]' <<<"$entry" | tr '\n' '\0'
        printf '%s\0%s\0' "${SECONDS_EACH:-}" "$out"
    done |
    xargs -0 -n 4 -P "${JOBS:-1}" bash -c 'run_one "$@"' _
