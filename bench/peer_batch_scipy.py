#!/usr/bin/python3
"""Peer for many tables: scipy looping friedmanchisquare over the tables of a
long table in one process, each with the F form (T2), its p and Conover's
all-pairs comparison, as ../shared/bench/peer_scipy.py does for one table.

Usage: /usr/bin/python3 peer_batch_scipy.py LONG.csv [ALPHA]
LONG.csv: gene,block,group,value (bench/gen_long.py), one table per gene.
"""
import sys

import numpy as np
from scipy import stats


def tables(path):
    """(gene, k x b array) in the order the genes come."""
    with open(path) as f:
        f.readline()
        gene, cells = None, []
        for line in f:
            g, block, group, value = line.rstrip("\n").split(",")
            if g != gene:
                if gene is not None:
                    yield gene, matrix(cells)
                gene, cells = g, []
            cells.append((block, group, float(value)))
        if gene is not None:
            yield gene, matrix(cells)


def matrix(cells):
    blocks = list(dict.fromkeys(c[0] for c in cells))
    groups = list(dict.fromkeys(c[1] for c in cells))
    bi = {b: i for i, b in enumerate(blocks)}
    gi = {g: i for i, g in enumerate(groups)}
    y = np.full((len(groups), len(blocks)), np.nan)
    for b, g, v in cells:
        y[gi[g], bi[b]] = v
    return y


def main():
    alpha = float(sys.argv[2]) if len(sys.argv) > 2 else 0.05
    out = ["id,t2,df1,df2,p,pairs_different"]
    for gene, y in tables(sys.argv[1]):
        k, b = y.shape
        T1 = stats.friedmanchisquare(*y).statistic
        df1, df2 = k - 1, (b - 1) * (k - 1)
        T2 = (b - 1) * T1 / (b * (k - 1) - T1)
        p = stats.f.sf(T2, df1, df2)
        rk = stats.rankdata(y, axis=0)
        R = rk.sum(axis=1)
        A1 = (rk * rk).sum()
        B1 = (R * R).sum() / b
        cd = stats.t.ppf(1 - alpha / 2, df2) * np.sqrt(2 * b * (A1 - B1) / df2)
        nsig = ""
        if p < alpha:
            nsig = str(int((np.abs(R[:, None] - R[None, :]) > cd).sum()) // 2)
        out.append("%s,%r,%d,%d,%r,%s" % (gene, T2, df1, df2, p, nsig))
    print("\n".join(out))


if __name__ == "__main__":
    main()
