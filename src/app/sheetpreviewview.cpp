#include "app/sheetpreviewview.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <algorithm>
#include <climits>

#include "app/sheetpreviewmodel.h"

namespace rankora {

namespace {

using Part = SheetPreviewModel::Part;

// Paints each cell by its part, and the outline of the range or rectangle
// along the cell's edges that lie on it. The selection is shown by the parts
// and the outline it gives, not by the highlight, which would hide them: the
// view fills a selected cell's row panel with the highlight before the
// delegate paints, so every cell paints its own ground over it.
class PreviewDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        const int edges = index.data(SheetPreviewModel::EdgesRole).toInt();
        if (edges == 0) return;
        painter->save();
        QPen pen(option.palette.color(QPalette::Active, QPalette::Highlight));
        pen.setWidth(2);
        painter->setPen(pen);
        const QRect r = option.rect.adjusted(1, 1, -1, -1);
        if (edges & SheetPreviewModel::Top) painter->drawLine(r.topLeft(), r.topRight());
        if (edges & SheetPreviewModel::Bottom) painter->drawLine(r.bottomLeft(), r.bottomRight());
        if (edges & SheetPreviewModel::Left) painter->drawLine(r.topLeft(), r.bottomLeft());
        if (edges & SheetPreviewModel::Right) painter->drawLine(r.topRight(), r.bottomRight());
        painter->restore();
    }

  protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->state &= ~QStyle::State_Selected;
        switch (static_cast<Part>(index.data(SheetPreviewModel::PartRole).toInt())) {
            case Part::None:
            case Part::Data:
                option->backgroundBrush = option->palette.base();
                break;
            case Part::Identifier:
                // As the fixed cells of the window's tables.
                option->backgroundBrush = option->palette.button();
                option->palette.setBrush(QPalette::Text, option->palette.buttonText());
                option->font.setBold(true);
                break;
            case Part::EmptyData:
                // As a substituted cell of the input table.
                option->backgroundBrush = QColor(255, 236, 179);
                break;
            case Part::Report:
                option->backgroundBrush = QColor(221, 235, 247);
                break;
            case Part::Overwritten:
                option->backgroundBrush = QColor(255, 199, 206);
                option->palette.setColor(QPalette::Text, QColor(156, 0, 6));
                option->font.setBold(true);
                break;
            case Part::EarlierReport:
                option->backgroundBrush = QColor(226, 239, 218);
                option->font.setItalic(true);
                break;
        }
    }
};

}  // namespace

SheetPreviewView::SheetPreviewView(QWidget* parent)
    : QTableView(parent), model_(new SheetPreviewModel(this)) {
    setModel(model_);
    setItemDelegate(new PreviewDelegate(this));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // Tab goes on to the next control, as in the rest of the dialog.
    setTabKeyNavigation(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    const int line = fontMetrics().height() + 6;
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(line);
    verticalHeader()->setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // About a spreadsheet's own column width: room for a number such as 12.345.
    horizontalHeader()->setDefaultSectionSize(
        fontMetrics().horizontalAdvance(QStringLiteral("-00.0000")) + 8);
    horizontalHeader()->setHighlightSections(true);
    setMinimumSize(40 * fontMetrics().averageCharWidth() + 240, 16 * line);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { selectionToRange(); });
}

QSize SheetPreviewView::sizeHint() const {
    const int frame = 2 * frameWidth();
    QSize wanted(
        verticalHeader()->sizeHint().width() + 12 * horizontalHeader()->defaultSectionSize() +
            verticalScrollBar()->sizeHint().width() + frame,
        horizontalHeader()->sizeHint().height() + 20 * verticalHeader()->defaultSectionSize() +
            horizontalScrollBar()->sizeHint().height() + frame);
    if (const QScreen* shown = screen())
        wanted = wanted.boundedTo(shown->availableGeometry().size() / 2);
    return wanted.expandedTo(minimumSize());
}

void SheetPreviewView::paintEvent(QPaintEvent* event) {
    QTableView::paintEvent(event);
    QPainter painter(viewport());
    paintOverflow(painter);
}

void SheetPreviewView::paintOverflow(QPainter& painter) {
    const int rowCount = model_->rowCount();
    const int colCount = model_->columnCount();
    const int firstRow = std::max(0, rowAt(0));
    int lastRow = rowAt(viewport()->height() - 1);
    if (lastRow < 0) lastRow = rowCount - 1;
    int lastCol = columnAt(viewport()->width() - 1);
    if (lastCol < 0) lastCol = colCount - 1;
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    const QFontMetrics metrics(font());
    const auto plain = [this](int row, int col) {
        return static_cast<Part>(
                   model_->index(row, col).data(SheetPreviewModel::PartRole).toInt()) == Part::None;
    };
    const auto empty = [this](int row, int col) {
        return model_->index(row, col).data().toString().isEmpty();
    };
    for (int row = firstRow; row <= lastRow; ++row) {
        // From the sheet's first column: a text may start left of the view.
        for (int col = 0; col <= lastCol; ++col) {
            const QModelIndex at = model_->index(row, col);
            const QString text = at.data().toString();
            if (text.isEmpty() || !plain(row, col) ||
                (at.data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight))
                continue;
            const int needed = metrics.horizontalAdvance(text) + 2 * margin;
            int width = columnWidth(col);
            int end = col;
            while (width < needed && end + 1 < colCount && empty(row, end + 1) &&
                   plain(row, end + 1))
                width += columnWidth(++end);
            if (end == col) continue;
            const QRect first = visualRect(at);
            const QRect area(first.left(), first.top(), width - 1, first.height() - 1);
            if (!area.intersects(viewport()->rect())) continue;
            painter.fillRect(area, palette().base());
            painter.setPen(palette().color(QPalette::Text));
            painter.drawText(area.adjusted(margin, 0, -margin, 0), Qt::AlignLeft | Qt::AlignVCenter,
                             metrics.elidedText(text, Qt::ElideRight, width - 2 * margin));
            col = end;
        }
    }
}

void SheetPreviewView::selectRange(const std::optional<CellRange>& range) {
    selecting_ = true;
    QItemSelectionModel* selection = selectionModel();
    const int rows = model_->rowCount();
    const int cols = model_->columnCount();
    if (!range || range->firstRow > rows || range->firstCol > cols) {
        selection->clearSelection();
    } else {
        const QModelIndex first = model_->index(range->firstRow - 1, range->firstCol - 1);
        const QModelIndex last =
            model_->index(std::min(range->lastRow, rows) - 1, std::min(range->lastCol, cols) - 1);
        selection->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
        selection->select(QItemSelection(first, last), QItemSelectionModel::ClearAndSelect);
        scrollTo(first, QAbstractItemView::EnsureVisible);
    }
    selecting_ = false;
}

void SheetPreviewView::selectionToRange() {
    if (selecting_) return;
    const QItemSelection selection = selectionModel()->selection();
    if (selection.isEmpty()) return;
    CellRange range{INT32_MAX, 0, INT32_MAX, 0};
    for (const QItemSelectionRange& part : selection) {
        range.firstCol = std::min(range.firstCol, part.left() + 1);
        range.lastCol = std::max(range.lastCol, part.right() + 1);
        range.firstRow = std::min(range.firstRow, part.top() + 1);
        range.lastRow = std::max(range.lastRow, part.bottom() + 1);
    }
    emit rangeSelected(range);
}

}  // namespace rankora
