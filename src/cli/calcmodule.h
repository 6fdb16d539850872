#pragma once

#include <memory>

// The interface between rankora-cli and its Calc module, a library beside it
// that holds the link to a running LibreOffice Calc with LibreOffice's UNO
// libraries. The tool loads it only for a run with --link calc
// (calclink.cpp), so that every other run starts without mapping them. Tool
// and module are built together from the same sources, so the backend
// crosses as the C++ object it is; the module stays loaded for the run.
namespace rankora {
class SpreadsheetBackend;
}

extern "C" {
// A new backend over the office listening on `connection`, in a box the
// caller deletes; or null, with the reason in `error` (valid until the next
// call).
using RankoraCalcBackendFunction =
    std::shared_ptr<rankora::SpreadsheetBackend>* (*)(const char* connection, const char** error);
}

namespace rankora::cli {
inline constexpr const char* kCalcBackendFunctionName = "rankora_calc_backend";
}
