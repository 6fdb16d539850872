#include "app/readexcel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

#include "analysis/model.h"
#include "app/dialogparts.h"
#include "app/sheetpreviewmodel.h"
#include "app/sheetpreviewview.h"
#include "app/tableshapechoice.h"
#include "core/names.h"
#include "link/conversions.h"
#include "link/delimited.h"
#include "link/namechoice.h"

namespace rankora {

Treadexcelform::Treadexcelform(std::shared_ptr<SpreadsheetBackend> backend, LinkDialogHooks hooks,
                               QWidget* parent)
    : LinkDialog(std::move(backend), std::move(hooks), parent) {
    setObjectName(QStringLiteral("readexcelform"));
    setWindowTitle(tr("Read values from Excel"));
    setLinkDialogFlags(this);
    createFields();
    auto* beside = new QHBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    layOutRange(grid);
    layOutShape(grid);
    layOutEmptyCells(grid);
    layOutSeparator(grid);
    layOutButtons(grid);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(11, 1);
    beside->addLayout(grid);
    layOutPreview(beside);
    // The fields, "replace with" among them, before the buttons; the sheet in
    // view last, for the mouse and for Shift and the arrow keys.
    chainTabOrder({startcolin_,  stopcolin_,    startrowin_,      stoprowin_,        missvalin_,
                   OKbutton_,    CancelButton_, helpbut_,         booksbox_,         sheetbox_,
                   openbut_,     groupsInRows_, groupsInColumns_, longTable_,        blockColumn_,
                   groupColumn_, valueColumn_,  dropIncomplete_,  decimalSeparator_, preview_});
    connectFields();
    connectPreview();
}

void Treadexcelform::createFields() {
    // Created in this order: the OK check walks the edit fields in it.
    startcolin_ = editField(this, QStringLiteral("startcolin"), edits_);
    stopcolin_ = editField(this, QStringLiteral("stopcolin"), edits_);
    stoprowin_ = editField(this, QStringLiteral("stoprowin"), edits_);
    OKbutton_ = button(this, tr("OK"), QStringLiteral("OKbutton"));
    CancelButton_ = button(this, tr("Cancel"), QStringLiteral("CancelButton"));
    startrowin_ = editField(this, QStringLiteral("startrowin"), edits_);
    missvalin_ = editField(this, QStringLiteral("missvalin"), edits_);
    missvalin_->setText(QStringLiteral("-99"));
    helpbut_ = button(this, tr("Help"), QStringLiteral("helpbut"));
    setLinkControls(listBox(this, QStringLiteral("booksbox")),
                    listBox(this, QStringLiteral("sheetbox")),
                    button(this, tr("Open…"), QStringLiteral("openbut")));
    OKbutton_->setDefault(true);
}

// Rows 0 to 3: the book, the sheet, the columns and the rows.
void Treadexcelform::layOutRange(QGridLayout* grid) {
    grid->addWidget(caption(this, tr("book:"), booksbox_), 0, 0);
    grid->addWidget(booksbox_, 0, 1, 1, 3);
    grid->addWidget(openbut_, 0, 4);
    grid->addWidget(caption(this, tr("Sheet:"), sheetbox_), 1, 0);
    grid->addWidget(sheetbox_, 1, 1, 1, 3);
    grid->addWidget(caption(this, tr("column (A):"), startcolin_), 2, 0);
    grid->addWidget(startcolin_, 2, 1);
    grid->addWidget(caption(this, tr("through:"), stopcolin_), 2, 2);
    grid->addWidget(stopcolin_, 2, 3);
    grid->addWidget(caption(this, tr("row #:"), startrowin_), 3, 0);
    grid->addWidget(startrowin_, 3, 1);
    grid->addWidget(caption(this, tr("through:"), stoprowin_), 3, 2);
    grid->addWidget(stoprowin_, 3, 3);
}

// Rows 4 and 5: where the groups compared are, or a long table and its
// three columns.
void Treadexcelform::layOutShape(QGridLayout* grid) {
    groupsInRows_ = new QRadioButton(tr("rows"), this);
    groupsInRows_->setObjectName(QStringLiteral("groupsInRows"));
    groupsInColumns_ = new QRadioButton(tr("columns"), this);
    groupsInColumns_->setObjectName(QStringLiteral("groupsInColumns"));
    longTable_ = new QRadioButton(tr("long"), this);
    longTable_->setObjectName(QStringLiteral("longTable"));
    longTable_->setToolTip(
        tr("One value a line under a header line: a block, a group and a value column, named in "
           "the lists"));
    auto* layouts = new QButtonGroup(this);
    for (QRadioButton* b : {groupsInRows_, groupsInColumns_, longTable_}) layouts->addButton(b);
    (storedGroupsIn() == GroupsIn::Columns ? groupsInColumns_ : groupsInRows_)->setChecked(true);
    auto* groupsCaption = new QLabel(tr("groups compared:"), this);
    groupsCaption->setObjectName(QStringLiteral("groupsLabel"));
    auto* layoutRow = new QHBoxLayout;
    layoutRow->addWidget(groupsInRows_);
    layoutRow->addWidget(groupsInColumns_);
    layoutRow->addWidget(longTable_);
    layoutRow->addStretch();
    grid->addWidget(groupsCaption, 4, 0);
    grid->addLayout(layoutRow, 4, 1, 1, 4);
    auto longList = [this](const QString& name) {
        auto* box = new QComboBox(this);
        box->setObjectName(name);
        box->setEnabled(false);
        box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        return box;
    };
    blockColumn_ = longList(QStringLiteral("blockColumn"));
    groupColumn_ = longList(QStringLiteral("groupColumn"));
    valueColumn_ = longList(QStringLiteral("valueColumn"));
    auto* longRow = new QHBoxLayout;
    longRow->addWidget(caption(this, tr("block:"), blockColumn_));
    longRow->addWidget(blockColumn_, 1);
    longRow->addWidget(caption(this, tr("group:"), groupColumn_));
    longRow->addWidget(groupColumn_, 1);
    longRow->addWidget(caption(this, tr("value:"), valueColumn_));
    longRow->addWidget(valueColumn_, 1);
    grid->addLayout(longRow, 5, 1, 1, 4);
}

// Rows 6 and 7: what empty cells get, or their blocks dropped.
void Treadexcelform::layOutEmptyCells(QGridLayout* grid) {
    auto* missing = new QLabel(tr("empty cells:"), this);
    missing->setObjectName(QStringLiteral("missvalLabel"));
    grid->addWidget(missing, 6, 0, 1, 2);
    grid->addWidget(caption(this, tr("replace with:"), missvalin_), 7, 0);
    grid->addWidget(missvalin_, 7, 1);
    dropIncomplete_ = new QCheckBox(tr("drop their blocks"), this);
    dropIncomplete_->setObjectName(QStringLiteral("dropIncomplete"));
    dropIncomplete_->setToolTip(
        tr("Leave out every block (column) that has an empty cell, instead of replacing the "
           "empty cells"));
    dropIncomplete_->setChecked(storedDropIncomplete());
    missvalin_->setEnabled(!dropIncomplete_->isChecked());
    connect(dropIncomplete_, &QCheckBox::toggled, this,
            [this](bool drop) { missvalin_->setEnabled(!drop); });
    grid->addWidget(dropIncomplete_, 7, 2, 1, 2);
}

// Row 8: the decimal separator of a text table's numbers.
void Treadexcelform::layOutSeparator(QGridLayout* grid) {
    decimalSeparator_ = new QComboBox(this);
    decimalSeparator_->setObjectName(QStringLiteral("decimalSeparator"));
    decimalSeparator_->addItem(tr(", (comma)"), QChar(u','));
    decimalSeparator_->addItem(tr(". (point)"), QChar(u'.'));
    decimalSeparator_->setCurrentIndex(hooks_.textConventions.decimalSeparator == ',' ? 0 : 1);
    decimalSeparator_->setEnabled(false);
    decimalSeparator_->setToolTip(
        tr("The decimal separator of the numbers of a text table (.csv, .tsv, .txt): the "
           "window's numbers follow it, as do the report and the details. A workbook keeps its "
           "numbers as numbers."));
    grid->addWidget(caption(this, tr("decimal separator:"), decimalSeparator_), 8, 0);
    grid->addWidget(decimalSeparator_, 8, 1);
}

// Rows 9 and 10: why OK did not close the dialog, and the buttons.
void Treadexcelform::layOutButtons(QGridLayout* grid) {
    okReason_ = reasonLabel(this);
    grid->addWidget(okReason_, 9, 0, 1, 5);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKbutton_);
    buttons->addWidget(CancelButton_);
    buttons->addWidget(helpbut_);
    buttons->addStretch();
    grid->addLayout(buttons, 10, 0, 1, 5);
}

// Beside the fields: the sheet in view and what it holds.
void Treadexcelform::layOutPreview(QHBoxLayout* beside) {
    preview_ = new SheetPreviewView(this);
    preview_->setObjectName(QStringLiteral("sheetPreview"));
    previewStatus_ = new QLabel(this);
    previewStatus_->setObjectName(QStringLiteral("previewStatus"));
    previewStatus_->setWordWrap(true);
    auto* column = new QVBoxLayout;
    column->addWidget(preview_, 1);
    column->addWidget(previewStatus_);
    beside->addLayout(column, 1);
}

void Treadexcelform::connectFields() {
    connect(longTable_, &QRadioButton::toggled, this, [this](bool on) {
        for (QComboBox* box : {blockColumn_, groupColumn_, valueColumn_}) box->setEnabled(on);
        if (on) readLongHeader();
    });
    connect(sheetbox_, &QComboBox::currentTextChanged, this, [this] {
        if (longTable_->isChecked()) readLongHeader();
    });
    for (QLineEdit* field : {startcolin_, stopcolin_, startrowin_, stoprowin_})
        connect(field, &QLineEdit::textChanged, this, [this, field] {
            col_rowinChange(field);
            okReason_->hide();
            showFieldsInPreview();
        });
    for (QLineEdit* field : {startcolin_, stopcolin_, startrowin_})
        connect(field, &QLineEdit::editingFinished, this, [this] {
            if (longTable_->isChecked()) readLongHeader();
        });
    connect(OKbutton_, &QPushButton::clicked, this, &Treadexcelform::OKbuttonClick);
    connect(CancelButton_, &QPushButton::clicked, this, &Treadexcelform::CancelButtonClick);
    connect(helpbut_, &QPushButton::clicked, this, &Treadexcelform::helpbutClick);
}

Treadexcelform::~Treadexcelform() {
    // Taking the dialog down moves the focus out of its fields, which would
    // run their handlers on a dialog no longer whole.
    for (QLineEdit* field : {startcolin_, stopcolin_, startrowin_, stoprowin_})
        field->disconnect(this);
}

QWidget* Treadexcelform::firstField() const {
    return startcolin_;
}

void Treadexcelform::col_rowinChange(QLineEdit* sender) {
    const QString name = sender->objectName();
    filterRangeField(sender,
                     name == QStringLiteral("startcolin") || name == QStringLiteral("stopcolin"));
}

void Treadexcelform::connectPreview() {
    connect(preview_, &SheetPreviewView::rangeSelected, this,
            [this](const CellRange& range) { showRangeInFields(range); });
    for (QRadioButton* b : {groupsInRows_, groupsInColumns_, longTable_})
        connect(b, &QRadioButton::toggled, this, [this](bool on) {
            if (on) showFieldsInPreview();
        });
}

// ---- the sheet in view ----------------------------------------------------------------

void Treadexcelform::sheetChanged() {
    const std::string book = booksbox_->currentText().toStdString();
    if (!sameName(book, shownBook_)) takeRememberedSheet(book);
    shownBook_ = book;
    const std::string sheet = sheetbox_->currentText().toStdString();
    textTable_ = false;
    previewError_.clear();
    SheetPreview preview;
    if (!sheet.empty()) {
        try {
            const BusyCursor busy;
            textTable_ = isDelimitedFile(link_.backend().bookPath(book));
            link_.activateSheet(sheet);
            preview = SheetPreview::read(link_, hooks_.textConventions, true);
        } catch (const std::exception& error) {
            previewError_ = QString::fromUtf8(error.what());
        }
    }
    SheetPreviewModel* model = preview_->previewModel();
    model->setPreview(std::move(preview));
    std::optional<RememberedRead> remembered;
    if (hooks_.rememberedRead) remembered = hooks_.rememberedRead(book);
    if (remembered && !sameName(remembered->sheet, sheet)) remembered.reset();
    presetSeparator(remembered);
    // What was read from this sheet before, else the table it holds; the
    // fields of another sheet do not stay, but what is in them when the
    // dialog opens on a sheet without a table does.
    const std::optional<CellRange> range =
        remembered ? std::optional(remembered->range) : model->preview().dataTable();
    if (range) {
        showRangeInFields(*range);
        preview_->selectRange(range);
    } else if (listsFilled()) {
        showRangeInFields({});
    } else {
        showFieldsInPreview();
    }
}

void Treadexcelform::takeRememberedSheet(const std::string& book) {
    if (!hooks_.rememberedRead) return;
    const std::optional<RememberedRead> remembered = hooks_.rememberedRead(book);
    if (!remembered) return;
    const int item =
        sheetbox_->findText(QString::fromStdString(remembered->sheet), Qt::MatchFixedString);
    if (item < 0 || item == sheetbox_->currentIndex()) return;
    const QSignalBlocker blocker(sheetbox_);
    sheetbox_->setCurrentIndex(item);
}

void Treadexcelform::presetSeparator(const std::optional<RememberedRead>& remembered) {
    char separator = hooks_.textConventions.decimalSeparator;
    if (textTable_) {
        if (remembered && remembered->decimalSeparator) {
            separator = *remembered->decimalSeparator;
        } else if (const std::optional<char> suggested =
                       suggestDecimalSeparator(preview_->previewModel()->preview().texts())) {
            separator = *suggested;
        }
    }
    decimalSeparator_->setEnabled(textTable_);
    decimalSeparator_->setCurrentIndex(separator == ',' ? 0 : 1);
}

RangeFields Treadexcelform::rangeFieldTexts() const {
    return {startcolin_->text().toStdString(), stopcolin_->text().toStdString(),
            startrowin_->text().toStdString(), stoprowin_->text().toStdString()};
}

void Treadexcelform::showFieldsInPreview() {
    if (syncing_) return;
    const std::optional<CellRange> range = rangeOfFields(rangeFieldTexts());
    preview_->previewModel()->showRead(range, longTable_->isChecked());
    preview_->selectRange(range);
    showPreviewStatus();
}

// An empty range empties the fields.
void Treadexcelform::showRangeInFields(const CellRange& range) {
    const RangeFields texts = range.empty() ? RangeFields{} : rangeFields(range);
    syncing_ = true;
    startcolin_->setText(QString::fromStdString(texts.startCol));
    stopcolin_->setText(QString::fromStdString(texts.stopCol));
    startrowin_->setText(QString::fromStdString(texts.startRow));
    stoprowin_->setText(QString::fromStdString(texts.stopRow));
    syncing_ = false;
    preview_->previewModel()->showRead(range.empty() ? std::nullopt : std::optional(range),
                                       longTable_->isChecked());
    showPreviewStatus();
    if (longTable_->isChecked() && !range.empty()) readLongHeader();
}

void Treadexcelform::showPreviewStatus() {
    const SheetPreview& p = preview_->previewModel()->preview();
    const QString sheet = sheetbox_->currentText();
    QStringList lines;
    if (!previewError_.isEmpty()) {
        lines << previewError_;
    } else if (sheet.isEmpty()) {
        lines << tr("No sheet to show: open a workbook, or choose a sheet.");
    } else if (p.usedRange().empty()) {
        lines << tr("The sheet '%1' is empty.").arg(sheet);
    } else {
        const CellRange& used = p.usedRange();
        QString line = tr("Sheet '%1': cells in use %2 (%L3 rows × %L4 columns)")
                           .arg(sheet, QString::fromStdString(rangeText(used)))
                           .arg(used.lastRow - used.firstRow + 1)
                           .arg(used.lastCol - used.firstCol + 1);
        if (p.cutRows() || p.cutCols())
            line += tr("; shown: rows 1 to %L1, columns A to %2")
                        .arg(p.rows())
                        .arg(QString::fromStdString(columnLetters(p.cols())));
        lines << line + u'.';
    }
    const std::optional<CellRange> range = rangeOfFields(rangeFieldTexts());
    if (range && previewError_.isEmpty() && !p.usedRange().empty()) lines << rangeStatus(*range, p);
    previewStatus_->setText(lines.join(u'\n'));
}

// What a read of the range takes, in the shape chosen.
QString Treadexcelform::rangeStatus(const CellRange& range, const SheetPreview& preview) const {
    const QString text = QString::fromStdString(rangeText(range));
    const std::int64_t cols = std::int64_t{range.lastCol} - range.firstCol + 1;
    const std::int64_t rows = std::int64_t{range.lastRow} - range.firstRow + 1;
    if (cols < 2 || rows < 2)
        return tr("%1 leaves no room for data: a table needs two columns and two rows, the "
                  "first of each for the identifiers.")
            .arg(text);
    if (longTable_->isChecked())
        return tr("Reading %1 as a long table: the names of its columns in row %2, %L3 lines "
                  "of values.")
            .arg(text)
            .arg(range.firstRow)
            .arg(rows - 1);
    const bool inRows = !groupsInColumns_->isChecked();
    QString line = tr("Reading %1: %L2 groups × %L3 blocks, the identifiers in row %4 and "
                      "column %5")
                       .arg(text)
                       .arg(inRows ? rows - 1 : cols - 1)
                       .arg(inRows ? cols - 1 : rows - 1)
                       .arg(range.firstRow)
                       .arg(QString::fromStdString(columnLetters(range.firstCol)));
    const std::int64_t empty = emptyDataCellsShown(preview, range, false);
    if (empty == 1) line += tr("; 1 empty data cell (marked)");
    if (empty > 1) line += tr("; %L1 empty data cells (marked)").arg(empty);
    if (range.lastRow > preview.rows() || range.lastCol > preview.cols())
        line += tr(", counted among the cells shown");
    return line + u'.';
}

void Treadexcelform::OKbuttonClick() {
    if (QLineEdit* empty = firstEmpty(edits_)) {
        const std::pair<QLineEdit*, QString> asked[] = {
            {startcolin_, tr("Give the range's first column (field 'column (A)')")},
            {stopcolin_, tr("Give the range's last column (field 'through (column)')")},
            {startrowin_, tr("Give the range's first row (field 'row #')")},
            {stoprowin_, tr("Give the range's last row (field 'through (row)')")},
            {missvalin_,
             tr("Give the value empty cells are replaced with (field 'replace with')")}};
        for (const auto& [field, reason] : asked)
            if (field == empty) okReason_->setText(reason);
        okReason_->show();
        empty->setFocus();
        return;
    }
    // A range the sheet does not have is refused here, where it can be
    // corrected, rather than read in part.
    try {
        (void)readRequest();
    } catch (const FieldError& error) {
        const std::pair<const char*, QLineEdit*> fields[] = {{"column (A)", startcolin_},
                                                             {"through (column)", stopcolin_},
                                                             {"row #", startrowin_},
                                                             {"through (row)", stoprowin_}};
        for (const auto& [name, field] : fields)
            if (error.field() == name) refuseField(okReason_, field, error);
        return;
    }
    accept();
}

void Treadexcelform::CancelButtonClick() {
    reject();
}

void Treadexcelform::helpbutClick() {
    if (hooks_.showHelp) guarded([this] { hooks_.showHelp(this); });
}

ReadRequest Treadexcelform::readRequest() const {
    ReadRequest request;
    // Rows first, as the read takes them: start row, stop row, then the columns.
    const std::int32_t r1 = rowOfField(startrowin_->text(), "row #");
    const std::int32_t r2 = rowOfField(stoprowin_->text(), "through (row)");
    const std::int32_t c1 = columnOfField(startcolin_->text(), "column (A)");
    const std::int32_t c2 = columnOfField(stopcolin_->text(), "through (column)");
    request.range = CellRange{c1, c2, r1, r2};
    request.sheet = sheetbox_->currentText().toStdString();
    request.substitute = missvalin_->text().toStdString();
    request.decimalSeparator = decimalSeparator();
    return request;
}

std::optional<char> Treadexcelform::decimalSeparator() const {
    if (!textTable_) return std::nullopt;
    return decimalSeparator_->currentData().toChar() == u',' ? ',' : '.';
}

TableShape Treadexcelform::tableShape() const {
    TableShape shape;
    shape.groups = groupsInColumns_->isChecked() ? GroupsIn::Columns : GroupsIn::Rows;
    if (longTable_->isChecked()) {
        const QString names[] = {blockColumn_->currentText(), groupColumn_->currentText(),
                                 valueColumn_->currentText()};
        for (const QString& name : names)
            if (name.isEmpty())
                throw Error(tr("A long table needs its block, group and value columns: choose "
                               "them from the names in the first row of the range")
                                .toStdString());
        shape.longColumns =
            LongColumns{names[0].toStdString(), names[1].toStdString(), names[2].toStdString()};
    }
    shape.dropIncomplete = dropIncomplete_->isChecked();
    return shape;
}

void Treadexcelform::readLongHeader() {
    QStringList names;
    try {
        const std::int32_t c1 = columnOfField(startcolin_->text(), "column (A)");
        const std::int32_t c2 = columnOfField(stopcolin_->text(), "through (column)");
        const std::int32_t r1 = rowOfField(startrowin_->text(), "row #");
        const std::string sheet = sheetbox_->currentText().toStdString();
        if (c2 >= c1 && !sheet.empty()) {
            link_.activateSheet(sheet);
            const DenseValueBlock header = link_.readRange(c1, c2, r1, r1);
            for (std::int32_t c = 1; c <= header.cols(); ++c) {
                const CellValue& value = header.ref(1, c);
                names << (value.kind == CellValue::Kind::Text ? QString::fromStdString(value.text)
                          : value.isEmpty()                   ? QString()
                                                              : QString::fromStdString(cellText(
                                                                    value, TextConventions{}, c1 + c - 1, r1)));
            }
        }
    } catch (const std::exception&) {
        names.clear();  // no range yet, or nothing to read there: empty lists
    }
    QComboBox* const boxes[] = {blockColumn_, groupColumn_, valueColumn_};
    for (std::size_t i = 0; i < 3; ++i) {
        QComboBox* box = boxes[i];
        const QString kept = box->currentText();
        box->clear();
        for (const QString& name : names)
            if (!name.trimmed().isEmpty()) box->addItem(name);
        // The choice stays where the name does; else the columns in turn.
        int item = box->findText(kept);
        if (item < 0) item = std::min(static_cast<int>(i), box->count() - 1);
        box->setCurrentIndex(item);
    }
}

}  // namespace rankora
