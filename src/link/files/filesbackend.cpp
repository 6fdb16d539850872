#include "link/files/filesbackend.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

#include "core/error.h"
#include "link/conversions.h"
#include "link/delimited.h"
#include "link/files/workbook.h"
#include "link/files/xlsxwrite.h"
#include "link/files/xmlutil.h"
#include "link/files/zippackage.h"
#include "link/namechoice.h"
#include "link/nativefs.h"

namespace rankora {

namespace fs = std::filesystem;
using files::BookFormat;
using files::Sheet;
using files::Workbook;

namespace {

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The sheet of a delimited file is named after the file, as a spreadsheet does.
std::string delimitedSheetName(const fs::path& path) {
    std::string name = utf8FromPath(path.stem());
    for (char& c : name)
        if (std::strchr("[]:*?/\\", c)) c = '_';
    while (!name.empty() && name.front() == '\'') name.erase(0, 1);
    while (!name.empty() && name.back() == '\'') name.pop_back();
    // At most 31 characters, not cutting a UTF-8 sequence.
    std::size_t chars = 0, cut = 0;
    for (; cut < name.size(); ++cut) {
        if ((static_cast<unsigned char>(name[cut]) & 0xC0) != 0x80 && ++chars > 31) break;
    }
    name.resize(cut);
    return name.empty() ? "Sheet1" : name;
}

Workbook fromDelimited(const DelimitedTable& table, const std::string& sheetName) {
    Workbook book;
    Sheet sheet;
    sheet.name = sheetName;
    std::size_t cells = 0;
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        if (r >= static_cast<std::size_t>(kMaxSheetRows))
            throw Error("The table has more rows than a sheet holds (" +
                        std::to_string(kMaxSheetRows) + ")");
        const auto& row = table.rows[r];
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (row[c].empty()) continue;
            if (c >= static_cast<std::size_t>(kMaxSheetColumns))
                throw Error("Line " + std::to_string(r + 1) +
                            " of the table has more fields than a sheet has columns (" +
                            std::to_string(kMaxSheetColumns) + ")");
            if (++cells > files::kMaxCellsPerBook)
                throw Error("The table holds more cells than this program keeps in memory");
            sheet.data.addText(static_cast<std::int32_t>(r + 1), static_cast<std::int32_t>(c + 1),
                               CellValue::Kind::Text, sheet.data.pool(row[c]));
        }
    }
    sheet.data.finish();
    book.sheets.push_back(std::move(sheet));
    return book;
}

// The absolute name the user gave, when it is not the file's own (a link).
std::string givenPathOf(const fs::path& given, const std::string& full) {
    std::error_code ec;
    const std::string abs = utf8FromPath(fs::absolute(given, ec));
    return abs == full ? std::string() : abs;
}

FileStamp stampOf(const std::string& path) {
    return fileStamp(path);
}

BookFormat formatOf(const fs::path& path) {
    const std::string ext = lower(utf8FromPath(path.extension()));
    const std::string name = utf8FromPath(path.filename());
    if (ext == ".xlsx" || ext == ".xlsm") return BookFormat::Xlsx;
    if (ext == ".ods") return BookFormat::Ods;
    if (ext == ".csv" || ext == ".tsv" || ext == ".txt") return BookFormat::Delimited;
    if (ext == ".xls" || ext == ".xlsb")
        throw Error("'" + name + "' is a binary Excel workbook (" + ext +
                    "), which this program cannot read; save it as .xlsx or .ods first");
    throw Error("'" + name +
                "' is not a workbook this program reads: open an .xlsx, .ods, .csv, "
                ".tsv or .txt file");
}

Workbook loadFile(const std::string& path, BookFormat format, const std::string& displayName,
                  bool cells = true) {
    switch (format) {
        case BookFormat::Xlsx: {
            files::ZipReader zip = files::ZipReader::openFile(path, displayName);
            return files::readXlsx(zip, cells);
        }
        case BookFormat::Ods: {
            files::ZipReader zip = files::ZipReader::openFile(path, displayName);
            return files::readOds(zip);
        }
        case BookFormat::Delimited:
            return fromDelimited(readDelimitedFile(path), delimitedSheetName(pathFromUtf8(path)));
    }
    return {};
}

// The spreadsheet's rules for sheet names.
void checkSheetName(const std::string& name, const std::vector<Sheet>& sheets, std::size_t self) {
    const std::string quoted = "'" + name + "'";
    if (name.empty()) throw Error("A sheet name cannot be empty");
    if (files::utf8Length(name) > 31)
        throw Error("The sheet name " + quoted +
                    " is too long: a sheet name has at most 31 characters");
    if (name.find_first_of("[]:*?/\\") != std::string::npos)
        throw Error(
            "The sheet name " + quoted +
            " is not allowed: a sheet name cannot contain any of the characters [ ] : * ? / \\");
    if (name.front() == '\'' || name.back() == '\'')
        throw Error("The sheet name " + quoted +
                    " is not allowed: a sheet name cannot begin or end with an apostrophe");
    if (sameName(name, "History"))
        throw Error("The sheet name " + quoted + " is reserved by the spreadsheet");
    for (std::size_t i = 0; i < sheets.size(); ++i)
        if (i != self && sameName(sheets[i].name, name))
            throw Error("The sheet name " + quoted +
                        " is taken: the workbook has a sheet of that name already");
}

// A rectangle to read or write: refused when it is not one, or when it
// reaches beyond the largest sheet (naming it, as the other links do).
void checkRange(const CellRange& range) {
    if (range.empty() || range.firstCol < 1 || range.firstRow < 1)
        throw Error("The cell range is not valid");
    if (range.lastCol > kMaxSheetColumns || range.lastRow > kMaxSheetRows)
        throw Error("The cell range " + cellAddress(range.firstCol, range.firstRow) + ":" +
                    cellAddress(range.lastCol, range.lastRow) +
                    " lies beyond the last cell of a sheet (XFD" + std::to_string(kMaxSheetRows) +
                    ")");
}

// A picture is shown at a size of its own, which must be one: positive and
// finite, at most 1,000,000 pixels a side (some 26 metres), as the other
// links take it.
void checkPictureSize(const SheetPicture& picture) {
    constexpr double kLargest = 1e6;
    const auto fits = [&](double pixels) {
        return std::isfinite(pixels) && pixels > 0 && pixels <= kLargest;
    };
    if (!fits(picture.width) || !fits(picture.height))
        throw Error("The picture's size of " + std::to_string(picture.width) + " x " +
                    std::to_string(picture.height) + " pixels cannot be shown");
}

}  // namespace

struct FilesBackend::Impl {
    struct Book {
        std::string name;
        std::string path;       // absolute; empty for a new book without a file name
        std::string givenPath;  // the name given for it, when a symbolic link leads to path
        BookFormat format = BookFormat::Xlsx;
        bool isNew = false;
        bool overwrite = false;  // a new book may replace an existing file at path
        FileStamp stamp;
        Workbook wb;
        // What was active before this run added the book (for a new one) or
        // the first of its sheets not yet written: dropUnwritten() goes back.
        std::string bookActiveBefore;
        std::string sheetActiveBefore;
    };

    std::vector<Book> books;
    std::size_t active = 0;
    int newBooks = 0;
    bool cellsOnDemand = false;

    // The cells of a sheet of the book, read now when they were left for
    // later (readXlsxCells): from the file as it was opened, else the book
    // changed on disk and is refused as a save would refuse it.
    files::SheetData& cells(Book& b, std::size_t index) {
        Sheet& s = b.wb.sheets[index];
        if (s.cellsRead) return s.data;
        checkUnchanged(b);
        files::ZipReader zip = files::ZipReader::openFile(b.path, b.name);
        files::readXlsxCells(zip, index, b.wb);
        std::string().swap(s.partXml);
        checkCellCount(b);
        return s.data;
    }
    // The cells of the rows of range, where the sheet's cells were left for
    // later: those rows and the next kRowsAhead read alone, the part kept in
    // memory for another such read and for a write into it. A large sheet
    // written into is then never parsed whole: the overwrite question and a
    // report's replacement look at a few rows only.
    files::SheetData& cellsOfRows(Book& b, std::size_t index, const CellRange& range) {
        static constexpr std::int32_t kRowsAhead = 4096;
        Sheet& s = b.wb.sheets[index];
        if (s.cellsRead || (s.firstRowRead <= range.firstRow && range.lastRow <= s.lastRowRead))
            return s.data;
        checkUnchanged(b);
        std::int32_t first = range.firstRow;
        std::int32_t last =
            std::max(range.lastRow, static_cast<std::int32_t>(std::min<std::int64_t>(
                                        std::int64_t{range.firstRow} + kRowsAhead, kMaxSheetRows)));
        if (s.firstRowRead <= s.lastRowRead) {
            first = std::min(first, s.firstRowRead);
            last = std::max(last, s.lastRowRead);
        }
        files::ZipReader zip = files::ZipReader::openFile(b.path, b.name);
        if (!files::readXlsxRows(zip, index, b.wb, first, last)) return cells(b, index);
        checkCellCount(b);
        return s.data;
    }
    void checkUnchanged(const Book& b) {
        if (!(stampOf(b.path) == b.stamp))
            throw WorkbookChangedError("The workbook '" + b.name +
                                       "' was changed on disk after it was opened; open it "
                                       "again");
    }
    void checkCellCount(const Book& b) {
        std::size_t total = 0;
        for (const Sheet& sheet : b.wb.sheets) total += sheet.data.cellCount();
        if (total > files::kMaxCellsPerBook)
            throw Error("The workbook '" + b.name + "' holds more than " +
                        std::to_string(files::kMaxCellsPerBook) +
                        " cells, more than this program keeps in memory");
    }
    files::SheetData& activeCells() {
        activeWorksheet();
        Book& b = activeBook();
        return cells(b, b.wb.active);
    }
    files::SheetData& activeCells(const CellRange& range) {
        activeWorksheet();
        Book& b = activeBook();
        return cellsOfRows(b, b.wb.active, range);
    }
    // Every sheet's cells read, as whether the book holds formulas needs; a
    // sheet read for some rows only has told that already.
    void readAllCells(Book& b) {
        for (std::size_t i = 0; i < b.wb.sheets.size(); ++i)
            if (const Sheet& s = b.wb.sheets[i]; !s.cellsRead && s.firstRowRead > s.lastRowRead)
                cells(b, i);
    }

    Book* find(const std::string& name) {
        for (Book& b : books)
            if (sameName(b.name, name)) return &b;
        return nullptr;
    }
    Book& activeBook() {
        if (books.empty())
            throw Error("No workbook is open: open a workbook file or make a new book first");
        return books[active];
    }
    Book& named(const std::string& name) {
        Book* b = find(name);
        if (!b) throw Error("There is no open workbook named '" + name + "'");
        return *b;
    }
    Sheet& activeSheet() {
        Book& b = activeBook();
        return b.wb.sheets[b.wb.active];
    }
    Sheet& activeWorksheet() {
        Sheet& s = activeSheet();
        if (!s.worksheet) throw Error(notAWorksheet({s.name, s.worksheet, s.chart}));
        return s;
    }
    void checkNameFree(const std::string& name, const Book* self, const std::string& path) {
        for (const Book& b : books)
            if (&b != self && sameName(b.name, name))
                throw Error("A workbook named '" + b.name + "' is open already" +
                            (b.path.empty() ? std::string() : " (" + b.path + ")") +
                            "; two open workbooks cannot share a name (" + path + ")");
    }
};

FilesBackend::FilesBackend() : impl_(std::make_unique<Impl>()) {}
FilesBackend::~FilesBackend() = default;

std::vector<std::string> FilesBackend::fileExtensions() {
    return {".xlsx", ".xlsm", ".ods", ".csv", ".tsv", ".txt"};
}

std::vector<std::string> FilesBackend::books() {
    std::vector<std::string> names;
    for (const Impl::Book& b : impl_->books) names.push_back(b.name);
    return names;
}

std::string FilesBackend::activeBook() {
    return impl_->activeBook().name;
}

std::vector<SheetInfo> FilesBackend::sheets() {
    std::vector<SheetInfo> out;
    for (const Sheet& s : impl_->activeBook().wb.sheets)
        out.push_back({s.name, s.worksheet, s.chart});
    return out;
}

std::string FilesBackend::activeSheet() {
    return impl_->activeSheet().name;
}

void FilesBackend::activateBook(const std::string& name) {
    Impl::Book& b = impl_->named(name);
    impl_->active = static_cast<std::size_t>(&b - impl_->books.data());
}

void FilesBackend::activateSheet(const std::string& name) {
    Impl::Book& b = impl_->activeBook();
    for (std::size_t i = 0; i < b.wb.sheets.size(); ++i)
        if (sameName(b.wb.sheets[i].name, name)) {
            b.wb.active = i;
            return;
        }
    throw Error("The workbook '" + b.name + "' has no sheet named '" + name + "'");
}

void FilesBackend::addBook() {
    std::string name;
    do {
        name = "Book" + std::to_string(++impl_->newBooks);
    } while (impl_->find(name));
    Impl::Book b;
    b.name = name;
    b.isNew = true;
    if (!impl_->books.empty()) b.bookActiveBefore = impl_->books[impl_->active].name;
    Sheet s;
    s.name = "Sheet1";
    s.inFile = false;
    b.wb.sheets.push_back(std::move(s));
    impl_->books.push_back(std::move(b));
    impl_->active = impl_->books.size() - 1;
}

std::string FilesBackend::addSheetLast() {
    Impl::Book& b = impl_->activeBook();
    std::string name;
    for (int n = 1;; ++n) {
        name = "Sheet" + std::to_string(n);
        const bool taken = std::any_of(b.wb.sheets.begin(), b.wb.sheets.end(),
                                       [&](const Sheet& s) { return sameName(s.name, name); });
        if (!taken) break;
    }
    if (std::all_of(b.wb.sheets.begin(), b.wb.sheets.end(),
                    [](const Sheet& sheet) { return sheet.inFile; }))
        b.sheetActiveBefore = b.wb.sheets[b.wb.active].name;
    Sheet s;
    s.name = name;
    s.inFile = false;
    b.wb.sheets.push_back(std::move(s));
    b.wb.active = b.wb.sheets.size() - 1;
    return name;
}

void FilesBackend::dropUnwritten() {
    if (impl_->books.empty()) return;
    const auto activate = [](const std::string& name, const auto& list, std::size_t& active) {
        active = 0;
        for (std::size_t i = 0; i < list.size(); ++i)
            if (sameName(list[i].name, name)) active = i;
    };
    Impl::Book& b = impl_->books[impl_->active];
    if (b.isNew) {
        const std::string back = b.bookActiveBefore;
        impl_->books.erase(impl_->books.begin() + static_cast<std::ptrdiff_t>(impl_->active));
        activate(back, impl_->books, impl_->active);
        return;
    }
    if (std::erase_if(b.wb.sheets, [](const Sheet& s) { return !s.inFile; }) > 0)
        activate(b.sheetActiveBefore, b.wb.sheets, b.wb.active);
}

void FilesBackend::renameActiveSheet(const std::string& name) {
    Impl::Book& b = impl_->activeBook();
    Sheet& s = b.wb.sheets[b.wb.active];
    checkSheetName(name, b.wb.sheets, b.wb.active);
    // Formulas and names of the file refer to its sheets by name; renaming one
    // of them would need every reference rewritten.
    if (s.inFile && !b.isNew && b.format == BookFormat::Xlsx)
        throw Error("The sheet '" + s.name + "' is stored in '" + b.name +
                    "'; only sheets added in this run can be renamed");
    s.name = name;
}

CellRange FilesBackend::usedRange() {
    return impl_->activeCells().usedRange();
}

DenseValueBlock FilesBackend::readRange(const CellRange& range) {
    checkRange(range);
    return impl_->activeCells(range).read(range);
}

void FilesBackend::readCells(const CellRange& range, const CellVisitor& each) {
    checkRange(range);
    impl_->activeCells(range).visit(range, each);
}

void FilesBackend::setCellsOnDemand(bool onDemand) {
    impl_->cellsOnDemand = onDemand;
}

void FilesBackend::writeRange(const CellRange& range, const ValueBlock& values,
                              const BlockFormat& format) {
    write(range, values, format, nullptr);
}

void FilesBackend::writeRangeWithPicture(const CellRange& range, const ValueBlock& values,
                                         const BlockFormat& format, const SheetPicture& picture) {
    write(range, values, format, &picture);
}

void FilesBackend::write(const CellRange& range, const ValueBlock& values,
                         const BlockFormat& format, const SheetPicture* picture) {
    Impl::Book& b = impl_->activeBook();
    Sheet& sheet = impl_->activeWorksheet();
    checkRange(range);
    checkBlockFits(range, values);
    if (picture != nullptr) checkPictureSize(*picture);
    if (b.format != BookFormat::Xlsx)
        throw BookRefusedError(
            "The workbook '" + b.name +
            "' cannot be written: .ods and text files are only read. Choose a new book "
            "or an .xlsx workbook");
    if (b.isNew && b.path.empty())
        throw Error("The new workbook '" + b.name +
                    "' has no file name yet; give the name of the .xlsx file to save it as");

    // "0.000" or "0,000": three decimals in the user's notation. The file
    // keeps number formats in its own notation, with a point.
    std::string code = format.numberFormat;
    if (code.size() == 5 && code[0] == '0' && code.substr(2) == "000") code[1] = '.';
    const BlockFormat* look = format.numberFormatOnly() ? nullptr : &format;

    // Held from the check whether the file changed until it is replaced.
    const files::SaveLock lock(b.path, b.givenPath);
    if (b.isNew && !b.overwrite && lock.waited() && fs::exists(pathFromUtf8(b.path)))
        throw WorkbookChangedError("The file '" + b.path +
                                   "' is in use: another Rankora made it while this save waited; "
                                   "nothing was written");
    files::checkTarget(b.path, !b.isNew || b.overwrite);
    std::string bytes;
    const std::string fileName = utf8FromPath(pathFromUtf8(b.path).filename());
    if (b.isNew) {
        impl_->checkNameFree(fileName, &b, b.path);
        std::vector<std::string> names;
        for (const Sheet& s : b.wb.sheets) names.push_back(s.name);
        const std::string empty = files::emptyXlsx(names, b.wb.active);
        files::ZipReader zip = files::ZipReader::openMemory(empty.data(), empty.size(), fileName);
        files::SheetWrite w;
        w.sheet = sheet.name;
        w.range = range;
        w.values = &values;
        w.formatCode = code;
        w.look = look;
        w.picture = picture;
        bytes = files::updateXlsx(zip, w);
    } else {
        if (!(stampOf(b.path) == b.stamp) && lock.waited())
            throw WorkbookChangedError(
                "The workbook '" + b.name +
                "' is in use: another Rankora saved into it while this save waited; "
                "nothing was written. Open it again before saving into it");
        if (!(stampOf(b.path) == b.stamp))
            throw WorkbookChangedError(
                "The workbook '" + b.name +
                "' was changed on disk after it was opened; open it again before saving "
                "into it");
        // Into a sheet of the file, whether other cells hold formulas counts
        // (they may read the cells written), so every sheet is read; a new
        // sheet leaves the others' cells unread (they are copied as they are).
        if (sheet.inFile) impl_->readAllCells(b);
        files::ZipReader zip = files::ZipReader::openFile(b.path, b.name);
        files::SheetWrite w;
        for (const Sheet& s : b.wb.sheets)
            if (!s.inFile) w.newSheets.push_back(s.name);
        w.sheet = sheet.name;
        w.range = range;
        w.values = &values;
        w.formatCode = code;
        w.look = look;
        w.bookHasFormulas = b.wb.hasFormulas;
        w.picture = picture;
        if (!sheet.cellsRead) {
            w.targetXml = &sheet.partXml;
            w.targetPart = sheet.part;
        }
        bytes = files::updateXlsx(zip, w);
        std::string().swap(sheet.partXml);  // the file is to change
    }
    // Checked again just before the new bytes take the file's place: another
    // program (an editor saving its own copy) may have replaced the file, or
    // made it, while this save ran; a rename would then discard its book.
    const auto stillTheSame = [&b] {
        std::error_code ec;
        if (b.isNew) {
            if (!b.overwrite && fs::exists(pathFromUtf8(b.path), ec))
                throw WorkbookChangedError("The file '" + b.path +
                                           "' is in use: another program made it while this save "
                                           "ran; nothing was written");
            return;
        }
        if (!(stampOf(b.path) == b.stamp))
            throw WorkbookChangedError("The workbook '" + b.name +
                                       "' changed on disk since it was read (another program saved "
                                       "it meanwhile); nothing was written. Open it again before "
                                       "saving into it");
    };
    files::writeFileReplacing(b.path, bytes, stillTheSame);

    // The file now holds what the book shows. Of a sheet read for some rows
    // only, a block beyond them leaves its cells to be read from the new file.
    if (sheet.cellsRead ||
        (sheet.firstRowRead <= range.firstRow && range.lastRow <= sheet.lastRowRead)) {
        sheet.data.assign(range, values);
    } else {
        sheet.data = files::SheetData();
        sheet.firstRowRead = 1;
        sheet.lastRowRead = 0;
    }
    for (Sheet& s : b.wb.sheets) s.inFile = true;
    if (b.isNew) {
        b.isNew = false;
        b.overwrite = false;
        b.name = fileName;
    }
    b.stamp = stampOf(b.path);
}

void FilesBackend::openFile(const std::string& path) {
    if (path.empty()) throw Error("No file name was given");
    const fs::path p = pathFromUtf8(path);
    std::error_code ec;
    const std::string full = files::followLinks(path);  // refuses links in a loop
    if (!fs::exists(pathFromUtf8(full), ec)) throw Error("The file '" + path + "' does not exist");
    if (fs::is_directory(p, ec)) throw Error("'" + path + "' is a folder, not a workbook file");
    const BookFormat format = formatOf(p);
    const std::string name = utf8FromPath(p.filename());

    for (std::size_t i = 0; i < impl_->books.size(); ++i) {
        Impl::Book& b = impl_->books[i];
        if (b.path != full || b.isNew) continue;
        const FileStamp now = stampOf(full);
        if (!(now == b.stamp)) {
            b.wb = loadFile(full, format, name,
                            !impl_->cellsOnDemand);  // changed on disk: read it again
            b.stamp = now;
        }
        impl_->active = i;
        return;
    }
    impl_->checkNameFree(name, nullptr, full);
    Impl::Book b;
    b.name = name;
    b.path = full;
    b.givenPath = givenPathOf(p, full);
    b.format = format;
    b.stamp = stampOf(full);
    b.wb = loadFile(full, format, name, !impl_->cellsOnDemand);
    impl_->books.push_back(std::move(b));
    impl_->active = impl_->books.size() - 1;
}

void FilesBackend::setNewBookPath(const std::string& bookName, const std::string& path,
                                  bool overwrite) {
    Impl::Book& b = impl_->named(bookName);
    if (!b.isNew)
        throw Error("The workbook '" + b.name + "' is saved in '" + b.path +
                    "' already; only a new book takes a file name");
    const fs::path p = pathFromUtf8(path);
    if (path.empty() || lower(utf8FromPath(p.extension())) != ".xlsx")
        throw Error("A new workbook is saved as an .xlsx file; give a file name ending in .xlsx");
    std::error_code ec;
    // A link to a file not made yet is followed: the save makes its target
    // and keeps the link, as a text editor does.
    const std::string full = files::followLinks(path);
    for (const Impl::Book& other : impl_->books)
        if (&other != &b && other.path == full)
            throw Error("The file '" + full + "' is open as the workbook '" + other.name +
                        "'; choose another name");
    impl_->checkNameFree(utf8FromPath(p.filename()), &b, full);
    if (!overwrite && fs::exists(p, ec))
        throw Error("The file '" + full +
                    "' exists already; choose another name or confirm replacing it");
    if (!fs::is_directory(pathFromUtf8(full).parent_path(), ec))
        throw Error("The folder '" + utf8FromPath(pathFromUtf8(full).parent_path()) +
                    "' does not exist");
    b.path = full;
    b.givenPath = givenPathOf(p, full);
    b.overwrite = overwrite;
}

std::string FilesBackend::bookPath(const std::string& bookName) const {
    for (const Impl::Book& b : impl_->books)
        if (sameName(b.name, bookName)) return b.isNew ? std::string() : b.path;
    throw Error("There is no open workbook named '" + bookName + "'");
}

bool FilesBackend::isNewBook(const std::string& bookName) const {
    for (const Impl::Book& b : impl_->books)
        if (sameName(b.name, bookName)) return b.isNew;
    throw Error("There is no open workbook named '" + bookName + "'");
}

bool FilesBackend::isReadOnly(const std::string& bookName) const {
    for (const Impl::Book& b : impl_->books)
        if (sameName(b.name, bookName)) return b.format != BookFormat::Xlsx;
    throw Error("There is no open workbook named '" + bookName + "'");
}

namespace files {

Workbook readWorkbookBytes(std::string_view bytes, BookFormat format,
                           const std::string& displayName) {
    if (format == BookFormat::Delimited) return fromDelimited(readDelimited(bytes), "Sheet1");
    ZipReader zip = ZipReader::openMemory(bytes.data(), bytes.size(), displayName);
    return format == BookFormat::Xlsx ? readXlsx(zip) : readOds(zip);
}

}  // namespace files

}  // namespace rankora
