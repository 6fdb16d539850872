#pragma once

#include <QWidget>

#include "analysis/model.h"

class QButtonGroup;
class QLabel;
class QLayout;

namespace rankora {

class GridModel;
class GridTableView;
class GridView;

// The page "output": the overall test (the statistic, df1, df2, p), the
// order of the comparison table ("Sort multiple comparison grid"), the
// comparison's heading and critical difference, and the comparison table.
// Above them the out-of-date note and the line saying what was done about
// empty cells. The page shows the model's texts; it changes nothing itself.
class OutputPage : public QWidget {
    Q_OBJECT

  public:
    explicit OutputPage(const GridView& comparison, QWidget* parent = nullptr);

    GridTableView* grid() const { return grid_; }
    // The model's result fields, the line about empty cells and the order
    // chosen; the comparison table anew when `table`.
    void showModel(const AnalysisModel& model, bool table);
    // Results out of date: the note with `why`, the fields and table greyed.
    void setStale(bool stale, const QString& why);
    // The order the radio buttons show.
    ComparisonOrder order() const;

  signals:
    // The user chose an order: item 0 keeps the input order, item 1 sorts by
    // mean rank (the handler SortMultipleRGClick's argument).
    void orderChosen(int item);

  private:
    QWidget* createOverallPanel();
    QWidget* createComparisonPanel();

    QLabel* staleNote_;
    QLabel* emptyCellsNote_;  // what was done about empty cells
    QLabel* t2value_ = nullptr;
    QLabel* dfnr1_ = nullptr;
    QLabel* dfnr2_ = nullptr;
    QLabel* probfield_ = nullptr;
    QLabel* mulcomplabel_ = nullptr;
    QLabel* critdifflabel_ = nullptr;
    QButtonGroup* sortMultipleRG_ = nullptr;
    GridTableView* grid_ = nullptr;
    GridModel* model_ = nullptr;
};

}  // namespace rankora
