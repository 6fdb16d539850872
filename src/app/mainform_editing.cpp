// The window's editing of the input table: the Edit menu with undo and redo
// (Ctrl+Z, Ctrl+Shift+Z, Ctrl+Y) over the table's undo history, clearing the
// selected cells (Delete, Backspace), identifiers that can be edited, and the
// question before a typed or pasted table is discarded.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QUndoStack>

#include "app/gridmodel.h"
#include "app/gridtableview.h"
#include "app/inputundo.h"
#include "app/mainform.h"

namespace rankora {

void Tmainform::createEditing() {
    undo_ = new InputUndo(
        model_,
        [this](bool resized, const std::vector<std::pair<int, int>>& cells) {
            if (resized) {
                showModel(InputTable);
                return;
            }
            for (const auto& [col, row] : cells) inputModel_->cellChanged(row, col);
            showCurrency();
        },
        this);
    inputModel_->setIdentifiersEditable(true);
    connect(inputModel_, &GridModel::cellTextEdited, this,
            [this](int row, int col, const QString& before, const QString& after) {
                undo_->recordEdit(col, row, before.toStdString(), after.toStdString());
            });
    connect(inputgrid_, &GridTableView::clearRequested, this, &Tmainform::clearSelectedInput);

    auto* edit = new QMenu(QStringLiteral("&Edit"), this);
    edit->setObjectName(QStringLiteral("Edit1"));
    menuBar()->insertMenu(findChild<QAction*>(QStringLiteral("Calculate1")), edit);
    QUndoStack* stack = undo_->stack();
    QAction* undo = edit->addAction(QStringLiteral("&Undo"));
    undo->setObjectName(QStringLiteral("Undo1"));
    undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    QAction* redo = edit->addAction(QStringLiteral("&Redo"));
    redo->setObjectName(QStringLiteral("Redo1"));
    redo->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    for (QAction* action : {undo, redo}) {
        action->setEnabled(false);
        action->setProperty("fieldKeysFirst", true);
        const bool isUndo = action == undo;
        connect(stack, isUndo ? &QUndoStack::canUndoChanged : &QUndoStack::canRedoChanged, action,
                &QAction::setEnabled);
        connect(action, &QAction::triggered, this, [this, stack, isUndo] {
            // A cell edit still open is ended first, so it is undone as a whole.
            inputgrid_->commitPendingEdit();
            isUndo ? stack->undo() : stack->redo();
        });
    }
    QAction* clear = edit->addAction(QStringLiteral("&Clear cells"));
    clear->setObjectName(QStringLiteral("ClearCells1"));
    connect(clear, &QAction::triggered, this, &Tmainform::clearSelectedInput);
}

void Tmainform::clearSelectedInput() {
    std::vector<std::pair<int, int>> cells;
    for (const QModelIndex& index : inputgrid_->selectionModel()->selectedIndexes())
        cells.emplace_back(index.column(), index.row());
    if (cells.empty() && inputgrid_->currentIndex().isValid())
        cells.emplace_back(inputgrid_->currentIndex().column(), inputgrid_->currentIndex().row());
    undo_->clearCells(cells);
}

bool Tmainform::mayDiscardInput() {
    if (!undo_->hasUnsavedChanges()) return true;
    QMessageBox ask(QMessageBox::Question, windowTitle(),
                    QStringLiteral("The table you typed or pasted has not been saved. Discard it?"),
                    QMessageBox::Discard | QMessageBox::Cancel, this);
    ask.setObjectName(QStringLiteral("discardQuestion"));
    ask.setDefaultButton(QMessageBox::Cancel);
    return ask.exec() == QMessageBox::Discard;
}

}  // namespace rankora
