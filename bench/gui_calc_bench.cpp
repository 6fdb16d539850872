// The window with large tables: calculating 1,000 rows × 702 columns by the
// "calculate" button (the click until the window has repainted), pasting
// that table at the top-left cell, and scrolling the comparison table of
// 2,000 rows a page at a time (one repaint per step); and the sizing of the
// input table's columns to their texts; and the read dialog opening on a
// 100,000 x 20 workbook.
//
//   build/bench/gui_calc_bench [ROUNDS]
//
// Runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise; the
// painting is the same raster painting a desktop session does. Each figure is
// the median and the worst of ROUNDS rounds (default 5).
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/gridtableview.h"
#include "app/mainform.h"
#include "app/readexcel.h"
#include "app/versionstore.h"
#include "link/files/filesbackend.h"
#include "rankora/version.h"
#include "tables.h"

namespace {

using Block = std::vector<std::vector<std::string>>;

Block csvBlock(const std::string& csv) {
    Block block;
    std::vector<std::string> line;
    std::string field;
    for (char c : csv) {
        if (c == ',') {
            line.push_back(std::move(field));
            field.clear();
        } else if (c == '\n') {
            line.push_back(std::move(field));
            field.clear();
            block.push_back(std::move(line));
            line.clear();
        } else {
            field += c;
        }
    }
    return block;
}

QString tabText(const std::string& csv) {
    std::string tsv = csv;
    std::replace(tsv.begin(), tsv.end(), ',', '\t');
    return QString::fromStdString(tsv);
}

struct Figures {
    std::vector<double> ms;
    void add(double v) { ms.push_back(v); }
    void print(const char* what) {
        std::sort(ms.begin(), ms.end());
        std::printf("%-52s median %8.1f ms   worst %8.1f ms   (%zu runs)\n", what,
                    ms[ms.size() / 2], ms.back(), ms.size());
    }
};

double timed(const std::function<void()>& f) {
    QElapsedTimer timer;
    timer.start();
    f();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

template <class T>
T* child(QWidget& w, const char* name) {
    return w.findChild<T*>(QString::fromLatin1(name));
}

// Measurements with three decimals, made up as they are asked for.
class NumericBlock final : public rankora::ValueBlock {
  public:
    std::int32_t rows() const override { return 100000; }
    std::int32_t cols() const override { return 20; }
    rankora::CellValue at(std::int32_t row, std::int32_t col) const override {
        const std::uint32_t h = static_cast<std::uint32_t>(row) * 2654435761u ^
                                static_cast<std::uint32_t>(col) * 40503u;
        return rankora::CellValue::makeNumber(static_cast<double>(h % 1000000u) / 1000.0);
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    QTemporaryDir settingsDir;  // keep the user's settings out of it
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    rankora::storeVersion(QString::fromUtf8(rankora::kVersion));

    rankora::Tmainform window(QLocale::c());
    window.show();
    while (window.model().inputTable().at(0, 0) != "no data") QApplication::processEvents();

    auto* calculate = child<QPushButton>(window, "calculate");
    auto* pages = child<QTabWidget>(window, "datapages");
    auto* input = child<rankora::GridTableView>(window, "inputgrid");
    auto* multigrid = child<rankora::GridTableView>(window, "multigrid");
    auto settle = [&] {
        QApplication::processEvents();
        window.repaint();
    };

    // The read dialog on a 100,000 x 20 workbook: from its showing until its
    // lists are filled and the sheet is in view with its table selected.
    {
        const std::string path =
            (std::filesystem::temp_directory_path() / "rankora-bench-100000x20.xlsx").string();
        if (!std::filesystem::exists(path)) {
            rankora::FilesBackend make;
            make.addBook();
            make.setNewBookPath(make.activeBook(), path);
            make.writeRange({1, 20, 1, 100000}, NumericBlock(), "General");
        }
        auto files = std::make_shared<rankora::FilesBackend>();
        files->openFile(path);
        Figures open;
        QString fields;
        for (int i = 0; i < rounds; ++i) {
            rankora::Treadexcelform dialog(files);
            open.add(timed([&] {
                dialog.show();
                while (!dialog.listsFilled()) QApplication::processEvents();
                dialog.repaint();
            }));
            fields = child<QLineEdit>(dialog, "startcolin")->text() +
                     child<QLineEdit>(dialog, "stopcolin")->text() +
                     child<QLineEdit>(dialog, "startrowin")->text() + u':' +
                     child<QLineEdit>(dialog, "stoprowin")->text();
            dialog.reject();
        }
        std::printf("100,000 rows x 20 columns: the read dialog proposes %s\n", qPrintable(fields));
        open.print("open the read dialog on a 100,000 x 20 workbook");
    }

    // 1,000 × 702: calculate and paste.
    const std::string big = benchTable(1000, 702, 1702);
    {
        Figures calc, paste;
        const QString clip = tabText(big);
        for (int i = 0; i < rounds; ++i) {
            pages->setCurrentIndex(0);
            QApplication::clipboard()->setText(clip);
            input->setCurrentIndex(input->model()->index(0, 0));
            // The paste of a whole table asks its shape first: answered at
            // once with the default (groups in rows), as Enter answers it.
            QTimer::singleShot(0, [] {
                if (auto* asked = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                    asked->accept();
            });
            paste.add(timed([&] {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
                QApplication::sendEvent(input, &press);
                settle();
            }));
            calc.add(timed([&] {
                calculate->click();
                settle();
            }));
        }
        std::printf("1,000 rows x 702 columns: %s, p %s, %s\n",
                    window.model().statisticText().c_str(), window.model().pText().c_str(),
                    window.model().comparisonHeading().c_str());
        paste.print("paste 1,000 x 702 at the top-left cell");
        calc.print("calculate 1,000 x 702 (click to repainted window)");

        // The column sizing every fill of the table runs (part of the paste
        // above), alone: every column from a sample of the rows.
        Figures fit;
        pages->setCurrentIndex(0);
        settle();
        for (int i = 0; i < rounds; ++i) fit.add(timed([&] { input->fitColumns(); }));
        fit.print("fit the 702 columns of the 1,000-row input table");
    }

    // 2,000 rows: the comparison table, scrolled a page at a time.
    {
        window.runCommand(
            [&] { window.model().loadTable(csvBlock(benchTable(2000, 20, 2020)), std::nullopt); });
        Figures calc;
        calc.add(timed([&] {
            calculate->click();
            settle();
        }));
        calc.print("calculate 2,000 x 20");
        std::printf("2,000 rows x 20 columns: %s, comparison table %d x %d\n",
                    window.model().comparisonHeading().c_str(),
                    window.model().comparisonTable().colCount(),
                    window.model().comparisonTable().rowCount());
        pages->setCurrentIndex(2);
        settle();
        Figures open;
        open.add(timed([&] {
            pages->setCurrentIndex(0);
            settle();
            pages->setCurrentIndex(2);
            settle();
        }));
        open.print("switch to the output page and back");
        for (Qt::Orientation direction : {Qt::Vertical, Qt::Horizontal}) {
            QScrollBar* bar = direction == Qt::Vertical ? multigrid->verticalScrollBar()
                                                        : multigrid->horizontalScrollBar();
            Figures frames;
            for (int round = 0; round < rounds; ++round) {
                bar->setValue(0);
                settle();
                while (bar->value() < bar->maximum()) {
                    frames.add(timed([&] {
                        bar->setValue(bar->value() + bar->pageStep());
                        multigrid->viewport()->repaint();
                    }));
                }
            }
            frames.print(direction == Qt::Vertical
                             ? "scroll 2,000-row comparison table, one page down"
                             : "scroll 2,000-row comparison table, one page right");
        }
    }
    return 0;
}
