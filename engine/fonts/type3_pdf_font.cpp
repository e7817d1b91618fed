/*
 * Builds a Type 3 font from its dictionary and decides whether glyphs are cached as coverage
 * bitmaps or replayed each time they are shown. The constructor numbers the CharProcs entries,
 * reads the widths and measures the procedures, which settles play_always_ and so whether a
 * Type3Font program exists. Bitmap requests go from that program to a Type3BitmapCache, which
 * fetches the procedure from the PDF font and has the installed player render it. Test rendering,
 * playing and bitmap rendering share that one global player.
 */
#include "engine/fonts/type3_pdf_font.h"

#include <algorithm>
#include <boost/thread/exceptions.hpp>
#include <atomic>
#include <cmath>
#include <cstring>

#include "engine/fonts/embedded_program.h"
#include "engine/fonts/font_heap.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/geometry.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/foundation/data_io/buffered_data_store.h"
#include "engine/raster/matrix_operations.h"
#include "engine/store/array.h"
#include "engine/store/content_stream_object_parser.h"
#include "engine/store/lexer.h"
#include "engine/store/parser_operand.h"

namespace morvane::pdf::text {

GlyphProcedureConsumer::~GlyphProcedureConsumer() = default;
Type3GlyphPlayer::~Type3GlyphPlayer() = default;

namespace {

// Borrowed, not owned: whoever installs a player keeps it alive until another one or null replaces
// it.
std::atomic<const Type3GlyphPlayer*> installed_type3_player{nullptr};

// The extent {x, y, w, h} with negative sides turned positive.
Rectangle NormalizedExtent(const Rectangle& r) {
  Rectangle n = r;
  if (n.width < 0) {
    n.x += n.width;
    n.width = -n.width;
  }
  if (n.height < 0) {
    n.y += n.height;
    n.height = -n.height;
  }
  return n;
}

// |a| for a uniform scale, else the square root of |det|.
double Type3MatrixScale(const Matrix& m) {
  if (m.b == 0 && m.c == 0 && std::abs(m.a) == std::abs(m.d)) return std::abs(m.a);
  return std::sqrt(std::abs(m.a * m.d - m.b * m.c));
}

Point ScaledYAxis(const Matrix& m, double scale) { return {m.c * scale, m.d * scale}; }

// The test render's raster: the text-space box's pixels, at most this many
// a side (the test only looks for failures).
constexpr std::int32_t kMaxTestRenderExtent = 512;

}  // namespace

void InstallType3GlyphPlayer(const Type3GlyphPlayer* player) { installed_type3_player.store(player); }

const Type3GlyphPlayer* InstalledType3GlyphPlayer() { return installed_type3_player.load(); }

std::optional<Rectangle> ReadGlyphBox(const store::Dictionary& procedure) {
  mvk::transient_heap_scope scope;
  data_io::BufferedDataStore stream(OpenStreamData(procedure), 0);
  content::OperandStack operands(TransientAllocator{&scope.heap()});
  store::ContentStreamObjectParser parser(&stream, scope.heap(), &operands);
  double numbers[6] = {};
  // Each pass parses one operand and pops it at once, so the array fills in reading order. A
  // stream that ends before the sixth number has no box.
  for (double& number : numbers) {
    store::SkipWhiteSpaceAndComments(stream);
    if (!stream.EnsureAvailable(false)) return std::nullopt;
    parser.ParseNumber();
    number = operands.empty() ? 0 : content::PopNumber(operands);
  }
  store::SkipWhiteSpaceAndComments(stream);
  const std::uint8_t* bytes = nullptr;
  if (stream.Peek(bytes, 2) < 2 || bytes[0] != 'd' || bytes[1] != '1') return std::nullopt;
  // Corners become origin and sides: -10 -20 500 700 gives {-10, -20, 510, 720}. Swapped corners
  // give negative sides, which MeasureGlyphs normalizes.
  return Rectangle{numbers[2], numbers[3], numbers[4] - numbers[2], numbers[5] - numbers[3]};
}

// ---- The PDF font

Type3PDFFont::Type3PDFFont(MorvaneContext& context, store::Dictionary dictionary,
                           document::DocumentCaches* document)
    : PDFFontWithDictionary(std::move(dictionary)), document_(document) {
  const store::Dictionary& font = this->dictionary();
  const store::Dictionary char_procs = font.GetDictionary("CharProcs");
  font_matrix_ = store::MatrixFromArray(font.GetArray("FontMatrix"));
  const Matrix& m = font_matrix_;
  // Finite entries can still overflow in these products, hence the separate test of det. A zero
  // det would also make the matrix scale zero, and MeasureGlyphs divides by it.
  const double det = m.a * m.d - m.b * m.c;
  if (!std::isfinite(m.a) || !std::isfinite(m.b) || !std::isfinite(m.c) || !std::isfinite(m.d) ||
      !std::isfinite(m.e) || !std::isfinite(m.f) || !std::isfinite(det) || det == 0)
    throw mvk::corrupt_data();
  resources_ = font.GetOptionalDictionary("Resources");
  set_symbolic(true);

  mvk::transient_heap_scope scope;
  // Glyph n is the n-th CharProcs entry; glyph 0 none.
  std::vector<const char*> names{nullptr};
  for (auto [key, value] : char_procs) {
    const store::Object procedure = char_procs.Get(key);
    // A value that is not a dictionary still takes a slot, as an invalid one. Skipping it would
    // break the pairing of names[n] with procedures_[n - 1] for every later glyph.
    procedures_.push_back(procedure.GetKind() == store::ObjectKind::kDictionary
                              ? procedure.AsDictionary()
                              : store::Dictionary());
    auto* name = static_cast<char*>(scope.heap().allocate_bytes(key.size() + 1));
    std::memcpy(name, key.data(), key.size());
    name[key.size()] = '\0';
    names.push_back(name);
  }
  auto info = mvk::make_engine_unique<SimpleGlyphInfo>();
  BuildGlyphIdsByNames(font, names.data(), names.size(), nullptr, true, info->glyphs);
  // Widths are given in glyph space and scaled by the matrix's a: 250 under 0.002 becomes 0.5.
  ReadWidths(info->widths, font, 0, font_matrix_.a);
  set_glyph_info(std::move(info));

  // Must precede the program, because Type3Font copies the text box when constructed. The test
  // render passes this unfinished font to the player, so the matrix, resources, procedures and
  // glyph info are set before it.
  MeasureGlyphs();
  if (!play_always_) program_ = mvk::make_engine_shared<Type3Font>(context, *this);
  set_program_source(play_always_ ? ProgramSource::kType3Played : ProgramSource::kType3);
}

Type3PDFFont::~Type3PDFFont() = default;

// Unites the declared boxes until one procedure yields none. That single miss makes the whole font
// play-always and discards the union gathered so far.
void Type3PDFFont::MeasureGlyphs() {
  bool first = true;
  for (const store::Dictionary& procedure : procedures_) {
    std::optional<Rectangle> box;
    if (procedure.IsValid()) {
      try {
        box = ReadGlyphBox(procedure);
      } catch (const mvk::corrupt_data&) {
      } catch (const mvk::unimplemented&) {
      }
    }
    if (!box) {
      play_always_ = true;
      const double s = Type3MatrixScale(font_matrix_);
      // A square in glyph space replaces the union: a uniform scale of 0.001 gives 1000 units a
      // side, which is one unit of text space.
      glyph_box_ = {0, 0, 1 / s, 1 / s};
      break;
    }
    // The first box is taken alone, since a union with the initial glyph_box_ would mix in a box
    // that no glyph declared.
    glyph_box_ = first ? NormalizedExtent(*box) : UnionRect(glyph_box_, NormalizedExtent(*box));
    first = false;
  }
  text_box_ = TransformRectBounds(glyph_box_, font_matrix_);
  // With Resources the font is accepted on its boxes alone; the test render runs only when there
  // are none.
  if (!play_always_ && !resources_ && !TestRender()) play_always_ = true;
}

bool Type3PDFFont::TestRender() const {
  const Type3GlyphPlayer* player = InstalledType3GlyphPlayer();
  if (!player) return false;
  mvk::int_rectangle rect;
  if (!imaging_model::MapExtentToIntBounds(rect, text_box_, Matrix{}) ) return false;
  rect.x1 = std::min(rect.x1, rect.x0 + kMaxTestRenderExtent);
  rect.y1 = std::min(rect.y1, rect.y0 + kMaxTestRenderExtent);
  // An empty box still gets one pixel, so that the procedures run and have a chance to fail.
  if (mvk::rectangle::is_empty(rect)) rect = {0, 0, 1, 1};
  std::vector<std::uint8_t> coverage(static_cast<std::size_t>(rect.x1 - rect.x0) *
                                     static_cast<std::size_t>(rect.y1 - rect.y0));
  try {
    for (const store::Dictionary& procedure : procedures_)
      if (procedure.IsValid()) player->Render(*this, procedure, font_matrix_, rect, coverage.data());
  } catch (const boost::thread_interrupted&) {
    // Caught ahead of the catch-all, which would otherwise take a thread interruption for a
    // failing glyph and carry on building the font.
    throw;
  } catch (...) {
    return false;
  }
  return true;
}

// Ids start at 1, so id n sits at index n - 1. An id past the end and an entry that was not a
// dictionary both give none.
std::optional<store::Dictionary> Type3PDFFont::Procedure(std::uint64_t glyph) const {
  if (glyph == 0 || glyph > procedures_.size() || !procedures_[glyph - 1].IsValid())
    return std::nullopt;
  return procedures_[glyph - 1];
}

void Type3PDFFont::PlayGlyphProcedure(std::uint32_t code, GlyphProcedureConsumer& consumer) const {
  const std::optional<store::Dictionary> procedure = Procedure(code);
  const Type3GlyphPlayer* player = InstalledType3GlyphPlayer();
  if (procedure && player) player->Play(*this, *procedure, consumer);
}

void Type3PDFFont::GetDefaultExtent(const Matrix& matrix, Point& top, Point& bottom) const {
  // The box is in glyph space, so FontMatrix applies before the caller's matrix. With scales 0.001
  // and 10, a box from y -20 to 700 gives bottom -0.2 and top 7.
  const Matrix m = ConcatMatrices(font_matrix_, matrix);
  top = ScaledYAxis(m, glyph_box_.y + glyph_box_.height);
  bottom = ScaledYAxis(m, glyph_box_.y);
}

void Type3PDFFont::GetGlyphExtent(const Matrix& matrix, Point& top, Point& bottom) const {
  // FontMatrix is already part of text_box_, so only the caller's matrix is applied here.
  top = ScaledYAxis(matrix, text_box_.y + text_box_.height);
  bottom = ScaledYAxis(matrix, text_box_.y);
}

std::uint64_t Type3PDFFont::GetMemorySize() const {
  return sizeof(*this) + procedures_.capacity() * sizeof(store::Dictionary) +
         (glyph_info() ? glyph_info()->GetMemoryCost() : 0) +
         (program_ ? program_->GetMemorySize() : 0);
}

// ---- The program and its bitmaps

Type3Font::Type3Font(MorvaneContext& context, const Type3PDFFont& font)
    : Font(context, nullptr), font_(font), box_(font.GetProgramBBox()) {}

mvk::engine_unique_ptr<fonts::BitmapCache> Type3Font::CreateBitmapCache(const Matrix& matrix,
                                                                        bool cached) const {
  return mvk::make_engine_unique<Type3BitmapCache>(*this, matrix, cached);
}

namespace {

mvk::int_rectangle Type3DefaultRectangle(const Rectangle& box, const Matrix& matrix) {
  mvk::int_rectangle rect;
  // Without the translation the rectangle is relative to the glyph origin, not to a place on the
  // page.
  const Matrix linear{matrix.a, matrix.b, matrix.c, matrix.d, 0, 0};
  if (!imaging_model::MapExtentToIntBounds(rect, box, linear)) return {};
  return rect;
}

bool FitsType3Bitmap(const mvk::int_rectangle& rect) {
  // Widened to 64 bits because the difference of two extreme 32-bit edges can overflow. Exactly
  // 4096 still fits.
  return std::int64_t{rect.x1} - rect.x0 <= kMaxType3GlyphExtent &&
         std::int64_t{rect.y1} - rect.y0 <= kMaxType3GlyphExtent;
}

}  // namespace

// Measures the same box with the same linear matrix as the cache's default rectangle, so a matrix
// accepted here is not refused for size in RenderGlyph.
bool Type3Font::FitsBitmap(const Matrix& matrix) const {
  mvk::int_rectangle rect;
  const Matrix linear{matrix.a, matrix.b, matrix.c, matrix.d, 0, 0};
  return imaging_model::MapExtentToIntBounds(rect, box_, linear) && FitsType3Bitmap(rect);
}

Type3BitmapCache::Type3BitmapCache(const Type3Font& font, const Matrix& matrix, bool cached)
    : BitmapCache(font, matrix, cached),
      default_rectangle_(Type3DefaultRectangle(font.GetFontBBox(), matrix)) {}

std::uint64_t Type3BitmapCache::GetMemorySize() const {
  return BitmapCache::GetMemorySize() - sizeof(BitmapCache) + sizeof(Type3BitmapCache);
}

const fonts::GlyphBitmapHeader* Type3BitmapCache::RenderGlyph(const fonts::GlyphRequestKey& key,
                                                              const fonts::Font& font,
                                                              mvk::transient_heap& heap) {
  mvk::int_rectangle rect = default_rectangle_;
  // Clipping precedes the size test, so a huge glyph cut to a small clip can still be rendered.
  if (key.hasClip) rect = mvk::rectangle::intersect(rect, key.clip);
  if (mvk::rectangle::is_empty(rect) || !FitsType3Bitmap(rect)) rect = {};
  fonts::GlyphBitmapHeader* record = AllocateGlyphBitmap(heap, rect, key);
  const std::size_t bytes = mvk::rectangle::is_empty(rect)
                                ? 0
                                : static_cast<std::size_t>(rect.x1 - rect.x0) *
                                      static_cast<std::size_t>(rect.y1 - rect.y0);
  // Cleared before the early return below, so glyph 0, a missing procedure or an absent player
  // yields blank coverage instead of uninitialized bytes.
  std::memset(record->coverage(), 0, bytes);
  const auto& pdf_font = static_cast<const Type3Font&>(font).pdf_font();
  const std::optional<store::Dictionary> procedure = pdf_font.Procedure(key.glyph());
  const Type3GlyphPlayer* player = InstalledType3GlyphPlayer();
  if (bytes == 0 || !procedure || !player) return record;
  // Glyph space passes through FontMatrix to text space, then through the cache's matrix to
  // pixels.
  player->Render(pdf_font, *procedure, ConcatMatrices(pdf_font.font_matrix(), matrix()), rect,
                 record->coverage());
  return record;
}

}  // namespace morvane::pdf::text
