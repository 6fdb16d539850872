#!/usr/bin/env python3
"""Puts PNG pictures together into one Windows icon file (.ico).

    make-ico.py OUT.ico PICTURE.png...

Every picture becomes one entry of the icon, stored as PNG, which Windows
reads from Vista on; entries of 256 pixels and more are written with the size
0, as the format asks.
"""
import struct
import sys


def png_size(data, name):
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        sys.exit(f"make-ico: {name} is not a PNG file")
    return struct.unpack(">II", data[16:24])


def main(argv):
    if len(argv) < 3:
        sys.exit("usage: make-ico.py OUT.ico PICTURE.png...")
    pictures = []
    for name in argv[2:]:
        with open(name, "rb") as f:
            data = f.read()
        pictures.append((png_size(data, name), data))
    header = struct.pack("<HHH", 0, 1, len(pictures))
    offset = len(header) + 16 * len(pictures)
    entries, blobs = b"", b""
    for (width, height), data in pictures:
        entries += struct.pack("<BBBBHHII", width if width < 256 else 0,
                               height if height < 256 else 0, 0, 0, 1, 32,
                               len(data), offset + len(blobs))
        blobs += data
    with open(argv[1], "wb") as f:
        f.write(header + entries + blobs)


if __name__ == "__main__":
    main(sys.argv)
