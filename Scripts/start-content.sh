#!/usr/bin/env bash
# Stages a content folder with a build's key and starts that build's engine on it; the second
# half of run-content.sh, which the example tests run on each build as it is.
#   Scripts/start-content.sh BUILD_FOLDER CONTENT_FOLDER [ENGINE OPTIONS...]
# The engine runs in BUILD_FOLDER/Run/<name>-<number>, a folder of its own for each content
# folder, which holds the staged content, the build's private key and a link to the program.
set -euo pipefail

if [ $# -lt 2 ] || [ ! -d "$1" ] || [ ! -d "$2" ]; then
    echo "usage: Scripts/start-content.sh BUILD_FOLDER CONTENT_FOLDER [ENGINE OPTIONS...]" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
folder=$(cd "$2" && pwd)
shift 2

if [ ! -d "$folder/Scripts/Boot" ]; then
    echo "start-content: $folder has no Scripts/Boot folder; the engine starts with" \
        "Scripts/Boot/default.ssx (or Scripts/Boot/NAME.ssx with -init NAME)" >&2
    exit 2
fi

number=$(printf '%s' "$folder" | cksum | cut -d ' ' -f 1)
run="$build/Run/$(basename "$folder")-$number"
# Two runs of one folder at once (two terminals, or tests started side by side) stage into the
# same place: each stages in turn, holding a lock beside the folder, and lets go before starting.
mkdir -p "$build/Run"
exec {stage_lock}>"$run.lock"
flock "$stage_lock"
"$build/Tools/KeyTool/wendax-keytool" stage --key "$build/Keys/yt.eoo.pub" "$folder" "$run"
cp -f "$build/Keys/yt.eoo" "$run/yt.eoo"

# The engine's own images, fonts and models (everything the build staged beside the program but
# its scripts and classes) back the folder's: the splash, the widgets' font and UI images, the
# textures and shadows of visuals (the images under Agents/ too, such as the default texture
# Agents/World/Target/Plaster.png, but not the default content's classes and genomes). A file of the same name in FOLDER is used in its place. The
# list of what was copied lets a later run remove what the build no longer has.
engine="$build/Engine"
copied="$run/.wendax-engine-files"
declare -A current=()
# Shell tests only, no program per file: a start with nothing changed must be quick. A copy keeps
# its file's time (cp -p), so a file is copied again only when the build made a newer one.
while IFS= read -r -d '' file; do
    name=${file#"$engine"/}
    [ -e "$folder/$name" ] && continue
    current[$name]=1
    target="$run/$name"
    if [ ! -f "$target" ] || [ "$file" -nt "$target" ] || [ "$target" -nt "$file" ]; then
        [ -d "${target%/*}" ] || mkdir -p "${target%/*}"
        cp -fp "$file" "$target"
    fi
done < <(find "$engine" \( -path "$engine/Scripts" -o -name '.*' \) -prune \
    -o -type f ! -path "$engine/WendaxEngine" ! -path "$engine/yt.eoo" \
    \( ! -path "$engine/Agents/*" -o -name '*.png' -o -name '*.bmp' \) -print0)
if [ -f "$copied" ]; then
    while IFS= read -r name; do
        if [ -n "$name" ] && [ -z "${current[$name]:-}" ] && [ ! -e "$folder/$name" ]; then
            rm -f "$run/$name"
        fi
    done <"$copied"
fi
printf '%s\n' "${!current[@]}" | sort >"$copied"
# The program runs from the staged folder, which is its ROOT; a hard link keeps that folder its own.
ln -f "$build/Engine/WendaxEngine" "$run/WendaxEngine" 2>/dev/null || cp -f "$build/Engine/WendaxEngine" "$run/WendaxEngine"
exec {stage_lock}>&-

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    export SDL_VIDEODRIVER=offscreen
fi
cd "$run"
exec ./WendaxEngine "$@"
