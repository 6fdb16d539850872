#pragma once

#include <QString>
#include <optional>

class QAbstractItemModel;
class QMimeData;
class QTableView;

// "Copy as table" on the window's results tables: the whole table, its heads
// included, on the clipboard as HTML (a <table>, which a word processor
// pastes as a table) and as tab-separated text (which a spreadsheet pastes
// into cells), from the keyboard (Ctrl+Shift+C) and the table's context menu.
namespace rankora {

// Tables above this many cells are not copied: a million cells make a
// clipboard of some hundred megabytes.
inline constexpr long long kMaxCopiedCells = 1'000'000;

// Gives the view the action (object name "copyAsTable") and a context menu
// with it, beside Copy where the view copies its selection itself (a grid).
void addCopyAsTable(QTableView* view);

// The model's table as the clipboard gets it: the cells of a grid model
// with its fixed rows and columns as heads, those of another model under its
// horizontal headers. None above kMaxCopiedCells cells.
std::optional<QMimeData*> tableMimeData(const QAbstractItemModel& model);

// Copies the view's table; false (and nothing copied) when it is too large.
bool copyAsTable(const QTableView& view);

}  // namespace rankora
