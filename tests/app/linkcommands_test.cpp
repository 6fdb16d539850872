// The window's read and save commands over real workbook files, driven as a
// user drives them: File > Open workbook…, the read dialog, calculate, the
// save dialog, the new book's file name; and the choice of the link.
#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>

#include "app/helppages.h"
#include "app/linkcontroller.h"
#include "app/mainform.h"
#include "app/newversion.h"
#include "app/readexcel.h"
#include "app/recentfiles.h"
#include "app/saveexcel.h"
#include "app/sheetpreviewmodel.h"
#include "app/sheetpreviewview.h"
#include "app/versionstore.h"
#include "link/calc/calcbackend.h"
#include "link/excel/excelbackend.h"
#include "link/namechoice.h"
#include "link/spreadsheetlink.h"
#include "modal.h"
#if RANKORA_WITH_EXCEL
#include "standin.h"
#endif
#include "testbooks.h"

using namespace rankora;
using namespace rankora::testing;
using testing_modal::answerErrorBox;
using testing_modal::whenShown;

namespace {

// The data table at B2:E8 of the sheet "data": an empty corner, an empty and
// a blank data cell, a text with blanks around a number.
const Cells kTable = {{"", "c1", "c2", "c3"},   {"r1", "1", "5", "2"}, {"r2", "2", "", "3"},
                      {"r3", "3", " 12 ", "1"}, {"r4", "4", "6", " "}, {"r5", "5", "7", "4"},
                      {"r6", "6", "8", "5"}};

std::string text(const CellValue& v) {
    return v.kind == CellValue::Kind::Text ? v.text : std::string();
}

QByteArray bytesOf(const std::string& path) {
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Range {
    const char* c1;
    const char* c2;
    const char* r1;
    const char* r2;
};

}  // namespace

class LinkCommandsTest : public QObject {
    Q_OBJECT

    QTemporaryDir settingsDir_;
    QTemporaryDir dir_;
    std::unique_ptr<Tmainform> w_;
    std::string data_;
    std::string other_;
    // Error boxes that no answer was waiting for: closed after a while and
    // reported, so a failing command fails its test instead of hanging it.
    QTimer errorBoxWatch_;
    QPointer<QMessageBox> seenBox_;
    QElapsedTimer seenFor_;
    QStringList unexpected_;
    // The question about empty cells is answered at once: Enter (replace them)
    // unless a test says otherwise. The questions asked are kept.
    std::function<void(QMessageBox*)> emptyCellsAnswer_;
    QStringList emptyCellQuestions_;
    int readsAfterOpen_ = 0;

    std::string path(const char* name) const {
        return dir_.filePath(QString::fromUtf8(name)).toStdString();
    }
    template <class T>
    T* child(QObject* parent, const char* name) const {
        return parent->findChild<T*>(QString::fromLatin1(name));
    }

    void open() {
        w_ = std::make_unique<Tmainform>(QLocale::c());
        w_->show();
        QVERIFY(QTest::qWaitForWindowActive(w_.get()));
        QTRY_COMPARE(w_->model().inputTable().cell(0, 0), std::string("no data"));
    }
    void keys(const char* sequence) {
        if (!w_->isActiveWindow()) {
            w_->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(w_.get()));
        }
        QTest::keySequence(w_.get(), QKeySequence(QString::fromLatin1(sequence)));
    }
    // The read dialog that opens on a book just opened, answered by `answer`
    // (Cancel by default) and counted.
    void answerReadAfterOpen(std::function<void(Treadexcelform*)> answer = {}) {
        whenShown<Treadexcelform>([this, answer](Treadexcelform* dialog) {
            ++readsAfterOpen_;
            // Answered whether or not a window manager lets it be active.
            (void)QTest::qWaitForWindowActive(dialog);
            QTRY_VERIFY(dialog->listsFilled());
            if (answer)
                answer(dialog);
            else
                dialog->reject();
        });
    }
    // File > Open workbook… (Ctrl+O), answered with a file; the read dialog
    // then shows the book.
    void openBook(const std::string& file, std::function<void(Treadexcelform*)> read = {}) {
        answerFileDialog(QString::fromStdString(file));
        const int before = readsAfterOpen_;
        answerReadAfterOpen(std::move(read));
        keys("Ctrl+O");
        QCOMPARE(readsAfterOpen_, before + 1);
    }
    // data.xlsx and then other.xlsx, which so is the active book.
    void openWindowWithBooks() {
        open();
        openBook(data_);
        openBook(other_);
    }

    // Ctrl+R answered: the book and sheet chosen from the lists (typed when
    // not listed), the range typed, then `finish` (OK by default).
    void read(const char* book, const char* sheet, Range range,
              std::function<void(Treadexcelform*)> finish = {}) {
        whenShown<Treadexcelform>([=, this](Treadexcelform* dialog) {
            QTRY_VERIFY(dialog->booksbox()->count() > 0);
            choose(dialog->booksbox(), QString::fromLatin1(book));
            if (dialog->sheetbox()->findText(QString::fromLatin1(sheet)) >= 0)
                choose(dialog->sheetbox(), QString::fromLatin1(sheet));
            else
                dialog->sheetbox()->setEditText(QString::fromLatin1(sheet));
            const std::pair<const char*, const char*> fields[] = {{"startcolin", range.c1},
                                                                  {"stopcolin", range.c2},
                                                                  {"startrowin", range.r1},
                                                                  {"stoprowin", range.r2}};
            // Typed over the table the dialog proposes.
            for (const auto& [name, value] : fields) {
                child<QLineEdit>(dialog, name)->clear();
                QTest::keyClicks(child<QLineEdit>(dialog, name), QString::fromLatin1(value));
            }
            if (finish)
                finish(dialog);
            else
                QTest::mouseClick(child<QPushButton>(dialog, "OKbutton"), Qt::LeftButton);
        });
        keys("Ctrl+R");
    }
    // study.xlsx: on its sheet Measurements a title in A1, a table of 5
    // groups × 8 blocks at C4:K9 (its corner empty) and a note in C12.
    std::string writeStudy() {
        const std::string study = path("study.xlsx");
        Cells table{{"", "b1", "b2", "b3", "b4", "b5", "b6", "b7", "b8"}};
        for (int g = 1; g <= 5; ++g) {
            std::vector<std::string> line{"g" + std::to_string(g)};
            for (int b = 1; b <= 8; ++b)
                line.push_back(std::to_string(b == 1 && g <= 2 ? 3 - g : g));
            table.push_back(line);
        }
        writeWorkbook(study, {{"Measurements", 1, 1, {{"Tensile strength, batch 7"}}}});
        FilesBackend files;
        files.openFile(study);
        DenseValueBlock block(6, 9);
        for (std::size_t r = 0; r < 6; ++r)
            for (std::size_t c = 0; c < 9; ++c)
                block.set(static_cast<std::int32_t>(r + 1), static_cast<std::int32_t>(c + 1),
                          cellOf(table[r][c]));
        files.writeRange({3, 11, 4, 9}, block, "0.000");
        DenseValueBlock note(1, 1);
        note.set(1, 1, CellValue::makeText("note: g3 measured twice"));
        files.writeRange({3, 3, 12, 12}, note, "0.000");
        return study;
    }
    // The four range fields of the read dialog: "C K 4 9".
    static QString rangeFieldsOf(QWidget* dialog) {
        QStringList texts;
        for (const char* field : {"startcolin", "stopcolin", "startrowin", "stoprowin"})
            texts << dialog->findChild<QLineEdit*>(QString::fromLatin1(field))->text();
        return texts.join(u' ');
    }
    // The rectangle selected in a preview, "C4:K9".
    static QString selectedIn(const SheetPreviewView* preview) {
        const QItemSelection selection = preview->selectionModel()->selection();
        if (selection.size() != 1) return QStringLiteral("%1 parts").arg(selection.size());
        const QItemSelectionRange& r = selection.front();
        return QString::fromStdString(
            rangeText({r.left() + 1, r.right() + 1, r.top() + 1, r.bottom() + 1}));
    }

    // Ctrl+S answered: `choices` sets the dialog up, then column and row are
    // typed and OK pressed.
    void save(const char* col, const char* row, std::function<void(Tsaveexcelform*)> choices = {}) {
        whenShown<Tsaveexcelform>([=, this](Tsaveexcelform* dialog) {
            QTRY_VERIFY(dialog->booksbox()->count() > 0);
            if (choices) choices(dialog);
            for (auto [name, text] : {std::pair{"colout", col}, std::pair{"rowout", row}}) {
                child<QLineEdit>(dialog, name)->clear();
                QTest::keyClicks(child<QLineEdit>(dialog, name), QString::fromLatin1(text));
            }
            QTest::mouseClick(child<QPushButton>(dialog, "OKbut"), Qt::LeftButton);
        });
        keys("Ctrl+S");
    }
    void calculate() {
        QTest::mouseClick(child<QPushButton>(w_.get(), "calculate"), Qt::LeftButton);
        QVERIFY(w_->model().pText().find('-') == std::string::npos);
    }
    // The example read from data.xlsx and calculated.
    void readAndCalculate() {
        openWindowWithBooks();
        read("data.xlsx", "data", {"b", "e", "2", "8"});
        QCOMPARE(w_->model().blockCount(), 3);
        calculate();
    }

    struct Snapshot {
        std::vector<std::string> cells;
        std::string t2, p, missvals;
        std::int32_t ncols = 0, nrows = 0;
        bool operator==(const Snapshot&) const = default;
    };
    Snapshot snapshot() const {
        Snapshot s;
        const AnalysisModel& m = w_->model();
        const TextTable& grid = m.inputTable();
        for (int r = 0; r < grid.rowCount(); ++r)
            for (int c = 0; c < grid.colCount(); ++c) s.cells.push_back(grid.cell(c, r));
        s.t2 = m.statisticText();
        s.p = m.pText();
        s.missvals = m.missingText();
        s.ncols = m.blockCount();
        s.nrows = m.groupCount();
        return s;
    }

  private slots:
    void initTestCase() {
        QVERIFY(settingsDir_.isValid() && dir_.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir_.path());
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        data_ = path("data.xlsx");
        other_ = path("other.xlsx");
        connect(&errorBoxWatch_, &QTimer::timeout, this, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box != nullptr && box->objectName() == QStringLiteral("emptyCellsQuestion") &&
                box->isVisible()) {
                emptyCellQuestions_ << box->text();
                emptyCellsAnswer_(box);
                return;
            }
            if (box == nullptr || box != seenBox_) {
                seenBox_ = box;
                seenFor_.start();
            } else if (seenFor_.elapsed() > 2000) {
                unexpected_ << box->text();
                box->reject();
            }
        });
        errorBoxWatch_.start(100);
    }
    void init() {
        unexpected_.clear();
        emptyCellQuestions_.clear();
        emptyCellsAnswer_ = [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); };
        storeVersion(QStringLiteral("2014.1"));
        QSettings(QString::fromLatin1(kSettingsOrganization),
                  QString::fromLatin1(kSettingsApplication))
            .remove(QStringLiteral("link"));
        // The table at B2:E8, with cells around it that the read must leave.
        Cells sheet{{"outside"}};
        for (std::vector<std::string> line : kTable) {
            line.insert(line.begin(), "");
            sheet.push_back(std::move(line));
        }
        sheet.push_back({"", "", "", "", "", "99"});
        writeWorkbook(data_, {{"notes", 1, 1, {{"keep me"}}}, {"data", 1, 1, sheet}}, "notes");
        writeWorkbook(other_, {{"one", 1, 1, {{"1", "2"}, {"3", "4"}}}});
    }
    void cleanup() {
        w_.reset();
        QCOMPARE(unexpected_, QStringList());
    }

    // ---- reading ------------------------------------------------------------------

    // B2 through E8 of the book chosen in the list (not the active one).
    void readsTheRangeOfTheChosenBook() {
        openWindowWithBooks();
        read("data.xlsx", "data", {"b", "e", "2", "8"});
        const AnalysisModel& m = w_->model();
        const TextTable& grid = m.inputTable();
        QCOMPARE(grid.colCount(), 4);
        QCOMPARE(grid.rowCount(), 7);
        QCOMPARE(grid.fixedCols(), 1);
        QCOMPARE(grid.fixedRows(), 1);
        QCOMPARE(grid.cell(0, 0), std::string());  // the empty corner stays empty
        QCOMPARE(grid.cell(1, 0), std::string("c1"));
        QCOMPARE(grid.cell(0, 1), std::string("r1"));
        QCOMPARE(grid.cell(1, 1), std::string("1"));
        QCOMPARE(grid.cell(2, 2), std::string("-99"));   // empty
        QCOMPARE(grid.cell(2, 3), std::string(" 12 "));  // kept as it is
        QCOMPARE(grid.cell(3, 4), std::string("-99"));   // blank
        QCOMPARE(grid.cell(3, 6), std::string("5"));
        QCOMPARE(m.blockCount(), 3);
        QCOMPARE(m.groupCount(), 6);
        QCOMPARE(child<QLineEdit>(w_.get(), "missvals")->text(), QStringLiteral("-99"));
        QCOMPARE(w_->links().spreadsheetLink().currentWorkbook(), std::string("data.xlsx"));
        calculate();
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    // A range typed up to a three-letter column is read whole: A1:AAC4 is
    // 705 columns, the identifiers and 704 blocks.
    void readsAThreeLetterColumnWhole() {
        Cells wide(4);
        wide[0].push_back("id");
        for (int g = 1; g <= 3; ++g)
            wide[static_cast<std::size_t>(g)].push_back("g" + std::to_string(g));
        for (int c = 1; c <= 704; ++c) {
            wide[0].push_back("b" + std::to_string(c));
            for (int g = 1; g <= 3; ++g)
                wide[static_cast<std::size_t>(g)].push_back(std::to_string(g + c % 2));
        }
        wide[0].back() = "last";
        const std::string book = path("wide.xlsx");
        writeWorkbook(book, {{"wide", 1, 1, wide}});
        open();
        openBook(book);
        read("wide.xlsx", "wide", {"a", "aac", "1", "4"});
        const AnalysisModel& m = w_->model();
        QCOMPARE(m.blockCount(), 704);
        QCOMPARE(m.groupCount(), 3);
        QCOMPARE(m.inputTable().cell(704, 0), std::string("last"));
        QCOMPARE(w_->statusBar()->currentMessage(),
                 QStringLiteral("Read 3 groups \u00d7 704 blocks from wide.xlsx, wide!A1:AAC4"));
    }

    // Refused before anything changes: a range without room for the
    // identifiers, a row that is not a number, a sheet the book lacks.
    void failedReadsLeaveTheTable() {
        readAndCalculate();
        const Snapshot before = snapshot();
        const struct {
            const char* sheet;
            Range range;
            const char* pastedRow;
            const char* message;
        } cases[] = {
            {"data",
             {"b", "b", "2", "8"},
             nullptr,
             "The range B2:B8 leaves no room for data: it needs at least two columns and two "
             "rows, the first row for the column identifiers and the first column for the row "
             "identifiers, with the stop column and row after the start"},
            {"data", {"c", "b", "2", "8"}, nullptr, "The range C2:B8 leaves no room"},
        };
        for (const auto& c : cases) {
            QString shown;
            bool busy = true;
            whenShown<QMessageBox>([&](QMessageBox* box) {
                shown = box->text();
                busy = QApplication::overrideCursor() != nullptr;
                box->accept();
            });
            read("data.xlsx", c.sheet, c.range, [&](Treadexcelform* dialog) {
                if (c.pastedRow)
                    child<QLineEdit>(dialog, "startrowin")
                        ->setText(QString::fromLatin1(c.pastedRow));
                QTest::mouseClick(child<QPushButton>(dialog, "OKbutton"), Qt::LeftButton);
            });
            QVERIFY2(shown.startsWith(QString::fromUtf8(c.message)), qPrintable(shown));
            QVERIFY(!busy);  // the busy cursor is gone before the error box
            QVERIFY(snapshot() == before);
        }

        // A row that is not a number is refused in the dialog, which stays open.
        QString reason;
        read("data.xlsx", "data", {"b", "e", "2", "8"}, [&](Treadexcelform* dialog) {
            child<QLineEdit>(dialog, "startrowin")->setText(QStringLiteral("x2"));
            QTest::mouseClick(child<QPushButton>(dialog, "OKbutton"), Qt::LeftButton);
            QVERIFY(dialog->isVisible());
            reason = child<QLabel>(dialog, "okReason")->text();
            QTest::mouseClick(child<QPushButton>(dialog, "CancelButton"), Qt::LeftButton);
        });
        QCOMPARE(reason, QStringLiteral("'x2' is not a valid integer value (field 'row #')"));
        QVERIFY(snapshot() == before);

        QString shown;
        answerErrorBox(&shown);
        read("data.xlsx", "nosuch", {"b", "e", "2", "8"});
        QCOMPARE(shown, QStringLiteral("The workbook 'data.xlsx' has no sheet named 'nosuch'"));
        QVERIFY(snapshot() == before);
        QVERIFY(w_->model().resultsCurrent());
    }

    // Cancel leaves the tables, fields and counts as they were, however often.
    void cancelChangesNothing() {
        readAndCalculate();
        const Snapshot before = snapshot();
        for (int i = 0; i < 2; ++i) {
            read("data.xlsx", "notes", {"a", "b", "1", "2"}, [](Treadexcelform* dialog) {
                dialog->findChild<QLineEdit*>(QStringLiteral("missvalin"))
                    ->setText(QStringLiteral("0"));
                QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("CancelButton")),
                                  Qt::LeftButton);
            });
            whenShown<Tsaveexcelform>([](Tsaveexcelform* dialog) {
                QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("cancelbut")),
                                  Qt::LeftButton);
            });
            keys("Ctrl+S");
            QVERIFY(snapshot() == before);
        }
        QCOMPARE(sheetNames(data_), (std::vector<std::string>{"notes", "data"}));
    }

    void helpButtonOpensTheHelpOverTheDialog() {
        open();
        int page = -1;
        bool stillOpen = false;
        whenShown<Treadexcelform>([&](Treadexcelform* dialog) {
            whenShown<Thelppages>([&](Thelppages* help) {
                page = help->pages()->currentIndex();
                help->accept();
            });
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("helpbut")),
                              Qt::LeftButton);
            stillOpen = dialog->isVisible();
            dialog->reject();
        });
        keys("Ctrl+R");
        QCOMPARE(page, 0);
        QVERIFY(stillOpen);
    }

    // ---- saving -----------------------------------------------------------------------

    // Into a new sheet after the last one of the data's own workbook, at C4.
    void savesIntoANewSheetOfTheWorkbook() {
        readAndCalculate();
        save("c", "4", [](Tsaveexcelform* dialog) {
            choose(dialog->booksbox(), QStringLiteral("data.xlsx"));
        });
        QCOMPARE(sheetNames(data_), (std::vector<std::string>{"notes", "data", "Sheet1"}));
        // k = 6: 21 rows by 8 columns, C4 through J24.
        const DenseValueBlock block = readBack(data_, "Sheet1", {3, 10, 4, 24});
        QCOMPARE(text(block.ref(1, 1)),
                 std::string("FRIEDMAN NONPARAMETRIC REPEATED-MEASURE ANOVA"));
        QCOMPARE(text(block.ref(1, 4)), std::string("version:2014.1"));
        QCOMPARE(text(block.ref(2, 1)), std::string("OVERALL TEST RESULTS"));
        QVERIFY(text(block.ref(2, 4)).starts_with("test date:"));
        QCOMPARE(text(block.ref(4, 1)), "T2: " + w_->model().statisticText());
        QCOMPARE(text(block.ref(7, 1)), "p: " + w_->model().pText());
        for (std::int32_t c = 1; c <= 8; ++c) QVERIFY(block.ref(21, c).isEmpty());
        // The block does not reach beyond J24.
        const DenseValueBlock around = readBack(data_, "Sheet1", {1, 11, 1, 25});
        QVERIFY(around.ref(4, 2).isEmpty() && around.ref(25, 3).isEmpty() &&
                around.ref(4, 11).isEmpty());
        // The other sheets as they were.
        QCOMPARE(text(readBack(data_, "notes", {1, 1, 1, 1}).ref(1, 1)), std::string("keep me"));
        const DenseValueBlock table = readBack(data_, "data", {2, 5, 2, 8});
        QCOMPARE(text(table.ref(4, 3)), std::string(" 12 "));
        QCOMPARE(table.ref(2, 2).number, 1.0);
    }

    // Into an existing sheet: the warning shows, the rectangle is overwritten.
    void savesIntoAnExistingSheet() {
        readAndCalculate();
        // No sheet named: refused before anything is written.
        const QByteArray before = bytesOf(data_);
        QString shown;
        answerErrorBox(&shown);
        save("b", "3", [&](Tsaveexcelform* dialog) {
            choose(dialog->booksbox(), QStringLiteral("data.xlsx"));
            QTest::mouseClick(dialog->findChild<QCheckBox*>(QStringLiteral("newsheetcheck")),
                              Qt::LeftButton);
            dialog->sheetbox()->setEditText({});
        });
        QCOMPARE(shown, QStringLiteral("No sheet is named: choose the sheet to write into, or "
                                       "\"new sheet\""));
        QCOMPARE(bytesOf(data_), before);

        bool warned = false;
        save("b", "3", [&](Tsaveexcelform* dialog) {
            choose(dialog->booksbox(), QStringLiteral("data.xlsx"));
            QTest::mouseClick(dialog->findChild<QCheckBox*>(QStringLiteral("newsheetcheck")),
                              Qt::LeftButton);
            warned = dialog->findChild<QLabel*>(QStringLiteral("sheetwarning"))->isVisible();
            choose(dialog->sheetbox(), QStringLiteral("notes"));
        });
        QVERIFY(warned);
        QCOMPARE(sheetNames(data_), (std::vector<std::string>{"notes", "data"}));
        const DenseValueBlock block = readBack(data_, "notes", {1, 2, 1, 3});
        QCOMPARE(text(block.ref(1, 1)), std::string("keep me"));
        QCOMPARE(text(block.ref(3, 2)),
                 std::string("FRIEDMAN NONPARAMETRIC REPEATED-MEASURE ANOVA"));
    }

    // Into a new book, saved where the user says: beside the data by default;
    // an existing file only after the file dialog's confirmation.
    void savesIntoANewBook() {
        readAndCalculate();
        QString suggested;
        bool sameFolder = false;
        const std::string results = path("data results.xlsx");
        whenShown<QFileDialog>([&](QFileDialog* ask) {
            suggested = ask->selectedFiles().value(0);
            sameFolder = ask->directory().absolutePath() == dir_.path();
            acceptFile(ask, QString::fromStdString(results));
        });
        save("a", "1", [](Tsaveexcelform* dialog) {
            QTest::mouseClick(dialog->findChild<QCheckBox*>(QStringLiteral("newbookcheck")),
                              Qt::LeftButton);
        });
        QCOMPARE(QFileInfo(suggested).fileName(), QStringLiteral("data results.xlsx"));
        QVERIFY(sameFolder);
        // The report on the new book's first sheet.
        QCOMPARE(sheetNames(results), (std::vector<std::string>{"Sheet1"}));
        QCOMPARE(text(readBack(results, "Sheet1", {1, 1, 1, 1}).ref(1, 1)),
                 std::string("FRIEDMAN NONPARAMETRIC REPEATED-MEASURE ANOVA"));

        // A file that exists: replaced once the user confirms.
        const std::string old = path("old.xlsx");
        writeWorkbook(old, {{"old", 1, 1, {{"old"}}}});
        answerFileDialog(QString::fromStdString(old), true);
        save("b", "2", [](Tsaveexcelform* dialog) {
            QTest::mouseClick(dialog->findChild<QCheckBox*>(QStringLiteral("newbookcheck")),
                              Qt::LeftButton);
        });
        QCOMPARE(sheetNames(old), (std::vector<std::string>{"Sheet1"}));
        QCOMPARE(text(readBack(old, "Sheet1", {2, 2, 2, 2}).ref(1, 1)),
                 std::string("FRIEDMAN NONPARAMETRIC REPEATED-MEASURE ANOVA"));

        // The file dialog cancelled: no book is made.
        cancelFileDialog();
        std::vector<std::string> listed;
        save("a", "1", [&](Tsaveexcelform* dialog) {
            for (const QString& book : items(dialog->booksbox()))
                listed.push_back(book.toStdString());
            QTest::mouseClick(dialog->findChild<QCheckBox*>(QStringLiteral("newbookcheck")),
                              Qt::LeftButton);
        });
        whenShown<Tsaveexcelform>([&](Tsaveexcelform* dialog) {
            QTRY_VERIFY(dialog->booksbox()->count() > 0);
            QCOMPARE(dialog->booksbox()->count(), static_cast<int>(listed.size()));
            dialog->reject();
        });
        keys("Ctrl+S");
        QCOMPARE(listed.size(), std::size_t{4});  // data, other and the two saved books
    }

    // The rules of a save refuse a target before anything is made or written:
    // no book named, a new book's file that is not .xlsx or is named like an
    // open book, a book that is only read.
    void saveRefusesTargetsItCannotWrite() {
        readAndCalculate();
        const std::string csv = path("plain.csv");
        {
            QFile file(QString::fromStdString(csv));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("id,a\nx,1\ny,2\n");
        }
        openBook(csv);
        QVERIFY(QDir().mkpath(dir_.filePath(QStringLiteral("elsewhere"))));
        const std::string clash =
            dir_.filePath(QStringLiteral("elsewhere/data.xlsx")).toStdString();
        const struct {
            const char* what;
            const char* file;  // the new book's file, when a new book is asked for
            std::function<void(Tsaveexcelform*)> choices;
            const char* message;
        } cases[] = {
            {"no book", nullptr, [](Tsaveexcelform* d) { d->booksbox()->setEditText({}); },
             "No book is named: choose the workbook to save into, or \"new book\""},
            {"a new book's file that is not .xlsx", "résultats.ods",
             [](Tsaveexcelform* d) {
                 QTest::mouseClick(d->findChild<QCheckBox*>(QStringLiteral("newbookcheck")),
                                   Qt::LeftButton);
             },
             "A new workbook is saved as an .xlsx file: give 'résultats.ods' a name ending in "
             ".xlsx"},
            {"a new book named like an open one", "clash",
             [](Tsaveexcelform* d) {
                 QTest::mouseClick(d->findChild<QCheckBox*>(QStringLiteral("newbookcheck")),
                                   Qt::LeftButton);
             },
             "A workbook named 'data.xlsx' is open already; save the new book under another file "
             "name"},
            {"a book that is only read", nullptr,
             [](Tsaveexcelform* d) { choose(d->booksbox(), QStringLiteral("plain.csv")); },
             "The workbook 'plain.csv' cannot be written: .ods and text files are only read. "
             "Choose a new book or an .xlsx workbook"},
        };
        const QByteArray before = bytesOf(data_);
        for (const auto& c : cases) {
            if (c.file != nullptr)
                answerFileDialog(std::string_view(c.file) == "clash"
                                     ? QString::fromStdString(clash)
                                     : QString::fromStdString(path(c.file)));
            QString shown;
            answerErrorBox(&shown);
            save("a", "1", c.choices);
            QCOMPARE(shown, QString::fromUtf8(c.message));
            QCOMPARE(bytesOf(data_), before);
            QVERIFY2(!QFileInfo::exists(QString::fromStdString(path("résultats.ods"))), c.what);
            QVERIFY2(!QFileInfo::exists(QString::fromStdString(clash)), c.what);
        }
        QCOMPARE(w_->links().spreadsheetLink().backend().books().size(),
                 std::size_t{3});  // no book was made
    }

    // Results that are missing (right after a read) or out of date (after an
    // edit, a calculation that failed, or alpha typed anew) are refused before
    // the save dialog opens, saying why, and no workbook is touched.
    void saveRefusesResultsThatAreNotCurrent() {
        openWindowWithBooks();
        read("data.xlsx", "data", {"b", "e", "2", "8"});
        QCOMPARE(w_->statusBar()->currentMessage(),
                 QStringLiteral("Read 6 groups \u00d7 3 blocks from data.xlsx, data!B2:E8. 2 "
                                "empty cells replaced by -99; they rank lowest in their columns"));
        const QByteArray before = bytesOf(data_);
        const QString otherTable =
            QStringLiteral("Calculate first: the results do not belong to the table as it is now.");
        const std::pair<std::function<void()>, QString> spoil[] = {
            {[] {}, otherTable},  // no calculation yet
            {[this] {
                 calculate();
                 w_->runCommand([this] { w_->model().inputTable().setCell(1, 1, "7"); });
                 w_->model().markInputChanged();
             },
             otherTable},
            {[this] {
                 w_->runCommand([this] { w_->model().inputTable().setCell(2, 1, "x"); });
                 QString box;
                 answerErrorBox(&box);
                 QTest::mouseClick(child<QPushButton>(w_.get(), "calculate"), Qt::LeftButton);
                 QVERIFY(box.startsWith(QStringLiteral("'x' is not")));
             },
             otherTable},
            // The table as calculated, alpha typed anew: the refusal names alpha.
            {[this] {
                 w_->runCommand([this] { w_->model().inputTable().setCell(2, 1, "3"); });
                 w_->model().markInputChanged();
                 calculate();
                 auto* alpha = child<QLineEdit>(w_.get(), "inputalpha");
                 alpha->selectAll();
                 QTest::keyClicks(alpha, QStringLiteral("0.1"));
             },
             QStringLiteral("Calculate first: alpha has changed since this calculation.")},
        };
        for (const auto& [step, message] : spoil) {
            step();
            QString shown;
            answerErrorBox(&shown);
            keys("Ctrl+S");
            QCOMPARE(shown, message);
            QCOMPARE(bytesOf(data_), before);
        }
        QCOMPARE(sheetNames(data_), (std::vector<std::string>{"notes", "data"}));

        // Calculated again: saved, and the status bar says where.
        w_->runCommand([this] { w_->model().inputTable().setCell(2, 1, "3"); });
        w_->model().markInputChanged();
        calculate();
        save("c", "4", [](Tsaveexcelform* dialog) {
            choose(dialog->booksbox(), QStringLiteral("data.xlsx"));
        });
        QCOMPARE(sheetNames(data_), (std::vector<std::string>{"notes", "data", "Sheet1"}));
        QCOMPARE(w_->statusBar()->currentMessage(),
                 QStringLiteral("Report saved in data.xlsx, sheet Sheet1 at C4"));
    }

    // ---- the sheet in view ---------------------------------------------------------

    // A new user's road: the workbook opened shows its sheet in the read
    // dialog with its table selected, the title above it left out; Enter
    // reads it.
    void openingABookShowsItsTableAndEnterReadsIt() {
        const std::string study = writeStudy();
        open();
        QString fields, selected, status, focus;
        openBook(study, [&](Treadexcelform* dialog) {
            QTRY_VERIFY(dialog->listsFilled());
            fields = rangeFieldsOf(dialog);
            selected = selectedIn(dialog->preview());
            status = dialog->findChild<QLabel*>(QStringLiteral("previewStatus"))->text();
            focus = dialog->focusWidget()->objectName();
            QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
        });
        QCOMPARE(fields, QStringLiteral("C K 4 9"));
        QCOMPARE(selected, QStringLiteral("C4:K9"));
        QCOMPARE(focus, QStringLiteral("startcolin"));
        QCOMPARE(status, QStringLiteral("Sheet 'Measurements': cells in use A1:K12 (12 rows × 11 "
                                        "columns).\nReading C4:K9: 5 groups × 8 blocks, the "
                                        "identifiers in row 4 and column C."));
        QCOMPARE(w_->model().groupCount(), 5);
        QCOMPARE(w_->model().blockCount(), 8);
        QCOMPARE(
            w_->statusBar()->currentMessage(),
            QStringLiteral("Read 5 groups \u00d7 8 blocks from study.xlsx, Measurements!C4:K9"));
    }

    // The read dialog remembers, for each book of this run, the sheet and the
    // range last read, and opens on the book last opened or read from.
    void theReadDialogRemembersEachBook() {
        const std::string study = writeStudy();
        open();
        openBook(study, [](Treadexcelform* dialog) {
            QTRY_VERIFY(dialog->listsFilled());
            auto* stop = dialog->findChild<QLineEdit*>(QStringLiteral("stopcolin"));
            stop->clear();
            QTest::keyClick(stop, Qt::Key_J);
            QTest::keyClick(stop, Qt::Key_Return);
        });
        QCOMPARE(w_->model().blockCount(), 7);
        QString shown;
        openBook(other_, [&](Treadexcelform* dialog) {
            QTRY_VERIFY(dialog->listsFilled());
            shown = dialog->booksbox()->currentText() + u' ' + rangeFieldsOf(dialog);
            dialog->reject();
        });
        QCOMPARE(shown, QStringLiteral("other.xlsx A B 1 2"));
        // On other.xlsx, opened last; study.xlsx chosen: its sheet and range again.
        whenShown<Treadexcelform>([&](Treadexcelform* dialog) {
            QTRY_VERIFY(dialog->listsFilled());
            shown = dialog->booksbox()->currentText();
            choose(dialog->booksbox(), QStringLiteral("study.xlsx"));
            shown += u' ' + dialog->sheetbox()->currentText() + u' ' + rangeFieldsOf(dialog) +
                     u' ' + selectedIn(dialog->preview());
            QTest::keyClick(dialog->findChild<QLineEdit*>(QStringLiteral("startcolin")),
                            Qt::Key_Return);
        });
        keys("Ctrl+R");
        QCOMPARE(shown, QStringLiteral("other.xlsx Measurements C J 4 9 C4:J9"));
        // A save made other.xlsx the active book; the dialog opens on the book read from.
        calculate();
        save("a", "1",
             [](Tsaveexcelform* d) { choose(d->booksbox(), QStringLiteral("other.xlsx")); });
        QCOMPARE(w_->links().spreadsheetLink().backend().activeBook(), std::string("other.xlsx"));
        whenShown<Treadexcelform>([&](Treadexcelform* dialog) {
            QTRY_VERIFY(dialog->listsFilled());
            shown = dialog->booksbox()->currentText() + u' ' + dialog->sheetbox()->currentText() +
                    u' ' + rangeFieldsOf(dialog);
            dialog->reject();
        });
        keys("Ctrl+R");
        QCOMPARE(shown, QStringLiteral("study.xlsx Measurements C J 4 9"));
    }

    // A semicolon table with decimal commas: the read dialog suggests the
    // comma, the read takes the numbers in it, and the window's numbers
    // follow it as the tool's --decimal-separator makes them: alpha, the
    // results, the details and the report. A workbook read afterwards is in
    // the user's notation again.
    void aTableWithDecimalCommasReadsAndCalculates() {
        const std::string csv = path("commas.csv");
        {
            QFile file(QString::fromStdString(csv));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(
                "id;t1;t2;t3;t4;t5;t6\nA;2,92;3,10;2,5;3,3;2,8;1,2\n"
                "B;1,5;1,25;2,75;2,0;1,9;1,4\nC;0,5;0,75;0,9;1,1;0,6;0,2\n");
        }
        open();
        bool choice = false;
        QString offered;
        openBook(csv, [&](Treadexcelform* dialog) {
            QTRY_VERIFY(dialog->listsFilled());
            auto* separator = dialog->findChild<QComboBox*>(QStringLiteral("decimalSeparator"));
            choice = separator->isEnabled();
            offered = separator->currentText() + u' ' + rangeFieldsOf(dialog);
            QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
        });
        QVERIFY(choice);
        QCOMPARE(offered, QStringLiteral(", (comma) A G 1 4"));
        QCOMPARE(w_->model().decimalSeparator(), ',');
        QCOMPARE(child<QLineEdit>(w_.get(), "inputalpha")->text(), QStringLiteral("0,05"));
        keys("F9");
        // As rankora-cli commas.csv --decimal-separator , prints them.
        QCOMPARE(QString::fromStdString(w_->model().statisticText()).trimmed(),
                 QStringLiteral("17,500"));
        QCOMPARE(w_->statusBar()->currentMessage(),
                 QStringLiteral("Calculated: T2 17,500, p 0,0005"));
        QCOMPARE(w_->model().criticalDifferenceText(), std::string("0,6643"));
        QVERIFY(child<QLabel>(w_.get(), "kendallW")->text().contains(u','));
        // The further details too: the test's line and the descriptives.
        QVERIFY2(child<QLabel>(w_.get(), "testResult")->text().contains(QStringLiteral("17,5")),
                 qPrintable(child<QLabel>(w_.get(), "testResult")->text()));
        const QAbstractItemModel* descriptives =
            child<QTableView>(w_.get(), "descriptivesView")->model();
        QCOMPARE(descriptives->index(0, 2).data().toString(), QStringLiteral("2,86"));
        const std::string results = path("commas results.xlsx");
        answerFileDialog(QString::fromStdString(results));
        save("a", "1", [](Tsaveexcelform* dialog) {
            QTest::mouseClick(dialog->findChild<QCheckBox*>(QStringLiteral("newbookcheck")),
                              Qt::LeftButton);
        });
        const std::string sheet = w_->links().spreadsheetLink().backend().activeSheet();
        // Rows 4 to 11: T2 down to the critical difference.
        const DenseValueBlock report = readBack(results, sheet, {1, 1, 4, 11});
        QCOMPARE(text(report.ref(1, 1)), std::string("T2: 17,500"));
        QCOMPARE(text(report.ref(7, 1)), std::string("* = significant at p<0,0500"));
        QCOMPARE(text(report.ref(8, 1)), std::string("critical difference: 0,6643"));

        openBook(data_, [](Treadexcelform* dialog) {
            QTRY_VERIFY(dialog->listsFilled());
            QVERIFY(
                !dialog->findChild<QComboBox*>(QStringLiteral("decimalSeparator"))->isEnabled());
            dialog->reject();
        });
        read("data.xlsx", "data", {"b", "e", "2", "8"});
        QCOMPARE(w_->model().decimalSeparator(), '.');
        QCOMPARE(child<QLineEdit>(w_.get(), "inputalpha")->text(), QStringLiteral("0.05"));
    }

    // The save dialog shows where the report goes: on an existing sheet its
    // rectangle, the filled cells in it marked as the save counts them; a new
    // sheet or book is shown empty and said so.
    void theSaveDialogShowsWhereTheReportGoes() {
        const std::string study = writeStudy();
        open();
        openBook(study);
        read("study.xlsx", "Measurements", {"c", "k", "4", "9"});
        calculate();
        QStringList statuses;
        std::int64_t marked = 0;
        whenShown<Tsaveexcelform>([&](Tsaveexcelform* dialog) {
            QTRY_VERIFY(dialog->listsFilled());
            auto* status = dialog->findChild<QLabel*>(QStringLiteral("previewStatus"));
            statuses << status->text();
            QTest::mouseClick(dialog->findChild<QCheckBox*>(QStringLiteral("newsheetcheck")),
                              Qt::LeftButton);
            choose(dialog->sheetbox(), QStringLiteral("Measurements"));
            auto* col = dialog->findChild<QLineEdit*>(QStringLiteral("colout"));
            col->clear();
            QTest::keyClick(col, Qt::Key_C);
            auto* row = dialog->findChild<QLineEdit*>(QStringLiteral("rowout"));
            row->clear();
            QTest::keyClick(row, Qt::Key_4);
            statuses << status->text();
            const SheetPreviewModel* model = dialog->preview()->previewModel();
            for (int r = 0; r < model->rowCount(); ++r)
                for (int c = 0; c < model->columnCount(); ++c)
                    marked += model->index(r, c).data(SheetPreviewModel::PartRole).toInt() ==
                              static_cast<int>(SheetPreviewModel::Part::Overwritten);
            // A click on a cell: the report starts there.
            const QModelIndex m2 = model->indexOfCell(13, 2);
            dialog->preview()->scrollTo(m2);
            QTest::mouseClick(dialog->preview()->viewport(), Qt::LeftButton, {},
                              dialog->preview()->visualRect(m2).center());
            statuses << col->text() + row->text() + u' ' + status->text();
            // The details go on a sheet of their own, named after the report's.
            // (Clicked by the box itself: the dialog may be taller than a
            // small offscreen screen, where a mouse click would miss it.)
            dialog->findChild<QCheckBox*>(QStringLiteral("detailscheck"))->click();
            statuses << status->text();
            dialog->findChild<QCheckBox*>(QStringLiteral("newbookcheck"))->click();
            statuses << status->text();
            dialog->reject();
        });
        keys("Ctrl+S");
        QCOMPARE(
            statuses,
            QStringList({QStringLiteral("The report goes on a new sheet of study.xlsx, at A1:G20."),
                         QStringLiteral("The report would overwrite 42 filled cells in "
                                        "Measurements!C4:I23, among them part of the data "
                                        "read from C4:K9. The save asks before it writes "
                                        "over them."),
                         QStringLiteral("M2 The report covers M2:S21, whose cells are empty."),
                         QStringLiteral("The report covers M2:S21, whose cells are empty.\n"
                                        "The details go on a new sheet, 'Measurements details', "
                                        "after the report's."),
                         QStringLiteral("The report goes into a new book, at M2:S21.\n"
                                        "The details go on a new sheet of their own, after the "
                                        "report's.")}));
        QCOMPARE(marked, std::int64_t{42});
    }

    // The walk of issue 18: Measurements!C4:K9 read, calculated, saved with
    // "new sheet" unticked at Measurements C4. The save asks before it writes
    // over the data and the note; Cancel leaves the book byte for byte, the
    // default answer saves on a new sheet, "Overwrite them" overwrites.
    void saveOverTheDataReadAsks() {
        const std::string study = writeStudy();
        open();
        openBook(study);
        read("study.xlsx", "Measurements", {"c", "k", "4", "9"});
        QCOMPARE(w_->model().groupCount(), 5);
        calculate();
        const QByteArray before = bytesOf(study);
        const auto overMeasurements = [](Tsaveexcelform* dialog) {
            choose(dialog->booksbox(), QStringLiteral("study.xlsx"));
            QTest::mouseClick(dialog->findChild<QCheckBox*>(QStringLiteral("newsheetcheck")),
                              Qt::LeftButton);
            choose(dialog->sheetbox(), QStringLiteral("Measurements"));
        };
        const QString question = QStringLiteral(
            "The report would overwrite 42 filled cells in Measurements!C4:I23, among them part "
            "of the data read from C4:K9.");

        // Cancel: nothing written, and the status bar says so.
        QString asked;
        QString defaultButton;
        whenShown<QMessageBox>([&](QMessageBox* box) {
            asked = box->text();
            defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
            box->button(QMessageBox::Cancel)->click();
        });
        save("c", "4", overMeasurements);
        QCOMPARE(asked, question);
        QCOMPARE(defaultButton, QStringLiteral("Save on a new sheet"));
        QCOMPARE(bytesOf(study), before);
        QCOMPARE(w_->statusBar()->currentMessage(),
                 QStringLiteral("Save cancelled: nothing was written"));

        // Enter takes the default: a new sheet, the data as it was.
        asked.clear();
        whenShown<QMessageBox>([&](QMessageBox* box) {
            asked = box->text();
            QTest::keyClick(box, Qt::Key_Return);
        });
        save("c", "4", overMeasurements);
        QCOMPARE(asked, question);
        QCOMPARE(sheetNames(study), (std::vector<std::string>{"Measurements", "Sheet1"}));
        QCOMPARE(text(readBack(study, "Sheet1", {3, 3, 4, 4}).ref(1, 1)),
                 std::string("FRIEDMAN NONPARAMETRIC REPEATED-MEASURE ANOVA"));
        const DenseValueBlock kept = readBack(study, "Measurements", {3, 3, 4, 12});
        QVERIFY(kept.ref(1, 1).isEmpty());
        QCOMPARE(text(kept.ref(2, 1)), std::string("g1"));
        QCOMPARE(text(kept.ref(9, 1)), std::string("note: g3 measured twice"));
        QCOMPARE(w_->statusBar()->currentMessage(),
                 QStringLiteral("Report saved in study.xlsx, sheet Sheet1 at C4"));

        // "Overwrite them": over the data; saved again there, it is the
        // program's own report and nothing is asked.
        whenShown<QMessageBox>([](QMessageBox* box) {
            box->findChild<QPushButton*>(QStringLiteral("overwriteThem"))->click();
        });
        save("c", "4", overMeasurements);
        QCOMPARE(text(readBack(study, "Measurements", {3, 3, 4, 4}).ref(1, 1)),
                 std::string("FRIEDMAN NONPARAMETRIC REPEATED-MEASURE ANOVA"));
        save("c", "4", overMeasurements);
        QCOMPARE(w_->statusBar()->currentMessage(),
                 QStringLiteral("Report saved in study.xlsx, sheet Measurements at C4"));
        QCOMPARE(sheetNames(study), (std::vector<std::string>{"Measurements", "Sheet1"}));
    }

    // A save refused for its book says so in the status bar, never "Saving
    // the report…" or the last success, and offers a new book, which saves.
    void aSaveRefusedForTheBookSaysWhyAndOffersANewBook() {
        readAndCalculate();
        const QString lock = QString::fromStdString(path(".~lock.data.xlsx#"));
        {
            QFile file(lock);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("x,x,desk,10.01.2025 10:42,file:///home/x/.config/libreoffice/4;");
        }
        const QByteArray before = bytesOf(data_);
        const QString refused = QStringLiteral(
            "Save refused: The workbook 'data.xlsx' is in use: it is open in another "
            "spreadsheet program (by x on desk since 10.01.2025 10:42) (its lock file "
            "'.~lock.data.xlsx#' lies beside it)");
        const auto intoData = [](Tsaveexcelform* dialog) {
            choose(dialog->booksbox(), QStringLiteral("data.xlsx"));
        };
        QString shown;
        QString statusThen;
        whenShown<QMessageBox>([&](QMessageBox* box) {
            shown = box->text();
            statusThen = w_->statusBar()->currentMessage();
            box->button(QMessageBox::Ok)->click();
        });
        save("a", "1", intoData);
        QVERIFY2(shown.startsWith(QStringLiteral("The workbook 'data.xlsx' is in use")),
                 qPrintable(shown));
        QCOMPARE(statusThen, refused);
        QCOMPARE(w_->statusBar()->currentMessage(), refused);
        QCOMPARE(bytesOf(data_), before);

        // "Save in a new book…": the new book's file asked for, saved there.
        const std::string results = path("instead.xlsx");
        whenShown<QMessageBox>([&](QMessageBox* box) {
            answerFileDialog(QString::fromStdString(results));
            box->findChild<QPushButton*>(QStringLiteral("saveInNewBook"))->click();
        });
        save("a", "1", intoData);
        QCOMPARE(bytesOf(data_), before);
        QCOMPARE(text(readBack(results, "Sheet1", {1, 1, 1, 1}).ref(1, 1)),
                 std::string("FRIEDMAN NONPARAMETRIC REPEATED-MEASURE ANOVA"));
        QCOMPARE(w_->statusBar()->currentMessage(),
                 QStringLiteral("Report saved in instead.xlsx, sheet Sheet1 at A1"));
        QVERIFY(QFile::remove(lock));

        // Any other failure: "… failed: why".
        answerErrorBox(&shown);
        save("b", "3", [](Tsaveexcelform* dialog) {
            choose(dialog->booksbox(), QStringLiteral("data.xlsx"));
            QTest::mouseClick(dialog->findChild<QCheckBox*>(QStringLiteral("newsheetcheck")),
                              Qt::LeftButton);
            dialog->sheetbox()->setEditText({});
        });
        QCOMPARE(w_->statusBar()->currentMessage(),
                 QStringLiteral("Save failed: No sheet is named: choose the sheet to write "
                                "into, or \"new sheet\""));
        w_->runCommand([this] { w_->model().inputTable().setCell(2, 1, "x"); });
        answerErrorBox(&shown);
        keys("F9");
        QCOMPARE(w_->statusBar()->currentMessage(),
                 QStringLiteral("Calculation failed: 'x' is not a valid floating point value"));
    }

    // Each command says in the status bar what it did, the permanent part
    // names the book in use, and the page that shows the outcome comes forward.
    void statusBarSaysWhatEachCommandDid() {
        open();
        auto* tabs = child<QTabWidget>(w_.get(), "datapages");
        auto* linkStatus = child<QLabel>(w_.get(), "linkStatus");
        QCOMPARE(linkStatus->text(), QStringLiteral("No workbook open"));
        struct Step {
            const char* what;
            std::function<void()> run;
            const char* message;
            const char* link;
            const char* page;  // the page in front afterwards
        };
        const Step steps[] = {
            {"open", [this] { openBook(data_); }, "Opened data.xlsx (2 sheets)",
             "Workbook files: data.xlsx", "input"},
            {"open another", [this] { openBook(other_); }, "Opened other.xlsx (1 sheet)",
             "Workbook files: other.xlsx", "input"},
            {"read",
             [this, tabs] {
                 tabs->setCurrentIndex(2);
                 read("data.xlsx", "data", {"b", "e", "2", "8"});
             },
             "Read 6 groups \u00d7 3 blocks from data.xlsx, data!B2:E8. 2 empty cells replaced by "
             "-99; they rank lowest in their columns",
             "Workbook files: data.xlsx", "input"},
            {"calculate", [this] { keys("F9"); }, "Calculated: T2 2.922, p 0.0701",
             "Workbook files: data.xlsx", "output"},
            {"save",
             [this] {
                 save("a", "1", [](Tsaveexcelform* d) {
                     choose(d->booksbox(), QStringLiteral("other.xlsx"));
                 });
             },
             "Report saved in other.xlsx, sheet Sheet1 at A1", "Workbook files: other.xlsx",
             "output"},
        };
        for (const Step& step : steps) {
            step.run();
            QVERIFY2(QTest::qWaitFor([&] { return !QApplication::overrideCursor(); }), step.what);
            QCOMPARE(w_->statusBar()->currentMessage(), QString::fromUtf8(step.message));
            QCOMPARE(linkStatus->text(), QString::fromUtf8(step.link));
            QCOMPARE(tabs->tabText(tabs->currentIndex()), QString::fromUtf8(step.page));
            QVERIFY2(!child<QWidget>(w_.get(), "busyProgress")->isVisible(), step.what);
            // A menu item hovered and left does not blank it.
            QStatusTipEvent tip{QString()};
            QApplication::sendEvent(w_.get(), &tip);
            QCOMPARE(w_->statusBar()->currentMessage(), QString::fromUtf8(step.message));
        }
    }

    // A read asks before it replaces a table typed since the last read, and
    // before its dialog is filled in: Cancel keeps the table and shows no
    // dialog; Discard goes on to the dialog and reads.
    void readAsksBeforeDiscardingATypedTable() {
        openWindowWithBooks();
        read("data.xlsx", "data", {"b", "e", "2", "8"});
        read("data.xlsx", "data", {"b", "e", "2", "8"});  // nothing typed: no question
        auto* input = child<QAbstractItemView>(w_.get(), "inputgrid");
        input->model()->setData(input->model()->index(1, 1), QStringLiteral("42"));
        for (const auto answer : {QMessageBox::Cancel, QMessageBox::Discard}) {
            QString asked;
            bool dialogMade = true;
            whenShown<QMessageBox>([&, answer](QMessageBox* box) {
                asked = box->text();
                dialogMade = !w_->findChildren<Treadexcelform*>().isEmpty();
                box->button(answer)->click();
            });
            if (answer == QMessageBox::Cancel)
                keys("Ctrl+R");
            else
                read("data.xlsx", "data", {"b", "e", "2", "8"});
            QTRY_COMPARE(asked, QStringLiteral("The table you typed or pasted has not been saved. "
                                               "Discard it?"));
            QVERIFY(!dialogMade);
            QCOMPARE(w_->model().inputTable().cell(1, 1),
                     std::string(answer == QMessageBox::Cancel ? "42" : "1"));
        }
    }

    // ---- opening workbooks -----------------------------------------------------------

    // Open workbook… starts in the folder of the workbook in use, not in the
    // folder a file was last chosen from.
    void openWorkbookStartsBesideTheBookInUse() {
        QVERIFY(QDir(dir_.path()).mkpath(QStringLiteral("elsewhere")));
        const std::string elsewhere = path("elsewhere/third.xlsx");
        writeWorkbook(elsewhere, {{"one", 1, 1, {{"1", "2"}, {"3", "4"}}}});
        open();
        openBook(data_);
        openBook(elsewhere);
        read("data.xlsx", "data", {"b", "e", "2", "8"});  // data.xlsx is the book in use
        QString folder;
        whenShown<QFileDialog>([&folder](QFileDialog* ask) {
            folder = ask->directory().absolutePath();
            ask->reject();
        });
        keys("Ctrl+O");
        QCOMPARE(folder, QDir(dir_.path()).absolutePath());
    }

    // Files given on the command line or dropped on the window open in their
    // order; the last is the active book, which the read dialog then shows
    // (once the drop is over). A drop without a workbook is refused.
    void filesFromTheCommandLineAndDrops() {
        open();
        QString shown;
        const auto showing = [&shown](Treadexcelform* dialog) {
            shown = dialog->booksbox()->currentText() + u' ' + dialog->sheetbox()->currentText();
            for (const char* field : {"startcolin", "stopcolin", "startrowin", "stoprowin"})
                shown += u' ' + dialog->findChild<QLineEdit*>(QString::fromLatin1(field))->text();
            dialog->reject();
        };
        answerReadAfterOpen(showing);
        w_->links().openWorkbooks({QString::fromStdString(data_), QString::fromStdString(other_)});
        QCOMPARE(w_->links().spreadsheetLink().backend().books(),
                 (std::vector<std::string>{"data.xlsx", "other.xlsx"}));
        QCOMPARE(w_->links().spreadsheetLink().backend().activeBook(), std::string("other.xlsx"));
        QCOMPARE(w_->statusBar()->currentMessage(), QStringLiteral("Opened other.xlsx (1 sheet)"));
        QCOMPARE(shown, QString());  // not while the files are opened
        QTRY_COMPARE(shown, QStringLiteral("other.xlsx one A B 1 2"));

        open();
        auto drag = [this](const QList<QUrl>& urls) {
            QMimeData data;
            data.setUrls(urls);
            const QPoint at = w_->rect().center();
            QDragEnterEvent enter(at, Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, {});
            QApplication::sendEvent(w_.get(), &enter);
            if (!enter.isAccepted()) return false;
            QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton,
                            {});
            QApplication::sendEvent(w_.get(), &drop);
            return drop.isAccepted();
        };
        const QString notes = dir_.filePath(QStringLiteral("notes.docx"));
        QVERIFY(!drag(
            {QUrl::fromLocalFile(notes), QUrl(QStringLiteral("https://example.org/a.xlsx"))}));
        QVERIFY(w_->links().spreadsheetLink().backend().books().empty());
        shown.clear();
        answerReadAfterOpen(showing);
        QVERIFY(
            drag({QUrl::fromLocalFile(QString::fromStdString(other_)), QUrl::fromLocalFile(notes),
                  QUrl::fromLocalFile(QString::fromStdString(data_))}));
        QCOMPARE(w_->links().spreadsheetLink().backend().books(),
                 (std::vector<std::string>{"other.xlsx", "data.xlsx"}));
        QCOMPARE(w_->links().spreadsheetLink().backend().activeBook(), std::string("data.xlsx"));
        // The sheet data.xlsx marks active holds a note and no table.
        QTRY_COMPARE(shown, QStringLiteral("data.xlsx notes    "));
    }

    // Workbooks named on the command line open once the window's first
    // activation is over: the version notice comes first, and the table the
    // read dialog then reads is not reset by it.
    void filesFromTheCommandLineOpenAfterTheFirstActivation() {
        storeVersion(QStringLiteral("2013.9"));  // a new version: the notice shows
        QStringList order;
        whenShown<TNewVersionWarning>([&order](TNewVersionWarning* notice) {
            order << QStringLiteral("notice");
            notice->accept();
        });
        answerReadAfterOpen([&order](Treadexcelform* dialog) {
            order << QStringLiteral("read");
            choose(dialog->sheetbox(), QStringLiteral("data"));
            const std::pair<const char*, const char*> fields[] = {
                {"startcolin", "B"}, {"stopcolin", "E"}, {"startrowin", "2"}, {"stoprowin", "8"}};
            for (const auto& [name, text] : fields)
                dialog->findChild<QLineEdit*>(QString::fromLatin1(name))
                    ->setText(QString::fromLatin1(text));
            QTest::keyClick(dialog->findChild<QLineEdit*>(QStringLiteral("startcolin")),
                            Qt::Key_Return);
        });
        w_ = std::make_unique<Tmainform>(QLocale::c());
        w_->openAtStart({QString::fromStdString(data_)});
        w_->show();
        QTRY_COMPARE(order, QStringList({"notice", "read"}));
        QTest::qWait(100);
        QCOMPARE(w_->model().blockCount(), 3);
        QCOMPARE(w_->model().inputTable().cell(1, 0), std::string("c1"));
    }

    // A table taken before the window's first activation (where a window
    // manager is slow to give it) is not reset by it.
    // A notice read for longer than the wait for an activation: the read
    // dialog still comes after it, not over it (under X it came over the
    // notice, and the keys meant for the window went to the notice).
    void aLongReadNoticeStillComesFirst() {
        storeVersion(QStringLiteral("2013.9"));
        QStringList order;
        whenShown<TNewVersionWarning>([&order](TNewVersionWarning* notice) {
            order << QStringLiteral("notice");
            QTest::qWait(Tmainform::kOpenAtStartWait + 500);
            order << QStringLiteral("notice closed");
            notice->accept();
        });
        answerReadAfterOpen([&order](Treadexcelform* dialog) {
            order << QStringLiteral("read");
            dialog->reject();
        });
        w_ = std::make_unique<Tmainform>(QLocale::c());
        w_->openAtStart({QString::fromStdString(data_)});
        w_->show();
        QTRY_COMPARE_WITH_TIMEOUT(order, QStringList({"notice", "notice closed", "read"}),
                                  Tmainform::kOpenAtStartWait + 3000);
    }
    void aTableTakenBeforeTheFirstActivationStays() {
        storeVersion(QStringLiteral("2013.9"));
        bool noticed = false;
        whenShown<TNewVersionWarning>([&noticed](TNewVersionWarning* notice) {
            noticed = true;
            notice->accept();
        });
        w_ = std::make_unique<Tmainform>(QLocale::c());
        w_->runCommand([this] {
            w_->model().loadTable(
                std::vector<std::vector<std::string>>{
                    {"", "b1", "b2"}, {"g1", "1", "2"}, {"g2", "3", "4"}},
                std::nullopt);
        });
        w_->show();
        QTRY_VERIFY(noticed);
        QTest::qWait(50);
        QCOMPARE(w_->model().blockCount(), 2);
        QCOMPARE(w_->model().inputTable().cell(1, 0), std::string("b1"));
    }

    // File > Recent workbooks: the last ten, newest first, kept for the next
    // run; a file that is gone is reported and stays listed.
    void recentWorkbooks() {
        QSettings(QString::fromLatin1(kSettingsOrganization),
                  QString::fromLatin1(kSettingsApplication))
            .remove(QStringLiteral("recent"));
        open();
        QVERIFY(!child<QMenu>(w_.get(), "RecentWorkbooks1")->isEnabled());
        std::vector<QString> files;
        for (int i = 0; i < 11; ++i) {
            files.push_back(dir_.filePath(QStringLiteral("book%1.csv").arg(i)));
            QFile csv(files.back());
            QVERIFY(csv.open(QIODevice::WriteOnly));
            csv.write(",a\nr,1\n");
        }
        for (const QString& file : files) openBook(file.toStdString());
        openBook(data_);
        QStringList expected{QString::fromStdString(data_)};
        for (int i = 10; i >= 2; --i) expected << files[static_cast<std::size_t>(i)];
        QCOMPARE(w_->links().recentWorkbooks().files(), expected);

        open();  // the next run lists them, and opens one from the list
        QMenu* menu = child<QMenu>(w_.get(), "RecentWorkbooks1");
        QTRY_COMPARE(menu->actions().size(), 10);
        QVERIFY(menu->isEnabled());
        QCOMPARE(menu->actions().at(0)->text(), QStringLiteral("&1 data.xlsx"));
        QCOMPARE(menu->actions().at(9)->text(), QStringLiteral("1&0 book2.csv"));
        const int readsBefore = readsAfterOpen_;
        answerReadAfterOpen();
        menu->actions().at(1)->trigger();
        QCOMPARE(readsAfterOpen_, readsBefore + 1);
        QCOMPARE(w_->links().spreadsheetLink().backend().activeBook(), std::string("book10.csv"));
        QCOMPARE(w_->links().recentWorkbooks().files().front(), files[10]);

        QVERIFY(QFile::remove(files[9]));
        QString shown;
        answerErrorBox(&shown);
        QTRY_COMPARE(menu->actions().at(2)->data().toString(), files[9]);
        menu->actions().at(2)->trigger();
        QCOMPARE(shown, QStringLiteral("The workbook %1 is no longer there: it was moved, renamed "
                                       "or deleted, or its drive is not connected.")
                            .arg(QDir::toNativeSeparators(files[9])));
        QVERIFY(w_->links().recentWorkbooks().files().contains(files[9]));
        QCOMPARE(w_->links().spreadsheetLink().backend().books(),
                 (std::vector<std::string>{"book10.csv"}));
    }

    // ---- the link --------------------------------------------------------------------

    void linkChoiceIsKeptInTheSettings() {
        open();
        auto* files = child<QAction>(w_.get(), "LinkFiles1");
        auto* calc = child<QAction>(w_.get(), "LinkCalc1");
        auto* openItem = child<QAction>(w_.get(), "OpenWorkbook1");
        QVERIFY(files->isChecked());
        QVERIFY(openItem->isEnabled());
        QCOMPARE(openItem->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
        QCOMPARE(calc->isEnabled(), calcLinkAvailable());
        if (!calcLinkAvailable()) QSKIP("built without the Calc link");

        calc->trigger();
        QCOMPARE(w_->links().link(), LinkKind::Calc);
        QVERIFY(calc->isChecked() && !files->isChecked());
        QVERIFY(openItem->isEnabled());
        QCOMPARE(child<QLabel>(w_.get(), "linkStatus")->text(),
                 QStringLiteral("LibreOffice Calc: No workbook open"));
        const QSettings settings(QString::fromLatin1(kSettingsOrganization),
                                 QString::fromLatin1(kSettingsApplication));
        QCOMPARE(settings.value(QStringLiteral("link/backend")).toString(), QStringLiteral("calc"));

        open();  // the next run starts with the Calc link
        QCOMPARE(w_->links().link(), LinkKind::Calc);
        QVERIFY(child<QAction>(w_.get(), "LinkCalc1")->isChecked());
        // Open workbook… stays available and switches to workbook files.
        openBook(data_);
        QCOMPARE(w_->links().link(), LinkKind::Files);
        QVERIFY(child<QAction>(w_.get(), "LinkFiles1")->isChecked());
        QCOMPARE(child<QLabel>(w_.get(), "linkStatus")->text(),
                 QStringLiteral("Workbook files: data.xlsx"));
        const QSettings after(QString::fromLatin1(kSettingsOrganization),
                              QString::fromLatin1(kSettingsApplication));
        QCOMPARE(after.value(QStringLiteral("link/backend")).toString(), QStringLiteral("files"));
        QVERIFY(child<QAction>(w_.get(), "OpenWorkbook1")->isEnabled());
    }

    // ---- over a running Calc (run by scripts/office-test.sh) -----------------------

    void readCalculateAndSaveOverCalc() {
        if (!calcLinkAvailable()) QSKIP("built without the Calc link");
        if (qEnvironmentVariableIsEmpty(kCalcConnectVariable))
            QSKIP("needs a listening office: scripts/office-test.sh BUILD");
        QSettings(QString::fromLatin1(kSettingsOrganization),
                  QString::fromLatin1(kSettingsApplication))
            .setValue(QStringLiteral("link/backend"), QStringLiteral("calc"));
        open();
        QCOMPARE(w_->links().link(), LinkKind::Calc);
        // A document holding the table, made through the link itself, and a
        // second one after it, so the table's is not the current document.
        SpreadsheetLink com(w_->links().spreadsheetLink().sharedBackend());
        com.addBook();
        com.attachActive();
        const std::string book = com.currentWorkbook();
        const std::string sheet = com.currentWorksheet();
        DenseValueBlock table(static_cast<std::int32_t>(kTable.size()), 4);
        for (std::size_t r = 0; r < kTable.size(); ++r)
            for (std::size_t c = 0; c < 4; ++c)
                table.set(static_cast<std::int32_t>(r + 1), static_cast<std::int32_t>(c + 1),
                          cellOf(kTable[r][c]));
        com.writeRange(2, 5, 2, 8, table);
        com.addBook();

        read(book.c_str(), sheet.c_str(), {"b", "e", "2", "8"});
        QCOMPARE(w_->model().blockCount(), 3);
        QCOMPARE(w_->model().groupCount(), 6);
        QCOMPARE(w_->model().inputTable().cell(2, 3), std::string(" 12 "));
        calculate();
        save("c", "4", [&](Tsaveexcelform* dialog) {
            QVERIFY(!dialog->findChild<QPushButton*>(QStringLiteral("openbut"))->isVisible());
            choose(dialog->booksbox(), QString::fromStdString(book));
        });
        // On a new sheet after the last one of the table's document.
        com.activateBook(book);
        com.attachActive();
        QVERIFY(com.currentWorksheet() != sheet);
        const DenseValueBlock block = com.readRange(3, 3, 4, 5);
        QCOMPARE(text(block.ref(1, 1)),
                 std::string("FRIEDMAN NONPARAMETRIC REPEATED-MEASURE ANOVA"));
        QCOMPARE(text(block.ref(2, 1)), std::string("OVERALL TEST RESULTS"));
    }

    // The same road over the Excel link, against the stand-in of Excel
    // (tests/link/excel), chosen in the link menu.
    void readCalculateAndSaveOverExcel() {
#if RANKORA_WITH_EXCEL
        if (qEnvironmentVariableIsEmpty("RANKORA_EXCEL_STANDIN_TEST"))
            QSKIP("run alone (ctest -R app.linkcommands.excel): it starts the Excel stand-in");
        ExcelStandIn excel;
        excel.addBook("table.xlsx");
        excel.addBook("other.xlsx");
        open();
        auto* item = w_->findChild<QAction*>(QStringLiteral("LinkExcel1"));
        QVERIFY(item != nullptr && item->isEnabled());
        item->trigger();
        QCOMPARE(w_->links().link(), LinkKind::Excel);
        QCOMPARE(QSettings(QString::fromLatin1(kSettingsOrganization),
                           QString::fromLatin1(kSettingsApplication))
                     .value(QStringLiteral("link/backend"))
                     .toString(),
                 QStringLiteral("excel"));
        SpreadsheetLink com(w_->links().spreadsheetLink().sharedBackend());
        com.activateBook("table.xlsx");
        DenseValueBlock table(static_cast<std::int32_t>(kTable.size()), 4);
        for (std::size_t r = 0; r < kTable.size(); ++r)
            for (std::size_t c = 0; c < 4; ++c)
                table.set(static_cast<std::int32_t>(r + 1), static_cast<std::int32_t>(c + 1),
                          cellOf(kTable[r][c]));
        com.writeRange(2, 5, 2, 8, table);
        com.activateBook("other.xlsx");

        read("table.xlsx", "Sheet1", {"b", "e", "2", "8"});
        QCOMPARE(w_->model().blockCount(), 3);
        QCOMPARE(w_->model().groupCount(), 6);
        calculate();
        save("c", "4", [&](Tsaveexcelform* dialog) {
            QVERIFY(!dialog->findChild<QPushButton*>(QStringLiteral("openbut"))->isVisible());
            choose(dialog->booksbox(), QStringLiteral("table.xlsx"));
        });
        // On a new sheet after the last one of the table's workbook.
        com.activateBook("table.xlsx");
        com.attachActive();
        QCOMPARE(com.currentWorksheet(), std::string("Sheet2"));
        const DenseValueBlock block = com.readRange(3, 3, 4, 5);
        QCOMPARE(text(block.ref(1, 1)),
                 std::string("FRIEDMAN NONPARAMETRIC REPEATED-MEASURE ANOVA"));
        QCOMPARE(text(block.ref(2, 1)), std::string("OVERALL TEST RESULTS"));
        w_.reset();
#else
        QSKIP("this build has no Excel link");
#endif
    }

    // An Excel that accepts a call and then takes long over it (a macro's
    // message box) does not freeze the window: its timers run on, and after
    // two seconds a dialog says that Excel does not answer, whose Cancel ends
    // the command at once. Once Excel answers again, the link works on.
    void aHeldUpExcelCallKeepsTheWindowAliveAndCanBeCancelled() {
#if RANKORA_WITH_EXCEL
        if (qEnvironmentVariableIsEmpty("RANKORA_EXCEL_STANDIN_TEST"))
            QSKIP("run alone (ctest -R app.linkcommands.excel): it starts the Excel stand-in");
        ExcelStandIn excel;
        excel.addBook("held.xlsx");
        open();
        w_->findChild<QAction*>(QStringLiteral("LinkExcel1"))->trigger();
        QCOMPARE(w_->links().link(), LinkKind::Excel);

        int ticks = 0;
        QTimer tick;
        connect(&tick, &QTimer::timeout, this, [&] { ++ticks; });
        tick.start(100);
        QElapsedTimer clock;
        qint64 shownAfter = -1;
        int ticksBeforeShown = -1;
        QString waitText, error;
        whenShown<QProgressDialog>(
            [&](QProgressDialog* box) {
                shownAfter = clock.elapsed();
                ticksBeforeShown = ticks;
                waitText = box->labelText();
                QTest::mouseClick(box->findChild<QPushButton*>(), Qt::LeftButton);
            },
            12000);
        whenShown<QMessageBox>(
            [&](QMessageBox* box) {
                error = box->text();
                QTest::keyClick(box, Qt::Key_Return);
                whenShown<Treadexcelform>([](Treadexcelform* dialog) { dialog->reject(); });
            },
            12000);
        excel.app().call("StandInBlockNextCall", {automation::Variant::integer(15000)});
        clock.start();
        keys("Ctrl+R");  // the read dialog lists Excel's books
        QTRY_VERIFY_WITH_TIMEOUT(!error.isEmpty(), 12000);
        QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
        const qint64 ended = clock.elapsed();
        QVERIFY2(shownAfter >= 1500 && shownAfter < 6000, QByteArray::number(shownAfter));
        QVERIFY2(ticksBeforeShown >= 10, QByteArray::number(ticksBeforeShown));
        QVERIFY2(waitText.contains(QStringLiteral("Microsoft Excel does not answer")),
                 qPrintable(waitText));
        QVERIFY2(error.contains(QStringLiteral("Excel did not answer")), qPrintable(error));
        QVERIFY2(ended < 9000, QByteArray::number(ended));

        QTest::qWait(static_cast<int>(16000 - clock.elapsed()));
        SpreadsheetLink com(w_->links().spreadsheetLink().sharedBackend());
        NameChoice books;
        QVERIFY(com.listBooks(books));
        QCOMPARE(books.items(), std::vector<std::string>{"held.xlsx"});
        w_.reset();
#else
        QSKIP("this build has no Excel link");
#endif
    }
};

QTEST_MAIN(LinkCommandsTest)
#include "linkcommands_test.moc"
