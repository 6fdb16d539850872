#pragma once

#include <QAbstractTableModel>

#include "analysis/texttable.h"

namespace rankora {

// A thin table model over one table of the analysis: every cell is asked of
// the table when the view needs it, nothing is copied. Fixed rows and columns
// are headings (HeadingRole true) that cannot be edited; with an editable
// table given, the other cells can be, and edits go straight into it.
//
// The table may change under the model at any time; the model shows the new
// size once reset() is called (after every command) and meanwhile answers
// only for cells the table still has.
class GridModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    enum Role { HeadingRole = Qt::UserRole + 1 };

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

  private:
    bool holds(int row, int col) const;
    void takeSizes();

    const GridView& view_;
    TextTable* editable_ = nullptr;
    int rows_ = 0;
    int cols_ = 0;
    int fixedRows_ = 0;
    int fixedCols_ = 0;
};

}  // namespace rankora
