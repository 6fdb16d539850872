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
#include <QTableView>
#include <QVBoxLayout>
#include <climits>
#include <cstdio>

#include "analysis/model.h"
#include "analysis/numtext.h"
#include "analysis/paragraph.h"
#include "app/resultnotes.h"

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
    view->setMinimumHeight(view->verticalHeader()->defaultSectionSize() * 3 +
                           view->horizontalHeader()->sizeHint().height() + 2 * view->frameWidth());
    return view;
}

void fitColumns(QTableView* view) {
    for (int c = 0; c < view->model()->columnCount(); ++c) view->resizeColumnToContents(c);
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

void PairModel::setDetails(const AnalysisDetails* details, const std::vector<std::string>* ids) {
    beginResetModel();
    details_ = details;
    ids_ = ids;
    rowsAsked_ = 0;
    lastRow_ = -1;
    endResetModel();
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
    if (parent.isValid() || details_ == nullptr) return 0;
    // A view holds at most INT_MAX rows (k up to 65,536 groups).
    return static_cast<int>(std::min<std::int64_t>(details_->pairCount(), INT_MAX));
}

int PairModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QString PairModel::text(std::int64_t row, int column) const {
    const RowPair pair = details_->pairAt(row);
    const AnalysisDetails& d = *details_;
    switch (column) {
        case FirstGroup:
            return qs((*ids_)[static_cast<std::size_t>(pair.first)]);
        case SecondGroup:
            return qs((*ids_)[static_cast<std::size_t>(pair.second)]);
        case Difference:
            return qs(formatFixed(d.meanRankDifference(pair.first, pair.second), 15, 3, sep_));
        case T:
            return detailsNumber(d.conoverT(pair.first, pair.second), 3, sep_);
        case P:
            return detailsP(d.pairwiseP(pair.first, pair.second), sep_);
        case AdjustedP:
            return detailsP(d.adjustedP(pair.first, pair.second), sep_);
        case Decision:
            if (!d.comparisonMade()) return tr("not compared");
            return d.differs(pair.first, pair.second) ? tr("different") : tr("not different");
        default:
            return {};
    }
}

QVariant PairModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || details_ == nullptr || index.row() >= rowCount()) return {};
    if (role == Qt::ForegroundRole) return stale_ ? QVariant(kStaleText) : QVariant();
    if (role == Qt::TextAlignmentRole)
        return index.column() >= Difference && index.column() <= AdjustedP
                   ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                   : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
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
    static const char* const kHeads[] = {
        QT_TR_NOOP("group"),   QT_TR_NOOP("group"), QT_TR_NOOP("difference of\nmean ranks"),
        QT_TR_NOOP("t"),       QT_TR_NOOP("p"),     QT_TR_NOOP("adjusted p"),
        QT_TR_NOOP("decision")};
    return section >= 0 && section < ColumnCount ? tr(kHeads[section]) : QVariant();
}

// ---- the letters -----------------------------------------------------------------

LettersModel::LettersModel(char decimalSeparator, QObject* parent)
    : QAbstractTableModel(parent), sep_(decimalSeparator) {}

void LettersModel::setDetails(const AnalysisDetails* details, const std::vector<std::string>* ids) {
    beginResetModel();
    details_ = details;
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
    return parent.isValid() || details_ == nullptr ? 0 : details_->groups();
}

int LettersModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 3;
}

QVariant LettersModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || details_ == nullptr || index.row() >= rowCount()) return {};
    if (role == Qt::ForegroundRole) return stale_ ? QVariant(kStaleText) : QVariant();
    if (role == Qt::TextAlignmentRole && index.column() == 1)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole) return {};
    const std::int32_t row = details_->meanRankOrder()[static_cast<std::size_t>(index.row())];
    switch (index.column()) {
        case 0:
            return qs((*ids_)[static_cast<std::size_t>(row)]);
        case 1:
            return qs(formatFixed(details_->meanRank(row), 15, 3, sep_));
        default:
            try {
                return qs(details_->letters()[static_cast<std::size_t>(row)]);
            } catch (const std::exception&) {
                return dashes();  // a pattern too tangled to letter
            }
    }
}

QVariant LettersModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Vertical) return section + 1;
    static const char* const kHeads[] = {QT_TR_NOOP("group"), QT_TR_NOOP("mean rank"),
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

    auto* overall = new QFormLayout;
    overall->addRow(tr("chi-square (T1):"), chiSquare_);
    overall->addRow(tr("p of chi-square:"), chiSquareP_);
    overall->addRow(tr("Kendall's W:"), kendallW_);
    overall->addRow(tr("p, F form (unrounded):"), unroundedP_);
    overall->addRow(tr("adjustment:"), adjustmentBox_);
    overall->addRow(decisions_);

    letters_ = new LettersModel(sep_, this);
    lettersView_ = lazyView(QStringLiteral("lettersView"));
    lettersView_->setModel(letters_);
    pairs_ = new PairModel(sep_, this);
    pairView_ = lazyView(QStringLiteral("pairView"));
    pairView_->setModel(pairs_);

    auto* left = new QVBoxLayout;
    left->addLayout(overall);
    auto* lettersCaption = new QLabel(tr("letters (groups that share a letter do not differ):"));
    lettersCaption->setWordWrap(true);
    left->addWidget(lettersCaption);
    left->addWidget(lettersView_, 1);

    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(tr("pairs of groups:")));
    right->addWidget(pairView_, 1);

    auto* columns = new QHBoxLayout;
    columns->addLayout(left, 2);
    columns->addLayout(right, 5);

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

void DetailsPage::setResults(DetailsInput input, std::vector<std::string> groupIds) {
    pairs_->setDetails(nullptr, nullptr);
    letters_->setDetails(nullptr, nullptr);
    details_.emplace(std::move(input), adjustment_);
    ids_ = std::move(groupIds);
    stale_ = false;
    pairs_->setDetails(&*details_, &ids_);
    letters_->setDetails(&*details_, &ids_);
    showDetails();
    fitColumns(pairView_);
    fitColumns(lettersView_);
}

void DetailsPage::setDecimalSeparator(char decimalSeparator) {
    sep_ = decimalSeparator;
    pairs_->setDecimalSeparator(decimalSeparator);
    letters_->setDecimalSeparator(decimalSeparator);
}

void DetailsPage::clear() {
    pairs_->setDetails(nullptr, nullptr);
    letters_->setDetails(nullptr, nullptr);
    details_.reset();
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
        pairs_->refreshAdjusted();
        letters_->refreshAdjusted();
    }
    showDetails();
}

QString DetailsPage::paragraph() const {
    if (!details_) return {};
    return qs(resultsParagraph(paragraphInput(*details_, ids_), {}, sep_));
}

void DetailsPage::copyParagraph() const {
    if (!details_) return;
    QApplication::clipboard()->setText(paragraph());
}

void DetailsPage::showDetails() {
    staleNote_->setVisible(stale_);
    pairs_->setStale(stale_);
    letters_->setStale(stale_);
    for (QWidget* field :
         std::initializer_list<QWidget*>{chiSquare_, chiSquareP_, kendallW_, unroundedP_,
                                         decisions_, paragraph_, copyButton_, adjustmentBox_})
        field->setEnabled(!stale_ && details_.has_value());
    if (!details_) {
        for (QLabel* field : {chiSquare_, chiSquareP_, kendallW_, unroundedP_})
            field->setText(dashes());
        decisions_->clear();
        paragraph_->setText(tr(kWhenNoResults));
        return;
    }
    const AnalysisDetails& d = *details_;
    const std::optional<double> chi = d.chiSquare();
    chiSquare_->setText(chi ? tr("%1 (df %2)").arg(detailsNumber(chi, 3, sep_)).arg(d.groups() - 1)
                            : dashes());
    chiSquareP_->setText(detailsP(d.chiSquareP(), sep_));
    kendallW_->setText(detailsNumber(d.kendallW(), 3, sep_));
    unroundedP_->setText(unroundedP(d.p(), sep_));
    QString decided;
    if (!d.comparisonMade()) {
        decided = tr("The overall test is not significant at alpha = %1: no pair "
                     "is compared.")
                      .arg(qs(formatGeneral(d.alpha(), sep_)));
    } else {
        decided = tr("%1 of %2 pairs different at alpha = %3")
                      .arg(d.differingPairs())
                      .arg(d.pairCount())
                      .arg(qs(formatGeneral(d.alpha(), sep_)));
        if (d.adjustment() != Adjustment::None && !d.pairwiseDefined())
            decided += tr(" (every block orders the groups alike: the marks decide)");
        decided += QLatin1Char('.');
    }
    decisions_->setText(decided);
    paragraph_->setText(paragraph());
}

}  // namespace rankora
