// The Calc link of rankora-cli, from its Calc module (calcmodule.h): the
// backend table (link/registry) makes a Calc backend through this function,
// which loads the module the first time.

#include <memory>
#include <string>

#include "cli/calcmodule.h"
#include "cli/modules.h"
#include "core/error.h"
#include "link/calc/calcbackend.h"

// RANKORA_CALC_MODULE is the module's file name.
namespace rankora {

std::shared_ptr<SpreadsheetBackend> makeCalcBackend(std::string connection) {
    const auto make = reinterpret_cast<RankoraCalcBackendFunction>(
        cli::moduleFunction(RANKORA_CALC_MODULE, cli::kCalcBackendFunctionName, "Calc module",
                            "The LibreOffice Calc link cannot be used"));
    const char* error = nullptr;
    const std::unique_ptr<std::shared_ptr<SpreadsheetBackend>> box(
        make(connection.c_str(), &error));
    if (!box) throw Error(error != nullptr ? error : "The LibreOffice Calc link cannot be used");
    return *box;
}

}  // namespace rankora
