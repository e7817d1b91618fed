/*
 * Reads a PDF font's character codes as Unicode and finds a code for a Unicode value. Builder
 * functions inspect the font dictionary, and sometimes the font program, to choose a map object,
 * whose Map reads codes forward and whose ReverseLookup goes back. A parsed ToUnicode stream
 * answers first, with a map derived from the encoding layered beneath it when that map's flag is
 * not 0. Where nothing can be derived, the program's built-in glyph names are tried, and last each
 * code stands for itself. Damaged data raises mvk::corrupt_data, which is absorbed while a
 * ToUnicode map can still answer but reaches the caller when the encoding is the sole source.
 */
#include "engine/fonts/to_unicode_map.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/fonts/embedded_program.h"
#include "engine/fonts/encoding_tables.h"
#include "engine/fonts/glyph_names.h"
#include "engine/fonts/predefined_cmaps.h"
#include "engine/fonts/simple_glyph_info.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/store/container_impl.h"
#include "engine/store/object_impl.h"

namespace morvane::pdf::text {

namespace {

// Every single-byte code, for reverse lookups to point into.
constexpr std::array<std::uint8_t, 256> kSingleByteCodes = [] {
  // Static storage lets a returned pointer outlive the map that looked it up.
  std::array<std::uint8_t, 256> codes{};
  for (int i = 0; i < 256; ++i) codes[i] = static_cast<std::uint8_t>(i);
  return codes;
}();


// Catches nothing itself: a damaged CMap throws to the caller, and the callers differ in how they
// take it.
std::shared_ptr<const cmap::CMapCharCodeMap> ParsedCMapOf(MorvaneContext& context,
                                                          const store::Dictionary& stream,
                                                          std::int32_t unit_width) {
  // Declared before the stream, so it is destroyed after it.
  mvk::transient_heap_scope scope;
  mvk::owned_data_block_stream data = OpenDecodedStream(stream);
  return mvk::make_engine_shared<cmap::CMapCharCodeMap>(context, *data, unit_width);
}

// Whether a glyph name numbers its code: "a" and decimal digits, or the
// digits alone, whose value is the code ("a73", "073" at 73). Writers of
// numbered glyphs (TeX's bitmap fonts, among others) name them so.
bool NumbersCode(std::string_view name, int code) {
  // A lone "a" becomes empty and is refused. The six-digit limit keeps the value at 999999 or
  // less, so the sum cannot overflow an int. Leading zeros count for nothing: "a0073" gives 73.
  if (name.starts_with('a')) name.remove_prefix(1);
  if (name.empty() || name.size() > 6) return false;
  int value = 0;
  for (const char c : name) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value == code;
}

// ZapfDingbats names its glyphs "a1" to "a191": its text reads them by its
// own list. A BaseFont of another kind (a string) names no standard font.
bool IsZapfDingbats(const store::Dictionary& font) {
  const store::Object base_font = font.Get("BaseFont");
  return base_font.GetKind() == store::ObjectKind::kName &&
         base_font.GetBytes() == "ZapfDingbats";
}

// For these two names the code is already the CID, so no encoding CMap is needed to read it.
bool IsIdentityEncoding(std::string_view name) {
  return name == "Identity-H" || name == "Identity-V";
}

// Returns null when the Encoding says nothing usable: absent, a name without a table, or a
// dictionary with neither a known base nor a Differences array. Callers take null as leave to try
// another source. The reading matters just for Differences, since the tables hold Unicode values
// already.
std::shared_ptr<const CharCodeMap> SimpleFontMap(MorvaneContext& context,
                                                 const store::Dictionary& font) {
  GlyphNameReading reading = GlyphNameReading::kPlain;
  // Tested before Subtype, so a font with this BaseFont reads its names by the ZapfDingbats list
  // even if it is a Type3 font.
  if (IsZapfDingbats(font))
    reading = GlyphNameReading::kZapfDingbats;
  else if (const auto subtype = font.GetOptionalName("Subtype");
           subtype && subtype->GetBytes() == "Type3")
    reading = GlyphNameReading::kType3;
  const store::Object encoding = font.Get("Encoding");
  switch (encoding.GetKind()) {
    case store::ObjectKind::kName: {
      const std::uint16_t* table = GetEncodingUnicodeTable(encoding.GetBytes());
      if (!table) return nullptr;
      return mvk::make_engine_shared<SimpleToUnicodeCharCodeMap>(context, table);
    }
    case store::ObjectKind::kDictionary: {
      const store::Dictionary dictionary = encoding.AsDictionary();
      // Stays null both without a BaseEncoding and with one that has no table; the two cases are
      // treated alike below.
      const std::uint16_t* base = nullptr;
      if (const auto base_name = dictionary.GetOptionalName("BaseEncoding"))
        base = GetEncodingUnicodeTable(base_name->GetBytes());
      const store::Object differences = dictionary.Get("Differences");
      if (differences.GetKind() != store::ObjectKind::kArray) {
        if (!base) return nullptr;
        return mvk::make_engine_shared<SimpleToUnicodeCharCodeMap>(context, base);
      }
      // Must be taken before the default replaces a null base. It tells the map whether the base
      // values were stated by the font or merely assumed, which decides which code ReverseLookup
      // prefers.
      const bool from_font = base != nullptr;
      if (!base) base = GetEncodingUnicodeTable("WinAnsiEncoding");
      return mvk::make_engine_shared<SimpleToUnicodeCharCodeMap>(context, base, from_font,
                                                                 differences.AsArray(), reading);
    }
    default:
      return nullptr;
  }
}

// Works out whether codes can go through CIDs to the collection's UCS-2 CMap, and falls back to
// the codes themselves if not. Unlike SimpleFontMap it does not return null: an Encoding that is
// missing, or neither a name nor a dictionary, throws.
std::shared_ptr<const CharCodeMap> Type0FontMap(MorvaneContext& context,
                                                const store::Dictionary& font) {
  const store::Object encoding = font.Get("Encoding");
  if (encoding.GetKind() == store::ObjectKind::kNull) throw mvk::corrupt_data();
  const store::Dictionary descendant = font.GetArray("DescendantFonts").GetDictionary(0);
  const store::Dictionary info = descendant.GetDictionary("CIDSystemInfo");
  const std::string registry(info.GetString("Registry").GetBytes());
  const std::string ordering(info.GetString("Ordering").GetBytes());
  // Registry "Adobe" and Ordering "Japan1" give "Adobe-Japan1-UCS2", the CMap that takes that
  // collection's CIDs to Unicode.
  const std::string ucs2_name = registry + "-" + ordering + "-UCS2";
  const std::int32_t collection = GetCIDCollection(registry, ordering);
  // Without the collection's UCS-2 CMap each code stands for itself.
  auto identity = [&](std::shared_ptr<const cmap::CMapCharCodeMap> encoding_map) {
    // A null encoding_map means plain two-byte codes; otherwise the CMap decides how many bytes
    // each code takes.
    return mvk::make_engine_shared<Type0CodeCharCodeMap>(std::move(encoding_map));
  };

  switch (encoding.GetKind()) {
    case store::ObjectKind::kName: {
      const std::string_view name = encoding.GetBytes();
      // The identity names need just the UCS-2 CMap; other names need their own CMap data as well,
      // since it supplies the CIDs.
      if (IsIdentityEncoding(name)) {
        if (collection == kAnyCollection ||
            !cmap::FindPredefinedCMapData(collection, ucs2_name))
          return identity(nullptr);
      } else if (collection == kAnyCollection ||
                 !cmap::FindPredefinedCMapData(collection, name) ||
                 !cmap::FindPredefinedCMapData(collection, ucs2_name)) {
        // Read the codes as wide as the named CMap reads them; a name that
        // is no predefined CMap leaves the font without text anyway.
        std::shared_ptr<const cmap::CMapCharCodeMap> named =
            cmap::GetPredefinedCMap(context, name, collection, 0);
        if (!named) return mvk::make_engine_shared<SimpleToUnicodeCharCodeMap>(context, 0);
        return identity(std::move(named));
      }
      return mvk::make_engine_shared<Type0ToUnicodeCharCodeMap>(context, collection, name,
                                                                ucs2_name);
    }
    case store::ObjectKind::kDictionary: {
      std::shared_ptr<const cmap::CMapCharCodeMap> embedded =
          ParsedCMapOf(context, encoding.AsDictionary(), 2);
      // Without a known collection the CIDs lead to no text, so the embedded CMap serves just to
      // measure the codes.
      if (collection == kAnyCollection) return identity(std::move(embedded));
      return mvk::make_engine_shared<Type0ToUnicodeCharCodeMap>(context, collection,
                                                                std::move(embedded), ucs2_name);
    }
    default:
      throw mvk::corrupt_data();
  }
}

}  // namespace

// ---------------------------------------------------------------------------

SimpleToUnicodeCharCodeMap::SimpleToUnicodeCharCodeMap(MorvaneContext&, std::uint8_t flag)
    : flag_(flag) {
  // Code 65 gives U+0041. Code 0 gives 0, which ReverseLookup passes over and a layered map takes
  // as unmapped.
  for (int c = 0; c < 256; ++c) unicode_[c] = preferred_[c] = static_cast<std::uint16_t>(c);
}

// The table must have 256 entries, 0 where a code has no text. As the whole table counts as
// explicit, the highest of several codes with one value wins in ReverseLookup.
SimpleToUnicodeCharCodeMap::SimpleToUnicodeCharCodeMap(MorvaneContext&,
                                                       const std::uint16_t* table) {
  std::copy(table, table + 256, unicode_.begin());
  preferred_ = unicode_;
}

// Lays the names of Differences over a base table of 256 entries. Codes that Differences do not
// mention keep the base value.
SimpleToUnicodeCharCodeMap::SimpleToUnicodeCharCodeMap(MorvaneContext&, const std::uint16_t* base,
                                                       bool base_from_font,
                                                       const store::Array& differences,
                                                       GlyphNameReading reading) {
  std::copy(base, base + 256, unicode_.begin());
  // An assumed base is not marked as preferred. If code 65 has "A" from the default table and
  // Differences name code 200 "A", ReverseLookup of U+0041 answers 200; with a stated base code 65
  // is marked too, but 200 still wins as the later one.
  if (base_from_font) preferred_ = unicode_;
  const bool zapf_dingbats = reading == GlyphNameReading::kZapfDingbats;
  ForEachDifference(differences, [&](int code, std::string_view name) {
    // This overwrites the base value even when the name has no text, so an unknown name leaves the
    // code unmapped unless the fallback below restores it. The code must be 0 to 255, as it
    // indexes the arrays.
    SetNameText(code, name, zapf_dingbats);
    // Both tests are needed: a text kept as a list leaves unicode_ at 0 and must not be replaced
    // by the base value.
    if (unicode_[code] != 0 || list_of_[code].second != 0) return;
    const bool printable = code >= 0x20 && code < 0x7F;
    // The name gave no text, so the code itself is read through the base. "a73" at code 73 gets
    // the base's "I". In a Type3 font a name without text does the same at codes 0x20 to 0x7E,
    // whatever its spelling.
    if (NumbersCode(name, code) || (reading == GlyphNameReading::kType3 && printable)) {
      unicode_[code] = base[code];
      preferred_[code] = base_from_font ? base[code] : 0;
    }
  });
}

// Takes 256 pointers, null where a code has no name. The names are turned into text here and not
// kept, so they need to live just as long as the constructor runs.
SimpleToUnicodeCharCodeMap::SimpleToUnicodeCharCodeMap(MorvaneContext&, const char* const* names,
                                                       bool zapf_dingbats) {
  for (int c = 0; c < 256; ++c)
    if (names[c]) SetNameText(c, names[c], zapf_dingbats);
}

// The built-in names go in first so that Differences can replace them. Here a name without text
// leaves its code unmapped: there is no base table to fall back on.
SimpleToUnicodeCharCodeMap::SimpleToUnicodeCharCodeMap(MorvaneContext& context,
                                                       const char* const* names,
                                                       const store::Array& differences)
    : SimpleToUnicodeCharCodeMap(context, names, false) {
  ForEachDifference(differences,
                    [&](int code, std::string_view name) { SetNameText(code, name, false); });
}

// One character up to U+FFFF goes into unicode_. Several characters, or a single one above U+FFFF
// that does not fit 16 bits, go into lists_ and leave unicode_ at 0. An empty text leaves the code
// unmapped.
void SimpleToUnicodeCharCodeMap::SetNameText(int code, std::string_view name,
                                             bool zapf_dingbats) {
  const std::u32string text = GlyphNameToText(name, zapf_dingbats);
  const bool one = text.size() == 1 && text[0] <= 0xFFFF;
  unicode_[code] = preferred_[code] = one ? static_cast<std::uint16_t>(text[0]) : 0;
  // A code can be named twice, by the built-in encoding and then by Differences; without this the
  // earlier list would still win in Map.
  list_of_[code] = {};
  if (one || text.empty()) return;
  // An offset is stored, not a pointer, because lists_ may move as it grows. With 5 characters
  // already held, a text of two is recorded as {5, 2}.
  list_of_[code] = {static_cast<std::uint32_t>(lists_.size()),
                    static_cast<std::uint32_t>(text.size())};
  lists_.insert(lists_.end(), text.begin(), text.end());
}

// Reads one byte without looking at the end, so the caller must have at least one left. A returned
// list points into lists_ and lasts as long as this map.
CharCodeMapResult SimpleToUnicodeCharCodeMap::Map(const std::uint8_t*& cursor,
                                                  const std::uint8_t*, bool* is_space) const {
  const std::uint8_t code = *cursor++;
  // Decided by the code, not by the text: a code 200 that maps to U+0020 is not reported as a
  // space.
  if (is_space) *is_space = code == 32;
  if (const auto [offset, count] = list_of_[code]; count != 0)
    return {0, lists_.data() + offset, lists_.data() + offset + count};
  return {unicode_[code]};
}

// Finds single characters up to U+FFFF; texts kept as lists are not indexed. The index is built on
// the first call, under call_once because a const map may be shared between threads.
CharCodeReverseLookup SimpleToUnicodeCharCodeMap::ReverseLookup(std::uint32_t value) const {
  std::call_once(reverse_once_, [this] {
    // The first code of a value keeps it unless a later code's value came
    // from an explicit source.
    std::vector<std::pair<std::uint16_t, std::uint8_t>> codes;
    for (int c = 0; c < 256; ++c) {
      if (unicode_[c] == 0) continue;
      // Keeps one entry a value, which the binary search below relies on. The linear search is
      // bounded by 256 entries.
      auto it = std::find_if(codes.begin(), codes.end(),
                             [&](const auto& entry) { return entry.first == unicode_[c]; });
      if (it == codes.end())
        codes.push_back({unicode_[c], static_cast<std::uint8_t>(c)});
      else if (preferred_[c] != 0)
        it->second = static_cast<std::uint8_t>(c);
    }
    std::sort(codes.begin(), codes.end());
    reverse_ = std::move(codes);
  });
  // Must come before the cast to 16 bits, which would turn 0x10041 into 0x0041 and find the code
  // of "A".
  if (value > 0xFFFF) return {};
  // Code 0 makes this the smallest pair with the value, so the search lands on its entry whatever
  // code that holds.
  auto it = std::lower_bound(reverse_.begin(), reverse_.end(),
                             std::pair<std::uint16_t, std::uint8_t>{static_cast<std::uint16_t>(value), 0});
  if (it == reverse_.end() || it->first != value) return {};
  const std::uint8_t* byte = &kSingleByteCodes[it->second];
  return {byte, byte + 1};
}

// ---------------------------------------------------------------------------

Type0ToUnicodeCharCodeMap::Type0ToUnicodeCharCodeMap(MorvaneContext& context,
                                                     std::int32_t collection,
                                                     std::string_view encoding_name,
                                                     std::string_view ucs2_name)
    : ucs2_(cmap::GetPredefinedCMap(context, ucs2_name, collection, 2)) {
  // For the identity names encoding_ stays null, which Map and ReverseLookup read as "the code is
  // the CID".
  if (!IsIdentityEncoding(encoding_name))
    encoding_ = cmap::GetPredefinedCMap(context, encoding_name, collection, 0);
}

Type0ToUnicodeCharCodeMap::Type0ToUnicodeCharCodeMap(
    MorvaneContext& context, std::int32_t collection,
    std::shared_ptr<const cmap::CMapCharCodeMap> encoding, std::string_view ucs2_name)
    : encoding_(std::move(encoding)),
      ucs2_(cmap::GetPredefinedCMap(context, ucs2_name, collection, 2)) {}

// Goes in two steps: encoding_ takes the code to a CID and moves the cursor by the code's width,
// then ucs2_ takes the CID to text.
CharCodeMapResult Type0ToUnicodeCharCodeMap::Map(const std::uint8_t*& cursor,
                                                 const std::uint8_t* end, bool* is_space) const {
  // Without the UCS-2 CMap no code can be read, so Map throws, while ReverseLookup merely finds
  // nothing.
  if (!ucs2_) throw mvk::corrupt_data();
  if (!encoding_) return ucs2_->Map(cursor, end, is_space);
  const CharCodeMapResult cid = encoding_->Map(cursor, end, is_space);
  // The CID has to fit the two bytes built below, so a list or a value of 0x10000 and up counts as
  // damage.
  if (cid.is_list() || cid.value >= 0x10000) throw mvk::corrupt_data();
  // The UCS-2 CMap is keyed by the CID, high byte first: CID 633 (0x0279) becomes 02 79.
  const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(cid.value >> 8),
                                 static_cast<std::uint8_t>(cid.value)};
  // A separate cursor, since the caller's has already moved past the code. Passing null for
  // is_space keeps the answer encoding_ gave for the real code.
  const std::uint8_t* p = bytes;
  return ucs2_->Map(p, bytes + 2, nullptr);
}

// Runs Map backwards: ucs2_ gives the CID's bytes for the value, and encoding_ then gives the code
// for that CID. With an identity encoding those bytes are the code already.
CharCodeReverseLookup Type0ToUnicodeCharCodeMap::ReverseLookup(std::uint32_t value) const {
  if (!ucs2_) return {};
  const CharCodeReverseLookup cid = ucs2_->ReverseLookup(value);
  if (!encoding_ || cid.empty()) return cid;
  // Two bytes are needed to rebuild the CID: 02 79 becomes 0x0279.
  if (cid.end - cid.begin != 2) return {};
  return encoding_->ReverseLookup((std::uint32_t{cid.begin[0]} << 8) | cid.begin[1]);
}

// The CMaps are held by shared pointers and counted in full here, even if other maps hold them
// too.
std::uint64_t Type0ToUnicodeCharCodeMap::GetMemorySize() const {
  return sizeof(*this) + (encoding_ ? encoding_->GetMemorySize() : 0) +
         (ucs2_ ? ucs2_->GetMemorySize() : 0);
}

// ---------------------------------------------------------------------------

namespace {

// Every two-byte code, high byte first, for reverse lookups to point into.
const std::uint8_t* TwoByteCodes() {
  // Takes 128 KiB, built on the first call and kept until the program ends. The code for a value
  // starts at twice that value, so 0x0041 lies at byte 130.
  static const std::vector<std::uint8_t> codes = [] {
    std::vector<std::uint8_t> all(2 * 65536);
    for (std::size_t value = 0; value < 65536; ++value) {
      all[2 * value] = static_cast<std::uint8_t>(value >> 8);
      all[2 * value + 1] = static_cast<std::uint8_t>(value);
    }
    return all;
  }();
  return codes.data();
}

}  // namespace

Type0CodeCharCodeMap::Type0CodeCharCodeMap(std::shared_ptr<const cmap::CMapCharCodeMap> encoding)
    : encoding_(std::move(encoding)) {}

CharCodeMapResult Type0CodeCharCodeMap::Map(const std::uint8_t*& cursor, const std::uint8_t* end,
                                            bool* is_space) const {
  if (!encoding_) {
    // A two-byte code is not the single-byte code 32, even when its value is 32.
    if (is_space) *is_space = false;
    // A lone last byte is consumed and read as unmapped; leaving the cursor in place would keep a
    // caller's loop from ending.
    if (end - cursor < 2) {
      ++cursor;
      return {};
    }
    const std::uint32_t value = std::uint32_t{cursor[0]} << 8 | cursor[1];
    cursor += 2;
    return {value};
  }
  const std::uint8_t* start = cursor;
  // Called just to move the cursor over one code; the CID it returns is dropped.
  encoding_->Map(cursor, end, is_space);
  std::uint32_t value = 0;
  // Joins the bytes read, high byte first: 81 40 taken as one code gives 0x8140.
  for (const std::uint8_t* at = start; at != cursor; ++at) value = value << 8 | *at;
  return {value};
}

CharCodeReverseLookup Type0CodeCharCodeMap::ReverseLookup(std::uint32_t value) const {
  if (value > 0xFFFF) return {};
  const std::uint8_t* code = TwoByteCodes() + 2 * value;
  // The two bytes are an answer just when the CMap reads them as one code. If it takes the first
  // byte alone as a code, the cursor stops short and nothing is found.
  if (encoding_) {
    const std::uint8_t* cursor = code;
    encoding_->Map(cursor, code + 2, nullptr);
    if (cursor != code + 2) return {};
  }
  return {code, code + 2};
}

std::uint64_t Type0CodeCharCodeMap::GetMemorySize() const {
  return sizeof(*this) + (encoding_ ? encoding_->GetMemorySize() : 0);
}

// ---------------------------------------------------------------------------

LayeredToUnicodeCharCodeMap::LayeredToUnicodeCharCodeMap(
    std::shared_ptr<const CharCodeMap> to_unicode, std::shared_ptr<const CharCodeMap> derived)
    : to_unicode_(std::move(to_unicode)), derived_(std::move(derived)) {}

// Needs both maps to be non-null; LayerToUnicode hands back the ToUnicode map alone when there is
// no derived one.
CharCodeMapResult LayeredToUnicodeCharCodeMap::Map(const std::uint8_t*& cursor,
                                                   const std::uint8_t* end, bool* is_space) const {
  // Kept because the ToUnicode map moves the cursor even over a code it does not map, perhaps by
  // another width than the font's.
  const std::uint8_t* const start = cursor;
  const CharCodeMapResult listed = to_unicode_->Map(cursor, end, is_space);
  // A single 0 means unmapped, so a code listed as U+0000 also falls through to the derived map.
  if (listed.is_list() || listed.value != 0) return listed;
  // Unmapped: the derived map reads the code as wide as the font does.
  cursor = start;
  return derived_->Map(cursor, end, is_space);
}

// The pointer is passed by value, so moving it here does not touch the caller's bytes.
bool LayeredToUnicodeCharCodeMap::MapsCode(const std::uint8_t* begin,
                                           const std::uint8_t* end) const {
  const CharCodeMapResult listed = to_unicode_->Map(begin, end, nullptr);
  return listed.is_list() || listed.value != 0;
}

CharCodeReverseLookup LayeredToUnicodeCharCodeMap::ReverseLookup(std::uint32_t value) const {
  const CharCodeReverseLookup listed = to_unicode_->ReverseLookup(value);
  if (!listed.empty()) return listed;
  // A derived code the ToUnicode map gives another value does not show this one.
  const CharCodeReverseLookup derived = derived_->ReverseLookup(value);
  // If the derived map has "A" at code 65 but ToUnicode reads 65 as "B", a search for "A" must not
  // answer 65.
  if (derived.empty() || MapsCode(derived.begin, derived.end)) return {};
  return derived;
}

std::uint64_t LayeredToUnicodeCharCodeMap::GetMemorySize() const {
  return sizeof(*this) + to_unicode_->GetMemorySize() + derived_->GetMemorySize();
}

// ---------------------------------------------------------------------------

namespace {

// The font's ToUnicode stream parsed; null when it has none, it is
// damaged (a damaged ToUnicode CMap never stops the font) or it maps no
// code (writers emit empty ones: the font reads as without one).
std::shared_ptr<const CharCodeMap> ParsedToUnicodeOf(MorvaneContext& context,
                                                     const store::Dictionary& font) {
  const store::Object to_unicode = font.Get("ToUnicode");
  // A ToUnicode given as a name, such as Identity-H, counts as none.
  if (to_unicode.GetKind() != store::ObjectKind::kDictionary) return nullptr;
  // Stops mvk::corrupt_data alone; other exceptions go on to the caller.
  try {
    std::shared_ptr<const cmap::CMapCharCodeMap> map =
        ParsedCMapOf(context, to_unicode.AsDictionary(), 2);
    if (map->maps_nothing()) return nullptr;
    return map;
  } catch (const mvk::corrupt_data&) {
    return nullptr;
  }
}

// A font without a Subtype is read as a simple font. Null can come from the simple branch, not
// from Type0FontMap.
std::shared_ptr<const CharCodeMap> DerivedMapOf(MorvaneContext& context,
                                                const store::Dictionary& font) {
  const auto subtype = font.GetOptionalName("Subtype");
  if (subtype && subtype->GetBytes() == "Type0") return Type0FontMap(context, font);
  return SimpleFontMap(context, font);
}

// The derived map beneath a parsed ToUnicode map: a damaged encoding
// derives nothing and the ToUnicode map answers alone, since it can still
// give the text.
std::shared_ptr<const CharCodeMap> DerivedBeneathToUnicode(MorvaneContext& context,
                                                           const store::Dictionary& font) {
  try {
    return DerivedMapOf(context, font);
  } catch (const mvk::corrupt_data&) {
    return nullptr;
  }
}

// Only a derived map of trusted values goes beneath: identity stand-ins
// would put codes in place of the text a ToUnicode map leaves out.
std::shared_ptr<const CharCodeMap> LayerToUnicode(std::shared_ptr<const CharCodeMap> to_unicode,
                                                  std::shared_ptr<const CharCodeMap> derived) {
  // Flag 0 covers the maps that merely repeat the codes.
  if (!derived || derived->GetMapFlag() == 0) return to_unicode;
  return mvk::make_engine_shared<LayeredToUnicodeCharCodeMap>(std::move(to_unicode),
                                                              std::move(derived));
}

// The names of a program addressed by glyph name, for a font whose
// dictionary derives no map; null otherwise.
std::shared_ptr<const CharCodeMap> BuiltInEncodingMap(MorvaneContext& context,
                                                      const store::Dictionary& font,
                                                      const fonts::Font* program) {
  if (!program || program->GetGlyphAccess() != fonts::GlyphAccess::kByName) return nullptr;
  // Opened before the names are fetched and left after the map is built, which has by then turned
  // them into text of its own.
  mvk::transient_heap_scope scope;
  const char* const* names = program->GetBuiltInEncoding();
  if (!names) return nullptr;
  return mvk::make_engine_shared<SimpleToUnicodeCharCodeMap>(context, names,
                                                             IsZapfDingbats(font));
}

// The Differences of an Encoding dictionary without a BaseEncoding over
// the built-in encoding of an embedded program addressed by glyph name: its
// codes are that encoding's where Differences leave them. Null otherwise.
std::shared_ptr<const CharCodeMap> DifferencesOverBuiltInMap(MorvaneContext& context,
                                                             const store::Dictionary& font,
                                                             const PDFFont* pdf_font,
                                                             const fonts::Font* program) {
  // The test of program must come first: its callers take program from pdf_font, so a program that
  // is not null means pdf_font can be dereferenced.
  if (!program || pdf_font->program_source() != ProgramSource::kEmbedded ||
      program->GetGlyphAccess() != fonts::GlyphAccess::kByName)
    return nullptr;
  const store::Object encoding = font.Get("Encoding");
  if (encoding.GetKind() != store::ObjectKind::kDictionary) return nullptr;
  const store::Dictionary dictionary = encoding.AsDictionary();
  const store::Object differences = dictionary.Get("Differences");
  // Any BaseEncoding, even one without a table, leaves the font to SimpleFontMap.
  if (!dictionary.Get("BaseEncoding").IsNull() ||
      differences.GetKind() != store::ObjectKind::kArray)
    return nullptr;
  mvk::transient_heap_scope scope;
  const char* const* names = program->GetBuiltInEncoding();
  if (!names) return nullptr;
  try {
    return mvk::make_engine_shared<SimpleToUnicodeCharCodeMap>(context, names,
                                                               differences.AsArray());
  } catch (const mvk::corrupt_data&) {
    // Damaged Differences: the dictionary's own reading decides.
    return nullptr;
  }
}

}  // namespace

// Works from the dictionary alone, without a font program. The result is null when a simple font
// has neither a ToUnicode map nor a usable Encoding, and a damaged encoding throws if there is no
// ToUnicode map.
std::shared_ptr<const CharCodeMap> CreateToUnicodeMap(MorvaneContext& context,
                                                      const store::Dictionary& font) {
  std::shared_ptr<const CharCodeMap> to_unicode = ParsedToUnicodeOf(context, font);
  if (!to_unicode) return DerivedMapOf(context, font);
  return LayerToUnicode(std::move(to_unicode), DerivedBeneathToUnicode(context, font));
}

// Does not return null: when each source fails, a map of the codes themselves is made. The font
// may be null, in which case the sources that need its program are passed over.
std::shared_ptr<const CharCodeMap> BuildToUnicodeMap(MorvaneContext& context,
                                                     const store::Dictionary& dictionary,
                                                     const PDFFont* font) {
  std::shared_ptr<const CharCodeMap> to_unicode = ParsedToUnicodeOf(context, dictionary);
  // A borrowed pointer: the font has to keep its program alive for the whole call.
  const fonts::Font* program =
      font && font->usable() ? font->GetFontProgram().get() : nullptr;
  // Tried before the dictionary's own reading, which would assume WinAnsiEncoding for the codes
  // that Differences leave out.
  std::shared_ptr<const CharCodeMap> derived =
      DifferencesOverBuiltInMap(context, dictionary, font, program);
  if (!derived)
    derived = to_unicode ? DerivedBeneathToUnicode(context, dictionary)
                         : DerivedMapOf(context, dictionary);
  // Reached when the font has no usable Encoding, or a damaged one beneath a ToUnicode map.
  if (!derived) derived = BuiltInEncodingMap(context, dictionary, program);
  if (to_unicode) return LayerToUnicode(std::move(to_unicode), std::move(derived));
  if (derived) return derived;
  if (!program) return mvk::make_engine_shared<SimpleToUnicodeCharCodeMap>(context, 0);
  const bool trusted = program->GetGlyphAccess() == fonts::GlyphAccess::kByCharMaps &&
                       font->symbolic();
  return mvk::make_engine_shared<SimpleToUnicodeCharCodeMap>(context, trusted ? 1 : 0);
}

// A null map still counts for one pointer, so its entry has a size above zero.
std::uint64_t to_unicode_map_cache_traits::size_of(const value_type& map) {
  return (map ? map->GetMemorySize() : 0) + sizeof(void*);
}

// The cache key identifies the dictionary and not the font, so callers must pass the font that
// belongs to this dictionary; a cached map is returned without looking at the font.
std::shared_ptr<const CharCodeMap> GetToUnicodeMap(const store::Dictionary& dictionary,
                                                   ToUnicodeMapCache& cache, const PDFFont& font) {
  // Keyed by slot position and tag, not by content: equal dictionaries in two slots get an entry
  // each.
  const store::IdentityRecord slot = store::ObjectImpl::CurrentVersionSlot(dictionary.payload());
  MorvaneContext& context = GetMorvaneContext();
  auto value = cache.map().get(
      {slot.position, slot.tag},
      [&](const to_unicode_map_cache_traits::key_type&) {
        return BuildToUnicodeMap(context, dictionary, &font);
      },
      true);
  return value ? *value : nullptr;
}

}  // namespace morvane::pdf::text
