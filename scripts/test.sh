#!/usr/bin/env bash
# Builds Rankora (installing what it needs) and runs every test: the unit,
# command-line and window tests (the window on Qt's offscreen platform), then
# the tests of the LibreOffice Calc link against a private headless office.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${RANKORA_BUILD_DIR:-$root/build}
"$root/scripts/setup.sh"

export QT_QPA_PLATFORM=offscreen
status=0
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" -LE calc || status=1
if grep -q '^RANKORA_WITH_CALC:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
    "$root/scripts/office-test.sh" "$build" || status=1
fi
exit $status
