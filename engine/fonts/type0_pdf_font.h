// Type 0 (CID-keyed) PDF fonts: multi-byte codes decoded through the
// Encoding (Identity-H, Identity-V, a predefined CMap or an embedded one)
// into CIDs, whose glyphs come from the descendant CIDFont's embedded
// program (a CID-keyed CFF addressed by CID, a name-keyed CFF or TrueType
// through CIDToGIDMap), or, for a CIDFont that is not embedded, from the
// platform font of the character collection by Unicode value; widths and
// vertical metrics from DW, W, DW2 and W2.
//
// W and W2 are kept as sorted, non-overlapping CID intervals: a range that
// covers four billion CIDs is one entry, and a later entry for a CID
// replaces an earlier one.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "engine/fonts/char_code_map.h"
#include "engine/fonts/cmap.h"
#include "engine/fonts/pdf_font.h"
#include "engine/foundation/base/morvane_context.h"

namespace morvane::pdf::text {

// Vertical metrics of one CID, in em units.
struct CIDVerticalMetrics {
  double vy = 0.88;
  double w1y = -1.0;
  double vx = 0;
};

// The widths and vertical metrics of a CIDFont.
class CIDWidths {
 public:
  // Reads DW, W, DW2 and W2 of a CIDFont dictionary; mvk::corrupt_data for
  // a DW that is not a number. A malformed W or W2 entry ends its array.
  explicit CIDWidths(const store::Dictionary& cid_font);

  double default_width() const { return default_width_; }
  double Width(std::uint64_t cid) const;
  // The W2 entry, else DW2's vy and w1y with vx half the width.
  CIDVerticalMetrics GetVerticalMetrics(std::uint64_t cid, double width) const;
  // Intervals held, for the memory size.
  std::size_t interval_count() const { return widths_.size() + vertical_.size(); }

 private:
  template <class Value>
  struct Interval {
    std::uint64_t last;
    Value value;
  };
  template <class Value>
  using IntervalMap = std::map<std::uint64_t, Interval<Value>>;

  // Gives every CID from first to last the value, over what was there.
  template <class Value>
  static void Assign(IntervalMap<Value>& map, std::uint64_t first, std::uint64_t last,
                     const Value& value);
  template <class Value>
  static const Value* Find(const IntervalMap<Value>& map, std::uint64_t cid);

  double default_width_ = 1.0;
  double default_vy_ = 0.88;
  double default_w1y_ = -1.0;
  IntervalMap<double> widths_;
  IntervalMap<CIDVerticalMetrics> vertical_;
};

class Type0GlyphInfo final : public GlyphInfo {
 public:
  // encoding: the code-to-CID map, null for Identity-H and Identity-V.
  Type0GlyphInfo(const store::Dictionary& cid_font, std::shared_ptr<const CharCodeMap> encoding,
                 bool vertical);

  Glyph NextGlyph(const std::uint8_t*& cursor, const std::uint8_t* end) const override;
  std::int32_t GetWritingMode() const override { return vertical_ ? 1 : 0; }
  std::uint64_t GetMemoryCost() const override;
  // The width of a CID.
  double GetWidth(std::uint32_t cid) const override { return widths_.Width(cid); }

  // Glyph ids become Unicode values through the collection's UCS-2 map.
  void set_ucs2_map(std::shared_ptr<const CharCodeMap> map) { ucs2_ = std::move(map); }
  // CID 0 is drawn as this CID (the ideographic space of a collection).
  void set_substitute_cid(std::uint32_t cid) { substitute_cid_ = cid; }
  // Up to 65,536 two-byte entries of a CIDToGIDMap stream.
  void ReadCIDToGIDMap(const store::Dictionary& stream);
  // Glyph ids become the values this map gives the codes (a platform font
  // by name standing in for a CIDFont of another collection).
  void set_alternative_map(std::shared_ptr<const CharCodeMap> map) { alternative_ = std::move(map); }

  bool identity() const { return encoding_ == nullptr; }
  const CIDWidths& widths() const { return widths_; }

 private:
  CIDWidths widths_;
  std::shared_ptr<const CharCodeMap> encoding_;
  std::shared_ptr<const CharCodeMap> ucs2_;
  std::shared_ptr<const CharCodeMap> alternative_;
  std::vector<std::uint8_t> cid_to_gid_;
  std::uint32_t substitute_cid_ = 0;
  bool vertical_;
};

// The ideographic space of a standard collection (633 Japan1, 99 CNS1, 96
// GB1, 101 Korea1), else 0.
std::uint32_t IdeographicSpaceCID(std::string_view registry, std::string_view ordering);

class Type0PDFFont final : public NormalPDFFont {
 public:
  // mvk::corrupt_data for a missing DescendantFonts or CIDSystemInfo, a
  // non-integer Supplement, an Encoding that is neither a name nor a
  // stream, malformed widths, a CIDToGIDMap of another kind, or a CIDFont
  // that is not embedded and has no BaseFont name; a font whose glyphs
  // cannot be had is built but not usable. A CIDFont without a
  // FontDescriptor is drawn by its collection's font, with Flags 32.
  Type0PDFFont(MorvaneContext& context, store::Dictionary dictionary);

  // The descendant's FontDescriptor Ascent and Descent (required numbers);
  // without a descriptor the defaults.
  void GetAscentDescent(double& ascent, double& descent) const override;
  // The descriptor's FontBBox; without a descriptor the program's box.
  Rectangle GetFontBBox() const override;
  void GetAlphanumericWidths(double (&widths)[128], std::int32_t& flags,
                             const CharCodeMap* to_unicode) const override;

  const store::Dictionary& descendant() const { return descendant_; }
  std::int32_t collection() const { return collection_; }

 private:
  store::Dictionary descendant_;
  std::optional<store::Dictionary> descriptor_;
  std::int32_t collection_ = 0;
  bool identity_h_ = false;
};

}  // namespace morvane::pdf::text
