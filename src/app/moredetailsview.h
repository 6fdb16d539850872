#pragma once

#include <QAbstractTableModel>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "analysis/moredetails.h"

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTableView;

namespace rankora {

// The descriptives of every group in input order: group, n, median, first
// and third quartile, minimum, maximum, mean rank.
class DescriptivesModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    enum Column { Group, N, Median, Q1, Q3, Min, Max, MeanRank, ColumnCount };

    DescriptivesModel(char decimalSeparator, QObject* parent = nullptr);
    // The notation of the numbers, from the next details on.
    void setDecimalSeparator(char decimalSeparator) { sep_ = decimalSeparator; }
    void setDetails(const MoreDetails* more);
    void setStale(bool stale);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

  private:
    char sep_;
    const MoreDetails* more_ = nullptr;
    bool stale_ = false;
};

// The part of the details page beside Friedman's test: the overall test
// chosen (and for Page's test the order predicted, the groups dragged into
// it), its statistic, degrees of freedom and p with the line saying which
// test and why; the permutation p of Friedman's statistic; Kendall's W
// with its bootstrap interval and the words for its size; the descriptives.
// The permutation p and the interval of a large table wait for the Compute
// button, so that a calculation is not held up by them.
class MoreDetailsView : public QWidget {
    Q_OBJECT

  public:
    explicit MoreDetailsView(char decimalSeparator, QWidget* parent = nullptr);
    // The notation of the numbers (the table's), from the next details on.
    void setDecimalSeparator(char decimalSeparator);

    // The test chosen and Page's order (groups from 0, lowest first).
    RankTest test() const;
    void setTest(RankTest test);
    std::vector<std::int32_t> pageOrder() const;
    // The groups of new results: the order starts as the input order when
    // they are other groups than before.
    void setGroups(const std::vector<std::string>& ids);

    // What to show; null: nothing. `waiting`: the parts a Compute would add.
    void showDetails(const MoreDetails* more, bool waiting, bool stale);

  signals:
    // The user chose another test or order.
    void choiceChanged();
    // The Compute button: the permutation p and the interval of a large table.
    void computeAsked();

  private:
    char sep_;
    QComboBox* testBox_ = nullptr;
    QLabel* orderLabel_ = nullptr;
    QListWidget* order_ = nullptr;
    QLabel* result_ = nullptr;
    QLabel* exactP_ = nullptr;
    QLabel* effect_ = nullptr;
    QPushButton* compute_ = nullptr;
    QTableView* descriptivesView_ = nullptr;
    DescriptivesModel* descriptives_ = nullptr;
    std::vector<std::string> ids_;
};

// The text of a test's result on the page: "F(4, 24) = 3.829, p = 0.0152",
// "χ²(3) = 15.493, p = 0.0014", "L = 54.0, p = 0.0255 (exact)".
QString testResultText(const TestReport& report, char decimalSeparator);

}  // namespace rankora
