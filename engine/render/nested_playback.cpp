#include "engine/render/nested_playback.h"

#include <cmath>
#include <optional>
#include <vector>

#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/gpu/render_context.h"
#include "engine/raster/super_sampling_bezier_raster_painter.h"
#include "engine/render/clip_path.h"
#include "engine/render/render_consumer.h"

namespace morvane::pdf::render {

namespace {

using imaging_model::RasterPainter;
using imaging_model::ScanlineRegion;
using imaging_model::TransparencyGroup;

// The clip region in force: the set-up's, or the whole current group.
ScanlineRegion& RegionInForce(RenderConsumer& consumer) {
  RenderConsumerSetup& setup = consumer.setup();
  if (setup.clip_region) return *setup.clip_region;
  mvk::transient_heap& heap = *mvk::thread_transient_heap();
  return *imaging_model::MakeScanlineRegion(heap, *setup.engine, heap,
                                            setup.current_group->bounds().bounds);
}

bool NestedMatrixIsAxisAligned(const Matrix& m) {
  return (m.a == 0 && m.d == 0) || (m.b == 0 && m.c == 0);
}

// The state's transparency parameters, reset while nested content draws
// into a group of its own and put back for compositing the group.
class TransparencyReset {
 public:
  explicit TransparencyReset(RenderGState& state)
      : state_(state),
        fill_alpha_(state.fill_alpha),
        stroke_alpha_(state.stroke_alpha),
        blend_mode_(state.blend_mode),
        soft_mask_(state.soft_mask()) {
    state.ResetTransparencyParameters();
  }
  ~TransparencyReset() {
    state_.fill_alpha = fill_alpha_;
    state_.stroke_alpha = stroke_alpha_;
    state_.blend_mode = blend_mode_;
    state_.SetSoftMask(soft_mask_);
  }
  TransparencyReset(const TransparencyReset&) = delete;
  TransparencyReset& operator=(const TransparencyReset&) = delete;

 private:
  RenderGState& state_;
  double fill_alpha_;
  double stroke_alpha_;
  std::int32_t blend_mode_;
  SoftMaskRef soft_mask_;
};

// A box's clip region registered (before the content's play puts it in
// force), while its content plays, as a clip of
// the content range its Do lies in (render_consumer.h): text a reflow
// moves elsewhere, glyph by glyph, is drawn without the box placed by
// another glyph's range (a form's first glyph, hidden by the crop box and
// parked off the column, would otherwise clip away all the others).
class BoxRangeClip {
 public:
  BoxRangeClip(RenderConsumer& consumer, ScanlineRegion* region) : consumer_(consumer) {
    if (!consumer.has_content_ranges()) return;
    clip_.region = region;
    clip_.deviceClip = clip_.outerDeviceClip = consumer.render_state().device_clip();
    clip_.outerRegion = consumer.setup().clip_region;
    clip_.matrix = consumer.CurrentRangeMatrix();
    consumer.PushRangeClip(clip_);
  }
  ~BoxRangeClip() { consumer_.PopRangeClip(clip_); }
  BoxRangeClip(const BoxRangeClip&) = delete;
  BoxRangeClip& operator=(const BoxRangeClip&) = delete;

 private:
  RenderConsumer& consumer_;
  RenderConsumer::RangeClip clip_;
};

// The steps shared by forms and pages: clip to the box, open a group when
// needed, play, composite.
template <class Play>
void PlayClippedInGroup(RenderConsumer& consumer, const std::optional<store::Dictionary>& group,
                        const Rectangle& box, Play&& play) {
  RenderConsumerSetup& setup = consumer.setup();
  {
    mvk::transient_heap_scope scope;
    RasterPainter* painter = nullptr;
    ScanlineRegion* region = ClipToBoundingBox(consumer, box, painter);
    // On the GPU the box's coverage clips through the group's clip texture.
    std::optional<GpuClipScope> gpu_clip;
    if (painter && consumer.gpu_context()) {
      gpu_clip.emplace(*consumer.gpu_context(), std::vector<RasterPainter*>{painter});
      painter = nullptr;
    }
    TransparencyGroup& current = *setup.current_group;
    mvk::int_rectangle area = current.bounds().bounds;
    TransparencyGroup* target = BeginGroupIfNeeded(consumer, area, group, painter, *region);
    if (target == &current) {
      const BoxRangeClip range_clip(consumer, region);
      consumer.PlayInGroup(current, region, play);
    } else {
      {
        TransparencyReset reset(consumer.render_state());
        consumer.PlayInGroup(*target, region, play);
      }
      consumer.CompositePainter(area, painter, current, *target, false);
    }
    if (gpu_clip) gpu_clip->Close();
  }
  consumer.FinishPaint();
}

}  // namespace

ScanlineRegion* ClipToBoundingBox(RenderConsumer& consumer, const Rectangle& box,
                                  RasterPainter*& painter) {
  painter = nullptr;
  RenderConsumerSetup& setup = consumer.setup();
  MorvaneContext& context = *setup.engine;
  mvk::transient_heap& heap = *mvk::thread_transient_heap();
  ScanlineRegion& current = RegionInForce(consumer);
  Rectangle user = box;
  if (user.width < 0) {
    user.x += user.width;
    user.width = -user.width;
  }
  if (user.height < 0) {
    user.y += user.height;
    user.height = -user.height;
  }
  const Matrix& ctm = consumer.GetCTM();
  const Rectangle device = TransformRectBounds(user, ctm);
  // Overflowing matrix products never reach an integer conversion: such a
  // box clips everything away, as does a box without area (its edges would
  // still enclose a pixel's row or column).
  if (user.width == 0 || user.height == 0 || !std::isfinite(device.x) ||
      !std::isfinite(device.y) || !std::isfinite(device.width) || !std::isfinite(device.height)) {
    const mvk::int_rectangle r = current.bounds();
    return imaging_model::MakeScanlineRegion(heap, context, heap, {r.x0, r.y0, r.x0, r.y0});
  }
  const mvk::int_rectangle pixels =
      EnclosingPixels(device.x, device.y, device.x + device.width, device.y + device.height);
  if (NestedMatrixIsAxisAligned(ctm)) {
    if (current.isEmpty() || mvk::rectangle::contains_or_empty(pixels, current.bounds()))
      return &current;
    ScanlineRegion* r = imaging_model::MakeScanlineRegion(heap, context, heap, pixels);
    return imaging_model::CombineScanlineRegions(heap, context, heap,
                                                 imaging_model::kRegionIntersection, *r, current);
  }
  const mvk::int_rectangle area = mvk::rectangle::intersect(pixels, current.bounds());
  auto* outline = heap.create<TransientPathStack>(TransientAllocator{&heap});
  outline->Push(PathPoint{user.x, user.y, PathPoint::kMove});
  outline->Push(PathPoint{user.x + user.width, user.y, PathPoint::kLine});
  outline->Push(PathPoint{user.x + user.width, user.y + user.height, PathPoint::kLine});
  outline->Push(PathPoint{user.x, user.y + user.height, PathPoint::kLine});
  gpu::gpuRenderContext* gpu = consumer.gpu_context();
  painter = heap.create<imaging_model::FillPathPainter>(
      context, heap, gpu ? gpu->GetCompositor() : nullptr,
      imaging_model::PaintArea{area, area.x0, area.x1}, outline->begin(), outline->end(), ctm,
      consumer.PaintInverseMatrix(), false);
  return &current;
}

TransparencyGroup* BeginGroupIfNeeded(RenderConsumer& consumer, mvk::int_rectangle& area,
                                      const std::optional<store::Dictionary>& group,
                                      RasterPainter* painter, ScanlineRegion& region) {
  TransparencyGroup& current = *consumer.setup().current_group;
  bool isolated = false;
  bool knockout = current.knockout();
  if (group) {
    isolated = group->GetBool("I", false);
    knockout = group->GetBool("K", false);
  }
  const RenderGState& state = consumer.render_state();
  const bool needed = painter || isolated || knockout != current.knockout() ||
                      state.fill_alpha != 1 || state.blend_mode != imaging_model::kNormalBlend ||
                      state.soft_mask();
  if (!needed) return &current;
  area = mvk::rectangle::intersect(area, current.bounds().bounds);
  area = mvk::rectangle::intersect(area, region.bounds());
  if (painter) area = mvk::rectangle::intersect(area, painter->bounds());
  return consumer.MakeNestedGroup(area, current, isolated, knockout, current.colorSpace());
}

void RenderContentRecord(RenderConsumer& consumer, content::ContentDL& list,
                         const std::optional<store::Dictionary>& group, const Rectangle& box) {
  PlayClippedInGroup(consumer, group, box, [&] { list.Play(consumer); });
}

void RenderDisplayList(RenderConsumer& consumer, document::PageDisplayList& list,
                       const std::optional<store::Dictionary>& group, const Rectangle& box) {
  PlayClippedInGroup(consumer, group, box, [&] { list.Play(consumer); });
}

namespace {

// The rest of a level under a clip: the group, clip region and device
// clip the clip set, put back when the level ends; a group of its own
// composited through the clip's coverage once the level has played.
class ClipLevel final : public content::LevelEnd {
 public:
  ClipLevel(RenderConsumer& consumer, ClipChain& chain, TransparencyGroup& target,
            GpuClipScope* gpu_clip)
      : consumer_(consumer),
        setup_(consumer.setup()),
        chain_(chain),
        target_(target),
        current_(*setup_.current_group),
        outer_(setup_.outer_group),
        region_(setup_.clip_region),
        state_(consumer.render_state()),
        device_clip_(state_.device_clip()),
        gpu_clip_(gpu_clip) {
    // Later paths are culled against the clip's rectangle.
    state_.SetDeviceClip(mvk::rectangle::as_CGRect(chain.rect()));
    if (setup_.outer_group == setup_.current_group) setup_.outer_group = &target;
    setup_.current_group = &target;
    setup_.clip_region = &chain.region();
    if (consumer.has_content_ranges()) {
      range_clip_.region = &chain.region();
      range_clip_.deviceClip = state_.device_clip();
      range_clip_.outerRegion = region_;
      range_clip_.outerDeviceClip = device_clip_;
      range_clip_.matrix = consumer.CurrentRangeMatrix();
      range_clip_.fixed = &target != &current_ || gpu_clip != nullptr;
      consumer.PushRangeClip(range_clip_);
    }
  }
  ~ClipLevel() override { PutBack(); }
  ClipLevel(const ClipLevel&) = delete;
  ClipLevel& operator=(const ClipLevel&) = delete;

  void Finish() override {
    PutBack();
    if (&target_ == &current_) return;
    // A page-sized clip around one word takes back the word's area.
    consumer_.CompositePainted(chain_.rect(), chain_.painter(), current_, target_);
  }
  bool TakeFailure(const std::exception_ptr& failure) override {
    return KeepFailureInClipLevel(consumer_, failure);
  }

 private:
  void PutBack() {
    if (put_back_) return;
    put_back_ = true;
    setup_.current_group = &current_;
    setup_.outer_group = outer_;
    setup_.clip_region = region_;
    state_.SetDeviceClip(device_clip_);
    if (gpu_clip_) gpu_clip_->Close();
    consumer_.PopRangeClip(range_clip_);
  }

  RenderConsumer& consumer_;
  RenderConsumerSetup& setup_;
  ClipChain& chain_;
  TransparencyGroup& target_;
  TransparencyGroup& current_;
  TransparencyGroup* outer_;
  ScanlineRegion* region_;
  RenderGState& state_;
  Rectangle device_clip_;
  GpuClipScope* gpu_clip_;
  RenderConsumer::RangeClip range_clip_;
  bool put_back_ = false;
};

}  // namespace

bool KeepFailureInClipLevel(RenderConsumer& consumer, const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const mvk::corrupt_data&) {
  } catch (const mvk::unimplemented&) {
  } catch (...) {
    return false;
  }
  consumer.KeepPaintFailure(failure);
  return true;
}

void ApplyClipPath(RenderConsumer& consumer, content::PlaybackCursor& cursor, bool wanted,
                   PathIterator begin, PathIterator end, int clip_rule) {
  RenderConsumerSetup& setup = consumer.setup();
  mvk::transient_heap& heap = *mvk::thread_transient_heap();
  TransparencyGroup& current = *setup.current_group;
  gpu::gpuRenderContext* gpu = consumer.gpu_context();
  auto* chain = heap.create<ClipChain>(*setup.engine, heap, RegionInForce(consumer),
                                       current.bounds().bounds, consumer.GetCTM(),
                                       consumer.PaintInverseMatrix(),
                                       gpu ? gpu->GetCompositor() : nullptr);
  chain->Add(begin, end, clip_rule, wanted);
  content::DisplayList::TakeFollowingClipPaths(
      consumer, cursor, [&](PathIterator b, PathIterator e, int rule) { chain->Add(b, e, rule); });
  // Only a coverage painter needs a group: what a region clips is clipped
  // pixel by pixel as it is painted.
  // On the GPU the clip's coverage goes into the group's clip texture.
  TransparencyGroup* target = &current;
  GpuClipScope* gpu_clip = nullptr;
  if (gpu && chain->painter()) {
    gpu_clip = heap.create<GpuClipScope>(*gpu, chain->gpu_painters());
  } else if (chain->painter()) {
    target = consumer.MakeNestedGroup(chain->rect(), current, false, current.knockout(),
                                      current.colorSpace());
  }
  // The rest of the level plays in the player's loop: a run of clips costs
  // no depth of calls.
  content::DisplayList::EnterLevel(cursor, nullptr,
                                   heap.create<ClipLevel>(consumer, *chain, *target, gpu_clip));
}

}  // namespace morvane::pdf::render
