#pragma once

#include <QAbstractTableModel>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/details.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTableView;

namespace rankora {

// Texts of the details' numbers as the page shows them: "-----" for an
// undefined one, p-values with four decimals or "< 0.0001".
QString detailsNumber(const std::optional<double>& value, int decimals, char sep);
QString detailsP(const std::optional<double>& p, char sep);
// The p of the F form unrounded (not an exact test): six significant digits,
// "< 0.0001" below 0.0001.
QString unroundedP(double p, char sep);

// The pairs of groups, one row each in the order (1, 2), (1, 3) … (2, 3) …:
// the two groups, the difference of their mean ranks, Conover's t, its p,
// the adjusted p and the decision. Nothing is held per pair: a row's values
// are computed when the view asks for them, so only the rows on screen
// cost anything.
class PairModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    enum Column { FirstGroup, SecondGroup, Difference, T, P, AdjustedP, Decision, ColumnCount };

    PairModel(char decimalSeparator, QObject* parent = nullptr);
    // The notation of the numbers, from the next details on.
    void setDecimalSeparator(char decimalSeparator) { sep_ = decimalSeparator; }

    // The details shown (none: an empty table) and the groups' identifiers.
    void setDetails(const AnalysisDetails* details, const std::vector<std::string>* ids);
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
    const AnalysisDetails* details_ = nullptr;
    const std::vector<std::string>* ids_ = nullptr;
    bool stale_ = false;
    mutable std::int64_t rowsAsked_ = 0;
    mutable std::int64_t lastRow_ = -1;
};

// The groups in mean-rank order (highest first) with their mean ranks and
// compact letters.
class LettersModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    LettersModel(char decimalSeparator, QObject* parent = nullptr);
    // The notation of the numbers, from the next details on.
    void setDecimalSeparator(char decimalSeparator) { sep_ = decimalSeparator; }
    void setDetails(const AnalysisDetails* details, const std::vector<std::string>* ids);
    void refreshAdjusted();
    void setStale(bool stale);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

  private:
    char sep_;
    const AnalysisDetails* details_ = nullptr;
    const std::vector<std::string>* ids_ = nullptr;
    bool stale_ = false;
};

// The page "details": the chi-square form of the statistic with its p,
// Kendall's W, the unrounded p of the F form, the adjustment of the pairwise
// p-values, the table of pairs, the letters of the groups and a results
// paragraph to copy. It follows the out-of-date rule of the other result
// pages: once the table changes after a calculation, a note says so and the
// old details are greyed until the next one.
class DetailsPage : public QWidget {
    Q_OBJECT

  public:
    explicit DetailsPage(char decimalSeparator, QWidget* parent = nullptr);
    ~DetailsPage() override;

    // The details of a new calculation, under the adjustment chosen; ends
    // the out-of-date state.
    void setResults(DetailsInput input, std::vector<std::string> groupIds);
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
    // The results paragraph; empty without results.
    QString paragraph() const;
    // Copies the paragraph to the clipboard (the Copy button).
    void copyParagraph() const;

    PairModel* pairModel() const { return pairs_; }

    static constexpr const char* kWhenNoResults = QT_TR_NOOP("No results yet: press calculate.");

  signals:
    // The user chose another adjustment (the decisions may have changed).
    void adjustmentChanged(rankora::Adjustment adjustment);

  private:
    void showDetails();

    char sep_;
    std::optional<AnalysisDetails> details_;
    std::vector<std::string> ids_;
    Adjustment adjustment_ = Adjustment::None;
    bool stale_ = false;

    QLabel* staleNote_ = nullptr;
    QLabel* chiSquare_ = nullptr;
    QLabel* chiSquareP_ = nullptr;
    QLabel* kendallW_ = nullptr;
    QLabel* unroundedP_ = nullptr;
    QComboBox* adjustmentBox_ = nullptr;
    QLabel* decisions_ = nullptr;
    QTableView* pairView_ = nullptr;
    QTableView* lettersView_ = nullptr;
    QLabel* paragraph_ = nullptr;
    QPushButton* copyButton_ = nullptr;
    PairModel* pairs_ = nullptr;
    LettersModel* letters_ = nullptr;
};

}  // namespace rankora
