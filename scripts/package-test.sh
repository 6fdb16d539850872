#!/usr/bin/env bash
# The Debian package tested as a user installs it: on a clean Debian 12 root
# (debootstrap, minbase) in a folder of the build's, `apt-get install
# ./rankora_….deb` fetches its dependencies from the archive the machine's
# apt sources name; then the installed rankora-cli runs on the installed
# example (the same JSON as the build's tool), places a diagram through its
# picture module and writes a plot, the installed window shows its main
# window under a virtual X display and exits on Ctrl+E, the installed
# metainfo, desktop entry and manual pages pass their checks, and a purge
# leaves none of the package's files. Recommended packages are not
# installed: the dependencies alone must do. A screenshot of the window is
# left in build/package-test/window.png.
#
#   scripts/package-test.sh          makes the package (scripts/package.sh), then tests it
#   scripts/package-test.sh DEB      tests that package file
#   scripts/package-test.sh --fresh  ... with a root made anew, not the cached one
#
# The fresh root is kept as a tar in $RANKORA_DEB_CACHE (default
# ~/.cache/rankora-deb) for 14 days; each run unpacks it into
# build/package-test/root. Runs as root (debootstrap, chroot).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${RANKORA_BUILD_DIR:-$root/build}
cache=${RANKORA_DEB_CACHE:-$HOME/.cache/rankora-deb}
suite=bookworm
start=$SECONDS

fresh=0 deb=""
for arg in "$@"; do
    case $arg in
        --fresh) fresh=1 ;;
        -*) echo "usage: $0 [--fresh] [DEB]" >&2; exit 2 ;;
        *) deb=$(realpath "$arg") ;;
    esac
done
[[ $(id -u) -eq 0 ]] || { echo "package-test: run as root (debootstrap and chroot need it)" >&2; exit 1; }
if [[ -z $deb ]]; then
    "$root/scripts/package.sh"
    deb=$(ls "$build"/rankora_*.deb)
fi
for tool in debootstrap Xvfb xdotool appstreamcli desktop-file-validate man unshare; do
    command -v "$tool" >/dev/null ||
        { echo "package-test: $tool is missing (scripts/packages.txt lists its package)" >&2; exit 1; }
done

passed=0 failed=0
pass() { passed=$((passed + 1)); echo "package-test: ok: $*"; }
fail() { failed=$((failed + 1)); echo "package-test: FAILED: $*"; }
phase() { echo "package-test: == $* ($((SECONDS - start)) s)"; }

work=$build/package-test
target=$work/root
xvfb_pid=""
cleanup() {
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
    # Nothing is mounted in the root outside the runs below (each mounts
    # /proc in a mount namespace of its own), so removing it stays inside it.
    [[ -d $target ]] && rm -rf --one-file-system "$target"
    return 0
}
trap cleanup EXIT
rm -rf --one-file-system "$work"
mkdir -p "$work" "$cache"

# The archive as this machine's apt reaches it: the address of the suite's
# own source, and the suites beside it there (updates, security).
# apt lists these only once it has read the sources' indexes.
targets() { apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(TARGET_OF)' 2>/dev/null; }
[[ -n $(targets) ]] || apt-get update -q >/dev/null
mirror=$(targets | awk -v s="$suite" '$2 == s && $3 == "deb" { print $1; exit }')
[[ -n $mirror ]] || { echo "package-test: no apt source of $suite on this machine" >&2; exit 1; }
sources=$(targets |
    awk -v s="$suite" '$3 == "deb" && ($2 == s || index($2, s "-") == 1) { print "deb " $1 " " $2 " main" }' |
    sort -u)

# Runs a command in the root as its root user, with /proc mounted in a mount
# namespace that ends with it.
in_root() {
    unshare --mount --propagation private -- sh -c 'mount -t proc proc "$0/proc" && exec chroot "$0" "$@"' \
        "$target" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"
}

phase "a clean Debian 12 root"
tarball=$cache/$suite-minbase.tar.gz
if ((fresh)) || [[ ! -s $tarball ]] || [[ -n $(find "$tarball" -mtime +14) ]]; then
    mkdir -p "$target"
    debootstrap --variant=minbase "$suite" "$target" "$mirror" >"$work/debootstrap.log" 2>&1 ||
        { tail -20 "$work/debootstrap.log"; echo "package-test: debootstrap failed (log: $work/debootstrap.log)" >&2; exit 1; }
    tar -C "$target" -czf "$tarball.part" . && mv "$tarball.part" "$tarball"
    echo "package-test: made the root with debootstrap ($((SECONDS - start)) s), cached as $tarball"
else
    mkdir -p "$target"
    tar -C "$target" -xzf "$tarball"
    echo "package-test: the cached root of $(date -r "$tarball" +%F)"
fi
printf '%s\n' "$sources" >"$target/etc/apt/sources.list"

phase "apt-get install ./$(basename "$deb")"
cp "$deb" "$target/tmp/"
if in_root sh -c "apt-get update -q && cd /tmp && DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -q --no-install-recommends ./$(basename "$deb")" >"$work/install.log" 2>&1; then
    pass "the package installs with its dependencies ($(grep -c '^Unpacking' "$work/install.log") packages unpacked)"
else
    tail -30 "$work/install.log"
    fail "apt-get install (log: $work/install.log)"
    echo "$passed passed, $failed failed"
    exit 1
fi

# From here on each check says what it found, and one that fails does not
# keep the others from running.
set +e
phase "the installed rankora-cli"
example=/usr/share/doc/rankora/examples/methods.csv
cmp -s "$root/examples/methods.csv" "$target$example" && pass "the installed example is the checkout's" ||
    fail "the installed example differs from examples/methods.csv"
want=$("$build/src/cli/rankora-cli" "$root/examples/methods.csv")
got=$(in_root rankora-cli "$example" 2>&1) || true
[[ -n $want && $got == "$want" ]] && pass "rankora-cli on the example prints the build's JSON" ||
    fail "rankora-cli on the example: $(head -c 300 <<<"$got")"
version=$(in_root rankora-cli --version 2>&1) || true
[[ $version == "rankora-cli "*"Qt "* ]] && pass "rankora-cli --version: $(tr '\n' ' ' <<<"$version" | tr -s ' ')" ||
    fail "rankora-cli --version: $version"
# The picture module is loaded only for --diagram: its libraries (Qt) come
# through the package's dependencies too.
if out=$(in_root rankora-cli "$example" --output /tmp/report.xlsx --diagram --plot /tmp/cd.svg 2>&1) &&
    python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); sys.exit(not any(n.startswith("xl/media/") for n in z.namelist()))' \
        "$target/tmp/report.xlsx" && grep -q '<svg' "$target/tmp/cd.svg"; then
    pass "rankora-cli --output --diagram places the picture, --plot writes the SVG"
else
    fail "rankora-cli --diagram / --plot: $out"
fi

phase "the installed window"
# Xvfb takes a free display number and writes it to its file descriptor 3.
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
display=""
for _ in $(seq 100); do
    display=$(tr -dc 0-9 <"$work/display")
    [[ -n $display ]] && break
    sleep 0.1
done
if [[ -z $display ]]; then
    fail "Xvfb did not start (log: $work/xvfb.log)"
else
    # The root reaches the display through its abstract socket: one network
    # namespace, no file of the host's needed.
    mkdir -m 700 -p "$target/tmp/home"
    x() { DISPLAY=":$display" "$@"; }
    # A visible window of this title within SECONDS, while the process
    # runs; its id.
    find_window() {  # TITLE SECONDS PID
        local tries=$(($2 * 5)) found=""
        while ((tries-- > 0)) && kill -0 "$3" 2>/dev/null; do
            found=$(x xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1) || true
            [[ -n $found ]] && break
            sleep 0.2
        done
        echo "$found"
    }
    # Starts the window as a user starts it, with a settings folder of its
    # own; the first start finds no stored version and shows the notice of a
    # new version, which is closed with Enter as its OK; Ctrl+E, typed as a
    # user types (through the X test extension into the focused window: a
    # key sent to a window is marked so, and ignored), closes the window.
    run_window() {  # WHICH (first or again)
        in_root env DISPLAY=":$display" HOME=/tmp/home XDG_RUNTIME_DIR=/tmp/home rankora \
            >"$work/window-$1.log" 2>&1 &
        local pid=$! title="Friedman Nonparametric Repeated Measures ANOVA:" window notice status=0
        window=$(find_window "$title" 60 "$pid")
        if [[ -z $window ]]; then
            fail "$1 start: no window \"$title\" within 60 s or before rankora ended ($(tail -5 "$work/window-$1.log"))"
            kill "$pid" 2>/dev/null
            wait "$pid" 2>/dev/null || true
            return
        fi
        pass "$1 start: rankora shows its main window ($(x xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p'))"
        notice=$(find_window "Updated version was detected" 5 "$pid")
        if [[ $1 == first ]]; then
            [[ -n $notice ]] && pass "first start: the notice of a new version, closed with Enter" ||
                fail "first start: no notice of a new version"
        else
            [[ -z $notice ]] && pass "$1 start: no notice (the version stored at the first close)" ||
                fail "$1 start: the notice of a new version again"
        fi
        [[ -n $notice ]] && x xdotool windowfocus --sync "$notice" key Return && sleep 0.5
        # What the user sees, for a person to look at (where ImageMagick is).
        [[ $1 == first ]] && command -v import >/dev/null &&
            x import -window root "$work/window.png" 2>/dev/null
        x xdotool windowfocus --sync "$window" key ctrl+e
        for _ in $(seq 200); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        if kill -0 "$pid" 2>/dev/null; then
            fail "$1 start: rankora still runs 20 s after Ctrl+E"
            kill "$pid"
            wait "$pid" 2>/dev/null || true
            return
        fi
        wait "$pid" || status=$?
        ((status == 0)) && pass "$1 start: Ctrl+E closes the window, rankora exits with status 0" ||
            fail "$1 start: rankora exited with status $status after Ctrl+E ($(tail -3 "$work/window-$1.log"))"
    }
    run_window first
    run_window again
    kill "$xvfb_pid" && wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=""
fi

phase "what the package installs for desktops and shells"
appstreamcli validate-tree --no-net "$target" >"$work/appstream.log" 2>&1 &&
    pass "appstreamcli validate-tree on the installed files" ||
    fail "appstreamcli validate-tree: $(cat "$work/appstream.log")"
desktop-file-validate "$target/usr/share/applications/rankora.desktop" &&
    pass "desktop-file-validate on the installed desktop entry" || fail "desktop-file-validate"
for page in rankora rankora-cli; do
    file=$target/usr/share/man/man1/$page.1.gz
    text=$(MANWIDTH=80 man --warnings -l "$file" 2>"$work/man.log" | col -b) || true
    name=$(sed -n '/^NAME/{n;p;q}' <<<"$text")
    [[ ! -s $work/man.log && $name == *"$page - "* ]] &&
        pass "man -l $page.1.gz: $(sed 's/^ *//' <<<"$name")" ||
        fail "man -l $file: $(head -3 "$work/man.log") $name"
done
[[ -s $target/usr/share/bash-completion/completions/rankora-cli ]] &&
    pass "the bash completion is installed" || fail "no bash completion installed"

phase "apt-get purge rankora"
files=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -n 's|^\./|/|; /[^/]$/p')
if in_root env DEBIAN_FRONTEND=noninteractive apt-get purge -y -q rankora >"$work/purge.log" 2>&1; then
    left=$(while read -r f; do if [[ -e $target$f ]]; then echo "$f"; fi; done <<<"$files")
    [[ -z $left ]] && pass "a purge removes every file of the package" || fail "left after the purge: $left"
else
    fail "apt-get purge (log: $work/purge.log)"
fi

phase "done"
echo "package-test: $(basename "$deb"): $(du -k "$deb" | cut -f1) KiB, installed $(dpkg-deb --field "$deb" Installed-Size) KiB"
echo "$passed passed, $failed failed"
((failed == 0))
