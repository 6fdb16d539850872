#pragma once

#include <memory>
#include <string>

#include "link/backend.h"

// The link to a Microsoft Excel that the user has started, over OLE
// automation with late binding (IDispatch), in the Windows build. Rankora
// attaches to the running instance ("Excel.Application" in the running object
// table); it never starts or closes Excel, and every workbook stays open.
//
// RANKORA_WITH_EXCEL comes from the rankora::link_excel target: 1 in the
// Windows build, else 0, and then this header alone makes up the link:
// excelLinkAvailable() is false and makeExcelBackend() throws.
#ifndef RANKORA_WITH_EXCEL
#define RANKORA_WITH_EXCEL 0
#endif

#if !RANKORA_WITH_EXCEL
#include "core/error.h"
#endif

namespace rankora {

// The program identifier and class identifier of Excel's Application object.
inline constexpr const char* kExcelProgId = "Excel.Application";
inline constexpr const char* kExcelClsid = "{00024500-0000-0000-C000-000000000046}";

// Whether this build has the Excel link.
inline constexpr bool excelLinkAvailable() {
    return RANKORA_WITH_EXCEL != 0;
}

// A backend over the running Excel. It talks to Excel from a thread of its
// own (COM's single-threaded apartment, with a message filter for a busy
// Excel), started when it is made; connect() and every operation attach.
// The caller waits for each operation as `waiter` lets it: an Excel that
// takes long holds up that thread, not the caller's. It must be used from
// one thread at a time.
std::shared_ptr<SpreadsheetBackend> makeExcelBackend(SlowAnswerWaiter waiter = {});

#if !RANKORA_WITH_EXCEL
inline std::shared_ptr<SpreadsheetBackend> makeExcelBackend(SlowAnswerWaiter) {
    throw Error("This build of Rankora has no Excel link (it is part of the Windows build)");
}
#endif

}  // namespace rankora
