// The shape of the table in the input page: where the groups compared are
// (rows or columns), a long table, and incomplete blocks dropped. The line
// above the input table says which shape the table came in; a paste of a
// whole table asks for it.
#include <QLabel>
#include <QVBoxLayout>

#include "analysis/tableshape.h"
#include "app/gridtableview.h"
#include "app/mainform.h"
#include "app/tableshapechoice.h"

namespace rankora {

QWidget* Tmainform::createInputPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    groupsInUse_ = new QLabel(groupsInUseText({}));
    groupsInUse_->setObjectName(QStringLiteral("groupsInUse"));
    groupsInUse_->setContentsMargins(8, 3, 8, 3);
    layout->addWidget(groupsInUse_);
    layout->addWidget(inputgrid_, 1);
    return page;
}

void Tmainform::showShapeInUse(const TableShape& shape) {
    groupsInUse_->setText(groupsInUseText(shape));
}

bool Tmainform::pasteWholeTable(const std::vector<std::vector<std::string>>& block) {
    std::size_t width = 0;
    for (const auto& line : block) width = std::max(width, line.size());
    // Too small for any table: refused as the model refuses it, before asking.
    if (block.size() < 2 || width < 2) model_.loadTable(block, std::nullopt);
    const std::string& missing = model_.missingText();
    PasteShapeDialog ask(QString::fromStdString(missing), this);
    if (ask.exec() != QDialog::Accepted) return false;
    const TableShape shape = ask.shape();
    TextTable::Builder builder;
    for (const auto& line : block)
        for (std::size_t c = 0; c < width; ++c)
            builder.field(c < line.size() ? std::string_view(line[c]) : std::string_view(),
                          c + 1 == width);
    ShapeReport report;
    TextTable table = shapeTable(builder.finish(), shape, report);
    // Empty cells get the missing-values text when there is one.
    model_.loadTable(std::move(table), missing.empty() ? std::nullopt : std::optional(missing),
                     report.droppedBlocks);
    storeShapeChoice(shape.groups, shape.dropIncomplete);
    showShapeInUse(shape);
    lastShapeReport_ = report.message();
    return true;
}

QString Tmainform::shapeSummary() const {
    if (lastShapeReport_.empty()) return {};
    return QStringLiteral(". ") + QString::fromStdString(lastShapeReport_);
}

}  // namespace rankora
