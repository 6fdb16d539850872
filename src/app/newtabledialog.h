#pragma once

#include <QDialog>
#include <cstdint>

class QSpinBox;

namespace rankora {

// Asks for the size of a new, empty input table: data rows and data columns.
class NewTableDialog : public QDialog {
    Q_OBJECT

  public:
    // The largest table the dialog offers, in data cells.
    static constexpr std::int64_t kMaxCells = 20'000'000;

    explicit NewTableDialog(QWidget* parent = nullptr);

    std::int32_t dataRows() const;
    std::int32_t dataCols() const;

    void accept() override;

  private:
    QSpinBox* rows_;
    QSpinBox* cols_;
};

}  // namespace rankora
