#pragma once

#include "app/acknowledgedialog.h"

namespace rankora {

// The disclaimer: the text and an "I agree" button, the only way out.
class Tdisclaimwindow : public AcknowledgeDialog {
    Q_OBJECT

  public:
    explicit Tdisclaimwindow(QWidget* parent = nullptr);
};

// The disclaimer's text as running lines, for the help window.
QString disclaimerParagraph();

}  // namespace rankora
