#pragma once

// Excel as the link's thread reaches it (see excelthread.h): the running
// Application object, attached when an operation needs it and again after
// Excel went away, and the workbook, sheet and cells in front. Everything
// here is used on that thread only.

#include <exception>
#include <string>
#include <vector>

#include "link/backend.h"
#include "link/excel/automation.h"

namespace rankora {

class ExcelSession {
  public:
    // Attaches to the running Excel, or makes sure an earlier attachment
    // still answers (attaching afresh when Excel went away).
    void ensureAttached();
    // Lets go of Excel (its objects are released here, on this thread).
    void drop() { app_ = automation::Dispatch(); }
    const automation::Dispatch& app() const { return app_; }

    // The workbook in front; throws saying why there is none.
    automation::Dispatch activeWorkbook() const;
    // The sheet in front, of any kind.
    automation::Dispatch activeSheet() const;
    // The cells of a rectangle of the sheet in front, and its used cells;
    // each refuses a sheet without cells (a chart sheet), naming it.
    automation::Dispatch range(const CellRange& range) const;
    automation::Dispatch usedRange() const;

    // COM could not be started on the thread: every operation fails so.
    void setBroken(std::exception_ptr why) { broken_ = std::move(why); }

  private:
    void attach();
    automation::Dispatch cellsOf(const automation::Dispatch& sheet, const char* member,
                                 std::vector<automation::Variant> args) const;

    automation::Dispatch app_;
    std::exception_ptr broken_;
};

}  // namespace rankora
