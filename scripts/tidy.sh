#!/usr/bin/env bash
# clang-tidy (the checks in .clang-tidy) on the C++ sources a change touches.
#
#   scripts/tidy.sh [BUILD_DIR] [BASE]
#
# BUILD_DIR holds compile_commands.json (default build/). The files are those
# changed between BASE and HEAD (default: the last commit's parent); sources
# not in the build (the Windows-only files, the fuzz targets) are skipped.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build}
base=${2:-HEAD~1}
cd "$root"
command -v clang-tidy >/dev/null || { echo "tidy: clang-tidy is not installed" >&2; exit 1; }
[[ -f $build/compile_commands.json ]] || { echo "tidy: no $build/compile_commands.json" >&2; exit 1; }
git rev-parse -q --verify "$base^{commit}" >/dev/null || base=$(git rev-list --max-parents=0 HEAD)

mapfile -t files < <(git diff --name-only --diff-filter=d "$base" HEAD -- '*.cpp' |
    while read -r f; do grep -q "\"file\": \"$root/$f\"" "$build/compile_commands.json" && echo "$f"; done)
if [[ ${#files[@]} -eq 0 ]]; then
    echo "tidy: no built C++ source changed since $base"
    exit 0
fi
echo "tidy: ${#files[@]} changed file(s) since $base"
printf '%s\n' "${files[@]}" | xargs -P "$(nproc)" -n 4 clang-tidy -p "$build" --quiet
