#pragma once

#include <QString>
#include <initializer_list>
#include <span>

class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSize;
class QWidget;

// Small building blocks shared by the information windows.
namespace rankora {

// Lines joined with line breaks, each as the translations under `context`
// give it (as given without a translation); the lines are marked with
// QT_TRANSLATE_NOOP(context, …) where they are written.
QString joinLines(std::span<const char* const> lines, const char* context);

// A white panel, as behind the texts of the About and notice windows.
QWidget* makeWhitePanel(QWidget* parent, const QString& name);

// A bold label.
QLabel* boldLabel(const QString& text, const QString& name = {});

// The program's picture ("ProgramIcon") stretched to `size` in a small framed panel.
QFrame* makePictureFrame(const QSize& size);

// A button bar of the given height with the buttons at its right.
QWidget* makeButtonBar(int height, std::initializer_list<QPushButton*> buttons,
                       const QString& name);

// A read-only multi-line text.
QPlainTextEdit* makeTextBox(const QString& text, const QString& name);

}  // namespace rankora
