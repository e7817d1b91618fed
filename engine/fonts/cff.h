// morvane::fonts::parsers::CFF: the font program for data in the Compact
// Font Format: bare CFF (FontFile3 streams), CFF inside an OpenType wrapper,
// and CID-keyed CFF. The constructor parses everything but the charstrings:
// header, INDEXes, Top DICT, Private DICTs, FDArray and FDSelect, charset
// and the font box. Strings, glyph names and encodings are produced on
// request into the calling thread's transient heap; charstrings are read per
// glyph when an outline is built (charstring.h).
//
// Font files are hostile input: every INDEX is checked when it is read (its
// last entry ends inside the data) and every entry when it is taken (its
// offsets in order and inside the INDEX), so no copy is ever sized from an
// unchecked offset; malformed data throws mvk::corrupt_data, except in a
// Private DICT, which is then lost alone (its hints, widths and local
// Subrs). Type 1 programs (the Type 1 issue) derive from this
// class and supply their own charstrings and subroutines through the
// virtual operations below.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "engine/fonts/font.h"
#include "engine/foundation/base/engine_heap.h"
#include "engine/foundation/base/transient_heap.h"
#include "engine/foundation/data_io/buffered_data_store.h"

namespace morvane::fonts::parsers {

// A bounds-checked big-endian reader over a font's data: every read past
// the end of the data throws mvk::corrupt_data. Lives in a transient heap.
class CffReader {
 public:
  CffReader(mvk::transient_heap& heap, std::shared_ptr<mvk::data_store> data);

  std::uint64_t length() const { return length_; }
  void Seek(std::uint64_t position);
  std::uint64_t Position() const { return stream_->Position(); }

  std::uint8_t ReadU8();
  std::uint16_t ReadU16();
  std::uint32_t ReadU32();
  // An unsigned big-endian number of size bytes (1 to 4).
  std::uint32_t ReadOffset(int size);
  // length bytes at position, copied into the heap; they must lie inside
  // the data.
  std::span<const std::uint8_t> ReadBytes(std::uint64_t position, std::uint64_t length);

 private:
  mvk::transient_heap& heap_;
  data_io::BufferedDataStore* stream_;
  std::uint64_t length_;
};

// An INDEX as read: entry i's data begins at data_base + offset[i] - 1.
struct CffIndex {
  std::uint32_t count = 0;
  std::uint32_t offset_size = 0;
  std::uint64_t offsets_position = 0;
  std::uint64_t data_base = 0;
  std::uint64_t end = 0;  // first byte after the INDEX
};

// Reads the INDEX at the reader's position, checking that its last offset
// ends inside the data; mvk::corrupt_data when it does not.
CffIndex ReadCffIndex(CffReader& reader);

// {absolute offset, length} of one entry of an INDEX.
struct CharStringEntry {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

// Entry i of the INDEX; mvk::corrupt_data when i is not below its count.
// An entry whose offsets run backwards or past the INDEX's end is empty,
// as the peers read such entries: the other entries stay readable.
CharStringEntry CffIndexEntry(CffReader& reader, const CffIndex& index, std::uint32_t i);

// One font dictionary: the only one of a name-keyed font, one per FDArray
// entry of a CID-keyed font. Blue and stem-snap arrays hold absolute values.
struct CffFontDict {
  // Bit 0: BlueValues present, or the Private DICT empty.
  std::uint32_t flags = 0;
  std::int64_t private_start = -1;
  std::int64_t private_end = -1;
  std::int64_t subrs_offset = -1;  // relative to private_start
  CffIndex local_subrs;
  double default_width_x = 0;
  double nominal_width_x = 0;
  std::int32_t font_name = -1;
  std::int32_t paint_type = 0;
  Matrix font_matrix{0.001, 0, 0, 0.001, 0, 0};
  std::int32_t blue_value_count = 0;
  std::array<double, 14> blue_values{};
  std::int32_t other_blue_count = 0;
  std::array<double, 10> other_blues{};
  std::int32_t family_blue_count = 0;
  std::array<double, 14> family_blues{};
  std::int32_t family_other_blue_count = 0;
  std::array<double, 10> family_other_blues{};
  std::int32_t stem_snap_h_count = 0;
  std::array<double, 12> stem_snap_h{};
  std::int32_t stem_snap_v_count = 0;
  std::array<double, 12> stem_snap_v{};
  double blue_scale = 0.039625;
  double blue_shift = 7;
  double blue_fuzz = 1;
  double std_hw = -1;
  double std_vw = -1;
  std::int32_t force_bold = 0;
  std::int32_t language_group = 0;
  double expansion_factor = 0.06;
  double initial_random_seed = 0;
};

// Top DICT values (string ids where the DICT gives ids).
struct CffTopDict {
  std::int32_t version = -1;
  std::int32_t notice = 0;
  std::int32_t copyright = -1;
  std::int32_t full_name = 0;
  std::int32_t family_name = -1;
  std::int32_t weight = 0;
  std::int32_t is_fixed_pitch = 0;
  double italic_angle = 0;
  double underline_position = -100;
  double underline_thickness = 50;
  std::int32_t unique_id = -1;
  std::array<double, 4> font_bbox{};  // x0, y0, x1, y1 in font units
  double stroke_width = 0;
  std::int32_t postscript = 0;
  std::int32_t base_font_name = 0;
  Matrix cid_top_matrix{};  // identity
  std::int32_t registry = 0;
  std::int32_t ordering = 0;
  std::int32_t supplement = 0;
  double cid_font_version = 0;
  std::int32_t cid_font_revision = 0;
  std::int32_t cid_count = 8720;
  std::int32_t uid_base = -1;
};

// A charset range: glyphs first_glyph to first_glyph + count - 1 carry the
// string ids (CIDs for a CID-keyed font) first_sid on.
struct CharsetRange {
  std::uint32_t first_glyph;
  std::uint32_t first_sid;
  std::uint32_t count;
};

// An FDSelect entry: glyphs from first_glyph on use font dictionary index.
struct FdSelectRange {
  std::uint32_t first_glyph;
  std::int32_t index;
};

// What the font file sniffer finds.
enum class FontFileKind : std::int32_t { kCff = 0, kType1 = 1, kTrueType = 2, kUnknown = 3 };

// Which program class reads an embedded font stream: an sfnt wrapper with a
// `CFF ` table, or data starting with byte 1, is CFF; "true" or an sfnt
// without it TrueType; the Type 1 headers ("%!PS-AdobeFont-1",
// "%!FontType1", "%!FontType 1") or a PFB segment header Type 1.
FontFileKind DetectFontFileKind(const std::shared_ptr<mvk::data_store>& data);

class CFF : public Font {
 public:
  // Parses the font; mvk::corrupt_data on malformed data.
  // glyph_index_is_cid: a CID-keyed font's glyph indexes are its CIDs.
  CFF(MorvaneContext& context, std::shared_ptr<mvk::data_store> data, bool glyph_index_is_cid);
  ~CFF() override;

  bool HasOutlines() const override;
  Matrix GetGlyphOutline(GlyphOutline& points, std::uint64_t glyph, const Matrix& matrix,
                         const double* design_weights,
                         const double* horizontal_shift) const override;
  // The width its charstring begins with (Type 1 hsbw or sbw; a Type 2
  // width operand, inside subroutines too, else the font dictionary's
  // default width); none when it cannot be read.
  std::optional<double> GetGlyphAdvance(std::uint64_t glyph) const override;
  SubpixelPositions GetSubpixelPositions(const Matrix& matrix) const override;
  Rectangle GetFontBBox() const override;
  std::uint64_t GetGlyphCount() const override;
  Matrix GetFontMatrix() const override;
  GlyphAccess GetGlyphAccess() const override;
  const char* const* GetGlyphNames() const override;
  const char* const* GetBuiltInEncoding() const override;
  const std::uint16_t* GetCodeToGlyphMap(std::int32_t base_encoding, bool symbolic,
                                         const char* const** names) const override;
  std::uint64_t GetMemorySize() const override;
  bool AllowsParallelRendering() const override;
  mvk::engine_unique_ptr<BitmapCache> CreateBitmapCache(const Matrix& matrix,
                                                        bool cached) const override;

  // What the charstring interpreter reads. The defaults read the CFF
  // INDEXes; the entry's bytes are copied into the calling thread's heap.
  virtual std::span<const std::uint8_t> ReadCharString(CffReader& reader,
                                                       const CharStringEntry& entry) const;
  virtual std::span<const std::uint8_t> ReadGlobalSubroutine(CffReader& reader,
                                                             const CharStringEntry& entry) const;
  virtual std::span<const std::uint8_t> ReadLocalSubroutine(CffReader& reader,
                                                            const CharStringEntry& entry) const;
  virtual CharStringEntry GetCharStringEntry(CffReader& reader, std::uint32_t glyph) const;
  virtual CharStringEntry GetGlobalSubroutineEntry(CffReader& reader, std::uint32_t index) const;
  virtual CharStringEntry GetLocalSubroutineEntry(CffReader& reader, const CffIndex& subrs,
                                                  std::uint32_t index) const;
  // The glyph of a Standard Encoding code, for accented characters: the
  // glyph whose string id is the code's; 0 when none is.
  virtual std::uint32_t GetStandardEncodingGlyph(std::uint8_t code) const;
  // Interprets the glyph's charstring into the points (charstring.h).
  virtual Matrix BuildGlyphOutline(GlyphOutline& points, std::uint64_t glyph, const Matrix& matrix,
                                   const double* design_weights,
                                   const double* horizontal_shift) const;

  // Whether outlines are hinted (they are unless switched off, for faces
  // drawn as the system's text renderer draws them); set before the
  // program is shared between threads.
  void SetHinting(bool on) { hinting_ = on; }

  // Parsed data, for the interpreter and for tests.
  bool is_cid() const { return (flags_ & kCidFlag) != 0; }
  const CffTopDict& top_dict() const { return top_; }
  std::span<const CffFontDict> font_dicts() const { return font_dicts_; }
  std::span<const CharsetRange> charset() const { return charset_; }
  std::span<const FdSelectRange> fd_select() const { return fd_select_; }
  const CffIndex& char_strings() const { return char_strings_; }
  const CffIndex& global_subrs() const { return global_subrs_; }
  std::int32_t charstring_type() const { return charstring_type_; }
  bool cid_identity() const { return cid_identity_; }
  std::uint64_t cff_position() const { return cff_position_; }
  const double* default_design_weights() const { return default_design_weights_; }
  // The string of an id: a standard string, or an entry of the String
  // INDEX copied NUL-terminated into the calling thread's heap.
  const char* GetString(std::uint32_t sid) const;
  // The font dictionary of a glyph (FDSelect; 0 for a name-keyed font).
  std::uint32_t FontDictOfGlyph(std::uint32_t glyph) const;
  // The glyph a CID selects: identity when the charset says so (or the
  // constructor was told so), else by the charset; 0 for a CID in no range.
  std::uint32_t GlyphOfCid(std::uint32_t cid) const;

 protected:
  // For derived programs that fill the fields themselves (Type 1).
  CFF(MorvaneContext& context, std::shared_ptr<mvk::data_store> data);

  static constexpr std::uint32_t kCidFlag = 0x80000000u;

  std::uint32_t flags_ = 0;
  CffTopDict top_;
  std::uint64_t major_ = 0, minor_ = 0, header_size_ = 0, offset_size_ = 0;
  CffIndex names_, top_dicts_, strings_, global_subrs_, fd_array_, char_strings_;
  std::int64_t charset_offset_ = 0;
  std::int64_t encoding_offset_ = 0;
  std::int64_t char_strings_offset_ = -1;
  std::int64_t fd_select_offset_ = -1;
  std::int64_t fd_array_offset_ = -1;
  std::vector<CffFontDict, mvk::allocator<CffFontDict>> font_dicts_;
  std::int32_t charstring_type_ = 2;
  std::vector<FdSelectRange, mvk::allocator<FdSelectRange>> fd_select_;
  std::vector<CharsetRange, mvk::allocator<CharsetRange>> charset_;
  const double* default_design_weights_ = nullptr;
  double default_horizontal_shift_ = 0;
  bool cid_identity_ = true;
  bool glyph_index_is_cid_ = false;
  bool hinting_ = true;
  std::uint64_t cff_position_ = 0;
  std::uint32_t cid_count_ = 0;
  Rectangle font_box_;

  // Computes the font box from FontBBox and record 0's FontMatrix.
  void ComputeFontBox();

 private:
  void Parse();
  // The Top DICT, a font DICT of the FDArray, or a Private DICT (which
  // takes only the Private DICT's own operators).
  enum class DictKind { kTop, kFont, kPrivate };
  void ParseDict(CffReader& reader, std::uint64_t start, std::uint64_t end, CffFontDict& record,
                 DictKind kind);
  void ParsePrivateDict(CffReader& reader, CffFontDict& record);
  void ParseCharset(CffReader& reader);
  void ParseFdSelect(CffReader& reader);
  void SortCharset();
  const char* ReadString(CffReader& reader, std::uint32_t sid) const;
};

}  // namespace morvane::fonts::parsers
