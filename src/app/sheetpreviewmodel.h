#pragma once

#include <QAbstractTableModel>
#include <optional>

#include "link/sheetpreview.h"

namespace rankora {

// A thin table model over a SheetPreview: one item per cell shown, the
// sheet's column letters and row numbers as the headers, and each cell's
// part in the read or save the dialog is set up for (PartRole), which the
// view paints. Nothing is copied; the parts are asked of the link layer's
// readRole and saveRole when the view needs them.
class SheetPreviewModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    // PartRole: a Part. EdgesRole: the sides of the cell (Edge flags) that lie
    // on the outline of the range read or of the report's rectangle.
    enum Role { PartRole = Qt::UserRole + 1, EdgesRole };
    enum class Part { None, Identifier, Data, EmptyData, Report, Overwritten, EarlierReport };
    enum Edge { Top = 1, Bottom = 2, Left = 4, Right = 8 };

    explicit SheetPreviewModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Another sheet: one model reset.
    void setPreview(SheetPreview preview);
    const SheetPreview& preview() const { return preview_; }

    // The range a read would take (none: nothing chosen yet) and whether it
    // is a long table, or the cells a save would cover: the parts follow.
    void showRead(const std::optional<CellRange>& range, bool longTable);
    void showSave(const std::optional<SaveCover>& cover);

    // A sheet cell (column and row from 1) and the model's index of it; an
    // invalid index for a cell not shown.
    QModelIndex indexOfCell(std::int32_t col, std::int32_t row) const;

  private:
    Part partOf(std::int32_t col, std::int32_t row) const;
    int edgesOf(std::int32_t col, std::int32_t row) const;
    void partsChanged();

    SheetPreview preview_;
    std::optional<CellRange> read_;
    bool longTable_ = false;
    std::optional<SaveCover> save_;
};

}  // namespace rankora
