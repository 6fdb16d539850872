#!/usr/bin/python3
"""openpyxl's read-only mode on a workbook, every cell value touched: the
peer of xlsx_bench's BM_OpenLargeXlsx.

    bench/openpyxl_read.py FILE.xlsx [REPEATS]
"""
import sys
import time

import openpyxl

path = sys.argv[1]
repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 1
for _ in range(repeats):
    start = time.perf_counter()
    wb = openpyxl.load_workbook(path, read_only=True)
    cells = 0
    for row in wb.active.iter_rows(values_only=True):
        cells += sum(1 for v in row if v is not None)
    wb.close()
    print(f"openpyxl read-only: {time.perf_counter() - start:.3f} s, {cells} cells")
