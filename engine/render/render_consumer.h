// RenderConsumer: the graphics-state consumer that turns a played display
// list into pixels. It rasterises and blends nothing itself: every paint
// becomes a shape painter (coverage), an alpha painter (constant alpha
// times the soft mask) and a paint source, handed with a blender to the
// current transparency group, which composites them. Page drawing makes
// one per draw; soft masks, pattern cells and glyph bitmaps make their own
// over a private group.
//
// Lenient painting: mvk::corrupt_data or mvk::unimplemented out of one
// paint (a fill, a stroke, a clip, an image, a shading, text) loses only
// that paint; the first such failure is kept (first_failure()) for the
// caller to report once the page is drawn. Every other exception passes.
//
// The set-up record is shared by the consumer and the group and clip code
// it calls: nested groups and clips swap its current group, outer group and
// clip region while their content plays, and always put them back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/content/content_point.h"
#include "engine/content/gstate_consumer.h"
#include "engine/foundation/base/geometry.h"
#include "engine/raster/transparency_group.h"
#include "engine/render/fill_path_painter.h"
#include "engine/render/render_gstate.h"

namespace morvane::pdf::render {

// Receives rendering events {kind, code, value}: (0, 3, 0) a constant
// colour or an image was converted from a space standing for an ICC
// profile; (0, 3, 3) a shading produced no painter; (0, 1, 2) an image was
// skipped as unsupported; (1, 4, 1) a paint used a blend mode other than
// Normal.
class DisplayEventListenerBase {
 public:
  virtual ~DisplayEventListenerBase() = default;
  virtual void HandleEvent(int kind, int code, int value) = 0;
};

// Supplies every paint source while set (an uncoloured tiling pattern's
// cell is painted in the colour of the pattern's use).
class PaintSourceOverride {
 public:
  virtual ~PaintSourceOverride() = default;
  virtual imaging_model::RasterPainter* MakePainter(const mvk::int_rectangle& area,
                                                    const color::ColorSpace& space) = 0;
};

// The glyph outlines gathered by text shown in a clipping mode; text
// painting defines it.
class TextClip;

class ShadingMemo;

struct RenderConsumerSetup {
  // On heap, destructor registered. The states of consumers over it start
  // with the base matrix and the destination's device rectangle as clip.
  static RenderConsumerSetup* Create(mvk::transient_heap& heap, MorvaneContext& engine,
                                     imaging_model::TransparencyGroup& destination,
                                     imaging_model::ScanlineRegion* clip, const Matrix& base,
                                     document::DocumentCaches* document,
                                     std::int32_t drawing_mode);

  RenderConsumerSetup(MorvaneContext& engine, imaging_model::TransparencyGroup& destination,
                      imaging_model::ScanlineRegion* clip, const Matrix& base,
                      document::DocumentCaches* document, std::int32_t drawing_mode);

  MorvaneContext* engine;
  // Where painting goes; nested groups replace it while their content plays.
  imaging_model::TransparencyGroup* current_group;
  // Follows a clip or form group opened while it equals the current group.
  imaging_model::TransparencyGroup* outer_group;
  // The device pixels that may be painted; none: the whole group.
  imaging_model::ScanlineRegion* clip_region;
  document::DocumentCaches* document;
  // Handed on unchanged to the consumers soft masks make.
  std::int32_t drawing_mode;
  GStateConsumerContextImpl<RenderGState> context;
  // From the first clipping text of a text object to its end.
  std::shared_ptr<TextClip> text_clip;
  // Text whose em is less than this many device pixels tall is drawn as
  // grey boxes (greeking); 0: never.
  double greeking_threshold = 0;
  // The shadings painted so far, made at the first (shading_paint.cpp).
  std::shared_ptr<ShadingMemo> shading_memo;
};

// One range of content to draw through: the entries from start to end
// (both included), placed by matrix (from the page's default space to
// itself, applied between the CTM and the base matrix). A range can hold
// another nested in it (an element moved inside a moved block): content
// is placed by the matrix of the innermost one, reached through the child
// links.
struct RenderContentRange {
  content::ContentRange range;
  Matrix matrix;
  // The range nested in this one: an index into RenderContentRanges::
  // nested, or -1.
  std::int64_t child = -1;
};

// Drawing through content ranges: only what lies inside the ranges (in
// content order, earliest first) is painted, text darker. start: the
// current content point before the first entry (its page; entry 0).
struct RenderContentRanges {
  content::ContentPoint start;
  std::vector<RenderContentRange> ranges;
  // The ranges reached only through child links.
  std::vector<RenderContentRange> nested;
  // Text inside the ranges is drawn darker (an element picked out); a
  // reflowed page keeps its colours.
  bool darken_text = true;
};

class RenderConsumer : public GStateConsumer {
 public:
  // content_bounds_area: where painted areas count as content (in the base
  // space), or none. colour_override: every paint source from it.
  // content_ranges: draw only through these (copied), or none.
  RenderConsumer(RenderConsumerSetup& setup, gpu::gpuRenderContext* gpu,
                 const content::ContentRecord* record, DisplayEventListenerBase* listener,
                 const std::optional<Rectangle>& content_bounds_area = std::nullopt,
                 PaintSourceOverride* colour_override = nullptr,
                 const RenderContentRanges* content_ranges = nullptr);
  ~RenderConsumer() override;

  RenderConsumerSetup& setup() const { return setup_; }
  gpu::gpuRenderContext* gpu_context() const { return gpu_; }
  DisplayEventListenerBase* listener() const { return listener_; }
  RenderGState& render_state() const { return static_cast<RenderGState&>(state()); }
  // Device pixels painted since the last progress report.
  const mvk::int_rectangle& dirty_rect() const { return dirty_; }
  // The union of painted areas within the content-bounds area.
  const Rectangle& content_bounds() const { return content_bounds_; }
  // The first paint failure passed over, or the first failure of the
  // graphics-state consumer's lenient parts (forms, fonts), whichever came
  // first.
  using GStateConsumer::first_failure;
  // Keeps a failure of a paint made elsewhere (a soft mask's own drawing).
  void KeepPaintFailure(std::exception_ptr failure) { KeepFailure(std::move(failure)); }

  // User space to device space for painting: the state's device matrix, or
  // with content ranges CTM x the current range's matrix x base matrix
  // (the matrix of the innermost range nested in the current one).
  Matrix GetCTM() const override;
  // The inverse of GetCTM handed to path painters when known: none while
  // drawing through content ranges.
  const Matrix* PaintInverseMatrix() const;
  // The matrix of the innermost range nested in the current one, which
  // moves what it holds (identity without ranges, or once they are
  // exhausted).
  Matrix CurrentRangeMatrix() const;
  // A clip set while drawing through content ranges clips what its range
  // places, where the range put the clip: content another range places
  // elsewhere (text flowed into a column below a moved figure whose
  // content set the clip and left it open) is drawn without it, as
  // content outside every range is (a clip there is never set). The clip
  // levels of the page's content and of its forms, and the box each form
  // clips to, register while they last; one that paints through a group
  // of its own cannot be set aside and always clips.
  struct RangeClip {
    imaging_model::ScanlineRegion* region = nullptr;
    Rectangle deviceClip;
    // What was in force when the level began.
    imaging_model::ScanlineRegion* outerRegion = nullptr;
    Rectangle outerDeviceClip;
    Matrix matrix;
    bool fixed = false;
    // The clip chosen when the level began (an index, -1 for none).
    std::int64_t chosenBefore = -1;
  };
  void PushRangeClip(RangeClip& clip);
  void PopRangeClip(RangeClip& clip);
  // The device matrix patterns are placed in: the default space, moved
  // with the range of page content that uses them.
  Matrix PatternSpaceMatrix() const;
  // The position of the entry being played.
  const content::ContentPoint& current_content_point() const { return current_point_; }
  // Whether painting skips the current entry: never without content
  // ranges; always once they are exhausted; otherwise when the current
  // content point is not inside the first remaining range.
  bool IsOutsideContentRanges() const;
  // Counts the entry, clears the sub-positions and drops the leading ranges
  // that end before the new current point.
  void BeginEntry() override;
  // Text through content ranges follows the strings and glyphs of a
  // text-showing entry: a range can start or end inside one (a TJ, a
  // string). Whether the whole entry lies outside the ranges (before the
  // first remaining one starts, or after the last); never without ranges.
  bool IsTextEntryOutsideContentRanges() const;
  // Whether the current text-showing entry reaches past the end of the
  // current range, where another range's matrix may place its later glyphs
  // (a reflowed line break inside one string): its bounds, placed by the
  // current range alone, then say nothing of where all of it lands.
  bool TextEntryLeavesCurrentContentRange() const;
  // The range (an index at or past the current one) that glyph `glyph` of
  // string `string` of the entry lies in, any of its characters counted:
  // the first remaining range not ended before the glyph, when it reaches
  // the glyph; -1 for none.
  std::int64_t ContentRangeOfGlyph(std::uint64_t string, std::uint64_t glyph) const;
  // Makes that range current (its matrix places what is painted next) and
  // the glyph the current content point.
  void EnterContentRangeAtGlyph(std::int64_t range, std::uint64_t string, std::uint64_t glyph);
  bool has_content_ranges() const { return has_ranges_; }
  // Whether text painting skips the current entry: hidden marked content,
  // or wholly outside the content ranges.
  bool SkipTextPaint() { return !IsMarkedContentVisible() || IsTextEntryOutsideContentRanges(); }
  // Whether painting operations skip the current entry: outside the
  // content ranges or in hidden marked content.
  bool SkipPaint();
  // Whether painted areas are gathered as content bounds.
  bool collects_content_bounds() const { return content_bounds_area_.has_value(); }
  // Plays a Type 3 glyph procedure through play (with a copy of the state
  // made current, which prepare adjusts first): its entries leave the play
  // position, the content point and the content ranges as they were.
  template <class Prepare, class Play>
  void PlayGlyphProcedure(Prepare&& prepare, Play&& play);

  void SetFromExtGState(const content::SetFromExtGStateDLEntry& entry) override;
  bool WantsPath(const Rectangle& box, bool stroke) override;
  void DoPath(content::PlaybackCursor& cursor, bool wanted, PathIterator begin, PathIterator end,
              bool stroke, int fill_rule, int clip_rule) override;
  void DoImage(std::string_view name) override;
  void DoInlineImage(const content::InlineImageDLEntry& image) override;
  void DoShading(std::string_view name) override;
  void ShowText(const std::uint8_t* bytes, std::uint64_t length,
                content::TextExtentCache& cache) override;
  void ShowTextArray(const content::ParserOperand* elements, std::uint64_t count,
                     content::TextExtentCache& cache) override;
  void DoTextBegin(content::NestingRecord& record, content::PlaybackCursor& cursor,
                   bool transparent) override;
  content::PathSink* GetPlaybackContext() override { return &path_cache_; }
  void PlayContentDL(content::ContentDL& list, const std::optional<store::Dictionary>& group,
                     const Rectangle& box) override;
  void PlayDisplayList(document::PageDisplayList& list) override;

  // The painting steps, for the operations installed from elsewhere.
  void FillPath(PathIterator begin, PathIterator end, bool even_odd);
  void StrokeSubpaths(PathIterator begin, PathIterator end);
  // The paint source over the area: an opaque painter in a group without
  // colour, the override's, clear for a space that paints nothing, a
  // pattern's, or the solid colour converted into the group's space (text
  // inside content ranges darkened when darken is set).
  imaging_model::RasterPainter* MakePaintRasterPainter(bool stroke, bool darken,
                                                       const mvk::int_rectangle& area,
                                                       imaging_model::RasterPainter* shape);
  // The constant alpha of fill or stroke, times the soft mask when there
  // is one.
  imaging_model::RasterPainter* MakeAlphaRasterPainter(bool stroke);
  // Paints the fill paint through the shape (a stencil mask's coverage)
  // over the area cut to the shape's bounds, with the fill alpha, soft
  // mask and blend mode; nothing when that is empty.
  void PaintFillThrough(const mvk::int_rectangle& area, imaging_model::RasterPainter* shape);
  // The resources of the content being played (named colour spaces of
  // images).
  using GStateConsumer::CurrentResources;
  // Composites a finished nested group into its parent through the shape
  // (none: full): opaque, as it is (its alpha and blending are inside it);
  // otherwise with the fill alpha, soft mask and blend mode of the state.
  void CompositePainter(const mvk::int_rectangle& area, imaging_model::RasterPainter* shape,
                        imaging_model::TransparencyGroup& parent,
                        imaging_model::TransparencyGroup& nested, bool opaque);
  // The same, opaque, over only what the nested group painted within the
  // area: elsewhere it holds the backdrop it was made from, which taking it
  // back leaves as it is. A knockout parent takes back all of the area.
  void CompositePainted(const mvk::int_rectangle& area, imaging_model::RasterPainter* shape,
                        imaging_model::TransparencyGroup& parent,
                        imaging_model::TransparencyGroup& nested);
  // A group nested in parent over the area, its raster laid out after the
  // parent's, on the current thread's transient heap.
  imaging_model::TransparencyGroup* MakeNestedGroup(const mvk::int_rectangle& area,
                                                    imaging_model::TransparencyGroup& parent,
                                                    bool isolated, bool knockout,
                                                    const color::ColorSpaceRef& space);
  // Plays work with group as the current group (the outer group follows
  // when it was the current one) and clip as the clip region; both come
  // back however work ends.
  template <class F>
  void PlayInGroup(imaging_model::TransparencyGroup& group, imaging_model::ScanlineRegion* clip,
                   F&& work);
  void AddDirtyRect(const mvk::int_rectangle& area);
  // rect in the base space.
  void AddContentBounds(const Rectangle& rect);
  // Called with the dirty rectangle after each painted path, image and
  // shading, which is then cleared; page drawing shows partial output.
  virtual void ReportProgress(const mvk::int_rectangle&) {}
  // After a paint or a nested play: reports the dirty rectangle, clears it
  // and charges the scheduler.
  void FinishPaint();
  // The current group's rectangle within the clip region's bounds: what a
  // nested group needs to cover at most.
  mvk::int_rectangle ClippedGroupRect() const;
  // The same within the soft mask's area.
  mvk::int_rectangle PaintRect() const;
  void SendEvent(int kind, int code, int value) {
    if (listener_) listener_->HandleEvent(kind, code, value);
  }

 protected:
  void DoTextBegin_AfterConsumeTextContext() override;

 private:
  // Runs one paint: corrupt_data and unimplemented out of it are kept
  // (the first) and passed over.
  template <class F>
  void Recover(F&& paint);
  void PaintPath(PathIterator begin, PathIterator end, bool stroke, int fill_rule);
  imaging_model::RasterPainter* MakeSolidPaint(const pdfcolor::ColorSpaceInfo& space,
                                               const double* components, bool darken,
                                               const mvk::int_rectangle& area);
  imaging_model::RasterPainter* MakePatternPaint(bool stroke, const GStateColorSpace& slot,
                                                 const ColorValue& colour,
                                                 const mvk::int_rectangle& area,
                                                 imaging_model::RasterPainter* shape);

  RenderConsumerSetup& setup_;
  gpu::gpuRenderContext* gpu_;
  DisplayEventListenerBase* listener_;
  mvk::int_rectangle dirty_{};
  mvk::transient_heap path_heap_;
  content::PathSink path_cache_;
  PaintSourceOverride* colour_override_;
  std::optional<Rectangle> content_bounds_area_;
  Rectangle content_bounds_{};
  // The cursor of the text object playing, for a text clip after it.
  content::PlaybackCursor* text_cursor_ = nullptr;
  bool in_text_knockout_ = false;

  bool has_ranges_ = false;
  bool darken_text_ = true;
  std::vector<RenderContentRange> ranges_;
  std::vector<RenderContentRange> nested_ranges_;
  // The first range not yet passed.
  std::size_t first_range_ = 0;
  content::ContentPoint current_point_;
  // Glyph procedures playing: their entries count for no content point.
  int glyph_procedures_ = 0;
  // The registered clip levels, innermost last, and which of them is in
  // force (-1: none of them).
  std::vector<RangeClip*> range_clips_;
  std::int64_t chosen_range_clip_ = -1;
  // Puts in force the innermost registered clip set in the current range.
  void FollowRangeClips();
};

// A consumer on heap with no GPU context, content-bounds area or override,
// destructor registered (glyph bitmaps of Type 3 fonts).
RenderConsumer* MakeRenderConsumer(mvk::transient_heap& heap, RenderConsumerSetup& setup,
                                   const content::ContentRecord* record,
                                   DisplayEventListenerBase* listener);

// Installs the renderer's painting operations into the content layer's
// table (content::GetRenderOperations); done once, by the first set-up.
void InstallRenderOperations();

template <class F>
void RenderConsumer::PlayInGroup(imaging_model::TransparencyGroup& group,
                                 imaging_model::ScanlineRegion* clip, F&& work) {
  struct Restore {
    RenderConsumerSetup& setup;
    imaging_model::TransparencyGroup* current;
    imaging_model::TransparencyGroup* outer;
    imaging_model::ScanlineRegion* clip;
    ~Restore() {
      setup.current_group = current;
      setup.outer_group = outer;
      setup.clip_region = clip;
    }
  } restore{setup_, setup_.current_group, setup_.outer_group, setup_.clip_region};
  if (setup_.outer_group == setup_.current_group) setup_.outer_group = &group;
  setup_.current_group = &group;
  setup_.clip_region = clip;
  work();
}

template <class Prepare, class Play>
void RenderConsumer::PlayGlyphProcedure(Prepare&& prepare, Play&& play) {
  struct Restore {
    RenderConsumer& consumer;
    PlayPosition position;
    content::ContentPoint point;
    ~Restore() {
      consumer.SetPlayPosition(position);
      consumer.current_point_ = point;
      --consumer.glyph_procedures_;
    }
  } restore{*this, GetPlayPosition(), current_point_};
  ++glyph_procedures_;
  PlayWithCopy(state().content_record, [&] {
    prepare(render_state());
    play();
  });
}

}  // namespace morvane::pdf::render
