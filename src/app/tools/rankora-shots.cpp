// rankora-shots: renders the screenshots of the program, offscreen.
//
//   rankora-shots --help-pictures DIR   the five pictures of the help window
//   rankora-shots --pages DIR           the pages "input", "ranked" and
//                                       "output" for the 3 × 4 example table
//                                       (1 2 1 1 / 2 1 3 2 / 3 3 2 3, alpha 0.1),
//                                       and "details" for the help's example
//                                       of ten methods (alpha 0.05), also out
//                                       of date
//   rankora-shots --windows DIR         the six help pages, About, the
//                                       disclaimer and the new-version notice
//
// The help pictures are kept in src/app/resources/help and compiled into the
// program. Regenerate them whenever the windows change:
//
//   cmake --build BUILD --target help-shots
//
// which runs `rankora-shots --help-pictures src/app/resources/help` on the
// offscreen platform; then rebuild and commit the PNGs. The pages and
// windows in data/screenshots come from `--target screenshots` the same way.
//
// Each picture is one entry of kHelpShots below. The read and save dialogs
// are the real ones, over a workbook file holding the example table, filled
// in as the help describes.
#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/numtext.h"
#include "app/about.h"
#include "app/disclaimer.h"
#include "app/helppages.h"
#include "app/mainform.h"
#include "app/newversion.h"
#include "app/readexcel.h"
#include "app/saveexcel.h"
#include "app/versionstore.h"
#include "link/files/filesbackend.h"
#include "rankora/version.h"

namespace {

// Answers the questions a command asks as a user going on would: Discard to
// "discard the table?", OK to the others; `left` questions at most.
void answerQuestions(int left) {
    QTimer::singleShot(20, [left] {
        QWidget* modal = QApplication::activeModalWidget();
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (box != nullptr && box->button(QMessageBox::Discard) != nullptr)
            box->button(QMessageBox::Discard)->click();
        else if (auto* ask = qobject_cast<QDialog*>(modal))
            ask->accept();
        if (left > 1) answerQuestions(left - 1);
    });
}

using rankora::Tmainform;
using Block = std::vector<std::vector<std::string>>;

// ---- the example table of the help: ten methods compared on eleven genes -----

const char* const kGenes[] = {"BRCA1", "TP53", "EGFR", "MYC",  "KRAS", "PTEN",
                              "APC",   "RB1",  "VHL",  "CDH1", "SMAD4"};
const char* const kMethods[] = {"method A", "method B", "method C", "method D", "method E",
                                "method F", "method G", "method H", "method I", "method J"};

// Method levels in groups, so the comparison shows blocks of rows that do not
// differ; a fixed pseudo-random spread, so every run gives the same table.
Block exampleTable() {
    const double level[] = {0.10, 0.13, 0.34, 0.37, 0.41, 0.60, 0.64, 0.66, 0.90, 0.94};
    const double gene[] = {1.2, 2.5, 0.8, 3.1, 1.9, 2.2, 1.4, 2.8, 0.6, 1.7, 2.0};
    std::uint32_t state = 20140917u;
    auto noise = [&state] {
        state = state * 1664525u + 1013904223u;
        return (static_cast<double>(state >> 8) / 16777216.0 - 0.5) * 0.75;
    };
    Block block;
    block.push_back({""});
    for (const char* g : kGenes) block[0].emplace_back(g);
    for (std::size_t m = 0; m < std::size(kMethods); ++m) {
        std::vector<std::string> line{kMethods[m]};
        for (std::size_t g = 0; g < std::size(kGenes); ++g) {
            char text[32];
            std::snprintf(text, sizeof text, "%.3f", gene[g] + level[m] + noise());
            line.emplace_back(text);
        }
        block.push_back(std::move(line));
    }
    return block;
}

// ---- helpers ------------------------------------------------------------------------

void settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// A main window shown offscreen, past its first activation.
struct ShownWindow {
    Tmainform window{QLocale::c()};
    ShownWindow() {
        window.show();
        QElapsedTimer timer;
        timer.start();
        // The first activation marks the table empty; wait for it.
        while (window.model().inputTable().at(0, 0) != "no data" && timer.elapsed() < 5000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        // The window's own size, whatever room the offscreen screen leaves
        // it with its frame.
        window.resize(800, 600);
        settle();
    }
    template <class T>
    T* child(const char* name) {
        return window.findChild<T*>(QString::fromLatin1(name));
    }
    void load(const Block& block, std::optional<std::string> missing) {
        window.runCommand([&] { window.model().loadTable(block, missing); });
    }
    void calculate(const QString& alpha) {
        child<QLineEdit>("inputalpha")->setText(alpha);
        child<QPushButton>("calculate")->click();
        settle();
    }
    QPixmap page(int index) {
        auto* pages = child<QTabWidget>("datapages");
        pages->setCurrentIndex(index);
        pages->setFocus();  // no text cursor in the shot
        settle();
        return window.grab();
    }
};

// The example table as a workbook file, from cell B1 as the worksheet
// picture shows it, open in the workbook-files link.
struct ExampleWorkbook {
    QTemporaryDir dir;
    std::shared_ptr<rankora::FilesBackend> files = std::make_shared<rankora::FilesBackend>();

    ExampleWorkbook() {
        const Block block = exampleTable();
        const auto rows = static_cast<std::int32_t>(block.size());
        const auto cols = static_cast<std::int32_t>(block[1].size());
        rankora::DenseValueBlock values(rows, cols);
        for (std::int32_t r = 1; r <= rows; ++r)
            for (std::int32_t c = 1; c <= cols; ++c) {
                const auto& line = block[static_cast<std::size_t>(r - 1)];
                if (static_cast<std::size_t>(c) > line.size()) continue;
                const std::string& text = line[static_cast<std::size_t>(c - 1)];
                double number = 0.0;
                if (text.empty()) continue;
                values.set(r, c,
                           rankora::tryTextToFloat(text, '.', number)
                               ? rankora::CellValue::makeNumber(number)
                               : rankora::CellValue::makeText(text));
            }
        files->addBook();
        files->setNewBookPath(files->activeBook(),
                              dir.filePath(QStringLiteral("example.xlsx")).toStdString());
        files->writeRange({2, 1 + cols, 1, rows}, values, "0.000");
    }
    rankora::LinkDialogHooks hooks() const {
        rankora::LinkDialogHooks h;
        h.openWorkbook = [](const std::string&) {};  // shows the Open… button
        return h;
    }
};

// Shows a dialog, lets it fill its lists, types into its fields and grabs it.
QPixmap dialogShot(QDialog& dialog,
                   const std::vector<std::pair<const char*, const char*>>& fields) {
    dialog.show();
    settle();
    for (const auto& [name, text] : fields)
        dialog.findChild<QLineEdit*>(QString::fromLatin1(name))->setText(QString::fromLatin1(text));
    // No text cursor in the shot.
    if (auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("OKbutton"))) ok->setFocus();
    if (auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("OKbut"))) ok->setFocus();
    settle();
    QPixmap pixmap = dialog.grab();
    dialog.reject();
    return pixmap;
}

// ---- the help pictures ----------------------------------------------------------------

// The worksheet: the example table in a spreadsheet grid, from cell B1.
QPixmap worksheetShot() {
    const Block block = exampleTable();
    const int rows = static_cast<int>(block.size()) + 2;
    const int cols = static_cast<int>(block[0].size()) + 2;
    QTableWidget sheet(rows, cols);
    QStringList letters;
    for (int c = 0; c < cols; ++c) letters << QString(QChar(u'A' + c));
    sheet.setHorizontalHeaderLabels(letters);
    for (int r = 0; r < static_cast<int>(block.size()); ++r)
        for (int c = 0; c < static_cast<int>(block[static_cast<std::size_t>(r)].size()); ++c) {
            auto* item = new QTableWidgetItem(QString::fromStdString(
                block[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]));
            if (r > 0 && c > 0) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            sheet.setItem(r, c + 1, item);
        }
    sheet.horizontalHeader()->setDefaultSectionSize(62);
    sheet.setColumnWidth(0, 40);
    sheet.setColumnWidth(1, 80);
    sheet.verticalHeader()->setDefaultSectionSize(22);
    sheet.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sheet.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sheet.setCurrentCell(-1, -1);
    sheet.setFocusPolicy(Qt::NoFocus);
    sheet.resize(sheet.verticalHeader()->width() + 40 + 80 + 62 * (cols - 2) + 4,
                 sheet.horizontalHeader()->height() + 22 * rows + 4);
    sheet.show();
    settle();
    return sheet.grab();
}

// The read dialog: the example's book and sheet, columns B through M, rows 1
// through 11, missing values -99.
QPixmap readDialogShot() {
    ExampleWorkbook book;
    rankora::Treadexcelform dialog(book.files, book.hooks());
    return dialogShot(dialog, {{"startcolin", "B"},
                               {"stopcolin", "M"},
                               {"startrowin", "1"},
                               {"stoprowin", "11"},
                               {"missvalin", "-99"}});
}

QPixmap outputShot() {
    ShownWindow shown;
    shown.load(exampleTable(), "-99");
    shown.child<QRadioButton>("sortByMeanRank")->click();
    shown.calculate(QStringLiteral("0.05"));
    return shown.page(2);
}

// The save dialog: a new sheet in the example's book, at column A, row 1,
// the rectangle of the example's report (10 groups: 25 rows by 12 columns).
QPixmap saveDialogShot() {
    ExampleWorkbook book;
    rankora::Tsaveexcelform dialog(book.files, book.hooks());
    dialog.setReport(25, 12, std::nullopt);
    return dialogShot(dialog, {{"colout", "A"}, {"rowout", "1"}});
}

QPixmap errorBoxShot() {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Rankora"),
                    QStringLiteral("'a' is not a valid floating point value"), QMessageBox::Ok);
    box.show();
    settle();
    return box.grab();
}

struct Shot {
    const char* file;
    std::function<QPixmap()> render;
};

const Shot kHelpShots[] = {
    {"worksheet.png", worksheetShot}, {"readdialog.png", readDialogShot},
    {"output.png", outputShot},       {"savedialog.png", saveDialogShot},
    {"errorbox.png", errorBoxShot},
};

// ---- the three pages for the small example -------------------------------------------

std::vector<std::pair<QString, QPixmap>> pageShots() {
    ShownWindow shown;
    shown.load({{"", "C1", "C2", "C3", "C4"},
                {"R1", "1", "2", "1", "1"},
                {"R2", "2", "1", "3", "2"},
                {"R3", "3", "3", "2", "3"}},
               std::nullopt);
    shown.calculate(QStringLiteral("0.1"));
    std::vector<std::pair<QString, QPixmap>> shots = {
        {QStringLiteral("page-input.png"), shown.page(0)},
        {QStringLiteral("page-ranked.png"), shown.page(1)},
        {QStringLiteral("page-output.png"), shown.page(2)}};

    // The same results after an edit of a cell: out of date.
    Tmainform& w = shown.window;
    w.runCommand([&w] {
        w.model().inputTable().setCell(2, 2, "4");
        w.model().markInputChanged();
    });
    shots.emplace_back(QStringLiteral("page-output-out-of-date.png"), shown.page(2));

    // A pasted table with empty cells, which get the missing-values text;
    // its shape is asked, and answered as it stands.
    shown.child<QLineEdit>("missvals")->setText(QStringLiteral("-99"));
    QTimer::singleShot(0, [] {
        if (auto* ask = qobject_cast<QDialog*>(QApplication::activeModalWidget())) ask->accept();
    });
    w.runCommand([&w] {
        w.pasteIntoInput(QStringLiteral("\tfarm 1\tfarm 2\tfarm 3\tfarm 4\n"
                                        "control\t12.1\t\t11.8\t13.0\n"
                                        "N low\t14.3\t15.2\t\t14.9\n"
                                        "N high\t16.8\t17.1\t16.2\t\n"),
                         0, 0);
    });
    shots.emplace_back(QStringLiteral("page-input-substituted.png"), shown.page(0));

    // The details of the help's example: ten methods, several letters.
    ShownWindow example;
    example.load(exampleTable(), std::nullopt);
    example.calculate(QStringLiteral("0.05"));
    shots.emplace_back(QStringLiteral("page-details.png"), example.page(3));
    // The same after another alpha: out of date.
    example.child<QLineEdit>("inputalpha")->setText(QStringLiteral("0.01"));
    shots.emplace_back(QStringLiteral("page-details-out-of-date.png"), example.page(3));

    // A large table, 500 treatments x 200 blocks with long numbers: the
    // columns fit their texts, numbers to the right, identifiers to the left.
    Block large;
    large.push_back({""});
    for (int c = 1; c <= 200; ++c) large[0].push_back("block " + std::to_string(c));
    std::uint32_t state = 500200u;
    for (int r = 1; r <= 500; ++r) {
        char name[32];
        std::snprintf(name, sizeof name, "treatment %03d", r);
        std::vector<std::string> line{name};
        for (int c = 1; c <= 200; ++c) {
            state = state * 1664525u + 1013904223u;
            char value[32];
            std::snprintf(value, sizeof value, "%.6f",
                          30.0 + static_cast<double>(state >> 8) / 1677721.6);
            line.emplace_back(value);
        }
        large.push_back(std::move(line));
    }
    // Pasted as a user would, so the status bar says what came in.
    QString text;
    for (const auto& line : large) {
        for (std::size_t i = 0; i < line.size(); ++i)
            text += (i > 0 ? QStringLiteral("\t") : QString()) + QString::fromStdString(line[i]);
        text += u'\n';
    }
    // The paste asks whether the pasted table may go, then its shape.
    answerQuestions(3);
    w.runCommand([&w, &text] { w.pasteIntoInput(text, 0, 0); });
    shots.emplace_back(QStringLiteral("page-input-500x200.png"), shown.page(0));
    return shots;
}

// ---- the information windows -----------------------------------------------------------

std::vector<std::pair<QString, QPixmap>> windowShots() {
    std::vector<std::pair<QString, QPixmap>> shots;
    auto grab = [](QWidget& w) {
        w.show();
        settle();
        QPixmap pixmap = w.grab();
        w.hide();
        return pixmap;
    };
    rankora::Thelppages help;
    for (int i = 0; i < help.pages()->count(); ++i) {
        help.pages()->setCurrentIndex(i);
        shots.emplace_back(QStringLiteral("help-%1.png").arg(i), grab(help));
    }
    rankora::TAboutBox about;
    about.setVersion(QString::fromUtf8(rankora::kVersion),
                     QString::fromUtf8(rankora::kReleaseDate));
    shots.emplace_back(QStringLiteral("about.png"), grab(about));
    rankora::Tdisclaimwindow disclaimer;
    shots.emplace_back(QStringLiteral("disclaimer.png"), grab(disclaimer));
    rankora::TNewVersionWarning notice;
    notice.setVersions(QString(), QString::fromUtf8(rankora::kVersion),
                       QString::fromUtf8(rankora::kReleaseDate));
    shots.emplace_back(QStringLiteral("newversion.png"), grab(notice));
    return shots;
}

bool save(const QDir& dir, const QString& file, const QPixmap& pixmap) {
    const QString path = dir.filePath(file);
    if (!pixmap.save(path, "PNG")) {
        std::fprintf(stderr, "rankora-shots: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

int usage() {
    std::fprintf(stderr,
                 "usage: rankora-shots --help-pictures DIR | --pages DIR | --windows DIR\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return usage();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));

    // Settings of our own, so the user's are not touched and the window opens
    // without the new-version notice.
    QTemporaryDir settingsDir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    rankora::storeVersion(QString::fromUtf8(rankora::kVersion));

    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QDir dir(QString::fromLocal8Bit(argv[2]));
    if (!QDir().mkpath(dir.path())) {
        std::fprintf(stderr, "rankora-shots: cannot create %s\n", argv[2]);
        return 1;
    }
    bool ok = true;
    if (mode == QStringLiteral("--help-pictures")) {
        for (const Shot& shot : kHelpShots)
            ok = save(dir, QString::fromLatin1(shot.file), shot.render()) && ok;
    } else if (mode == QStringLiteral("--pages")) {
        for (const auto& [file, pixmap] : pageShots()) ok = save(dir, file, pixmap) && ok;
    } else if (mode == QStringLiteral("--windows")) {
        for (const auto& [file, pixmap] : windowShots()) ok = save(dir, file, pixmap) && ok;
    } else {
        return usage();
    }
    return ok ? 0 : 1;
}
