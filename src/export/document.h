#pragma once

#include <string>
#include <variant>
#include <vector>

#include "analysis/apa.h"

// A report as a plain document: a title, paragraphs, tables and a figure, in
// order. The report's content is decided once (report.h makes the document
// from the results); each writer (writers.h) only sets it in its format.
namespace rankora::exports {

struct Paragraph {
    RichText text;
};

enum class Align { Left, Right };

struct Table {
    std::string id;     // short and plain ("pairs"), for labels and anchors
    std::string label;  // "Table 2"
    RichText title;     // "Pairwise comparisons (Conover, α = .05, unadjusted)"
    std::vector<RichText> head;
    std::vector<Align> align;                    // one per column
    std::vector<std::vector<std::string>> rows;  // plain texts, as many as the head
    RichText note;                               // under the table; may be empty
};

struct Figure {
    std::string id;
    std::string label;  // "Figure 1"
    RichText title;
    std::string description;  // the picture told in words, for readers that cannot see it
    std::string svg;          // the picture as SVG
    std::string png;          // and as PNG; empty when none could be painted
    double width = 0;         // its size in units of 1/96 inch
    double height = 0;
};

using Block = std::variant<Paragraph, Table, Figure>;

struct Document {
    std::string title;
    std::string byline;  // where it comes from: "methods.csv, Rankora 1.2.0, 2024-05-02"
    std::vector<Block> blocks;
};

}  // namespace rankora::exports
