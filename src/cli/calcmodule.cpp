// The Calc module of rankora-cli (calcmodule.h): the Calc link behind one
// function.

#include "cli/calcmodule.h"

#include <exception>
#include <string>

#include "link/calc/calcbackend.h"

extern "C" __attribute__((visibility("default"))) std::shared_ptr<rankora::SpreadsheetBackend>*
rankora_calc_backend(const char* connection, const char** error) {
    static std::string reason;
    try {
        return new std::shared_ptr<rankora::SpreadsheetBackend>(
            rankora::makeCalcBackend(connection));
    } catch (const std::exception& e) {
        reason = e.what();
        *error = reason.c_str();
        return nullptr;
    }
}
