#include "app/saveexcel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "analysis/model.h"
#include "app/dialogparts.h"
#include "link/namechoice.h"

namespace rankora {

Tsaveexcelform::Tsaveexcelform(std::shared_ptr<SpreadsheetBackend> backend, LinkDialogHooks hooks,
                               QWidget* parent)
    : LinkDialog(std::move(backend), std::move(hooks), parent) {
    setObjectName(QStringLiteral("saveexcelform"));
    setWindowTitle(tr("Save test results to Excel"));
    setLinkDialogFlags(this);
    createFields();
    auto* grid = new QGridLayout(this);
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

    chainTabOrder({colout_, rowout_, OKbut_, cancelbut_, sheetbox_, booksbox_, newbookcheck_,
                   newsheetcheck_, openbut_, detailscheck_, diagramcheck_, followcheck_});
    for (QLineEdit* field : {colout_, rowout_})
        connect(field, &QLineEdit::textChanged, this, [this, field] {
            col_rowChange(field);
            okReason_->hide();
        });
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
}

void Tsaveexcelform::newsheetcheckClick() {
    const bool newSheet = newsheetcheck_->isChecked();
    sheetwarning_->setVisible(!newSheet);
    if (newSheet) {
        sheetbox_->clear();
        sheetbox_->setEnabled(false);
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
    detailscheck_->setChecked(true);
    detailscheck_->setEnabled(false);
    detailscheck_->setToolTip(
        tr("The report block is made for complete tables: an analysis of incomplete blocks "
           "writes its details where the report would go"));
    diagramcheck_->setChecked(false);
    diagramcheck_->setEnabled(false);
    diagramcheck_->setToolTip(tr("An analysis of incomplete blocks has no report to stand beside"));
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
