// File > Export report… and "Copy as table" in the main window, offscreen:
// the report of the details shown (under their adjustment) in the format the
// file's name or the dialog's filter chooses, refused while the results are
// out of date; every results table copied whole as HTML and tab-separated
// text, from the keyboard and the context menu.
#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>
#include <memory>

#include "../export/readback.h"
#include "app/mainform.h"
#include "app/tabtext.h"
#include "app/versionstore.h"
#include "modal.h"
#include "testbooks.h"

using namespace rankora;
using namespace rankora::testing;
using testing_modal::whenShown;

namespace {

// The example of the other window tests (at alpha 0.1 R1 and R3 differ)
// under identifiers that are markup in HTML and the office's XML.
const std::vector<std::vector<std::string>> kExample{{"", "C1", "C2", "C3", "C4"},
                                                     {"<b>R1</b> & \"one\"", "1", "2", "1", "1"},
                                                     {"R2\t|two|", "2", "1", "3", "2"},
                                                     {"R3", "3", "3", "2", "3"}};

// Skillings & Mack (1981), Table 1, groups in rows: four cells empty.
const std::vector<std::vector<std::string>> kAssembly{
    {"", "1", "2", "3", "4", "5", "6", "7", "8", "9"},
    {"A", "3.2", "3.1", "4.3", "3.5", "3.6", "4.5", "", "4.3", "3.5"},
    {"B", "4.1", "3.9", "3.5", "3.6", "4.2", "4.7", "4.2", "4.6", ""},
    {"C", "3.8", "3.4", "4.6", "3.9", "3.7", "3.7", "3.4", "4.4", "3.7"},
    {"D", "4.2", "4.0", "4.8", "4.0", "3.9", "", "", "4.9", "3.9"}};

const std::string kPngSignature("\x89PNG\r\n\x1a\n", 8);

// The rows of the <tr> of an HTML table, each cell's text (its character data).
std::vector<QStringList> htmlRows(const QString& html) {
    std::vector<QStringList> rows;
    QXmlStreamReader xml(html);
    QString* cell = nullptr;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("tr")) rows.emplace_back();
        if (xml.isStartElement() &&
            (xml.name() == QLatin1String("td") || xml.name() == QLatin1String("th"))) {
            rows.back().append(QString());
            cell = &rows.back().back();
        }
        if (xml.isEndElement() &&
            (xml.name() == QLatin1String("td") || xml.name() == QLatin1String("th")))
            cell = nullptr;
        if (xml.isCharacters() && cell != nullptr) *cell += xml.text();
    }
    if (xml.hasError()) rows.push_back({QStringLiteral("error: ") + xml.errorString()});
    return rows;
}

}  // namespace

class ExportWindowTest : public QObject {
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
    void openCalculated(const char* alpha,
                        const std::vector<std::vector<std::string>>& table = kExample,
                        bool incomplete = false) {
        w_ = std::make_unique<Tmainform>(QLocale::c());
        w_->show();
        QVERIFY(QTest::qWaitForWindowActive(w_.get()));
        // The first activation marks the empty table (and shows the input page).
        QTRY_COMPARE(w_->model().inputTable().cell(0, 0), std::string("no data"));
        QVERIFY(w_->runCommand([&] { w_->model().loadTable(table, std::nullopt); }));
        // As a read that keeps the empty cells leaves it.
        w_->model().setIncompleteBlocks(incomplete);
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
    QString path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }
    std::string slurp(const QString& file) const {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
    }
    // Triggers File > Export report… with the dialog answered by `answer`.
    void exportWith(std::function<void(QFileDialog*)> answer) {
        whenShown<QFileDialog>(std::move(answer));
        child<QAction>("ExportReport1")->trigger();
    }

  private slots:
    void initTestCase() {
        QVERIFY(settingsDir_.isValid() && dir_.isValid());
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir_.path());
    }
    void init() { storeVersion(QStringLiteral("2014.1")); }
    void cleanup() { w_.reset(); }

    void exportsTheDetailsShown() {
        openCalculated("0.1");
        // The details page's adjustment goes into the report's pairs.
        auto* box = child<QComboBox>("adjustment");
        const int holm = box->findText(QStringLiteral("Holm"));
        box->setCurrentIndex(holm);
        emit box->activated(holm);

        exportWith([this](QFileDialog* d) { acceptFile(d, path("report.docx")); });
        QVERIFY(QFile::exists(path("report.docx")));
        QCOMPARE(w_->statusBar()->currentMessage(),
                 QStringLiteral("Report exported to report.docx"));
        const ReadDocument doc = readDocx(slurp(path("report.docx")));
        QCOMPARE(QString::fromStdString(doc.error), QString());
        // Design, descriptives, test, pairs, letters, effect size.
        QCOMPARE(doc.tables.size(), std::size_t{6});
        const std::vector<std::string> head = doc.tables[3].rows[0];
        QCOMPARE(QString::fromStdString(head[5]), QStringLiteral("Adjusted p"));
        // (R1, R3) differs under Holm too: adjusted p 0.0963 < 0.1.
        QCOMPARE(QString::fromStdString(doc.tables[3].rows[2][0]),
                 QStringLiteral("<b>R1</b> & \"one\""));
        QCOMPARE(QString::fromStdString(doc.tables[3].rows[2].back()), QStringLiteral("different"));
        QCOMPARE(doc.pictures.size(), std::size_t{1});
        QCOMPARE(doc.pictures[0].substr(0, 8), kPngSignature);

        // A name without an extension takes the filter's: Markdown, with
        // its diagram beside it.
        exportWith([this](QFileDialog* d) {
            d->selectNameFilter(QStringLiteral("Markdown (*.md)"));
            emit d->filterSelected(QStringLiteral("Markdown (*.md)"));
            acceptFile(d, path("plain"));
        });
        QVERIFY(QFile::exists(path("plain.md")));
        QVERIFY(QFile::exists(path("plain-diagram.svg")));
        QCOMPARE(w_->statusBar()->currentMessage(),
                 QStringLiteral("Report exported to plain.md, its diagram to plain-diagram.svg"));
        QVERIFY(slurp(path("plain-diagram.svg")).find("Holm-adjusted") != std::string::npos);
    }

    // Empty cells analysed as they are: the report tells the Skillings–Mack
    // test and the cells kept, and has no diagram (complete blocks only).
    void exportsAnIncompleteBlockAnalysis() {
        openCalculated("0.05", kAssembly, true);
        exportWith([this](QFileDialog* d) { acceptFile(d, path("holes.docx")); });
        const ReadDocument doc = readDocx(slurp(path("holes.docx")));
        QCOMPARE(QString::fromStdString(doc.error), QString());
        std::string text;
        for (const std::string& p : doc.paragraphs) text += p + "\n";
        for (const char* says :
             {"A Skillings–Mack test (Skillings and Mack, 1981) found that the 4 groups "
              "differed across the 9 blocks",
              "Medians (first and third quartiles): A 3.55 (3.42, 4.30)",
              "4 empty cells were kept as they are"})
            QVERIFY2(text.find(says) != std::string::npos, text.c_str());
        // Design, descriptives, test; no pairs, no W, no picture.
        QCOMPARE(doc.tables.size(), std::size_t{3});
        QCOMPARE(QString::fromStdString(doc.tables[2].rows[1][1]), QStringLiteral("SM"));
        QCOMPARE(doc.pictures.size(), std::size_t{0});
    }

    void refusedWhileTheResultsAreOutOfDate() {
        openCalculated("0.1");
        child<QLineEdit>("inputalpha")->setText(QStringLiteral("0.05"));
        const QStringList before = QDir(dir_.path()).entryList(QDir::Files);
        QString error;
        testing_modal::answerErrorBox(&error);
        child<QAction>("ExportReport1")->trigger();
        QVERIFY2(error.contains(QStringLiteral("Calculate first")), qPrintable(error));
        QCOMPARE(QDir(dir_.path()).entryList(QDir::Files), before);
    }

    // The ranked and output tables (grids with their fixed heads) and the
    // details page's letters and pairs (heads from their headers).
    void copiesEveryResultsTableAsTable() {
        openCalculated("0.1");
        struct Case {
            const char* page;
            const char* view;
            int rows;  // with the head
            int columns;
            const char* firstCell;
        };
        for (const Case& c :
             {Case{"ranked", "rankgrid", -1, -1, ""}, Case{"output", "multigrid", -1, -1, ""},
              Case{"details", "lettersView", 4, 3, "group"},
              Case{"details", "pairView", 4, -1, "group"}}) {
            showPage(c.page);
            auto* view = child<QTableView>(c.view);
            QCOMPARE(view->contextMenuPolicy(), Qt::ActionsContextMenu);
            QAction* copy = nullptr;
            for (QAction* a : view->actions())
                if (a->objectName() == QLatin1String("copyAsTable")) copy = a;
            QVERIFY2(copy != nullptr, c.view);
            QApplication::clipboard()->clear();
            view->setFocus();
            QTRY_VERIFY(view->hasFocus());
            QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
            const QMimeData* data = QApplication::clipboard()->mimeData();
            QVERIFY2(data != nullptr && data->hasHtml() && data->hasText(), c.view);
            const int rows = c.rows >= 0 ? c.rows : view->model()->rowCount();
            const int columns = c.columns >= 0 ? c.columns : view->model()->columnCount();
            const std::vector<QStringList> html = htmlRows(data->html());
            const TextBlock text = parseTabText(data->text());
            QCOMPARE(static_cast<int>(html.size()), rows);
            QCOMPARE(static_cast<int>(text.size()), rows);
            for (int r = 0; r < rows; ++r) {
                QCOMPARE(html[static_cast<std::size_t>(r)].size(), columns);
                QCOMPARE(static_cast<int>(text[static_cast<std::size_t>(r)].size()), columns);
                for (int col = 0; col < columns; ++col)
                    QCOMPARE(html[static_cast<std::size_t>(r)][col],
                             QString::fromStdString(
                                 text[static_cast<std::size_t>(r)][static_cast<std::size_t>(col)]));
            }
            if (*c.firstCell != '\0') QCOMPARE(html[0][0], QString::fromLatin1(c.firstCell));
            // Every identifier as written, markup and tab included.
            const QString all = data->text();
            QVERIFY2(data->html().contains(QStringLiteral("&lt;b&gt;R1&lt;/b&gt; &amp;")), c.view);
            QVERIFY2(all.contains(QStringLiteral("\"R2\t|two|\"")), qPrintable(all));
            // The context menu's item copies the same.
            QApplication::clipboard()->clear();
            copy->trigger();
            QCOMPARE(QApplication::clipboard()->mimeData()->text(), all);
        }
    }
};

QTEST_MAIN(ExportWindowTest)
#include "export_window_test.moc"
