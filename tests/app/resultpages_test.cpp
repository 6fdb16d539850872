// The pages "details" and "chart" of the main window, offscreen: what they
// show for the 3 × 4 example, the out-of-date rule, the lazy table of pairs,
// and the pictures' export from the window.
#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <memory>
#include <regex>

#include "app/chartpage.h"
#include "app/detailspage.h"
#include "app/linkcontroller.h"
#include "app/mainform.h"
#include "app/readexcel.h"
#include "app/saveexcel.h"
#include "app/tableshapechoice.h"
#include "app/versionstore.h"
#include "link/calc/calcbackend.h"
#include "link/detailsblock.h"
#include "link/files/zippackage.h"
#include "link/spreadsheetlink.h"
#include "plot/modelinput.h"
#include "plot/qt/drawingpainter.h"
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

// The text of a cell read back; empty for a cell that holds no text.
std::string valueText(const CellValue& value) {
    return value.kind == CellValue::Kind::Text ? value.text : std::string();
}

}  // namespace

class ResultPagesTest : public QObject {
    Q_OBJECT

    QTemporaryDir settingsDir_;
    QTemporaryDir dir_;
    std::unique_ptr<Tmainform> w_;
    std::string book_;

    // The example three ways in data.xlsx: groups in rows ("wide"), groups in
    // columns ("turned"), and one value a line ("long", with a column that
    // is not read, and the lines out of order); "gaps" has blocks with empty
    // cells (C2 and C4) around the example's C1 and C3.
    void writeBook() {
        book_ = dir_.filePath(QStringLiteral("data.xlsx")).toStdString();
        Cells wide, turned{{"", "R1", "R2", "R3"}},
            longTable{{"note", "farm", "treatment", "yield"}};
        for (const auto& line : kExample) wide.push_back(line);
        for (std::size_t c = 1; c <= 4; ++c) {
            std::vector<std::string> line{kExample[0][c]};
            for (std::size_t r = 1; r <= 3; ++r) line.push_back(kExample[r][c]);
            turned.push_back(line);
        }
        for (std::size_t r = 3; r >= 1; --r)
            for (std::size_t c = 1; c <= 4; ++c)
                longTable.push_back({"x", kExample[0][c], kExample[r][0], kExample[r][c]});
        Cells gaps{{"", "C1", "C2", "C3", "C4", "C5"},
                   {"R1", "1", "", "2", "1", "1"},
                   {"R2", "2", "5", "1", "", "3"},
                   {"R3", "3", "6", "3", "4", "2"}};
        // C1, C3, C5 left: the example's C1, C2, C3 (ranks 1 2 3 / 2 1 3 / 1 3 2).
        gaps[1][5] = "1";
        gaps[2][5] = "3";
        gaps[3][5] = "2";
        writeWorkbook(book_, {{"wide", 1, 1, wide},
                              {"turned", 1, 1, turned},
                              {"long", 1, 1, longTable},
                              {"gaps", 1, 1, gaps}});
    }

    // Ctrl+R answered: sheet, range, then `shape` sets the dialog's choices.
    void read(const char* sheet, const char* c2, const char* r2,
              std::function<void(Treadexcelform*)> shape = {}) {
        whenShown<Treadexcelform>([=](Treadexcelform* dialog) {
            QTRY_VERIFY(dialog->listsFilled());
            choose(dialog->sheetbox(), QString::fromLatin1(sheet));
            dialogChild<QLineEdit>(dialog, "startcolin")->setText(QStringLiteral("A"));
            dialogChild<QLineEdit>(dialog, "stopcolin")->setText(QString::fromLatin1(c2));
            dialogChild<QLineEdit>(dialog, "startrowin")->setText(QStringLiteral("1"));
            dialogChild<QLineEdit>(dialog, "stoprowin")->setText(QString::fromLatin1(r2));
            if (shape) shape(dialog);
            QTest::mouseClick(dialogChild<QPushButton>(dialog, "OKbutton"), Qt::LeftButton);
        });
        QVERIFY(w_->runCommand([this] { w_->ReadExcel1Click(); }));
    }
    template <class T>
    static T* dialogChild(QWidget* dialog, const char* name) {
        T* found = dialog->findChild<T*>(QString::fromLatin1(name));
        if (found == nullptr) qFatal("no child %s", name);
        return found;
    }
    // The row of the letters' heading on a details sheet read from its A1,
    // below the paragraph's area.
    static std::int32_t lettersHeading(const DenseValueBlock& d) {
        std::int32_t h = 10;
        while (h < d.rows() && valueText(d.ref(h, 1)) != "group") ++h;
        return h;
    }
    // The results of the example as the output page shows them.
    QStringList exampleResults() const {
        return {text("t2value"),   text("dfnr1"),     text("dfnr2"),
                text("probfield"), text("chiSquare"), text("kendallW")};
    }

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

    void open(const QLocale& locale = QLocale::c()) {
        w_ = std::make_unique<Tmainform>(locale);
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
    // Whether a text of the chart's picture holds `words`.
    bool captionSays(const QString& words) const {
        const plot::Drawing* drawing = chart()->drawing();
        if (drawing == nullptr) return false;
        for (const plot::Shape& shape : drawing->shapes)
            if (const auto* t = std::get_if<plot::Text>(&shape))
                if (QString::fromStdString(t->text).contains(words)) return true;
        return false;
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
        QSettings(QString::fromLatin1(kSettingsOrganization),
                  QString::fromLatin1(kSettingsApplication))
            .remove(QStringLiteral("link"));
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
        QCOMPARE(text("unroundedP"), QStringLiteral("0.0837402"));
        // The F form's p unrounded, not an exact test: the label says so.
        QString label;
        for (QFormLayout* form : details()->findChildren<QFormLayout*>())
            if (auto* l = qobject_cast<QLabel*>(form->labelForField(child<QLabel>("unroundedP"))))
                label = l->text();
        QCOMPARE(label, QStringLiteral("p, F form (unrounded):"));

        // (R1, R2), (R1, R3), (R2, R3); only R1 and R3 lie more than the
        // critical difference apart.
        PairModel* pairs = details()->pairModel();
        QCOMPARE(pairs->rowCount(), 3);
        const QStringList row1{"R1",     "R3",        "-1.500", "2.777", "0.0321",
                               "0.0321", "different", "-1.000"};  // R1 below R3 in every block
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
        QVERIFY2(paragraph.contains(QStringLiteral("R3 (a), R2 (ab), R1 (b)")),
                 qPrintable(paragraph));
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
        QVERIFY(!chart()->isStale());
        QVERIFY(captionSays(QStringLiteral("Bonferroni-adjusted")));
        chooseAdjustment("none");
        QVERIFY(captionSays(QStringLiteral("unadjusted")));
        chooseAdjustment("Bonferroni");
        // The choice stays for the next calculation.
        calculate("0.1");
        QCOMPARE(details()->adjustment(), Adjustment::Bonferroni);
        QCOMPARE(pair(1, PairModel::AdjustedP), QStringLiteral("0.0963"));

        // Not significant at 0.05: no pair compared, every group "a".
        calculate("0.05");
        QCOMPARE(pair(1, PairModel::Decision), QStringLiteral("not compared"));
        QCOMPARE(letters->index(2, 2).data().toString(), QStringLiteral("a"));
    }

    // At the window's default size both tables of the page show every
    // column whole, without scrolling sideways, and several of their rows:
    // ten groups named as a study names them.
    void detailsAreReadableAtTheDefaultSize() {
        open();
        // Long names of groups give up their columns' width (elided, whole in
        // a tooltip) so that every column of the pairs stays in view.
        for (const std::string prefix : {"method ", "a treatment with a rather long name "}) {
            std::vector<std::vector<std::string>> block{{""}};
            for (int b = 1; b <= 11; ++b) block[0].push_back("gene " + std::to_string(b));
            for (int g = 0; g < 10; ++g) {
                std::vector<std::string> line{prefix + static_cast<char>('A' + g)};
                for (int b = 1; b <= 11; ++b)
                    line.push_back(std::to_string((g * 7 + b * 3) % 13 + g));
                block.push_back(std::move(line));
            }
            load(block);
            calculate("0.05");
            showPage("details");
            for (const char* name : {"lettersView", "pairView"}) {
                auto* view = child<QTableView>(name);
                int columns = 0;
                for (int c = 0; c < view->model()->columnCount(); ++c)
                    columns += view->columnWidth(c);
                QVERIFY2(columns <= view->viewport()->width(),
                         qPrintable(QStringLiteral("%1 (%2): %3 > %4")
                                        .arg(QLatin1String(name), QString::fromStdString(prefix))
                                        .arg(columns)
                                        .arg(view->viewport()->width())));
                const int rows =
                    view->viewport()->height() / view->verticalHeader()->defaultSectionSize();
                QVERIFY2(
                    rows >= 6,
                    qPrintable(QStringLiteral("%1: %2 rows").arg(QLatin1String(name)).arg(rows)));
            }
            const QModelIndex first = child<QTableView>("pairView")->model()->index(0, 0);
            QCOMPARE(first.data(Qt::ToolTipRole).toString(), QString::fromStdString(prefix + "A"));
        }
    }

    // With a decimal comma every number of the page has it.
    void detailsFollowTheDecimalSeparator() {
        open(QLocale(QLocale::German, QLocale::Germany));
        load(kExample);
        calculate("0,1");
        QCOMPARE(text("chiSquare"), QStringLiteral("4,500 (df 2)"));
        QCOMPARE(text("unroundedP"), QStringLiteral("0,0837402"));
        QCOMPARE(pair(1, PairModel::Difference), QStringLiteral("-1,500"));
        QCOMPARE(pair(0, PairModel::P), QStringLiteral("0,2143"));
        QVERIFY(text("paragraph").contains(QStringLiteral("W = 0,56")));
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
        QCOMPARE(note->text(),
                 QStringLiteral("Alpha has changed since this calculation: press calculate."));
        QCOMPARE(child<QLabel>("staleNote")->text(), note->text());  // the chart page's
        QCOMPARE(child<QLabel>("outputStaleNote")->text(), note->text());
        QVERIFY(!child<QLabel>("chiSquare")->isEnabled());
        QVERIFY(!child<QPushButton>("copyParagraph")->isEnabled());
        QVERIFY(details()->pairModel()->index(0, 0).data(Qt::ForegroundRole).isValid());
        QVERIFY(chart()->isStale());
        QCOMPARE(text("chiSquare"), QStringLiteral("4.500 (df 2)"));  // the old values stay

        // An edited cell does the same.
        calculate("0.2");
        showPage("details");  // a calculation brings the output page forward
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
        QAbstractItemModelTester tester(pairs,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester lettersTester(
            child<QTableView>("lettersView")->model(),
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

    // ---- the table's shape ---------------------------------------------------------

    // The same table with the groups in rows, in columns and as a long table
    // gives the same results; the input page names the choice, and the
    // settings keep the rows/columns choice for the next read.
    void readDialogTakesEveryShapeAlike() {
        writeBook();
        open();
        w_->links().openWorkbook(book_);
        QCOMPARE(text("groupsInUse"), QStringLiteral("groups compared: rows"));
        read("wide", "E", "4");
        calculate("0.1");
        const QStringList expected = exampleResults();

        read("turned", "D", "5", [](Treadexcelform* dialog) {
            QVERIFY(dialogChild<QRadioButton>(dialog, "groupsInRows")->isChecked());
            dialogChild<QRadioButton>(dialog, "groupsInColumns")->click();
        });
        QCOMPARE(w_->model().groupCount(), 3);
        QCOMPARE(w_->model().inputTable().cell(0, 3), std::string("R3"));
        QCOMPARE(text("groupsInUse"), QStringLiteral("groups compared: columns"));
        calculate("0.1");
        QCOMPARE(exampleResults(), expected);
        QCOMPARE(storedGroupsIn(), GroupsIn::Columns);

        read("long", "D", "13", [](Treadexcelform* dialog) {
            // The choice kept from the last read.
            QVERIFY(dialogChild<QRadioButton>(dialog, "groupsInColumns")->isChecked());
            dialogChild<QRadioButton>(dialog, "longTable")->click();
            auto* block = dialogChild<QComboBox>(dialog, "blockColumn");
            QCOMPARE(items(block), (QStringList{"note", "farm", "treatment", "yield"}));
            block->setCurrentIndex(1);
            dialogChild<QComboBox>(dialog, "groupColumn")->setCurrentIndex(2);
            dialogChild<QComboBox>(dialog, "valueColumn")->setCurrentIndex(3);
        });
        QCOMPARE(text("groupsInUse"), QStringLiteral("groups compared: rows (from a long table)"));
        // First-seen order: R3, R2, R1.
        QCOMPARE(w_->model().inputTable().cell(0, 1), std::string("R3"));
        calculate("0.1");
        QCOMPARE(exampleResults(), expected);
    }

    // Blocks with an empty cell dropped instead of substituted: the status
    // names them, and the rest is the example without them.
    void readDialogDropsIncompleteBlocks() {
        writeBook();
        open();
        w_->links().openWorkbook(book_);
        read("wide", "E", "4");
        calculate("0.1");
        const QString t2 = text("t2value");
        read("gaps", "F", "4", [](Treadexcelform* dialog) {
            auto* drop = dialogChild<QCheckBox>(dialog, "dropIncomplete");
            QVERIFY(!drop->isChecked());
            drop->click();
            QVERIFY(!dialogChild<QLineEdit>(dialog, "missvalin")->isEnabled());
        });
        QCOMPARE(w_->model().blockCount(), 3);
        QCOMPARE(w_->model().substitutedCount(), std::size_t{0});
        const QString status = w_->statusBar()->currentMessage();
        QVERIFY2(status.contains(QStringLiteral("2 incomplete blocks dropped: 'C2', 'C4'")),
                 qPrintable(status));
        calculate("0.1");
        QVERIFY(text("t2value") != t2);  // three blocks, not four
        QCOMPARE(w_->model().inputTable().cell(2, 0), std::string("C3"));
        QVERIFY(storedDropIncomplete());
    }

    // A read that finds empty data cells asks once, before the table
    // changes: Escape keeps the table, the drop leaves out their blocks,
    // Enter gives them the dialog's substitute; the output page and the
    // paragraph say what was done.
    void readAsksAboutEmptyCells() {
        writeBook();
        open();
        w_->links().openWorkbook(book_);
        read("wide", "E", "4");
        calculate("0.1");
        const QStringList expected = exampleResults();
        QVERIFY(!child<QLabel>("emptyCellsNote")->isVisibleTo(w_.get()));

        QString asked;
        QStringList answers;
        QString byDefault;
        bool busy = true;
        auto answer = [&](std::function<void(QMessageBox*)> act) {
            whenShown<QMessageBox>([&, act](QMessageBox* box) {
                QCOMPARE(box->objectName(), QStringLiteral("emptyCellsQuestion"));
                asked = box->text();
                answers.clear();
                // Each answer is read whole: its button as wide as its text asks.
                for (const QAbstractButton* b : box->buttons())
                    answers << (b->width() >= b->sizeHint().width() ? b->text()
                                                                    : b->text() + " (cut)");
                answers.sort();
                byDefault = box->defaultButton()->text();
                busy = QApplication::overrideCursor() != nullptr;
                act(box);
            });
        };
        answer([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
        read("gaps", "F", "4");
        QCOMPARE(asked, QStringLiteral("2 cells of the range are empty (in 2 blocks)."));
        QCOMPARE(answers,
                 (QStringList{"Cancel", "Drop those 2 blocks",
                              "Keep them empty and analyse the incomplete blocks",
                              "Replace them with -99 (they rank lowest in their blocks)"}));
        QCOMPARE(byDefault, answers.back());
        QVERIFY(!busy);  // no wait cursor over the question
        QCOMPARE(w_->statusBar()->currentMessage(),
                 QStringLiteral("Read cancelled: the table is as it was"));
        QCOMPARE(w_->model().blockCount(), 4);
        QVERIFY(w_->model().resultsCurrent());
        QCOMPARE(exampleResults(), expected);

        // The blocks with empty cells left out: C1, C3 and C5 remain.
        answer([](QMessageBox* box) {
            QTest::mouseClick(box->findChild<QPushButton*>(QStringLiteral("dropEmptyCellBlocks")),
                              Qt::LeftButton);
        });
        read("gaps", "F", "4");
        QCOMPARE(w_->model().blockCount(), 3);
        const TextTable& kept = w_->model().inputTable();
        QCOMPARE(kept.cell(1, 0) + kept.cell(2, 0) + kept.cell(3, 0), std::string("C1C3C5"));
        QVERIFY(w_->statusBar()->currentMessage().contains(
            QStringLiteral("2 incomplete blocks dropped: 'C2', 'C4'")));
        calculate("0.1");
        QCOMPARE(text("emptyCellsNote"),
                 QStringLiteral("2 blocks with empty cells were left out."));
        QVERIFY(details()->paragraph().endsWith(
            QStringLiteral(" 2 blocks with empty cells were left out.")));

        // Enter: the substitute typed in the dialog.
        answer([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); });
        read("gaps", "F", "4", [](Treadexcelform* dialog) {
            dialogChild<QLineEdit>(dialog, "missvalin")->setText(QStringLiteral("0"));
        });
        QVERIFY(answers.contains(
            QStringLiteral("Replace them with 0 (they rank lowest in their blocks)")));
        QCOMPARE(w_->model().blockCount(), 5);
        QCOMPARE(w_->model().inputTable().cell(2, 1), std::string("0"));
        calculate("0.1");
        showPage("output");
        QVERIFY(child<QLabel>("emptyCellsNote")->isVisible());
        QCOMPARE(text("emptyCellsNote"),
                 QStringLiteral("2 empty cells were replaced by 0 before ranking."));
        QVERIFY(details()->paragraph().endsWith(
            QStringLiteral(" 2 empty cells were replaced by 0 before ranking.")));
    }

    // The further details of the example: Friedman's test as the program
    // makes it, its permutation p over the 6^4 arrangements, W and its
    // interval, the descriptives; another test chosen, and Page's order.
    void furtherDetailsFollowTheChoices() {
        open();
        load(kExample);
        calculate("0.1");
        QVERIFY(text("testResult").startsWith(QStringLiteral("F(2, 6) = 3.857, p = 0.0837")));
        QVERIFY(text("exactP").contains(QStringLiteral("exact over 1296 arrangements")));
        QVERIFY(text("kendallWInterval").startsWith(QStringLiteral("0.563 (large)")));
        QVERIFY(text("kendallWInterval").contains(QStringLiteral("2000 resamples")));
        QAbstractItemModel* groups = child<QTableView>("descriptivesView")->model();
        QAbstractItemModelTester tester(groups,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(groups->rowCount(), 3);
        QCOMPARE(groups->index(2, 2).data().toString(), QStringLiteral("3"));  // R3's median
        QVERIFY(child<QPushButton>("computeMore")->isHidden());

        auto* box = child<QComboBox>("overallTest");
        auto choose = [box](RankTest test) {
            const int item = box->findData(static_cast<int>(test));
            box->setCurrentIndex(item);
            emit box->activated(item);
        };
        choose(RankTest::Quade);
        QVERIFY(text("testResult").contains(QStringLiteral("Quade's test (Quade, 1979)")));
        choose(RankTest::Page);
        auto* order = child<QListWidget>("pageOrder");
        QVERIFY(!order->isHidden());
        QVERIFY(text("testResult").startsWith(QStringLiteral("L = 54.0, p = 0.0255 (exact)")));
        // R3 dragged to the top: the order R3, R1, R2.
        order->model()->moveRow({}, 2, {}, 0);
        QVERIFY(text("testResult").contains(QStringLiteral("R3 < R1 < R2")));
        // The choice stays for the next calculation.
        calculate("0.05");
        QVERIFY(text("testResult").contains(QStringLiteral("R3 < R1 < R2")));
    }

    // Read with its empty cells kept: the Skillings–Mack test on the details
    // page, the output page's note, the paragraph naming the test, and a
    // save that writes the details where the report would go.
    void incompleteBlocksAreAnalysedAsTheyAre() {
        writeBook();
        open();
        w_->links().openWorkbook(book_);
        whenShown<QMessageBox>([](QMessageBox* box) {
            QTest::mouseClick(
                box->findChild<QPushButton*>(QStringLiteral("analyseIncompleteBlocks")),
                Qt::LeftButton);
        });
        read("gaps", "F", "4");
        QCOMPARE(w_->model().inputTable().cell(2, 1), std::string());
        calculate("0.05");
        QCOMPARE(child<QComboBox>("overallTest")->currentData().toInt(),
                 static_cast<int>(RankTest::SkillingsMack));
        QVERIFY(text("testResult").startsWith(QStringLiteral("\u03c7\u00b2(2) = ")));
        QVERIFY(text("testResult").contains(QStringLiteral("do not form a balanced")));
        QCOMPARE(text("dfnr2"), QStringLiteral("-----"));
        QVERIFY(text("emptyCellsNote")
                    .startsWith(QStringLiteral("2 empty cells were kept as they are and the "
                                               "incomplete blocks analysed by the "
                                               "Skillings\u2013Mack test.")));
        QVERIFY(details()->paragraph().startsWith(QStringLiteral("A Skillings\u2013Mack test")));
        QVERIFY(text("exactP").contains(QStringLiteral("needs complete blocks")));
        QCOMPARE(text("unroundedP"), QStringLiteral("-----"));
        QVERIFY(text("decisions").contains(QStringLiteral("compares no pairs")));
        QVERIFY(w_->statusBar()->currentMessage().startsWith(QStringLiteral("Calculated: SM ")));
        // No diagram, and the chart page says why rather than asking for a calculation.
        QVERIFY(!child<ChartPage>("chartPage")->hasPicture());
        QVERIFY(child<ChartPage>("chartPage")
                    ->emptyText()
                    .contains(QStringLiteral("Skillings\u2013Mack")));

        QString status;
        whenShown<Tsaveexcelform>([&status](Tsaveexcelform* dialog) {
            QTRY_VERIFY(dialog->listsFilled());
            // The details are what is written; no diagram goes beside them.
            QVERIFY(dialogChild<QCheckBox>(dialog, "detailscheck")->isChecked());
            QVERIFY(!dialogChild<QCheckBox>(dialog, "detailscheck")->isEnabled());
            QVERIFY(!dialogChild<QCheckBox>(dialog, "diagramcheck")->isEnabled());
            dialogChild<QLineEdit>(dialog, "colout")->setText(QStringLiteral("B"));
            dialogChild<QLineEdit>(dialog, "rowout")->setText(QStringLiteral("2"));
            // The preview draws the details' rectangle, where they go.
            status = dialogChild<QLabel>(dialog, "previewStatus")->text();
            QTest::mouseClick(dialogChild<QPushButton>(dialog, "OKbut"), Qt::LeftButton);
        });
        QVERIFY(w_->runCommand([this] { w_->SavetoExcel1Click(); }, Tmainform::NoTable));
        QCOMPARE(status, QStringLiteral("The details go on a new sheet of %1, at B2:S25.")
                             .arg(QFileInfo(QString::fromStdString(book_)).fileName()));
        QCOMPARE(sheetNames(book_),
                 (std::vector<std::string>{"wide", "turned", "long", "gaps", "Sheet1"}));
        const DenseValueBlock d = readBack(book_, "Sheet1", {2, 13, 2, 3});
        QCOMPARE(d.ref(1, 1).text, std::string(kDetailsTitle));
        QCOMPARE(d.ref(2, 11).text, std::string("overall test:"));
        QCOMPARE(d.ref(2, 12).text, std::string("Skillings\u2013Mack test"));
        QVERIFY(w_->statusBar()->currentMessage().startsWith(QStringLiteral("Details saved in")));
    }

    // A paste of a whole table asks for its shape once: groups in columns
    // turn it; dropping leaves out the blocks with empty cells.
    void pasteAsksTheShape() {
        open();
        QString clip = QStringLiteral("\tR1\tR2\tR3\n");
        for (std::size_t c = 1; c <= 4; ++c) {
            clip += QStringLiteral("C%1").arg(c);
            for (std::size_t r = 1; r <= 3; ++r)
                clip += u'\t' + QString::fromStdString(kExample[r][c]);
            clip += u'\n';
        }
        clip += QStringLiteral("C5\t1\t\t3\n");
        int asked = 0;
        whenShown<PasteShapeDialog>([&asked](PasteShapeDialog* dialog) {
            ++asked;
            dialogChild<QRadioButton>(dialog, "pasteGroupsInColumns")->click();
            dialogChild<QRadioButton>(dialog, "pasteDropIncomplete")->click();
            dialog->accept();
        });
        QVERIFY(w_->runCommand([&] { w_->pasteIntoInput(clip, 0, 0); }));
        QCOMPARE(asked, 1);
        QCOMPARE(w_->model().groupCount(), 3);
        QCOMPARE(w_->model().blockCount(), 4);
        QCOMPARE(text("groupsInUse"), QStringLiteral("groups compared: columns"));
        QVERIFY(w_->statusBar()->currentMessage().contains(QStringLiteral("'C5'")));
        calculate("0.1");
        QCOMPARE(text("chiSquare"), QStringLiteral("4.500 (df 2)"));

        // The empty cell kept: the Skillings–Mack test over the five blocks.
        whenShown<PasteShapeDialog>([](PasteShapeDialog* dialog) {
            dialogChild<QRadioButton>(dialog, "pasteGroupsInColumns")->click();
            dialogChild<QRadioButton>(dialog, "pasteAnalyseIncomplete")->click();
            dialog->accept();
        });
        QVERIFY(w_->runCommand([&] { w_->pasteIntoInput(clip, 0, 0); }));
        QCOMPARE(w_->model().blockCount(), 5);
        QVERIFY(w_->model().incompleteBlocks());
        calculate("0.1");
        QVERIFY(w_->model().results()->incomplete);

        // Cancelled: nothing changes.
        whenShown<PasteShapeDialog>([](PasteShapeDialog* dialog) { dialog->reject(); });
        QVERIFY(
            w_->runCommand([&] { w_->pasteIntoInput(QStringLiteral("\ta\nx\t1\ny\t2\n"), 0, 0); }));
        QCOMPARE(w_->model().groupCount(), 3);
        QVERIFY(w_->model().resultsCurrent());
    }

    // ---- the details in the saved workbook ------------------------------------------

    void saveWritesTheDetailsOnTheirOwnSheet() {
        writeBook();
        open();
        w_->links().openWorkbook(book_);
        read("wide", "E", "4");
        calculate("0.1");
        chooseAdjustment("Holm");
        auto save = [this](bool details, bool diagram = false) {
            whenShown<Tsaveexcelform>([details, diagram](Tsaveexcelform* dialog) {
                QTRY_VERIFY(dialog->listsFilled());
                auto* check = dialogChild<QCheckBox>(dialog, "detailscheck");
                QVERIFY(!check->isChecked());  // off by default
                if (details) check->click();
                auto* diagramCheck = dialogChild<QCheckBox>(dialog, "diagramcheck");
                QVERIFY(diagramCheck->isEnabled() && !diagramCheck->isChecked());
                if (diagram) diagramCheck->click();
                dialogChild<QLineEdit>(dialog, "colout")->setText(QStringLiteral("B"));
                dialogChild<QLineEdit>(dialog, "rowout")->setText(QStringLiteral("2"));
                QTest::mouseClick(dialogChild<QPushButton>(dialog, "OKbut"), Qt::LeftButton);
            });
            QVERIFY(w_->runCommand([this] { w_->SavetoExcel1Click(); }, Tmainform::NoTable));
        };
        save(false);
        QCOMPARE(sheetNames(book_),
                 (std::vector<std::string>{"wide", "turned", "long", "gaps", "Sheet1"}));
        save(true);
        save(true);
        QCOMPARE(sheetNames(book_),
                 (std::vector<std::string>{"wide", "turned", "long", "gaps", "Sheet1", "Sheet2",
                                           "Sheet2 details", "Sheet3", "Sheet3 details"}));
        // The report block as without the details.
        QCOMPARE(readBack(book_, "Sheet2", {2, 2, 2, 2}).ref(1, 1).text,
                 std::string("FRIEDMAN NONPARAMETRIC REPEATED-MEASURE ANOVA"));
        // The head rows with the paragraph's area from row 9, what was done
        // about empty cells, the letters under their heading (3 groups), a
        // blank row, the pairs under theirs (3 pairs).
        const DenseValueBlock d = readBack(book_, "Sheet2 details", {1, 7, 1, 40});
        QCOMPARE(d.ref(1, 1).text, std::string(kDetailsTitle));
        QCOMPARE(d.ref(2, 2).number, 4.5);
        QCOMPARE(d.ref(6, 1).text, std::string("p, F form (unrounded):"));
        QVERIFY(std::abs(d.ref(6, 2).number - 0.083740234375) < 1e-12);
        QCOMPARE(d.ref(8, 2).text, std::string("holm"));
        QVERIFY(QString::fromStdString(d.ref(9, 2).text).contains(QStringLiteral("Holm")));
        const std::int32_t h = lettersHeading(d);
        QCOMPARE(d.ref(h - 2, 1).text, std::string("empty cells:"));
        QCOMPARE(d.ref(h + 1, 1).text + d.ref(h + 1, 3).text, std::string("R3a"));
        QCOMPARE(d.ref(h + 3, 1).text + d.ref(h + 3, 3).text, std::string("R1b"));
        QCOMPARE(d.ref(h + 5, 3).text, std::string("difference of mean ranks"));
        QCOMPARE(d.ref(h + 7, 1).text + d.ref(h + 7, 2).text, std::string("R1R3"));
        QCOMPARE(d.ref(h + 7, 3).number, -1.5);
        QVERIFY(std::abs(d.ref(h + 7, 5).number - 0.0321044921875) < 1e-9);
        QVERIFY(std::abs(d.ref(h + 7, 6).number - 3 * 0.0321044921875) < 1e-9);
        QCOMPARE(d.ref(h + 7, 7).text, std::string("different"));
        QVERIFY(d.ref(h + 9, 1).isEmpty());

        // The diagram of the report's marks, whatever the adjustment chosen,
        // right of the report (B2:F17 for three groups): at G2.
        QVERIFY(files::ZipReader::openFile(book_, "data.xlsx").find("xl/media/image1.png") < 0);
        save(false, true);
        files::ZipReader zip = files::ZipReader::openFile(book_, "data.xlsx");
        const std::string png = zip.read(zip.find("xl/media/image1.png"));
        const QImage image = QImage::fromData(reinterpret_cast<const uchar*>(png.data()),
                                              static_cast<int>(png.size()), "PNG");
        QVERIFY(!image.isNull());
        const std::string drawing = zip.read(zip.find("xl/drawings/drawing1.xml"));
        QVERIFY(
            drawing.find("<xdr:col>6</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>1</xdr:row>") !=
            std::string::npos);
        // Shown at the drawing's size, the image 2.5 times as fine.
        std::smatch ext;
        QVERIFY(std::regex_search(drawing, ext, std::regex("<xdr:ext cx=\"([0-9]+)\"")));
        QCOMPARE(image.width(), static_cast<int>(std::lround(std::stod(ext[1]) / 9525 * 2.5)));
        QVERIFY(QString::fromStdString(drawing).contains(QStringLiteral("unadjusted")));
        QCOMPARE(
            w_->statusBar()->currentMessage(),
            QStringLiteral("Report saved in data.xlsx, sheet Sheet4 at B2, the diagram at G2"));
    }

    // Every part saved together tells one story. Under Holm the details
    // page finds Platinum and Palladium not different (adjusted p 0.0699),
    // while the report's comparison table marks them "*" (p 0.0140 < 0.05):
    // the diagram beside the report is drawn from the report's own marks and
    // says so, and the details sheet gives Holm's decisions under a heading
    // that names Holm, beside the report's marks. The chart page keeps
    // showing Holm's picture.
    void savedDiagramFollowsTheReportsMarks() {
        book_ = dir_.filePath(QStringLiteral("catalysts.xlsx")).toStdString();
        writeWorkbook(book_, {{"runs",
                               1,
                               1,
                               {{"catalyst", "run 1", "run 2", "run 3", "run 4", "run 5", "run 6"},
                                {"Platinum", "74", "72", "79", "74", "72", "80"},
                                {"Palladium", "66", "70", "60", "64", "62", "70"},
                                {"Rhodium", "75", "67", "75", "74", "75", "68"},
                                {"Nickel", "75", "77", "73", "78", "78", "79"}}}});
        open();
        w_->links().openWorkbook(book_);
        read("runs", "G", "5");
        calculate("0.05");
        QCOMPARE(w_->model().comparisonTable().markOfRows(0, 1), kMarkSignificant);
        chooseAdjustment("Holm");
        QVERIFY(!details()->details()->differs(0, 1));
        QVERIFY(captionSays(QStringLiteral("Holm-adjusted")));

        whenShown<Tsaveexcelform>([](Tsaveexcelform* dialog) {
            QTRY_VERIFY(dialog->listsFilled());
            dialogChild<QCheckBox>(dialog, "detailscheck")->click();
            dialogChild<QCheckBox>(dialog, "diagramcheck")->click();
            QTest::mouseClick(dialogChild<QPushButton>(dialog, "OKbut"), Qt::LeftButton);
        });
        QVERIFY(w_->runCommand([this] { w_->SavetoExcel1Click(); }, Tmainform::NoTable));

        // The picture is the diagram of the marks, its caption saying how
        // they were decided.
        files::ZipReader zip = files::ZipReader::openFile(book_, "catalysts.xlsx");
        const std::string png = zip.read(zip.find("xl/media/image1.png"));
        QVERIFY(png == plot::cdDiagramRaster(plot::drawingInputFrom(w_->model())).png);
        const QString drawing =
            QString::fromStdString(zip.read(zip.find("xl/drawings/drawing1.xml")));
        QVERIFY2(drawing.contains(QStringLiteral("Conover, \u03b1\u00a0=\u00a00.05, unadjusted")),
                 qPrintable(drawing));
        QVERIFY(!drawing.contains(QStringLiteral("Holm")));
        QVERIFY(captionSays(QStringLiteral("Holm-adjusted")));  // the chart page as it was

        // The details sheet: the pair (Platinum, Palladium) on the first line
        // of pairs, Holm's decision beside the report's mark.
        const DenseValueBlock d = readBack(book_, "Sheet1 details", {1, 8, 1, 40});
        const std::int32_t h = lettersHeading(d);
        QCOMPARE(d.ref(h, 3).text, std::string("letters (Holm-adjusted)"));
        QCOMPARE(d.ref(h + 6, 7).text, std::string("decision (Holm-adjusted)"));
        QCOMPARE(d.ref(h + 6, 8).text, std::string("mark in the report"));
        QCOMPARE(d.ref(h + 7, 1).text + d.ref(h + 7, 2).text, std::string("PlatinumPalladium"));
        QCOMPARE(d.ref(h + 7, 7).text, std::string("not different"));
        QCOMPARE(d.ref(h + 7, 8).text, std::string("*"));
    }

    // The same through a running office (scripts/office-test.sh BUILD --
    // BUILD/tests/app/resultpages_tests saveDetailsOverCalc).
    void saveDetailsOverCalc() {
        if (!calcLinkAvailable()) QSKIP("built without the Calc link");
        if (qEnvironmentVariableIsEmpty(kCalcConnectVariable))
            QSKIP("needs a listening office: scripts/office-test.sh BUILD");
        QSettings(QString::fromLatin1(kSettingsOrganization),
                  QString::fromLatin1(kSettingsApplication))
            .setValue(QStringLiteral("link/backend"), QStringLiteral("calc"));
        open();
        QCOMPARE(w_->links().link(), LinkKind::Calc);
        SpreadsheetLink com(w_->links().spreadsheetLink().sharedBackend());
        com.addBook();
        com.attachActive();
        const std::string sheet = com.currentWorksheet();
        DenseValueBlock table(4, 5);
        for (std::int32_t r = 1; r <= 4; ++r)
            for (std::int32_t c = 1; c <= 5; ++c)
                table.set(r, c,
                          cellOf(kExample[static_cast<std::size_t>(r - 1)]
                                         [static_cast<std::size_t>(c - 1)]));
        com.writeRange(1, 5, 1, 4, table);
        read(sheet.c_str(), "E", "4");
        calculate("0.1");
        whenShown<Tsaveexcelform>([](Tsaveexcelform* dialog) {
            QTRY_VERIFY(dialog->listsFilled());
            dialogChild<QCheckBox>(dialog, "detailscheck")->click();
            dialogChild<QLineEdit>(dialog, "colout")->setText(QStringLiteral("A"));
            dialogChild<QLineEdit>(dialog, "rowout")->setText(QStringLiteral("1"));
            QTest::mouseClick(dialogChild<QPushButton>(dialog, "OKbut"), Qt::LeftButton);
        });
        QVERIFY(w_->runCommand([this] { w_->SavetoExcel1Click(); }, Tmainform::NoTable));
        com.attachActive();  // the report's sheet is active again
        const std::string report = com.currentWorksheet();
        QVERIFY(report != sheet);
        QCOMPARE(valueText(com.readRange(1, 1, 1, 1).ref(1, 1)),
                 std::string("FRIEDMAN NONPARAMETRIC REPEATED-MEASURE ANOVA"));
        com.activateSheet(report + " details");
        com.attachActive();
        const DenseValueBlock d = com.readRange(1, 7, 1, 40);
        QCOMPARE(valueText(d.ref(1, 1)), std::string(kDetailsTitle));
        QCOMPARE(d.ref(2, 2).number, 4.5);
        const std::int32_t h = lettersHeading(d);
        QCOMPARE(valueText(d.ref(h + 1, 1)) + valueText(d.ref(h + 1, 3)), std::string("R3a"));
        QCOMPARE(
            valueText(d.ref(h + 7, 1)) + valueText(d.ref(h + 7, 2)) + valueText(d.ref(h + 7, 7)),
            std::string("R1R3different"));
    }

    void detailsSheetNames_data() {
        QTest::addColumn<QString>("report");
        QTest::addColumn<QStringList>("sheets");
        QTest::addColumn<QString>("name");
        QTest::newRow("free") << "Sheet2" << QStringList{"Sheet2"} << "Sheet2 details";
        QTest::newRow("taken, any case")
            << "R" << QStringList{"R", "r DETAILS", "R details 2"} << "R details 3";
        QTest::newRow("long name shortened") << "abcdefghijklmnopqrstuvwxyz12345" << QStringList{}
                                             << "abcdefghijklmnopqrstuvw details";
        QTest::newRow("not inside a character")
            << QString::fromUtf8("abcdefghijklmnopqrstuv\u00e9") << QStringList{}
            << "abcdefghijklmnopqrstuv details";
    }
    void detailsSheetNames() {
        QFETCH(QString, report);
        QFETCH(QStringList, sheets);
        QFETCH(QString, name);
        std::vector<std::string> existing;
        for (const QString& s : sheets) existing.push_back(s.toStdString());
        QCOMPARE(QString::fromStdString(detailsSheetName(report.toStdString(), existing)), name);
    }
};

QTEST_MAIN(ResultPagesTest)
#include "resultpages_test.moc"
