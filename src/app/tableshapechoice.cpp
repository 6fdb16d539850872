#include "app/tableshapechoice.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/settings.h"

namespace rankora {

GroupsIn storedGroupsIn() {
    return Settings().text(settingKey::kTableGroups) == QStringLiteral("columns")
               ? GroupsIn::Columns
               : GroupsIn::Rows;
}

bool storedDropIncomplete() {
    return Settings().text(settingKey::kTableEmptyCells) == QStringLiteral("drop");
}

void storeShapeChoice(GroupsIn groups, bool dropIncomplete) {
    Settings().write(
        {{settingKey::kTableGroups,
          groups == GroupsIn::Columns ? QStringLiteral("columns") : QStringLiteral("rows")},
         {settingKey::kTableEmptyCells,
          dropIncomplete ? QStringLiteral("drop") : QStringLiteral("replace")}});
}

QString groupsInUseText(const TableShape& shape) {
    if (shape.longColumns) return QStringLiteral("groups compared: rows (from a long table)");
    return shape.groups == GroupsIn::Columns ? QStringLiteral("groups compared: columns")
                                             : QStringLiteral("groups compared: rows");
}

QString emptyCellsQuestion(const EmptyCells& found) {
    const bool oneCell = found.cells == 1;
    return QStringLiteral("%1 %2 of the range %3 empty (in %4 %5).")
        .arg(found.cells)
        .arg(oneCell ? QStringLiteral("cell") : QStringLiteral("cells"),
             oneCell ? QStringLiteral("is") : QStringLiteral("are"))
        .arg(found.blocks)
        .arg(found.blocks == 1 ? QStringLiteral("block") : QStringLiteral("blocks"));
}

QString replaceAnswer(const EmptyCells& found, const QString& substitute) {
    const bool one = found.cells == 1;
    QString how;
    switch (found.substituteRank) {
        case SubstituteRank::Lowest:
            how = one                 ? QStringLiteral("it ranks lowest in its block")
                  : found.blocks == 1 ? QStringLiteral("they rank lowest in their block")
                                      : QStringLiteral("they rank lowest in their blocks");
            break;
        case SubstituteRank::AmongTheValues:
            how = one ? QStringLiteral("it ranks as that number among the values")
                      : QStringLiteral("they rank as that number among the values");
            break;
        case SubstituteRank::NotANumber:
            how = QStringLiteral("not a number: calculate will stop there");
            break;
    }
    return QStringLiteral("Replace %1 with %2 (%3)")
        .arg(one ? QStringLiteral("it") : QStringLiteral("them"), substitute, how);
}

QString dropAnswer(const EmptyCells& found) {
    if (found.blocks == 1) return QStringLiteral("Drop that block");
    return QStringLiteral("Drop those %1 blocks").arg(found.blocks);
}

EmptyCellChoice askAboutEmptyCells(QWidget* parent, const EmptyCells& found,
                                   const QString& substitute) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Empty cells"), emptyCellsQuestion(found),
                    QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("emptyCellsQuestion"));
    QPushButton* replace = box.addButton(replaceAnswer(found, substitute), QMessageBox::AcceptRole);
    replace->setObjectName(QStringLiteral("replaceEmptyCells"));
    QPushButton* drop = box.addButton(dropAnswer(found), QMessageBox::AcceptRole);
    drop->setObjectName(QStringLiteral("dropEmptyCellBlocks"));
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(replace);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == replace) return EmptyCellChoice::Replace;
    if (box.clickedButton() == drop) return EmptyCellChoice::DropBlocks;
    return EmptyCellChoice::Cancel;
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
