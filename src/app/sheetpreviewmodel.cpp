#include "app/sheetpreviewmodel.h"

#include "link/conversions.h"

namespace rankora {

SheetPreviewModel::SheetPreviewModel(QObject* parent) : QAbstractTableModel(parent) {}

int SheetPreviewModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : preview_.rows();
}

int SheetPreviewModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : preview_.cols();
}

Qt::ItemFlags SheetPreviewModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

QVariant SheetPreviewModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const std::int32_t col = index.column() + 1;
    const std::int32_t row = index.row() + 1;
    switch (role) {
        case Qt::DisplayRole:
            return QString::fromStdString(preview_.text(col, row));
        case Qt::ToolTipRole: {
            // A text cut at its column's edge is read whole over the cell.
            const std::string& text = preview_.text(col, row);
            if (text.empty()) return {};
            return QString::fromStdString(text);
        }
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(
                Qt::Alignment(Qt::AlignVCenter) |
                (preview_.numeric(col, row) ? Qt::AlignRight : Qt::AlignLeft));
        case PartRole:
            return static_cast<int>(partOf(col, row));
        case EdgesRole:
            return edgesOf(col, row);
        default:
            return {};
    }
}

QVariant SheetPreviewModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || section < 0) return {};
    // The sheet's own letters and numbers.
    if (orientation == Qt::Horizontal)
        return section < preview_.cols() ? QString::fromStdString(columnLetters(section + 1))
                                         : QVariant();
    return section < preview_.rows() ? QVariant(section + 1) : QVariant();
}

void SheetPreviewModel::setPreview(SheetPreview preview) {
    beginResetModel();
    preview_ = std::move(preview);
    endResetModel();
}

void SheetPreviewModel::showRead(const std::optional<CellRange>& range, bool longTable) {
    save_.reset();
    read_ = range;
    longTable_ = longTable;
    partsChanged();
}

void SheetPreviewModel::showSave(const std::optional<SaveCover>& cover) {
    read_.reset();
    save_ = cover;
    partsChanged();
}

QModelIndex SheetPreviewModel::indexOfCell(std::int32_t col, std::int32_t row) const {
    if (col < 1 || row < 1 || col > preview_.cols() || row > preview_.rows()) return {};
    return index(row - 1, col - 1);
}

SheetPreviewModel::Part SheetPreviewModel::partOf(std::int32_t col, std::int32_t row) const {
    if (read_) {
        switch (readRole(preview_, *read_, longTable_, col, row)) {
            case ReadRole::Outside:
                return Part::None;
            case ReadRole::Corner:
            case ReadRole::ColumnIdentifier:
            case ReadRole::RowIdentifier:
                return Part::Identifier;
            case ReadRole::Data:
                return Part::Data;
            case ReadRole::EmptyData:
                return Part::EmptyData;
        }
    }
    if (save_) {
        switch (saveRole(preview_, *save_, col, row)) {
            case SaveRole::Outside:
                return Part::None;
            case SaveRole::Report:
                return Part::Report;
            case SaveRole::Overwritten:
                return Part::Overwritten;
            case SaveRole::EarlierReport:
                return Part::EarlierReport;
        }
    }
    return Part::None;
}

int SheetPreviewModel::edgesOf(std::int32_t col, std::int32_t row) const {
    const std::optional<CellRange> outline = read_   ? read_
                                             : save_ ? std::optional(save_->block)
                                                     : std::nullopt;
    if (!outline || col < outline->firstCol || col > outline->lastCol || row < outline->firstRow ||
        row > outline->lastRow)
        return 0;
    return (row == outline->firstRow ? Top : 0) | (row == outline->lastRow ? Bottom : 0) |
           (col == outline->firstCol ? Left : 0) | (col == outline->lastCol ? Right : 0);
}

void SheetPreviewModel::partsChanged() {
    if (preview_.rows() == 0 || preview_.cols() == 0) return;
    // Only the cells on screen are painted again.
    emit dataChanged(index(0, 0), index(preview_.rows() - 1, preview_.cols() - 1),
                     {PartRole, EdgesRole});
}

}  // namespace rankora
