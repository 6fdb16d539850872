#pragma once

#include <QLocale>
#include <QMainWindow>
#include <QStringList>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "analysis/model.h"
#include "analysis/tableshape.h"
#include "app/command.h"
#include "app/localformat.h"

class QLineEdit;
class QTabWidget;

namespace rankora {

struct SheetPicture;
class DetailsBlock;
class ChartPage;
class DetailsPage;
class InputPage;
class InputUndo;
class LinkController;
class OutputPage;
class RankPage;
class ShortcutGuard;
class StatusFeedback;

// The main window: the alpha and missing-value fields, the "calculate"
// button, the pages "input", "ranked", "output", "details" and "chart", the
// menu and the status bar. It owns one AnalysisModel and shows it; every
// command works on the model and the window then shows the model's state.
// The pages are widgets of their own (app/tablepages.h, outputpage.h,
// detailspage.h, chartpage.h); the spreadsheet link's commands are the link
// controller's (app/linkcontroller.h). The handlers keep the names of the
// program the window grew from.
class Tmainform : public QMainWindow {
    Q_OBJECT

  public:
    // The user's decimal separator comes from `locale` (the system's by default).
    explicit Tmainform(QWidget* parent = nullptr);
    explicit Tmainform(const QLocale& locale, QWidget* parent = nullptr);
    ~Tmainform() override;

    AnalysisModel& model() { return model_; }
    const AnalysisModel& model() const { return model_; }
    InputUndo& inputUndo() { return *undo_; }
    // The spreadsheet link: the link in use, workbooks, the read and save.
    LinkController& links() { return *links_; }
    // Opens the workbooks named on the command line once the window's first
    // activation is over (the version notice, the empty table), so the read
    // dialog they bring comes after it; kOpenAtStartWait ms after the call
    // when no activation has come by then.
    void openAtStart(const QStringList& files);
    static constexpr int kOpenAtStartWait = 2000;

    // Runs a command: an open cell edit is committed and the fields are handed
    // to the model first; afterwards the window shows the model's state. An
    // error is shown in the error box (for a cell that is not a number the
    // input page then shows that cell), the status bar says that the command
    // (`name`, "Save") failed and why, and the result is false.
    // `tables` names the tables the command may change; only their views are
    // reset (the others keep their scroll position and current cell), and
    // none when the command says it changed nothing.
    enum Table { NoTable = 0, InputTable = 1, RankTable = 2, ComparisonTable = 4, AllTables = 7 };
    bool runCommand(const Command& command, int tables = AllTables, const QString& name = {});
    // A command without an outcome of its own changes what it changes.
    template <class F>
    requires std::is_void_v<std::invoke_result_t<F&>>
    bool runCommand(F&& command, int tables = AllTables, const QString& name = {}) {
        return runCommand(Command([&command] {
                              command();
                              return CommandOutcome::Changed;
                          }),
                          tables, name);
    }

    // Shows the model's current state: the given tables, the result fields
    // and the inputs.
    void showModel(int tables = AllTables);

    // --- commands (each throws on failure; runCommand shows the error) -------
    void calculateClick();
    void SortMultipleRGClick(int item);
    void SortMultiGrid();
    void clearinterface();
    CommandOutcome ReadExcel1Click();
    CommandOutcome SavetoExcel1Click();
    // File > Export report… (mainform_export.cpp): asks for the file and
    // writes the report of the details shown; refused while they are out of date.
    CommandOutcome ExportReportClick();
    void NewTableClick();
    // Pastes tab-separated text into the input table at a cell: at the corner
    // cell a whole table with its identifiers, at a data cell data only.
    CommandOutcome pasteIntoInput(const QString& text, int row, int col);
    void Help2Click();
    void Disclaimer1Click();
    void About1Click();
    void Exit1Click();

    // --- version tracking ----------------------------------------------------
    void CheckVersion();
    void SaveRegistryButtonClick();

  protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void FormCreate();
    void FormActivate();
    void openPendingWorkbooks();
    // The window's size, position and page of the last run, kept in the
    // settings; the window fitted to the screen it is on.
    void restorePlace();
    void storePlace();
    void fitToScreen();
    // The window's parts, made in this order.
    void createWidgets();
    QWidget* createTopPanel();
    QTabWidget* createPages();
    void createLinkController();
    void createActions();  // mainform_menus.cpp
    void createFileMenu();
    void createCommandItems();
    void createPageKeys();
    // Editing the input table: undo and redo, clearing the selected cells,
    // and the question before a table typed or pasted is discarded
    // (mainform_editing.cpp).
    void createEditing();
    void clearSelectedInput();
    bool mayDiscardInput();
    void runCalculate();

    void handOverInputs();
    // The window's part of a failed command: the error box, the status bar,
    // and the place of the fault.
    void showFailure(const std::exception* error, const QString& name);
    void showCellError(int col, int row);
    // Shows whether the results belong to the table and alpha as they are now:
    // a note above the result pages, the old results greyed.
    void showCurrency();
    // The outcome of the last command, in the status bar.
    void showStatus(const QString& message);
    // A read or a paste of a whole table took a table in `shape`.
    void showTableTaken(const TableShape& shape);

    // --- the pages "details" and "chart" (mainform_details.cpp) ----------------
    void createResultPages(QTabWidget* pages);
    // After a calculation: the details and pictures of its results.
    void showNewResults();
    // The pictures of the details shown, under the adjustment chosen.
    void showPictures();
    // The details of the current results as the save command writes them:
    // of the report's comparison (Conover, with the details page's
    // adjustment), or of the comparison the details page shows.
    std::unique_ptr<ValueBlock> detailsBlock(bool followComparison) const;
    // The critical-difference diagram of the report's own marks (unadjusted,
    // whatever the details page chooses), or of the details page's
    // comparison, as the picture placed beside it.
    SheetPicture diagramPicture(bool followComparison) const;
    // The details page's comparison when it is not the report's own, in
    // words ("Nemenyi, family-wise"); empty when it is.
    QString otherComparison() const;
    // Asks the shape, then takes the pasted block as a read of it would;
    // none when the user cancels, else what the shaping dropped.
    std::optional<std::string> pasteWholeTable(const std::vector<std::vector<std::string>>& block);

    AnalysisModel model_;
    QLocale locale_;
    bool activated_ = false;
    bool started_ = false;  // the first activation is over
    QStringList openAtStart_;
    bool placed_ = false;        // shown once: restored or centred, and fitted
    bool restored_ = false;      // the geometry of the last run was taken
    bool refitPending_ = false;  // fitted again once the window manager has framed it

    QLineEdit* inputalpha_ = nullptr;
    QLineEdit* missvals_ = nullptr;
    QTabWidget* datapages_ = nullptr;
    InputPage* inputPage_ = nullptr;
    RankPage* rankPage_ = nullptr;
    OutputPage* outputPage_ = nullptr;
    DetailsPage* detailsPage_ = nullptr;
    ChartPage* chartPage_ = nullptr;
    ShortcutGuard* shortcutGuard_ = nullptr;
    StatusFeedback* feedback_ = nullptr;
    InputUndo* undo_ = nullptr;
    LinkController* links_ = nullptr;
    QString reportFolder_;                           // where the last report went
    QString reportSuffix_ = QStringLiteral("docx");  // and in which format
};

}  // namespace rankora
