#!/usr/bin/env bash
# Sets two sprock binaries (an older build kept aside and a newer one) beside each other and
# beside a peer, all three taking turns in every round on one core (CORE, default 2), so that a
# change of the machine's load falls on all of them. Prints each one's median processor time of
# the whole process, the newer over the older and the newer over the peer (median and range of
# the rounds).
#   Bench/Core/VM/Lua/compare-builds.sh OLD NEW [PEER] [runs]   (default lua5.4, 5)
# SCRIPTS names the folder of scripts under Bench/Core/VM/Lua (default scripts).
set -euo pipefail
old=$(realpath "${1:?usage: compare-builds.sh OLD NEW [PEER] [runs]}")
new=$(realpath "${2:?usage: compare-builds.sh OLD NEW [PEER] [runs]}")
read -ra peer <<<"${3:-lua5.4}"
runs=${4:-5}
cd "$(dirname "$0")/${SCRIPTS:-scripts}"
core=${CORE:-2}
measure() {
    python3 -c '
import os, sys
null = os.open(os.devnull, os.O_WRONLY)
quiet = [(os.POSIX_SPAWN_DUP2, null, 1), (os.POSIX_SPAWN_DUP2, null, 2)]
pid = os.posix_spawnp(sys.argv[1], sys.argv[1:], os.environ, file_actions=quiet)
_, _, usage = os.wait4(pid, 0)
print("%.3f" % (usage.ru_utime + usage.ru_stime))' taskset -c "$core" "$@"
}
stats() { sort -n | awk '{ v[NR] = $1 } END { printf "%s %s-%s", v[int((NR + 1) / 2)], v[1], v[NR] }'; }
printf '%-10s %7s %7s %7s %17s %17s\n' script old new peer "new/old (range)" "new/peer (range)"
for script in *.lua; do
    o=() n=() p=() no=() np=()
    for _ in $(seq "$runs"); do
        a=$(measure "$old" "$script")
        b=$(measure "$new" "$script")
        c=$(measure "${peer[@]}" "$script")
        o+=("$a") n+=("$b") p+=("$c")
        no+=("$(echo "$b $a" | awk '{ printf "%.2f", $1 / $2 }')")
        np+=("$(echo "$b $c" | awk '{ printf "%.2f", $1 / $2 }')")
    done
    printf '%-10s %7s %7s %7s %17s %17s\n' "$(basename "$script" .lua)" \
        "$(printf '%s\n' "${o[@]}" | stats | cut -d' ' -f1)" "$(printf '%s\n' "${n[@]}" | stats | cut -d' ' -f1)" \
        "$(printf '%s\n' "${p[@]}" | stats | cut -d' ' -f1)" "$(printf '%s\n' "${no[@]}" | stats)" \
        "$(printf '%s\n' "${np[@]}" | stats)"
done
