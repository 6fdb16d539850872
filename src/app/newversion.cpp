#include "app/newversion.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/infowidgets.h"

namespace rankora {

namespace {

const char* const kMemoLines[] = {
    QT_TRANSLATE_NOOP("rankora::TNewVersionWarning",
                      "A new version of the Rankora program was installed on your computer "),
    QT_TRANSLATE_NOOP("rankora::TNewVersionWarning", "since the last time you used the program. "),
    "",
    QT_TRANSLATE_NOOP("rankora::TNewVersionWarning",
                      "To see what has changed in this version, please visit the Rankora "),
    QT_TRANSLATE_NOOP("rankora::TNewVersionWarning", "page on our website (under construction)."),
};

}  // namespace

TNewVersionWarning::TNewVersionWarning(QWidget* parent) : AcknowledgeDialog(parent) {
    setObjectName(QStringLiteral("NewVersionWarning"));
    setWindowTitle(tr("Updated version was detected"));
    setFixedSize(551, 243);

    QWidget* aboutPanel = makeWhitePanel(this, QStringLiteral("aboutPanel"));

    QLabel* title = new QLabel(QStringLiteral("Rankora"));
    title->setObjectName(QStringLiteral("Label10"));
    QFont titleFont = title->font();
    titleFont.setPixelSize(33);
    title->setFont(titleFont);

    QLabel* previous = boldLabel(tr("Previous version:"), QStringLiteral("Label1"));
    newversionlab_ = new QLabel(QStringLiteral("x.x"));
    newversionlab_->setObjectName(QStringLiteral("newversionlab"));
    QLabel* current = boldLabel(tr("Current version:"), QStringLiteral("Version"));
    versionlab_ = new QLabel(QStringLiteral("x.x"));
    versionlab_->setObjectName(QStringLiteral("versionlab"));
    datelab_ = new QLabel(QStringLiteral("(mnth year)"));
    datelab_->setObjectName(QStringLiteral("datelab"));

    auto* versions = new QGridLayout;
    versions->addWidget(previous, 0, 0);
    versions->addWidget(newversionlab_, 0, 1);
    versions->addWidget(current, 1, 0);
    versions->addWidget(versionlab_, 1, 1);
    versions->addWidget(datelab_, 2, 0, 1, 2);
    versions->setColumnStretch(2, 1);

    auto* texts = new QVBoxLayout;
    texts->addWidget(title);
    texts->addLayout(versions);
    texts->addStretch();

    auto* top = new QHBoxLayout;
    top->addWidget(makePictureFrame(QSize(101, 96)), 0, Qt::AlignTop);
    top->addSpacing(12);
    top->addLayout(texts, 1);

    memo_ = new QPlainTextEdit;
    memo_->setObjectName(QStringLiteral("Memo1"));
    memo_->setReadOnly(true);
    memo_->setFrameShape(QFrame::NoFrame);
    memo_->setFixedSize(537, 89);
    memo_->setPlainText(joinLines(kMemoLines, "rankora::TNewVersionWarning"));
    memo_->setFocusPolicy(Qt::NoFocus);

    auto* panelLayout = new QVBoxLayout(aboutPanel);
    panelLayout->setContentsMargins(7, 7, 7, 4);
    panelLayout->addLayout(top, 1);
    panelLayout->addWidget(memo_);

    okButton_ = new QPushButton(tr("OK"));
    okButton_->setObjectName(QStringLiteral("OKButton"));
    okButton_->setDefault(true);
    connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(aboutPanel, 1);
    layout->addWidget(makeButtonBar(37, {okButton_}, QStringLiteral("Panel1")));
    okButton_->setFocus();
}

void TNewVersionWarning::setVersions(const QString& previous, const QString& current,
                                     const QString& date) {
    newversionlab_->setText(previous);
    versionlab_->setText(current);
    datelab_->setText(date);
}

}  // namespace rankora
