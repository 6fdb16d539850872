#pragma once

#include "plot/rankpictures.h"

namespace rankora {
class AnalysisModel;
}

namespace rankora::plot {

// The pictures' input from the model's last calculation: the row
// identifiers, mean ranks (rank sum / b), alpha and, when the comparison was
// made, the comparison table's marks and its critical difference of mean
// ranks (Conover, unadjusted). Throws rankora::Error when nothing has been
// calculated.
DrawingInput drawingInputFrom(const AnalysisModel& model);

}  // namespace rankora::plot
