/*
 * Reads an sfnt font and answers from its tables with metrics, glyph names, code-to-glyph maps and
 * bitmaps. The constructor walks the table directory once and keeps the records that lie inside
 * the data, then fills directory_ from head and maxp before the metrics, which divide by the units
 * per em. Later calls find their table in directory_ and read it afresh. Data that cannot be
 * parsed throws corrupt_data, while a font that parses but lacks what drawing needs only gets
 * unusable_ set. Names and code maps are returned as arrays on the current thread's transient
 * heap, so a caller must use them before that heap is unwound.
 */
#include "engine/fonts/truetype.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/fonts/cff.h"
#include "engine/fonts/encoding_tables.h"
#include "engine/fonts/font_heap.h"
#include "engine/fonts/truetype_interpreter.h"
#include "engine/foundation/base/checked_arithmetic.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/sfnt_cmap.h"

namespace morvane::fonts::parsers {

namespace {

// The standard Macintosh glyph order of `post` versions 1.0 and 2.0 (the
// TrueType specification's `post` chapter), entries 1, 2 and 172 renamed as
// the engine names those characters.
constexpr const char* kMacStandardNames[258] = {
    ".notdef", "uni0000", "uni000D", "space", "exclam", "quotedbl", "numbersign", "dollar",
    "percent", "ampersand", "quotesingle", "parenleft", "parenright", "asterisk", "plus", "comma",
    "hyphen", "period", "slash", "zero", "one", "two", "three", "four", "five", "six", "seven",
    "eight", "nine", "colon", "semicolon", "less", "equal", "greater", "question", "at", "A", "B",
    "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U",
    "V", "W", "X", "Y", "Z", "bracketleft", "backslash", "bracketright", "asciicircum",
    "underscore", "grave", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n",
    "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "braceleft", "bar", "braceright",
    "asciitilde", "Adieresis", "Aring", "Ccedilla", "Eacute", "Ntilde", "Odieresis", "Udieresis",
    "aacute", "agrave", "acircumflex", "adieresis", "atilde", "aring", "ccedilla", "eacute",
    "egrave", "ecircumflex", "edieresis", "iacute", "igrave", "icircumflex", "idieresis", "ntilde",
    "oacute", "ograve", "ocircumflex", "odieresis", "otilde", "uacute", "ugrave", "ucircumflex",
    "udieresis", "dagger", "degree", "cent", "sterling", "section", "bullet", "paragraph",
    "germandbls", "registered", "copyright", "trademark", "acute", "dieresis", "notequal", "AE",
    "Oslash", "infinity", "plusminus", "lessequal", "greaterequal", "yen", "mu", "partialdiff",
    "summation", "product", "pi", "integral", "ordfeminine", "ordmasculine", "Omega", "ae",
    "oslash", "questiondown", "exclamdown", "logicalnot", "radical", "florin", "approxequal",
    "Delta", "guillemotleft", "guillemotright", "ellipsis", "uni00A0", "Agrave", "Atilde",
    "Otilde", "OE", "oe", "endash", "emdash", "quotedblleft", "quotedblright", "quoteleft",
    "quoteright", "divide", "lozenge", "ydieresis", "Ydieresis", "fraction", "currency",
    "guilsinglleft", "guilsinglright", "fi", "fl", "daggerdbl", "periodcentered",
    "quotesinglbase", "quotedblbase", "perthousand", "Acircumflex", "Ecircumflex", "Aacute",
    "Edieresis", "Egrave", "Iacute", "Icircumflex", "Idieresis", "Igrave", "Oacute",
    "Ocircumflex", "apple", "Ograve", "Uacute", "Ucircumflex", "Ugrave", "dotlessi",
    "circumflex", "tilde", "macron", "breve", "dotaccent", "ring", "cedilla", "hungarumlaut",
    "ogonek", "caron", "Lslash", "lslash", "Scaron", "scaron", "Zcaron", "zcaron", "brokenbar",
    "Eth", "eth", "Yacute", "yacute", "Thorn", "thorn", "minus", "multiply", "onesuperior",
    "twosuperior", "threesuperior", "onehalf", "onequarter", "threequarters", "franc", "Gbreve",
    "gbreve", "Idotaccent", "Scedilla", "scedilla", "Cacute", "cacute", "Ccaron", "ccaron",
    "dcroat"};

// Version 1.0 as 16.16 fixed point. It is compared both with the sfnt version and with the version
// of maxp.
constexpr std::uint32_t kVersionTrueType = 0x00010000;

// The lookup value of code c in a non-symbolic format 4 table: Windows-1252
// with the PDF annex's readings of its gaps.
std::uint32_t WindowsLookupValue(std::uint32_t code) {
  if (code < 32) return 0;
  // These codes have no character of their own and read as a bullet. The test must come before the
  // table lookup below.
  if (code == 127 || code == 129 || code == 141 || code == 143 || code == 144 || code == 157)
    return 0x2022;
  // The no-break space and the soft hyphen look up the plain space and hyphen, so a font needs no
  // separate glyphs for them.
  if (code == 160) return 0x20;
  if (code == 173) return 0x2d;
  // The table is indexed directly, so code must be below 256.
  return pdf::text::GetEncodingUnicodeTable("WinAnsiEncoding")[code];
}

// The common form to which subtable formats 2, 4 and 12 are reduced, so that one lookup serves
// them all. Both ends are inclusive.
struct CmapSegment {
  std::uint16_t end, start;
  std::uint16_t delta;
  // Taken from the file for format 4, but after parsing only its being zero or not matters: it
  // selects between glyphs and delta.
  std::uint16_t range_offset;
  std::uint16_t* glyphs;  // by code - start, when range_offset is not 0
};

// The glyph of value u in the segment.
std::uint16_t SegmentGlyph(const CmapSegment& s, std::uint32_t u) {
  // The stored glyphs already include the delta, so it must not be added again. The caller has
  // checked that u lies within the segment.
  if (s.range_offset != 0) return s.glyphs[u - s.start];
  // The sum wraps modulo 65536, which is how a negative delta works: u = 65 with delta 65507 (-29)
  // gives 65572, stored as 36.
  return static_cast<std::uint16_t>(u + s.delta);
}

// Single-byte codes to glyphs through segments of values: a code's
// Windows-1252 character (or, for a symbolic font, 0xF000 plus the code).
const std::uint16_t* MapCodesThroughSegments(std::uint16_t* table, const CmapSegment* s,
                                             std::uint32_t segments, bool symbolic) {
  // A code that no segment holds keeps what the table had, so the caller must have zeroed it.
  for (std::uint32_t code = 0; code < 256; ++code) {
    const std::uint32_t w = WindowsLookupValue(code);
    // For code 0x41 a symbolic font is asked for 0xF041 first, and w stays at hand as the
    // fallback.
    const std::uint32_t u = symbolic ? 0xF000 + code : w;
    for (std::uint32_t i = 0; i < segments; ++i) {
      if (s[i].start <= u && u <= s[i].end) {
        // The private-use value wins wherever its segment stands: only this match ends the loop,
        // while a fallback match lets it run on and may be overwritten by a later segment.
        table[code] = SegmentGlyph(s[i], u);
        break;
      }
      // A symbolic font without the code in the private-use area may still
      // have its Windows-1252 character.
      if (symbolic && s[i].start <= w && w <= s[i].end) table[code] = SegmentGlyph(s[i], w);
    }
  }
  return table;
}

// A format 2 (high-byte mapping) subtable, the reader just past its
// format, as segments of values: subheader 0 holds the single-byte
// values, every other high byte's subheader the values it leads. Glyphs
// at or beyond the count become 0.
std::pair<CmapSegment*, std::uint32_t> ReadHighByteSegments(CffReader& reader,
                                                            mvk::transient_heap& heap,
                                                            std::uint32_t glyphs) {
  reader.Seek(reader.Position() + 4);  // length, language
  // A key is eight times the index of the subheader for that high byte.
  std::uint16_t keys[256];
  for (std::uint16_t& key : keys) key = reader.ReadU16();
  const std::uint64_t subheaders = reader.Position();
  // One segment for each of the 256 high bytes plus one for subheader 0 is the most the loop can
  // produce.
  auto* s = heap.allocate_array<CmapSegment>(257);
  std::uint32_t count = 0;
  for (std::uint32_t high = 0; high <= 256; ++high) {
    // high 256 stands for the single-byte subheader 0.
    const std::uint32_t k = high == 256 ? 0 : keys[high] / 8u;
    // A zero key marks a byte that is a complete code by itself. Subheader 0 covers those bytes in
    // the last round, so taking it here would repeat it under a wrong lead.
    if (high < 256 && k == 0) continue;
    // Subheaders are 8 bytes long, so index 3 lies 24 bytes past the first.
    const std::uint64_t at = subheaders + 8 * std::uint64_t{k};
    reader.Seek(at);
    const std::uint16_t first = reader.ReadU16();
    const std::uint16_t entries = reader.ReadU16();
    const auto delta = reader.ReadU16();
    const std::uint16_t range_offset = reader.ReadU16();
    if (entries == 0) continue;
    // Keeps the segment within its high byte and the 16-bit ends from wrapping: lead 0x8100, first
    // 0x40 and 0xC0 entries end exactly at 0x81FF. An empty subheader was skipped above, so the
    // end is not below the start.
    if (first + std::uint32_t{entries} > 256) throw mvk::corrupt_data();
    const std::uint32_t lead = high == 256 ? 0 : high << 8;
    CmapSegment& segment = s[count++];
    segment.start = static_cast<std::uint16_t>(lead + first);
    segment.end = static_cast<std::uint16_t>(lead + first + entries - 1);
    segment.delta = 0;
    // Any value but 0 makes SegmentGlyph read the array, where the delta is applied already.
    segment.range_offset = 1;
    segment.glyphs = heap.allocate_array<std::uint16_t>(entries);
    // The range offset counts from its own field, which is 6 bytes into the subheader.
    reader.Seek(at + 6 + range_offset);
    for (std::uint32_t i = 0; i < entries; ++i) {
      std::uint16_t glyph = reader.ReadU16();
      // A stored 0 means no glyph and must stay 0, so the delta is added only to the others,
      // modulo 65536.
      if (glyph != 0) glyph = static_cast<std::uint16_t>(glyph + delta);
      segment.glyphs[i] = glyph < glyphs ? glyph : 0;
    }
  }
  return {s, count};
}

// A format 12 (segmented coverage) subtable, the reader just past its
// format, as segments of values: its groups up to U+FFFF, the only values
// single-byte codes are looked up by.
std::pair<CmapSegment*, std::uint32_t> ReadCoverageSegments(CffReader& reader,
                                                            mvk::transient_heap& heap) {
  reader.ReadU16();  // reserved
  const std::uint32_t length = reader.ReadU32();
  reader.ReadU32();  // language
  const std::uint32_t groups = reader.ReadU32();
  // The header takes 16 bytes and each group 12, so a length of 40 allows two groups. Dividing the
  // length instead of multiplying the group count avoids overflow, and the test for less than 16
  // keeps the subtraction from wrapping.
  if (length < 16 || groups > (length - 16) / 12) throw mvk::corrupt_data();
  auto* s = heap.allocate_array<CmapSegment>(std::max<std::uint32_t>(groups, 1));
  std::uint32_t count = 0;
  for (std::uint32_t i = 0; i < groups; ++i) {
    const std::uint32_t first = reader.ReadU32();
    const std::uint32_t last = reader.ReadU32();
    const std::uint32_t glyph = reader.ReadU32();
    if (last < first) throw mvk::corrupt_data();
    if (first > 0xFFFF) continue;
    CmapSegment& segment = s[count++];
    segment.start = static_cast<std::uint16_t>(first);
    // A group that crosses U+FFFF keeps its lower part.
    segment.end = static_cast<std::uint16_t>(std::min<std::uint32_t>(last, 0xFFFF));
    // Chosen so that adding a value gives its glyph modulo 65536. With first 0x4E00 (19968) and
    // glyph 100 the delta is 45668, and value 19973 gives 65641, which wraps to 105, five glyphs
    // after the first.
    segment.delta = static_cast<std::uint16_t>(glyph - first);
    segment.range_offset = 0;
    segment.glyphs = nullptr;
  }
  return {s, count};
}

}  // namespace

// Returns null past the last standard name, so callers can pass an index straight from a file.
const char* MacStandardGlyphName(std::uint32_t index) {
  return index < 258 ? kMacStandardNames[index] : nullptr;
}

// ---- Construction

TrueType::TrueType(MorvaneContext& context, std::shared_ptr<mvk::data_store> data)
    : Font(context, std::move(data)) {
  mvk::transient_heap heap(4096, 1024);
  CffReader reader(heap, this->data());
  const std::uint32_t version = reader.ReadU32();
  // An OTTO file passes this test, but it must still have a version 1.0 maxp to load, and glyf and
  // loca to be usable.
  if (version != kVersionTrueType && version != SfntTag("true") && version != SfntTag("typ1") &&
      version != SfntTag("OTTO"))
    throw mvk::corrupt_data();
  const std::uint16_t count = reader.ReadU16();
  // Skips the three binary search fields of the header, since FindTable searches linearly. The
  // records start at byte 12.
  reader.Seek(12);
  directory_.tables.reserve(count);
  for (std::uint16_t i = 0; i < count; ++i) {
    SfntTableRecord record;
    record.tag = reader.ReadU32();
    record.checksum = reader.ReadU32();
    record.offset = reader.ReadU32();
    record.length = reader.ReadU32();
    // A record reaching outside the data counts as absent.
    if (record.offset > reader.length() || record.length > reader.length() - record.offset) continue;
    directory_.tables.push_back(record);
  }
  // These point into directory_.tables, so the vector must not be changed from here on.
  directory_.loca = FindTable(SfntTag("loca"));
  directory_.glyf = FindTable(SfntTag("glyf"));

  const SfntTableRecord* head = FindTable(SfntTag("head"));
  // A missing head is fatal, but one with the wrong magic number only leaves the font unusable,
  // because parsing can go on without its fields.
  if (!head) throw mvk::corrupt_data();
  bool head_readable = false;
  reader.Seek(std::uint64_t{head->offset} + 12);
  if (reader.ReadU32() == 0x5F0F3CF5) {
    head_readable = true;
    directory_.head_flags = reader.ReadU16();
    const std::uint16_t units = reader.ReadU16();
    // The units per em divide every metric and the font matrix, so zero cannot be let through.
    if (units == 0) throw mvk::corrupt_data();
    directory_.units_per_em = units;
    // Skips the creation and modification times, 8 bytes each.
    reader.Seek(reader.Position() + 16);
    directory_.x_min = static_cast<std::int16_t>(reader.ReadU16());
    directory_.y_min = static_cast<std::int16_t>(reader.ReadU16());
    directory_.x_max = static_cast<std::int16_t>(reader.ReadU16());
    directory_.y_max = static_cast<std::int16_t>(reader.ReadU16());
    // Skips the style bits, the smallest readable size and the direction hint.
    reader.Seek(reader.Position() + 6);
    // Any value but 0 counts as the long format of loca.
    directory_.index_to_loc_format = reader.ReadU16() == 0 ? 0 : 1;
  }

  const SfntTableRecord* maxp = FindTable(SfntTag("maxp"));
  if (!maxp) throw mvk::corrupt_data();
  reader.Seek(maxp->offset);
  MaxpRecord& m = directory_.maxp;
  // The fields read below exist only in version 1.0. The shorter version 0.5 that goes with CFF
  // outlines is refused here.
  if (reader.ReadU32() != kVersionTrueType) throw mvk::corrupt_data();
  m.num_glyphs = reader.ReadU16();
  if (m.num_glyphs == 0) throw mvk::corrupt_data();
  // The order is that of the file, because the loop fills the fields from consecutive 16-bit
  // values.
  std::uint16_t* fields[] = {&m.max_points,           &m.max_contours,
                             &m.max_composite_points, &m.max_composite_contours,
                             &m.max_zones,            &m.max_twilight_points,
                             &m.max_storage,          &m.max_function_defs,
                             &m.max_instruction_defs, &m.max_stack_elements,
                             &m.max_size_of_instructions};
  for (std::uint16_t* field : fields) *field = reader.ReadU16();
  // The two component limits get a floor, so a file that states 0 still allows 3 elements and a
  // depth of 1.
  m.max_component_elements = std::max<std::uint16_t>(reader.ReadU16(), 3);
  m.max_component_depth = std::max<std::uint16_t>(reader.ReadU16(), 1);

  // Must come before ReadMetrics, which may set the flag to true but does not clear it. Assigning
  // afterwards would lose its verdict.
  unusable_ = !(head_readable && directory_.glyf && directory_.loca);
  ReadMetrics(reader);
  const double u = directory_.units_per_em;
  // Scales font units to the em: with 2048 units per em a coordinate of 1024 becomes 0.5.
  font_matrix_ = {1 / u, 0, 0, 1 / u, 0, 0};
}

// The advance in ems, or nothing when the glyph is out of range or hmtx is absent or too short for
// it.
std::optional<double> TrueType::GetGlyphAdvance(std::uint64_t glyph) const {
  const SfntTableRecord* hmtx = FindTable(SfntTag("hmtx"));
  const std::uint64_t count = directory_.number_of_h_metrics;
  if (!hmtx || count == 0 || glyph >= directory_.maxp.num_glyphs) return std::nullopt;
  // Glyphs past the last full metric share its advance: with 3 metrics, glyph 10 uses index 2.
  const std::uint64_t index = std::min<std::uint64_t>(glyph, count - 1);
  // An entry is 4 bytes with the advance first, so only its first 2 bytes have to be there: index
  // 2 needs a length of 10.
  if (4 * index + 2 > hmtx->length) return std::nullopt;
  CffReader reader(CurrentThreadHeap(), data());
  reader.Seek(std::uint64_t{hmtx->offset} + 4 * index);
  return reader.ReadU16() / static_cast<double>(directory_.units_per_em);
}

// Fills in the vertical extents and the em box. It needs the bounds and units of head already in
// directory_.
void TrueType::ReadMetrics(CffReader& reader) {
  SfntDirectory& d = directory_;
  const SfntTableRecord* hhea = FindTable(SfntTag("hhea"));
  if (hhea) {
    // The count of full metrics is at byte 34 of hhea, and is read first because without it hmtx
    // cannot be used.
    reader.Seek(std::uint64_t{hhea->offset} + 34);
    d.number_of_h_metrics = reader.ReadU16();
  }
  if (!hhea || d.number_of_h_metrics == 0) {
    unusable_ = true;
  } else {
    reader.Seek(std::uint64_t{hhea->offset} + 4);
    d.ascender = static_cast<std::int16_t>(reader.ReadU16());
    d.descender = d.hhea_descender = static_cast<std::int16_t>(reader.ReadU16());
    // The typographic ascender and descender of OS/2 replace those of hhea, but hhea_descender
    // keeps the first value so that the box can cover the deeper of the two.
    if (const SfntTableRecord* os2 = FindTable(SfntTag("OS/2"))) {
      reader.Seek(std::uint64_t{os2->offset} + 68);
      d.ascender = static_cast<std::int16_t>(reader.ReadU16());
      d.descender = static_cast<std::int16_t>(reader.ReadU16());
    }
    const SfntTableRecord* vhea = FindTable(SfntTag("vhea"));
    // Both tables are needed: vhea holds only the count that tells how to read vmtx.
    if (vhea && FindTable(SfntTag("vmtx"))) {
      d.has_vertical_metrics = true;
      reader.Seek(std::uint64_t{vhea->offset} + 34);
      d.num_of_long_ver_metrics = reader.ReadU16();
    }
  }
  const double u = d.units_per_em, e = 0.1 * u;
  // Taken as magnitudes, so a descender stored with a positive sign still extends the box
  // downwards.
  const double descent = std::max(std::abs(double(d.descender)), std::abs(double(d.hhea_descender)));
  // The box is in ems with a tenth of an em added on each side. With 1000 units, y_min -210,
  // descent 250, ascender 750 and y_max 900, the bottom is (-250 - 100) / 1000 = -0.35, the top
  // 1.0 and the height 1.35. The width and height subtract x and y, so those must be set first.
  d.em_box.x = (d.x_min - e) / u;
  d.em_box.y = (std::min(double(d.y_min), -descent) - e) / u;
  d.em_box.width = (d.x_max + e) / u - d.em_box.x;
  d.em_box.height = (std::max(double(d.ascender), double(d.y_max)) + e) / u - d.em_box.y;
}

TrueType::~TrueType() = default;

void TrueType::SetHinting(bool on) {
  std::lock_guard guard(outline_mutex_);
  hinting_ = on;
}

// Returns null for a table that is absent or was dropped for reaching outside the data. If a tag
// occurs twice, the first record wins.
const SfntTableRecord* TrueType::FindTable(std::uint32_t tag) const {
  for (const SfntTableRecord& record : directory_.tables)
    if (record.tag == tag) return &record;
  return nullptr;
}

// ---- Font interface

bool TrueType::HasOutlines() const { return true; }

Matrix TrueType::GetGlyphOutline(GlyphOutline& points, std::uint64_t glyph, const Matrix& matrix,
                                 const double*, const double*) const {
  const double u = directory_.units_per_em;
  Matrix residual;
  // The incoming matrix applies to font units, but BuildGlyphOutline is given one that applies to
  // the em, as in RenderGlyph. Multiplying by the units per em converts it: 12 / 2048 becomes 12.
  // The translation is left out.
  BuildGlyphOutline(points, residual, glyph,
                    {matrix.a * u, matrix.b * u, matrix.c * u, matrix.d * u, 0, 0});
  return residual;
}

SubpixelPositions TrueType::GetSubpixelPositions(const Matrix& matrix) const {
  return OutlineSubpixelPositions(matrix);
}

Rectangle TrueType::GetFontBBox() const { return directory_.em_box; }

std::uint64_t TrueType::GetGlyphCount() const { return directory_.maxp.num_glyphs; }

Matrix TrueType::GetFontMatrix() const { return font_matrix_; }

GlyphAccess TrueType::GetGlyphAccess() const { return GlyphAccess::kByCharMaps; }

const char* const* TrueType::GetBuiltInEncoding() const { return nullptr; }

bool TrueType::CanMapCodes() const {
  if (FindTable(SfntTag("cmap"))) return true;
  // Without `cmap`, codes reach glyphs by the names of `post`.
  mvk::transient_heap_scope scope;
  try {
    // The names are built only to see whether they exist, and malformed ones count as none. This
    // matches GetCodeToGlyphMap, which throws when there is neither a cmap nor names.
    return GetGlyphNames() != nullptr;
  } catch (const mvk::corrupt_data&) {
    return false;
  }
}

bool TrueType::IsUsable() const {
  std::lock_guard guard(outline_mutex_);
  return !unusable_;
}

std::uint64_t TrueType::GetMemorySize() const {
  return sizeof(TrueType) + (data() ? sizeof(mvk::data_store) : 0) +
         directory_.tables.capacity() * sizeof(SfntTableRecord);
}

mvk::engine_unique_ptr<BitmapCache> TrueType::CreateBitmapCache(const Matrix& matrix,
                                                                bool cached) const {
  return mvk::make_engine_unique<TTBitmapCache>(*this, matrix, cached);
}

// ---- post

const char* const* TrueType::GetGlyphNames() const {
  const SfntTableRecord* post = FindTable(SfntTag("post"));
  if (!post) return nullptr;
  // No mark is set here, because the names are returned to the caller and must outlast this call.
  mvk::transient_heap& heap = CurrentThreadHeap();
  CffReader reader(heap, data());
  reader.Seek(post->offset);
  const std::uint32_t version = reader.ReadU32();
  const std::uint32_t glyphs = directory_.maxp.num_glyphs;
  if (version == 0x00010000) {
    // Version 1.0 stores no indices: glyph g simply has standard name g, so there cannot be more
    // glyphs than names.
    if (glyphs > 258) throw mvk::corrupt_data();
    auto** names = heap.allocate_array<const char*>(glyphs);
    for (std::uint32_t g = 0; g < glyphs; ++g) names[g] = kMacStandardNames[g];
    return names;
  }
  // Other versions, such as 3.0, give no names that are read here, which is not an error.
  if (version != 0x00020000) return nullptr;
  // The glyph count of version 2.0 follows the 32-byte header that all versions share.
  reader.Seek(std::uint64_t{post->offset} + 32);
  if (reader.ReadU16() != glyphs) throw mvk::corrupt_data();
  auto* indices = heap.allocate_array<std::uint16_t>(glyphs);
  std::uint32_t extra = 0;
  for (std::uint32_t g = 0; g < glyphs; ++g) {
    std::uint16_t index = reader.ReadU16();
    // Indices from 0x8000 up are taken as 0, which is .notdef.
    if (index >= 0x8000) index = 0;
    indices[g] = index;
    // Each glyph with an index past the standard names adds one string to be read: indices 3, 258
    // and 259 make extra 2.
    if (index >= 258) ++extra;
  }
  // The Pascal strings that follow, turned into C strings in place: each
  // length byte becomes the terminator of the string before it.
  const std::uint64_t start = reader.Position();
  const std::uint64_t end = std::uint64_t{post->offset} + post->length;
  // Without this the unsigned difference below would wrap when the indices run past the end of the
  // table.
  if (start > end) throw mvk::corrupt_data();
  const auto bytes = reader.ReadBytes(start, end - start);
  // One byte more than the data, so that a string ending at the very end also gets a terminator.
  auto* text = static_cast<char*>(heap.allocate_bytes(mvk::checked_offset_add(bytes.size(), 1)));
  if (!bytes.empty()) std::memcpy(text, bytes.data(), bytes.size());
  text[bytes.size()] = '\0';
  auto** strings = heap.allocate_array<const char*>(std::max<std::uint32_t>(extra, 1));
  std::size_t at = 0;
  for (std::uint32_t k = 0; k < extra; ++k) {
    if (at >= bytes.size()) throw mvk::corrupt_data();
    // The length must be read before its byte is overwritten. For the bytes 3 f o o 2 h i, the
    // first string starts at 1 and at moves to 4. There 2 is read and then becomes the terminator
    // of "foo", and "hi" starts at 5.
    const std::size_t length = static_cast<std::uint8_t>(text[at]);
    // Written as a subtraction, which cannot wrap because at is below the size here.
    if (length > bytes.size() - at - 1) throw mvk::corrupt_data();
    // The length byte ends the previous string; this one starts after it.
    if (k > 0) text[at] = '\0';
    strings[k] = text + at + 1;
    at += length + 1;
  }
  // If bytes remain after the last string, it still needs its terminator. Otherwise the one at the
  // end of the buffer serves.
  if (extra > 0 && at < bytes.size()) text[at] = '\0';
  auto** names = heap.allocate_array<const char*>(glyphs);
  for (std::uint32_t g = 0; g < glyphs; ++g) {
    const std::uint16_t index = indices[g];
    // An index below 258 is a standard name and 258 is the first string of the file. One past the
    // strings read becomes .notdef, so no entry is left null.
    if (index < 258)
      names[g] = kMacStandardNames[index];
    else if (index - 258u < extra)
      names[g] = strings[index - 258];
    else
      names[g] = ".notdef";
  }
  return names;
}

// ---- cmap

void TrueType::GlyphsOfUnicode(std::span<const std::uint32_t> unicode,
                               std::span<std::uint16_t> glyphs) const {
  // Done before anything can return, so that without a cmap, or beyond the shorter of the two
  // spans, the glyphs are 0.
  std::fill(glyphs.begin(), glyphs.end(), std::uint16_t{0});
  const SfntTableRecord* cmap = FindTable(SfntTag("cmap"));
  if (!cmap) return;
  mvk::transient_heap& heap = CurrentThreadHeap();
  // The results go into the caller's span, so what is allocated here can be given back on return.
  mvk::transient_heap::mark mark(heap);
  CffReader reader(heap, data());
  mvk::sfnt::cmap_record record;
  mvk::sfnt::choose_cmap_subtable(record, reader.ReadBytes(cmap->offset, cmap->length));
  for (std::size_t i = 0; i < std::min(unicode.size(), glyphs.size()); ++i) {
    const std::uint16_t glyph = mvk::sfnt::glyph_for_code_point(record, unicode[i]);
    glyphs[i] = glyph < directory_.maxp.num_glyphs ? glyph : 0;
  }
}

// Returns 256 glyphs indexed by code, or null when there is no cmap and the codes must go through
// the names put in names_out. With a table, names_out is filled only for formats 0 and 6, and only
// when the choice of subtable asks for names.
const std::uint16_t* TrueType::GetCodeToGlyphMap(std::int32_t kind, bool symbolic,
                                                 const char* const** names_out) const {
  if (names_out) *names_out = nullptr;
  const SfntTableRecord* cmap = FindTable(SfntTag("cmap"));
  if (!cmap) {
    // Codes reach glyphs through their names alone.
    const char* const* names = GetGlyphNames();
    if (!names) throw mvk::corrupt_data();
    if (names_out) *names_out = names;
    return nullptr;
  }
  mvk::transient_heap& heap = CurrentThreadHeap();
  CffReader reader(heap, data());
  reader.Seek(cmap->offset);
  if (reader.ReadU16() > 1) throw mvk::corrupt_data();
  const std::uint16_t records = reader.ReadU16();
  // 64 bits wide, so that -1 for an absent subtable differs from every 32-bit offset.
  std::int64_t win_unicode = -1, win_symbol = -1, mac_roman = -1, unicode = -1;
  for (std::uint16_t i = 0; i < records; ++i) {
    const std::uint16_t platform = reader.ReadU16();
    const std::uint16_t encoding = reader.ReadU16();
    const std::int64_t offset = reader.ReadU32();
    // If a platform and encoding pair is repeated, the last record wins.
    if (platform == 3 && encoding == 1) win_unicode = offset;
    if (platform == 3 && encoding == 0) win_symbol = offset;
    if (platform == 1 && encoding == 0) mac_roman = offset;
    // Encoding 5 of this platform holds variation sequences, which do not map single codes, so it
    // has to stay out.
    if (platform == 0 && encoding <= 4) unicode = offset;
  }
  std::int64_t chosen = -1;
  bool names = false;
  if (kind == 3 && win_unicode >= 0) {
    chosen = win_unicode;
    // This subtable is keyed by Unicode, so the lookup must use the Windows-1252 characters even
    // if the caller called the font symbolic.
    symbolic = false;
  } else if (symbolic && win_symbol >= 0) {
    chosen = win_symbol;
  } else {
    // In order of preference, with whether the table is a Windows one.
    const std::pair<std::int64_t, bool> candidates[] = {
        {kind == 3 && unicode >= 0 ? unicode : mac_roman, false},
        {win_symbol, true},
        {win_unicode, true},
        {unicode, false}};
    // The first subtable present is taken. A font with only a Windows symbol and a Windows Unicode
    // subtable gets the symbol one, even when it is not symbolic.
    for (const auto& [offset, windows] : candidates) {
      if (offset < 0) continue;
      chosen = offset;
      // For a Windows subtable, kinds 1 and 2 ask for names. For the others, kinds 2 and 3 do.
      names = windows ? kind == 1 || kind == 2 : kind == 2 || kind == 3;
      break;
    }
    if (chosen < 0) throw mvk::corrupt_data();
  }

  auto* table = heap.allocate_array<std::uint16_t>(256);
  // Glyph 0 stands for an unmapped code, and MapCodesThroughSegments relies on finding it in
  // place.
  std::fill(table, table + 256, std::uint16_t{0});
  const std::uint32_t glyphs = directory_.maxp.num_glyphs;
  reader.Seek(std::uint64_t{cmap->offset} + static_cast<std::uint64_t>(chosen));
  const std::uint16_t format = reader.ReadU16();
  // These two formats are indexed by the code itself, so neither the Windows-1252 lookup nor
  // symbolic plays a part.
  if (format == 0 || format == 6) {
    reader.Seek(reader.Position() + 4);  // length, language
    std::uint32_t first = 0, last = 256;
    if (format == 6) {
      first = reader.ReadU16();
      // Codes beyond a single byte are of no use here: first 32 with 300 entries stops at 256.
      // When first is 256 or more, the loops do not run and the table stays zero.
      last = std::min<std::uint32_t>(first + reader.ReadU16(), 256);
    }
    for (std::uint32_t code = first; code < last; ++code) {
      const std::uint16_t glyph = format == 0 ? reader.ReadU8() : reader.ReadU16();
      // Besides refusing bad data, this keeps the writes to by_glyph below within its bounds.
      if (glyph >= glyphs) throw mvk::corrupt_data();
      table[code] = glyph;
    }
    if (names && names_out) {
      auto** by_glyph = heap.allocate_array<const char*>(glyphs);
      // A glyph that no code reaches keeps a null name. Where several codes share a glyph, the
      // name of the highest code stays.
      std::fill(by_glyph, by_glyph + glyphs, nullptr);
      const auto& mac = pdf::text::MacRomanEncoding();
      for (std::uint32_t code = first; code < last; ++code) by_glyph[table[code]] = mac[code];
      *names_out = by_glyph;
    }
    return table;
  }
  if (format == 2 || format == 12) {
    const auto [s, segments] = format == 2 ? ReadHighByteSegments(reader, heap, glyphs)
                                           : ReadCoverageSegments(reader, heap);
    return MapCodesThroughSegments(table, s, segments, symbolic);
  }
  if (format != 4) throw mvk::corrupt_data();
  reader.Seek(reader.Position() + 4);
  // The field holds twice the number of segments.
  const std::uint32_t segments = reader.ReadU16() / 2;
  // Skips the three binary search fields, since the segments are searched in order.
  reader.Seek(reader.Position() + 6);
  auto* s = heap.allocate_array<CmapSegment>(std::max<std::uint32_t>(segments, 1));
  // The file stores the segments as parallel arrays, all ends first and then the starts, deltas
  // and range offsets, so each needs a loop of its own.
  for (std::uint32_t i = 0; i < segments; ++i) s[i].end = reader.ReadU16();
  // Skips the padding word between the ends and the starts.
  reader.Seek(reader.Position() + 2);
  for (std::uint32_t i = 0; i < segments; ++i) s[i].start = reader.ReadU16();
  for (std::uint32_t i = 0; i < segments; ++i) s[i].delta = reader.ReadU16();
  // Kept because each range offset is relative to the position of its own field.
  const std::uint64_t range_offsets = reader.Position();
  for (std::uint32_t i = 0; i < segments; ++i) s[i].range_offset = reader.ReadU16();
  for (std::uint32_t i = 0; i < segments; ++i) {
    s[i].glyphs = nullptr;
    if (s[i].range_offset == 0) continue;
    // An end just below the start passes as an empty segment: start 6 and end 5 give a count of 0.
    if (s[i].end + 1 < s[i].start) throw mvk::corrupt_data();
    const std::uint32_t count = s[i].end + 1u - s[i].start;
    // At least one element, so the write to the first one below is valid even when the count is 0.
    s[i].glyphs = heap.allocate_array<std::uint16_t>(std::max<std::uint32_t>(count, 1));
    // The closing segment's only code, 0xFFFF, maps nothing, and its range
    // offset is often junk pointing past the table: nothing to read.
    if (s[i].start == 0xFFFF) {
      s[i].glyphs[0] = 0;
      continue;
    }
    // With i = 2 and a range offset of 10, the glyphs start 4 + 10 = 14 bytes past the first range
    // offset.
    reader.Seek(range_offsets + 2 * i + s[i].range_offset);
    for (std::uint32_t k = 0; k < count; ++k) {
      std::uint16_t glyph = 0;
      // 0xFFFF can only be the last code of a segment, so leaving out its read does not shift the
      // glyphs of the others.
      if (s[i].start + k != 0xFFFF) {
        glyph = reader.ReadU16();
        if (glyph != 0) glyph = static_cast<std::uint16_t>(glyph + s[i].delta);
        // A glyph out of range becomes 0 here instead of failing the whole font as in formats 0
        // and 6. The test follows the delta, since only the sum is a glyph number.
        if (glyph >= glyphs) glyph = 0;
      }
      s[i].glyphs[k] = glyph;
    }
  }
  return MapCodesThroughSegments(table, s, segments, symbolic);
}

// ---- Bitmap cache

TTBitmapCache::TTBitmapCache(const TrueType& font, const Matrix& matrix, bool cached)
    : BitmapCache(font, matrix, cached),
      default_rectangle_(DefaultGlyphRectangle(font.GetFontBBox(), matrix)) {}

std::uint64_t TTBitmapCache::GetMemorySize() const {
  // The base class has counted its own object, which is part of this one, so its size is taken out
  // before the whole object is added.
  return BitmapCache::GetMemorySize() - sizeof(BitmapCache) + sizeof(TTBitmapCache);
}

// Works with two heaps: the outline goes on the thread's own heap and is given back on return,
// while the heap passed in is handed to ScanConvertOutline for the result.
const GlyphBitmapHeader* TTBitmapCache::RenderGlyph(const GlyphRequestKey& key, const Font& font,
                                                    mvk::transient_heap& heap) {
  mvk::transient_heap& scratch = CurrentThreadHeap();
  mvk::transient_heap::mark mark(scratch);
  GlyphOutline points(TransientAllocator{&scratch});
  Matrix residual;
  static_cast<const TrueType&>(font).BuildGlyphOutline(points, residual, key.glyph(), matrix());
  const std::uint32_t position = key.position();
  // Set after BuildGlyphOutline, which fills in residual. The position packs the horizontal step
  // into the low byte and the vertical step into the next: 0x0102 with 4 steps each way gives
  // shifts of 2 / 4 = 0.5 and 1 / 4 = 0.25 of a pixel.
  residual.e = static_cast<double>(position & 0xff) / subpixel_positions().horizontal;
  residual.f = static_cast<double>(position >> 8 & 0xff) / subpixel_positions().vertical;
  // A clip in the key takes precedence. Otherwise the rectangle worked out once from the font's
  // box and the cache's matrix bounds the glyph.
  return ScanConvertOutline(font.context(), heap, key, points, residual,
                            key.hasClip ? key.clip : default_rectangle_);
}

}  // namespace morvane::fonts::parsers
