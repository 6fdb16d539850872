#include "app/gridmodel.h"

#include <string_view>

namespace rankora {

namespace {

// A text that reads as a number in either notation: an optional sign,
// digits with one '.' or ',', and an optional exponent. Blanks around it
// are allowed, as the conversion allows them.
bool looksNumeric(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    bool digits = false, separator = false;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9') {
            digits = true;
        } else if ((c == '.' || c == ',') && !separator) {
            separator = true;
        } else {
            break;
        }
    }
    if (!digits) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
        const std::size_t start = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        if (i == start) return false;
    }
    return i == s.size();
}

}  // namespace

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
        case Qt::TextAlignmentRole: {
            const bool number = !isHeading(index.row(), index.column()) &&
                                looksNumeric(view_.cell(index.column(), index.row()));
            return QVariant::fromValue(Qt::AlignVCenter |
                                       (number ? Qt::AlignRight : Qt::AlignLeft));
        }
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
    const std::string before(editable_->at(index.column(), index.row()));
    if (before == text) return true;
    editable_->setCell(index.column(), index.row(), text);
    emit dataChanged(index, index);
    emit cellTextEdited(index.row(), index.column(), QString::fromStdString(before),
                        value.toString());
    emit cellEdited(index.row(), index.column());
    return true;
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || !holds(index.row(), index.column())) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (editable_ != nullptr) {
        const bool heading = isHeading(index.row(), index.column());
        const bool identifier = heading && identifiersEditable_ &&
                                (index.row() < fixedRows_) != (index.column() < fixedCols_);
        if (!heading || identifier) f |= Qt::ItemIsEditable;
    }
    return f;
}

void GridModel::cellChanged(int row, int col) {
    if (!holds(row, col)) return;
    const QModelIndex at = index(row, col);
    emit dataChanged(at, at);
}

}  // namespace rankora
