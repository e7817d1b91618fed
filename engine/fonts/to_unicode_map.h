// ToUnicode maps: what text extraction, search and copy ask a PDF font for
// to turn character codes into Unicode values, and back. Three kinds: a CMap
// parsed from the font's ToUnicode stream (cmap.h); a Type 0 chain of the
// font's encoding CMap (code to CID) and its collection's CID-to-UCS-2 CMap;
// and a 256-entry table for single-byte fonts, made from a predefined
// encoding, Differences, glyph names or the identity.
//
// A reverse lookup of a value no code shows answers an empty pair in every
// kind of map: for text search an ordinary miss, not damage.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/fonts/char_code_map.h"
#include "engine/fonts/cmap.h"
#include "engine/fonts/pdf_font.h"
#include "engine/foundation/base/cache_map.h"
#include "engine/foundation/base/morvane_context.h"
#include "engine/store/array.h"
#include "engine/store/dictionary.h"

namespace morvane::pdf::text {

using UnicodeTable = std::array<std::uint16_t, 256>;

// How a simple font's glyph names are read: ZapfDingbats's own names first
// (text in ZapfDingbats); a Type 3 font's names are its own writer's, so a
// printable ASCII code whose name maps nowhere keeps its base character.
enum class GlyphNameReading : std::uint8_t { kPlain, kZapfDingbats, kType3 };

class SimpleToUnicodeCharCodeMap final : public CharCodeMap {
 public:
  // Code c maps to U+c.
  SimpleToUnicodeCharCodeMap(MorvaneContext& context, std::uint8_t flag);
  // Both tables copied from a 256-entry Unicode table; flag 1.
  SimpleToUnicodeCharCodeMap(MorvaneContext& context, const std::uint16_t* table);
  // The base table, then Differences over it: a name with text
  // (GlyphNameToText, the Zapf Dingbats names first for kZapfDingbats) sets
  // its code to that text, in every kind of font. A name without any keeps
  // the code's base character where it numbers the code ("a" and decimal
  // digits, or digits alone: "a73" at 73) or, for kType3, where the code is
  // printable ASCII; elsewhere it clears the code. The codes of a base table
  // that came from the font's BaseEncoding, and those Differences set, are
  // preferred in the reverse map. Elements that are neither integers nor
  // names are mvk::corrupt_data.
  SimpleToUnicodeCharCodeMap(MorvaneContext& context, const std::uint16_t* base,
                             bool base_from_font, const store::Array& differences,
                             GlyphNameReading reading);
  // The text of 256 glyph names (null where a code has none) by
  // GlyphNameToText, the Zapf Dingbats names first when zapf_dingbats.
  SimpleToUnicodeCharCodeMap(MorvaneContext& context, const char* const* names,
                             bool zapf_dingbats);
  // The same names, then Differences over them as above; every code
  // preferred in the reverse map.
  SimpleToUnicodeCharCodeMap(MorvaneContext& context, const char* const* names,
                             const store::Array& differences);

  CharCodeMapResult Map(const std::uint8_t*& cursor, const std::uint8_t* end,
                        bool* is_space) const override;
  CharCodeReverseLookup ReverseLookup(std::uint32_t value) const override;
  std::uint64_t GetMemorySize() const override {
    return sizeof(*this) + lists_.capacity() * sizeof(std::uint32_t);
  }
  bool IsVertical() const override { return false; }
  std::uint8_t GetMapFlag() const override { return flag_; }

  const UnicodeTable& unicode() const { return unicode_; }

 private:
  // Sets a code to the text of a glyph name: one value up to U+FFFF in the
  // tables, anything else (ligature names, values beyond) as a list.
  void SetNameText(int code, std::string_view name, bool zapf_dingbats);

  UnicodeTable unicode_{};
  // {offset into lists_, count} of the codes that map to a list; count 0
  // for the others.
  std::array<std::pair<std::uint32_t, std::uint32_t>, 256> list_of_{};
  std::vector<std::uint32_t> lists_;
  UnicodeTable preferred_{};
  std::uint8_t flag_ = 1;
  mutable std::once_flag reverse_once_;
  // {value, code} sorted by value, one code per value.
  mutable std::vector<std::pair<std::uint16_t, std::uint8_t>> reverse_;
};

class Type0ToUnicodeCharCodeMap final : public CharCodeMap {
 public:
  // The collection's predefined CID-to-UCS-2 CMap ucs2_name (null when not
  // predefined) over the predefined encoding CMap encoding_name, or over no
  // encoding map for Identity-H and Identity-V.
  Type0ToUnicodeCharCodeMap(MorvaneContext& context, std::int32_t collection,
                            std::string_view encoding_name, std::string_view ucs2_name);
  // The same over an embedded encoding CMap, owned by this map.
  Type0ToUnicodeCharCodeMap(MorvaneContext& context, std::int32_t collection,
                            std::shared_ptr<const cmap::CMapCharCodeMap> encoding,
                            std::string_view ucs2_name);

  // A code whose CID is a list or not below 65,536 is mvk::corrupt_data.
  CharCodeMapResult Map(const std::uint8_t*& cursor, const std::uint8_t* end,
                        bool* is_space) const override;
  CharCodeReverseLookup ReverseLookup(std::uint32_t value) const override;
  std::uint64_t GetMemorySize() const override;
  bool IsVertical() const override { return false; }
  std::uint8_t GetMapFlag() const override { return 1; }

  bool has_ucs2_map() const { return ucs2_ != nullptr; }

 private:
  std::shared_ptr<const cmap::CMapCharCodeMap> encoding_;
  std::shared_ptr<const cmap::CMapCharCodeMap> ucs2_;
};

// A Type 0 font whose collection has no CID-to-UCS-2 CMap: each code is its
// own value, read as many bytes wide as the font's encoding reads it (two
// bytes for Identity-H and Identity-V, where a lone last byte is a code of
// value 0, as it is CID 0). A one-byte identity would split every two-byte
// code in two and lose the text.
class Type0CodeCharCodeMap final : public CharCodeMap {
 public:
  // encoding: the font's encoding CMap; null for Identity-H and Identity-V.
  explicit Type0CodeCharCodeMap(std::shared_ptr<const cmap::CMapCharCodeMap> encoding);

  CharCodeMapResult Map(const std::uint8_t*& cursor, const std::uint8_t* end,
                        bool* is_space) const override;
  // The two-byte code of a value below 65,536 that the encoding reads as
  // one code; an empty pair otherwise.
  CharCodeReverseLookup ReverseLookup(std::uint32_t value) const override;
  std::uint64_t GetMemorySize() const override;
  bool IsVertical() const override { return false; }
  std::uint8_t GetMapFlag() const override { return 0; }

 private:
  std::shared_ptr<const cmap::CMapCharCodeMap> encoding_;
};

// A font's ToUnicode CMap over the map derived from its encoding: codes the
// CMap leaves unmapped (value 0) are read again by the derived map, as the
// font reads them. Writers often list only what the encoding cannot say
// (ligatures, a hyphen) and rely on the encoding for the rest.
class LayeredToUnicodeCharCodeMap final : public CharCodeMap {
 public:
  LayeredToUnicodeCharCodeMap(std::shared_ptr<const CharCodeMap> to_unicode,
                              std::shared_ptr<const CharCodeMap> derived);

  CharCodeMapResult Map(const std::uint8_t*& cursor, const std::uint8_t* end,
                        bool* is_space) const override;
  // The ToUnicode map's code of a value, else the derived map's when the
  // ToUnicode map leaves that code unmapped.
  CharCodeReverseLookup ReverseLookup(std::uint32_t value) const override;
  std::uint64_t GetMemorySize() const override;
  bool IsVertical() const override { return to_unicode_->IsVertical(); }
  std::uint8_t GetMapFlag() const override { return 1; }

 private:
  bool MapsCode(const std::uint8_t* begin, const std::uint8_t* end) const;

  std::shared_ptr<const CharCodeMap> to_unicode_;
  std::shared_ptr<const CharCodeMap> derived_;
};

// The map a font dictionary defines: its ToUnicode stream when that parses,
// layered over the map derived from a simple font's Encoding or from a Type
// 0 font's encoding CMap and character collection when that one's values
// are trusted; the derived map alone without a ToUnicode stream; null when
// neither gives one. mvk::corrupt_data for a Type 0 font without a usable
// ToUnicode stream whose Encoding is missing or neither a name nor a stream.
std::shared_ptr<const CharCodeMap> CreateToUnicodeMap(MorvaneContext& context,
                                                      const store::Dictionary& font);

// CreateToUnicodeMap, and when the dictionary derives no map the font
// decides: a program addressed by glyph name gives the map of its built-in
// encoding's names (under a ToUnicode stream as the derived map is); an
// embedded one also where an Encoding dictionary without a BaseEncoding
// gives Differences, which then apply over its built-in encoding; without
// a ToUnicode stream, a font that is not usable, or has no program, gets the
// identity map with flag 0, and a program not addressed by name the
// identity map (flag 1 when it maps codes through its own character maps
// and the font is symbolic).
std::shared_ptr<const CharCodeMap> BuildToUnicodeMap(MorvaneContext& context,
                                                     const store::Dictionary& dictionary,
                                                     const PDFFont* font);

// A document's ToUnicode maps, by the font dictionary's slot in the current
// object version.
struct to_unicode_map_cache_traits {
  using key_type = std::pair<std::uint64_t, std::int32_t>;
  using value_type = std::shared_ptr<const CharCodeMap>;
  static std::uint64_t size_of(const value_type& map);
};

class ToUnicodeMapCache {
 public:
  ToUnicodeMapCache() = default;
  mvk::cache_detail::cache_map<to_unicode_map_cache_traits>& map() { return *maps_; }

 private:
  mvk::cache_detail::cache_map_owner<to_unicode_map_cache_traits> maps_;
};

// The font's map from the document's cache, built (outside the cache lock)
// on a miss.
std::shared_ptr<const CharCodeMap> GetToUnicodeMap(const store::Dictionary& dictionary,
                                                   ToUnicodeMapCache& cache, const PDFFont& font);

}  // namespace morvane::pdf::text
