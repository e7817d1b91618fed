#include "docapi/empdf/saslprep.h"

#include <algorithm>
#include <cstdint>
#include <span>

#include "docapi/empdf/icu_library.h"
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
// asks: characters assigned later are passed through unnormalised. Through
// ICU's library, opened on first use.
class Unicode32Nfkc {
 public:
  explicit Unicode32Nfkc(const IcuLibrary& icu) : icu_(&icu) {
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* nfkc = icu_->unorm2_getNFKCInstance(&status);
    static constexpr char16_t kAssigned[] = u"[:age=3.2:]";
    USet* assigned = icu_->uset_openPattern(kAssigned, -1, &status);
    if (U_FAILURE(status) || !nfkc || !assigned) return;
    icu_->uset_freeze(assigned);
    // Both live for the process, as this normaliser does.
    normalizer_ = icu_->unorm2_openFiltered(nfkc, assigned, &status);
    if (U_FAILURE(status)) normalizer_ = nullptr;
  }

  std::optional<std::u32string> Normalize(const std::u32string& text) const {
    if (!normalizer_) return std::nullopt;
    std::u16string in;
    for (const char32_t c : text) {
      if (c < 0x10000) {
        in += static_cast<char16_t>(c);
      } else {
        in += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
        in += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
      }
    }
    std::u16string out(in.size() + 16, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    std::int32_t length =
        icu_->unorm2_normalize(normalizer_, in.data(), static_cast<std::int32_t>(in.size()),
                               out.data(), static_cast<std::int32_t>(out.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR && length > 0) {
      out.assign(static_cast<std::size_t>(length), u'\0');
      status = U_ZERO_ERROR;
      length = icu_->unorm2_normalize(normalizer_, in.data(), static_cast<std::int32_t>(in.size()),
                                      out.data(), length, &status);
    }
    if (U_FAILURE(status) || length < 0) return std::nullopt;
    out.resize(static_cast<std::size_t>(length));
    // The input held whole pairs only, so the output does too.
    std::u32string normalised;
    for (std::size_t i = 0; i < out.size(); ++i) {
      const char16_t unit = out[i];
      if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < out.size()) {
        normalised +=
            static_cast<char32_t>(0x10000 + ((unit - 0xD800) << 10) + (out[++i] - 0xDC00));
      } else {
        normalised += unit;
      }
    }
    return normalised;
  }

 private:
  const IcuLibrary* icu_;
  UNormalizer2* normalizer_ = nullptr;
};

// Null without the library.
const Unicode32Nfkc* Nfkc() {
  const IcuLibrary* icu = icuLibraryTable().get();
  if (!icu) return nullptr;
  static const Unicode32Nfkc nfkc(*icu);
  return &nfkc;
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
  // ASCII is its own NFKC: the common password needs no normaliser.
  const bool ascii = std::all_of(mapped.begin(), mapped.end(), [](char32_t c) { return c < 0x80; });
  const Unicode32Nfkc* nfkc = ascii ? nullptr : Nfkc();
  const std::optional<std::u32string> normalised = ascii  ? std::optional(mapped)
                                                   : nfkc ? nfkc->Normalize(mapped)
                                                          : std::nullopt;
  if (!normalised) return std::nullopt;
  const std::u32string& prepared = *normalised;
  if (std::any_of(prepared.begin(), prepared.end(),
                  [](char32_t c) { return InRanges(saslprep_tables::kProhibited, c); }))
    return std::nullopt;
  if (!BidiAllowed(prepared)) return std::nullopt;
  std::string out;
  for (const char32_t c : prepared) mvk::append_utf8(out, c);
  return out;
}

}  // namespace empdf
