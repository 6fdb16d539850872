#include "app/batchdialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSortFilterProxyModel>
#include <QStandardPaths>
#include <QTableView>
#include <QTimer>
#include <cmath>
#include <utility>

#include "analysis/batchsplit.h"
#include "analysis/model.h"
#include "analysis/numtext.h"
#include "app/dialogparts.h"
#include "app/errorbox.h"
#include "app/helppages.h"
#include "app/linkcontroller.h"
#include "app/localformat.h"
#include "app/saveexcel.h"
#include "core/error.h"
#include "link/batchsave.h"
#include "link/conversions.h"
#include "link/spreadsheetlink.h"

namespace rankora {

namespace {

QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

enum Column {
    Id,
    Groups,
    Blocks,
    T2,
    Df1,
    Df2,
    P,
    ChiSquare,
    ChiSquareP,
    KendallW,
    PairsDifferent,
    PAdjusted,
    ErrorText,
    ColumnCount
};

// The adjustments across the tables, in the order of the list.
constexpr Adjustment kAdjustments[] = {Adjustment::Fdr, Adjustment::Holm, Adjustment::Bonferroni,
                                       Adjustment::None};

// A cell that stopped a table's calculation, as the batch names it: the
// cell, and for an empty one the dialog's ways out.
std::string batchCellError(const AnalysisModel& model, const CellConversionError& e) {
    const CellPlace place = model.cellPlace(e.col(), e.row());
    if (dynamic_cast<const EmptyCellError*>(&e) != nullptr)
        return BatchDialog::tr(
                   "Cell (%1) is empty: give a text for empty cells, or drop their "
                   "blocks")
            .arg(qs(place.names()))
            .toStdString();
    return std::string(e.what()) + " (" + place.names() + ")";
}

// The question before the summary writes over filled cells.
enum class OverwriteAnswer { NewSheet, Overwrite, Cancel };

OverwriteAnswer askOverwrite(QWidget* parent, const SaveCover& cover) {
    QMessageBox ask(QMessageBox::Warning, BatchDialog::tr("Save the summary"),
                    qs(summaryOverwriteText(cover)), QMessageBox::NoButton, parent);
    ask.setObjectName(QStringLiteral("overwriteQuestion"));
    ask.setInformativeText(BatchDialog::tr(
        "Save the summary on a new sheet of the book, or write it over those cells? Cancel "
        "leaves everything as it was."));
    QPushButton* newSheet =
        ask.addButton(BatchDialog::tr("Save on a new sheet"), QMessageBox::AcceptRole);
    newSheet->setObjectName(QStringLiteral("saveOnNewSheet"));
    QPushButton* overwrite =
        ask.addButton(BatchDialog::tr("Overwrite them"), QMessageBox::DestructiveRole);
    overwrite->setObjectName(QStringLiteral("overwriteThem"));
    ask.addButton(QMessageBox::Cancel);
    ask.setDefaultButton(newSheet);
    ask.setEscapeButton(QMessageBox::Cancel);
    ask.exec();
    if (ask.clickedButton() == newSheet) return OverwriteAnswer::NewSheet;
    if (ask.clickedButton() == overwrite) return OverwriteAnswer::Overwrite;
    return OverwriteAnswer::Cancel;
}

}  // namespace

// ---- the table of summaries -------------------------------------------------------------

BatchResultsModel::BatchResultsModel(const QLocale& locale, QObject* parent)
    : QAbstractTableModel(parent), locale_(locale) {}

void BatchResultsModel::setResults(std::vector<TableSummary> summaries, Adjustment adjustment) {
    beginResetModel();
    summaries_ = std::move(summaries);
    adjustment_ = adjustment;
    std::vector<std::optional<double>> p;
    p.reserve(summaries_.size());
    for (const TableSummary& s : summaries_)
        p.push_back(s.failed() ? std::nullopt : std::optional<double>(s.p));
    adjusted_ = adjustAcrossTables(p, adjustment);
    endResetModel();
}

void BatchResultsModel::setAdjustment(Adjustment adjustment) {
    if (adjustment == adjustment_) return;
    std::vector<std::optional<double>> p;
    p.reserve(summaries_.size());
    for (const TableSummary& s : summaries_)
        p.push_back(s.failed() ? std::nullopt : std::optional<double>(s.p));
    adjusted_ = adjustAcrossTables(p, adjustment);
    adjustment_ = adjustment;
    if (!summaries_.empty())
        emit dataChanged(index(0, PAdjusted), index(rowCount() - 1, PAdjusted));
    emit headerDataChanged(Qt::Horizontal, PAdjusted, PAdjusted);
}

std::int64_t BatchResultsModel::failed() const {
    std::int64_t n = 0;
    for (const TableSummary& s : summaries_) n += s.failed() ? 1 : 0;
    return n;
}

int BatchResultsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(summaries_.size());
}

int BatchResultsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant BatchResultsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    if (role != Qt::DisplayRole && role != Qt::UserRole && role != Qt::ToolTipRole &&
        role != Qt::TextAlignmentRole)
        return {};
    const auto row = static_cast<std::size_t>(index.row());
    const TableSummary& s = summaries_[row];
    const int col = index.column();
    if (role == Qt::TextAlignmentRole)
        return col == Id || col == ErrorText ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                                             : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (col == Id) return qs(s.id);
    if (col == ErrorText) return qs(s.error);
    if (role == Qt::ToolTipRole) return s.failed() ? QVariant(qs(s.error)) : QVariant();
    if (s.failed()) return {};
    // The number, shown and sorted; none for an undefined one.
    std::optional<double> v;
    int decimals = -1;  // -1: four significant digits (p-values)
    switch (col) {
        case Groups:
            v = s.groups;
            decimals = 0;
            break;
        case Blocks:
            v = s.blocks;
            decimals = 0;
            break;
        case T2:
            v = s.t2;
            decimals = 3;
            break;
        case Df1:
            v = static_cast<double>(s.df1);
            decimals = 0;
            break;
        case Df2:
            v = static_cast<double>(s.df2);
            decimals = 0;
            break;
        case P:
            v = s.p;
            break;
        case ChiSquare:
            v = s.chiSquare;
            decimals = 3;
            break;
        case ChiSquareP:
            v = s.chiSquareP;
            break;
        case KendallW:
            v = s.kendallW;
            decimals = 3;
            break;
        case PairsDifferent:
            v = static_cast<double>(s.pairsDifferent);
            decimals = 0;
            break;
        case PAdjusted:
            v = adjusted_[row];
            break;
        default:
            return {};
    }
    if (!v) return {};
    if (role == Qt::UserRole) return *v;
    return decimals < 0 ? locale_.toString(*v, 'g', 4) : locale_.toString(*v, 'f', decimals);
}

QVariant BatchResultsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
    if (orientation == Qt::Vertical) return section + 1;
    switch (section) {
        case Id:
            return tr("table");
        case Groups:
            return tr("k");
        case Blocks:
            return tr("b");
        case T2:
            return tr("T2");
        case Df1:
            return tr("df1");
        case Df2:
            return tr("df2");
        case P:
            return tr("p");
        case ChiSquare:
            return tr("chi-square");
        case ChiSquareP:
            return tr("p (chi-square)");
        case KendallW:
            return tr("W");
        case PairsDifferent:
            return tr("pairs different");
        case PAdjusted:
            switch (adjustment_) {
                case Adjustment::Fdr:
                    return tr("p (BH)");
                case Adjustment::Holm:
                    return tr("p (Holm)");
                case Adjustment::Bonferroni:
                    return tr("p (Bonferroni)");
                case Adjustment::None:
                    break;
            }
            return tr("p (unadjusted)");
        case ErrorText:
            return tr("error");
        default:
            return {};
    }
}

// ---- the dialog -------------------------------------------------------------------------

BatchDialog::BatchDialog(std::shared_ptr<SpreadsheetBackend> backend, LinkDialogHooks hooks,
                         const QLocale& locale, const QString& alphaText, QWidget* parent)
    : LinkDialog(std::move(backend), std::move(hooks), parent), locale_(locale) {
    setObjectName(QStringLiteral("batchform"));
    setWindowTitle(tr("Many tables"));
    createFields();
    alpha_->setText(alphaText);
    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    layOut(grid);
    connectFields();
    showSource();
}

void BatchDialog::createFields() {
    QComboBox* books = listBox(this, QStringLiteral("booksbox"));
    QComboBox* sheets = listBox(this, QStringLiteral("sheetbox"));
    setLinkControls(books, sheets, button(this, tr("Open…"), QStringLiteral("openbut")));
    longSource_ = new QRadioButton(tr("one per value of a column of a long table"), this);
    longSource_->setObjectName(QStringLiteral("longSource"));
    longSource_->setToolTip(
        tr("The sheet holds a long table, one value a line, with a column that tells the tables "
           "apart (a gene, a protein, a dataset); the lines of one table come together"));
    sheetsSource_ = new QRadioButton(tr("one per worksheet of the book"), this);
    sheetsSource_->setObjectName(QStringLiteral("sheetsSource"));
    sheetsSource_->setToolTip(tr("Every worksheet holds a table, read as its used range"));
    auto* sources = new QButtonGroup(this);
    sources->addButton(longSource_);
    sources->addButton(sheetsSource_);
    longSource_->setChecked(true);
    auto list = [this](const QString& name) {
        QComboBox* box = listBox(this, name);
        box->setMinimumContentsLength(8);
        return box;
    };
    byColumn_ = list(QStringLiteral("byColumn"));
    blockColumn_ = list(QStringLiteral("blockColumn"));
    groupColumn_ = list(QStringLiteral("groupColumn"));
    valueColumn_ = list(QStringLiteral("valueColumn"));
    groupsInRows_ = new QRadioButton(tr("rows"), this);
    groupsInRows_->setObjectName(QStringLiteral("groupsInRows"));
    groupsInColumns_ = new QRadioButton(tr("columns"), this);
    groupsInColumns_->setObjectName(QStringLiteral("groupsInColumns"));
    auto* groups = new QButtonGroup(this);
    groups->addButton(groupsInRows_);
    groups->addButton(groupsInColumns_);
    groupsInRows_->setChecked(true);
    alpha_ = editField(this, QStringLiteral("alphaField"), edits_);
    missing_ = editField(this, QStringLiteral("missvalin"), edits_);
    missing_->setToolTip(tr("The text empty cells get (empty: a table with an empty cell fails)"));
    dropIncomplete_ = new QCheckBox(tr("drop blocks with empty cells"), this);
    dropIncomplete_->setObjectName(QStringLiteral("dropIncomplete"));
    adjustment_ = new QComboBox(this);
    adjustment_->setObjectName(QStringLiteral("tablesAdjustment"));
    adjustment_->addItems({tr("Benjamini-Hochberg (false discovery rate)"), tr("Holm"),
                           tr("Bonferroni"), tr("none")});
    run_ = button(this, tr("Run"), QStringLiteral("runbut"));
    run_->setDefault(true);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("batchStatus"));
    status_->setWordWrap(true);
    results_ = new BatchResultsModel(locale_, this);
    sorted_ = new QSortFilterProxyModel(this);
    sorted_->setSourceModel(results_);
    sorted_->setSortRole(Qt::UserRole);
    table_ = new QTableView(this);
    table_->setObjectName(QStringLiteral("batchTable"));
    table_->setModel(sorted_);
    // Room for a screenful of tables: the dialog opens at its size hint.
    table_->setMinimumSize(1040, 380);
    table_->setSortingEnabled(true);
    table_->sortByColumn(-1, Qt::AscendingOrder);  // input order until a heading is clicked
    table_->horizontalHeader()->setSortIndicatorShown(true);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
    save_ = button(this, tr("Save as sheet…"), QStringLiteral("savebut"));
    save_->setEnabled(false);
    close_ = button(this, tr("Close"), QStringLiteral("closebut"));
}

void BatchDialog::layOut(QGridLayout* grid) {
    grid->addWidget(caption(this, tr("book:"), booksbox_), 0, 0);
    grid->addWidget(booksbox_, 0, 1, 1, 6);
    grid->addWidget(openbut_, 0, 7);
    grid->addWidget(caption(this, tr("sheet:"), sheetbox_), 1, 0);
    grid->addWidget(sheetbox_, 1, 1, 1, 6);
    grid->addWidget(new QLabel(tr("tables:"), this), 2, 0);
    grid->addWidget(longSource_, 2, 1, 1, 4);
    grid->addWidget(sheetsSource_, 2, 5, 1, 3);
    grid->addWidget(caption(this, tr("told apart by:"), byColumn_), 3, 0);
    grid->addWidget(byColumn_, 3, 1);
    grid->addWidget(caption(this, tr("block:"), blockColumn_), 3, 2);
    grid->addWidget(blockColumn_, 3, 3);
    grid->addWidget(caption(this, tr("group:"), groupColumn_), 3, 4);
    grid->addWidget(groupColumn_, 3, 5);
    grid->addWidget(caption(this, tr("value:"), valueColumn_), 3, 6);
    grid->addWidget(valueColumn_, 3, 7);
    auto* groupsRow = new QHBoxLayout;
    groupsRow->addWidget(groupsInRows_);
    groupsRow->addWidget(groupsInColumns_);
    groupsRow->addStretch();
    grid->addWidget(new QLabel(tr("groups compared:"), this), 4, 0);
    grid->addLayout(groupsRow, 4, 1, 1, 7);
    grid->addWidget(caption(this, tr("alpha:"), alpha_), 5, 0);
    grid->addWidget(alpha_, 5, 1);
    grid->addWidget(caption(this, tr("empty cells:"), missing_), 5, 2);
    grid->addWidget(missing_, 5, 3);
    grid->addWidget(dropIncomplete_, 5, 4, 1, 2);
    grid->addWidget(caption(this, tr("p adjusted across the tables:"), adjustment_), 6, 0, 1, 2);
    grid->addWidget(adjustment_, 6, 2, 1, 3);
    grid->addWidget(run_, 6, 7);
    grid->addWidget(status_, 7, 0, 1, 8);
    grid->addWidget(table_, 8, 0, 1, 8);
    grid->setRowStretch(8, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save_);
    buttons->addWidget(close_);
    grid->addLayout(buttons, 9, 0, 1, 8);
    for (int c : {1, 3, 5, 7}) grid->setColumnStretch(c, 1);
}

void BatchDialog::connectFields() {
    connect(run_, &QPushButton::clicked, this, &BatchDialog::runClick);
    connect(save_, &QPushButton::clicked, this, &BatchDialog::saveClick);
    connect(close_, &QPushButton::clicked, this, &QDialog::accept);
    connect(longSource_, &QRadioButton::toggled, this, [this] { showSource(); });
    connect(sheetbox_, &QComboBox::currentTextChanged, this, [this] {
        if (longSource_->isChecked()) readHeader();
    });
    connect(adjustment_, &QComboBox::currentIndexChanged, this,
            [this] { results_->setAdjustment(chosenAdjustment()); });
}

void BatchDialog::showEvent(QShowEvent* event) {
    LinkDialog::showEvent(event);
    if (std::exchange(shown_, true)) return;
    // After the lists are filled (queued by LinkDialog before this).
    QTimer::singleShot(0, this, [this] {
        if (longSource_->isChecked()) readHeader();
    });
}

QWidget* BatchDialog::firstField() const {
    return longSource_->isChecked() ? static_cast<QWidget*>(byColumn_) : run_;
}

void BatchDialog::showSource() {
    const bool isLong = longSource_->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{byColumn_, blockColumn_, groupColumn_,
                                                      valueColumn_, sheetbox_})
        w->setEnabled(isLong);
    groupsInRows_->setEnabled(!isLong);
    groupsInColumns_->setEnabled(!isLong);
    if (isLong) readHeader();
}

void BatchDialog::readHeader() {
    QStringList names;
    try {
        const std::string sheet = sheetbox_->currentText().toStdString();
        if (!sheet.empty()) {
            link_.activateSheet(sheet);
            link_.attachActive();
            const CellRange used = link_.backend().usedRange();
            if (!used.empty()) {
                const DenseValueBlock header =
                    link_.readRange(used.firstCol, used.lastCol, used.firstRow, used.firstRow);
                for (std::int32_t c = 1; c <= header.cols(); ++c) {
                    const CellValue& value = header.ref(1, c);
                    if (value.isEmpty()) continue;
                    names << qs(value.kind == CellValue::Kind::Text
                                    ? value.text
                                    : cellText(value, TextConventions{}, used.firstCol + c - 1,
                                               used.firstRow));
                }
            }
        }
    } catch (const std::exception&) {
        names.clear();  // no sheet yet, or nothing to read there: empty lists
    }
    QComboBox* const boxes[] = {byColumn_, blockColumn_, groupColumn_, valueColumn_};
    for (std::size_t i = 0; i < 4; ++i) {
        QComboBox* box = boxes[i];
        const QString kept = box->currentText();
        box->clear();
        for (const QString& name : names)
            if (!name.trimmed().isEmpty()) box->addItem(name);
        // The choice stays where the name does; else the columns in turn.
        int item = box->findText(kept);
        if (item < 0) item = std::min(static_cast<int>(i), box->count() - 1);
        box->setCurrentIndex(item);
    }
}

Adjustment BatchDialog::chosenAdjustment() const {
    const int i = std::max(0, adjustment_->currentIndex());
    return kAdjustments[static_cast<std::size_t>(i)];
}

TableSettings BatchDialog::settings() const {
    TableSettings s;
    const char sep = decimalSeparatorOf(locale_);
    double alpha = 0;
    const std::string alphaText = alpha_->text().trimmed().toStdString();
    if (!tryTextToFloat(alphaText, sep, alpha) || !(alpha > 0 && alpha < 1))
        throw Error(tr("alpha must be a number between 0 and 1 (exclusive), not '%1'")
                        .arg(alpha_->text())
                        .toStdString());
    s.alphaText = alphaText;
    if (!missing_->text().isEmpty()) s.missing = missing_->text().toStdString();
    s.shape.dropIncomplete = dropIncomplete_->isChecked();
    if (longSource_->isChecked()) {
        const QString names[] = {blockColumn_->currentText(), groupColumn_->currentText(),
                                 valueColumn_->currentText()};
        for (const QString& n : names)
            if (n.trimmed().isEmpty())
                throw Error(tr("A long table needs its block, group and value columns: choose "
                               "them from the names of its first row")
                                .toStdString());
        s.shape.longColumns =
            LongColumns{names[0].toStdString(), names[1].toStdString(), names[2].toStdString()};
    } else {
        s.shape.groups = groupsInColumns_->isChecked() ? GroupsIn::Columns : GroupsIn::Rows;
    }
    return s;
}

std::vector<BatchInput> BatchDialog::longTables(CellRange& read) {
    const std::string by = byColumn_->currentText().toStdString();
    if (by.empty())
        throw Error(tr("Choose the column whose values tell the tables apart").toStdString());
    const TableSettings s = settings();
    ReadRequest request;
    request.sheet = sheetbox_->currentText().toStdString();
    AnalysisModel raw(decimalSeparatorOf(locale_));
    read = readTable(raw, link_, request, textConventionsOf(locale_)).value();
    std::vector<BatchInput> tables;
    TableSplitter split(
        by, {s.shape.longColumns->block, s.shape.longColumns->group, s.shape.longColumns->value},
        [&tables](SplitTable&& t) {
            tables.push_back(
                BatchInput{std::move(t.id), std::move(t.lines), std::move(t.places), t.error});
        },
        {read.firstRow, "row"});
    const TextTable& cells = raw.inputTable();
    for (int r = 0; r < cells.rowCount(); ++r)
        for (int c = 0; c < cells.colCount(); ++c)
            split.field(cells.at(c, r), c + 1 == cells.colCount());
    split.finish();
    return tables;
}

std::vector<BatchInput> BatchDialog::sheetTables() {
    std::vector<BatchInput> tables;
    SpreadsheetBackend& backend = link_.backend();
    link_.activateBook(booksbox_->currentText().toStdString());
    for (const SheetInfo& sheet : backend.sheets()) {
        if (!sheet.worksheet) continue;
        BatchInput in;
        in.id = sheet.name;
        try {
            link_.activateSheet(sheet.name);
            link_.attachActive();
            if (backend.usedRange().empty()) continue;
            AnalysisModel raw(decimalSeparatorOf(locale_));
            ReadRequest request;
            request.sheet = sheet.name;
            const CellRange range =
                readTable(raw, link_, request, textConventionsOf(locale_)).value();
            in.lines = raw.inputTable();
            in.places = {range.firstRow, "row"};
        } catch (const std::exception& e) {
            in.error = e.what();
        }
        tables.push_back(std::move(in));
    }
    return tables;
}

void BatchDialog::runClick() {
    guarded([this] {
        const TableSettings s = settings();
        const BusyCursor busy;
        std::vector<BatchInput> tables;
        dataRead_.reset();
        if (longSource_->isChecked()) {
            CellRange read;
            tables = longTables(read);
            dataRead_ = DataPlace{link_.currentWorkbook(), link_.currentWorksheet(), read};
        } else {
            tables = sheetTables();
        }
        std::vector<TableSummary> summaries =
            summarizeTables(std::move(tables), s, decimalSeparatorOf(locale_), 0, batchCellError);
        tryTextToFloat(s.alphaText, decimalSeparatorOf(locale_), alphaRun_);
        table_->sortByColumn(-1, Qt::AscendingOrder);
        sorted_->sort(-1);
        results_->setResults(std::move(summaries), chosenAdjustment());
        const std::int64_t failed = results_->failed();
        const auto count = static_cast<std::int64_t>(results_->summaries().size());
        QString text = count == 1 ? tr("1 table") : tr("%1 tables").arg(locale_.toString(count));
        if (failed > 0)
            text +=
                tr(", %1 failed (the error is in the last column)").arg(locale_.toString(failed));
        status_->setText(text);
        save_->setEnabled(count > 0);
        table_->resizeColumnsToContents();
    });
}

void BatchDialog::saveClick() {
    guarded([this] {
        if (results_->summaries().empty()) return;
        Tsaveexcelform dialog(link_.sharedBackend(), hooks_, this);
        dialog.setWindowTitle(tr("Save the summary"));
        // The report's extras have no place in a summary.
        for (const char* extra : {"detailscheck", "diagramcheck"})
            if (auto* box = dialog.findChild<QCheckBox*>(QString::fromLatin1(extra))) box->hide();
        if (dialog.exec() != QDialog::Accepted) return;
        SaveRequest request = dialog.saveRequest();
        request.date = todayText(locale_);
        if (dataRead_) request.dataRead = *dataRead_;
        if (save(request))
            status_->setText(tr("Summary saved in %1, sheet %2 at %3")
                                 .arg(qs(link_.backend().activeBook()),
                                      qs(link_.backend().activeSheet()),
                                      qs(cellAddress(request.col, request.row))));
    });
}

bool BatchDialog::save(SaveRequest& request) {
    // The rows in the order shown.
    std::vector<const TableSummary*> rows;
    std::vector<std::optional<double>> adjusted;
    const int n = sorted_->rowCount();
    rows.reserve(static_cast<std::size_t>(n));
    adjusted.reserve(static_cast<std::size_t>(n));
    for (int r = 0; r < n; ++r) {
        const auto source =
            static_cast<std::size_t>(sorted_->mapToSource(sorted_->index(r, 0)).row());
        rows.push_back(&results_->summaries()[source]);
        adjusted.push_back(results_->adjusted()[source]);
    }
    const SummaryBlock block(std::move(rows), std::move(adjusted), alphaRun_,
                             results_->adjustment(), request.date);
    std::string newBookPath;
    SpreadsheetBackend& backend = link_.backend();
    if (request.newBook) {
        checkSaveTarget(backend, request);
        if (backend.capabilities().newBooksAreFiles) {
            const QString folder =
                QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
            const QString suggested = QDir(folder.isEmpty() ? QDir::homePath() : folder)
                                          .filePath(QStringLiteral("summary.xlsx"));
            QFileDialog ask(this, tr("Save the new workbook as"), suggested,
                            tr("Excel workbook (*.xlsx)"));
            ask.setObjectName(QStringLiteral("newBookFileDialog"));
            ask.setAcceptMode(QFileDialog::AcceptSave);
            ask.setDefaultSuffix(QStringLiteral("xlsx"));
            if (ask.exec() != QDialog::Accepted || ask.selectedFiles().isEmpty()) return false;
            newBookPath = QDir::toNativeSeparators(ask.selectedFiles().front()).toStdString();
            checkSaveTarget(backend, request, newBookPath);
            request.onNewBook = [&backend, &newBookPath](const std::string& name) {
                backend.setNewBookPath(name, newBookPath, true);
            };
        }
    } else {
        checkSaveTarget(backend, request);
    }
    for (;;) {
        try {
            const BusyCursor busy;
            saveSummary(link_, block, request);
            return true;
        } catch (const SummaryOverwriteRefusedError& refused) {
            const OverwriteAnswer answer = askOverwrite(this, refused.cover());
            if (answer == OverwriteAnswer::Cancel) {
                status_->setText(tr("Save cancelled: nothing was written"));
                return false;
            }
            if (answer == OverwriteAnswer::NewSheet)
                request.newSheet = true;
            else
                request.overwrite = true;
        }
    }
}

void showBatchDialog(QWidget* parent, LinkController& links, const AnalysisModel& model,
                     const QLocale& locale) {
    LinkDialogHooks hooks;
    SpreadsheetLink& link = links.spreadsheetLink();
    if (link.backend().capabilities().opensFiles())
        hooks.openWorkbook = [&links](const std::string& path) { links.openWorkbook(path); };
    hooks.showHelp = [](QWidget* over) { showHelp(over); };
    hooks.showError = [](QWidget* over, const QString& text) { showErrorBox(over, text); };
    BatchDialog dialog(link.sharedBackend(), std::move(hooks), locale, qs(model.alphaText()),
                       parent);
    dialog.exec();
}

}  // namespace rankora
