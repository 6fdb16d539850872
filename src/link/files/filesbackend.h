#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/error.h"
#include "link/backend.h"

namespace rankora {

// A save refused because the file changed on disk since it was read (another
// program, or another Rankora, saved into it meanwhile). Opening the file
// again and repeating the save is safe.
class WorkbookChangedError : public BookRefusedError {
  public:
    using BookRefusedError::BookRefusedError;
};

// The spreadsheet as the set of workbook files opened in this run of the
// program: .xlsx, .ods and delimited text (.csv, .tsv, .txt). Books are listed
// in the order they were opened and named by their file name ("data.xlsx");
// new books ("Book1", "Book2", ...) live in memory until something is written
// into them.
//
// Writing puts the change on disk at once: an .xlsx file is updated in place
// (only the cells written and the package parts that must follow change; the
// new package is written beside the file and renamed over it, so a failure
// leaves the file as it was); a new book is saved as a new .xlsx at the path
// given with setNewBookPath(). .ods and delimited books are read-only.
class FilesBackend final : public SpreadsheetBackend {
  public:
    FilesBackend();
    ~FilesBackend() override;
    FilesBackend(const FilesBackend&) = delete;
    FilesBackend& operator=(const FilesBackend&) = delete;

    // Nothing to attach to: connect never fails.
    void connect() override {}
    void disconnect() override {}

    std::vector<std::string> books() override;
    std::string activeBook() override;
    std::vector<SheetInfo> sheets() override;
    std::string activeSheet() override;
    void activateBook(const std::string& name) override;
    void activateSheet(const std::string& name) override;
    void addBook() override;
    std::string addSheetLast() override;
    void renameActiveSheet(const std::string& name) override;
    // A new book never written goes again; of a saved book, the sheets added
    // since its last write (they hold nothing: a write that fails keeps no
    // cell) go again.
    void dropUnwritten() override;
    CellRange usedRange() override;
    DenseValueBlock readRange(const CellRange& range) override;
    void readCells(const CellRange& range, const CellVisitor& each) override;
    // The whole of the format goes into the file: number formats as cell
    // styles, wrapped areas as merged cells, widths as the sheet's columns
    // (where the sheet has none of its own).
    void writeRange(const CellRange& range, const ValueBlock& values,
                    const BlockFormat& format) override;
    // The picture goes into the sheet's drawing in the same save as the cells.
    void writeRangeWithPicture(const CellRange& range, const ValueBlock& values,
                               const BlockFormat& format, const SheetPicture& picture) override;

    // Opens a workbook file and makes it the active book, its active sheet the
    // one the file marks active (else the first). Opening a file that is open
    // already activates it (reading it again when it changed on disk).
    // Throws rankora::Error for a missing file, an unknown extension, a file
    // that is not a workbook, a damaged package, or a second file with the
    // name of an open book.
    void openFile(const std::string& path) override;

    // Where a new book is saved when something is first written into it (a
    // path ending in .xlsx). An existing file there is refused, then and at
    // the write, unless overwrite is true (the caller has asked the user).
    // After the save the book is named by its file name.
    void setNewBookPath(const std::string& bookName, const std::string& path,
                        bool overwrite = false) override;

    // The file behind a book; empty for a new book not yet saved.
    std::string bookPath(const std::string& bookName) const override;
    // True for a book made by addBook() and not yet saved.
    bool isNewBook(const std::string& bookName) const;
    // True when writes into the book are refused (.ods and delimited books).
    bool isReadOnly(const std::string& bookName) const override;

    // From now on, the books opened (.xlsx) leave each sheet's cells unread
    // until they are needed (read, written, or, for a write into a sheet of
    // the file, whether the book holds formulas): a report on a new sheet of
    // a large book then reads none of its cells, and copies them as they
    // are. A sheet read on demand is read from the file as it was opened
    // (else WorkbookChangedError); a damaged sheet never read is not found
    // damaged. Off by default: the window reads every sheet when it opens a
    // book.
    void setCellsOnDemand(bool onDemand);

    // The file name extensions openFile() knows, lower case with the dot.
    static std::vector<std::string> fileExtensions();
    LinkCapabilities capabilities() const override { return {fileExtensions(), true, true, true}; }

  private:
    void write(const CellRange& range, const ValueBlock& values, const BlockFormat& format,
               const SheetPicture* picture);
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace rankora
