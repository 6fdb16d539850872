// The window's editing of the input table: the Edit menu with undo and redo
// (Ctrl+Z, Ctrl+Shift+Z, Ctrl+Y) over the table's undo history, clearing the
// selected cells (Delete, Backspace), identifiers that can be edited, the
// question before a typed or pasted table is discarded, and the paste of a
// whole table in the shape the user says.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QUndoStack>

#include "analysis/tableshape.h"
#include "app/gridmodel.h"
#include "app/gridtableview.h"
#include "app/inputundo.h"
#include "app/mainform.h"
#include "app/newtabledialog.h"
#include "app/statusfeedback.h"
#include "app/tablepages.h"
#include "app/tableshapechoice.h"
#include "app/tabtext.h"

namespace rankora {

void Tmainform::createEditing() {
    GridModel* inputModel = inputPage_->gridModel();
    GridTableView* inputgrid = inputPage_->grid();
    undo_ = new InputUndo(
        model_,
        [this, inputModel](bool resized, const std::vector<std::pair<int, int>>& cells) {
            if (resized) {
                showModel(InputTable);
                return;
            }
            for (const auto& [col, row] : cells) inputModel->cellChanged(row, col);
            showCurrency();
        },
        this);
    inputModel->setIdentifiersEditable(true);
    connect(inputModel, &GridModel::cellTextEdited, this,
            [this](int row, int col, const QString& before, const QString& after) {
                undo_->recordEdit(col, row, before.toStdString(), after.toStdString());
            });
    connect(inputgrid, &GridTableView::pasteRequested, this, [this](const QModelIndex& at) {
        const int row = at.isValid() ? at.row() : 0;
        const int col = at.isValid() ? at.column() : 0;
        const QString text = QApplication::clipboard()->text();
        const bool whole = row == 0 && col == 0;
        runCommand([&] { return pasteIntoInput(text, row, col); }, whole ? AllTables : InputTable,
                   tr("Paste"));
    });
    connect(inputgrid, &GridTableView::clearRequested, this, &Tmainform::clearSelectedInput);

    auto* edit = new QMenu(tr("&Edit"), this);
    edit->setObjectName(QStringLiteral("Edit1"));
    menuBar()->insertMenu(findChild<QAction*>(QStringLiteral("Calculate1")), edit);
    QUndoStack* stack = undo_->stack();
    QAction* undo = edit->addAction(tr("&Undo"));
    undo->setObjectName(QStringLiteral("Undo1"));
    undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    QAction* redo = edit->addAction(tr("&Redo"));
    redo->setObjectName(QStringLiteral("Redo1"));
    redo->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    for (QAction* action : {undo, redo}) {
        action->setEnabled(false);
        action->setProperty("fieldKeysFirst", true);
        const bool isUndo = action == undo;
        connect(stack, isUndo ? &QUndoStack::canUndoChanged : &QUndoStack::canRedoChanged, action,
                &QAction::setEnabled);
        connect(action, &QAction::triggered, this, [inputgrid, stack, isUndo] {
            // A cell edit still open is ended first, so it is undone as a whole.
            inputgrid->commitPendingEdit();
            isUndo ? stack->undo() : stack->redo();
        });
    }
    QAction* clear = edit->addAction(tr("&Clear cells"));
    clear->setObjectName(QStringLiteral("ClearCells1"));
    connect(clear, &QAction::triggered, this, &Tmainform::clearSelectedInput);
}

void Tmainform::clearSelectedInput() {
    const GridTableView* grid = inputPage_->grid();
    std::vector<std::pair<int, int>> cells;
    for (const QModelIndex& index : grid->selectionModel()->selectedIndexes())
        cells.emplace_back(index.column(), index.row());
    if (cells.empty() && grid->currentIndex().isValid())
        cells.emplace_back(grid->currentIndex().column(), grid->currentIndex().row());
    undo_->clearCells(cells);
}

bool Tmainform::mayDiscardInput() {
    if (!undo_->hasUnsavedChanges()) return true;
    QMessageBox ask(QMessageBox::Question, windowTitle(),
                    tr("The table you typed or pasted has not been saved. Discard it?"),
                    QMessageBox::Discard | QMessageBox::Cancel, this);
    ask.setObjectName(QStringLiteral("discardQuestion"));
    ask.setDefaultButton(QMessageBox::Cancel);
    return ask.exec() == QMessageBox::Discard;
}

CommandOutcome Tmainform::pasteIntoInput(const QString& text, int row, int col) {
    const TextBlock block = parseTabText(text);
    if (block.empty()) throw Error(tr("The clipboard holds no text to paste.").toStdString());
    InputUndo::Snapshot before = undo_->snapshot();
    if (row == 0 && col == 0) {
        // A whole table with its identifiers, as a read of it would take it,
        // in the shape the user says (below).
        const std::optional<std::string> dropped = pasteWholeTable(block);
        if (!dropped) return CommandOutcome::Unchanged;
        undo_->recordChange(tr("paste"), std::move(before));
        showStatus(readSummary(model_, tr("the clipboard")) + shapeSummary(*dropped));
        return CommandOutcome::Changed;
    }
    if (row < 1 || col < 1)
        throw Error(tr("Paste at a data cell to fill data cells, or at the top-left cell to take a "
                       "whole table with its identifiers.")
                        .toStdString());
    model_.pasteData(block, col, row, NewTableDialog::kMaxCells);
    undo_->recordChange(tr("paste"), std::move(before));
    return CommandOutcome::Changed;
}

std::optional<std::string> Tmainform::pasteWholeTable(
    const std::vector<std::vector<std::string>>& block) {
    std::size_t width = 0;
    for (const auto& line : block) width = std::max(width, line.size());
    // Too small for any table: refused as the model refuses it, before asking.
    if (block.size() < 2 || width < 2) model_.loadTable(block, std::nullopt);
    const std::string& missing = model_.missingText();
    PasteShapeDialog ask(QString::fromStdString(missing), this);
    if (ask.exec() != QDialog::Accepted) return std::nullopt;
    const TableShape shape = ask.shape();
    TextTable::Builder builder;
    for (const auto& line : block)
        for (std::size_t c = 0; c < width; ++c)
            builder.field(c < line.size() ? std::string_view(line[c]) : std::string_view(),
                          c + 1 == width);
    ShapeReport report;
    TextTable table = shapeTable(builder.finish(), shape, report);
    // Empty cells get the missing-values text when there is one, unless
    // they are kept for the analysis of the incomplete blocks.
    const bool keep = ask.analyseIncomplete();
    model_.loadTable(std::move(table),
                     missing.empty() || keep ? std::nullopt : std::optional(missing),
                     report.droppedBlocks);
    model_.setIncompleteBlocks(keep);
    storeShapeChoice(shape.groups, shape.dropIncomplete);
    inputPage_->showShape(shape);
    return report.message();
}

}  // namespace rankora
