// The read and save dialogs on their own, driven as a user drives them, over
// real workbook files opened in the workbook-files link.
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <map>
#include <memory>

#include "app/readexcel.h"
#include "app/saveexcel.h"
#include "app/sheetpreviewmodel.h"
#include "app/sheetpreviewview.h"
#include "core/error.h"
#include "link/calc/calcbackend.h"
#include "link/files/filesbackend.h"
#include "testbooks.h"

using namespace rankora;
using namespace rankora::testing;

namespace {

template <class T>
T* child(QWidget* dialog, const char* name) {
    T* found = dialog->findChild<T*>(QString::fromLatin1(name));
    if (found == nullptr) qFatal("no child %s", name);
    return found;
}

// Shows a dialog and waits until it is active and has filled its lists.
void open(LinkDialog& dialog) {
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QTRY_VERIFY(dialog.listsFilled());
}

}  // namespace

class DialogsTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::shared_ptr<FilesBackend> files_;

    std::string path(const char* name) const {
        return dir_.filePath(QString::fromLatin1(name)).toStdString();
    }

    // a.xlsx (data, notes) opened first, b.xlsx (alpha, beta, gamma; beta
    // marked active) opened last and so the active book.
    void openTwoBooks() {
        files_ = std::make_shared<FilesBackend>();
        files_->openFile(path("a.xlsx"));
        files_->openFile(path("b.xlsx"));
    }

  private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        writeWorkbook(path("a.xlsx"), {{"data", 1, 1, {{"x"}}}, {"notes", 1, 1, {{"y"}}}});
        writeWorkbook(path("b.xlsx"),
                      {{"alpha", 1, 1, {{"1"}}}, {"beta", 1, 1, {{"2"}}}, {"gamma", 1, 1, {{"3"}}}},
                      "beta");
    }
    void init() { openTwoBooks(); }

    // ---- what the dialogs look like ------------------------------------------------------

    void readDialogControls() {
        Treadexcelform dialog(files_);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Read values from Excel"));
        QVERIFY(!(dialog.windowFlags() & Qt::WindowCloseButtonHint));
        QVERIFY(dialog.windowFlags() & Qt::CustomizeWindowHint);
        QCOMPARE(child<QLineEdit>(&dialog, "missvalin")->text(), QStringLiteral("-99"));
        QVERIFY(dialog.booksbox()->isEditable() && dialog.sheetbox()->isEditable());
        QVERIFY(!child<QPushButton>(&dialog, "openbut")->isVisibleTo(&dialog));
        QStringList captions;
        for (const QLabel* label : dialog.findChildren<QLabel*>()) captions << label->text();
        for (const char* text : {"book:", "Sheet:", "column (A):", "through:", "row #:",
                                 "empty cells:", "replace with:", "groups compared:"})
            QVERIFY2(captions.contains(QString::fromUtf8(text)), text);
        QCOMPARE(captions.count(QStringLiteral("through:")), 2);
        // Tab order
        QStringList order;
        QWidget* w = child<QLineEdit>(&dialog, "startcolin");
        for (int i = 0; i < 10; ++i) {
            order << w->objectName();
            do w = w->nextInFocusChain();
            while (w->objectName().isEmpty() || w->focusPolicy() == Qt::NoFocus);
        }
        QCOMPARE(order,
                 QStringList({"startcolin", "stopcolin", "startrowin", "stoprowin", "missvalin",
                              "OKbutton", "CancelButton", "helpbut", "booksbox", "sheetbox"}));
    }

    void saveDialogControls() {
        Tsaveexcelform dialog(files_);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Save test results to Excel"));
        QVERIFY(!(dialog.windowFlags() & Qt::WindowCloseButtonHint));
        auto* warning = child<QLabel>(&dialog, "sheetwarning");
        QCOMPARE(warning->text(), QStringLiteral("DATA IN THE SHEET WILL BE OVERWRITTEN"));
        QVERIFY(warning->font().bold());
        QCOMPARE(warning->palette().color(QPalette::WindowText), QColor(Qt::red));
        QVERIFY(!warning->isVisibleTo(&dialog));
        QVERIFY(child<QCheckBox>(&dialog, "newsheetcheck")->isChecked());
        QVERIFY(!child<QCheckBox>(&dialog, "newbookcheck")->isChecked());
        QVERIFY(!dialog.sheetbox()->isEnabled());
        QVERIFY(dialog.booksbox()->isEnabled());
        // The report starts at A1 unless the user says otherwise.
        QCOMPARE(child<QLineEdit>(&dialog, "colout")->text(), QStringLiteral("A"));
        QCOMPARE(child<QLineEdit>(&dialog, "rowout")->text(), QStringLiteral("1"));
        QStringList order;
        QWidget* w = child<QLineEdit>(&dialog, "colout");
        for (int i = 0; i < 8; ++i) {
            order << w->objectName();
            do w = w->nextInFocusChain();
            while (w->objectName().isEmpty() || w->focusPolicy() == Qt::NoFocus);
        }
        QCOMPARE(order, QStringList({"colout", "rowout", "OKbut", "cancelbut", "sheetbox",
                                     "booksbox", "newbookcheck", "newsheetcheck"}));
    }

    // ---- field filters ------------------------------------------------------------------

    void fieldFilter_data() {
        QTest::addColumn<bool>("save");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("a, b gives AB") << false << "startcolin"
                                       << "ab"
                                       << "AB";
        QTest::newRow("digits and signs leave a column field") << false << "stopcolin"
                                                               << "a1-b"
                                                               << "AB";
        QTest::newRow("1, x, 2 gives 12") << false << "startrowin"
                                          << "1x2"
                                          << "12";
        QTest::newRow("a sign leaves a row field") << false << "stoprowin"
                                                   << "-5"
                                                   << "5";
        QTest::newRow("the replacement takes anything") << false << "missvalin"
                                                        << "x"
                                                        << "-99x";
        QTest::newRow("save column") << true << "colout"
                                     << "c;d"
                                     << "CD";
        QTest::newRow("save row") << true << "rowout"
                                  << "4a0"
                                  << "40";
        QTest::newRow("letters beyond Z") << false << "startcolin"
                                          << "é"
                                          << "";
    }
    void fieldFilter() {
        QFETCH(bool, save);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        std::unique_ptr<LinkDialog> dialog;
        if (save)
            dialog = std::make_unique<Tsaveexcelform>(files_);
        else
            dialog = std::make_unique<Treadexcelform>(files_);
        open(*dialog);
        auto* edit = dialog->findChild<QLineEdit*>(field);
        if (save) edit->clear();  // the save dialog's fields start at A and 1
        for (const QChar ch : typed) {
            if (ch.unicode() < 128)
                QTest::keyClick(edit, ch.toLatin1());
            else
                QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(ch),
                                    Qt::NoModifier);
        }
        QCOMPARE(edit->text(), shown);
        QCOMPARE(edit->cursorPosition(), static_cast<int>(shown.size()));
    }

    // Only the last character is examined: what reaches the middle stays, and
    // the caret goes to the end.
    void filterLooksAtTheLastCharacterOnly() {
        Treadexcelform dialog(files_);
        open(dialog);
        auto* row = child<QLineEdit>(&dialog, "startrowin");
        QTest::keyClicks(row, QStringLiteral("12"));
        QTest::keyClick(row, Qt::Key_Home);
        QTest::keyClick(row, Qt::Key_X);
        QCOMPARE(row->text(), QStringLiteral("x12"));
        QCOMPARE(row->cursorPosition(), 3);
        // A pasted text keeps its inner characters; the read then refuses it.
        auto* col = child<QLineEdit>(&dialog, "startcolin");
        col->setText(QStringLiteral("abc"));
        QCOMPARE(col->text(), QStringLiteral("ABC"));
        for (const auto& [name, text] : {std::pair{"stopcolin", "E"}, {"stoprowin", "8"}})
            child<QLineEdit>(&dialog, name)->setText(QString::fromLatin1(text));
        try {
            dialog.readRequest();
            QFAIL("a row of x12 was taken");
        } catch (const Error& e) {
            QCOMPARE(QString::fromUtf8(e.what()),
                     QStringLiteral("'x12' is not a valid integer value"));
        }
        row->setText(QStringLiteral("2"));
        const ReadRequest request = dialog.readRequest();
        QCOMPARE(request.range->firstCol, 731);  // ABC, every letter counted
        QCOMPARE(request.range->lastCol, 5);
        QCOMPARE(request.range->firstRow, 2);
        QCOMPARE(request.range->lastRow, 8);
        QCOMPARE(*request.substitute, std::string("-99"));
        // Rows beyond the 32-bit range, row 0, a column that is not letters.
        for (const auto& [name, text, message] :
             {std::tuple{"stoprowin", "99999999999",
                         "Row 99999999999 is not a row of a sheet: rows are numbered 1 to 1048576"},
              {"stoprowin", "0", "Row 0 is not a row of a sheet: rows are numbered 1 to 1048576"},
              {"stopcolin", "1E", "'1E' is not a column: write the column's letters, A to XFD"}}) {
            auto* edit = child<QLineEdit>(&dialog, name);
            const QString before = edit->text();
            edit->setText(QString::fromLatin1(text));
            QVERIFY_THROWS_EXCEPTION(Error, dialog.readRequest());
            try {
                dialog.readRequest();
            } catch (const Error& e) {
                QCOMPARE(QString::fromUtf8(e.what()), QString::fromUtf8(message));
            }
            edit->setText(before);
        }
    }

    // A range field takes every column from A to XFD and every row of a sheet;
    // anything else keeps the dialog open, saying which field and why, with
    // the focus there.
    void rangeFields_data() {
        QTest::addColumn<bool>("save");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("taken");  // the column or row read; 0: refused
        QTest::addColumn<QString>("reason");
        const QString notAColumn = QStringLiteral(
            "'%1' is not a column: write the column's letters, A to XFD (field '%2')");
        const QString beyond =
            QStringLiteral("Column %1 lies beyond the last column of a sheet, XFD (field '%2')");
        const QString notARow = QStringLiteral(
            "Row %1 is not a row of a sheet: rows are numbered 1 to 1048576 (field '%2')");
        QTest::newRow("read AAC") << false << "stopcolin"
                                  << "AAC" << 705 << "";
        QTest::newRow("read xfd") << false << "stopcolin"
                                  << "xfd" << 16384 << "";
        QTest::newRow("read XFE") << false << "stopcolin"
                                  << "XFE" << 0 << beyond.arg("XFE", "through (column)");
        QTest::newRow("read AAAA") << false << "startcolin"
                                   << "AAAA" << 0 << beyond.arg("AAAA", "column (A)");
        QTest::newRow("read A1B pasted") << false << "stopcolin"
                                         << "A1B" << 0 << notAColumn.arg("A1B", "through (column)");
        QTest::newRow("read last row") << false << "stoprowin"
                                       << "1048576" << 1048576 << "";
        QTest::newRow("read row beyond")
            << false << "stoprowin"
            << "1048577" << 0 << notARow.arg("1048577", "through (row)");
        QTest::newRow("read row far beyond")
            << false << "startrowin"
            << "99999999999" << 0 << notARow.arg("99999999999", "row #");
        // An empty field is named, not only given the focus.
        QTest::newRow("read no through column")
            << false << "stopcolin"
            << "" << 0 << "Give the range's last column (field 'through (column)')";
        QTest::newRow("read no first row")
            << false << "startrowin"
            << "" << 0 << "Give the range's first row (field 'row #')";
        QTest::newRow("save ABC") << true << "colout"
                                  << "ABC" << 731 << "";
        QTest::newRow("save AAAA") << true << "colout"
                                   << "AAAA" << 0 << beyond.arg("AAAA", "column (A)");
        QTest::newRow("save row beyond") << true << "rowout"
                                         << "2000000" << 0 << notARow.arg("2000000", "row #");
    }
    void rangeFields() {
        QFETCH(bool, save);
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(int, taken);
        QFETCH(QString, reason);
        std::unique_ptr<LinkDialog> dialog;
        if (save)
            dialog = std::make_unique<Tsaveexcelform>(files_);
        else
            dialog = std::make_unique<Treadexcelform>(files_);
        open(*dialog);
        const QHash<QString, QString> filled{{"startcolin", "B"}, {"stopcolin", "E"},
                                             {"startrowin", "2"}, {"stoprowin", "8"},
                                             {"colout", "C"},     {"rowout", "4"}};
        for (auto it = filled.begin(); it != filled.end(); ++it)
            if (auto* edit = dialog->findChild<QLineEdit*>(it.key())) edit->setText(it.value());
        auto* edit = dialog->findChild<QLineEdit*>(field);
        edit->setText(text);  // as pasted: the filter lets inner characters through
        auto* reasonLabel = dialog->findChild<QLabel*>(QStringLiteral("okReason"));
        QTest::mouseClick(dialog->findChild<QPushButton*>(save ? QStringLiteral("OKbut")
                                                               : QStringLiteral("OKbutton")),
                          Qt::LeftButton);
        if (taken == 0) {
            QVERIFY(dialog->isVisible());
            QCOMPARE(QApplication::focusWidget(), edit);
            QVERIFY(reasonLabel != nullptr && reasonLabel->isVisible());
            QCOMPARE(reasonLabel->text(), reason);
            QCOMPARE(edit->text(), text.toUpper());  // nothing cut away
            return;
        }
        QCOMPARE(dialog->result(), static_cast<int>(QDialog::Accepted));
        if (save) {
            const SaveRequest request = static_cast<Tsaveexcelform*>(dialog.get())->saveRequest();
            QCOMPARE(field == QStringLiteral("colout") ? request.col : request.row, taken);
            return;
        }
        const ReadRequest request = static_cast<Treadexcelform*>(dialog.get())->readRequest();
        const CellRange& range = *request.range;
        const std::map<QString, int> got{{"startcolin", range.firstCol},
                                         {"stopcolin", range.lastCol},
                                         {"startrowin", range.firstRow},
                                         {"stoprowin", range.lastRow}};
        QCOMPARE(got.at(field), taken);
    }

    // ---- the OK check -------------------------------------------------------------------

    void okCheck_data() {
        QTest::addColumn<bool>("save");
        QTest::addColumn<QStringList>("empty");
        QTest::addColumn<QString>("focus");  // empty: the dialog closes with OK
        QTest::newRow("start row empty") << false << QStringList{"startrowin"} << "startrowin";
        QTest::newRow("stop row before start row")
            << false << QStringList{"startrowin", "stoprowin"} << "stoprowin";
        QTest::newRow("stop column before stop row")
            << false << QStringList{"stoprowin", "stopcolin"} << "stopcolin";
        QTest::newRow("replacement last") << false << QStringList{"missvalin"} << "missvalin";
        QTest::newRow("all filled, sheet empty") << false << QStringList{} << "";
        QTest::newRow("save row empty") << true << QStringList{"rowout"} << "rowout";
        QTest::newRow("save both empty") << true << QStringList{"rowout", "colout"} << "colout";
        QTest::newRow("save filled") << true << QStringList{} << "";
    }
    void okCheck() {
        QFETCH(bool, save);
        QFETCH(QStringList, empty);
        QFETCH(QString, focus);
        std::unique_ptr<LinkDialog> dialog;
        if (save)
            dialog = std::make_unique<Tsaveexcelform>(files_);
        else
            dialog = std::make_unique<Treadexcelform>(files_);
        open(*dialog);
        const QHash<QString, QString> filled{
            {"startcolin", "B"},  {"stopcolin", "E"}, {"startrowin", "2"}, {"stoprowin", "8"},
            {"missvalin", "-99"}, {"colout", "C"},    {"rowout", "4"}};
        for (auto it = filled.begin(); it != filled.end(); ++it)
            if (auto* edit = dialog->findChild<QLineEdit*>(it.key()))
                edit->setText(empty.contains(it.key()) ? QString() : it.value());
        if (!save) dialog->findChild<QComboBox*>(QStringLiteral("sheetbox"))->setEditText({});
        QTest::mouseClick(dialog->findChild<QPushButton*>(save ? QStringLiteral("OKbut")
                                                               : QStringLiteral("OKbutton")),
                          Qt::LeftButton);
        if (focus.isEmpty()) {
            QCOMPARE(dialog->result(), static_cast<int>(QDialog::Accepted));
            QVERIFY(!dialog->isVisible());
        } else {
            QVERIFY(dialog->isVisible());
            QCOMPARE(QApplication::focusWidget(), dialog->findChild<QLineEdit*>(focus));
            // The save dialog says under its fields why OK did not proceed.
            if (save) {
                auto* reason = dialog->findChild<QLabel*>(QStringLiteral("okReason"));
                QVERIFY(reason->isVisible());
                QCOMPARE(reason->text(),
                         focus == QStringLiteral("colout")
                             ? QStringLiteral("Give the column where the report starts (A, B, …).")
                             : QStringLiteral("Give the row where the report starts (1, 2, …)."));
                // Typing hides it again.
                QTest::keyClicks(dialog->findChild<QLineEdit*>(focus), QStringLiteral("1"));
                QVERIFY(!reason->isVisible());
            }
        }
    }

    // ---- the lists --------------------------------------------------------------------

    void readDialogListsAndTheBookChoice() {
        Treadexcelform dialog(files_);
        open(dialog);
        QCOMPARE(items(dialog.booksbox()), QStringList({"a.xlsx", "b.xlsx"}));
        QCOMPARE(dialog.booksbox()->currentText(), QStringLiteral("b.xlsx"));
        QCOMPARE(items(dialog.sheetbox()), QStringList({"alpha", "beta", "gamma"}));
        QCOMPARE(dialog.sheetbox()->currentText(), QStringLiteral("beta"));
        QCOMPARE(QApplication::focusWidget(), child<QLineEdit>(&dialog, "startcolin"));

        // Choosing a book makes it the active book; the sheets follow it.
        choose(dialog.booksbox(), QStringLiteral("a.xlsx"));
        QCOMPARE(files_->activeBook(), std::string("a.xlsx"));
        QCOMPARE(items(dialog.sheetbox()), QStringList({"data", "notes"}));
        QCOMPARE(dialog.sheetbox()->currentText(), QStringLiteral("data"));
        QCOMPARE(QApplication::focusWidget(), child<QLineEdit>(&dialog, "startcolin"));
        choose(dialog.sheetbox(), QStringLiteral("notes"));
        QCOMPARE(QApplication::focusWidget(), child<QLineEdit>(&dialog, "startcolin"));
        QCOMPARE(dialog.Excelin().connected(), false);
    }

    void saveDialogCheckBoxesBothWays() {
        Tsaveexcelform dialog(files_);
        open(dialog);
        auto* newbook = child<QCheckBox>(&dialog, "newbookcheck");
        auto* newsheet = child<QCheckBox>(&dialog, "newsheetcheck");
        auto* warning = child<QLabel>(&dialog, "sheetwarning");
        QComboBox* books = dialog.booksbox();
        QComboBox* sheets = dialog.sheetbox();
        QCOMPARE(items(books), QStringList({"a.xlsx", "b.xlsx"}));
        // Filled on opening, although disabled while "new sheet" is on.
        QCOMPARE(items(sheets), QStringList({"alpha", "beta", "gamma"}));
        QVERIFY(!sheets->isEnabled());

        QTest::mouseClick(newsheet, Qt::LeftButton);  // off
        QVERIFY(warning->isVisible());
        QVERIFY(sheets->isEnabled());
        QCOMPARE(items(sheets), QStringList({"alpha", "beta", "gamma"}));
        QCOMPARE(sheets->currentText(), QStringLiteral("beta"));

        // Another book: its sheets.
        choose(books, QStringLiteral("a.xlsx"));
        QCOMPARE(items(sheets), QStringList({"data", "notes"}));

        QTest::mouseClick(newsheet, Qt::LeftButton);  // on
        QVERIFY(!warning->isVisible());
        QVERIFY(!sheets->isEnabled());
        QCOMPARE(sheets->count(), 0);
        QCOMPARE(sheets->currentText(), QString());

        QTest::mouseClick(newsheet, Qt::LeftButton);  // off again, then "new book"
        QTest::mouseClick(newbook, Qt::LeftButton);
        QVERIFY(!books->isEnabled());
        QCOMPARE(books->count(), 0);
        QCOMPARE(books->currentText(), QString());
        QVERIFY(newsheet->isChecked());
        QVERIFY(!newsheet->isEnabled());
        QVERIFY(!warning->isVisible());
        QVERIFY(!sheets->isEnabled());
        QCOMPARE(sheets->count(), 0);

        QTest::mouseClick(newbook, Qt::LeftButton);  // off: the books again
        QVERIFY(books->isEnabled());
        QCOMPARE(items(books), QStringList({"a.xlsx", "b.xlsx"}));
        QCOMPARE(books->currentText(), QStringLiteral("a.xlsx"));  // the active book now
        QVERIFY(newsheet->isChecked());
        QVERIFY(newsheet->isEnabled());
        QVERIFY(!warning->isVisible());

        child<QLineEdit>(&dialog, "colout")->setText(QStringLiteral("c"));
        child<QLineEdit>(&dialog, "rowout")->setText(QStringLiteral("4"));
        const SaveRequest request = dialog.saveRequest();
        QCOMPARE(request.col, 3);
        QCOMPARE(request.row, 4);
        QVERIFY(request.newSheet && !request.newBook);
        QCOMPARE(request.book, std::string("a.xlsx"));
    }

    void openButtonListsTheOpenedBook() {
        writeWorkbook(path("c.xlsx"), {{"first", 1, 1, {{"1"}}}, {"second", 1, 1, {{"2"}}}},
                      "second");
        LinkDialogHooks hooks;
        hooks.openWorkbook = [this](const std::string& file) { files_->openFile(file); };
        for (const bool save : {false, true}) {
            openTwoBooks();
            std::unique_ptr<LinkDialog> dialog;
            if (save)
                dialog = std::make_unique<Tsaveexcelform>(files_, hooks);
            else
                dialog = std::make_unique<Treadexcelform>(files_, hooks);
            open(*dialog);
            auto* button = child<QPushButton>(dialog.get(), "openbut");
            QVERIFY(button->isVisible());
            answerFileDialog(QString::fromStdString(path("c.xlsx")));
            QTest::mouseClick(button, Qt::LeftButton);
            auto* books = dialog->findChild<QComboBox*>(QStringLiteral("booksbox"));
            auto* sheets = dialog->findChild<QComboBox*>(QStringLiteral("sheetbox"));
            QCOMPARE(items(books), QStringList({"a.xlsx", "b.xlsx", "c.xlsx"}));
            QCOMPARE(books->currentText(), QStringLiteral("c.xlsx"));
            QCOMPARE(items(sheets), QStringList({"first", "second"}));
            QCOMPARE(sheets->currentText(), QStringLiteral("second"));
            // Cancelled: nothing changes.
            testing::cancelFileDialog();
            QTest::mouseClick(button, Qt::LeftButton);
            QCOMPARE(books->count(), 3);
        }
    }

    // ---- the sheet in view --------------------------------------------------------------

    // The preview and the range fields follow each other: cells selected with
    // the mouse or with Shift and the arrow keys fill the fields, the fields
    // typed select the cells, and another sheet brings its own table.
    void previewAndFieldsFollowEachOther() {
        writeWorkbook(
            path("t.xlsx"),
            {{"title",
              1,
              1,
              {{"Trial"}, {}, {"", "b1", "b2", "b3"}, {"g1", "1", "2", "3"}, {"g2", "4", "", "6"}}},
             {"other", 2, 2, {{"", "x", "y"}, {"r", "1", "2"}}}});
        files_->openFile(path("t.xlsx"));
        Treadexcelform dialog(files_);
        open(dialog);
        SheetPreviewView* preview = dialog.preview();
        const auto fields = [&] {
            QStringList texts;
            for (const char* name : {"startcolin", "stopcolin", "startrowin", "stoprowin"})
                texts << child<QLineEdit>(&dialog, name)->text();
            return texts.join(u' ');
        };
        const auto selected = [&] {
            const QItemSelection selection = preview->selectionModel()->selection();
            if (selection.isEmpty()) return QStringLiteral("nothing");
            const QItemSelectionRange& r = selection.front();
            return QString::fromStdString(
                rangeText({r.left() + 1, r.right() + 1, r.top() + 1, r.bottom() + 1}));
        };
        const auto part = [&](std::int32_t col, std::int32_t row) {
            return static_cast<SheetPreviewModel::Part>(preview->previewModel()
                                                            ->indexOfCell(col, row)
                                                            .data(SheetPreviewModel::PartRole)
                                                            .toInt());
        };
        QCOMPARE(fields(), QStringLiteral("A D 3 5"));  // the title apart
        QCOMPARE(selected(), QStringLiteral("A3:D5"));
        QCOMPARE(part(2, 3), SheetPreviewModel::Part::Identifier);
        QCOMPARE(part(3, 5), SheetPreviewModel::Part::EmptyData);
        QCOMPARE(child<QLabel>(&dialog, "previewStatus")->text(),
                 QStringLiteral("Sheet 'title': cells in use A1:D5 (5 rows × 4 columns).\n"
                                "Reading A3:D5: 2 groups × 3 blocks, the identifiers in row 3 "
                                "and column A; 1 empty data cell (marked)."));

        const QModelIndex b4 = preview->previewModel()->indexOfCell(2, 4);
        QTest::mouseClick(preview->viewport(), Qt::LeftButton, {},
                          preview->visualRect(b4).center());
        QCOMPARE(fields(), QStringLiteral("B B 4 4"));
        QTest::keyClick(preview, Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(preview, Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(fields(), QStringLiteral("B C 4 5"));
        QCOMPARE(part(2, 4), SheetPreviewModel::Part::Identifier);

        auto* stop = child<QLineEdit>(&dialog, "stopcolin");
        stop->clear();
        QCOMPARE(selected(), QStringLiteral("nothing"));  // no range while a field is empty
        QCOMPARE(part(2, 4), SheetPreviewModel::Part::None);
        QTest::keyClicks(stop, QStringLiteral("d"));
        QCOMPARE(selected(), QStringLiteral("B4:D5"));

        choose(dialog.sheetbox(), QStringLiteral("other"));
        QCOMPARE(fields(), QStringLiteral("B D 2 3"));
        QCOMPARE(selected(), QStringLiteral("B2:D3"));
        // A sheet without a table empties the fields.
        choose(dialog.booksbox(), QStringLiteral("a.xlsx"));
        QCOMPARE(fields(), QStringLiteral("   "));
        QCOMPARE(selected(), QStringLiteral("nothing"));
    }

    // What is in the fields when the dialog opens on a sheet without a table
    // stays (a read answered before the lists are filled).
    void fieldsTypedBeforeTheListsStay() {
        Treadexcelform dialog(files_);
        dialog.show();
        child<QLineEdit>(&dialog, "startcolin")->setText(QStringLiteral("B"));
        child<QLineEdit>(&dialog, "stoprowin")->setText(QStringLiteral("8"));
        QTRY_VERIFY(dialog.listsFilled());
        QCOMPARE(child<QLineEdit>(&dialog, "startcolin")->text(), QStringLiteral("B"));
        QCOMPARE(child<QLineEdit>(&dialog, "stoprowin")->text(), QStringLiteral("8"));
    }

    // The decimal separator is chosen for text tables only, preset from their
    // numbers, else from the user's own.
    // The sheet in view as a spreadsheet shows it: the dialog takes the
    // room the sheet asks for (Qt gives a new window two thirds of the
    // screen), and a title runs on over the empty cells right of it, its
    // whole text the cell's tooltip.
    void theSheetIsSeenAsASpreadsheetShowsIt() {
        const std::string title = "Study 2024: reaction times of five methods over eight sessions";
        writeWorkbook(path("study.xlsx"),
                      {{"Measurements",
                        1,
                        1,
                        {{title},
                         {},
                         {},
                         {"", "", "", "s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8"},
                         {"", "", "A", "1", "2", "3", "4", "5", "6", "7", "8"},
                         {"", "", "B", "2", "3", "4", "5", "6", "7", "8", "1"}}}});
        files_->openFile(path("study.xlsx"));
        Treadexcelform dialog(files_);
        open(dialog);
        const QRect room = dialog.screen()->availableGeometry();
        QVERIFY(dialog.width() >= std::min(dialog.sizeHint().width(), room.width() * 9 / 10));
        SheetPreviewView* preview = dialog.preview();
        const SheetPreviewModel* model = preview->previewModel();
        QCOMPARE(model->indexOfCell(1, 1).data(Qt::ToolTipRole).toString(),
                 QString::fromStdString(title));
        const QImage shown = preview->viewport()->grab().toImage();
        const auto inked = [&](std::int32_t col, std::int32_t row) {
            const QRect cell =
                preview->visualRect(model->indexOfCell(col, row)).adjusted(2, 2, -2, -2);
            for (int y = cell.top(); y <= cell.bottom(); ++y)
                for (int x = cell.left(); x <= cell.right(); ++x)
                    if (qGray(shown.pixel(x, y)) < 100) return true;
            return false;
        };
        QVERIFY(inked(2, 1));   // the title over B1
        QVERIFY(!inked(2, 2));  // an empty row stays empty
        QVERIFY(!inked(2, 5));  // B5, left of the identifier "A": nothing runs on into it
    }

    void theDecimalSeparatorOfATextTable_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("text");  // none: an .xlsx
        QTest::addColumn<QString>("users");
        QTest::addColumn<QString>("offered");  // empty: no choice
        QTest::newRow("semicolons and decimal commas")
            << "semi.csv" << QByteArray("id;a;b\nx;2,92;3,1\ny;1,5;2\n") << "."
            << ",";
        QTest::newRow("commas and decimal points")
            << "comma.csv" << QByteArray("id,a,b\nx,2.92,3.1\ny,1.5,2\n") << ","
            << ".";
        QTest::newRow("integers: the user's")
            << "whole.tsv" << QByteArray("id\ta\nx\t2\ny\t3\n") << ","
            << ",";
        QTest::newRow("a workbook") << "book.xlsx" << QByteArray() << ","
                                    << "";
    }
    void theDecimalSeparatorOfATextTable() {
        QFETCH(QString, file);
        QFETCH(QByteArray, text);
        QFETCH(QString, users);
        QFETCH(QString, offered);
        const std::string at = dir_.filePath(file).toStdString();
        if (text.isEmpty()) {
            writeWorkbook(at, {{"s", 1, 1, {{"id", "a"}, {"x", "2.5"}, {"y", "1.5"}}}});
        } else {
            QFile out(QString::fromStdString(at));
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(text);
        }
        files_->openFile(at);
        LinkDialogHooks hooks;
        hooks.textConventions.decimalSeparator = users == QStringLiteral(",") ? ',' : '.';
        Treadexcelform dialog(files_, hooks);
        open(dialog);
        auto* choice = child<QComboBox>(&dialog, "decimalSeparator");
        QCOMPARE(choice->isEnabled(), !offered.isEmpty());
        const std::optional<char> taken = dialog.decimalSeparator();
        QCOMPARE(taken ? QString(QChar(*taken)) : QString(), offered);
        QCOMPARE(dialog.readRequest().decimalSeparator, taken);
        if (offered.isEmpty()) return;
        choose(choice, offered == QStringLiteral(",") ? QStringLiteral(". (point)")
                                                      : QStringLiteral(", (comma)"));
        QCOMPARE(*dialog.decimalSeparator(), offered == QStringLiteral(",") ? '.' : ',');
    }

    // The save dialog says before the save that a book only read cannot take
    // the report, and where a new sheet puts it.
    void theSaveDialogSaysWhatTheBookTakes() {
        const QString csv = dir_.filePath(QStringLiteral("plain.csv"));
        QFile out(csv);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("id,a\nx,1\ny,2\n");
        out.close();
        files_->openFile(csv.toStdString());
        Tsaveexcelform dialog(files_);
        dialog.setReport(17, 4, std::nullopt);
        open(dialog);
        QCOMPARE(child<QLabel>(&dialog, "previewStatus")->text(),
                 QStringLiteral("The report goes on a new sheet of plain.csv, at A1:D17.\n"
                                "The workbook 'plain.csv' cannot be written (.ods and text files "
                                "are only read): the save offers a new book instead."));
        choose(dialog.booksbox(), QStringLiteral("b.xlsx"));
        QCOMPARE(child<QLabel>(&dialog, "previewStatus")->text(),
                 QStringLiteral("The report goes on a new sheet of b.xlsx, at A1:D17."));
    }

    // Errors while listing are shown once; the dialog stays open with what
    // was listed before the error.
    void listErrorsAreShownOnce() {
        files_->openFile(RANKORA_FILES_FIXTURES "/openpyxl.xlsx");
        files_->activateSheet("Chart");
        QStringList errors;
        LinkDialogHooks hooks;
        hooks.showError = [&](QWidget*, const QString& text) { errors << text; };
        Treadexcelform dialog(files_, hooks);
        open(dialog);
        QTRY_COMPARE(errors, QStringList{"The active sheet 'Chart' is not a worksheet"});
        QCOMPARE(dialog.booksbox()->currentText(), QStringLiteral("openpyxl.xlsx"));
        QVERIFY(!items(dialog.sheetbox()).contains(QStringLiteral("Chart")));
        QCOMPARE(dialog.sheetbox()->currentIndex(), -1);
        QVERIFY(dialog.isVisible());
        QTest::qWait(50);
        QCOMPARE(errors.size(), 1);
    }

    void noCalcListeningIsReportedOnceWithEmptyLists() {
        if (!calcLinkAvailable()) QSKIP("built without the Calc link");
        QStringList errors;
        LinkDialogHooks hooks;
        hooks.showError = [&](QWidget*, const QString& text) { errors << text; };
        const auto calc =
            makeCalcBackend("pipe,name=rankora-nobody-" +
                            std::to_string(QCoreApplication::applicationPid()) + ";urp;");
        for (const bool save : {false, true}) {
            errors.clear();
            std::unique_ptr<LinkDialog> dialog;
            if (save)
                dialog = std::make_unique<Tsaveexcelform>(calc, hooks);
            else
                dialog = std::make_unique<Treadexcelform>(calc, hooks);
            open(*dialog);
            QTRY_COMPARE(errors.size(), 1);
            QVERIFY2(errors[0].contains(QStringLiteral("soffice")), qPrintable(errors[0]));
            QCOMPARE(dialog->findChild<QComboBox*>(QStringLiteral("booksbox"))->count(), 0);
            QCOMPARE(dialog->findChild<QComboBox*>(QStringLiteral("sheetbox"))->count(), 0);
            QVERIFY(!dialog->findChild<QPushButton*>(QStringLiteral("openbut"))->isVisible());
            QTest::qWait(50);
            QCOMPARE(errors.size(), 1);
        }
    }
};

QTEST_MAIN(DialogsTest)
#include "dialogs_test.moc"
