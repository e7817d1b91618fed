// Test support only: a page of a document drawn through the render
// consumer over a white paper backdrop into RGB pixels, as page drawing
// will: the paper is an opaque white group, the page an isolated RGB
// group in it, composited onto the paper at the end. Also the page's
// rendering events, content bounds and the first failure the consumer
// passed over.
#pragma once

#include <cmath>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "engine/colour/unmanaged_color_space.h"
#include "engine/content/page_display_list.h"
#include "engine/content/testing/gstate_probe.h"
#include "engine/document/page_boxes.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/raster/group_test_support.h"
#include "engine/render/render_consumer.h"
#include "engine/store/array.h"

namespace morvane::pdf::render::testing {

struct PageRaster {
  int width = 0;
  int height = 0;
  // R, G, B a pixel, top row first.
  std::vector<std::uint8_t> rgb;
  std::exception_ptr failure;
  std::vector<std::tuple<int, int, int>> events;
  Rectangle content_bounds;
  // The dirty rectangles of the progress reports, empty ones left out.
  std::vector<mvk::int_rectangle> progress;
  int reports = 0;

  std::vector<int> At(int x, int y) const {
    const std::size_t i = 3 * (static_cast<std::size_t>(y) * width + x);
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
  // The binary PPM of the pixels.
  std::string Ppm() const {
    return "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n" +
           std::string(rgb.begin(), rgb.end());
  }
};

// The kind of the first failure the consumer passed over: "none",
// "corrupt_data", "unimplemented" or "other".
inline std::string FailureKind(const PageRaster& page) {
  if (!page.failure) return "none";
  try {
    std::rethrow_exception(page.failure);
  } catch (const mvk::corrupt_data&) {
    return "corrupt_data";
  } catch (const mvk::unimplemented&) {
    return "unimplemented";
  } catch (...) {
    return "other";
  }
}

class EventLog : public DisplayEventListenerBase {
 public:
  void HandleEvent(int kind, int code, int value) override { events.emplace_back(kind, code, value); }
  std::vector<std::tuple<int, int, int>> events;
};

class ProgressConsumer : public RenderConsumer {
 public:
  using RenderConsumer::RenderConsumer;
  void ReportProgress(const mvk::int_rectangle& dirty) override {
    ++reports;
    if (!mvk::rectangle::is_empty(dirty)) progress.push_back(dirty);
  }
  std::vector<mvk::int_rectangle> progress;
  int reports = 0;
};

// The page at the resolution; with bounds_area, content bounds are
// gathered within it (default user space); with ranges, drawn through them;
// with list, that display list is played (again) instead of a fresh one.
// Consumer: a ProgressConsumer (a test's own may stand in for what the page
// cannot give it, fonts).
template <class Consumer = ProgressConsumer>
inline PageRaster DrawPage(const store::Dictionary& dictionary, document::DocumentCaches& caches,
                           double dpi, const std::optional<Rectangle>& bounds_area = std::nullopt,
                           const RenderContentRanges* ranges = nullptr,
                           document::PageDisplayList* list = nullptr) {
  mvk::transient_heap_scope scope;
  mvk::transient_heap& heap = scope.heap();
  MorvaneContext& context = GetMorvaneContext();
  const Rectangle box = document::GetPageMediaBox(dictionary);
  const double s = dpi / 72;
  PageRaster out;
  out.width = static_cast<int>(std::ceil(box.width * s - 1e-6));
  out.height = static_cast<int>(std::ceil(box.height * s - 1e-6));
  const mvk::int_rectangle rect{0, 0, out.width, out.height};
  const imaging_model::PaintArea area{rect, 0, out.width};
  const color::ColorSpaceRef rgb = color::GetUnmanagedColorSpace(
      color::GetDeviceColorSpaceCache(context), color::kDeviceRGB);
  const imaging_model::Raster* white =
      imaging_model::test_support::OpaqueRaster(heap, context, rect, {255, 255, 255});
  auto* backdrop =
      heap.create<imaging_model::test_support::PlanesBackdrop>(context, heap, rgb, *white);
  imaging_model::TransparencyGroup* paper =
      imaging_model::MakeGroupWithRaster(heap, context, area, rgb, *backdrop, false, false, false);
  imaging_model::TransparencyGroup* group =
      imaging_model::MakeGroupWithRaster(heap, context, area, rgb, *paper, true, false, false);
  {
    const mvk::transient_heap::mark mark(heap);
    mvk::engine_unique_ptr<document::PageDisplayList> fresh;
    if (!list) {
      fresh = document::MakePageDisplayList(dictionary, &caches);
      list = fresh.get();
    }
    const Matrix base{s, 0, 0, -s, -box.x * s, (box.y + box.height) * s};
    RenderConsumerSetup* setup =
        RenderConsumerSetup::Create(heap, context, *group, nullptr, base, &caches, 0);
    EventLog log;
    Consumer consumer = [&] {
      if constexpr (std::is_constructible_v<Consumer, RenderConsumerSetup&, std::nullptr_t,
                                            const content::ContentRecord*, EventLog*,
                                            const std::optional<Rectangle>&, std::nullptr_t,
                                            const RenderContentRanges*>) {
        return Consumer(*setup, nullptr, &list->content_record(), &log, bounds_area, nullptr,
                        ranges);
      } else {
        return Consumer(*setup, nullptr, &list->content_record(), &log, bounds_area);
      }
    }();
    consumer.PlayDisplayList(*list);
    out.failure = consumer.first_failure();
    out.progress = consumer.progress;
    out.reports = consumer.reports;
    out.events = log.events;
    out.content_bounds = consumer.content_bounds();
  }
  paper->CompositeGroup(area, nullptr, nullptr, nullptr, *group, nullptr);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x)
      for (int i = 0; i < 3; ++i)
        out.rgb.push_back(*imaging_model::test_support::SampleAt(paper->views()[2], x, y, i));
  return out;
}

// Page object number `page` of a test document.
template <class Consumer = ProgressConsumer>
inline PageRaster DrawPage(content::testing::TestDocument& document, std::int32_t page,
                           double dpi, const std::optional<Rectangle>& bounds_area = std::nullopt,
                           const RenderContentRanges* ranges = nullptr) {
  return DrawPage<Consumer>(document.Dict(page), document.caches(), dpi, bounds_area, ranges);
}

// Objects of a one-page document: catalog 1, pages 2, page 3 with the
// media box, content 4 and the resources, and further objects.
inline std::map<std::int32_t, std::string> OnePage(const std::string& content,
                                                   const std::string& resources = "<< >>",
                                                   std::map<std::int32_t, std::string> more = {},
                                                   const std::string& media_box = "[0 0 40 40]",
                                                   const std::string& catalog_extra = "") {
  more[1] = "<< /Type /Catalog /Pages 2 0 R " + catalog_extra + " >>";
  more[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
  more[3] = "<< /Type /Page /Parent 2 0 R /MediaBox " + media_box +
            " /Contents 4 0 R /Resources " + resources + " >>";
  more[4] = "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
            "\nendstream";
  return more;
}

}  // namespace morvane::pdf::render::testing
