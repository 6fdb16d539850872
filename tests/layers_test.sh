#!/usr/bin/env bash
# scripts/layers.sh passes on the tree as it is, and fails, naming the file,
# the line and the header, on a copy with one include planted against the map.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/layers.sh" "$root"

copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
cp -r "$root/src" "$root/docs" "$copy/"
sed -i '1a #include "app/mainform.h"' "$copy/src/stats/statfuncs.cpp"
if out=$("$root/scripts/layers.sh" "$copy"); then
    echo "layers_test: an include of the window in stats passed the check" >&2
    exit 1
fi
grep -q 'src/stats/statfuncs.cpp:2: stats includes "app/mainform.h" of app' <<<"$out" || {
    echo "layers_test: the planted include was not named: $out" >&2
    exit 1
}
echo "layers_test: the planted include was refused"
