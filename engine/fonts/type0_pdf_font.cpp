/*
 * Turns the codes of a composite PDF font into glyphs and metrics. Type0PDFFont's constructor
 * picks the program that draws the glyphs, embedded or substituted, and the character map that
 * decodes the text, then hands a Type0GlyphInfo the extra maps that this choice calls for. For
 * each code, NextGlyph then goes from bytes to a CID, from the CID to a glyph number, and looks up
 * the metrics by CID in CIDWidths. CIDWidths is filled once, from the CIDFont's arrays, as
 * intervals that do not overlap. The constructor's steps depend on their order: the maps added
 * last need to know whether an embedded program was found.
 */
#include "engine/fonts/type0_pdf_font.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "engine/fonts/cff.h"
#include "engine/fonts/embedded_program.h"
#include "engine/fonts/platform_fonts.h"
#include "engine/fonts/system_fonts.h"
#include "engine/fonts/to_unicode_map.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/store/array.h"
#include "engine/foundation/base/utf16_units.h"

namespace morvane::pdf::text {

// ---- CID widths

namespace {

// Also tells the two group forms of W and W2 apart: after the first CID, a number means a range
// and an array means a list.
bool IsNumber(const store::Object& element) {
  return element.GetKind() == store::ObjectKind::kInteger ||
         element.GetKind() == store::ObjectKind::kInteger64 ||
         element.GetKind() == store::ObjectKind::kReal;
}

// A CID of a W or W2 array: a number, kept within 0 to 2^32 - 1.
std::uint64_t CidElement(const store::Object& element) {
  if (!IsNumber(element)) throw mvk::corrupt_data();
  const double value = element.GetKind() == store::ObjectKind::kReal
                           ? std::floor(element.GetNumber())
                           : static_cast<double>(element.GetInteger64());
  // Written as a negation so that NaN gives 0 too, like negative numbers.
  if (!(value > 0)) return 0;
  // The upper limit keeps last + 1 in Assign from wrapping around in 64 bits.
  return static_cast<std::uint64_t>(std::min(value, 4294967295.0));
}

// A group cut short by the end of its array counts as corrupt. For W and W2 the constructor
// catches this; for DW2 the exception leaves it.
double NumberElement(const store::Array& array, std::size_t i) {
  if (i >= array.size()) throw mvk::corrupt_data();
  return array.GetNumber(i);
}

}  // namespace

// Intervals are keyed by their first CID and never overlap; a later assignment wins over earlier
// ones. With 10 to 20 holding a, assigning b to 13 to 15 leaves 10 to 12 with a, 13 to 15 with b
// and 16 to 20 with a.
template <class Value>
void CIDWidths::Assign(IntervalMap<Value>& map, std::uint64_t first, std::uint64_t last,
                       const Value& value) {
  // A reversed range assigns nothing.
  if (last < first) return;
  auto it = map.lower_bound(first);
  if (it != map.begin()) {
    // An interval that starts before first and reaches into the range keeps
    // its part before first, and its part after last.
    auto before = std::prev(it);
    if (before->second.last >= first) {
      // Copied before it is shortened, because the part after the range needs the old end. This
      // interval starts below first, so first is at least 1 and first - 1 cannot wrap.
      const Interval<Value> old = before->second;
      before->second.last = first - 1;
      if (old.last > last) map.emplace(last + 1, Interval<Value>{old.last, old.value});
    }
  }
  it = map.lower_bound(first);
  while (it != map.end() && it->first <= last) {
    // Only the last interval that overlaps can reach beyond the range. Its remainder gets the new
    // key last + 1, and nothing after it can overlap, so the loop ends.
    if (it->second.last > last) {
      const Interval<Value> old = it->second;
      map.erase(it);
      map.emplace(last + 1, old);
      break;
    }
    it = map.erase(it);
  }
  // emplace does not replace an existing entry; the loop above has removed one that started at
  // first.
  map.emplace(first, Interval<Value>{last, value});
}

template <class Value>
const Value* CIDWidths::Find(const IntervalMap<Value>& map, std::uint64_t cid) {
  // The only candidate is the interval with the greatest start not above cid, the one just before
  // upper_bound. It may end before cid, since the map can have gaps; the caller then uses its
  // default.
  auto it = map.upper_bound(cid);
  if (it == map.begin()) return nullptr;
  --it;
  return it->second.last >= cid ? &it->second.value : nullptr;
}

// Widths are given in thousandths and stored as fractions of 1, so a DW of 500 becomes 0.5. Unlike
// a bad W entry, a DW of another kind makes the construction fail.
CIDWidths::CIDWidths(const store::Dictionary& cid_font) {
  const store::Object dw = cid_font.Get("DW");
  if (!dw.IsNull()) {
    // A real DW is as good as an integer one.
    if (dw.GetKind() != store::ObjectKind::kInteger && dw.GetKind() != store::ObjectKind::kReal)
      throw mvk::corrupt_data();
    default_width_ = dw.GetNumber() * 0.001;
  }
  // A malformed W or W2 entry ends its array: the entries before it stand
  // and the other CIDs take the defaults, rather than the font being lost.
  if (const std::optional<store::Array> w = cid_font.GetOptionalArray("W")) try {
    // For [10 [500 600] 20 29 250], CID 10 gets 0.5, CID 11 gets 0.6, and 20 to 29 get 0.25; i
    // goes from 0 to 2 to 5.
    for (std::size_t i = 0; i < w->size();) {
      const std::uint64_t first = CidElement(w->Get(i));
      if (i + 1 >= w->size()) throw mvk::corrupt_data();
      const store::Object next = w->Get(i + 1);
      if (IsNumber(next)) {
        const std::uint64_t last = CidElement(next);
        // The width is read before Assign runs, so an incomplete range group changes nothing.
        Assign(widths_, first, last, NumberElement(*w, i + 2) * 0.001);
        i += 3;
      } else if (next.GetKind() == store::ObjectKind::kArray) {
        const store::Array list = next.AsArray();
        for (std::size_t k = 0; k < list.size(); ++k)
          Assign(widths_, first + k, first + k, list.GetNumber(k) * 0.001);
        i += 2;
      } else {
        throw mvk::corrupt_data();
      }
    }
  } catch (const mvk::corrupt_data&) {
  }
  // DW2 holds the vertical origin, then the vertical advance: [880 -1000] gives 0.88 and -1.
  if (const std::optional<store::Array> dw2 = cid_font.GetOptionalArray("DW2")) {
    default_vy_ = NumberElement(*dw2, 0) * 0.001;
    default_w1y_ = NumberElement(*dw2, 1) * 0.001;
  }
  if (const std::optional<store::Array> w2 = cid_font.GetOptionalArray("W2")) try {
    for (std::size_t i = 0; i < w2->size();) {
      const std::uint64_t first = CidElement(w2->Get(i));
      if (i + 1 >= w2->size()) throw mvk::corrupt_data();
      const store::Object next = w2->Get(i + 1);
      if (IsNumber(next)) {
        const std::uint64_t last = CidElement(next);
        // The array's order is w1y, vx, vy, but the struct takes vy, w1y, vx, hence the indices 4,
        // 2, 3.
        const CIDVerticalMetrics metrics{NumberElement(*w2, i + 4) / 1000,
                                         NumberElement(*w2, i + 2) / 1000,
                                         NumberElement(*w2, i + 3) / 1000};
        Assign(vertical_, first, last, metrics);
        i += 5;
      } else if (next.GetKind() == store::ObjectKind::kArray) {
        const store::Array list = next.AsArray();
        // Three numbers per CID: k = 6 belongs to first + 2. One or two numbers left over at the
        // end are ignored.
        for (std::size_t k = 0; k + 2 < list.size(); k += 3) {
          const CIDVerticalMetrics metrics{list.GetNumber(k + 2) / 1000, list.GetNumber(k) / 1000,
                                           list.GetNumber(k + 1) / 1000};
          Assign(vertical_, first + k / 3, first + k / 3, metrics);
        }
        i += 2;
      } else {
        throw mvk::corrupt_data();
      }
    }
  } catch (const mvk::corrupt_data&) {
  }
}

double CIDWidths::Width(std::uint64_t cid) const {
  const double* width = Find(widths_, cid);
  return width ? *width : default_width_;
}

// The width is passed in because, without a W2 entry, the origin lies at half the glyph's width.
CIDVerticalMetrics CIDWidths::GetVerticalMetrics(std::uint64_t cid, double width) const {
  if (const CIDVerticalMetrics* metrics = Find(vertical_, cid)) return *metrics;
  return {default_vy_, default_w1y_, width / 2};
}

// ---- Glyph info

Type0GlyphInfo::Type0GlyphInfo(const store::Dictionary& cid_font,
                               std::shared_ptr<const CharCodeMap> encoding, bool vertical)
    : widths_(cid_font), encoding_(std::move(encoding)), vertical_(vertical) {}

namespace {

// The first character of a CID's UTF-16 units: the ideographs above U+FFFF
// come as surrogate pairs, and a CID may carry a variation selector after
// its base character.
std::uint64_t FirstCodePoint(const CharCodeMapResult& units) {
  if (units.begin == units.end) return 0;
  const std::uint32_t first = units.begin[0];
  // The units D840 DC0B, for example, give U+2000B.
  if (units.end - units.begin >= 2 && mvk::is_surrogate_pair(first, units.begin[1]))
    return mvk::combine_surrogates(first, units.begin[1]);
  return first;
}

}  // namespace

// Reads one code and moves cursor past it; cursor must be before end on entry. The glyph number
// comes from the first source that applies: the alternative map, the CIDToGIDMap table, the UCS2
// map, or the CID itself.
GlyphInfo::Glyph Type0GlyphInfo::NextGlyph(const std::uint8_t*& cursor,
                                           const std::uint8_t* end) const {
  Glyph result;
  std::uint32_t alternative_value = 0;
  const std::uint8_t* alternative_end = nullptr;
  if (alternative_) {
    // The alternative map reads the same bytes through a copy, so that only the encoding moves the
    // real cursor. Where the copy stopped is compared below.
    const std::uint8_t* copy = cursor;
    const CharCodeMapResult mapped = alternative_->Map(copy, end, nullptr);
    alternative_value = mapped.is_list() ? 0 : mapped.value;
    alternative_end = copy;
  }
  std::uint64_t cid = 0;
  if (!encoding_) {
    // Without a map, a code is two bytes, high byte first: 01 02 is CID 258. A single byte left at
    // the end is consumed as CID 0, so that a caller's loop still advances.
    if (end - cursor >= 2) {
      cid = std::uint64_t{cursor[0]} << 8 | cursor[1];
      cursor += 2;
    } else {
      ++cursor;
    }
  } else {
    const CharCodeMapResult mapped = encoding_->Map(cursor, end, &result.is_space);
    // A CID is one number, so a list of values cannot be one.
    if (mapped.is_list()) throw mvk::corrupt_data();
    cid = mapped.value;
  }
  // If the two maps consumed different numbers of bytes, the alternative value belongs to another
  // code and is dropped.
  if (alternative_ && alternative_end != cursor) alternative_value = 0;
  // Done before the lookups below, so the width is the substitute's too.
  if (cid == 0) cid = substitute_cid_;

  if (!cid_to_gid_.empty()) {
    // Two bytes per CID, high byte first: CID 5 is at bytes 10 and 11. CIDs past the end of the
    // table get glyph 0.
    result.glyph = 2 * cid + 1 < cid_to_gid_.size()
                       ? std::uint64_t{cid_to_gid_[2 * cid]} << 8 | cid_to_gid_[2 * cid + 1]
                       : 0;
  } else if (ucs2_) {
    // The UCS2 map is read with two-byte codes, so a larger CID cannot be looked up.
    if (cid <= 0xFFFF) {
      const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(cid >> 8),
                                     static_cast<std::uint8_t>(cid)};
      const std::uint8_t* at = bytes;
      const CharCodeMapResult mapped = ucs2_->Map(at, bytes + 2, nullptr);
      result.glyph = mapped.is_list() ? FirstCodePoint(mapped) : mapped.value;
    }
  } else {
    result.glyph = cid;
  }
  // Metrics go by CID, whichever map supplies the glyph number.
  result.width = widths_.Width(cid);
  if (vertical_) {
    const CIDVerticalMetrics metrics = widths_.GetVerticalMetrics(cid, result.width);
    result.w1y = metrics.w1y;
    result.vx = metrics.vx;
    result.vy = metrics.vy;
  }
  if (alternative_) result.glyph = alternative_value;
  return result;
}

std::uint64_t Type0GlyphInfo::GetMemoryCost() const {
  // Each interval is a map node of some 64 bytes.
  return sizeof(*this) + cid_to_gid_.capacity() + 64 * widths_.interval_count();
}

// The limit is two bytes for each of 65536 CIDs; anything beyond it is ignored. If the stream
// yields no bytes, the table stays empty and NextGlyph acts as if there were none.
void Type0GlyphInfo::ReadCIDToGIDMap(const store::Dictionary& stream) {
  constexpr std::size_t kMaxBytes = 131072;
  mvk::owned_data_block_stream data = OpenDecodedStream(stream);
  while (cid_to_gid_.size() < kMaxBytes) {
    const mvk::data_block block = data->next_block();
    if (block.empty()) break;
    const std::size_t take =
        static_cast<std::size_t>(std::min<std::uint64_t>(block.length, kMaxBytes - cid_to_gid_.size()));
    cid_to_gid_.insert(cid_to_gid_.end(), block.data, block.data + take);
  }
}

// The result 0 means no substitute: NextGlyph then leaves CID 0 as it is.
std::uint32_t IdeographicSpaceCID(std::string_view registry, std::string_view ordering) {
  if (registry != kStandardCidRegistry) return 0;
  if (ordering == "Japan1") return 633;
  if (ordering == "CNS1") return 99;
  if (ordering == "GB1") return 96;
  if (ordering == "Korea1") return 101;
  return 0;
}

// ---- The font

Type0PDFFont::Type0PDFFont(MorvaneContext& context, store::Dictionary dictionary)
    : NormalPDFFont(std::move(dictionary), nullptr) {
  const store::Dictionary& font = this->dictionary();
  descendant_ = font.GetArray("DescendantFonts").GetDictionary(0);
  // A CIDFont without a descriptor has no program of its own: the
  // collection's font draws it.
  descriptor_ = descendant_.GetOptionalDictionary("FontDescriptor");
  const store::Object flags_object = descriptor_ ? descriptor_->Get("Flags") : store::Object();
  // Missing or non-integer flags count as 32, the nonsymbolic bit.
  const std::int32_t flags =
      flags_object.GetKind() == store::ObjectKind::kInteger ? flags_object.GetInteger() : 32;
  set_symbolic((flags & 32) == 0);

  mvk::transient_heap_scope scope;
  EmbeddedProgram embedded;
  if (descriptor_) embedded = LoadEmbeddedProgram(context, *descriptor_, true);
  if (embedded.rejected) mark_program_rejected();
  // Stays false when a substitute program is set later, so the steps below can still tell the two
  // apart.
  const bool has_program = embedded.program != nullptr;
  if (has_program) {
    set_program(std::move(embedded.program));
    set_program_source(ProgramSource::kEmbedded);
  }

  const store::Dictionary system_info = descendant_.GetDictionary("CIDSystemInfo");
  const std::string registry(system_info.GetString("Registry").GetBytes());
  const std::string ordering(system_info.GetString("Ordering").GetBytes());
  // The value is not kept: the collection depends on registry and ordering alone.
  system_info.GetRequiredInteger("Supplement");
  collection_ = GetCIDCollection(registry, ordering);
  const store::Object cid_subtype = descendant_.Get("Subtype");
  const bool cid_font_type2 = cid_subtype.GetKind() == store::ObjectKind::kName &&
                              cid_subtype.GetBytes() == "CIDFontType2";

  const store::Object encoding = font.Get("Encoding");
  // Points to the object that set_glyph_info takes over, so that maps can still be added to it
  // below.
  Type0GlyphInfo* info = nullptr;
  bool identity = false;
  auto make_info = [&](std::shared_ptr<const CharCodeMap> map, bool vertical) {
    auto made = mvk::make_engine_unique<Type0GlyphInfo>(descendant_, std::move(map), vertical);
    info = made.get();
    set_glyph_info(std::move(made));
  };
  if (encoding.GetKind() == store::ObjectKind::kName) {
    const std::string_view name = encoding.GetBytes();
    if (name == "Identity-H" || name == "Identity-V") {
      identity = true;
      identity_h_ = name == "Identity-H";
      make_info(nullptr, name == "Identity-V");
    } else if (auto map = cmap::GetPredefinedCMap(context, name, collection_, 0)) {
      // Read before the map is moved away in the next call.
      const bool vertical = map->IsVertical();
      make_info(std::move(map), vertical);
    } else {
      // Not a predefined CMap: the codes cannot be decoded.
      make_info(nullptr, false);
      set_usable(false);
    }
  } else if (encoding.GetKind() == store::ObjectKind::kDictionary) {
    mvk::owned_data_block_stream data = OpenDecodedStream(encoding.AsDictionary());
    auto map = mvk::make_engine_shared<cmap::CMapCharCodeMap>(context, *data, 0);
    const bool vertical = map->IsVertical();
    make_info(std::move(map), vertical);
  } else {
    throw mvk::corrupt_data();
  }

  bool unicode_addressed = false;
  if (!has_program && usable()) {
    const store::Object base_font = descendant_.Get("BaseFont");
    if (base_font.GetKind() != store::ObjectKind::kName) throw mvk::corrupt_data();
    if (std::shared_ptr<PlatformCJKFont> cjk =
            CreatePlatformCJKFont(context, collection_, info->GetWritingMode() == 1)) {
      set_program(std::move(cjk));
      set_program_source(ProgramSource::kCjk);
      // This font is addressed by character, not by CID, so a UCS2 map is needed below.
      unicode_addressed = true;
    } else if (collection_ == kAnyCollection) {
      std::unique_ptr<PlatformUnicodeFont> platform =
          CreatePlatformUnicodeFont(context, PlatformNameOfBaseFont(base_font.GetBytes()), true);
      if (platform) {
        set_program(mvk::make_engine_shared<SystemFont>(context, std::move(platform)));
        set_program_source(ProgramSource::kSystem);
        // Here the character comes from the font's ToUnicode map, whose value replaces the glyph
        // number in NextGlyph; widths still follow the CID.
        info->set_alternative_map(CreateToUnicodeMap(context, font));
      } else {
        set_usable(false);
      }
    } else {
      // The collections' system CID fonts are not available here.
      set_usable(false);
    }
  }

  if (!usable()) return;
  if (unicode_addressed) {
    // For the ordering Japan1, the name ends in "-Japan1-UCS2".
    const std::string name = registry + "-" + ordering + "-UCS2";
    info->set_ucs2_map(cmap::GetPredefinedCMap(context, name, collection_, 2));
  }
  // CID 0 stands for the ideographic space only when another font draws
  // the glyphs; in an embedded program it is whatever glyph the font has.
  if (!has_program) info->set_substitute_cid(IdeographicSpaceCID(registry, ordering));
  if (cid_font_type2) {
    const store::Object map = descendant_.Get("CIDToGIDMap");
    switch (map.GetKind()) {
      case store::ObjectKind::kNull:
      case store::ObjectKind::kName:
        // With an identity encoding and no map stream, the codes are glyph indices of the rejected
        // program and say nothing about another font's glyphs.
        if (embedded_program_rejected() && identity && !has_program) set_usable(false);
        break;
      case store::ObjectKind::kDictionary:
        // The table holds glyph indices of the embedded program. With a substitute it would also
        // take precedence over the UCS2 map in NextGlyph.
        if (has_program) info->ReadCIDToGIDMap(map.AsDictionary());
        break;
      default:
        throw mvk::corrupt_data();
    }
  } else if (has_program) {
    // A name-keyed CFF in an OpenType wrapper under a CIDFontType0 has no
    // CIDs of its own: a CIDToGIDMap stream takes each CID to its glyph
    // index, as for TrueType (both peers read it so). A CID-keyed CFF finds
    // a CID's glyph through its charset; a bare name-keyed one takes the
    // CID as its glyph index (the peers differ there: the map is left).
    const auto* cff = dynamic_cast<const fonts::parsers::CFF*>(GetFontProgram().get());
    const store::Object map = descendant_.Get("CIDToGIDMap");
    // A position other than 0 means that the CFF data lies inside a wrapper.
    const bool wrapped = cff && cff->cff_position() != 0;
    if (wrapped && !cff->is_cid() && map.GetKind() == store::ObjectKind::kDictionary)
      info->ReadCIDToGIDMap(map.AsDictionary());
  }
}

void Type0PDFFont::GetAscentDescent(double& ascent, double& descent) const {
  if (!descriptor_) return PDFFont::GetAscentDescent(ascent, descent);
  ascent = descriptor_->GetRequired("Ascent").GetNumber();
  descent = descriptor_->GetRequired("Descent").GetNumber();
}

Rectangle Type0PDFFont::GetFontBBox() const {
  if (descriptor_) return store::RectangleFromArray(descriptor_->GetArray("FontBBox"));
  // The drawing program's box, in 1000-unit glyph space.
  const Rectangle box = GetProgramBBox();
  return {box.x * 1000, box.y * 1000, box.width * 1000, box.height * 1000};
}

// Works backwards from ToUnicode: if the code 00 24 maps to 'A', widths[65] becomes the width of
// CID 36. This holds only for Identity-H, where code and CID are equal. Entries without a match
// are left as the caller set them, and if several CIDs map to one character, the last one counts.
void Type0PDFFont::GetAlphanumericWidths(double (&widths)[128], std::int32_t& flags,
                                         const CharCodeMap* to_unicode) const {
  flags = descriptor_ ? descriptor_->GetRequiredInteger("Flags") : 32;
  if (!identity_h_ || !to_unicode || !glyph_info()) return;
  for (std::uint32_t cid = 0; cid < 256; ++cid) {
    const std::uint8_t bytes[2] = {0, static_cast<std::uint8_t>(cid)};
    const std::uint8_t* cursor = bytes;
    const CharCodeMapResult mapped = to_unicode->Map(cursor, bytes + 2, nullptr);
    // The ranges also keep the index within the 128 entries.
    auto set = [&](std::uint32_t value) {
      if ((value >= '0' && value <= '9') || (value >= 'A' && value <= 'Z') ||
          (value >= 'a' && value <= 'z'))
        widths[value] = glyph_info()->GetWidth(cid);
    };
    if (mapped.is_list()) {
      // Each letter or digit of a list, as for a ligature, gets the full width of the CID.
      for (const std::uint32_t* v = mapped.begin; v != mapped.end; ++v) set(*v);
    } else {
      set(mapped.value);
    }
  }
}

}  // namespace morvane::pdf::text
