// What the splitter and the bitmap generator share: the Pango description
// of an installed platform font, a Pango context that measures in points,
// and UTF-8 text made safe for Pango.
#pragma once

#include <memory>
#include <string>

#include "platform/text/pango_library.h"

namespace platform::text {

struct PangoObjectDeleter {
  void operator()(void* object) const;
};
template <typename T>
using PangoPointer = std::unique_ptr<T, PangoObjectDeleter>;

struct FontDescriptionDeleter {
  void operator()(PangoFontDescription* d) const { PangoCairo().pango_font_description_free(d); }
};
using FontDescription = std::unique_ptr<PangoFontDescription, FontDescriptionDeleter>;

// The description of the face a platform font name stands for (a
// PostScript name fontconfig knows, or one of the fallback names, which
// reach the URW faces), at size points. An unknown name gives the
// sans-serif face fontconfig prefers; null only without the library.
FontDescription describePlatformFont(const std::string& platformName, double size);

// A context of the calling thread's cairo font map (or of fontMap, a cairo
// font map) in which one Pango unit is 1/PANGO_SCALE point (72 units an
// inch), without hinting: layouts measure as the page does.
// Null without the library.
PangoPointer<PangoContext> makePointContext(PangoFontMap* fontMap = nullptr);

// A layout in the context that breaks inside a word too wide for its line
// without drawing a hyphen there, and keeps left as left whatever the
// text's direction.
// Null for a null context.
PangoPointer<PangoLayout> makeLayout(PangoContext* context);

// Valid UTF-8 without NUL (invalid bytes and NUL become U+FFFD).
std::string pangoSafeText(const std::string& text);

// The character after the one text starts with, in valid UTF-8.
const char* nextUtf8Character(const char* text);

}  // namespace platform::text
