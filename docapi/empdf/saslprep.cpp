#include "docapi/empdf/saslprep.h"

#include <unicode/normalizer2.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>
#include <span>

#include "docapi/empdf/saslprep_tables.h"
#include "engine/foundation/base/utf32_to_utf8.h"

namespace empdf {
namespace {

using saslprep_tables::CodePointRange;

bool InRanges(std::span<const CodePointRange> ranges, char32_t c) {
  const auto after =
      std::upper_bound(ranges.begin(), ranges.end(), c,
                       [](char32_t v, const CodePointRange& r) { return v < r.first; });
  return after != ranges.begin() && c <= (after - 1)->last;
}

// The code points of well-formed UTF-8 (no overlong form, surrogate or
// value past U+10FFFF); empty otherwise.
std::optional<std::u32string> DecodeUtf8(std::string_view text) {
  std::u32string out;
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t more;
    char32_t value, least;
    if (lead < 0x80) {
      more = 0, value = lead, least = 0;
    } else if ((lead & 0xE0) == 0xC0) {
      more = 1, value = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      more = 2, value = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      more = 3, value = lead & 0x07, least = 0x10000;
    } else {
      return std::nullopt;
    }
    if (text.size() - at <= more) return std::nullopt;
    for (std::size_t i = 1; i <= more; ++i) {
      const auto next = static_cast<unsigned char>(text[at + i]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      value = value << 6 | (next & 0x3F);
    }
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
      return std::nullopt;
    out += value;
    at += more + 1;
  }
  return out;
}

// NFKC restricted to the characters Unicode 3.2 assigned, as the profile
// asks: characters assigned later are passed through unnormalised.
class Unicode32Nfkc {
 public:
  Unicode32Nfkc() {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
    assigned_.applyPattern(icu::UnicodeString(u"[:age=3.2:]"), status);
    if (U_FAILURE(status) || !nfkc) return;
    assigned_.freeze();
    normalizer_.emplace(*nfkc, assigned_);
  }

  std::optional<icu::UnicodeString> Normalize(const icu::UnicodeString& text) const {
    if (!normalizer_) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString out;
    normalizer_->normalize(text, out, status);
    if (U_FAILURE(status)) return std::nullopt;
    return out;
  }

 private:
  icu::UnicodeSet assigned_;
  std::optional<icu::FilteredNormalizer2> normalizer_;
};

const Unicode32Nfkc& Nfkc() {
  static const Unicode32Nfkc nfkc;
  return nfkc;
}

// The bidirectional rule: text with a right-to-left character holds no
// left-to-right one and starts and ends with right-to-left characters.
bool BidiAllowed(const std::u32string& text) {
  const auto randal = [](char32_t c) { return InRanges(saslprep_tables::kRandAL, c); };
  if (std::none_of(text.begin(), text.end(), randal)) return true;
  if (std::any_of(text.begin(), text.end(),
                  [](char32_t c) { return InRanges(saslprep_tables::kLeftToRight, c); }))
    return false;
  return randal(text.front()) && randal(text.back());
}

}  // namespace

std::optional<std::string> saslprep(std::string_view utf8) {
  const std::optional<std::u32string> typed = DecodeUtf8(utf8);
  if (!typed) return std::nullopt;
  std::u32string mapped;
  for (const char32_t c : *typed) {
    if (InRanges(saslprep_tables::kNonAsciiSpaces, c))
      mapped += U' ';
    else if (!InRanges(saslprep_tables::kMappedToNothing, c))
      mapped += c;
  }
  const std::optional<icu::UnicodeString> normalised = Nfkc().Normalize(
      icu::UnicodeString::fromUTF32(reinterpret_cast<const UChar32*>(mapped.data()),
                                    static_cast<std::int32_t>(mapped.size())));
  if (!normalised) return std::nullopt;
  std::u32string prepared;
  for (std::int32_t i = 0; i < normalised->length();) {
    const UChar32 c = normalised->char32At(i);
    prepared += static_cast<char32_t>(c);
    i += U16_LENGTH(c);
  }
  if (std::any_of(prepared.begin(), prepared.end(),
                  [](char32_t c) { return InRanges(saslprep_tables::kProhibited, c); }))
    return std::nullopt;
  if (!BidiAllowed(prepared)) return std::nullopt;
  std::string out;
  for (const char32_t c : prepared) mvk::append_utf8(out, c);
  return out;
}

}  // namespace empdf
