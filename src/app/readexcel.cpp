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
#include <QTimer>
#include <utility>

#include "analysis/model.h"
#include "app/dialogparts.h"
#include "app/tableshapechoice.h"
#include "link/namechoice.h"

namespace rankora {

Treadexcelform::Treadexcelform(std::shared_ptr<SpreadsheetBackend> backend, LinkDialogHooks hooks,
                               QWidget* parent)
    : LinkDialog(std::move(backend), std::move(hooks), parent) {
    setObjectName(QStringLiteral("readexcelform"));
    setWindowTitle(tr("Read values from Excel"));
    setLinkDialogFlags(this);
    createFields();
    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    layOutRange(grid);
    layOutShape(grid);
    layOutEmptyCells(grid);
    layOutButtons(grid);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    // The fields, "replace with" among them, before the buttons.
    chainTabOrder({startcolin_, stopcolin_, startrowin_, stoprowin_, missvalin_, OKbutton_,
                   CancelButton_, helpbut_, booksbox_, sheetbox_, openbut_, groupsInRows_,
                   groupsInColumns_, longTable_, blockColumn_, groupColumn_, valueColumn_,
                   dropIncomplete_});
    connectFields();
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

// Rows 8 and 9: why OK did not close the dialog, and the buttons.
void Treadexcelform::layOutButtons(QGridLayout* grid) {
    okReason_ = reasonLabel(this);
    grid->addWidget(okReason_, 8, 0, 1, 5);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKbutton_);
    buttons->addWidget(CancelButton_);
    buttons->addWidget(helpbut_);
    buttons->addStretch();
    grid->addLayout(buttons, 9, 0, 1, 5);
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

void Treadexcelform::OKbuttonClick() {
    if (QLineEdit* empty = firstEmpty(edits_)) {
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
    return request;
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
