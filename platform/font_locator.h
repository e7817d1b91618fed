// The font locator: where the system keeps the font file of an exact
// PostScript name, found through fontconfig. The engine's built-in fonts
// are the OpenType faces of Debian's fonts-urw-base35, located here at run
// time and read from their files, never compiled into the program.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The path of an OpenType (.otf) file whose PostScript name is exactly
// name; none when fontconfig knows no such file. Safe to call from several
// threads.
std::optional<std::string> FindOpenTypeFontFile(std::string_view postscript_name);

}  // namespace platform
