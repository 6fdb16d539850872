#!/usr/bin/env bash
# Builds Rankora (installing what it needs) and starts the window.
# Without a display, run it as:  xvfb-run -a scripts/run.sh
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${RANKORA_BUILD_DIR:-$root/build}
"$root/scripts/setup.sh"

if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} && -z ${QT_QPA_PLATFORM:-} ]]; then
    echo "run: no display. Start the window under a virtual one with:  xvfb-run -a $0" >&2
    echo "run: meanwhile, the command-line tool on the bundled example:" >&2
    exec "$build/src/cli/rankora-cli" "$root/examples/methods.csv" --alpha 0.05 --sort --format report
fi
exec "$build/src/app/rankora" "$@"
