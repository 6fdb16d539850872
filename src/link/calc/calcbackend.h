#pragma once

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "link/backend.h"

// The live link to a LibreOffice Calc that the user started listening for us
// (soffice --calc --accept="pipe,name=rankora;urp;"). Rankora attaches over
// UNO; it never starts or ends the office, and every document stays open.
//
// RANKORA_WITH_CALC comes from the rankora::link_calc target: 1 where the
// LibreOffice SDK was found at build time, else 0, and then this header alone
// makes up the link: calcLinkAvailable() is false and makeCalcBackend() throws.
#ifndef RANKORA_WITH_CALC
#define RANKORA_WITH_CALC 0
#endif

#if !RANKORA_WITH_CALC
#include "core/error.h"
#endif

namespace rankora {

// Where a listening Calc is found unless told otherwise: the UNO connection
// text of soffice's --accept option.
inline constexpr std::string_view kDefaultCalcConnection = "pipe,name=rankora;urp;";

// The environment variable that overrides the connection (tests use it).
inline constexpr const char* kCalcConnectVariable = "RANKORA_CALC_CONNECT";

// Whether this build has the Calc link.
inline constexpr bool calcLinkAvailable() {
    return RANKORA_WITH_CALC != 0;
}

// The connection to use: RANKORA_CALC_CONNECT when set and not empty, else
// `configured` (the setting link/calc) when not empty, else the default.
inline std::string defaultCalcConnection(std::string_view configured = {}) {
    const char* env = std::getenv(kCalcConnectVariable);
    if (env != nullptr && *env != '\0') return env;
    if (!configured.empty()) return std::string(configured);
    return std::string(kDefaultCalcConnection);
}

// The command line that starts Calc listening on a connection, for messages
// and help texts: soffice --calc --accept="pipe,name=rankora;urp;".
std::string calcListenCommand(std::string_view connection);

// A backend over the office listening on `connection` (a connection text as
// soffice's --accept takes it, e.g. "pipe,name=rankora;urp;" or
// "socket,host=localhost,port=2002;urp;"; an empty text means the default).
// Constructing it does not connect; connect() and every operation do.
std::shared_ptr<SpreadsheetBackend> makeCalcBackend(std::string connection);

#if !RANKORA_WITH_CALC
inline std::string calcListenCommand(std::string_view connection) {
    return "soffice --calc --accept=\"" + std::string(connection) + "\"";
}
inline std::shared_ptr<SpreadsheetBackend> makeCalcBackend(std::string) {
    throw Error(
        "This build of Rankora has no LibreOffice Calc link (it was built without the "
        "LibreOffice SDK)");
}
#endif

}  // namespace rankora
