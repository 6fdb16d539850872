#pragma once

#include <QTableView>
#include <optional>

#include "link/backend.h"

class QLabel;
class QPainter;
class QPaintEvent;

namespace rankora {

class SheetPreviewModel;

// The sheet in view in the read and save dialogs: a read-only grid over a
// SheetPreviewModel with the sheet's column letters and row numbers. What
// the dialog is set up for shows in the cells themselves: the identifiers of
// a read as headings, empty data cells and cells a save would write over
// marked, the range read or the report's rectangle outlined. Cells are
// selected with the mouse or Shift and the arrow keys; Tab leaves the grid.
// As in a spreadsheet, a text wider than its column runs on over the empty
// cells right of it (a title, a note), where neither a read nor a save
// marks them.
class SheetPreviewView : public QTableView {
    Q_OBJECT

  public:
    explicit SheetPreviewView(QWidget* parent = nullptr);

    SheetPreviewModel* previewModel() const { return model_; }

    // Selects the rectangle (as far as it is shown; none: clears the
    // selection) and scrolls its first cell into view, without rangeSelected.
    void selectRange(const std::optional<CellRange>& range);

    // Room for a table of a dozen columns and twenty rows, within half the
    // screen's width and height.
    QSize sizeHint() const override;

  signals:
    // The user selected a rectangle of cells (one cell: a click).
    void rangeSelected(const rankora::CellRange& range);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void selectionToRange();
    // The texts that run on over empty cells, painted over the grid.
    void paintOverflow(QPainter& painter);

    SheetPreviewModel* model_;
    bool selecting_ = false;  // selectRange at work: no rangeSelected
};

}  // namespace rankora
