#!/usr/bin/env bash
# Runs the LibreOffice Calc link tests against a real headless office.
#
#   scripts/office-test.sh BUILD_DIR                 runs `ctest -L calc` in BUILD_DIR
#   scripts/office-test.sh BUILD_DIR -- CMD [ARGS]   runs CMD instead (a benchmark, say)
#
# Starts a headless LibreOffice with a temporary profile of its own, listening
# on a pipe whose name is unique to this run (a second office started on a
# pipe name in use would silently listen on nothing), waits until it answers,
# runs the tests with RANKORA_CALC_CONNECT set to that pipe, and ends the
# office by its process group afterwards, also when the tests fail or the
# script is interrupted. The exit status is that of the tests.
set -euo pipefail

usage() {
    echo "usage: $0 BUILD_DIR [-- COMMAND [ARGS...]]" >&2
    exit 2
}
[[ $# -ge 1 ]] || usage
build_dir=$1
shift
command=()
if [[ $# -gt 0 ]]; then
    [[ $1 == "--" ]] || usage
    shift
    [[ $# -gt 0 ]] || usage
    command=("$@")
fi
[[ -d $build_dir ]] || { echo "$0: no build directory $build_dir" >&2; exit 2; }

soffice=${SOFFICE:-soffice}
command -v "$soffice" >/dev/null || { echo "$0: $soffice not found (install libreoffice-calc-nogui)" >&2; exit 2; }
# Debian's Python with the UNO bridge (python3-uno), whatever python3 the PATH gives.
python=/usr/bin/python3
"$python" -c 'import uno' 2>/dev/null || { echo "$0: $python cannot import uno (install python3-uno)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/rankora-office.XXXXXX")
pipe="rankora_test_$$_${RANDOM}${RANDOM}"
connection="pipe,name=$pipe;urp;"
office_pid=

mkdir -p "$work/profile/user"
cat >"$work/profile/user/registrymodifications.xcu" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="UseLocking" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="FirstRun" oor:op="fuse"><value>false</value></prop></item>
</oor:items>
EOF

# Asks the office over the pipe; $1 is "probe" (does it answer?) or
# "terminate" (end it cleanly).
office_call() {
    "$python" - "$connection" "$1" <<'EOF' 2>/dev/null
import sys
import uno
connection, action = sys.argv[1], sys.argv[2]
local = uno.getComponentContext()
resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
ctx = resolver.resolve("uno:" + connection + "StarOffice.ComponentContext")
desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
if action == "terminate":
    try:
        desktop.terminate()
    except Exception:
        pass  # the bridge goes down with the office
EOF
}

stop_office() {
    if [[ -n $office_pid ]] && kill -0 "$office_pid" 2>/dev/null; then
        office_call terminate || true
        for _ in $(seq 1 20); do
            kill -0 "$office_pid" 2>/dev/null || break
            sleep 0.25
        done
        # Whatever is left of the office's process group.
        kill -TERM -- "-$office_pid" 2>/dev/null || true
        sleep 0.5
        kill -KILL -- "-$office_pid" 2>/dev/null || true
        wait "$office_pid" 2>/dev/null || true
    fi
    office_pid=
    rm -rf "$work"
}
trap stop_office EXIT
trap 'exit 130' INT TERM

# setsid: the office gets a process group of its own, ended as a whole.
setsid "$soffice" --headless --invisible --nologo --norestore --nodefault --nolockcheck \
    "-env:UserInstallation=file://$work/profile" "--accept=$connection" \
    >"$work/office.log" 2>&1 &
office_pid=$!

echo "Starting a headless LibreOffice on $connection ..."
started=$SECONDS
until office_call probe; do
    if ! kill -0 "$office_pid" 2>/dev/null; then
        echo "$0: the office ended before it answered:" >&2
        cat "$work/office.log" >&2
        exit 1
    fi
    if ((SECONDS - started > 90)); then
        echo "$0: the office did not answer within 90 s" >&2
        exit 1
    fi
    sleep 0.5
done
echo "The office answers after $((SECONDS - started)) s."

export RANKORA_CALC_CONNECT=$connection
status=0
if [[ ${#command[@]} -gt 0 ]]; then
    "${command[@]}" || status=$?
else
    ctest --test-dir "$build_dir" -L calc --output-on-failure || status=$?
fi
exit "$status"
