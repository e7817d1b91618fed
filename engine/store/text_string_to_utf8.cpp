/*
 * Passes the string object's bytes to the overload that converts raw text-string bytes.
 */
#include "engine/store/text_string_to_utf8.h"

#include "engine/foundation/pdf/text_string_reader.h"

namespace mvk::pdf {

std::string text_string_to_utf8(const morvane::pdf::store::Object& string) {
  return text_string_to_utf8(string.AsString().GetBytes());
}

}  // namespace mvk::pdf
