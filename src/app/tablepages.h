#pragma once

#include <QWidget>

#include "analysis/tableshape.h"

class QLabel;

namespace rankora {

class GridModel;
class GridTableView;
class GridView;
class TextTable;

// The page "input": the line "groups compared: rows" above the input table,
// whose cells and identifiers the user edits.
class InputPage : public QWidget {
    Q_OBJECT

  public:
    explicit InputPage(TextTable& table, QWidget* parent = nullptr);

    GridTableView* grid() const { return grid_; }
    GridModel* gridModel() const { return model_; }
    // The table's current size, columns fitted to it.
    void showTable();
    // Which shape the table came in.
    void showShape(const TableShape& shape);

  private:
    QLabel* groupsInUse_;
    GridTableView* grid_;
    GridModel* model_;
};

// The page "ranked": the ranks of the last calculation, greyed under the
// out-of-date note once the table or alpha changes.
class RankPage : public QWidget {
    Q_OBJECT

  public:
    explicit RankPage(const GridView& ranks, QWidget* parent = nullptr);

    GridTableView* grid() const { return grid_; }
    void showTable();
    void setStale(bool stale, const QString& why);

  private:
    QLabel* staleNote_;
    GridTableView* grid_;
    GridModel* model_;
};

}  // namespace rankora
