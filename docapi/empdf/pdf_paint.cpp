// Painting page rectangles into the view's surfaces. The entry decides
// between the GPU and the CPU; a pass draws the page content and the
// overlay of one rectangle over a backdrop into the page's top group,
// whose planes are the surface's own pixels (memory) or the render
// context's frame buffer (GPU).
#include <boost/thread/exceptions.hpp>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "docapi/empdf/error_texts.h"
#include "docapi/empdf/pdf_comment.h"
#include "docapi/empdf/pdf_comment_manager.h"
#include "docapi/empdf/pdf_document.h"
#include "docapi/empdf/pdf_field_manager.h"
#include "docapi/empdf/pdf_paint_client.h"
#include "docapi/empdf/pdf_renderer.h"
#include "docapi/empdf/raster_destination.h"
#include "engine/colour/unmanaged_color_space.h"
#include "engine/document/document.h"
#include "engine/document/page_map.h"
#include "engine/foundation/base/context_lock.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/raster/gpu_render_context.h"
#include "engine/raster/matrix_operations.h"
#include "engine/render/annotation_drawing.h"
#include "engine/render/page_drawing.h"

namespace empdf {

namespace {

constexpr char kPaintContext[] = "PDFRenderer::paint";

morvane::Matrix engineMatrix(const nqdoc::Matrix& m) { return {m.a, m.b, m.c, m.d, m.e, m.f}; }

// Releases a GPU surface's render context when the entry returns.
class RenderContextLease {
 public:
  RenderContextLease(nqdoc::Surface* surface, gpu::gpuRenderContext* context)
      : surface_(surface), context_(context) {}
  ~RenderContextLease() {
    if (context_) surface_->releaseGpuRenderContext(context_);
  }
  RenderContextLease(const RenderContextLease&) = delete;
  RenderContextLease& operator=(const RenderContextLease&) = delete;

 private:
  nqdoc::Surface* surface_;
  gpu::gpuRenderContext* context_;
};

// Checks the pixels in however the pass ends.
class PixelLease {
 public:
  explicit PixelLease(nqdoc::Surface* surface) : surface_(surface) {}
  ~PixelLease() { surface_->checkIn(pixels); }
  PixelLease(const PixelLease&) = delete;
  PixelLease& operator=(const PixelLease&) = delete;
  std::uint8_t* pixels = nullptr;

 private:
  nqdoc::Surface* surface_;
};

// The overlay: each annotation of the count, as annotationAt reads it
// (none: not drawn), over the group, in its own heap mark, read and let go
// in turn. A damaged one is skipped and the next drawn; any other failure
// ends the overlay and is reported as the end of a drawing.
// With only, the positions of those of the count to draw.
void drawAnnotations(PDFPaintClient& client, morvane::pdf::document::DocumentCaches& caches, std::size_t count,
                     const std::function<std::optional<morvane::pdf::store::Dictionary>(std::size_t)>& annotationAt,
                     const morvane::Matrix& unscaled, const morvane::Matrix& page,
                     morvane::imaging_model::TransparencyGroup& group,
                     const std::vector<std::uint32_t>* only = nullptr) {
  int drawn = 0;
  try {
    mvk::transient_heap_scope scope;
    for (std::size_t k = 0; k < (only ? only->size() : count); ++k) {
      const std::size_t i = only ? (*only)[k] : k;
      mvk::transient_heap_scope annotation;
      try {
        const std::optional<morvane::pdf::store::Dictionary> dictionary = annotationAt(i);
        if (!dictionary) continue;
        morvane::pdf::render::DrawAnnotation(client, caches, 2, drawn, *dictionary, unscaled, page, group, i,
                                             nullptr);
      } catch (const mvk::corrupt_data&) {
      }
    }
  } catch (const boost::thread_interrupted&) {
    throw;
  } catch (const gpu::GLES2UnimplementedException&) {
    throw;
  } catch (...) {
    PDFPaintClient::DrawingFinished(client.renderer(), std::current_exception());
  }
}

}  // namespace

struct PDFRenderer::PassRequest {
  nqdoc::DevicePoint xy0 = 0, xy1 = 0;
  morvane::pdf::document::PageID page;
  nqdoc::PageInfo info;
  nqdoc::Matrix paintMatrix;
  std::int32_t flags = 0;
  double offsetX = 0, offsetY = 0;
  nqdoc::Comment* comment = nullptr;
};

bool PDFRenderer::paint(nqdoc::Surface* surface, nqdoc::DevicePoint xy0, nqdoc::DevicePoint xy1,
                        const morvane::pdf::document::PageID& page, const nqdoc::PageInfo& info,
                        const nqdoc::ReflowLayoutParams& reflow) {
  return paintEntry(surface, xy0, xy1, page, info, nqdoc::Matrix{}, nqdoc::kPaintPageContent,
                    reflow.x, reflow.y, nullptr);
}

bool PDFRenderer::paintWithMatrix(nqdoc::Surface* surface, nqdoc::DevicePoint xy0,
                                  nqdoc::DevicePoint xy1,
                                  const morvane::pdf::document::PageID& page,
                                  const nqdoc::PageInfo& info, const nqdoc::Matrix& matrix,
                                  std::int32_t flags) {
  return paintEntry(surface, xy0, xy1, page, info, matrix, flags, 0, 0, nullptr);
}

bool PDFRenderer::paintComment(nqdoc::Surface* surface, nqdoc::DevicePoint xy0,
                               nqdoc::DevicePoint xy1, const morvane::pdf::document::PageID& page,
                               const nqdoc::PageInfo& info, const nqdoc::Matrix& matrix,
                               nqdoc::Comment* comment) {
  return paintEntry(surface, xy0, xy1, page, info, matrix, nqdoc::kPaintOverlay, 0, 0, comment);
}

bool PDFRenderer::paintEntry(nqdoc::Surface* surface, nqdoc::DevicePoint xy0,
                             nqdoc::DevicePoint xy1, const morvane::pdf::document::PageID& page,
                             const nqdoc::PageInfo& info, const nqdoc::Matrix& paintMatrix,
                             std::int32_t flags, double offsetX, double offsetY,
                             nqdoc::Comment* comment) {
  const PassRequest request{xy0, xy1, page, info, paintMatrix, flags, offsetX, offsetY, comment};
  try {
    const std::uint8_t layers = (flags & nqdoc::kPaintPageContent ? kGpuPageLayer : 0) |
                                (flags & nqdoc::kPaintOverlay ? kGpuOverlayLayer : 0);
    const bool gpuAllowed = document_.renderingRecords().mayUseGpu(page, layers);
    gpu::gpuRenderContext* context = nullptr;
    if (surface->getSurfaceKind() == nqdoc::kSurfaceGpu)
      context = surface->acquireGpuRenderContext();
    RenderContextLease lease(surface, context);
    bool fallback = false;
    // A memory surface has no render context to fall back through: it
    // gets one CPU pass straight into its pixels, whatever the page's GPU
    // permission says.
    if (!context) return paintPass(request, surface, nullptr, fallback);
    if (gpuAllowed) {
      const bool result = paintPass(request, surface, context, fallback);
      if (!fallback) return result;
    }
    // The CPU pass into a memory surface of the frame buffer's size, then
    // one texture blit.
    std::int32_t width = 0, height = 0;
    context->GetOutputSize(width, height);
    std::unique_ptr<nqdoc::Surface> memory(surface->createCompatibleSurface(
        nqdoc::kSurfaceMemory, (flags & 3) == nqdoc::kPaintOverlay));
    if (!memory) throw std::bad_alloc();
    const bool result = paintPass(request, memory.get(), nullptr, fallback);
    std::size_t stride = 0;
    std::uint8_t* pixels = memory->checkOut(0, 0, width, height, &stride);
    if (pixels) {
      std::unique_ptr<gpu::gpuTexture> texture;
      try {
        texture.reset(context->MakeBGRATexture(width, height, pixels, stride));
        context->BlitBackdrop(*texture, {0, 0, width, height}, context->NightMode());
        if (memory->getPixelLayout() & 0x300) context->ClearAlphaToOne();
      } catch (...) {
        memory->checkIn(pixels);
        throw;
      }
      memory->checkIn(pixels);
    }
    return result;
  } catch (const boost::thread_interrupted&) {
    PDFPaintClient::DrawingFinished(*this, std::make_exception_ptr(EmbedPDFException(2)));
  } catch (...) {
    reportCurrentException(&document_, this, kPaintContext, kSeverityError);
  }
  // A paint that failed drew nothing the view can count on.
  return false;
}

void PDFRenderer::gpuFallback(const PassRequest& request, bool overlay,
                              std::exception_ptr error) {
  std::int32_t number = -1;
  if (!request.page.empty()) {
    const std::int32_t index = request.page.m_map->GetPageIndex(request.page);
    if (index >= 0) number = index + 1;
  }
  std::string message;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    message = e.what();
  }
  const std::string text = "CPU fallback triggered for page " + std::to_string(number) + " (" +
                           (overlay ? "overlay" : "page") + " fallback) due to - " + message + ".";
  if (client_) client_->reportCPUFallback(request.page, error, text);
  if (overlay)
    document_.renderingRecords().overlayLayerFellBack(request.page);
  else
    document_.renderingRecords().pageLayerFellBack(request.page);
}

bool PDFRenderer::paintPass(const PassRequest& request, nqdoc::Surface* surface,
                            gpu::gpuRenderContext* context, bool& fallback) {
  const mvk::int_rectangle rect{nqdoc::devicePointX(request.xy0), nqdoc::devicePointY(request.xy0),
                                nqdoc::devicePointX(request.xy1), nqdoc::devicePointY(request.xy1)};
  const std::int64_t width = std::int64_t{rect.x1} - rect.x0;
  const std::int64_t height = std::int64_t{rect.y1} - rect.y0;
  if (width <= 0 || height <= 0) {
    reportInternalError(&document_, kPaintContext, kSeverityWarning);
    return false;
  }
  std::shared_ptr<mvk::pdf::document>* engine = document_.getEngineDocument();
  if (!engine || !*engine) throw mvk::unknown();
  mvk::pdf::document& doc = **engine;
  morvane::ContextLock lock;
  morvane::MorvaneContext& engineContext = lock.context();
  mvk::transient_heap_scope scope;
  mvk::transient_heap& heap = scope.heap();

  const std::int32_t layout = surface->getPixelLayout();
  const std::int32_t kind = surface->getSurfaceKind();
  PixelLease pixels(surface);
  std::size_t stride = 0;
  if (kind != nqdoc::kSurfaceGpu) {
    pixels.pixels = surface->checkOut(rect.x0, rect.y0, rect.x1, rect.y1, &stride);
    if (!pixels.pixels) {
      reportInternalError(&document_, kPaintContext, kSeverityWarning);
      return false;
    }
  } else if (!context) {
    reportInternalError(&document_, kPaintContext, kSeverityWarning);
    return false;
  }
  // Glyphs and image tiles stay with the document from one paint to the
  // next.
  const morvane::pdf::render::DocumentGpuCachesScope gpuCaches(
      kind == nqdoc::kSurfaceGpu ? context : nullptr, doc.caches());

  bool result = false;
  bool overlayPhase = false;
  const mvk::int_rectangle raster{0, 0, static_cast<std::int32_t>(width),
                                  static_cast<std::int32_t>(height)};
  try {
    // The engine's groups take no attachment; the viewer's surfaces have
    // none to give.
    surface->getGroupAttachment(0);
    RasterDestination* destination =
        kind == nqdoc::kSurfaceGpu
            ? static_cast<RasterDestination*>(makeRasterDestinationAccelerated(
                  heap, layout, context, static_cast<std::int64_t>(stride), raster))
            : makeRasterDestinationCPU(heap, layout, pixels.pixels,
                                       static_cast<std::int64_t>(stride), raster);
    const morvane::color::ColorSpaceRef space = morvane::color::GetUnmanagedColorSpace(
        morvane::color::GetDeviceColorSpaceCache(engineContext),
        destination->coloursAreRGB() ? morvane::color::kDeviceRGB : morvane::color::kDeviceGray);

    nqdoc::Matrix unscaled;
    nqdoc::Matrix m;
    bool reflowed = false;
    std::shared_ptr<const morvane::pdf::render::ReflowLinkLayout> layout;
    if (reflowMode_ == 1 && !reflowLayout(request.page, 0).complexPage)
      layout = reflowDrawingLayout(request.page, 0);
    if (layout) {
      // A reflowed page is drawn unscaled and unrotated, at the offset the
      // view's axis-aligned scale puts it.
      const nqdoc::Matrix t = {1, 0, 0, 1, -request.offsetX, -request.offsetY};
      morvane::Matrix test = morvane::ConcatMatrices(
          morvane::ConcatMatrices(engineMatrix(t), engineMatrix(request.paintMatrix)),
          engineMatrix(matrix_));
      test = morvane::ConcatMatrices(test, {1, 0, 0, 1, -double(rect.x0), -double(rect.y0)});
      if (test.b != 0 || test.c != 0 || test.a == 0 || test.d == 0) return false;
      const double cx = std::max(0.0, std::ceil(test.e));
      const double cy = std::max(0.0, std::ceil(test.f));
      const nqdoc::Matrix p = pageMatrix(request.page, request.info, nqdoc::Matrix{}, &unscaled);
      const morvane::Matrix drawing = morvane::ConcatMatrices(
          engineMatrix(reflowPageMatrix(p, request.offsetX, request.offsetY)),
          {1, 0, 0, 1, -(rect.x0 + cx), -(rect.y0 + cy)});
      m = {drawing.a, drawing.b, drawing.c, drawing.d, drawing.e, drawing.f};
      reflowed = true;
    } else {
      const morvane::Matrix pm =
          engineMatrix(pageMatrix(request.page, request.info, request.paintMatrix, &unscaled));
      const morvane::Matrix shifted =
          morvane::ConcatMatrices(pm, {1, 0, 0, 1, -request.offsetX, -request.offsetY});
      m = {shifted.a, shifted.b, shifted.c, shifted.d, shifted.e, shifted.f};
    }

    PDFPaintClient client(document_, *this, surface, context);
    // An overlay alone over memory whose pixels keep their coverage (in an
    // alpha or padding byte) is drawn as the whole page's pass draws it
    // once the page is done: into the isolated group over the paper, its
    // planes holding what the page pass left. Over the present pixels as
    // its own backdrop, the group would blend the overlay against itself
    // (a Multiply highlight washed out the text under it).
    const bool overPagePass = !context && !(request.flags & nqdoc::kPaintPageContent) &&
                              !destination->GetPlaneLayout().separateAlpha;
    std::vector<std::uint8_t> pagePass;
    const std::size_t rowBytes =
        static_cast<std::size_t>(width) * static_cast<std::size_t>(destination->GetPlaneLayout().pixelBytes);
    if (overPagePass) {
      pagePass.resize(rowBytes * static_cast<std::size_t>(height));
      for (std::int64_t y = 0; y < height; ++y)
        std::memcpy(pagePass.data() + rowBytes * y, pixels.pixels + stride * y, rowBytes);
    }
    morvane::imaging_model::TransparencyBackdrop* backdrop = makeDestinationBackdrop(
        heap, engineContext, request.flags | (overPagePass ? nqdoc::kPaintPageContent : 0),
        paintOptions_, *destination, space);
    const morvane::imaging_model::PaintArea area{raster, raster.x0, raster.x1};
    morvane::imaging_model::TransparencyGroup* group;
    if (context) {
      context->SetActiveRegion(rect);
      group = context->MakeTopGroup(heap, engineContext, area, space, *backdrop);
    } else {
      group = morvane::imaging_model::MakeSimpleTransparencyGroup(
          heap, engineContext, area, destination->GetPlaneViews(), space,
          morvane::imaging_model::GroupRasterLayout(space->ComponentCount(), false), *backdrop,
          (request.flags & nqdoc::kPaintPageContent) != 0 || overPagePass, false);
      for (std::int64_t y = 0; overPagePass && y < height; ++y)
        std::memcpy(pixels.pixels + stride * y, pagePass.data() + rowBytes * y, rowBytes);
    }

    if (request.flags & nqdoc::kPaintPageContent)
      morvane::pdf::render::DrawPage(client, doc.caches(), 2, request.page,
                                     engineMatrix(unscaled), engineMatrix(m), false, *group,
                                     nullptr, layout);
    // Set when the page's annotations, read once, hold no widget: a tile
    // of a crowded page then walks none of them looking for fields.
    bool withoutWidgets = false;
    if (!reflowed && (request.flags & nqdoc::kPaintOverlay)) {
      // A real comment is drawn alone; anything else means the page's
      // whole overlay. The overlay's phase begins with the first
      // annotation drawn.
      const auto begin = [&] {
        overlayPhase = true;
        result = true;
      };
      if (const auto* comment = dynamic_cast<const PDFComment*>(request.comment)) {
        const morvane::pdf::store::Dictionary alone = comment->annotation();
        drawAnnotations(
            client, doc.caches(), 1,
            [&](std::size_t) {
              begin();
              return std::optional<morvane::pdf::store::Dictionary>(alone);
            },
            engineMatrix(unscaled), engineMatrix(m), *group);
      } else if (const std::optional<morvane::pdf::store::Array> annotations = pageAnnotations(request.page)) {
        // A tile draws the annotations whose boxes meet it, in the page's
        // order: on a page of 100,000 comments, its own few, not every one.
        std::optional<std::vector<std::uint32_t>> only;
        PDFCommentManager* comments = document_.commentManager();
        const std::shared_ptr<const AnnotationDrawIndex> index =
            comments ? comments->drawIndex(request.page) : nullptr;
        morvane::Matrix toPage;
        // Printing draws whole pages, and asks of each annotation whether
        // it prints.
        if (index && index->count == annotations->size() && !(request.flags & nqdoc::kPaintPrinting) &&
            morvane::imaging_model::InvertMatrix(toPage, engineMatrix(m))) {
          // The tile, and a pixel or two of smoothing beyond it, in page space.
          std::array<double, 4> box{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
          for (const double x : {-2.0, double(width) + 2})
            for (const double y : {-2.0, double(height) + 2}) {
              const double px = toPage.a * x + toPage.c * y + toPage.e, py = toPage.b * x + toPage.d * y + toPage.f;
              box = {std::min(box[0], px), std::min(box[1], py), std::max(box[2], px), std::max(box[3], py)};
            }
          only = index->meeting(box);
          withoutWidgets = !index->widgets;
          // The answer stays the page's, as when every annotation was
          // drawn: the viewer keeps an overlay for each tile of a page with
          // any.
          const auto* hidden = dynamic_cast<const PDFComment*>(document_.hiddenComment());
          const std::size_t hiddenHere = hidden && hidden->page() == request.page ? 1 : 0;
          if (index->dictionaries > hiddenHere) result = true;
        }
        drawAnnotations(
            client, doc.caches(), annotations->size(),
            [&](std::size_t i) {
              std::optional<morvane::pdf::store::Dictionary> annotation =
                  pageAnnotationToDraw(*annotations, i, request.flags);
              if (annotation) begin();
              return annotation;
            },
            engineMatrix(unscaled), engineMatrix(m), *group, only ? &*only : nullptr);
      }
    }
    // The form's highlights are the viewer's, not the document's: never
    // printed, and not drawn under a single comment.
    if (!reflowed && (request.flags & nqdoc::kPaintOverlay) &&
        !(request.flags & nqdoc::kPaintPrinting) && !dynamic_cast<const PDFComment*>(request.comment) &&
        !withoutWidgets) {
      std::vector<FieldOverlayRecord> records;
      if (auto* fields = static_cast<PDFFieldManager*>(document_.getFieldManager()))
        fields->getFieldHighlights(records, request.page);
      if (!records.empty()) {
        overlayPhase = true;
        paintFieldOverlays(records, *group, engineMatrix(m));
        result = true;
      }
    }
    if (context) context->CompositeQueue((request.flags & nqdoc::kPaintPageContent) != 0);
  } catch (const gpu::GLES2UnimplementedException&) {
    if (!context) throw;
    gpuFallback(request, overlayPhase, std::current_exception());
    fallback = true;
  } catch (const boost::thread_interrupted&) {
    PDFPaintClient::DrawingFinished(*this, std::make_exception_ptr(EmbedPDFException(2)));
  } catch (...) {
    reportCurrentException(&document_, this, kPaintContext, kSeverityError);
  }
  if (layout == nqdoc::kPixelLayoutGray && pixels.pixels)
    applyToneAndDither(pixels.pixels, rect.x0, rect.y0, static_cast<std::int32_t>(width),
                       static_cast<std::int32_t>(height), static_cast<std::int64_t>(stride),
                       surface->getToneTable(0), surface->getDitherMode(0));
  return result;
}

}  // namespace empdf
