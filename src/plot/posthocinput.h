#pragma once

#include <string>
#include <vector>

#include "plot/rankpictures.h"

namespace rankora {
class AnalysisModel;
class PosthocComparison;
}  // namespace rankora

namespace rankora::plot {

// The pictures' input from a comparison after Friedman's test: the groups
// with their mean ranks, its decisions and critical difference, its name and
// how it decided (for the captions: "Nemenyi, α = 0.05, family-wise"), and
// its control. `names`: the groups' identifiers in input order.
DrawingInput drawingInputFrom(const PosthocComparison& comparison, std::vector<std::string> names,
                              char decimalSeparator);

// The groups' identifiers of the model's last calculation, input order.
std::vector<std::string> groupNames(const AnalysisModel& model);

}  // namespace rankora::plot
