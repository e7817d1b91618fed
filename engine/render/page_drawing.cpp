#include "engine/render/page_drawing.h"

#include <boost/thread/exceptions.hpp>
#include <atomic>

#include "engine/colour/unmanaged_color_space.h"
#include "engine/document/page_boxes.h"
#include "engine/document/page_map.h"
#include "engine/foundation/base/context_lock.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/fonts/pdf_font_cache.h"
#include "engine/gpu/gpu_element.h"
#include "engine/gpu/image_tile_cache.h"
#include "engine/gpu/render_context.h"
#include "engine/gpu/texture_atlas.h"
#include "engine/raster/accelerated_transparency_group.h"
#include "engine/render/annotation_drawing.h"
#include "engine/render/image/pdf_image_cache.h"
#include "engine/render/nested_playback.h"
#include "engine/render/page_group.h"
#include "engine/store/array.h"

namespace morvane::pdf::render {

namespace {

using imaging_model::TransparencyGroup;

// Each element of the page's Annots in order. An element that is not a
// dictionary stops the drawing (mvk::corrupt_data); an annotation whose
// own drawing is corrupt is skipped.
void DrawPageAnnotations(DrawClient& client, document::DocumentCaches& caches, int render_mode,
                         int& count, const store::Dictionary& page, const Matrix& reference,
                         const Matrix& page_matrix, TransparencyGroup& destination,
                         const ReflowLinkLayout* reflow_layout) {
  mvk::transient_heap_scope scope;
  const std::optional<store::Array> annotations = page.GetOptionalArray("Annots");
  if (!annotations) return;
  for (std::size_t i = 0; i < annotations->size(); ++i) {
    mvk::transient_heap_scope annotation_scope;
    const store::Dictionary annotation = annotations->Get(i).AsDictionary();
    try {
      DrawAnnotation(client, caches, render_mode, count, annotation, reference, page_matrix,
                     destination, i, reflow_layout);
    } catch (const mvk::corrupt_data&) {
    }
  }
}

// Plays the page's list into a consumer painting into the group. With
// page_box, the content is clipped to it; with learn_bounds, the list's
// content bounds become the painted areas within the box. count: the
// entries played are added. Answers the error that stopped the content,
// else the first failure the consumer passed over.
std::exception_ptr PlayPageDisplayList(MorvaneContext& context, DrawClient& client,
                                       document::DocumentCaches& caches, int render_mode,
                                       int& count, document::PageDisplayList& list,
                                       const Matrix& page_matrix, TransparencyGroup& group,
                                       const std::optional<Rectangle>& page_box,
                                       bool learn_bounds,
                                       const ReflowLinkLayout* reflow_layout) {
  mvk::transient_heap_scope scope;
  mvk::transient_heap& heap = scope.heap();
  imaging_model::ScanlineRegion* region =
      imaging_model::MakeScanlineRegion(heap, context, heap, group.bounds().bounds);
  RenderConsumerSetup* setup =
      RenderConsumerSetup::Create(heap, context, group, region, page_matrix, &caches, render_mode);
  DrawClientEventListener listener(client);
  std::optional<Rectangle> bounds_area;
  if (learn_bounds) bounds_area = page_box;
  DrawPageDLConsumer consumer(*setup, &list.content_record(), &listener, bounds_area, client,
                              count, group, reflow_layout);
  // Content that fails part-way (a parse error met on demand) keeps what
  // it drew: the page group is still composited and the failure reported.
  std::exception_ptr stopped;
  try {
    if (page_box)
      RenderDisplayList(consumer, list, std::nullopt, *page_box);
    else
      list.Play(consumer);
  } catch (const gpu::GLES2UnimplementedException&) {
    throw;
  } catch (const std::exception&) {
    stopped = std::current_exception();
  }
  if (learn_bounds && page_box) list.content_bounds = consumer.content_bounds();
  count += static_cast<int>(consumer.GetEntryIndex());
  return stopped ? stopped : consumer.first_failure();
}

}  // namespace

gpu::gpuRenderContext* GpuContextOfGroup(const RenderConsumerSetup& setup) {
  auto* accelerated =
      dynamic_cast<imaging_model::AcceleratedTransparencyGroup*>(setup.current_group);
  return accelerated ? &accelerated->renderContext() : nullptr;
}

namespace {

// The document's glyph cache, in its font cache's slot for the renderer.
class GpuGlyphSlot final : public text::PDFFontCache::RendererData {
 public:
  gpu::GlyphTextureCache glyphs;
};

}  // namespace

DocumentGpuCachesScope::DocumentGpuCachesScope(gpu::gpuRenderContext* context,
                                               document::DocumentCaches& caches)
    : context_(context) {
  if (!context_) return;
  std::unique_ptr<text::PDFFontCache::RendererData>& slot =
      text::GetPDFFontCache(caches).renderer_slot();
  auto* glyphs = dynamic_cast<GpuGlyphSlot*>(slot.get());
  if (!glyphs) {
    slot = std::make_unique<GpuGlyphSlot>();
    glyphs = static_cast<GpuGlyphSlot*>(slot.get());
  }
  context_->AttachGlyphCache(&glyphs->glyphs);
  context_->AttachImageTileCache(&GetPDFImageCache(caches).gpu_tiles());
}

DocumentGpuCachesScope::~DocumentGpuCachesScope() {
  if (!context_) return;
  context_->AttachGlyphCache(nullptr);
  context_->AttachImageTileCache(nullptr);
}

DrawPageDLConsumer::DrawPageDLConsumer(RenderConsumerSetup& setup,
                                       const content::ContentRecord* record,
                                       DisplayEventListenerBase* listener,
                                       const std::optional<Rectangle>& content_bounds_area,
                                       DrawClient& client, int base_count,
                                       imaging_model::TransparencyGroup& target,
                                       const ReflowLinkLayout* reflow_layout)
    : RenderConsumer(setup, GpuContextOfGroup(setup), record, listener, content_bounds_area,
                     nullptr, reflow_layout ? reflow_layout->content_ranges() : nullptr),
      client_(client),
      base_count_(base_count),
      target_(target),
      reflow_layout_(reflow_layout) {}

void DrawPageDLConsumer::ReportProgress(const mvk::int_rectangle& dirty) {
  client_.ReportProgress(base_count_ + static_cast<int>(GetEntryIndex()), &dirty, target_);
}

namespace {

// Installed at start, read by every drawing thread.
std::atomic<ReflowLayoutSource>& ReflowSourceSlot() {
  static std::atomic<ReflowLayoutSource> source{nullptr};
  return source;
}

}  // namespace

void InstallReflowLayoutSource(ReflowLayoutSource source) { ReflowSourceSlot().store(source); }

ReflowLayoutSource InstalledReflowLayoutSource() { return ReflowSourceSlot().load(); }

bool& DrawAnnotationsOption() {
  static bool draw = true;
  return draw;
}

void DrawPage(DrawClient& client, document::DocumentCaches& caches, int render_mode,
              document::PageID page_id, const Matrix& reference, const Matrix& page_matrix,
              bool draw_annotations, TransparencyGroup& destination,
              std::shared_ptr<document::PageDisplayList> display_list,
              std::shared_ptr<const ReflowLinkLayout> reflow_layout) {
  MorvaneContext& context = GetMorvaneContext();
  int count = 0;
  std::exception_ptr failure;
  try {
    mvk::transient_heap_scope scope;
    mvk::transient_heap& heap = scope.heap();
    const store::Dictionary page = document::GetPageDictionary(caches.store(), page_id);
    const color::ColorSpaceRef space = GetPageGroupColorSpace(page, destination.colorSpace());
    TransparencyGroup* target = &destination;
    if (NeedsPageGroup(page, destination, *space))
      target = MakePageTransparencyGroup(heap, context, &destination, destination.bounds(), page,
                                         space);
    std::shared_ptr<document::PageDisplayList> list = std::move(display_list);
    if (!list) list = document::GetRepresentation(document::GetPageDisplayListCache(caches), page);
    // Every drawing clips to the visible box: a list whose content bounds
    // are known would otherwise show, on a larger destination, what lies
    // outside the box. The first drawing learns the content bounds. A
    // reflowed page is placed by its layout, not by its box: no clip.
    std::optional<Rectangle> box;
    if (!reflow_layout) {
      Rectangle visible;
      std::int32_t rotation = 0;
      document::GetPageBoxAndRotation(page, visible, rotation);
      box = visible;
    }
    failure = PlayPageDisplayList(context, client, caches, render_mode, count, *list,
                                  page_matrix, *target, box,
                                  box && !list->content_bounded(), reflow_layout.get());
    // The page group goes into the destination before the annotations are
    // drawn, so that the page's content never covers them.
    if (target != &destination)
      destination.CompositeGroup(destination.bounds(), nullptr, nullptr, nullptr, *target,
                                 nullptr);
    if (draw_annotations)
      DrawPageAnnotations(client, caches, render_mode, count, page, reference, page_matrix,
                          destination, reflow_layout.get());
  } catch (const boost::thread_interrupted&) {
    throw;
  } catch (const gpu::GLES2UnimplementedException&) {
    throw;
  } catch (...) {
    client.Finished(count + 1, destination, std::current_exception());
    return;
  }
  client.Finished(count + 1, destination, failure);
}

void DrawPageToRaster(const imaging_model::PlaneView* const destination[3],
                      mvk::pdf::document& document, std::int32_t page_index,
                      const Matrix& reference, const Matrix& page_matrix,
                      const mvk::int_rectangle& device, DrawClient& client,
                      const ReflowParameters* reflow) {
  ContextLock lock;
  MorvaneContext& context = lock.context();
  mvk::transient_heap_scope scope;
  const color::ColorSpaceRef rgb = color::GetUnmanagedColorSpace(
      color::GetDeviceColorSpaceCache(context), color::kDeviceRGB);
  const imaging_model::PaintArea area{device, device.x0, device.x1};
  imaging_model::PageBackdrop paper(context, scope.heap(), rgb);
  imaging_model::SimpleTransparencyGroup group(context, scope.heap(), area, destination, rgb,
                                               imaging_model::GroupRasterLayout(3, false), paper,
                                               true, false);
  document::PageID page = document::kNoPage;
  if (page_index >= 0) {
    try {
      page = document::GetPageMap(document.caches(), document.store()).GetPageIDForIndex(page_index);
    } catch (const std::exception&) {
      // A document without a readable page tree has no such page: the
      // drawing reports it.
    }
  }
  std::shared_ptr<const ReflowLinkLayout> layout;
  if (reflow) {
    try {
      const ReflowLayoutSource source = InstalledReflowLayoutSource();
      if (!source) throw mvk::unimplemented();
      layout = source(document, page, *reflow);
    } catch (const boost::thread_interrupted&) {
      throw;
    } catch (...) {
      client.Finished(1, group, std::current_exception());
      return;
    }
  }
  DrawPage(client, document.caches(), 2, page, reference, page_matrix, DrawAnnotationsOption(),
           group, nullptr, std::move(layout));
}

}  // namespace morvane::pdf::render
