#include "app/infowidgets.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>

#include "app/programpicture.h"

namespace rankora {

QString joinLines(std::span<const char* const> lines, const char* context) {
    QStringList list;
    for (const char* line : lines)
        list << (*line == '\0' ? QString() : QCoreApplication::translate(context, line));
    return list.join(u'\n');
}

QWidget* makeWhitePanel(QWidget* parent, const QString& name) {
    auto* panel = new QWidget(parent);
    panel->setObjectName(name);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::Text, Qt::black);
    panel->setPalette(palette);
    panel->setAutoFillBackground(true);
    return panel;
}

QLabel* boldLabel(const QString& text, const QString& name) {
    auto* label = new QLabel(text);
    label->setObjectName(name);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QFrame* makePictureFrame(const QSize& size) {
    auto* frame = new QFrame;
    frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    frame->setLineWidth(1);
    auto* picture = new QLabel;
    picture->setObjectName(QStringLiteral("ProgramIcon"));
    picture->setFixedSize(size);
    picture->setPixmap(
        QPixmap::fromImage(programPicture(qMax(size.width(), size.height()))
                               .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    auto* layout = new QHBoxLayout(frame);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(picture);
    return frame;
}

QWidget* makeButtonBar(int height, std::initializer_list<QPushButton*> buttons,
                       const QString& name) {
    auto* bar = new QWidget;
    bar->setObjectName(name);
    bar->setFixedHeight(height);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->addStretch();
    for (QPushButton* button : buttons) layout->addWidget(button);
    return bar;
}

QPlainTextEdit* makeTextBox(const QString& text, const QString& name) {
    auto* box = new QPlainTextEdit;
    box->setObjectName(name);
    box->setReadOnly(true);
    box->setPlainText(text);
    return box;
}

}  // namespace rankora
