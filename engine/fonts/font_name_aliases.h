// The font-name alias map: font names as PDF files write them (Windows-style
// family names with ",Bold" suffixes, fonts a device seldom has) to the
// PostScript names of fonts the platform offers. Whoever must pick a
// platform font for a PDF font name keeps the name when the platform has
// that font, else tries its alias here, else falls back to a default.
#pragma once

#include <cstring>
#include <map>

namespace morvane::pdf::text {

struct CStringLess {
  bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};

using FontNameAliasMap = std::map<const char*, const char*, CStringLess>;

// The map, built once on first use; exact, case-sensitive keys. When a key
// was listed twice its first pairing holds.
const FontNameAliasMap& GetFontNameAliases();

// The alias of a name, or null.
const char* FindFontNameAlias(const char* name);

}  // namespace morvane::pdf::text
