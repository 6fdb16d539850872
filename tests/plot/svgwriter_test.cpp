#include "plot/svgwriter.h"

#include <expat.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "pictureinputs.h"
#include "plot/rankpictures.h"

namespace rankora::plot {
namespace {

// An SVG document read back with expat: whether it is well-formed XML, its
// root's attributes, and the character data of its <text> and <title>
// elements.
struct ParsedSvg {
    bool wellFormed = false;
    std::string error;
    std::string root;
    std::map<std::string, std::string> rootAttributes;
    std::vector<std::string> texts;
    std::vector<std::string> titles;
    int lines = 0;
};

ParsedSvg parse(const std::string& svg) {
    struct State {
        ParsedSvg out;
        std::vector<std::string> open;
        std::string data;
    } state;
    XML_Parser parser = XML_ParserCreate("UTF-8");
    XML_SetUserData(parser, &state);
    XML_SetElementHandler(
        parser,
        [](void* user, const XML_Char* name, const XML_Char** attributes) {
            auto* s = static_cast<State*>(user);
            if (s->open.empty()) {
                s->out.root = name;
                for (int i = 0; attributes[i] != nullptr; i += 2)
                    s->out.rootAttributes[attributes[i]] = attributes[i + 1];
            }
            if (std::string(name) == "line") ++s->out.lines;
            s->open.emplace_back(name);
            s->data.clear();
        },
        [](void* user, const XML_Char* name) {
            auto* s = static_cast<State*>(user);
            const std::string element = name;
            if (element == "text") s->out.texts.push_back(s->data);
            if (element == "title") s->out.titles.push_back(s->data);
            s->open.pop_back();
            s->data.clear();
        });
    XML_SetCharacterDataHandler(parser, [](void* user, const XML_Char* text, int length) {
        static_cast<State*>(user)->data.append(text, static_cast<std::size_t>(length));
    });
    state.out.wellFormed =
        XML_Parse(parser, svg.data(), static_cast<int>(svg.size()), 1) == XML_STATUS_OK;
    if (!state.out.wellFormed) state.out.error = XML_ErrorString(XML_GetErrorCode(parser));
    XML_ParserFree(parser);
    return state.out;
}

bool contains(const std::vector<std::string>& list, const std::string& text) {
    for (const std::string& s : list)
        if (s.find(text) != std::string::npos) return true;
    return false;
}

TEST(Svg, BothPicturesParseAndHoldEveryNameAndTheAxis) {
    for (int k : {3, 30, 200}) {
        const DrawingInput in = testing_inputs::manyGroups(k, k == 30);
        for (Picture picture : {Picture::CdDiagram, Picture::MeanRankPlot}) {
            const Drawing d = layoutPicture(picture, in);
            ParsedSvg svg = parse(toSvg(d));
            ASSERT_TRUE(svg.wellFormed) << svg.error;
            EXPECT_EQ(svg.root, "svg");
            EXPECT_EQ(svg.rootAttributes["xmlns"], "http://www.w3.org/2000/svg");
            EXPECT_EQ(svg.rootAttributes["viewBox"],
                      "0 0 " + svg.rootAttributes["width"] + " " + svg.rootAttributes["height"]);
            // Every name, in full, in a title (the labels may be cut or thinned).
            for (const std::string& name : in.names)
                EXPECT_TRUE(contains(svg.titles, name + ": mean rank"))
                    << name << " (k = " << k << ")";
            // The axis: its title, its first tick and its lines.
            EXPECT_TRUE(contains(svg.texts, "mean rank"));
            EXPECT_TRUE(contains(svg.texts, "1"));
            EXPECT_GT(svg.lines, k);
            EXPECT_TRUE(contains(svg.titles, d.title));
        }
    }
}

TEST(Svg, TextsAreEscapedAndCleaned) {
    DrawingInput in = testing_inputs::byCriticalDifference({1, 2, 3, 4, 5, 6}, 1.5);
    in.names = {"A & B <x>",          "\"quoted\" 'single'", "bell\x07here",
                "bad \xFF\xFE bytes", "Ünïcödé α",           "]]> end"};
    for (Picture picture : {Picture::CdDiagram, Picture::MeanRankPlot}) {
        const ParsedSvg svg = parse(toSvg(layoutPicture(picture, in)));
        ASSERT_TRUE(svg.wellFormed) << svg.error;
        EXPECT_TRUE(contains(svg.texts, "A & B <x>"));
        EXPECT_TRUE(contains(svg.texts, "\"quoted\" 'single'"));
        EXPECT_TRUE(contains(svg.texts, "bellhere")) << "control characters are left out";
        EXPECT_TRUE(contains(svg.texts, "bad \xEF\xBF\xBD\xEF\xBF\xBD bytes"))
            << "invalid bytes replaced";
        EXPECT_TRUE(contains(svg.texts, "Ünïcödé α"));
        EXPECT_TRUE(contains(svg.texts, "]]> end"));
    }
}

TEST(Svg, XmlEscape) {
    EXPECT_EQ(xmlEscape("a<b>&\"'"), "a&lt;b&gt;&amp;&quot;&apos;");
    EXPECT_EQ(xmlEscape("line\nnext\ttab"), "line&#10;next&#9;tab");
    EXPECT_EQ(xmlEscape(std::string("nul\0x", 5)), "nulx");
    EXPECT_EQ(xmlEscape("\xC3\x28"), "\xEF\xBF\xBD(") << "a broken sequence";
    EXPECT_EQ(xmlEscape("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD") << "a surrogate";
    EXPECT_EQ(xmlEscape("\xEF\xBF\xBE"), "") << "U+FFFE is no XML character";
    EXPECT_EQ(xmlEscape("\xF0\x9F\x98\x80"), "\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace rankora::plot
