#include "app/inputundo.h"

#include <QCoreApplication>
#include <QUndoCommand>
#include <QUndoStack>
#include <utility>

#include "analysis/model.h"

namespace rankora {

namespace {

// The texts of the free functions below, for the translations.
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(rankora::InputUndo)
};

}  // namespace

// Texts of some cells, before and after. The change is made when the command
// is recorded; the first redo (from QUndoStack::push) does nothing.
class CellsCommand : public QUndoCommand {
  public:
    CellsCommand(InputUndo& owner, const QString& text, std::vector<std::pair<int, int>> cells,
                 std::vector<std::string> before, std::vector<std::string> after)
        : QUndoCommand(text),
          owner_(owner),
          cells_(std::move(cells)),
          before_(std::move(before)),
          after_(std::move(after)) {}

    void undo() override { owner_.setCells(cells_, before_); }
    void redo() override {
        if (std::exchange(first_, false)) return;
        owner_.setCells(cells_, after_);
    }

  private:
    InputUndo& owner_;
    std::vector<std::pair<int, int>> cells_;
    std::vector<std::string> before_;
    std::vector<std::string> after_;
    bool first_ = true;
};

// The whole table before and after a change that may resize it.
class TableCommand : public QUndoCommand {
  public:
    TableCommand(InputUndo& owner, const QString& text, InputUndo::Snapshot before,
                 InputUndo::Snapshot after)
        : QUndoCommand(text), owner_(owner), before_(std::move(before)), after_(std::move(after)) {}

    void undo() override { owner_.restore(before_); }
    void redo() override {
        if (std::exchange(first_, false)) return;
        owner_.restore(after_);
    }

  private:
    InputUndo& owner_;
    InputUndo::Snapshot before_;
    InputUndo::Snapshot after_;
    bool first_ = true;
};

InputUndo::InputUndo(AnalysisModel& model, Changed changed, QObject* parent)
    : QObject(parent), model_(model), changed_(std::move(changed)), stack_(new QUndoStack(this)) {
    stack_->setObjectName(QStringLiteral("inputUndoStack"));
}

InputUndo::Snapshot InputUndo::snapshot() const {
    return Snapshot{model_.inputTable(), model_.blockCount(), model_.groupCount()};
}

void InputUndo::recordEdit(int col, int row, const std::string& before, const std::string& after) {
    stack_->push(new CellsCommand(*this, Texts::tr("edit"), {{col, row}}, {before}, {after}));
}

void InputUndo::recordChange(const QString& what, Snapshot before) {
    stack_->push(new TableCommand(*this, what, std::move(before), snapshot()));
}

std::vector<std::pair<int, int>> InputUndo::clearCells(
    const std::vector<std::pair<int, int>>& cells) {
    std::vector<std::pair<int, int>> cleared;
    std::vector<std::string> before;
    TextTable& table = model_.inputTable();
    for (const auto& [col, row] : cells) {
        if (col < table.fixedCols() || row < table.fixedRows() || col >= table.colCount() ||
            row >= table.rowCount() || table.at(col, row).empty())
            continue;
        cleared.emplace_back(col, row);
        before.emplace_back(table.at(col, row));
    }
    if (cleared.empty()) return cleared;
    std::vector<std::string> after(cleared.size());
    setCells(cleared, after);
    stack_->push(
        new CellsCommand(*this, Texts::tr("clear"), cleared, std::move(before), std::move(after)));
    return cleared;
}

void InputUndo::setCells(const std::vector<std::pair<int, int>>& cells,
                         const std::vector<std::string>& texts) {
    TextTable& table = model_.inputTable();
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const auto [col, row] = cells[i];
        if (col < table.colCount() && row < table.rowCount()) table.setCell(col, row, texts[i]);
    }
    model_.markInputChanged();
    changed_(false, cells);
}

void InputUndo::restore(const Snapshot& snapshot) {
    model_.inputTable() = snapshot.table;
    if (snapshot.blocks != model_.blockCount() || snapshot.groups != model_.groupCount())
        model_.setCounts(snapshot.blocks, snapshot.groups);
    model_.markInputChanged();
    changed_(true, {});
}

void InputUndo::reset() {
    stack_->clear();
    stack_->setClean();
}

void InputUndo::markSaved() {
    stack_->setClean();
}

bool InputUndo::hasUnsavedChanges() const {
    return !stack_->isClean();
}

}  // namespace rankora
