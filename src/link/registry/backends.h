#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "link/backend.h"

// The spreadsheet links this program knows, in one table: the window's link
// menu, the setting that keeps the user's choice and rankora-cli's --link all
// read it, so a new backend is one row here.
namespace rankora {

enum class LinkKind { Files, Calc, Excel };

// What a backend is made with: the user's settings that concern it.
struct LinkSettings {
    // The connection text of a listening Calc (soffice's --accept option);
    // empty: the environment's, else the default.
    std::string calcConnection;
    // How the caller waits for a spreadsheet program that is slow to answer
    // (the window: responsive, with a way to stop waiting); none: as long as
    // it takes.
    SlowAnswerWaiter waitForAnswer;
};

struct LinkBackendInfo {
    LinkKind kind;
    std::string_view name;       // in the settings and after --link: "files", "calc", "excel"
    std::string_view title;      // for the status bar: "Workbook files"
    std::string_view menuLabel;  // with its mnemonic: "&Workbook files"
    bool available;              // whether this build has it
    // Why this build lacks it, when it does; empty when the link belongs to
    // another system and is not offered at all (Excel outside Windows).
    std::string_view missing;
    // rankora-cli takes it after --link (and TABLE is then a book's title).
    bool inTool;
    std::shared_ptr<SpreadsheetBackend> (*make)(const LinkSettings& settings);

    // Offered to the user: in this build, or listed with the reason it is not.
    bool offered() const { return available || !missing.empty(); }
};

// Every link, the default (workbook files) first.
std::span<const LinkBackendInfo> linkBackends();
const LinkBackendInfo& linkBackend(LinkKind kind);
// The link of that name (as the settings and --link give it); null when none.
const LinkBackendInfo* findLinkBackend(std::string_view name);

}  // namespace rankora
