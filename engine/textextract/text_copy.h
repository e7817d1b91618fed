// Text copy: the plain text of a stretch of content, as a reader copies
// it, in the reading order of the page's structure (or in content order,
// for the text of one structure element). A line break goes between
// blocks (paragraphs, cells, figures), a space where a line of a leaf
// breaks or the structure reads a gap as one, a hyphen ending a line
// before the next is dropped, and control characters are left out. Text a
// tagged tree leaves out is copied where the inferred order reads it, and a
// page whose tree cannot be read is read in the inferred order. Case,
// diacritics and quotes are kept; ligatures are expanded and soft hyphens
// dropped, as everywhere page text is read. Right-to-left text drawn in
// visual order is copied in logical order (page_characters.h).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/content/content_point.h"

namespace mvk::pdf {
class document;
}

namespace morvane::pdf::textextract {

// Appends the range's text as code points. tagged: reading order of the
// tagged structure, else of the inferred one. contentOrder: positions are
// compared in content order (one element's text) rather than reading
// order. Pages the range names past the document's end are left out.
void CopyTextInRange(mvk::pdf::document& document, const content::ContentRange& range,
                     bool tagged, std::vector<std::uint32_t>& out, bool contentOrder = false);

}  // namespace morvane::pdf::textextract
