#include "xlsxbook.h"

#include <xlsxwriter.h>
#include <zip.h>

#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "link/commands.h"

namespace rankora::testing {
namespace {

std::string errorFormula(const std::string& error) {
    if (error == "#DIV/0!") return "=1/0";
    if (error == "#N/A") return "=NA()";
    throw std::runtime_error("no formula gives the error " + error);
}

// libxlsxwriter writes a formula's text result as t="str"; an error result
// is t="e". The sheet parts are rewritten so, in the package as it is.
void markErrorResults(const std::string& path) {
    int err = 0;
    zip_t* z = zip_open(path.c_str(), 0, &err);
    if (z == nullptr) throw std::runtime_error("cannot open " + path);
    std::vector<std::string> kept;  // the buffers live until zip_close
    kept.reserve(static_cast<std::size_t>(zip_get_num_entries(z, 0)));
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        const std::string name = zip_get_name(z, static_cast<zip_uint64_t>(i), 0);
        if (name.rfind("xl/worksheets/sheet", 0) != 0) continue;
        zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
        std::string xml;
        char buf[8192];
        for (zip_int64_t n; (n = zip_fread(f, buf, sizeof buf)) > 0;)
            xml.append(buf, static_cast<std::size_t>(n));
        zip_fclose(f);
        bool changed = false;
        for (std::size_t at; (at = xml.find(" t=\"str\"><f>")) != std::string::npos;) {
            xml.replace(at, 8, " t=\"e\"");
            changed = true;
        }
        if (!changed) continue;
        kept.push_back(std::move(xml));
        zip_source_t* source = zip_source_buffer(z, kept.back().data(), kept.back().size(), 0);
        if (source == nullptr || zip_file_replace(z, static_cast<zip_uint64_t>(i), source, 0) < 0)
            throw std::runtime_error("cannot rewrite " + name + " of " + path);
    }
    if (zip_close(z) < 0) throw std::runtime_error("cannot write " + path);
}

}  // namespace

void writeXlsxBook(const std::string& path, const BookContents& contents) {
    lxw_workbook* wb = workbook_new(path.c_str());
    if (wb == nullptr) throw std::runtime_error("cannot write " + path);
    lxw_format* date = workbook_add_format(wb);
    format_set_num_format(date, "yyyy-mm-dd");
    std::string firstWorksheet;
    bool errors = false;
    for (const SheetContents& sheet : contents.sheets) {
        if (sheet.chart) {
            lxw_chartsheet* cs = workbook_add_chartsheet(wb, sheet.name.c_str());
            lxw_chart* chart = workbook_add_chart(wb, LXW_CHART_COLUMN);
            chart_add_series(chart, nullptr, ("='" + firstWorksheet + "'!$A$1:$A$2").c_str());
            chartsheet_set_chart(cs, chart);
            if (sheet.name == contents.active) chartsheet_activate(cs);
            continue;
        }
        if (firstWorksheet.empty()) firstWorksheet = sheet.name;
        lxw_worksheet* ws = workbook_add_worksheet(wb, sheet.name.c_str());
        if (ws == nullptr)
            throw std::runtime_error("libxlsxwriter refused the sheet " + sheet.name);
        for (const auto& [address, value] : sheet.cells) {
            const CellRange at = parseRange(address);
            const auto row = static_cast<lxw_row_t>(at.firstRow - 1);
            const auto col = static_cast<lxw_col_t>(at.firstCol - 1);
            switch (value.kind) {
                case CellValue::Kind::Empty:
                    break;
                case CellValue::Kind::Number:
                case CellValue::Kind::Integer:
                    worksheet_write_number(ws, row, col, value.number, nullptr);
                    break;
                case CellValue::Kind::Text:
                    worksheet_write_string(ws, row, col, value.text.c_str(), nullptr);
                    break;
                case CellValue::Kind::Logical:
                    worksheet_write_boolean(ws, row, col, value.number != 0 ? 1 : 0, nullptr);
                    break;
                case CellValue::Kind::Date:
                    worksheet_write_number(ws, row, col, value.number, date);
                    break;
                case CellValue::Kind::Error:
                    worksheet_write_formula_str(ws, row, col, errorFormula(value.text).c_str(),
                                                nullptr, value.text.c_str());
                    errors = true;
                    break;
            }
        }
        if (sheet.name == contents.active) worksheet_activate(ws);
    }
    if (workbook_close(wb) != LXW_NO_ERROR) throw std::runtime_error("cannot write " + path);
    if (errors) markErrorResults(path);
}

}  // namespace rankora::testing
