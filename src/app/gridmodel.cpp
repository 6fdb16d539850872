#include "app/gridmodel.h"


namespace rankora {

GridModel::GridModel(const GridView& view, QObject* parent)
    : QAbstractTableModel(parent), view_(view) {
    takeSizes();
}

GridModel::GridModel(TextTable& editable, QObject* parent)
    : QAbstractTableModel(parent), view_(editable), editable_(&editable) {
    takeSizes();
}

void GridModel::takeSizes() {
    rows_ = view_.rowCount();
    cols_ = view_.colCount();
    fixedRows_ = view_.fixedRows();
    fixedCols_ = view_.fixedCols();
}

void GridModel::reset() {
    beginResetModel();
    takeSizes();
    endResetModel();
}

int GridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int GridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : cols_;
}

bool GridModel::holds(int row, int col) const {
    // Both the size the views know and the table's own size, which may have
    // changed since the last reset.
    return row >= 0 && col >= 0 && row < rows_ && col < cols_ && row < view_.rowCount() &&
           col < view_.colCount();
}

QVariant GridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !holds(index.row(), index.column())) return {};
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return QString::fromStdString(view_.cell(index.column(), index.row()));
        case HeadingRole:
            return isHeading(index.row(), index.column());
        case StaleRole:
            return stale_ && !isHeading(index.row(), index.column());
        case MarkedRole:
            return mark_ && !isHeading(index.row(), index.column()) &&
                   mark_(index.column(), index.row());
        default:
            return {};
    }
}

void GridModel::setStale(bool stale) {
    if (stale == stale_) return;
    stale_ = stale;
    if (rows_ > 0 && cols_ > 0)
        emit dataChanged(index(0, 0), index(rows_ - 1, cols_ - 1), {StaleRole});
}

bool GridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable)) return false;
    const std::string text = value.toString().toStdString();
    if (editable_->at(index.column(), index.row()) == text) return true;
    editable_->setCell(index.column(), index.row(), text);
    emit dataChanged(index, index);
    emit cellEdited(index.row(), index.column());
    return true;
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || !holds(index.row(), index.column())) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (editable_ != nullptr && !isHeading(index.row(), index.column())) f |= Qt::ItemIsEditable;
    return f;
}

}  // namespace rankora
