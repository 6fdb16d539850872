#include "cli/buildinfo.h"

#include <expat.h>
#include <zipconf.h>
#include <zlib.h>
#include <CLI/Version.hpp>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include "rankora/version.h"

namespace rankora::cli {

namespace {

std::string number(long value) {
    return std::to_string(value);
}

// PUGIXML_VERSION is major * 1000 + minor * 10 + patch since 1.10.
std::string pugixmlVersion() {
    const long v = PUGIXML_VERSION;
    std::string text = number(v / 1000) + "." + number(v % 1000 / 10);
    if (v % 10 != 0) text += "." + number(v % 10);
    return text;
}

}  // namespace

std::string versionText() {
    std::string text = std::string("rankora-cli ") + kVersion + "\nBuilt with:";
    const auto line = [&text](const std::string& name, const std::string& version,
                              const char* role) {
        text += "\n  " + name + " " + version + " (" + role + ")";
    };
    line("libzip", LIBZIP_VERSION, "workbook files");
    line("zlib", ZLIB_VERSION, "workbook files, through libzip");
    line("expat",
         number(XML_MAJOR_VERSION) + "." + number(XML_MINOR_VERSION) + "." +
             number(XML_MICRO_VERSION),
         "reading workbooks");
    line("pugixml", pugixmlVersion(), "writing workbooks");
    line("CLI11", CLI11_VERSION, "the options");
    line("nlohmann-json",
         number(NLOHMANN_JSON_VERSION_MAJOR) + "." + number(NLOHMANN_JSON_VERSION_MINOR) + "." +
             number(NLOHMANN_JSON_VERSION_PATCH),
         "the JSON output");
#ifdef RANKORA_QT_VERSION
    line("Qt", RANKORA_QT_VERSION, "the picture module, for --diagram");
#endif
#ifdef RANKORA_UNO_VERSION
    line("LibreOffice SDK", RANKORA_UNO_VERSION, "UNO, for --link calc");
#endif
    return text;
}

}  // namespace rankora::cli
