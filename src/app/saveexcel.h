#pragma once

#include <QDialog>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/linkdialogs.h"
#include "link/commands.h"
#include "link/spreadsheetlink.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace rankora {

class SheetPreviewView;
class SpreadsheetBackend;

// The save dialog "Save test results to Excel": where the report block goes
// (a new or an existing sheet of a new or an open book) and its top-left
// cell. Its own SpreadsheetLink (`Excelout`), over the window's spreadsheet, fills
// the two lists; choosing a book makes it the active book and lists its
// sheets. Beside the fields the sheet chosen is in view with the rectangle
// the report would cover drawn on it and the filled cells inside marked, as
// the save's own inspection finds them (a new sheet or book is shown empty,
// and said so); a click on a cell makes it the report's top-left cell. The
// dialog writes nothing: the window takes the accepted choices through
// saveRequest().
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

    SpreadsheetLink& Excelout() { return link_; }
    // The size of the report block (rows, columns) and the range the table
    // was read from, for the preview; without them it shows the sheet alone.
    void setReport(std::int32_t rows, std::int32_t cols, std::optional<DataPlace> dataRead);
    SheetPreviewView* preview() const { return preview_; }
    // "also write the details": the details of the analysis as a second
    // block, on a sheet named after the report's.
    bool writeDetails() const;
    // "place the diagram beside the report": the critical-difference diagram
    // as a picture right of the report (where the link places pictures).
    bool placeDiagram() const;
    // Offers that the details and the diagram follow the comparison the
    // details page shows (its name, "Nemenyi, family-wise") instead of the
    // report's own; nothing for an empty name.
    void offerComparison(const QString& name);
    // "details and diagram follow …": checked, and offered.
    bool followComparison() const;
    // For results without a report block (an analysis of incomplete
    // blocks): the details are what is written, in the report's place, and
    // there is no diagram beside it; both check boxes say so.
    void detailsOnly();

    // --- handlers (with FormActivate, readbooks, readsheets, openbutClick) --------
    void newbookcheckClick();
    void newsheetcheckClick();
    void col_rowChange(QLineEdit* sender);
    void OKbutClick();
    void cancelbutClick();

  private:
    QWidget* firstField() const override;
    // The constructor's parts, in this order.
    void createFields();
    void layOutTarget(QGridLayout* grid);
    void layOutExtras(QGridLayout* grid);
    bool mayOpen() const override;
    // "new sheet" switched on from code: its handler runs when it was off.
    void forceNewSheet();
    // The sheet in view: the one chosen, or an empty one for a new sheet or
    // book; then the report's rectangle on it.
    void sheetChanged() override;
    void showTarget();
    std::optional<CellRange> reportRectangle() const;
    // Where the details go when they are written beside the report: the
    // sheet they get, named after the report's.
    QString detailsSheetLine();

    QLabel* sheetwarning_ = nullptr;
    QLabel* okReason_ = nullptr;  // under the fields: why OK cannot proceed
    QLineEdit* colout_ = nullptr;
    QLineEdit* rowout_ = nullptr;
    QPushButton* OKbut_ = nullptr;
    QPushButton* cancelbut_ = nullptr;
    QCheckBox* newbookcheck_ = nullptr;
    QCheckBox* newsheetcheck_ = nullptr;
    QCheckBox* detailscheck_ = nullptr;
    QCheckBox* diagramcheck_ = nullptr;
    QCheckBox* followcheck_ = nullptr;
    std::vector<QLineEdit*> edits_;
    SheetPreviewView* preview_ = nullptr;
    QLabel* previewStatus_ = nullptr;  // where the report goes and what it covers
    QString previewError_;             // why the sheet chosen cannot be shown
    std::int32_t reportRows_ = 0;
    std::int32_t reportCols_ = 0;
    std::optional<DataPlace> dataRead_;
    bool detailsInPlace_ = false;  // detailsOnly(): the details take the report's place
};

}  // namespace rankora
