#pragma once

#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "analysis/posthoc.h"

class QComboBox;
class QLabel;

namespace rankora {

// The choice of the comparison after Friedman's test: which test, and all
// pairs or every group against a control. The details page and the chart
// page each show one; the window keeps them in step.
class PosthocChoice : public QWidget {
    Q_OBJECT

  public:
    explicit PosthocChoice(const QString& objectNamePrefix, QWidget* parent = nullptr);

    PosthocTest test() const;
    // The control, a group from 0 in input order; none for every pair.
    std::optional<std::int32_t> control() const;
    // The groups a control can be chosen from; a control of the same name
    // stays chosen, else every pair is compared.
    void setGroups(const std::vector<std::string>& ids);
    // Shows this choice without telling anyone.
    void showChoice(PosthocTest test, std::optional<std::int32_t> control);
    // The names the list gives the tests, in the order of kPosthocTests.
    static QString testName(PosthocTest test);

  signals:
    // The user chose another test or control.
    void chosen(rankora::PosthocTest test, std::optional<std::int32_t> control);

  private:
    QComboBox* test_ = nullptr;
    QComboBox* control_ = nullptr;
    std::vector<std::string> ids_;
};

}  // namespace rankora
