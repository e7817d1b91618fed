// The font locator: where the system keeps the font file of an exact
// PostScript name, found through fontconfig. The engine's built-in fonts
// are the OpenType faces of Debian's fonts-urw-base35, located here at run
// time and read from their files, never compiled into the program.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The path of an OpenType (.otf) file whose PostScript name is exactly
// name: fonts-urw-base35's own file of that name, else the one fontconfig
// knows; none when there is no such file. Safe to call from several
// threads.
std::optional<std::string> FindOpenTypeFontFile(std::string_view postscript_name);

// fontconfig's state is released at exit, unless another library of the
// process uses fontconfig too (GTK's Pango does): finalizing it under
// that library's cached fonts aborts the program at its exit. Such programs
// call this once.
void KeepFontconfigAtExit();

// One face of an installed font file with sfnt outlines (TrueType or CFF):
// the file, the face's index inside a collection file (0 otherwise) and its
// PostScript name.
struct FontFace {
  std::string file;
  int index = 0;
  std::string postscript_name;

  bool operator==(const FontFace&) const = default;
};

// Names from documents reach fontconfig only as pattern values, never as
// pattern text to parse nor as paths, and results are compared exactly:
// a name is just a name.

// The face whose PostScript name is exactly postscript_name.
std::optional<FontFace> FindFontFace(std::string_view postscript_name);

// The face of an exact family and style name ("Noto Sans CJK JP",
// "Regular").
std::optional<FontFace> FindFamilyFace(std::string_view family, std::string_view style);

// The PostScript names of every installed face with sfnt outlines, sorted,
// each once.
std::vector<std::string> ListPostScriptNames();

// The PostScript names of the installed faces with sfnt outlines of an
// exact family name ("Nimbus Sans"), sorted, each once; none for an
// unknown family.
std::vector<std::string> ListFamilyPostScriptNames(std::string_view family);

// The PostScript names of the installed faces with sfnt outlines whose
// language coverage includes language (an RFC 3066 tag such as "ar" or
// "zh-tw"), in fontconfig's order of preference for that language, each
// once; none for an empty or malformed tag.
std::vector<std::string> ListPostScriptNamesForLanguage(std::string_view language);

// The first face of fontconfig's sorted list for a plain sans-serif request
// whose character set has the code point; none when no face has it.
std::optional<FontFace> FindFallbackFace(std::uint32_t code_point);

}  // namespace platform
