// The help, disclaimer, About and new-version windows, opened from the main
// window's menu where they belong to it, and answered as a user would.
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <memory>

#include "app/about.h"
#include "app/disclaimer.h"
#include "app/helppages.h"
#include "app/mainform.h"
#include "app/newversion.h"
#include "app/projectinfo.h"
#include "modal.h"

using namespace rankora;
using testing_modal::answerErrorBox;
using testing_modal::whenShown;

// Takes the URLs the About window asks the desktop to open.
class UrlCatcher : public QObject {
    Q_OBJECT

  public:
    QList<QUrl> urls;

  public slots:
    void open(const QUrl& url) { urls << url; }
};

class InfoWindowsTest : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir settingsDir_;
    std::unique_ptr<Tmainform> w_;

    void open() {
        w_ = std::make_unique<Tmainform>(QLocale::c());
        w_->show();
        QVERIFY(QTest::qWaitForWindowActive(w_.get()));
        QTRY_COMPARE(w_->model().inputTable().at(0, 0), std::string("no data"));
    }
    void chooseHelpItem(const char* itemName) {
        if (!w_->isActiveWindow()) {
            w_->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(w_.get()));
        }
        auto* menu = w_->findChild<QMenu*>(QStringLiteral("Help1"));
        QMenuBar* bar = w_->menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, {},
                          bar->actionGeometry(menu->menuAction()).center());
        QTRY_VERIFY(menu->isVisible());
        auto* item = w_->findChild<QAction*>(QString::fromLatin1(itemName));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    }
    static QPushButton* button(QWidget* window, const char* name) {
        return window->findChild<QPushButton*>(QString::fromLatin1(name));
    }
    static QString labelText(QWidget* window, const char* name) {
        return window->findChild<QLabel*>(QString::fromLatin1(name))->text();
    }
    static bool hasCloseBox(QWidget* window) {
        return window->windowFlags().testFlag(Qt::WindowCloseButtonHint) ||
               !window->windowFlags().testFlag(Qt::CustomizeWindowHint);
    }
    // Escape and a close request both leave the window open.
    static void checkOnlyOkCloses(QDialog* dialog) {
        QVERIFY(!hasCloseBox(dialog));
        QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(dialog->isVisible());
        QVERIFY(!dialog->close());
        QVERIFY(dialog->isVisible());
    }

  private slots:
    void initTestCase() {
        QVERIFY(settingsDir_.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir_.path());
        QSettings(QStringLiteral("Velmor Research"), QStringLiteral("Rankora"))
            .setValue(QStringLiteral("version"), QStringLiteral("2014.1"));
    }
    void cleanup() { w_.reset(); }

    void helpAlwaysOpensAtTheFirstPage() {
        open();
        QStringList captions;
        int pageAtOpen = -1;
        whenShown<Thelppages>([&](Thelppages* help) {
            QCOMPARE(help->windowTitle(), QStringLiteral("RANKORA HELP"));
            QVERIFY(hasCloseBox(help));
            for (int i = 0; i < help->pages()->count(); ++i) captions << help->pages()->tabText(i);
            pageAtOpen = help->pages()->currentIndex();
            help->pages()->setCurrentIndex(4);  // leave it on another page
            QTest::mouseClick(button(help, "OKButton1"), Qt::LeftButton);
        });
        chooseHelpItem("Help2");
        QCOMPARE(captions, QStringList({"General Information", "Read Excel file", "Results",
                                        "Save to Excel file", "Trouble Shooting", "References"}));
        QCOMPARE(pageAtOpen, 0);

        // Again: the first page, and the close box closes it too.
        whenShown<Thelppages>([&](Thelppages* help) {
            pageAtOpen = help->pages()->currentIndex();
            QVERIFY(help->close());
        });
        chooseHelpItem("Help2");
        QCOMPARE(pageAtOpen, 0);
    }

    void helpTextsAndPictures() {
        Thelppages help;
        auto text = [&](const char* name) {
            return help.findChild<QPlainTextEdit*>(QString::fromLatin1(name))->toPlainText();
        };
        QVERIFY(text("generalText").startsWith(QStringLiteral("Rankora\n")));
        QVERIFY(text("generalText")
                    .contains(QStringLiteral(
                        "Basic use of the program:\n1. Read data from Excel\n2. Press Calculate\n"
                        "3. Inspect results, sort by mean rank if required\n4. Save results to "
                        "Excel")));
        // The workbook files and the Calc link come first on the read page.
        QVERIFY(text("readTopText")
                    .startsWith(QStringLiteral(
                        "Without Excel: Rankora reads workbook files too. Choose File - Open "
                        "workbook... to open an\n")));
        QVERIFY(text("readTopText").contains(QStringLiteral("LibreOffice Calc")));
        QVERIFY(text("readTopText")
                    .contains(QStringLiteral(
                        "\n\nNOTE: Excel has to be running, and the book (spreadsheet) with your "
                        "data\n      should be opened.\n")));
        QVERIFY(text("readLowerText")
                    .contains(QStringLiteral("4. give the value that should be substituted for "
                                             "empty cells (=defined missing value)")));
        QVERIFY(text("resultsText")
                    .endsWith(QStringLiteral(
                        "(overlapping) homogeneous subsets of, in this case, methods.")));
        QVERIFY(text("saveText")
                    .startsWith(QStringLiteral("NOTE: Excel must be running to save results to "
                                               "Excel\n\nTo Save the results to Excel:")));
        QVERIFY(
            text("troubleBandText")
                .startsWith(QStringLiteral(
                    "Texts cannot be handled as values. When Rankora finds a text that cannot be "
                    "converted into a number it will report \na \"not a valid floating point "
                    "value\" error.    \nReplace texts with numerical values or codes.")));
        QVERIFY(
            text("troubleGeneralText")
                .endsWith(QStringLiteral("Only the row identifiers are reported in the output.")));
        QVERIFY(
            text("referencesText").endsWith(QStringLiteral("\nExcel is a trademark of Microsoft")));
        // The five pictures are compiled in.
        for (const char* name : {"worksheetPicture", "readDialogPicture", "outputPicture",
                                 "saveDialogPicture", "errorBoxPicture"}) {
            const QLabel* picture = help.findChild<QLabel*>(QString::fromLatin1(name));
            QVERIFY2(picture != nullptr && picture->pixmap().width() > 100, name);
        }
    }

    void disclaimerClosesOnlyThroughIAgree() {
        open();
        QString memo;
        for (int round = 0; round < 2; ++round) {  // shown again on every choice
            bool shown = false;
            whenShown<Tdisclaimwindow>([&](Tdisclaimwindow* disclaimer) {
                shown = true;
                QCOMPARE(disclaimer->windowTitle(), QStringLiteral("Disclaimer"));
                QVERIFY(disclaimer->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
                memo =
                    disclaimer->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->toPlainText();
                checkOnlyOkCloses(disclaimer);
                QCOMPARE(button(disclaimer, "OKButton")->text(), QStringLiteral("I agree"));
                QTest::keyClick(disclaimer, Qt::Key_Return);  // the default button
            });
            chooseHelpItem("Disclaimer1");
            QVERIFY(shown);
        }
        const QStringList lines = memo.split(u'\n');
        QCOMPARE(lines.size(), 14);
        QCOMPARE(lines.mid(3),
                 QStringList({
                     "",
                     "By opening and using this software you acknowledge that you ",
                     "have read this book chapter, understand it, and agree with its ",
                     "conclusions.",
                     "",
                     "Therefore, you assume all responsibility and liability for the ",
                     "selection of this program to achieve your intended results, ",
                     "and for the conclusions you draw from these results.",
                     "",
                     "The authors cannot be held responsible for any consequences ",
                     "of the use of this program.",
                 }));
        QVERIFY(lines[2].contains(QStringLiteral("Help or the About box")));
    }

    // "visit Rankora page" opens the documentation installed with the program,
    // found beside it; without it the box says where it belongs.
    void aboutShowsTheVersionAndVisitsThePage() {
        const QString docDir = QCoreApplication::applicationDirPath() + QStringLiteral("/doc");
        QDir(docDir).removeRecursively();
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
        open();
        QString shown;
        whenShown<TAboutBox>([&](TAboutBox* about) {
            answerErrorBox(&shown);
            QTest::mouseClick(button(about, "VisitSiteButton"), Qt::LeftButton);
        });
        chooseHelpItem("About1");
        QVERIFY2(shown.startsWith(QStringLiteral(
                     "The documentation page was not installed with the program: it belongs at ")),
                 qPrintable(shown));
        QVERIFY(catcher.urls.isEmpty());

        QVERIFY(QDir().mkpath(docDir));
        QFile page(docDir + QStringLiteral("/rankora.html"));
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.write("<html><body>Rankora</body></html>");
        page.close();
        QString version, date, product;
        whenShown<TAboutBox>([&](TAboutBox* about) {
            QCOMPARE(about->windowTitle(), QStringLiteral("About"));
            QVERIFY(!hasCloseBox(about));
            version = labelText(about, "versionlab");
            date = labelText(about, "datelab");
            product = labelText(about, "ProductName");
            QTest::mouseClick(button(about, "VisitSiteButton"), Qt::LeftButton);
        });
        chooseHelpItem("About1");
        QCOMPARE(product, QStringLiteral("RANKORA"));
        QCOMPARE(version, QStringLiteral("2014.1"));
        QCOMPARE(date, QStringLiteral("(September, 2014)"));
        // The page opened once, and the window closed (chooseHelpItem returned).
        QCOMPARE(catcher.urls, QList<QUrl>({QUrl::fromLocalFile(page.fileName())}));

        // OK closes it without opening anything.
        whenShown<TAboutBox>(
            [](TAboutBox* about) { QTest::mouseClick(button(about, "OKButton"), Qt::LeftButton); });
        chooseHelpItem("About1");
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QDir(docDir).removeRecursively();
        QCOMPARE(catcher.urls.size(), 1);
    }

    void newVersionNoticeTexts() {
        TNewVersionWarning notice;
        notice.setVersions(QStringLiteral("2013.2"), QStringLiteral("2014.1"),
                           QStringLiteral("(September, 2014)"));
        QCOMPARE(notice.windowTitle(), QStringLiteral("Updated version was detected"));
        QCOMPARE(labelText(&notice, "Label10"), QStringLiteral("Rankora"));
        QCOMPARE(labelText(&notice, "Label1"), QStringLiteral("Previous version:"));
        QCOMPARE(labelText(&notice, "newversionlab"), QStringLiteral("2013.2"));
        QCOMPARE(labelText(&notice, "Version"), QStringLiteral("Current version:"));
        QCOMPARE(labelText(&notice, "versionlab"), QStringLiteral("2014.1"));
        QCOMPARE(labelText(&notice, "datelab"), QStringLiteral("(September, 2014)"));
        QCOMPARE(
            notice.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->toPlainText().split(u'\n'),
            QStringList({"A new version of the Rankora program was installed on your computer ",
                         "since the last time you used the program. ", "",
                         "To see what has changed in this version, please visit the Rankora ",
                         "page on our website (under construction)."}));
        bool closedByOk = false;
        whenShown<TNewVersionWarning>([&](TNewVersionWarning* dialog) {
            checkOnlyOkCloses(dialog);
            QVERIFY(button(dialog, "OKButton")->isDefault());
            QTest::keyClick(dialog, Qt::Key_Return);
            closedByOk = true;
        });
        QCOMPARE(notice.exec(), int(QDialog::Accepted));
        QVERIFY(closedByOk);
    }
};

QTEST_MAIN(InfoWindowsTest)
#include "infowindows_test.moc"
