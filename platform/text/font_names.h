// Font names of documents and the installed faces that stand for them: the
// alias table of PDF names and platform names, the serif and monospace
// family lists, the style classes, and the mapping of a PDF base font name
// to the name of an installed platform font (a Helvetica, Times or Courier
// variant when nothing closer is installed).
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace folivo::utils {

struct FontNameMapEntry {
  const char* pdfName;
  const char* platformName;
};

// The table of PDF font names (as documents and office programs write them)
// and the PostScript names of the platform fonts that stand for them.
const FontNameMapEntry* getFontNameMapEntries();
std::size_t getFontNameMapEntryCount();

}  // namespace folivo::utils

namespace platform::text {

// Family and style of a font name: split at commas, else at hyphens; with
// exactly two pieces the family is the first and the style the second,
// otherwise the family is the whole name and the style stays empty.
void splitFontName(std::string_view name, std::string& family, std::string& style);

// Whether the name's family is a serif (monospace) family; style receives
// the style part when it is.
bool isSerifFontFamily(std::string_view name, std::string& style);
bool isMonospaceFontFamily(std::string_view name, std::string& style);

bool isBoldStyle(std::string_view style);
bool isBoldItalicStyle(std::string_view style);
bool isItalicStyle(std::string_view style);

// Whether a font of exactly this PostScript name is installed.
using InstalledTest = std::function<bool(const std::string&)>;
bool isInstalledFontName(const std::string& postscriptName);

// The platform font for a PDF base font name: the name itself, the name
// with commas turned into hyphens, or the alias table's entry, whichever is
// installed first; else the Times, Courier or Helvetica variant of the
// name's family and style. No name gives Helvetica. Never empty.
std::string platformFontName(const std::optional<std::string>& pdfName,
                             const InstalledTest& installed = isInstalledFontName);

}  // namespace platform::text
