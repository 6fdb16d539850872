#!/usr/bin/env bash
# Runs a program of the Windows build under Debian's Wine, in a private prefix
# and quietly. The build uses it for the tools it runs (the icon), CTest for
# the tests (it is the build's CMAKE_CROSSCOMPILING_EMULATOR), and the Windows
# scripts for everything else.
#
#   wine-run.sh [--prefix WINEPREFIX] [--path DIR]... [--plugins DIR] [--] PROGRAM [ARGS...]
#
# --path puts a folder (a Linux path) on the Windows search path for DLLs
# (the Windows Qt's bin/), --plugins sets QT_PLUGIN_PATH. The prefix is
# created on first use, once even when several runs start together, with
# Wine's Mono and Gecko installers switched off. The exit status is the
# program's.
set -euo pipefail

prefix=${WINEPREFIX:-$HOME/.cache/rankora-win/wineprefix}
paths=()
plugins=
while [[ $# -gt 0 ]]; do
    case $1 in
        --prefix) prefix=$2; shift 2 ;;
        --path) paths+=("$2"); shift 2 ;;
        --plugins) plugins=$2; shift 2 ;;
        --) shift; break ;;
        *) break ;;
    esac
done
[[ $# -ge 1 ]] || { echo "usage: $0 [--prefix DIR] [--path DIR]... [--plugins DIR] PROGRAM [ARGS...]" >&2; exit 2; }

prefix=$(realpath -m "$prefix")  # Wine takes an absolute path only

# Linux paths are reached through Wine's drive Z:.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

export WINEPREFIX=$prefix
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
if ((${#paths[@]})); then
    joined=
    for p in "${paths[@]}"; do joined+="${joined:+;}$(windows_path "$p")"; done
    export WINEPATH="$joined${WINEPATH:+;$WINEPATH}"
fi
[[ -n $plugins ]] && export QT_PLUGIN_PATH=$(windows_path "$plugins")
# Qt's offscreen platform (the tests) has no fonts on Windows unless given
# some: Debian's DejaVu, as on Linux.
fonts=/usr/share/fonts/truetype/dejavu
if [[ -z ${QT_QPA_FONTDIR:-} && -d $fonts ]]; then export QT_QPA_FONTDIR=$(windows_path "$fonts"); fi
# Qt's messages and QtTest's results go to the debugger instead of the
# standard streams when there is no console window, as under Wine: not here.
export QT_FORCE_STDERR_LOGGING=1
# Wine keeps the QT_ variables of Linux away from Windows programs and hands
# them WINEQT_... under the QT_ name instead (QT_QPA_PLATFORM=offscreen for the
# tests, QT_PLUGIN_PATH).
while IFS='=' read -r name _; do
    [[ $name == QT_* ]] && export "WINE$name=${!name}"
done < <(env)

wine=$(command -v wine || command -v wine64 || true)
[[ -n $wine ]] || { echo "$0: Wine is not installed (apt-get install wine wine64)" >&2; exit 2; }

if [[ ! -f $prefix/system.reg ]]; then
    mkdir -p "$(dirname "$prefix")"
    (
        flock 9
        if [[ ! -f $prefix/system.reg ]]; then
            echo "wine-run: creating the Wine prefix $prefix" >&2
            "$wine" wineboot --init >/dev/null 2>&1 || true
            wineserver_bin=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
            "$wineserver_bin" -w 2>/dev/null || true
        fi
    ) 9>"$prefix.lock"
fi

exec "$wine" "$@"
