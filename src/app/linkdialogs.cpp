#include "app/linkdialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStringList>
#include <QTimer>
#include <algorithm>

#include "analysis/model.h"
#include "analysis/numtext.h"
#include "app/dialogparts.h"
#include "link/backend.h"
#include "link/conversions.h"
#include "link/namechoice.h"

namespace rankora {

namespace {

// The texts of the free functions below, for the translations.
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(rankora::LinkDialog)
};

}  // namespace

BusyCursor::BusyCursor() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

BusyCursor::~BusyCursor() {
    QApplication::restoreOverrideCursor();
}

namespace {

FieldError rowBeyondSheets(const std::string& row, const std::string& field) {
    return FieldError(Texts::tr("Row %1 is not a row of a sheet: rows are numbered 1 to %2")
                          .arg(QString::fromStdString(row))
                          .arg(kMaxSheetRows)
                          .toStdString(),
                      field);
}

// Only a-z become capitals, as column letters know no others.
QString asciiUpper(QString text) {
    for (QChar& c : text)
        if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - (u'a' - u'A'));
    return text;
}

}  // namespace

void filterRangeField(QLineEdit* field, bool columnField) {
    QString text = field->text();
    if (text.isEmpty()) return;
    if (columnField) text = asciiUpper(text);
    const QChar last = text.back();
    const bool fits = columnField ? (last >= u'A' && last <= u'Z') : (last >= u'0' && last <= u'9');
    if (!fits) {
        text.chop(1);
        // A character beyond the basic plane is two code units: drop both.
        if (last.isLowSurrogate() && !text.isEmpty() && text.back().isHighSurrogate()) text.chop(1);
    }
    if (text != field->text()) {
        // The new text is one the filter lets through; no second pass needed.
        const QSignalBlocker blocker(field);
        field->setText(text);
    }
    field->setCursorPosition(static_cast<int>(text.size()));
}

std::int32_t columnOfField(const QString& text, const std::string& field) {
    try {
        return columnNumber(text.toStdString());
    } catch (const Error& e) {
        throw FieldError(e.what(), field);
    }
}

std::int32_t rowOfField(const QString& text, const std::string& field) {
    const std::string digits = text.toStdString();
    std::int32_t row = 0;
    if (!tryTextToInt32(digits, row)) {
        // Digits alone name a row, however far beyond the sheet.
        if (!digits.empty() &&
            std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            throw rowBeyondSheets(fieldExcerpt(digits), field);
        try {
            row = textToInt32(digits);  // throws the conversion error
        } catch (const Error& e) {
            throw FieldError(e.what(), field);
        }
    }
    if (row < 1 || row > kMaxSheetRows) throw rowBeyondSheets(std::to_string(row), field);
    return row;
}

void refuseField(QLabel* reason, QLineEdit* field, const FieldError& error) {
    reason->setText(
        Texts::tr("%1 (field '%2')")
            .arg(QString::fromUtf8(error.what()), QString::fromStdString(error.field())));
    reason->show();
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
}

NameChoice comboListOf(const QComboBox* box) {
    NameChoice list;
    for (int i = 0; i < box->count(); ++i) list.append(box->itemText(i).toStdString());
    list.select(box->currentIndex());
    list.setText(box->currentText().toStdString());
    return list;
}

void showComboList(QComboBox* box, const NameChoice& list) {
    const QSignalBlocker blocker(box);
    box->clear();
    for (const std::string& item : list.items()) box->addItem(QString::fromStdString(item));
    box->setCurrentIndex(list.selected());
    if (box->isEditable()) box->setEditText(QString::fromStdString(list.text()));
}

QString workbookFileFilter(const LinkCapabilities& link) {
    QStringList patterns;
    for (const std::string& ext : link.fileExtensions)
        patterns << QStringLiteral("*") + QString::fromStdString(ext);
    return Texts::tr("Workbooks (%1);;All files (*)").arg(patterns.join(u' '));
}

QString askWorkbookFile(QWidget* parent, const LinkCapabilities& link, const QString& folder) {
    static QString lastFolder;
    const QString path = QFileDialog::getOpenFileName(parent, Texts::tr("Open workbook"),
                                                      folder.isEmpty() ? lastFolder : folder,
                                                      workbookFileFilter(link));
    if (!path.isEmpty()) lastFolder = QFileInfo(path).absolutePath();
    return path;
}

LinkDialog::LinkDialog(std::shared_ptr<SpreadsheetBackend> backend, LinkDialogHooks hooks,
                       QWidget* parent)
    : QDialog(parent), hooks_(std::move(hooks)), link_(std::move(backend)) {}

void LinkDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (opened_) return;
    opened_ = true;
    centreOnScreen(this);
    // Qt gives a new window at most two thirds of the screen, which left the
    // sheet in view a table of about eight columns: the dialog takes the
    // room its fields and the sheet ask for, up to nine tenths of the screen.
    if (const QScreen* on = screen()) {
        const QRect room = on->availableGeometry();
        const QSize wanted = sizeHint()
                                 .boundedTo(QSize(room.width() * 9 / 10, room.height() * 9 / 10))
                                 .expandedTo(size());
        if (wanted != size()) {
            resize(wanted);
            QRect frame = frameGeometry();
            frame.moveCenter(room.center());
            move(frame.topLeft());
        }
    }
    QTimer::singleShot(0, this, [this] { FormActivate(); });
}

void LinkDialog::setLinkControls(QComboBox* books, QComboBox* sheets, QPushButton* open) {
    booksbox_ = books;
    sheetbox_ = sheets;
    openbut_ = open;
    openbut_->setToolTip(tr("Open a workbook file and list it"));
    openbut_->setVisible(static_cast<bool>(hooks_.openWorkbook));
    connect(openbut_, &QPushButton::clicked, this, &LinkDialog::openbutClick);
    connect(booksbox_, &QComboBox::textActivated, this, &LinkDialog::bookChosen);
    connect(sheetbox_, &QComboBox::textActivated, this, [this] {
        sheetChanged();
        firstField()->setFocus();
    });
}

void LinkDialog::FormActivate() {
    guarded([this] {
        readbooks();
        readsheets();
    });
    listsFilled_ = true;
    // A text already in the field (the save dialog's A) is selected, so
    // typing replaces it.
    firstField()->setFocus(Qt::TabFocusReason);
    if (auto* field = qobject_cast<QLineEdit*>(firstField())) field->selectAll();
}

void LinkDialog::readbooks() {
    const BusyCursor busy;
    fillFromLink(booksbox_, [this](NameChoice& list) { link_.listBooks(list); });
}

void LinkDialog::readsheets() {
    {
        const BusyCursor busy;
        fillFromLink(sheetbox_, [this](NameChoice& list) { link_.listSheets(list); });
    }
    sheetChanged();
}

void LinkDialog::bookChosen(const QString& name) {
    guarded([&] {
        {
            const BusyCursor busy;
            link_.activateBook(name.toStdString());
        }
        readsheets();
    });
    firstField()->setFocus();
}

void LinkDialog::openbutClick() {
    if (!hooks_.openWorkbook || !mayOpen()) return;
    const QString path = askWorkbookFile(this, link_.backend().capabilities());
    if (path.isEmpty()) return;
    guarded([&] {
        {
            const BusyCursor busy;
            hooks_.openWorkbook(path.toStdString());
        }
        booksbox_->clear();
        readbooks();
        readsheets();
    });
}

void LinkDialog::guarded(const std::function<void()>& steps) {
    try {
        steps();
    } catch (const std::exception& error) {
        showLinkError(this, hooks_, QString::fromUtf8(error.what()));
    }
}

}  // namespace rankora
