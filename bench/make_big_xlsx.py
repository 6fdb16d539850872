#!/usr/bin/env python3
"""Writes a large single-sheet numeric .xlsx, as a spreadsheet program saves
one: every row and cell with its reference, numbers with three decimals.

    bench/make_big_xlsx.py OUT.xlsx [ROWS [COLS]]      (default 100000 x 20)

The default makes a sheet part of about 77 MB (17 MB zipped), the workbook
xlsx_bench writes into: RANKORA_BENCH_XLSX=OUT.xlsx build/bench/xlsx_bench.
Only the standard library is used; the values are deterministic.
"""
import sys
import zipfile


def column(n):
    s = ""
    while n:
        n, r = divmod(n - 1, 26)
        s = chr(65 + r) + s
    return s


def sheet_rows(rows, cols):
    letters = [column(c) for c in range(1, cols + 1)]
    for r in range(1, rows + 1):
        cells = []
        for c, letter in enumerate(letters, 1):
            h = ((r * 2654435761) ^ (c * 40503)) & 0xFFFFFFFF
            cells.append('<c r="%s%d"><v>%s</v></c>' % (letter, r, (h % 1000000) / 1000.0))
        yield '<row r="%d">%s</row>' % (r, "".join(cells))


def main():
    out = sys.argv[1]
    rows = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
    cols = int(sys.argv[3]) if len(sys.argv) > 3 else 20
    main_ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
    rel_ns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
    pkg_rel = "http://schemas.openxmlformats.org/package/2006/relationships"
    decl = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as z:
        z.writestr("[Content_Types].xml", decl +
                   '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                   '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                   '<Default Extension="xml" ContentType="application/xml"/>'
                   '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
                   '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
                   '<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>'
                   '</Types>')
        z.writestr("_rels/.rels", decl + '<Relationships xmlns="%s"><Relationship Id="rId1" '
                   'Type="%s/officeDocument" Target="xl/workbook.xml"/></Relationships>' % (pkg_rel, rel_ns))
        z.writestr("xl/workbook.xml", decl + '<workbook xmlns="%s" xmlns:r="%s"><sheets>'
                   '<sheet name="Data" sheetId="1" r:id="rId1"/></sheets></workbook>' % (main_ns, rel_ns))
        z.writestr("xl/_rels/workbook.xml.rels", decl + '<Relationships xmlns="%s">'
                   '<Relationship Id="rId1" Type="%s/worksheet" Target="worksheets/sheet1.xml"/>'
                   '<Relationship Id="rId2" Type="%s/styles" Target="styles.xml"/></Relationships>'
                   % (pkg_rel, rel_ns, rel_ns))
        z.writestr("xl/styles.xml", decl + '<styleSheet xmlns="%s"><fonts count="1"><font><sz val="11"/>'
                   '<name val="Calibri"/></font></fonts><fills count="2"><fill><patternFill patternType="none"/>'
                   '</fill><fill><patternFill patternType="gray125"/></fill></fills><borders count="1"><border>'
                   '<left/><right/><top/><bottom/><diagonal/></border></borders><cellStyleXfs count="1"><xf '
                   'numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs><cellXfs count="1"><xf '
                   'numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/></cellXfs></styleSheet>' % main_ns)
        with z.open("xl/worksheets/sheet1.xml", "w", force_zip64=True) as f:
            f.write((decl + '<worksheet xmlns="%s" xmlns:r="%s"><dimension ref="A1:%s%d"/><sheetData>'
                     % (main_ns, rel_ns, column(cols), rows)).encode())
            batch = []
            for row in sheet_rows(rows, cols):
                batch.append(row)
                if len(batch) == 1000:
                    f.write("".join(batch).encode())
                    batch = []
            f.write(("".join(batch) + "</sheetData></worksheet>").encode())


if __name__ == "__main__":
    main()
