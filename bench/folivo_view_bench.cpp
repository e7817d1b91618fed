// The page view in a GTK window under an Xvfb of its own: the time to the
// first complete screen of a 1,000-page file (attach, lay out, draw every
// visible tile, show it in a painted frame), and the frames painted while
// a fling decelerates through it (their mean and longest interval on the
// frame clock, and how many there were; the time is the deceleration's).
// Skipped without Xvfb.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engineview/pdf_view.h"
#include "engineview/testing/view_documents.h"
#include "platform/dispatch/main_loop.h"
#include "platform/ui-gtk/gtk_back_end.h"
#include "platform/ui-gtk/testing/x_server.h"

namespace {

using platform::ui::testing::XServer;

const std::string& ThousandPages() {
  static const std::string bytes = [] {
    std::vector<mvk::pdf::testing::TestPage> pages;
    for (int i = 0; i < 1000; ++i)
      pages.push_back({"[0 0 612 792]", mvk::pdf::testing::ShapesContent(i), ""});
    return mvk::pdf::testing::BuildPages(pages);
  }();
  return bytes;
}

bool GtkOpen() {
  static const bool open = [] {
    if (!XServer::Shared().running()) return false;
    XServer::Shared().Export();
    return platform::ui::gtk::OpenDisplay(nullptr);
  }();
  return open;
}

// A window of the back end showing the page view, and the frame clock's
// paints.
struct WindowScene {
  platform::dispatch::MainLoop loop{platform::dispatch::MakeGLibDriver()};
  platform::dispatch::MainLoop::ScopedMain installed{loop};
  std::unique_ptr<platform::ui::gtk::GtkBackEnd> back_end;
  std::shared_ptr<mvk::gui::MVKPDFView> view;
  std::vector<gint64> paints;  // frame times, microseconds

  static GtkApplication* Application() {
    static GtkApplication* application = [] {
      GtkApplication* a = gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE);
      g_application_register(G_APPLICATION(a), nullptr, nullptr);
      return a;
    }();
    return application;
  }
  WindowScene() {
    back_end = std::make_unique<platform::ui::gtk::GtkBackEnd>(
        Application(), platform::ui::Size{800, 900}, "bench");
    auto& window = *back_end->window();
    view = mvk::gui::MVKPDFView::Create(window.bounds(), window.scale());
    window.AddSubview(view);
    back_end->Present();
    g_signal_connect(
        gtk_widget_get_frame_clock(back_end->root_widget()), "after-paint",
        G_CALLBACK(+[](GdkFrameClock* clock, gpointer data) {
          static_cast<std::vector<gint64>*>(data)->push_back(gdk_frame_clock_get_frame_time(clock));
        }),
        &paints);
  }
  ~WindowScene() {
    g_signal_handlers_disconnect_by_data(gtk_widget_get_frame_clock(back_end->root_widget()),
                                         &paints);
    view->setPdfDoc(nullptr);
    view.reset();
    back_end.reset();
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }
  // Runs GLib's context until the worker has nothing left, every tile it
  // drew is shown and a frame painted them.
  void Settle() {
    const guint wake = g_timeout_add(
        5, +[](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    for (int round = 0; round < 1000; ++round) {
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      if (view->tile_cache()) {
        view->thumbnail_requester()->wait_until_idle();
        view->tile_cache()->wait_until_idle();
      }
      if (loop.PendingCount() == 0 && !back_end->frame_pending() && !view->is_decelerating()) {
        const std::size_t painted = paints.size();
        gtk_widget_queue_draw(back_end->root_widget());
        for (int i = 0; i < 400 && paints.size() == painted; ++i)
          g_main_context_iteration(nullptr, TRUE);
        if (loop.PendingCount() == 0) break;
      } else {
        g_main_context_iteration(nullptr, TRUE);
      }
    }
    g_source_remove(wake);
  }
};

void BM_FirstCompleteScreenInTheWindow(benchmark::State& state) {
  if (!GtkOpen()) {
    state.SkipWithError("no X server (Xvfb)");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    WindowScene scene;
    scene.Settle();
    state.ResumeTiming();
    scene.view->setPdfDoc(mvk::pdf::testing::OpenDocument(ThousandPages()));
    scene.Settle();
  }
}
BENCHMARK(BM_FirstCompleteScreenInTheWindow)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

void BM_FlingFrames(benchmark::State& state) {
  if (!GtkOpen()) {
    state.SkipWithError("no X server (Xvfb)");
    return;
  }
  double mean = 0, longest = 0, frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    WindowScene scene;
    scene.view->setPdfDoc(mvk::pdf::testing::OpenDocument(ThousandPages()));
    scene.Settle();
    scene.paints.clear();
    state.ResumeTiming();
    // A flick up the window: 600 points in 60 ms.
    auto& window = *scene.back_end->window();
    const double t = scene.loop.Now();
    window.HandleTouch(1, platform::ui::TouchPhase::kBegan, {400, 800}, t);
    for (int i = 1; i <= 6; ++i)
      window.HandleTouch(1, platform::ui::TouchPhase::kMoved, {400, 800 - 100.0 * i}, t + 0.01 * i);
    window.HandleTouch(1, platform::ui::TouchPhase::kEnded, {400, 200}, t + 0.06);
    // Only GLib's context runs while the view decelerates (the worker is
    // not waited for): the frames are the user's.
    const guint wake = g_timeout_add(
        5, +[](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    for (int i = 0; i < 100000 && scene.view->is_decelerating(); ++i)
      g_main_context_iteration(nullptr, TRUE);
    g_source_remove(wake);
    state.PauseTiming();
    for (std::size_t i = 1; i < scene.paints.size(); ++i) {
      const double ms = (scene.paints[i] - scene.paints[i - 1]) / 1000.0;
      mean += ms;
      longest = std::max(longest, ms);
    }
    frames += static_cast<double>(scene.paints.size());
    mean /= std::max<std::size_t>(scene.paints.size(), 2) - 1;
    state.ResumeTiming();
  }
  state.counters["frames"] = frames / static_cast<double>(state.iterations());
  state.counters["mean_frame_ms"] = mean / static_cast<double>(state.iterations());
  state.counters["longest_frame_ms"] = longest;
}
BENCHMARK(BM_FlingFrames)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
