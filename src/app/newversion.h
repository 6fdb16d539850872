#pragma once

#include "app/acknowledgedialog.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace rankora {

// The notice shown at start-up when the version stored in the settings is
// not this program's: both versions and a pointer to the web page. Only OK
// (or Enter) closes it.
class TNewVersionWarning : public AcknowledgeDialog {
    Q_OBJECT

  public:
    explicit TNewVersionWarning(QWidget* parent = nullptr);

    // previous: the stored version (empty when none was stored).
    void setVersions(const QString& previous, const QString& current, const QString& date);

  private:
    QLabel* newversionlab_;
    QLabel* versionlab_;
    QLabel* datelab_;
    QPlainTextEdit* memo_;
    QPushButton* okButton_;
};

}  // namespace rankora
