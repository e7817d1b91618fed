// The plain text of a page, as a reader copies it out: every visible
// character in content order, UTF-8, with a line break where the text
// leaves its baseline and a space where a gap wider than a fifth of the
// font size separates two glyphs; a line of right-to-left text drawn in
// visual order comes out in logical order. Built on TextDLConsumer over the page's
// display list; what `folivo text` prints and what the fuzz harnesses
// extract.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "engine/document/page_id.h"

namespace morvane::pdf::document {
class DocumentCaches;
}

namespace morvane::pdf::textextract {

// The page's text, ending with a line break when it has any. Damage that
// cost part of the content (a bad text entry, a form or a content stream
// that cannot be read to its end) goes into first_failure when given; the
// text that played is kept. A page that cannot be had at all throws.
std::string ExtractPageText(document::DocumentCaches& caches, document::PageID page,
                            std::exception_ptr* first_failure = nullptr);

// Appends a code point as UTF-8; surrogates and values beyond U+10FFFF as
// U+FFFD.
void AppendUtf8(std::string& out, std::uint32_t c);

}  // namespace morvane::pdf::textextract
