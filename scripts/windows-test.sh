#!/usr/bin/env bash
# Runs the tests of the Windows build under Wine (called by scripts/windows.sh --test).
#
#   scripts/windows-test.sh [BUILD_WIN_DIR]
#
# 1. Every test of the build through CTest (the engine, the workbook files, the
#    command-line tool, the window and dialogs on Qt's offscreen platform, and the
#    Excel link against its stand-in). CTest runs each test program under Wine by the
#    build's emulator (scripts/wine-run.sh): a private prefix in the build folder,
#    WINEDEBUG=-all. The tests of the Calc link and of LibreOffice round trips are
#    not part of the Windows build.
# 2. The decimal separator of the Windows regional settings: with sDecimal="," in
#    HKCU\Control Panel\International, the window's alpha field shows 0,05.
# 3. The version in the registry: a closed window leaves HKCU\Software\Velmor
#    Research\Rankora\version = 2014.1, as `wine reg query` sees it.
# 4. rankora-cli.exe gives the same JSON, byte for byte, as the Linux build's
#    rankora-cli for the bundled example and a generated 200 x 30 table (when a Linux
#    build is at hand: $RANKORA_BUILD_DIR or build/).
# 5. rankora-cli.exe leaves the console's output code page as it found it (850 set
#    before it in a console of its own, a pseudo-terminal made by script(1)).
# 6. Both executables carry an application manifest (asInvoker, the supported
#    Windows versions, long paths, the UTF-8 code page) and a version resource with
#    the copyright, as their resource tables hold them.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-${RANKORA_WIN_BUILD_DIR:-$root/build-win}}
linux_build=${RANKORA_BUILD_DIR:-$root/build}
[[ -f $build/CMakeCache.txt ]] || { echo "windows-test: no Windows build in $build (run scripts/windows.sh)" >&2; exit 2; }
build=$(cd "$build" && pwd)

# The build's own way of running a program under Wine.
IFS=';' read -r -a run <<<"$(sed -n 's/^CMAKE_CROSSCOMPILING_EMULATOR:[A-Z]*=//p' "$build/CMakeCache.txt")"
[[ ${#run[@]} -gt 0 ]] || { echo "windows-test: $build has no emulator set" >&2; exit 2; }
reg() { "${run[@]}" reg "$@"; }

status=0
fail() {
    echo "windows-test: FAILED: $*" >&2
    status=1
}
started=$SECONDS

echo "windows-test: the test programs under Wine"
# Wine's server now and then drops a program's connection as it starts ("wine
# client error:0: recvmsg: Connection reset by peer"), failing a test that
# never ran. A test is tried a second time; one that fails twice fails.
ctest --test-dir "$build" --output-on-failure -j 2 -LE 'calc|office' --repeat until-pass:2 || fail "ctest"

echo "windows-test: the decimal separator of the regional settings"
key='HKCU\Control Panel\International'
previous=$(reg query "$key" /v sDecimal 2>/dev/null | tr -d '\r' | sed -n 's/.*sDecimal[[:space:]]*REG_SZ[[:space:]]*//p')
reg add "$key" /v sDecimal /t REG_SZ /d , /f >/dev/null
if ! (cd "$build/tests/app" && LC_ALL=C.UTF-8 QT_QPA_PLATFORM=offscreen RANKORA_EXPECT_ALPHA=0,05 \
    "${run[@]}" ./mainform_tests.exe alphaFollowsSystemLocale >"$build/decimal.log" 2>&1); then
    cat "$build/decimal.log" >&2
    fail "the alpha field does not follow sDecimal"
fi
# As it was: the locale's own separator, or the user's setting.
if [[ -n $previous ]]; then
    reg add "$key" /v sDecimal /t REG_SZ /d "$previous" /f >/dev/null
else
    reg delete "$key" /v sDecimal /f >/dev/null 2>&1 || true
fi

echo "windows-test: the version in the registry"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
reg delete 'HKCU\Software\Velmor Research' /f >/dev/null 2>&1 || true
(cd "$build/tests/app" && QT_QPA_PLATFORM=offscreen "${run[@]}" ./mainform_tests.exe everyCloseStoresTheVersion >"$build/registry.log" 2>&1) ||
    { cat "$build/registry.log" >&2; fail "the window's close did not run"; }
query=$(reg query 'HKCU\Software\Velmor Research\Rankora' /v version 2>&1 | tr -d '\r')
echo "$query" | grep -q "version[[:space:]]*REG_SZ[[:space:]]*$version\$" ||
    fail "HKCU\\Software\\Velmor Research\\Rankora\\version is not $version: $query"

echo "windows-test: rankora-cli.exe against the Linux build"
linux_cli=$linux_build/src/cli/rankora-cli
if [[ -x $linux_cli ]]; then
    work=$(mktemp -d)
    python3 - "$work/table-200x30.csv" <<'EOF'
# A deterministic 200 x 30 table with ties and decimals.
import random, sys
rng = random.Random(20141)
with open(sys.argv[1], "w", newline="") as f:
    f.write("id," + ",".join(f"b{c + 1}" for c in range(30)) + "\r\n")
    for r in range(200):
        f.write(f"g{r + 1}," + ",".join(str(rng.randint(0, 40) / 4) for _ in range(30)) + "\r\n")
EOF
    for table in "$root/examples/methods.csv" "$work/table-200x30.csv"; do
        for args in "--alpha 0.05 --sort" "--format report --alpha 0.05"; do
            # shellcheck disable=SC2086
            "$linux_cli" "$table" $args | sed 's/test date:[0-9-]*/test date:-/' >"$work/linux.out"
            # shellcheck disable=SC2086
            "${run[@]}" "$build/src/cli/rankora-cli.exe" "$table" $args | sed 's/test date:[0-9-]*/test date:-/' >"$work/windows.out"
            if cmp -s "$work/linux.out" "$work/windows.out"; then
                echo "windows-test:   same output: $(basename "$table") $args ($(wc -c <"$work/linux.out") bytes)"
            else
                fail "rankora-cli.exe differs from the Linux build for $(basename "$table") $args"
                diff "$work/linux.out" "$work/windows.out" | head -n 10 >&2 || true
            fi
        done
    done
    rm -rf "$work"
else
    echo "windows-test: no Linux build at $linux_build (scripts/test.sh makes one): the same-output check is skipped"
fi

echo "windows-test: the console's code page around rankora-cli.exe"
probe=$build/tests/cli/console-codepage.exe
if [[ -f $probe ]]; then
    win() { printf 'Z:%s' "${1//\//\\}"; }
    line="$(win "$probe") 850 & $(win "$build/src/cli/rankora-cli.exe") $(win "$root/examples/methods.csv") >NUL & $(win "$probe")"
    # A console needs a terminal: script(1) gives one; its control sequences go.
    pages=$(script -qec "$(printf '%q ' "${run[@]}" cmd /c "$line")" /dev/null </dev/null |
        sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g' | tr -d '\r' | grep -E '^[0-9]+$' | tr '\n' ' ')
    [[ $pages == "850 850 " ]] ||
        fail "the console's code page around rankora-cli.exe was '$pages', not '850 850 '"
else
    fail "no $probe"
fi

echo "windows-test: the executables' manifests and version resources"
for exe in "$build/src/app/rankora.exe" "$build/src/cli/rankora-cli.exe"; do
    [[ -f $exe ]] || continue
    python3 "$root/cmake/windows/peresources.py" "$exe" >"$build/resources.log" 2>&1 ||
        { cat "$build/resources.log" >&2; fail "the resources of $(basename "$exe")"; }
    sed 's/^/windows-test:   /' "$build/resources.log"
done

echo "windows-test: done in $((SECONDS - started)) s"
exit $status
