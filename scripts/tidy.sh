#!/usr/bin/env bash
# clang-tidy (the checks in .clang-tidy) on the project's C++ sources.
#
#   scripts/tidy.sh --all [BUILD_DIR]    every built source of src/, tests/, bench/ (what CI runs)
#   scripts/tidy.sh [BUILD_DIR] [BASE]   the sources changed between BASE and HEAD
#                                        (default: the last commit's parent)
#
# BUILD_DIR holds compile_commands.json (default build/). Sources not in the
# build (the Windows-only files, the fuzz targets) are skipped.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
all=0
if [[ ${1:-} == --all ]]; then
    all=1
    shift
fi
build=${1:-$root/build}
base=${2:-HEAD~1}
cd "$root"
command -v clang-tidy >/dev/null || { echo "tidy: clang-tidy is not installed" >&2; exit 1; }
[[ -f $build/compile_commands.json ]] || { echo "tidy: no $build/compile_commands.json" >&2; exit 1; }

if ((all)); then
    what="every built source"
    list() { git ls-files -- 'src/*.cpp' 'tests/*.cpp' 'bench/*.cpp'; }
else
    git rev-parse -q --verify "$base^{commit}" >/dev/null || base=$(git rev-list --max-parents=0 HEAD)
    what="changed file(s) since $base"
    list() { git diff --name-only --diff-filter=d "$base" HEAD -- '*.cpp'; }
fi
mapfile -t files < <(list | while read -r f; do
    grep -q "\"file\": \"$root/$f\"" "$build/compile_commands.json" && echo "$f"; done)
if [[ ${#files[@]} -eq 0 ]]; then
    echo "tidy: no $what"
    exit 0
fi
echo "tidy: $what (${#files[@]} files)"
printf '%s\n' "${files[@]}" | xargs -P "$(nproc)" -n 4 clang-tidy -p "$build" --quiet
