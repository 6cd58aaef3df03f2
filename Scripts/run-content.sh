#!/usr/bin/env bash
# Runs a folder of your own content with the engine:
#   Scripts/run-content.sh FOLDER [ENGINE OPTIONS...]
# Installs what is missing, builds the optimised program, the key tool and the sprock checker
# (nothing else), stages FOLDER (scripts and classes enciphered with the build's key, other files copied, files no
# longer in FOLDER removed) into build/release/Run/, and starts the engine there on
# Scripts/Boot/default.ssx of FOLDER (or the -init name). Offscreen when there is no display.
set -euo pipefail

usage() {
    echo "usage: Scripts/run-content.sh FOLDER [ENGINE OPTIONS...]"
    echo "  FOLDER holds Scripts/Boot/default.ssx and Agents/Governor/..., Agents/World/... class files;"
    echo "  engine options as in: build/release/Engine/WendaxEngine --help"
}
case "${1:-}" in
    -h | -help | --help)
        usage
        exit 0
        ;;
    "" | -*)
        usage >&2
        exit 2
        ;;
esac
if [ ! -d "$1" ]; then
    echo "run-content: $1 is not a folder" >&2
    exit 2
fi
folder=$(cd "$1" && pwd)
shift
repo=$(cd "$(dirname "$0")/.." && pwd)

"$repo/Scripts/install-packages.sh"
"$repo/Scripts/build.sh" release WendaxEngine wendax-keytool sprock
exec "$repo/Scripts/start-content.sh" "$repo/build/release" "$folder" "$@"
