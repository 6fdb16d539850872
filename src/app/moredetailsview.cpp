#include "app/moredetailsview.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <cstdio>

#include "analysis/numtext.h"
#include "link/moredetailsblock.h"

namespace rankora {

namespace {

const QColor kStaleText(150, 150, 150);

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

QString number(const std::optional<double>& value, int decimals, char sep) {
    if (!value) return QStringLiteral("-----");
    return qs(formatFixed(*value, 15, decimals, sep));
}

// A probability or a count as people read one: four significant digits.
QString short4(double x, char sep) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", x);
    QString s = QString::fromLatin1(text);
    if (sep != '.') s.replace(QLatin1Char('.'), QLatin1Char(sep));
    return s;
}

QString countText(double n, char sep) {
    return n < 1e15 ? QString::number(static_cast<qlonglong>(n)) : short4(n, sep);
}

QString pText(double p, char sep) {
    if (p < 0.0001) return QStringLiteral("p < ") + qs(formatFixed(0.0001, 6, 4, sep));
    return QStringLiteral("p = ") + qs(formatFixed(p, 6, 4, sep));
}

// The tests' titles in the order of kRankTests, and W's words, for tr().
const char* const kTitles[] = {
    QT_TRANSLATE_NOOP("rankora::MoreDetailsView", "Friedman's test (F form)"),
    QT_TRANSLATE_NOOP("rankora::MoreDetailsView", "Quade's test"),
    QT_TRANSLATE_NOOP("rankora::MoreDetailsView", "Page's trend test"),
    QT_TRANSLATE_NOOP("rankora::MoreDetailsView", "Skillings\u2013Mack test"),
    QT_TRANSLATE_NOOP("rankora::MoreDetailsView", "Durbin's test")};
const char* const kWords[] = {QT_TRANSLATE_NOOP("rankora::MoreDetailsView", "small"),
                              QT_TRANSLATE_NOOP("rankora::MoreDetailsView", "moderate"),
                              QT_TRANSLATE_NOOP("rankora::MoreDetailsView", "large")};

QString wordsOf(double w) {
    const std::string_view words = kendallWWords(w);
    for (const char* const word : kWords)
        if (words == word) return MoreDetailsView::tr(word);
    return qs(std::string(words));
}

}  // namespace

QString testResultText(const TestReport& t, char sep) {
    QString s;
    if (t.test == RankTest::Page) {
        s = QStringLiteral("L = %1, %2 (%3)")
                .arg(number(t.statistic, 1, sep), pText(t.p, sep),
                     t.page && t.page->method == PageMethod::Exact
                         ? MoreDetailsView::tr("exact")
                         : MoreDetailsView::tr("normal approximation"));
        return s;
    }
    if (t.df) s = QStringLiteral("\u03c7\u00b2(%1)").arg(*t.df);
    if (t.df1 && t.df2) s = QStringLiteral("F(%1, %2)").arg(*t.df1).arg(*t.df2);
    s += t.statistic ? QStringLiteral(" = ") + number(t.statistic, 3, sep)
                     : MoreDetailsView::tr(" not defined (every block orders the groups alike)");
    s += QStringLiteral(", ") + pText(t.p, sep);
    if (t.chiSquare)
        s += QStringLiteral("; \u03c7\u00b2(%1) = %2, %3")
                 .arg(t.df1.value_or(0))
                 .arg(number(t.chiSquare, 3, sep), pText(t.chiSquareP.value_or(1), sep));
    return s;
}

// ---- descriptives ---------------------------------------------------------------

DescriptivesModel::DescriptivesModel(char decimalSeparator, QObject* parent)
    : QAbstractTableModel(parent), sep_(decimalSeparator) {}

void DescriptivesModel::setDetails(const MoreDetails* more) {
    beginResetModel();
    more_ = more;
    endResetModel();
}

void DescriptivesModel::setStale(bool stale) {
    if (stale_ == stale) return;
    stale_ = stale;
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
}

int DescriptivesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || more_ == nullptr ? 0
                                                : static_cast<int>(more_->descriptives().size());
}

int DescriptivesModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant DescriptivesModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || more_ == nullptr || index.row() >= rowCount()) return {};
    if (role == Qt::ForegroundRole) return stale_ ? QVariant(kStaleText) : QVariant();
    if (role == Qt::TextAlignmentRole)
        return index.column() == Group ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                                       : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole) return {};
    const auto g = static_cast<std::size_t>(index.row());
    const GroupDescription& d = more_->descriptives()[g];
    // Values as the general format writes them: as many digits as they have.
    auto value = [&](const std::optional<double>& x) {
        return x ? qs(formatGeneral(*x, sep_)) : QStringLiteral("-----");
    };
    switch (index.column()) {
        case Group:
            return qs(more_->data().groupIds[g]);
        case N:
            return d.n;
        case Median:
            return value(d.median);
        case Q1:
            return value(d.q1);
        case Q3:
            return value(d.q3);
        case Min:
            return value(d.min);
        case Max:
            return value(d.max);
        default:
            return number(d.meanRank, 3, sep_);
    }
}

QVariant DescriptivesModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Vertical) return section + 1;
    static const char* const kHeads[] = {
        QT_TR_NOOP("group"), QT_TR_NOOP("n"),   QT_TR_NOOP("median"), QT_TR_NOOP("q1"),
        QT_TR_NOOP("q3"),    QT_TR_NOOP("min"), QT_TR_NOOP("max"),    QT_TR_NOOP("mean rank")};
    return section >= 0 && section < ColumnCount ? tr(kHeads[section]) : QVariant();
}

// ---- the view -------------------------------------------------------------------

MoreDetailsView::MoreDetailsView(char decimalSeparator, QWidget* parent)
    : QWidget(parent), sep_(decimalSeparator) {
    setObjectName(QStringLiteral("moreDetails"));
    testBox_ = new QComboBox;
    testBox_->setObjectName(QStringLiteral("overallTest"));
    for (const RankTest t : kRankTests)
        testBox_->addItem(tr(kTitles[static_cast<std::size_t>(t)]), static_cast<int>(t));
    testBox_->setToolTip(
        tr("The overall test the details report beside Friedman's: Quade's (blocks weighted by "
           "their ranges), Page's (a trend in the order you give), or the tests of incomplete "
           "blocks"));
    connect(testBox_, &QComboBox::activated, this, [this] {
        const bool page = test() == RankTest::Page;
        orderLabel_->setVisible(page);
        order_->setVisible(page);
        emit choiceChanged();
    });
    orderLabel_ = new QLabel(tr("order predicted, lowest first (drag to change):"));
    orderLabel_->setWordWrap(true);
    order_ = new QListWidget;
    order_->setObjectName(QStringLiteral("pageOrder"));
    order_->setDragDropMode(QAbstractItemView::InternalMove);
    order_->setDefaultDropAction(Qt::MoveAction);
    order_->setFixedHeight(order_->fontMetrics().height() * 6);
    connect(order_->model(), &QAbstractItemModel::rowsMoved, this,
            [this] { emit choiceChanged(); });
    orderLabel_->hide();
    order_->hide();

    result_ = new QLabel;
    result_->setObjectName(QStringLiteral("testResult"));
    result_->setWordWrap(true);
    result_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    exactP_ = new QLabel;
    exactP_->setObjectName(QStringLiteral("exactP"));
    exactP_->setWordWrap(true);
    exactP_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    effect_ = new QLabel;
    effect_->setObjectName(QStringLiteral("kendallWInterval"));
    effect_->setWordWrap(true);
    effect_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    compute_ = new QPushButton(tr("Compute"));
    compute_->setObjectName(QStringLiteral("computeMore"));
    compute_->setToolTip(
        tr("Compute the permutation p and the interval of W for this table, "
           "which may take a while"));
    connect(compute_, &QPushButton::clicked, this, [this] { emit computeAsked(); });

    // The test's lines run the page's width, where they take a line or two;
    // the choices and the other numbers stand left of the descriptives.
    auto* form = new QFormLayout;
    form->addRow(tr("overall test:"), testBox_);
    form->addRow(orderLabel_);
    form->addRow(order_);
    form->addRow(tr("permutation p:"), exactP_);
    form->addRow(tr("Kendall's W:"), effect_);
    form->addRow(compute_);

    descriptives_ = new DescriptivesModel(sep_, this);
    descriptivesView_ = new QTableView;
    descriptivesView_->setObjectName(QStringLiteral("descriptivesView"));
    descriptivesView_->setModel(descriptives_);
    descriptivesView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    descriptivesView_->verticalHeader()->hide();
    descriptivesView_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    descriptivesView_->setMinimumHeight(descriptivesView_->fontMetrics().height() * 8);
    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(tr("groups (values as read, quartiles as R's quantile):")));
    right->addWidget(descriptivesView_, 1);

    auto* columns = new QHBoxLayout;
    columns->addLayout(form, 2);
    columns->addLayout(right, 5);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(result_);
    layout->addLayout(columns);
}

RankTest MoreDetailsView::test() const {
    return static_cast<RankTest>(testBox_->currentData().toInt());
}

void MoreDetailsView::setTest(RankTest test) {
    testBox_->setCurrentIndex(testBox_->findData(static_cast<int>(test)));
    const bool page = test == RankTest::Page;
    orderLabel_->setVisible(page);
    order_->setVisible(page);
}

std::vector<std::int32_t> MoreDetailsView::pageOrder() const {
    std::vector<std::int32_t> order;
    for (int i = 0; i < order_->count(); ++i)
        order.push_back(order_->item(i)->data(Qt::UserRole).toInt());
    return order;
}

void MoreDetailsView::setDecimalSeparator(char decimalSeparator) {
    sep_ = decimalSeparator;
    descriptives_->setDecimalSeparator(decimalSeparator);
}

void MoreDetailsView::setGroups(const std::vector<std::string>& ids) {
    if (ids == ids_) return;
    ids_ = ids;
    order_->clear();
    for (std::size_t g = 0; g < ids.size(); ++g) {
        auto* item = new QListWidgetItem(qs(ids[g]), order_);
        item->setData(Qt::UserRole, static_cast<int>(g));
    }
}

void MoreDetailsView::showDetails(const MoreDetails* more, bool waiting, bool stale) {
    descriptives_->setDetails(more);
    descriptives_->setStale(stale);
    for (QWidget* w : std::initializer_list<QWidget*>{testBox_, order_, result_, exactP_, effect_})
        w->setEnabled(more != nullptr && !stale);
    compute_->setVisible(more != nullptr && waiting);
    compute_->setEnabled(!stale);
    if (more == nullptr) {
        for (QLabel* l : {result_, exactP_, effect_}) l->setText(QStringLiteral("-----"));
        return;
    }
    if (!more->test().value) {
        result_->setText(qs(more->test().error));
    } else {
        const TestReport& t = *more->test().value;
        result_->setText(testResultText(t, sep_) + QStringLiteral("\n") + qs(t.why));
    }
    if (more->exactP().value) {
        const PermutationP& e = *more->exactP().value;
        if (e.method == PermutationMethod::Exact)
            exactP_->setText(tr("%1, exact over %2 arrangements")
                                 .arg(short4(e.p, sep_), countText(e.permutations, sep_)));
        else
            exactP_->setText(tr("%1, Monte Carlo over %2 permutations, 99% interval %3 to %4")
                                 .arg(short4(e.p, sep_), countText(e.permutations, sep_),
                                      short4(e.lower, sep_), short4(e.upper, sep_)));
    } else {
        exactP_->setText(more->exactP().asked ? qs(more->exactP().error)
                                              : tr("press Compute (a large table)"));
    }
    if (more->effectSizes()) {
        QString w = number(more->kendallW(), 3, sep_);
        if (more->kendallW())
            w += QStringLiteral(" (") + wordsOf(*more->kendallW()) + QStringLiteral(")");
        if (more->kendallWInterval().value)
            w += tr(", 95% bootstrap interval %1 to %2 (%3 resamples)")
                     .arg(number(more->kendallWInterval().value->lower, 3, sep_),
                          number(more->kendallWInterval().value->upper, 3, sep_))
                     .arg(more->kendallWInterval().value->resamples);
        else if (!more->kendallWInterval().error.empty())
            w = qs(more->kendallWInterval().error);
        effect_->setText(w);
    } else {
        effect_->setText(tr("press Compute (a large table)"));
    }
    for (int c = 0; c < DescriptivesModel::ColumnCount; ++c)
        descriptivesView_->resizeColumnToContents(c);
}

}  // namespace rankora
