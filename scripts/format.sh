#!/usr/bin/env bash
# clang-format (.clang-format) over every C++ file in the repository.
#
#   scripts/format.sh           formats the files in place
#   scripts/format.sh --check   changes nothing; fails and names the files that drift
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
command -v clang-format >/dev/null || { echo "format: clang-format is not installed" >&2; exit 1; }
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [[ ${1:-} == --check ]]; then
    clang-format --dry-run -Werror "${files[@]}"
else
    clang-format -i "${files[@]}"
fi
