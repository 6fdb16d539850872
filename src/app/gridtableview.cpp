#include "app/gridtableview.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QScrollBar>
#include <QStringBuilder>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cstdlib>
#include <vector>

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

    // The full text of a cell too narrow for it.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        if (event->type() != QEvent::ToolTip || !index.isValid())
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        const QString text = index.data(Qt::DisplayRole).toString();
        const int room = option.rect.width() - 8;
        if (!text.isEmpty() && option.fontMetrics.horizontalAdvance(text) > room) {
            QToolTip::showText(event->globalPos(), text, view, option.rect);
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }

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
        // Editable identifiers open on a double-click here; the keys reach
        // them through the main view (editForMain).
        setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                        QAbstractItemView::AnyKeyPressed);
        setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        setWordWrap(false);
        setAutoScroll(false);
        setSelectionMode(main->selectionMode());
        setItemDelegate(new GridDelegate(main, this));
        // An identifier's editor that closes with the focus hands it back to
        // the table (after the overlay's own handling of the close).
        connect(itemDelegate(), &QAbstractItemDelegate::closeEditor, main, [this, main] {
            QWidget* focus = QApplication::focusWidget();
            if (focus == nullptr || focus == this || isAncestorOf(focus)) main->setFocus();
        });
        verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        verticalHeader()->setDefaultSectionSize(main->verticalHeader()->defaultSectionSize());
        horizontalHeader()->setDefaultSectionSize(main->horizontalHeader()->defaultSectionSize());
        horizontalHeader()->setMinimumSectionSize(main->horizontalHeader()->minimumSectionSize());
        viewport()->installEventFilter(main);
        hide();
    }

    // The main view decides what is shown; the overlay never scrolls itself.
    void scrollTo(const QModelIndex&, ScrollHint) override {}

    // An edit of a fixed cell that the main view was asked for: the editor
    // opens here, over the main view's cell.
    bool editForMain(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
        return QTableView::edit(index, trigger, event);
    }
    // Ends an open edit, keeping the text typed so far.
    void commitOpenEditor() {
        QWidget* editor = static_cast<GridDelegate*>(itemDelegate())->openEditor();
        if (state() != EditingState || editor == nullptr) return;
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }

  protected:
    // An overlay is no focus stop: a closing editor hands the focus back to
    // the main view.
    void focusInEvent(QFocusEvent*) override { main_->setFocus(); }

  public:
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
                if (fitting_) return;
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
    // A cell whose text grows past its column widens the column (up to the
    // maximum): a typed identifier shows whole.
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
                if (from != to || !(roles.isEmpty() || roles.contains(Qt::DisplayRole))) return;
                const int wanted = std::min(
                    fontMetrics().horizontalAdvance(from.data().toString()) + cellPadding(),
                    kMaxColumnWidth);
                if (wanted > columnWidth(from.column())) setColumnWidth(from.column(), wanted);
            });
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
        QScrollBar* bar =
            std::abs(angle.x()) > std::abs(angle.y()) ? horizontalScrollBar() : verticalScrollBar();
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
    const int rows = model_->rowCount();
    // The rows measured: the fixed ones, then kSampleRows spread evenly over
    // the rest, the first and the last among them. Every column of a
    // 1,000 x 702 table is sized from them at once.
    std::vector<int> sample;
    const int fixed = std::min(model_->fixedRows(), rows);
    for (int r = 0; r < fixed; ++r) sample.push_back(r);
    const int rest = rows - fixed;
    if (rest <= kSampleRows) {
        for (int r = fixed; r < rows; ++r) sample.push_back(r);
    } else {
        for (int i = 0; i < kSampleRows; ++i)
            sample.push_back(
                fixed + static_cast<int>(static_cast<long long>(rest - 1) * i / (kSampleRows - 1)));
    }
    const QFontMetrics metrics(font());
    const int padding = cellPadding();
    fitting_ = true;
    QHeaderView* header = horizontalHeader();
    for (int c = 0; c < cols; ++c) {
        // Only the texts with the most characters are measured: the widest
        // is among them for any text of digits, and nearly always otherwise.
        QString longest[3];
        for (int r : sample) {
            QString text = model_->data(model_->index(r, c)).toString();
            for (QString& kept : longest)
                if (text.size() > kept.size()) std::swap(text, kept);
        }
        int widest = 0;
        for (const QString& text : longest)
            widest = std::max(widest, metrics.horizontalAdvance(text));
        const int width = std::clamp(widest + padding, 40, kMaxColumnWidth);
        if (header->sectionSize(c) != width) header->resizeSection(c, width);
    }
    fitting_ = false;
    syncSections();
    layoutOverlays();
}

int GridTableView::cellPadding() const {
    // The delegate's margins and the grid line around the text.
    return 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + 8;
}

bool GridTableView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    // A fixed cell lies under an overlay: its editor opens there, where it
    // can be seen.
    if (model_ != nullptr && index.isValid() && model_->isHeading(index.row(), index.column()) &&
        (model_->flags(index) & Qt::ItemIsEditable) && (editTriggers() & trigger)) {
        const bool fixedRow = index.row() < model_->fixedRows();
        const bool fixedCol = index.column() < model_->fixedCols();
        FrozenPart* part = fixedRow && fixedCol ? corner_ : fixedRow ? top_ : left_;
        return part->editForMain(index, trigger, event);
    }
    return QTableView::edit(index, trigger, event);
}

QModelIndex GridTableView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    const QModelIndex current = currentIndex();
    if (model_ == nullptr || !current.isValid() || (action != MoveNext && action != MovePrevious))
        return QTableView::moveCursor(action, modifiers);
    // Tab and Shift+Tab, also from an open editor (EditNextItem): the ends
    // of a row wrap to the data cells of the next or the previous row, and
    // the last cell to the first, never onto the identifier column.
    const int rows = model_->rowCount();
    const int cols = model_->columnCount();
    const int firstCol = std::min(model_->fixedCols(), cols - 1);
    const int firstRow = std::min(model_->fixedRows(), rows - 1);
    int row = current.row();
    int col = current.column();
    if (action == MoveNext) {
        if (++col >= cols) {
            col = firstCol;
            if (++row >= rows) row = firstRow;
        }
    } else if (--col < firstCol) {
        col = cols - 1;
        if (--row < firstRow) row = rows - 1;
    }
    return model_->index(row, col);
}

void GridTableView::commitPendingEdit() {
    for (FrozenPart* part : {top_, left_, corner_}) part->commitOpenEditor();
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
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) &&
        event->modifiers() == Qt::NoModifier && editTriggers() != NoEditTriggers) {
        emit clearRequested();
        event->accept();
        return;
    }
    // Ctrl+Tab and Ctrl+Shift+Tab leave the table, also where Tab moves
    // between its cells.
    if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) &&
        (event->modifiers() & Qt::ControlModifier)) {
        const bool back =
            event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier);
        QWidget::focusNextPrevChild(!back);  // not the view's own, which moves the cell
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

}  // namespace rankora
