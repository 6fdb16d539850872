#pragma once

#include <string>

// The libraries beside rankora-cli that it loads only for the runs that need
// them (the picture module for --diagram, the Calc module for --link calc),
// so that every other run starts without mapping Qt or LibreOffice's UNO
// libraries.
namespace rankora::cli {

// The address of `function` in the module file `file`, looked for beside
// the tool and in the folder it is installed in; loaded once per module and
// kept for the run. Throws rankora::Error beginning with `failure` ("The
// diagram cannot be placed") and saying what of the module (`what`: "picture
// module") was missing or went wrong.
void* moduleFunction(const std::string& file, const char* function, const std::string& what,
                     const std::string& failure);

}  // namespace rankora::cli
