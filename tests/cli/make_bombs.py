#!/usr/bin/python3
"""Writes small hostile workbooks, each under 10 MB, into a folder.

Each one would make a careless reader allocate gigabytes: a used range that
reaches far across the sheet, texts repeated from one shared string or from
OpenDocument's runs of blanks, millions of tiny cells, elements nested
millions deep, a million sheets, long tables whose wide form would have 50
million or 160 billion cells, or a table whose comparison output runs to
terabytes. Standard library only.

    make_bombs.py FOLDER        writes the files and prints their names
"""

import os
import random
import sys
import zipfile

XLSX_CT = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>
<Default Extension="xml" ContentType="application/xml"/>
<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>
{overrides}
</Types>"""
ROOT_RELS = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>
</Relationships>"""
NS = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
REL_NS = 'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
REL_TYPE = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"


def write_xlsx(path, sheets, shared=None):
    """sheets: list of callables writing a sheet part into a zip file handle, or strings."""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        overrides = "".join(
            f'<Override PartName="/xl/worksheets/sheet{i + 1}.xml" ContentType='
            f'"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
            for i in range(len(sheets)))
        z.writestr("[Content_Types].xml", XLSX_CT.format(overrides=overrides))
        z.writestr("_rels/.rels", ROOT_RELS)
        sheet_list = "".join(f'<sheet name="S{i + 1}" sheetId="{i + 1}" r:id="rId{i + 1}"/>'
                             for i in range(len(sheets)))
        z.writestr("xl/workbook.xml",
                   f'<?xml version="1.0" encoding="UTF-8"?><workbook {NS} {REL_NS}>'
                   f"<sheets>{sheet_list}</sheets></workbook>")
        rels = "".join(f'<Relationship Id="rId{i + 1}" Type="{REL_TYPE}worksheet" '
                       f'Target="worksheets/sheet{i + 1}.xml"/>' for i in range(len(sheets)))
        if shared is not None:
            rels += (f'<Relationship Id="rIdS" Type="{REL_TYPE}sharedStrings" '
                     f'Target="sharedStrings.xml"/>')
        z.writestr("xl/_rels/workbook.xml.rels",
                   '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns='
                   f'"http://schemas.openxmlformats.org/package/2006/relationships">{rels}'
                   "</Relationships>")
        if shared is not None:
            z.writestr("xl/sharedStrings.xml", shared)
        for i, sheet in enumerate(sheets):
            name = f"xl/worksheets/sheet{i + 1}.xml"
            if callable(sheet):
                with z.open(name, "w", force_zip64=True) as f:
                    sheet(f)
            else:
                z.writestr(name, sheet)


def sheet_xml(cells):
    rows = {}
    for ref, row, value in cells:
        rows.setdefault(row, []).append(f'<c r="{ref}"><v>{value}</v></c>')
    body = "".join(f'<row r="{r}">{"".join(c)}</row>' for r, c in sorted(rows.items()))
    return f'<?xml version="1.0" encoding="UTF-8"?><worksheet {NS}><sheetData>{body}</sheetData></worksheet>'


def far_xlsx(path, last_row):
    """A few cells and one at XFD{last_row}: a used range of 16,384 columns."""
    write_xlsx(path, [sheet_xml([("A1", 1, 1), ("B2", 2, 2), ("C3", 3, 3),
                                 (f"XFD{last_row}", last_row, 4)])])


def shared_string_xlsx(path, sheets=500, size=8 << 20):
    """One 8 MB shared string referenced from every one of 500 sheets."""
    rng = random.Random(7)
    text = "".join(rng.choice("ab") for _ in range(size))
    shared = (f'<?xml version="1.0" encoding="UTF-8"?><sst {NS} count="{sheets}" uniqueCount="1">'
              f"<si><t>{text}</t></si></sst>")
    sheet = (f'<?xml version="1.0" encoding="UTF-8"?><worksheet {NS}><sheetData>'
             '<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1"><v>1</v></c></row>'
             '<row r="2"><c r="A2"><v>2</v></c><c r="B2"><v>3</v></c></row>'
             "</sheetData></worksheet>")
    write_xlsx(path, [sheet] * sheets, shared)


def many_cells_xlsx(path, cells=21_000_000, per_row=4000):
    """More single-digit cells than a book may hold, in rows too long for
    deflate to see one repeat the last."""
    rng = random.Random(11)
    variants = []
    for _ in range(8):
        variants.append(("<row>" + "".join(f"<c><v>{rng.choice('12')}</v></c>"
                                           for _ in range(per_row)) + "</row>").encode())

    def write(f):
        f.write(f'<?xml version="1.0" encoding="UTF-8"?><worksheet {NS}><sheetData>'.encode())
        for r in range(cells // per_row + 1):
            f.write(variants[r % len(variants)])
        f.write(b"</sheetData></worksheet>")

    write_xlsx(path, [write])


ODS_MANIFEST = """<?xml version="1.0" encoding="UTF-8"?>
<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.2">
<manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.spreadsheet"/>
<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>
</manifest:manifest>"""
ODS_HEAD = ('<?xml version="1.0" encoding="UTF-8"?><office:document-content '
            'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
            'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
            'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2">'
            '<office:body><office:spreadsheet><table:table table:name="T">')
ODS_TAIL = "</table:table></office:spreadsheet></office:body></office:document-content>"


def write_ods(path, content):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr(zipfile.ZipInfo("mimetype"), "application/vnd.oasis.opendocument.spreadsheet",
                   compress_type=zipfile.ZIP_STORED)
        z.writestr("META-INF/manifest.xml", ODS_MANIFEST)
        if callable(content):
            with z.open("content.xml", "w", force_zip64=True) as f:
                content(f)
        else:
            z.writestr("content.xml", content)


def cell(v):
    return f'<table:table-cell office:value-type="float" office:value="{v}"/>'


def far_ods(path):
    """Two cells, the second at the last column of the last row."""
    write_ods(path, ODS_HEAD + f"<table:table-row>{cell(1)}{cell(2)}</table:table-row>"
              '<table:table-row table:number-rows-repeated="1048574"><table:table-cell/></table:table-row>'
              '<table:table-row><table:table-cell table:number-columns-repeated="16383"/>'
              f"{cell(3)}</table:table-row>" + ODS_TAIL)


def blanks_ods(path, cells=400, runs=10000):
    """Cells made of runs of 1024 blanks: <text:s text:c="1024"/>, with a
    random letter between runs so that the part compresses only as well as a
    workbook does."""
    rng = random.Random(5)

    def write(f):
        f.write(ODS_HEAD.encode())
        for _ in range(cells):
            parts = "".join(f'<text:s text:c="1024"/>{rng.choice("abcdefgh")}'
                            for _ in range(runs))
            f.write(f'<table:table-row><table:table-cell office:value-type="string"><text:p>'
                    f'{parts}</text:p></table:table-cell>{cell(1)}</table:table-row>'.encode())
        f.write(ODS_TAIL.encode())

    write_ods(path, write)


def many_groups_ods(path, groups=1_048_575):
    """A header line and 1,048,575 groups in two kinds that rank apart in
    every one of four blocks: a significant result whose comparison table
    has a million squared marks (8.8 TB of JSON)."""
    head = ('<table:table-row><table:table-cell office:value-type="string"><text:p>g</text:p>'
            '</table:table-cell>' + "".join(
                f'<table:table-cell office:value-type="string"><text:p>b{i}</text:p>'
                "</table:table-cell>" for i in range(1, 5)) + "</table:table-row>")

    def rows(name, count, values):
        return (f'<table:table-row table:number-rows-repeated="{count}">'
                f'<table:table-cell office:value-type="string"><text:p>{name}</text:p>'
                f'</table:table-cell>{"".join(cell(v) for v in values)}</table:table-row>')

    half = groups // 2
    write_ods(path, ODS_HEAD + head + rows("low", half, (1, 1, 1, 1)) +
              rows("high", groups - half, (2, 2, 2, 2)) + ODS_TAIL)


def nested(f, levels, prefix, seed, chunk):
    """levels nested elements, a random attribute every chunk levels so that
    the part compresses only about 200 times, under the ratio a bomb shows."""
    rng = random.Random(seed)
    for i in range(0, levels, chunk):
        n = min(chunk, levels - i)
        f.write(f'<{prefix} k="{rng.getrandbits(64):x}">'.encode() + f"<{prefix}>".encode() * (n - 1))
    close = f"</{prefix}>".encode()
    for i in range(0, levels, chunk):
        f.write(close * min(chunk, levels - i))


def deep_xlsx(path, levels=17_000_000):
    """A small sheet followed, after </sheetData>, by 17 million nested elements."""

    def write(f):
        f.write(f'<?xml version="1.0" encoding="UTF-8"?><worksheet {NS}><sheetData>'
                '<row r="1"><c r="A1"><v>1</v></c><c r="B1"><v>2</v></c></row>'
                '<row r="2"><c r="A2"><v>3</v></c><c r="B2"><v>4</v></c></row>'
                "</sheetData>".encode())
        nested(f, levels, "x", 3, 500)
        f.write(b"</worksheet>")

    write_xlsx(path, [write])


def deep_ods(path, levels=8_000_000):
    """A table whose content.xml nests 8 million elements in a cell's paragraph."""

    def write(f):
        f.write((ODS_HEAD + f"<table:table-row>{cell(1)}{cell(2)}</table:table-row>"
                 '<table:table-row><table:table-cell office:value-type="string"><text:p>').encode())
        nested(f, levels, "text:span", 4, 200)
        f.write(("</text:p></table:table-cell></table:table-row>" + ODS_TAIL).encode())

    write_ods(path, write)


def many_sheets_xlsx(path, sheets=1_000_000):
    """A workbook part listing a million sheets, all of them one small part
    of 20 cells (identifiers in texts, so each sheet would keep its copies)."""
    rows = []
    for r in range(1, 5):
        cells = [f'<c r="A{r}" t="inlineStr"><is><t>group {r}</t></is></c>']
        cells += [f'<c r="{c}{r}"><v>{r * 10 + i}</v></c>' for i, c in enumerate("BCDE")]
        rows.append(f'<row r="{r}">{"".join(cells)}</row>')
    sheet = (f'<?xml version="1.0" encoding="UTF-8"?><worksheet {NS}><sheetData>{"".join(rows)}'
             "</sheetData></worksheet>")
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", XLSX_CT.format(overrides=(
            '<Override PartName="/xl/worksheets/sheet1.xml" ContentType='
            '"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>')))
        z.writestr("_rels/.rels", ROOT_RELS)
        with z.open("xl/workbook.xml", "w", force_zip64=True) as f:
            f.write(f'<?xml version="1.0" encoding="UTF-8"?><workbook {NS} {REL_NS}><sheets>'.encode())
            for i in range(sheets):
                f.write(f'<sheet name="S{i + 1}" sheetId="{i + 1}" r:id="rId1"/>'.encode())
            f.write(b"</sheets></workbook>")
        z.writestr("xl/_rels/workbook.xml.rels",
                   '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns='
                   '"http://schemas.openxmlformats.org/package/2006/relationships">'
                   f'<Relationship Id="rId1" Type="{REL_TYPE}worksheet" '
                   'Target="worksheets/sheet1.xml"/></Relationships>')
        z.writestr("xl/worksheets/sheet1.xml", sheet)


def long_csv(path, groups=5_000, blocks=10_000):
    """A long table of two observations in each of 10,000 blocks over 5,000
    groups: 20,000 lines that make a wide table of 50 million cells."""
    with open(path, "w") as f:
        f.write("b,g,v\n")
        for b in range(blocks):
            for k in range(2):
                f.write(f"{b},{(2 * b + k) % groups},{k}\n")


def diagonal_csv(path, lines=400_000):
    """A long table of 400,000 lines, each its own block and group: a wide
    table of 160 billion cells."""
    with open(path, "w") as f:
        f.write("b,g,v\n")
        for i in range(lines):
            f.write(f"{i},{i},1\n")


BOMBS = {
    "far-cell.xlsx": lambda p: far_xlsx(p, 5000),
    "far-cell-25000.xlsx": lambda p: far_xlsx(p, 25000),
    "far-cell.ods": far_ods,
    "shared-string.xlsx": shared_string_xlsx,
    "many-cells.xlsx": many_cells_xlsx,
    "blanks.ods": blanks_ods,
    "many-groups.ods": many_groups_ods,
    "deep.xlsx": deep_xlsx,
    "deep.ods": deep_ods,
    "many-sheets.xlsx": many_sheets_xlsx,
    "long.csv": long_csv,
    "long-diagonal.csv": diagonal_csv,
}


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    names = sys.argv[2:] or list(BOMBS)
    for name in names:
        path = os.path.join(folder, name)
        BOMBS[name](path)
        size = os.path.getsize(path)
        if size >= 10 << 20:
            sys.exit(f"{name} came out at {size} bytes, over 10 MB")
        print(name, size)


if __name__ == "__main__":
    main()
