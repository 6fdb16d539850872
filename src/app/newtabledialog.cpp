#include "app/newtabledialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLocale>
#include <QSpinBox>

#include "app/errorbox.h"

namespace rankora {

NewTableDialog::NewTableDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("NewTableDialog"));
    setWindowTitle(tr("New table"));

    rows_ = new QSpinBox;
    rows_->setObjectName(QStringLiteral("rowsBox"));
    rows_->setRange(1, 1'000'000);
    rows_->setValue(3);
    cols_ = new QSpinBox;
    cols_->setObjectName(QStringLiteral("colsBox"));
    cols_->setRange(1, 100'000);
    cols_->setValue(4);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &NewTableDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QFormLayout(this);
    layout->addRow(tr("data rows (groups compared):"), rows_);
    layout->addRow(tr("data columns (blocks):"), cols_);
    layout->addRow(buttons);
    rows_->setFocus();
    rows_->selectAll();
}

std::int32_t NewTableDialog::dataRows() const {
    return rows_->value();
}
std::int32_t NewTableDialog::dataCols() const {
    return cols_->value();
}

void NewTableDialog::accept() {
    const std::int64_t cells = std::int64_t{dataRows()} * dataCols();
    if (cells > kMaxCells) {
        const QLocale locale;
        showErrorBox(this, tr("A table of %1 × %2 data cells is too large: at most %3 "
                              "cells can be made.")
                               .arg(locale.toString(dataRows()), locale.toString(dataCols()),
                                    locale.toString(kMaxCells)));
        return;
    }
    QDialog::accept();
}

}  // namespace rankora
