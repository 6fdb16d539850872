// The window's menu: File (with the link controller's items), Edit
// (mainform_editing.cpp), the menu-bar item Calculate, Help with its
// windows, and the keys that go through the pages.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QUrl>
#include <tuple>

#include "app/about.h"
#include "app/batchdialog.h"
#include "app/disclaimer.h"
#include "app/documentation.h"
#include "app/helppages.h"
#include "app/linkcontroller.h"
#include "app/mainform.h"
#include "rankora/version.h"

namespace rankora {

void Tmainform::createActions() {
    createFileMenu();
    createCommandItems();
    createPageKeys();
    createEditing();
}

void Tmainform::createFileMenu() {
    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->setObjectName(QStringLiteral("File1"));
    QAction* newTable = file->addAction(tr("&New table…"));
    newTable->setObjectName(QStringLiteral("NewTable1"));
    newTable->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    // The command shows the new table itself, with its first data cell current.
    connect(newTable, &QAction::triggered, this,
            [this] { runCommand([this] { NewTableClick(); }, NoTable, tr("New table")); });
    QAction* read = file->addAction(tr("&Read data from Excel file"));
    read->setObjectName(QStringLiteral("ReadExcel1"));
    read->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    connect(read, &QAction::triggered, this,
            [this] { runCommand([this] { return ReadExcel1Click(); }, AllTables, tr("Read")); });
    QAction* save = file->addAction(tr("&Save results to Excel"));
    save->setObjectName(QStringLiteral("SavetoExcel1"));
    save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    connect(save, &QAction::triggered, this,
            [this] { runCommand([this] { return SavetoExcel1Click(); }, NoTable, tr("Save")); });
    QAction* report = file->addAction(tr("E&xport report…"));
    report->setObjectName(QStringLiteral("ExportReport1"));
    report->setToolTip(
        tr("The results paragraph, the tables and the diagram as a Word, HTML, "
           "Markdown or LaTeX document"));
    connect(report, &QAction::triggered, this,
            [this] { runCommand([this] { return ExportReportClick(); }, NoTable, tr("Export")); });
    QAction* batch = file->addAction(tr("&Batch…"));
    batch->setObjectName(QStringLiteral("Batch1"));
    batch->setStatusTip(
        tr("The test of many tables in one run: a long table by a column, or "
           "every sheet of a book"));
    connect(batch, &QAction::triggered, this, [this] {
        runCommand(Command([this] {
                       showBatchDialog(this, *links_, model_, locale_);
                       return CommandOutcome::Unchanged;
                   }),
                   NoTable, tr("Batch"));
    });
    QAction* exitSeparator = file->addSeparator();
    QAction* exit = file->addAction(tr("&Exit"));
    exit->setObjectName(QStringLiteral("Exit1"));
    exit->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_E), QKeySequence(Qt::CTRL | Qt::Key_Q)});
    connect(exit, &QAction::triggered, this, &Tmainform::Exit1Click);
    links_->addMenuItems(file, read, exitSeparator);
}

// The menu-bar item Calculate and the Help menu.
void Tmainform::createCommandItems() {
    // A menu-bar item without a menu: choosing it calculates at once.
    QAction* calculate = menuBar()->addAction(tr("Calculate"));
    calculate->setObjectName(QStringLiteral("Calculate1"));
    calculate->setShortcut(QKeySequence(Qt::Key_F9));
    connect(calculate, &QAction::triggered, this, &Tmainform::runCalculate);

    QMenu* help = menuBar()->addMenu(tr("&Help"));
    help->setObjectName(QStringLiteral("Help1"));
    QAction* helpItem = help->addAction(tr("&Help"));
    helpItem->setObjectName(QStringLiteral("Help2"));
    connect(helpItem, &QAction::triggered, this,
            [this] { runCommand([this] { Help2Click(); }, NoTable, tr("Help")); });
    QAction* disclaimer = help->addAction(tr("&Disclaimer"));
    disclaimer->setObjectName(QStringLiteral("Disclaimer1"));
    connect(disclaimer, &QAction::triggered, this,
            [this] { runCommand([this] { Disclaimer1Click(); }, NoTable, tr("Disclaimer")); });
    QAction* about = help->addAction(tr("&About"));
    about->setObjectName(QStringLiteral("About1"));
    connect(about, &QAction::triggered, this,
            [this] { runCommand([this] { About1Click(); }, NoTable, tr("About")); });
}

// Ctrl+PgDown and Ctrl+PgUp go through the pages, wherever the focus is.
void Tmainform::createPageKeys() {
    for (const auto& [name, key, step] : {std::tuple{"NextPage", Qt::Key_PageDown, 1},
                                          std::tuple{"PreviousPage", Qt::Key_PageUp, -1}}) {
        auto* page = new QAction(this);
        page->setObjectName(QString::fromLatin1(name));
        page->setShortcut(QKeySequence(Qt::CTRL | key));
        page->setShortcutContext(Qt::WindowShortcut);
        addAction(page);
        connect(page, &QAction::triggered, this, [this, step = step] {
            const int n = datapages_->count();
            datapages_->setCurrentIndex((datapages_->currentIndex() + step + n) % n);
        });
    }
}

// ---- the commands of the Help menu, and Exit --------------------------------------

void Tmainform::Help2Click() {
    showHelp(this);
}

void Tmainform::Disclaimer1Click() {
    Tdisclaimwindow disclaimer(this);
    disclaimer.exec();
}

void Tmainform::About1Click() {
    TAboutBox about(this);
    about.setVersion(QString::fromUtf8(kVersion), QString::fromUtf8(kReleaseDate));
    // The documentation installed with the program; none: the box says so.
    const QString page = installedDocumentation();
    about.setPageUrl(page.isEmpty() ? QUrl() : QUrl::fromLocalFile(page));
    about.exec();
}

void Tmainform::Exit1Click() {
    close();
}

}  // namespace rankora
