#pragma once

// What the program says about itself: its web page, its authors and the
// books it rests on. The version and release date come from the build
// (rankora/version.h).
namespace rankora {

inline constexpr const char* kProjectPageUrl = "https://www.velmor-research.example/rankora/";

inline constexpr const char* kAuthorLines[] = {
    "Rankora development team", "Department of Data Analysis",     "Velmor Research",
    "Utrecht, The Netherlands", "rankora@velmor-research.example",
};

// The textbook whose description of the Friedman test the program follows.
inline constexpr const char* kTextbookAuthor = "W.J. Conover";
inline constexpr const char* kTextbookTitle = "Practical Nonparametric Statistics";
inline constexpr const char* kTextbookEdition = "3rd edition";
inline constexpr const char* kTextbookPublisher = "John Wiley & Sons, New York";
inline constexpr const char* kTextbookYear = "1999";
inline constexpr const char* kTextbookPages = "pp. 369-373";

}  // namespace rankora
