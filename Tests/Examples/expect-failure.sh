#!/usr/bin/env bash
# Runs run-example.sh on a folder that must fail and checks that it fails for the reasons given:
#   expect-failure.sh BUILD_FOLDER EXAMPLE_FOLDER REASON...
# Succeeds only when the example test exits with 1 and its output holds every REASON (a line or
# part of one).
set -uo pipefail

output=$("$(dirname "$0")/run-example.sh" "$1" "$2" 2>&1)
status=$?
shift 2
failed=0
[ "$status" -eq 1 ] || failed=1
for reason in "$@"; do
    grep -qF -- "$reason" <<<"$output" || failed=1
done
if [ "$failed" -ne 0 ]; then
    printf '%s\n' "$output"
    echo "expected run-example.sh to fail with 1 and all of:"
    printf '  %s\n' "$@"
    echo "it ended with $status"
    exit 1
fi
printf 'failed as it should: %s\n' "$@"
