#include "app/about.h"

#include <QDesktopServices>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/documentation.h"
#include "app/errorbox.h"
#include "app/infowidgets.h"
#include "app/projectinfo.h"

namespace rankora {

TAboutBox::TAboutBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(tr("About"));
    setFixedSize(404, 308);

    QWidget* aboutPanel = makeWhitePanel(this, QStringLiteral("aboutPanel"));

    QLabel* productName = boldLabel(QStringLiteral("RANKORA"), QStringLiteral("ProductName"));
    QFont nameFont = productName->font();
    nameFont.setPointSize(12);
    productName->setFont(nameFont);
    QLabel* version = boldLabel(tr("Version:"), QStringLiteral("Version"));
    versionlab_ = new QLabel(QStringLiteral("x.x"));
    versionlab_->setObjectName(QStringLiteral("versionlab"));
    datelab_ = new QLabel(QStringLiteral("(mnth year)"));
    datelab_->setObjectName(QStringLiteral("datelab"));

    auto* versionLine = new QHBoxLayout;
    versionLine->addWidget(version);
    versionLine->addWidget(versionlab_);
    versionLine->addWidget(datelab_);
    versionLine->addStretch();

    auto* heading = new QVBoxLayout;
    heading->addWidget(productName);
    heading->addLayout(versionLine);
    heading->addStretch();

    auto* top = new QHBoxLayout;
    top->addWidget(makePictureFrame(QSize(94, 94)), 0, Qt::AlignTop);
    top->addSpacing(10);
    top->addLayout(heading, 1);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto addLabel = [&](const QString& text, const QString& name) {
        auto* label = new QLabel(text);
        label->setObjectName(name);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        texts->addWidget(label);
    };
    // The textbook, then the authors.
    addLabel(QStringLiteral("%1, %2, %3")
                 .arg(QString::fromUtf8(kTextbookAuthor), QString::fromUtf8(kTextbookTitle),
                      QString::fromUtf8(kTextbookPages)),
             QStringLiteral("Label6"));
    addLabel(QString::fromUtf8(kTextbookPublisher), QStringLiteral("Label7"));
    addLabel(QStringLiteral("%1, %2").arg(QString::fromUtf8(kTextbookEdition),
                                          QString::fromUtf8(kTextbookYear)),
             QStringLiteral("Label8"));
    texts->addSpacing(10);
    int n = 1;
    for (const char* line : kAuthorLines)
        addLabel(QString::fromUtf8(line), QStringLiteral("Label%1").arg(n++));

    auto* panelLayout = new QVBoxLayout(aboutPanel);
    panelLayout->setContentsMargins(8, 8, 8, 8);
    panelLayout->addLayout(top);
    panelLayout->addSpacing(8);
    panelLayout->addLayout(texts);
    panelLayout->addStretch();

    auto* visit = new QPushButton(tr("visit Rankora page"));
    visit->setObjectName(QStringLiteral("VisitSiteButton"));
    visit->setAutoDefault(false);
    connect(visit, &QPushButton::clicked, this, &TAboutBox::VisitSiteButtonClick);
    auto* ok = new QPushButton(tr("OK"));
    ok->setObjectName(QStringLiteral("OKButton"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(aboutPanel, 1);
    layout->addWidget(makeButtonBar(37, {visit, ok}, QStringLiteral("Panel1")));
    ok->setFocus();
}

void TAboutBox::setVersion(const QString& version, const QString& date) {
    versionlab_->setText(version);
    datelab_->setText(date);
}

void TAboutBox::VisitSiteButtonClick() {
    if (pageUrl_.isEmpty())
        showErrorBox(this, tr("The documentation page was not installed with the "
                              "program: it belongs at %1.")
                               .arg(expectedDocumentationPlace()));
    else if (!QDesktopServices::openUrl(pageUrl_))
        showErrorBox(this, tr("The documentation page %1 could not be opened: no web "
                              "browser was found.")
                               .arg(QDir::toNativeSeparators(pageUrl_.toLocalFile())));
    accept();
}

}  // namespace rankora
