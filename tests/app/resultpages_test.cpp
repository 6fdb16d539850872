// The pages "details" and "chart" of the main window, offscreen: what they
// show for the 3 × 4 example, the out-of-date rule, the lazy table of pairs,
// and the pictures' export from the window.
#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QRadioButton>
#include <QStatusBar>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "app/chartpage.h"
#include "app/detailspage.h"
#include "app/mainform.h"
#include "app/versionstore.h"
#include "testbooks.h"

using namespace rankora;
using namespace rankora::testing;
using testing_modal::whenShown;

namespace {

// Rank sums 5, 8, 11 over 4 blocks without ties: T1 = 4.5, T2 = 27/7,
// F(2, 6) p = 0.0837402, Conover's t of R1 against R3 2.777 (p 0.0321, six
// times a third of it under Bonferroni's 3 pairs: 0.0963).
const std::vector<std::vector<std::string>> kExample{{"", "C1", "C2", "C3", "C4"},
                                                     {"R1", "1", "2", "1", "1"},
                                                     {"R2", "2", "1", "3", "2"},
                                                     {"R3", "3", "3", "2", "3"}};

}  // namespace

class ResultPagesTest : public QObject {
    Q_OBJECT

    QTemporaryDir settingsDir_;
    QTemporaryDir dir_;
    std::unique_ptr<Tmainform> w_;
    template <class T>
    T* child(const char* name) const {
        T* found = w_->findChild<T*>(QString::fromLatin1(name));
        if (found == nullptr) qFatal("no child %s", name);
        return found;
    }
    QString text(const char* label) const { return child<QLabel>(label)->text(); }
    DetailsPage* details() const { return child<DetailsPage>("detailsPage"); }
    ChartPage* chart() const { return child<ChartPage>("chartPage"); }
    QString pair(int row, int col) const {
        return details()->pairModel()->index(row, col).data().toString();
    }

    void open() {
        w_ = std::make_unique<Tmainform>(QLocale::c());
        w_->show();
        QVERIFY(QTest::qWaitForWindowActive(w_.get()));
        QTRY_COMPARE(w_->model().inputTable().cell(0, 0), std::string("no data"));
    }
    void load(const std::vector<std::vector<std::string>>& block) {
        QVERIFY(w_->runCommand([&] { w_->model().loadTable(block, std::nullopt); }));
    }
    void calculate(const char* alpha) {
        child<QLineEdit>("inputalpha")->setText(QString::fromLatin1(alpha));
        QTest::mouseClick(child<QPushButton>("calculate"), Qt::LeftButton);
        QVERIFY(w_->model().resultsCurrent());
    }
    void showPage(const char* name) {
        auto* pages = child<QTabWidget>("datapages");
        for (int i = 0; i < pages->count(); ++i)
            if (pages->tabText(i) == QLatin1String(name)) pages->setCurrentIndex(i);
        QTest::qWait(20);
    }
    void chooseAdjustment(const char* name) {
        auto* box = child<QComboBox>("adjustment");
        const int item = box->findText(QString::fromLatin1(name), Qt::MatchStartsWith);
        QVERIFY(item >= 0);
        box->setCurrentIndex(item);
        emit box->activated(item);
    }

  private slots:
    void initTestCase() {
        QVERIFY(settingsDir_.isValid() && dir_.isValid());
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir_.path());
    }
    void init() {
        storeVersion(QStringLiteral("2014.1"));
        QSettings(QString::fromLatin1(kSettingsOrganization),
                  QString::fromLatin1(kSettingsApplication))
            .remove(QStringLiteral("table"));
    }
    void cleanup() { w_.reset(); }

    void pagesFollowOutput() {
        open();
        auto* pages = child<QTabWidget>("datapages");
        QStringList tabs;
        for (int i = 0; i < pages->count(); ++i) tabs << pages->tabText(i);
        QCOMPARE(tabs, (QStringList{"input", "ranked", "output", "details", "chart"}));
        QCOMPARE(text("chiSquare"), QStringLiteral("-----"));
        QCOMPARE(details()->pairModel()->rowCount(), 0);
        QVERIFY(!chart()->hasPicture());
    }

    void detailsOfTheExample() {
        open();
        load(kExample);
        calculate("0.1");
        showPage("details");
        QCOMPARE(text("chiSquare"), QStringLiteral("4.500 (df 2)"));
        QCOMPARE(text("chiSquareP"), QStringLiteral("0.1054"));
        QCOMPARE(text("kendallW"), QStringLiteral("0.563"));
        QCOMPARE(text("exactP"), QStringLiteral("0.0837402"));

        // (R1, R2), (R1, R3), (R2, R3); only R1 and R3 lie more than the
        // critical difference apart.
        PairModel* pairs = details()->pairModel();
        QCOMPARE(pairs->rowCount(), 3);
        const QStringList row1{"R1", "R3", "-1.500", "2.777", "0.0321", "0.0321", "different"};
        for (int c = 0; c < PairModel::ColumnCount; ++c) QCOMPARE(pair(1, c), row1[c]);
        QCOMPARE(pair(0, PairModel::Decision), QStringLiteral("not different"));
        QCOMPARE(pair(0, PairModel::P), QStringLiteral("0.2143"));

        // Letters in mean-rank order, highest first.
        QAbstractItemModel* letters = child<QTableView>("lettersView")->model();
        QStringList shown;
        for (int r = 0; r < letters->rowCount(); ++r)
            shown << letters->index(r, 0).data().toString() + u' ' +
                         letters->index(r, 2).data().toString();
        QCOMPARE(shown, (QStringList{"R3 a", "R2 ab", "R1 b"}));

        const QString paragraph = text("paragraph");
        QVERIFY2(paragraph.contains(QStringLiteral("Kendall's W = 0.56")), qPrintable(paragraph));
        QVERIFY2(paragraph.contains(QStringLiteral("R3 (a), R2 (ab), R1 (b)")), qPrintable(paragraph));
        QApplication::clipboard()->clear();
        QTest::mouseClick(child<QPushButton>("copyParagraph"), Qt::LeftButton);
        QCOMPARE(QApplication::clipboard()->text(), paragraph);

        // Bonferroni over the three pairs: the adjusted p, the same decisions,
        // and the pictures say how they decided.
        chooseAdjustment("Bonferroni");
        QCOMPARE(pair(1, PairModel::AdjustedP), QStringLiteral("0.0963"));
        QCOMPARE(pair(0, PairModel::AdjustedP), QStringLiteral("0.6428"));
        QCOMPARE(pair(1, PairModel::Decision), QStringLiteral("different"));
        QVERIFY(text("paragraph").contains(QStringLiteral("Bonferroni")));
        QVERIFY(chart()->drawing() != nullptr);
        QVERIFY(!chart()->isStale());
        // The choice stays for the next calculation.
        calculate("0.1");
        QCOMPARE(details()->adjustment(), Adjustment::Bonferroni);
        QCOMPARE(pair(1, PairModel::AdjustedP), QStringLiteral("0.0963"));

        // Not significant at 0.05: no pair compared, every group "a".
        calculate("0.05");
        QCOMPARE(pair(1, PairModel::Decision), QStringLiteral("not compared"));
        QCOMPARE(letters->index(2, 2).data().toString(), QStringLiteral("a"));
    }

    // Any change after a calculation greys the details and the pictures
    // under the note, until the next calculation; a new table empties them.
    void pagesFollowTheOutOfDateRule() {
        open();
        load(kExample);
        calculate("0.1");
        showPage("details");
        auto* note = child<QLabel>("detailsStaleNote");
        QVERIFY(!note->isVisible());
        child<QLineEdit>("inputalpha")->setText(QStringLiteral("0.2"));
        QVERIFY(note->isVisible());
        QCOMPARE(note->text(), child<QLabel>("outputStaleNote")->text());
        QVERIFY(!child<QLabel>("chiSquare")->isEnabled());
        QVERIFY(!child<QPushButton>("copyParagraph")->isEnabled());
        QVERIFY(details()->pairModel()->index(0, 0).data(Qt::ForegroundRole).isValid());
        QVERIFY(chart()->isStale());
        QCOMPARE(text("chiSquare"), QStringLiteral("4.500 (df 2)"));  // the old values stay

        // An edited cell does the same.
        calculate("0.2");
        QVERIFY(!note->isVisible() && !chart()->isStale());
        QVERIFY(!details()->pairModel()->index(0, 0).data(Qt::ForegroundRole).isValid());
        w_->model().inputTable().setCell(2, 1, "7");
        w_->model().markInputChanged();
        w_->runCommand([] {}, Tmainform::NoTable);
        QVERIFY(note->isVisible() && chart()->isStale());

        load(kExample);  // a new table: no results
        QVERIFY(!note->isVisible());
        QCOMPARE(text("chiSquare"), QStringLiteral("-----"));
        QCOMPARE(details()->pairModel()->rowCount(), 0);
        QVERIFY(!chart()->hasPicture());
    }

    // 400 groups give 79,800 pairs; the view asks for the rows on screen only.
    void pairTableIsLazy() {
        open();
        std::vector<std::vector<std::string>> block{{""}};
        for (int c = 1; c <= 3; ++c) block[0].push_back("C" + std::to_string(c));
        for (int g = 1; g <= 400; ++g) {
            std::vector<std::string> line{"G" + std::to_string(g)};
            for (int c = 1; c <= 3; ++c) line.push_back(std::to_string((g * (c + 3)) % 101));
            block.push_back(std::move(line));
        }
        load(block);
        calculate("0.05");
        showPage("details");
        PairModel* pairs = details()->pairModel();
        QCOMPARE(pairs->rowCount(), 79800);
        auto* view = child<QTableView>("pairView");
        QTest::qWait(50);
        QVERIFY2(pairs->rowsAsked() > 0 && pairs->rowsAsked() < 200,
                 qPrintable(QString::number(pairs->rowsAsked())));
        view->scrollToBottom();
        QTest::qWait(50);
        QCOMPARE(pair(79799, PairModel::FirstGroup), QStringLiteral("G399"));
        QVERIFY(pairs->rowsAsked() < 400);
        QAbstractItemModelTester tester(pairs, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester lettersTester(child<QTableView>("lettersView")->model(),
                                               QAbstractItemModelTester::FailureReportingMode::QtTest);
        calculate("0.1");  // a reset under the testers
    }

    // The chart page shows the pictures of the calculation, switches between
    // them and exports the current one.
    void chartPageInTheWindow() {
        open();
        load(kExample);
        calculate("0.1");
        showPage("chart");
        QVERIFY(chart()->hasPicture() && !chart()->isStale());
        QTemporaryDir dir;
        const QString svg = dir.filePath(QStringLiteral("cd.svg"));
        chart()->exportSvg(svg);
        QFile file(svg);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        for (const char* name : {"R1", "R2", "R3"}) QVERIFY(content.contains(name));
        child<QAbstractButton>("meanRankPlotButton")->click();
        QCOMPARE(chart()->picture(), plot::Picture::MeanRankPlot);
        const QString png = dir.filePath(QStringLiteral("means.png"));
        chart()->exportPng(png, 800, 150);
        QCOMPARE(QImage(png).width(), 800);
        const QString pdf = dir.filePath(QStringLiteral("means.pdf"));
        chart()->exportPdf(pdf);
        QVERIFY(QFileInfo(pdf).size() > 0);

        child<QLineEdit>("inputalpha")->setText(QStringLiteral("0.2"));
        QVERIFY(chart()->isStale());
        QVERIFY(!child<QPushButton>("exportSvg")->isEnabled());
        QVERIFY_THROWS_EXCEPTION(std::exception, chart()->exportSvg(svg));
    }

};

QTEST_MAIN(ResultPagesTest)
#include "resultpages_test.moc"
