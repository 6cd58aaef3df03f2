#!/usr/bin/env bash
# Builds the reference tool and rewrites Docs/script-reference.md from the functions the
# libraries register and the descriptions in Docs/ScriptReference/functions.txt. It names every
# function that has no description yet (add a line for each) and every description left over.
set -euo pipefail
cd "$(dirname "$0")/.."

Scripts/build.sh release wendax-script-reference >/dev/null
build/release/Tools/ScriptReference/wendax-script-reference Docs 2>&1 | grep -v '^\[ engine '
