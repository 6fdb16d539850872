#include "cli/optiondocs.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <stdexcept>

namespace rankora::cli {

namespace {

// An option as both documents need it.
struct OptionDoc {
    std::vector<std::string> names;  // "-h", "--help"; the positional's own name
    bool positional = false;
    bool flag = false;
    std::string valueName;            // TEXT, FILE.svg
    std::vector<std::string> values;  // the fixed values, when there are
    std::vector<std::string> extensions;
    std::string description;
    std::vector<std::string> needs;
    std::vector<std::string> excludes;
};

// The values of an IsMember check, from the description it gives --help
// ("{json,report}"). A value that is itself a comma shows as two empty
// items ("{.,,}"). Every value read is put through the check, so a
// description that reads otherwise fails the build instead of completing
// what the tool refuses.
std::vector<std::string> fixedValues(const CLI::Option& option, const CLI::Validator& check) {
    const std::string text = check.get_description();
    if (text.size() < 2 || text.front() != '{' || text.back() != '}') return {};
    std::vector<std::string> items(1);
    for (const char c : text.substr(1, text.size() - 2)) {
        if (c == ',')
            items.emplace_back();
        else
            items.back() += c;
    }
    std::vector<std::string> values;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].empty() && i + 1 < items.size() && items[i + 1].empty()) {
            values.emplace_back(",");
            ++i;
        } else {
            values.push_back(items[i]);
        }
    }
    for (std::string v : values)
        if (v.empty() || !check(v).empty())
            throw std::logic_error("cannot read the values of " + option.get_name() + " from " +
                                   text);
    return values;
}

std::vector<std::string> namesOf(const std::set<CLI::Option*>& options) {
    std::vector<std::string> names;
    for (const CLI::Option* o : options) names.push_back(o->get_name());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<OptionDoc> describe(CLI::App& app, const FileOptions& files) {
    std::vector<OptionDoc> docs;
    for (CLI::Option* option : app.get_options()) {
        if (option->get_group().empty()) continue;  // hidden, as in --help
        OptionDoc doc;
        doc.positional = option->get_positional() && !option->nonpositional();
        if (doc.positional) {
            doc.names.push_back(option->get_name(true));
        } else {
            for (const std::string& s : option->get_snames()) doc.names.push_back("-" + s);
            for (const std::string& l : option->get_lnames()) doc.names.push_back("--" + l);
        }
        // A flag is an option without a type name ("--sort", not "--sheet TEXT").
        const std::string type = option->get_type_name();
        doc.flag = !doc.positional && type.empty();
        doc.valueName = type.substr(0, type.find(':'));
        for (int i = 0;; ++i) {
            const CLI::Validator* check = nullptr;
            try {
                check = option->get_validator(i);
            } catch (const CLI::OptionNotFound&) {
                break;
            }
            const std::string text = check->get_description();
            if (text.rfind("FILE.", 0) == 0) {
                doc.valueName = text;
                doc.extensions.push_back(text.substr(5));
            } else if (std::vector<std::string> values = fixedValues(*option, *check);
                       !values.empty()) {
                doc.values = std::move(values);
            }
        }
        if (const auto listed = files.find(doc.names.back()); listed != files.end())
            doc.extensions = listed->second;
        doc.description = option->get_description();
        doc.needs = namesOf(option->get_needs());
        doc.excludes = namesOf(option->get_excludes());
        docs.push_back(std::move(doc));
    }
    // The positionals first, as --help lists them.
    std::stable_partition(docs.begin(), docs.end(),
                          [](const OptionDoc& d) { return d.positional; });
    for (const auto& listed : files) {
        const std::string& name = listed.first;
        if (std::none_of(docs.begin(), docs.end(),
                         [&name](const OptionDoc& d) { return d.names.back() == name; }))
            throw std::logic_error("the file options name " + name + ", which the tool lacks");
    }
    return docs;
}

// Text for man(7): backslashes escaped, and the hyphens of a word that
// starts with one (an option, "-" for standard input) written as \- so that
// they show and copy as the ASCII minus the tool reads.
std::string roff(const std::string& text) {
    std::string out;
    bool wordStart = true, optionWord = false;
    for (const char c : text) {
        if (c == ' ') {
            wordStart = true;
            optionWord = false;
        } else if (wordStart && c != '(' && c != '"' && c != '\'') {
            wordStart = false;
            optionWord = c == '-';
        }
        if (c == '\\')
            out += "\\e";
        else if (c == '-' && optionWord)
            out += "\\-";
        else
            out += c;
    }
    return out;
}

std::string roffList(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names)
        out += (out.empty() ? "" : ", ") + ("\\fB" + roff(n) + "\\fR");
    return out;
}

// A word bash takes as it is inside single quotes and compgen -W splits on
// nothing but blanks.
const std::string& plainWord(const std::string& word) {
    if (word.empty() || word.find_first_of(" \t\n'\"\\$`|&;()<>*?[]{}") != std::string::npos)
        throw std::logic_error("cannot put '" + word + "' into the completion as it is");
    return word;
}

std::string joined(const std::vector<std::string>& words, const char* between) {
    std::string out;
    for (const std::string& w : words) out += (out.empty() ? "" : between) + plainWord(w);
    return out;
}

}  // namespace

std::string manualOptions(CLI::App& app) {
    std::string out;
    for (const OptionDoc& doc : describe(app, {})) {
        out += ".TP\n";
        if (doc.positional) {
            out += "\\fI" + roff(doc.names.front()) + "\\fR";
        } else {
            out += roffList(doc.names);
            if (!doc.values.empty()) {
                std::string values;
                for (const std::string& v : doc.values)
                    values += (values.empty() ? "" : "|") + ("\\fI" + roff(v) + "\\fR");
                out += " " + values;
            } else if (!doc.flag) {
                out += " \\fI" + roff(doc.valueName) + "\\fR";
            }
        }
        out += "\n\\&" + roff(doc.description);
        if (!doc.description.empty() && doc.description.back() != '.') out += ".";
        if (!doc.needs.empty()) out += " Only with " + roffList(doc.needs) + ".";
        if (!doc.excludes.empty()) out += " Not with " + roffList(doc.excludes) + ".";
        out += "\n";
    }
    return out;
}

std::string bashCompletion(CLI::App& app, const FileOptions& files) {
    const std::string name = app.get_name();
    std::string function = "_" + name;
    std::replace(function.begin(), function.end(), '-', '_');
    std::vector<std::string> options;
    std::string cases, table = "_filedir";
    for (const OptionDoc& doc : describe(app, files)) {
        const std::string extensions = joined(doc.extensions, "|");
        if (doc.positional) {
            if (!extensions.empty()) table += " '" + extensions + "'";
            continue;
        }
        for (const std::string& n : doc.names) options.push_back(plainWord(n));
        if (doc.flag) continue;
        cases += "        " + joined(doc.names, "|") + ")\n";
        if (!doc.values.empty())
            cases += "            COMPREPLY=($(compgen -W '" + joined(doc.values, " ") +
                     "' -- \"$cur\"))\n";
        else if (!doc.extensions.empty())
            cases += "            _filedir '" + extensions + "'\n";
        cases += "            return\n            ;;\n";
    }
    return "# bash completion for " + name +
           ", made from the tool's option table when it was built.\n" + function +
           "()\n"
           "{\n"
           "    local cur prev words cword split\n"
           "    _init_completion -s || return\n"
           "\n"
           "    # The value of an option: its fixed values, files of its kind, or\n"
           "    # nothing to offer for a text of the user's own.\n"
           "    case $prev in\n" +
           cases +
           "    esac\n"
           "    $split && return\n"
           "\n"
           "    if [[ $cur == -* ]]; then\n"
           "        COMPREPLY=($(compgen -W '" +
           joined(options, " ") +
           "' -- \"$cur\"))\n"
           "        return\n"
           "    fi\n"
           "    " +
           table +
           "\n"
           "} &&\n"
           "    complete -F " +
           function + " " + name + "\n";
}

}  // namespace rankora::cli
