#pragma once

#include <QAbstractTableModel>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/details.h"
#include "analysis/moredetails.h"
#include "analysis/posthoc.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTableView;

namespace rankora {

class ColumnsToWidth;
class PosthocChoice;
class MoreDetailsView;

// Texts of the details' numbers as the page shows them: "-----" for an
// undefined one, p-values with four decimals or "< 0.0001".
QString detailsNumber(const std::optional<double>& value, int decimals, char sep);
QString detailsP(const std::optional<double>& p, char sep);
// The p of the F form unrounded (not an exact test): six significant digits,
// "< 0.0001" below 0.0001.
QString unroundedP(double p, char sep);

// The comparisons of the chosen test, one row each: every pair in the order
// (1, 2), (1, 3) … (2, 3) …, or the control with each other group: the two
// groups, the difference of their mean ranks, the test's statistic (Conover's
// t, Nemenyi's q, …, its symbol the column's heading), its p, the adjusted
// p, the decision and the matched-pairs rank-biserial correlation (from the
// further details; dashes without them). Nothing is held per pair: a row's
// values are computed when the view asks for them, so only the rows on
// screen cost anything (beyond what the test computes once for all of them).
class PairModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    enum Column {
        FirstGroup,
        SecondGroup,
        Difference,
        T,
        P,
        AdjustedP,
        Decision,
        RankBiserial,
        ColumnCount
    };

    PairModel(char decimalSeparator, QObject* parent = nullptr);
    // The notation of the numbers, from the next details on.
    void setDecimalSeparator(char decimalSeparator) { sep_ = decimalSeparator; }

    // The comparison shown (none: an empty table) and the groups' identifiers.
    void setComparison(const PosthocComparison* comparison, const std::vector<std::string>* ids);
    // The further details, for the rank-biserial correlations; null: none.
    void setMoreDetails(const MoreDetails* more);
    // The adjustment changed: the adjusted p and decisions are new.
    void refreshAdjusted();
    void setStale(bool stale);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // How many different rows the view has asked for since the last reset.
    std::int64_t rowsAsked() const { return rowsAsked_; }

  private:
    QString text(std::int64_t row, int column) const;

    char sep_;
    const PosthocComparison* comparison_ = nullptr;
    const MoreDetails* more_ = nullptr;
    const std::vector<std::string>* ids_ = nullptr;
    bool stale_ = false;
    mutable std::int64_t rowsAsked_ = 0;
    mutable std::int64_t lastRow_ = -1;
};

// The groups in mean-rank order (highest first) with their mean ranks and
// the compact letters of the chosen test (dashes where it has none).
class LettersModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    LettersModel(char decimalSeparator, QObject* parent = nullptr);
    // The notation of the numbers, from the next details on.
    void setDecimalSeparator(char decimalSeparator) { sep_ = decimalSeparator; }
    void setComparison(const PosthocComparison* comparison, const std::vector<std::string>* ids);
    void refreshAdjusted();
    void setStale(bool stale);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

  private:
    char sep_;
    const PosthocComparison* comparison_ = nullptr;
    const std::vector<std::string>* ids_ = nullptr;
    bool stale_ = false;
};

// The page "details": the chi-square form of the statistic with its p,
// Kendall's W, the unrounded p of the F form, the comparison after the test
// (which test, all pairs or against a control, and the adjustment of its
// p-values) with what it is and the notes that go with it, the table of its
// comparisons, the letters of the groups and a results paragraph to copy;
// below them the further details (MoreDetailsView: the overall test chosen,
// the permutation p, Kendall's W with its interval, the descriptives). It
// follows the out-of-date rule of the other result pages: once the table
// changes after a calculation, a note says so and the old details are
// greyed until the next one.
class DetailsPage : public QWidget {
    Q_OBJECT

  public:
    explicit DetailsPage(char decimalSeparator, QWidget* parent = nullptr);
    ~DetailsPage() override;

    // Where the Wilcoxon and sign tests get the table's values from, when
    // they are chosen (the calculation's table is current then).
    using ValuesSource = std::function<std::shared_ptr<const GroupValues>()>;

    // The details of a new calculation, under the test, control and
    // adjustment chosen (a control of another name is dropped); ends the
    // out-of-date state. With the table's data the further details are made
    // too (the permutation p and W's interval of a large table wait for the
    // Compute button).
    void setResults(DetailsInput input, std::vector<std::string> groupIds, ValuesSource values = {},
                    std::optional<TableData> table = std::nullopt);
    // The notation of the numbers (the table's), from the next results on.
    void setDecimalSeparator(char decimalSeparator);
    char decimalSeparator() const { return sep_; }
    // No results: an empty page.
    void clear();
    // `why`, when given, is the line above the greyed details.
    void setStale(bool stale, const QString& why = {});
    bool isStale() const { return stale_; }

    // The details shown; null without results.
    const AnalysisDetails* details() const { return details_ ? &*details_ : nullptr; }
    const std::vector<std::string>& groupIds() const { return ids_; }
    Adjustment adjustment() const { return adjustment_; }
    void setAdjustment(Adjustment adjustment);
    // The comparison chosen and shown; null without results.
    const PosthocComparison* comparison() const { return posthoc_ ? &*posthoc_ : nullptr; }
    PosthocTest test() const { return test_; }
    std::optional<std::int32_t> control() const { return control_; }
    // Chooses the test and the control, as the choice on the page does: a
    // new test brings its own adjustment. Shows an error box and keeps the
    // comparison shown when the test cannot be made for this table.
    void setComparison(PosthocTest test, std::optional<std::int32_t> control);
    PosthocChoice* choice() const { return choice_; }
    // The results paragraph; empty without results.
    QString paragraph() const;
    // Copies the paragraph to the clipboard (the Copy button).
    void copyParagraph() const;

    PairModel* pairModel() const { return pairs_; }
    // The further details shown; null without them.
    const MoreDetails* moreDetails() const { return more_ ? &*more_ : nullptr; }
    // Whether the permutation p or W's interval waits for the Compute button.
    bool moreWaiting() const { return moreWaiting_; }
    // What the Compute button does: both parts, however long they take.
    void computeMore();

    // Tables of at most this many cells get the permutation p (and, of at
    // most kBootstrapCells cells, W's interval) with every calculation.
    static constexpr std::int64_t kPermutationCells = 400;
    static constexpr std::int64_t kBootstrapCells = 20000;

    static constexpr const char* kWhenNoResults = QT_TR_NOOP("No results yet: press calculate.");

  signals:
    // The user chose another adjustment (the decisions may have changed).
    void adjustmentChanged(rankora::Adjustment adjustment);
    // The comparison shown is another: a new test, control or adjustment.
    void comparisonChanged();

  private:
    void showDetails();
    // The comparison of the test, control and adjustment chosen; throws
    // rankora::Error when the test cannot be made for the table.
    void makeComparison();
    void makeMore(std::optional<TableData> table);

    char sep_;
    std::optional<AnalysisDetails> details_;
    std::optional<DetailsInput> input_;
    std::optional<PosthocComparison> posthoc_;
    ValuesSource valuesSource_;
    std::shared_ptr<const GroupValues> values_;
    std::optional<MoreDetails> more_;
    bool moreWaiting_ = false;
    MoreDetailsView* moreView_ = nullptr;
    std::vector<std::string> ids_;
    Adjustment adjustment_ = Adjustment::None;
    PosthocTest test_ = PosthocTest::Conover;
    std::optional<std::int32_t> control_;
    bool stale_ = false;

    PosthocChoice* choice_ = nullptr;
    QLabel* method_ = nullptr;
    QLabel* notes_ = nullptr;

    QLabel* staleNote_ = nullptr;
    QLabel* chiSquare_ = nullptr;
    QLabel* chiSquareP_ = nullptr;
    QLabel* kendallW_ = nullptr;
    QLabel* unroundedP_ = nullptr;
    QComboBox* adjustmentBox_ = nullptr;
    QLabel* decisions_ = nullptr;
    QTableView* pairView_ = nullptr;
    ColumnsToWidth* pairColumns_ = nullptr;
    QTableView* lettersView_ = nullptr;
    QLabel* paragraph_ = nullptr;
    QPushButton* copyButton_ = nullptr;
    PairModel* pairs_ = nullptr;
    LettersModel* letters_ = nullptr;
};

}  // namespace rankora
