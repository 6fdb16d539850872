#include "app/tablecopy.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeySequence>
#include <QMessageBox>
#include <QMimeData>
#include <QTableView>
#include <string>
#include <vector>

#include "app/gridmodel.h"
#include "app/gridtableview.h"
#include "app/tabtext.h"
#include "export/writers.h"

namespace rankora {

std::optional<QMimeData*> tableMimeData(const QAbstractItemModel& model) {
    const int rows = model.rowCount(), columns = model.columnCount();
    const auto* grid = qobject_cast<const GridModel*>(&model);
    const long long cells = static_cast<long long>(rows + (grid ? 0 : 1)) * columns;
    if (cells > kMaxCopiedCells) return std::nullopt;
    std::vector<std::vector<std::string>> table;
    int headRows = 0, headColumns = 0;
    if (grid != nullptr) {
        headRows = grid->fixedRows();
        headColumns = grid->fixedCols();
    } else {
        // A head of two lines ("difference of\nmean ranks") is one cell.
        headRows = 1;
        auto& head = table.emplace_back();
        for (int c = 0; c < columns; ++c)
            head.push_back(model.headerData(c, Qt::Horizontal)
                               .toString()
                               .replace(QLatin1Char('\n'), QLatin1Char(' '))
                               .toStdString());
    }
    for (int r = 0; r < rows; ++r) {
        auto& row = table.emplace_back();
        for (int c = 0; c < columns; ++c)
            row.push_back(model.data(model.index(r, c)).toString().toStdString());
    }
    QString text;
    for (const std::vector<std::string>& row : table) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (c > 0) text += u'\t';
            text += tabTextField(QString::fromStdString(row[c]));
        }
        text += u'\n';
    }
    auto* data = new QMimeData;
    data->setHtml(QString::fromStdString(exports::htmlTable(table, headRows, headColumns)));
    data->setText(text);
    return data;
}

bool copyAsTable(const QTableView& view) {
    if (view.model() == nullptr) return false;
    const std::optional<QMimeData*> data = tableMimeData(*view.model());
    if (!data) return false;
    QApplication::clipboard()->setMimeData(*data);
    return true;
}

void addCopyAsTable(QTableView* view) {
    if (auto* grid = qobject_cast<GridTableView*>(view)) {
        // The selection, as Ctrl+C copies it: the view's own key, which the
        // item only names (after a tab, where a menu shows shortcuts).
        auto* copy =
            new QAction(QObject::tr("Copy") + QLatin1Char('\t') +
                            QKeySequence(QKeySequence::Copy).toString(QKeySequence::NativeText),
                        view);
        copy->setObjectName(QStringLiteral("copySelection"));
        QObject::connect(copy, &QAction::triggered, grid,
                         [grid] { QApplication::clipboard()->setText(grid->selectionText()); });
        view->addAction(copy);
    }
    auto* action = new QAction(QObject::tr("Copy as table"), view);
    action->setObjectName(QStringLiteral("copyAsTable"));
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    action->setToolTip(
        QObject::tr("Copy the whole table, with its heads, as a table for a word "
                    "processor or a spreadsheet"));
    QObject::connect(action, &QAction::triggered, view, [view] {
        if (view->model() == nullptr || copyAsTable(*view)) return;
        QMessageBox::information(
            view, QObject::tr("Copy as table"),
            QObject::tr("This table has more than %L1 cells, too many to copy as a table. "
                        "Export the report, or save the details into a workbook, instead.")
                .arg(kMaxCopiedCells));
    });
    view->addAction(action);
    view->setContextMenuPolicy(Qt::ActionsContextMenu);
}

}  // namespace rankora
