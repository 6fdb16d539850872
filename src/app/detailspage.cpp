#include "app/detailspage.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <vector>

#include "analysis/model.h"
#include "analysis/numtext.h"
#include "analysis/paragraph.h"
#include "analysis/posthoctexts.h"
#include "app/errorbox.h"
#include "app/moredetailsview.h"
#include "app/posthocchoice.h"
#include "app/resultnotes.h"
#include "app/tablecopy.h"

namespace rankora {

namespace {

const QColor kStaleText(150, 150, 150);

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

QString dashes() {
    return QString::fromLatin1(kDashes);
}

QLabel* valueLabel(const QString& name) {
    auto* label = new QLabel;
    label->setObjectName(name);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// A table of the page: it asks for no more height than a few lines, and
// takes what the page has beyond that. (A table's own wish, a screen's worth,
// would make the page scroll at any size.)
class PageTableView : public QTableView {
  public:
    QSize sizeHint() const override { return {QTableView::sizeHint().width(), minimumHeight()}; }
};

// A view that asks its model only for the rows on screen: every row has the
// default height, and columns are sized from the header and the first rows.
// It keeps three lines below its header when the page is short: then the
// page scrolls.
QTableView* lazyView(const QString& name) {
    QTableView* view = new PageTableView;
    view->setObjectName(name);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->verticalHeader()->hide();
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    view->horizontalHeader()->setResizeContentsPrecision(20);
    view->setWordWrap(false);
    // Six rows in view at least, below a heading of up to two lines (its
    // height is not known before the view has a model): the page scrolls
    // rather than squeeze them.
    const int heading = std::max(view->horizontalHeader()->sizeHint().height(),
                                 2 * view->fontMetrics().height() + 8);
    view->setMinimumHeight(view->verticalHeader()->defaultSectionSize() * 6 + heading +
                           2 * view->frameWidth());
    return view;
}

void fitColumns(QTableView* view) {
    for (int c = 0; c < view->model()->columnCount(); ++c) view->resizeColumnToContents(c);
}

}  // namespace

// Columns as wide as their texts, but where they are wider than the view
// the identifiers' columns (the first `shrinkable`) give up the difference,
// down to a few characters, their texts elided with the whole in a tooltip;
// fitted again whenever the view's width changes.
class ColumnsToWidth : public QObject {
  public:
    ColumnsToWidth(QTableView* view, int shrinkable)
        : QObject(view), view_(view), shrinkable_(shrinkable) {
        view->viewport()->installEventFilter(this);
    }

    void fit() {
        // What the texts need, not what a stretched last column was given.
        QHeaderView* header = view_->horizontalHeader();
        const bool stretched = header->stretchLastSection();
        header->setStretchLastSection(false);
        fitColumns(view_);
        const int columns = view_->model()->columnCount();
        natural_.assign(static_cast<std::size_t>(columns), 0);
        for (int c = 0; c < columns; ++c)
            natural_[static_cast<std::size_t>(c)] = view_->columnWidth(c);
        header->setStretchLastSection(stretched);
        shrink();
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) shrink();
        return QObject::eventFilter(watched, event);
    }

  private:
    void shrink() {
        const int columns = static_cast<int>(natural_.size());
        if (columns == 0 || columns != view_->model()->columnCount()) return;
        int total = 0;
        for (const int w : natural_) total += w;
        int excess = total - view_->viewport()->width();
        const int least = view_->fontMetrics().horizontalAdvance(QStringLiteral("00000"));
        for (int c = 0; c < std::min(shrinkable_, columns); ++c) {
            const int natural = natural_[static_cast<std::size_t>(c)];
            const int cut = std::clamp((excess + shrinkable_ - 1 - c) / (shrinkable_ - c), 0,
                                       std::max(0, natural - least));
            view_->setColumnWidth(c, natural - cut);
            excess -= cut;
        }
    }

    QTableView* view_;
    int shrinkable_;
    std::vector<int> natural_;
};

namespace {

// A view as wide as its columns, with room for the scroll bar; its first
// column (the groups' names) at most twelve characters wide, a longer name
// elided there.
void fitWidth(QTableView* view) {
    const int widest = view->fontMetrics().horizontalAdvance(QString(12, QLatin1Char('0')));
    if (view->columnWidth(0) > widest) view->setColumnWidth(0, widest);
    int width = 2 * view->frameWidth() + view->verticalScrollBar()->sizeHint().width();
    for (int c = 0; c < view->model()->columnCount(); ++c) width += view->columnWidth(c);
    view->setFixedWidth(width);
}

}  // namespace

QString detailsNumber(const std::optional<double>& value, int decimals, char sep) {
    if (!value) return dashes();
    return qs(formatFixed(*value, 15, decimals, sep));
}

QString detailsP(const std::optional<double>& p, char sep) {
    if (!p) return dashes();
    if (*p < 0.0001) return QStringLiteral("< ") + qs(formatFixed(0.0001, 6, 4, sep));
    return qs(formatFixed(*p, 6, 4, sep));
}

QString unroundedP(double p, char sep) {
    if (p < 0.0001) return QStringLiteral("< ") + qs(formatFixed(0.0001, 6, 4, sep));
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", p);
    QString s = QString::fromLatin1(text);
    if (sep != '.') s.replace(QLatin1Char('.'), QLatin1Char(sep));
    return s;
}

// ---- the pairs ------------------------------------------------------------------

PairModel::PairModel(char decimalSeparator, QObject* parent)
    : QAbstractTableModel(parent), sep_(decimalSeparator) {}

void PairModel::setComparison(const PosthocComparison* comparison,
                              const std::vector<std::string>* ids) {
    beginResetModel();
    comparison_ = comparison;
    ids_ = ids;
    rowsAsked_ = 0;
    lastRow_ = -1;
    endResetModel();
}

void PairModel::setMoreDetails(const MoreDetails* more) {
    more_ = more;
    if (rowCount() > 0)
        emit dataChanged(index(0, RankBiserial), index(rowCount() - 1, RankBiserial));
}

void PairModel::refreshAdjusted() {
    if (rowCount() == 0) return;
    emit dataChanged(index(0, AdjustedP), index(rowCount() - 1, Decision));
}

void PairModel::setStale(bool stale) {
    if (stale_ == stale) return;
    stale_ = stale;
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
}

int PairModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || comparison_ == nullptr) return 0;
    // A view holds at most INT_MAX rows (k up to 65,536 groups).
    return static_cast<int>(std::min<std::int64_t>(comparison_->comparisonCount(), INT_MAX));
}

int PairModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

namespace {
// The statistic as the page shows it: counts as counts, rank sums and the
// signed-rank V to their halves, the others with three decimals.
QString statisticText(const PosthocComparison& c, const std::optional<double>& v, char sep) {
    switch (c.test()) {
        case PosthocTest::Sign:
            return detailsNumber(v, 0, sep);
        case PosthocTest::Wilcoxon:
        case PosthocTest::Exact:
            return detailsNumber(v, 1, sep);
        default:
            return detailsNumber(v, 3, sep);
    }
}
}  // namespace

QString PairModel::text(std::int64_t row, int column) const {
    const PosthocComparison& c = *comparison_;
    const RowPair rp = c.comparisonAt(row);
    switch (column) {
        case FirstGroup:
            return qs((*ids_)[static_cast<std::size_t>(rp.first)]);
        case SecondGroup:
            return qs((*ids_)[static_cast<std::size_t>(rp.second)]);
        case Difference:
            return qs(formatFixed(c.meanRank(rp.first) - c.meanRank(rp.second), 15, 3, sep_));
        case T:
            return statisticText(c, c.pair(rp.first, rp.second).statistic, sep_);
        case P:
            return detailsP(c.p(rp.first, rp.second), sep_);
        case AdjustedP:
            return detailsP(c.adjustedP(rp.first, rp.second), sep_);
        case Decision:
            if (!c.comparisonMade()) return tr("not compared");
            return c.differs(rp.first, rp.second) ? tr("different") : tr("not different");
        case RankBiserial:
            return more_ != nullptr && more_->effectSizes()
                       ? detailsNumber(more_->rankBiserial(rp.first, rp.second), 3, sep_)
                       : dashes();
        default:
            return {};
    }
}

QVariant PairModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || comparison_ == nullptr || index.row() >= rowCount()) return {};
    if (role == Qt::ForegroundRole) return stale_ ? QVariant(kStaleText) : QVariant();
    if (role == Qt::TextAlignmentRole)
        return (index.column() >= Difference && index.column() <= AdjustedP) ||
                       index.column() == RankBiserial
                   ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                   : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    // The groups' names whole, where their column is too narrow for them.
    if (role == Qt::ToolTipRole && index.column() <= SecondGroup)
        return text(index.row(), index.column());
    if (role != Qt::DisplayRole) return {};
    if (index.row() != lastRow_) {
        lastRow_ = index.row();
        ++rowsAsked_;
    }
    return text(index.row(), index.column());
}

QVariant PairModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Vertical) return section + 1;
    static const char* const kHeads[] = {QT_TR_NOOP("group"),
                                         QT_TR_NOOP("group"),
                                         QT_TR_NOOP("difference of\nmean ranks"),
                                         QT_TR_NOOP("t"),
                                         QT_TR_NOOP("p"),
                                         QT_TR_NOOP("adjusted\np"),
                                         QT_TR_NOOP("decision"),
                                         QT_TR_NOOP("rank-\nbiserial r")};
    // The statistic's column is headed by its symbol.
    if (section == T && comparison_ != nullptr)
        return QString::fromStdString(std::string(comparison_->description().statistic));
    return section >= 0 && section < ColumnCount ? tr(kHeads[section]) : QVariant();
}

// ---- the letters -----------------------------------------------------------------

LettersModel::LettersModel(char decimalSeparator, QObject* parent)
    : QAbstractTableModel(parent), sep_(decimalSeparator) {}

void LettersModel::setComparison(const PosthocComparison* comparison,
                                 const std::vector<std::string>* ids) {
    beginResetModel();
    comparison_ = comparison;
    ids_ = ids;
    endResetModel();
}

void LettersModel::refreshAdjusted() {
    if (rowCount() > 0) emit dataChanged(index(0, 2), index(rowCount() - 1, 2));
}

void LettersModel::setStale(bool stale) {
    if (stale_ == stale) return;
    stale_ = stale;
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, 2));
}

int LettersModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || comparison_ == nullptr ? 0 : comparison_->groups();
}

int LettersModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 3;
}

QVariant LettersModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || comparison_ == nullptr || index.row() >= rowCount()) return {};
    if (role == Qt::ForegroundRole) return stale_ ? QVariant(kStaleText) : QVariant();
    if (role == Qt::TextAlignmentRole && index.column() == 1)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    const bool tip = role == Qt::ToolTipRole && index.column() == 0;  // the name whole
    if (role != Qt::DisplayRole && !tip) return {};
    const std::int32_t row = comparison_->meanRankOrder()[static_cast<std::size_t>(index.row())];
    switch (index.column()) {
        case 0:
            return qs((*ids_)[static_cast<std::size_t>(row)]);
        case 1:
            return qs(formatFixed(comparison_->meanRank(row), 15, 3, sep_));
        default: {
            // Against a control, or a pattern too tangled to letter: none.
            const auto& letters = comparison_->letters();
            return letters ? qs((*letters)[static_cast<std::size_t>(row)]) : dashes();
        }
    }
}

QVariant LettersModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Vertical) return section + 1;
    static const char* const kHeads[] = {QT_TR_NOOP("group"), QT_TR_NOOP("mean\nrank"),
                                         QT_TR_NOOP("letters")};
    return section >= 0 && section < 3 ? tr(kHeads[section]) : QVariant();
}

// ---- the page ----------------------------------------------------------------------

DetailsPage::DetailsPage(char decimalSeparator, QWidget* parent)
    : QWidget(parent), sep_(decimalSeparator) {
    setObjectName(QStringLiteral("detailsPage"));

    // The same note as above the ranked and output pages.
    staleNote_ = outOfDateNote(QStringLiteral("detailsStaleNote"));

    chiSquare_ = valueLabel(QStringLiteral("chiSquare"));
    chiSquareP_ = valueLabel(QStringLiteral("chiSquareP"));
    kendallW_ = valueLabel(QStringLiteral("kendallW"));
    unroundedP_ = valueLabel(QStringLiteral("unroundedP"));
    adjustmentBox_ = new QComboBox;
    adjustmentBox_->setObjectName(QStringLiteral("adjustment"));
    adjustmentBox_->addItem(tr("none (unadjusted)"), static_cast<int>(Adjustment::None));
    adjustmentBox_->addItem(tr("Holm"), static_cast<int>(Adjustment::Holm));
    adjustmentBox_->addItem(tr("Bonferroni"), static_cast<int>(Adjustment::Bonferroni));
    adjustmentBox_->addItem(tr("fdr (Benjamini\u2013Hochberg)"), static_cast<int>(Adjustment::Fdr));
    adjustmentBox_->setToolTip(
        tr("How the pairwise p-values are adjusted for the number of pairs. With "
           "none, the decisions are the comparison table's marks."));
    connect(adjustmentBox_, &QComboBox::activated, this, [this](int item) {
        setAdjustment(static_cast<Adjustment>(adjustmentBox_->itemData(item).toInt()));
        emit adjustmentChanged(adjustment_);
    });
    decisions_ = valueLabel(QStringLiteral("decisions"));
    decisions_->setWordWrap(true);

    // The overall figures in two columns, the adjustment with the decisions
    // it makes in the second: the tables below keep the page's height.
    auto* overall = new QFormLayout;
    overall->addRow(tr("chi-square (T1):"), chiSquare_);
    overall->addRow(tr("p of chi-square:"), chiSquareP_);
    overall->addRow(tr("Kendall's W:"), kendallW_);
    auto* overallMore = new QFormLayout;
    overallMore->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    overallMore->addRow(tr("p, F form (unrounded):"), unroundedP_);
    overallMore->addRow(tr("adjustment:"), adjustmentBox_);
    overallMore->addRow(decisions_);

    letters_ = new LettersModel(sep_, this);
    lettersView_ = lazyView(QStringLiteral("lettersView"));
    lettersView_->setModel(letters_);
    lettersView_->setTextElideMode(Qt::ElideMiddle);
    fitColumns(lettersView_);  // from the headings until there are letters
    fitWidth(lettersView_);
    pairs_ = new PairModel(sep_, this);
    pairView_ = lazyView(QStringLiteral("pairView"));
    pairView_->setModel(pairs_);
    pairView_->horizontalHeader()->setStretchLastSection(true);
    pairView_->setTextElideMode(Qt::ElideMiddle);
    pairColumns_ = new ColumnsToWidth(pairView_, 2);  // the two groups' names
    addCopyAsTable(lettersView_);
    addCopyAsTable(pairView_);

    // The overall figures above the two tables, so that the table of pairs
    // has the width beside the letters, which take only what their columns
    // need.
    auto* overallRow = new QHBoxLayout;
    overallRow->addLayout(overall);
    overallRow->addSpacing(32);
    overallRow->addLayout(overallMore, 1);

    auto* letters = new QVBoxLayout;
    auto* lettersCaption = new QLabel(tr("letters (shared: no difference):"));
    lettersCaption->setWordWrap(true);
    letters->addWidget(lettersCaption);
    letters->addWidget(lettersView_, 1);
    lettersView_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);

    // The comparison after the test: the choice, what it is, its notes.
    choice_ = new PosthocChoice(QStringLiteral("details"));
    connect(choice_, &PosthocChoice::chosen, this,
            [this](PosthocTest test, std::optional<std::int32_t> control) {
                setComparison(test, control);
            });
    method_ = valueLabel(QStringLiteral("posthocMethod"));
    method_->setWordWrap(true);
    notes_ = valueLabel(QStringLiteral("posthocNotes"));
    notes_->setWordWrap(true);
    notes_->setStyleSheet(QStringLiteral("color: #a04000;"));

    auto* pairs = new QVBoxLayout;
    pairs->addWidget(new QLabel(tr("comparisons:")));
    pairs->addWidget(pairView_, 1);

    auto* tables = new QHBoxLayout;
    tables->addLayout(letters);
    tables->addLayout(pairs, 1);

    // The choice of the comparison on one line above the tables, and what
    // it is below them: the tables keep the page's height for their rows.
    auto* columns = new QVBoxLayout;
    columns->setSpacing(3);  // the tables' rows take what the lines leave
    columns->addLayout(overallRow);
    columns->addWidget(choice_);
    columns->addLayout(tables, 1);
    columns->addWidget(method_);
    columns->addWidget(notes_);

    moreView_ = new MoreDetailsView(sep_);
    // Never squeezed below what its wrapped lines need: the page scrolls instead.
    moreView_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    connect(moreView_, &MoreDetailsView::choiceChanged, this, [this] {
        if (!more_ || !details_) return;
        more_->chooseTest(moreView_->test(), moreView_->pageOrder(),
                          details_->incomplete() ? nullptr : &*details_);
        showDetails();
    });
    connect(moreView_, &MoreDetailsView::computeAsked, this, [this] { computeMore(); });

    paragraph_ = valueLabel(QStringLiteral("paragraph"));
    paragraph_->setWordWrap(true);
    paragraph_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    copyButton_ = new QPushButton(tr("Copy"));
    copyButton_->setObjectName(QStringLiteral("copyParagraph"));
    copyButton_->setToolTip(tr("Copy the paragraph to the clipboard"));
    connect(copyButton_, &QPushButton::clicked, this, [this] { copyParagraph(); });
    auto* paragraphBox = new QGroupBox(tr("results paragraph"));
    auto* paragraphLayout = new QHBoxLayout(paragraphBox);
    paragraphLayout->addWidget(paragraph_, 1);
    paragraphLayout->addWidget(copyButton_, 0, Qt::AlignTop);

    // The page scrolls when the window is smaller than it.
    auto* body = new QWidget;
    auto* content = new QVBoxLayout(body);
    content->setContentsMargins(12, 8, 12, 8);
    content->addLayout(columns, 1);
    content->addWidget(moreView_);
    content->addWidget(paragraphBox);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("detailsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(body);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(staleNote_);
    layout->addWidget(scroll, 1);
    showDetails();
}

DetailsPage::~DetailsPage() = default;

void DetailsPage::setResults(DetailsInput input, std::vector<std::string> groupIds,
                             ValuesSource values, std::optional<TableData> table) {
    pairs_->setComparison(nullptr, nullptr);
    pairs_->setMoreDetails(nullptr);
    letters_->setComparison(nullptr, nullptr);
    posthoc_.reset();
    details_.emplace(input, adjustment_);
    input_ = std::move(input);
    valuesSource_ = std::move(values);
    values_.reset();
    choice_->setGroups(groupIds);
    ids_ = std::move(groupIds);
    control_ = choice_->control();  // the same name, or every pair
    stale_ = false;
    makeMore(std::move(table));
    try {
        makeComparison();
    } catch (const std::exception& e) {
        // This table cannot have the test chosen for the last one: Conover.
        showErrorBox(this, errorText(e));
        test_ = PosthocTest::Conover;
        control_.reset();
        makeComparison();
    }
    pairs_->setMoreDetails(moreDetails());
    choice_->showChoice(test_, control_);
    showDetails();
    pairColumns_->fit();
    fitColumns(lettersView_);
    fitWidth(lettersView_);
}

void DetailsPage::makeComparison() {
    // The comparisons after the test are those of a complete table; an
    // analysis of incomplete blocks says what it compares below.
    if (!input_ || input_->incomplete) return;
    if (!comparesMeanRanks(test_) && !values_ && valuesSource_) values_ = valuesSource_();
    PosthocComparison made(*input_, {test_, adjustment_, control_},
                           comparesMeanRanks(test_) ? nullptr : values_);
    pairs_->setComparison(nullptr, nullptr);
    letters_->setComparison(nullptr, nullptr);
    posthoc_.emplace(std::move(made));
    pairs_->setComparison(&*posthoc_, &ids_);
    letters_->setComparison(&*posthoc_, &ids_);
}

void DetailsPage::setComparison(PosthocTest test, std::optional<std::int32_t> control) {
    const PosthocTest before = test_;
    const std::optional<std::int32_t> controlBefore = control_;
    const Adjustment adjustmentBefore = adjustment_;
    test_ = test;
    control_ = control;
    // A new test comes with its own adjustment (Bonferroni for Dunn's, as
    // the programs that report it do); the user may choose another.
    if (test != before) adjustment_ = defaultAdjustment(test);
    try {
        if (details_ && !stale_) {
            const QCursor busy(Qt::WaitCursor);
            QApplication::setOverrideCursor(busy);
            struct Restore {
                ~Restore() { QApplication::restoreOverrideCursor(); }
            } restore;
            makeComparison();
            // Everything the page shows at once is made now, under the wait cursor.
            (void)posthoc_->differingComparisons();
            (void)posthoc_->letters();
        }
    } catch (const std::exception& e) {
        test_ = before;
        control_ = controlBefore;
        adjustment_ = adjustmentBefore;
        choice_->showChoice(test_, control_);
        showErrorBox(this, errorText(e));
        return;
    }
    if (details_) details_->setAdjustment(adjustment_);
    const int item = adjustmentBox_->findData(static_cast<int>(adjustment_));
    if (adjustmentBox_->currentIndex() != item) adjustmentBox_->setCurrentIndex(item);
    choice_->showChoice(test_, control_);
    pairColumns_->fit();
    showDetails();
    emit comparisonChanged();
}

void DetailsPage::makeMore(std::optional<TableData> table) {
    more_.reset();
    moreWaiting_ = false;
    if (!table) return;
    const std::int64_t cells =
        static_cast<std::int64_t>(table->values.blocks()) * table->values.groups();
    moreView_->setGroups(table->groupIds);
    if (table->incomplete) moreView_->setTest(table->incomplete->test);
    MoreDetailsOptions options;
    options.test = moreView_->test();
    options.pageOrder = moreView_->pageOrder();
    options.descriptives = true;
    options.exactP = cells <= kPermutationCells;
    options.effectSizes = cells <= kBootstrapCells;
    moreWaiting_ = !options.exactP || !options.effectSizes;
    const bool incomplete = table->incomplete.has_value();
    more_.emplace(std::move(*table), incomplete ? nullptr : &*details_, std::move(options));
}

void DetailsPage::computeMore() {
    if (!more_ || !moreWaiting_) return;
    if (!more_->exactP().asked) more_->computeExactP(more_->options().permutations);
    if (!more_->effectSizes())
        more_->computeEffectSizes(more_->options().resamples, more_->options().permutations.seed);
    moreWaiting_ = false;
    pairs_->setMoreDetails(moreDetails());
    showDetails();
}

void DetailsPage::setDecimalSeparator(char decimalSeparator) {
    sep_ = decimalSeparator;
    pairs_->setDecimalSeparator(decimalSeparator);
    letters_->setDecimalSeparator(decimalSeparator);
    moreView_->setDecimalSeparator(decimalSeparator);
}

void DetailsPage::clear() {
    pairs_->setComparison(nullptr, nullptr);
    pairs_->setMoreDetails(nullptr);
    letters_->setComparison(nullptr, nullptr);
    posthoc_.reset();
    more_.reset();
    moreWaiting_ = false;
    details_.reset();
    input_.reset();
    values_.reset();
    valuesSource_ = {};
    ids_.clear();
    stale_ = false;
    showDetails();
}

void DetailsPage::setStale(bool stale, const QString& why) {
    if (!why.isEmpty()) staleNote_->setText(why);
    if (!details_) stale = false;
    if (stale == stale_) return;
    stale_ = stale;
    showDetails();
}

void DetailsPage::setAdjustment(Adjustment adjustment) {
    const int item = adjustmentBox_->findData(static_cast<int>(adjustment));
    if (adjustmentBox_->currentIndex() != item) adjustmentBox_->setCurrentIndex(item);
    if (adjustment == adjustment_) return;
    adjustment_ = adjustment;
    if (details_) {
        details_->setAdjustment(adjustment);
        if (!stale_) makeComparison();
        pairs_->refreshAdjusted();
        letters_->refreshAdjusted();
    }
    showDetails();
    emit comparisonChanged();
}

QString DetailsPage::paragraph() const {
    if (!details_) return {};
    // An analysis of incomplete blocks has no comparison after the test.
    if (!posthoc_) return qs(resultsParagraph(paragraphInput(*details_, ids_), {}, sep_));
    return qs(resultsParagraph(paragraphInput(*details_, *posthoc_, ids_), {}, sep_));
}

void DetailsPage::copyParagraph() const {
    if (!details_) return;
    QApplication::clipboard()->setText(paragraph());
}

void DetailsPage::showDetails() {
    staleNote_->setVisible(stale_);
    pairs_->setStale(stale_);
    letters_->setStale(stale_);
    const bool live = !stale_ && details_.has_value();
    for (QWidget* field : std::initializer_list<QWidget*>{
             chiSquare_, chiSquareP_, kendallW_, unroundedP_, decisions_, paragraph_, copyButton_,
             adjustmentBox_, choice_, method_, notes_})
        field->setEnabled(live);
    // Nemenyi's p is family-wise: nothing to adjust; an analysis of
    // incomplete blocks has no comparison to choose.
    if (live) adjustmentBox_->setEnabled(adjustable(test_) && posthoc_.has_value());
    if (live) choice_->setEnabled(posthoc_.has_value());
    moreView_->showDetails(moreDetails(), moreWaiting_, stale_);
    if (!details_) {
        for (QLabel* field : {chiSquare_, chiSquareP_, kendallW_, unroundedP_})
            field->setText(dashes());
        decisions_->clear();
        method_->clear();
        notes_->clear();
        notes_->hide();
        paragraph_->setText(tr(kWhenNoResults));
        return;
    }
    const AnalysisDetails& d = *details_;
    const std::optional<double> chi = d.chiSquare();
    chiSquare_->setText(chi ? tr("%1 (df %2)").arg(detailsNumber(chi, 3, sep_)).arg(d.groups() - 1)
                            : dashes());
    chiSquareP_->setText(detailsP(d.chiSquareP(), sep_));
    kendallW_->setText(detailsNumber(d.kendallW(), 3, sep_));
    // Incomplete blocks have no F form of Friedman's test: their test's p is
    // below, with the test.
    unroundedP_->setText(d.incomplete() ? dashes() : unroundedP(d.p(), sep_));
    const QString alpha = qs(formatGeneral(d.alpha(), sep_));
    if (!posthoc_) {
        // An analysis of incomplete blocks: what it compares is its own.
        method_->clear();
        notes_->clear();
        notes_->hide();
        if (d.incomplete()->test == RankTest::SkillingsMack)
            decisions_->setText(
                tr("The Skillings\u2013Mack test compares no pairs: the rank-biserial "
                   "correlations describe them."));
        else
            decisions_->setText(
                tr("Durbin's comparison of rank sums is the output page's table; its pairwise "
                   "p-values are on the details sheet of a saved report and in rankora-cli "
                   "--details --incomplete."));
        paragraph_->setText(paragraph());
        return;
    }
    const PosthocComparison& c = *posthoc_;
    const PosthocDescription& what = c.description();
    const auto utf8 = [](std::string_view t) {
        return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
    };
    method_->setText(tr("%1: %2 against %3 (%4).")
                         .arg(PosthocChoice::testName(c.test()), utf8(what.statistic),
                              utf8(what.reference), utf8(what.source)));
    QString decided;
    const QString how =
        PosthocChoice::testName(c.test()) + QStringLiteral(", ") + qs(decisionWords(c));
    if (!d.comparisonMade()) {
        decided = tr("The overall test is not significant at alpha = %1: no pair "
                     "is compared.")
                      .arg(alpha);
    } else {
        if (c.control())
            decided = tr("%1 of the %2 comparisons with the control %3 different at alpha = %4 "
                         "(%5")
                          .arg(c.differingComparisons())
                          .arg(c.comparisonCount())
                          .arg(qs(ids_[static_cast<std::size_t>(*c.control())]), alpha, how);
        else
            decided = tr("%1 of %2 pairs different at alpha = %3 (%4")
                          .arg(c.differingComparisons())
                          .arg(c.comparisonCount())
                          .arg(alpha, how);
        if (c.criticalDifference())
            decided += tr("; critical difference %1 in mean ranks")
                           .arg(qs(formatFixed(*c.criticalDifference(), 15, 3, sep_)));
        decided += QStringLiteral(").");
    }
    decisions_->setText(decided);
    QStringList notes;
    for (const std::string& note : posthocNotes(c)) notes << qs(note);
    notes_->setText(notes.join(QLatin1Char('\n')));
    notes_->setVisible(!notes.isEmpty());
    paragraph_->setText(paragraph());
}

}  // namespace rankora
