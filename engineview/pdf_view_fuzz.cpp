// libFuzzer harness of the page view: the input is a PDF file, attached to
// a view in a headless window, laid out at three zooms and content offsets
// with the worker drained after each. Hostile page trees and boxes must end
// in the engine's errors or guessed sizes, never a crash, a hang or an
// exception out of a view callback.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engineview/testing/view_documents.h"
#include "engineview/testing/view_scene.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 65536) return 0;
  auto doc = mvk::pdf::testing::OpenDocument(std::string(reinterpret_cast<const char*>(data), size));
  if (!doc) return 0;
  mvk::gui::testing::ViewScene scene({200, 300}, 1);
  scene.view->setPdfDoc(doc);
  scene.Settle();
  const double zooms[3] = {0.25, 1, 3};
  const platform::ui::Point offsets[3] = {{0, 0}, {50, 400}, {10, 5000}};
  for (int i = 0; i < 3; ++i) {
    scene.view->SetZoomScale(zooms[i]);
    scene.ScrollTo(offsets[i]);
    scene.Settle();
  }
  return 0;
}
