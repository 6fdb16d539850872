#include "app/tableshapechoice.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/settings.h"

namespace rankora {

namespace {

// The texts of the free functions below, for the translations.
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(rankora::TableShapeChoice)
};

}  // namespace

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
    if (shape.longColumns) return Texts::tr("groups compared: rows (from a long table)");
    return shape.groups == GroupsIn::Columns ? Texts::tr("groups compared: columns")
                                             : Texts::tr("groups compared: rows");
}

QString emptyCellsQuestion(const EmptyCells& found) {
    // Whole sentences, so that a translation can word each its own way.
    const bool oneCell = found.cells == 1;
    const bool oneBlock = found.blocks == 1;
    const QString text =
        oneCell ? (oneBlock ? Texts::tr("%1 cell of the range is empty (in %2 block).")
                            : Texts::tr("%1 cell of the range is empty (in %2 blocks)."))
                : (oneBlock ? Texts::tr("%1 cells of the range are empty (in %2 block).")
                            : Texts::tr("%1 cells of the range are empty (in %2 blocks)."));
    return text.arg(found.cells).arg(found.blocks);
}

QString replaceAnswer(const EmptyCells& found, const QString& substitute) {
    const bool one = found.cells == 1;
    QString how;
    switch (found.substituteRank) {
        case SubstituteRank::Lowest:
            how = one                 ? Texts::tr("it ranks lowest in its block")
                  : found.blocks == 1 ? Texts::tr("they rank lowest in their block")
                                      : Texts::tr("they rank lowest in their blocks");
            break;
        case SubstituteRank::AmongTheValues:
            how = one ? Texts::tr("it ranks as that number among the values")
                      : Texts::tr("they rank as that number among the values");
            break;
        case SubstituteRank::NotANumber:
            how = Texts::tr("not a number: calculate will stop there");
            break;
    }
    return (one ? Texts::tr("Replace it with %1 (%2)") : Texts::tr("Replace them with %1 (%2)"))
        .arg(substitute, how);
}

QString dropAnswer(const EmptyCells& found) {
    if (found.blocks == 1) return Texts::tr("Drop that block");
    return Texts::tr("Drop those %1 blocks").arg(found.blocks);
}

QString analyseIncompleteAnswer() {
    return Texts::tr("Keep them empty and analyse the incomplete blocks");
}

EmptyCellChoice askAboutEmptyCells(QWidget* parent, const EmptyCells& found,
                                   const QString& substitute) {
    QMessageBox box(QMessageBox::Question, Texts::tr("Empty cells"), emptyCellsQuestion(found),
                    QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("emptyCellsQuestion"));
    QPushButton* replace = box.addButton(replaceAnswer(found, substitute), QMessageBox::AcceptRole);
    replace->setObjectName(QStringLiteral("replaceEmptyCells"));
    QPushButton* drop = box.addButton(dropAnswer(found), QMessageBox::AcceptRole);
    drop->setObjectName(QStringLiteral("dropEmptyCellBlocks"));
    QPushButton* analyse = box.addButton(analyseIncompleteAnswer(), QMessageBox::AcceptRole);
    analyse->setObjectName(QStringLiteral("analyseIncompleteBlocks"));
    analyse->setToolTip(
        Texts::tr("Rank each block over the values it has and test with Durbin's test where the "
                  "blocks form a balanced incomplete design, else with the Skillings\u2013Mack "
                  "test. The report block is made for complete tables: a save writes the "
                  "details instead."));
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(replace);
    box.setEscapeButton(cancel);
    // The answers are sentences: one under the other, each read whole (side
    // by side they are cut where the box meets its width limit).
    if (auto* buttons = box.findChild<QDialogButtonBox*>()) buttons->setOrientation(Qt::Vertical);
    box.exec();
    if (box.clickedButton() == replace) return EmptyCellChoice::Replace;
    if (box.clickedButton() == drop) return EmptyCellChoice::DropBlocks;
    if (box.clickedButton() == analyse) return EmptyCellChoice::AnalyseIncomplete;
    return EmptyCellChoice::Cancel;
}

PasteShapeDialog::PasteShapeDialog(const QString& substitute, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("pasteShapeDialog"));
    setWindowTitle(tr("Paste a table"));
    rows_ = new QRadioButton(tr("rows"));
    rows_->setObjectName(QStringLiteral("pasteGroupsInRows"));
    columns_ = new QRadioButton(tr("columns"));
    columns_->setObjectName(QStringLiteral("pasteGroupsInColumns"));
    auto* groups = new QButtonGroup(this);
    groups->addButton(rows_);
    groups->addButton(columns_);
    (storedGroupsIn() == GroupsIn::Columns ? columns_ : rows_)->setChecked(true);

    replace_ = new QRadioButton(substitute.isEmpty() ? tr("keep them empty")
                                                     : tr("replace with %1").arg(substitute));
    replace_->setObjectName(QStringLiteral("pasteReplaceEmpty"));
    drop_ = new QRadioButton(tr("drop their blocks"));
    drop_->setObjectName(QStringLiteral("pasteDropIncomplete"));
    analyse_ = new QRadioButton(tr("analyse the incomplete blocks"));
    analyse_->setObjectName(QStringLiteral("pasteAnalyseIncomplete"));
    auto* empty = new QButtonGroup(this);
    empty->addButton(replace_);
    empty->addButton(drop_);
    empty->addButton(analyse_);
    (storedDropIncomplete() ? drop_ : replace_)->setChecked(true);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(tr("groups compared:")), 0, 0);
    grid->addWidget(rows_, 0, 1);
    grid->addWidget(columns_, 0, 2);
    grid->addWidget(new QLabel(tr("empty cells:")), 1, 0);
    grid->addWidget(replace_, 1, 1);
    grid->addWidget(drop_, 1, 2);
    grid->addWidget(analyse_, 1, 3);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);
}

bool PasteShapeDialog::analyseIncomplete() const {
    return analyse_->isChecked();
}

TableShape PasteShapeDialog::shape() const {
    TableShape shape;
    shape.groups = columns_->isChecked() ? GroupsIn::Columns : GroupsIn::Rows;
    shape.dropIncomplete = drop_->isChecked();
    return shape;
}

}  // namespace rankora
