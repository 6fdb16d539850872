#include "app/linkcontroller.h"

#include <QActionGroup>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>

#include "analysis/model.h"
#include "app/errorbox.h"
#include "app/helppages.h"
#include "app/localformat.h"
#include "app/readexcel.h"
#include "app/recentfiles.h"
#include "app/saveexcel.h"
#include "app/settings.h"
#include "app/statusfeedback.h"
#include "app/tableshapechoice.h"
#include "app/workbookdrops.h"
#include "core/error.h"
#include "core/names.h"
#include "link/conversions.h"
#include "link/detailsblock.h"
#include "link/report.h"
#include "link/spreadsheetlink.h"
#include "rankora/version.h"

namespace rankora {

namespace {

QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The table of backends has no Qt: its texts for the window are looked up in
// the translations here, in the context "rankora::LinkBackends".
QString backendText(std::string_view text) {
    return QCoreApplication::translate("rankora::LinkBackends", std::string(text).c_str());
}

LinkKind storedLink() {
    const LinkBackendInfo* stored =
        findLinkBackend(Settings().text(settingKey::kLink).toStdString());
    return stored != nullptr && stored->available ? stored->kind : LinkKind::Files;
}

// The message of a save refused for its book, with the way out; true when
// the user chooses to save in a new book.
bool offerNewBook(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Warning, LinkController::tr("Save results to Excel"), text,
                    QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("bookRefusedBox"));
    QPushButton* newBook =
        box.addButton(LinkController::tr("Save in a new book…"), QMessageBox::AcceptRole);
    newBook->setObjectName(QStringLiteral("saveInNewBook"));
    QPushButton* ok = box.addButton(QMessageBox::Ok);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
    return box.clickedButton() == newBook;
}

// Waits for a spreadsheet program that is slow to answer, keeping the window
// alive: its events go on (it repaints, its timers run) while its input is
// held back, and after two seconds a dialog says what is waited for and
// offers Cancel, which stops waiting. True once the answer has come.
bool waitForAnswer(const QString& program, const std::string& action,
                   const std::function<bool()>& answered, QWidget* window) {
    constexpr int kPollMilliseconds = 20;
    constexpr int kQuietMilliseconds = 2000;
    enum { kAnswered, kStillWaiting, kCancelled };
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (answered()) loop.exit(kAnswered);
    });
    poll.start(kPollMilliseconds);
    QTimer::singleShot(kQuietMilliseconds, &loop, [&loop] { loop.exit(kStillWaiting); });
    if (loop.exec(QEventLoop::ExcludeUserInputEvents) == kAnswered) return true;

    QWidget* over = QApplication::activeModalWidget();
    QProgressDialog box(over != nullptr ? over : window);
    box.setObjectName(QStringLiteral("waitingForAnswer"));
    box.setWindowTitle(LinkController::tr("Waiting for %1").arg(program));
    box.setLabelText(
        LinkController::tr("%1 does not answer. It may be showing a dialog (a macro's message, "
                           "say) or calculating: finish there, or stop waiting here.\n\n"
                           "Rankora waits for it to %2.")
            .arg(program, qs(action)));
    box.setRange(0, 0);
    box.setMinimumDuration(0);
    box.setAutoClose(false);
    box.setAutoReset(false);
    box.setWindowModality(Qt::ApplicationModal);
    QObject::connect(&box, &QProgressDialog::canceled, &loop, [&loop] { loop.exit(kCancelled); });
    box.show();
    return loop.exec() == kAnswered || answered();
}

}  // namespace

LinkController::LinkController(AnalysisModel& model, const QLocale& locale, LinkWindow window,
                               QObject* parent)
    : QObject(parent), model_(model), locale_(locale), window_(std::move(window)) {
    setObjectName(QStringLiteral("linkController"));
    recent_ = new RecentWorkbooks(
        [this](const QString& file) {
            const bool opened = window_.run(tr("Open"), [this, file] {
                if (!QFileInfo::exists(file))
                    throw Error(missingWorkbookMessage(file).toStdString());
                openWorkbook(QDir::toNativeSeparators(file).toStdString());
                return CommandOutcome::Changed;
            });
            if (opened) readOpenedBook();
        },
        window_.widget);
    new WorkbookDrops(window_.widget, [this](const QStringList& files) { openWorkbooks(files); });
    // The link of the last run; the settings are written only when the user
    // chooses.
    try {
        useLink(storedLink());
    } catch (const std::exception&) {
        useLink(LinkKind::Files);
    }
}

LinkController::~LinkController() = default;

// ---- the menu items ---------------------------------------------------------------

void LinkController::addMenuItems(QMenu* fileMenu, QAction* read, QAction* exitSeparator) {
    addWorkbookItems(fileMenu, read);
    addLinkMenu(fileMenu, exitSeparator);
    showLinkChoice();
}

void LinkController::addWorkbookItems(QMenu* fileMenu, QAction* read) {
    auto* open = new QAction(tr("&Open workbook…"), window_.widget);
    open->setObjectName(QStringLiteral("OpenWorkbook1"));
    open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    fileMenu->insertAction(read, open);
    connect(open, &QAction::triggered, this, [this] {
        bool opened = false;
        window_.run(tr("Open"), [this, &opened] {
            const CommandOutcome outcome = askAndOpenWorkbook();
            opened = outcome == CommandOutcome::Changed;
            return outcome;
        });
        if (opened) readOpenedBook();
    });
    fileMenu->insertMenu(read, recent_->menu());
}

void LinkController::addLinkMenu(QMenu* fileMenu, QAction* exitSeparator) {
    fileMenu->insertSeparator(exitSeparator);
    auto* linkMenu = new QMenu(tr("Spreadsheet &link"), fileMenu);
    linkMenu->setObjectName(QStringLiteral("SpreadsheetLink1"));
    fileMenu->insertMenu(exitSeparator, linkMenu);
    auto* group = new QActionGroup(window_.widget);
    group->setExclusive(true);
    for (const LinkBackendInfo& b : linkBackends()) {
        if (!b.offered()) continue;
        QAction* item = linkMenu->addAction(backendText(b.menuLabel));
        // LinkFiles1, LinkCalc1, LinkExcel1
        QString name = qs(b.name);
        name[0] = name[0].toUpper();
        item->setObjectName(QStringLiteral("Link%1").arg(name) + QStringLiteral("1"));
        item->setCheckable(true);
        item->setData(static_cast<int>(b.kind));
        group->addAction(item);
        if (!b.available) {
            item->setEnabled(false);
            item->setToolTip(backendText(b.missing));
        }
        linkItems_.push_back(item);
    }
    connect(group, &QActionGroup::triggered, this, [this](QAction* item) {
        const auto chosen = static_cast<LinkKind>(item->data().toInt());
        const bool changed = window_.run(tr("Changing the link"), [this, chosen] {
            setLink(chosen);
            return CommandOutcome::Changed;
        });
        if (!changed) showLinkChoice();  // the menu shows the link in use
    });
}

// ---- the link -----------------------------------------------------------------------

void LinkController::useLink(LinkKind link) {
    LinkSettings linkSettings;
    linkSettings.calcConnection = Settings().text(settingKey::kCalcConnection).toStdString();
    linkSettings.waitForAnswer = [program = backendText(linkBackend(link).title),
                                  window = window_.widget](const std::string& action,
                                                           const std::function<bool()>& answered) {
        return waitForAnswer(program, action, answered, window);
    };
    std::shared_ptr<SpreadsheetBackend> backend = linkBackend(link).make(linkSettings);
    link_ = link;
    backend_ = std::move(backend);
    spreadsheetLink_ = std::make_unique<SpreadsheetLink>(backend_, decimalSeparatorOf(locale_));
    dataBook_.clear();
    dataRead_.reset();
    remembered_.clear();
    readBook_.clear();
    showLinkChoice();
    // Open workbook… stays available: under another link it switches to
    // workbook files first.
    bookInUse_.clear();
    showLinkStatus();
}

void LinkController::setLink(LinkKind link) {
    if (link == link_ && backend_) return;
    useLink(link);
    Settings().write({{settingKey::kLink, qs(linkBackend(link_).name)}});
}

void LinkController::showLinkChoice() {
    for (QAction* item : linkItems_)
        item->setChecked(static_cast<LinkKind>(item->data().toInt()) == link_);
}

void LinkController::showLinkStatus() {
    window_.feedback->setLink(backendText(linkBackend(link_).title), bookInUse_,
                              link_ == LinkKind::Files);
}

void LinkController::showStatus(const QString& message) {
    window_.feedback->showMessage(message);
}

void LinkController::takeActiveBook() {
    bookInUse_ = QString::fromStdString(backend_->activeBook());
    showLinkStatus();
}

void LinkController::readOpenedBook() {
    if (window_.read) window_.read();
}

void LinkController::activateReadBook() {
    if (readBook_.empty()) return;
    try {
        if (sameName(backend_->activeBook(), readBook_)) return;
        for (const std::string& book : backend_->books())
            if (sameName(book, readBook_)) {
                backend_->activateBook(book);
                return;
            }
    } catch (const std::exception&) {
        // The dialog shows the active book, and says what the link cannot do.
    }
}

std::optional<RememberedRead> LinkController::rememberedRead(const std::string& book) const {
    for (const auto& [name, read] : remembered_)
        if (sameName(name, book)) return read;
    return std::nullopt;
}

LinkDialogHooks LinkController::dialogHooks() {
    LinkDialogHooks hooks;
    if (backend_->capabilities().opensFiles())
        hooks.openWorkbook = [this](const std::string& path) { openWorkbook(path); };
    hooks.showHelp = [](QWidget* parent) { showHelp(parent); };  // over the dialog
    hooks.showError = [](QWidget* parent, const QString& text) { showErrorBox(parent, text); };
    hooks.rememberedRead = [this](const std::string& book) { return rememberedRead(book); };
    hooks.textConventions = textConventionsOf(locale_);
    return hooks;
}

// ---- workbooks ----------------------------------------------------------------------

QString LinkController::workbookFile() const {
    if (bookInUse_.isEmpty()) return {};
    try {
        return QString::fromStdString(backend_->bookPath(bookInUse_.toStdString()));
    } catch (const std::exception&) {
        return {};  // closed since
    }
}

CommandOutcome LinkController::askAndOpenWorkbook() {
    // The item stays available under every link: it switches to workbook files.
    if (!backend_->capabilities().opensFiles()) setLink(LinkKind::Files);
    const QString book = workbookFile();
    const QString path =
        askWorkbookFile(window_.widget, backend_->capabilities(),
                        book.isEmpty() ? QString() : QFileInfo(book).absolutePath());
    if (path.isEmpty()) return CommandOutcome::Unchanged;
    openWorkbook(QDir::toNativeSeparators(path).toStdString());
    return CommandOutcome::Changed;
}

void LinkController::openWorkbook(const std::string& path) {
    if (!backend_->capabilities().opensFiles())
        throw Error(tr("Workbook files are opened under the workbook-files link (File > "
                       "Spreadsheet link > Workbook files); with the Calc link, open the "
                       "workbook in Calc")
                        .toStdString());
    const QString file = QFileInfo(QString::fromStdString(path)).fileName();
    {
        const BusyWork busy(window_.feedback, tr("Opening %1…").arg(file));
        backend_->openFile(path);
    }
    takeActiveBook();
    readBook_ = bookInUse_.toStdString();
    recent_->add(QString::fromStdString(path));
    const std::size_t sheets = backend_->sheets().size();
    showStatus(tr("Opened %1 (%2 %3)")
                   .arg(bookInUse_)
                   .arg(sheets)
                   .arg(sheets == 1 ? tr("sheet") : tr("sheets")));
}

void LinkController::openWorkbooks(const QStringList& files) {
    if (files.isEmpty()) return;
    const bool switched = window_.run(tr("Open"), [this] {
        setLink(LinkKind::Files);
        return CommandOutcome::Changed;
    });
    if (!switched) return;
    bool opened = false;
    for (const QString& file : files)
        opened |= window_.run(tr("Open"), [this, file] {
            openWorkbook(QDir::toNativeSeparators(file).toStdString());
            return CommandOutcome::Changed;
        });
    // Once the drop (or the start) is over: the one dropping waits for it.
    if (opened) QTimer::singleShot(0, this, [this] { readOpenedBook(); });
}

// ---- the read -------------------------------------------------------------------------

CommandOutcome LinkController::read() {
    // A typed table is asked about before the dialog is filled in, not after.
    if (!window_.mayDiscardInput()) return CommandOutcome::Unchanged;
    activateReadBook();
    Treadexcelform dialog(backend_, dialogHooks(), window_.widget);
    if (dialog.exec() != QDialog::Accepted) return CommandOutcome::Unchanged;
    // The range is checked before the tables change.
    ReadRequest request = dialog.readRequest();
    if (request.sheet.empty())
        throw Error(tr("No sheet is named: open a workbook and choose the sheet to read from")
                        .toStdString());
    // The dialog starts there the next time, whatever becomes of this read.
    readBook_ = backend_->activeBook();
    std::erase_if(remembered_,
                  [this](const auto& entry) { return sameName(entry.first, readBook_); });
    remembered_.emplace_back(
        readBook_, RememberedRead{request.sheet, *request.range, request.decimalSeparator});
    // The table's numbers are in the notation chosen for a text table, else
    // in the user's; the window's numbers follow them.
    TextConventions conventions = textConventionsOf(locale_);
    conventions.decimalSeparator = request.decimalSeparator.value_or(conventions.decimalSeparator);
    request.decimalSeparator = conventions.decimalSeparator;
    const TableShape shape = dialog.tableShape();
    ShapeReport report;
    const std::optional<CellRange> range = readAsked(request, shape, conventions, report);
    if (!range) {
        showStatus(tr("Read cancelled: the table is as it was"));
        return CommandOutcome::Unchanged;
    }
    SpreadsheetBackend& read = spreadsheetLink_->backend();
    dataBook_ = spreadsheetLink_->currentWorkbook();
    dataRead_ = std::make_unique<DataPlace>(DataPlace{dataBook_, read.activeSheet(), *range});
    storeShapeChoice(shape.groups, shape.dropIncomplete);
    emit tableRead(shape);
    takeActiveBook();
    showStatus(readSummary(model_, qs(read.activeBook() + ", " + read.activeSheet() + "!" +
                                      rangeText(*range))) +
               shapeSummary(report.message()));
    return CommandOutcome::Changed;
}

std::optional<CellRange> LinkController::readAsked(ReadRequest& request, const TableShape& shape,
                                                   const TextConventions& conventions,
                                                   ShapeReport& report) {
    // Empty data cells are asked about once, before the table changes, with
    // the substitute of the dialog's field as the answer Enter takes.
    const QString substitute = QString::fromStdString(request.substitute.value_or(std::string()));
    request.askEmptyCells = [this, &substitute](const EmptyCells& found) {
        window_.feedback->endBusy();  // the user's turn: no wait cursor over the question
        const EmptyCellChoice choice = askAboutEmptyCells(window_.widget, found, substitute);
        window_.feedback->beginBusy(tr("Reading…"));
        return choice;
    };
    const BusyWork busy(window_.feedback, tr("Reading…"));
    return readTable(model_, *spreadsheetLink_, request, conventions, shape, &report);
}

// ---- the save -------------------------------------------------------------------------

CommandOutcome LinkController::save() {
    // Only results that belong to the table on screen are saved; nothing is
    // asked before that is known.
    if (!model_.resultsCurrent()) throw Error(model_.calculateFirstText());
    const std::string date = todayText(locale_);
    // The block is made first: without a calculation (a p field of dashes)
    // the command ends here, before anything is asked or written. Its size
    // is the rectangle the dialog shows. An analysis of incomplete blocks
    // has no report block: its details take the report's place (and size),
    // asked for or not.
    const bool incomplete = model_.results()->incomplete.has_value();
    std::unique_ptr<ValueBlock> inPlace;
    std::int32_t blockRows = 0;
    std::int32_t reportColumns = 0;
    std::int32_t blockColumns = 0;
    if (incomplete) {
        inPlace = window_.detailsBlock(false);
        blockRows = inPlace->rows();
        blockColumns = inPlace->cols();
    } else {
        const ReportBlock block(model_, date, kVersion);
        blockRows = block.rows();
        blockColumns = reportColumns = block.cols();
    }
    Tsaveexcelform dialog(backend_, dialogHooks(), window_.widget);
    if (incomplete)
        dialog.detailsOnly();
    else if (window_.otherComparison)
        dialog.offerComparison(window_.otherComparison());
    dialog.setReport(blockRows, blockColumns, dataRead_ ? std::optional(*dataRead_) : std::nullopt);
    if (dialog.exec() != QDialog::Accepted) return CommandOutcome::Unchanged;
    SaveRequest request = dialog.saveRequest();
    request.date = date;
    if (dataRead_) request.dataRead = *dataRead_;
    // The details block and the diagram's picture are made before anything
    // is written.
    const bool follow = dialog.followComparison();
    const std::unique_ptr<ValueBlock> details = incomplete ? std::move(inPlace)
                                                : dialog.writeDetails()
                                                    ? window_.detailsBlock(follow)
                                                    : nullptr;
    // The details of the report's comparison know how each of their numbers
    // is shown; those of another comparison take the block's one format.
    if (const auto* formatted = dynamic_cast<const DetailsBlock*>(details.get()))
        request.setDetails(*formatted);
    else
        request.details = details.get();
    std::optional<SheetPicture> diagram;
    if (dialog.placeDiagram()) diagram = window_.diagramPicture(follow);
    request.picture = diagram ? &*diagram : nullptr;
    std::string newBookPath;
    if (request.newBook) {
        if (!toNewBook(request, newBookPath)) return CommandOutcome::Unchanged;
    } else {
        checkSaveTarget(*backend_, request);
    }
    if (!writeAsked(request, newBookPath)) return CommandOutcome::Unchanged;
    emit reportSaved();
    takeActiveBook();
    SpreadsheetBackend& saved = spreadsheetLink_->backend();
    QString status = (incomplete ? tr("Details saved in %1, sheet %2 at %3")
                                 : tr("Report saved in %1, sheet %2 at %3"))
                         .arg(qs(saved.activeBook()), qs(saved.activeSheet()),
                              qs(cellAddress(request.col, request.row)));
    if (diagram)
        status += tr(", the diagram at %1")
                      .arg(qs(cellAddress(request.col + reportColumns, request.row)));
    showStatus(status);
    return CommandOutcome::Changed;
}

bool LinkController::writeAsked(SaveRequest& request, std::string& newBookPath) {
    // The link layer refuses what the user is to decide; the window asks and
    // saves again with the answer.
    for (;;) {
        try {
            const BusyWork busy(window_.feedback, tr("Saving the report…"));
            saveReport(model_, *spreadsheetLink_, request);
            return true;
        } catch (const OverwriteRefusedError& refused) {
            const OverwriteAnswer answer = askOverwrite(
                window_.widget, LinkController::tr("Save results to Excel"), refused.cover());
            if (answer == OverwriteAnswer::Cancel) {
                showStatus(tr("Save cancelled: nothing was written"));
                return false;
            }
            if (answer == OverwriteAnswer::NewSheet)
                request.newSheet = true;
            else
                request.overwrite = true;
        } catch (const BookRefusedError& refused) {
            if (request.newBook) throw;
            const QString text = errorText(refused);
            showStatus(failureMessage(tr("Save"), text, true));
            if (!offerNewBook(window_.widget, text) || !toNewBook(request, newBookPath))
                return false;
        }
    }
}

bool LinkController::toNewBook(SaveRequest& request, std::string& newBookPath) {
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

std::string LinkController::askNewBookFile() {
    // "<data> results.xlsx", in the folder of the book in use, else in the
    // data's when it is a file.
    QString dataFile;
    if (!dataBook_.empty()) {
        try {
            dataFile = QString::fromStdString(backend_->bookPath(dataBook_));
        } catch (const std::exception&) {
            // the book was closed since: no suggestion of its name
        }
    }
    const QString name = dataFile.isEmpty() ? QStringLiteral("results.xlsx")
                                            : QFileInfo(dataFile).completeBaseName() +
                                                  QStringLiteral(" results.xlsx");
    QString folder;
    for (const QString& file : {workbookFile(), dataFile})
        if (folder.isEmpty() && !file.isEmpty()) folder = QFileInfo(file).absolutePath();
    if (folder.isEmpty() || !QDir(folder).exists()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
    }
    const QString suggested = QDir(folder).filePath(name);
    QFileDialog ask(window_.widget, tr("Save the new workbook as"), suggested,
                    tr("Excel workbook (*.xlsx)"));
    ask.setObjectName(QStringLiteral("newBookFileDialog"));
    ask.setAcceptMode(QFileDialog::AcceptSave);
    ask.setFileMode(QFileDialog::AnyFile);
    ask.setDefaultSuffix(QStringLiteral("xlsx"));
    ask.selectFile(suggested);
    if (ask.exec() != QDialog::Accepted || ask.selectedFiles().isEmpty()) return {};
    return QDir::toNativeSeparators(ask.selectedFiles().front()).toStdString();
}

}  // namespace rankora
