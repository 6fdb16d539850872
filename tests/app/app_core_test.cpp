// The window's Qt-Core parts: the table models over the analysis tables and
// over a sheet's preview, the tab-separated text of the clipboard, and the
// stored version.
#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "analysis/comparisongrid.h"
#include "analysis/texttable.h"
#include "app/gridmodel.h"
#include "app/sheetpreviewmodel.h"
#include "app/tabtext.h"
#include "app/versionstore.h"
#include "app/windowplace.h"
#include "core/error.h"
#include "link/files/filesbackend.h"
#include "link/spreadsheetlink.h"

using namespace rankora;

using Block = std::vector<std::vector<std::string>>;
Q_DECLARE_METATYPE(Block)

class GridModelTest : public QObject {
    Q_OBJECT

  private slots:
    void inputTableThroughResets() {
        TextTable table(2, 2, 1, 1);
        GridModel model(table);
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.columnCount(), 2);

        // The table grows as a read would make it; the model shows it after reset().
        table.setSize(5, 4);
        table.setCell(0, 3, "R3");
        table.setCell(4, 0, "C4");
        table.setCell(4, 3, "7.5");
        QCOMPARE(model.rowCount(), 2);  // not before the reset
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        model.reset();
        QCOMPARE(resets.count(), 1);
        QCOMPARE(model.rowCount(), 4);
        QCOMPARE(model.columnCount(), 5);
        QCOMPARE(model.index(3, 0).data().toString(), QStringLiteral("R3"));
        QCOMPARE(model.index(0, 4).data().toString(), QStringLiteral("C4"));
        QCOMPARE(model.index(3, 4).data(Qt::EditRole).toString(), QStringLiteral("7.5"));

        table.setSize(3, 2);
        model.reset();
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.columnCount(), 3);
    }

    void headingsAreFixedAndOnlyDataCellsEditable() {
        TextTable table(3, 3, 1, 1);
        table.setCell(1, 0, "C1");
        GridModel model(table);
        QVERIFY(model.index(0, 0).data(GridModel::HeadingRole).toBool());
        QVERIFY(model.index(0, 2).data(GridModel::HeadingRole).toBool());
        QVERIFY(model.index(2, 0).data(GridModel::HeadingRole).toBool());
        QVERIFY(!model.index(1, 1).data(GridModel::HeadingRole).toBool());
        QVERIFY(!(model.flags(model.index(0, 1)) & Qt::ItemIsEditable));
        QVERIFY(!(model.flags(model.index(1, 0)) & Qt::ItemIsEditable));
        QVERIFY(model.flags(model.index(1, 1)) & Qt::ItemIsEditable);

        // An edit goes straight into the table and tells the views.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QVERIFY(model.setData(model.index(2, 1), QStringLiteral("4,25")));
        QCOMPARE(table.at(1, 2), std::string("4,25"));
        QCOMPARE(changed.count(), 1);
        QVERIFY(!model.setData(model.index(0, 1), QStringLiteral("x")));
        QCOMPARE(table.at(1, 0), std::string("C1"));

        // Read-only tables (rank, comparison) refuse every edit.
        GridModel readOnly(static_cast<const GridView&>(table));
        QVERIFY(!(readOnly.flags(readOnly.index(1, 1)) & Qt::ItemIsEditable));
        QVERIFY(!readOnly.setData(readOnly.index(1, 1), QStringLiteral("1")));
    }

    void cellsGoneBeforeTheResetAreEmpty() {
        // A command may shrink a table while a view still shows the old size:
        // the model answers with nothing instead of reading past the table.
        TextTable table(4, 4, 1, 1);
        table.setCell(3, 3, "x");
        GridModel model(table);
        table.setSize(2, 2);
        QVERIFY(!model.index(3, 3).data().isValid());
        QCOMPARE(model.flags(model.index(3, 3)), Qt::NoItemFlags);
        QVERIFY(!model.setData(model.index(3, 3), QStringLiteral("y")));
    }

    void comparisonTableDerivedOnTheFly() {
        ComparisonGrid grid;
        GridModel model(grid);
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 5);  // before any comparison
        QCOMPARE(model.columnCount(), 5);
        QCOMPARE(model.fixedRows(), 2);
        QCOMPARE(model.fixedCols(), 2);

        const int k = 40;
        std::vector<std::string> ids, means;
        std::vector<double> sums;
        for (int i = 0; i < k; ++i) {
            ids.push_back("G" + std::to_string(i + 1));
            means.push_back(std::to_string(i + 1) + ".00");
            sums.push_back(static_cast<double>(i + 1) * 4.0);
        }
        grid.fill(ids, means, sums, 4.0);
        model.reset();
        QCOMPARE(model.rowCount(), k + 2);
        QCOMPARE(model.columnCount(), k + 2);
        QCOMPARE(model.index(1, 1).data().toString(), QStringLiteral("mean_rank"));
        QCOMPARE(model.index(0, 2).data().toString(), QStringLiteral("G1"));
        QCOMPARE(model.index(3, 1).data().toString(), QStringLiteral("2.00"));
        QCOMPARE(model.index(2, 2).data().toString(), QStringLiteral("  -  "));
        QCOMPARE(model.index(2, 3).data().toString(), QStringLiteral(" N S "));  // |4 - 8| = cd
        QCOMPARE(model.index(2, 4).data().toString(), QStringLiteral("  *  "));
        QVERIFY(model.index(1, 5).data(GridModel::HeadingRole).toBool());
        QVERIFY(!model.index(2, 5).data(GridModel::HeadingRole).toBool());
        QVERIFY(!(model.flags(model.index(5, 5)) & Qt::ItemIsEditable));
    }
};

class TabTextTest : public QObject {
    Q_OBJECT

  private slots:
    void parse_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Block>("lines");
        QTest::newRow("empty") << QString() << Block{};
        QTest::newRow("one cell") << QStringLiteral("5") << Block{{"5"}};
        QTest::newRow("spreadsheet copy, CRLF and a final break")
            << QStringLiteral("\tC1\tC2\r\nR1\t1\t2\r\n")
            << Block{{"", "C1", "C2"}, {"R1", "1", "2"}};
        QTest::newRow("LF, no final break")
            << QStringLiteral("a\tb\nc\td") << Block{{"a", "b"}, {"c", "d"}};
        QTest::newRow("empty fields kept")
            << QStringLiteral("\t\t\n1\t\t3\n") << Block{{"", "", ""}, {"1", "", "3"}};
        QTest::newRow("empty line inside")
            << QStringLiteral("1\n\n2\n") << Block{{"1"}, {""}, {"2"}};
        QTest::newRow("quoted tab, break and quote")
            << QStringLiteral("\"a\tb\"\t\"two\nlines\"\t\"say \"\"x\"\"\"\n")
            << Block{{"a\tb", "two\nlines", "say \"x\""}};
        QTest::newRow("quote inside a field is text")
            << QStringLiteral("5\"\t6") << Block{{"5\"", "6"}};
        QTest::newRow("UTF-8 text") << QStringLiteral("Größe\t1,5") << Block{{"Größe", "1,5"}};
    }

    void parse() {
        QFETCH(QString, text);
        QFETCH(Block, lines);
        QCOMPARE(parseTabText(text), lines);
    }

    void quotedFieldsRoundTrip() {
        const QStringList cells{QStringLiteral("plain"), QStringLiteral("tab\there"),
                                QStringLiteral("two\nlines"), QStringLiteral("\"quoted\"")};
        QStringList fields;
        for (const QString& cell : cells) fields << tabTextField(cell);
        QCOMPARE(fields.first(), QStringLiteral("plain"));
        const Block back = parseTabText(fields.join(u'\t') + u'\n');
        QCOMPARE(back.size(), std::size_t{1});
        QCOMPARE(back[0].size(), std::size_t{4});
        for (int i = 0; i < 4; ++i)
            QCOMPARE(QString::fromStdString(back[0][static_cast<std::size_t>(i)]), cells[i]);
    }
};

class VersionStoreTest : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir dir_;
    QString settingsFile() const {
        return dir_.filePath(QStringLiteral("Velmor Research/Rankora.conf"));
    }

  private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.path());
    }

    void init() {
        QFile::remove(settingsFile());
        QDir(settingsFile()).removeRecursively();
        // On Windows the store is the registry, which setPath does not move.
        QSettings(QStringLiteral("Velmor Research"), QStringLiteral("Rankora")).clear();
    }

    void nothingStoredReadsEmpty() {
        const auto stored = readStoredVersion();
        QVERIFY(stored.has_value());
        QCOMPARE(*stored, QString());
    }

    void storedTextReadsBackExactly() {
        storeVersion(QStringLiteral("2014.1"));
#ifndef Q_OS_WIN  // the registry there (checked by scripts/windows-test.sh)
        QVERIFY(QFile::exists(settingsFile()));
#endif
        QCOMPARE(readStoredVersion().value(), QStringLiteral("2014.1"));
        storeVersion(QStringLiteral("2014.1 "));
        QCOMPARE(readStoredVersion().value(), QStringLiteral("2014.1 "));
    }

    void valueThatIsNotTextIsRefused() {
        {
            QSettings settings(QStringLiteral("Velmor Research"), QStringLiteral("Rankora"));
            settings.setValue(QStringLiteral("version"), QByteArray("\x01\x02", 2));
        }
        try {
            readStoredVersion();
            QFAIL("no error");
        } catch (const Error& e) {
            QCOMPARE(QString::fromUtf8(e.what()),
                     QStringLiteral("Invalid data type for 'version'"));
        }
        // Storing replaces it with the text.
        storeVersion(QStringLiteral("2014.1"));
        QCOMPARE(readStoredVersion().value(), QStringLiteral("2014.1"));
    }

    void failedWriteIsReported() {
#ifdef Q_OS_WIN
        QSKIP("the registry holds the settings on Windows; a key cannot be made unwritable here");
#endif
        // A directory where the settings file belongs cannot be written.
        QVERIFY(QDir().mkpath(settingsFile()));
        try {
            storeVersion(QStringLiteral("2014.1"));
            QFAIL("no error");
        } catch (const Error& e) {
            QCOMPARE(QString::fromUtf8(e.what()),
                     QStringLiteral("Failed to set data for 'version'"));
        }
    }
};

// The preview's model over a sheet with a title and a table at C4:K9, as
// the read and save dialogs show it.
class SheetPreviewModelTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    SheetPreview study() {
        const QString path = dir_.filePath(QStringLiteral("study.csv"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
        file.write(
            "Study 2024;\n;\n;\n;;;a;b;c;d;e;f;g;h\n;;A;1;2;3;4;5;6;7;8\n"
            ";;B;2;3;4;5;6;7;8;1\n;;C;3;4;;6;7;8;1;2\n;;D;4;5;6;7;8;1;2;3\n"
            ";;E;5;6;7;8;1;2;3;4\n");
        file.close();
        auto files = std::make_shared<FilesBackend>();
        files->openFile(path.toStdString());
        SpreadsheetLink link(files);
        return SheetPreview::read(link, {}, true);
    }
    using Part = SheetPreviewModel::Part;
    static Part part(const SheetPreviewModel& model, const char* cell) {
        const CellRange at = parseRange(cell);
        return static_cast<Part>(
            model.indexOfCell(at.firstCol, at.firstRow).data(SheetPreviewModel::PartRole).toInt());
    }

  private slots:
    void cellsHeadersAndTheRangeRead() {
        SheetPreviewModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        model.setPreview(study());
        QCOMPARE(resets.count(), 1);
        QCOMPARE(model.rowCount(), kPreviewMinRows);
        QCOMPARE(model.columnCount(), 11 + kPreviewMarginCols);  // K and a margin
        QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("A"));
        QCOMPARE(model.headerData(10, Qt::Horizontal).toString(), QStringLiteral("K"));
        QCOMPARE(model.headerData(3, Qt::Vertical).toInt(), 4);
        QCOMPARE(model.indexOfCell(1, 1).data().toString(), QStringLiteral("Study 2024"));
        QCOMPARE(model.indexOfCell(4, 5).data().toString(), QStringLiteral("1"));
        QVERIFY(model.indexOfCell(4, 5).data(Qt::TextAlignmentRole).value<Qt::Alignment>() &
                Qt::AlignRight);
        QVERIFY(!(model.indexOfCell(3, 5).flags() & Qt::ItemIsEditable));
        QVERIFY(!model.indexOfCell(11 + kPreviewMarginCols + 1, 1).isValid());
        QCOMPARE(part(model, "D5"), Part::None);  // nothing chosen yet

        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        const CellRange table = *model.preview().dataTable();
        QCOMPARE(rangeText(table), std::string("C4:K9"));
        model.showRead(table, false);
        QCOMPARE(changed.count(), 1);
        for (const auto& [cell, expected] : {std::pair{"C4", Part::Identifier},
                                             {"D4", Part::Identifier},
                                             {"C9", Part::Identifier},
                                             {"D5", Part::Data},
                                             {"F7", Part::EmptyData},
                                             {"K9", Part::Data},
                                             {"A1", Part::None},
                                             {"L9", Part::None}})
            QVERIFY2(part(model, cell) == expected, cell);
        using E = SheetPreviewModel::Edge;
        QCOMPARE(model.indexOfCell(3, 4).data(SheetPreviewModel::EdgesRole).toInt(),
                 E::Top | E::Left);
        QCOMPARE(model.indexOfCell(11, 9).data(SheetPreviewModel::EdgesRole).toInt(),
                 E::Bottom | E::Right);
        QCOMPARE(model.indexOfCell(5, 6).data(SheetPreviewModel::EdgesRole).toInt(), 0);
        model.showRead(table, true);  // a long table: a header row, no empty cells to fill
        QCOMPARE(part(model, "C9"), Part::Data);
        QCOMPARE(part(model, "F7"), Part::Data);

        // The save's rectangle at B3 over the table, an earlier report at the
        // same cell left out of the count.
        SaveCover cover;
        cover.block = parseRange("B3:H22");
        model.showSave(cover);
        QCOMPARE(part(model, "B3"), Part::Report);
        QCOMPARE(part(model, "D5"), Part::Overwritten);
        QCOMPARE(part(model, "I5"), Part::None);
        cover.earlierReport = parseRange("D4:E5");
        model.showSave(cover);
        QCOMPARE(part(model, "D5"), Part::EarlierReport);
        QCOMPARE(model.indexOfCell(2, 3).data(SheetPreviewModel::EdgesRole).toInt(),
                 E::Top | E::Left);
    }
};

// A window's place on a screen of 914 × 571 (1600 × 1000 at 175 %), with a
// frame of 4 around it and 24 for the title bar.
class WindowPlaceTest : public QObject {
    Q_OBJECT

  private slots:
    void fitsTheScreen_data() {
        QTest::addColumn<QRect>("window");
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QRect>("fitted");
        QTest::newRow("fits") << QRect(100, 50, 640, 480) << QSize(300, 200)
                              << QRect(100, 50, 640, 480);
        QTest::newRow("taller than the screen")
            << QRect(57, 0, 800, 600) << QSize(300, 200) << QRect(57, 24, 800, 543);
        QTest::newRow("over the bottom right")
            << QRect(500, 400, 640, 480) << QSize(300, 200) << QRect(270, 87, 640, 480);
        QTest::newRow("on a screen no longer there")
            << QRect(-2000, -900, 640, 480) << QSize(300, 200) << QRect(4, 24, 640, 480);
        // Never below the window's minimum: then its title bar stays in reach.
        QTest::newRow("minimum larger than the screen")
            << QRect(200, 100, 800, 600) << QSize(600, 700) << QRect(110, 24, 800, 700);
    }
    void fitsTheScreen() {
        QFETCH(QRect, window);
        QFETCH(QSize, minimum);
        QFETCH(QRect, fitted);
        QCOMPARE(fitOnScreen(window, QMargins(4, 24, 4, 4), QRect(0, 0, 914, 571), minimum),
                 fitted);
    }
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int failed = 0;
    GridModelTest gridModel;
    failed += QTest::qExec(&gridModel, argc, argv);
    TabTextTest tabText;
    failed += QTest::qExec(&tabText, argc, argv);
    VersionStoreTest versionStore;
    failed += QTest::qExec(&versionStore, argc, argv);
    SheetPreviewModelTest sheetPreview;
    failed += QTest::qExec(&sheetPreview, argc, argv);
    WindowPlaceTest windowPlace;
    failed += QTest::qExec(&windowPlace, argc, argv);
    return failed == 0 ? 0 : 1;
}

#include "app_core_test.moc"
