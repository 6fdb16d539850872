#!/usr/bin/env bash
# Makes the Debian package of Rankora in the build folder:
#
#   scripts/package.sh      build/rankora_<version>-1_<arch>.deb
#
# It builds build/ (or $RANKORA_BUILD_DIR) as scripts/setup.sh does,
# installing what is missing, then CPack's DEB generator packs what the
# install rules install, under /usr, stripped, with the dependencies
# dpkg-shlibdeps computes (cmake/DebianPackage.cmake). The package's own
# test is scripts/package-test.sh.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${RANKORA_BUILD_DIR:-$root/build}

"$root/scripts/setup.sh"
grep -q '^RANKORA_BUILD_GUI:BOOL=ON' "$build/CMakeCache.txt" ||
    { echo "package: $build is built without the window (RANKORA_BUILD_GUI=OFF)" >&2; exit 1; }
rm -f "$build"/rankora_*.deb
(cd "$build" && cpack -G DEB >"$build/cpack.log" 2>&1) ||
    { cat "$build/cpack.log" >&2; echo "package: cpack failed" >&2; exit 1; }
deb=$(ls "$build"/rankora_*.deb)
echo "package: $deb ($(du -k "$deb" | cut -f1) KiB)"
dpkg-deb --field "$deb" Package Version Installed-Size Depends Suggests
