// Whether this build hints glyph outlines at all. A build configured with
// FOLIVO_GLYPH_HINTING=OFF never runs the CFF or TrueType hinters: it is a
// measuring build (scripts/render-check.py --unhinted tells the misses
// hinting alone causes from the others), not a choice for users.
#pragma once

#ifndef FOLIVO_GLYPH_HINTING
#define FOLIVO_GLYPH_HINTING 1
#endif

namespace morvane::fonts {

constexpr bool kGlyphHinting = FOLIVO_GLYPH_HINTING != 0;

}  // namespace morvane::fonts
