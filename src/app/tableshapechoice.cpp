#include "app/tableshapechoice.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSettings>
#include <QVBoxLayout>

#include "app/versionstore.h"

namespace rankora {

namespace {

constexpr const char* kGroupsKey = "table/groups";
constexpr const char* kEmptyCellsKey = "table/emptyCells";

QSettings settings() {
    return QSettings(QString::fromLatin1(kSettingsOrganization),
                     QString::fromLatin1(kSettingsApplication));
}

}  // namespace

GroupsIn storedGroupsIn() {
    return settings().value(QString::fromLatin1(kGroupsKey)).toString() == QStringLiteral("columns")
               ? GroupsIn::Columns
               : GroupsIn::Rows;
}

bool storedDropIncomplete() {
    return settings().value(QString::fromLatin1(kEmptyCellsKey)).toString() ==
           QStringLiteral("drop");
}

void storeShapeChoice(GroupsIn groups, bool dropIncomplete) {
    QSettings store = settings();
    store.setValue(QString::fromLatin1(kGroupsKey), groups == GroupsIn::Columns
                                                        ? QStringLiteral("columns")
                                                        : QStringLiteral("rows"));
    store.setValue(QString::fromLatin1(kEmptyCellsKey),
                   dropIncomplete ? QStringLiteral("drop") : QStringLiteral("replace"));
    store.sync();
}

QString groupsInUseText(const TableShape& shape) {
    if (shape.longColumns) return QStringLiteral("groups compared: rows (from a long table)");
    return shape.groups == GroupsIn::Columns ? QStringLiteral("groups compared: columns")
                                             : QStringLiteral("groups compared: rows");
}

PasteShapeDialog::PasteShapeDialog(const QString& substitute, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("pasteShapeDialog"));
    setWindowTitle(QStringLiteral("Paste a table"));
    rows_ = new QRadioButton(QStringLiteral("rows"));
    rows_->setObjectName(QStringLiteral("pasteGroupsInRows"));
    columns_ = new QRadioButton(QStringLiteral("columns"));
    columns_->setObjectName(QStringLiteral("pasteGroupsInColumns"));
    auto* groups = new QButtonGroup(this);
    groups->addButton(rows_);
    groups->addButton(columns_);
    (storedGroupsIn() == GroupsIn::Columns ? columns_ : rows_)->setChecked(true);

    replace_ =
        new QRadioButton(substitute.isEmpty() ? QStringLiteral("keep them empty")
                                              : QStringLiteral("replace with %1").arg(substitute));
    replace_->setObjectName(QStringLiteral("pasteReplaceEmpty"));
    drop_ = new QRadioButton(QStringLiteral("drop their blocks"));
    drop_->setObjectName(QStringLiteral("pasteDropIncomplete"));
    auto* empty = new QButtonGroup(this);
    empty->addButton(replace_);
    empty->addButton(drop_);
    (storedDropIncomplete() ? drop_ : replace_)->setChecked(true);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("groups compared:")), 0, 0);
    grid->addWidget(rows_, 0, 1);
    grid->addWidget(columns_, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("empty cells:")), 1, 0);
    grid->addWidget(replace_, 1, 1);
    grid->addWidget(drop_, 1, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);
}

TableShape PasteShapeDialog::shape() const {
    TableShape shape;
    shape.groups = columns_->isChecked() ? GroupsIn::Columns : GroupsIn::Rows;
    shape.dropIncomplete = drop_->isChecked();
    return shape;
}

}  // namespace rankora
