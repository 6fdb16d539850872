#pragma once

#include <QAbstractTableModel>
#include <QLocale>
#include <memory>
#include <optional>
#include <vector>

#include "analysis/adjustment.h"
#include "analysis/batch.h"
#include "app/linkdialogs.h"
#include "link/commands.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSortFilterProxyModel;
class QTableView;

namespace rankora {

class AnalysisModel;
class LinkController;

// The summaries of a run over many tables as a table of the window: a row
// per table (id, k, b, T2, df1, df2, p, chi-square and its p, W, the pairs
// found different, the p adjusted across the tables, the error), numbers
// shown in the user's notation and sorted as numbers (Qt::UserRole).
class BatchResultsModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    BatchResultsModel(const QLocale& locale, QObject* parent = nullptr);

    void setResults(std::vector<TableSummary> summaries, Adjustment adjustment);
    // The p-values adjusted anew; the tables stay.
    void setAdjustment(Adjustment adjustment);
    const std::vector<TableSummary>& summaries() const { return summaries_; }
    const std::vector<std::optional<double>>& adjusted() const { return adjusted_; }
    Adjustment adjustment() const { return adjustment_; }
    std::int64_t failed() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    QLocale locale_;
    std::vector<TableSummary> summaries_;
    std::vector<std::optional<double>> adjusted_;
    Adjustment adjustment_ = Adjustment::Fdr;
};

// File > Batch…: the Friedman test of many tables of a book in one run, a
// long table split by a column (a gene, a protein, a dataset: one table per
// value) or every worksheet of the book, each analysed as a read of it alone
// would be, on all the machine's cores. The summaries show in a table that
// sorts by any column, with the p adjusted across the tables; "Save as
// sheet…" writes them into a book through the link, by the rules of a save
// (never over filled cells unasked).
class BatchDialog : public LinkDialog {
    Q_OBJECT

  public:
    // alphaText: the window's alpha, in the locale's notation.
    BatchDialog(std::shared_ptr<SpreadsheetBackend> backend, LinkDialogHooks hooks,
                const QLocale& locale, const QString& alphaText, QWidget* parent = nullptr);

    BatchResultsModel& results() { return *results_; }
    // The table as shown: sorted as the user chose.
    QSortFilterProxyModel& shown() { return *sorted_; }

    // --- handlers ----------------------------------------------------------------
    // Runs the batch over the book and sheet chosen; an error is shown.
    void runClick();
    // Asks where the summary goes and saves it there (the rows in the order
    // shown), asking before filled cells are overwritten.
    void saveClick();
    // The three lists of a long table and the column of the tables' names,
    // from the first row of the chosen sheet's used range.
    void readHeader();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QWidget* firstField() const override;
    void createFields();
    void layOut(QGridLayout* grid);
    void connectFields();
    void showSource();
    TableSettings settings() const;
    std::vector<BatchInput> longTables(CellRange& read);
    std::vector<BatchInput> sheetTables();
    Adjustment chosenAdjustment() const;
    // The save after its dialog; false when the user cancelled.
    bool save(SaveRequest& request);

    QLocale locale_;
    QRadioButton* longSource_ = nullptr;
    QRadioButton* sheetsSource_ = nullptr;
    QComboBox* byColumn_ = nullptr;
    QComboBox* blockColumn_ = nullptr;
    QComboBox* groupColumn_ = nullptr;
    QComboBox* valueColumn_ = nullptr;
    QRadioButton* groupsInRows_ = nullptr;
    QRadioButton* groupsInColumns_ = nullptr;
    QLineEdit* alpha_ = nullptr;
    QLineEdit* missing_ = nullptr;
    QCheckBox* dropIncomplete_ = nullptr;
    QComboBox* adjustment_ = nullptr;
    QPushButton* run_ = nullptr;
    QLabel* status_ = nullptr;
    QTableView* table_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* close_ = nullptr;
    std::vector<QLineEdit*> edits_;
    BatchResultsModel* results_ = nullptr;
    QSortFilterProxyModel* sorted_ = nullptr;
    bool shown_ = false;
    double alphaRun_ = 0.05;             // the alpha of the results shown
    std::optional<DataPlace> dataRead_;  // the long table read, for the overwrite question
};

// Opens the batch dialog over the window's spreadsheet link.
void showBatchDialog(QWidget* parent, LinkController& links, const AnalysisModel& model,
                     const QLocale& locale);

}  // namespace rankora
