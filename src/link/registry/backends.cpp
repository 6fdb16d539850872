#include "link/registry/backends.h"

#include <array>

#include "link/calc/calcbackend.h"
#include "link/excel/excelbackend.h"
#include "link/files/filesbackend.h"

namespace rankora {

namespace {

std::shared_ptr<SpreadsheetBackend> makeFiles(const LinkSettings&) {
    return std::make_shared<FilesBackend>();
}

std::shared_ptr<SpreadsheetBackend> makeCalc(const LinkSettings& settings) {
    return makeCalcBackend(defaultCalcConnection(settings.calcConnection));
}

std::shared_ptr<SpreadsheetBackend> makeExcel(const LinkSettings& settings) {
    return makeExcelBackend(settings.waitForAnswer);
}

constexpr std::array<LinkBackendInfo, 3> kBackends{{
    {LinkKind::Files, "files", "Workbook files", "&Workbook files", true, {}, true, makeFiles},
    {LinkKind::Calc, "calc", "LibreOffice Calc", "LibreOffice &Calc (running)", calcLinkAvailable(),
     "This build has no LibreOffice Calc link (built without the LibreOffice SDK)", true, makeCalc},
    // The tool does not offer Excel: its road through the link is tested
    // against the stand-in in the window only.
    {LinkKind::Excel,
     "excel",
     "Microsoft Excel",
     "Microsoft &Excel (running)",
     excelLinkAvailable(),
     {},
     false,
     makeExcel},
}};

}  // namespace

std::span<const LinkBackendInfo> linkBackends() {
    return kBackends;
}

const LinkBackendInfo& linkBackend(LinkKind kind) {
    for (const LinkBackendInfo& b : kBackends)
        if (b.kind == kind) return b;
    return kBackends.front();
}

const LinkBackendInfo* findLinkBackend(std::string_view name) {
    for (const LinkBackendInfo& b : kBackends)
        if (b.name == name) return &b;
    return nullptr;
}

}  // namespace rankora
