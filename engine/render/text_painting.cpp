#include "engine/render/text_painting.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/fonts/font.h"
#include "engine/fonts/pdf_font.h"
#include "engine/fonts/type3_pdf_font.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/raster/blender.h"
#include "engine/raster/blitter.h"
#include "engine/raster/fast_pixel_buffer_raster_painter.h"
#include "engine/raster/pixel_walkers.h"
#include "engine/raster/raster.h"
#include "engine/raster/matrix_operations.h"
#include "engine/raster/transparency_group.h"
#include "engine/render/clip_tests.h"
#include "engine/render/fill_path_painter.h"
#include "engine/render/render_consumer.h"
#include "engine/render/text_context.h"
#include "engine/render/text_raster_painter.h"
#include "engine/render/type3_glyph_player.h"
#include "engine/store/container_impl.h"
#include "engine/store/object_impl.h"

namespace morvane::pdf::render {

using imaging_model::RasterPainter;
using imaging_model::TransparencyGroup;

// The glyphs shown in clipping modes since the text object began, as
// placed on the device: the end of the object unites their coverage into
// one clip mask.
class TextClip {
 public:
  struct Record {
    std::shared_ptr<fonts::Font> font;
    Matrix device_glyph_matrix;
    std::vector<PlacedGlyph> glyphs;
  };
  std::vector<Record> records;
};

namespace text_painting_detail {

Matrix LinearPart(Matrix m) {
  m.e = m.f = 0;
  return m;
}

// The stroke would be painted exactly like the fill: same alpha, space
// and components.
bool StrokeEqualsFill(const GState& s) {
  if (s.fill_alpha != s.stroke_alpha) return false;
  if (s.color_space_record(false) != s.color_space_record(true)) {
    const GStateColorSpace& fill = s.GetColorSpace(false);
    const GStateColorSpace& stroke = s.GetColorSpace(true);
    if (fill.space != stroke.space || fill.kind != stroke.kind) return false;
  }
  const ColorValue fill = s.GetColor(false);
  const ColorValue stroke = s.GetColor(true);
  if (fill.count != stroke.count || fill.pattern || stroke.pattern) return false;
  for (std::uint64_t i = 0; i < fill.count; ++i)
    if (fill.components[i] != stroke.components[i]) return false;
  return true;
}

// A tall run of glyphs is composited band by band of this many rows, each
// over the columns of the glyphs in its rows, when that leaves out a
// quarter of its bounding box or more: a diagonal watermark's box is most
// of the page, and the group it is painted into then sets up and takes back
// only the bands.
constexpr std::int32_t kGlyphBandRows = 16;

void GlyphBands(const TextRasterPainter& shape, const mvk::int_rectangle& area,
                mvk::transient_vector<mvk::int_rectangle>& bands) {
  if (area.y1 - area.y0 < 4 * kGlyphBandRows) return;
  std::int64_t covered = 0;
  for (std::int32_t y0 = area.y0; y0 < area.y1; y0 += kGlyphBandRows) {
    const std::int32_t y1 = std::min(area.y1, y0 + kGlyphBandRows);
    const mvk::int_rectangle band =
        mvk::rectangle::intersect(shape.PaintedWithinRows(y0, y1), area);
    if (mvk::rectangle::is_empty(band)) continue;
    covered += std::int64_t{band.x1 - band.x0} * (band.y1 - band.y0);
    bands.push_back(band);
  }
  const std::int64_t whole = std::int64_t{area.x1 - area.x0} * (area.y1 - area.y0);
  if (4 * covered > 3 * whole) bands.clear();
}

// Whether the font's glyphs are drawn by playing their procedures: always
// for some Type 3 fonts, and for cached ones whose glyphs would be too
// large a bitmap at this size.
bool PlaysGlyphProcedures(const text::PDFFont& font, const Matrix& device_glyph_matrix) {
  if (!font.IsType3()) return false;
  if (font.AlwaysPlaysGlyphProcedures()) return true;
  const auto* program = dynamic_cast<const text::Type3Font*>(font.GetFontProgram().get());
  return !program || !program->FitsBitmap(device_glyph_matrix);
}

imaging_model::PaintArea AreaOfRect(const mvk::int_rectangle& r) { return {r, r.x0, r.x1}; }

class TextPainter {
 public:
  TextPainter(RenderConsumer& consumer, TextContext& text)
      : consumer_(consumer), text_(text), state_(consumer.render_state()) {}

  void Paint();

 private:
  // Calls paint(first, last) for each run of glyphs [first, last) that
  // lies in one content range, with that range current; all the glyphs
  // at once without ranges.
  template <class F>
  void ForEachRunInContentRanges(F&& paint);
  // Plays the glyph procedure of every glyph, one after another.
  void PlayGlyphs(const text::PDFFont& font);
  void PaintBatchGrouped(std::uint64_t begin, std::uint64_t end, bool fill, bool stroke);
  void PaintBatch(std::uint64_t begin, std::uint64_t end, bool fill, bool stroke);
  void FillBatch(std::uint64_t begin, std::uint64_t end);
  // Whether the text is too small to draw but as grey boxes.
  bool Greeked() const;
  // The boxes of greeked text (none for text of spaces only).
  RasterPainter* MakeGreekedShape(const mvk::int_rectangle& area);
  void StrokeBatch(std::uint64_t begin, std::uint64_t end);

  RenderConsumer& consumer_;
  TextContext& text_;
  const RenderGState& state_;
  std::shared_ptr<fonts::Font> program_;
  Matrix device_glyph_matrix_;
};

void TextPainter::Paint() {
  const TextRenderModeFlags mode = GetTextRenderModeFlags(state_.text_render_mode);
  const std::shared_ptr<const text::PDFFont> font = state_.GetFont();
  // Shown again from inside one of its own glyphs: it would never end.
  if (font->IsType3() && Type3NestingScope::IsOpen(*font)) return;
  device_glyph_matrix_ =
      LinearPart(ConcatMatrices(TextContext::TextSpaceMatrix(state_, consumer_.text_matrix()),
                                consumer_.GetCTM()));
  bool fill = mode.fill;
  bool stroke = mode.stroke;
  if (font->IsType3()) {
    // A Type 3 glyph paints itself (in the fill colour when it takes its
    // colour from the text) in every mode that shows text.
    const int tr = state_.text_render_mode;
    if (tr == 3 || tr == 7) return;
    if (PlaysGlyphProcedures(*font, device_glyph_matrix_)) {
      PlayGlyphs(*font);
      return;
    }
    fill = true;
    stroke = false;
  }
  if (fill && state_.blend_mode != imaging_model::kNormalBlend) consumer_.SendEvent(1, 4, 1);
  if (stroke && state_.blend_mode != imaging_model::kNormalBlend) consumer_.SendEvent(1, 4, 1);
  if (fill && stroke && StrokeEqualsFill(state_)) {
    double larger = 0, smaller = 0;
    GetMatrixScaleFactors(consumer_.GetCTM(), larger, smaller);
    if (state_.line_width * larger < kHairlineTextStroke) stroke = false;
  }
  if (!fill && !stroke) return;
  program_ = font->GetFontProgram();
  if (!program_) throw mvk::unimplemented();
  const std::uint64_t count = text_.glyphs.size();
  const std::uint64_t batch =
      TextBatchSize(state_.text_render_mode, state_.fill_alpha, state_.stroke_alpha,
                    state_.alpha_is_shape, state_.text_knockout, false, count);
  mvk::transient_heap& heap = CurrentStateHeap();
  ForEachRunInContentRanges([&](std::uint64_t first, std::uint64_t last) {
    // The run's range places it: the glyph matrix follows its CTM.
    device_glyph_matrix_ =
        LinearPart(ConcatMatrices(TextContext::TextSpaceMatrix(state_, consumer_.text_matrix()),
                                  consumer_.GetCTM()));
    for (std::uint64_t begin = first; begin < last; begin += batch) {
      const mvk::transient_heap::mark mark(heap);
      PaintBatchGrouped(begin, std::min(last, begin + batch), fill, stroke);
    }
  });
}

template <class F>
void TextPainter::ForEachRunInContentRanges(F&& paint) {
  const std::uint64_t count = text_.glyphs.size();
  if (!consumer_.has_content_ranges()) {
    if (count) paint(0, count);
    return;
  }
  // The string and glyph of every glyph (strings start where
  // stringStarts says), and the range each lies in.
  std::vector<std::uint64_t> strings(count, 0), glyphs(count, 0);
  std::vector<std::uint64_t> starts;
  for (const std::uint64_t start : text_.stringStarts) starts.push_back(start);
  for (std::size_t s = 0; s < starts.size(); ++s) {
    const std::uint64_t end = s + 1 < starts.size() ? std::min(starts[s + 1], count) : count;
    for (std::uint64_t i = starts[s]; i < end; ++i) {
      strings[i] = s;
      glyphs[i] = i - starts[s];
    }
  }
  std::vector<std::int64_t> ranges(count);
  for (std::uint64_t i = 0; i < count; ++i)
    ranges[i] = consumer_.ContentRangeOfGlyph(strings[i], glyphs[i]);
  for (std::uint64_t i = 0; i < count;) {
    std::uint64_t j = i + 1;
    while (j < count && ranges[j] == ranges[i]) ++j;
    if (ranges[i] >= 0) {
      consumer_.EnterContentRangeAtGlyph(ranges[i], strings[i], glyphs[i]);
      paint(i, j);
    }
    i = j;
  }
}

void TextPainter::PlayGlyphs(const text::PDFFont& font) {
  const auto* type3 = dynamic_cast<const text::Type3PDFFont*>(&font);
  if (!type3) return;
  const content::ContentRecord* record = consumer_.state().content_record;
  Type3GlyphTarget target(consumer_, record ? record->GetResources() : std::nullopt);
  mvk::transient_heap& heap = CurrentStateHeap();
  ForEachRunInContentRanges([&](std::uint64_t first, std::uint64_t last) {
    auto it = text_.glyphs.begin();
    it += static_cast<std::ptrdiff_t>(first);
    for (std::uint64_t i = first; i < last; ++i, ++it) {
      const GlyphGeometryInfo& glyph = *it;
      const mvk::transient_heap::mark mark(heap);
      // Glyph space to user space: the font matrix, then the text rendering
      // matrix placed at the glyph's origin.
      Matrix placement = text_.glyphMatrix;
      placement.e = glyph.origin.x;
      placement.f = glyph.origin.y;
      placement = ConcatMatrices(type3->font_matrix(), placement);
      // A procedure that fails loses only its own glyph (what it drew
      // before the failure stays): the glyphs after it are still shown.
      try {
        consumer_.PlayGlyphProcedure(
            [&](RenderGState& s) {
              s.ConcatMatrix(placement);
              s.SetFont(nullptr, s.font_size());
              s.UseFillForStroke();
            },
            [&] { type3->PlayGlyphProcedure(static_cast<std::uint32_t>(glyph.glyph), target); });
      } catch (const mvk::corrupt_data&) {
        consumer_.KeepPaintFailure(std::current_exception());
      } catch (const mvk::unimplemented&) {
        consumer_.KeepPaintFailure(std::current_exception());
      }
    }
  });
}

void TextPainter::PaintBatchGrouped(std::uint64_t begin, std::uint64_t end, bool fill,
                                    bool stroke) {
  TransparencyGroup& parent = *consumer_.setup().current_group;
  if (!(fill && stroke) || parent.knockout() ||
      (state_.blend_mode == imaging_model::kNormalBlend && state_.stroke_alpha == 1)) {
    PaintBatch(begin, end, fill, stroke);
    return;
  }
  // Fill and stroke meet once: where the stroke covers the fill it replaces
  // it rather than adding to it.
  const mvk::int_rectangle area = consumer_.ClippedGroupRect();
  if (state_.blend_mode == imaging_model::kNormalBlend && state_.stroke_alpha == state_.fill_alpha) {
    TransparencyGroup* group =
        consumer_.MakeNestedGroup(area, parent, true, false, parent.colorSpace());
    consumer_.PlayInGroup(*group, consumer_.setup().clip_region, [&] {
      RenderGState& s = consumer_.render_state();
      const double fill_alpha = s.fill_alpha, stroke_alpha = s.stroke_alpha;
      const SoftMaskRef mask = s.soft_mask();
      s.fill_alpha = s.stroke_alpha = 1;
      s.SetSoftMask(nullptr);
      struct Restore {
        RenderGState& s;
        double fill, stroke;
        SoftMaskRef mask;
        ~Restore() {
          s.fill_alpha = fill;
          s.stroke_alpha = stroke;
          s.SetSoftMask(mask);
        }
      } restore{s, fill_alpha, stroke_alpha, mask};
      PaintBatch(begin, end, true, true);
    });
    consumer_.CompositePainter(area, nullptr, parent, *group, false);
  } else {
    TransparencyGroup* group =
        consumer_.MakeNestedGroup(area, parent, false, true, parent.colorSpace());
    consumer_.PlayInGroup(*group, consumer_.setup().clip_region,
                          [&] { PaintBatch(begin, end, true, true); });
    consumer_.CompositePainter(area, nullptr, parent, *group, true);
  }
}

void TextPainter::PaintBatch(std::uint64_t begin, std::uint64_t end, bool fill, bool stroke) {
  if (fill) FillBatch(begin, end);
  if (stroke) StrokeBatch(begin, end);
}

bool TextPainter::Greeked() const {
  const double t = consumer_.setup().greeking_threshold;
  const Matrix& m = device_glyph_matrix_;
  return t != 0 && !state_.GetFont()->IsType3() && std::fabs(m.d) < t && std::fabs(m.c) < t && m.c * m.c + m.d * m.d < t * t;
}

RasterPainter* TextPainter::MakeGreekedShape(const mvk::int_rectangle& area) {
  mvk::transient_heap& heap = CurrentStateHeap();
  TransientPathStack path(TransientAllocator{&heap});
  if (text_.hasNonSpaceGlyph) {
    if (text_.hasDisplacedRuns) {
      text_.AddRunBoxesPath(path, kGreekingBoxScale);
    } else {
      text_.AddBoxPath(path, text_.GetGlyphOrigin(0, 0, 0, 1), text_.GetEndPoint(),
                       kGreekingBoxScale);
    }
  }
  // The boxes are in device space.
  const Matrix identity;
  return MakeFillPathRasterPainter(heap, *consumer_.setup().engine, consumer_.gpu_context(), area,
                                   path.begin(), path.end(), identity, &identity, false);
}

void TextPainter::FillBatch(std::uint64_t begin, std::uint64_t end) {
  mvk::transient_heap& heap = CurrentStateHeap();
  RenderGState& s = consumer_.render_state();
  mvk::int_rectangle area = consumer_.PaintRect();
  if (mvk::rectangle::is_empty(area)) return;
  const bool greeked = Greeked();
  // Greeked text is one box for the whole string.
  if (greeked && begin != 0) return;
  RasterPainter* shape;
  TextRasterPainter* glyph_shape = nullptr;
  if (greeked) {
    shape = MakeGreekedShape(area);
  } else {
    const PlacedGlyph* glyphs = PlaceGlyphs(heap, consumer_.GetCTM(), text_, begin, end);
    shape = glyph_shape = heap.create<TextRasterPainter>(
        *consumer_.setup().engine, heap, area, program_, device_glyph_matrix_, glyphs,
        end - begin, consumer_.gpu_context());
  }
  area = mvk::rectangle::intersect(area, shape->bounds());
  if (mvk::rectangle::is_empty(area)) return;
  TransparencyGroup& group = *consumer_.setup().current_group;
  mvk::transient_vector<mvk::int_rectangle> bands(&heap);
  if (glyph_shape && !consumer_.gpu_context() && !group.IsAccelerated())
    text_painting_detail::GlyphBands(*glyph_shape, area, bands);
  if (bands.empty()) bands.push_back(area);
  RasterPainter* source = consumer_.MakePaintRasterPainter(false, true, area, shape);
  // Greeked boxes cover half: as a shape of 127 over the box, which the
  // alpha carries instead.
  RasterPainter* alpha;
  {
    struct KeepAlpha {
      RenderGState& s;
      double fill_alpha;
      ~KeepAlpha() { s.fill_alpha = fill_alpha; }
    } keep{s, s.fill_alpha};
    if (greeked) s.fill_alpha *= (kGreekingCoverage + 0.5) / 255;
    alpha = consumer_.MakeAlphaRasterPainter(false);
  }
  group.CompositeElementParts(bands, consumer_.setup().clip_region, shape, alpha, *source,
                              imaging_model::MakeBlender(heap, s.blend_mode));
  consumer_.AddDirtyRect(area);
}

void TextPainter::StrokeBatch(std::uint64_t begin, std::uint64_t end) {
  mvk::transient_heap& heap = CurrentStateHeap();
  TransientPathStack path(TransientAllocator{&heap});
  AddGlyphOutlines(*program_, consumer_.GetCTM(), device_glyph_matrix_, text_, begin, end, path);
  if (path.empty()) return;
  // Back to user space: line width, joins, caps and dashes apply there as
  // for any path.
  Matrix inverse;
  if (!imaging_model::InvertMatrix(inverse, consumer_.GetCTM())) throw mvk::corrupt_data();
  for (PathPoint& point : path) {
    const Point p = TransformPoint(inverse, {point.x, point.y});
    point.x = p.x;
    point.y = p.y;
  }
  consumer_.StrokeSubpaths(path.begin(), path.end());
}

// Adds the glyphs (none: text that showed nothing, which still empties
// the clip) to the text object's clip.
void AddClipRecord(RenderConsumer& consumer, const TextContext* text) {
  std::shared_ptr<TextClip>& clip = consumer.setup().text_clip;
  if (!clip) clip = std::make_shared<TextClip>();
  TextClip::Record& record = clip->records.emplace_back();
  const GState& s = consumer.state();
  if (!text || text->glyphs.empty() || !s.has_font()) return;
  record.font = s.GetFont()->GetFontProgram();
  if (!record.font) return;
  record.device_glyph_matrix = LinearPart(ConcatMatrices(
      TextContext::TextSpaceMatrix(s, consumer.text_matrix()), consumer.GetCTM()));
  record.glyphs.reserve(text->glyphs.size());
  for (const GlyphGeometryInfo& glyph : text->glyphs)
    record.glyphs.push_back({glyph.glyph, TransformPoint(consumer.GetCTM(), glyph.origin)});
}

bool FontUsable(const GState& state) {
  const std::shared_ptr<const text::PDFFont>& font = state.GetFont();
  return font->usable() && font->glyph_info();
}

// Lays the entry's text out (its glyphs added, the text matrix advanced)
// and writes its end point; with bounds, also its bounds.
template <class Add>
void LayOut(RenderConsumer& consumer, content::TextExtentCache& entry, TextContext& text,
            Add& add, bool bounds) {
  add(text);
  entry.end_x = consumer.text_matrix().e;
  entry.end_y = consumer.text_matrix().f;
  if (!bounds) return;
  Rectangle box;
  text.GetGlyphBounds(consumer, box);
  entry.x = box.x;
  entry.y = box.y;
  entry.width = box.width;
  entry.height = box.height;
}

// Paints nothing but moves the text matrix past the entry, to its end
// point; an entry never laid out is laid out for it. A clipping mode
// still adds (empty) clip.
template <class Add>
void Skip(RenderConsumer& consumer, content::TextExtentCache& entry, Add& add) {
  if (FontUsable(consumer.state())) {
    if (TextEntryBoundsUnset(entry)) {
      mvk::transient_heap& heap = CurrentStateHeap();
      const mvk::transient_heap::mark mark(heap);
      TextContext text(heap, consumer.state(), consumer.GetCTM(), consumer.text_matrix());
      LayOut(consumer, entry, text, add, true);
    } else {
      GStateConsumer::PlayPosition position = consumer.GetPlayPosition();
      position.text_matrix.e = entry.end_x;
      position.text_matrix.f = entry.end_y;
      consumer.SetPlayPosition(position);
    }
  }
  if (GetTextRenderModeFlags(consumer.state().text_render_mode).clip) AddClipRecord(consumer, nullptr);
}

void PaintText(RenderConsumer& consumer, TextContext& text) {
  const GState& s = consumer.state();
  const TextRenderModeFlags mode = GetTextRenderModeFlags(s.text_render_mode);
  TextPainter(consumer, text).Paint();
  // Played Type 3 glyphs add nothing to a clip.
  if (mode.clip && !PlaysGlyphProcedures(*s.GetFont(), LinearPart(ConcatMatrices(
                                                           text.glyphMatrix, consumer.GetCTM())))) {
    AddClipRecord(consumer, &text);
  }
  consumer.FinishPaint();
}

// The font and text state the entry is shown under now.
content::TextLayoutState CurrentTextLayoutState(const GState& s) {
  content::TextLayoutState state;
  if (s.has_font()) {
    const text::PDFFont* font = s.GetFont().get();
    state.font = font;
    if (const auto* with = dynamic_cast<const text::PDFFontWithDictionary*>(font)) {
      const store::IdentityRecord slot =
          store::ObjectImpl::CurrentVersionSlot(with->dictionary().payload());
      state.font_position = slot.position;
      state.font_tag = slot.tag;
    }
  }
  state.font_size = s.font_size();
  state.char_spacing = s.char_spacing;
  state.word_spacing = s.word_spacing;
  state.horizontal_scaling = s.horizontal_scaling;
  state.leading = s.negated_leading;
  state.rise = s.text_rise;
  return state;
}

// A text-showing entry: skipped when its font is unusable, it is hidden or
// its known bounds miss the clip (bounds placed by one content range, so
// only for an entry within that range); otherwise laid out (its end point and,
// the first time, its bounds written) and painted. What the entry learnt
// under another font or text state is forgotten first.
template <class Add>
void ShowAndPaint(RenderConsumer& consumer, content::TextExtentCache& entry, Add&& add) {
  const content::TextLayoutState now = CurrentTextLayoutState(consumer.state());
  if (!(entry.state == now)) {
    entry = content::TextExtentCache{};
    entry.state = now;
  }
  bool unset = false;
  const int kind = ClassifyTextEntry(consumer, unset, entry);
  const bool collect = consumer.collects_content_bounds();
  if (kind == kUnusableFontText || (kind == kInvisibleText && !collect) ||
      consumer.SkipTextPaint()) {
    Skip(consumer, entry, add);
    return;
  }
  mvk::transient_heap& heap = CurrentStateHeap();
  const mvk::transient_heap::mark mark(heap);
  TextContext text(heap, consumer.state(), consumer.GetCTM(), consumer.text_matrix());
  LayOut(consumer, entry, text, add, unset);
  if (!unset && !collect) {
    PaintText(consumer, text);
    return;
  }
  if (collect) consumer.AddContentBounds(text.GetDeviceBounds());
  bool again = false;
  if (ClassifyTextEntry(consumer, again, entry) == kVisibleText) {
    PaintText(consumer, text);
  } else {
    Skip(consumer, entry, add);
  }
}

}  // namespace text_painting_detail

namespace tpn = text_painting_detail;

bool TextEntryBoundsUnset(const content::TextExtentCache& e) {
  // A fresh entry holds {-DBL_MAX, -DBL_MAX, DBL_MAX, DBL_MAX}; bounds
  // that start at or before -DBL_MAX/2 and are at least DBL_MAX/2 across
  // are no text's.
  constexpr double kHalf = DBL_MAX / 2;
  return e.x <= -kHalf && e.y <= -kHalf && e.width >= kHalf && e.height >= kHalf;
}

int ClassifyTextEntry(RenderConsumer& consumer, bool& unset,
                      const content::TextExtentCache& bounds) {
  const GState& s = consumer.state();
  const std::shared_ptr<const text::PDFFont>& font = s.GetFont();
  if (font->IsType3() && font->AlwaysPlaysGlyphProcedures()) return kVisibleText;
  int result = kVisibleText;
  if (!(bounds.width > 0) || !(bounds.height > 0)) {
    result = kInvisibleText;
  } else if (TextEntryBoundsUnset(bounds)) {
    unset = true;
  } else if (!consumer.TextEntryLeavesCurrentContentRange() &&
             !consumer.WantsPath({bounds.x, bounds.y, bounds.width, bounds.height},
                                 GetTextRenderModeFlags(s.text_render_mode).stroke)) {
    result = kInvisibleText;
  }
  if (!tpn::FontUsable(s)) {
    consumer.SendEvent(0, 2, 1);
    return kUnusableFontText;
  }
  return result;
}

TextRenderModeFlags GetTextRenderModeFlags(std::int32_t mode) {
  return {(mode & 1) == 0, ((mode + 1) & 2) != 0, mode > 3};
}

std::uint64_t TextBatchSize(std::int32_t mode, double fill_alpha, double stroke_alpha,
                            bool alpha_is_shape, bool knockout, bool played,
                            std::uint64_t glyph_count) {
  const TextRenderModeFlags flags = GetTextRenderModeFlags(mode);
  const bool alpha_below_one =
      !alpha_is_shape && ((flags.fill && fill_alpha != 1) || (flags.stroke && stroke_alpha != 1));
  if (flags.stroke || (alpha_below_one && !knockout) || played) return 1;
  return glyph_count ? glyph_count : 1;
}

void AddGlyphOutlines(const fonts::Font& font, const Matrix& ctm, const Matrix& m,
                      const TextContext& text, std::uint64_t begin, std::uint64_t end,
                      TransientPathStack& path) {
  const fonts::SubpixelPositions grid = font.GetSubpixelPositions(m);
  const double nx = std::max(grid.horizontal, 1), ny = std::max(grid.vertical, 1);
  // The outline is asked for in glyph units, as the bitmap caches ask.
  const Matrix outline_matrix =
      font.GetFontMatrix() == Matrix{0.001, 0, 0, 0.001, 0, 0}
          ? Matrix{m.a / 1000, m.b / 1000, m.c / 1000, m.d / 1000, 0, 0}
          : ConcatMatrices(font.GetFontMatrix(), m);
  mvk::transient_heap& heap = CurrentStateHeap();
  fonts::GlyphOutline points(TransientAllocator{&heap}, 32, 32);
  auto it = text.glyphs.begin();
  it += static_cast<std::ptrdiff_t>(begin);
  for (std::uint64_t i = begin; i < end && i < text.glyphs.size(); ++i, ++it) {
    const Point device = TransformPoint(ctm, it->origin);
    if (!std::isfinite(device.x) || !std::isfinite(device.y)) continue;
    const double fx = std::floor(device.x), fy = std::floor(device.y);
    const double x = fx + std::floor(nx * (device.x - fx) + 0.5) / nx;
    const double y = fy + std::floor(ny * (device.y - fy) + 0.5) / ny;
    points.Clear();
    const Matrix residual = font.GetGlyphOutline(points, it->glyph, outline_matrix, nullptr, nullptr);
    for (const PathPoint& point : points) {
      const Point p = TransformPoint(tpn::LinearPart(residual), {point.x, point.y});
      path.Push(PathPoint{x + p.x + residual.e, y + p.y + residual.f, point.kind});
    }
  }
}

bool TakeTextClipOperation(RenderConsumer& consumer, imaging_model::RasterPainter*& mask,
                           mvk::int_rectangle& area) {
  const std::shared_ptr<TextClip> clip = std::move(consumer.setup().text_clip);
  consumer.setup().text_clip.reset();
  if (!clip || clip->records.empty()) return false;
  // The mask lives as long as the scope the clip applies to: in the heap
  // of the text object's entry.
  mvk::transient_heap& heap = CurrentStateHeap();
  MorvaneContext& context = *consumer.setup().engine;
  area = consumer.PaintRect();
  if (mvk::rectangle::is_empty(area)) area = {area.x0, area.y0, area.x0, area.y0};
  imaging_model::Raster* coverage = imaging_model::MakeRaster(
      heap, context, heap, area, imaging_model::MakeRasterLayout(0, 2, 0, false, false, false));
  std::fill_n(coverage->data(), coverage->size(), std::uint8_t{0});
  const imaging_model::PlaneDescriptor& plane = *coverage->shape()->descriptor;
  for (const TextClip::Record& record : clip->records) {
    if (!record.font || record.glyphs.empty() || mvk::rectangle::is_empty(area)) continue;
    const mvk::transient_heap::mark mark(heap);
    TextRasterPainter glyphs(context, heap, area, record.font, record.device_glyph_matrix,
                             record.glyphs.data(), record.glyphs.size());
    mvk::int_rectangle run = mvk::rectangle::intersect(area, glyphs.bounds());
    if (mvk::rectangle::is_empty(run)) continue;
    imaging_model::Raster* scratch = imaging_model::MakeRaster(
        heap, context, heap, run, imaging_model::MakeRasterLayout(0, 2, 0, false, false, false));
    std::fill_n(scratch->data(), scratch->size(), std::uint8_t{0});
    mvk::int_rectangle blit = run;
    imaging_model::BlitPainterIntoPlanes(heap, context, blit, scratch->painterViews(), nullptr,
                                         glyphs);
    // Runs of text unite with what the object clipped to so far.
    const imaging_model::PlaneDescriptor& scratch_plane = *scratch->shape()->descriptor;
    for (std::int32_t y = run.y0; y < run.y1; ++y) {
      std::uint8_t* out = coverage->data() + plane.firstOffset + (y - area.y0) * plane.yStep +
                          (run.x0 - area.x0) * plane.xStep;
      const std::uint8_t* in =
          scratch->data() + scratch_plane.firstOffset + (y - run.y0) * scratch_plane.yStep;
      for (std::int32_t x = 0; x < run.x1 - run.x0; ++x)
        out[x * plane.xStep] = imaging_model::UnionOf(out[x * plane.xStep], in[x * scratch_plane.xStep]);
    }
  }
  mask = imaging_model::MakeFastPixelBufferRasterPainter(heap, context, area,
                                                         coverage->painterViews());
  return true;
}

void ShowTextOperation(RenderConsumer& consumer, const std::uint8_t* bytes, std::uint64_t length,
                       content::TextExtentCache& entry) {
  tpn::ShowAndPaint(consumer, entry,
                    [&](TextContext& text) { text.AddGlyphs(consumer, bytes, length); });
}

void ShowTextArrayOperation(RenderConsumer& consumer, const content::ParserOperand* elements,
                            std::uint64_t count, content::TextExtentCache& entry) {
  tpn::ShowAndPaint(consumer, entry, [&](TextContext& text) {
    text.AddTextArray(consumer, elements, count, entry);
  });
}

}  // namespace morvane::pdf::render
