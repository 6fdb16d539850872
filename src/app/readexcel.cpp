#include "app/readexcel.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "excel/combolist.h"
#include "app/dialogparts.h"

namespace rankora {

Treadexcelform::Treadexcelform(std::shared_ptr<SpreadsheetBackend> backend, LinkDialogHooks hooks,
                               QWidget* parent)
    : LinkDialog(std::move(backend), std::move(hooks), parent) {
    setObjectName(QStringLiteral("readexcelform"));
    setWindowTitle(QStringLiteral("Read values from Excel"));
    setLinkDialogFlags(this);

    // Created in this order: the OK check walks the edit fields in it.
    startcolin_ = editField(this, QStringLiteral("startcolin"), edits_);
    stopcolin_ = editField(this, QStringLiteral("stopcolin"), edits_);
    stoprowin_ = editField(this, QStringLiteral("stoprowin"), edits_);
    OKbutton_ = button(this, QStringLiteral("OK"), QStringLiteral("OKbutton"));
    CancelButton_ = button(this, QStringLiteral("Cancel"), QStringLiteral("CancelButton"));
    startrowin_ = editField(this, QStringLiteral("startrowin"), edits_);
    missvalin_ = editField(this, QStringLiteral("missvalin"), edits_);
    missvalin_->setText(QStringLiteral("-99"));
    helpbut_ = button(this, QStringLiteral("Help"), QStringLiteral("helpbut"));
    setLinkControls(listBox(this, QStringLiteral("booksbox")), listBox(this, QStringLiteral("sheetbox")),
                    button(this, QStringLiteral("Open…"), QStringLiteral("openbut")));
    OKbutton_->setDefault(true);

    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    grid->addWidget(caption(this, QStringLiteral("book:"), booksbox_), 0, 0);
    grid->addWidget(booksbox_, 0, 1, 1, 3);
    grid->addWidget(openbut_, 0, 4);
    grid->addWidget(caption(this, QStringLiteral("Sheet:"), sheetbox_), 1, 0);
    grid->addWidget(sheetbox_, 1, 1, 1, 3);
    grid->addWidget(caption(this, QStringLiteral("column (A):"), startcolin_), 2, 0);
    grid->addWidget(startcolin_, 2, 1);
    grid->addWidget(caption(this, QStringLiteral("through:"), stopcolin_), 2, 2);
    grid->addWidget(stopcolin_, 2, 3);
    grid->addWidget(caption(this, QStringLiteral("row #:"), startrowin_), 3, 0);
    grid->addWidget(startrowin_, 3, 1);
    grid->addWidget(caption(this, QStringLiteral("through:"), stoprowin_), 3, 2);
    grid->addWidget(stoprowin_, 3, 3);
    auto* missing = new QLabel(QStringLiteral("missing values "), this);
    missing->setObjectName(QStringLiteral("missvalLabel"));
    grid->addWidget(missing, 4, 0, 1, 2);
    grid->addWidget(caption(this, QStringLiteral("replace with:"), missvalin_), 5, 0);
    grid->addWidget(missvalin_, 5, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKbutton_);
    buttons->addWidget(CancelButton_);
    buttons->addWidget(helpbut_);
    buttons->addStretch();
    grid->addLayout(buttons, 6, 0, 1, 5);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    // The fields, "replace with" among them, before the buttons.
    chainTabOrder({startcolin_, stopcolin_, startrowin_, stoprowin_, missvalin_, OKbutton_,
                   CancelButton_, helpbut_, booksbox_, sheetbox_, openbut_});

    for (QLineEdit* field : {startcolin_, stopcolin_, startrowin_, stoprowin_})
        connect(field, &QLineEdit::textChanged, this, [this, field] { col_rowinChange(field); });
    connect(OKbutton_, &QPushButton::clicked, this, &Treadexcelform::OKbuttonClick);
    connect(CancelButton_, &QPushButton::clicked, this, &Treadexcelform::CancelButtonClick);
    connect(helpbut_, &QPushButton::clicked, this, &Treadexcelform::helpbutClick);
}

QWidget* Treadexcelform::firstField() const {
    return startcolin_;
}

void Treadexcelform::col_rowinChange(QLineEdit* sender) {
    const QString name = sender->objectName();
    filterRangeField(sender,
                     name == QStringLiteral("startcolin") || name == QStringLiteral("stopcolin"));
}

void Treadexcelform::OKbuttonClick() {
    if (QLineEdit* empty = firstEmpty(edits_)) {
        empty->setFocus();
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
    return request;
}

}  // namespace rankora
