#pragma once

#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/tableshape.h"
#include "app/command.h"
#include "app/linkdialogs.h"
#include "link/commands.h"
#include "link/registry/backends.h"

class QAction;
class QMenu;
class QWidget;

namespace rankora {

class AnalysisModel;
class DetailsBlock;
class RecentWorkbooks;
class SpreadsheetBackend;
class SpreadsheetLink;
class StatusFeedback;
class ValueBlock;
struct LinkDialogHooks;
struct SheetPicture;

// What the window lends the link controller.
struct LinkWindow {
    QWidget* widget = nullptr;              // the parent of the dialogs and questions
    StatusFeedback* feedback = nullptr;     // busy work, outcomes and the link in use
    CommandRunner run;                      // runs the commands of the link's menu items
    std::function<bool()> mayDiscardInput;  // a typed or pasted table may go
    // Runs File > Read as its menu item does: after a workbook was opened
    // the read dialog shows it.
    std::function<void()> read;
    // The details block and the diagram's picture of the current results, for
    // a save that asks for them, of the report's comparison or (true) of the
    // one the details page shows; each throws without current results.
    std::function<std::unique_ptr<ValueBlock>(bool followComparison)> detailsBlock;
    std::function<SheetPicture(bool followComparison)> diagramPicture;
    // The name of the comparison the details page shows, when it is another
    // than the report's own (Conover, unadjusted, every pair): "Nemenyi,
    // family-wise"; empty otherwise.
    std::function<QString()> otherComparison;
};

// The window's side of the spreadsheet link: which link is in use (kept in
// the settings), the book in use, the workbooks opened (File > Open
// workbook…, Recent workbooks, files dropped on the window or named on the
// command line), and the read and save commands around the link's readTable
// and saveReport: their dialogs, the questions they ask (the empty cells a
// read found, the filled cells a report would cover, a book that refuses the
// save) and what the status bar says of them. A workbook opened from the
// menu, the recent list, a drop or the command line is shown in the read
// dialog at once, and the dialog starts where this run last read from each
// book. Each command throws on failure; the window's runner shows the error.
class LinkController : public QObject {
    Q_OBJECT

  public:
    // Starts with the link of the last run (workbook files when that one
    // cannot be made now).
    LinkController(AnalysisModel& model, const QLocale& locale, LinkWindow window,
                   QObject* parent = nullptr);
    ~LinkController() override;

    // The link's items of the File menu: "Open workbook…" and "Recent
    // workbooks" before `read`, "Spreadsheet link" before `exitSeparator`.
    void addMenuItems(QMenu* fileMenu, QAction* read, QAction* exitSeparator);

    // --- the link ---------------------------------------------------------------
    LinkKind link() const { return link_; }
    // Chooses the link: a new spreadsheet behind the window's SpreadsheetLink
    // (Excelcom), the choice kept in the settings (link/backend). Choosing the
    // link in use changes nothing.
    void setLink(LinkKind link);
    SpreadsheetLink& spreadsheetLink() { return *spreadsheetLink_; }
    RecentWorkbooks& recentWorkbooks() { return *recent_; }

    // --- workbooks ---------------------------------------------------------------
    // "Open workbook…": asks for a file and opens it (under another link it
    // switches to workbook files first).
    CommandOutcome askAndOpenWorkbook();
    // Opens a workbook file into the workbook-files link as its active book.
    void openWorkbook(const std::string& path);
    // Opens workbook files one after the other (the command line, a drop),
    // each as a command of its own: the last one opened is the active book.
    void openWorkbooks(const QStringList& files);
    // The file of the book in use, where the link keeps books in files (a
    // document Calc loaded from one too); empty otherwise. The file dialogs
    // start in its folder.
    QString workbookFile() const;

    // --- the commands ------------------------------------------------------------
    // File > Read data: the read dialog, then the range read into the model's
    // input table in the shape chosen, asking about empty data cells.
    CommandOutcome read();
    // File > Save results: the save dialog, then the report block (and the
    // details and diagram when asked for) written, asking before filled cells
    // are overwritten and offering a new book when the book refuses.
    CommandOutcome save();

  signals:
    // A read replaced the input table; `shape` is the shape it came in.
    void tableRead(const rankora::TableShape& shape);
    // A save wrote the report of the table on screen.
    void reportSaved();

  private:
    // Puts a new spreadsheet of the link behind the window's SpreadsheetLink.
    void useLink(LinkKind link);
    void addWorkbookItems(QMenu* fileMenu, QAction* read);
    void addLinkMenu(QMenu* fileMenu, QAction* exitSeparator);
    LinkDialogHooks dialogHooks();
    // The link's check mark in its menu; the status bar's permanent part.
    void showLinkChoice();
    void showLinkStatus();
    void showStatus(const QString& message);
    // The book the link has active is the book in use.
    void takeActiveBook();
    // After a workbook was opened: the read dialog on it.
    void readOpenedBook();
    // The read dialog starts on the book last opened or read from, while it
    // is open.
    void activateReadBook();
    std::optional<RememberedRead> rememberedRead(const std::string& book) const;

    // The read after its dialog: the range read with the question about empty
    // cells; none when that was answered Cancel.
    std::optional<CellRange> readAsked(ReadRequest& request, const TableShape& shape,
                                       const TextConventions& conventions, ShapeReport& report);
    // Writes until the book takes the report or the user gives up: asks
    // about filled cells and about a book that refuses; false when the user
    // cancelled.
    bool writeAsked(SaveRequest& request, std::string& newBookPath);
    // Asks where a new book is saved; empty when the user cancels.
    std::string askNewBookFile();
    // Makes the request one for a new book (on its new sheet): asks for its
    // file where new books are files and checks the target; false when the
    // user cancels. `newBookPath` must outlive the save.
    bool toNewBook(SaveRequest& request, std::string& newBookPath);

    AnalysisModel& model_;
    QLocale locale_;
    LinkWindow window_;
    LinkKind link_ = LinkKind::Files;
    // The backend the commands and dialogs share, and the window's
    // SpreadsheetLink over it.
    std::shared_ptr<SpreadsheetBackend> backend_;
    std::unique_ptr<SpreadsheetLink> spreadsheetLink_;
    QString bookInUse_;                    // the book the last open, read or save worked on
    std::string dataBook_;                 // the book of the last accepted read
    std::unique_ptr<DataPlace> dataRead_;  // its sheet and range too
    // Under the link in use: what the last accepted read dialog of each book
    // chose, and the book the read dialog opens on.
    std::vector<std::pair<std::string, RememberedRead>> remembered_;
    std::string readBook_;
    RecentWorkbooks* recent_ = nullptr;
    std::vector<QAction*> linkItems_;  // the link menu's items, one per link offered
};

}  // namespace rankora
