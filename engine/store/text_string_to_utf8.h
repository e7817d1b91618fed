// The text of a store string object as UTF-8: the object-level entry to the
// foundation's text-string conversion, for document information,
// outlines, annotations and form fields.
#pragma once

#include <string>

#include "engine/store/object.h"

namespace mvk::pdf {

// The string's text (PDFDocEncoding or UTF-16BE with its byte-order mark)
// as UTF-8. Throws mvk::corrupt_data when the object is not a string.
std::string text_string_to_utf8(const morvane::pdf::store::Object& string);

}  // namespace mvk::pdf
