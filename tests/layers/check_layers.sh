#!/usr/bin/env bash
# Every dependency points down: a folder's code includes headers only of itself and of the
# folders below it. Prints each include that reaches up and fails when there is one.
set -euo pipefail
root="${1:?usage: check_layers.sh <source folder>}"

# folder -> the folders below it that it may include (its own folder is always allowed).
declare -A below=(
    [platform]=""
    [platformui]="platform"
    [lists]="platform"
    [components/codec]="platform"
    [components/store]="platform components/codec"
    [components/grid]="platform platformui"
    [matlib]="platform platformui lists components"
    [foundation]="platform platformui lists components matlib"
    [foundationui]="platform platformui lists components matlib foundation"
    [jobs]="platform platformui lists components matlib foundation"
    [jobsui]="platform platformui lists components matlib foundation foundationui jobs"
    [settings]="platform platformui lists components matlib foundation jobs"
    [laser]="platform platformui lists components matlib foundation jobs settings"
    [laserui]="platform platformui lists components matlib foundation foundationui jobs settings
               laser"
    [vectors]="platform platformui lists components matlib foundation jobs settings laser"
    [sheets]="platform platformui lists components matlib foundation foundationui jobs settings
              laser"
    # The application's logic: nothing with widgets below it either.
    [shellcore]="platform lists components/codec components/store matlib foundation jobs settings
                 laser vectors"
    [matrelay]="platform"
)

status=0
for folder in "${!below[@]}"; do
    [[ -d "$root/$folder" ]] || continue
    allowed=("$folder" ${below[$folder]})
    while IFS= read -r hit; do
        file="${hit%%:*}"
        rest="${hit#*:}"
        line="${rest%%:*}"
        target="$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]*)".*/\1/' <<<"${rest#*:}")"
        ok=0
        for a in "${allowed[@]}"; do
            [[ "$target" == "$a/"* ]] && ok=1
        done
        # Headers of the folder's own level without a folder prefix, and system headers.
        [[ "$target" != */* ]] && ok=1
        # Other folders of the source tree only; anything else is not ours to judge.
        top="${target%%/*}"
        [[ -d "$root/$top" ]] || ok=1
        if [[ $ok == 0 ]]; then
            echo "$file:$line: $folder includes $target, which lies above it" >&2
            status=1
        fi
    done < <(cd "$root" && grep -rnE --include='*.h' --include='*.cpp' \
                 '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$folder" || true)
done
exit $status
