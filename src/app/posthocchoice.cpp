#include "app/posthocchoice.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>

namespace rankora {

namespace {

QString utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The tests' names as every output gives them (describe()), for translation.
const char* const kNames[] = {QT_TR_NOOP("Conover"),
                              QT_TR_NOOP("Nemenyi"),
                              QT_TR_NOOP("Dunn-type z"),
                              QT_TR_NOOP("exact rank-sum difference"),
                              QT_TR_NOOP("Wilcoxon signed-rank"),
                              QT_TR_NOOP("sign test")};

}  // namespace

QString PosthocChoice::testName(PosthocTest test) {
    return tr(kNames[static_cast<std::size_t>(test)]);
}

PosthocChoice::PosthocChoice(const QString& prefix, QWidget* parent) : QWidget(parent) {
    test_ = new QComboBox;
    test_->setObjectName(prefix + QStringLiteral("PosthocTest"));
    for (const PosthocTest t : kPosthocTests) {
        const PosthocDescription& d = describe(t);
        test_->addItem(testName(t), static_cast<int>(t));
        test_->setItemData(test_->count() - 1,
                           tr("%1 (%2): %3").arg(testName(t), utf8(d.source), utf8(d.reference)),
                           Qt::ToolTipRole);
    }
    test_->setToolTip(
        tr("The comparison of groups after the overall test: its decisions, letters, "
           "paragraph and diagram"));
    control_ = new QComboBox;
    control_->setObjectName(prefix + QStringLiteral("PosthocControl"));
    control_->addItem(tr("none (every pair)"), -1);
    control_->setToolTip(
        tr("Compare every group with this one only, adjusted over those k - 1 "
           "comparisons"));
    control_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    control_->setMaximumWidth(260);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(tr("post hoc test:")));
    layout->addWidget(test_);
    layout->addSpacing(8);
    layout->addWidget(new QLabel(tr("control:")));
    layout->addWidget(control_);
    layout->addStretch();
    const auto tell = [this] { emit chosen(test(), control()); };
    connect(test_, &QComboBox::activated, this, tell);
    connect(control_, &QComboBox::activated, this, tell);
}

PosthocTest PosthocChoice::test() const {
    return static_cast<PosthocTest>(test_->currentData().toInt());
}

std::optional<std::int32_t> PosthocChoice::control() const {
    const int g = control_->currentData().toInt();
    return g < 0 ? std::nullopt : std::optional<std::int32_t>(g);
}

void PosthocChoice::setGroups(const std::vector<std::string>& ids) {
    const QSignalBlocker quiet(control_);
    const std::optional<std::int32_t> before = control();
    const std::string name = before && static_cast<std::size_t>(*before) < ids_.size()
                                 ? ids_[static_cast<std::size_t>(*before)]
                                 : std::string();
    ids_ = ids;
    while (control_->count() > 1) control_->removeItem(1);
    int chosenItem = 0;
    for (std::size_t g = 0; g < ids.size(); ++g) {
        control_->addItem(QString::fromStdString(ids[g]), static_cast<int>(g));
        if (!name.empty() && ids[g] == name && chosenItem == 0) chosenItem = control_->count() - 1;
    }
    control_->setCurrentIndex(chosenItem);
}

void PosthocChoice::showChoice(PosthocTest test, std::optional<std::int32_t> control) {
    const QSignalBlocker quietTest(test_);
    const QSignalBlocker quietControl(control_);
    test_->setCurrentIndex(test_->findData(static_cast<int>(test)));
    control_->setCurrentIndex(std::max(0, control_->findData(control ? *control : -1)));
}

}  // namespace rankora
