#pragma once

#include <QDialog>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/linkdialogs.h"
#include "link/commands.h"
#include "link/sheetpreview.h"
#include "link/spreadsheetlink.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QRadioButton;
class QLineEdit;
class QPushButton;

namespace rankora {

class SheetPreviewView;
class SpreadsheetBackend;

// The read dialog "Read values from Excel": the open books and the sheets of
// the active one, the range as column letters and row numbers, and the text
// that replaces empty cells. Its own SpreadsheetLink (`Excelin`), over the window's
// spreadsheet, fills the two lists when the dialog opens; choosing a book
// makes it the active book and lists its sheets. Beside the fields the sheet
// chosen is in view: selecting its cells fills the range fields and typing
// in them selects the cells; the identifiers and the empty data cells of the
// range show as such. When a sheet comes into view the range fields hold
// what this run last read from it, else its data table (the preview's
// proposal), so Enter reads it. For a text table (.csv, .tsv, .txt) the
// decimal separator of its numbers is chosen, preset from its fields or the
// user's own. The window takes the accepted values through readRequest().
class Treadexcelform : public LinkDialog {
    Q_OBJECT

  public:
    explicit Treadexcelform(std::shared_ptr<SpreadsheetBackend> backend, LinkDialogHooks hooks = {},
                            QWidget* parent = nullptr);
    ~Treadexcelform() override;

    // The accepted range and choices: the sheet named in the sheet list, the
    // columns of the two column fields, the rows of the two row fields (start
    // row first), the replacement text, and for a text table the decimal
    // separator chosen. Throws for a row that is not a number of a sheet row
    // or a column that is not letters.
    ReadRequest readRequest() const;
    // The decimal separator chosen for a text table; none for a workbook,
    // whose numbers are numbers.
    std::optional<char> decimalSeparator() const;
    SheetPreviewView* preview() const { return preview_; }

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
    void layOutSeparator(QGridLayout* grid);
    void layOutButtons(QGridLayout* grid);
    void layOutPreview(QHBoxLayout* beside);
    void connectFields();
    void connectPreview();

    // The sheet in view: read, its range put into the fields, the separator
    // preset; a remembered sheet of a book shown first is chosen.
    void sheetChanged() override;
    void takeRememberedSheet(const std::string& book);
    void presetSeparator(const std::optional<RememberedRead>& remembered);
    // The fields and the preview follow each other.
    RangeFields rangeFieldTexts() const;
    void showFieldsInPreview();
    void showRangeInFields(const CellRange& range);
    void showPreviewStatus();
    QString rangeStatus(const CellRange& range, const SheetPreview& preview) const;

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
    QComboBox* decimalSeparator_ = nullptr;
    QLabel* okReason_ = nullptr;  // why OK did not close the dialog
    SheetPreviewView* preview_ = nullptr;
    QLabel* previewStatus_ = nullptr;  // the sheet's size and what the range holds
    QString previewError_;             // why the sheet chosen cannot be shown
    std::string shownBook_;            // the book of the sheet in view
    bool textTable_ = false;           // the book is a text table
    bool syncing_ = false;             // fields and preview are being matched
    // The edit fields in the order they were created: the OK check's order.
    std::vector<QLineEdit*> edits_;
};

}  // namespace rankora
