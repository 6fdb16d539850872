#pragma once

#include <QLocale>
#include <QMainWindow>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/model.h"
#include "analysis/tableshape.h"
#include "link/registry/backends.h"

class QAction;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;

namespace rankora {

class SpreadsheetBackend;
struct SheetPicture;
struct SaveRequest;
struct DataPlace;
class SpreadsheetLink;
struct LinkDialogHooks;
class GridModel;
class GridTableView;
class ShortcutGuard;
class DetailsPage;
class ChartPage;
class ValueBlock;
class StatusFeedback;
class InputUndo;
class RecentWorkbooks;

// The main window: the alpha and missing-value fields, the "calculate"
// button, the pages "input", "ranked" and "output" with their tables and
// result fields, and the menu. It owns one AnalysisModel and shows it; every
// command works on the model and the window then shows the model's state.
class Tmainform : public QMainWindow {
    Q_OBJECT

  public:
    // The user's decimal separator comes from `locale` (the system's by default).
    explicit Tmainform(QWidget* parent = nullptr);
    explicit Tmainform(const QLocale& locale, QWidget* parent = nullptr);
    ~Tmainform() override;

    AnalysisModel& model() { return model_; }
    InputUndo& inputUndo() { return *undo_; }
    const AnalysisModel& model() const { return model_; }

    // Runs a command: an open cell edit is committed and the fields are handed
    // to the model first; afterwards the window shows the model's state. An
    // error is shown in the error box (for a cell that is not a number the
    // input page then shows that cell), the status bar says that the command
    // (`name`, "Save") failed and why, and the result is false.
    // `tables` names the tables the command may change; only their views are
    // reset (the others keep their scroll position and current cell).
    enum Table { NoTable = 0, InputTable = 1, RankTable = 2, ComparisonTable = 4, AllTables = 7 };
    bool runCommand(const std::function<void()>& command, int tables = AllTables,
                    const QString& name = {});
    bool unchanged_ = false;  // set by a command that ended without changing anything

    // Shows the model's current state: the given tables, the result fields
    // and the inputs.
    void showModel(int tables = AllTables);

    // --- commands (each throws on failure; runCommand shows the error) -------
    void calculateClick();
    void SortMultipleRGClick(int item);
    void SortMultiGrid();
    void clearinterface();
    void ReadExcel1Click();    // mainform_link.cpp
    void SavetoExcel1Click();  // mainform_link.cpp
    void NewTableClick();
    // Pastes tab-separated text into the input table at a cell: at the corner
    // cell a whole table with its identifiers, at a data cell data only.
    void pasteIntoInput(const QString& text, int row, int col);
    void Help2Click();
    void Disclaimer1Click();
    void About1Click();
    void Exit1Click();

    // --- version tracking ----------------------------------------------------
    void CheckVersion();
    void SaveRegistryButtonClick();

    // --- the spreadsheet link (mainform_link.cpp) ------------------------------
    // Workbook files opened in this run, a running LibreOffice Calc, or (in
    // the Windows build) a running Excel.
    using Link = LinkKind;
    Link link() const { return link_; }
    // Chooses the link: a new spreadsheet behind Excelcom, the choice kept in
    // the settings (link/backend). Choosing the current link changes nothing.
    void setLink(Link link);
    SpreadsheetLink& spreadsheetLink() { return *spreadsheetLink_; }
    // "Open workbook…": asks for a file and opens it (the workbook-files link).
    void OpenWorkbook1Click();
    // Opens a workbook file into the workbook-files link as its active book.
    void openWorkbook(const std::string& path);
    // Opens workbook files one after the other (the command line, a drop),
    // each as a command of its own: the last one opened is the active book.
    void openWorkbooks(const QStringList& files);
    RecentWorkbooks& recentWorkbooks() { return *recent_; }

  protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void FormCreate();
    void FormActivate();
    void createWidgets();
    void createActions();
    // The spreadsheet link's own items of the File menu (mainform_link.cpp):
    // `read` is the "Read data" item, `exitSeparator` the line above "Exit".
    void createLinkActions(QMenu* fileMenu, QAction* read, QAction* exitSeparator);
    void handOverInputs();
    // Puts a new spreadsheet of the link behind Excelcom.
    void useLink(Link link);
    LinkDialogHooks linkDialogHooks();
    // Asks where a new book is saved; empty when the user cancels.
    std::string askNewBookFile();
    // Makes the request one for a new book (on its new sheet): asks for its
    // file where new books are files and checks the target; false when the
    // user cancels. `newBookPath` must outlive the save.
    bool toNewBook(SaveRequest& request, std::string& newBookPath);
    void showCellError(int col, int row);
    QWidget* createOutputPage();
    // Shows whether the results belong to the table and alpha as they are now:
    // a note above the ranked and output pages, the old results greyed.
    void showCurrency();
    // The outcome of the last command, in the status bar.
    void showStatus(const QString& message);
    // What a read did, for the status bar: the table's size and source, and
    // the cells that got the substitute.
    QString readSummary(const QString& source) const;
    // The status bar's permanent part: the link and bookInUse_.
    void showLinkStatus();
    // The link menu's check mark on the link in use.
    void showLinkChoice();
    // Editing the input table: undo and redo, clearing the selected cells,
    // and the question before a table typed or pasted is discarded.
    void createEditing();
    void clearSelectedInput();
    bool mayDiscardInput();

    // --- the pages "details" and "chart" (mainform_details.cpp) ----------------
    void createResultPages();
    // After a calculation: the details and pictures of its results.
    void showNewResults();
    // The pictures of the details shown, under the adjustment chosen.
    void showPictures();
    // Empty pages without results; greyed while the results are out of date.
    void showResultPagesCurrency(bool stale);
    // The details of the current results as the save command writes them.
    std::unique_ptr<ValueBlock> detailsBlock() const;
    // The critical-difference diagram of the report's own marks (unadjusted,
    // whatever the details page adjusts) as the picture placed beside it.
    SheetPicture diagramPicture() const;
    DetailsPage* detailsPage_ = nullptr;
    ChartPage* chartPage_ = nullptr;

    // --- the table's shape (mainform_shape.cpp) ---------------------------------
    // The input page: the line "groups compared: rows" above the input table.
    QWidget* createInputPage();
    void showShapeInUse(const TableShape& shape);
    // Asks the shape, then takes the pasted block as a read of it would;
    // false when the user cancels.
    bool pasteWholeTable(const std::vector<std::vector<std::string>>& block);
    // ". 2 incomplete blocks dropped: …" after the last read or paste, or empty.
    QString shapeSummary() const;
    QLabel* groupsInUse_ = nullptr;
    std::string lastShapeReport_;

    AnalysisModel model_;
    QLocale locale_;
    bool activated_ = false;
    bool centred_ = false;

    QLineEdit* inputalpha_ = nullptr;
    QLineEdit* missvals_ = nullptr;
    QPushButton* calculate_ = nullptr;
    QTabWidget* datapages_ = nullptr;
    GridTableView* inputgrid_ = nullptr;
    GridTableView* rankgrid_ = nullptr;
    GridTableView* multigrid_ = nullptr;
    GridModel* inputModel_ = nullptr;
    GridModel* rankModel_ = nullptr;
    GridModel* multiModel_ = nullptr;
    QLabel* t2value_ = nullptr;
    QLabel* dfnr1_ = nullptr;
    QLabel* dfnr2_ = nullptr;
    QLabel* probfield_ = nullptr;
    QLabel* mulcomplabel_ = nullptr;
    QLabel* critdifflabel_ = nullptr;
    QLabel* rankStaleNote_ = nullptr;
    QLabel* outputStaleNote_ = nullptr;
    QLabel* emptyCellsNote_ = nullptr;  // what was done about empty cells
    QButtonGroup* sortMultipleRG_ = nullptr;
    ShortcutGuard* shortcutGuard_ = nullptr;
    StatusFeedback* feedback_ = nullptr;
    QWidget* outputPage_ = nullptr;
    QString bookInUse_;  // the book the last open, read or save worked on
    InputUndo* undo_ = nullptr;
    RecentWorkbooks* recent_ = nullptr;

    // The spreadsheet link: the backend the commands and dialogs share, and
    // the window's SpreadsheetLink over it.
    Link link_ = Link::Files;
    std::shared_ptr<SpreadsheetBackend> backend_;
    std::unique_ptr<SpreadsheetLink> spreadsheetLink_;
    std::string dataBook_;                 // the book of the last accepted read
    std::unique_ptr<DataPlace> dataRead_;  // its sheet and range too
    QAction* openWorkbook_ = nullptr;
    std::vector<QAction*> linkItems_;  // the link menu's items, one per link offered
};

// The decimal separator of a locale as the analysis takes it: ',' or '.'.
char decimalSeparatorOf(const QLocale& locale);

}  // namespace rankora
