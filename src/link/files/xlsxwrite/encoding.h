#pragma once

#include <string>

namespace rankora::files::xlsxwrite {

// The part as UTF-8, the encoding everything written into it has: a UTF-16
// part is transcoded and its declaration says so; a part in another encoding
// is refused, since text spliced into it would be read wrongly.
std::string utf8Part(std::string bytes, const std::string& label);

}  // namespace rankora::files::xlsxwrite
