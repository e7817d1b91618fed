// The font pass of `folivo check`: every font a page uses (tools/
// page_fonts.h) is built as the renderer would build it, and every glyph of
// an embedded program is outlined; what fails is a problem of the font.
#pragma once

#include <functional>
#include <string>

#include "engine/fonts/pdf_font_cache.h"
#include "tools/page_fonts.h"

namespace folivo::cli {

// Reports problems as (where, what): where is "font N G", or "page P: font
// NAME" for a font written inside its resources.
using FontProblem = std::function<void(const std::string& where, const std::string& what)>;

// Checks the fonts of the page that no earlier call with this walker met.
void CheckPageFonts(const morvane::pdf::store::Dictionary& page, std::int32_t page_number,
                    PageFontWalker& walker, morvane::pdf::text::PDFFontCache& cache,
                    const FontProblem& problem);

}  // namespace folivo::cli
