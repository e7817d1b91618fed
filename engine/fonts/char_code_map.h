// morvane::pdf::text::CharCodeMap: decodes the character codes of a shown
// string one variable-length code at a time into a value (a CID, a Unicode
// value) or a list of values, and finds the code of a value. CMaps
// (cmap.h), the ToUnicode maps of Type 0 fonts and the 256-entry tables of
// single-byte fonts (to_unicode_map.h) implement it. Maps are immutable once
// built and may be decoded by several threads at once.
#pragma once

#include <cstdint>
#include <string_view>

namespace morvane::pdf::text {

// What one code decodes to: one value, or (begin non-null) a list of values
// such as the UTF-16 units of a ToUnicode entry that yields several.
struct CharCodeMapResult {
  std::uint32_t value = 0;
  const std::uint32_t* begin = nullptr;
  const std::uint32_t* end = nullptr;

  bool is_list() const { return begin != nullptr; }
};

// The bytes of the code that maps to a value; both null when none does.
struct CharCodeReverseLookup {
  const std::uint8_t* begin = nullptr;
  const std::uint8_t* end = nullptr;

  bool empty() const { return begin == end; }
};

class CharCodeMap {
 public:
  CharCodeMap() = default;
  CharCodeMap(const CharCodeMap&) = delete;
  CharCodeMap& operator=(const CharCodeMap&) = delete;
  virtual ~CharCodeMap();

  // Decodes the code at the cursor (which must be before end) and advances
  // the cursor past it; is_space, when given, tells whether the code was the
  // single-byte code 32.
  virtual CharCodeMapResult Map(const std::uint8_t*& cursor, const std::uint8_t* end,
                                bool* is_space) const = 0;
  // The code of a value; an empty pair when no code maps to it. The first
  // call builds the reverse map (once, even when threads race).
  virtual CharCodeReverseLookup ReverseLookup(std::uint32_t value) const = 0;
  // Bytes reported to the cache that holds the map.
  virtual std::uint64_t GetMemorySize() const = 0;
  virtual bool IsVertical() const = 0;
  // 1 for maps whose values are trusted (CMaps, tables from encodings).
  virtual std::uint8_t GetMapFlag() const = 0;
};

// The standard CJK character collections.
enum CMapCollection : std::int32_t {
  kAnyCollection = 0,
  kJapan1Collection = 1,
  kGB1Collection = 2,
  kCNS1Collection = 3,
  kKorea1Collection = 4,
};

// The registry of the four standard collections.
inline constexpr std::string_view kStandardCidRegistry = "Adobe";

// The collection of a CIDSystemInfo's Registry and Ordering: 0 unless the
// registry is the standard one and the ordering one of its four (compared
// byte for byte over the whole length).
CMapCollection GetCIDCollection(std::string_view registry, std::string_view ordering);

}  // namespace morvane::pdf::text
