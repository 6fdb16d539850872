#pragma once

#include <QDialog>
#include <memory>
#include <vector>

#include "app/linkdialogs.h"
#include "link/commands.h"
#include "link/spreadsheetlink.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QRadioButton;
class QLineEdit;
class QPushButton;

namespace rankora {

class SpreadsheetBackend;

// The read dialog "Read values from Excel": the open books and the sheets of
// the active one, the range as column letters and row numbers, and the text
// that replaces empty cells. Its own SpreadsheetLink (`Excelin`), over the window's
// spreadsheet, fills the two lists when the dialog opens; choosing a book
// makes it the active book and lists its sheets. The dialog reads no cell:
// the window takes the accepted values through readRequest().
class Treadexcelform : public LinkDialog {
    Q_OBJECT

  public:
    explicit Treadexcelform(std::shared_ptr<SpreadsheetBackend> backend, LinkDialogHooks hooks = {},
                            QWidget* parent = nullptr);
    ~Treadexcelform() override;

    // The accepted range and choices: the sheet named in the sheet list, the
    // columns of the two column fields, the rows of the two row fields (start
    // row first), the replacement text. Throws for a row that is not a
    // number of a sheet row or a column that is not letters.
    ReadRequest readRequest() const;

    SpreadsheetLink& Excelin() { return link_; }

    // The accepted shape: where the groups compared are ("groups compared:
    // rows / columns"), or a long table with its three columns, and whether
    // blocks with empty cells are dropped instead of getting the substitute.
    TableShape tableShape() const;
    // Fills the three lists of a long table from the first row of the range
    // (the sheet named, the columns and start row typed); run when "long" is
    // chosen and when the range changes while it is.
    void readLongHeader();

    // --- handlers (with FormActivate, readbooks, readsheets, openbutClick) --------
    void col_rowinChange(QLineEdit* sender);
    void OKbuttonClick();
    void CancelButtonClick();
    void helpbutClick();

  private:
    QWidget* firstField() const override;
    // The constructor's parts, in this order.
    void createFields();
    void layOutRange(QGridLayout* grid);
    void layOutShape(QGridLayout* grid);
    void layOutEmptyCells(QGridLayout* grid);
    void layOutButtons(QGridLayout* grid);
    void connectFields();

    QLineEdit* startcolin_ = nullptr;
    QLineEdit* stopcolin_ = nullptr;
    QLineEdit* stoprowin_ = nullptr;
    QPushButton* OKbutton_ = nullptr;
    QPushButton* CancelButton_ = nullptr;
    QLineEdit* startrowin_ = nullptr;
    QLineEdit* missvalin_ = nullptr;
    QPushButton* helpbut_ = nullptr;
    QRadioButton* groupsInRows_ = nullptr;
    QRadioButton* groupsInColumns_ = nullptr;
    QRadioButton* longTable_ = nullptr;
    QComboBox* blockColumn_ = nullptr;
    QComboBox* groupColumn_ = nullptr;
    QComboBox* valueColumn_ = nullptr;
    QCheckBox* dropIncomplete_ = nullptr;
    QLabel* okReason_ = nullptr;  // why OK did not close the dialog
    // The edit fields in the order they were created: the OK check's order.
    std::vector<QLineEdit*> edits_;
};

}  // namespace rankora
