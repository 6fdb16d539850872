#!/usr/bin/env bash
# The Windows build of Rankora, made on Debian 12 and tested under Wine.
#
#   scripts/windows.sh              builds rankora.exe and rankora-cli.exe into build-win/
#                                   and lays out the program folder build-win/Rankora/
#   scripts/windows.sh --test       ... then runs the tests of the Windows build under Wine
#   scripts/windows.sh --package    ... then makes the installer and the zip in build-win/
#                                   (with --test too: installs, uses and removes it under Wine)
#   scripts/windows.sh --have-qt    only tells (exit 0/1) whether a Windows Qt is at hand:
#                                   a prebuilt one beside the checkout or one in the cache
#   scripts/windows.sh --qt-from-source ...
#                                   builds Qt from Debian's qt6-base source even when a
#                                   prebuilt one is at hand (about an hour on 2 cores)
#
# What it needs comes from Debian alone:
# - the packages in scripts/packages-win.txt (installed when missing);
# - the libraries (zlib, libzip, expat, pugixml, libxlsxwriter, GoogleTest, CLI11,
#   nlohmann-json), cross-built from Debian's source packages at the versions pinned in
#   scripts/windows-sources.txt, statically, into the cache;
# - Qt 6.4.2 qtbase for Windows: the prebuilt tree ../shared/win/qt6.4.2-mingw-x86_64.tar.xz
#   beside the checkout when it is there (unpacked into the cache), else one built here from
#   Debian's qt6-base source with the same configure line, also kept in the cache.
#
# Environment:
#   RANKORA_WIN_CACHE      the cache (default ~/.cache/rankora-win)
#   RANKORA_WIN_BUILD_DIR  the build folder (default build-win/ in the checkout)
#   RANKORA_SHARED_WIN     where a prebuilt Qt tarball is looked for (default ../shared/win)
#   RANKORA_WIN_JOBS       parallel jobs (default: the number of cores, at most 2)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cache=${RANKORA_WIN_CACHE:-$HOME/.cache/rankora-win}
build=${RANKORA_WIN_BUILD_DIR:-$root/build-win}
shared_win=${RANKORA_SHARED_WIN:-$root/../shared/win}
jobs=${RANKORA_WIN_JOBS:-$(($(nproc) < 2 ? $(nproc) : 2))}
qt_version=6.4.2
qt_name=qt$qt_version-mingw-x86_64
qt_tarball_sha256=30a62b9a724df1c5b856796eeeb8f70c91b7eaae56eb4d8a868ffd7d7d509741
toolchain=$root/cmake/mingw-w64-x86_64.cmake

do_test=0
do_package=0
have_qt_only=0
qt_from_source=0
for arg in "$@"; do
    case $arg in
        --test) do_test=1 ;;
        --package) do_package=1 ;;
        --have-qt) have_qt_only=1 ;;
        --qt-from-source) qt_from_source=1 ;;
        -h | --help)
            sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'
            exit 0
            ;;
        *)
            echo "windows: unknown argument '$arg' (see $0 --help)" >&2
            exit 2
            ;;
    esac
done

say() { echo "windows: $*"; }
die() {
    echo "windows: $*" >&2
    exit 1
}

# --- Where a Windows Qt is ---------------------------------------------------

qt_prefix=$cache/$qt_name
qt_tarball=$shared_win/$qt_name.tar.xz

qt_ready() { [[ -f $qt_prefix/lib/cmake/Qt6/qt.toolchain.cmake && -f $qt_prefix/bin/Qt6Core.dll ]]; }

if ((have_qt_only)); then
    if qt_ready || [[ -f $qt_tarball ]]; then exit 0; fi
    exit 1
fi

# --- Debian packages ---------------------------------------------------------

as_root() {
    if [[ $(id -u) -eq 0 ]]; then
        "$@"
    else
        command -v sudo >/dev/null || die "run as root to do: $*"
        sudo "$@"
    fi
}

install_packages() {
    local missing=() pkg
    while read -r pkg _; do
        [[ -z $pkg || $pkg == \#* ]] && continue
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
    done <"$root/scripts/packages-win.txt"
    if ((${#missing[@]})); then
        say "installing ${missing[*]}"
        as_root apt-get update -q
        DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -q --no-install-recommends "${missing[@]}"
    fi
}

# apt-get source needs the source indexes of the suites the binaries come from.
enable_sources() {
    if grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ || grep -qs '^deb-src' /etc/apt/sources.list; then
        return
    fi
    [[ -f /etc/apt/sources.list.d/debian.sources ]] || die "no deb-src entries and no /etc/apt/sources.list.d/debian.sources to derive them from"
    # Called inside $(debian_source ...), whose standard output is the folder:
    # everything here goes to the standard error.
    say "adding the source indexes of Debian's suites (/etc/apt/sources.list.d/rankora-src.sources)" >&2
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | grep -v '^#' |
        as_root tee /etc/apt/sources.list.d/rankora-src.sources >/dev/null
    as_root apt-get update -q >&2
}

pinned_version() {
    local v
    v=$(awk -v p="$1" '$1 == p { print $2 }' "$root/scripts/windows-sources.txt")
    [[ -n $v ]] || die "no version for $1 in scripts/windows-sources.txt"
    echo "$v"
}

# Unpacks Debian's source package NAME at its pinned version (Debian's patches
# applied) and prints the folder. Kept in the cache.
debian_source() {
    local name=$1 version dir
    version=$(pinned_version "$name")
    dir=$cache/src/$name-$(echo "$version" | tr ':~+' '__-')
    if [[ ! -f $dir/.unpacked ]]; then
        enable_sources
        rm -rf "$dir.tmp" && mkdir -p "$dir.tmp"
        (cd "$dir.tmp" && apt-get source -q "$name=$version" >"$dir.log" 2>&1) ||
            die "apt-get source $name=$version failed (is that version still in the archive? see scripts/windows-sources.txt)"
        local top
        top=$(find "$dir.tmp" -mindepth 1 -maxdepth 1 -type d | head -n 1)
        [[ -n $top ]] || die "apt-get source $name=$version unpacked nothing"
        rm -rf "$dir" && mv "$top" "$dir" && rm -rf "$dir.tmp"
        touch "$dir/.unpacked"
    fi
    echo "$dir"
}

# --- The libraries -----------------------------------------------------------

# One prefix for all of them, named after the pinned versions and this recipe,
# so that changing either builds afresh.
recipe_key=$( (grep -v '^#' "$root/scripts/windows-sources.txt"; sed -n '/^# --- The libraries/,/^# --- end of the libraries/p' "$0"; cat "$toolchain") | sha256sum | cut -c1-12)
deps=$cache/deps-$recipe_key

# Configures, builds and installs a CMake project of a library; a function
# named in $fixup (if any) runs between configuring and building.
cross_cmake() {
    local src=$1 bld=$2
    shift 2
    cmake -S "$src" -B "$bld" -G Ninja -Wno-dev \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_FIND_ROOT_PATH="$deps" \
        -DCMAKE_PREFIX_PATH="$deps" -DCMAKE_INSTALL_PREFIX="$deps" -DCMAKE_BUILD_TYPE=Release \
        -DBUILD_SHARED_LIBS=OFF "$@" >"$bld.log" 2>&1 || { tail -n 30 "$bld.log" >&2; die "configuring $(basename "$src") failed (log: $bld.log)"; }
    [[ -z ${fixup:-} ]] || "$fixup" "$bld"
    cmake --build "$bld" --parallel "$jobs" >>"$bld.log" 2>&1 || { tail -n 30 "$bld.log" >&2; die "building $(basename "$src") failed (log: $bld.log)"; }
    cmake --install "$bld" >>"$bld.log" 2>&1 || die "installing $(basename "$src") failed (log: $bld.log)"
}

build_library() {
    local name=$1 src bld
    [[ -f $deps/.built-$name ]] && return
    src=$(debian_source "$name")
    bld=$cache/build/$recipe_key/$name
    rm -rf "$bld" && mkdir -p "$bld"
    say "cross-building $name $(pinned_version "$name")"
    case $name in
        zlib)
            # The static library only, under the name the other libraries look for.
            cmake -S "$src" -B "$bld" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
                -DCMAKE_BUILD_TYPE=Release >"$bld.log" 2>&1 || die "configuring zlib failed (log: $bld.log)"
            cmake --build "$bld" --target zlibstatic --parallel "$jobs" >>"$bld.log" 2>&1 || die "building zlib failed (log: $bld.log)"
            mkdir -p "$deps/include" "$deps/lib"
            cp "$src/zlib.h" "$bld/zconf.h" "$deps/include/"
            cp "$bld/libzlibstatic.a" "$deps/lib/libz.a"
            ;;
        libzip)
            cross_cmake "$src" "$bld" -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF \
                -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=OFF -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF \
                -DENABLE_ZSTD=OFF -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
            ;;
        expat)
            # Debian's security patches test "#if XML_DTD == 1", as the
            # autotools configuration defines it; CMake's defines it empty.
            expat_dtd_is_1() { sed -i 's/^#define XML_DTD$/#define XML_DTD 1/' "$1/expat_config.h"; }
            fixup=expat_dtd_is_1 cross_cmake "$src/expat" "$bld" -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF \
                -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF \
                -DEXPAT_BUILD_FUZZERS=OFF -DEXPAT_BUILD_PKGCONFIG=ON
            ;;
        pugixml)
            cross_cmake "$src" "$bld" -DPUGIXML_BUILD_TESTS=OFF
            ;;
        libxlsxwriter)
            cross_cmake "$src" "$bld" -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF -DUSE_SYSTEM_MINIZIP=OFF
            ;;
        googletest)
            cross_cmake "$src" "$bld" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON -Dgtest_disable_pthreads=OFF
            ;;
        cli11)
            cross_cmake "$src" "$bld" -DCLI11_BUILD_TESTS=OFF -DCLI11_BUILD_EXAMPLES=OFF \
                -DCLI11_BUILD_DOCS=OFF -DCLI11_INSTALL=ON
            ;;
        nlohmann-json3)
            cross_cmake "$src" "$bld" -DJSON_BuildTests=OFF -DJSON_Install=ON
            ;;
        *) die "no recipe for $name" ;;
    esac
    touch "$deps/.built-$name"
}
# --- end of the libraries

build_libraries() {
    mkdir -p "$deps"
    local name
    for name in zlib libzip expat pugixml libxlsxwriter googletest cli11 nlohmann-json3; do
        build_library "$name"
    done
}

# --- Qt ----------------------------------------------------------------------

# Qt 6.4.2 qtbase from Debian's source package, configured exactly as the
# prebuilt tree was (../shared/win/build-qt-mingw.sh), installed into the cache.
build_qt_from_source() {
    local src bld tc
    say "building Qt $qt_version for Windows from Debian's qt6-base source (about an hour on 2 cores)"
    src=$(debian_source qt6-base)
    # Debian's source leaves out the Wintab header: the Windows platform plugin
    # is built without Wintab tablet input. Idempotent.
    (
        cd "$src/src/plugins/platforms/windows"
        sed -i 's/QT_CONFIG(tabletevent)/0 \/* wintab.h is not in the dfsg source *\//' \
            qwindowspointerhandler.h qwindowspointerhandler.cpp qwindowscontext.cpp
        sed -i 's/CONDITION QT_FEATURE_tabletevent$/CONDITION QT_FEATURE_tabletevent AND FALSE/' \
            CMakeLists.txt ../direct2d/CMakeLists.txt
    )
    # The toolchain is copied into the cache, since Qt's own toolchain file
    # keeps pointing at it.
    tc=$cache/mingw-w64-x86_64.cmake
    cp "$toolchain" "$tc"
    bld=$cache/build/qt6-base
    mkdir -p "$bld"
    rm -rf "$qt_prefix.tmp"
    cmake -S "$src" -B "$bld" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$tc" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$qt_prefix.tmp" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DBUILD_SHARED_LIBS=ON \
        -DFEATURE_opengl=OFF -DINPUT_opengl=no -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_network=OFF \
        -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF \
        -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_doubleconversion=OFF \
        -DFEATURE_printsupport=ON -DFEATURE_concurrent=ON -DFEATURE_xml=ON >"$bld.log" 2>&1 ||
        { tail -n 40 "$bld.log" >&2; die "configuring Qt failed (log: $bld.log)"; }
    cmake --build "$bld" --parallel "$jobs" >>"$bld.log" 2>&1 || { tail -n 40 "$bld.log" >&2; die "building Qt failed (log: $bld.log)"; }
    cmake --install "$bld" >>"$bld.log" 2>&1 || die "installing Qt failed (log: $bld.log)"
    # Qt's toolchain file chain-loads the toolchain by its path; keep a copy
    # beside it, as the prebuilt tree does, so that the tree can move.
    cp "$tc" "$qt_prefix.tmp/lib/cmake/Qt6/mingw-w64-x86_64.cmake"
    sed -i "s|\"$tc\"|\"\${CMAKE_CURRENT_LIST_DIR}/mingw-w64-x86_64.cmake\"|" "$qt_prefix.tmp/lib/cmake/Qt6/qt.toolchain.cmake"
    rm -rf "$qt_prefix" && mv "$qt_prefix.tmp" "$qt_prefix"
}

provide_qt() {
    if ((qt_from_source)); then
        build_qt_from_source
    elif qt_ready; then
        :
    elif [[ -f $qt_tarball ]]; then
        say "unpacking the prebuilt Qt $qt_tarball into $cache"
        echo "$qt_tarball_sha256  $qt_tarball" | sha256sum --check --quiet ||
            die "$qt_tarball does not have the checksum its README gives"
        mkdir -p "$cache"
        tar xf "$qt_tarball" -C "$cache"
    else
        say "no prebuilt Windows Qt at $qt_tarball and none in $cache"
        build_qt_from_source
    fi
    qt_ready || die "no usable Windows Qt in $qt_prefix"
}

# --- Rankora -----------------------------------------------------------------

# The command that runs a program of the build under Wine: a private prefix in
# the build folder, Qt's and MinGW's DLLs on the search path, Qt's plugins.
emulator() {
    local gcc_dll_dir pthread_dll_dir
    gcc_dll_dir=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")
    pthread_dll_dir=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libwinpthread-1.dll)")
    local parts=("$root/scripts/wine-run.sh" --prefix "$build/wineprefix" --path "$qt_prefix/bin"
        --path "$gcc_dll_dir" --path "$pthread_dll_dir" --plugins "$qt_prefix/plugins")
    local IFS=';'
    echo "${parts[*]}"
}

# -O2, as the Linux build (RelWithDebInfo) has it: the same code for the same
# digits, and none of GCC 12's false -Wrestrict warnings about std::string at -O3.
configure_and_build() {
    say "configuring $build"
    cmake -S "$root" -B "$build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$qt_prefix/lib/cmake/Qt6/qt.toolchain.cmake" \
        -DQT_CHAINLOAD_TOOLCHAIN_FILE="$toolchain" \
        -DQT_ADDITIONAL_PACKAGES_PREFIX_PATH="$deps" \
        -DPKG_CONFIG_ARGN=--static \
        -DCMAKE_CROSSCOMPILING_EMULATOR="$(emulator)" \
        -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST \
        -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" \
        -DRANKORA_BUILD_BENCH=OFF \
        -DRANKORA_WITH_CALC=OFF
    say "building"
    cmake --build "$build" --parallel "$jobs"
    say "laying out the program folder $build/Rankora"
    rm -rf "$build/Rankora"
    cmake --install "$build" --prefix "$build/Rankora" --strip >/dev/null
}

export PKG_CONFIG_LIBDIR=$deps/lib/pkgconfig:$deps/share/pkgconfig
export RANKORA_WIN_QT=$qt_prefix
export RANKORA_WIN_BUILD_DIR=$build

started=$SECONDS
install_packages
build_libraries
provide_qt
configure_and_build
say "built in $((SECONDS - started)) s: $build/Rankora/rankora.exe, $build/Rankora/rankora-cli.exe"

status=0
if ((do_test)); then
    "$root/scripts/windows-test.sh" "$build" || status=1
fi
if ((do_package)); then
    "$root/scripts/windows-package.sh" "$build" $( ((do_test)) && echo --test) || status=1
fi
exit $status
