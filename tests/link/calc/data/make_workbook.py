#!/usr/bin/python3
"""Writes workbook.xlsx, the document the Calc link tests open in the office.

Sheets, in order: "Data" (a table at B2:E8: corner text, three column
identifiers, six row identifiers, numbers with ties), "Kinds" (one cell of each
kind in row 1), "Notes" (text only) and last "Chart" (a chart sheet). "Data"
is active.

Run with Debian's python3 (python3-openpyxl): /usr/bin/python3 make_workbook.py
"""
import datetime
import os

import openpyxl
from openpyxl.chart import BarChart, Reference

wb = openpyxl.Workbook()
data = wb.active
data.title = "Data"
table = [
    ["block", "t1", "t2", "t3"],
    ["r1", 1.5, 2, 3],
    ["r2", 2.5, 1, 3],
    ["r3", 1.5, 3, 2],
    ["r4", 4, 4, 1],
    ["r5", 3, 2.25, 4],
    ["r6", 6, 5, 7],
]
for r, row in enumerate(table, start=2):
    for c, value in enumerate(row, start=2):
        data.cell(row=r, column=c, value=value)

kinds = wb.create_sheet("Kinds")
kinds["A1"] = 1.25
kinds["B1"] = "text"
kinds["C1"] = True
kinds["D1"] = datetime.date(2014, 9, 1)
# E1 stays empty
kinds["F1"] = "=1/0"
kinds["G1"] = '=""'
kinds["H1"] = -7

notes = wb.create_sheet("Notes")
notes["A1"] = "Measurements for the link tests"

chart = wb.create_chartsheet("Chart")
bars = BarChart()
bars.add_data(Reference(data, min_col=3, min_row=2, max_row=8), titles_from_data=True)
chart.add_chart(bars)

wb.active = 0
wb.save(os.path.join(os.path.dirname(os.path.abspath(__file__)), "workbook.xlsx"))
