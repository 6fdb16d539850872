#pragma once

#include <map>
#include <string>
#include <vector>

namespace CLI {
class App;
}

// The documents made from the tool's own option table at build time, so that
// neither can miss or misname an option that --help lists: the OPTIONS
// section of the manual page and the bash completion. Hidden options (group
// "") are left out of both, as --help leaves them out.
namespace rankora::cli {

// The extensions of the files an option (or the positional TABLE) names,
// such as {"--output", {"xlsx"}}; options whose validator is named
// "FILE.ext" take files of that extension without being listed.
using FileOptions = std::map<std::string, std::vector<std::string>>;

// One tagged paragraph (.TP) of man(7) markup for each option, in the order
// --help lists them: its names, what it takes (its fixed values, FILE.svg, or
// TEXT), its description and the options it needs or excludes.
std::string manualOptions(CLI::App& app);

// A bash completion script for the tool: every option after "-", the fixed
// values of an option after it, files of the right extensions (and folders)
// where a file is named, nothing where another text is taken. It needs the
// bash-completion package's functions (_init_completion, _filedir), as every
// script in its completions folder does.
std::string bashCompletion(CLI::App& app, const FileOptions& files);

}  // namespace rankora::cli
