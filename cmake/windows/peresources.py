#!/usr/bin/env python3
"""Checks the resources of a Windows executable of Rankora, as the loader and
Explorer read them from its resource table: the application manifest
(RT_MANIFEST 1) asks for no elevation, names the supported Windows versions,
and turns on long paths and the UTF-8 code page; the version resource
(RT_VERSION) holds LegalCopyright.

    peresources.py FILE.exe     (exit 1 naming what is missing)
"""
import re
import struct
import sys
import xml.etree.ElementTree as ET

RT_VERSION, RT_MANIFEST = 16, 24
SUPPORTED_OS = {  # the compatibility GUIDs of Windows 7, 8, 8.1 and 10/11
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}": "7",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}": "8",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}": "8.1",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}": "10/11",
}


def resources(data):
    """{(type, id): bytes} of the executable's resource table (ids only)."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise ValueError("not a PE file")
    sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + (112 if magic == 0x20B else 96)
    res_rva, _ = struct.unpack_from("<II", data, directories + 2 * 8)
    table = optional + optional_size
    spans = []
    for i in range(sections):
        vsize, vaddr, rawsize, rawptr = struct.unpack_from("<IIII", data, table + 40 * i + 8)
        spans.append((vaddr, max(vsize, rawsize), rawptr))

    def at(rva):
        for vaddr, size, rawptr in spans:
            if vaddr <= rva < vaddr + size:
                return rva - vaddr + rawptr
        raise ValueError(f"RVA {rva:#x} lies in no section")

    base = at(res_rva)

    def entries(offset):
        named, ids = struct.unpack_from("<HH", data, base + offset + 12)
        for k in range(named + ids):
            name, target = struct.unpack_from("<II", data, base + offset + 16 + 8 * k)
            yield name, target

    out = {}
    for rtype, t in entries(0):
        for rid, i in entries(t & 0x7FFFFFFF):
            for _lang, leaf in entries(i & 0x7FFFFFFF):
                rva, size = struct.unpack_from("<II", data, base + leaf)
                out[(rtype, rid)] = data[at(rva):at(rva) + size]
    return out


def main(path):
    found = resources(open(path, "rb").read())
    problems = []
    manifest = found.get((RT_MANIFEST, 1))
    if manifest is None:
        problems.append("no application manifest (RT_MANIFEST 1)")
    else:
        root = ET.fromstring(manifest)
        text = {el.tag.split("}")[1]: (el.text or "").strip() for el in root.iter()}
        levels = [el.get("level") for el in root.iter() if el.tag.endswith("requestedExecutionLevel")]
        if levels != ["asInvoker"]:
            problems.append(f"requestedExecutionLevel {levels}, not asInvoker")
        systems = {el.get("Id") for el in root.iter() if el.tag.endswith("supportedOS")}
        missing = [v for g, v in SUPPORTED_OS.items() if g not in systems]
        if missing:
            problems.append(f"no supportedOS for Windows {', '.join(missing)}")
        if text.get("longPathAware") != "true":
            problems.append("not longPathAware")
        if text.get("activeCodePage") != "UTF-8":
            problems.append("activeCodePage is not UTF-8")
    version = found.get((RT_VERSION, 1), b"").decode("utf-16-le", "replace")
    copyright_ = re.search("LegalCopyright\0+([^\0]+)", version)
    if not copyright_:
        problems.append("no LegalCopyright in the version resource")
    name = path.rsplit("/", 1)[-1]
    if problems:
        print(f"{name}: " + "; ".join(problems))
        return 1
    print(f"{name}: manifest asInvoker, Windows {', '.join(SUPPORTED_OS.values())}, long paths, "
          f"UTF-8; {copyright_.group(1)}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
