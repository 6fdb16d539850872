#include "app/gridtableview.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPointer>
#include <QScrollBar>
#include <QStringBuilder>
#include <QStyledItemDelegate>
#include <QWheelEvent>
#include <cstdlib>

#include "app/gridmodel.h"
#include "app/tabtext.h"

namespace rankora {

// Draws heading cells on the button colour, as fixed cells of a grid look,
// and hands every editor it opens to the view's editor filter.
class GridDelegate : public QStyledItemDelegate {
  public:
    // Each view needs a delegate of its own: a delegate's signals reach every
    // view that uses it.
    GridDelegate(GridTableView* view, QObject* parent) : QStyledItemDelegate(parent), view_(view) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (editor != nullptr && view_->editorFilter_ != nullptr)
            editor->installEventFilter(view_->editorFilter_);
        editor_ = editor;
        return editor;
    }

    QWidget* openEditor() const { return editor_; }

  protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.data(GridModel::HeadingRole).toBool()) {
            option->backgroundBrush = option->palette.button();
            option->palette.setBrush(QPalette::Text, option->palette.buttonText());
            return;
        }
        if (index.data(GridModel::MarkedRole).toBool()) {
            // A substitute for an empty cell: ranked as a number, but set apart.
            option->font.setItalic(true);
            option->backgroundBrush = QColor(255, 236, 179);
        }
        if (index.data(GridModel::StaleRole).toBool())
            option->palette.setBrush(QPalette::Text,
                                     option->palette.brush(QPalette::Disabled, QPalette::Text));
    }

  private:
    GridTableView* view_;
    mutable QPointer<QWidget> editor_;
};

// One of the overlays that keep the fixed rows (top), the fixed columns
// (left) or both (corner) in place. It scrolls only as the main view tells
// it to.
class FrozenPart : public QTableView {
  public:
    FrozenPart(GridTableView* main, Qt::Orientations follows)
        : QTableView(main), main_(main), follows_(follows) {
        setFocusPolicy(Qt::NoFocus);
        horizontalHeader()->hide();
        verticalHeader()->hide();
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFrameShape(QFrame::NoFrame);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        setWordWrap(false);
        setAutoScroll(false);
        setSelectionMode(main->selectionMode());
        setItemDelegate(new GridDelegate(main, this));
        verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        verticalHeader()->setDefaultSectionSize(main->verticalHeader()->defaultSectionSize());
        horizontalHeader()->setDefaultSectionSize(main->horizontalHeader()->defaultSectionSize());
        horizontalHeader()->setMinimumSectionSize(main->horizontalHeader()->minimumSectionSize());
        viewport()->installEventFilter(main);
        hide();
    }

    // The main view decides what is shown; the overlay never scrolls itself.
    void scrollTo(const QModelIndex&, ScrollHint) override {}

    void followMain() {
        if (follows_ & Qt::Horizontal)
            horizontalScrollBar()->setValue(main_->horizontalScrollBar()->value());
        if (follows_ & Qt::Vertical)
            verticalScrollBar()->setValue(main_->verticalScrollBar()->value());
    }

  protected:
    void updateGeometries() override {
        QTableView::updateGeometries();
        followMain();
    }

  private:
    GridTableView* main_;
    Qt::Orientations follows_;
};

GridTableView::GridTableView(QWidget* parent) : QTableView(parent) {
    setItemDelegate(new GridDelegate(this, this));
    horizontalHeader()->hide();
    verticalHeader()->hide();
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setWordWrap(false);
    // Fixed sizes: nothing is measured per row, whatever the table's length.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    horizontalHeader()->setDefaultSectionSize(64);
    horizontalHeader()->setMinimumSectionSize(24);
    horizontalHeader()->setResizeContentsPrecision(500);

    top_ = new FrozenPart(this, Qt::Horizontal);
    left_ = new FrozenPart(this, Qt::Vertical);
    corner_ = new FrozenPart(this, {});

    connect(horizontalScrollBar(), &QScrollBar::valueChanged, top_, &FrozenPart::followMain);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, left_, &FrozenPart::followMain);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int section, int, int size) {
                for (FrozenPart* part : {top_, left_, corner_})
                    part->horizontalHeader()->resizeSection(section, size);
                layoutOverlays();
            });
}

GridTableView::~GridTableView() = default;

void GridTableView::setGridModel(GridModel* model) {
    model_ = model;
    setModel(model);
    for (FrozenPart* part : {top_, left_, corner_}) {
        part->setModel(model);
        QItemSelectionModel* own = part->selectionModel();
        part->setSelectionModel(selectionModel());
        delete own;
    }
    // After the views have taken up a reset: sizes of the overlays again.
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        syncSections();
        layoutOverlays();
    });
    syncSections();
    layoutOverlays();
}

int GridTableView::frozenHeight() const {
    const int n = model_ == nullptr ? 0 : std::min(model_->fixedRows(), model_->rowCount());
    if (n <= 0) return 0;
    return verticalHeader()->sectionPosition(n - 1) + verticalHeader()->sectionSize(n - 1);
}

int GridTableView::frozenWidth() const {
    const int n = model_ == nullptr ? 0 : std::min(model_->fixedCols(), model_->columnCount());
    if (n <= 0) return 0;
    return horizontalHeader()->sectionPosition(n - 1) + horizontalHeader()->sectionSize(n - 1);
}

void GridTableView::syncSections() {
    if (model_ == nullptr) return;
    const QHeaderView* mine = horizontalHeader();
    const int cols = model_->columnCount();
    for (FrozenPart* part : {top_, left_, corner_}) {
        QHeaderView* theirs = part->horizontalHeader();
        // The left and corner parts show only the fixed columns.
        const int n = part == top_ ? cols : std::min(model_->fixedCols(), cols);
        for (int c = 0; c < n; ++c)
            if (theirs->sectionSize(c) != mine->sectionSize(c))
                theirs->resizeSection(c, mine->sectionSize(c));
    }
}

void GridTableView::layoutOverlays() {
    if (corner_ == nullptr) return;  // still being built
    const QRect vp = viewport()->geometry();
    const int h = std::min(frozenHeight(), vp.height());
    const int w = std::min(frozenWidth(), vp.width());
    top_->setVisible(h > 0);
    left_->setVisible(w > 0);
    corner_->setVisible(h > 0 && w > 0);
    if (h > 0) top_->setGeometry(vp.x(), vp.y(), vp.width(), h);
    if (w > 0) left_->setGeometry(vp.x(), vp.y(), w, vp.height());
    if (h > 0 && w > 0) corner_->setGeometry(vp.x(), vp.y(), w, h);
    corner_->raise();
    for (FrozenPart* part : {top_, left_, corner_}) part->followMain();
}

void GridTableView::updateGeometries() {
    QTableView::updateGeometries();
    layoutOverlays();
}

void GridTableView::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    layoutOverlays();
}

bool GridTableView::eventFilter(QObject* watched, QEvent* event) {
    // The wheel over a fixed line scrolls the table. Only the overlays'
    // viewports are meant: this view watches its own scroll bars too (as every
    // scroll area does), and a wheel event handed to a bar must pass. The
    // event goes to the bar as a copy, which Qt does not hand on to a parent
    // when the bar is at its end and ignores it.
    if (event->type() == QEvent::Wheel && isOverlayViewport(watched)) {
        const auto* wheel = static_cast<const QWheelEvent*>(event);
        const QPoint angle = wheel->angleDelta();
        QScrollBar* bar = std::abs(angle.x()) > std::abs(angle.y()) ? horizontalScrollBar()
                                                                    : verticalScrollBar();
        QWheelEvent copy(wheel->position(), wheel->globalPosition(), wheel->pixelDelta(), angle,
                         wheel->buttons(), wheel->modifiers(), wheel->phase(), wheel->inverted(),
                         wheel->source(), wheel->pointingDevice());
        QApplication::sendEvent(bar, &copy);
        event->accept();
        return true;
    }
    return QTableView::eventFilter(watched, event);
}

bool GridTableView::isOverlayViewport(const QObject* object) const {
    for (const FrozenPart* part : {top_, left_, corner_})
        if (part != nullptr && object == part->viewport()) return true;
    return false;
}

void GridTableView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!index.isValid() || model_ == nullptr) return;
    const bool fixedRow = index.row() < model_->fixedRows();
    const bool fixedCol = index.column() < model_->fixedCols();
    if (fixedRow && fixedCol) return;  // always in view
    const int h = horizontalScrollBar()->value();
    const int v = verticalScrollBar()->value();
    QTableView::scrollTo(index, hint);
    // A fixed line is always in view along its own direction; the cells
    // beside it must not end up under the fixed lines.
    if (fixedRow) {
        verticalScrollBar()->setValue(v);
    } else {
        const int top = rowViewportPosition(index.row());
        if (top < frozenHeight())
            verticalScrollBar()->setValue(verticalScrollBar()->value() - (frozenHeight() - top));
    }
    if (fixedCol) {
        horizontalScrollBar()->setValue(h);
    } else {
        const int left = columnViewportPosition(index.column());
        if (left < frozenWidth())
            horizontalScrollBar()->setValue(horizontalScrollBar()->value() -
                                            (frozenWidth() - left));
    }
}

void GridTableView::fitColumns() {
    if (model_ == nullptr) return;
    const int cols = model_->columnCount();
    // Measuring every column of a wide table would cost more than it shows.
    if (cols <= 60) {
        resizeColumnsToContents();
    } else {
        for (int c = 0; c < std::min(model_->fixedCols(), cols); ++c) resizeColumnToContents(c);
    }
    for (int c = 0; c < cols && c < 60; ++c)
        if (columnWidth(c) < 40) setColumnWidth(c, 40);
    syncSections();
    layoutOverlays();
}

void GridTableView::commitPendingEdit() {
    auto* delegate = static_cast<GridDelegate*>(itemDelegate());
    QWidget* editor = delegate->openEditor();
    if (state() != EditingState || editor == nullptr) return;
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

QString GridTableView::selectionText() const {
    if (model_ == nullptr) return {};
    const QItemSelection selection = selectionModel()->selection();
    int top = INT_MAX, left = INT_MAX, bottom = -1, right = -1;
    for (const QItemSelectionRange& range : selection) {
        top = std::min(top, range.top());
        left = std::min(left, range.left());
        bottom = std::max(bottom, range.bottom());
        right = std::max(right, range.right());
    }
    if (bottom < 0) {
        const QModelIndex current = currentIndex();
        if (!current.isValid()) return {};
        top = bottom = current.row();
        left = right = current.column();
    }
    const bool whole = selection.size() <= 1;  // one rectangle: every cell in it is selected
    QString text;
    for (int r = top; r <= bottom; ++r) {
        for (int c = left; c <= right; ++c) {
            if (c > left) text += u'\t';
            const QModelIndex index = model_->index(r, c);
            if (whole || selectionModel()->isSelected(index))
                text += tabTextField(model_->data(index).toString());
        }
        text += u'\n';
    }
    return text;
}

void GridTableView::showCell(int row, int col) {
    if (model_ == nullptr) return;
    const QModelIndex index = model_->index(row, col);
    if (!index.isValid()) return;
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    scrollTo(index, PositionAtCenter);
    setFocus();
}

void GridTableView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        QApplication::clipboard()->setText(selectionText());
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        emit pasteRequested(currentIndex());
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

}  // namespace rankora
