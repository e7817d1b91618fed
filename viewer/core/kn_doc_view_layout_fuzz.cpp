// libFuzzer harness: a page list (sizes, boxes, rotations, counts, any
// double including NaN and infinities), a screen size and a stored
// position, then a run of view changes and queries through the layout and
// the conversions. Nothing may trip a sanitizer; zooms stay finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "tests/support/fuzz_input_reader.h"
#include "viewer/core/kn_doc_loader_manager.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_doc_view_navigation_state.h"

namespace {

// Only its address is used, as a non-null page map pointer for the page IDs. It is an int, so
// nothing may dereference that pointer.
int layoutFuzzMapAnchor;

class LayoutFuzzManager : public folivo::KNDocViewManager {
 public:
  // No document and no loader are passed, so every call in the harness has to work without them.
  explicit LayoutFuzzManager(nq::IntegralSize screen)
      : KNDocViewManager(nullptr, nullptr, screen) {}
};

// Keeps all 32 bits, so negatives occur: 0xFFFFFFFF becomes -1.
std::int32_t layoutFuzzInt(folivo::testing::FuzzInputReader& in) {
  return static_cast<std::int32_t>(in.U32());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using folivo::PDFViewMode;
  folivo::testing::FuzzInputReader in(data, size);
  // The signed cast lets zero and negative sizes through: 0xFFFF gives -1.
  const nq::IntegralSize screen{static_cast<std::int16_t>(in.U16()),
                                static_cast<std::int16_t>(in.U16())};
  LayoutFuzzManager manager(screen);
  folivo::KNDocViewNavigationState& state = *manager.getNavigationState();

  folivo::KNPagesData pages;
  const int count = in.Byte() % 40;
  // Chosen independently of the page count (0 to 39), so the size list can be empty, shorter or
  // longer than the page list. A first byte of 3 gives a single size; 4 followed by 45 gives 45 %
  // 41 = 4.
  const int sizes = in.Byte() % 3 == 0 ? 1 : in.Byte() % 41;
  pages.sizes = std::make_shared<std::vector<nq::RealSize>>();
  pages.geometries = std::make_shared<std::vector<nq::PageGeometry>>();
  for (int i = 0; i < sizes; ++i) {
    pages.sizes->push_back({in.Double(), in.Double()});
    const std::uint8_t turn = in.Byte();
    // Turn bytes below 200 give quarter turns, so 7 becomes 3 * 90 = 270. The rest read four more
    // bytes for an arbitrary angle, negative ones included.
    pages.geometries->push_back(
        {in.Double(), in.Double(), in.Double(), in.Double(),
         turn < 200 ? (turn % 4) * 90 : static_cast<std::int32_t>(in.U32())});
  }
  for (int i = 0; i < count; ++i)
    pages.pages.push_back(
        {reinterpret_cast<morvane::pdf::document::PageMap*>(&layoutFuzzMapAnchor), i});
  state.setPagesData(std::move(pages));

  folivo::KNLastViewedPosition last;
  // Any 32-bit index, so it may name no page in the list just set.
  last.pageIndex = layoutFuzzInt(in);
  last.scrollPosition = {layoutFuzzInt(in), layoutFuzzInt(in)};
  last.zoom = in.Double();
  last.viewMode = static_cast<std::int8_t>(in.Byte());
  state.restoreLastViewedPosition(last);

  for (int step = 0; step < 24 && in.Has(1); ++step) {
    // Ranges from -2 to 253 while the list holds at most 39 pages, so lookups miss at both ends.
    const nqdoc::PageID page = state.pageAt(static_cast<int>(in.Byte()) - 2);
    switch (in.Byte() % 10) {
      case 0:
        state.setViewMode(static_cast<PDFViewMode>(in.Byte() % 8));
        break;
      case 1:
        state.setZoomAndScrollOffset({layoutFuzzInt(in), layoutFuzzInt(in)}, in.Double());
        break;
      case 2:
        state.setScreenSize(
            {static_cast<std::int16_t>(in.U16()), static_cast<std::int16_t>(in.U16())});
        break;
      case 3:
        state.goToPage(page, false);
        break;
      case 4:
        state.navigateToRect({in.Double(), in.Double(), in.Double(), in.Double()}, page);
        break;
      case 5: {
        // A round trip: the converted point, whatever it came to, is fed back through the inverse.
        // Results are dropped, since only crashes and sanitizer reports count.
        const nq::RealPoint view =
            state.convertPageToPageView({in.Double(), in.Double()}, page, -1);
        state.convertPageViewToPage(view, page, -1);
        state.convertCanvasRectToPage({in.Double(), in.Double(), in.Double(), in.Double()}, page,
                                      PDFViewMode::Invalid, in.Byte() & 1, -1);
        break;
      }
      case 6: {
        const nq::IntegralPoint at{layoutFuzzInt(in), layoutFuzzInt(in)};
        state.getPageIDAtPoint(at, PDFViewMode::Invalid, -1);
        state.getPageIDContainingPoint(at, PDFViewMode::Invalid, -1);
        nqdoc::PageID hit;
        manager.hitTestPage(at, hit);
        break;
      }
      case 7:
        state.getMostVisiblePageID();
        state.getVisiblePageRect(page);
        break;
      case 8:
        state.setViewportSize(
            {static_cast<std::int16_t>(in.U16()), static_cast<std::int16_t>(in.U16())});
        break;
      // Reached only by 9; a new case needs a larger modulus in the switch.
      default:
        manager.isPageRectLargerThanScreen({in.Double(), in.Double(), in.Double(), in.Double()},
                                           page);
        state.pointsToPixelsRounded(in.Double(), in.Byte() & 1);
        break;
    }
    // Checked after each step, so a failing run stops at the step that broke the zoom. Aborting
    // makes libFuzzer report the input as a crash.
    if (!std::isfinite(state.getZoom())) std::abort();
  }
  return 0;
}
