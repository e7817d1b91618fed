// Page drawing: one page of a document into pixels. The page's display list
// plays into a render consumer painting into the destination group (or a
// page group of its own over the paper, composited into the destination
// when the content is done); then its annotations are drawn; then the draw
// client hears, once, that the page is finished and whether an error
// stopped it or a part of it was lost. Everything made meanwhile lives
// under one mark of the thread's transient heap.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include "engine/content/page_display_list.h"
#include "engine/document/document.h"
#include "engine/document/page_id.h"
#include "engine/foundation/base/geometry.h"
#include "engine/raster/transparency_group.h"
#include "engine/render/render_consumer.h"
#include "engine/store/dictionary.h"

namespace mvk::pdf::draw_detail {

// What a page drawing reports to its owner.
class draw_client_base {
 public:
  virtual ~draw_client_base() = default;
  // A rendering event of the consumer (kind, code, value).
  virtual void HandleDisplayEvent(int kind, int code, int value) = 0;
  // Painted area since the last report, in device pixels, with the count
  // of entries played so far and the group painted into.
  virtual void ReportProgress(int count, const mvk::int_rectangle* dirty,
                              morvane::imaging_model::TransparencyGroup& group) = 0;
  // Once per drawing that does not end by thread interruption or a GPU
  // fallback: the entries played plus one, the destination, and the error
  // that stopped the drawing or the first failure it passed over (empty
  // when there was none).
  virtual void Finished(int count, morvane::imaging_model::TransparencyGroup& destination,
                        std::exception_ptr error) = 0;
  // Highlight colours of form fields, 0xRRGGBB; negative: none.
  virtual int GetRequiredFieldHighlightColor() = 0;
  virtual int GetFieldHighlightColor() = 0;
  // An appearance stream to draw in place of the annotation's own, or none.
  virtual std::optional<morvane::pdf::store::Dictionary> GetAppearanceOverride(
      const morvane::pdf::store::Dictionary& annotation) = 0;
};

}  // namespace mvk::pdf::draw_detail

namespace morvane::pdf::render {

using DrawClient = mvk::pdf::draw_detail::draw_client_base;

class ReflowLinkLayout;

// A reflowed drawing's parameters: the column width, the view's and the
// page's rotations (quarter turns) and, for a column cut into pages, the
// page height and the first page's offset.
struct ReflowParameters {
  double width = 0;
  std::int32_t viewRotation = 0;
  std::int32_t pageRotation = 0;
  std::optional<std::pair<double, double>> paging;
};

// The reflow layouts live above page drawing: their library installs the
// source page drawing fetches a page's layout from (through the document's
// layout cache).
using ReflowLayoutSource = std::shared_ptr<const ReflowLinkLayout> (*)(
    mvk::pdf::document& document, document::PageID page, const ReflowParameters& parameters);
void InstallReflowLayoutSource(ReflowLayoutSource source);
ReflowLayoutSource InstalledReflowLayoutSource();

// A client that ignores every report (drawing done for its side effects).
class NullClient final : public DrawClient {
 public:
  void HandleDisplayEvent(int, int, int) override {}
  void ReportProgress(int, const mvk::int_rectangle*, imaging_model::TransparencyGroup&) override {}
  void Finished(int, imaging_model::TransparencyGroup&, std::exception_ptr) override {}
  int GetRequiredFieldHighlightColor() override { return -1; }
  int GetFieldHighlightColor() override { return -1; }
  std::optional<store::Dictionary> GetAppearanceOverride(const store::Dictionary&) override {
    return std::nullopt;
  }
};

// Passes a consumer's rendering events on to the draw client.
class DrawClientEventListener final : public DisplayEventListenerBase {
 public:
  explicit DrawClientEventListener(DrawClient& client) : client_(client) {}
  void HandleEvent(int kind, int code, int value) override {
    client_.HandleDisplayEvent(kind, code, value);
  }

 private:
  DrawClient& client_;
};

// The GPU render context of the set-up's group when it is drawn on the
// GPU (an accelerated group), else none.
gpu::gpuRenderContext* GpuContextOfGroup(const RenderConsumerSetup& setup);

// Lends the document's GPU glyph and image tile caches (kept with its font
// and image caches, made on first use) to a paint through the context, for
// as long as the scope lives.
class DocumentGpuCachesScope {
 public:
  DocumentGpuCachesScope(gpu::gpuRenderContext* context, document::DocumentCaches& caches);
  ~DocumentGpuCachesScope();
  DocumentGpuCachesScope(const DocumentGpuCachesScope&) = delete;
  DocumentGpuCachesScope& operator=(const DocumentGpuCachesScope&) = delete;

 private:
  gpu::gpuRenderContext* context_;
};

// The render consumer of a page drawing: its progress reports go to the
// client with the count of entries played and the page-level group the list
// plays into (the page group or the destination), never a group nested in
// it that playback happens to be in: a client publishing progress reads the
// page's pixels from that group.
class DrawPageDLConsumer final : public RenderConsumer {
 public:
  DrawPageDLConsumer(RenderConsumerSetup& setup, const content::ContentRecord* record,
                     DisplayEventListenerBase* listener,
                     const std::optional<Rectangle>& content_bounds_area, DrawClient& client,
                     int base_count, imaging_model::TransparencyGroup& target,
                     const ReflowLinkLayout* reflow_layout = nullptr);

  void ReportProgress(const mvk::int_rectangle& dirty) override;
  // The layout of a reflowed drawing, or null.
  const ReflowLinkLayout* reflow_layout() const { return reflow_layout_; }

 private:
  DrawClient& client_;
  int base_count_;
  imaging_model::TransparencyGroup& target_;
  const ReflowLinkLayout* reflow_layout_;
};

// Whether page drawing draws annotations after the content: the process-wide
// option, on at start-up.
bool& DrawAnnotationsOption();

// The page `page` (a PageID of the document's page map) with the matrix
// from page space to device space into the destination. reference: handed
// to the annotations that keep their size or orientation. render_mode:
// handed to the render set-up. display_list: a list the caller holds,
// taken over; else the document's cached one. reflow_layout: the page's
// reflow layout: the content is played without the page-box clip (its
// placement is the layout's), through the layout's content ranges when it
// has them (each glyph and figure at its flowed position), and link borders follow the layout's link
// rectangles. Ends with the client's Finished unless thread interruption or
// a GPU fallback passes.
void DrawPage(DrawClient& client, document::DocumentCaches& caches, int render_mode,
              document::PageID page, const Matrix& reference, const Matrix& page_matrix,
              bool draw_annotations, imaging_model::TransparencyGroup& destination,
              std::shared_ptr<document::PageDisplayList> display_list = nullptr,
              std::shared_ptr<const ReflowLinkLayout> reflow_layout = nullptr);

// The page at page_index of the document's page order over white paper into
// the destination planes (shape, alpha, colour: a raster of
// imaging_model::GroupRasterLayout(3, false) over the device rectangle),
// holding the engine's context lock. A page index outside the document
// reaches the client as an error, with nothing painted. reflow: the page is
// drawn with its reflow layout for these parameters, fetched from the
// document's layout cache and held until the drawing ends (no layout
// source installed, or a layout that cannot be built, reaches the client
// as the drawing's error).
void DrawPageToRaster(const imaging_model::PlaneView* const destination[3],
                      mvk::pdf::document& document, std::int32_t page_index,
                      const Matrix& reference, const Matrix& page_matrix,
                      const mvk::int_rectangle& device, DrawClient& client,
                      const ReflowParameters* reflow = nullptr);

}  // namespace morvane::pdf::render
