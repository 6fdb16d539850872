// Reads OpenDocument spreadsheets (.ods): the tables of content.xml with their
// repeated rows and columns, and the active table from settings.xml.

#include <algorithm>

#include "core/error.h"
#include "link/files/workbook.h"
#include "link/files/xmlutil.h"
#include "link/files/zippackage.h"

namespace rankora::files {

namespace {

std::int64_t repeatCount(const char** attrs, std::string_view attr) {
    const char* v = attribute(attrs, attr);
    if (!v) return 1;
    std::int64_t n = 0;
    for (const char* p = v; *p; ++p) {
        if (*p < '0' || *p > '9') return 1;
        n = n * 10 + (*p - '0');
        if (n > kMaxSheetRows) return kMaxSheetRows + 1;  // more than any sheet holds
    }
    return n < 1 ? 1 : n;
}

class ContentHandler : public XmlHandler {
  public:
    ContentHandler(Workbook& book, std::string displayName)
        : book_(book),
          displayName_(std::move(displayName)),
          bookWhat_("the spreadsheet '" + displayName_ + "'") {}

    void startElement(std::string_view qname, const char** attrs) override {
        const std::string_view name = localName(qname);
        if (skipDepth_ > 0) {
            ++skipDepth_;
            return;
        }
        if (inCell_) {
            if (name == "table" || name == "annotation" || name == "note") {
                skipDepth_ = 1;  // nested tables, comments and notes are no part of the value
            } else if (name == "p" || name == "h") {
                if (paragraphs_++ > 0) appendText("\n");
                ++inParagraph_;
            } else if (inParagraph_ > 0 && name == "s") {
                const std::int64_t n = std::min<std::int64_t>(repeatCount(attrs, "c"), 1024);
                appendText(std::string(static_cast<std::size_t>(n), ' '));
            } else if (inParagraph_ > 0 && name == "tab") {
                appendText("\t");
            } else if (inParagraph_ > 0 && name == "line-break") {
                appendText("\n");
            }
            return;
        }
        if (name == "table") {
            if (inTable_) {
                skipDepth_ = 1;
                return;
            }
            inTable_ = true;
            if (book_.sheets.size() == kMaxSheets)
                throw Error("The spreadsheet '" + displayName_ + "' has more than " +
                            std::to_string(kMaxSheets) +
                            " sheets, more than this program reads from one workbook; it was not "
                            "read");
            Sheet s;
            const char* n = attribute(attrs, "name");
            s.name = n ? n : "Sheet" + std::to_string(book_.sheets.size() + 1);
            book_.sheets.push_back(std::move(s));
            row_ = 1;
        } else if (!inTable_) {
            return;
        } else if (name == "table-row") {
            rowRepeat_ = repeatCount(attrs, "number-rows-repeated");
            col_ = 1;
            rowCells_.clear();
        } else if (name == "table-cell" || name == "covered-table-cell") {
            startCell(attrs);
        }
    }

    void endElement(std::string_view qname) override {
        const std::string_view name = localName(qname);
        if (skipDepth_ > 0) {
            --skipDepth_;
            return;
        }
        if (inCell_) {
            if (name == "p" || name == "h") {
                --inParagraph_;
            } else if (name == "table-cell" || name == "covered-table-cell") {
                endCell();
            }
            return;
        }
        if (!inTable_) return;
        if (name == "table-row") {
            endRow();
        } else if (name == "table") {
            inTable_ = false;
        }
    }

    void characters(std::string_view text) override {
        if (inCell_ && inParagraph_ > 0 && skipDepth_ == 0) appendText(text);
    }

  private:
    // A cell's text grows only this way, so a cell of runs of blanks
    // (<text:s text:c="1024"/>) cannot outgrow what a cell may hold.
    void appendText(std::string_view more) {
        if (text_.size() + more.size() > kMaxCellTextBytes)
            throw Error("The sheet '" + book_.sheets.back().name + "' of '" + displayName_ +
                        "' has a cell in row " + std::to_string(row_) + " with more than " +
                        std::to_string(kMaxCellTextBytes >> 20) + " MiB of text");
        text_.append(more);
    }

    struct PendingCell {
        std::int64_t col;
        std::int64_t repeat;
        CellValue value;
    };

    void startCell(const char** attrs) {
        inCell_ = true;
        paragraphs_ = 0;
        inParagraph_ = 0;
        text_.clear();
        colRepeat_ = repeatCount(attrs, "number-columns-repeated");
        type_.clear();
        value_.clear();
        error_ = false;
        hasStringValue_ = false;
        // office:value-type names the kind; calcext:value-type marks error results.
        for (const char** a = attrs; *a; a += 2) {
            const std::string_view n(a[0]);
            const std::string_view local = localName(n);
            const std::string_view v(a[1]);
            const bool calcext = n.substr(0, 8) == "calcext:";
            if (local == "value-type" && calcext)
                error_ = error_ || v == "error";
            else if (local == "value-type")
                type_ = v;
            else if (local == "value")
                value_ = v;
            else if (local == "date-value")
                dateValue_ = v;
            else if (local == "time-value")
                timeValue_ = v;
            else if (local == "boolean-value")
                boolValue_ = v;
            else if (local == "string-value") {
                stringValue_ = v;
                hasStringValue_ = true;
            }
        }
    }

    void endCell() {
        inCell_ = false;
        CellValue v = cellValue();
        dateValue_.clear();
        timeValue_.clear();
        boolValue_.clear();
        stringValue_.clear();
        if (!v.isEmpty()) {
            // The texts of the book count against one budget; a text is kept
            // once, however often its cell is repeated.
            budget_.spend(v.text.size() + kTextOverhead, bookWhat_);
            rowCells_.push_back({col_, colRepeat_, std::move(v)});
        }
        col_ += colRepeat_;
    }

    CellValue cellValue() {
        double d = 0;
        if (error_) return CellValue::makeError(text_);
        if (type_ == "float" || type_ == "percentage" || type_ == "currency") {
            if (parseNumber(value_, d)) return CellValue::makeNumber(d);
            return text_.empty() ? CellValue{} : CellValue::makeText(text_);
        }
        if (type_ == "date") {
            if (isoDateToSerial(dateValue_, d)) return CellValue::makeDate(d);
            return text_.empty() ? CellValue{} : CellValue::makeText(text_);
        }
        if (type_ == "time") {
            if (isoDurationToDays(timeValue_, d)) return CellValue::makeDate(d);
            return text_.empty() ? CellValue{} : CellValue::makeText(text_);
        }
        if (type_ == "boolean")
            return CellValue::makeLogical(boolValue_ == "true" || boolValue_ == "1");
        if (type_ == "string") return CellValue::makeText(hasStringValue_ ? stringValue_ : text_);
        // No value type: an empty cell, unless it still shows text.
        return text_.empty() ? CellValue{} : CellValue::makeText(text_);
    }

    void endRow() {
        if (!rowCells_.empty()) {
            // Only rows with content are expanded; the repeated blank rows that
            // pad a sheet to its end just move the row counter.
            SheetData& data = book_.sheets.back().data;
            std::vector<std::uint32_t> texts(rowCells_.size());
            for (std::size_t i = 0; i < rowCells_.size(); ++i) {
                const CellValue::Kind kind = rowCells_[i].value.kind;
                if (kind == CellValue::Kind::Text || kind == CellValue::Kind::Error)
                    texts[i] = data.pool(std::move(rowCells_[i].value.text));
            }
            for (std::int64_t r = 0; r < rowRepeat_; ++r) {
                const std::int64_t row = row_ + r;
                if (row > kMaxSheetRows) tooLarge("rows");
                for (std::size_t i = 0; i < rowCells_.size(); ++i) {
                    const PendingCell& c = rowCells_[i];
                    const CellValue::Kind kind = c.value.kind;
                    const bool isText =
                        kind == CellValue::Kind::Text || kind == CellValue::Kind::Error;
                    for (std::int64_t k = 0; k < c.repeat; ++k) {
                        const std::int64_t col = c.col + k;
                        if (col > kMaxSheetColumns) tooLarge("columns");
                        if (++cells_ > kMaxCellsPerBook) tooLarge("cells");
                        if (isText)
                            data.addText(static_cast<std::int32_t>(row),
                                         static_cast<std::int32_t>(col), kind, texts[i]);
                        else
                            data.add(static_cast<std::int32_t>(row), static_cast<std::int32_t>(col),
                                     kind, c.value.number);
                    }
                }
            }
        }
        row_ += rowRepeat_;
        rowCells_.clear();
    }

    [[noreturn]] void tooLarge(const std::string& what) const {
        throw Error("The sheet '" + book_.sheets.back().name + "' of '" + displayName_ +
                    "' has more " + what + " than this program can hold");
    }

    Workbook& book_;
    std::string displayName_;
    std::string bookWhat_;
    int skipDepth_ = 0;
    bool inTable_ = false;
    bool inCell_ = false;
    int paragraphs_ = 0;
    int inParagraph_ = 0;
    std::int64_t row_ = 1;
    std::int64_t col_ = 1;
    std::int64_t rowRepeat_ = 1;
    std::int64_t colRepeat_ = 1;
    std::size_t cells_ = 0;
    TextBudget budget_;
    std::vector<PendingCell> rowCells_;
    std::string text_, type_, value_, dateValue_, timeValue_, boolValue_, stringValue_;
    bool error_ = false;
    bool hasStringValue_ = false;
};

// settings.xml: <config:config-item config:name="ActiveTable">Sheet2</config:config-item>
class SettingsHandler : public XmlHandler {
  public:
    std::string activeTable;
    bool found = false;
    void startElement(std::string_view qname, const char** attrs) override {
        if (found || localName(qname) != "config-item") return;
        const char* n = attribute(attrs, "name");
        if (n && std::string_view(n) == "ActiveTable") inItem_ = true;
    }
    void endElement(std::string_view) override {
        if (inItem_) {
            inItem_ = false;
            found = true;
        }
    }
    void characters(std::string_view text) override {
        if (inItem_) activeTable.append(text);
    }

  private:
    bool inItem_ = false;
};

}  // namespace

Workbook readOds(ZipReader& pkg) {
    const std::string& name = pkg.displayName();
    if (const std::int64_t m = pkg.find("mimetype"); m >= 0) {
        std::string mime = pkg.read(m);
        while (!mime.empty() && (mime.back() == '\n' || mime.back() == '\r' || mime.back() == ' '))
            mime.pop_back();
        if (mime != "application/vnd.oasis.opendocument.spreadsheet" &&
            mime != "application/vnd.oasis.opendocument.spreadsheet-template")
            throw Error("'" + name + "' is not an OpenDocument spreadsheet (it is " +
                        mime.substr(0, 80) + ")");
    }
    const std::int64_t content = pkg.find("content.xml");
    if (content < 0) {
        if (pkg.find("xl/workbook.xml") >= 0 || pkg.find("[Content_Types].xml") >= 0)
            throw Error("'" + name +
                        "' is an .xlsx workbook, not an OpenDocument spreadsheet; give it the "
                        "extension of its type (.xlsx)");
        throw Error("'" + name + "' is not an OpenDocument spreadsheet: it has no content.xml");
    }
    Workbook book;
    {
        ContentHandler h(book, name);
        XmlStream xml(h, "part 'content.xml' of '" + name + "'");
        pkg.read(content, [&](std::string_view piece) { xml.feed(piece); });
        xml.finish();
    }
    if (book.sheets.empty()) throw Error("The spreadsheet '" + name + "' has no sheets");
    for (Sheet& s : book.sheets) s.data.finish();
    if (const std::int64_t settings = pkg.find("settings.xml"); settings >= 0) {
        SettingsHandler h;
        XmlStream xml(h, "part 'settings.xml' of '" + name + "'");
        pkg.read(settings, [&](std::string_view piece) {
            if (!xml.stopped()) xml.feed(piece);
        });
        xml.finish();
        for (std::size_t i = 0; i < book.sheets.size(); ++i)
            if (h.found && book.sheets[i].name == h.activeTable) book.active = i;
    }
    return book;
}

}  // namespace rankora::files
