#include "app/helppages.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/disclaimer.h"
#include "app/infowidgets.h"
#include "app/projectinfo.h"

// The help pictures live in the library's resources; a static library must
// register them itself.
static void initHelpResources() {
    Q_INIT_RESOURCE(help);
}

namespace rankora {

namespace {

// The texts of the free functions below, for the translations.
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(rankora::Thelppages)
};

}  // namespace

namespace {

QString textbook() {
    return QStringLiteral("%1, %2, %3, %4")
        .arg(QString::fromUtf8(kTextbookAuthor), QString::fromUtf8(kTextbookTitle),
             QString::fromUtf8(kTextbookEdition), QString::fromUtf8(kTextbookPages));
}

// ---- page texts ------------------------------------------------------------

QString generalInformation() {
    return QStringList{
        QStringLiteral("Rankora"),
        QString(),
        Texts::tr(
            "Rankora performs the Friedman test, a non-parametric two-way analysis of variance "
            "that tests for differences between the rows of a table. The data are ranked per "
            "column (ties get the mean of the ranks they span), and the rank sums of the rows are "
            "compared. The null hypothesis is that the ranking is independent of the rows; when "
            "it is rejected, some rows have a preferred rank, and a multiple comparison of rows "
            "then determines which (subsets of) rows do not differ from each other."),
        QString(),
        Texts::tr("The implementation follows ") + textbook() + u'.',
        QString(),
        Texts::tr("Basic use of the program:"),
        Texts::tr("1. Read data from Excel"),
        Texts::tr("2. Press Calculate"),
        Texts::tr("3. Inspect results, sort by mean rank if required"),
        Texts::tr("4. Save results to Excel"),
        QString(),
        Texts::tr(
            "Without Excel: open a workbook file with File - Open workbook..., or type or paste "
            "the table into the input page (see 'Read Excel file')."),
        QString(),
        Texts::tr("Disclaimer"),
        disclaimerParagraph(),
    }
        .join(u'\n');
}

const char* const kReadTop[] = {
    QT_TRANSLATE_NOOP("rankora::Thelppages",
                      "Without Excel: Rankora reads workbook files too. Choose File - Open "
                      "workbook... to open an"),
    QT_TRANSLATE_NOOP("rankora::Thelppages",
                      ".xlsx, .ods or .csv file; the read and save dialogs then list it as an open "
                      "book. To work"),
    QT_TRANSLATE_NOOP("rankora::Thelppages",
                      "with a running LibreOffice Calc instead, start it with"),
    QT_TRANSLATE_NOOP("rankora::Thelppages",
                      "    soffice --calc --accept=\"pipe,name=rankora;urp;\""),
    QT_TRANSLATE_NOOP(
        "rankora::Thelppages",
        "and choose File - Spreadsheet link. A table can also be typed into the input page, or"),
    QT_TRANSLATE_NOOP(
        "rankora::Thelppages",
        "pasted there with Ctrl+V (at the top-left cell: a whole table with its identifiers)."),
    "",
    QT_TRANSLATE_NOOP("rankora::Thelppages",
                      "Tables the other way round: when the groups to compare are the columns of "
                      "the range, choose"),
    QT_TRANSLATE_NOOP("rankora::Thelppages",
                      "'groups compared: columns' and the table is taken transposed. 'long' reads "
                      "a table of one"),
    QT_TRANSLATE_NOOP("rankora::Thelppages",
                      "value a line under a header line; choose its block, group and value columns "
                      "in the lists."),
    QT_TRANSLATE_NOOP("rankora::Thelppages",
                      "When the range has empty cells, the read asks once whether to replace them "
                      "with the value"),
    QT_TRANSLATE_NOOP(
        "rankora::Thelppages",
        "given, or to leave out their blocks. With 'drop their blocks' ticked it leaves out every"),
    QT_TRANSLATE_NOOP(
        "rankora::Thelppages",
        "block (column) that has an empty cell without asking. A paste of a whole table asks the"),
    QT_TRANSLATE_NOOP(
        "rankora::Thelppages",
        "same. The input page says which was used; the output page says what was done."),
    "",
    QT_TRANSLATE_NOOP("rankora::Thelppages",
                      "NOTE: Excel has to be running, and the book (spreadsheet) with your data"),
    QT_TRANSLATE_NOOP("rankora::Thelppages", "      should be opened."),
    QT_TRANSLATE_NOOP(
        "rankora::Thelppages",
        "      Excel should NOT be in edit mode. To make sure of this: place the cursor "),
    QT_TRANSLATE_NOOP("rankora::Thelppages", "      outside the data range and press 'Enter'."),
    "",
    QT_TRANSLATE_NOOP("rankora::Thelppages", "Prepare a worksheet"),
    QT_TRANSLATE_NOOP("rankora::Thelppages",
                      "The data have to be entered into a row x column table. "),
    QT_TRANSLATE_NOOP(
        "rankora::Thelppages",
        "Note that the program tests for differences between rows, more or less ignoring the "
        "differences between columns. "),
};

const char* const kReadLower[] = {
    QT_TRANSLATE_NOOP("rankora::Thelppages",
                      "In this example the user wants to compare the performance of the methods "
                      "(column 2) on the "
                      "different genes. "),
    QT_TRANSLATE_NOOP("rankora::Thelppages",
                      "The difference between genes is not tested when the input is given like "
                      "this. To compare the "
                      "results per gene, ignoring the "),
    QT_TRANSLATE_NOOP("rankora::Thelppages",
                      "difference between methods, the table has to be transposed."),
    "",
    QT_TRANSLATE_NOOP("rankora::Thelppages", "Import data into Rankora:"),
    QT_TRANSLATE_NOOP("rankora::Thelppages", "- Choose File - Read data from Excel file . "),
    QT_TRANSLATE_NOOP("rankora::Thelppages", "- In the 'Read values from Excel' dialog:"),
    QT_TRANSLATE_NOOP("rankora::Thelppages", "1. choose the Excel book that contains your data"),
    QT_TRANSLATE_NOOP("rankora::Thelppages", "2. choose the sheet that contains your data"),
    QT_TRANSLATE_NOOP(
        "rankora::Thelppages",
        "3. give the column letters and row numbers of the range of cells that you want to read."),
    QT_TRANSLATE_NOOP(
        "rankora::Thelppages",
        "    (note that the leading column A is not included, only 1 row and 1 column with "
        "identifiers is allowed)"),
    QT_TRANSLATE_NOOP(
        "rankora::Thelppages",
        "4. give the value that should be substituted for empty cells (=defined missing value)"),
};

const char* const kResults[] = {
    QT_TRANSLATE_NOOP(
        "rankora::Thelppages",
        "After data import and pressing 'Calculate', checking the 'sort by mean rank' option, the "
        "Output page looks like this. In the top-part the result of the test "),
    QT_TRANSLATE_NOOP("rankora::Thelppages",
                      "of the overall null hypothesis is given. In this case this null hypothesis "
                      "is rejected and a "
                      "multiple comparison of rows is performed. The result of this "),
    QT_TRANSLATE_NOOP("rankora::Thelppages",
                      "comparison can most easily be interpreted after sorting the rows and "
                      "columns by mean rank. "
                      "The "
                      "clusters of 'NS' around the diagonal indicate "),
    QT_TRANSLATE_NOOP("rankora::Thelppages",
                      "(overlapping) homogeneous subsets of, in this case, methods."),
};

const char* const kSave[] = {
    QT_TRANSLATE_NOOP("rankora::Thelppages",
                      "NOTE: Excel must be running to save results to Excel"),
    "",
    QT_TRANSLATE_NOOP("rankora::Thelppages", "To Save the results to Excel:"),
    QT_TRANSLATE_NOOP("rankora::Thelppages", "- Choose Save to Excel from the File menu"),
    QT_TRANSLATE_NOOP("rankora::Thelppages", "- in the Save-to-Excel dialog"),
    QT_TRANSLATE_NOOP("rankora::Thelppages",
                      "1. choose on which sheet to write the results, by default the program will "
                      "insert a new sheet"),
    QT_TRANSLATE_NOOP(
        "rankora::Thelppages",
        "2. give column and row to write the results. Note that the contents of this range will be "
        "overwritten"),
    QT_TRANSLATE_NOOP("rankora::Thelppages", "3. press OK"),
    "",
    QT_TRANSLATE_NOOP(
        "rankora::Thelppages",
        "Without Excel: the results go into an open .xlsx workbook file, or into a new book that"),
    QT_TRANSLATE_NOOP("rankora::Thelppages",
                      "Rankora saves where you say (.ods and .csv files are read only); with the "
                      "LibreOffice Calc"),
    QT_TRANSLATE_NOOP("rankora::Thelppages",
                      "link (File - Spreadsheet link) they go into the running Calc."),
    "",
    QT_TRANSLATE_NOOP("rankora::Thelppages",
                      "'also write the details' adds a sheet named after the report's, with ' "
                      "details' appended:"),
    QT_TRANSLATE_NOOP(
        "rankora::Thelppages",
        "the chi-square form, Kendall's W, the unrounded p of the F form, the p of every pair of"),
    QT_TRANSLATE_NOOP("rankora::Thelppages",
                      "groups, the letters and the results paragraph of the details page."),
    "",
    QT_TRANSLATE_NOOP("rankora::Thelppages",
                      "'place the diagram beside the report' puts the critical-difference diagram "
                      "of the report's"),
    QT_TRANSLATE_NOOP("rankora::Thelppages",
                      "own marks (unadjusted, whatever the details page adjusts) into the sheet as "
                      "a picture, one"),
    QT_TRANSLATE_NOOP("rankora::Thelppages",
                      "column right of the report's top-right cell. The details sheet gives the "
                      "decisions of the"),
    QT_TRANSLATE_NOOP(
        "rankora::Thelppages",
        "adjustment chosen, under a heading that names it, beside those marks; the chart page"),
    QT_TRANSLATE_NOOP("rankora::Thelppages", "shows and exports the adjusted picture."),
};

const char* const kTroubleBand[] = {
    QT_TRANSLATE_NOOP("rankora::Thelppages",
                      "Texts cannot be handled as values. When Rankora finds a text that cannot be "
                      "converted into a "
                      "number it will report "),
    QT_TRANSLATE_NOOP("rankora::Thelppages", "a \"not a valid floating point value\" error.    "),
    QT_TRANSLATE_NOOP("rankora::Thelppages", "Replace texts with numerical values or codes."),
    QT_TRANSLATE_NOOP(
        "rankora::Thelppages",
        "When the error box is closed, the input page shows the offending cell selected."),
};

const char* const kTroubleGeneral[] = {
    QT_TRANSLATE_NOOP("rankora::Thelppages", "In General:"),
    "",
    QT_TRANSLATE_NOOP("rankora::Thelppages",
                      "Excel should use the decimal separators defined in Windows "),
    QT_TRANSLATE_NOOP("rankora::Thelppages", "- in Excel goto Tools"),
    QT_TRANSLATE_NOOP("rankora::Thelppages", "- choose Options"),
    QT_TRANSLATE_NOOP("rankora::Thelppages", "- choose International"),
    QT_TRANSLATE_NOOP("rankora::Thelppages", "- make sure 'use system separators' is checked"),
    "",
    QT_TRANSLATE_NOOP(
        "rankora::Thelppages",
        "Rankora reads the decimals visible in Excel; increase the number of decimals if required"),
    "",
    QT_TRANSLATE_NOOP(
        "rankora::Thelppages",
        "Rankora expects 1 header row and 1 leading column with column and row identifiers, "
        "respectively. "),
    QT_TRANSLATE_NOOP("rankora::Thelppages",
                      "Only the row identifiers are reported in the output."),
};

QString references() {
    return QStringList{
        Texts::tr("References"),
        QString(),
        Texts::tr("The Friedman test and the multiple comparison of rows:"),
        QStringLiteral("%1 (%2). %3, %4. %5. %6.")
            .arg(QString::fromUtf8(kTextbookAuthor), QString::fromUtf8(kTextbookYear),
                 QString::fromUtf8(kTextbookTitle), QString::fromUtf8(kTextbookEdition),
                 QString::fromUtf8(kTextbookPublisher), QString::fromUtf8(kTextbookPages)),
        QString(),
        Texts::tr("The p-value of the test statistic (incomplete beta function, by its "
                  "continued fraction and the logarithm of the gamma function) and the t "
                  "value used in the multiple comparisons:"),
        Texts::tr("W.H. Press, S.A. Teukolsky, W.T. Vetterling, B.P. Flannery. Numerical "
                  "Recipes in C: The Art of Scientific Computing. Cambridge University "
                  "Press."),
        QString(),
        Texts::tr("LibreOffice is a trademark of The Document Foundation."),
        Texts::tr("Excel is a trademark of Microsoft"),
    }
        .join(u'\n');
}

// ---- page parts ------------------------------------------------------------

QPlainTextEdit* lines(std::span<const char* const> text, const QString& name) {
    return makeTextBox(joinLines(text, "rankora::Thelppages"), name);
}

QLabel* picture(const QString& resource, const QString& name) {
    auto* label = new QLabel;
    label->setObjectName(name);
    label->setPixmap(QPixmap(resource));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// A page whose content scrolls when the window is smaller than its pictures.
QWidget* scrollingPage(QWidget* content) {
    auto* area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(content);
    return area;
}

QWidget* readPage() {
    auto* content = new QWidget;
    QPlainTextEdit* top = lines(kReadTop, QStringLiteral("readTopText"));
    top->setFixedHeight(250);
    auto* lower = new QHBoxLayout;
    QPlainTextEdit* lowerText = lines(kReadLower, QStringLiteral("readLowerText"));
    lowerText->setMinimumHeight(330);
    lower->addWidget(lowerText, 1);
    lower->addWidget(
        picture(QStringLiteral(":/help/readdialog.png"), QStringLiteral("readDialogPicture")));
    auto* layout = new QVBoxLayout(content);
    layout->addWidget(top);
    layout->addWidget(
        picture(QStringLiteral(":/help/worksheet.png"), QStringLiteral("worksheetPicture")));
    layout->addLayout(lower, 1);
    return scrollingPage(content);
}

QWidget* resultsPage() {
    auto* content = new QWidget;
    QPlainTextEdit* text = lines(kResults, QStringLiteral("resultsText"));
    text->setFixedHeight(81);
    auto* layout = new QVBoxLayout(content);
    layout->addWidget(text);
    layout->addWidget(
        picture(QStringLiteral(":/help/output.png"), QStringLiteral("outputPicture")));
    layout->addStretch();
    return scrollingPage(content);
}

QWidget* savePage() {
    auto* content = new QWidget;
    QPlainTextEdit* text = lines(kSave, QStringLiteral("saveText"));
    text->setFixedHeight(153);
    auto* layout = new QVBoxLayout(content);
    layout->addWidget(text);
    layout->addWidget(
        picture(QStringLiteral(":/help/savedialog.png"), QStringLiteral("saveDialogPicture")));
    layout->addStretch();
    return scrollingPage(content);
}

QWidget* troublePage() {
    auto* content = new QWidget;
    auto* band = new QHBoxLayout;
    band->addWidget(
        picture(QStringLiteral(":/help/errorbox.png"), QStringLiteral("errorBoxPicture")));
    QPlainTextEdit* bandText = lines(kTroubleBand, QStringLiteral("troubleBandText"));
    bandText->setFixedHeight(110);
    band->addWidget(bandText, 1);
    auto* layout = new QVBoxLayout(content);
    layout->addLayout(band);
    layout->addWidget(lines(kTroubleGeneral, QStringLiteral("troubleGeneralText")), 1);
    return scrollingPage(content);
}

}  // namespace

Thelppages::Thelppages(QWidget* parent) : QDialog(parent) {
    initHelpResources();
    setObjectName(QStringLiteral("helppages"));
    setWindowTitle(tr("RANKORA HELP"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    resize(971, 655);

    pageControl_ = new QTabWidget;
    pageControl_->setObjectName(QStringLiteral("PageControl1"));
    QPlainTextEdit* general = makeTextBox(generalInformation(), QStringLiteral("generalText"));
    pageControl_->addTab(general, tr("General Information"));
    pageControl_->addTab(readPage(), tr("Read Excel file"));
    pageControl_->addTab(resultsPage(), tr("Results"));
    pageControl_->addTab(savePage(), tr("Save to Excel file"));
    pageControl_->addTab(troublePage(), tr("Trouble Shooting"));
    QPlainTextEdit* refs = makeTextBox(references(), QStringLiteral("referencesText"));
    refs->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    pageControl_->addTab(refs, tr("References"));
    // Opened at the first page, whichever page was shown last time.
    pageControl_->setCurrentIndex(0);

    auto* ok = new QPushButton(tr("OK"));
    ok->setObjectName(QStringLiteral("OKButton1"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pageControl_, 1);
    layout->addWidget(makeButtonBar(35, {ok}, QStringLiteral("Panel1")));
}

void showHelp(QWidget* parent) {
    Thelppages help(parent);
    help.pages()->setCurrentIndex(0);
    help.exec();
}

}  // namespace rankora
