/*
 * Turns fonts installed on the system into faces the engine can outline by Unicode value. A
 * PostScript name or a CJK collection number is resolved to a file and face index by the platform
 * locator, and PlatformFace::Open reads that face once and shares it through a process-wide table.
 * Both font classes look characters up in the face's cmap and draw them through OutlineFaceGlyph;
 * the Unicode font may go on to a fallback face, while the CJK font adds vertical forms and
 * quarter turns. Failure to find or read a face shows as a null pointer, and a missing character
 * as glyph 0.
 */
#include "engine/fonts/platform_fonts.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "engine/fonts/cff.h"
#include "engine/fonts/font_collection.h"
#include "engine/fonts/font_heap.h"
#include "engine/fonts/truetype.h"
#include "engine/fonts/vertical_alternates.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/geometry.h"
#include "engine/foundation/base/resource_pool.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/foundation/base/vertical_rotation_sets.h"
#include "engine/foundation/base/wrap_global.h"
#include "engine/foundation/data_io/file_data_store.h"

namespace morvane::pdf::text {

namespace {

using fonts::parsers::CffReader;

// Packs the characters with the first in the highest byte, as a table directory stores them:
// "head" becomes 0x68656164. The cast to an unsigned byte keeps a character above 0x7F from
// sign-extending over the earlier ones.
std::uint32_t PlatformTag(std::string_view tag) {
  std::uint32_t value = 0;
  for (char c : tag) value = value << 8 | static_cast<std::uint8_t>(c);
  return value;
}

// Four of these feed the character map and glyph metrics; OS/2 and post serve the descriptive
// metrics of PlatformUnicodeFont. GSUB is not kept, since ReadFace reduces it to pairs of glyphs.
constexpr const char* kKeptTables[] = {"cmap", "head", "hhea", "hmtx", "OS/2", "post"};

// Reads past the end give 0, so callers can read fields of a missing or short table without
// checking first. The bytes 01 F4 give 500.
std::uint16_t BigEndian16(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return at + 2 <= bytes.size() ? static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]) : 0;
}

std::uint32_t BigEndian32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return at + 4 <= bytes.size() ? std::uint32_t{BigEndian16(bytes, at)} << 16 | BigEndian16(bytes, at + 2)
                                : 0;
}

// Reads the table directory first, for the copied tables and the vertical alternates, and then
// hands the same data to a font program. Returns null for a face index the file does not have, an
// unsupported kind or an unusable program; read errors leave as exceptions, which Open handles.
std::shared_ptr<const PlatformFace> ReadFace(MorvaneContext& context,
                                             const platform::FontFace& face) {
  mvk::transient_heap_scope scope;
  mvk::transient_heap& heap = scope.heap();
  std::shared_ptr<mvk::data_store> data = mvk::make_shared_file_data_store(face.file.c_str());
  // In a collection the index picks one face, and from here on data stands for that face. A file
  // that is no collection has just face 0, so another index is refused rather than quietly
  // answered with the wrong face.
  if (fonts::parsers::CollectionFaceCount(data) > 0) {
    data = fonts::parsers::OpenCollectionFace(std::move(data), static_cast<std::uint32_t>(face.index));
    if (!data) return nullptr;
  } else if (face.index != 0) {
    return nullptr;
  }
  CffReader reader(heap, data);
  // The table count follows the four-byte version at the start of an sfnt file.
  reader.Seek(4);
  const std::uint16_t count = reader.ReadU16();
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> tables;
  std::vector<std::pair<std::uint16_t, std::uint16_t>> vertical_alternates;
  for (std::uint32_t i = 0; i < count; ++i) {
    // Directory records are 16 bytes long and follow a 12-byte header, so record 2 starts at 44.
    // The seek is absolute because ReadBytes below may have moved the reader.
    reader.Seek(12 + 16 * std::uint64_t{i});
    const std::uint32_t tag = reader.ReadU32();
    reader.ReadU32();  // checksum
    const std::uint32_t offset = reader.ReadU32();
    const std::uint32_t length = reader.ReadU32();
    for (const char* kept : kKeptTables) {
      if (tag != PlatformTag(kept)) continue;
      const std::span<const std::uint8_t> bytes = reader.ReadBytes(offset, length);
      // The bytes are copied so that the face owns them after the reader and its heap scope have
      // ended. If a tag occurs twice both copies are stored, and table() returns the first.
      tables.emplace_back(kept, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    }
    if (tag == PlatformTag("GSUB"))
      vertical_alternates = fonts::parsers::ReadVerticalAlternates(reader.ReadBytes(offset, length));
  }

  // Installed faces are drawn as the system's text renderer draws them:
  // their outlines as designed, unhinted (the engine's hinters serve the
  // programs a document brings and the built-in fonts).
  std::shared_ptr<fonts::Font> program;
  switch (fonts::parsers::DetectFontFileKind(data)) {
    case fonts::parsers::FontFileKind::kCff: {
      auto cff = mvk::make_engine_shared<fonts::parsers::CFF>(context, data, false);
      cff->SetHinting(false);
      program = std::move(cff);
      break;
    }
    case fonts::parsers::FontFileKind::kTrueType: {
      auto truetype = mvk::make_engine_shared<fonts::parsers::TrueType>(context, data);
      truetype->SetHinting(false);
      program = std::move(truetype);
      break;
    }
    default:
      return nullptr;
  }
  if (!program->IsUsable()) return nullptr;
  return std::make_shared<PlatformFace>(face, std::move(program), std::move(tables),
                                        std::move(vertical_alternates));
}

}  // namespace

PlatformFace::PlatformFace(platform::FontFace face, std::shared_ptr<fonts::Font> program,
                           std::vector<std::pair<std::string, std::vector<std::uint8_t>>> tables,
                           std::vector<std::pair<std::uint16_t, std::uint16_t>> vertical_alternates)
    : face_(std::move(face)),
      program_(std::move(program)),
      tables_(std::move(tables)),
      vertical_alternates_(std::move(vertical_alternates)) {
  // The tables are fetched through table() because the constructor's parameter has already been
  // moved into tables_. A missing table arrives here as an empty vector.
  const auto& cmap = table("cmap");
  mvk::sfnt::choose_cmap_subtable(cmap_, cmap);
  mvk::sfnt::read_metrics(metrics_, table("head"), table("hhea"), table("hmtx"));
}

namespace {

// The faces read so far, unreadable ones too, by file and index: an engine
// singleton, so that its faces (whose data blocks the engine's memory pool
// counts) go before the pool at exit.
struct PlatformFaceTable {
  // Guards the map alone; files are read without holding it. A null value records a face that
  // could not be read.
  std::mutex mutex;
  std::map<std::pair<std::string, int>, std::shared_ptr<const PlatformFace>> faces;
};

}  // namespace

std::shared_ptr<const PlatformFace> PlatformFace::Open(MorvaneContext& context,
                                                       const platform::FontFace& face) {
  // Singletons go newest first: the pool that the faces' data blocks count
  // against must exist before the table, or it would go first at exit.
  mvk::default_resource_pool();
  PlatformFaceTable& table = mvk::wrap_global<PlatformFaceTable>::get();
  // The context is not part of the key, so callers with different contexts share the face made
  // with the first one.
  const std::pair<std::string, int> key{face.file, face.index};
  {
    std::lock_guard guard(table.mutex);
    if (auto it = table.faces.find(key); it != table.faces.end()) return it->second;
  }
  std::shared_ptr<const PlatformFace> made;
  // The exceptions caught here leave made null, and that null is stored below, so a bad file is
  // not read again on each request. Other exceptions pass to the caller before anything is stored,
  // and a later call tries again.
  try {
    made = ReadFace(context, face);
  } catch (const mvk::corrupt_data&) {
  } catch (const std::overflow_error&) {
  } catch (const std::system_error&) {
    // A file that cannot be opened is a face the system does not have.
  }
  // Two threads may have read the same face at once. try_emplace keeps the entry that came first
  // and both callers get it; since the guard is declared after made, a surplus face is destroyed
  // once the lock is released.
  std::lock_guard guard(table.mutex);
  return table.faces.try_emplace(key, std::move(made)).first->second;
}

std::uint16_t PlatformFace::VerticalAlternate(std::uint16_t glyph) const {
  return fonts::parsers::FindVerticalAlternate(vertical_alternates_, glyph);
}

const std::vector<std::uint8_t>& PlatformFace::table(std::string_view tag) const {
  // A static vector, so that the returned reference stays valid when no table matches.
  static const std::vector<std::uint8_t> none;
  for (const auto& [name, bytes] : tables_)
    if (name == tag) return bytes;
  return none;
}

// Glyph 0 means that the face lacks the character, which makes callers look elsewhere or draw
// nothing. The range test must precede the narrowing cast: 0x100000041 would otherwise be looked
// up as 0x41, the letter A.
std::uint16_t PlatformFace::GlyphOf(std::uint64_t code_point) const {
  if (!mvk::sfnt::has_cmap(cmap_) || code_point > 0x10FFFF) return 0;
  // Damage in the cmap may come to light only at a look-up; it then counts as a missing character
  // instead of stopping the text.
  try {
    return mvk::sfnt::glyph_for_code_point(cmap_, static_cast<std::uint32_t>(code_point));
  } catch (const mvk::corrupt_data&) {
    return 0;
  }
}

std::optional<double> PlatformFace::Advance(std::uint16_t glyph) const {
  const std::uint32_t count = metrics_.number_of_h_metrics;
  // Besides reporting that there are no metrics, this keeps count - 1 below from wrapping around.
  if (count == 0) return std::nullopt;
  // Each hmtx record holds a two-byte advance and a two-byte side bearing, and glyphs past the
  // last record share its advance. With 3 records, glyph 10 reads record 2 at byte 8; an advance
  // of 500 in an em of 1000 gives 0.5. The indexing relies on hmtx holding four bytes for every
  // counted record.
  const std::size_t at = 4 * std::size_t{std::min<std::uint32_t>(glyph, count - 1)};
  const std::uint16_t advance =
      static_cast<std::uint16_t>(metrics_.hmtx[at] << 8 | metrics_.hmtx[at + 1]);
  return advance / static_cast<double>(metrics_.units_per_em);
}

Matrix OutlineFaceGlyph(const PlatformFace& face, fonts::GlyphOutline& points,
                        std::uint16_t glyph, const Matrix& matrix) {
  // The program outlines in its own glyph units, so its font matrix is applied before the caller's
  // matrix, which starts from em units. New points are appended to those already present.
  const fonts::Font& program = *face.program();
  return program.GetGlyphOutline(points, glyph, ConcatMatrices(program.GetFontMatrix(), matrix),
                                 nullptr, nullptr);
}

// ---- Unicode fonts

PlatformUnicodeFont::PlatformUnicodeFont(std::shared_ptr<const PlatformFace> face)
    : face_(std::move(face)) {
  // The fallback of 1000 keeps the divisions below defined when head gave no em size.
  const double em = face_->metrics().units_per_em > 0 ? face_->metrics().units_per_em : 1000;
  const auto& hhea = face_->table("hhea");
  const auto& os2 = face_->table("OS/2");
  const auto& post = face_->table("post");
  // The hhea fields are signed: the bytes FF 38 are -200, a descent of -0.2 in an em of 1000.
  // Without the cast they would read as 65336.
  metrics_.ascent = static_cast<std::int16_t>(BigEndian16(hhea, 4)) / em;
  metrics_.descent = static_cast<std::int16_t>(BigEndian16(hhea, 6)) / em;
  // The italic angle is a signed 16.16 fixed-point number of degrees, so FFF40000 gives -12.
  metrics_.slant = static_cast<std::int32_t>(BigEndian32(post, 4)) / 65536.0;
  // Weight 400 gives (50 + 37.9) / 1000, about 0.088, and weight 700 about 0.166. A weight of 0,
  // also read when the table is missing, takes 0.08 instead of the formula's 0.05.
  const std::uint16_t weight = BigEndian16(os2, 4);
  // The usual estimate of a vertical stem from the weight class.
  metrics_.stem_v = weight ? (50 + (weight / 65.0) * (weight / 65.0)) / 1000 : 0.08;
  // The x-height and cap height fields exist from version 2 of the table on; for older versions
  // both metrics stay 0.
  if (BigEndian16(os2, 0) >= 2) {
    metrics_.x_height = static_cast<std::int16_t>(BigEndian16(os2, 86)) / em;
    metrics_.cap_height = static_cast<std::int16_t>(BigEndian16(os2, 88)) / em;
  }
  if (BigEndian32(post, 12) != 0) metrics_.flags |= 1;
  // The high byte is the family class and the low byte a subclass: 0x0502 is class 5 and sets
  // Serif, 0x0805 is class 8 and sets neither flag. A missing table reads as class 0, which also
  // sets nothing.
  const int family_class = BigEndian16(os2, 30) >> 8;
  if ((family_class >= 1 && family_class <= 5) || family_class == 7) metrics_.flags |= 2;
  if (family_class == 12) metrics_.flags |= 4;
  // Bit 1 of the style field in head marks an italic face; bit 0, for bold, is not used here.
  if (BigEndian16(face_->table("head"), 44) & 2) metrics_.flags |= 64;
}

PlatformUnicodeFont::Resolved PlatformUnicodeFont::Resolve(std::uint64_t unicode) const {
  // The font's own face is tried first, so a fallback is asked for only when the cmap gives glyph
  // 0. The pointer returned for it is borrowed from face_ and must not outlive this font.
  if (const std::uint16_t glyph = face_->GlyphOf(unicode)) return {face_.get(), glyph};
  if (unicode == 0 || unicode > 0x10FFFF) return {};
  const std::optional<platform::FontFace> fallback =
      platform::FindFallbackFace(static_cast<std::uint32_t>(unicode));
  if (!fallback) return {};
  // Fallback faces live as long as the process's face table.
  const std::shared_ptr<const PlatformFace> face =
      PlatformFace::Open(face_->program()->context(), *fallback);
  if (!face) return {};
  // The located face is checked again through its own cmap, so a fallback that turns out to lack
  // the character gives an empty result rather than glyph 0.
  const std::uint16_t glyph = face->GlyphOf(unicode);
  return glyph ? Resolved{face.get(), glyph} : Resolved{};
}

PlatformGlyphMetrics PlatformUnicodeFont::GetGlyphMetrics(std::uint64_t unicode) const {
  PlatformGlyphMetrics result;
  const Resolved resolved = Resolve(unicode);
  if (!resolved.face) return result;
  const std::optional<double> advance = resolved.face->Advance(resolved.glyph);
  // A character counts as found even if its face has no horizontal metrics; its advance is then 0.
  result.found = true;
  result.advance = advance.value_or(0);
  result.advance_vector = {result.advance, 0};
  // The bounds are the box of the whole face that draws the character, possibly a fallback, and
  // not the box of this glyph.
  const mvk::sfnt::metrics_record& m = resolved.face->metrics();
  result.bounds = {m.x_min, m.y_min, m.x_max - m.x_min, m.y_max - m.y_min};
  return result;
}

Matrix PlatformUnicodeFont::GetGlyphOutline(fonts::GlyphOutline& points, std::uint64_t unicode,
                                            const Matrix& matrix) const {
  const Resolved resolved = Resolve(unicode);
  if (!resolved.face) return {};
  return OutlineFaceGlyph(*resolved.face, points, resolved.glyph, matrix);
}

// ---- The installed-font set

namespace {

// The names the standard fonts and their usual aliases go by, with the
// metric-compatible URW faces that stand for them here.
constexpr std::pair<std::string_view, std::string_view> kNamedFaces[] = {
    {"Helvetica", "NimbusSans-Regular"},
    {"Helvetica-Bold", "NimbusSans-Bold"},
    {"Helvetica-Oblique", "NimbusSans-Italic"},
    {"Helvetica-BoldOblique", "NimbusSans-BoldItalic"},
    {"ArialMT", "NimbusSans-Regular"},
    {"Arial-BoldMT", "NimbusSans-Bold"},
    {"Arial-ItalicMT", "NimbusSans-Italic"},
    {"Arial-BoldItalicMT", "NimbusSans-BoldItalic"},
    {"TimesNewRomanPSMT", "NimbusRoman-Regular"},
    {"TimesNewRomanPS-BoldMT", "NimbusRoman-Bold"},
    {"TimesNewRomanPS-ItalicMT", "NimbusRoman-Italic"},
    {"TimesNewRomanPS-BoldItalicMT", "NimbusRoman-BoldItalic"},
    {"Courier", "NimbusMonoPS-Regular"},
    {"Courier-Bold", "NimbusMonoPS-Bold"},
    {"Courier-Oblique", "NimbusMonoPS-Italic"},
    {"Courier-BoldOblique", "NimbusMonoPS-BoldItalic"},
    {"CourierNewPSMT", "NimbusMonoPS-Regular"},
    {"CourierNewPS-BoldMT", "NimbusMonoPS-Bold"},
    {"CourierNewPS-ItalicMT", "NimbusMonoPS-Italic"},
    {"CourierNewPS-BoldItalicMT", "NimbusMonoPS-BoldItalic"},
    {"Symbol", "StandardSymbolsPS"},
};

struct InstalledFontSet {
  std::unordered_set<std::string> names;
};

// The set is built on first use, with one thread initialising it while others wait, and stays
// fixed, so fonts installed later are not seen. Names from kNamedFaces go in without asking for
// their faces, so a name in the set can still fail to open.
const InstalledFontSet& InstalledFonts() {
  static const InstalledFontSet set = [] {
    InstalledFontSet made;
    for (std::string& name : platform::ListPostScriptNames()) made.names.insert(std::move(name));
    for (const auto& [name, face] : kNamedFaces) made.names.emplace(name);
    return made;
  }();
  return set;
}

// The PostScript name of the face that serves an installed name.
std::string_view FaceNameOf(std::string_view name) {
  // Matching is exact, including case. Helvetica-Bold becomes NimbusSans-Bold, while a name not in
  // the list, such as NimbusSans-Bold itself, stands for its own face.
  for (const auto& [alias, face] : kNamedFaces)
    if (alias == name) return face;
  return name;
}

}  // namespace

bool IsInstalledFontName(std::string_view name) {
  return InstalledFonts().names.count(std::string(name)) != 0;
}

std::unique_ptr<PlatformUnicodeFont> CreatePlatformUnicodeFont(MorvaneContext& context,
                                                               std::string_view name,
                                                               bool allow_helvetica) {
  // Helvetica can come in at two points: here for a name outside the set, and below for a name in
  // the set whose face cannot be found or read.
  std::string_view wanted = name;
  if (!IsInstalledFontName(wanted)) {
    if (!allow_helvetica) return nullptr;
    wanted = "Helvetica";
  }
  const std::optional<platform::FontFace> face = platform::FindFontFace(FaceNameOf(wanted));
  std::shared_ptr<const PlatformFace> opened = face ? PlatformFace::Open(context, *face) : nullptr;
  // The repeated call passes false, so it goes one level deep at most. If Helvetica itself has
  // just failed, it is not tried again.
  if (!opened && allow_helvetica && wanted != "Helvetica")
    return CreatePlatformUnicodeFont(context, "Helvetica", false);
  if (!opened) return nullptr;
  return std::make_unique<PlatformUnicodeFont>(std::move(opened));
}

// ---- CJK collection fonts

std::string_view CJKFamilyName(std::int32_t collection) {
  // The empty name for other collection numbers is what CJKFace tests to return null without a
  // search.
  switch (collection) {
    case 1: return "Noto Sans CJK JP";
    case 2: return "Noto Sans CJK SC";
    case 3: return "Noto Sans CJK TC";
    case 4: return "Noto Sans CJK KR";
    default: return {};
  }
}

namespace {

std::shared_ptr<const PlatformFace> CJKFace(MorvaneContext& context, std::int32_t collection) {
  const std::string_view family = CJKFamilyName(collection);
  if (family.empty()) return nullptr;
  const std::optional<platform::FontFace> face = platform::FindFamilyFace(family, "Regular");
  return face ? PlatformFace::Open(context, *face) : nullptr;
}

}  // namespace

bool IsCJKFontAvailable(std::int32_t collection) {
  // The face is opened and not merely located, so true means that it could be read; a later
  // CreatePlatformCJKFont then gets it from the face table.
  return CJKFace(GetMorvaneContext(), collection) != nullptr;
}

std::shared_ptr<PlatformCJKFont> CreatePlatformCJKFont(MorvaneContext& context,
                                                       std::int32_t collection, bool vertical) {
  std::shared_ptr<const PlatformFace> face = CJKFace(context, collection);
  if (!face) return nullptr;
  return mvk::make_engine_shared<PlatformCJKFont>(context, std::move(face), collection, vertical);
}

PlatformCJKFont::PlatformCJKFont(MorvaneContext& context, std::shared_ptr<const PlatformFace> face,
                                 std::int32_t collection, bool vertical)
    : Font(context, nullptr), face_(std::move(face)), collection_(collection), vertical_(vertical) {}

// The glyph id is a Unicode value and goes through the cmap first. Vertical writing then tries the
// face's alternate, next a quarter turn, and otherwise draws the upright form. The last two
// parameters, design weights and horizontal shift, are ignored.
Matrix PlatformCJKFont::GetGlyphOutline(fonts::GlyphOutline& points, std::uint64_t glyph,
                                        const Matrix& matrix, const double*,
                                        const double*) const {
  const std::uint16_t face_glyph = face_->GlyphOf(glyph);
  if (face_glyph == 0) return {};
  // The face's own vertical form (a full stop at the top right, a bracket
  // turned) where it has one, rather than the horizontal form placed or
  // turned as it is.
  if (vertical_) {
    // An alternate is drawn as it stands and returns here, since turning it as well would turn the
    // character twice.
    if (const std::uint16_t alternate = face_->VerticalAlternate(face_glyph))
      return OutlineFaceGlyph(*face_, points, alternate, matrix);
  }
  // Japan1 turns the characters of the first set, the other collections
  // those of the second.
  const int rotation_set = collection_ == 1 ? 1 : 2;
  // The rotation sets are asked only for values up to FFFF; characters above stay upright.
  if (vertical_ && glyph <= 0xFFFF &&
      mvk::sfnt::rotates_in_vertical_text(rotation_set, static_cast<std::uint32_t>(glyph))) {
    // A quarter turn clockwise about the middle of the em square: the
    // outline turned about the origin, then its points moved by the turn's
    // translation (programs ignore a matrix's translation).
    constexpr double cx = 0.5, cy = 0.38, tx = cx - cy, ty = cx + cy;
    // The caller's buffer may already hold other outlines; the shift below must move just the
    // points added from here on.
    const std::size_t first = points.size();
    const Matrix residual =
        OutlineFaceGlyph(*face_, points, face_glyph, ConcatMatrices({0, -1, 1, 0, 0, 0}, matrix));
    // The turn takes (x, y) to (y, -x), so the centre (0.5, 0.38) lands on (0.38, -0.5), and
    // adding (tx, ty) = (0.12, 0.88) brings it back. That shift is in em units, so it goes through
    // the linear part of the matrix to reach device space.
    const double dx = matrix.a * tx + matrix.c * ty, dy = matrix.b * tx + matrix.d * ty;
    // The points are not yet in device space, since the residual matrix is still to be applied to
    // them. The device shift is therefore taken through its inverse: for a residual that doubles
    // both axes, a shift of 4 moves the points by 2. With a zero determinant there is no inverse,
    // and the points stay where they are.
    const double det = residual.a * residual.d - residual.b * residual.c;
    if (det != 0) {
      const double px = (residual.d * dx - residual.c * dy) / det;
      const double py = (residual.a * dy - residual.b * dx) / det;
      for (std::size_t i = first; i < points.size(); ++i) {
        points[i].x += px;
        points[i].y += py;
      }
    }
    return residual;
  }
  return OutlineFaceGlyph(*face_, points, face_glyph, matrix);
}

std::optional<double> PlatformCJKFont::GetGlyphAdvance(std::uint64_t glyph) const {
  const std::uint16_t face_glyph = face_->GlyphOf(glyph);
  // This is the horizontal advance of the upright glyph, in vertical writing too. No value, as
  // opposed to 0, tells the caller that the face lacks the character or has no metrics.
  return face_glyph ? face_->Advance(face_glyph) : std::nullopt;
}

Rectangle PlatformCJKFont::GetFontBBox() const {
  const mvk::sfnt::metrics_record& m = face_->metrics();
  // Without metrics the face has no usable box, so a generous one from -1 to 1 on both axes takes
  // its place.
  if (m.number_of_h_metrics == 0) return {-1, -1, 2, 2};
  return {m.x_min, m.y_min, m.x_max - m.x_min, m.y_max - m.y_min};
}

mvk::engine_unique_ptr<fonts::BitmapCache> PlatformCJKFont::CreateBitmapCache(
    const Matrix& matrix, bool cached) const {
  // The cache is built over this font and not over the face's own program, because glyph ids here
  // are Unicode values rather than the program's glyph indices.
  return mvk::make_engine_unique<fonts::CFFBitmapCache>(*this, matrix, cached);
}

}  // namespace morvane::pdf::text
