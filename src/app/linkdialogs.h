#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "link/commands.h"
#include "link/spreadsheetlink.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// What the read and save dialogs share: the services the window lends them,
// the busy cursor, the range fields' filter, and the conversions of the
// fields' texts into worksheet columns and rows.
namespace rankora {

class NameChoice;
class FieldError;

// What a read from a book took, for the read dialog to offer again when it
// shows that book.
struct RememberedRead {
    std::string sheet;
    CellRange range;
    std::optional<char> decimalSeparator;  // a text table's choice
};

// Services of the window that the dialogs use. Each may be left empty.
struct LinkDialogHooks {
    // Opens a workbook file into the spreadsheet and makes it the active book
    // (the workbook-files link); empty: the dialog has no "Open…" button.
    std::function<void(const std::string& path)> openWorkbook;
    // Shows the help window over `parent` (the read dialog's Help button).
    std::function<void(QWidget* parent)> showHelp;
    // Shows an error in the program's error box; empty: a plain message box.
    std::function<void(QWidget* parent, const QString& text)> showError;
    // What this run last read from a book; empty or none: nothing yet.
    std::function<std::optional<RememberedRead>(const std::string& book)> rememberedRead;
    // How the preview writes the cells it shows as text: the user's decimal
    // separator and date format, as a read would.
    TextConventions textConventions;
};

// The frame the read and save dialogs share: their own SpreadsheetLink over the
// window's spreadsheet, the window's services, the book and sheet lists with
// the "Open…" button, and the first showing: centred, then, once on screen
// (so an error box shows over it), FormActivate.
class LinkDialog : public QDialog {
    Q_OBJECT

  public:
    QComboBox* booksbox() const { return booksbox_; }
    QComboBox* sheetbox() const { return sheetbox_; }

    // --- handlers the two dialogs share -----------------------------------------
    // When the dialog opens: the books, the sheets of the active book, and the
    // focus to the first field.
    void FormActivate();
    // The open books, the active one selected.
    void readbooks();
    // The sheets of the active book, the active sheet selected.
    void readsheets();
    // "Open…": a workbook file chosen, opened and listed as the active book.
    void openbutClick();
    // The lists were filled when the dialog opened (whether or not that worked).
    bool listsFilled() const { return listsFilled_; }

  protected:
    LinkDialog(std::shared_ptr<SpreadsheetBackend> backend, LinkDialogHooks hooks, QWidget* parent);
    void showEvent(QShowEvent* event) override;
    // Runs a handler's steps; an error is shown in the error box.
    void guarded(const std::function<void()>& steps);
    // The user chose a book: it becomes the active book, its sheets listed,
    // and the focus goes to the first field.
    void bookChosen(const QString& name);
    // The lists and the "Open…" button, made by the dialog (each list an
    // editable combo box), connected here.
    void setLinkControls(QComboBox* books, QComboBox* sheets, QPushButton* open);
    // The field the focus goes to when the lists have been filled.
    virtual QWidget* firstField() const = 0;
    // The sheet in view may have changed: the sheets were listed (when the
    // dialog opened, a book was chosen or opened) or a sheet was chosen.
    virtual void sheetChanged() {}
    // Whether "Open…" may open a book now.
    virtual bool mayOpen() const { return true; }

    LinkDialogHooks hooks_;
    SpreadsheetLink link_;  // the dialog's own component: Excelin or Excelout
    QComboBox* booksbox_ = nullptr;
    QComboBox* sheetbox_ = nullptr;
    QPushButton* openbut_ = nullptr;

  private:
    bool opened_ = false;
    bool listsFilled_ = false;
};

// The wait cursor for as long as it lives: set while a spreadsheet transfer
// blocks the window.
class BusyCursor {
  public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// The filter of the column and row fields, run on every change: only the
// last character is examined; a column field takes letters A to Z (the text
// upper-cased), a row field digits; a last character that does not qualify is
// deleted, and the caret goes to the end of the text.
void filterRangeField(QLineEdit* field, bool columnField);

// The worksheet column of a column field: its letters, A to XFD in either
// case (columnNumber). Throws a FieldError naming `field` for a text that is
// not letters alone or a column beyond XFD; nothing is read in part.
std::int32_t columnOfField(const QString& text, const std::string& field);

// The worksheet row of a row field: a decimal number within a sheet's rows,
// 1 to 1,048,576. Digits beyond that say so; any other text gives the
// conversion error "'<text>' is not a valid integer value". Both are
// FieldErrors naming `field`.
std::int32_t rowOfField(const QString& text, const std::string& field);

// A range field the OK check refuses: the reason under the fields, naming
// the field, and the focus there with its text selected for typing over.
void refuseField(QLabel* reason, QLineEdit* field, const FieldError& error);

// A combo box's items, selection and text as the spreadsheet link fills
// them, and back.
NameChoice comboListOf(const QComboBox* box);
void showComboList(QComboBox* box, const NameChoice& list);

// "Workbooks (*.xlsx *.xlsm *.ods *.csv *.tsv *.txt)": the files the link opens.
QString workbookFileFilter(const LinkCapabilities& link);

// Asks for a workbook file the link opens, starting in `folder` (when
// empty: the folder of the last one chosen); an empty text when the user
// cancels.
QString askWorkbookFile(QWidget* parent, const LinkCapabilities& link, const QString& folder = {});

}  // namespace rankora
