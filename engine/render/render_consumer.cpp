/*
 * Plays a content stream's display list into a transparency group, turning path, image, shading
 * and text entries into raster painters that are composited through the clip in force.
 * RenderConsumerSetup holds the state that nested plays share: the current and outer group, the
 * clip region and the graphics context. Code that enters a group or a clip level swaps those
 * pointers and has to put them back. Larger operations are reached through the RenderOperations
 * table, which RenderConsumerSetup::Create fills before a consumer can be made from its result.
 * When content ranges are given, a forward-moving position decides what is painted, and each
 * range's matrix joins the transform. Corrupt or unimplemented content in a painting step is kept
 * as a failure, so the entries after it still play.
 */
#include "engine/render/render_consumer.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "engine/colour/constant_painters.h"
#include "engine/content/content_dl.h"
#include "engine/content/content_resources.h"
#include "engine/content/inline_image_dl_entry.h"
#include "engine/content/page_display_list.h"
#include "engine/content/render_operations.h"
#include "engine/content/set_from_ext_gstate_dl_entry.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/stack_guard.h"
#include "engine/raster/blender.h"
#include "engine/raster/operation_raster_painter.h"
#include "engine/raster/raster.h"
#include "engine/render/clip_tests.h"
#include "engine/render/image/image_painting.h"
#include "engine/render/nested_playback.h"
#include "engine/render/shading_paint.h"
#include "engine/render/soft_mask_builder.h"
#include "engine/render/stroke_path.h"
#include "engine/render/tiling_pattern.h"
#include "engine/render/text_painting.h"

namespace morvane::pdf::render {

using imaging_model::RasterPainter;
using imaging_model::TransparencyGroup;

namespace {

content::RenderOperations& Operations() { return content::GetRenderOperations(); }

// The bounds of a path's points, close-path entries skipped; empty for
// none.
Rectangle PathPointBounds(PathIterator begin, PathIterator end) {
  // A separate flag marks the first point, because zero is a valid coordinate: starting the
  // minimum at 0 would stretch the box of a path from (5, 5) to (9, 9) back to the origin.
  bool any = false;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  for (PathIterator it = begin; !(it == end); ++it) {
    const PathPoint& p = *it;
    if (p.kind == PathPoint::kClose) continue;
    if (!any) {
      x0 = x1 = p.x;
      y0 = y1 = p.y;
      any = true;
    } else {
      x0 = std::min(x0, p.x);
      x1 = std::max(x1, p.x);
      y0 = std::min(y0, p.y);
      y1 = std::max(y1, p.y);
    }
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

// The last two fields repeat the rectangle's left and right edges, so a rectangle from x 0 to x 4
// gives a span of 0 to 4.
imaging_model::PaintArea AreaOf(const mvk::int_rectangle& r) { return {r, r.x0, r.x1}; }

// The device pixels that filling and stroking a path can touch: its points'
// bounds widened for the stroke, mapped to the device, with two pixels of
// slack for anti-aliasing and hairlines. Unbounded when a coordinate is not
// finite, so that nothing is lost.
mvk::int_rectangle PathDeviceBounds(const GState& state, const Matrix& device, PathIterator begin,
                                    PathIterator end) {
  // The box is widened before it is mapped, because line width is a user space length and has to
  // be scaled by the same matrix as the points.
  const Rectangle box =
      TransformRectBounds(WidenForStroke(state, PathPointBounds(begin, end)), device);
  // This test has to come before the conversion to integers, which has no meaningful result for
  // infinity or NaN.
  if (!std::isfinite(box.x) || !std::isfinite(box.y) || !std::isfinite(box.width) ||
      !std::isfinite(box.height))
    return {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  const mvk::int_rectangle r = mvk::rectangle::enclosing_CGRect(box);
  // The sum is made in 64 bits and clamped, so an edge already at INT32_MAX stays there when 2 is
  // added instead of wrapping to a negative value.
  auto widen = [](std::int32_t v, std::int32_t by) {
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(std::int64_t{v} + by, INT32_MIN, INT32_MAX));
  };
  return {widen(r.x0, -2), widen(r.y0, -2), widen(r.x1, 2), widen(r.y1, 2)};
}

}  // namespace

// ---- Set-up.

RenderConsumerSetup::RenderConsumerSetup(MorvaneContext& engine, TransparencyGroup& destination,
                                         imaging_model::ScanlineRegion* clip, const Matrix& base,
                                         document::DocumentCaches* document,
                                         std::int32_t drawing_mode)
    : engine(&engine),
      current_group(&destination),
      outer_group(&destination),
      clip_region(clip),
      document(document),
      drawing_mode(drawing_mode),
      context(document ? pdfcolor::GetColorSpaceCache(*document) : nullptr, base,
              destination.bounds().bounds) {}

// Installs the operations first, so that a consumer playing with this setup finds its table
// filled. The setup is created in the given heap, and keeps pointers to the engine, destination,
// clip and document, which must outlive it.
RenderConsumerSetup* RenderConsumerSetup::Create(mvk::transient_heap& heap, MorvaneContext& engine,
                                                 TransparencyGroup& destination,
                                                 imaging_model::ScanlineRegion* clip,
                                                 const Matrix& base,
                                                 document::DocumentCaches* document,
                                                 std::int32_t drawing_mode) {
  InstallRenderOperations();
  return heap.create<RenderConsumerSetup>(engine, destination, clip, base, document,
                                          drawing_mode);
}

// Runs its body once per process, however many setups are made and from whichever threads. Each
// slot is filled only while it is null, so an operation installed before the first call is kept.
void InstallRenderOperations() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Owners of painting operations install theirs here.
    content::RenderOperations& operations = content::GetRenderOperations();
    if (!operations.stroke_path) operations.stroke_path = &PaintStrokedPath;
    if (!operations.clip_and_play) operations.clip_and_play = &ApplyClipPath;
    if (!operations.render_content_record)
      operations.render_content_record = &RenderContentRecord;
    if (!operations.make_shading_painter) operations.make_shading_painter = &MakeShadingPainter;
    if (!operations.make_tiling_pattern_painter)
      operations.make_tiling_pattern_painter = &MakeTilingPatternRasterPainter;
    if (!operations.show_text) operations.show_text = &ShowTextOperation;
    if (!operations.show_text_array) operations.show_text_array = &ShowTextArrayOperation;
    if (!operations.take_text_clip) operations.take_text_clip = &TakeTextClipOperation;
    if (!operations.paint_image_xobject) operations.paint_image_xobject = &PaintImageXObject;
    if (!operations.paint_inline_image) operations.paint_inline_image = &PaintInlineImage;
    if (!operations.make_image_mask_painter)
      operations.make_image_mask_painter = &MakeInlineImageMaskPainter;
  });
}

// ---- Consumer.

RenderConsumer::RenderConsumer(RenderConsumerSetup& setup, gpu::gpuRenderContext* gpu,
                               const content::ContentRecord* record,
                               DisplayEventListenerBase* listener,
                               const std::optional<Rectangle>& content_bounds_area,
                               PaintSourceOverride* colour_override,
                               const RenderContentRanges* content_ranges)
    : GStateConsumer(setup.document, setup.context, record),
      setup_(setup),
      gpu_(gpu),
      listener_(listener),
      path_heap_(4096, 1024),
      path_cache_(path_heap_),
      colour_override_(colour_override),
      content_bounds_area_(content_bounds_area) {
  // Without ranges has_ranges_ stays unset and the whole content counts as inside. With them, the
  // position starts from the caller's start point, but its entry index begins at 0 and is then set
  // by BeginEntry.
  if (content_ranges) {
    has_ranges_ = true;
    darken_text_ = content_ranges->darken_text;
    ranges_ = content_ranges->ranges;
    nested_ranges_ = content_ranges->nested;
    current_point_ = content_ranges->start;
    current_point_.entry = 0;
  }
}

RenderConsumer::~RenderConsumer() = default;

// Makes a consumer with no GPU context. The arguments after the listener take their defaults.
RenderConsumer* MakeRenderConsumer(mvk::transient_heap& heap, RenderConsumerSetup& setup,
                                   const content::ContentRecord* record,
                                   DisplayEventListenerBase* listener) {
  return heap.create<RenderConsumer>(setup, nullptr, record, listener);
}

// Runs one painting step and keeps a corrupt_data or unimplemented exception as a failure instead
// of letting it end the play. Other exceptions pass through to the caller. Heap marks and state
// guards made inside the step are unwound before the failure is kept.
template <class F>
void RenderConsumer::Recover(F&& paint) {
  try {
    paint();
  } catch (const mvk::corrupt_data&) {
    KeepFailure(std::current_exception());
  } catch (const mvk::unimplemented&) {
    KeepFailure(std::current_exception());
  }
}

// True when the current entry must leave no marks, either because it lies outside the ranges or
// because its marked content is hidden.
bool RenderConsumer::SkipPaint() { return IsOutsideContentRanges() || !IsMarkedContentVisible(); }

// ---- Content ranges.

void RenderConsumer::BeginEntry() {
  GStateConsumer::BeginEntry();
  // While a glyph procedure plays, the position stays at the text entry that shows the glyph: the
  // procedure's own entry indices do not belong to the content the ranges were measured in.
  if (!has_ranges_ || glyph_procedures_ > 0) return;
  current_point_.entry = GetEntryIndex();
  // The finer parts of the position are cleared, so a new entry does not inherit the string and
  // glyph reached inside the last text entry.
  current_point_.string = 0;
  current_point_.glyph = 0;
  current_point_.character = 0;
  current_point_.after = 0;
  current_point_.count = 0;
  const content::ContentPointLessThan_DocumentOrder before;
  // Ranges are passed in document order and never returned to, so the list has to be sorted that
  // way. The comparison is strict: a range that ends exactly at the current point is still the
  // current one.
  while (first_range_ < ranges_.size() && before(ranges_[first_range_].range.end, current_point_))
    ++first_range_;
  FollowRangeClips();
}

// Records a clip level that has begun, remembering which level was chosen before it, and makes it
// the chosen one. It does not touch the clip region itself. The pointer is held until
// PopRangeClip, so the RangeClip must live that long.
void RenderConsumer::PushRangeClip(RangeClip& clip) {
  if (!has_ranges_) return;
  clip.chosenBefore = chosen_range_clip_;
  range_clips_.push_back(&clip);
  chosen_range_clip_ = static_cast<std::int64_t>(range_clips_.size()) - 1;
}

// Forgets a level that has ended. A level that was never pushed, as when there are no ranges, is
// ignored.
void RenderConsumer::PopRangeClip(RangeClip& clip) {
  const auto at = std::find(range_clips_.begin(), range_clips_.end(), &clip);
  if (at == range_clips_.end()) return;
  if (at + 1 != range_clips_.end()) {
    // Levels end innermost first; should one not, none is left behind.
    range_clips_.erase(at);
    // The index is capped at the new last element. With three levels and index 2 chosen, erasing a
    // lower one leaves two levels, and the index becomes 1.
    chosen_range_clip_ =
        std::min(chosen_range_clip_, static_cast<std::int64_t>(range_clips_.size()) - 1);
    return;
  }
  range_clips_.pop_back();
  // The level has put back what was in force when it began.
  chosen_range_clip_ = clip.chosenBefore;
  // The play may have moved on to another range while the level was open, so the restored choice
  // is checked against the range that is current now.
  FollowRangeClips();
}

// Puts in force the clip that belongs to the current range. A clip made under one range's matrix
// does not fit content that another range moves elsewhere, so the choice is made again whenever
// the range may have changed.
void RenderConsumer::FollowRangeClips() {
  if (range_clips_.empty()) return;
  const Matrix m = CurrentRangeMatrix();
  std::int64_t chosen = -1;
  // The search goes from the innermost level outwards and stops at the first that is fixed or was
  // made under the same matrix. With levels made under A and then B, a return to a range with
  // matrix A chooses index 0, although level 1 is still open.
  for (std::size_t i = range_clips_.size(); i > 0; --i) {
    const RangeClip& c = *range_clips_[i - 1];
    if (c.fixed || c.matrix == m) {
      chosen = static_cast<std::int64_t>(i - 1);
      break;
    }
  }
  // An unchanged choice returns early, so a clip already in force is not set again.
  if (chosen == chosen_range_clip_) return;
  chosen_range_clip_ = chosen;
  // When no level fits, the first one supplies what was in force outside it, which is the state
  // before any of the recorded levels began.
  const RangeClip& c = *range_clips_[chosen < 0 ? 0 : static_cast<std::size_t>(chosen)];
  setup_.clip_region = chosen < 0 ? c.outerRegion : c.region;
  render_state().SetDeviceClip(chosen < 0 ? c.outerDeviceClip : c.deviceClip);
}

// Tests the current position against the first range not yet passed. Once all ranges are passed,
// or when the list was empty from the start, everything is outside.
bool RenderConsumer::IsOutsideContentRanges() const {
  if (!has_ranges_) return false;
  if (first_range_ >= ranges_.size()) return true;
  return !content::ContentPointInRange(current_point_, ranges_[first_range_].range);
}

// True when a whole text entry comes before the current range. IsOutsideContentRanges cannot
// answer this: it looks at the entry's first position, and a range may begin at a glyph in the
// middle of the entry.
bool RenderConsumer::IsTextEntryOutsideContentRanges() const {
  if (!has_ranges_) return false;
  if (first_range_ >= ranges_.size()) return true;
  // The entry's last position: after every glyph of every string.
  content::ContentPoint last = current_point_;
  // The largest string and glyph numbers sort after any real ones, so the end of the entry is
  // known without counting its glyphs.
  last.string = last.glyph = UINT64_MAX;
  last.after = 1;
  return content::ContentPointLessThan_DocumentOrder()(last, ranges_[first_range_].range.start);
}

// True when the current range ends before the entry's last position, so that the entry's later
// glyphs may fall in another range or in none. With no ranges, or none left, there is nothing to
// leave and the result is false.
bool RenderConsumer::TextEntryLeavesCurrentContentRange() const {
  if (!has_ranges_ || first_range_ >= ranges_.size()) return false;
  content::ContentPoint last = current_point_;
  last.string = last.glyph = UINT64_MAX;
  last.after = 1;
  return content::ContentPointLessThan_DocumentOrder()(ranges_[first_range_].range.end, last);
}

// Finds the index of the range that holds a glyph, or -1 for none, without moving the current
// position; EnterContentRangeAtGlyph makes that move. The glyph is treated as the stretch between
// a point before it and a point after it.
std::int64_t RenderConsumer::ContentRangeOfGlyph(std::uint64_t string, std::uint64_t glyph) const {
  if (!has_ranges_) return -1;
  content::ContentPoint before = current_point_;
  before.string = string;
  before.glyph = glyph;
  before.character = before.after = before.count = 0;
  content::ContentPoint after = before;
  after.after = 1;
  const content::ContentPointLessThan_DocumentOrder less;
  // The search starts at the current range, because earlier ones have already been passed.
  std::size_t i = first_range_;
  while (i < ranges_.size() && less(ranges_[i].range.end, before)) ++i;
  // A range that starts later than the far side of the glyph does not hold it, so the glyph lies
  // in the gap before that range.
  if (i >= ranges_.size() || less(after, ranges_[i].range.start)) return -1;
  return static_cast<std::int64_t>(i);
}

// Moves the position to a glyph inside the current text entry and takes up the range found for it.
// The clip is then chosen again, since the new range may carry another matrix.
void RenderConsumer::EnterContentRangeAtGlyph(std::int64_t range, std::uint64_t string,
                                              std::uint64_t glyph) {
  if (!has_ranges_) return;
  current_point_.string = string;
  current_point_.glyph = glyph;
  // The range index only moves forward. A range of -1 leaves it where it is, and the position
  // alone then says that the glyph is outside.
  if (range >= 0 && static_cast<std::size_t>(range) > first_range_)
    first_range_ = static_cast<std::size_t>(range);
  FollowRangeClips();
}

// Follows the child links from the current range to the innermost nested one and returns that
// range's matrix, or a default Matrix when no ranges are left.
Matrix RenderConsumer::CurrentRangeMatrix() const {
  if (first_range_ >= ranges_.size()) return {};
  const RenderContentRange* innermost = &ranges_[first_range_];
  // Links outside the list end the walk; a cycle ends once every nested
  // range could have been visited.
  for (std::size_t steps = 0; steps < nested_ranges_.size(); ++steps) {
    // A negative child ends the chain. For links 0 to 2 to -1, the walk reads nested ranges 0 and
    // 2 and returns the matrix of 2.
    const std::int64_t child = innermost->child;
    if (child < 0 || static_cast<std::uint64_t>(child) >= nested_ranges_.size()) break;
    innermost = &nested_ranges_[static_cast<std::size_t>(child)];
  }
  return innermost->matrix;
}

Matrix RenderConsumer::PatternSpaceMatrix() const {
  // Page content moved by a range (a figure placed in a reflowed column)
  // takes its patterns along; a form's default space was taken at its Do,
  // through the range in force there.
  if (!has_ranges_ || PlayingForm()) return default_space_matrix();
  // The range's move is applied first and the default space mapping after it, the same order as in
  // GetCTM.
  return ConcatMatrices(CurrentRangeMatrix(), default_space_matrix());
}

// With ranges, the range's matrix goes between the CTM and the base matrix: content is moved in
// page space before it is mapped to the device. The state's stored device matrix leaves that move
// out, so it serves only when there are no ranges.
Matrix RenderConsumer::GetCTM() const {
  if (!has_ranges_) return state().device_matrix();
  return ConcatMatrices(ConcatMatrices(state().ctm(), CurrentRangeMatrix()), state().base_matrix());
}

// The stored inverse belongs to the state's device matrix. With ranges GetCTM returns a different
// matrix, so null is returned rather than an inverse that does not match; null also stands for a
// matrix that cannot be inverted.
const Matrix* RenderConsumer::PaintInverseMatrix() const {
  if (has_ranges_ || !state().device_matrix_invertible()) return nullptr;
  return &state().inverse_device_matrix();
}

// The current group's bounds cut to the clip region's bounds. A null clip region means no clip.
mvk::int_rectangle RenderConsumer::ClippedGroupRect() const {
  mvk::int_rectangle r = setup_.current_group->bounds().bounds;
  if (setup_.clip_region) r = mvk::rectangle::intersect(r, setup_.clip_region->bounds());
  return r;
}

// The largest area a paint can change now. It can be empty, which callers have to check before
// they make groups or painters of that size.
mvk::int_rectangle RenderConsumer::PaintRect() const {
  mvk::int_rectangle r = ClippedGroupRect();
  // A soft mask has values over the group it was made in only.
  if (const SoftMaskRef& mask = render_state().soft_mask())
    r = mvk::rectangle::intersect(r, mask->area());
  return r;
}

// Adds an area to what FinishPaint will report. It is cut to the clip's bounds first, and an empty
// result is dropped, so a fully clipped paint reports nothing.
void RenderConsumer::AddDirtyRect(const mvk::int_rectangle& area) {
  mvk::int_rectangle r = area;
  if (setup_.clip_region) r = mvk::rectangle::intersect(r, setup_.clip_region->bounds());
  if (!mvk::rectangle::is_empty(r)) dirty_ = mvk::rectangle::unite(dirty_, r);
}

// Grows the bounds of the painted content, in the same space as the content bounds area, counting
// only the part inside that area. Without an area nothing is collected.
void RenderConsumer::AddContentBounds(const Rectangle& rect) {
  // A rectangle of overflowed or NaN coordinates would poison the union.
  const bool finite = std::isfinite(rect.x) && std::isfinite(rect.y) &&
                      std::isfinite(rect.width) && std::isfinite(rect.height);
  if (!content_bounds_area_ || !finite || IsEmptyRect(rect)) return;
  const Rectangle inside = IntersectRect(rect, *content_bounds_area_);
  if (!IsEmptyRect(inside)) content_bounds_ = UnionRect(content_bounds_, inside);
}

// Reports the changed area, then clears it so that the next paint reports only its own, and
// charges the work to the time budget.
void RenderConsumer::FinishPaint() {
  ReportProgress(dirty_);
  dirty_ = {};
  ConsumeTimeSlice(budget(), 10000);
}

// ---- Graphics state.

void RenderConsumer::SetFromExtGState(const content::SetFromExtGStateDLEntry& entry) {
  using E = content::SetFromExtGStateDLEntry;
  // Each parameter is written only when the entry has it, so those a dictionary leaves out keep
  // their current values.
  RenderGState& s = render_state();
  if (entry.has(E::kLineWidth)) s.line_width = entry.line_width;
  if (entry.has(E::kLineCap)) s.line_cap = entry.line_cap;
  if (entry.has(E::kLineJoin)) s.line_join = entry.line_join;
  if (entry.has(E::kMiterLimit)) s.miter_limit = entry.miter_limit;
  if (entry.has(E::kDash)) s.SetDash(entry.dash_lengths, entry.dash_count, entry.dash_phase);
  if (entry.has(E::kAlphaIsShape)) s.alpha_is_shape = entry.alpha_is_shape;
  if (entry.has(E::kFillAlpha)) s.fill_alpha = entry.fill_alpha;
  if (entry.has(E::kStrokeAlpha)) s.stroke_alpha = entry.stroke_alpha;
  // A negative blend mode leaves the current one in force.
  if (entry.has(E::kBlendMode) && entry.blend_mode >= 0) s.blend_mode = entry.blend_mode;
  if (entry.has(E::kRenderingIntent)) s.rendering_intent = entry.rendering_intent;
  GStateConsumer::SetFromExtGState(entry);  // the font
  if (entry.has(E::kTextKnockout)) s.text_knockout = entry.text_knockout;
  if (entry.has(E::kStrokeOverprint)) s.stroke_overprint = entry.stroke_overprint;
  if (entry.has(E::kFillOverprint)) s.fill_overprint = entry.fill_overprint;
  // A soft mask that cannot be made loses only itself: the state keeps the
  // mask it had.
  if (entry.has(E::kSoftMask)) Recover([&] {
      const store::Dictionary gs = content::GetResourceAsDictionary(
          CurrentResources(), "ExtGState", entry.name());
      // An empty optional means there is nothing to change. Otherwise the mask is replaced, and a
      // null reference counts as no mask wherever the state is read here.
      if (std::optional<SoftMaskRef> mask = MakeSoftMaskFromExtGState(*this, gs.Get("SMask")))
        s.SetSoftMask(std::move(*mask));
    });
}

// ---- Paths.

bool RenderConsumer::WantsPath(const Rectangle& box, bool stroke) {
  // With ranges, the test goes through the current range's matrix instead of the state's user clip
  // bounds, as the range may move the path to another place. Once the ranges are used up no path
  // is wanted.
  if (has_ranges_) {
    if (first_range_ >= ranges_.size()) return false;
    return PathBoundsIntersectClip(state(), CurrentRangeMatrix(), box, stroke);
  }
  return PathBoundsIntersectClip(state(), state().user_clip_bounds(), box, stroke);
}

// Handles a path in a fixed order: content bounds, painting, progress, then clipping. The clip
// comes last because a path that is both painted and used as a clip is painted under the old clip.
void RenderConsumer::DoPath(content::PlaybackCursor& cursor, bool wanted, PathIterator begin,
                            PathIterator end, bool stroke, int fill_rule, int clip_rule) {
  if (SkipPaint() || begin == end) return;
  if (content_bounds_area_) {
    Rectangle b = PathPointBounds(begin, end);
    if (stroke) b = WidenForStroke(state(), b);
    // The box is mapped by the CTM only, not to the device, since content bounds are kept in page
    // space.
    b = TransformRectBounds(b, state().ctm());
    const Rectangle& area = *content_bounds_area_;
    // A path that covers the whole area, such as a background fill, says nothing about where the
    // content lies. For an area of 100 by 100 at the origin, a fill from (0, 0) to (100, 100) is
    // left out, while one ending at x 99 is counted.
    const bool covers_area = b.x <= area.x && b.y <= area.y &&
                             b.x + b.width >= area.x + area.width &&
                             b.y + b.height >= area.y + area.height;
    if (!IsEmptyRect(area) && !covers_area) AddContentBounds(b);
  }
  if (wanted) PaintPath(begin, end, stroke, fill_rule);
  // A path that only clips has painted nothing and reports no progress.
  if (stroke || fill_rule != content::dl::kNoRule) FinishPaint();
  if (clip_rule != content::dl::kNoRule) {
    // The stack check stands outside Recover, so that running out of stack is not handled there as
    // a failure of this one path.
    mvk::check_stack_depth();
    Recover([&] {
      auto* clip = Operations().clip_and_play;
      if (!clip) throw mvk::unimplemented();
      clip(*this, cursor, wanted, begin, end, clip_rule);
    });
  }
}

// Paints a path directly when filling and stroking cannot mix, and otherwise through a temporary
// group. The rules differ because a translucent stroke drawn straight over its fill would let the
// fill show through the inner half of the line.
void RenderConsumer::PaintPath(PathIterator begin, PathIterator end, bool stroke, int fill_rule) {
  const bool fill = fill_rule != content::dl::kNoRule;
  const bool even_odd = fill_rule == content::dl::kEvenOdd;
  TransparencyGroup& parent = *setup_.current_group;
  RenderGState& s = render_state();
  // Direct painting is enough for a fill or a stroke alone, for a knockout parent, where the
  // stroke already replaces the fill, and for an opaque stroke in normal mode, which hides the
  // fill beneath it.
  if (!(fill && stroke) || parent.knockout() ||
      (s.blend_mode == imaging_model::kNormalBlend && s.stroke_alpha == 1)) {
    if (fill) FillPath(begin, end, even_odd);
    if (stroke) StrokeSubpaths(begin, end);
    return;
  }
  // Fill and stroke meet once: where the stroke covers the fill it replaces
  // it rather than adding to it.
  mvk::transient_heap& heap = CurrentStateHeap();
  // Everything made for the temporary group is released when this mark goes out of scope, so
  // nothing allocated after it may be kept.
  const mvk::transient_heap::mark mark(heap);
  // The group covers only what the path can touch: a page-sized group for
  // every translucent shape costs more than the shapes themselves.
  const mvk::int_rectangle area = mvk::rectangle::intersect(
      PaintRect(), PathDeviceBounds(state(), GetCTM(), begin, end));
  if (mvk::rectangle::is_empty(area)) return;
  // Take both alphas at 0.5. Drawn one after the other, the overlap would reach a coverage of
  // 0.75. Drawn opaque in the group and composited once at 0.5, it has the stroke's colour at 0.5,
  // like the rest of the line.
  if (s.blend_mode == imaging_model::kNormalBlend && s.stroke_alpha == s.fill_alpha) {
    // One layer at the common alpha: both drawn opaque in an isolated
    // group, which is composited with the alpha, soft mask and blend mode.
    TransparencyGroup* group = MakeNestedGroup(area, parent, true, false, parent.colorSpace());
    PlayInGroup(*group, setup_.clip_region, [&] {
      PlayWithCopy(s.content_record, [&] {
        // The parameters are reset in a copy of the state, so alpha and soft mask are not applied
        // inside the group and again on compositing. The copy is gone when CompositePainter runs,
        // which therefore reads the original values.
        state().ResetTransparencyParameters();
        FillPath(begin, end, even_odd);
        StrokeSubpaths(begin, end);
      });
    });
    CompositePainter(area, nullptr, parent, *group, false);
  } else {
    // With different alphas or a blend mode, each part needs its own parameters and has to see the
    // backdrop, so the group is not isolated. Being a knockout group, it lets the stroke replace
    // the fill. Alpha and blending have been applied by then, so the result is composited as
    // opaque.
    TransparencyGroup* group = MakeNestedGroup(area, parent, false, true, parent.colorSpace());
    PlayInGroup(*group, setup_.clip_region, [&] {
      FillPath(begin, end, even_odd);
      StrokeSubpaths(begin, end);
    });
    CompositePainter(area, nullptr, parent, *group, true);
  }
}

// Composites one element from three painters: the path's coverage as shape, the fill paint as
// source, and the alpha with any soft mask.
void RenderConsumer::FillPath(PathIterator begin, PathIterator end, bool even_odd) {
  if (SkipPaint()) return;
  Recover([&] {
    const RenderGState& s = render_state();
    if (s.blend_mode != imaging_model::kNormalBlend) SendEvent(1, 4, 1);
    mvk::transient_heap& heap = CurrentStateHeap();
    const mvk::transient_heap::mark mark(heap);
    // The area starts as all that can be painted and is then cut to the shape's bounds, so that
    // the paint source is made only for pixels the path can reach.
    mvk::int_rectangle area = PaintRect();
    imaging_model::FillPathPainter* shape = MakeFillPathRasterPainter(
        heap, *setup_.engine, gpu_, area, begin, end, GetCTM(), PaintInverseMatrix(), even_odd);
    area = mvk::rectangle::intersect(area, shape->bounds());
    if (mvk::rectangle::is_empty(area)) return;
    RasterPainter* source = MakePaintRasterPainter(false, false, area, shape);
    RasterPainter* alpha = MakeAlphaRasterPainter(false);
    setup_.current_group->CompositeElement(AreaOf(area), setup_.clip_region, shape, alpha,
                                           *source, imaging_model::MakeBlender(heap, s.blend_mode));
    AddDirtyRect(area);
  });
}

void RenderConsumer::StrokeSubpaths(PathIterator begin, PathIterator end) {
  if (SkipPaint()) return;
  Recover([&] {
    auto* stroke = Operations().stroke_path;
    if (!stroke) throw mvk::unimplemented();
    const RenderGState& s = render_state();
    // Subpaths may be stroked apart only when painting a pixel twice gives the same result as
    // once. At alpha 0.5, two crossing subpaths stroked separately would reach 0.75 where they
    // cross, so they have to form a single outline.
    const bool apart = s.GetColorSpace(true).kind != pdfcolor::kPatternSpace &&
                       s.stroke_alpha == 1 && s.blend_mode == imaging_model::kNormalBlend;
    if (!apart) {
      stroke(*this, begin, end, false);
      return;
    }
    // Subpaths that cannot interact are stroked one by one: the outline
    // of each stays small.
    mvk::transient_heap& heap = CurrentStateHeap();
    PathIterator start = begin;
    // A piece ends where the next move begins or the path ends. For move, line, curve, move, line,
    // the first piece has five records, because the curve counts as three, and the second has two.
    for (PathIterator it = begin; !(it == end);) {
      // A curve is three records; only the first one's kind is read.
      const int records = (*it).kind == PathPoint::kCurve ? 3 : 1;
      // The end is tested at every step, so a curve with missing records at the end of the path
      // cannot carry the iterator past it.
      for (int i = 0; i < records && !(it == end); ++i) ++it;
      if (it == end || (*it).kind == PathPoint::kMove) {
        // The mark is set for each subpath, so the memory of one outline is released before the
        // next is made.
        const mvk::transient_heap::mark mark(heap);
        stroke(*this, start, it, false);
        start = it;
      }
    }
  });
}

// ---- Paint sources and alphas.

RasterPainter* RenderConsumer::MakePaintRasterPainter(bool stroke, bool darken,
                                                      const mvk::int_rectangle& area,
                                                      RasterPainter* shape) {
  // Chooses the source of colour for a fill or stroke. The order matters: a group without colour
  // comes first, then an override, then a space that paints nothing, then patterns, and a solid
  // colour last.
  mvk::transient_heap& heap = CurrentStateHeap();
  TransparencyGroup& group = *setup_.current_group;
  // A group without colour planes records only where something was painted, so no colour is looked
  // up or converted.
  if (!group.layout().colourPresent) return MakeOpaqueRasterPainter(heap, *setup_.engine, area);
  if (colour_override_) return colour_override_->MakePainter(area, *group.colorSpace());
  const RenderGState& s = render_state();
  const GStateColorSpace& slot = s.GetColorSpace(stroke);
  const bool pattern = slot.kind == pdfcolor::kPatternSpace;
  // Pattern spaces are left out of this test, because a coloured pattern brings its own colours.
  // MakePatternPaint makes the same test for uncoloured tiling patterns.
  if (!pattern && slot.paints_nothing) return MakeClearRasterPainter(heap, *setup_.engine, area);
  const ColorValue colour = s.GetColor(stroke);
  if (pattern && colour.pattern) {
    if (RasterPainter* painter = MakePatternPaint(stroke, slot, colour, area, shape))
      return painter;
    // A shading pattern that gives no painter paints black.
    const pdfcolor::ColorSpaceInfo gray =
        MakeDeviceGrayColorSpaceInfo(*setup_.engine, s.color_space_cache());
    const double black = 0;
    return MakeSolidPaint(gray, &black, darken, area);
  }
  pdfcolor::ColorSpaceInfo info;
  info.space = slot.space;
  info.component_count = slot.component_count;
  info.icc_based = slot.icc_based;
  // A pattern space with no pattern selected also arrives here, and without an underlying space it
  // counts as corrupt data.
  if (!info.space) throw mvk::corrupt_data();
  return MakeSolidPaint(info, colour.components, darken, area);
}

// Resolves the selected pattern by name and dispatches on its type. A null painter from the
// operation is handed back, and MakePaintRasterPainter then paints black. A missing operation
// throws unimplemented, and malformed patterns throw corrupt_data.
RasterPainter* RenderConsumer::MakePatternPaint(bool stroke, const GStateColorSpace& slot,
                                                const ColorValue& colour,
                                                const mvk::int_rectangle& area,
                                                RasterPainter* shape) {
  mvk::transient_heap& heap = CurrentStateHeap();
  const std::optional<store::Dictionary> pattern =
      content::FindResourceAsDictionary(CurrentResources(), "Pattern", colour.pattern);
  if (!pattern) {
    // Not a resource: the pattern's underlying colour, when it has one.
    if (!slot.pattern_has_base || !slot.space) throw mvk::corrupt_data();
    pdfcolor::ColorSpaceInfo info;
    info.space = slot.space;
    info.component_count = slot.component_count;
    return MakeSolidPaint(info, colour.components, false, area);
  }
  const std::int32_t type = pattern->GetRequiredInteger("PatternType");
  if (type == 2) {
    // A shading pattern is placed in pattern space, not by the current CTM, so a transform set
    // just before the fill moves the path but not the pattern. The pattern's own matrix is applied
    // before that space.
    Matrix matrix = PatternSpaceMatrix();
    if (const std::optional<store::Array> m = pattern->GetOptionalArray("Matrix"))
      matrix = ConcatMatrices(store::MatrixFromArray(*m), matrix);
    const std::optional<store::Dictionary> shading = pattern->GetOptionalDictionary("Shading");
    if (!shading) throw mvk::corrupt_data();
    auto* make = Operations().make_shading_painter;
    if (!make) throw mvk::unimplemented();
    RasterPainter* painter = make(*this, false, area, matrix, *shading);
    if (!painter) SendEvent(0, 3, 3);
    return painter;
  }
  if (type == 1) {
    // An uncoloured tiling pattern draws in the colour given beside its name. With no components
    // there is nothing to draw with, and if the underlying space paints nothing, neither does the
    // pattern.
    if (pattern->GetRequiredInteger("PaintType") == 2) {
      if (colour.count == 0) throw mvk::corrupt_data();
      if (slot.paints_nothing) return MakeClearRasterPainter(heap, *setup_.engine, area);
    }
    auto* make = Operations().make_tiling_pattern_painter;
    if (!make) throw mvk::unimplemented();
    return make(*this, stroke, *pattern, area, PatternSpaceMatrix(), shape);
  }
  // Pattern types other than 1 and 2 are treated as corrupt data.
  throw mvk::corrupt_data();
}

// Converts one colour to the current group's space with the state's rendering intent and returns a
// painter for that constant. The component array has to hold as many values as the source space
// takes.
RasterPainter* RenderConsumer::MakeSolidPaint(const pdfcolor::ColorSpaceInfo& space,
                                              const double* components, bool darken,
                                              const mvk::int_rectangle& area) {
  mvk::transient_heap& heap = CurrentStateHeap();
  const color::ColorSpace& target = *setup_.current_group->colorSpace();
  if (space.icc_based) SendEvent(0, 3, 0);
  if (setup_.current_group->icc_based_space()) SendEvent(0, 3, 0);
  const std::uint64_t n = target.ComponentCount();
  // At least one element is allocated, so the converter gets a real buffer even for a target with
  // no components.
  double* out = heap.allocate_array<double>(std::max<std::uint64_t>(n, 1));
  color::DoubleColorConverter* converter = space.space->MakeDoubleConverter(
      target, render_state().rendering_intent, color::kConstantColor, false);
  converter->Convert(out, sizeof(double), components, sizeof(double));
  if (darken && has_ranges_ && darken_text_) {
    // Darkening depends on the direction of the space. In CMYK more ink is darker, so 0.5 becomes
    // 0.7 and 0.9 stops at 1. In other spaces lower is darker, so 0.8 becomes 0.4.
    for (std::uint64_t i = 0; i < n; ++i)
      out[i] = target.IsCMYK() ? std::min(out[i] + 0.2, 1.0) : out[i] * 0.5;
  }
  return MakeSolidColorRasterPainter(heap, *setup_.engine, area, out, out + n);
}

// Builds the alpha over the whole group rather than the area being painted. A soft mask, when set,
// wraps the constant alpha; the mask has values only over its own area, so callers limit their
// paint with PaintRect or mask->area().
RasterPainter* RenderConsumer::MakeAlphaRasterPainter(bool stroke) {
  mvk::transient_heap& heap = CurrentStateHeap();
  const RenderGState& s = render_state();
  const mvk::int_rectangle area = setup_.current_group->bounds().bounds;
  RasterPainter* alpha = MakeConstantAlphaRasterPainter(heap, *setup_.engine, area,
                                                        stroke ? s.stroke_alpha : s.fill_alpha);
  if (!s.soft_mask()) return alpha;
  return MakeSoftMaskAlphaPainter(heap, *setup_.engine, *s.soft_mask(), area, s.alpha_is_shape,
                                  gpu_, *alpha);
}

// ---- Groups.

TransparencyGroup* RenderConsumer::MakeNestedGroup(const mvk::int_rectangle& area,
                                                   TransparencyGroup& parent, bool isolated,
                                                   bool knockout,
                                                   const color::ColorSpaceRef& space) {
  mvk::transient_heap& heap = CurrentStateHeap();
  const imaging_model::RasterLayout& p = parent.layout();
  const bool colour = p.colourPresent != 0;
  // The shape plane is needed by a knockout group, and by a group inside a parent that has one. A
  // plain group in a parent of shape kind 2 gets kind 2 as well, while in a parent of kind 0 it
  // gets 0.
  const std::uint32_t shape = knockout || p.shapeKind >= 2 ? 2 : 0;
  // A parent without colour gets a nested group without colour, with a component count of 0
  // whatever the space passed in.
  const imaging_model::RasterLayout layout = imaging_model::MakeRasterLayout(
      colour ? space->ComponentCount() : 0, shape, 3, colour, false, false);
  const imaging_model::Raster* raster =
      imaging_model::MakeRaster(heap, *setup_.engine, heap, area, layout);
  // A nested group is only painted and composited back: on the CPU it takes
  // its parent's backdrop where it is used, not over all of its area.
  auto* simple = dynamic_cast<imaging_model::SimpleTransparencyGroup*>(&parent);
  TransparencyGroup* group =
      simple ? simple->MakeDeferredChildGroup(AreaOf(area), raster->painterViews(), space, layout,
                                              isolated, knockout)
             : parent.MakeChildGroup(AreaOf(area), raster->painterViews(), space, layout,
                                     isolated, knockout);
  // A group in its parent's space stands for what the parent's does.
  group->set_icc_based_space(parent.icc_based_space() && space.get() == parent.colorSpace().get());
  return group;
}

// Draws a finished nested group into its parent. With opaque set, the nested content already
// carries its alpha and blending, and none is added. Otherwise the state's fill alpha, soft mask
// and blend mode apply to the group as a whole.
void RenderConsumer::CompositePainter(const mvk::int_rectangle& area, RasterPainter* shape,
                                      TransparencyGroup& parent, TransparencyGroup& nested,
                                      bool opaque) {
  // When the nested group is the parent itself, the content is already in place and there is
  // nothing to composite.
  if (&parent == &nested) return;
  mvk::transient_heap& heap = CurrentStateHeap();
  // A null shape means full coverage of the area.
  if (!shape) shape = MakeOpaqueRasterPainter(heap, *setup_.engine, area);
  if (opaque) {
    parent.CompositeGroup(AreaOf(area), setup_.clip_region, shape, nullptr, nested, nullptr);
  } else {
    const std::int32_t mode = render_state().blend_mode;
    if (mode != imaging_model::kNormalBlend) SendEvent(1, 4, 1);
    // The alpha painter reads the soft mask, so compositing stops at the edge of the mask's area.
    mvk::int_rectangle a = area;
    if (const SoftMaskRef& mask = render_state().soft_mask())
      a = mvk::rectangle::intersect(a, mask->area());
    parent.CompositeGroup(AreaOf(a), setup_.clip_region, shape, MakeAlphaRasterPainter(false),
                          nested, imaging_model::MakeBlender(heap, mode));
  }
  AddDirtyRect(area);
}

// Composites only the parts of the nested group that were painted, which spares large groups with
// little in them. The nested group has to carry its own alpha already, as none is applied here.
void RenderConsumer::CompositePainted(const mvk::int_rectangle& area, RasterPainter* shape,
                                      TransparencyGroup& parent, TransparencyGroup& nested) {
  // A knockout parent does not take this shortcut: the whole area is composited as one element.
  if (parent.knockout()) {
    if (!mvk::rectangle::is_empty(area)) CompositePainter(area, shape, parent, nested, true);
    return;
  }
  if (&parent == &nested) return;
  mvk::transient_heap& heap = CurrentStateHeap();
  mvk::transient_vector<mvk::int_rectangle> parts(&heap);
  nested.PaintedParts(area, parts);
  if (parts.empty()) return;
  if (!shape) shape = MakeOpaqueRasterPainter(heap, *setup_.engine, area);
  parent.CompositeGroupParts(parts, setup_.clip_region, shape, nullptr, nested, nullptr);
  // The dirty area is taken from the union of what was painted, not from the whole group, so the
  // report stays small.
  AddDirtyRect(mvk::rectangle::intersect(area, nested.painted()));
}

// ---- Images, shadings, text.

void RenderConsumer::DoImage(std::string_view name) {
  if (SkipPaint()) return;
  // An image fills the unit square of user space, so its bounds are that square mapped by the CTM.
  // They are added before the image is looked up, and count even if painting it then fails.
  if (content_bounds_area_)
    AddContentBounds(TransformRectBounds({0, 0, 1, 1}, state().ctm()));
  Recover([&] {
    const store::Dictionary image =
        content::GetResourceAsDictionary(CurrentResources(), "XObject", name);
    // An image hidden by its own visibility entry is left out quietly and does not count as a
    // failure.
    if (!IsXObjectVisible(image)) return;
    auto* paint = Operations().paint_image_xobject;
    if (!paint) throw mvk::unimplemented();
    paint(*this, image);
    FinishPaint();
  });
}

void RenderConsumer::DoInlineImage(const content::InlineImageDLEntry& image) {
  if (SkipPaint()) return;
  Recover([&] {
    // An ordinary inline image brings its own colours. An image mask is only a shape, through
    // which the current fill paint is drawn.
    if (!image.image_mask()) {
      auto* paint = Operations().paint_inline_image;
      if (!paint) throw mvk::unimplemented();
      paint(*this, image);
      return;
    }
    auto* make = Operations().make_image_mask_painter;
    if (!make) throw mvk::unimplemented();
    const mvk::transient_heap::mark mark(CurrentStateHeap());
    const mvk::int_rectangle area = PaintRect();
    PaintFillThrough(area, make(*this, image, GetCTM(), area));
  });
}

// Paints the current fill through any coverage painter. The area is cut to the shape's bounds
// first, and an empty result returns before a paint or alpha is made. The painters come from the
// state heap, so the caller has to hold a mark.
void RenderConsumer::PaintFillThrough(const mvk::int_rectangle& area, RasterPainter* shape) {
  const mvk::int_rectangle painted = mvk::rectangle::intersect(area, shape->bounds());
  if (mvk::rectangle::is_empty(painted)) return;
  setup_.current_group->CompositeElement(
      AreaOf(painted), setup_.clip_region, shape, MakeAlphaRasterPainter(false),
      *MakePaintRasterPainter(false, false, painted, nullptr),
      imaging_model::MakeBlender(CurrentStateHeap(), render_state().blend_mode));
  AddDirtyRect(painted);
}

void RenderConsumer::DoShading(std::string_view name) {
  if (SkipPaint()) return;
  Recover([&] {
    mvk::transient_heap& heap = CurrentStateHeap();
    const mvk::transient_heap::mark mark(heap);
    const mvk::int_rectangle area = PaintRect();
    // Under a clip that leaves nothing (a form whose box has no area) the
    // shading paints nothing, and nothing has failed.
    if (mvk::rectangle::is_empty(area)) return;
    const store::Dictionary shading =
        content::GetResourceAsDictionary(CurrentResources(), "Shading", name);
    auto* make = Operations().make_shading_painter;
    if (!make) throw mvk::unimplemented();
    // The shading is placed by the current CTM here, while a shading pattern uses pattern space.
    // The second argument also differs between the two callers.
    RasterPainter* painter = make(*this, true, area, GetCTM(), shading);
    // A shading without a painter is reported as an event and leaves the page as it was, unlike a
    // shading pattern, which falls back to black.
    if (!painter) {
      SendEvent(0, 3, 3);
      return;
    }
    setup_.current_group->CompositeElement(
        AreaOf(area), setup_.clip_region, MakeOpaqueRasterPainter(heap, *setup_.engine, area),
        MakeAlphaRasterPainter(false), *painter,
        imaging_model::MakeBlender(heap, render_state().blend_mode));
    AddDirtyRect(area);
    FinishPaint();
  });
}

void RenderConsumer::ShowText(const std::uint8_t* bytes, std::uint64_t length,
                              content::TextExtentCache& cache) {
  // Hidden text still moves the text position: text painting skips it.
  Recover([&] {
    auto* show = Operations().show_text;
    if (!show) throw mvk::unimplemented();
    show(*this, bytes, length, cache);
  });
}

void RenderConsumer::ShowTextArray(const content::ParserOperand* elements, std::uint64_t count,
                                   content::TextExtentCache& cache) {
  // A missing text operation is kept as a failure of this entry alone, and the content after it
  // still plays.
  Recover([&] {
    auto* show = Operations().show_text_array;
    if (!show) throw mvk::unimplemented();
    show(*this, elements, count, cache);
  });
}

// Plays a text object, inside a knockout group when transparency makes overlapping glyphs visible,
// and afterwards starts a text clip if one was collected. The cursor is kept for that last step.
void RenderConsumer::DoTextBegin(content::NestingRecord& record, content::PlaybackCursor& cursor,
                                 bool transparent) {
  const RenderGState& s = render_state();
  const bool uses_transparency = transparent || s.blend_mode != imaging_model::kNormalBlend ||
                                 s.fill_alpha != 1 || s.stroke_alpha != 1;
  // Text objects can nest, for instance when a glyph procedure shows text. This guard gives the
  // outer object its cursor and flag back however this one ends, including by an exception.
  struct Keep {
    RenderConsumer& consumer;
    content::PlaybackCursor* cursor;
    bool knockout;
    ~Keep() {
      consumer.text_cursor_ = cursor;
      consumer.in_text_knockout_ = knockout;
    }
  } keep{*this, text_cursor_, in_text_knockout_};
  text_cursor_ = &cursor;
  // Opaque glyphs in normal mode look the same with or without a group, so its cost is avoided.
  // With a fill alpha of 0.5 and text knockout on, two overlapping glyphs would otherwise show a
  // darker patch where they meet.
  if (!uses_transparency || !s.text_knockout) {
    GStateConsumer::DoTextBegin(record, cursor, transparent);
    return;
  }
  // Glyphs of one text object knock each other out instead of
  // accumulating alpha.
  {
    mvk::transient_heap& heap = CurrentStateHeap();
    const mvk::transient_heap::mark mark(heap);
    TransparencyGroup& parent = *setup_.current_group;
    const mvk::int_rectangle area = ClippedGroupRect();
    // The group is not isolated, so that glyphs blend with what is already on the page, and it is
    // a knockout group, so that a later glyph replaces an earlier one.
    TransparencyGroup* group = MakeNestedGroup(area, parent, false, true, parent.colorSpace());
    // While this is set, DoTextBegin_AfterConsumeTextContext returns at once. A clip level begun
    // inside the group would allocate under a mark that is released before the level ends.
    in_text_knockout_ = true;
    PlayInGroup(*group, setup_.clip_region,
                [&] { GStateConsumer::DoTextBegin(record, cursor, transparent); });
    // Where no glyph painted the group holds the backdrop it was made from.
    CompositePainted(area, nullptr, parent, *group);
    // This has to be cleared before the call below, which would otherwise return without starting
    // the clip.
    in_text_knockout_ = false;
  }
  // Outside the group's mark: a text clip keeps what it makes to the end
  // of its level.
  DoTextBegin_AfterConsumeTextContext();
}

namespace {

// The rest of a level under a text clip: drawn into a group of its own,
// composited through the glyphs' coverage once the level has played.
class TextClipLevel final : public content::LevelEnd {
 public:
  // The members save the group, outer group and clip region before the body replaces them, so the
  // object has to be constructed while the enclosing values are still in force. From then on
  // painting goes to the new group under the new region.
  TextClipLevel(RenderConsumer& consumer, TransparencyGroup& group,
                imaging_model::ScanlineRegion& region,
                RasterPainter* mask, const mvk::int_rectangle& area)
      : consumer_(consumer),
        setup_(consumer.setup()),
        group_(group),
        mask_(mask),
        area_(area),
        parent_(*setup_.current_group),
        outer_(setup_.outer_group),
        region_(setup_.clip_region) {
    // The outer group is replaced only if it was the current group. Otherwise it names a group
    // further out and stays as it is.
    if (setup_.outer_group == setup_.current_group) setup_.outer_group = &group;
    setup_.current_group = &group;
    setup_.clip_region = &region;
  }
  // Covers a level that ends without Finish: the setup is restored, but nothing is composited.
  // After Finish it writes the same values a second time.
  ~TextClipLevel() override { PutBack(); }
  TextClipLevel(const TextClipLevel&) = delete;
  TextClipLevel& operator=(const TextClipLevel&) = delete;

  // The setup is restored first, because CompositePainter clips with the setup's region, which has
  // to be the enclosing one by then. The glyph mask serves as the shape, so the level's content
  // shows only inside the letters.
  void Finish() override {
    PutBack();
    consumer_.CompositePainter(area_, mask_, parent_, group_, true);
  }
  bool TakeFailure(const std::exception_ptr& failure) override {
    return KeepFailureInClipLevel(consumer_, failure);
  }

 private:
  void PutBack() {
    setup_.current_group = &parent_;
    setup_.outer_group = outer_;
    setup_.clip_region = region_;
  }

  RenderConsumer& consumer_;
  RenderConsumerSetup& setup_;
  TransparencyGroup& group_;
  // The mask, the group and the region are not owned here. They come from the state heap and have
  // to last until the level ends.
  RasterPainter* mask_;
  mvk::int_rectangle area_;
  TransparencyGroup& parent_;
  TransparencyGroup* outer_;
  imaging_model::ScanlineRegion* region_;
};

}  // namespace

// Turns the glyphs collected for clipping into a level that holds the rest of the content. It does
// nothing inside a knockout text group, without a collected clip, or without a cursor to enter the
// level on.
void RenderConsumer::DoTextBegin_AfterConsumeTextContext() {
  if (in_text_knockout_ || !setup_.text_clip || !text_cursor_) return;
  auto* take = Operations().take_text_clip;
  if (!take) return;
  RasterPainter* mask = nullptr;
  mvk::int_rectangle clip_area;
  // The operation fills in the mask and its area. A false result means there is no clip to apply,
  // and neither may be used.
  if (!take(*this, mask, clip_area)) return;
  if (gpu_)
    throw gpu::GLES2UnimplementedException(
        "DoTextBegin_AfterConsumeTextContext - Text being used as clip");
  // What is made here lives to the end of the level (the entry's mark is
  // the level's), which plays in the player's loop: a run of text clips
  // costs no depth of calls.
  mvk::transient_heap& heap = CurrentStateHeap();
  TransparencyGroup& parent = *setup_.current_group;
  // The clip is cut to the parent group, so the new group and region are no larger than what can
  // be composited back.
  const mvk::int_rectangle area = mvk::rectangle::intersect(parent.bounds().bounds, clip_area);
  TransparencyGroup* group = MakeNestedGroup(area, parent, false, false, parent.colorSpace());
  imaging_model::ScanlineRegion* region =
      imaging_model::MakeScanlineRegion(heap, *setup_.engine, heap, area);
  // The level is created before the player enters it, so the setup already points to the new group
  // when the next entry plays. The player calls Finish at the end of the level.
  content::DisplayList::EnterLevel(*text_cursor_, nullptr,
                                   heap.create<TextClipLevel>(*this, *group, *region, mask, area));
}

// ---- Nested plays.

void RenderConsumer::PlayContentDL(content::ContentDL& list,
                                   const std::optional<store::Dictionary>& group,
                                   const Rectangle& box) {
  // The installed operation takes over the whole play, including the group and the box. Without
  // one, the base class plays the list.
  if (auto* render = Operations().render_content_record) {
    render(*this, list, group, box);
    return;
  }
  GStateConsumer::PlayContentDL(list, group, box);
}

void RenderConsumer::PlayDisplayList(document::PageDisplayList& list) {
  // InstallRenderOperations does not fill this slot, so the base class plays the list unless an
  // operation has been set elsewhere.
  if (auto* render = Operations().render_display_list) {
    render(*this, list);
    return;
  }
  GStateConsumer::PlayDisplayList(list);
}

}  // namespace morvane::pdf::render
