// PDF text strings (the strings of document information, outlines,
// annotations and form fields) as UTF-16 code units and as UTF-8. A text
// string is UTF-16BE when it begins with the byte-order mark FE FF, with
// language escapes (0x001B ... 0x001B) that are dropped; otherwise each byte
// is a PDFDocEncoding code. The store's string objects hand their bytes in;
// this layer knows nothing of objects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mvk::pdf {

// The UTF-16 code unit of a PDFDocEncoding byte.
std::uint16_t pdf_doc_encoding_unit(std::uint8_t byte);

// Walks the code units of a text string. Malformed UTF-16 never fails: a
// byte left over at the end reads as "?".
class text_string_reader {
 public:
  // The bytes must outlive the reader. Reads the first unit.
  explicit text_string_reader(std::string_view bytes);

  // Moves to the next code unit, or sets at_end.
  void next();

  std::uint16_t unit() const { return unit_; }
  bool at_end() const { return at_end_; }
  bool is_utf16() const { return utf16_; }

 private:
  // The next big-endian unit; "?" for a single byte left over.
  std::uint16_t take_utf16_unit();

  const std::uint8_t* position_;
  const std::uint8_t* end_;
  std::uint16_t unit_ = 0;
  bool at_end_ = false;
  bool utf16_ = false;
};

// The text as UTF-8. Unpaired surrogates become "?".
std::string text_string_to_utf8(std::string_view bytes);

}  // namespace mvk::pdf
