// Reads .xlsx workbooks: the workbook part with its sheets and active tab,
// shared strings, the styles that make a number a date, and every worksheet's
// cells, streamed through expat.

#include <charconv>
#include <limits>
#include <map>
#include <optional>
#include <unordered_map>

#include "core/error.h"
#include "link/files/fastxml.h"
#include "link/files/opc.h"
#include "link/files/workbook.h"
#include "link/files/xlsxwrite/untouchedrows.h"
#include "link/files/xmlutil.h"
#include "link/files/zippackage.h"

namespace rankora::files {

namespace {

std::string partLabel(const std::string& part, ZipReader& pkg) {
    return "part '" + part + "' of '" + pkg.displayName() + "'";
}

bool parseIndex(std::string_view text, std::uint32_t& v) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\n')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n')) text.remove_suffix(1);
    const auto res = std::from_chars(text.data(), text.data() + text.size(), v);
    return !text.empty() && res.ec == std::errc() && res.ptr == text.data() + text.size();
}

// Part names are compared without regard to the case of their letters.
std::string lowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool truthy(const char* v) {
    return v && (std::string_view(v) == "1" || std::string_view(v) == "true");
}

// Date formats: the built-in ones, and codes that show a day, month, year,
// hour or second outside quoted text, escapes and [colour/locale] brackets.
bool isDateFormatCode(std::string_view code) {
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '"') {
            const std::size_t close = code.find('"', i + 1);
            if (close == std::string_view::npos) return false;
            i = close;
        } else if (c == '\\' || c == '_' || c == '*') {
            ++i;
        } else if (c == '[') {
            const std::size_t close = code.find(']', i + 1);
            if (close == std::string_view::npos) return false;
            const std::string_view inner = code.substr(i + 1, close - i - 1);
            // [h], [mm], [ss]: elapsed time
            if (!inner.empty() && inner.find_first_not_of("hHmMsS") == std::string_view::npos)
                return true;
            i = close;
        } else {
            switch (c) {
                case 'd':
                case 'D':
                case 'm':
                case 'M':
                case 'y':
                case 'Y':
                case 'h':
                case 'H':
                case 's':
                case 'S':
                    return true;
                default:
                    break;
            }
        }
    }
    return false;
}

bool isBuiltinDateFormat(std::uint32_t id) {
    return (id >= 14 && id <= 22) || (id >= 45 && id <= 47);
}

struct WorkbookInfo {
    struct SheetRef {
        std::string name;
        std::string relId;
    };
    std::vector<SheetRef> sheets;
    std::size_t listed = 0;  // the sheets listed, kept or not
    std::size_t activeTab = 0;
    bool date1904 = false;
};

class WorkbookHandler : public XmlHandler {
  public:
    WorkbookInfo info;
    void startElement(std::string_view qname, const char** attrs) override {
        const std::string_view name = localName(qname);
        if (name == "sheet") {
            // Past the limit the sheets are only counted, for the refusal.
            if (++info.listed > kMaxSheets) return;
            const char* n = attribute(attrs, "name");
            const char* id = attribute(attrs, "id");
            info.sheets.push_back({n ? n : "", id ? id : ""});
        } else if (name == "workbookView" && !viewSeen_) {
            viewSeen_ = true;
            std::uint32_t tab = 0;
            if (const char* a = attribute(attrs, "activeTab"); a && parseIndex(a, tab))
                info.activeTab = tab;
        } else if (name == "workbookPr") {
            info.date1904 = truthy(attribute(attrs, "date1904"));
        }
    }
    void endElement(std::string_view) override {}
    void characters(std::string_view) override {}

  private:
    bool viewSeen_ = false;
};

// Shared strings: the text of each <si>, rich-text runs joined, phonetic
// guides (<rPh>) left out.
class SharedStringsHandler : public XmlHandler {
  public:
    SharedStringsHandler(TextBudget& budget, std::string what)
        : budget_(budget), what_(std::move(what)) {}
    std::vector<std::string> strings;
    void startElement(std::string_view qname, const char**) override {
        const std::string_view name = localName(qname);
        if (name == "si") {
            current_.clear();
            inSi_ = true;
        } else if (name == "rPh") {
            ++phonetic_;
        } else if (name == "t" && inSi_ && phonetic_ == 0) {
            inT_ = true;
        }
    }
    void endElement(std::string_view qname) override {
        const std::string_view name = localName(qname);
        if (name == "si") {
            budget_.spend(kTextOverhead, what_);
            strings.push_back(decodeOoxmlEscapes(current_));
            inSi_ = false;
        } else if (name == "rPh") {
            --phonetic_;
        } else if (name == "t") {
            inT_ = false;
        }
    }
    void characters(std::string_view text) override {
        if (!inT_) return;
        budget_.spend(text.size(), what_);
        current_.append(text);
    }

  private:
    TextBudget& budget_;
    std::string what_;
    std::string current_;
    bool inSi_ = false;
    bool inT_ = false;
    int phonetic_ = 0;
};

class StylesHandler : public XmlHandler {
  public:
    std::vector<bool> dateXf;
    void startElement(std::string_view qname, const char** attrs) override {
        const std::string_view name = localName(qname);
        if (name == "numFmt") {
            const char* id = attribute(attrs, "numFmtId");
            const char* code = attribute(attrs, "formatCode");
            std::uint32_t n = 0;
            if (id && code && parseIndex(id, n)) customDate_[n] = isDateFormatCode(code);
        } else if (name == "cellXfs") {
            inCellXfs_ = true;
        } else if (name == "xf" && inCellXfs_) {
            std::uint32_t n = 0;
            const char* id = attribute(attrs, "numFmtId");
            bool date = false;
            if (id && parseIndex(id, n)) {
                const auto it = customDate_.find(n);
                date = it != customDate_.end() ? it->second : isBuiltinDateFormat(n);
            }
            dateXf.push_back(date);
        }
    }
    void endElement(std::string_view qname) override {
        if (localName(qname) == "cellXfs") inCellXfs_ = false;
    }
    void characters(std::string_view) override {}

  private:
    std::map<std::uint32_t, bool> customDate_;
    bool inCellXfs_ = false;
};

class SheetHandler : public XmlHandler {
  public:
    SheetHandler(SheetData& data, const std::vector<std::string>& sst,
                 const std::vector<bool>& dateXf, bool date1904, std::string label,
                 TextBudget& budget, std::string bookWhat)
        : data_(data),
          sst_(sst),
          dateXf_(dateXf),
          date1904_(date1904),
          label_(std::move(label)),
          budget_(budget),
          bookWhat_(std::move(bookWhat)) {}

    bool hasFormulas = false;

    // Elements count only at their place: sheetData/row/c/(v|is|f), so a
    // stray element of the same name elsewhere changes nothing (the sheet
    // writer reads the part the same way).
    void startElement(std::string_view qname, const char** attrs) override {
        const int depth = ++depth_;
        const std::string_view name = localName(qname);
        if (depth == 2) {
            if (name == "sheetData" && !sheetDataSeen_) inSheetData_ = sheetDataSeen_ = true;
            return;
        }
        if (!inSheetData_) return;
        if (inCell_)
            insideCell(depth, name);
        else if (depth == 3 && name == "row")
            rowStart(attrs);
        else if (depth == 4 && inRow_ && name == "c")
            cellStart(attrs);
    }

    void endElement(std::string_view qname) override {
        const int depth = depth_--;
        const std::string_view name = localName(qname);
        if (!inSheetData_) return;
        if (depth == 2) {
            inSheetData_ = false;
        } else if (depth == 3) {
            inRow_ = false;
        } else if (depth == 4 && inCell_) {
            inCell_ = false;
            finishCell();
        } else if (inCell_ && depth == 5) {
            if (name == "v") {
                inV_ = false;
            } else if (name == "is") {
                inIs_ = false;
                inlineStr_ = true;
            }
        } else if (inIs_ && depth == 6) {
            if (name == "rPh")
                --phonetic_;
            else if (name == "r")
                inRun_ = false;
            else if (name == "t")
                inT_ = false;
        } else if (inIs_ && depth == 7 && name == "t") {
            inT_ = false;
        }
    }

    void characters(std::string_view text) override {
        if (!(inV_ || inT_)) return;
        // No cell holds more text than a table cell can; a longer one is
        // refused before it is gathered.
        if (value_.size() + text.size() > kMaxCellTextBytes)
            damaged(where() + " holds more than " + std::to_string(kMaxCellTextBytes >> 20) +
                    " MiB of text");
        value_.append(text);
    }

  private:
    // An element inside a cell: its value, its inline text (rich-text runs
    // joined, phonetic guides left out), its formula.
    void insideCell(int depth, std::string_view name) {
        if (depth == 5) {
            if (name == "v") {
                inV_ = true;
                hasV_ = true;
                value_.clear();
            } else if (name == "is") {
                inIs_ = true;
                value_.clear();
            } else if (name == "f") {
                hasFormulas = true;
            }
        } else if (inIs_ && depth == 6) {
            if (name == "rPh")
                ++phonetic_;
            else if (name == "r")
                inRun_ = true;
            else if (name == "t" && phonetic_ == 0)
                inT_ = true;
        } else if (inIs_ && depth == 7 && inRun_ && name == "t") {
            inT_ = true;
        }
    }

    // A row: its number, given or counted.
    void rowStart(const char** attrs) {
        inRow_ = true;
        if (const char* r = attribute(attrs, "r")) {
            std::uint32_t n = 0;
            if (!parseIndex(r, n) || n < 1 || n > static_cast<std::uint32_t>(kMaxSheetRows))
                damaged("a row number '" + std::string(r) + "' is not valid");
            row_ = static_cast<std::int32_t>(n);
        } else {
            if (row_ >= kMaxSheetRows) damaged("it has more rows than a sheet can hold");
            ++row_;
        }
        col_ = 0;
    }

    // A cell: where it lies (given or counted), its type and its style.
    // Inlined into startElement because it runs for every cell: the call
    // alone costs about half a percent of reading a large sheet.
    [[gnu::always_inline]] void cellStart(const char** attrs) {
        inCell_ = true;
        hasV_ = false;
        inlineStr_ = false;
        value_.clear();
        type_ = 'n';
        style_ = 0;
        cellRow_ = row_ == 0 ? 1 : row_;
        // One pass over the attributes: this runs for every cell.
        const char* r = nullptr;
        const char* t = nullptr;
        const char* s = nullptr;
        for (const char** a = attrs; *a; a += 2) {
            const char* n = a[0];
            if (n[0] != '\0' && n[1] == '\0') {
                if (n[0] == 'r')
                    r = a[1];
                else if (n[0] == 't')
                    t = a[1];
                else if (n[0] == 's')
                    s = a[1];
            } else if (const std::string_view local = localName(n); local == "r") {
                r = a[1];
            } else if (local == "t") {
                t = a[1];
            } else if (local == "s") {
                s = a[1];
            }
        }
        if (r) {
            if (!parseCellRef(r, col_, cellRow_))
                damaged("a cell reference '" + std::string(r) + "' is not valid");
        } else {
            if (col_ >= kMaxSheetColumns) damaged("a row has more cells than a sheet can hold");
            ++col_;
        }
        if (t) type_ = cellType(t);
        if (s && !parseIndex(s, style_)) style_ = 0;
    }

    // The type letter of a cell's t attribute ('f' for a formula's text).
    char cellType(std::string_view tv) const {
        if (tv == "s") return 's';
        if (tv == "str") return 'f';
        if (tv == "inlineStr") return 'i';
        if (tv == "b") return 'b';
        if (tv == "e") return 'e';
        if (tv == "d") return 'd';
        if (tv == "n") return 'n';
        damaged("cell " + rangeRef({col_, col_, cellRow_, cellRow_}) + " has the unknown type '" +
                std::string(tv) + "'");
    }

    [[noreturn]] void damaged(const std::string& why) const {
        throw Error("The " + label_ + " is damaged: " + why);
    }

    std::string where() const { return "cell " + rangeRef({col_, col_, cellRow_, cellRow_}); }

    // A text kept in this sheet's pool, counted against the workbook's budget.
    std::uint32_t pool(std::string text) {
        budget_.spend(text.size() + kTextOverhead, bookWhat_);
        return data_.pool(std::move(text));
    }

    void finishCell() {
        using K = CellValue::Kind;
        if (type_ == 'i' || (inlineStr_ && !hasV_)) {
            if (!inlineStr_) return;
            data_.addText(cellRow_, col_, K::Text, pool(decodeOoxmlEscapes(value_)));
            return;
        }
        if (!hasV_) return;  // a cell with a style or a formula but no value
        switch (type_) {
            case 's': {
                std::uint32_t i = 0;
                if (!parseIndex(value_, i) || i >= sst_.size())
                    damaged(where() + " refers to shared string '" + value_ + "', of " +
                            std::to_string(sst_.size()));
                if (sstPool_.empty()) sstPool_.assign(sst_.size(), kNone);
                if (sstPool_[i] == kNone) sstPool_[i] = pool(sst_[i]);
                data_.addText(cellRow_, col_, K::Text, sstPool_[i]);
                return;
            }
            case 'f':
                data_.addText(cellRow_, col_, K::Text, pool(decodeOoxmlEscapes(value_)));
                return;
            case 'b': {
                double v = 0;
                if (!parseNumber(value_, v) && value_ != "true" && value_ != "false")
                    damaged(where() + " holds '" + value_ + "' where a logical value belongs");
                data_.add(cellRow_, col_, K::Logical, (v != 0 || value_ == "true") ? 1.0 : 0.0);
                return;
            }
            case 'e':
                data_.addText(cellRow_, col_, K::Error, pool(value_));
                return;
            case 'd': {
                double serial = 0;
                if (isoDateToSerial(value_, serial))
                    data_.add(cellRow_, col_, K::Date, serial);
                else
                    data_.addText(cellRow_, col_, K::Text, pool(value_));
                return;
            }
            default: {
                if (value_.empty()) return;
                double v = 0;
                if (!parseNumber(value_, v))
                    damaged(where() + " holds '" + value_.substr(0, 40) +
                            "' where a number belongs");
                if (style_ < dateXf_.size() && dateXf_[style_])
                    data_.add(cellRow_, col_, K::Date, date1904_ ? v + 1462 : v);
                else
                    data_.add(cellRow_, col_, K::Number, v);
                return;
            }
        }
    }

    static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

    SheetData& data_;
    const std::vector<std::string>& sst_;
    const std::vector<bool>& dateXf_;
    bool date1904_;
    std::string label_;
    TextBudget& budget_;
    std::string bookWhat_;
    std::vector<std::uint32_t> sstPool_;  // shared string → this sheet's pool

    int depth_ = 0;
    bool sheetDataSeen_ = false;
    bool inSheetData_ = false;
    bool inRow_ = false;
    bool inRun_ = false;
    bool inCell_ = false;
    bool inV_ = false;
    bool inIs_ = false;
    bool inT_ = false;
    bool hasV_ = false;
    bool inlineStr_ = false;
    int phonetic_ = 0;
    std::int32_t row_ = 0;
    std::int32_t col_ = 0;
    std::int32_t cellRow_ = 0;
    char type_ = 'n';
    std::uint32_t style_ = 0;
    std::string value_;
};

template <class Handler>
void streamPart(ZipReader& pkg, const std::string& part, Handler& h) {
    const std::int64_t idx = pkg.find(part);
    if (idx < 0)
        throw Error("The workbook '" + pkg.displayName() + "' is damaged: its part '" + part +
                    "' is missing");
    XmlStream xml(h, partLabel(part, pkg));
    pkg.read(idx, [&](std::string_view piece) { xml.feed(piece); });
    xml.finish();
}

const Relationship* findRel(const std::vector<Relationship>& rels, std::string_view kind) {
    for (const Relationship& r : rels)
        if (!r.external && relTypeIs(r.type, kind)) return &r;
    return nullptr;
}

// One read of an .xlsx package, in steps over this state: the workbook part
// with its sheets and relationships, the shared strings and the styles that
// make a number a date, then each sheet.
class XlsxRead {
  public:
    explicit XlsxRead(ZipReader& pkg)
        : pkg_(pkg), bookWhat_("the workbook '" + pkg.displayName() + "'") {}

    // The book; its sheets' cells only with `cells`.
    Workbook run(bool cells) {
        findWorkbookPart();
        readWorkbookPart();
        if (cells) {
            readSharedStrings();
            readDateStyles();
        }
        Workbook book;
        for (const WorkbookInfo::SheetRef& ref : info_.sheets) {
            book.sheets.push_back(readSheet(ref, cells));
            book.hasFormulas = book.hasFormulas || formulas_;
        }
        if (book.sheets.empty())
            throw Error("The workbook '" + pkg_.displayName() + "' has no sheets");
        book.active = info_.activeTab < book.sheets.size() ? info_.activeTab : 0;
        return book;
    }

    // The cells of one sheet of a book read without them.
    void readCellsOf(std::size_t index, Workbook& book) {
        findWorkbookPart();
        readWorkbookPart();
        readSharedStrings();
        readDateStyles();
        if (index >= info_.sheets.size() || index >= book.sheets.size())
            throw Error("The workbook '" + pkg_.displayName() + "' has changed: its sheet '" +
                        (index < book.sheets.size() ? book.sheets[index].name : std::string()) +
                        "' is not where it was");
        for (std::size_t i = 0; i < index; ++i) (void)partOf(info_.sheets[i]);
        Sheet read = readSheet(info_.sheets[index], true);
        book.sheets[index].data = std::move(read.data);
        book.sheets[index].cellsRead = true;
        book.hasFormulas = book.hasFormulas || formulas_;
    }

    // The cells of some rows of a sheet read without them: the rows away
    // from them cut out by a light scan of the part held in memory.
    bool readRowsOf(std::size_t index, Workbook& book, std::int32_t firstRow,
                    std::int32_t lastRow) {
        findWorkbookPart();
        readWorkbookPart();
        if (index >= info_.sheets.size() || index >= book.sheets.size()) return false;
        for (std::size_t i = 0; i < index; ++i) (void)partOf(info_.sheets[i]);
        const Relationship& rel = partOf(info_.sheets[index]);
        const std::int64_t idx = pkg_.find(rel.target);
        if (!relTypeIs(rel.type, "worksheet") || idx < 0) return false;
        Sheet& sheet = book.sheets[index];
        if (sheet.partXml.empty() || sheet.part != rel.target) {
            sheet.part = rel.target;
            sheet.partXml = pkg_.read(idx);
        }
        const std::string_view xml(sheet.partXml);
        const std::optional<xlsxwrite::UntouchedRows> cut =
            xlsxwrite::findUntouchedRows(xml, {1, kMaxSheetColumns, firstRow, lastRow});
        if (!cut) return false;
        readSharedStrings();
        readDateStyles();
        SheetData data;
        try {
            SheetHandler h(data, sst_, dateXf_, info_.date1904, partLabel(rel.target, pkg_),
                           budget_, bookWhat_);
            FastXmlScanner scanner(h);
            const xlsxwrite::OffsetMap& m = cut->map;
            scanner.feed(xml.substr(0, static_cast<std::size_t>(m.headEnd)));
            scanner.feed(xml.substr(static_cast<std::size_t>(m.midStart),
                                    static_cast<std::size_t>(m.midEnd - m.midStart)));
            scanner.feed(xml.substr(static_cast<std::size_t>(m.tailStart)));
            scanner.finish();
        } catch (const FastXmlUnsupported&) {
            return false;
        }
        data.finish();
        sheet.data = std::move(data);
        sheet.firstRowRead = firstRow;
        sheet.lastRowRead = lastRow;
        book.hasFormulas = book.hasFormulas || cut->cellFormula;
        return true;
    }

  private:
    // The workbook part, as the package's relationships name it or where a
    // spreadsheet puts it.
    void findWorkbookPart() {
        wbPart_ = officeDocumentPart(pkg_);
        if (!wbPart_.empty() && pkg_.find(wbPart_) >= 0) return;
        if (pkg_.find("xl/workbook.xml") >= 0)
            wbPart_ = "xl/workbook.xml";
        else if (pkg_.find("content.xml") >= 0)
            throw Error("'" + pkg_.displayName() +
                        "' is an OpenDocument file, not an .xlsx workbook; give it the extension "
                        "of its type (.ods)");
        else
            throw Error("'" + pkg_.displayName() +
                        "' is not an .xlsx workbook: it has no workbook part");
    }

    // The sheets it lists, the active one, the date system; its relationships.
    void readWorkbookPart() {
        rels_ = readRelationships(pkg_, wbPart_);
        WorkbookHandler wh;
        streamPart(pkg_, wbPart_, wh);
        info_ = std::move(wh.info);
        if (info_.listed > kMaxSheets)
            throw Error("The workbook '" + pkg_.displayName() + "' lists " +
                        std::to_string(info_.listed) + " sheets, more than the " +
                        std::to_string(kMaxSheets) +
                        " this program reads from one workbook; it was not read");
        for (const Relationship& r : rels_)
            relById_[r.id] = &r;  // the last of an id, as a lookup finds it
    }

    // One budget for the texts of the whole read: the shared strings, and the
    // copies each sheet keeps of those it uses.
    void readSharedStrings() {
        const Relationship* r = findRel(rels_, "sharedStrings");
        if (!r || pkg_.find(r->target) < 0) return;
        SharedStringsHandler h(budget_, bookWhat_);
        streamPart(pkg_, r->target, h);
        sst_ = std::move(h.strings);
    }

    void readDateStyles() {
        const Relationship* r = findRel(rels_, "styles");
        if (!r || pkg_.find(r->target) < 0) return;
        StylesHandler h;
        streamPart(pkg_, r->target, h);
        dateXf_ = std::move(h.dateXf);
    }

    // A sheet: a worksheet with its cells (or, without `cells`, marked as
    // not read), or a chart, dialog or macro sheet.
    Sheet readSheet(const WorkbookInfo::SheetRef& ref, bool cells) {
        Sheet sheet;
        sheet.name = ref.name;
        formulas_ = false;
        const Relationship& rel = partOf(ref);
        if (relTypeIs(rel.type, "worksheet") && !cells) {
            sheet.cellsRead = false;
        } else if (relTypeIs(rel.type, "worksheet")) {
            readCells(rel.target, sheet.data);
            sheet.data.finish();
            cells_ += sheet.data.cellCount();
            if (cells_ > kMaxCellsPerBook)
                throw Error("The workbook '" + pkg_.displayName() + "' holds more than " +
                            std::to_string(kMaxCellsPerBook) +
                            " cells, more than this program keeps in memory");
        } else {
            sheet.worksheet = false;  // chart, dialog or macro sheet
            sheet.chart = relTypeIs(rel.type, "chartsheet");
        }
        return sheet;
    }

    // The relationship that names a sheet's part. A spreadsheet gives every
    // sheet a part of its own; a package listing one part for many sheets
    // would cost a read of that part for each.
    const Relationship& partOf(const WorkbookInfo::SheetRef& ref) {
        const auto found = relById_.find(ref.relId);
        const Relationship* rel = found == relById_.end() ? nullptr : found->second;
        if (!rel || rel->external)
            throw Error("The workbook '" + pkg_.displayName() + "' is damaged: the sheet '" +
                        ref.name + "' has no part");
        const auto [other, first] = sheetOfPart_.emplace(lowerAscii(rel->target), &ref.name);
        if (!first)
            throw Error("The workbook '" + pkg_.displayName() + "' is damaged: its sheets '" +
                        *other->second + "' and '" + ref.name + "' are one part, '" + rel->target +
                        "'");
        return *rel;
    }

    // A worksheet's cells: the quick scanner first; a part it does not take
    // is read again with expat, from a clean start.
    void readCells(const std::string& part, SheetData& data) {
        const TextBudget budgetBefore = budget_;
        try {
            SheetHandler h(data, sst_, dateXf_, info_.date1904, partLabel(part, pkg_), budget_,
                           bookWhat_);
            FastXmlScanner scanner(h);
            const std::int64_t idx = pkg_.find(part);
            if (idx < 0) throw FastXmlUnsupported{};  // streamPart names it missing
            // A cell takes at least about 16 bytes of XML (<c><v>1</v></c>).
            data.reserve(static_cast<std::size_t>(
                std::min<std::uint64_t>(pkg_.claimedSize(idx) / 16, kMaxCellsPerBook)));
            pkg_.read(idx, [&](std::string_view piece) { scanner.feed(piece); });
            scanner.finish();
            formulas_ = h.hasFormulas;
        } catch (const FastXmlUnsupported&) {
            data = SheetData();
            budget_ = budgetBefore;
            SheetHandler h(data, sst_, dateXf_, info_.date1904, partLabel(part, pkg_), budget_,
                           bookWhat_);
            streamPart(pkg_, part, h);
            formulas_ = h.hasFormulas;
        }
    }

    ZipReader& pkg_;
    const std::string bookWhat_;
    std::string wbPart_;
    std::vector<Relationship> rels_;
    std::unordered_map<std::string_view, const Relationship*> relById_;
    WorkbookInfo info_;
    TextBudget budget_;
    std::vector<std::string> sst_;
    std::vector<bool> dateXf_;
    std::unordered_map<std::string, const std::string*> sheetOfPart_;
    std::size_t cells_ = 0;  // of the sheets read so far
    bool formulas_ = false;  // in the sheet read last
};

}  // namespace

Workbook readXlsx(ZipReader& pkg, bool cells) {
    return XlsxRead(pkg).run(cells);
}

void readXlsxCells(ZipReader& pkg, std::size_t sheet, Workbook& book) {
    XlsxRead(pkg).readCellsOf(sheet, book);
}

bool readXlsxRows(ZipReader& pkg, std::size_t sheet, Workbook& book, std::int32_t firstRow,
                  std::int32_t lastRow) {
    return XlsxRead(pkg).readRowsOf(sheet, book, firstRow, lastRow);
}

}  // namespace rankora::files
