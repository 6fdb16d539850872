#!/usr/bin/python3
"""A long table of many small tables, one after another: gene,block,group,value.

Usage: gen_long.py TABLES [GROUPS] [BLOCKS] > long.csv  (default 4 groups x 6 blocks)

Deterministic (a fixed linear congruential sequence, no library), so every
peer reads the same numbers. Values have three decimals; about one table in
five has ties.
"""
import sys


def main():
    tables = int(sys.argv[1])
    groups = int(sys.argv[2]) if len(sys.argv) > 2 else 4
    blocks = int(sys.argv[3]) if len(sys.argv) > 3 else 6
    state = 12345
    out = sys.stdout
    out.write("gene,block,group,value\n")
    lines = []
    for t in range(tables):
        gene = "g%07d" % (t + 1)
        shift = (t % 7) * 0.05
        for b in range(blocks):
            for g in range(groups):
                state = (state * 6364136223846793005 + 1442695040888963407) % (1 << 64)
                u = (state >> 11) / float(1 << 53)
                v = round(u * 4 + g * shift, 1 if t % 5 == 0 else 3)
                lines.append("%s,b%d,g%d,%s\n" % (gene, b + 1, g + 1, repr(v)))
        if len(lines) > 100000:
            out.write("".join(lines))
            lines = []
    out.write("".join(lines))


if __name__ == "__main__":
    main()
