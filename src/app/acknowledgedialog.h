#pragma once

#include <QDialog>

namespace rankora {

// A dialog the user leaves only through its OK button (or Enter): no close
// box, and neither Escape nor the window manager's close request ends it.
class AcknowledgeDialog : public QDialog {
    Q_OBJECT

  public:
    explicit AcknowledgeDialog(QWidget* parent = nullptr);

    void reject() override;
};

}  // namespace rankora
