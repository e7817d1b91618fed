// Test support only: a page view filling a headless window of the
// recording back end, on a main loop of a manual clock, and the running of
// that loop and the view's worker until both are done. Tests, the
// benchmark and the fuzz harness share it.
#pragma once

#include <memory>

#include "engineview/pdf_view.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"

namespace mvk::gui::testing {

struct ViewScene {
  platform::ui::testing::ManualMainLoop m;
  platform::ui::RecordingBackEnd screen;
  std::shared_ptr<MVKPDFView> view;
  ViewScene(platform::ui::Size size, double scale)
      : screen(size, scale),
        view(MVKPDFView::Create(platform::ui::Rect(0, 0, size.width, size.height), scale)) {
    screen.window()->AddSubview(view);
    m.loop.RunUntilIdle();
  }
  ~ViewScene() { view->setPdfDoc(nullptr); }
  ViewScene(const ViewScene&) = delete;
  ViewScene& operator=(const ViewScene&) = delete;

  // Runs the main loop (animations to their end) and the worker until
  // neither has anything left.
  void Settle() {
    for (int round = 0; round < 100; ++round) {
      m.loop.AdvanceBy(0.5);
      m.loop.RunUntilIdle();
      if (!view->tile_cache()) return;
      view->thumbnail_requester()->wait_until_idle();
      view->tile_cache()->wait_until_idle();
      if (m.loop.PendingCount() == 0) {
        m.loop.RunUntilIdle();
        view->tile_cache()->wait_until_idle();
        if (m.loop.PendingCount() == 0) return;
      }
    }
  }
  // Moves the content and tells the view, as the end of a scroll does.
  void ScrollTo(platform::ui::Point offset) {
    view->SetContentOffset(offset);
    view->scrollViewDidEndEvent();
  }
  // Zoom 1, the content's top-left corner in view.
  void ZoomToOneAtTheTop() {
    view->SetZoomScale(1);
    view->scrollViewDidEndEvent();
    Settle();
    // Bringing the content size up to date keeps the content where it is
    // on screen; the second round starts from the content's own corner.
    for (int round = 0; round < 2; ++round) {
      ScrollTo(view->MinimumOffset());
      Settle();
    }
  }
};

}  // namespace mvk::gui::testing
