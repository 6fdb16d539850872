#pragma once

#include <QString>

namespace rankora {

// The documentation page installed with the program (the README as HTML):
// share/doc/rankora/rankora.html beside the program's bin folder, or
// doc/rankora.html in the program's own folder (a build tree, the Windows
// package). Empty when neither is there.
QString installedDocumentation();

// Where the page is looked for first, for the message when it is missing.
QString expectedDocumentationPlace();

}  // namespace rankora
