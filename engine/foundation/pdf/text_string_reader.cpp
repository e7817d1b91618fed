#include "engine/foundation/pdf/text_string_reader.h"

#include <array>

#include "engine/foundation/base/utf32_to_utf8.h"

namespace mvk::pdf {
namespace {

// PDFDocEncoding, one UTF-16 unit per byte. Codes the encoding leaves
// undefined (0x7F, 0x9F, 0xAD) read as U+FFFD.
constexpr std::array<std::uint16_t, 256> kPdfDocEncoding = [] {
  std::array<std::uint16_t, 256> t{};
  // 0x00-0x17 and the printable ASCII range are themselves; 0xA1-0xFF are
  // their Latin-1 code points.
  for (int b = 0; b < 256; ++b) t[b] = static_cast<std::uint16_t>(b);
  // 0x18-0x1F: breve, caron, circumflex, dotaccent, hungarumlaut, ogonek,
  // ring, tilde.
  const std::uint16_t accents[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
  for (int i = 0; i < 8; ++i) t[0x18 + i] = accents[i];
  t[0x7F] = 0xFFFD;
  const std::uint16_t high[0x20] = {
      0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044,  // 80-87
      0x2039, 0x203A, 0x2212, 0x2030, 0x201E, 0x201C, 0x201D, 0x2018,  // 88-8F
      0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141, 0x0152, 0x0160,  // 90-97
      0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0xFFFD,  // 98-9F
  };
  for (int i = 0; i < 0x20; ++i) t[0x80 + i] = high[i];
  t[0xA0] = 0x20AC;
  t[0xAD] = 0xFFFD;
  return t;
}();

constexpr std::uint16_t kQuestionMark = 0x003F;
constexpr std::uint16_t kLanguageEscape = 0x001B;

bool is_high_surrogate(std::uint16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low_surrogate(std::uint16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

std::uint16_t pdf_doc_encoding_unit(std::uint8_t byte) { return kPdfDocEncoding[byte]; }

text_string_reader::text_string_reader(std::string_view bytes)
    : position_(reinterpret_cast<const std::uint8_t*>(bytes.data())),
      end_(position_ + bytes.size()) {
  if (bytes.size() >= 2 && position_[0] == 0xFE && position_[1] == 0xFF) {
    utf16_ = true;
    position_ += 2;
  }
  next();
}

std::uint16_t text_string_reader::take_utf16_unit() {
  if (end_ - position_ == 1) {
    ++position_;
    return kQuestionMark;
  }
  const std::uint16_t u = static_cast<std::uint16_t>(position_[0] << 8 | position_[1]);
  position_ += 2;
  return u;
}

void text_string_reader::next() {
  if (position_ == end_) {
    at_end_ = true;
    return;
  }
  if (!utf16_) {
    unit_ = kPdfDocEncoding[*position_++];
    return;
  }
  unit_ = take_utf16_unit();
  while (unit_ == kLanguageEscape) {
    // A language (and country) code up to the closing escape is dropped. An
    // escape left open for five units is given up: the fifth unit is text.
    bool closed = false;
    for (int i = 0; i < 5; ++i) {
      if (position_ == end_) {
        at_end_ = true;
        return;
      }
      unit_ = take_utf16_unit();
      if (unit_ == kLanguageEscape) {
        closed = true;
        break;
      }
    }
    if (!closed) return;
    if (position_ == end_) {
      at_end_ = true;
      return;
    }
    unit_ = take_utf16_unit();
  }
}

std::string text_string_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  text_string_reader reader(bytes);
  while (!reader.at_end()) {
    const std::uint16_t u = reader.unit();
    reader.next();
    if (is_low_surrogate(u)) {
      out += '?';
    } else if (is_high_surrogate(u)) {
      if (reader.at_end()) {
        out += '?';
      } else if (is_low_surrogate(reader.unit())) {
        append_utf8(out, 0x10000 + ((u & 0x3FFu) << 10) + (reader.unit() & 0x3FFu));
        reader.next();
      } else {
        // The unit after an unpaired high surrogate is converted on its own.
        out += '?';
      }
    } else {
      append_utf8(out, u);
    }
  }
  return out;
}

}  // namespace mvk::pdf
