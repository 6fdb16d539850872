#include "app/tablepages.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/gridmodel.h"
#include "app/gridtableview.h"
#include "app/resultnotes.h"
#include "app/tablecopy.h"
#include "app/tableshapechoice.h"

namespace rankora {

namespace {

QVBoxLayout* pageLayout(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

}  // namespace

// The view is made before its model, so that it goes first when the page is
// taken down: an editor still open commits into a model that is still there.
InputPage::InputPage(TextTable& table, QWidget* parent)
    : QWidget(parent),
      groupsInUse_(new QLabel(groupsInUseText({}), this)),
      grid_(new GridTableView(this)),
      model_(new GridModel(table, this)) {
    groupsInUse_->setObjectName(QStringLiteral("groupsInUse"));
    groupsInUse_->setContentsMargins(8, 3, 8, 3);
    grid_->setObjectName(QStringLiteral("inputgrid"));
    grid_->setGridModel(model_);
    QVBoxLayout* layout = pageLayout(this);
    layout->addWidget(groupsInUse_);
    layout->addWidget(grid_, 1);
}

void InputPage::showTable() {
    model_->reset();
    grid_->fitColumns();
}

void InputPage::showShape(const TableShape& shape) {
    groupsInUse_->setText(groupsInUseText(shape));
}

RankPage::RankPage(const GridView& ranks, QWidget* parent)
    : QWidget(parent),
      staleNote_(outOfDateNote(QStringLiteral("rankStaleNote"))),
      grid_(new GridTableView(this)),
      model_(new GridModel(ranks, this)) {
    grid_->setObjectName(QStringLiteral("rankgrid"));
    grid_->setGridModel(model_);
    addCopyAsTable(grid_);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setTabKeyNavigation(false);  // Tab moves on to the next control
    QVBoxLayout* layout = pageLayout(this);
    layout->addWidget(staleNote_);
    layout->addWidget(grid_, 1);
}

void RankPage::showTable() {
    model_->reset();
    grid_->fitColumns();
}

void RankPage::setStale(bool stale, const QString& why) {
    if (staleNote_->text() != why) staleNote_->setText(why);
    staleNote_->setVisible(stale);
    model_->setStale(stale);
}

}  // namespace rankora
