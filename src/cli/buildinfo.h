#pragma once

#include <string>

// What `rankora-cli --version` prints: the version, then the libraries the
// tool was built with, one a line, each with the version its headers gave at
// build time. A report of a fault can then say which libraries read and
// wrote the workbook.
namespace rankora::cli {

std::string versionText();

}  // namespace rankora::cli
