#include "app/mainform.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

#include "app/chartpage.h"
#include "app/detailspage.h"
#include "app/errorbox.h"
#include "app/gridmodel.h"
#include "app/gridtableview.h"
#include "app/inputundo.h"
#include "app/linkcontroller.h"
#include "app/newtabledialog.h"
#include "app/newversion.h"
#include "app/outputpage.h"
#include "app/programpicture.h"
#include "app/resultnotes.h"
#include "app/settings.h"
#include "app/shortcutguard.h"
#include "app/statusfeedback.h"
#include "app/tablepages.h"
#include "app/versionstore.h"
#include "app/wheelguard.h"
#include "app/windowplace.h"
#include "link/detailsblock.h"
#include "link/spreadsheetlink.h"
#include "rankora/version.h"

namespace rankora {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

Tmainform::Tmainform(QWidget* parent) : Tmainform(QLocale::system(), parent) {}

Tmainform::Tmainform(const QLocale& locale, QWidget* parent)
    : QMainWindow(parent), model_(decimalSeparatorOf(locale)), locale_(locale) {
    setObjectName(QStringLiteral("mainform"));
    setWindowTitle(tr("Friedman Nonparametric Repeated Measures ANOVA:"));
    setWindowIcon(programIcon());
    resize(800, 600);
    // The wheel over a choice without the focus scrolls, in every window.
    WheelGuard::install();
    shortcutGuard_ = new ShortcutGuard(this);
    createWidgets();
    createLinkController();
    createActions();
    FormCreate();
    showModel();
    restorePlace();
}

Tmainform::~Tmainform() {
    // The pages show the model's tables, and an editor still open on one
    // commits into them as it closes: the pages go first, while the model
    // and the other members are still there.
    delete centralWidget();
}

// ---- construction -----------------------------------------------------------

void Tmainform::createWidgets() {
    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(createTopPanel());
    layout->addWidget(createPages(), 1);
    setCentralWidget(central);
    statusBar()->setObjectName(QStringLiteral("statusBar"));
    feedback_ = new StatusFeedback(statusBar());

    // A changed alpha puts the results out of date at once.
    connect(inputalpha_, &QLineEdit::textChanged, this, [this](const QString& text) {
        model_.setAlphaText(text.toStdString());
        showCurrency();
    });
}

// Panel1: alpha, missing values, calculate.
QWidget* Tmainform::createTopPanel() {
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setFixedHeight(81);
    inputalpha_ = new QLineEdit;
    inputalpha_->setObjectName(QStringLiteral("inputalpha"));
    inputalpha_->setFixedWidth(90);
    inputalpha_->installEventFilter(shortcutGuard_);
    missvals_ = new QLineEdit;
    missvals_->setObjectName(QStringLiteral("missvals"));
    missvals_->setFixedWidth(90);
    missvals_->installEventFilter(shortcutGuard_);
    auto* missLabel = new QLabel(tr("missing values: "));
    missLabel->setObjectName(QStringLiteral("Label13"));
    auto* calculate = new QPushButton(tr("calculate"));
    calculate->setObjectName(QStringLiteral("calculate"));
    QFont bold = calculate->font();
    bold.setBold(true);
    bold.setPointSize(12);
    calculate->setFont(bold);
    calculate->setMinimumSize(120, 36);
    connect(calculate, &QPushButton::clicked, this, &Tmainform::runCalculate);

    auto* top = new QHBoxLayout(panel);
    top->setContentsMargins(16, 8, 16, 8);
    top->addWidget(new QLabel(tr("alpha:")));
    top->addWidget(inputalpha_);
    top->addSpacing(24);
    top->addWidget(missLabel);
    top->addWidget(missvals_);
    top->addSpacing(40);
    top->addWidget(calculate);
    top->addStretch();
    return panel;
}

QTabWidget* Tmainform::createPages() {
    datapages_ = new QTabWidget;
    datapages_->setObjectName(QStringLiteral("datapages"));
    QFont tabFont = datapages_->tabBar()->font();
    tabFont.setBold(true);
    tabFont.setItalic(true);
    tabFont.setUnderline(true);
    tabFont.setPointSize(12);
    datapages_->tabBar()->setFont(tabFont);

    inputPage_ = new InputPage(model_.inputTable());
    rankPage_ = new RankPage(model_.rankTable());
    outputPage_ = new OutputPage(model_.comparisonTable());
    datapages_->addTab(inputPage_, tr("input"));
    datapages_->addTab(rankPage_, tr("ranked"));
    datapages_->addTab(outputPage_, tr("output"));
    createResultPages(datapages_);

    // Cells that got the read's substitute are set apart while they hold it;
    // every edit of a cell puts the results out of date.
    GridModel* input = inputPage_->gridModel();
    input->setCellMark([this](int col, int row) { return model_.isSubstituted(col, row); });
    connect(input, &GridModel::cellEdited, this, [this] {
        model_.markInputChanged();
        showCurrency();
    });
    inputPage_->grid()->setEditorEventFilter(shortcutGuard_);
    connect(outputPage_, &OutputPage::orderChosen, this, [this](int item) {
        runCommand([this, item] { SortMultipleRGClick(item); }, RankTable | ComparisonTable,
                   tr("Ordering the comparison"));
    });
    return datapages_;
}

void Tmainform::createLinkController() {
    LinkWindow window;
    window.widget = this;
    window.feedback = feedback_;
    window.run = [this](const QString& name, const Command& command) {
        return runCommand(command, NoTable, name);
    };
    window.mayDiscardInput = [this] { return mayDiscardInput(); };
    window.read = [this] {
        runCommand([this] { return ReadExcel1Click(); }, AllTables, tr("Read"));
    };
    window.detailsBlock = [this](bool follow) { return detailsBlock(follow); };
    window.diagramPicture = [this](bool follow) { return diagramPicture(follow); };
    window.otherComparison = [this] { return otherComparison(); };
    links_ = new LinkController(model_, locale_, std::move(window), this);
    // Pictures are exported beside the workbook in use.
    chartPage_->setWorkbookFile([this] { return links_->workbookFile(); });
    connect(links_, &LinkController::tableRead, this, [this](const TableShape& shape) {
        showTableTaken(shape);
        datapages_->setCurrentIndex(0);
    });
    connect(links_, &LinkController::reportSaved, this, [this] { undo_->markSaved(); });
}

void Tmainform::FormCreate() {
    // The model starts with 0.05 in the user's notation; the calculation reads
    // it back with the same separator.
    inputalpha_->setText(qs(model_.alphaText()));
}

// ---- running commands -----------------------------------------------------------

void Tmainform::handOverInputs() {
    model_.setAlphaText(inputalpha_->text().toStdString());
    model_.setMissingText(missvals_->text().toStdString());
    model_.setComparisonOrder(outputPage_->order());
}

bool Tmainform::runCommand(const Command& command, int tables, const QString& name) {
    inputPage_->grid()->commitPendingEdit();
    try {
        handOverInputs();
        // A command that changed nothing (a cancelled dialog) leaves the
        // tables as they are, their current cell and scroll position included.
        if (command() == CommandOutcome::Changed) showModel(tables);
        return true;
    } catch (const std::exception& error) {
        showModel(tables);
        showFailure(&error, name);
    } catch (...) {
        showModel(tables);
        showFailure(nullptr, name);
    }
    return false;
}

void Tmainform::showFailure(const std::exception* error, const QString& name) {
    // The status bar says the command failed and why before the error box
    // shows, so it never keeps the attempt's "…" or the last success.
    const auto fail = [&](const QString& text, bool refused = false) {
        showStatus(failureMessage(name, text, refused));
        showErrorBox(this, text);
    };
    if (error == nullptr) {
        fail(tr("An unexpected error occurred."));
    } else if (const auto* cell = dynamic_cast<const CellConversionError*>(error)) {
        // The conversion message, then where the cell lies (an empty cell's
        // message names it already).
        QString text = errorText(*cell);
        if (dynamic_cast<const EmptyCellError*>(cell) == nullptr)
            text += u'\n' + qs(model_.cellPlace(cell->col(), cell->row()).withPositions());
        fail(text);
        showCellError(cell->col(), cell->row());
    } else if (const auto* field = dynamic_cast<const FieldError*>(error)) {
        // Back to the field, its text selected for typing over.
        fail(tr("%1\nfield '%2'").arg(errorText(*field), qs(field->field())));
        if (field->field() == "alpha") {
            inputalpha_->setFocus(Qt::OtherFocusReason);
            inputalpha_->selectAll();
        }
    } else {
        fail(errorText(*error), dynamic_cast<const BookRefusedError*>(error) != nullptr);
    }
}

void Tmainform::showModel(int tables) {
    if (tables & InputTable) inputPage_->showTable();
    if (tables & RankTable) rankPage_->showTable();
    outputPage_->showModel(model_, (tables & ComparisonTable) != 0);
    showCurrency();
    const QString alpha = qs(model_.alphaText());
    if (inputalpha_->text() != alpha) inputalpha_->setText(alpha);
    const QString missing = qs(model_.missingText());
    if (missvals_->text() != missing) missvals_->setText(missing);
}

void Tmainform::showCurrency() {
    const bool stale = model_.hasResults() && !model_.resultsCurrent();
    // The line says what changed: the table, alpha, or both.
    const AnalysisModel::Changes changes = model_.changesSinceResults();
    const QString why = outOfDateLine(changes.table, changes.alpha);
    rankPage_->setStale(stale, why);
    outputPage_->setStale(stale, why);
    // Empty pages without results; greyed while the results are out of date.
    if (!model_.hasResults()) {
        detailsPage_->clear();
        chartPage_->clear();
        return;
    }
    detailsPage_->setStale(stale, why);
    chartPage_->setStale(stale, why);
}

void Tmainform::showStatus(const QString& message) {
    feedback_->showMessage(message);
}

void Tmainform::showCellError(int col, int row) {
    datapages_->setCurrentIndex(0);
    inputPage_->grid()->showCell(row, col);
}

void Tmainform::showTableTaken(const TableShape& shape) {
    inputPage_->showShape(shape);
    undo_->reset();
}

// ---- the commands -----------------------------------------------------------------

void Tmainform::runCalculate() {
    runCommand([this] { calculateClick(); }, RankTable | ComparisonTable, tr("Calculation"));
}

void Tmainform::calculateClick() {
    model_.calculate();
    showNewResults();
    const double p = model_.results() ? model_.results()->p : 1.0;
    const bool sm = model_.results() && model_.results()->incomplete &&
                    model_.results()->incomplete->test == RankTest::SkillingsMack;
    showStatus(calculatedMessage(qs(model_.statisticText()), qs(model_.pText()), p, sm,
                                 model_.decimalSeparator()));
    datapages_->setCurrentWidget(outputPage_);
}

void Tmainform::SortMultipleRGClick(int item) {
    model_.orderComparison(item == 1 ? ComparisonOrder::MeanRank : ComparisonOrder::Input);
    if (item != 1) showNewResults();  // calculated again
}

void Tmainform::SortMultiGrid() {
    model_.sortByMeanRank();
}

void Tmainform::clearinterface() {
    model_.clearTables();
}

CommandOutcome Tmainform::ReadExcel1Click() {
    return links_->read();
}

CommandOutcome Tmainform::SavetoExcel1Click() {
    return links_->save();
}

void Tmainform::NewTableClick() {
    // Asked before the dialog is filled in, not after.
    if (!mayDiscardInput()) return;
    NewTableDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted) return;
    model_.newTable(dialog.dataRows(), dialog.dataCols());
    // Typed in the user's own notation, whatever a text table read before had.
    model_.setDecimalSeparator(decimalSeparatorOf(locale_));
    showTableTaken({});
    showModel();
    datapages_->setCurrentIndex(0);
    inputPage_->grid()->showCell(1, 1);
}

// ---- version tracking ---------------------------------------------------------

void Tmainform::CheckVersion() {
    const std::optional<QString> stored = readStoredVersion();
    if (!stored) return;  // no settings to read: nothing to compare with
    const QString current = QString::fromUtf8(kVersion);
    if (*stored == current) return;
    TNewVersionWarning notice(this);
    notice.setVersions(*stored, current, QString::fromUtf8(kReleaseDate));
    notice.exec();
}

void Tmainform::SaveRegistryButtonClick() {
    storeVersion(QString::fromUtf8(kVersion));
}

// ---- window events ---------------------------------------------------------------

void Tmainform::FormActivate() {
    try {
        CheckVersion();
    } catch (const std::exception& error) {
        // The rest of the first activation is skipped for this run.
        showErrorBox(this, errorText(error));
        started_ = true;
        openPendingWorkbooks();
        return;
    }
    // A table taken before (where the activation came late) stays.
    if (model_.blockCount() == 0 && model_.groupCount() == 0) {
        model_.markEmpty();
        // The page of the last run, else "input".
        bool stored = false;
        const int page = Settings().value(settingKey::kWindowPage).toInt(&stored);
        datapages_->setCurrentIndex(stored && page >= 0 && page < datapages_->count() ? page : 0);
        showModel();
    }
    started_ = true;
    openPendingWorkbooks();
}

void Tmainform::openAtStart(const QStringList& files) {
    openAtStart_ += files;
    if (started_) {
        openPendingWorkbooks();
        return;
    }
    // Where no activation comes (a session that gives the focus to nobody),
    // the files open all the same; once it has come they wait for its end
    // (a notice read for long), so their dialog never comes over the notice.
    QTimer::singleShot(kOpenAtStartWait, this, [this] {
        if (!activated_) openPendingWorkbooks();
    });
}

void Tmainform::openPendingWorkbooks() {
    if (openAtStart_.isEmpty()) return;
    QTimer::singleShot(
        0, this, [this, files = std::exchange(openAtStart_, {})] { links_->openWorkbooks(files); });
}

void Tmainform::restorePlace() {
    restored_ = restoreGeometry(Settings().value(settingKey::kWindowGeometry).toByteArray());
}

void Tmainform::storePlace() {
    // Not worth a message when the store cannot be written: the version's
    // write that follows says so.
    (void)Settings().write({{settingKey::kWindowGeometry, saveGeometry()},
                            {settingKey::kWindowPage, datapages_->currentIndex()}});
}

void Tmainform::fitToScreen() {
    if (isMaximized() || isFullScreen()) return;
    const QScreen* on = QGuiApplication::screenAt(frameGeometry().center());
    if (on == nullptr) on = screen();
    if (on == nullptr) return;
    const QRect frame = frameGeometry();
    const QRect inner = geometry();
    const QMargins margins(inner.left() - frame.left(), inner.top() - frame.top(),
                           frame.right() - inner.right(), frame.bottom() - inner.bottom());
    const QRect fitted = fitOnScreen(inner, margins, on->availableGeometry(),
                                     minimumSizeHint().expandedTo(minimumSize()));
    if (fitted.size() != inner.size()) resize(fitted.size());
    if (fitted.topLeft() != inner.topLeft())
        move(fitted.topLeft() - QPoint(margins.left(), margins.top()));
}

void Tmainform::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !activated_) {
        activated_ = true;
        // By now the window manager has framed the window: fitted again with
        // its frame.
        if (refitPending_) {
            refitPending_ = false;
            fitToScreen();
        }
        // After the activation has been handled, so the notice is modal over a
        // window that is fully shown.
        QMetaObject::invokeMethod(this, &Tmainform::FormActivate, Qt::QueuedConnection);
    }
}

void Tmainform::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!placed_) {
        placed_ = true;
        if (!restored_)
            if (const QScreen* s = screen())
                move(s->availableGeometry().center() - rect().center());
        // The window manager's frame is known only once it has framed the
        // window: fitted now without it, and again at the first activation.
        fitToScreen();
        refitPending_ = true;
        // The first activation follows the first show; ask for it, as a
        // session without a window manager gives it to nobody.
        activateWindow();
    }
}

void Tmainform::closeEvent(QCloseEvent* event) {
    storePlace();
    // Every close stores the version; a failure is reported and the window
    // closes all the same.
    runCommand([this] { SaveRegistryButtonClick(); }, NoTable, tr("Storing the settings"));
    event->accept();
}

}  // namespace rankora
