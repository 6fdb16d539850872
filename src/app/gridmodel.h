#pragma once

#include <QAbstractTableModel>
#include <functional>

#include "analysis/texttable.h"

namespace rankora {

// A thin table model over one table of the analysis: every cell is asked of
// the table when the view needs it, nothing is copied. Fixed rows and columns
// are headings (HeadingRole true) that cannot be edited; with an editable
// table given, the other cells can be, and edits go straight into it.
//
// Numbers are right-aligned and other texts (identifiers) left-aligned.
//
// The table may change under the model at any time; the model shows the new
// size once reset() is called (after every command) and meanwhile answers
// only for cells the table still has.
class GridModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    // HeadingRole: a fixed cell. StaleRole: a data cell of results that are
    // out of date. MarkedRole: a data cell set apart by the cell mark.
    enum Role { HeadingRole = Qt::UserRole + 1, StaleRole, MarkedRole };
    // Which data cells to set apart (the input table's substituted cells).
    using CellMark = std::function<bool(int col, int row)>;

    explicit GridModel(const GridView& view, QObject* parent = nullptr);
    GridModel(TextTable& editable, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    int fixedRows() const { return fixedRows_; }
    int fixedCols() const { return fixedCols_; }
    bool isHeading(int row, int col) const { return row < fixedRows_ || col < fixedCols_; }

    // Takes up the table's current size and fixed counts: one model reset,
    // no signal per cell.
    void reset();

    // Out-of-date results (StaleRole), shown greyed.
    void setStale(bool stale);
    bool stale() const { return stale_; }
    // Lets the identifiers of an editable table be edited too: the fixed
    // row's and the fixed column's cells, not their shared corner.
    void setIdentifiersEditable(bool editable) { identifiersEditable_ = editable; }
    // Tells the views that a cell changed under the model (an undo).
    void cellChanged(int row, int col);

    // Data cells for which `mark` holds (MarkedRole), shown in italics on a
    // tinted ground.
    void setCellMark(CellMark mark) { mark_ = std::move(mark); }

  signals:
    // The user changed the text of a cell (an edit that leaves the text as it
    // was is no change).
    void cellEdited(int row, int col);
    // The same edit with the texts before and after it.
    void cellTextEdited(int row, int col, const QString& before, const QString& after);

  private:
    bool holds(int row, int col) const;
    void takeSizes();

    const GridView& view_;
    TextTable* editable_ = nullptr;
    int rows_ = 0;
    int cols_ = 0;
    int fixedRows_ = 0;
    int fixedCols_ = 0;
    bool stale_ = false;
    bool identifiersEditable_ = false;
    CellMark mark_;
};

}  // namespace rankora
