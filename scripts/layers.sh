#!/usr/bin/env bash
# Checks that every include of the project's own headers in src/ follows the
# layer map: the table "Layers" of docs/architecture.md says, for each library,
# its folder and the libraries whose headers it may include. A header belongs
# to the library of the deepest folder that holds it (src/plot/qt is plot_qt,
# not plot). A library may always include its own headers.
#
#   scripts/layers.sh [ROOT]    ROOT: a checkout (default: this one)
#
# Prints every include against the map and exits 1 when there is one.
set -euo pipefail
root=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
exec /usr/bin/python3 - "$root" <<'EOF'
import os
import re
import sys

root = sys.argv[1]
doc = os.path.join(root, 'docs', 'architecture.md')
text = open(doc, encoding='utf-8').read()
section = re.search(r'^## Layers\n(.*?)(?=^## )', text, re.S | re.M)
if not section:
    sys.exit(f'layers: {doc} has no section "## Layers"')

# | `lib`, `lib2` | `src/a`, `src/b` | `dep`, `dep2`; words | links |
folders = {}   # folder -> library
allowed = {}   # library -> the libraries it may include
for line in section.group(1).splitlines():
    cells = [c.strip() for c in line.strip().strip('|').split('|')]
    if len(cells) < 3 or not cells[1].startswith('`src/'):
        continue
    libs = re.findall(r'`([^`]+)`', cells[0])
    dirs = re.findall(r'`(src/[^`]+)`', cells[1])
    deps = set(re.findall(r'`([a-z][a-z_]*)`', cells[2]))
    if len(dirs) not in (1, len(libs)):
        sys.exit(f'layers: the row of {", ".join(libs)} names {len(dirs)} folders')
    for i, lib in enumerate(libs):
        folders.setdefault(dirs[i if len(dirs) > 1 else 0].rstrip('/'), lib)
        allowed.setdefault(lib, set()).update(deps | {lib})
if not folders:
    sys.exit(f'layers: no layer rows found in {doc}')
for lib, deps in allowed.items():
    unknown = deps - set(allowed)
    if unknown:
        sys.exit(f'layers: {lib} may include unknown libraries: {", ".join(sorted(unknown))}')

def library_of(path):
    """The library of the deepest mapped folder holding path (relative to root)."""
    best = None
    for folder, lib in folders.items():
        if path == folder or path.startswith(folder + '/'):
            if best is None or len(folder) > len(best[0]):
                best = (folder, lib)
    return best[1] if best else None

include = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
faults = []
checked = 0
for base, _, names in os.walk(os.path.join(root, 'src')):
    for name in sorted(names):
        if not name.endswith(('.h', '.cpp')):
            continue
        path = os.path.relpath(os.path.join(base, name), root).replace(os.sep, '/')
        lib = library_of(path)
        if lib is None:
            faults.append(f'{path}: its folder is not in the layer map')
            continue
        source = open(os.path.join(root, path), encoding='utf-8', errors='replace').read()
        for m in include.finditer(source):
            target = 'src/' + m.group(1)
            if not os.path.isfile(os.path.join(root, target)):
                continue  # a generated header, or one beside the source
            checked += 1
            other = library_of(target)
            if other not in allowed[lib]:
                lineno = source.count('\n', 0, m.start()) + 1
                faults.append(f'{path}:{lineno}: {lib} includes "{m.group(1)}" of {other}, '
                              f'which it may not (it may include {", ".join(sorted(allowed[lib]))})')
for f in faults:
    print('layers: ' + f)
if faults:
    sys.exit(1)
print(f'layers: {checked} includes follow the layer map of docs/architecture.md')
EOF
