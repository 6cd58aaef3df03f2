#!/usr/bin/env bash
# Runs run-example.sh on a folder that must fail and checks that it fails for the reason given:
#   expect-failure.sh BUILD_FOLDER EXAMPLE_FOLDER REASON
# Succeeds only when the example test exits with 1 and its output holds REASON.
set -uo pipefail

output=$("$(dirname "$0")/run-example.sh" "$1" "$2" 2>&1)
status=$?
if [ "$status" -ne 1 ] || ! grep -qF -- "$3" <<<"$output"; then
    printf '%s\n' "$output"
    echo "expected run-example.sh to fail with 1 and \"$3\", it ended with $status"
    exit 1
fi
echo "failed as it should: $3"
