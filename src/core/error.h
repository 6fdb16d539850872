#pragma once

#include <stdexcept>
#include <string>

namespace rankora {

// Every failure the user can see is an Error whose text is the message shown
// in the error box (or printed by the command-line tool).
class Error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A save refused for the workbook as a whole, whatever is written into it:
// it is open in another program, it or its folder is read-only, it is a
// format that is only read, or it changed on disk since it was read. Saving
// in a new book may still work, so the window offers that.
class BookRefusedError : public Error {
  public:
    using Error::Error;
};

// The arithmetic faults that would have trapped: invalid operation, division
// by zero and overflow. The texts are the ones users know from the program.
class FloatingPointError : public Error {
  public:
    using Error::Error;
};

inline constexpr const char* kInvalidOperation = "Invalid floating point operation";
inline constexpr const char* kDivisionByZero = "Floating point division by zero";
inline constexpr const char* kOverflow = "Floating point overflow";

}  // namespace rankora
