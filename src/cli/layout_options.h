#pragma once

#include <string>

#include "analysis/tableshape.h"

namespace CLI {
class App;
}

// rankora-cli's options for the shape of the table read: where the groups
// are (--groups), long tables (--long) and dropping incomplete blocks
// (--drop-incomplete).
namespace rankora::cli {

struct LayoutOptions {
    std::string groups = "rows";
    std::string longColumns;  // "BLOCK,GROUP,VALUE"
    bool dropIncomplete = false;
};

void addLayoutOptions(CLI::App& app, LayoutOptions& options);

// The shape the options ask for. Throws rankora::Error for a --long text
// that does not name three columns.
TableShape tableShape(const LayoutOptions& options);

// Says on standard error what the shaping dropped (nothing when nothing was).
void tellShapeReport(const ShapeReport& report);

}  // namespace rankora::cli
