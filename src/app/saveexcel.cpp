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
    setWindowTitle(QStringLiteral("Save test results to Excel"));
    setLinkDialogFlags(this);

    sheetwarning_ = new QLabel(QStringLiteral("DATA IN THE SHEET WILL BE OVERWRITTEN"), this);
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
    okReason_ = new QLabel(this);
    okReason_->setObjectName(QStringLiteral("okReason"));
    okReason_->setWordWrap(true);
    QPalette reasonColour = okReason_->palette();
    reasonColour.setColor(QPalette::WindowText, QColor(160, 0, 0));
    okReason_->setPalette(reasonColour);
    okReason_->hide();
    OKbut_ = button(this, QStringLiteral("OK"), QStringLiteral("OKbut"));
    cancelbut_ = button(this, QStringLiteral("Cancel"), QStringLiteral("cancelbut"));
    QComboBox* sheets = listBox(this, QStringLiteral("sheetbox"));
    sheets->setEnabled(false);
    QComboBox* books = listBox(this, QStringLiteral("booksbox"));
    newbookcheck_ = new QCheckBox(QStringLiteral("new book"), this);
    newbookcheck_->setObjectName(QStringLiteral("newbookcheck"));
    newsheetcheck_ = new QCheckBox(QStringLiteral("new sheet"), this);
    newsheetcheck_->setObjectName(QStringLiteral("newsheetcheck"));
    newsheetcheck_->setChecked(true);
    setLinkControls(books, sheets,
                    button(this, QStringLiteral("Open…"), QStringLiteral("openbut")));
    OKbut_->setDefault(true);

    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    grid->addWidget(caption(this, QStringLiteral("book:"), booksbox_), 0, 0);
    grid->addWidget(booksbox_, 0, 1, 1, 3);
    grid->addWidget(newbookcheck_, 0, 4);
    grid->addWidget(openbut_, 0, 5);
    grid->addWidget(caption(this, QStringLiteral("sheet:"), sheetbox_), 1, 0);
    grid->addWidget(sheetbox_, 1, 1, 1, 3);
    grid->addWidget(newsheetcheck_, 1, 4);
    grid->addWidget(sheetwarning_, 2, 0, 1, 6, Qt::AlignCenter);
    grid->addWidget(caption(this, QStringLiteral("column (A):"), colout_), 3, 0);
    grid->addWidget(colout_, 3, 1);
    grid->addWidget(caption(this, QStringLiteral("row #:"), rowout_), 3, 2);
    grid->addWidget(rowout_, 3, 3);
    detailscheck_ = new QCheckBox(QStringLiteral("also write the details"), this);
    detailscheck_->setObjectName(QStringLiteral("detailscheck"));
    detailscheck_->setToolTip(
        QStringLiteral("The chi-square form, Kendall's W, the pairwise p-values and the letters, "
                       "on a sheet named after the report's with \" details\" appended"));
    grid->addWidget(detailscheck_, 4, 0, 1, 4);
    diagramcheck_ = new QCheckBox(QStringLiteral("place the diagram beside the report"), this);
    diagramcheck_->setObjectName(QStringLiteral("diagramcheck"));
    if (link_.backend().capabilities().placesPictures) {
        diagramcheck_->setToolTip(
            QStringLiteral("The critical-difference diagram of the report's own marks "
                           "(unadjusted) as a picture, anchored one column right of the "
                           "report's top-right cell"));
    } else {
        diagramcheck_->setEnabled(false);
        diagramcheck_->setToolTip(
            QStringLiteral("This spreadsheet link cannot place pictures; export the diagram "
                           "from the chart page instead"));
    }
    grid->addWidget(diagramcheck_, 5, 0, 1, 4);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKbut_);
    buttons->addWidget(cancelbut_);
    buttons->addStretch();
    grid->addWidget(okReason_, 6, 0, 1, 6);
    grid->addLayout(buttons, 7, 0, 1, 6);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    chainTabOrder({colout_, rowout_, OKbut_, cancelbut_, sheetbox_, booksbox_, newbookcheck_,
                   newsheetcheck_, openbut_, detailscheck_, diagramcheck_});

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
        okReason_->setText(
            empty == colout_ ? QStringLiteral("Give the column where the report starts (A, B, …).")
                             : QStringLiteral("Give the row where the report starts (1, 2, …)."));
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
