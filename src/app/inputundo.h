#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "analysis/texttable.h"

class QUndoStack;

namespace rankora {

class AnalysisModel;

// The undo history of the input table: cell edits, pastes into the data and
// clears of selected cells, each one step of a QUndoStack. Every step, done
// or undone, puts the results out of date. A read, a new table or a paste of
// a whole table starts a new history (reset()).
//
// The stack's clean state marks a table that is kept somewhere: read from a
// workbook, new and empty, or saved with a report. hasUnsavedChanges() tells
// whether the user typed or pasted into it since.
class InputUndo : public QObject {
  public:
    // `changed` is run after every undo and redo: `resized` when the table's
    // size may have changed (the views take up a new size), otherwise for
    // the cells in `cells` (column, row).
    using Changed =
        std::function<void(bool resized, const std::vector<std::pair<int, int>>& cells)>;
    InputUndo(AnalysisModel& model, Changed changed, QObject* parent = nullptr);

    QUndoStack* stack() const { return stack_; }

    // The whole table with its counts, as a paste may change them.
    struct Snapshot {
        TextTable table{1, 1, 0, 0};
        std::int32_t blocks = 0;
        std::int32_t groups = 0;
    };
    Snapshot snapshot() const;

    // Records an edit the view has made already.
    void recordEdit(int col, int row, const std::string& before, const std::string& after);
    // Records a change made between `before` and now (a paste).
    void recordChange(const QString& what, Snapshot before);
    // Empties the given data cells and records it; cells already empty are
    // left out. Returns the cells it emptied.
    std::vector<std::pair<int, int>> clearCells(const std::vector<std::pair<int, int>>& cells);

    // A new history: the table as it is now is kept somewhere.
    void reset();
    // The table as it is now was saved.
    void markSaved();
    bool hasUnsavedChanges() const;

  private:
    friend class CellsCommand;
    friend class TableCommand;
    void restore(const Snapshot& snapshot);
    void setCells(const std::vector<std::pair<int, int>>& cells,
                  const std::vector<std::string>& texts);

    AnalysisModel& model_;
    Changed changed_;
    QUndoStack* stack_;
};

}  // namespace rankora
