#pragma once

#include <QTableView>

namespace rankora {

class GridModel;
class FrozenPart;

// The view of one analysis table. Fixed rows and columns look like headings
// and stay in place while the rest scrolls (they are drawn by overlay views
// that share the model and the selection). Ctrl+C copies the selected cells as
// tab-separated text; Ctrl+V asks the owner to paste (pasteRequested), and
// Delete or Backspace to clear the selected cells (clearRequested). Tab moves
// between cells when tab-key navigation is on, along the data cells: past
// the end of a row to the first data cell of the next, so values typed with
// Tab never land on the identifiers; Ctrl+Tab and Ctrl+Shift+Tab always
// leave the table. Identifiers that the model lets be edited are
// edited in place over the fixed lines.
class GridTableView : public QTableView {
    Q_OBJECT

  public:
    explicit GridTableView(QWidget* parent = nullptr);
    ~GridTableView() override;

    void setGridModel(GridModel* model);
    GridModel* gridModel() const { return model_; }

    // Watches every cell editor the view opens (the window uses it to keep
    // its menu shortcuts working while a cell is edited).
    void setEditorEventFilter(QObject* filter) { editorFilter_ = filter; }

    // Ends an open cell edit, keeping the text typed so far.
    void commitPendingEdit();

    // Fits the columns to their texts after the model was reset, from a
    // sample of the rows (the fixed ones, the first and last and some in
    // between), between a minimum and kMaxColumnWidth; a text wider than its
    // column shows whole in the cell's tooltip.
    void fitColumns();
    static constexpr int kMaxColumnWidth = 240;
    static constexpr int kSampleRows = 40;

    // The selected cells as tab-separated text: the rectangle spanned by the
    // selection, unselected cells in it empty; the current cell when nothing
    // is selected.
    QString selectionText() const;

    // Shows a cell: selects it, makes it current and scrolls it into view.
    void showCell(int row, int col);

    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

  signals:
    void pasteRequested(const QModelIndex& at);
    void clearRequested();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void updateGeometries() override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

  private:
    friend class GridDelegate;
    void layoutOverlays();
    bool isOverlayViewport(const QObject* object) const;
    void syncSections();
    int frozenWidth() const;
    int frozenHeight() const;
    int cellPadding() const;

    GridModel* model_ = nullptr;
    QObject* editorFilter_ = nullptr;
    FrozenPart* top_ = nullptr;
    FrozenPart* left_ = nullptr;
    FrozenPart* corner_ = nullptr;
    bool fitting_ = false;  // columns are being sized: the overlays follow once at the end
};

}  // namespace rankora
