#include "app/helppages.h"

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
        QStringLiteral(
            "Rankora performs the Friedman test, a non-parametric two-way analysis of variance "
            "that tests for differences between the rows of a table. The data are ranked per "
            "column (ties get the mean of the ranks they span), and the rank sums of the rows are "
            "compared. The null hypothesis is that the ranking is independent of the rows; when "
            "it is rejected, some rows have a preferred rank, and a multiple comparison of rows "
            "then determines which (subsets of) rows do not differ from each other."),
        QString(),
        QStringLiteral("The implementation follows ") + textbook() + u'.',
        QString(),
        QStringLiteral("Basic use of the program:"),
        QStringLiteral("1. Read data from Excel"),
        QStringLiteral("2. Press Calculate"),
        QStringLiteral("3. Inspect results, sort by mean rank if required"),
        QStringLiteral("4. Save results to Excel"),
        QString(),
        QStringLiteral(
            "Without Excel: open a workbook file with File - Open workbook..., or type or paste "
            "the table into the input page (see 'Read Excel file')."),
        QString(),
        QStringLiteral("Disclaimer"),
        disclaimerParagraph(),
    }
        .join(u'\n');
}

const char* const kReadTop[] = {
    "Without Excel: Rankora reads workbook files too. Choose File - Open workbook... to open an",
    ".xlsx, .ods or .csv file; the read and save dialogs then list it as an open book. To work",
    "with a running LibreOffice Calc instead, start it with",
    "    soffice --calc --accept=\"pipe,name=rankora;urp;\"",
    "and choose File - Spreadsheet link. A table can also be typed into the input page, or",
    "pasted there with Ctrl+V (at the top-left cell: a whole table with its identifiers).",
    "",
    "Tables the other way round: when the groups to compare are the columns of the range, choose",
    "'groups compared: columns' and the table is taken transposed. 'long' reads a table of one",
    "value a line under a header line; choose its block, group and value columns in the lists.",
    "When the range has empty cells, the read asks once whether to replace them with the value",
    "given, or to leave out their blocks. With 'drop their blocks' ticked it leaves out every",
    "block (column) that has an empty cell without asking. A paste of a whole table asks the",
    "same. The input page says which was used; the output page says what was done.",
    "",
    "NOTE: Excel has to be running, and the book (spreadsheet) with your data",
    "      should be opened.",
    "      Excel should NOT be in edit mode. To make sure of this: place the cursor ",
    "      outside the data range and press 'Enter'.",
    "",
    "Prepare a worksheet",
    "The data have to be entered into a row x column table. ",
    ("Note that the program tests for differences between rows, more or less ignoring the "
     "differences between columns. "),
};

const char* const kReadLower[] = {
    "In this example the user wants to compare the performance of the methods (column 2) on the "
    "different genes. ",
    "The difference between genes is not tested when the input is given like this. To compare the "
    "results per gene, ignoring the ",
    "difference between methods, the table has to be transposed.",
    "",
    "Import data into Rankora:",
    "- Choose File - Read data from Excel file . ",
    "- In the 'Read values from Excel' dialog:",
    "1. choose the Excel book that contains your data",
    "2. choose the sheet that contains your data",
    "3. give the column letters and row numbers of the range of cells that you want to read.",
    "    (note that the leading column A is not included, only 1 row and 1 column with "
    "identifiers is allowed)",
    "4. give the value that should be substituted for empty cells (=defined missing value)",
};

const char* const kResults[] = {
    "After data import and pressing 'Calculate', checking the 'sort by mean rank' option, the "
    "Output page looks like this. In the top-part the result of the test ",
    "of the overall null hypothesis is given. In this case this null hypothesis is rejected and a "
    "multiple comparison of rows is performed. The result of this ",
    "comparison can most easily be interpreted after sorting the rows and columns by mean rank. "
    "The "
    "clusters of 'NS' around the diagonal indicate ",
    "(overlapping) homogeneous subsets of, in this case, methods.",
};

const char* const kSave[] = {
    "NOTE: Excel must be running to save results to Excel",
    "",
    "To Save the results to Excel:",
    "- Choose Save to Excel from the File menu",
    "- in the Save-to-Excel dialog",
    "1. choose on which sheet to write the results, by default the program will insert a new sheet",
    ("2. give column and row to write the results. Note that the contents of this range will be "
     "overwritten"),
    "3. press OK",
    "",
    "Without Excel: the results go into an open .xlsx workbook file, or into a new book that",
    "Rankora saves where you say (.ods and .csv files are read only); with the LibreOffice Calc",
    "link (File - Spreadsheet link) they go into the running Calc.",
    "",
    "'also write the details' adds a sheet named after the report's, with ' details' appended:",
    "the chi-square form, Kendall's W, the unrounded p of the F form, the p of every pair of",
    "groups, the letters and the results paragraph of the details page.",
    "",
    "'place the diagram beside the report' puts the critical-difference diagram of the report's",
    "own marks (unadjusted, whatever the details page adjusts) into the sheet as a picture, one",
    "column right of the report's top-right cell. The details sheet gives the decisions of the",
    "adjustment chosen, under a heading that names it, beside those marks; the chart page",
    "shows and exports the adjusted picture.",
};

const char* const kTroubleBand[] = {
    ("Texts cannot be handled as values. When Rankora finds a text that cannot be converted into a "
     "number it will report "),
    "a \"not a valid floating point value\" error.    ",
    "Replace texts with numerical values or codes.",
    "When the error box is closed, the input page shows the offending cell selected.",
};

const char* const kTroubleGeneral[] = {
    "In General:",
    "",
    "Excel should use the decimal separators defined in Windows ",
    "- in Excel goto Tools",
    "- choose Options",
    "- choose International",
    "- make sure 'use system separators' is checked",
    "",
    "Rankora reads the decimals visible in Excel; increase the number of decimals if required",
    "",
    ("Rankora expects 1 header row and 1 leading column with column and row identifiers, "
     "respectively. "),
    "Only the row identifiers are reported in the output.",
};

QString references() {
    return QStringList{
        QStringLiteral("References"),
        QString(),
        QStringLiteral("The Friedman test and the multiple comparison of rows:"),
        QStringLiteral("%1 (%2). %3, %4. %5. %6.")
            .arg(QString::fromUtf8(kTextbookAuthor), QString::fromUtf8(kTextbookYear),
                 QString::fromUtf8(kTextbookTitle), QString::fromUtf8(kTextbookEdition),
                 QString::fromUtf8(kTextbookPublisher), QString::fromUtf8(kTextbookPages)),
        QString(),
        QStringLiteral("The p-value of the test statistic (incomplete beta function, by its "
                       "continued fraction and the logarithm of the gamma function) and the t "
                       "value used in the multiple comparisons:"),
        QStringLiteral("W.H. Press, S.A. Teukolsky, W.T. Vetterling, B.P. Flannery. Numerical "
                       "Recipes in C: The Art of Scientific Computing. Cambridge University "
                       "Press."),
        QString(),
        QStringLiteral("LibreOffice is a trademark of The Document Foundation."),
        QStringLiteral("Excel is a trademark of Microsoft"),
    }
        .join(u'\n');
}

// ---- page parts ------------------------------------------------------------

QPlainTextEdit* lines(std::span<const char* const> text, const QString& name) {
    return makeTextBox(joinLines(text), name);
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
    setWindowTitle(QStringLiteral("RANKORA HELP"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    resize(971, 655);

    pageControl_ = new QTabWidget;
    pageControl_->setObjectName(QStringLiteral("PageControl1"));
    QPlainTextEdit* general = makeTextBox(generalInformation(), QStringLiteral("generalText"));
    pageControl_->addTab(general, QStringLiteral("General Information"));
    pageControl_->addTab(readPage(), QStringLiteral("Read Excel file"));
    pageControl_->addTab(resultsPage(), QStringLiteral("Results"));
    pageControl_->addTab(savePage(), QStringLiteral("Save to Excel file"));
    pageControl_->addTab(troublePage(), QStringLiteral("Trouble Shooting"));
    QPlainTextEdit* refs = makeTextBox(references(), QStringLiteral("referencesText"));
    refs->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    pageControl_->addTab(refs, QStringLiteral("References"));
    // Opened at the first page, whichever page was shown last time.
    pageControl_->setCurrentIndex(0);

    auto* ok = new QPushButton(QStringLiteral("OK"));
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
