// File > Batch…: many tables of a book in one run, driven offscreen as a user
// drives it, over real workbook files; the summary saved by the rules of a save.
#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>

#include "app/batchdialog.h"
#include "app/saveexcel.h"
#include "link/batchsave.h"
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

std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A long table of three tables, the middle one with a text where a value
// belongs: t1 and t3 are R's (p of the F form, and adjusted over the two):
//   fp <- function(y) { k <- nrow(y); b <- ncol(y)
//     T1 <- unname(friedman.test(t(y))$statistic); T2 <- (b - 1) * T1 / (b * (k - 1) - T1)
//     pf(T2, k - 1, (b - 1) * (k - 1), lower.tail = FALSE) }
//   t1 <- matrix(c(1,2,3, 2,1,3, 1,3,2, 1,2,3), nrow = 3)   # 0.083740234375
//   t3 <- matrix(c(1,2,3, 1,2,3, 1,2,3, 1,3,2), nrow = 3)   # 0.006591796875
//   p.adjust(c(fp(t1), fp(t3)), "BH")           # 0.083740234375 0.01318359375
//   p.adjust(c(fp(t1), fp(t3)), "bonferroni")   # 0.16748046875  0.01318359375
Cells longTable() {
    Cells cells = {{"set", "subject", "arm", "y"}};
    const std::vector<std::vector<int>> t1 = {{1, 2, 3}, {2, 1, 3}, {1, 3, 2}, {1, 2, 3}};
    const std::vector<std::vector<int>> t3 = {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 3, 2}};
    auto add = [&cells](const std::string& id, const std::vector<std::vector<int>>& blocks) {
        for (std::size_t b = 0; b < blocks.size(); ++b)
            for (std::size_t g = 0; g < 3; ++g)
                cells.push_back({id, "s" + std::to_string(b), std::string(1, char('a' + g)),
                                 std::to_string(blocks[b][g])});
    };
    add("t1", t1);
    cells.push_back({"t2", "s1", "a", "1"});
    cells.push_back({"t2", "s1", "b", "n/a"});
    cells.push_back({"t2", "s2", "a", "2"});
    cells.push_back({"t2", "s2", "b", "1"});
    add("t3", t3);
    return cells;
}

bool near(double got, double want) {
    return std::fabs(got - want) <= 1e-12 * std::max(1.0, std::fabs(want));
}

}  // namespace

class BatchDialogTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::shared_ptr<FilesBackend> files_;
    std::string book_;

    void openDialog(BatchDialog& dialog) {
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QTRY_VERIFY(dialog.listsFilled());
        QTRY_COMPARE(items(child<QComboBox>(&dialog, "byColumn")),
                     QStringList({"set", "subject", "arm", "y"}));
    }
    // Runs a long table's batch: tables told apart by "set".
    void runLong(BatchDialog& dialog) {
        choose(child<QComboBox>(&dialog, "byColumn"), QStringLiteral("set"));
        choose(child<QComboBox>(&dialog, "blockColumn"), QStringLiteral("subject"));
        choose(child<QComboBox>(&dialog, "groupColumn"), QStringLiteral("arm"));
        choose(child<QComboBox>(&dialog, "valueColumn"), QStringLiteral("y"));
        QTest::mouseClick(child<QPushButton>(&dialog, "runbut"), Qt::LeftButton);
        QCOMPARE(dialog.results().rowCount(), 3);
    }
    // Answers the save dialog: the sheet (or a new one) and the cell.
    static void answerSaveDialog(const QString& sheet, const QString& col = QStringLiteral("A"),
                                 const QString& row = QStringLiteral("1")) {
        testing_modal::whenShown<Tsaveexcelform>([sheet, col, row](Tsaveexcelform* save) {
            QVERIFY(!child<QCheckBox>(save, "detailscheck")->isVisible());
            QVERIFY(!child<QCheckBox>(save, "diagramcheck")->isVisible());
            QTRY_VERIFY(save->listsFilled());
            if (!sheet.isEmpty()) {
                QTest::mouseClick(child<QCheckBox>(save, "newsheetcheck"), Qt::LeftButton);
                save->sheetbox()->setEditText(sheet);
            }
            child<QLineEdit>(save, "colout")->setText(col);
            child<QLineEdit>(save, "rowout")->setText(row);
            QTest::mouseClick(child<QPushButton>(save, "OKbut"), Qt::LeftButton);
        });
    }

  private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    }
    void init() {
        book_ = dir_.filePath(QStringLiteral("study.xlsx")).toStdString();
        writeWorkbook(book_, {{"long", 1, 1, longTable()},
                              {"field A",
                               1,
                               1,
                               {{"plot", "b1", "b2", "b3", "b4"},
                                {"g1", "1", "2", "1", "1"},
                                {"g2", "2", "1", "3", "2"},
                                {"g3", "3", "3", "2", "3"}}},
                              {"empty", 1, 1, {}}});
        files_ = std::make_shared<FilesBackend>();
        files_->openFile(book_);
    }

    // The tables in input order, a failed one with its error, the p-values
    // adjusted across the tables as R's p.adjust, sorted by any column.
    void aLongTableSplitByAColumn() {
        BatchDialog dialog(files_, {}, QLocale::c(), QStringLiteral("0.05"));
        openDialog(dialog);
        runLong(dialog);
        BatchResultsModel& results = dialog.results();
        QAbstractItemModelTester tester(&results,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(results.columnCount(), 13);
        const std::vector<TableSummary>& s = results.summaries();
        QCOMPARE(QString::fromStdString(s[0].id), QStringLiteral("t1"));
        QCOMPARE(QString::fromStdString(s[1].id), QStringLiteral("t2"));
        QVERIFY(s[1].failed());
        QCOMPARE(
            QString::fromStdString(s[1].error),
            QStringLiteral("'n/a' is not a valid floating point value (row 'b', column 's1')"));
        QCOMPARE(results.data(results.index(1, 12), Qt::DisplayRole).toString(),
                 QString::fromStdString(s[1].error));
        QVERIFY(near(s[0].p, 0.083740234375));
        QVERIFY(near(s[2].p, 0.006591796875));
        QVERIFY(near(*results.adjusted()[0], 0.083740234375));
        QVERIFY(!results.adjusted()[1]);
        QVERIFY(near(*results.adjusted()[2], 0.01318359375));
        QCOMPARE(results.headerData(11, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QStringLiteral("p (BH)"));
        QCOMPARE(child<QLabel>(&dialog, "batchStatus")->text(),
                 QStringLiteral("3 tables, 1 failed (the error is in the last column)"));

        // Another adjustment: the p-values anew, the tables as they were.
        choose(child<QComboBox>(&dialog, "tablesAdjustment"), QStringLiteral("Bonferroni"));
        QVERIFY(near(*results.adjusted()[0], 0.16748046875));
        QVERIFY(near(*results.adjusted()[2], 0.01318359375));
        QCOMPARE(results.headerData(11, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QStringLiteral("p (Bonferroni)"));

        // A click on the heading of p sorts by the numbers: t3 before t1.
        auto* table = child<QTableView>(&dialog, "batchTable");
        QHeaderView* header = table->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(6) + 5, header->height() / 2));
        QSortFilterProxyModel& shown = dialog.shown();
        QCOMPARE(shown.data(shown.index(0, 0)).toString(), QStringLiteral("t3"));
        QCOMPARE(shown.data(shown.index(1, 0)).toString(), QStringLiteral("t1"));
    }

    // Every worksheet a table; an empty one is no table.
    void everySheetOfTheBook() {
        BatchDialog dialog(files_, {}, QLocale::c(), QStringLiteral("0.1"));
        openDialog(dialog);
        // (a click in the middle of the stretched button would miss its label)
        child<QRadioButton>(&dialog, "sheetsSource")->click();
        QTest::mouseClick(child<QPushButton>(&dialog, "runbut"), Qt::LeftButton);
        const std::vector<TableSummary>& s = dialog.results().summaries();
        QCOMPARE(s.size(), std::size_t{2});
        QCOMPARE(QString::fromStdString(s[0].id), QStringLiteral("long"));
        QVERIFY(s[0].failed());  // a long table read as a wide one has texts for values
        QCOMPARE(QString::fromStdString(s[1].id), QStringLiteral("field A"));
        // The example of the tool's tests: T2 3.857, p 0.0837 (F form).
        QVERIFY(!s[1].failed());
        QCOMPARE(s[1].groups, 3);
        QCOMPARE(s[1].blocks, 4);
        QVERIFY(std::fabs(*s[1].t2 - 3.857142857142857) < 1e-9);
        QVERIFY(std::fabs(s[1].p - 0.0837) < 5e-5);
        QCOMPARE(s[1].pairsDifferent, std::int64_t{1});  // alpha 0.1: R1 and R3
    }

    // The summary on a new sheet, in the order shown; again over its own
    // rectangle without a question; over the data it asks, and Cancel
    // leaves the book byte for byte as it was.
    void theSummarySavedByTheRulesOfASave() {
        BatchDialog dialog(files_, {}, QLocale::c(), QStringLiteral("0.05"));
        openDialog(dialog);
        runLong(dialog);
        dialog.shown().sort(6, Qt::AscendingOrder);  // by p: t3, t1, then the failed t2

        answerSaveDialog(QString());
        QTest::mouseClick(child<QPushButton>(&dialog, "savebut"), Qt::LeftButton);
        std::vector<std::string> names = sheetNames(book_);
        QCOMPARE(names.size(), std::size_t{4});
        const std::string summarySheet = names.back();
        DenseValueBlock cells = readBack(book_, summarySheet, {1, 13, 1, 6});
        QCOMPARE(QString::fromStdString(cells.ref(1, 1).text), QString(kSummaryTitle));
        QCOMPARE(cells.ref(2, 2).number, 3.0);
        QCOMPARE(cells.ref(2, 4).number, 1.0);
        QCOMPARE(QString::fromStdString(cells.ref(3, 7).text), QStringLiteral("p"));
        QCOMPARE(QString::fromStdString(cells.ref(3, 12).text), QStringLiteral("p_adjusted"));
        QCOMPARE(QString::fromStdString(cells.ref(4, 1).text), QStringLiteral("t3"));
        QVERIFY(near(cells.ref(4, 7).number, 0.006591796875));
        QVERIFY(near(cells.ref(4, 12).number, 0.01318359375));
        QCOMPARE(QString::fromStdString(cells.ref(5, 1).text), QStringLiteral("t1"));
        QCOMPARE(QString::fromStdString(cells.ref(6, 1).text), QStringLiteral("t2"));
        QVERIFY(cells.ref(6, 7).isEmpty());
        QVERIFY(cells.ref(6, 13).text.find("'n/a' is not a valid") == 0);

        // Over its own rectangle: replaced, no question (none is answered).
        dialog.shown().sort(0, Qt::DescendingOrder);  // t3, t2, t1
        answerSaveDialog(QString::fromStdString(summarySheet));
        QTest::mouseClick(child<QPushButton>(&dialog, "savebut"), Qt::LeftButton);
        QCOMPARE(sheetNames(book_).size(), std::size_t{4});
        cells = readBack(book_, summarySheet, {1, 13, 4, 6});
        QCOMPARE(QString::fromStdString(cells.ref(2, 1).text), QStringLiteral("t2"));

        // Over the data read: asked; Cancel writes nothing.
        const std::string before = bytesOf(book_);
        QString question;
        answerSaveDialog(QStringLiteral("long"), QStringLiteral("C"), QStringLiteral("2"));
        testing_modal::whenShown<QMessageBox>([&question](QMessageBox* box) {
            question = box->text();
            box->button(QMessageBox::Cancel)->click();
        });
        QTest::mouseClick(child<QPushButton>(&dialog, "savebut"), Qt::LeftButton);
        QCOMPARE(question, QStringLiteral("The summary would overwrite 12 filled cells in "
                                          "long!C2:O7, among them part of the data read from "
                                          "A1:D29."));
        QCOMPARE(child<QLabel>(&dialog, "batchStatus")->text(),
                 QStringLiteral("Save cancelled: nothing was written"));
        QVERIFY(bytesOf(book_) == before);
    }
};

QTEST_MAIN(BatchDialogTest)
#include "batchdialog_test.moc"
