#include "cli/layout_options.h"

#include <CLI/CLI.hpp>
#include <cstdio>

#include "core/error.h"

namespace rankora::cli {

void addLayoutOptions(CLI::App& app, LayoutOptions& options) {
    auto* groups =
        app.add_option("--groups", options.groups,
                       "Where the groups compared are: rows (default; every column a block) or "
                       "columns (every row a block: the table is taken transposed)")
            ->check(CLI::IsMember({"rows", "columns"}));
    app.add_option("--long", options.longColumns,
                   "A long table: one observation per line under a header line; the header "
                   "names of the block, group and value columns, as BLOCK,GROUP,VALUE")
        ->excludes(groups)
        ->check([](const std::string& text) {
            try {
                LayoutOptions o;
                o.longColumns = text;
                tableShape(o);
                return std::string();
            } catch (const Error& e) {
                return std::string(e.what());
            }
        });
    app.add_flag("--drop-incomplete", options.dropIncomplete,
                 "Leave out every block (column) with an empty cell, as R's friedman.test does");
}

TableShape tableShape(const LayoutOptions& options) {
    TableShape shape;
    shape.groups = options.groups == "columns" ? GroupsIn::Columns : GroupsIn::Rows;
    shape.dropIncomplete = options.dropIncomplete;
    if (!options.longColumns.empty()) {
        std::vector<std::string> names(1);
        for (const char c : options.longColumns) {
            if (c == ',')
                names.emplace_back();
            else
                names.back() += c;
        }
        for (std::string& n : names) {
            while (!n.empty() && n.front() == ' ') n.erase(n.begin());
            while (!n.empty() && n.back() == ' ') n.pop_back();
        }
        if (names.size() != 3 || names[0].empty() || names[1].empty() || names[2].empty())
            throw Error(
                "--long takes the header names of the block, group and value columns "
                "separated by commas, such as subject,treatment,score; not '" +
                options.longColumns + "'");
        shape.longColumns = LongColumns{names[0], names[1], names[2]};
    }
    return shape;
}

void tellShapeReport(const ShapeReport& report) {
    const std::string message = report.message();
    if (!message.empty()) std::fprintf(stderr, "%s\n", message.c_str());
}

}  // namespace rankora::cli
