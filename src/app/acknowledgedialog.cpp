#include "app/acknowledgedialog.h"

namespace rankora {

AcknowledgeDialog::AcknowledgeDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {}

// Escape and a close request both arrive here; they are ignored, so only
// accept() (the OK button) ends the dialog.
void AcknowledgeDialog::reject() {}

}  // namespace rankora
