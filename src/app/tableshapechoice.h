#pragma once

#include <QDialog>
#include <QString>

#include "analysis/emptycells.h"
#include "analysis/tableshape.h"
#include "link/commands.h"

class QCheckBox;
class QRadioButton;
class QWidget;

namespace rankora {

// The user's last choices of a table's shape, kept in the settings: where
// the groups compared are (table/groups: "rows" or "columns") and what
// happens to blocks with empty cells (table/emptyCells: "replace" or "drop").
GroupsIn storedGroupsIn();
bool storedDropIncomplete();
void storeShapeChoice(GroupsIn groups, bool dropIncomplete);

// "groups compared: rows", "… columns" or "… rows (from a long table)":
// the line above the input table.
QString groupsInUseText(const TableShape& shape);

// The question a read asks when the table it found has empty data cells:
// "12 cells of the range are empty (in 3 blocks).", answered "Replace them
// with -99 (they rank lowest in their blocks)", "Drop those 3 blocks",
// "Keep them empty and analyse the incomplete blocks" or "Cancel"; Enter
// replaces, Escape cancels. The replace answer says how the
// substitute ranks.
QString emptyCellsQuestion(const EmptyCells& found);
QString replaceAnswer(const EmptyCells& found, const QString& substitute);
QString dropAnswer(const EmptyCells& found);
// "Keep them empty and analyse the incomplete blocks": Durbin's or the
// Skillings–Mack test on the cells there are.
QString analyseIncompleteAnswer();
EmptyCellChoice askAboutEmptyCells(QWidget* parent, const EmptyCells& found,
                                   const QString& substitute);

// Asked once per paste of a whole table: where the groups compared are, and
// whether the empty cells get the missing-values text or their blocks are
// dropped. Starts from the choices kept in the settings.
class PasteShapeDialog : public QDialog {
    Q_OBJECT

  public:
    // `substitute`: the missing-values text the empty cells would get.
    explicit PasteShapeDialog(const QString& substitute, QWidget* parent = nullptr);
    TableShape shape() const;
    // The empty cells are kept and the incomplete blocks analysed as they are.
    bool analyseIncomplete() const;

  private:
    QRadioButton* rows_ = nullptr;
    QRadioButton* columns_ = nullptr;
    QRadioButton* replace_ = nullptr;
    QRadioButton* drop_ = nullptr;
    QRadioButton* analyse_ = nullptr;
};

}  // namespace rankora
