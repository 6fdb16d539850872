#include "app/outputpage.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "analysis/emptycells.h"
#include "app/gridmodel.h"
#include "app/gridtableview.h"
#include "app/infowidgets.h"
#include "app/resultnotes.h"
#include "app/tablecopy.h"

namespace rankora {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

QLabel* fieldLabel(const QString& name) {
    auto* label = new QLabel;
    label->setObjectName(name);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

}  // namespace

OutputPage::OutputPage(const GridView& comparison, QWidget* parent)
    : QWidget(parent),
      staleNote_(outOfDateNote(QStringLiteral("outputStaleNote"))),
      emptyCellsNote_(new QLabel) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(staleNote_);
    // What was done about empty cells before the ranking, when anything was.
    emptyCellsNote_->setObjectName(QStringLiteral("emptyCellsNote"));
    emptyCellsNote_->setContentsMargins(16, 6, 16, 0);
    emptyCellsNote_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    emptyCellsNote_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    emptyCellsNote_->hide();
    layout->addWidget(emptyCellsNote_);
    layout->addWidget(createOverallPanel());
    layout->addWidget(createComparisonPanel());

    grid_ = new GridTableView;
    grid_->setObjectName(QStringLiteral("multigrid"));
    layout->addWidget(grid_, 1);
    // Made after the view: the view goes first when the page is taken down.
    model_ = new GridModel(comparison, this);
    grid_->setGridModel(model_);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setTabKeyNavigation(false);
    addCopyAsTable(grid_);
}

// Panel4: the overall test and the order of the comparison table.
QWidget* OutputPage::createOverallPanel() {
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("Panel4"));
    auto* overall = new QGridLayout;
    overall->setHorizontalSpacing(12);
    overall->addWidget(boldLabel(tr("over-all test:")), 0, 0, 1, 2);
    t2value_ = fieldLabel(QStringLiteral("t2value"));
    dfnr1_ = fieldLabel(QStringLiteral("dfnr1"));
    dfnr2_ = fieldLabel(QStringLiteral("dfnr2"));
    probfield_ = fieldLabel(QStringLiteral("probfield"));
    const std::pair<QString, QLabel*> fields[] = {{tr("test statistic:"), t2value_},
                                                  {tr("df1:"), dfnr1_},
                                                  {tr("df2:"), dfnr2_},
                                                  {tr("p:"), probfield_}};
    int row = 1;
    for (const auto& [caption, field] : fields) {
        overall->addWidget(new QLabel(caption), row, 0);
        overall->addWidget(field, row, 1);
        ++row;
    }
    overall->setColumnMinimumWidth(1, 180);

    auto* group = new QGroupBox(tr(" Sort multiple comparison grid: "));
    group->setObjectName(QStringLiteral("SortMultipleRG"));
    auto* keep = new QRadioButton(tr("keep input order"));
    keep->setObjectName(QStringLiteral("keepInputOrder"));
    auto* sort = new QRadioButton(tr("sort by mean rank"));
    sort->setObjectName(QStringLiteral("sortByMeanRank"));
    keep->setChecked(true);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(keep);
    groupLayout->addWidget(sort);
    sortMultipleRG_ = new QButtonGroup(this);
    sortMultipleRG_->addButton(keep, 0);
    sortMultipleRG_->addButton(sort, 1);
    connect(sortMultipleRG_, &QButtonGroup::idToggled, this, [this](int item, bool checked) {
        if (checked) emit orderChosen(item);
    });

    auto* panelLayout = new QHBoxLayout(panel);
    panelLayout->setContentsMargins(16, 8, 16, 8);
    panelLayout->addLayout(overall);
    panelLayout->addSpacing(40);
    panelLayout->addWidget(group, 0, Qt::AlignTop);
    panelLayout->addStretch();
    return panel;
}

// Panel5: the heading of the comparison and the critical difference.
QWidget* OutputPage::createComparisonPanel() {
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("Panel5"));
    mulcomplabel_ = boldLabel({});
    mulcomplabel_->setObjectName(QStringLiteral("mulcomplabel"));
    critdifflabel_ = fieldLabel(QStringLiteral("critdifflabel"));
    auto* panelLayout = new QHBoxLayout(panel);
    panelLayout->setContentsMargins(16, 4, 16, 4);
    panelLayout->addWidget(mulcomplabel_);
    panelLayout->addSpacing(40);
    panelLayout->addWidget(new QLabel(tr("critical difference:")));
    panelLayout->addWidget(critdifflabel_);
    panelLayout->addStretch();
    return panel;
}

void OutputPage::showModel(const AnalysisModel& model, bool table) {
    if (table) {
        model_->reset();
        grid_->fitColumns();
    }
    t2value_->setText(qs(model.statisticText()));
    dfnr1_->setText(qs(model.df1Text()));
    dfnr2_->setText(qs(model.df2Text()));
    probfield_->setText(qs(model.pText()));
    critdifflabel_->setText(qs(model.criticalDifferenceText()));
    mulcomplabel_->setText(qs(model.comparisonHeading()));
    grid_->setVisible(model.comparisonShown());
    QString emptyCells =
        model.results() ? qs(emptyCellsSentence(model.results()->emptyCells)) : QString();
    // An analysis of incomplete blocks says which test took them, and where
    // the rest is.
    if (model.results() && model.results()->incomplete)
        emptyCells = qs(keptCellsSentence(*model.results()->incomplete)) +
                     tr(" The details page says why, with the test's details.");
    emptyCellsNote_->setText(emptyCells);
    emptyCellsNote_->setVisible(!emptyCells.isEmpty());
    if (QAbstractButton* item =
            sortMultipleRG_->button(model.comparisonOrder() == ComparisonOrder::MeanRank ? 1 : 0);
        item != nullptr && !item->isChecked()) {
        const QSignalBlocker blocker(sortMultipleRG_);
        item->setChecked(true);
    }
}

ComparisonOrder OutputPage::order() const {
    return sortMultipleRG_->checkedId() == 1 ? ComparisonOrder::MeanRank : ComparisonOrder::Input;
}

void OutputPage::setStale(bool stale, const QString& why) {
    if (staleNote_->text() != why) staleNote_->setText(why);
    staleNote_->setVisible(stale);
    model_->setStale(stale);
    for (QLabel* field : {t2value_, dfnr1_, dfnr2_, probfield_, critdifflabel_, mulcomplabel_})
        field->setEnabled(!stale);
}

}  // namespace rankora
