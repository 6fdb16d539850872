#include "app/mainform.h"
#include "app/wheelguard.h"

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <tuple>
#include <utility>

#include "app/about.h"
#include "app/disclaimer.h"
#include "app/documentation.h"
#include "app/errorbox.h"
#include "app/gridmodel.h"
#include "app/gridtableview.h"
#include "app/helppages.h"
#include "app/infowidgets.h"
#include "app/inputundo.h"
#include "app/newtabledialog.h"
#include "app/newversion.h"
#include "app/programpicture.h"
#include "app/projectinfo.h"
#include "app/statusfeedback.h"
#include "app/tabtext.h"
#include "app/versionstore.h"
#include "link/commands.h"
#include "link/spreadsheetlink.h"
#include "rankora/version.h"

namespace rankora {

char decimalSeparatorOf(const QLocale& locale) {
    return locale.decimalPoint() == QStringLiteral(",") ? ',' : '.';
}

// Keeps the window's menu shortcuts (Ctrl+E, Ctrl+R, …) working while a text
// field or a cell editor has the focus: a line edit would otherwise claim some
// of them for itself (Ctrl+E moves to the end of the line on X11).
class ShortcutGuard : public QObject {
  public:
    explicit ShortcutGuard(QWidget* window) : QObject(window), window_(window) {
        setObjectName(QStringLiteral("shortcutGuard"));
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ShortcutOverride) {
            auto* key = static_cast<QKeyEvent*>(event);
            const QKeySequence pressed(key->keyCombination());
            for (const QAction* action : window_->findChildren<QAction*>()) {
                // Undo and redo in a text field are the field's own.
                if (action->property("fieldKeysFirst").toBool()) continue;
                for (const QKeySequence& shortcut : action->shortcuts())
                    if (shortcut.matches(pressed) == QKeySequence::ExactMatch)
                        return true;  // not claimed: the shortcut runs
            }
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    QWidget* window_;
};

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// The one line above a page of results that are out of date.
QLabel* staleNote(const QString& name) {
    auto* note = new QLabel(QString::fromUtf8(kResultsOutOfDate));
    note->setObjectName(name);
    note->setContentsMargins(8, 4, 8, 4);
    note->setAutoFillBackground(true);
    QPalette palette = note->palette();
    palette.setColor(QPalette::Window, QColor(255, 236, 179));
    palette.setColor(QPalette::WindowText, QColor(102, 60, 0));
    note->setPalette(palette);
    QFont bold = note->font();
    bold.setBold(true);
    note->setFont(bold);
    note->hide();
    return note;
}

QLabel* fieldLabel(const QString& text, const QString& name) {
    auto* label = new QLabel(text);
    label->setObjectName(name);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

}  // namespace

Tmainform::Tmainform(QWidget* parent) : Tmainform(QLocale::system(), parent) {}

Tmainform::Tmainform(const QLocale& locale, QWidget* parent)
    : QMainWindow(parent), model_(decimalSeparatorOf(locale)), locale_(locale) {
    setObjectName(QStringLiteral("mainform"));
    setWindowTitle(QStringLiteral("Friedman Nonparametric Repeated Measures ANOVA:"));
    setWindowIcon(programIcon());
    resize(800, 600);
    // The wheel over a choice without the focus scrolls, in every window.
    WheelGuard::install();
    shortcutGuard_ = new ShortcutGuard(this);
    createWidgets();
    createActions();
    FormCreate();
    showModel();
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

    // Top panel: alpha, missing values, calculate.
    auto* panel1 = new QFrame;
    panel1->setObjectName(QStringLiteral("Panel1"));
    panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel1->setFixedHeight(81);
    inputalpha_ = new QLineEdit;
    inputalpha_->setObjectName(QStringLiteral("inputalpha"));
    inputalpha_->setFixedWidth(90);
    inputalpha_->installEventFilter(shortcutGuard_);
    missvals_ = new QLineEdit;
    missvals_->setObjectName(QStringLiteral("missvals"));
    missvals_->setFixedWidth(90);
    missvals_->installEventFilter(shortcutGuard_);
    auto* missLabel = new QLabel(QStringLiteral("missing values: "));
    missLabel->setObjectName(QStringLiteral("Label13"));
    calculate_ = new QPushButton(QStringLiteral("calculate"));
    calculate_->setObjectName(QStringLiteral("calculate"));
    QFont bold = calculate_->font();
    bold.setBold(true);
    bold.setPointSize(12);
    calculate_->setFont(bold);
    calculate_->setMinimumSize(120, 36);
    // Kept for the handler's name: never shown, run at every close.
    auto* saveRegistry = new QPushButton(QStringLiteral("SaveRegistryButton"), panel1);
    saveRegistry->setObjectName(QStringLiteral("SaveRegistryButton"));
    saveRegistry->hide();
    connect(saveRegistry, &QPushButton::clicked, this, [this] {
        runCommand([this] { SaveRegistryButtonClick(); }, NoTable,
                   QStringLiteral("Storing the settings"));
    });

    auto* top = new QHBoxLayout(panel1);
    top->setContentsMargins(16, 8, 16, 8);
    top->addWidget(new QLabel(QStringLiteral("alpha:")));
    top->addWidget(inputalpha_);
    top->addSpacing(24);
    top->addWidget(missLabel);
    top->addWidget(missvals_);
    top->addSpacing(40);
    top->addWidget(calculate_);
    top->addStretch();
    layout->addWidget(panel1);

    // The pages.
    datapages_ = new QTabWidget;
    datapages_->setObjectName(QStringLiteral("datapages"));
    QFont tabFont = datapages_->tabBar()->font();
    tabFont.setBold(true);
    tabFont.setItalic(true);
    tabFont.setUnderline(true);
    tabFont.setPointSize(12);
    datapages_->tabBar()->setFont(tabFont);

    inputModel_ = new GridModel(model_.inputTable(), this);
    rankModel_ = new GridModel(model_.rankTable(), this);
    multiModel_ = new GridModel(model_.comparisonTable(), this);

    // Cells that got the read's substitute are set apart while they hold it;
    // every edit of a cell puts the results out of date.
    inputModel_->setCellMark([this](int col, int row) { return model_.isSubstituted(col, row); });
    connect(inputModel_, &GridModel::cellEdited, this, [this] {
        model_.markInputChanged();
        showCurrency();
    });
    inputgrid_ = new GridTableView;
    inputgrid_->setObjectName(QStringLiteral("inputgrid"));
    inputgrid_->setGridModel(inputModel_);
    inputgrid_->setEditorEventFilter(shortcutGuard_);
    connect(inputgrid_, &GridTableView::pasteRequested, this, [this](const QModelIndex& at) {
        const int row = at.isValid() ? at.row() : 0;
        const int col = at.isValid() ? at.column() : 0;
        const QString text = QApplication::clipboard()->text();
        const bool whole = row == 0 && col == 0;
        runCommand([&] { pasteIntoInput(text, row, col); }, whole ? AllTables : InputTable,
                   QStringLiteral("Paste"));
    });
    rankgrid_ = new GridTableView;
    rankgrid_->setObjectName(QStringLiteral("rankgrid"));
    rankgrid_->setGridModel(rankModel_);
    rankgrid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    rankgrid_->setTabKeyNavigation(false);  // Tab moves on to the next control

    auto* rankPage = new QWidget;
    auto* rankLayout = new QVBoxLayout(rankPage);
    rankLayout->setContentsMargins(0, 0, 0, 0);
    rankLayout->setSpacing(0);
    rankStaleNote_ = staleNote(QStringLiteral("rankStaleNote"));
    rankLayout->addWidget(rankStaleNote_);
    rankLayout->addWidget(rankgrid_, 1);

    datapages_->addTab(createInputPage(), QStringLiteral("input"));
    datapages_->addTab(rankPage, QStringLiteral("ranked"));
    outputPage_ = createOutputPage();
    datapages_->addTab(outputPage_, QStringLiteral("output"));
    createResultPages();
    layout->addWidget(datapages_, 1);

    setCentralWidget(central);
    statusBar()->setObjectName(QStringLiteral("statusBar"));
    feedback_ = new StatusFeedback(statusBar());

    // A changed alpha puts the results out of date at once.
    connect(inputalpha_, &QLineEdit::textChanged, this, [this](const QString& text) {
        model_.setAlphaText(text.toStdString());
        showCurrency();
    });
}

QWidget* Tmainform::createOutputPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    outputStaleNote_ = staleNote(QStringLiteral("outputStaleNote"));
    layout->addWidget(outputStaleNote_);
    // What was done about empty cells before the ranking, when anything was.
    emptyCellsNote_ = new QLabel;
    emptyCellsNote_->setObjectName(QStringLiteral("emptyCellsNote"));
    emptyCellsNote_->setContentsMargins(16, 6, 16, 0);
    emptyCellsNote_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    emptyCellsNote_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    emptyCellsNote_->hide();
    layout->addWidget(emptyCellsNote_);

    // Panel4: the overall test and the order of the comparison table.
    auto* panel4 = new QFrame;
    panel4->setObjectName(QStringLiteral("Panel4"));
    auto* overall = new QGridLayout;
    overall->setHorizontalSpacing(12);
    QLabel* heading = boldLabel(QStringLiteral("over-all test:"));
    overall->addWidget(heading, 0, 0, 1, 2);
    t2value_ = fieldLabel({}, QStringLiteral("t2value"));
    dfnr1_ = fieldLabel({}, QStringLiteral("dfnr1"));
    dfnr2_ = fieldLabel({}, QStringLiteral("dfnr2"));
    probfield_ = fieldLabel({}, QStringLiteral("probfield"));
    const std::pair<const char*, QLabel*> fields[] = {
        {"test statistic:", t2value_}, {"df1:", dfnr1_}, {"df2:", dfnr2_}, {"p:", probfield_}};
    int row = 1;
    for (const auto& [caption, field] : fields) {
        overall->addWidget(new QLabel(QString::fromLatin1(caption)), row, 0);
        overall->addWidget(field, row, 1);
        ++row;
    }
    overall->setColumnMinimumWidth(1, 180);

    auto* group = new QGroupBox(QStringLiteral(" Sort multiple comparison grid: "));
    group->setObjectName(QStringLiteral("SortMultipleRG"));
    auto* keep = new QRadioButton(QStringLiteral("keep input order"));
    keep->setObjectName(QStringLiteral("keepInputOrder"));
    auto* sort = new QRadioButton(QStringLiteral("sort by mean rank"));
    sort->setObjectName(QStringLiteral("sortByMeanRank"));
    keep->setChecked(true);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(keep);
    groupLayout->addWidget(sort);
    sortMultipleRG_ = new QButtonGroup(this);
    sortMultipleRG_->addButton(keep, 0);
    sortMultipleRG_->addButton(sort, 1);
    connect(sortMultipleRG_, &QButtonGroup::idToggled, this, [this](int item, bool checked) {
        if (checked)
            runCommand([this, item] { SortMultipleRGClick(item); }, RankTable | ComparisonTable,
                       QStringLiteral("Ordering the comparison"));
    });

    auto* panel4Layout = new QHBoxLayout(panel4);
    panel4Layout->setContentsMargins(16, 8, 16, 8);
    panel4Layout->addLayout(overall);
    panel4Layout->addSpacing(40);
    panel4Layout->addWidget(group, 0, Qt::AlignTop);
    panel4Layout->addStretch();
    layout->addWidget(panel4);

    // Panel5: the heading of the comparison and the critical difference.
    auto* panel5 = new QFrame;
    panel5->setObjectName(QStringLiteral("Panel5"));
    mulcomplabel_ = boldLabel({});
    mulcomplabel_->setObjectName(QStringLiteral("mulcomplabel"));
    critdifflabel_ = fieldLabel({}, QStringLiteral("critdifflabel"));
    auto* panel5Layout = new QHBoxLayout(panel5);
    panel5Layout->setContentsMargins(16, 4, 16, 4);
    panel5Layout->addWidget(mulcomplabel_);
    panel5Layout->addSpacing(40);
    panel5Layout->addWidget(new QLabel(QStringLiteral("critical difference:")));
    panel5Layout->addWidget(critdifflabel_);
    panel5Layout->addStretch();
    layout->addWidget(panel5);

    multigrid_ = new GridTableView;
    multigrid_->setObjectName(QStringLiteral("multigrid"));
    multigrid_->setGridModel(multiModel_);
    multigrid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    multigrid_->setTabKeyNavigation(false);
    layout->addWidget(multigrid_, 1);
    return page;
}

void Tmainform::createActions() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("File1"));
    QAction* newTable = file->addAction(QStringLiteral("&New table…"));
    newTable->setObjectName(QStringLiteral("NewTable1"));
    newTable->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    // The command shows the new table itself, with its first data cell current.
    connect(newTable, &QAction::triggered, this, [this] {
        runCommand([this] { NewTableClick(); }, NoTable, QStringLiteral("New table"));
    });
    QAction* read = file->addAction(QStringLiteral("&Read data from Excel file"));
    read->setObjectName(QStringLiteral("ReadExcel1"));
    read->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    connect(read, &QAction::triggered, this, [this] {
        runCommand([this] { ReadExcel1Click(); }, AllTables, QStringLiteral("Read"));
    });
    QAction* save = file->addAction(QStringLiteral("&Save results to Excel"));
    save->setObjectName(QStringLiteral("SavetoExcel1"));
    save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    connect(save, &QAction::triggered, this, [this] {
        runCommand([this] { SavetoExcel1Click(); }, NoTable, QStringLiteral("Save"));
    });
    QAction* exitSeparator = file->addSeparator();
    QAction* exit = file->addAction(QStringLiteral("&Exit"));
    exit->setObjectName(QStringLiteral("Exit1"));
    exit->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_E), QKeySequence(Qt::CTRL | Qt::Key_Q)});
    connect(exit, &QAction::triggered, this, &Tmainform::Exit1Click);
    createLinkActions(file, read, exitSeparator);

    // A menu-bar item without a menu: choosing it calculates at once.
    QAction* calculate = menuBar()->addAction(QStringLiteral("Calculate"));
    calculate->setObjectName(QStringLiteral("Calculate1"));
    calculate->setShortcut(QKeySequence(Qt::Key_F9));
    auto run = [this] {
        runCommand([this] { calculateClick(); }, RankTable | ComparisonTable,
                   QStringLiteral("Calculation"));
    };
    connect(calculate, &QAction::triggered, this, run);
    connect(calculate_, &QPushButton::clicked, this, run);

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("Help1"));
    QAction* helpItem = help->addAction(QStringLiteral("&Help"));
    helpItem->setObjectName(QStringLiteral("Help2"));
    connect(helpItem, &QAction::triggered, this,
            [this] { runCommand([this] { Help2Click(); }, NoTable, QStringLiteral("Help")); });
    QAction* disclaimer = help->addAction(QStringLiteral("&Disclaimer"));
    disclaimer->setObjectName(QStringLiteral("Disclaimer1"));
    connect(disclaimer, &QAction::triggered, this, [this] {
        runCommand([this] { Disclaimer1Click(); }, NoTable, QStringLiteral("Disclaimer"));
    });
    QAction* about = help->addAction(QStringLiteral("&About"));
    about->setObjectName(QStringLiteral("About1"));
    connect(about, &QAction::triggered, this,
            [this] { runCommand([this] { About1Click(); }, NoTable, QStringLiteral("About")); });

    // Ctrl+PgDown and Ctrl+PgUp go through the pages, wherever the focus is.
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
    createEditing();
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
    model_.setComparisonOrder(sortMultipleRG_->checkedId() == 1 ? ComparisonOrder::MeanRank
                                                                : ComparisonOrder::Input);
}

bool Tmainform::runCommand(const std::function<void()>& command, int tables, const QString& name) {
    inputgrid_->commitPendingEdit();
    // The status bar says the command failed and why before the error box
    // shows, so it never keeps the attempt's "…" or the last success.
    const auto failed = [&](const QString& text, bool refused = false) {
        showStatus(failureMessage(name, text, refused));
    };
    try {
        handOverInputs();
        command();
        // A command that changed nothing (a cancelled dialog) leaves the
        // tables as they are, their current cell and scroll position included.
        if (!std::exchange(unchanged_, false)) showModel(tables);
        return true;
    } catch (const CellConversionError& error) {
        // The conversion message, then where the cell lies (an empty cell's
        // message names it already).
        unchanged_ = false;
        showModel(tables);
        QString text = errorText(error);
        if (dynamic_cast<const EmptyCellError*>(&error) == nullptr)
            text += u'\n' + QString::fromStdString(model_.cellPlace(error.col(), error.row()));
        failed(text);
        showErrorBox(this, text);
        showCellError(error.col(), error.row());
    } catch (const FieldError& error) {
        // Back to the field, its text selected for typing over.
        unchanged_ = false;
        showModel(tables);
        const QString text =
            errorText(error) + QStringLiteral("\nfield '%1'").arg(qs(error.field()));
        failed(text);
        showErrorBox(this, text);
        if (error.field() == "alpha") {
            inputalpha_->setFocus(Qt::OtherFocusReason);
            inputalpha_->selectAll();
        }
    } catch (const std::exception& error) {
        unchanged_ = false;
        showModel(tables);
        failed(errorText(error), dynamic_cast<const BookRefusedError*>(&error) != nullptr);
        showErrorBox(this, errorText(error));
    } catch (...) {
        unchanged_ = false;
        showModel(tables);
        failed(QStringLiteral("An unexpected error occurred."));
        showErrorBox(this, QStringLiteral("An unexpected error occurred."));
    }
    return false;
}

void Tmainform::showModel(int tables) {
    const std::pair<int, std::pair<GridModel*, GridTableView*>> views[] = {
        {InputTable, {inputModel_, inputgrid_}},
        {RankTable, {rankModel_, rankgrid_}},
        {ComparisonTable, {multiModel_, multigrid_}},
    };
    for (const auto& [table, pair] : views) {
        if (!(tables & table)) continue;
        pair.first->reset();
        pair.second->fitColumns();
    }
    t2value_->setText(qs(model_.statisticText()));
    dfnr1_->setText(qs(model_.df1Text()));
    dfnr2_->setText(qs(model_.df2Text()));
    probfield_->setText(qs(model_.pText()));
    critdifflabel_->setText(qs(model_.criticalDifferenceText()));
    mulcomplabel_->setText(qs(model_.comparisonHeading()));
    multigrid_->setVisible(model_.comparisonShown());
    const QString emptyCells =
        model_.results() ? qs(emptyCellsSentence(model_.results()->emptyCells)) : QString();
    emptyCellsNote_->setText(emptyCells);
    emptyCellsNote_->setVisible(!emptyCells.isEmpty());
    showCurrency();

    const QString alpha = qs(model_.alphaText());
    if (inputalpha_->text() != alpha) inputalpha_->setText(alpha);
    const QString missing = qs(model_.missingText());
    if (missvals_->text() != missing) missvals_->setText(missing);
    if (QAbstractButton* item =
            sortMultipleRG_->button(model_.comparisonOrder() == ComparisonOrder::MeanRank ? 1 : 0);
        item != nullptr && !item->isChecked()) {
        const QSignalBlocker blocker(sortMultipleRG_);
        item->setChecked(true);
    }
}

void Tmainform::showCurrency() {
    const bool stale = model_.hasResults() && !model_.resultsCurrent();
    // The line says what changed: the table, alpha, or both.
    const QString why = QString::fromUtf8(model_.outOfDateText());
    for (QLabel* note : {rankStaleNote_, outputStaleNote_})
        if (note->text() != why) note->setText(why);
    rankStaleNote_->setVisible(stale);
    outputStaleNote_->setVisible(stale);
    rankModel_->setStale(stale);
    multiModel_->setStale(stale);
    for (QLabel* field : {t2value_, dfnr1_, dfnr2_, probfield_, critdifflabel_, mulcomplabel_})
        field->setEnabled(!stale);
    showResultPagesCurrency(stale);
}

void Tmainform::showStatus(const QString& message) {
    feedback_->showMessage(message);
}

QString Tmainform::readSummary(const QString& source) const {
    QString summary = QStringLiteral("Read %1 groups \u00d7 %2 blocks from %3")
                          .arg(model_.groupCount())
                          .arg(model_.blockCount())
                          .arg(source);
    const std::size_t replaced = model_.substitutedCount();
    if (replaced == 0) return summary;
    const QString substitute = qs(model_.missingText());
    const bool one = replaced == 1;
    summary += QStringLiteral(". %1 empty %2 replaced by %3")
                   .arg(replaced)
                   .arg(one ? QStringLiteral("cell") : QStringLiteral("cells"), substitute);
    switch (model_.substituteRank()) {
        case AnalysisModel::SubstituteRank::Lowest:
            summary += one ? QStringLiteral("; it ranks lowest in its column")
                           : QStringLiteral("; they rank lowest in their columns");
            break;
        case AnalysisModel::SubstituteRank::AmongTheValues:
            summary += one ? QStringLiteral("; it is ranked as that number among the values")
                           : QStringLiteral("; they are ranked as that number among the values");
            break;
        case AnalysisModel::SubstituteRank::NotANumber:
            summary += QStringLiteral(", which is not a number: calculate will stop there");
            break;
    }
    return summary;
}

void Tmainform::showCellError(int col, int row) {
    datapages_->setCurrentIndex(0);
    inputgrid_->showCell(row, col);
}

// ---- the commands -----------------------------------------------------------------

void Tmainform::calculateClick() {
    model_.calculate();
    showNewResults();
    const double p = model_.results() ? model_.results()->p : 1.0;
    showStatus(calculatedMessage(qs(model_.statisticText()), qs(model_.pText()), p));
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

void Tmainform::NewTableClick() {
    NewTableDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted || !mayDiscardInput()) return;
    model_.newTable(dialog.dataRows(), dialog.dataCols());
    showShapeInUse({});
    undo_->reset();
    showModel();
    datapages_->setCurrentIndex(0);
    inputgrid_->showCell(1, 1);
}

void Tmainform::pasteIntoInput(const QString& text, int row, int col) {
    const TextBlock block = parseTabText(text);
    if (block.empty()) throw Error("The clipboard holds no text to paste.");
    InputUndo::Snapshot before = undo_->snapshot();
    if (row == 0 && col == 0) {
        // A whole table with its identifiers, as a read of it would take it,
        // in the shape the user says (mainform_shape.cpp).
        if (!pasteWholeTable(block)) {
            unchanged_ = true;
            return;
        }
        undo_->recordChange(QStringLiteral("paste"), std::move(before));
        showStatus(readSummary(QStringLiteral("the clipboard")) + shapeSummary());
        return;
    }
    if (row < 1 || col < 1)
        throw Error(
            "Paste at a data cell to fill data cells, or at the top-left cell to take a whole "
            "table with its identifiers.");
    model_.pasteData(block, col, row, NewTableDialog::kMaxCells);
    undo_->recordChange(QStringLiteral("paste"), std::move(before));
}

void Tmainform::Help2Click() {
    Thelppages help(this);
    help.pages()->setCurrentIndex(0);
    help.exec();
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
        return;
    }
    model_.markEmpty();
    datapages_->setCurrentIndex(0);
    showModel();
}

void Tmainform::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !activated_) {
        activated_ = true;
        // After the activation has been handled, so the notice is modal over a
        // window that is fully shown.
        QMetaObject::invokeMethod(this, &Tmainform::FormActivate, Qt::QueuedConnection);
    }
}

void Tmainform::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!centred_) {
        centred_ = true;
        if (const QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
        // The first activation follows the first show; ask for it, as a
        // session without a window manager gives it to nobody.
        activateWindow();
    }
}

void Tmainform::closeEvent(QCloseEvent* event) {
    // Every close stores the version; a failure is reported and the window
    // closes all the same.
    runCommand([this] { SaveRegistryButtonClick(); }, NoTable,
               QStringLiteral("Storing the settings"));
    event->accept();
}

}  // namespace rankora
