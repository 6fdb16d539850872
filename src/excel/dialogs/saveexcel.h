#pragma once

#include <QDialog>
#include <memory>
#include <vector>

#include "excel/commands.h"
#include "excel/dialogs/linkdialogs.h"
#include "excel/excelcom.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace rankora {

class SpreadsheetBackend;

// The save dialog "Save test results to Excel": where the report block goes
// (a new or an existing sheet of a new or an open book) and its top-left
// cell. Its own TExcelcom (`Excelout`), over the window's spreadsheet, fills
// the two lists; choosing a book makes it the active book and lists its
// sheets. The dialog writes nothing: the window takes the accepted choices
// through saveRequest().
class Tsaveexcelform : public LinkDialog {
    Q_OBJECT

  public:
    explicit Tsaveexcelform(std::shared_ptr<SpreadsheetBackend> backend, LinkDialogHooks hooks = {},
                            QWidget* parent = nullptr);

    // The accepted target: new book or the named one, new sheet or the named
    // one, and the top-left cell. The date and the new book's file are the
    // caller's. Throws for a row that is not a sheet row or a column that is
    // not letters.
    SaveRequest saveRequest() const;

    QComboBox* booksbox() const { return booksbox_; }
    QComboBox* sheetbox() const { return sheetbox_; }
    TExcelcom& Excelout() { return link_; }

    // --- handlers ---------------------------------------------------------------
    void FormActivate() override;
    void readbooks();
    void readsheets();
    void newbookcheckClick();
    void newsheetcheckClick();
    void col_rowChange(QLineEdit* sender);
    void OKbutClick();
    void cancelbutClick();
    void openbutClick();

  private:
    // The user chose a book: it becomes the active book, its sheets listed.
    void bookChosen(const QString& name);
    // "new sheet" switched on from code: its handler runs when it was off.
    void forceNewSheet();


    QLabel* sheetwarning_ = nullptr;
    QLineEdit* colout_ = nullptr;
    QLineEdit* rowout_ = nullptr;
    QPushButton* OKbut_ = nullptr;
    QPushButton* cancelbut_ = nullptr;
    QComboBox* sheetbox_ = nullptr;
    QComboBox* booksbox_ = nullptr;
    QCheckBox* newbookcheck_ = nullptr;
    QCheckBox* newsheetcheck_ = nullptr;
    QPushButton* openbut_ = nullptr;
    std::vector<QLineEdit*> edits_;
};

}  // namespace rankora
