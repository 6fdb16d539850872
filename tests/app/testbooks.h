#pragma once

// Workbook files for the dialog and command tests, written by the program's
// own workbook-files link, and answers to the file dialogs they open.
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTest>
#include <string>
#include <vector>

#include "analysis/numtext.h"
#include "link/cellvalue.h"
#include "link/files/filesbackend.h"
#include "modal.h"

namespace rankora::testing {

// Rows of cell texts: "" an empty cell, a text that reads as a number (without
// blanks around it) a number, anything else a text.
using Cells = std::vector<std::vector<std::string>>;

struct SheetSpec {
    std::string name;
    std::int32_t col = 1;  // top-left cell of `cells`
    std::int32_t row = 1;
    Cells cells;
};

inline CellValue cellOf(const std::string& text) {
    if (text.empty()) return CellValue::makeEmpty();
    double number = 0.0;
    if (text.front() != ' ' && text.back() != ' ' && tryTextToFloat(text, '.', number))
        return CellValue::makeNumber(number);
    return CellValue::makeText(text);
}

// An .xlsx file with these sheets in order; `active` is the sheet the file
// marks active (the first when empty).
inline void writeWorkbook(const std::string& path, const std::vector<SheetSpec>& sheets,
                          const std::string& active = {}) {
    FilesBackend files;
    files.addBook();
    const std::string book = files.activeBook();
    files.renameActiveSheet(sheets.front().name);
    for (std::size_t i = 1; i < sheets.size(); ++i) {
        files.addSheetLast();
        files.renameActiveSheet(sheets[i].name);
    }
    files.setNewBookPath(book, path, true);
    // The first write saves the book with every sheet, the one written marked
    // active; later writes update the file in place.
    const std::string& activeName = active.empty() ? sheets.front().name : active;
    std::vector<const SheetSpec*> order;
    for (const SheetSpec& s : sheets) {
        if (s.name == activeName)
            order.insert(order.begin(), &s);
        else
            order.push_back(&s);
    }
    for (const SheetSpec* s : order) {
        files.activateSheet(s->name);
        Cells cells = s->cells.empty() ? Cells{{""}} : s->cells;
        std::size_t width = 0;
        for (const auto& line : cells) width = std::max(width, line.size());
        DenseValueBlock block(static_cast<std::int32_t>(cells.size()),
                              static_cast<std::int32_t>(width));
        for (std::size_t r = 0; r < cells.size(); ++r)
            for (std::size_t c = 0; c < cells[r].size(); ++c)
                block.set(static_cast<std::int32_t>(r + 1), static_cast<std::int32_t>(c + 1),
                          cellOf(cells[r][c]));
        files.writeRange({s->col, s->col + block.cols() - 1, s->row, s->row + block.rows() - 1},
                         block, "0.000");
    }
}

// The cells of a rectangle of a sheet of a workbook file, read afresh.
inline DenseValueBlock readBack(const std::string& path, const std::string& sheet,
                                const CellRange& range) {
    FilesBackend files;
    files.openFile(path);
    files.activateSheet(sheet);
    return files.readRange(range);
}

inline std::vector<std::string> sheetNames(const std::string& path) {
    FilesBackend files;
    files.openFile(path);
    std::vector<std::string> names;
    for (const SheetInfo& s : files.sheets()) names.push_back(s.name);
    return names;
}

// Types a file name into a file dialog and presses its Open or Save button.
inline void acceptFile(QFileDialog* dialog, const QString& path) {
    // selectFile leaves the name field alone while it has the focus.
    dialog->selectFile(path);
    if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        name->setText(path);
    QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
}

// Answers the next file dialog with a file. With `confirmReplace` the
// dialog's question before replacing a file is answered Yes.
inline void answerFileDialog(const QString& path, bool confirmReplace = false) {
    testing_modal::whenShown<QFileDialog>([path, confirmReplace](QFileDialog* dialog) {
        if (confirmReplace)
            testing_modal::whenShown<QMessageBox>(
                [](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
        acceptFile(dialog, path);
    });
}

inline QStringList items(const QComboBox* box) {
    QStringList list;
    for (int i = 0; i < box->count(); ++i) list << box->itemText(i);
    return list;
}

// Chooses an entry of a combo box from the keyboard, as a user does.
inline void choose(QComboBox* box, const QString& text) {
    const int target = box->findText(text);
    QVERIFY2(target >= 0, qPrintable(text));
    box->setFocus();
    while (box->currentIndex() != target)
        QTest::keyClick(box, box->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
}

inline void cancelFileDialog() {
    testing_modal::whenShown<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
}

}  // namespace rankora::testing
