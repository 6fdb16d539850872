#pragma once

// Starting and ending the Excel stand-in (excel_standin.cpp) for a test, and
// talking to it directly to prepare workbooks and to look at what the link
// wrote. Windows (Wine) only.
#include <windows.h>

#include <filesystem>
#include <string>

#include "link/excel/automation.h"

namespace rankora::testing {

// A running stand-in: started by the constructor (which waits until it can be
// reached), asked to quit and waited for by the destructor.
class ExcelStandIn {
  public:
    ExcelStandIn();
    ~ExcelStandIn();
    ExcelStandIn(const ExcelStandIn&) = delete;
    ExcelStandIn& operator=(const ExcelStandIn&) = delete;

    // Its Application object, reached as any client reaches it.
    automation::Dispatch& app() { return app_; }

    // A new workbook named `name` (Workbooks.Add, then SaveAs), made active.
    automation::Dispatch addBook(const std::string& name);
    // Ends the process at once, as a crash of Excel would.
    void kill();

  private:
    void connect();

    automation::ComThread com_;  // COM for the test's thread, whatever else started it
    PROCESS_INFORMATION process_{};
    automation::Dispatch app_;
};

// What the stand-in answers, read as a test reads it: a text ("<not a
// text>" for anything else), a number (-12345 for what is none), the bytes of
// an array of bytes.
std::string textOf(const automation::Variant& v);
double numberOf(const automation::Variant& v);
std::string bytesOf(const automation::Variant& v);

// A cell of the stand-in's active sheet, read directly.
automation::Variant cellOf(automation::Dispatch& app, const char* address);

// Whether a real Excel is installed here: the tests then leave the machine
// alone.
bool realExcelInstalled();

// Removes the stand-in's registration of "Excel.Application", as on a machine
// without Excel.
void unregisterExcel();

}  // namespace rankora::testing
