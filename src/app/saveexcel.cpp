#include "app/saveexcel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "analysis/model.h"
#include "analysis/numtext.h"
#include "app/dialogparts.h"
#include "app/sheetpreviewmodel.h"
#include "app/sheetpreviewview.h"
#include "link/conversions.h"
#include "link/detailsblock.h"
#include "link/namechoice.h"
#include "link/sheetpreview.h"

namespace rankora {

Tsaveexcelform::Tsaveexcelform(std::shared_ptr<SpreadsheetBackend> backend, LinkDialogHooks hooks,
                               QWidget* parent)
    : LinkDialog(std::move(backend), std::move(hooks), parent) {
    setObjectName(QStringLiteral("saveexcelform"));
    setWindowTitle(tr("Save test results to Excel"));
    setLinkDialogFlags(this);
    createFields();
    auto* beside = new QHBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    layOutTarget(grid);
    layOutExtras(grid);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKbut_);
    buttons->addWidget(cancelbut_);
    buttons->addStretch();
    grid->addWidget(okReason_, 7, 0, 1, 6);
    grid->addLayout(buttons, 8, 0, 1, 6);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(9, 1);  // below the buttons: the fields stay at the top
    beside->addLayout(grid);
    preview_ = new SheetPreviewView(this);
    preview_->setObjectName(QStringLiteral("sheetPreview"));
    preview_->setSelectionMode(QAbstractItemView::SingleSelection);
    previewStatus_ = new QLabel(this);
    previewStatus_->setObjectName(QStringLiteral("previewStatus"));
    previewStatus_->setWordWrap(true);
    auto* column = new QVBoxLayout;
    column->addWidget(preview_, 1);
    column->addWidget(previewStatus_);
    beside->addLayout(column, 1);

    chainTabOrder({colout_, rowout_, OKbut_, cancelbut_, sheetbox_, booksbox_, newbookcheck_,
                   newsheetcheck_, openbut_, detailscheck_, diagramcheck_, followcheck_, preview_});
    for (QLineEdit* field : {colout_, rowout_})
        connect(field, &QLineEdit::textChanged, this, [this, field] {
            col_rowChange(field);
            okReason_->hide();
            showTarget();
        });
    // A click on a cell: the report starts there.
    connect(preview_, &SheetPreviewView::rangeSelected, this, [this](const CellRange& at) {
        colout_->setText(QString::fromStdString(columnLetters(at.firstCol)));
        rowout_->setText(QString::number(at.firstRow));
    });
    connect(detailscheck_, &QCheckBox::toggled, this, [this] { showTarget(); });
    connect(OKbut_, &QPushButton::clicked, this, &Tsaveexcelform::OKbutClick);
    connect(cancelbut_, &QPushButton::clicked, this, &Tsaveexcelform::cancelbutClick);
    connect(newbookcheck_, &QCheckBox::clicked, this, &Tsaveexcelform::newbookcheckClick);
    connect(newsheetcheck_, &QCheckBox::clicked, this, &Tsaveexcelform::newsheetcheckClick);
}

void Tsaveexcelform::createFields() {
    sheetwarning_ = new QLabel(tr("DATA IN THE SHEET WILL BE OVERWRITTEN"), this);
    sheetwarning_->setObjectName(QStringLiteral("sheetwarning"));
    QFont bold = sheetwarning_->font();
    bold.setBold(true);
    sheetwarning_->setFont(bold);
    QPalette red = sheetwarning_->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    sheetwarning_->setPalette(red);
    QSizePolicy keepPlace = sheetwarning_->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    sheetwarning_->setSizePolicy(keepPlace);
    sheetwarning_->hide();
    colout_ = editField(this, QStringLiteral("colout"), edits_);
    rowout_ = editField(this, QStringLiteral("rowout"), edits_);
    // The report starts at the sheet's first cell unless the user says otherwise.
    colout_->setText(QStringLiteral("A"));
    rowout_->setText(QStringLiteral("1"));
    okReason_ = reasonLabel(this);
    OKbut_ = button(this, tr("OK"), QStringLiteral("OKbut"));
    cancelbut_ = button(this, tr("Cancel"), QStringLiteral("cancelbut"));
    QComboBox* sheets = listBox(this, QStringLiteral("sheetbox"));
    sheets->setEnabled(false);
    QComboBox* books = listBox(this, QStringLiteral("booksbox"));
    newbookcheck_ = new QCheckBox(tr("new book"), this);
    newbookcheck_->setObjectName(QStringLiteral("newbookcheck"));
    newsheetcheck_ = new QCheckBox(tr("new sheet"), this);
    newsheetcheck_->setObjectName(QStringLiteral("newsheetcheck"));
    newsheetcheck_->setChecked(true);
    setLinkControls(books, sheets, button(this, tr("Open…"), QStringLiteral("openbut")));
    OKbut_->setDefault(true);
}

// Rows 0 to 3: the book and sheet (or new ones), the warning, the cell.
void Tsaveexcelform::layOutTarget(QGridLayout* grid) {
    grid->addWidget(caption(this, tr("book:"), booksbox_), 0, 0);
    grid->addWidget(booksbox_, 0, 1, 1, 3);
    grid->addWidget(newbookcheck_, 0, 4);
    grid->addWidget(openbut_, 0, 5);
    grid->addWidget(caption(this, tr("sheet:"), sheetbox_), 1, 0);
    grid->addWidget(sheetbox_, 1, 1, 1, 3);
    grid->addWidget(newsheetcheck_, 1, 4);
    grid->addWidget(sheetwarning_, 2, 0, 1, 6, Qt::AlignCenter);
    grid->addWidget(caption(this, tr("column (A):"), colout_), 3, 0);
    grid->addWidget(colout_, 3, 1);
    grid->addWidget(caption(this, tr("row #:"), rowout_), 3, 2);
    grid->addWidget(rowout_, 3, 3);
}

// Rows 4 and 5: the details and the diagram, written along when asked for.
void Tsaveexcelform::layOutExtras(QGridLayout* grid) {
    detailscheck_ = new QCheckBox(tr("also write the details"), this);
    detailscheck_->setObjectName(QStringLiteral("detailscheck"));
    detailscheck_->setToolTip(
        tr("The chi-square form, Kendall's W, the pairwise p-values and the letters, on a sheet "
           "named after the report's with \" details\" appended"));
    grid->addWidget(detailscheck_, 4, 0, 1, 4);
    diagramcheck_ = new QCheckBox(tr("place the diagram beside the report"), this);
    diagramcheck_->setObjectName(QStringLiteral("diagramcheck"));
    if (link_.backend().capabilities().placesPictures) {
        diagramcheck_->setToolTip(
            tr("The critical-difference diagram of the report's own marks (unadjusted) as a "
               "picture, anchored one column right of the report's top-right cell"));
    } else {
        diagramcheck_->setEnabled(false);
        diagramcheck_->setToolTip(
            tr("This spreadsheet link cannot place pictures; export the diagram from the chart "
               "page instead"));
    }
    grid->addWidget(diagramcheck_, 5, 0, 1, 4);
    // Row 6: the details page's comparison instead of the report's, offered
    // when it is another (the report block is always the report's).
    followcheck_ = new QCheckBox(this);
    followcheck_->setObjectName(QStringLiteral("followcheck"));
    followcheck_->hide();
    grid->addWidget(followcheck_, 6, 0, 1, 6);
}

void Tsaveexcelform::offerComparison(const QString& name) {
    if (name.isEmpty()) return;
    followcheck_->setText(tr("details, paragraph and diagram follow the details page's "
                             "comparison (%1)")
                              .arg(name));
    followcheck_->setToolTip(
        tr("The report block keeps its own comparison (Conover, unadjusted); the details sheet, "
           "its paragraph and the diagram beside the report show the comparison chosen on the "
           "details page, and the diagram's caption names it"));
    followcheck_->show();
}

bool Tsaveexcelform::followComparison() const {
    return !followcheck_->isHidden() && followcheck_->isChecked();
}

QWidget* Tsaveexcelform::firstField() const {
    return colout_;
}

bool Tsaveexcelform::mayOpen() const {
    return !newbookcheck_->isChecked();
}

void Tsaveexcelform::forceNewSheet() {
    if (newsheetcheck_->isChecked()) return;
    newsheetcheck_->setChecked(true);
    newsheetcheckClick();
}

void Tsaveexcelform::setReport(std::int32_t rows, std::int32_t cols,
                               std::optional<DataPlace> dataRead) {
    reportRows_ = rows;
    reportCols_ = cols;
    dataRead_ = std::move(dataRead);
    showTarget();
}

void Tsaveexcelform::sheetChanged() {
    previewError_.clear();
    SheetPreview preview;
    const std::string sheet = sheetbox_->currentText().toStdString();
    if (!newbookcheck_->isChecked() && !newsheetcheck_->isChecked() && !sheet.empty()) {
        try {
            const BusyCursor busy;
            link_.activateSheet(sheet);
            preview = SheetPreview::read(link_, hooks_.textConventions, false);
        } catch (const std::exception& error) {
            previewError_ = QString::fromUtf8(error.what());
        }
    }
    preview_->previewModel()->setPreview(std::move(preview));
    showTarget();
}

std::optional<CellRange> Tsaveexcelform::reportRectangle() const {
    std::int32_t col = 0;
    std::int32_t row = 0;
    if (reportRows_ < 1 || reportCols_ < 1 ||
        !tryColumnNumber(colout_->text().toStdString(), col) ||
        !tryTextToInt32(rowout_->text().toStdString(), row) || row < 1 || row > kMaxSheetRows)
        return std::nullopt;
    return CellRange{col, std::min(col + reportCols_ - 1, kMaxSheetColumns), row,
                     std::min(row + reportRows_ - 1, kMaxSheetRows)};
}

void Tsaveexcelform::showTarget() {
    SheetPreviewModel* model = preview_->previewModel();
    const std::optional<CellRange> block = reportRectangle();
    const QString at = block ? QString::fromStdString(rangeText(*block)) : QString();
    QStringList lines;
    std::optional<SaveCover> cover;
    // An analysis of incomplete blocks writes its details where the report
    // would go: the texts name what is written.
    const bool details = detailsInPlace_;
    if (newbookcheck_->isChecked() || newsheetcheck_->isChecked()) {
        if (block) {
            cover.emplace();
            cover->block = *block;
        }
        const QString book = booksbox_->currentText();
        if (newbookcheck_->isChecked() && details)
            lines << (block ? tr("The details go into a new book, at %1.").arg(at)
                            : tr("The details go into a new book."));
        else if (newbookcheck_->isChecked())
            lines << (block ? tr("The report goes into a new book, at %1.").arg(at)
                            : tr("The report goes into a new book."));
        else if (details)
            lines << (block ? tr("The details go on a new sheet of %1, at %2.").arg(book, at)
                            : tr("The details go on a new sheet of %1.").arg(book));
        else
            lines << (block ? tr("The report goes on a new sheet of %1, at %2.").arg(book, at)
                            : tr("The report goes on a new sheet of %1.").arg(book));
    } else if (!previewError_.isEmpty()) {
        lines << previewError_;
    } else if (block && !sheetbox_->currentText().isEmpty()) {
        // The save's own look at the rectangle, so its question holds no surprise.
        try {
            cover = inspectSaveTarget(link_, link_.currentWorksheet(), *block, dataRead_,
                                      link_.currentWorkbook());
            const QString start =
                QString::fromStdString(cellAddress(block->firstCol, block->firstRow));
            if (cover->filled > 0)
                lines << QString::fromStdString(overwriteText(*cover)) + u' ' +
                             tr("The save asks before it writes over them.");
            else if (cover->earlierReport)
                lines << (details ? tr("The details replace the earlier report at %1.").arg(start)
                                  : tr("The report replaces the earlier report at %1.").arg(start));
            else
                lines << (details ? tr("The details cover %1, whose cells are empty.").arg(at)
                                  : tr("The report covers %1, whose cells are empty.").arg(at));
        } catch (const std::exception& error) {
            lines << QString::fromUtf8(error.what());
            cover.reset();
        }
    }
    if (!newbookcheck_->isChecked() && !booksbox_->currentText().isEmpty() &&
        link_.backend().isReadOnly(booksbox_->currentText().toStdString()))
        lines << tr("The workbook '%1' cannot be written (.ods and text files are only read): "
                    "the save offers a new book instead.")
                     .arg(booksbox_->currentText());
    if (!block && reportRows_ > 0)
        lines << (details ? tr("Give the cell where the details start.")
                          : tr("Give the cell where the report starts."));
    if (detailscheck_->isChecked() && !details) lines << detailsSheetLine();
    model->showSave(cover);
    if (block) {
        const QModelIndex first = model->indexOfCell(block->firstCol, block->firstRow);
        if (first.isValid()) preview_->scrollTo(first);
    }
    previewStatus_->setText(lines.join(u'\n'));
}

QString Tsaveexcelform::detailsSheetLine() {
    const QString sheet = sheetbox_->currentText();
    if (newbookcheck_->isChecked() || newsheetcheck_->isChecked() || sheet.isEmpty())
        return tr("The details go on a new sheet of their own, after the report's.");
    std::vector<std::string> names;
    try {
        for (const SheetInfo& s : link_.backend().sheets()) names.push_back(s.name);
    } catch (const std::exception&) {
        return tr("The details go on a new sheet of their own, after the report's.");
    }
    return tr("The details go on a new sheet, '%1', after the report's.")
        .arg(QString::fromStdString(detailsSheetName(sheet.toStdString(), names)));
}

void Tsaveexcelform::newbookcheckClick() {
    if (newbookcheck_->isChecked()) {
        booksbox_->clear();
        booksbox_->setEnabled(false);
        openbut_->setEnabled(false);
        forceNewSheet();
        newsheetcheck_->setEnabled(false);
    } else {
        booksbox_->setEnabled(true);
        openbut_->setEnabled(true);
        forceNewSheet();
        newsheetcheck_->setEnabled(true);
        guarded([this] { readbooks(); });
    }
    sheetChanged();
}

void Tsaveexcelform::newsheetcheckClick() {
    const bool newSheet = newsheetcheck_->isChecked();
    sheetwarning_->setVisible(!newSheet);
    if (newSheet) {
        sheetbox_->clear();
        sheetbox_->setEnabled(false);
        sheetChanged();
    } else {
        sheetbox_->setEnabled(true);
        guarded([this] { readsheets(); });
    }
}

void Tsaveexcelform::col_rowChange(QLineEdit* sender) {
    filterRangeField(sender, sender->objectName() == QStringLiteral("colout"));
}

void Tsaveexcelform::OKbutClick() {
    if (QLineEdit* empty = firstEmpty(edits_)) {
        okReason_->setText(empty == colout_
                               ? tr("Give the column where the report starts (A, B, …).")
                               : tr("Give the row where the report starts (1, 2, …)."));
        okReason_->show();
        empty->setFocus();
        return;
    }
    try {
        (void)saveRequest();
    } catch (const FieldError& error) {
        refuseField(okReason_, error.field() == "row #" ? rowout_ : colout_, error);
        return;
    }
    accept();
}

void Tsaveexcelform::cancelbutClick() {
    reject();
}

void Tsaveexcelform::detailsOnly() {
    detailsInPlace_ = true;
    detailscheck_->setChecked(true);
    detailscheck_->setEnabled(false);
    detailscheck_->setToolTip(
        tr("The report block is made for complete tables: an analysis of incomplete blocks "
           "writes its details where the report would go"));
    diagramcheck_->setChecked(false);
    diagramcheck_->setEnabled(false);
    diagramcheck_->setToolTip(tr("An analysis of incomplete blocks has no report to stand beside"));
    showTarget();
}

bool Tsaveexcelform::writeDetails() const {
    return detailscheck_->isChecked();
}

bool Tsaveexcelform::placeDiagram() const {
    return diagramcheck_->isEnabled() && diagramcheck_->isChecked();
}

SaveRequest Tsaveexcelform::saveRequest() const {
    SaveRequest request;
    request.newBook = newbookcheck_->isChecked();
    request.book = booksbox_->currentText().toStdString();
    request.newSheet = newsheetcheck_->isChecked();
    request.sheet = sheetbox_->currentText().toStdString();
    request.col = columnOfField(colout_->text(), "column (A)");
    request.row = rowOfField(rowout_->text(), "row #");
    return request;
}

}  // namespace rankora
