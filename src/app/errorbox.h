#pragma once

#include <QString>
#include <exception>

class QWidget;

namespace rankora {

// The one error box of the program: the error's text, an OK button, modal
// over `parent`. Its object name is "errorBox".
void showErrorBox(QWidget* parent, const QString& text);

// The text of an exception for the error box.
QString errorText(const std::exception& error);

}  // namespace rankora
