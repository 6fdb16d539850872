#!/usr/bin/env bash
# Makes the Windows installer and zip with CPack (called by scripts/windows.sh --package),
# and with --test tries the installer under Wine as a user would.
#
#   scripts/windows-package.sh [BUILD_WIN_DIR] [--test]
#
# Gives BUILD_WIN_DIR/Rankora-<version>-win64-setup.exe and Rankora-<version>-win64.zip.
# The test, in a Wine prefix of its own made afresh:
#   for the current user and for all users:
#   - a silent install (/S), then the installed rankora-cli.exe on the installed example,
#     also writing a report with its diagram into a new workbook,
#   - the Start-menu entry, "Open with Rankora" for .xlsx/.ods/.csv and the entry under
#     installed programs in the registry, with the program's page and its help,
#   - a silent uninstall that leaves nothing of the program behind: its folder, shortcut
#     and registry entries go; the user's settings stay (current user), or go when asked
#     with /REMOVESETTINGS (all users);
#   and the zip holds the same program folder.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${RANKORA_WIN_BUILD_DIR:-$root/build-win}
do_test=0
for arg in "$@"; do
    case $arg in
        --test) do_test=1 ;;
        *) build=$arg ;;
    esac
done
[[ -f $build/CPackConfig.cmake ]] || { echo "windows-package: no Windows build in $build (run scripts/windows.sh)" >&2; exit 2; }
build=$(cd "$build" && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
setup=$build/Rankora-$version-win64-setup.exe
zip=$build/Rankora-$version-win64.zip

started=$SECONDS
(cd "$build" && cpack -G "NSIS;ZIP" >"$build/cpack.log" 2>&1) || { tail -n 30 "$build/cpack.log" >&2; echo "windows-package: cpack failed (log: $build/cpack.log)" >&2; exit 1; }
[[ -f $setup && -f $zip ]] || { echo "windows-package: cpack made no $setup or $zip" >&2; exit 1; }
echo "windows-package: $(basename "$setup") $(du -k "$setup" | cut -f1) KiB, $(basename "$zip") $(du -k "$zip" | cut -f1) KiB, in $((SECONDS - started)) s"
# What a user downloads and what lands on the disk, each kept below its budget
# (the DLLs' debug information alone would take both above it).
setup_budget_kib=$((12 * 1024))
installed_budget_kib=$((45 * 1024))
setup_kib=$(( ($(stat -c %s "$setup") + 1023) / 1024 ))
((setup_kib <= setup_budget_kib)) ||
    { echo "windows-package: the installer is $setup_kib KiB, above its $setup_budget_kib KiB" >&2; exit 1; }
((do_test)) || exit 0

# --- the installer under Wine ----------------------------------------------------

prefix=$build/wineprefix-install
rm -rf "$prefix"
wine_run=("$root/scripts/wine-run.sh" --prefix "$prefix")
wait_wine() { WINEPREFIX=$prefix wineserver -w; }
status=0
fail() {
    echo "windows-package: FAILED: $*" >&2
    status=1
}
has_key() { "${wine_run[@]}" reg query "$1" ${2:+/v "$2"} >/dev/null 2>&1; }

"${wine_run[@]}" cmd /c ver >/dev/null 2>&1 || true  # makes the prefix
user_dir=$(find "$prefix/drive_c/users" -mindepth 1 -maxdepth 1 -type d ! -name Public | head -n 1)

try_mode() {
    local mode=$1 hive dir start_menu
    if [[ $mode == CurrentUser ]]; then
        hive=HKCU
        dir=$user_dir/AppData/Local/Programs/Rankora
        start_menu=$user_dir/AppData/Roaming/Microsoft/Windows/Start\ Menu/Programs
    else
        hive=HKLM
        dir=$prefix/drive_c/Program\ Files/Rankora
        start_menu=$prefix/drive_c/ProgramData/Microsoft/Windows/Start\ Menu/Programs
    fi
    echo "windows-package: silent install for $mode"
    "${wine_run[@]}" "$setup" /S "/$mode"
    wait_wine
    for f in rankora.exe rankora-cli.exe rankora-cli-pictures.dll Uninstall.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll \
        platforms/qwindows.dll styles/qwindowsvistastyle.dll examples/methods.csv; do
        [[ -f $dir/$f ]] || fail "$mode: $f is not in $dir"
    done
    [[ -f $start_menu/Rankora.lnk ]] || fail "$mode: no Start-menu entry in $start_menu"
    local windir
    windir=$(WINEPREFIX=$prefix winepath -w "$dir" 2>/dev/null)
    local out
    out=$("${wine_run[@]}" "$windir\\rankora-cli.exe" "$windir\\examples\\methods.csv" --alpha 0.05 --sort) ||
        fail "$mode: the installed rankora-cli.exe failed"
    grep -q '"t2"' <<<"$out" || fail "$mode: the installed rankora-cli.exe printed no result: $out"
    # The diagram beside a report: the picture module and Qt's platform
    # plugin are found in the installed folder.
    local book=$prefix/drive_c/report-$mode.xlsx
    rm -f "$book"
    "${wine_run[@]}" "$windir\\rankora-cli.exe" "$windir\\examples\\methods.csv" --output "C:\\report-$mode.xlsx" \
        --diagram >/dev/null || fail "$mode: the installed rankora-cli.exe could not place the diagram"
    python3 -c 'import sys, zipfile; sys.exit("xl/media/image1.png" not in zipfile.ZipFile(sys.argv[1]).namelist())' \
        "$book" 2>/dev/null ||
        fail "$mode: the report the installed rankora-cli.exe wrote holds no diagram"
    rm -f "$book"
    for ext in .xlsx .ods .csv; do
        has_key "$hive\\Software\\Classes\\$ext\\OpenWithProgids" Rankora.Table || fail "$mode: no Open with Rankora for $ext"
    done
    "${wine_run[@]}" reg query "$hive\\Software\\Classes\\Rankora.Table\\shell\\open\\command" 2>/dev/null | grep -qi 'rankora.exe" "%1"' ||
        fail "$mode: the open command of Rankora.Table is missing"
    local entry="$hive\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Rankora" value
    has_key "$entry" DisplayVersion || fail "$mode: no entry under installed programs"
    local installed_kib
    installed_kib=$(du -sk "$dir" | cut -f1)
    echo "windows-package:   installed: $installed_kib KiB in $(find "$dir" -type f | wc -l) files"
    ((installed_kib <= installed_budget_kib)) ||
        fail "$mode: the installed program takes $installed_kib KiB, above its $installed_budget_kib KiB"
    # Its links: the program's page, and the help installed with it.
    value=$("${wine_run[@]}" reg query "$entry" /v URLInfoAbout 2>/dev/null | tr -d '\r')
    grep -q 'URLInfoAbout[[:space:]]*REG_SZ[[:space:]]*https://' <<<"$value" || fail "$mode: no URLInfoAbout: $value"
    value=$("${wine_run[@]}" reg query "$entry" /v HelpLink 2>/dev/null | tr -d '\r' | sed -n 's/.*HelpLink[[:space:]]*REG_SZ[[:space:]]*//p')
    [[ -n $value && -f $(WINEPREFIX=$prefix winepath -u "$value" 2>/dev/null) ]] ||
        fail "$mode: the HelpLink '$value' names no installed file"

    # The user's settings, as the program keeps them.
    "${wine_run[@]}" reg add 'HKCU\Software\Velmor Research\Rankora' /v version /t REG_SZ /d "$version" /f >/dev/null
    local options=(/S "/$mode")
    [[ $mode == AllUsers ]] && options+=(/REMOVESETTINGS)
    echo "windows-package: silent uninstall ${options[*]}"
    "${wine_run[@]}" "$windir\\Uninstall.exe" "${options[@]}"
    wait_wine
    [[ ! -e $dir ]] || fail "$mode: $dir is left: $(find "$dir" | head -n 5 | tr '\n' ' ')"
    [[ ! -e $start_menu/Rankora.lnk ]] || fail "$mode: the Start-menu entry is left"
    for key in "Software\\Classes\\Rankora.Table" "Software\\Classes\\Applications\\rankora.exe" \
        "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Rankora"; do
        ! has_key "$hive\\$key" || fail "$mode: $hive\\$key is left"
    done
    for ext in .xlsx .ods .csv; do
        ! has_key "$hive\\Software\\Classes\\$ext\\OpenWithProgids" Rankora.Table || fail "$mode: Open with Rankora for $ext is left"
    done
    if [[ $mode == AllUsers ]]; then
        ! has_key 'HKCU\Software\Velmor Research\Rankora' || fail "the settings stayed despite /REMOVESETTINGS"
    else
        has_key 'HKCU\Software\Velmor Research\Rankora' version || fail "the uninstaller took the user's settings"
    fi
}
try_mode CurrentUser
try_mode AllUsers

echo "windows-package: the zip"
python3 - "$zip" "$version" <<'EOF' || fail "the zip does not hold the program folder"
import sys, zipfile
names = set(zipfile.ZipFile(sys.argv[1]).namelist())
top = f"Rankora-{sys.argv[2]}-win64/"
need = ["rankora.exe", "rankora-cli.exe", "Qt6Core.dll", "platforms/qwindows.dll", "examples/methods.csv"]
missing = [n for n in need if top + n not in names]
if missing:
    sys.exit(f"missing in the zip: {missing}")
EOF
echo "windows-package: tried under Wine in $((SECONDS - started)) s"
exit $status
