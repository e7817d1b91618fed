#include "platform/ui-gtk/gtk_back_end.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/image/image_encoders.h"
#include "platform/ui-gtk/testing/x_server.h"
#include "platform/ui-gtk/view_widget.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/text_field.h"
#include "platform/ui/ui_test_support.h"

namespace platform::ui::gtk {
namespace {

using platform::ui::testing::RunProgram;
using platform::ui::testing::XServer;

// GTK opened once a process on the tests' own X server; false (the tests
// skip) when no server can start.
bool GtkOpen() {
  static const bool open = [] {
    if (!XServer::Shared().running()) return false;
    XServer::Shared().Export();
    return OpenDisplay(nullptr);
  }();
  return open;
}

// A GTK window of the back end on the GLib main loop, at the screen's top
// left (no window manager), and the running of that loop until a condition.
struct GtkScene {
  dispatch::MainLoop loop{dispatch::MakeGLibDriver()};
  dispatch::MainLoop::ScopedMain installed{loop};
  GtkApplication* application = Application();
  std::unique_ptr<GtkBackEnd> back_end;
  int paints = 0;

  // One application for the process's windows (GTK starts one up once).
  static GtkApplication* Application() {
    static GtkApplication* application = [] {
      GtkApplication* a = gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE);
      g_application_register(G_APPLICATION(a), nullptr, nullptr);
      return a;
    }();
    return application;
  }

  explicit GtkScene(Size size) {
    back_end = std::make_unique<GtkBackEnd>(application, size, "gtk test");
    back_end->Present();
    g_signal_connect(gtk_widget_get_frame_clock(back_end->root_widget()), "after-paint",
                     G_CALLBACK(+[](GdkFrameClock*, gpointer data) { ++*static_cast<int*>(data); }), &paints);
  }
  ~GtkScene() {
    g_signal_handlers_disconnect_by_data(gtk_widget_get_frame_clock(back_end->root_widget()), &paints);
    back_end.reset();
    PumpUntil([] { return !g_main_context_pending(nullptr); }, 100);
  }
  Window& window() { return *back_end->window(); }

  // Iterates GLib's context until condition holds, at most rounds times (a
  // timer wakes each iteration that waits).
  bool PumpUntil(const std::function<bool()>& condition, int rounds = 4000) {
    const guint wake = g_timeout_add(5, +[](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    while (!condition() && rounds-- > 0) g_main_context_iteration(nullptr, TRUE);
    g_source_remove(wake);
    return condition();
  }
  // Until the widgets show the views and a frame is painted with nothing
  // left to do.
  bool Settle() {
    for (int round = 0; round < 50; ++round) {
      const int before = paints;
      gtk_widget_queue_draw(back_end->root_widget());
      if (!PumpUntil([&] { return paints > before; })) return false;
      if (!back_end->frame_pending() && !loop.HasDueTask()) return true;
    }
    return false;
  }
  bool Xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    return RunProgram(args) == 0;
  }
  // The window's pixels on the screen (import of the root window, cropped).
  platform::Image Screenshot() {
    std::string png;
    if (RunProgram({"import", "-window", "root", "png:-"}, &png) != 0) return {};
    const platform::Image screen =
        platform::Image::Decode(reinterpret_cast<const std::uint8_t*>(png.data()), png.size());
    const auto w = static_cast<std::uint32_t>(window().bounds().width()),
               h = static_cast<std::uint32_t>(window().bounds().height());
    std::vector<std::uint8_t> rgba(4ull * w * h);
    for (std::uint32_t y = 0; y < h && y < screen.height(); ++y)
      std::copy_n(screen.rgba().data() + 4ull * y * screen.width(), 4ull * std::min(w, screen.width()),
                  rgba.data() + 4ull * y * w);
    return platform::Image(w, h, std::move(rgba));
  }
};

#define SKIP_WITHOUT_X()                                                            \
  if (!GtkOpen()) GTEST_SKIP() << "no X server (Xvfb, xdotool and import needed)"

double Psnr(const platform::Image& a, const platform::Image& b) {
  if (a.width() != b.width() || a.height() != b.height() || a.empty()) return 0;
  double sum = 0;
  std::size_t n = 0;
  for (std::size_t i = 0; i < a.rgba().size(); i += 4, ++n)
    for (int k = 0; k < 3; ++k) {
      const double d = a.rgba()[i + k] - b.rgba()[i + k];
      sum += d * d;
    }
  const double mse = sum / (3.0 * n);
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// A tree with what the back end must show: nesting, a scrolled and
// clipping parent, a turned view, a faded one, rounded corners with a
// border, a label and a button.
void BuildTree(Window& window) {
  auto panel = std::make_shared<View>(Rect(20, 30, 300, 200));
  panel->set_background_color(Color::Rgb(0.2, 0.4, 0.8));
  panel->set_corner_radius(12);
  panel->set_border_width(3);
  panel->set_border_color(Color::Rgb(0.9, 0.1, 0.1));
  auto label = std::make_shared<Label>(Rect(16, 20, 260, 30));
  label->set_text("Pages 1 to 12");
  label->set_text_color(Color::White());
  panel->AddSubview(label);
  auto button = std::make_shared<Button>(Rect(16, 120, 140, 44));
  button->SetTitle("Open");
  button->set_background_color(Color::Rgb(1, 1, 0.8));
  panel->AddSubview(button);
  window.AddSubview(panel);

  auto scroller = std::make_shared<View>(Rect(340, 30, 200, 200));
  scroller->set_clips_to_bounds(true);
  scroller->set_background_color(Color::Gray(0.85));
  scroller->set_bounds(Rect(40, 60, 200, 200));  // scrolled by (40, 60)
  for (int i = 0; i < 4; ++i) {
    auto tile = std::make_shared<View>(Rect(50.0 * i, 70.0 * i, 120, 60));
    tile->set_background_color(Color::Rgb(0.25 * i, 0.6, 1 - 0.25 * i));
    scroller->AddSubview(tile);
  }
  window.AddSubview(scroller);

  auto turned = std::make_shared<View>(Rect(80, 300, 160, 80));
  turned->set_background_color(Color::Rgb(0.1, 0.7, 0.3));
  turned->set_transform(AffineTransform::Rotation(0.3).Then(AffineTransform::Scale(1.2, 0.8)));
  auto inner = std::make_shared<View>(Rect(10, 10, 40, 40));
  inner->set_background_color(Color::Black());
  turned->AddSubview(inner);
  window.AddSubview(turned);

  auto faded = std::make_shared<View>(Rect(340, 300, 180, 100));
  faded->set_background_color(Color::Rgb(0.8, 0.2, 0.6));
  faded->set_alpha(0.5);
  window.AddSubview(faded);
}

// Walks the widgets beside a recording window's views of the same tree.
void ExpectAllocationsEqualFrames(GtkWidget* root, GtkWidget* widget, const View& recorded, int* count) {
  auto view = ViewOfWidget(widget);
  ASSERT_TRUE(view);
  graphene_rect_t bounds;
  ASSERT_TRUE(gtk_widget_compute_bounds(widget, root, &bounds));
  const Rect frame = recorded.ConvertRectTo(recorded.bounds(), nullptr);
  const std::string name = view->DebugName() + " #" + std::to_string(*count);
  EXPECT_NEAR(bounds.origin.x, frame.x(), 0.5) << name;
  EXPECT_NEAR(bounds.origin.y, frame.y(), 0.5) << name;
  EXPECT_NEAR(bounds.size.width, frame.width(), 1) << name;
  EXPECT_NEAR(bounds.size.height, frame.height(), 1) << name;
  ++*count;
  std::size_t i = 0;
  for (GtkWidget* c = gtk_widget_get_first_child(widget); c; c = gtk_widget_get_next_sibling(c), ++i) {
    ASSERT_LT(i, recorded.subviews().size());
    ExpectAllocationsEqualFrames(root, c, *recorded.subviews()[i], count);
  }
  EXPECT_EQ(i, recorded.subviews().size()) << name;
}

TEST(GtkBackEnd, EveryAllocationEqualsTheFrameOnTheRecordingBackEnd) {
  SKIP_WITHOUT_X();
  GtkScene s({600, 450});
  BuildTree(s.window());
  RecordingBackEnd recording({600, 450});
  BuildTree(*recording.window());
  recording.window()->LayoutIfNeeded();
  ASSERT_TRUE(s.Settle());
  int count = 0;
  ExpectAllocationsEqualFrames(s.back_end->root_widget(), s.back_end->root_widget(), *recording.window(), &count);
  EXPECT_EQ(count, 12);

  // Views moved, added and removed: the widgets follow.
  View& panel = *s.window().subviews()[0];
  View& recorded_panel = *recording.window()->subviews()[0];
  for (View* p : {&panel, &recorded_panel}) {
    p->set_frame(Rect(10, 10, 250, 180));
    p->subviews()[0]->RemoveFromSuperview();
    p->AddSubview(std::make_shared<View>(Rect(5, 5, 30, 30)));
  }
  ASSERT_TRUE(s.Settle());
  count = 0;
  ExpectAllocationsEqualFrames(s.back_end->root_widget(), s.back_end->root_widget(), *recording.window(), &count);
  EXPECT_EQ(count, 12);
}

TEST(GtkBackEnd, TheScreenShowsWhatTheRecordingBackEndDraws) {
  SKIP_WITHOUT_X();
  GtkScene s({600, 450});
  BuildTree(s.window());
  RecordingBackEnd recording({600, 450});
  BuildTree(*recording.window());
  ASSERT_TRUE(s.Settle());
  const platform::Image shown = s.Screenshot();
  const platform::Image expected = recording.Snapshot();
  const double psnr = Psnr(shown, expected);
  EXPECT_GE(psnr, 30) << "the screen differs from the recording back end's snapshot";
  if (psnr < 30 || std::getenv("FOLIVO_GTK_SHOTS")) {
    const std::string dir = ::testing::TempDir();
    auto write = [&](const std::string& name, const platform::Image& image) {
      const auto png = platform::EncodePng(image.width(), image.height(), platform::PixelLayout::kRgba,
                                           image.rgba().data());
      FILE* f = std::fopen((dir + name).c_str(), "wb");
      if (f) std::fwrite(png.data(), 1, png.size(), f), std::fclose(f);
    };
    write("gtk-shown.png", shown);
    write("gtk-recorded.png", expected);
    std::printf("screenshots in %s (PSNR %.1f dB)\n", dir.c_str(), psnr);
  }
}

}  // namespace
}  // namespace platform::ui::gtk

#undef SKIP_WITHOUT_X
