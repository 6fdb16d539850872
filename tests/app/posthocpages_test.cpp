// The comparison after the test in the window, offscreen: the details page
// and the chart page switch between the tests and a control, each page's
// choice showing on the other; the texts are those of the comparison; the
// choice outlasts a calculation; a save may follow it while the report
// block stays the report's.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "analysis/posthoc.h"
#include "app/chartpage.h"
#include "app/detailspage.h"
#include "app/linkcontroller.h"
#include "app/mainform.h"
#include "app/posthocchoice.h"
#include "app/readexcel.h"
#include "app/saveexcel.h"
#include "app/versionstore.h"
#include "link/files/zippackage.h"
#include "testbooks.h"

using namespace rankora;
using namespace rankora::testing;
using testing_modal::whenShown;

namespace {

// Four catalysts in six runs: significant at 0.05, Nickel highest.
const Cells kCatalysts{{"catalyst", "run 1", "run 2", "run 3", "run 4", "run 5", "run 6"},
                       {"Platinum", "74", "72", "79", "74", "72", "80"},
                       {"Palladium", "66", "70", "60", "64", "62", "70"},
                       {"Rhodium", "75", "67", "75", "74", "75", "68"},
                       {"Nickel", "75", "77", "73", "78", "78", "79"}};

}  // namespace

class PosthocPagesTest : public QObject {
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
    template <class T>
    static T* dialogChild(QWidget* dialog, const char* name) {
        T* found = dialog->findChild<T*>(QString::fromLatin1(name));
        if (found == nullptr) qFatal("no child %s", name);
        return found;
    }
    DetailsPage* details() const { return child<DetailsPage>("detailsPage"); }
    ChartPage* chart() const { return child<ChartPage>("chartPage"); }
    QString pair(int row, int col) const {
        return details()->pairModel()->index(row, col).data().toString();
    }
    QString text(const char* label) const { return child<QLabel>(label)->text(); }
    void open() {
        w_ = std::make_unique<Tmainform>(QLocale::c());
        w_->show();
        QVERIFY(QTest::qWaitForWindowActive(w_.get()));
    }
    void calculate(const Cells& table, const char* alpha) {
        QVERIFY(w_->runCommand([&] { w_->model().loadTable(table, std::nullopt); }));
        child<QLineEdit>("inputalpha")->setText(QString::fromLatin1(alpha));
        QTest::mouseClick(child<QPushButton>("calculate"), Qt::LeftButton);
        QVERIFY(w_->model().resultsCurrent());
    }
    // Chooses in a combo box as the user does: the item, then its signal.
    void choose(const char* box, const QString& item) {
        auto* combo = child<QComboBox>(box);
        const int at = combo->findText(item);
        QVERIFY2(at >= 0, qPrintable(item));
        combo->setCurrentIndex(at);
        emit combo->activated(at);
    }
    bool captionSays(const QString& words) const {
        const plot::Drawing* drawing = chart()->drawing();
        return drawing != nullptr && QString::fromStdString(drawing->description).contains(words);
    }
    // The comparison the page should show, made from the model directly.
    PosthocComparison expected(PosthocTest test, Adjustment a,
                               std::optional<std::int32_t> control = {}) const {
        return PosthocComparison(detailsInput(w_->model()), {test, a, control},
                                 std::make_shared<GroupValues>(groupValues(w_->model())));
    }

  private slots:
    void initTestCase() {
        QVERIFY(settingsDir_.isValid() && dir_.isValid());
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir_.path());
        storeVersion(QStringLiteral("2014.1"));
    }
    void cleanup() { w_.reset(); }

    // The list names each test as every output names it.
    void choiceNamesEachTestExactly() {
        open();
        auto* tests = child<QComboBox>("detailsPosthocTest");
        QCOMPARE(tests->count(), 6);
        for (int i = 0; i < tests->count(); ++i)
            QCOMPARE(tests->itemText(i).toStdString(),
                     std::string(describe(kPosthocTests[i]).name));
    }

    void detailsPageSwitchesBetweenTheTests() {
        open();
        calculate(kCatalysts, "0.05");
        PairModel* pairs = details()->pairModel();
        QCOMPARE(pairs->headerData(PairModel::T, Qt::Horizontal).toString(), QStringLiteral("t"));

        choose("detailsPosthocTest", QStringLiteral("Nemenyi"));
        const PosthocComparison nemenyi = expected(PosthocTest::Nemenyi, Adjustment::None);
        QCOMPARE(pairs->headerData(PairModel::T, Qt::Horizontal).toString(), QStringLiteral("q"));
        QCOMPARE(pair(2, PairModel::T),
                 detailsNumber(nemenyi.pair(0, 3).statistic, 3, '.'));  // Platinum, Nickel
        QCOMPARE(pair(2, PairModel::P), detailsP(nemenyi.p(0, 3), '.'));
        QVERIFY(!child<QComboBox>("adjustment")->isEnabled());  // family-wise already
        QVERIFY(text("decisions").contains(QStringLiteral("Nemenyi, family-wise")));
        QVERIFY(text("paragraph").contains(QStringLiteral("Pairwise comparisons (Nemenyi")));
        QVERIFY(text("posthocMethod").contains(QStringLiteral("studentized range")));
        // The chart page draws it and shows the same choice.
        QVERIFY(captionSays(QStringLiteral("Nemenyi")));
        QCOMPARE(child<QComboBox>("chartPosthocTest")->currentText(), QStringLiteral("Nemenyi"));

        // Dunn's comes with Bonferroni, as the programs that report it do.
        choose("detailsPosthocTest", QStringLiteral("Dunn-type z"));
        QCOMPARE(details()->adjustment(), Adjustment::Bonferroni);
        QVERIFY(child<QComboBox>("adjustment")->isEnabled());
        QVERIFY(captionSays(QStringLiteral("Bonferroni-adjusted")));

        // The Wilcoxon test reads the table's values.
        choose("detailsPosthocTest", QStringLiteral("Wilcoxon signed-rank"));
        const PosthocComparison wilcoxon = expected(PosthocTest::Wilcoxon, Adjustment::Holm);
        QCOMPARE(pairs->headerData(PairModel::T, Qt::Horizontal).toString(), QStringLiteral("V"));
        for (int row = 0; row < 6; ++row) {
            const RowPair rp = wilcoxon.comparisonAt(row);
            QCOMPARE(pair(row, PairModel::AdjustedP),
                     detailsP(wilcoxon.adjustedP(rp.first, rp.second), '.'));
        }
        QVERIFY(captionSays(QStringLiteral("Wilcoxon signed-rank")));
    }

    // The chart page's choice drives the details page: against a control,
    // only its comparisons, no letters, the control marked in the diagram.
    void chartPageChoosesAControl() {
        open();
        calculate(kCatalysts, "0.05");
        QTabWidget* pages = child<QTabWidget>("datapages");
        pages->setCurrentWidget(chart());
        choose("chartPosthocTest", QStringLiteral("Dunn-type z"));
        choose("chartPosthocControl", QStringLiteral("Palladium"));
        QCOMPARE(details()->test(), PosthocTest::Dunn);
        QCOMPARE(details()->control(), std::optional<std::int32_t>(1));
        QCOMPARE(details()->pairModel()->rowCount(), 3);
        QCOMPARE(pair(0, PairModel::FirstGroup), QStringLiteral("Palladium"));
        QCOMPARE(child<QTableView>("lettersView")->model()->index(0, 2).data().toString(),
                 QStringLiteral("-----"));
        QVERIFY(captionSays(QStringLiteral("control Palladium")));
        QCOMPARE(child<QComboBox>("detailsPosthocControl")->currentText(),
                 QStringLiteral("Palladium"));
        QVERIFY(
            text("paragraph").contains(QStringLiteral("Comparisons with the control Palladium")));

        // The choice outlasts a calculation: the test, and the control by its name.
        calculate(kCatalysts, "0.1");
        QCOMPARE(details()->test(), PosthocTest::Dunn);
        QCOMPARE(details()->control(), std::optional<std::int32_t>(1));
        QVERIFY(captionSays(QStringLiteral("control Palladium")));
        // Every pair again.
        choose("detailsPosthocControl", QStringLiteral("none (every pair)"));
        QCOMPARE(details()->pairModel()->rowCount(), 6);
        QVERIFY(!captionSays(QStringLiteral("control")));
    }

    // A save may have the details sheet, its paragraph and the diagram follow
    // the details page's comparison; the report block stays the report's.
    void saveFollowsTheChosenComparisonWhenAsked() {
        const std::string book = dir_.filePath(QStringLiteral("catalysts.xlsx")).toStdString();
        writeWorkbook(book, {{"runs", 1, 1, kCatalysts}});
        open();
        w_->links().openWorkbook(book);
        whenShown<Treadexcelform>([](Treadexcelform* dialog) {
            QTRY_VERIFY(dialog->listsFilled());
            dialogChild<QLineEdit>(dialog, "startcolin")->setText(QStringLiteral("A"));
            dialogChild<QLineEdit>(dialog, "stopcolin")->setText(QStringLiteral("G"));
            dialogChild<QLineEdit>(dialog, "startrowin")->setText(QStringLiteral("1"));
            dialogChild<QLineEdit>(dialog, "stoprowin")->setText(QStringLiteral("5"));
            QTest::mouseClick(dialogChild<QPushButton>(dialog, "OKbutton"), Qt::LeftButton);
        });
        QVERIFY(w_->runCommand([this] { w_->ReadExcel1Click(); }));
        child<QLineEdit>("inputalpha")->setText(QStringLiteral("0.05"));
        QTest::mouseClick(child<QPushButton>("calculate"), Qt::LeftButton);
        choose("detailsPosthocTest", QStringLiteral("Nemenyi"));
        whenShown<Tsaveexcelform>([](Tsaveexcelform* dialog) {
            QTRY_VERIFY(dialog->listsFilled());
            auto* follow = dialogChild<QCheckBox>(dialog, "followcheck");
            QVERIFY(!follow->isHidden() && !follow->isChecked());
            QVERIFY(follow->text().contains(QStringLiteral("Nemenyi, family-wise")));
            follow->click();
            dialogChild<QCheckBox>(dialog, "detailscheck")->click();
            dialogChild<QCheckBox>(dialog, "diagramcheck")->click();
            QTest::mouseClick(dialogChild<QPushButton>(dialog, "OKbut"), Qt::LeftButton);
        });
        QVERIFY(w_->runCommand([this] { w_->SavetoExcel1Click(); }, Tmainform::NoTable));
        QCOMPARE(readBack(book, "Sheet1", {1, 1, 1, 1}).ref(1, 1).text,
                 std::string("FRIEDMAN NONPARAMETRIC REPEATED-MEASURE ANOVA"));
        const DenseValueBlock d = readBack(book, "Sheet1 details", {1, 8, 1, 40});
        QCOMPARE(d.ref(8, 1).text + d.ref(8, 2).text, std::string("post hoc test:Nemenyi"));
        QVERIFY(QString::fromStdString(d.ref(15, 2).text)
                    .contains(QStringLiteral("Pairwise comparisons (Nemenyi")));
        int pairsAt = 0;
        for (int r = 1; r <= 40; ++r)
            if (d.ref(r, 7).text == "decision (Nemenyi, family-wise)") pairsAt = r;
        QVERIFY(pairsAt > 0);
        QCOMPARE(d.ref(pairsAt, 4).text, std::string("q"));
        QCOMPARE(d.ref(pairsAt, 8).text, std::string("mark in the report"));
        files::ZipReader zip = files::ZipReader::openFile(book, "catalysts.xlsx");
        const QString drawing =
            QString::fromStdString(zip.read(zip.find("xl/drawings/drawing1.xml")));
        QVERIFY2(drawing.contains(QStringLiteral("Nemenyi, \u03b1\u00a0=\u00a00.05, family-wise")),
                 qPrintable(drawing));

        // Conover unadjusted is the report's own comparison: nothing to follow.
        choose("detailsPosthocTest", QStringLiteral("Conover"));
        whenShown<Tsaveexcelform>([](Tsaveexcelform* dialog) {
            QTRY_VERIFY(dialog->listsFilled());
            QVERIFY(dialogChild<QCheckBox>(dialog, "followcheck")->isHidden());
            dialog->reject();
        });
        w_->runCommand([this] { w_->SavetoExcel1Click(); }, Tmainform::NoTable);
    }
};

QTEST_MAIN(PosthocPagesTest)
#include "posthocpages_test.moc"
