// The window's side of the spreadsheet link: the read and save commands and
// the link's items of the File menu. Until the link is in place the commands
// report what the link reports when no workbook is open.
#include <QMenu>

#include "app/mainform.h"
#include "stats/error.h"

namespace rankora {

namespace {

constexpr const char* kNoWorkbook =
    "No workbook is open. Open one with File > Open workbook… first.";

}  // namespace

// "Open workbook…" (Ctrl+O) belongs before `read`, "Spreadsheet link" before
// `exitSeparator`.
void Tmainform::createLinkActions(QMenu* /*fileMenu*/, QAction* /*read*/,
                                  QAction* /*exitSeparator*/) {}

void Tmainform::ReadExcel1Click() {
    throw Error(kNoWorkbook);
}

void Tmainform::SavetoExcel1Click() {
    throw Error(kNoWorkbook);
}

}  // namespace rankora
