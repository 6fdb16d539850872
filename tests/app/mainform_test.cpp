// The main window driven as a user drives it: clicks, typing, the clipboard,
// menus and shortcuts, with modal windows answered from their event loops.
#include <QButtonGroup>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QSpontaneKeyEvent>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>
#include <memory>

#include "app/gridmodel.h"
#include "app/gridtableview.h"
#include "app/mainform.h"
#include "app/newtabledialog.h"
#include "app/newversion.h"
#include "app/readexcel.h"
#include "app/saveexcel.h"
#include "app/statusfeedback.h"
#include "app/tableshapechoice.h"
#include "modal.h"

using namespace rankora;
using testing_modal::answerErrorBox;
using testing_modal::whenShown;

namespace {

// The rows of the 3 × 4 example: ranks equal to the values.
const char* const kExample[3][4] = {
    {"1", "2", "1", "1"}, {"2", "1", "3", "2"}, {"3", "3", "2", "3"}};

QString exampleClipboard() {
    QString text = QStringLiteral("\tC1\tC2\tC3\tC4\r\n");
    for (int r = 0; r < 3; ++r) {
        text += QStringLiteral("R%1").arg(r + 1);
        for (int c = 0; c < 4; ++c) text += u'\t' + QString::fromLatin1(kExample[r][c]);
        text += QStringLiteral("\r\n");
    }
    return text;
}

}  // namespace

class MainformTest : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir settingsDir_;
    std::unique_ptr<Tmainform> w_;

    // ---- settings ---------------------------------------------------------------
    static void setStoredVersion(const QVariant& value) {
        QSettings settings(QStringLiteral("Velmor Research"), QStringLiteral("Rankora"));
        if (value.isValid())
            settings.setValue(QStringLiteral("version"), value);
        else
            settings.remove(QStringLiteral("version"));
    }
    static QVariant storedVersion() {
        QSettings settings(QStringLiteral("Velmor Research"), QStringLiteral("Rankora"));
        return settings.value(QStringLiteral("version"));
    }

    // ---- the window ----------------------------------------------------------------
    // Shows a new main window and waits for its first activation to finish.
    void open(const QLocale& locale = QLocale::c()) {
        w_ = std::make_unique<Tmainform>(locale);
        w_->show();
        QVERIFY(QTest::qWaitForWindowActive(w_.get()));
        QTRY_COMPARE(at("inputgrid", 0, 0), QStringLiteral("no data"));
    }

    template <class T>
    T* child(const char* name) const {
        T* found = w_->findChild<T*>(QString::fromLatin1(name));
        if (found == nullptr) qFatal("no child %s", name);
        return found;
    }
    GridTableView* grid(const char* name) const { return child<GridTableView>(name); }
    QString text(const char* label) const { return child<QLabel>(label)->text(); }

    // The text a table shows in cell [col, row].
    QString at(const char* table, int col, int row) const {
        const QAbstractItemModel* model = grid(table)->model();
        return model->index(row, col).data().toString();
    }
    QSize size(const char* table) const {
        const QAbstractItemModel* model = grid(table)->model();
        return {model->columnCount(), model->rowCount()};
    }

    // The offscreen platform has no window manager to give the focus back to
    // the main window when a modal window closes; do what it would do.
    void ensureActive() {
        if (w_->isActiveWindow()) return;
        w_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w_.get()));
    }

    void clickCell(const char* table, int col, int row) {
        ensureActive();
        GridTableView* view = grid(table);
        // A calculation brings the output page forward: back to the table's page.
        auto* pages = child<QTabWidget>("datapages");
        for (int i = 0; i < pages->count() && !view->isVisible(); ++i)
            if (pages->widget(i)->isAncestorOf(view)) showPage(i);
        const QRect rect = view->visualRect(view->model()->index(row, col));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    }
    // Clicks a cell and types into it, ending with Enter.
    void typeCell(int col, int row, const QString& value) {
        clickCell("inputgrid", col, row);
        for (QChar ch : value) QTest::keyClick(QApplication::focusWidget(), ch.toLatin1());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // The edit is committed from the event loop, once the editor has closed.
        QTRY_COMPARE(QApplication::focusWidget(), grid("inputgrid"));
    }
    void typeField(const char* name, const QString& value) {
        ensureActive();
        auto* field = child<QLineEdit>(name);
        QTest::mouseClick(field, Qt::LeftButton);
        QTest::keySequence(field, QKeySequence::SelectAll);
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, value);
    }
    void clickMenuBar(const char* actionName) {
        QMenuBar* bar = w_->menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, {},
                          bar->actionGeometry(child<QAction>(actionName)).center());
    }
    void chooseMenuItem(const char* menuName, const char* itemName) {
        auto* menu = child<QMenu>(menuName);
        QMenuBar* bar = w_->menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, {},
                          bar->actionGeometry(menu->menuAction()).center());
        QTRY_VERIFY(menu->isVisible());
        QTest::mouseClick(menu, Qt::LeftButton, {},
                          menu->actionGeometry(child<QAction>(itemName)).center());
    }
    void showPage(int index) {
        ensureActive();
        QTabBar* tabs = child<QTabWidget>("datapages")->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
        QCOMPARE(child<QTabWidget>("datapages")->currentIndex(), index);
    }
    void pasteAt(int col, int row, const QString& clip) {
        QApplication::clipboard()->setText(clip);
        // A whole table: its shape is asked, answered as it stands (groups in rows).
        if (col == 0 && row == 0 && clip.trimmed().contains(u'\n'))
            whenShown<PasteShapeDialog>([](PasteShapeDialog* dialog) { dialog->accept(); });
        clickCell("inputgrid", col, row);
        QTest::keySequence(grid("inputgrid"), QKeySequence::Paste);
    }
    void newTable(int rows, int cols) {
        whenShown<NewTableDialog>([rows, cols](NewTableDialog* dialog) {
            auto* rowsBox = dialog->findChild<QSpinBox*>(QStringLiteral("rowsBox"));
            auto* colsBox = dialog->findChild<QSpinBox*>(QStringLiteral("colsBox"));
            QCOMPARE(rowsBox->value(), 3);  // the defaults
            QCOMPARE(colsBox->value(), 4);
            rowsBox->setValue(rows);
            colsBox->setValue(cols);
            QTest::keyClick(dialog, Qt::Key_Return);
        });
        chooseMenuItem("File1", "NewTable1");
        // Ready for typing: the input page, its first data cell current.
        QCOMPARE(child<QTabWidget>("datapages")->currentIndex(), 0);
        QCOMPARE(grid("inputgrid")->currentIndex(), grid("inputgrid")->model()->index(1, 1));
    }

    // Every field of the output page and both tables of results.
    QStringList results() const {
        QStringList all{
            text("t2value"),
            text("dfnr1"),
            text("dfnr2"),
            text("probfield"),
            text("mulcomplabel"),
            text("critdifflabel"),
            child<QLineEdit>("inputalpha")->text(),
            !grid("multigrid")->isHidden() ? QStringLiteral("shown") : QStringLiteral("hidden")};
        for (const char* table : {"inputgrid", "rankgrid", "multigrid"}) {
            const QSize s = size(table);
            for (int r = 0; r < s.height(); ++r)
                for (int c = 0; c < s.width(); ++c) all << at(table, c, r);
        }
        return all;
    }

    // The texts of the three pages for the example at alpha 0.1.
    void checkExampleResults() {
        // input
        QCOMPARE(size("inputgrid"), QSize(5, 4));
        for (int r = 1; r <= 3; ++r)
            for (int c = 1; c <= 4; ++c)
                QCOMPARE(at("inputgrid", c, r), QString::fromLatin1(kExample[r - 1][c - 1]));
        // ranked: ranks equal to the values, rank sums and mean ranks
        QCOMPARE(size("rankgrid"), QSize(7, 4));
        QCOMPARE(at("rankgrid", 5, 0), QStringLiteral("rank sum"));
        QCOMPARE(at("rankgrid", 6, 0), QStringLiteral("mean rank"));
        const char* sums[] = {"5.0", "8.0", "11.0"};
        const char* means[] = {"1.25", "2.00", "2.75"};
        for (int r = 1; r <= 3; ++r) {
            QCOMPARE(at("rankgrid", 0, r), QStringLiteral("R%1").arg(r));
            for (int c = 1; c <= 4; ++c)
                QCOMPARE(at("rankgrid", c, r), QString::fromLatin1(kExample[r - 1][c - 1]));
            QCOMPARE(at("rankgrid", 5, r), QString::fromLatin1(sums[r - 1]));
            QCOMPARE(at("rankgrid", 6, r), QString::fromLatin1(means[r - 1]));
        }
        for (int c = 1; c <= 4; ++c) QCOMPARE(at("rankgrid", c, 0), QStringLiteral("C%1").arg(c));
        // output
        QCOMPARE(text("t2value"), QStringLiteral("3.857"));
        QCOMPARE(text("dfnr1"), QStringLiteral("2"));
        QCOMPARE(text("dfnr2"), QStringLiteral("6"));
        QCOMPARE(text("probfield"), QStringLiteral("0.0837"));
        QCOMPARE(text("mulcomplabel"), QStringLiteral("Multiple Comparison of Rows:"));
        QCOMPARE(text("critdifflabel"), QStringLiteral("1.0494"));
        QVERIFY(!grid("multigrid")->isHidden());
        QCOMPARE(size("multigrid"), QSize(5, 5));
        QCOMPARE(at("multigrid", 1, 1), QStringLiteral("mean_rank"));
        QCOMPARE(at("multigrid", 0, 0), QString());
        for (int r = 1; r <= 3; ++r) {
            QCOMPARE(at("multigrid", 0, r + 1), QStringLiteral("R%1").arg(r));
            QCOMPARE(at("multigrid", r + 1, 0), QStringLiteral("R%1").arg(r));
            QCOMPARE(at("multigrid", 1, r + 1), QString::fromLatin1(means[r - 1]));
            QCOMPARE(at("multigrid", r + 1, 1), QString::fromLatin1(means[r - 1]));
        }
        const char* marks[3][3] = {
            {"  -  ", " N S ", "  *  "}, {" N S ", "  -  ", " N S "}, {"  *  ", " N S ", "  -  "}};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                QCOMPARE(at("multigrid", i + 2, j + 2), QString::fromLatin1(marks[i][j]));
    }

    // Types the example into a new 3 × 4 table and calculates at alpha 0.1.
    void calculateTypedExample(const QString& alpha = QStringLiteral("0.1")) {
        newTable(3, 4);
        for (int r = 1; r <= 3; ++r)
            for (int c = 1; c <= 4; ++c)
                typeCell(c, r, QString::fromLatin1(kExample[r - 1][c - 1]));
        typeField("inputalpha", alpha);
        QTest::mouseClick(child<QPushButton>("calculate"), Qt::LeftButton);
    }

  private slots:
    void initTestCase() {
        QVERIFY(settingsDir_.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir_.path());
    }
    void init() {
        setStoredVersion(QStringLiteral("2014.1"));
        // Each case's window opens where a first run's does.
        QSettings(QStringLiteral("Velmor Research"), QStringLiteral("Rankora"))
            .remove(QStringLiteral("window"));
    }
    void cleanup() { w_.reset(); }

    // ---- start-up ---------------------------------------------------------------------

    void startUpState() {
        open();
        QCOMPARE(w_->windowTitle(),
                 QStringLiteral("Friedman Nonparametric Repeated Measures ANOVA:"));
        // 800 × 600 where the screen has room for it with its frame.
        const QRect room = w_->screen()->availableGeometry();
        const QSize frame = w_->frameGeometry().size() - w_->size();
        QCOMPARE(w_->size(), QSize(800, 600).boundedTo(room.size() - frame));
        QVERIFY(!w_->windowIcon().isNull());
        QCOMPARE(child<QLineEdit>("inputalpha")->text(), QStringLiteral("0.05"));
        QCOMPARE(child<QLineEdit>("missvals")->text(), QString());
        QCOMPARE(child<QTabWidget>("datapages")->currentIndex(), 0);
        QCOMPARE(w_->model().blockCount(), 0);
        QCOMPARE(w_->model().groupCount(), 0);
        QCOMPARE(size("inputgrid"), QSize(2, 2));
        QCOMPARE(text("t2value"), QStringLiteral("-------------"));
        QCOMPARE(text("dfnr1"), QStringLiteral("------"));
        QCOMPARE(text("dfnr2"), QStringLiteral("------"));
        QCOMPARE(text("probfield"), QStringLiteral("----------"));
        QCOMPARE(text("critdifflabel"), QStringLiteral("-------------"));
        QCOMPARE(text("mulcomplabel"), QStringLiteral("multiple comparison of groups:"));
        QVERIFY(child<QRadioButton>("keepInputOrder")->isChecked());
        QVERIFY(!grid("multigrid")->isHidden());

        auto* pages = child<QTabWidget>("datapages");
        QCOMPARE(pages->tabText(0), QStringLiteral("input"));
        QCOMPARE(pages->tabText(1), QStringLiteral("ranked"));
        QCOMPARE(pages->tabText(2), QStringLiteral("output"));
        const QFont tabFont = pages->tabBar()->font();
        QVERIFY(tabFont.bold() && tabFont.italic() && tabFont.underline());
        QCOMPARE(tabFont.pointSize(), 12);
        QVERIFY(child<QPushButton>("calculate")->font().bold());

        // The menu: items, shortcuts, and "Calculate" as an item of the bar itself.
        const QList<QAction*> bar = w_->menuBar()->actions();
        QCOMPARE(bar.size(), 4);
        QCOMPARE(bar[0]->text(), QStringLiteral("&File"));
        QCOMPARE(bar[1]->text(), QStringLiteral("&Edit"));
        QCOMPARE(bar[2]->text(), QStringLiteral("Calculate"));
        QVERIFY(bar[2]->menu() == nullptr);
        QCOMPARE(bar[2]->shortcut(), QKeySequence(QStringLiteral("F9")));
        QCOMPARE(bar[3]->text(), QStringLiteral("&Help"));
        const struct {
            const char* name;
            const char* text;
            const char* shortcut;
        } items[] = {{"ReadExcel1", "&Read data from Excel file", "Ctrl+R"},
                     {"SavetoExcel1", "&Save results to Excel", "Ctrl+S"},
                     {"Exit1", "&Exit", "Ctrl+E"},
                     {"Undo1", "&Undo", "Ctrl+Z"},
                     {"Redo1", "&Redo", "Ctrl+Shift+Z"},
                     {"Help2", "&Help", ""},
                     {"Disclaimer1", "&Disclaimer", ""},
                     {"About1", "&About", ""}};
        for (const auto& item : items) {
            QCOMPARE(child<QAction>(item.name)->text(), QString::fromUtf8(item.text));
            QCOMPARE(child<QAction>(item.name)->shortcut(),
                     QKeySequence(QString::fromLatin1(item.shortcut)));
        }
        QCOMPARE(child<QAction>("Exit1")->shortcuts().value(1),
                 QKeySequence(QStringLiteral("Ctrl+Q")));
        QCOMPARE(child<QAction>("Redo1")->shortcuts().value(1),
                 QKeySequence(QStringLiteral("Ctrl+Y")));
    }

    // The window opens as the last run left it: size, position and page.
    void windowPlaceAndPageAreKept() {
        open();
        w_->resize(640, 480);
        w_->move(40, 30);
        showPage(3);
        const QRect frame = w_->frameGeometry();
        w_->close();
        open();
        QCOMPARE(w_->frameGeometry(), frame);
        QCOMPARE(child<QTabWidget>("datapages")->currentIndex(), 3);
    }

    // The window fits the screen it opens on, its frame and status bar
    // inside: at a first run (under a large scaling, app.mainform.scaled) and
    // after a run that left it larger than this screen and partly beyond it.
    void windowFitsTheScreen() {
        for (const bool leftLarge : {false, true}) {
            if (leftLarge) {
                w_->resize(2400, 1600);
                w_->move(300, 200);
                w_->close();
            }
            open();
            const QRect room = w_->screen()->availableGeometry();
            QVERIFY2(room.contains(w_->frameGeometry()), leftLarge ? "left large" : "first run");
            const QStatusBar* bar = w_->statusBar();
            QVERIFY(bar->isVisible());
            QVERIFY(room.contains(QRect(bar->mapToGlobal(QPoint(0, 0)), bar->size())));
        }
    }

    void alphaFollowsTheDecimalSeparator_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("alpha");
        QTest::newRow("point") << QLocale(QLocale::English, QLocale::UnitedStates) << "0.05";
        QTest::newRow("comma") << QLocale(QLocale::German, QLocale::Germany) << "0,05";
    }
    void alphaFollowsTheDecimalSeparator() {
        QFETCH(QLocale, locale);
        QFETCH(QString, alpha);
        open(locale);
        QCOMPARE(child<QLineEdit>("inputalpha")->text(), alpha);
        // Read back with the same separator, and results written with it.
        const QString sep = alpha.mid(1, 1);
        calculateTypedExample(QStringLiteral("0") + sep + QStringLiteral("1"));
        QCOMPARE(text("probfield"), QStringLiteral("0") + sep + QStringLiteral("0837"));
        QCOMPARE(text("critdifflabel"), QStringLiteral("1") + sep + QStringLiteral("0494"));
        QCOMPARE(at("rankgrid", 6, 1), QStringLiteral("1") + sep + QStringLiteral("25"));
    }

    // Run by CTest with a comma locale (see CMakeLists.txt).
    void alphaFollowsSystemLocale() {
        const QString expected = qEnvironmentVariable("RANKORA_EXPECT_ALPHA");
        if (expected.isEmpty()) QSKIP("run with RANKORA_EXPECT_ALPHA and a matching LC_ALL");
        w_ = std::make_unique<Tmainform>();
        QCOMPARE(child<QLineEdit>("inputalpha")->text(), expected);
    }

    // ---- calculate ----------------------------------------------------------------------

    void calculateFromTypedTable() {
        open();
        calculateTypedExample();
        checkExampleResults();
        // The output page comes forward, and the status bar gives the outcome.
        QCOMPARE(child<QTabWidget>("datapages")->currentIndex(), 2);
        QCOMPARE(w_->statusBar()->currentMessage(),
                 QStringLiteral("Calculated: T2 3.857, p 0.0837"));

        // At 0.05 the same table makes no comparison: the comparison table is
        // hidden and the critical difference, which belongs to it, shows dashes.
        typeField("inputalpha", QStringLiteral("0.05"));
        QTest::mouseClick(child<QPushButton>("calculate"), Qt::LeftButton);
        QCOMPARE(text("probfield"), QStringLiteral("0.0837"));
        QCOMPARE(text("mulcomplabel"), QStringLiteral("No Multiple Comparison of Rows"));
        QVERIFY(!!grid("multigrid")->isHidden());
        QCOMPARE(text("critdifflabel"), QStringLiteral("-------------"));
    }

    // The status line's bound for a p the field shows as zero is in the
    // fields' notation too.
    void theCalculatedLineKeepsTheNotation() {
        QCOMPARE(calculatedMessage(QStringLiteral("  31.200"), QStringLiteral("0.0000"), 2e-6),
                 QStringLiteral("Calculated: T2 31.200, p 0.0000 (< 0.0001)"));
        QCOMPARE(calculatedMessage(QStringLiteral("  31,200"), QStringLiteral("0,0000"), 2e-6,
                                   false, ','),
                 QStringLiteral("Calculated: T2 31,200, p 0,0000 (< 0,0001)"));
        QCOMPARE(calculatedMessage(QStringLiteral("  31,200"), QStringLiteral("0,0001"), 6e-5,
                                   false, ','),
                 QStringLiteral("Calculated: T2 31,200, p 0,0001"));
    }

    // Results that no longer belong to the table or alpha on screen say so on
    // the ranked and output pages and are greyed, until the next calculation.
    void resultsOutOfDateAreMarkedUntilTheNextCalculation() {
        open();
        calculateTypedExample();
        auto stale = [this] {
            const bool rankNote = !child<QLabel>("rankStaleNote")->isHidden();
            const bool outputNote = !child<QLabel>("outputStaleNote")->isHidden();
            const QModelIndex mark = grid("multigrid")->model()->index(2, 4);
            const QModelIndex rank = grid("rankgrid")->model()->index(1, 1);
            const bool greyed = mark.data(GridModel::StaleRole).toBool() &&
                                rank.data(GridModel::StaleRole).toBool() &&
                                !child<QLabel>("probfield")->isEnabled();
            if (rankNote != outputNote || rankNote != greyed)
                qFatal("the marks of staleness disagree");
            return rankNote;
        };
        QVERIFY(!stale());
        QCOMPARE(child<QLabel>("outputStaleNote")->text(),
                 QStringLiteral("The table has changed since this calculation: press calculate."));
        const QStringList shown = results();

        typeCell(2, 2, QStringLiteral("5"));  // an edit
        QVERIFY(stale());
        QTest::mouseClick(child<QPushButton>("calculate"), Qt::LeftButton);
        QVERIFY(!stale());
        typeCell(2, 2, QStringLiteral("5"));  // the same text again: no change
        QVERIFY(!stale());

        typeField("inputalpha", QStringLiteral("0.2"));  // another alpha
        QVERIFY(stale());
        // The line says what changed.
        QCOMPARE(child<QLabel>("outputStaleNote")->text(),
                 QStringLiteral("Alpha has changed since this calculation: press calculate."));
        QCOMPARE(child<QLabel>("rankStaleNote")->text(), child<QLabel>("outputStaleNote")->text());
        typeCell(2, 2, QStringLiteral("6"));
        QCOMPARE(child<QLabel>("outputStaleNote")->text(),
                 QStringLiteral(
                     "The table and alpha have changed since this calculation: press calculate."));
        typeField("inputalpha", QStringLiteral("0.1"));
        QCOMPARE(child<QLabel>("outputStaleNote")->text(),
                 QStringLiteral("The table has changed since this calculation: press calculate."));
        typeCell(2, 2, QStringLiteral("5"));  // back as calculated
        QVERIFY(stale());                     // an edit is an edit, even back to the same text
        QTest::mouseClick(child<QPushButton>("calculate"), Qt::LeftButton);
        typeField("inputalpha", QStringLiteral("0.2"));
        typeField("inputalpha", QStringLiteral("0.1"));
        QVERIFY(!stale());

        pasteAt(3, 3, QStringLiteral("9"));  // a paste into the data
        QVERIFY(stale());
        QTest::mouseClick(child<QPushButton>("calculate"), Qt::LeftButton);

        typeCell(1, 1, QStringLiteral("x"));  // a failed calculation
        QString box;
        answerErrorBox(&box);
        QTest::mouseClick(child<QPushButton>("calculate"), Qt::LeftButton);
        QVERIFY(stale());
        QVERIFY(text("probfield") != QStringLiteral("-----"));  // the old results, greyed

        pasteAt(0, 0, exampleClipboard());  // a new table: no results at all
        QVERIFY(!stale());
        QCOMPARE(text("probfield"), QStringLiteral("-----"));
        Q_UNUSED(shown);
    }

    // The empty table of the start and a table of one group are refused with
    // the reason, and nothing changes (today's fields: dashes, not df1 -1).
    void fewerThanTwoGroupsAreRefused() {
        open();
        for (int step = 0; step < 2; ++step) {
            if (step == 1) {
                newTable(1, 3);
                for (int c = 1; c <= 3; ++c) typeCell(c, 1, QString::number(c));
            }
            const QStringList before = results();
            QString shown;
            answerErrorBox(&shown);
            QTest::mouseClick(child<QPushButton>("calculate"), Qt::LeftButton);
            QCOMPARE(shown, QStringLiteral("A rank test needs at least two groups and one block."));
            QCOMPARE(results(), before);
            QCOMPARE(text("dfnr1"), step == 0 ? QStringLiteral("------") : QStringLiteral("-----"));
        }
    }

    // alpha 0, -0.1, 1.5 and a word are refused before anything changes; the
    // box names the field and the focus goes back to it with its text selected.
    void alphaIsCheckedBeforeAnythingChanges_data() {
        QTest::addColumn<QString>("alpha");
        QTest::addColumn<QString>("message");
        QTest::newRow("0") << "0"
                           << "alpha must lie between 0 and 1 (exclusive), not 0";
        QTest::newRow("-0.1") << "-0.1"
                              << "alpha must lie between 0 and 1 (exclusive), not -0.1";
        QTest::newRow("1.5") << "1.5"
                             << "alpha must lie between 0 and 1 (exclusive), not 1.5";
        QTest::newRow("abc") << "abc"
                             << "'abc' is not a valid floating point value";
    }
    void alphaIsCheckedBeforeAnythingChanges() {
        QFETCH(QString, alpha);
        QFETCH(QString, message);
        open();
        calculateTypedExample();
        showPage(1);
        typeField("inputalpha", alpha);
        QStringList before = results();
        QString shown;
        answerErrorBox(&shown);
        clickMenuBar("Calculate1");
        QCOMPARE(shown, message + QStringLiteral("\nfield 'alpha'"));
        QCOMPARE(results(), before);
        auto* field = child<QLineEdit>("inputalpha");
        ensureActive();
        QTRY_COMPARE(QApplication::focusWidget(), field);
        QCOMPARE(field->selectedText(), alpha);
        QCOMPARE(child<QTabWidget>("datapages")->currentIndex(), 1);  // the page stays
    }

    // Cells that got the substitute are set apart while they hold it, and the
    // status bar says what was replaced.
    void substitutedCellsAreSetApart() {
        open();
        typeField("missvals", QStringLiteral("-99"));
        pasteAt(0, 0, QStringLiteral("\tA\tB\tC\nx\t1\t\t3\ny\t \t2\t\nz\t4\t5\t6\n"));
        auto marked = [this](int col, int row) {
            return grid("inputgrid")->model()->index(row, col).data(GridModel::MarkedRole).toBool();
        };
        QVERIFY(marked(2, 1) && marked(1, 2) && marked(3, 2));
        QVERIFY(!marked(1, 1) && !marked(3, 3));
        QCOMPARE(w_->statusBar()->currentMessage(),
                 QStringLiteral("Read 3 groups \u00d7 3 blocks from the clipboard. 3 empty cells "
                                "replaced by -99; they rank lowest in their columns"));
        typeCell(2, 1, QStringLiteral("7"));
        QVERIFY(!marked(2, 1));
        QVERIFY(marked(1, 2));

        typeField("missvals", QStringLiteral("5"));
        pasteAt(0, 0, QStringLiteral("\tA\tB\nx\t1\t\ny\t7\t2\n"));
        QCOMPARE(w_->statusBar()->currentMessage(),
                 QStringLiteral("Read 2 groups \u00d7 2 blocks from the clipboard. 1 empty cell "
                                "replaced by 5; it is ranked as that number among the values"));
    }

    void calculateFromPastedTable() {
        open();
        pasteAt(0, 0, exampleClipboard());
        QCOMPARE(w_->model().blockCount(), 4);
        QCOMPARE(w_->model().groupCount(), 3);
        QCOMPARE(text("t2value"), QStringLiteral("-----"));  // as after a read
        typeField("inputalpha", QStringLiteral("0.1"));
        clickMenuBar("Calculate1");  // the menu-bar item runs at once
        checkExampleResults();
    }

    void pasteAtTopLeftSubstitutesMissingValues() {
        open();
        typeField("missvals", QStringLiteral("-99"));
        pasteAt(0, 0, QStringLiteral("\tA\tB\nx\t1\t\ny\t \t2\n"));
        QCOMPARE(at("inputgrid", 2, 1), QStringLiteral("-99"));
        QCOMPARE(at("inputgrid", 1, 2), QStringLiteral("-99"));
        QCOMPARE(at("inputgrid", 2, 2), QStringLiteral("2"));

        // Without a missing-values text empty cells stay empty.
        typeField("missvals", QString());
        pasteAt(0, 0, QStringLiteral("\tA\tB\nx\t1\t\n"));
        QCOMPARE(at("inputgrid", 2, 1), QString());
        QCOMPARE(child<QLineEdit>("missvals")->text(), QString());
    }

    void pasteAtDataCellGrowsTheTable() {
        open();
        newTable(3, 4);
        typeCell(1, 1, QStringLiteral("7"));
        // Two lines of three fields at [3, 2]: one more column and nothing more
        // in rows; then one more row too.
        pasteAt(3, 2, QStringLiteral("1\t2\t3\n4\t5\t6\n"));
        QCOMPARE(size("inputgrid"), QSize(6, 4));
        QCOMPARE(w_->model().blockCount(), 5);
        QCOMPARE(w_->model().groupCount(), 3);
        QCOMPARE(at("inputgrid", 5, 0), QStringLiteral("C5"));
        QCOMPARE(at("inputgrid", 3, 2), QStringLiteral("1"));
        QCOMPARE(at("inputgrid", 5, 3), QStringLiteral("6"));
        QCOMPARE(at("inputgrid", 1, 1), QStringLiteral("7"));  // untouched
        QCOMPARE(at("inputgrid", 4, 0), QStringLiteral("C4"));

        pasteAt(1, 3, QStringLiteral("8\n9\n"));
        QCOMPARE(size("inputgrid"), QSize(6, 5));
        QCOMPARE(w_->model().groupCount(), 4);
        QCOMPARE(at("inputgrid", 0, 4), QStringLiteral("R4"));
        QCOMPARE(at("inputgrid", 1, 4), QStringLiteral("9"));
    }

    void pasteIntoTheEmptyStartTable() {
        // Right after start-up the table has one data cell: pasting there makes
        // a table with identifiers and counts.
        open();
        pasteAt(1, 1, QStringLiteral("1\t2\n3\t4\n"));
        QCOMPARE(w_->model().blockCount(), 2);
        QCOMPARE(w_->model().groupCount(), 2);
        QCOMPARE(at("inputgrid", 1, 0), QStringLiteral("C1"));
        QCOMPARE(at("inputgrid", 0, 2), QStringLiteral("R2"));
        QCOMPARE(at("inputgrid", 2, 2), QStringLiteral("4"));
    }

    void pasteErrors_data() {
        QTest::addColumn<int>("col");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("clip");
        QTest::addColumn<QString>("message");
        QTest::newRow("at an identifier")
            << 2 << 0 << "1\t2"
            << "Paste at a data cell to fill data cells, or at the top-left cell to take a whole "
               "table with its identifiers.";
        QTest::newRow("nothing on the clipboard") << 1 << 1 << ""
                                                  << "The clipboard holds no text to paste.";
        QTest::newRow("a table of one line")
            << 0 << 0 << "\tC1\tC2"
            << "A table needs at least two rows and two columns: the first row holds the column "
               "identifiers and the first column the row identifiers";
    }
    void pasteErrors() {
        QFETCH(int, col);
        QFETCH(int, row);
        QFETCH(QString, clip);
        QFETCH(QString, message);
        open();
        newTable(3, 4);
        const QStringList before = results();
        QString shown;
        answerErrorBox(&shown);
        pasteAt(col, row, clip);
        QCOMPARE(shown, message);
        QCOMPARE(results(), before);
    }

    void copySelectedCells() {
        open();
        pasteAt(0, 0, exampleClipboard());
        typeField("inputalpha", QStringLiteral("0.1"));
        QTest::mouseClick(child<QPushButton>("calculate"), Qt::LeftButton);
        showPage(1);
        // Rows 0 and 1, columns 4 to 6 of the rank table, by Shift+click.
        clickCell("rankgrid", 4, 0);
        GridTableView* view = grid("rankgrid");
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                          view->visualRect(view->model()->index(1, 6)).center());
        QTest::keySequence(view, QKeySequence::Copy);
        QCOMPARE(QApplication::clipboard()->text(),
                 QStringLiteral("C4\trank sum\tmean rank\n1\t5.0\t1.25\n"));
    }

    // ---- readable tables -------------------------------------------------------------

    // Numbers to the right, identifiers and other texts to the left, in the
    // input table and in the results.
    void numbersRightIdentifiersLeft() {
        open();
        pasteAt(0, 0, exampleClipboard());
        typeCell(2, 2, QStringLiteral("-1,5e3"));
        typeCell(3, 2, QStringLiteral("n.a."));
        typeField("inputalpha", QStringLiteral("0.1"));
        auto alignment = [this](const char* table, int col, int row) {
            const QVariant a = grid(table)->model()->index(row, col).data(Qt::TextAlignmentRole);
            return Qt::Alignment(a.toInt()) & Qt::AlignHorizontal_Mask;
        };
        const struct {
            const char* table;
            int col, row;
            Qt::Alignment expected;
        } cases[] = {
            {"inputgrid", 1, 0, Qt::AlignLeft},  {"inputgrid", 0, 1, Qt::AlignLeft},
            {"inputgrid", 1, 1, Qt::AlignRight}, {"inputgrid", 2, 2, Qt::AlignRight},
            {"inputgrid", 3, 2, Qt::AlignLeft},
        };
        for (const auto& c : cases) QCOMPARE(alignment(c.table, c.col, c.row), c.expected);
        typeCell(3, 2, QStringLiteral("3"));
        typeCell(2, 2, QStringLiteral("1"));
        QTest::keyClick(w_.get(), Qt::Key_F9);
        QCOMPARE(alignment("rankgrid", 0, 1), Qt::AlignLeft);
        QCOMPARE(alignment("rankgrid", 5, 0), Qt::AlignLeft);   // "rank sum"
        QCOMPARE(alignment("rankgrid", 5, 1), Qt::AlignRight);  // 5.0
        QCOMPARE(alignment("multigrid", 0, 2), Qt::AlignLeft);
    }

    // Columns fit their texts when a table is filled, up to a maximum; a text
    // wider than that shows whole in the tooltip.
    void columnsFitTheirTexts() {
        open();
        const QString longNumber = QStringLiteral("39.1234567890123");
        const QString longName = QStringLiteral("treatment with a long name");
        const QString huge = QString(120, u'x');
        QString clip = QStringLiteral("\t%1\tC2\t%2\n").arg(longName, huge);
        for (int r = 1; r <= 300; ++r)
            clip += QStringLiteral("R%1\t%2\t1\t2\n").arg(r).arg(r == 150 ? longNumber : "1");
        pasteAt(0, 0, clip);
        GridTableView* view = grid("inputgrid");
        const QFontMetrics metrics(view->font());
        QVERIFY(view->columnWidth(1) > metrics.horizontalAdvance(longName));
        QVERIFY(view->columnWidth(1) > metrics.horizontalAdvance(longNumber));
        QVERIFY(view->columnWidth(1) <= GridTableView::kMaxColumnWidth);
        QCOMPARE(view->columnWidth(3), GridTableView::kMaxColumnWidth);
        QVERIFY(view->columnWidth(2) < 80);  // "C2", "1", "2": narrow

        // The tooltip of the cut text, none over a text that fits.
        auto tooltip = [view](int col, int row) {
            QToolTip::hideText();
            const QRect rect = view->visualRect(view->model()->index(row, col));
            QHelpEvent help(QEvent::ToolTip, rect.center(),
                            view->viewport()->mapToGlobal(rect.center()));
            QApplication::sendEvent(view->viewport(), &help);
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        view->scrollTo(view->model()->index(1, 3));
        QCOMPARE(tooltip(1, 1), QString());
        // The overlays draw the fixed row; the main view answers below them.
        view->setFocus();
        QCOMPARE(tooltip(3, 2), QString());  // "2" fits
        w_->model().inputTable().setCell(3, 2, huge.toStdString());
        QCOMPARE(tooltip(3, 2), huge);
    }

    // ---- editing the input table -----------------------------------------------------

    // Edits, pastes and clears are undone and redone step by step; each puts
    // the results out of date; a new table starts a new history.
    void undoAndRedoEditsPastesAndClears() {
        open();
        pasteAt(0, 0, exampleClipboard());
        typeField("inputalpha", QStringLiteral("0.1"));
        QTest::keyClick(w_.get(), Qt::Key_F9);
        QVERIFY(w_->model().resultsCurrent());
        showPage(0);
        const QStringList start = results();

        typeCell(1, 1, QStringLiteral("9"));
        QVERIFY(!w_->model().resultsCurrent());
        pasteAt(4, 3, QStringLiteral("7\t8\n"));  // one column more
        QCOMPARE(size("inputgrid"), QSize(6, 4));
        // Row 2, columns 1 to 3 selected: Delete; then a single cell: Backspace.
        clickCell("inputgrid", 1, 2);
        GridTableView* view = grid("inputgrid");
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                          view->visualRect(view->model()->index(2, 3)).center());
        QTest::keyClick(view, Qt::Key_Delete);
        for (int c = 1; c <= 3; ++c) QCOMPARE(at("inputgrid", c, 2), QString());
        QCOMPARE(at("inputgrid", 4, 2), QStringLiteral("2"));
        clickCell("inputgrid", 4, 1);
        QTest::keyClick(view, Qt::Key_Backspace);
        QCOMPARE(at("inputgrid", 4, 1), QString());

        struct State {
            QString c11, c12, c41, c43;
            int cols;
        };
        auto state = [this] {
            return State{at("inputgrid", 1, 1), at("inputgrid", 1, 2), at("inputgrid", 4, 1),
                         at("inputgrid", 4, 3), size("inputgrid").width()};
        };
        auto check = [&](const State& expected, const char* step) {
            const State s = state();
            QVERIFY2(s.c11 == expected.c11 && s.c12 == expected.c12 && s.c41 == expected.c41 &&
                         s.c43 == expected.c43 && s.cols == expected.cols,
                     step);
            QVERIFY2(!w_->model().resultsCurrent(), step);
        };
        const State states[] = {
            {"1", "2", "1", "3", 5},  // the calculated table
            {"9", "2", "1", "3", 5},  // edited
            {"9", "2", "1", "7", 6},  // pasted
            {"9", "", "1", "7", 6},   // cleared with Delete
            {"9", "", "", "7", 6},    // cleared with Backspace
        };
        check(states[4], "done");
        for (int i = 3; i >= 0; --i) {
            QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
            check(states[i], "undo");
        }
        // The paste of the whole table before them is a step too.
        QVERIFY(child<QAction>("Undo1")->isEnabled());
        QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        check(states[1], "redo Ctrl+Shift+Z");
        QTest::keyClick(view, Qt::Key_Y, Qt::ControlModifier);
        check(states[2], "redo Ctrl+Y");
        // Undone to the calculated table: the same texts, the results still
        // out of date until calculated again.
        QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClick(w_.get(), Qt::Key_F9);
        QCOMPARE(results(), start);

        // A new table starts a new history, after asking about the typed one.
        typeCell(1, 1, QStringLiteral("4"));
        QVERIFY(child<QAction>("Undo1")->isEnabled());
        whenShown<QMessageBox>([](QMessageBox* box) {
            QCOMPARE(box->objectName(), QStringLiteral("discardQuestion"));
            box->button(QMessageBox::Discard)->click();
        });
        newTable(2, 2);
        QVERIFY(!child<QAction>("Undo1")->isEnabled());
        QCOMPARE(at("inputgrid", 1, 1), QString());
    }

    // New table… asks before it discards a typed table, before its dialog is
    // filled in: Cancel keeps the table and shows no dialog; Discard goes on
    // to it.
    void newTableAsksBeforeDiscardingATypedTable() {
        open();
        newTable(3, 4);
        newTable(2, 2);  // nothing typed: no question
        typeCell(1, 1, QStringLiteral("5"));
        bool dialogMade = true;
        whenShown<QMessageBox>([&](QMessageBox* box) {
            dialogMade = !w_->findChildren<NewTableDialog*>().isEmpty();
            box->button(QMessageBox::Cancel)->click();
        });
        chooseMenuItem("File1", "NewTable1");
        QVERIFY(!dialogMade);
        QVERIFY(w_->findChildren<NewTableDialog*>().isEmpty());
        QCOMPARE(size("inputgrid"), QSize(3, 3));
        QCOMPARE(at("inputgrid", 1, 1), QStringLiteral("5"));
        whenShown<QMessageBox>(
            [](QMessageBox* box) { box->button(QMessageBox::Discard)->click(); });
        newTable(3, 4);
        QCOMPARE(size("inputgrid"), QSize(5, 4));
        QCOMPARE(at("inputgrid", 1, 1), QString());
        // Undone to the new table: nothing is lost, nothing asked.
        typeCell(1, 1, QStringLiteral("6"));
        ensureActive();
        QTest::keyClick(grid("inputgrid"), Qt::Key_Z, Qt::ControlModifier);
        newTable(2, 2);
        QCOMPARE(size("inputgrid"), QSize(3, 3));
    }

    // The identifiers of the input table are typed over, edited with F2 or a
    // double-click; the corner is not an identifier.
    void identifiersAreEditable() {
        open();
        newTable(3, 4);
        GridTableView* view = grid("inputgrid");
        auto finish = [view](const QString& typed) {
            QWidget* editor = QApplication::focusWidget();
            QVERIFY(qobject_cast<QLineEdit*>(editor) != nullptr);
            QVERIFY(editor->isVisible());
            // Seen: it lies over the fixed line, not under it.
            QVERIFY(editor->parentWidget()->parentWidget() != view);
            QTest::keyClicks(editor, typed);
            QTest::keyClick(editor, Qt::Key_Return);
        };
        // Type over a column identifier.
        ensureActive();
        view->selectionModel()->setCurrentIndex(view->model()->index(0, 2),
                                                QItemSelectionModel::ClearAndSelect);
        view->setFocus();
        QTest::keyClick(view, Qt::Key_P);
        finish(QStringLiteral("lot 2"));
        QTRY_COMPARE(at("inputgrid", 2, 0), QStringLiteral("plot 2"));
        QCOMPARE(QApplication::focusWidget(), view);
        // F2 on a row identifier: the text kept, typed onto.
        view->selectionModel()->setCurrentIndex(view->model()->index(3, 0),
                                                QItemSelectionModel::ClearAndSelect);
        QTest::keyClick(view, Qt::Key_F2);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
        finish(QStringLiteral(" high"));
        QTRY_COMPARE(at("inputgrid", 0, 3), QStringLiteral("R3 high"));
        // The column widens to show the typed identifier whole.
        QVERIFY(view->columnWidth(0) >
                view->fontMetrics().horizontalAdvance(QStringLiteral("R3 high")));
        // A double-click on the fixed row (the widest of the overlays).
        QTableView* top = nullptr;
        for (auto* part : view->findChildren<QTableView*>())
            if (part->isVisible() && (top == nullptr || part->width() > top->width())) top = part;
        QVERIFY(top != nullptr);
        const QPoint c4 = top->visualRect(view->model()->index(0, 4)).center();
        // As a real double-click comes: a click, then the double-click.
        QTest::mouseClick(top->viewport(), Qt::LeftButton, {}, c4);
        QTest::mouseDClick(top->viewport(), Qt::LeftButton, {}, c4);
        QTest::keySequence(QApplication::focusWidget(), QKeySequence::SelectAll);
        finish(QStringLiteral("last"));
        QTRY_COMPARE(at("inputgrid", 4, 0), QStringLiteral("last"));
        QVERIFY(!(view->model()->flags(view->model()->index(0, 0)) & Qt::ItemIsEditable));
        // Undone like any edit.
        QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(at("inputgrid", 4, 0), QStringLiteral("C4"));
        QCOMPARE(w_->model().cellPlace(2, 3).withPositions(),
                 std::string("row 'R3 high' (3), column 'plot 2' (2)"));
    }

    // ---- keyboard ----------------------------------------------------------------

    // Tab reaches every control and none that cannot be seen; it leaves the
    // read-only tables, moves between the cells of the input table, which
    // Ctrl+Tab leaves. Ctrl+PgDown and Ctrl+PgUp go through the pages.
    void tabChainAndPageKeys() {
        open();
        pasteAt(0, 0, exampleClipboard());
        typeField("inputalpha", QStringLiteral("0.1"));
        QTest::keyClick(w_.get(), Qt::Key_F9);
        auto* pages = child<QTabWidget>("datapages");
        QCOMPARE(pages->currentIndex(), 2);
        auto tabs = [](int n, Qt::KeyboardModifiers mod = Qt::NoModifier) {
            QStringList seen;
            for (int i = 0; i < n; ++i) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, mod);
                QWidget* f = QApplication::focusWidget();
                QString name = f->objectName();
                if (name.isEmpty()) name = QString::fromLatin1(f->metaObject()->className());
                if (!f->isVisible()) name += QStringLiteral("(hidden)");
                seen << name;
            }
            return seen;
        };
        // The output page: the fields, the tab bar, the order of the
        // comparison, its table, and around again.
        child<QLineEdit>("inputalpha")->setFocus();
        QCOMPARE(tabs(6), QStringList({"missvals", "calculate", "qt_tabwidget_tabbar",
                                       "keepInputOrder", "multigrid", "inputalpha"}));
        // The ranked page.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp, Qt::ControlModifier);
        QCOMPARE(pages->currentIndex(), 1);
        QCOMPARE(tabs(5), QStringList({"missvals", "calculate", "qt_tabwidget_tabbar", "rankgrid",
                                       "inputalpha"}));
        // The input page: Tab moves between cells; Ctrl+Tab leaves the table.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp, Qt::ControlModifier);
        QCOMPARE(pages->currentIndex(), 0);
        QCOMPARE(tabs(4),
                 QStringList({"missvals", "calculate", "qt_tabwidget_tabbar", "inputgrid"}));
        GridTableView* input = grid("inputgrid");
        const QModelIndex before = input->currentIndex();
        QCOMPARE(tabs(1), QStringList({"inputgrid"}));
        QVERIFY(input->currentIndex() != before);
        QCOMPARE(tabs(1, Qt::ControlModifier), QStringList({"inputalpha"}));
        input->setFocus();
        QTest::keyClick(input, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("qt_tabwidget_tabbar"));
        // The page keys from the table and around the ends.
        input->setFocus();
        QTest::keyClick(input, Qt::Key_PageDown, Qt::ControlModifier);
        QCOMPARE(pages->currentIndex(), 1);
        for (int page = 2; page <= pages->count(); ++page)  // every page, then around the end
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown, Qt::ControlModifier);
        QCOMPARE(pages->currentIndex(), 0);
    }

    // Values typed with Tab run along the data cells: past the end of a row
    // Tab goes on to the next row's first data cell (its identifier keeps its
    // name), and Shift+Tab comes back to the end of the row before. From the
    // last cell Tab goes around to the first data cell.
    void tabRunsAlongTheDataCells() {
        open();
        newTable(2, 3);
        GridTableView* view = grid("inputgrid");
        ensureActive();
        view->setFocus();
        for (const char* value : {"1", "2", "3", "4", "5", "6", "7"}) {
            QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(value));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_COMPARE(QApplication::focusWidget(), view);
        const char* const rows[3][4] = {
            {"", "C1", "C2", "C3"}, {"R1", "7", "2", "3"}, {"R2", "4", "5", "6"}};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                QCOMPARE(at("inputgrid", c, r), QString::fromLatin1(rows[r][c]));
        QCOMPARE(view->currentIndex(), view->model()->index(1, 2));
        // Back along the cells, over the start of a row.
        view->selectionModel()->setCurrentIndex(view->model()->index(2, 1),
                                                QItemSelectionModel::ClearAndSelect);
        QTest::keyClick(view, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(view->currentIndex(), view->model()->index(1, 3));
        // An identifier is still reached by the arrows, and Tab goes on from it.
        view->selectionModel()->setCurrentIndex(view->model()->index(2, 0),
                                                QItemSelectionModel::ClearAndSelect);
        QTest::keyClick(view, Qt::Key_Tab);
        QCOMPARE(view->currentIndex(), view->model()->index(2, 1));
    }

    // Ctrl+Q closes the window as Ctrl+E does.
    void ctrlQExits() {
        open();
        QTest::keyClick(w_.get(), Qt::Key_Q, Qt::ControlModifier);
        QTRY_VERIFY(!w_->isVisible());
    }

    void bigPasteIsRefusedWithoutChange() {
        open();
        newTable(3, 4);
        const QStringList before = results();
        QString shown;
        answerErrorBox(&shown);
        // One field far beyond what a table may hold.
        pasteAt(1, 1,
                QString(u'\t').repeated(NewTableDialog::kMaxCells / 1000) + QStringLiteral("\n") +
                    QString(u'\n').repeated(2000));
        QCOMPARE(shown,
                 QStringLiteral("The pasted text needs a table larger than the program can hold."));
        QCOMPARE(results(), before);
    }

    // ---- the wheel ---------------------------------------------------------------------

    // Turns the wheel once at a point of a table's viewport, delivered as the
    // platform delivers it: a spontaneous event to the window, which hands it
    // to the widget under the pointer.
    void wheelAt(GridTableView* view, QPoint point, int delta, Qt::KeyboardModifiers mods) {
        const QPoint inWindow = view->viewport()->mapTo(w_.get(), point);
        QWheelEvent event(QPointF(inWindow), QPointF(w_->mapToGlobal(inWindow)), QPoint(),
                          QPoint(0, delta), Qt::NoButton, mods, Qt::NoScrollPhase, false);
        QSpontaneKeyEvent::setSpontaneous(&event);
        QApplication::instance()->notify(w_->windowHandle(), &event);
    }

    // Turns the wheel once over the middle of a widget, as the platform
    // delivers it to the widget's window.
    static void wheelOver(QWidget* widget, int delta) {
        QWidget* window = widget->window();
        const QPoint inWindow = widget->mapTo(window, widget->rect().center());
        QWheelEvent event(QPointF(inWindow), QPointF(window->mapToGlobal(inWindow)), QPoint(),
                          QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QSpontaneKeyEvent::setSpontaneous(&event);
        QApplication::instance()->notify(window->windowHandle(), &event);
    }

    // The wheel over a combo box or spin box without the focus goes on to
    // the page (which scrolls) and leaves the choice as it was; with the
    // focus it changes the choice as ever. On a page and in a dialog.
    void wheelOverAnUnfocusedChoiceScrollsThePage() {
        open();
        calculateTypedExample();
        showPage(3);           // details
        w_->resize(800, 420);  // smaller than the page: it scrolls
        QTest::qWait(50);
        auto* adjustment = child<QComboBox>("adjustment");
        auto* bar = child<QScrollArea>("detailsScroll")->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        child<QLineEdit>("inputalpha")->setFocus();
        bar->setValue(0);
        wheelOver(adjustment, -120);
        QCOMPARE(adjustment->currentIndex(), 0);
        QVERIFY(!adjustment->hasFocus());
        QVERIFY(bar->value() > 0);
        QCOMPARE(text("decisions"),
                 QStringLiteral("1 of 3 pairs different at alpha = 0.1 (Conover, unadjusted; "
                                "critical difference 1.049 in mean ranks)."));
        // Chosen by the user: then the wheel is the user's too (the page
        // back at its top, where the box is in view).
        bar->setValue(0);
        adjustment->setFocus();
        wheelOver(adjustment, -120);
        QCOMPARE(adjustment->currentIndex(), 1);

        // A dialog: the spin box for the rows, the focus in the one for the columns.
        bool seen = false;
        whenShown<NewTableDialog>([&seen](NewTableDialog* dialog) {
            // Closed on every way out, so that a failed check cannot leave
            // the modal dialog waiting until the test times out.
            const std::unique_ptr<NewTableDialog, void (*)(NewTableDialog*)> closing(
                dialog, [](NewTableDialog* d) { d->reject(); });
            auto* rows = dialog->findChild<QSpinBox*>(QStringLiteral("rowsBox"));
            auto* cols = dialog->findChild<QSpinBox*>(QStringLiteral("colsBox"));
            // The focus goes to a widget of the active window only; on a busy
            // machine the dialog may not be active yet when it is first shown.
            dialog->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(dialog));
            cols->setFocus();
            QTRY_VERIFY(cols->hasFocus());
            wheelOver(rows, 120);
            QCOMPARE(rows->value(), 3);
            QVERIFY(cols->hasFocus());
            wheelOver(cols, 120);
            QCOMPARE(cols->value(), 5);
            seen = true;
        });
        // The typed table is asked about first.
        whenShown<QMessageBox>(
            [](QMessageBox* box) { box->button(QMessageBox::Discard)->click(); });
        chooseMenuItem("File1", "NewTable1");
        QVERIFY(seen);
    }

    void wheelOverEveryPartOfEveryTable() {
        open();
        // A table larger than the view, whose rows order alike in every column:
        // the ranks, and a comparison of all 300 rows, are as large.
        QString clip = QStringLiteral("id");
        for (int c = 1; c <= 60; ++c) clip += QStringLiteral("\tblock %1").arg(c);
        for (int r = 1; r <= 300; ++r) {
            clip += QStringLiteral("\ngroup %1").arg(r);
            for (int c = 1; c <= 60; ++c) clip += QStringLiteral("\t%1").arg(r * 10 + c % 3);
        }
        pasteAt(0, 0, clip);
        clickMenuBar("Calculate1");
        QCOMPARE(text("mulcomplabel"), QStringLiteral("Multiple Comparison of Rows:"));

        const struct {
            int page;
            const char* table;
        } tables[] = {{0, "inputgrid"}, {1, "rankgrid"}, {2, "multigrid"}};
        for (const auto& [page, table] : tables) {
            showPage(page);
            GridTableView* view = grid(table);
            const int fixedW = view->columnWidth(0) + (page == 2 ? view->columnWidth(1) : 0);
            const int fixedH = view->rowHeight(0) + (page == 2 ? view->rowHeight(1) : 0);
            const QRect vp = view->viewport()->rect();
            const QPoint parts[] = {{fixedW / 2, fixedH / 2},            // corner
                                    {vp.width() / 2, fixedH / 2},        // fixed row
                                    {fixedW / 2, vp.height() / 2},       // fixed column
                                    {vp.width() / 2, vp.height() / 2}};  // cells
            for (const bool atEnd : {false, true}) {
                for (QScrollBar* bar : {view->horizontalScrollBar(), view->verticalScrollBar()})
                    bar->setValue(atEnd ? bar->maximum() : bar->minimum());
                for (const QPoint& part : parts)
                    for (const int delta : {-120, 120})
                        for (const auto mods : {Qt::NoModifier, Qt::ShiftModifier})
                            wheelAt(view, part, delta, mods);
            }
            // The wheel down over the fixed column scrolls the cells.
            view->verticalScrollBar()->setValue(0);
            wheelAt(view, parts[2], -120, Qt::NoModifier);
            QVERIFY2(view->verticalScrollBar()->value() > 0, table);
        }
    }

    // ---- errors ----------------------------------------------------------------------

    void calculationErrorLeavesEverythingAndShowsTheCell_data() {
        QTest::addColumn<int>("col");  // the cell to spoil; 0: the alpha field
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("message");
        // The conversion message first, then where the cell or field is.
        QTest::newRow("a word") << 2 << 3 << "abc"
                                << "'abc' is not a valid floating point value\n"
                                   "row 'R3' (3), column 'C2' (2)";
        QTest::newRow("a comma where the point is the separator")
            << 4 << 1 << "1,5"
            << "'1,5' is not a valid floating point value\nrow 'R1' (1), column 'C4' (4)";
        QTest::newRow("alpha") << 0 << 0 << "0,1"
                               << "'0,1' is not a valid floating point value\nfield 'alpha'";
        // An empty entry: the cell emptied with Delete. Its message names it.
        QTest::newRow("a cell emptied") << 3 << 2 << ""
                                        << "Cell (row 'R2', column 'C3') is empty: type a value, "
                                           "or read the table again choosing how empty cells "
                                           "are handled";
    }
    void calculationErrorLeavesEverythingAndShowsTheCell() {
        QFETCH(int, col);
        QFETCH(int, row);
        QFETCH(QString, entry);
        QFETCH(QString, message);
        open();
        calculateTypedExample();
        if (col > 0 && entry.isEmpty()) {
            clickCell("inputgrid", col, row);
            QTest::keyClick(grid("inputgrid"), Qt::Key_Delete);
            showPage(2);
            clickCell("multigrid", 3, 3);
        } else if (col > 0) {
            typeCell(col, row, entry);
            showPage(2);
            clickCell("multigrid", 3, 3);  // somewhere else
        } else {
            showPage(2);
            typeField("inputalpha", entry);
        }
        const QStringList before = results();

        QString shown;
        answerErrorBox(&shown);
        QTest::mouseClick(child<QPushButton>("calculate"), Qt::LeftButton);
        QCOMPARE(shown, message);
        QStringList after = results();
        QCOMPARE(after, before);
        if (col > 0) {
            // Once the box is closed the input page shows the cell, selected.
            QCOMPARE(child<QTabWidget>("datapages")->currentIndex(), 0);
            GridTableView* view = grid("inputgrid");
            QCOMPARE(view->currentIndex(), view->model()->index(row, col));
            QVERIFY(view->selectionModel()->isSelected(view->currentIndex()));
            QVERIFY(view->viewport()->rect().intersects(view->visualRect(view->currentIndex())));
        } else {
            QCOMPARE(child<QTabWidget>("datapages")->currentIndex(), 2);
        }
    }

    void badCellInALargeTableIsScrolledTo() {
        open();
        newTable(400, 60);
        w_->runCommand([this] {
            TextTable& table = w_->model().inputTable();
            for (int r = 1; r <= 400; ++r)
                for (int c = 1; c <= 60; ++c) table.setCell(c, r, std::to_string((r * 7 + c) % 13));
            table.setCell(51, 377, "n/a");
        });
        QString shown;
        answerErrorBox(&shown);
        clickMenuBar("Calculate1");
        QCOMPARE(shown, QStringLiteral("'n/a' is not a valid floating point value\n"
                                       "row 'R377' (377), column 'C51' (51)"));
        GridTableView* view = grid("inputgrid");
        QCOMPARE(view->currentIndex(), view->model()->index(377, 51));
        const QRect cell = view->visualRect(view->currentIndex());
        QVERIFY(view->viewport()->rect().contains(cell.center()));
        // not under the fixed identifier row and column
        QVERIFY(cell.top() >= view->rowHeight(0));
        QVERIFY(cell.left() >= view->columnWidth(0));
    }

    void readWithoutAWorkbookShowsEmptyListsAndRefusesTheRead() {
        open();
        int books = -1;
        whenShown<Treadexcelform>([&](Treadexcelform* dialog) {
            books = dialog->booksbox()->count();
            for (const auto& [name, value] : {std::pair{"startcolin", "B"},
                                              {"stopcolin", "E"},
                                              {"startrowin", "2"},
                                              {"stoprowin", "8"}})
                dialog->findChild<QLineEdit*>(QString::fromLatin1(name))
                    ->setText(QString::fromLatin1(value));
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("OKbutton")),
                              Qt::LeftButton);
        });
        QString shown;
        answerErrorBox(&shown);
        ensureActive();
        QTest::keySequence(w_.get(), QKeySequence(QStringLiteral("Ctrl+R")));
        QCOMPARE(books, 0);
        QCOMPARE(
            shown,
            QStringLiteral("No sheet is named: open a workbook and choose the sheet to read from"));
        QCOMPARE(at("inputgrid", 0, 0), QStringLiteral("no data"));
    }

    // ---- ordering the comparison table ----------------------------------------------

    void sortRadioGroupBothWays() {
        open();
        // Mean ranks 2.75, 1.25 and 2.00 in rows A, B and C.
        pasteAt(0, 0,
                QStringLiteral("\t1\t2\t3\t4\nA\t3\t3\t2\t3\nB\t1\t2\t1\t1\nC\t2\t1\t3\t2\n"));
        typeField("inputalpha", QStringLiteral("0.1"));
        QTest::mouseClick(child<QPushButton>("calculate"), Qt::LeftButton);
        auto order = [this] {
            return QStringList{at("multigrid", 0, 2), at("multigrid", 0, 3), at("multigrid", 0, 4)};
        };
        auto columns = [this] {
            return QStringList{at("multigrid", 2, 0), at("multigrid", 3, 0), at("multigrid", 4, 0)};
        };
        QCOMPARE(order(), QStringList({"A", "B", "C"}));

        showPage(2);
        QTest::mouseClick(child<QRadioButton>("sortByMeanRank"), Qt::LeftButton);
        QCOMPARE(order(), QStringList({"B", "C", "A"}));
        QCOMPARE(columns(), order());
        QCOMPARE(at("multigrid", 1, 2), QStringLiteral("1.25"));
        QCOMPARE(at("multigrid", 1, 4), QStringLiteral("2.75"));
        // The marks moved with their rows: B against A is the significant pair.
        QCOMPARE(at("multigrid", 4, 2), QStringLiteral("  *  "));
        QCOMPARE(at("multigrid", 3, 2), QStringLiteral(" N S "));
        QCOMPARE(at("multigrid", 2, 2), QStringLiteral("  -  "));

        // Every calculation now ends ordered.
        QTest::mouseClick(child<QPushButton>("calculate"), Qt::LeftButton);
        QCOMPARE(order(), QStringList({"B", "C", "A"}));

        // Back to the input order: a full calculation, alpha read anew.
        typeField("inputalpha", QStringLiteral("0.05"));
        QTest::mouseClick(child<QRadioButton>("keepInputOrder"), Qt::LeftButton);
        QCOMPARE(text("mulcomplabel"), QStringLiteral("No Multiple Comparison of Rows"));
        typeField("inputalpha", QStringLiteral("0.1"));
        QTest::mouseClick(child<QRadioButton>("sortByMeanRank"), Qt::LeftButton);
        QTest::mouseClick(child<QRadioButton>("keepInputOrder"), Qt::LeftButton);
        QCOMPARE(text("mulcomplabel"), QStringLiteral("Multiple Comparison of Rows:"));
        QCOMPARE(order(), QStringList({"A", "B", "C"}));
    }

    // ---- closing and version tracking ---------------------------------------------------

    void everyCloseStoresTheVersion_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Exit item") << "menu";
        QTest::newRow("Ctrl+E") << "shortcut";
        QTest::newRow("Ctrl+E while typing alpha") << "shortcut in field";
        QTest::newRow("Ctrl+E while editing a cell") << "shortcut in cell";
        QTest::newRow("close box") << "close";
    }
    void everyCloseStoresTheVersion() {
        QFETCH(QString, how);
        open();
        setStoredVersion(QStringLiteral("2013.2"));
        if (how == QStringLiteral("menu")) {
            chooseMenuItem("File1", "Exit1");
        } else if (how == QStringLiteral("shortcut")) {
            QTest::keySequence(w_.get(), QKeySequence(QStringLiteral("Ctrl+E")));
        } else if (how == QStringLiteral("shortcut in field")) {
            typeField("inputalpha", QStringLiteral("0.1"));
            QTest::keySequence(child<QLineEdit>("inputalpha"),
                               QKeySequence(QStringLiteral("Ctrl+E")));
        } else if (how == QStringLiteral("shortcut in cell")) {
            clickCell("inputgrid", 1, 1);
            QTest::keyClick(QApplication::focusWidget(), '5');
            QVERIFY(QApplication::focusWidget() != grid("inputgrid"));  // the cell editor
            QTest::keySequence(QApplication::focusWidget(), QKeySequence(QStringLiteral("Ctrl+E")));
        } else {
            QVERIFY(w_->close());
        }
        QTRY_VERIFY(!w_->isVisible());
        QCOMPARE(storedVersion().toString(), QStringLiteral("2014.1"));
    }

    void textFieldsLeaveTheMenuShortcutsToTheMenu() {
        // A line edit claims some Ctrl keys for itself under some keyboard
        // schemes (Ctrl+E: end of line on X11); the menu's must stay the menu's.
        // The offscreen platform has no such bindings, so a field that claims
        // every key stands in for them, watched as the window watches its own.
        class GreedyField : public QLineEdit {
          protected:
            bool event(QEvent* e) override {
                if (e->type() != QEvent::ShortcutOverride) return QLineEdit::event(e);
                e->accept();
                return true;
            }
        };
        open();
        auto* greedy = new GreedyField;
        greedy->setParent(w_.get());
        greedy->installEventFilter(child<QObject>("shortcutGuard"));
        clickCell("inputgrid", 1, 1);
        QTest::keyClick(QApplication::focusWidget(), '5');
        QWidget* cellEditor = QApplication::focusWidget();
        for (QWidget* field : {static_cast<QWidget*>(child<QLineEdit>("inputalpha")),
                               static_cast<QWidget*>(child<QLineEdit>("missvals")), cellEditor,
                               static_cast<QWidget*>(greedy)}) {
            for (const QKeyCombination keys :
                 {Qt::CTRL | Qt::Key_E, Qt::CTRL | Qt::Key_R, Qt::CTRL | Qt::Key_S,
                  Qt::CTRL | Qt::Key_N, Qt::CTRL | Qt::Key_Q, QKeyCombination(Qt::Key_F9),
                  Qt::CTRL | Qt::Key_PageDown, Qt::CTRL | Qt::Key_PageUp}) {
                QKeyEvent override(QEvent::ShortcutOverride, keys.key(), keys.keyboardModifiers());
                QApplication::sendEvent(field, &override);
                QVERIFY2(!override.isAccepted(), qPrintable(QKeySequence(keys).toString()));
            }
            // Its own keys stay its own, undo and redo of its text among them.
            for (const QKeyCombination keys :
                 {QKeyCombination(Qt::Key_Home), Qt::CTRL | Qt::Key_Z, Qt::CTRL | Qt::Key_Y}) {
                QKeyEvent own(QEvent::ShortcutOverride, keys.key(), keys.keyboardModifiers());
                QApplication::sendEvent(field, &own);
                QVERIFY2(own.isAccepted(), qPrintable(QKeySequence(keys).toString()));
            }
        }
    }

    void failedVersionWriteIsReportedAndTheWindowCloses() {
#ifdef Q_OS_WIN
        QSKIP("the registry holds the settings on Windows; a key cannot be made unwritable here");
#endif
        open();
        const QString file = settingsDir_.filePath(QStringLiteral("Velmor Research/Rankora.conf"));
        QVERIFY(QFile::remove(file));
        QVERIFY(QDir().mkpath(file));  // a folder where the file belongs cannot be written
        QString shown;
        answerErrorBox(&shown);
        QTest::keySequence(w_.get(), QKeySequence(QStringLiteral("Ctrl+E")));
        QCOMPARE(shown, QStringLiteral("Failed to set data for 'version'"));
        QVERIFY(!w_->isVisible());
        QVERIFY(QDir(file).removeRecursively());
    }

    void versionCheckAtFirstActivation_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("notice");
        QTest::newRow("nothing stored") << QVariant() << true;
        QTest::newRow("this version") << QVariant(QStringLiteral("2014.1")) << false;
        QTest::newRow("an older version") << QVariant(QStringLiteral("2013.2")) << true;
        QTest::newRow("a newer version") << QVariant(QStringLiteral("2015.1")) << true;
        QTest::newRow("this version and a blank") << QVariant(QStringLiteral("2014.1 ")) << true;
    }
    void versionCheckAtFirstActivation() {
        QFETCH(QVariant, stored);
        QFETCH(bool, notice);
        setStoredVersion(stored);
        bool shown = false;
        QString previous, current, date, cornerMeanwhile;
        if (notice) {
            whenShown<TNewVersionWarning>([&](TNewVersionWarning* dialog) {
                shown = true;
                previous = dialog->findChild<QLabel*>(QStringLiteral("newversionlab"))->text();
                current = dialog->findChild<QLabel*>(QStringLiteral("versionlab"))->text();
                date = dialog->findChild<QLabel*>(QStringLiteral("datelab"))->text();
                cornerMeanwhile = at("inputgrid", 0, 0);
                QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("OKButton")),
                                  Qt::LeftButton);
            });
        }
        open();
        QCOMPARE(shown, notice);
        if (notice) {
            QCOMPARE(previous, stored.toString());
            QCOMPARE(current, QStringLiteral("2014.1"));
            QCOMPARE(date, QStringLiteral("(September, 2014)"));
            // Start-up goes on only once the notice is closed.
            QCOMPARE(cornerMeanwhile, QString());
        }
        // Activating the window again does not repeat the check.
        QVERIFY(w_->close());
        QCOMPARE(storedVersion().toString(), QStringLiteral("2014.1"));
    }

    void storedValueThatIsNotTextStopsTheStartUp() {
        setStoredVersion(QVariant(QByteArray("\x00\x01", 2)));
        QString shown;
        answerErrorBox(&shown);
        w_ = std::make_unique<Tmainform>(QLocale::c());
        w_->show();
        QVERIFY(QTest::qWaitForWindowActive(w_.get()));
        QTRY_COMPARE(shown, QStringLiteral("Invalid data type for 'version'"));
        // The rest of the first activation is skipped.
        QTest::qWait(50);
        QCOMPARE(at("inputgrid", 0, 0), QString());
        QVERIFY(w_->close());
        QCOMPARE(storedVersion().toString(), QStringLiteral("2014.1"));
    }

    void informationWindowsLeaveTheWindowAsItWas() {
        open();
        calculateTypedExample();
        const QStringList before = results();
        whenShown<QDialog>([](QDialog* d) { QTest::keyClick(d, Qt::Key_Return); });
        chooseMenuItem("Help1", "Help2");
        whenShown<QDialog>([](QDialog* d) { QTest::keyClick(d, Qt::Key_Return); });
        chooseMenuItem("Help1", "Disclaimer1");
        whenShown<QDialog>([](QDialog* d) { QTest::keyClick(d, Qt::Key_Return); });
        chooseMenuItem("Help1", "About1");
        QCOMPARE(results(), before);
        QCOMPARE(w_->model().blockCount(), 4);
        QCOMPARE(w_->model().groupCount(), 3);
        ensureActive();
        QTest::qWait(20);
        QCOMPARE(at("inputgrid", 0, 0), QString());  // no second first activation
    }
};

QTEST_MAIN(MainformTest)
#include "mainform_test.moc"
