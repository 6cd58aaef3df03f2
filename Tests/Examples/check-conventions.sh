#!/usr/bin/env bash
# The engine's command-line conventions as a user meets them, on the smallest content:
#   check-conventions.sh BUILD_FOLDER CONTENT_FOLDER
# --version prints the build; a number option given no number is refused, naming it, with exit 1;
# a start traces no debug lines unless WENDAX_TRACE_DEBUG asks for them; a run that writes nothing
# to the desktop leaves no desktop folder behind, and a run without errors leaves no error log of
# an earlier run.
set -uo pipefail

build=$(cd "$1" && pwd)
content=$(cd "$2" && pwd)
start="$(cd "$(dirname "$0")/../.." && pwd)/Scripts/start-content.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
fail() {
    echo "FAILED: $*"
    failed=1
}
run() {
    env -u DISPLAY -u WAYLAND_DISPLAY CI=1 HOME="$scratch" XDG_DATA_HOME="$scratch/data" \
        XDG_CONFIG_HOME="$scratch/config" timeout 120 "$start" "$build" "$content" "$@" 2>&1
}

version=$("$build/Engine/WendaxEngine" --version 2>&1)
[ $? -eq 0 ] && [[ "$version" == "Wendax Engine, Build: "* ]] || fail "--version printed: $version"

refused=$(run -luastack abc)
status=$?
[ "$status" -eq 1 ] || fail "-luastack abc ended with $status"
grep -qF -- '-luastack takes a whole number, not "abc"' <<<"$refused" || fail "-luastack abc said: $refused"

log="$scratch/data/Tarvolin/Home/WendaxErrorLog.txt"
mkdir -p "$(dirname "$log")"
echo "an error of an earlier run" >"$log"
quiet=$(run)
[ -e "$log" ] && fail "a run without errors left the error log of an earlier run: $(cat "$log")"
grep -qF "Quiet: started" <<<"$quiet" || fail "the content did not run: $quiet"
grep -qE '\[ (engine debug|debug engine) \]|Memory managed reservation' <<<"$quiet" &&
    fail "debug lines were traced unasked"
[ -e "$scratch/Desktop" ] && fail "the run made the desktop folder"

asked=$(WENDAX_TRACE_DEBUG=1 run)
grep -qE '\[ (engine debug|debug engine) \] Memory managed reservation for type' <<<"$asked" ||
    fail "WENDAX_TRACE_DEBUG=1 showed no pool reservations"

exit $failed
