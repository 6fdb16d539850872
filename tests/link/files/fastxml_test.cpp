// The quick scanner of worksheet parts against expat: for every document it
// either gives up, or gives exactly expat's events, whatever the pieces.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "link/files/fastxml.h"
#include "link/files/xmlutil.h"

namespace rankora::files {
namespace {

class Recorder : public XmlHandler {
  public:
    std::vector<std::string> events;
    void startElement(std::string_view name, const char** attrs) override {
        std::string e = "<" + std::string(name);
        for (; *attrs; attrs += 2) e += " " + std::string(attrs[0]) + "=[" + attrs[1] + "]";
        events.push_back(e);
    }
    void endElement(std::string_view name) override { events.push_back("/" + std::string(name)); }
    void characters(std::string_view text) override {
        // Text may come in any number of pieces.
        if (!events.empty() && events.back()[0] == '#')
            events.back() += text;
        else
            events.push_back("#" + std::string(text));
    }
};

std::vector<std::string> viaExpat(std::string_view doc) {
    Recorder r;
    try {
        parseXml(doc, r, "part");
    } catch (const std::exception&) {
        r.events.push_back("!error");
    }
    return r.events;
}

// The events of the quick scanner fed in pieces of `piece` bytes, or nothing
// when it gives up.
std::optional<std::vector<std::string>> viaScanner(std::string_view doc, std::size_t piece) {
    Recorder r;
    try {
        FastXmlScanner s(r);
        for (std::size_t at = 0; at < doc.size(); at += piece) s.feed(doc.substr(at, piece));
        s.finish();
    } catch (const FastXmlUnsupported&) {
        return std::nullopt;
    }
    return r.events;
}

std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Worksheet parts as spreadsheet programs write them are taken, with expat's events.
TEST(FastXml, TakesWorksheetPartsAsExpatReadsThem) {
    const std::filesystem::path seeds = RANKORA_FUZZ_SEEDS;
    for (const char* name : {"openpyxl-sheet1.xml", "calc-sheet1.xml", "handmade-sheet1.xml"}) {
        const std::string doc = slurp(seeds / name);
        ASSERT_FALSE(doc.empty()) << name;
        for (std::size_t piece : {doc.size(), std::size_t{1}, std::size_t{7}, std::size_t{64}}) {
            const auto fast = viaScanner(doc, piece);
            ASSERT_TRUE(fast.has_value()) << name << " in pieces of " << piece;
            EXPECT_EQ(*fast, viaExpat(doc)) << name << " in pieces of " << piece;
        }
    }
}

// Documents it gives up on or must read like expat: entities, prefixes,
// blanks, and every kind of damage.
TEST(FastXml, GivesUpOrAgreesWithExpat) {
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    const std::vector<std::pair<std::string, bool>> docs = {
        // document, whether the scanner must take it
        {head + "<x:a q='1' r = \"&lt;&#65;&#x42;\"><x:b>1 &amp; 2&gt;</x:b><c/></x:a>", true},
        {"\xEF\xBB\xBF<a>t</a>\n", true},
        {"<a>\n\t<b>x</b>\n</a>", true},
        {"<a><b></a></b>", false},
        {"<a><b></b>", false},
        {"<a></a><b/>", false},
        {"<a r=\"1\" r=\"2\"/>", false},
        {"<a r=1/>", false},
        {"<a r=\"x<y\"/>", false},
        {"<a r=\"a\tb\"/>", false},
        {"<a>&bogus;</a>", false},
        {"<a>&#0;</a>", false},
        {"<a>&#xD800;</a>", false},
        {"<a>x]]>y</a>", false},
        {"<a>\r\n</a>", false},
        {"<a>\xC3\xA9</a>", false},
        {"<a>\xFF</a>", false},
        {"<a><!-- c --></a>", false},
        {"<a><![CDATA[x]]></a>", false},
        {"<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>", false},
        {"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a/>", false},
        {"<?xml version='1.0' standalone='yes' ?><a/>", true},
        {"<?xml ver\xD4\x05=\"1.0\" encoding=\"UTF-8\"?><a/>", false},  // found by fuzz_parts
        {"<?xml encoding=\"UTF-8\"?><a/>", false},
        {"<?xml version=\"1.0\"encoding=\"UTF-8\"?><a/>", false},
        {"<?xml-stylesheet href=\"a\"?><a/>", false},
        {" <?xml version=\"1.0\"?><a/>", false},
        {"x<a/>", false},
        {"<a/>x", false},
        {"<a b=\"1\"c=\"2\"/>", false},
        {"<a\x01/>", false},
        {"", false},
    };
    for (const auto& [doc, taken] : docs) {
        for (std::size_t piece : {doc.size() + 1, std::size_t{1}, std::size_t{3}}) {
            const auto fast = viaScanner(doc, piece);
            if (taken) {
                ASSERT_TRUE(fast.has_value()) << doc;
            }
            if (fast) {
                EXPECT_EQ(*fast, viaExpat(doc)) << doc << " in pieces of " << piece;
            }
        }
    }
}

// Inputs on which the scanner once read what expat refuses.
TEST(FastXml, FuzzRegressionsAgreeWithExpat) {
    for (const auto& file : std::filesystem::directory_iterator(RANKORA_FUZZ_REGRESSIONS)) {
        const std::string doc = slurp(file.path());
        for (std::size_t piece : {doc.size() + 1, std::size_t{1}, std::size_t{5}})
            if (const auto fast = viaScanner(doc, piece)) {
                EXPECT_EQ(*fast, viaExpat(doc)) << file.path() << " in pieces of " << piece;
            }
    }
}

}  // namespace
}  // namespace rankora::files
