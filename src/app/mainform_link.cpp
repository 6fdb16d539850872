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
#include <QSettings>
#include <QStandardPaths>
#include <optional>

#include "app/errorbox.h"
#include "app/helppages.h"
#include "app/inputundo.h"
#include "app/mainform.h"
#include "app/readexcel.h"
#include "app/recentfiles.h"
#include "app/saveexcel.h"
#include "app/statusfeedback.h"
#include "app/tableshapechoice.h"
#include "app/versionstore.h"
#include "app/workbookdrops.h"
#include "core/error.h"
#include "excel/calc/calcbackend.h"
#include "excel/combolist.h"
#include "excel/commands.h"
#include "excel/conversions.h"
#include "excel/detailsblock.h"
#include "excel/excelcom.h"
#include "excel/files/filesbackend.h"
#include "excel/msexcel/excelbackend.h"
#include "excel/report.h"
#include "rankora/version.h"

namespace rankora {

namespace {

// Settings of the link: which one ("files", "calc" or "excel"), and the connection of
// the Calc link (the text of soffice's --accept option).
constexpr const char* kLinkKey = "link/backend";
constexpr const char* kCalcConnectionKey = "link/calc";

QSettings settings() {
    return QSettings(QString::fromLatin1(kSettingsOrganization),
                     QString::fromLatin1(kSettingsApplication));
}

Tmainform::Link storedLink() {
    const QString value = settings().value(QString::fromLatin1(kLinkKey)).toString();
    if (value == QStringLiteral("calc") && calcLinkAvailable()) return Tmainform::Link::Calc;
    if (value == QStringLiteral("excel") && excelLinkAvailable()) return Tmainform::Link::Excel;
    return Tmainform::Link::Files;
}

QString linkSetting(Tmainform::Link link) {
    switch (link) {
        case Tmainform::Link::Calc:
            return QStringLiteral("calc");
        case Tmainform::Link::Excel:
            return QStringLiteral("excel");
        case Tmainform::Link::Files:
            break;
    }
    return QStringLiteral("files");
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
    filesLink_ = linkMenu->addAction(QStringLiteral("&Workbook files"));
    filesLink_->setObjectName(QStringLiteral("LinkFiles1"));
    calcLink_ = linkMenu->addAction(QStringLiteral("LibreOffice &Calc (running)"));
    calcLink_->setObjectName(QStringLiteral("LinkCalc1"));
    if (excelLinkAvailable()) {
        excelLink_ = linkMenu->addAction(QStringLiteral("Microsoft &Excel (running)"));
        excelLink_->setObjectName(QStringLiteral("LinkExcel1"));
    }
    for (QAction* item : {filesLink_, calcLink_, excelLink_}) {
        if (item == nullptr) continue;
        item->setCheckable(true);
        group->addAction(item);
    }
    if (!calcLinkAvailable()) {
        calcLink_->setEnabled(false);
        calcLink_->setToolTip(
            QStringLiteral("This build has no LibreOffice Calc link (built without the "
                           "LibreOffice SDK)"));
    }
    connect(group, &QActionGroup::triggered, this, [this](QAction* item) {
        const Link chosen = item == calcLink_    ? Link::Calc
                            : item == excelLink_ ? Link::Excel
                                                 : Link::Files;
        if (!runCommand([this, chosen] { setLink(chosen); }, NoTable,
                        QStringLiteral("Changing the link"))) {
            // The menu shows the link in use.
            filesLink_->setChecked(link_ == Link::Files);
            calcLink_->setChecked(link_ == Link::Calc);
            if (excelLink_ != nullptr) excelLink_->setChecked(link_ == Link::Excel);
        }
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
    std::shared_ptr<SpreadsheetBackend> backend;
    if (link == Link::Calc) {
        const QString configured =
            settings().value(QString::fromLatin1(kCalcConnectionKey)).toString();
        backend = makeCalcBackend(defaultCalcConnection(configured.toStdString()));
    } else if (link == Link::Excel) {
        backend = makeExcelBackend();
    } else {
        backend = std::make_shared<FilesBackend>();
    }
    link_ = link;
    backend_ = std::move(backend);
    Excelcom_ = std::make_unique<TExcelcom>(backend_, decimalSeparatorOf(locale_));
    dataBook_.clear();
    dataRead_.reset();
    filesLink_->setChecked(link_ == Link::Files);
    calcLink_->setChecked(link_ == Link::Calc);
    if (excelLink_ != nullptr) excelLink_->setChecked(link_ == Link::Excel);
    // Open workbook… stays available: under another link it switches to
    // workbook files first.
    bookInUse_.clear();
    showLinkStatus();
}

void Tmainform::showLinkStatus() {
    const QString name = link_ == Link::Calc    ? QStringLiteral("LibreOffice Calc")
                         : link_ == Link::Excel ? QStringLiteral("Microsoft Excel")
                                                : QStringLiteral("Workbook files");
    feedback_->setLink(name, bookInUse_);
}

void Tmainform::setLink(Link link) {
    if (link == link_ && backend_) return;
    useLink(link);
    QSettings store = settings();
    store.setValue(QString::fromLatin1(kLinkKey), linkSetting(link_));
    store.sync();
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
        return readTable(model_, *Excelcom_, request, conventions, shape, &report);
    }();
    if (!range) {
        unchanged_ = true;
        showStatus(QStringLiteral("Read cancelled: the table is as it was"));
        return;
    }
    dataBook_ = Excelcom_->currentWorkbook();
    dataRead_ = std::make_unique<DataPlace>(
        DataPlace{dataBook_, Excelcom_->backend().activeSheet(), *range});
    storeShapeChoice(shape.groups, shape.dropIncomplete);
    showShapeInUse(shape);
    lastShapeReport_ = report.message();
    undo_->reset();
    bookInUse_ = QString::fromStdString(Excelcom_->backend().activeBook());
    showLinkStatus();
    datapages_->setCurrentIndex(0);
    showStatus(readSummary(QString::fromStdString(Excelcom_->backend().activeBook() + ", " +
                                                  Excelcom_->backend().activeSheet() + "!" +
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
    if (!model_.resultsCurrent()) throw Error(model_.calculateFirstText());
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
            saveReport(model_, *Excelcom_, request);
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
    bookInUse_ = QString::fromStdString(Excelcom_->backend().activeBook());
    showLinkStatus();
    QString saved = QStringLiteral("Report saved in %1, sheet %2 at %3")
                        .arg(QString::fromStdString(Excelcom_->backend().activeBook()),
                             QString::fromStdString(Excelcom_->backend().activeSheet()),
                             QString::fromStdString(cellAddress(request.col, request.row)));
    if (diagram)
        saved +=
            QStringLiteral(", the diagram at %1")
                .arg(QString::fromStdString(cellAddress(request.col + reportColumns, request.row)));
    showStatus(saved);
}

}  // namespace rankora
