// The window's side of the spreadsheet link: the read and save commands, the
// link's items of the File menu ("Open workbook…", "Spreadsheet link"), and
// the choice of the link kept in the settings.
#include <QActionGroup>
#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <optional>

#include "app/errorbox.h"
#include "app/helppages.h"
#include "app/inputundo.h"
#include "app/mainform.h"
#include "app/readexcel.h"
#include "app/recentfiles.h"
#include "app/saveexcel.h"
#include "app/settings.h"
#include "app/statusfeedback.h"
#include "app/tableshapechoice.h"
#include "app/workbookdrops.h"
#include "core/error.h"
#include "link/commands.h"
#include "link/conversions.h"
#include "link/detailsblock.h"
#include "link/namechoice.h"
#include "link/registry/backends.h"
#include "link/report.h"
#include "link/spreadsheetlink.h"
#include "rankora/version.h"

namespace rankora {

namespace {

LinkKind storedLink() {
    const QString value = Settings().text(settingKey::kLink);
    const LinkBackendInfo* stored = findLinkBackend(value.toStdString());
    return stored != nullptr && stored->available ? stored->kind : LinkKind::Files;
}

QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// "Open workbook…" (Ctrl+O) belongs before `read`, "Spreadsheet link" before
// `exitSeparator`.
void Tmainform::createLinkActions(QMenu* fileMenu, QAction* read, QAction* exitSeparator) {
    openWorkbook_ = new QAction(QStringLiteral("&Open workbook…"), this);
    openWorkbook_->setObjectName(QStringLiteral("OpenWorkbook1"));
    openWorkbook_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    fileMenu->insertAction(read, openWorkbook_);
    connect(openWorkbook_, &QAction::triggered, this, [this] {
        runCommand([this] { OpenWorkbook1Click(); }, NoTable, QStringLiteral("Open"));
    });
    recent_ = new RecentWorkbooks(
        [this](const QString& file) {
            runCommand(
                [this, file] {
                    if (!QFileInfo::exists(file))
                        throw Error(missingWorkbookMessage(file).toStdString());
                    openWorkbook(QDir::toNativeSeparators(file).toStdString());
                },
                NoTable, QStringLiteral("Open"));
        },
        this);
    fileMenu->insertMenu(read, recent_->menu());
    new WorkbookDrops(this, [this](const QStringList& files) { openWorkbooks(files); });

    fileMenu->insertSeparator(exitSeparator);
    auto* linkMenu = new QMenu(QStringLiteral("Spreadsheet &link"), fileMenu);
    linkMenu->setObjectName(QStringLiteral("SpreadsheetLink1"));
    fileMenu->insertMenu(exitSeparator, linkMenu);
    auto* group = new QActionGroup(this);
    group->setExclusive(true);
    for (const LinkBackendInfo& b : linkBackends()) {
        if (!b.offered()) continue;
        QAction* item = linkMenu->addAction(qs(b.menuLabel));
        // LinkFiles1, LinkCalc1, LinkExcel1
        QString name = qs(b.name);
        name[0] = name[0].toUpper();
        item->setObjectName(QStringLiteral("Link%1").arg(name) + QStringLiteral("1"));
        item->setCheckable(true);
        item->setData(static_cast<int>(b.kind));
        group->addAction(item);
        if (!b.available) {
            item->setEnabled(false);
            item->setToolTip(qs(b.missing));
        }
        linkItems_.push_back(item);
    }
    connect(group, &QActionGroup::triggered, this, [this](QAction* item) {
        const auto chosen = static_cast<LinkKind>(item->data().toInt());
        if (!runCommand([this, chosen] { setLink(chosen); }, NoTable,
                        QStringLiteral("Changing the link")))
            showLinkChoice();  // the menu shows the link in use
    });

    // The link of the last run; the settings are written only when the user
    // chooses.
    try {
        useLink(storedLink());
    } catch (const std::exception&) {
        useLink(Link::Files);
    }
}

void Tmainform::useLink(Link link) {
    LinkSettings linkSettings;
    linkSettings.calcConnection = Settings().text(settingKey::kCalcConnection).toStdString();
    std::shared_ptr<SpreadsheetBackend> backend = linkBackend(link).make(linkSettings);
    link_ = link;
    backend_ = std::move(backend);
    spreadsheetLink_ = std::make_unique<SpreadsheetLink>(backend_, decimalSeparatorOf(locale_));
    dataBook_.clear();
    dataRead_.reset();
    showLinkChoice();
    // Open workbook… stays available: under another link it switches to
    // workbook files first.
    bookInUse_.clear();
    showLinkStatus();
}

void Tmainform::showLinkChoice() {
    for (QAction* item : linkItems_)
        item->setChecked(static_cast<LinkKind>(item->data().toInt()) == link_);
}

void Tmainform::showLinkStatus() {
    feedback_->setLink(qs(linkBackend(link_).title), bookInUse_);
}

void Tmainform::setLink(Link link) {
    if (link == link_ && backend_) return;
    useLink(link);
    Settings().write({{settingKey::kLink, qs(linkBackend(link_).name)}});
}

LinkDialogHooks Tmainform::linkDialogHooks() {
    LinkDialogHooks hooks;
    if (backend_->capabilities().opensFiles())
        hooks.openWorkbook = [this](const std::string& path) { openWorkbook(path); };
    // As the Help command opens it, over the dialog.
    hooks.showHelp = [](QWidget* parent) {
        Thelppages help(parent);
        help.pages()->setCurrentIndex(0);
        help.exec();
    };
    hooks.showError = [](QWidget* parent, const QString& text) { showErrorBox(parent, text); };
    return hooks;
}

void Tmainform::openWorkbook(const std::string& path) {
    if (!backend_->capabilities().opensFiles())
        throw Error(
            "Workbook files are opened under the workbook-files link (File > Spreadsheet link > "
            "Workbook files); with the Calc link, open the workbook in Calc");
    const QString file = QFileInfo(QString::fromStdString(path)).fileName();
    {
        const BusyWork busy(feedback_, QStringLiteral("Opening %1…").arg(file));
        backend_->openFile(path);
    }
    bookInUse_ = QString::fromStdString(backend_->activeBook());
    showLinkStatus();
    recent_->add(QString::fromStdString(path));
    const std::size_t sheets = backend_->sheets().size();
    showStatus(QStringLiteral("Opened %1 (%2 %3)")
                   .arg(bookInUse_)
                   .arg(sheets)
                   .arg(sheets == 1 ? QStringLiteral("sheet") : QStringLiteral("sheets")));
}

void Tmainform::openWorkbooks(const QStringList& files) {
    if (files.isEmpty()) return;
    if (!runCommand([this] { setLink(Link::Files); }, NoTable, QStringLiteral("Open"))) return;
    for (const QString& file : files)
        runCommand([this, file] { openWorkbook(QDir::toNativeSeparators(file).toStdString()); },
                   NoTable, QStringLiteral("Open"));
}

void Tmainform::OpenWorkbook1Click() {
    // The item stays available under every link: it switches to workbook files.
    if (!backend_->capabilities().opensFiles()) setLink(Link::Files);
    const QString path = askWorkbookFile(this, backend_->capabilities());
    if (path.isEmpty()) return;
    openWorkbook(QDir::toNativeSeparators(path).toStdString());
}

void Tmainform::ReadExcel1Click() {
    Treadexcelform dialog(backend_, linkDialogHooks(), this);
    if (dialog.exec() != QDialog::Accepted) {
        unchanged_ = true;
        return;
    }
    // The range is checked before the tables change.
    ReadRequest request = dialog.readRequest();
    if (request.sheet.empty())
        throw Error("No sheet is named: open a workbook and choose the sheet to read from");
    if (!mayDiscardInput()) {
        unchanged_ = true;
        return;
    }
    const TextConventions conventions{decimalSeparatorOf(locale_),
                                      locale_.dateFormat(QLocale::ShortFormat).toStdString()};
    const TableShape shape = dialog.tableShape();
    // Empty data cells are asked about once, before the table changes, with
    // the substitute of the dialog's field as the answer Enter takes.
    const QString substitute = QString::fromStdString(request.substitute.value_or(std::string()));
    request.askEmptyCells = [this, &substitute](const EmptyCells& found) {
        feedback_->endBusy();  // the user's turn: no wait cursor over the question
        const EmptyCellChoice choice = askAboutEmptyCells(this, found, substitute);
        feedback_->beginBusy(QStringLiteral("Reading…"));
        return choice;
    };
    ShapeReport report;
    const std::optional<CellRange> range = [&] {
        const BusyWork busy(feedback_, QStringLiteral("Reading…"));
        return readTable(model_, *spreadsheetLink_, request, conventions, shape, &report);
    }();
    if (!range) {
        unchanged_ = true;
        showStatus(QStringLiteral("Read cancelled: the table is as it was"));
        return;
    }
    dataBook_ = spreadsheetLink_->currentWorkbook();
    dataRead_ = std::make_unique<DataPlace>(
        DataPlace{dataBook_, spreadsheetLink_->backend().activeSheet(), *range});
    storeShapeChoice(shape.groups, shape.dropIncomplete);
    showShapeInUse(shape);
    lastShapeReport_ = report.message();
    undo_->reset();
    bookInUse_ = QString::fromStdString(spreadsheetLink_->backend().activeBook());
    showLinkStatus();
    datapages_->setCurrentIndex(0);
    showStatus(readSummary(QString::fromStdString(spreadsheetLink_->backend().activeBook() + ", " +
                                                  spreadsheetLink_->backend().activeSheet() + "!" +
                                                  rangeText(*range))) +
               shapeSummary());
}

std::string Tmainform::askNewBookFile() {
    // Beside the data's workbook when it is a file: "<data> results.xlsx".
    QString suggested;
    if (!dataBook_.empty()) {
        try {
            const QString dataFile = QString::fromStdString(backend_->bookPath(dataBook_));
            if (!dataFile.isEmpty()) {
                const QFileInfo info(dataFile);
                suggested = info.absoluteDir().filePath(info.completeBaseName() +
                                                        QStringLiteral(" results.xlsx"));
            }
        } catch (const std::exception&) {
            // the book was closed since: no suggestion of its folder
        }
    }
    if (suggested.isEmpty()) {
        QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
        suggested = QDir(folder).filePath(QStringLiteral("results.xlsx"));
    }
    QFileDialog ask(this, QStringLiteral("Save the new workbook as"), suggested,
                    QStringLiteral("Excel workbook (*.xlsx)"));
    ask.setObjectName(QStringLiteral("newBookFileDialog"));
    ask.setAcceptMode(QFileDialog::AcceptSave);
    ask.setFileMode(QFileDialog::AnyFile);
    ask.setDefaultSuffix(QStringLiteral("xlsx"));
    ask.selectFile(suggested);
    if (ask.exec() != QDialog::Accepted || ask.selectedFiles().isEmpty()) return {};
    return QDir::toNativeSeparators(ask.selectedFiles().front()).toStdString();
}

namespace {

// The question before a save writes over filled cells; the answer.
enum class OverwriteAnswer { NewSheet, Overwrite, Cancel };

OverwriteAnswer askOverwrite(QWidget* parent, const SaveCover& cover) {
    QMessageBox ask(QMessageBox::Warning, QStringLiteral("Save results to Excel"),
                    QString::fromStdString(overwriteText(cover)), QMessageBox::NoButton, parent);
    ask.setObjectName(QStringLiteral("overwriteQuestion"));
    ask.setInformativeText(
        QStringLiteral("Save the report on a new sheet of the book, or write it over those "
                       "cells? Cancel leaves everything as it was."));
    QPushButton* newSheet =
        ask.addButton(QStringLiteral("Save on a new sheet"), QMessageBox::AcceptRole);
    newSheet->setObjectName(QStringLiteral("saveOnNewSheet"));
    QPushButton* overwrite =
        ask.addButton(QStringLiteral("Overwrite them"), QMessageBox::DestructiveRole);
    overwrite->setObjectName(QStringLiteral("overwriteThem"));
    ask.addButton(QMessageBox::Cancel);
    ask.setDefaultButton(newSheet);
    ask.setEscapeButton(QMessageBox::Cancel);
    ask.exec();
    if (ask.clickedButton() == newSheet) return OverwriteAnswer::NewSheet;
    if (ask.clickedButton() == overwrite) return OverwriteAnswer::Overwrite;
    return OverwriteAnswer::Cancel;
}

// The message of a save refused for its book, with the way out; true when
// the user chooses to save in a new book.
bool offerNewBook(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Save results to Excel"), text,
                    QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("bookRefusedBox"));
    QPushButton* newBook =
        box.addButton(QStringLiteral("Save in a new book…"), QMessageBox::AcceptRole);
    newBook->setObjectName(QStringLiteral("saveInNewBook"));
    QPushButton* ok = box.addButton(QMessageBox::Ok);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
    return box.clickedButton() == newBook;
}

}  // namespace

bool Tmainform::toNewBook(SaveRequest& request, std::string& newBookPath) {
    request.newBook = true;
    request.newSheet = true;
    request.book.clear();
    request.onNewBook = nullptr;
    checkSaveTarget(*backend_, request);  // what can be known before a file is asked for
    if (!backend_->capabilities().newBooksAreFiles) return true;
    // The file dialog has asked before replacing an existing file.
    newBookPath = askNewBookFile();
    if (newBookPath.empty()) return false;
    checkSaveTarget(*backend_, request, newBookPath);
    request.onNewBook = [this, &newBookPath](const std::string& name) {
        backend_->setNewBookPath(name, newBookPath, true);
    };
    return true;
}

void Tmainform::SavetoExcel1Click() {
    // Only results that belong to the table on screen are saved; nothing is
    // asked before that is known.
    if (!model_.resultsCurrent()) throw Error(kCalculateFirst);
    Tsaveexcelform dialog(backend_, linkDialogHooks(), this);
    if (dialog.exec() != QDialog::Accepted) return;
    const std::string date =
        locale_.toString(QDate::currentDate(), QLocale::ShortFormat).toStdString();
    // The block is made first: without a calculation (a p field of dashes)
    // the command ends here, before anything is asked or written.
    const std::int32_t reportColumns = ReportBlock(model_, date, kVersion).cols();
    SaveRequest request = dialog.saveRequest();
    request.date = date;
    if (dataRead_) request.dataRead = *dataRead_;
    // The details block is made before anything is written (mainform_details.cpp).
    const std::unique_ptr<ValueBlock> details = dialog.writeDetails() ? detailsBlock() : nullptr;
    request.details = details.get();
    // So is the diagram's picture.
    std::optional<SheetPicture> diagram;
    if (dialog.placeDiagram()) diagram = diagramPicture();
    request.picture = diagram ? &*diagram : nullptr;
    std::string newBookPath;
    if (request.newBook) {
        if (!toNewBook(request, newBookPath)) return;
    } else {
        checkSaveTarget(*backend_, request);
    }
    // The link layer refuses what the user is to decide; the window asks and
    // saves again with the answer.
    for (;;) {
        try {
            const BusyWork busy(feedback_, QStringLiteral("Saving the report…"));
            saveReport(model_, *spreadsheetLink_, request);
            break;
        } catch (const OverwriteRefusedError& refused) {
            const OverwriteAnswer answer = askOverwrite(this, refused.cover());
            if (answer == OverwriteAnswer::Cancel) {
                showStatus(QStringLiteral("Save cancelled: nothing was written"));
                return;
            }
            if (answer == OverwriteAnswer::NewSheet)
                request.newSheet = true;
            else
                request.overwrite = true;
        } catch (const BookRefusedError& refused) {
            if (request.newBook) throw;
            const QString text = errorText(refused);
            showStatus(failureMessage(QStringLiteral("Save"), text, true));
            if (!offerNewBook(this, text) || !toNewBook(request, newBookPath)) return;
        }
    }
    undo_->markSaved();
    bookInUse_ = QString::fromStdString(spreadsheetLink_->backend().activeBook());
    showLinkStatus();
    QString saved = QStringLiteral("Report saved in %1, sheet %2 at %3")
                        .arg(QString::fromStdString(spreadsheetLink_->backend().activeBook()),
                             QString::fromStdString(spreadsheetLink_->backend().activeSheet()),
                             QString::fromStdString(cellAddress(request.col, request.row)));
    if (diagram)
        saved +=
            QStringLiteral(", the diagram at %1")
                .arg(QString::fromStdString(cellAddress(request.col + reportColumns, request.row)));
    showStatus(saved);
}

}  // namespace rankora
