#!/usr/bin/python3
"""openpyxl loading a workbook and saving it under another name, the peer of
rankora-cli writing a report into a book (bench/single_compare.sh write).

    bench/openpyxl_save.py IN.xlsx OUT.xlsx
"""
import sys

import openpyxl

book = openpyxl.load_workbook(sys.argv[1])
book.save(sys.argv[2])
