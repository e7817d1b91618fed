#include "platform/ui-gtk/gtk_back_end.h"

#include <array>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <adwaita.h>
#include <gdk/x11/gdkx.h>

#include "platform/dispatch/notification_center.h"
#include "platform/files/files.h"
#include "platform/image/image_encoders.h"
#include "platform/ui-gtk/stock_widgets.h"
#include "platform/ui-gtk/testing/clipboard.h"
#include "platform/ui-gtk/testing/private_bus.h"
#include "platform/ui-gtk/testing/pump.h"
#include "platform/ui-gtk/testing/x_server.h"
#include "platform/ui-gtk/view_widget.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/application.h"
#include "platform/ui/accessibility_element.h"
#include "platform/ui/button.h"
#include "platform/ui/table_view.h"
#include "platform/ui/date_picker.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/label.h"
#include "platform/ui/menu_controller.h"
#include "platform/ui/pasteboard.h"
#include "platform/ui/popover_presentation_controller.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/progress_view.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_input.h"
#include "platform/ui/text_view.h"
#include "platform/ui/ui_test_support.h"

// Fontconfig keeps allocations no one frees at exit (as in folivo-view), and
// GTK's print back ends, loaded by the first print, keep a few GLib arrays
// for the process, as JavaScriptCore keeps some of its own: the leak checker
// of a sanitizer build leaves them be.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libglib-2.0.so\nleak:libjavascriptcoregtk-6.0.so\n";
}
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

namespace platform::ui::gtk {
namespace {

using platform::ui::testing::ErrorLog;
using platform::ui::testing::RunProgram;
using ::platform::ui::gtk::testing::ClipboardAsAnotherProgramReadsIt;
using platform::ui::testing::XServer;

// Set in the process of the accessibility test (GTK takes its choice of
// accessibility once a process).
constexpr char kOnAnAccessibilityBus[] = "FOLIVO_TEST_ON_AN_ACCESSIBILITY_BUS";

// GTK opened once a process on the tests' own X server; false (the tests
// skip) when no server can start.
bool GtkOpen() {
  static const bool open = [] {
    if (!XServer::Shared().running()) return false;
    XServer::Shared().Export();
    if (g_getenv(kOnAnAccessibilityBus)) g_setenv("GTK_A11Y", "atspi", TRUE);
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

  explicit GtkScene(Size size, const std::string& title = "gtk test") {
    back_end = std::make_unique<GtkBackEnd>(application, size, title);
    back_end->Present();
    g_signal_connect(gtk_widget_get_frame_clock(back_end->root_widget()), "after-paint",
                     G_CALLBACK(+[](GdkFrameClock*, gpointer data) { ++*static_cast<int*>(data); }),
                     &paints);
  }
  ~GtkScene() {
    // No clock once the user closed the window.
    if (GdkFrameClock* clock = gtk_widget_get_frame_clock(back_end->root_widget()))
      g_signal_handlers_disconnect_by_data(clock, &paints);
    back_end.reset();
    PumpUntil([] { return !g_main_context_pending(nullptr); }, 100);
  }
  Window& window() { return *back_end->window(); }

  // Iterates GLib's context until condition holds, at most rounds times (a
  // timer wakes each iteration that waits).
  bool PumpUntil(const std::function<bool()>& condition, int rounds = 4000) {
    return ::platform::ui::gtk::testing::PumpUntil(condition, {}, rounds);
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
  platform::Image Screenshot() {
    return platform::ui::testing::ScreenTopLeft(
        static_cast<std::uint32_t>(window().bounds().width()),
        static_cast<std::uint32_t>(window().bounds().height()));
  }
};

#define SKIP_WITHOUT_X() \
  if (!GtkOpen()) GTEST_SKIP() << "no X server (Xvfb, xdotool and import needed)"

// The widget showing view, below widget; null when none does.
GtkWidget* WidgetOf(GtkWidget* widget, const View* view) {
  if (ViewOfWidget(widget).get() == view) return widget;
  for (GtkWidget* c = gtk_widget_get_first_child(widget); c; c = gtk_widget_get_next_sibling(c))
    if (GtkWidget* found = WidgetOf(c, view)) return found;
  return nullptr;
}

// Writes the image as a PNG into the tests' temporary folder, to look at.
void WriteShot(const std::string& name, const platform::Image& image) {
  const auto png = platform::EncodePng(image.width(), image.height(), platform::PixelLayout::kRgba,
                                       image.rgba().data());
  const std::string path = ::testing::TempDir() + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f) std::fwrite(png.data(), 1, png.size(), f), std::fclose(f);
  std::printf("screenshot %s\n", path.c_str());
}

bool ShotsWanted() { return std::getenv("FOLIVO_GTK_SHOTS") != nullptr; }

double Psnr(const platform::Image& a, const platform::Image& b) {
  if (a.width() != b.width() || a.height() != b.height() || a.empty()) return 0;
  return platform::ui::testing::RegionPsnr(a, b, 0, 0, static_cast<int>(a.width()),
                                           static_cast<int>(a.height()));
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
void ExpectAllocationsEqualFrames(GtkWidget* root, GtkWidget* widget, const View& recorded,
                                  int* count) {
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
  for (GtkWidget* c = gtk_widget_get_first_child(widget); c;
       c = gtk_widget_get_next_sibling(c), ++i) {
    ASSERT_LT(i, recorded.subviews().size());
    ExpectAllocationsEqualFrames(root, c, *recorded.subviews()[i], count);
  }
  EXPECT_EQ(i, recorded.subviews().size()) << name;
}

// The window's title, in any script, is the one the X server's window
// carries (what the desktop's title bar and window list show).
TEST(GtkBackEnd, TheDesktopShowsTheWindowsTitle) {
  SKIP_WITHOUT_X();
  GtkScene s({400, 300}, "Folivo");
  ASSERT_TRUE(s.Settle());
  EXPECT_EQ(s.window().title(), "Folivo");
  s.window().set_title("Глава-π.pdf — Folivo");
  EXPECT_STREQ(gtk_window_get_title(s.back_end->gtk_window()), "Глава-π.pdf — Folivo");
  EXPECT_TRUE(s.PumpUntil([&] { return !XServer::Shared().WaitForWindow("^Глава-π\\.pdf — Folivo$", 1).empty(); }, 400));
}

// Text of every script shows on the screen as the recording back end
// draws it: an outline's titles in Cyrillic, Greek, Chinese and Arabic and
// a file name with a check mark, under a bar whose long title is
// ellipsized between its buttons.
TEST(GtkBackEnd, TextOfEveryScriptShowsAsTheRecordingBackEndDrawsIt) {
  SKIP_WITHOUT_X();
  const auto build = [](Window& window) {
    window.set_background_color(Color::White());
    auto bar = std::make_shared<BarView>();
    bar->set_frame(Rect(0, 0, 400, BarView::kHeight));
    auto close = std::make_shared<BarButtonItem>("Close");
    auto back = std::make_shared<BarButtonItem>("Bookmarks");
    bar->SetItems("Глава первая: очень длинное название документа", {back}, {close});
    window.AddSubview(bar);
    const char* const lines[] = {"Глава первая", "Κεφάλαιο δεύτερο", "第三章 概述", "الفصل الرابع", "Отчёт ✓.pdf"};
    for (int i = 0; i < 5; ++i) {
      auto label = std::make_shared<Label>(Rect(20, 60 + 40.0 * i, 360, 30));
      label->set_text(lines[i]);
      window.AddSubview(label);
    }
  };
  GtkScene s({400, 300});
  build(s.window());
  RecordingBackEnd recording({400, 300});
  build(*recording.window());
  ASSERT_TRUE(s.Settle());
  const platform::Image shown = s.Screenshot();
  const platform::Image drawn = recording.window()->Snapshot();
  if (ShotsWanted()) WriteShot("gtk-scripts.png", shown);
  EXPECT_GE(Psnr(shown, drawn), 30);
  // The bar's title is cut with an ellipsis and stays clear of both
  // buttons; the labels hold the texts as given.
  const Drawing recorded = recording.window()->Record();
  const Drawing::Text* title = nullptr;
  std::vector<std::string> texts;
  for (const Drawing::Text& t : recorded.texts) {
    texts.push_back(t.utf8);
    if (t.utf8.rfind("Глава первая:", 0) == 0) title = &t;
  }
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->utf8.substr(title->utf8.size() - 3), "…");
  const auto frames = static_cast<BarView*>(recording.window()->subviews()[0].get())->ItemFrames();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_GE(title->frame.MinX(), frames[0].second.MaxX());
  EXPECT_LE(title->frame.MaxX(), frames[1].second.MinX());
  for (const char* line : {"Глава первая", "Κεφάλαιο δεύτερο", "第三章 概述", "الفصل الرابع", "Отчёт ✓.pdf"})
    EXPECT_NE(std::find(texts.begin(), texts.end(), line), texts.end()) << line;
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
  ExpectAllocationsEqualFrames(s.back_end->root_widget(), s.back_end->root_widget(),
                               *recording.window(), &count);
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
  ExpectAllocationsEqualFrames(s.back_end->root_widget(), s.back_end->root_widget(),
                               *recording.window(), &count);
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
  // What the views draw through the engine (the label's and the button's
  // text) pixel for pixel; GTK draws backgrounds, borders and corners.
  int compared = 0;
  std::function<void(const View&)> compare = [&](const View& v) {
    if (dynamic_cast<const Label*>(&v) || dynamic_cast<const Button*>(&v)) {
      const Rect r = v.ConvertRectTo(v.bounds(), nullptr);
      const int x0 = static_cast<int>(std::ceil(r.x())), y0 = static_cast<int>(std::ceil(r.y()));
      EXPECT_EQ(platform::ui::testing::RegionPsnr(
                    shown, expected, x0, y0, static_cast<int>(std::floor(r.MaxX())) - x0,
                    static_cast<int>(std::floor(r.MaxY())) - y0),
                99)
          << v.DebugName();
      ++compared;
    }
    for (const auto& subview : v.subviews()) compare(*subview);
  };
  compare(*recording.window());
  EXPECT_EQ(compared, 2);
  if (psnr < 30 || ShotsWanted()) {
    WriteShot("gtk-shown.png", shown);
    WriteShot("gtk-recorded.png", expected);
    std::printf("PSNR %.1f dB\n", psnr);
  }
}

// A scroll view filling the window with a logging delegate.
class RecordingDelegate : public ScrollView::Delegate {
 public:
  std::optional<Point> told_target;
  bool decelerating = false, ended = false;
  std::shared_ptr<View> zooming;
  void WillEndDragging(ScrollView&, Point, Point* target) override { told_target = *target; }
  void DidEndDragging(ScrollView&, bool decelerate) override { decelerating = decelerate; }
  void DidEndDecelerating(ScrollView&) override { ended = true; }
  View* ViewForZooming(ScrollView&) override { return zooming.get(); }
};

struct ScrollingScene : GtkScene {
  std::shared_ptr<ScrollView> scroll = std::make_shared<ScrollView>(Rect(0, 0, 400, 400));
  std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
  ScrollingScene() : GtkScene({400, 400}) {
    scroll->set_content_size({400, 10000});
    scroll->set_delegate(delegate);
    window().AddSubview(scroll);
  }
};

// xdotool's steps of a drag from (x, y0) to (x, y1), a pause of pause
// seconds between moves (the pace of a hand; the outcome does not hang
// on it).
std::vector<std::string> DragSteps(int x, int y0, int y1, int steps, const std::string& pause,
                                   bool release) {
  std::vector<std::string> args = {"mousemove", std::to_string(x), std::to_string(y0), "mousedown",
                                   "1"};
  for (int i = 1; i <= steps; ++i) {
    args.insert(args.end(), {"sleep", pause, "mousemove", std::to_string(x),
                             std::to_string(y0 + (y1 - y0) * i / steps)});
  }
  if (release) args.insert(args.end(), {"mouseup", "1"});
  return args;
}

TEST(GtkBackEnd, ADragScrollsByItsDistance) {
  SKIP_WITHOUT_X();
  ScrollingScene s;
  s.scroll->SetContentOffset({0, 1000});
  ASSERT_TRUE(s.Settle());
  ASSERT_TRUE(s.Xdotool(DragSteps(200, 350, 150, 10, "0.02", false)));
  EXPECT_TRUE(s.PumpUntil([&] { return s.scroll->content_offset().y >= 1199.5; }));
  EXPECT_NEAR(s.scroll->content_offset().y, 1200, 0.5);
  // Held still, then lifted: no fling.
  ASSERT_TRUE(s.Xdotool({"sleep", "0.3", "mouseup", "1"}));
  EXPECT_TRUE(s.PumpUntil([&] { return s.delegate->told_target.has_value(); }));
  EXPECT_FALSE(s.delegate->decelerating);
  EXPECT_NEAR(s.scroll->content_offset().y, 1200, 0.5);
}

// The pointer on a scroll view's right edge shows its indicator, widened,
// drawn where the toolkit places it; a drag of it scrolls by the same
// fraction of the content; the pointer gone, it goes.
TEST(GtkBackEnd, AScrollIndicatorShowsUnderThePointerAndItsDragScrolls) {
  SKIP_WITHOUT_X();
  ScrollingScene s;
  ASSERT_TRUE(s.Settle());
  const platform::Image before = s.Screenshot();
  EXPECT_FALSE(s.scroll->VerticalIndicator());
  ASSERT_TRUE(s.Xdotool({"mousemove", "200", "200", "mousemove", "396", "200"}));
  ASSERT_TRUE(s.PumpUntil([&] {
    const auto v = s.scroll->VerticalIndicator();
    return v && v->wide;
  }));
  ASSERT_TRUE(s.Settle());
  const platform::Image hovered = s.Screenshot();
  if (ShotsWanted()) WriteShot("scroll-indicator.png", hovered);
  const Rect knob = s.scroll->VerticalIndicator()->knob;
  const auto grey = [](const platform::Image& image, double x, double y) {
    const std::uint8_t* p = image.rgba().data() +
                            4ull * (static_cast<std::size_t>(y) * image.width() + static_cast<std::size_t>(x));
    return (p[0] + p[1] + p[2]) / 3;
  };
  EXPECT_LT(grey(hovered, knob.MidX(), knob.MidY()) + 60, grey(before, knob.MidX(), knob.MidY()))
      << "the knob is drawn";
  EXPECT_EQ(grey(hovered, 200, 200), grey(before, 200, 200)) << "and only the knob";
  // Taken by its middle and dragged 150 points down.
  const int x = static_cast<int>(knob.MidX()), y = static_cast<int>(knob.MidY());
  ASSERT_TRUE(s.Xdotool(DragSteps(x, y, y + 150, 10, "0.02", true)));
  ASSERT_TRUE(s.PumpUntil([&] { return s.scroll->content_offset().y > 0 && !s.scroll->is_dragging_indicator(); }));
  const double track = 400 - 2 * ScrollView::kIndicatorInset - ScrollView::kIndicatorBand;
  EXPECT_NEAR(s.scroll->content_offset().y, 150 / (track - knob.height()) * 9600, 1);
  EXPECT_FALSE(s.delegate->told_target) << "no touch reached the content";
  // Away from the edge: it lingers, then goes.
  ASSERT_TRUE(s.Xdotool({"mousemove", "200", "200"}));
  EXPECT_TRUE(s.PumpUntil([&] { return !s.scroll->VerticalIndicator(); }, 100000));
}

TEST(GtkBackEnd, AFlingStopsAtTheOffsetTheDelegateWasTold) {
  SKIP_WITHOUT_X();
  ScrollingScene s;
  ASSERT_TRUE(s.Settle());
  ASSERT_TRUE(s.Xdotool(DragSteps(200, 380, 80, 6, "0.01", true)));
  ASSERT_TRUE(s.PumpUntil([&] { return s.delegate->told_target.has_value(); }));
  ASSERT_TRUE(s.delegate->decelerating) << "the drag was too slow to fling";
  ASSERT_TRUE(s.PumpUntil([&] { return s.delegate->ended; }, 20000));
  EXPECT_EQ(s.scroll->content_offset(), s.scroll->ClampOffset(*s.delegate->told_target));
  EXPECT_GT(s.scroll->content_offset().y, 300);
}

TEST(GtkBackEnd, TheWheelScrollsAndWithCtrlZoomsAboutThePointer) {
  SKIP_WITHOUT_X();
  ScrollingScene s;
  s.delegate->zooming = std::make_shared<View>(Rect(0, 0, 400, 10000));
  s.scroll->AddSubview(s.delegate->zooming);
  s.scroll->minimum_zoom_scale = 0.5;
  s.scroll->maximum_zoom_scale = 4;
  ASSERT_TRUE(s.Settle());
  // X reports a wheel as a scroll axis whose first event only sets where
  // it starts: a turn up at the top moves nothing whichever way it counts.
  ASSERT_TRUE(s.Xdotool({"mousemove", "120", "150", "click", "4", "click", "5"}));
  EXPECT_TRUE(s.PumpUntil([&] { return s.scroll->content_offset().y != 0; }));
  EXPECT_EQ(s.scroll->content_offset(), Point(0, GtkBackEnd::kWheelStep));
  const Point pointer{120, 150};
  const Point under = (s.scroll->content_offset() + pointer) * (1 / s.scroll->zoom_scale());
  ASSERT_TRUE(s.Xdotool({"keydown", "ctrl", "click", "4", "keyup", "ctrl"}));
  EXPECT_TRUE(s.PumpUntil([&] { return s.scroll->zoom_scale() != 1; }));
  EXPECT_DOUBLE_EQ(s.scroll->zoom_scale(), GtkBackEnd::kWheelZoom);
  const Point now = (s.scroll->content_offset() + pointer) * (1 / s.scroll->zoom_scale());
  EXPECT_NEAR(now.x, under.x, 1e-9);
  EXPECT_NEAR(now.y, under.y, 1e-9);
}

TEST(GtkBackEnd, AClickRunsAButtonsActionAndTypedTextReachesAField) {
  SKIP_WITHOUT_X();
  GtkScene s({400, 300});
  auto button = std::make_shared<Button>(Rect(40, 40, 120, 44));
  button->SetTitle("Go");
  int pressed = 0;
  button->AddAction(ControlEvent::kTouchUpInside, [&](Control&) { ++pressed; });
  s.window().AddSubview(button);
  auto field = std::make_shared<TextField>(Rect(40, 150, 300, 40));
  s.window().AddSubview(field);
  ASSERT_TRUE(s.Settle());
  ASSERT_TRUE(s.Xdotool({"mousemove", "100", "60", "click", "1"}));
  EXPECT_TRUE(s.PumpUntil([&] { return pressed == 1; }));
  ASSERT_TRUE(s.Xdotool({"mousemove", "100", "170", "click", "1"}));
  ASSERT_TRUE(s.PumpUntil([&] { return field->IsFirstResponder(); }));
  ASSERT_TRUE(s.Xdotool({"type", "Page 7, ok"}));
  ASSERT_TRUE(s.Xdotool({"key", "BackSpace"}));
  EXPECT_TRUE(s.PumpUntil([&] { return field->text() == "Page 7, o"; })) << field->text();
  EXPECT_EQ(pressed, 1);
}

// The keyboard's focus ring stands out from what it rings by 3 to 1 at
// least, whatever the control's fill: a blue of its own (Get Started's), white,
// the dim grey behind a panel.
TEST(GtkBackEnd, TheFocusRingStandsOutFromEveryFill) {
  SKIP_WITHOUT_X();
  GtkScene s({460, 120});
  const auto luminance = [](platform::ui::testing::Rgb c) {
    const auto channel = [](int v) {
      const double x = v / 255.0;
      return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
  };
  const auto contrast = [&](platform::ui::testing::Rgb a, platform::ui::testing::Rgb b) {
    const double x = luminance(a), y = luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
  };
  const Color fills[] = {Color::Rgb(33 / 255.0, 117 / 255.0, 200 / 255.0), Color::White(), Color::Gray(0.2)};
  std::vector<std::shared_ptr<Button>> buttons;
  for (int i = 0; i < 3; ++i) {
    auto b = std::make_shared<Button>(Rect(20 + 145.0 * i, 30, 130, 50));
    b->SetTitle("Get Started");
    b->set_background_color(fills[i]);
    s.window().AddSubview(b);
    buttons.push_back(b);
  }
  ASSERT_TRUE(s.Settle());
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(s.window().HandleKey("Tab"));
    ASSERT_EQ(s.window().focused_view(), buttons[static_cast<std::size_t>(i)].get());
    ASSERT_TRUE(s.Settle());
    const platform::Image shot = s.Screenshot();
    if (ShotsWanted()) WriteShot("focus-ring-" + std::to_string(i) + ".png", shot);
    const int x0 = 20 + 145 * i;
    const platform::ui::testing::Rgb fill = platform::ui::testing::PixelAt(shot, x0 + 10, 30 + 12);
    // Down the ring's band at the middle of the top edge, from the edge in.
    double best = 0;
    for (int y = 30; y < 30 + 6; ++y)
      best = std::max(best, contrast(platform::ui::testing::PixelAt(shot, x0 + 65, y), fill));
    EXPECT_GE(best, 3.0) << "the ring beside fill " << fill.r << "," << fill.g << "," << fill.b;
  }
}

// A delegate that refuses digits and counts Returns.
class NoDigits : public TextField::Delegate {
 public:
  int returns = 0;
  bool ShouldChangeCharacters(TextField&, std::size_t, std::size_t,
                              const std::string& replacement) override {
    return replacement.find_first_of("0123456789") == std::string::npos;
  }
  bool ShouldReturn(TextField&) override { return ++returns, true; }
};

// A progress view is GTK's own bar, read out as a progress bar with its
// percentage; a progress out of range empties it.
TEST(GtkBackEnd, ProgressViewsAreStockProgressBars) {
  SKIP_WITHOUT_X();
  GtkScene s({400, 240});
  auto bar = std::make_shared<ProgressView>(Rect(40, 40, 300, 4));
  bar->set_accessibility_label("Downloading");
  bar->set_progress(0.4);
  s.window().AddSubview(bar);
  ASSERT_TRUE(s.Settle());
  GtkWidget* stock = StockWidgetOf(WidgetOf(s.back_end->root_widget(), bar.get()));
  ASSERT_TRUE(GTK_IS_PROGRESS_BAR(stock));
  EXPECT_DOUBLE_EQ(gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(stock)), 0.4);
  EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(stock)), GTK_ACCESSIBLE_ROLE_PROGRESS_BAR);
  bar->set_progress(2);
  ASSERT_TRUE(s.Settle());
  EXPECT_DOUBLE_EQ(gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(stock)), 0);
}

// The widgets of a kind below widget, in the order GTK keeps them.
void CollectWidgets(GtkWidget* widget, GType type, std::vector<GtkWidget*>& out) {
  if (G_TYPE_CHECK_INSTANCE_TYPE(widget, type)) out.push_back(widget);
  for (GtkWidget* c = gtk_widget_get_first_child(widget); c; c = gtk_widget_get_next_sibling(c))
    CollectWidgets(c, type, out);
}

double LocalInstant(int year, int month, int day, int hour, int minute, int second) {
  GDateTime* t = g_date_time_new_local(year, month, day, hour, minute, second);
  const double seconds = static_cast<double>(g_date_time_to_unix(t));
  g_date_time_unref(t);
  return seconds;
}

// A date picker is a calendar and spin buttons for the hour and minute
// showing its instant in the user's time zone: a day picked, an hour
// turned, a click on what shows is the user's choice; a date set in code
// is shown and sent nowhere; its mode decides which widgets it has.
TEST(GtkBackEnd, DatePickersAreCalendarsAndSpinButtonsTheUserChoosesWith) {
  SKIP_WITHOUT_X();
  GtkScene s({600, 400});
  auto picker = std::make_shared<DatePicker>(Rect(0, 0, 600, 300));
  picker->set_accessibility_label("Date of birth");
  picker->set_mode(DatePicker::Mode::kDateAndTime);
  picker->set_date(LocalInstant(2024, 3, 5, 14, 7, 30));
  int chosen = 0;
  picker->AddAction(ControlEvent::kValueChanged, [&](Control&) { ++chosen; });
  s.window().AddSubview(picker);
  ASSERT_TRUE(s.Settle());
  GtkWidget* stock = StockWidgetOf(WidgetOf(s.back_end->root_widget(), picker.get()));
  ASSERT_NE(stock, nullptr);
  std::vector<GtkWidget*> calendars, spins;
  CollectWidgets(stock, GTK_TYPE_CALENDAR, calendars);
  CollectWidgets(stock, GTK_TYPE_SPIN_BUTTON, spins);
  ASSERT_EQ(calendars.size(), 1u);
  ASSERT_EQ(spins.size(), 2u);
  GDateTime* shown = gtk_calendar_get_date(GTK_CALENDAR(calendars[0]));
  EXPECT_EQ(g_date_time_get_year(shown), 2024);
  EXPECT_EQ(g_date_time_get_month(shown), 3);
  EXPECT_EQ(g_date_time_get_day_of_month(shown), 5);
  g_date_time_unref(shown);
  EXPECT_EQ(gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(spins[0])), 14);
  EXPECT_EQ(gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(spins[1])), 7);
  EXPECT_EQ(std::string(gtk_editable_get_text(GTK_EDITABLE(spins[1]))), "07");
  EXPECT_EQ(chosen, 0) << "showing the date is no choice";
  // A day picked keeps the time; an hour turned keeps the day.
  GDateTime* ninth = g_date_time_new_local(2024, 3, 9, 0, 0, 0);
  gtk_calendar_select_day(GTK_CALENDAR(calendars[0]), ninth);
  g_date_time_unref(ninth);
  EXPECT_EQ(chosen, 1);
  EXPECT_EQ(picker->date(), LocalInstant(2024, 3, 9, 14, 7, 30));
  gtk_spin_button_set_value(GTK_SPIN_BUTTON(spins[0]), 9);
  EXPECT_EQ(chosen, 2);
  EXPECT_EQ(picker->date(), LocalInstant(2024, 3, 9, 9, 7, 30));
  // A click on what shows writes it, changed or not.
  ASSERT_TRUE(s.Settle());
  graphene_rect_t hour;
  ASSERT_TRUE(gtk_widget_compute_bounds(spins[0], s.back_end->root_widget(), &hour));
  ASSERT_TRUE(s.Xdotool({"mousemove", std::to_string(static_cast<int>(hour.origin.x + hour.size.width / 2)),
                         std::to_string(static_cast<int>(hour.origin.y + hour.size.height / 2)), "click", "1"}));
  EXPECT_TRUE(s.PumpUntil([&] { return chosen == 3; })) << chosen;
  EXPECT_EQ(picker->date(), LocalInstant(2024, 3, 9, 9, 7, 30));
  // Set in code: shown, not chosen.
  picker->set_date(LocalInstant(2025, 12, 31, 23, 59, 0));
  ASSERT_TRUE(s.Settle());
  shown = gtk_calendar_get_date(GTK_CALENDAR(calendars[0]));
  EXPECT_EQ(g_date_time_get_year(shown), 2025);
  EXPECT_EQ(g_date_time_get_day_of_year(shown), 365);
  g_date_time_unref(shown);
  EXPECT_EQ(gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(spins[0])), 23);
  EXPECT_EQ(chosen, 3);
  // A date only: the calendar alone; a time only: the spin buttons alone.
  picker->set_mode(DatePicker::Mode::kDate);
  ASSERT_TRUE(s.Settle());
  stock = StockWidgetOf(WidgetOf(s.back_end->root_widget(), picker.get()));
  calendars.clear(), spins.clear();
  CollectWidgets(stock, GTK_TYPE_CALENDAR, calendars);
  CollectWidgets(stock, GTK_TYPE_SPIN_BUTTON, spins);
  EXPECT_EQ(calendars.size(), 1u);
  EXPECT_EQ(spins.size(), 0u);
  picker->set_mode(DatePicker::Mode::kTime);
  ASSERT_TRUE(s.Settle());
  stock = StockWidgetOf(WidgetOf(s.back_end->root_widget(), picker.get()));
  calendars.clear(), spins.clear();
  CollectWidgets(stock, GTK_TYPE_CALENDAR, calendars);
  CollectWidgets(stock, GTK_TYPE_SPIN_BUTTON, spins);
  EXPECT_EQ(calendars.size(), 0u);
  ASSERT_EQ(spins.size(), 2u);
  EXPECT_EQ(gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(spins[1])), 59);
  // A disabled picker's widgets take no input.
  picker->set_enabled(false);
  ASSERT_TRUE(s.Settle());
  EXPECT_FALSE(gtk_widget_get_sensitive(stock));
}

TEST(GtkBackEnd, TextFieldsAreStockEntriesTheFieldsDecideAbout) {
  SKIP_WITHOUT_X();
  GtkScene s({400, 240});
  auto name = std::make_shared<TextField>(Rect(40, 40, 300, 40));
  name->placeholder = "Name";
  auto delegate = std::make_shared<NoDigits>();
  name->set_delegate(delegate);
  auto secret = std::make_shared<TextField>(Rect(40, 120, 300, 40));
  secret->secure_text_entry = true;
  secret->set_text("olé");
  s.window().AddSubview(name);
  s.window().AddSubview(secret);
  ASSERT_TRUE(s.Settle());
  GtkWidget* entry = StockWidgetOf(WidgetOf(s.back_end->root_widget(), name.get()));
  GtkWidget* password = StockWidgetOf(WidgetOf(s.back_end->root_widget(), secret.get()));
  ASSERT_TRUE(GTK_IS_ENTRY(entry));
  ASSERT_TRUE(GTK_IS_PASSWORD_ENTRY(password));
  EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(entry)),
            GTK_ACCESSIBLE_ROLE_TEXT_BOX);
  EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(password)),
            GTK_ACCESSIBLE_ROLE_TEXT_BOX);
  EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(password)), "olé");
  graphene_rect_t bounds;
  ASSERT_TRUE(gtk_widget_compute_bounds(entry, s.back_end->root_widget(), &bounds));
  EXPECT_EQ(bounds.origin.x, 40);
  EXPECT_EQ(bounds.origin.y, 40);
  EXPECT_EQ(bounds.size.width, 300);

  // A click in the entry makes the field the first responder; the digits
  // its delegate refuses never reach the entry.
  ASSERT_TRUE(s.Xdotool({"mousemove", "100", "60", "click", "1"}));
  ASSERT_TRUE(s.PumpUntil([&] { return name->IsFirstResponder(); }));
  ASSERT_TRUE(s.Xdotool({"type", "Page 12 of 30"}));
  ASSERT_TRUE(s.PumpUntil([&] { return name->text() == "Page  of "; })) << name->text();
  EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(entry)), "Page  of ");
  ASSERT_TRUE(s.Xdotool({"key", "Return"}));
  EXPECT_TRUE(s.PumpUntil([&] { return delegate->returns == 1; }));
  // A selection replaced at once (Ctrl+A, then a letter).
  ASSERT_TRUE(s.Xdotool({"key", "ctrl+a"}));
  ASSERT_TRUE(s.Xdotool({"type", "x"}));
  EXPECT_TRUE(s.PumpUntil([&] { return name->text() == "x"; })) << name->text();

  // Into the other: the first resigns; the app's own edit shows.
  ASSERT_TRUE(s.Xdotool({"mousemove", "100", "140", "click", "1"}));
  ASSERT_TRUE(s.PumpUntil([&] { return secret->IsFirstResponder(); }));
  EXPECT_FALSE(name->IsFirstResponder());
  // Characters of the entry are bytes of the field: after a two-byte one.
  ASSERT_TRUE(s.Xdotool({"key", "End"}));
  ASSERT_TRUE(s.Xdotool({"type", "s9"}));
  ASSERT_TRUE(s.Xdotool({"key", "Left", "BackSpace"}));
  EXPECT_TRUE(s.PumpUntil([&] { return secret->text() == "olé9"; })) << secret->text();
  name->set_text("set by the app");
  ASSERT_TRUE(s.Settle());
  EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(entry)), "set by the app");
  if (ShotsWanted()) WriteShot("gtk-entries.png", s.Screenshot());
  // The app resigns the field: the window takes the focus back.
  secret->ResignFirstResponder();
  ASSERT_TRUE(s.Settle());
  EXPECT_TRUE(gtk_widget_has_focus(s.back_end->root_widget()));
}

// Refuses digits; takes "x" as "X" by an edit of its own, its caret after
// it (as a form's keystroke script rewrites).
class Rewriting : public TextField::Delegate {
 public:
  std::vector<std::string> seen;
  bool ShouldChangeCharacters(TextField& view, std::size_t location, std::size_t length,
                              const std::string& replacement) override {
    seen.push_back(replacement);
    if (replacement.find_first_of("0123456789") != std::string::npos) return false;
    if (replacement != "x") return true;
    std::string text = view.text();
    text.replace(location, length, "X");
    view.set_text(text);
    view.set_selected_range({location + 1, 0});
    return false;
  }
};

TEST(GtkBackEnd, TextViewsAreStockTextViewsTheViewsDecideAbout) {
  SKIP_WITHOUT_X();
  struct KeyedTextView : TextView {
    using TextView::TextView;
    std::vector<std::string> keys;
    bool KeyPressed(const std::string& key) override {
      keys.push_back(key);
      // Taken as a form editor takes it: not typed.
      return key == "Shift+Tab" || TextView::KeyPressed(key);
    }
  };
  GtkScene s({400, 240});
  auto view = std::make_shared<KeyedTextView>(Rect(40, 40, 300, 120));
  auto delegate = std::make_shared<Rewriting>();
  view->set_delegate(delegate);
  view->set_text("é");
  s.window().AddSubview(view);
  ASSERT_TRUE(s.Settle());
  GtkWidget* scroller = StockWidgetOf(WidgetOf(s.back_end->root_widget(), view.get()));
  ASSERT_TRUE(GTK_IS_SCROLLED_WINDOW(scroller));
  GtkWidget* text = gtk_scrolled_window_get_child(GTK_SCROLLED_WINDOW(scroller));
  ASSERT_TRUE(GTK_IS_TEXT_VIEW(text));
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(text));
  const auto shown = [&] {
    GtkTextIter a, b;
    gtk_text_buffer_get_bounds(buffer, &a, &b);
    char* t = gtk_text_buffer_get_text(buffer, &a, &b, FALSE);
    std::string out = t;
    g_free(t);
    return out;
  };
  EXPECT_EQ(shown(), "é");
  graphene_rect_t bounds;
  ASSERT_TRUE(gtk_widget_compute_bounds(scroller, s.back_end->root_widget(), &bounds));
  EXPECT_EQ(bounds.origin.x, 40);
  EXPECT_EQ(bounds.size.height, 120);

  // A click focuses it; Return types a line break; digits never reach the
  // buffer; the view's rewrite shows with its caret mid-text.
  ASSERT_TRUE(s.Xdotool({"mousemove", "200", "100", "click", "1"}));
  ASSERT_TRUE(s.PumpUntil([&] { return view->IsFirstResponder(); }));
  ASSERT_TRUE(s.Xdotool({"key", "ctrl+End"}));
  ASSERT_TRUE(s.Xdotool({"type", "a1b"}));
  ASSERT_TRUE(s.Xdotool({"key", "Return", "c", "Left", "x", "y"}));
  ASSERT_TRUE(s.PumpUntil([&] { return view->text() == "éab\nXyc"; })) << view->text();
  ASSERT_TRUE(s.Settle());
  EXPECT_EQ(shown(), "éab\nXyc");
  EXPECT_NE(std::find(delegate->seen.begin(), delegate->seen.end(), "\n"), delegate->seen.end());
  // Backspace is a deletion the view is asked about.
  ASSERT_TRUE(s.Xdotool({"key", "BackSpace"}));
  ASSERT_TRUE(s.PumpUntil([&] { return view->text() == "éab\nXc"; })) << view->text();
  // Tab is typed text; Shift+Tab the view's key.
  ASSERT_TRUE(s.Xdotool({"key", "Tab", "shift+Tab"}));
  ASSERT_TRUE(s.PumpUntil([&] {
    return std::find(view->keys.begin(), view->keys.end(), "Shift+Tab") != view->keys.end();
  }));
  EXPECT_EQ(view->text(), "éab\nX\tc");
  if (ShotsWanted()) WriteShot("gtk-text-view.png", s.Screenshot());
  view->ResignFirstResponder();
  ASSERT_TRUE(s.Settle());
  EXPECT_TRUE(gtk_widget_has_focus(s.back_end->root_widget()));
}

// The first widget below widget of GTK type type (and label, for a button),
// depth first; null when none is.
GtkWidget* FindWidget(GtkWidget* widget, GType type, const std::string& label = "") {
  if (G_TYPE_CHECK_INSTANCE_TYPE(widget, type) &&
      (label.empty() || (GTK_IS_BUTTON(widget) && gtk_button_get_label(GTK_BUTTON(widget)) &&
                         label == gtk_button_get_label(GTK_BUTTON(widget)))))
    return widget;
  for (GtkWidget* c = gtk_widget_get_first_child(widget); c; c = gtk_widget_get_next_sibling(c))
    if (GtkWidget* found = FindWidget(c, type, label)) return found;
  return nullptr;
}

// xdotool's steps of a click at the centre of a widget of a window of ours
// (its own X window: a dialog is not inside the main one).
std::vector<std::string> ClickOn(GtkWidget* widget) {
  GtkNative* native = gtk_widget_get_native(widget);
  graphene_rect_t bounds;
  if (!native || !gtk_widget_compute_bounds(widget, GTK_WIDGET(native), &bounds)) return {};
  double nx = 0, ny = 0;
  gtk_native_get_surface_transform(native, &nx, &ny);
  const unsigned long xid = gdk_x11_surface_get_xid(gtk_native_get_surface(native));
  return {"mousemove",
          "--window",
          std::to_string(xid),
          std::to_string(std::lround(nx + bounds.origin.x + bounds.size.width / 2)),
          std::to_string(std::lround(ny + bounds.origin.y + bounds.size.height / 2)),
          "click",
          "1"};
}

struct AlertScene : GtkScene {
  std::shared_ptr<ViewController> root = std::make_shared<ViewController>();
  std::shared_ptr<AlertController> alert =
      AlertController::Make("Delete page?", "This cannot be undone.");
  std::string answer;
  AlertScene() : GtkScene({500, 400}) {
    window().set_root_view_controller(root);
    for (auto [title, style] : {std::pair{"Cancel", AlertAction::Style::kCancel},
                                std::pair{"Delete", AlertAction::Style::kDestructive}})
      alert->AddAction({title, style, [this](const AlertAction& a) { answer = a.title; }});
  }
  // Presents the alert; its dialog once shown.
  GtkWidget* Show() {
    root->Present(alert, false);
    GtkWindow* dialog = back_end->DialogOf(*alert);
    if (!dialog || !PumpUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(dialog)); }) ||
        !Settle())
      return nullptr;
    return GTK_WIDGET(dialog);
  }
  // Until the alert is gone and its dialog with it.
  bool Gone() {
    return PumpUntil(
               [&] { return !answer.empty() && root->presented_view_controller() == nullptr; }) &&
           back_end->DialogOf(*alert) == nullptr;
  }
};

TEST(GtkBackEnd, AnAlertIsAMessageDialogWhoseButtonsAnswer) {
  SKIP_WITHOUT_X();
  AlertScene s;
  GtkWidget* dialog = s.Show();
  ASSERT_TRUE(ADW_IS_MESSAGE_DIALOG(dialog));
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), s.back_end->gtk_window());
  EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(dialog)));
  EXPECT_STREQ(adw_message_dialog_get_heading(ADW_MESSAGE_DIALOG(dialog)), "Delete page?");
  EXPECT_STREQ(adw_message_dialog_get_body(ADW_MESSAGE_DIALOG(dialog)), "This cannot be undone.");
  EXPECT_TRUE(s.alert->view()->hidden()) << "the toolkit's drawing of the alert is shown too";
  if (ShotsWanted()) WriteShot("gtk-alert.png", platform::ui::testing::ScreenTopLeft(500, 400));
  GtkWidget* del = FindWidget(dialog, GTK_TYPE_BUTTON, "Delete");
  ASSERT_NE(del, nullptr);
  EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(del)), GTK_ACCESSIBLE_ROLE_BUTTON);
  ASSERT_TRUE(s.Xdotool(ClickOn(del)));
  EXPECT_TRUE(s.Gone());
  EXPECT_EQ(s.answer, "Delete");
}

// The alert rule: the buttons stand Cancel first and the safe default
// last, destructive choices between; the focus starts on the default, so
// Return keeps the edits; with no safe default (Sign Out), on Cancel. The
// dialog's window is named by its heading, as the app's windows are.
TEST(GtkBackEnd, AnAlertsButtonsStandCancelFirstAndItsFocusIsNeverOnADestructiveChoice) {
  SKIP_WITHOUT_X();
  struct Case {
    std::vector<std::pair<const char*, AlertAction::Style>> added;
    std::vector<std::string> shown;
    const char* focused;
  };
  using S = AlertAction::Style;
  const Case cases[] = {
      {{{"Keep Editing", S::kCancel}, {"Save a Copy…", S::kDefault}, {"Close Without Saving", S::kDestructive}},
       {"Keep Editing", "Close Without Saving", "Save a Copy…"},
       "Save a Copy…"},
      {{{"Sign Out", S::kDestructive}, {"Cancel", S::kCancel}}, {"Cancel", "Sign Out"}, "Cancel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.focused);
    GtkScene s({500, 400});
    auto root = std::make_shared<ViewController>();
    s.window().set_root_view_controller(root);
    auto alert = AlertController::Make("Your Changes Could Not Be Saved", "The edits could not be saved.");
    std::string answer;
    for (const auto& [title, style] : c.added)
      alert->AddAction({title, style, [&answer](const AlertAction& a) { answer = a.title; }});
    root->Present(alert, false);
    GtkWindow* dialog = s.back_end->DialogOf(*alert);
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(s.PumpUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(dialog)); }));
    ASSERT_TRUE(s.Settle());
    const std::string title = gtk_window_get_title(dialog) ? gtk_window_get_title(dialog) : "";
    EXPECT_EQ(title.rfind("Your Changes Could Not Be Saved", 0), 0u) << title;
    // The buttons of the layout drawn (the dialog lays them out in a row
    // and in a column, in a squeezer that shows the one that fits): a row
    // reads from the left, a column from the bottom.
    GtkWidget* layout = nullptr;
    const std::function<void(GtkWidget*)> squeezer = [&](GtkWidget* widget) {
      if (std::strcmp(G_OBJECT_TYPE_NAME(widget), "AdwSqueezer") == 0) g_object_get(widget, "visible-child", &layout, nullptr);
      for (GtkWidget* w = gtk_widget_get_first_child(widget); w && !layout; w = gtk_widget_get_next_sibling(w)) squeezer(w);
    };
    squeezer(GTK_WIDGET(dialog));
    ASSERT_TRUE(layout);
    g_object_unref(layout);
    std::vector<std::pair<double, std::string>> row, column;
    const std::function<void(GtkWidget*)> walk = [&](GtkWidget* widget) {
      GtkWidget* child = GTK_IS_BUTTON(widget) ? gtk_button_get_child(GTK_BUTTON(widget)) : nullptr;
      graphene_rect_t b;
      if (child && GTK_IS_LABEL(child) && gtk_widget_compute_bounds(widget, GTK_WIDGET(dialog), &b)) {
        row.emplace_back(b.origin.x, gtk_label_get_text(GTK_LABEL(child)));
        column.emplace_back(-b.origin.y, gtk_label_get_text(GTK_LABEL(child)));
      }
      for (GtkWidget* w = gtk_widget_get_first_child(widget); w; w = gtk_widget_get_next_sibling(w)) walk(w);
    };
    walk(layout);
    std::sort(row.begin(), row.end());
    std::sort(column.begin(), column.end());
    const bool in_a_row = std::all_of(column.begin(), column.end(), [&](const auto& e) {
      return e.first == column.front().first;
    });
    std::vector<std::string> shown;
    for (const auto& [at, label] : in_a_row ? row : column) shown.push_back(label);
    EXPECT_EQ(shown, c.shown) << (in_a_row ? "in a row" : "in a column");
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(dialog));
    GtkWidget* label = focus && GTK_IS_BUTTON(focus) ? gtk_button_get_child(GTK_BUTTON(focus)) : nullptr;
    ASSERT_TRUE(label && GTK_IS_LABEL(label)) << "no button has the focus";
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(label)), c.focused);
    ASSERT_TRUE(s.Xdotool({"key", "Return"}));
    EXPECT_TRUE(s.PumpUntil([&] { return !answer.empty(); }));
    EXPECT_EQ(answer, c.focused) << "Return chose another";
  }
}

// A title with underscores (a text not yet translated shows its key) is
// shown as it is: no underscore is taken as a mnemonic.
TEST(GtkBackEnd, AnAlertsButtonsShowTheirTitlesUnderscoresIncluded) {
  SKIP_WITHOUT_X();
  AlertScene s;
  s.alert->AddAction({"IDS_UNDO_PARAGRAPH_TEXT", AlertAction::Style::kDefault, [](const AlertAction&) {}});
  GtkWidget* dialog = s.Show();
  ASSERT_NE(dialog, nullptr);
  std::vector<std::string> shown;
  const std::function<void(GtkWidget*)> walk = [&](GtkWidget* widget) {
    if (GTK_IS_LABEL(widget) && gtk_widget_get_mapped(widget)) shown.push_back(gtk_label_get_text(GTK_LABEL(widget)));
    for (GtkWidget* c = gtk_widget_get_first_child(widget); c; c = gtk_widget_get_next_sibling(c)) walk(c);
  };
  walk(dialog);
  EXPECT_NE(std::find(shown.begin(), shown.end(), "IDS_UNDO_PARAGRAPH_TEXT"), shown.end())
      << "shown: " << ::testing::PrintToString(shown);
}

TEST(GtkBackEnd, EscapeInAnAlertsDialogCancelsAndItsEntriesFeedItsFields) {
  SKIP_WITHOUT_X();
  AlertScene s;
  s.alert->AddTextField([](TextField& f) { f.placeholder = "Name"; });
  s.alert->AddTextField([](TextField& f) { f.secure_text_entry = true; });
  GtkWidget* dialog = s.Show();
  ASSERT_TRUE(dialog);
  GtkWidget* entry = FindWidget(dialog, GTK_TYPE_ENTRY);
  GtkWidget* password = FindWidget(dialog, GTK_TYPE_PASSWORD_ENTRY);
  ASSERT_TRUE(entry && password);
  ASSERT_TRUE(s.PumpUntil([&] { return s.alert->text_fields()[0]->IsFirstResponder(); }));
  ASSERT_TRUE(s.Xdotool({"type", "Ann"}));
  EXPECT_TRUE(s.PumpUntil([&] { return s.alert->text_fields()[0]->text() == "Ann"; }));
  ASSERT_TRUE(s.Xdotool(ClickOn(password)));
  ASSERT_TRUE(s.PumpUntil([&] { return s.alert->text_fields()[1]->IsFirstResponder(); }));
  ASSERT_TRUE(s.Xdotool({"type", "s3cret"}));
  EXPECT_TRUE(s.PumpUntil([&] { return s.alert->text_fields()[1]->text() == "s3cret"; }));
  EXPECT_FALSE(s.alert->text_fields()[0]->IsFirstResponder());
  if (ShotsWanted()) {
    s.PumpUntil([] { return false; }, 40);  // the dialog's frames drawn
    WriteShot("gtk-alert-fields.png", platform::ui::testing::ScreenTopLeft(500, 400));
  }
  ASSERT_TRUE(s.Xdotool({"key", "Escape"}));
  EXPECT_TRUE(s.Gone());
  EXPECT_EQ(s.answer, "Cancel");
}

TEST(GtkBackEnd, AnAlertWithoutACancelActionStaysThroughEscape) {
  SKIP_WITHOUT_X();
  GtkScene s({300, 200});
  auto root = std::make_shared<ViewController>();
  s.window().set_root_view_controller(root);
  auto alert = AlertController::Make("Saved", "");
  alert->AddAction({"OK", AlertAction::Style::kDefault, nullptr, true});
  root->Present(alert, false);
  GtkWindow* dialog = s.back_end->DialogOf(*alert);
  ASSERT_TRUE(dialog);
  ASSERT_TRUE(s.PumpUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(dialog)); }));
  ASSERT_TRUE(s.Xdotool({"key", "Escape"}));
  s.PumpUntil([] { return !g_main_context_pending(nullptr); }, 200);
  EXPECT_EQ(root->presented_view_controller(), alert.get());
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(dialog)));
  // Dismissed by the app: the dialog goes with it.
  root->Dismiss(false);
  EXPECT_TRUE(s.PumpUntil([&] { return s.back_end->DialogOf(*alert) == nullptr; }));
}

TEST(GtkBackEnd, AUrlNothingOpensIsRefusedAndNoShellSeesIt) {
  SKIP_WITHOUT_X();
  GtkScene s({100, 100});
  const std::filesystem::path mark =
      std::filesystem::path(::testing::TempDir()) / "folivo-shell-mark";
  std::filesystem::remove(mark);
  EXPECT_FALSE(s.back_end->OpenUrl("folivo-no-such-scheme:x;touch " + mark.string() + ";$(touch " +
                                   mark.string() + ")"));
  EXPECT_FALSE(std::filesystem::exists(mark));
}

TEST(GtkBackEnd, TheWindowClosedByTheUserBeforeTheBackEndGoesIsNoHazard) {
  SKIP_WITHOUT_X();
  GtkScene s({200, 100});
  s.window().AddSubview(std::make_shared<Label>(Rect(10, 10, 150, 30)));
  ASSERT_TRUE(s.Settle());
  gtk_window_close(s.back_end->gtk_window());
  EXPECT_TRUE(
      s.PumpUntil([&] { return !gtk_widget_get_visible(GTK_WIDGET(s.back_end->gtk_window())); }));
  s.window().SetNeedsDisplay();  // the views go on; nothing is drawn
  s.PumpUntil([] { return !g_main_context_pending(nullptr); }, 100);
}

TEST(GtkBackEnd, APopoverIsAGtkPopoverAtItsSourceTouchedInsideAndDismissedOutside) {
  SKIP_WITHOUT_X();
  GtkScene s({1024, 768});
  auto root = std::make_shared<ViewController>();
  s.window().set_root_view_controller(root);
  auto source = std::make_shared<Button>(Rect(100, 100, 80, 40));
  source->SetTitle("Pages");
  root->view()->AddSubview(source);
  auto content = std::make_shared<ViewController>();
  content->modal_presentation_style = PresentationStyle::kPopover;
  content->set_preferred_content_size({300, 200});
  content->popover_presentation_controller()->set_source_view(source);
  auto inside = std::make_shared<Button>(Rect(20, 20, 120, 44));
  inside->SetTitle("Inside");
  inside->set_background_color(Color::Rgb(1, 1, 0.8));
  int pressed = 0;
  inside->AddAction(ControlEvent::kTouchUpInside, [&](Control&) { ++pressed; });
  content->view()->set_background_color(Color::Rgb(0.85, 0.9, 1));
  content->view()->AddSubview(inside);
  source->AddAction(ControlEvent::kTouchUpInside, [&](Control&) { root->Present(content, false); });
  ASSERT_TRUE(s.Settle());
  ASSERT_TRUE(s.Xdotool({"mousemove", "140", "120", "click", "1"}));
  ASSERT_TRUE(s.PumpUntil([&] { return root->presented_view_controller() == content.get(); }));
  ASSERT_TRUE(s.Settle());
  GtkPopover* popover = s.back_end->PopoverOf(*content);
  ASSERT_TRUE(popover);
  ASSERT_TRUE(s.PumpUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(popover)); }));
  GtkWidget* root_widget = s.back_end->root_widget();
  // Pointing at the whole source from below (the side the toolkit chose).
  EXPECT_EQ(gtk_widget_get_parent(GTK_WIDGET(popover)), WidgetOf(root_widget, source.get()));
  GdkRectangle at;
  ASSERT_TRUE(gtk_popover_get_pointing_to(popover, &at));
  EXPECT_EQ(at.x, 0);
  EXPECT_EQ(at.y, 0);
  EXPECT_EQ(at.width, 80);
  EXPECT_EQ(at.height, 40);
  EXPECT_EQ(content->popover_presentation_controller()->arrow_direction(), kArrowUp);
  EXPECT_EQ(gtk_popover_get_position(popover), GTK_POS_BOTTOM);
  // Its views are shown there, not in the window.
  GtkWidget* shown = gtk_popover_get_child(popover);
  EXPECT_EQ(ViewOfWidget(shown).get(), content->view());
  EXPECT_FALSE(gtk_widget_get_child_visible(FindViewWidget(root_widget, content->view())));
  // On the screen: below the source's bottom (140) by about an arrow,
  // across its centre (140).
  std::string geometry;
  const auto xid = gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(popover)));
  ASSERT_EQ(RunProgram({"xdotool", "getwindowgeometry", "--shell", std::to_string(xid)}, &geometry),
            0);
  graphene_rect_t box;
  ASSERT_TRUE(gtk_widget_compute_bounds(shown, GTK_WIDGET(popover), &box));
  double nx = 0, ny = 0;
  gtk_native_get_surface_transform(GTK_NATIVE(popover), &nx, &ny);
  const double x = std::stoi(geometry.substr(geometry.find("X=") + 2)) + nx + box.origin.x,
               y = std::stoi(geometry.substr(geometry.find("Y=") + 2)) + ny + box.origin.y;
  EXPECT_GT(y, 140) << geometry;
  EXPECT_LE(y, 140 + 2 * PopoverPresentationController::kArrowSize) << geometry;
  EXPECT_LT(x, 140) << geometry;
  EXPECT_GT(x + box.size.width, 140) << geometry;
  EXPECT_EQ(box.size.width, 300);
  EXPECT_EQ(box.size.height, 200);
  if (ShotsWanted()) WriteShot("gtk-popover.png", platform::ui::testing::ScreenTopLeft(600, 450));

  // A click inside reaches the popover's views; one outside dismisses it.
  ASSERT_TRUE(s.Xdotool(ClickOn(WidgetOf(shown, inside.get()))));
  EXPECT_TRUE(s.PumpUntil([&] { return pressed == 1; }));
  EXPECT_EQ(root->presented_view_controller(), content.get());
  ASSERT_TRUE(s.Xdotool({"mousemove", "700", "600", "click", "1"}));
  EXPECT_TRUE(s.PumpUntil([&] { return root->presented_view_controller() == nullptr; }));
  EXPECT_EQ(s.back_end->PopoverOf(*content), nullptr);
  ASSERT_TRUE(s.Settle());
}

// A source at the window's right edge (a toolbar's last item) with a
// popover wider than the room beside it: the popover is shown within the
// window where the toolkit placed it, not centred on the source and cut
// off by the window's edge, and its content still covers the source's
// centre across, where its arrow points.
TEST(GtkBackEnd, APopoverAtTheWindowsEdgeIsShownWithinTheWindow) {
  SKIP_WITHOUT_X();
  GtkScene s({800, 300});
  auto root = std::make_shared<ViewController>();
  s.window().set_root_view_controller(root);
  auto source = std::make_shared<Button>(Rect(768, 250, 24, 24));
  source->SetTitle("C");
  root->view()->AddSubview(source);
  auto content = std::make_shared<ViewController>();
  content->modal_presentation_style = PresentationStyle::kPopover;
  content->set_preferred_content_size({240, 120});
  content->view()->set_background_color(Color::Rgb(0.85, 0.9, 1));
  content->popover_presentation_controller()->set_source_view(source);
  content->popover_presentation_controller()->permitted_arrow_directions = kArrowDown;
  source->AddAction(ControlEvent::kTouchUpInside, [&](Control&) { root->Present(content, false); });
  ASSERT_TRUE(s.Settle());
  ASSERT_TRUE(s.Xdotool({"mousemove", "780", "262", "click", "1"}));
  ASSERT_TRUE(s.PumpUntil([&] { return root->presented_view_controller() == content.get(); }));
  ASSERT_TRUE(s.Settle());
  GtkPopover* popover = s.back_end->PopoverOf(*content);
  ASSERT_TRUE(popover);
  ASSERT_TRUE(s.PumpUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(popover)); }));
  EXPECT_EQ(gtk_popover_get_position(popover), GTK_POS_TOP);
  const Rect placed = content->popover_presentation_controller()->FrameInWindow({800, 300}, {240, 120});
  EXPECT_LE(placed.MaxX(), 800 - PopoverPresentationController::kMargin);
  // Where GTK shows it, against the window's own place on the screen.
  const auto origin = [](GtkWidget* widget) {
    std::string geometry;
    const auto xid = gdk_x11_surface_get_xid(gtk_native_get_surface(gtk_widget_get_native(widget)));
    RunProgram({"xdotool", "getwindowgeometry", "--shell", std::to_string(xid)}, &geometry);
    double nx = 0, ny = 0;
    gtk_native_get_surface_transform(gtk_widget_get_native(widget), &nx, &ny);
    return std::array<double, 2>{std::stoi(geometry.substr(geometry.find("X=") + 2)) + nx,
                                 std::stoi(geometry.substr(geometry.find("Y=") + 2)) + ny};
  };
  GtkWidget* shown = gtk_popover_get_child(popover);
  graphene_rect_t box;
  ASSERT_TRUE(gtk_widget_compute_bounds(shown, GTK_WIDGET(popover), &box));
  const std::array<double, 2> window = origin(s.back_end->root_widget());
  const std::array<double, 2> inPopover = origin(GTK_WIDGET(popover));
  const double left = inPopover[0] + box.origin.x - window[0];
  const double bottom = inPopover[1] + box.origin.y + box.size.height - window[1];
  EXPECT_GE(left, 0);
  EXPECT_LE(left + box.size.width, 800) << "the popover runs past the window's right edge";
  EXPECT_NEAR(left, placed.x(), 2);
  EXPECT_LT(left, 780);
  EXPECT_GT(left + box.size.width, 780);
  EXPECT_LE(bottom, 250);
  if (ShotsWanted()) WriteShot("gtk-popover-edge.png", platform::ui::testing::ScreenTopLeft(1000, 400));
  content->Dismiss(false);
  ASSERT_TRUE(s.Settle());
}

// The edit menu's first responder: it performs "copy:" and "define:".
class MenuResponder final : public View {
 public:
  using View::View;
  bool CanBecomeFirstResponder() const override { return true; }
  bool CanPerformAction(const std::string& action) const override { return action == "copy:" || action == "define:"; }
  void PerformAction(const std::string& action) override { performed.push_back(action); }
  std::vector<std::string> performed;
};

TEST(GtkBackEnd, AnEditMenuIsAGtkPopoverOfButtonsAtItsTargetAndAClickPerformsTheItem) {
  SKIP_WITHOUT_X();
  GtkScene s({800, 600});
  auto responder = std::make_shared<MenuResponder>(Rect(0, 0, 800, 600));
  s.window().AddSubview(responder);
  ASSERT_TRUE(responder->BecomeFirstResponder());
  MenuController& menu = MenuController::Shared();
  menu.set_menu_items({{"Copy", "copy:"}, {"Paste", "paste:"}, {"Define", "define:"}});
  menu.set_arrow_direction(MenuController::Arrow::kDefault);
  menu.SetTargetRect(Rect(300, 250, 120, 30), responder);
  menu.SetMenuVisible(true);
  ASSERT_TRUE(s.Settle());
  GtkPopover* popover = s.back_end->menu_popover();
  ASSERT_TRUE(popover);
  ASSERT_TRUE(s.PumpUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(popover)); }));
  // Pointing at the target from above, the toolkit's drawing hidden.
  EXPECT_EQ(gtk_widget_get_parent(GTK_WIDGET(popover)), s.back_end->root_widget());
  GdkRectangle at;
  ASSERT_TRUE(gtk_popover_get_pointing_to(popover, &at));
  EXPECT_EQ(at.x, 300);
  EXPECT_EQ(at.y, 250);
  EXPECT_EQ(at.width, 120);
  EXPECT_EQ(at.height, 30);
  EXPECT_EQ(gtk_popover_get_position(popover), GTK_POS_TOP);
  ASSERT_NE(menu.menu_view(), nullptr);
  EXPECT_TRUE(menu.menu_view()->hidden());
  // Only what the responder performs: Copy and Define.
  GtkWidget* paste = FindWidget(GTK_WIDGET(popover), GTK_TYPE_BUTTON, "Paste");
  EXPECT_EQ(paste, nullptr);
  GtkWidget* define = FindWidget(GTK_WIDGET(popover), GTK_TYPE_BUTTON, "Define");
  ASSERT_NE(define, nullptr);
  EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(define)), GTK_ACCESSIBLE_ROLE_BUTTON);
  // On the screen: above the target's top (250), across its centre (360).
  graphene_rect_t box;
  GtkWidget* row = gtk_popover_get_child(popover);
  ASSERT_TRUE(gtk_widget_compute_bounds(row, GTK_WIDGET(popover), &box));
  std::string geometry;
  const auto xid = gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(popover)));
  ASSERT_EQ(RunProgram({"xdotool", "getwindowgeometry", "--shell", std::to_string(xid)}, &geometry), 0);
  double nx = 0, ny = 0;
  gtk_native_get_surface_transform(GTK_NATIVE(popover), &nx, &ny);
  const double x = std::stoi(geometry.substr(geometry.find("X=") + 2)) + nx + box.origin.x,
               y = std::stoi(geometry.substr(geometry.find("Y=") + 2)) + ny + box.origin.y;
  EXPECT_LT(y + box.size.height, 250) << geometry;
  EXPECT_GT(y + box.size.height, 250 - 40) << geometry;
  EXPECT_LT(x, 360) << geometry;
  EXPECT_GT(x + box.size.width, 360) << geometry;
  if (ShotsWanted()) WriteShot("gtk-edit-menu.png", platform::ui::testing::ScreenTopLeft(800, 600));
  // A click on Define performs it and the menu goes.
  ASSERT_TRUE(s.Xdotool(ClickOn(define)));
  EXPECT_TRUE(s.PumpUntil([&] { return responder->performed.size() == 1; }));
  EXPECT_EQ(responder->performed, std::vector<std::string>{"define:"});
  EXPECT_FALSE(menu.menu_visible());
  EXPECT_EQ(s.back_end->menu_popover(), nullptr);
  menu.set_menu_items({});
  ASSERT_TRUE(s.Settle());
}

TEST(GtkBackEnd, APresentedSheetIsAModalWindowItsViewsTouchedAndTypedInThere) {
  SKIP_WITHOUT_X();
  GtkScene s({800, 600});
  auto root = std::make_shared<ViewController>();
  s.window().set_root_view_controller(root);
  auto sheet = std::make_shared<ViewController>();
  sheet->set_title("Go to page");
  sheet->modal_presentation_style = PresentationStyle::kFormSheet;
  sheet->set_preferred_content_size({360, 240});
  sheet->view()->set_background_color(Color::Rgb(0.9, 1, 0.9));
  auto field = std::make_shared<TextField>(Rect(20, 20, 200, 40));
  auto go = std::make_shared<Button>(Rect(20, 100, 120, 44));
  go->SetTitle("Go");
  go->set_background_color(Color::Rgb(1, 1, 0.8));
  std::string went;
  go->AddAction(ControlEvent::kTouchUpInside, [&](Control&) { went = field->text(); });
  sheet->view()->AddSubview(field);
  sheet->view()->AddSubview(go);
  root->Present(sheet, false);
  GtkWindow* modal = s.back_end->ModalWindowOf(*sheet);
  ASSERT_TRUE(modal);
  ASSERT_TRUE(s.PumpUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(modal)); }));
  ASSERT_TRUE(s.Settle());
  EXPECT_TRUE(gtk_window_get_modal(modal));
  EXPECT_EQ(gtk_window_get_transient_for(modal), s.back_end->gtk_window());
  EXPECT_STREQ(gtk_window_get_title(modal), "Go to page");
  GtkWidget* shown = gtk_window_get_child(modal);
  EXPECT_EQ(ViewOfWidget(shown).get(), sheet->view());
  EXPECT_FALSE(
      gtk_widget_get_child_visible(FindViewWidget(s.back_end->root_widget(), sheet->view())));
  // Typed into its field, its button clicked: both in the modal window.
  GtkWidget* entry = StockWidgetOf(WidgetOf(shown, field.get()));
  ASSERT_TRUE(entry);
  // Laid out on the modal window's own frame clock.
  ASSERT_TRUE(s.PumpUntil([&] { return gtk_widget_get_width(entry) > 0; }));
  ASSERT_TRUE(s.Xdotool(ClickOn(entry)));
  ASSERT_TRUE(s.PumpUntil([&] { return field->IsFirstResponder(); }));
  ASSERT_TRUE(s.Xdotool({"type", "12"}));
  ASSERT_TRUE(s.PumpUntil([&] { return field->text() == "12"; }));
  if (ShotsWanted()) {
    ASSERT_TRUE(s.Settle());
    s.PumpUntil([] { return false; }, 40);
    WriteShot("gtk-sheet.png", platform::ui::testing::ScreenTopLeft(800, 600));
  }
  ASSERT_TRUE(s.Xdotool(ClickOn(WidgetOf(shown, go.get()))));
  EXPECT_TRUE(s.PumpUntil([&] { return went == "12"; }));
  EXPECT_FALSE(field->IsFirstResponder());
  // A popover from its button, and a sheet over it: in and over the sheet.
  auto menu = std::make_shared<ViewController>();
  menu->modal_presentation_style = PresentationStyle::kPopover;
  menu->set_preferred_content_size({200, 100});
  menu->popover_presentation_controller()->set_source_view(go);
  bool presented = false;
  sheet->Present(menu, false, [&] { presented = true; });
  ASSERT_TRUE(s.PumpUntil([&] { return presented; }));
  ASSERT_TRUE(s.back_end->PopoverOf(*menu));
  EXPECT_EQ(gtk_widget_get_parent(GTK_WIDGET(s.back_end->PopoverOf(*menu))),
            WidgetOf(shown, go.get()));
  sheet->Dismiss(false);
  ASSERT_TRUE(s.PumpUntil([&] { return sheet->presented_view_controller() == nullptr; }));
  auto inner = std::make_shared<ViewController>();
  inner->modal_presentation_style = PresentationStyle::kFormSheet;
  presented = false;
  sheet->Present(inner, false, [&] { presented = true; });
  ASSERT_TRUE(s.PumpUntil([&] { return presented; }));
  ASSERT_TRUE(s.back_end->ModalWindowOf(*inner));
  EXPECT_EQ(gtk_window_get_transient_for(s.back_end->ModalWindowOf(*inner)), modal);
  sheet->Dismiss(false);
  ASSERT_TRUE(s.PumpUntil([&] { return sheet->presented_view_controller() == nullptr; }));
  // Closed as the user would: dismissed, and the window goes.
  gtk_window_close(modal);
  EXPECT_TRUE(s.PumpUntil([&] { return root->presented_view_controller() == nullptr; }));
  EXPECT_EQ(s.back_end->ModalWindowOf(*sheet), nullptr);
}

TEST(GtkBackEnd, ResizingTheWindowResizesTheViewsWindow) {
  SKIP_WITHOUT_X();
  GtkScene s({400, 300}, "gtk resize");
  auto filling = std::make_shared<View>(Rect(0, 0, 400, 300));
  s.window().AddSubview(filling);
  filling->PinEdges({10, 10, 10, 10});
  ASSERT_TRUE(s.Settle());
  std::string id;
  ASSERT_EQ(RunProgram({"xdotool", "search", "--name", "^gtk resize$"}, &id), 0);
  id = id.substr(0, id.find('\n'));
  ASSERT_TRUE(s.Xdotool({"windowsize", id, "500", "420"}));
  EXPECT_TRUE(s.PumpUntil([&] { return s.window().bounds().size == Size{500, 420}; }));
  ASSERT_TRUE(s.Settle());
  EXPECT_EQ(filling->frame(), Rect(10, 10, 480, 400));
  GtkWidget* widget = gtk_widget_get_first_child(s.back_end->root_widget());
  graphene_rect_t bounds;
  ASSERT_TRUE(widget && gtk_widget_compute_bounds(widget, s.back_end->root_widget(), &bounds));
  EXPECT_EQ(bounds.size.width, 480);
  EXPECT_EQ(bounds.size.height, 400);
}

// Lays its one subview out at its top right.
class TopRightView final : public View {
 public:
  explicit TopRightView(std::shared_ptr<View> corner) : corner_(std::move(corner)) { AddSubview(corner_); }
  void LayoutSubviews() override { corner_->set_frame({bounds().width() - 90, 10, 80, 40}); }

 private:
  std::shared_ptr<View> corner_;
};

// A window of its own follows its parent's size: a page sheet opened wide
// fills a narrowed window and comes back to its width when it widens; a
// form sheet (the signature panel's size) narrows to a narrow window; a
// full-screen presentation takes its parent's whole size each time. Its
// button answers a click at its centre after each resize.
TEST(GtkBackEnd, APresentedWindowFollowsItsParentsSizeItsControlsAnsweringWhereDrawn) {
  SKIP_WITHOUT_X();
  GtkScene s({1100, 800}, "gtk sheet resize");
  auto root = std::make_shared<ViewController>();
  s.window().set_root_view_controller(root);
  std::string id;
  ASSERT_EQ(RunProgram({"xdotool", "search", "--name", "^gtk sheet resize$"}, &id), 0);
  id = id.substr(0, id.find('\n'));
  for (const PresentationStyle style :
       {PresentationStyle::kPageSheet, PresentationStyle::kFormSheet, PresentationStyle::kFullScreen}) {
    SCOPED_TRACE(static_cast<int>(style));
    ASSERT_TRUE(s.Xdotool({"windowsize", "--sync", id, "1100", "800"}));
    ASSERT_TRUE(s.PumpUntil([&] { return s.window().bounds().size == Size{1100, 800}; }));
    auto sheet = std::make_shared<ViewController>();
    sheet->modal_presentation_style = style;
    // The signature panel's size.
    sheet->set_preferred_content_size({667, 382});
    auto done = std::make_shared<Button>();
    done->SetTitle("Done");
    int presses = 0;
    done->AddAction(ControlEvent::kTouchUpInside, [&](Control&) { ++presses; });
    // At the sheet's top right, wherever its width puts that.
    auto content = std::make_shared<TopRightView>(done);
    sheet->set_view(content);
    root->Present(sheet, false);
    GtkWindow* modal = s.back_end->ModalWindowOf(*sheet);
    ASSERT_TRUE(modal);
    ASSERT_TRUE(s.PumpUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(modal)); }));
    struct Step {
      int width, height;
      Size sheet;
    };
    const bool page = style == PresentationStyle::kPageSheet, form = style == PresentationStyle::kFormSheet;
    const Size wide = page ? Size{704, 780} : form ? Size{667, 382} : Size{1100, 800};
    const Size narrow = form ? Size{360, 382} : Size{360, 600};
    const Size widened = page ? Size{704, 870} : form ? Size{667, 382} : Size{1270, 890};
    for (const Step& step : {Step{1100, 800, wide}, Step{360, 600, narrow}, Step{1270, 890, widened}}) {
      SCOPED_TRACE(step.width);
      ASSERT_TRUE(s.Xdotool({"windowsize", "--sync", id, std::to_string(step.width), std::to_string(step.height)}));
      ASSERT_TRUE(s.PumpUntil([&] {
        return gtk_widget_get_width(GTK_WIDGET(modal)) == static_cast<int>(step.sheet.width) &&
               gtk_widget_get_height(GTK_WIDGET(modal)) == static_cast<int>(step.sheet.height);
      })) << gtk_widget_get_width(GTK_WIDGET(modal)) << "x" << gtk_widget_get_height(GTK_WIDGET(modal));
      EXPECT_EQ(sheet->view()->bounds().size, step.sheet);
      ASSERT_TRUE(s.Settle());
      // The X server's window has its new size too: a click sent before
      // it has lands where the window is not yet.
      const std::string xid =
          std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(modal))));
      const std::string size = std::to_string(static_cast<int>(step.sheet.width)) + "x" +
                               std::to_string(static_cast<int>(step.sheet.height));
      EXPECT_TRUE(s.PumpUntil([&] {
        std::string geometry;
        RunProgram({"xdotool", "getwindowgeometry", xid}, &geometry);
        return geometry.find("Geometry: " + size) != std::string::npos;
      })) << size;
      // On a loaded machine a click that came while the window was still
      // being configured is lost: it is given again, a bounded number of
      // times (a button that does not answer where it is drawn never does).
      const int before = presses;
      for (int attempt = 0; attempt < 3 && presses == before; ++attempt) {
        ASSERT_TRUE(s.Xdotool(ClickOn(WidgetOf(gtk_window_get_child(modal), done.get()))));
        s.PumpUntil([&] { return presses == before + 1; });
      }
      EXPECT_EQ(presses, before + 1);
    }
    sheet->Dismiss(false);
    ASSERT_TRUE(s.PumpUntil([&] { return root->presented_view_controller() == nullptr; }));
  }
}

// A view that lists accessibility elements of its own (a page drawn in one
// piece): a form's push button with its name, one without, a figure.
class FormPageElementsView final : public View {
 public:
  using View::View;
  std::vector<std::shared_ptr<AccessibilityElement>> AccessibilityElements() override {
    if (elements.empty()) {
      const auto add = [&](const std::string& label, unsigned traits, double y) {
        auto e = std::make_shared<AccessibilityElement>(this);
        e->set_accessibility_label(label);
        e->set_accessibility_traits(traits);
        e->set_accessibility_frame(Rect(0, y, 40, 20));
        elements.push_back(e);
      };
      add("Submit", kAccessibilityTraitButton, 0);
      add("", kAccessibilityTraitButton, 20);
      add("", kAccessibilityTraitButton | kAccessibilityTraitImage, 40);
      add("Chapter 2", kAccessibilityTraitLink, 60);
    }
    return elements;
  }
  std::vector<std::shared_ptr<AccessibilityElement>> elements;
};

TEST(GtkBackEnd, EachWidgetHasTheAccessibleRoleOfItsViewsKind) {
  SKIP_WITHOUT_X();
  GtkScene s({400, 300});
  auto button = std::make_shared<Button>(Rect(10, 10, 80, 30));
  auto label = std::make_shared<Label>(Rect(10, 50, 80, 30));
  auto image = std::make_shared<ImageView>(Rect(10, 90, 30, 30));
  auto toggle = std::make_shared<Switch>(Point{10, 130});
  auto field = std::make_shared<TextField>(Rect(10, 170, 200, 40));
  auto secure = std::make_shared<TextField>(Rect(10, 220, 200, 40));
  secure->secure_text_entry = true;
  auto group = std::make_shared<View>(Rect(200, 10, 100, 100));
  group->set_is_accessibility_element(true);
  auto plain = std::make_shared<View>(Rect(200, 120, 100, 100));
  auto adjustable = std::make_shared<View>(Rect(200, 230, 40, 40));
  adjustable->set_accessibility_traits(View::kAccessibilityTraitAdjustable);
  // Views that say they are buttons (or links): one only when a user can
  // press it, else what it shows; never a button without a name.
  const auto traited = [](unsigned traits, const std::string& name, bool tap) {
    auto v = std::make_shared<View>(Rect(300, 10, 40, 20));
    v->set_is_accessibility_element(true);
    v->set_accessibility_traits(traits);
    v->set_accessibility_label(name);
    if (tap) v->AddGestureRecognizer(std::make_shared<TapGestureRecognizer>());
    return v;
  };
  constexpr unsigned kButton = View::kAccessibilityTraitButton;
  constexpr unsigned kPicture = View::kAccessibilityTraitImage | View::kAccessibilityTraitButton;
  auto hud = traited(kButton, "Saving, Tap to cancel", true);          // a tap cancels it
  auto waiting = traited(kButton, "Saving", false);                    // it only blocks touches
  auto figure = traited(kPicture, "Scan 1", false);                    // a photo to look at
  auto chapter = traited(View::kAccessibilityTraitLink, "Chapter 2", true);
  auto footer = traited(View::kAccessibilityTraitStaticText, "Version 3", false);
  auto through = traited(kButton, "Badge", true);                      // lets touches through
  through->set_user_interaction_enabled(false);
  auto spacer = traited(kButton, "", true);                            // no element at all
  spacer->set_is_accessibility_element(false);
  // A row with no name of its own is named by the words it shows.
  auto row = traited(kButton, "", true);
  auto row_title = std::make_shared<Label>(Rect(0, 0, 40, 20));
  row_title->set_text("Share a copy");
  row->AddSubview(row_title);
  // A grid's photo cells: chosen by a tap while the grid allows it.
  auto grid = std::make_shared<CollectionView>(Rect(300, 100, 90, 60));
  auto still_grid = std::make_shared<CollectionView>(Rect(300, 200, 90, 60));
  still_grid->allows_selection = false;
  const auto cell = [](const std::shared_ptr<CollectionView>& in) {
    auto c = std::make_shared<ListCell>();
    c->set_frame(Rect(0, 0, 40, 40));
    c->set_is_accessibility_element(true);
    c->set_accessibility_traits(kPicture);
    c->set_accessibility_label("IMG_0001");
    in->AddSubview(c);
    return c;
  };
  auto photo = cell(grid);
  auto still_photo = cell(still_grid);
  auto page = std::make_shared<FormPageElementsView>(Rect(10, 260, 40, 40));
  for (const auto& v : std::initializer_list<std::shared_ptr<View>>{
           button, label, image, toggle, field, secure, group, plain, adjustable, hud, waiting, figure, chapter,
           footer, through, spacer, row, grid, still_grid, page})
    s.window().AddSubview(v);
  ASSERT_TRUE(s.Settle());
  GtkWidget* root = s.back_end->root_widget();
  const std::pair<const View*, GtkAccessibleRole> cases[] = {
      {button.get(), GTK_ACCESSIBLE_ROLE_BUTTON},  {label.get(), GTK_ACCESSIBLE_ROLE_LABEL},
      {image.get(), GTK_ACCESSIBLE_ROLE_IMG},      {toggle.get(), GTK_ACCESSIBLE_ROLE_SWITCH},
      {field.get(), GTK_ACCESSIBLE_ROLE_GENERIC},  {secure.get(), GTK_ACCESSIBLE_ROLE_GENERIC},
      {group.get(), GTK_ACCESSIBLE_ROLE_GROUP},    {plain.get(), GTK_ACCESSIBLE_ROLE_GENERIC},
      {adjustable.get(), GTK_ACCESSIBLE_ROLE_SLIDER},
      {hud.get(), GTK_ACCESSIBLE_ROLE_BUTTON},     {waiting.get(), GTK_ACCESSIBLE_ROLE_GROUP},
      {figure.get(), GTK_ACCESSIBLE_ROLE_IMG},     {chapter.get(), GTK_ACCESSIBLE_ROLE_LINK},
      {footer.get(), GTK_ACCESSIBLE_ROLE_LABEL},   {through.get(), GTK_ACCESSIBLE_ROLE_GROUP},
      {spacer.get(), GTK_ACCESSIBLE_ROLE_GENERIC}, {row.get(), GTK_ACCESSIBLE_ROLE_BUTTON},
      {photo.get(), GTK_ACCESSIBLE_ROLE_BUTTON},   {still_photo.get(), GTK_ACCESSIBLE_ROLE_IMG},
  };
  for (const auto& [view, role] : cases) {
    GtkWidget* widget = WidgetOf(root, view);
    ASSERT_TRUE(widget) << view->DebugName() << " " << view->accessibility_label();
    EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(widget)), role)
        << view->DebugName() << " " << view->accessibility_label();
  }
  // The text boxes a screen reader meets are GTK's own entries.
  for (const TextField* f : {field.get(), secure.get()}) {
    GtkWidget* entry = StockWidgetOf(WidgetOf(root, f));
    ASSERT_TRUE(entry);
    EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(entry)),
              GTK_ACCESSIBLE_ROLE_TEXT_BOX);
  }
  // A page's elements (their widgets made while a screen reader runs;
  // the back end may hear only after the first frames that none does): a
  // button or link only with a name to be read by.
  const auto element_roles = [&] {
    std::vector<GtkAccessibleRole> roles;
    for (GtkWidget* c = gtk_widget_get_first_child(WidgetOf(root, page.get())); c; c = gtk_widget_get_next_sibling(c))
      if (IsAccessibleElementWidget(c)) roles.push_back(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(c)));
    return roles;
  };
  EXPECT_TRUE(s.PumpUntil([&] {
    if (!Application::Shared().screen_reader_running()) {
      Application::Shared().set_screen_reader_running(true);
      s.window().SetNeedsDisplay();
    }
    return !element_roles().empty();
  }));
  EXPECT_EQ(element_roles(), (std::vector<GtkAccessibleRole>{GTK_ACCESSIBLE_ROLE_BUTTON, GTK_ACCESSIBLE_ROLE_GENERIC,
                                                             GTK_ACCESSIBLE_ROLE_IMG, GTK_ACCESSIBLE_ROLE_LINK}));
  // A view that becomes another kind is read as the new one: the photo,
  // given a tap, is a button; the box whose tap went, what it shows.
  figure->AddGestureRecognizer(std::make_shared<TapGestureRecognizer>());
  hud->RemoveGestureRecognizer(hud->gesture_recognizers().front().get());
  footer->set_accessibility_traits(kButton);
  s.window().SetNeedsDisplay();
  ASSERT_TRUE(s.Settle());
  for (const auto& [view, role] : {std::pair<const View*, GtkAccessibleRole>{figure.get(), GTK_ACCESSIBLE_ROLE_BUTTON},
                                   {hud.get(), GTK_ACCESSIBLE_ROLE_GROUP},
                                   {footer.get(), GTK_ACCESSIBLE_ROLE_GROUP}}) {
    GtkWidget* widget = WidgetOf(root, view);
    ASSERT_TRUE(widget);
    EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(widget)), role) << view->accessibility_label();
  }
  Application::Shared().set_screen_reader_running(false);
}

// Xvfb has no touch screen or touchpad, and XTEST sends neither touches
// nor pinches: these feed the back end what GTK would report of them.
TEST(GtkBackEnd, ATouchpadPinchZoomsAboutThePointerStepByStep) {
  SKIP_WITHOUT_X();
  ScrollingScene s;
  s.delegate->zooming = std::make_shared<View>(Rect(0, 0, 400, 10000));
  s.scroll->AddSubview(s.delegate->zooming);
  s.scroll->maximum_zoom_scale = 4;
  ASSERT_TRUE(s.Settle());
  const Point pointer{100, 200};
  const Point under = (s.scroll->content_offset() + pointer) * (1 / s.scroll->zoom_scale());
  s.back_end->HandlePinch(GDK_TOUCHPAD_GESTURE_PHASE_BEGIN, 1, pointer);
  for (double scale : {1.2, 1.5, 2.0}) {
    s.back_end->HandlePinch(GDK_TOUCHPAD_GESTURE_PHASE_UPDATE, scale, pointer);
    EXPECT_NEAR(s.scroll->zoom_scale(), scale, 1e-9);
  }
  s.back_end->HandlePinch(GDK_TOUCHPAD_GESTURE_PHASE_END, 2.0, pointer);
  EXPECT_NEAR(s.scroll->zoom_scale(), 2, 1e-9);
  const Point now = (s.scroll->content_offset() + pointer) * (1 / s.scroll->zoom_scale());
  EXPECT_NEAR(now.x, under.x, 1e-6);
  EXPECT_NEAR(now.y, under.y, 1e-6);
  // A new pinch starts from 1 again, not from where the last one ended.
  s.back_end->HandlePinch(GDK_TOUCHPAD_GESTURE_PHASE_BEGIN, 1, pointer);
  s.back_end->HandlePinch(GDK_TOUCHPAD_GESTURE_PHASE_UPDATE, 0.75, pointer);
  EXPECT_NEAR(s.scroll->zoom_scale(), 1.5, 1e-9);
}

TEST(GtkBackEnd, TouchesDragAndTwoFingersPinchTheScrollView) {
  SKIP_WITHOUT_X();
  ScrollingScene s;
  s.delegate->zooming = std::make_shared<View>(Rect(0, 0, 400, 10000));
  s.scroll->AddSubview(s.delegate->zooming);
  s.scroll->maximum_zoom_scale = 4;
  s.scroll->SetContentOffset({0, 1000});
  ASSERT_TRUE(s.Settle());
  int a = 0, b = 0;  // the touches' sequences, as GTK's are: addresses
  double t = s.loop.Now();
  ASSERT_TRUE(s.back_end->HandleTouch(&a, TouchPhase::kBegan, {200, 350}, t));
  for (int i = 1; i <= 10; ++i)
    ASSERT_TRUE(s.back_end->HandleTouch(&a, TouchPhase::kMoved, {200, 350 - 20.0 * i}, t += 0.02));
  EXPECT_NEAR(s.scroll->content_offset().y, 1200, 0.5);
  // Held, then lifted: no fling; the touch is forgotten.
  ASSERT_TRUE(s.back_end->HandleTouch(&a, TouchPhase::kEnded, {200, 150}, t += 0.3));
  EXPECT_FALSE(s.back_end->HandleTouch(&a, TouchPhase::kMoved, {200, 100}, t += 0.02));
  EXPECT_FALSE(s.delegate->decelerating);
  EXPECT_NEAR(s.scroll->content_offset().y, 1200, 0.5);

  // Two fingers spread to twice their distance: twice the zoom.
  ASSERT_TRUE(s.back_end->HandleTouch(&a, TouchPhase::kBegan, {150, 200}, t += 0.5));
  ASSERT_TRUE(s.back_end->HandleTouch(&b, TouchPhase::kBegan, {250, 200}, t));
  for (int i = 1; i <= 10; ++i) {
    t += 0.02;
    ASSERT_TRUE(s.back_end->HandleTouch(&a, TouchPhase::kMoved, {150 - 5.0 * i, 200}, t));
    ASSERT_TRUE(s.back_end->HandleTouch(&b, TouchPhase::kMoved, {250 + 5.0 * i, 200}, t));
  }
  EXPECT_NEAR(s.scroll->zoom_scale(), 2, 0.05);
  ASSERT_TRUE(s.back_end->HandleTouch(&a, TouchPhase::kEnded, {100, 200}, t += 0.02));
  ASSERT_TRUE(s.back_end->HandleTouch(&b, TouchPhase::kCancelled, {300, 200}, t));
}

TEST(GtkBackEnd, TheMemoryMonitorsWarningReachesTheApplication) {
  SKIP_WITHOUT_X();
  GtkScene s({100, 100});
  int warnings = 0;
  auto observation = dispatch::NotificationCenter::Default().AddObserver(
      kDidReceiveMemoryWarningNotification, nullptr, nullptr,
      [&](const dispatch::Notification&) { ++warnings; });
  // GLib's monitor is one a process: the back end's. Its warning as the
  // system's low-memory monitor would send it.
  GMemoryMonitor* monitor = g_memory_monitor_dup_default();
  ASSERT_TRUE(monitor);
  g_signal_emit_by_name(monitor, "low-memory-warning", G_MEMORY_MONITOR_WARNING_LEVEL_LOW);
  g_object_unref(monitor);
  EXPECT_EQ(warnings, 1);
}

// The tests of a session bus run in a process of their own under
// dbus-run-session (a bus for that process's whole life: GLib keeps its
// connection to the session bus for good). There the two services the back
// end asks are ours: the accessibility bus's status and the session
// manager's inhibition, answering on a thread of their own (GTK asks the
// session manager synchronously).
constexpr char kOnSessionBus[] = "FOLIVO_TEST_ON_SESSION_BUS";

class FakeSession {
 public:
  explicit FakeSession(bool screen_reader) : screen_reader_(screen_reader) {
    thread_ = std::thread([this] { Serve(); });
    std::unique_lock<std::mutex> lock(mutex_);
    ready_changed_.wait(lock, [&] { return ready_; });
  }
  ~FakeSession() {
    g_main_context_invoke(
        context_,
        +[](gpointer loop) -> gboolean {
          return g_main_loop_quit(static_cast<GMainLoop*>(loop)), G_SOURCE_REMOVE;
        },
        loop_);
    thread_.join();
  }
  bool serving() const { return serving_; }
  void SetScreenReader(bool on) {
    screen_reader_ = on;
    g_main_context_invoke(
        context_,
        +[](gpointer data) -> gboolean {
          auto* self = static_cast<FakeSession*>(data);
          GVariantBuilder changed;
          g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
          g_variant_builder_add(&changed, "{sv}", "ScreenReaderEnabled",
                                g_variant_new_boolean(self->screen_reader_));
          g_dbus_connection_emit_signal(
              self->connection_, nullptr, "/org/a11y/bus", "org.freedesktop.DBus.Properties",
              "PropertiesChanged",
              g_variant_new("(sa{sv}as)", "org.a11y.Status", &changed, nullptr), nullptr);
          return G_SOURCE_REMOVE;
        },
        this);
  }
  std::atomic<int> inhibits{0}, uninhibits{0};
  std::atomic<unsigned> inhibit_flags{0};

 private:
  static constexpr char kNodes[] =
      "<node><interface name='org.a11y.Status'>"
      "<property name='IsEnabled' type='b' access='read'/>"
      "<property name='ScreenReaderEnabled' type='b' access='read'/></interface>"
      "<interface name='org.gnome.SessionManager'>"
      "<method name='Inhibit'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
      "<arg type='s' direction='in'/><arg type='u' direction='in'/>"
      "<arg type='u' direction='out'/></method>"
      "<method name='Uninhibit'><arg type='u' direction='in'/></method>"
      "<method name='IsInhibited'><arg type='u' direction='in'/><arg type='b' direction='out'/>"
      "</method></interface></node>";

  static void OnCall(GDBusConnection*, const char*, const char*, const char*, const char* method,
                     GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<FakeSession*>(data);
    if (std::strcmp(method, "Inhibit") == 0) {
      guint32 xid = 0, flags = 0;
      const char *app = nullptr, *reason = nullptr;
      g_variant_get(parameters, "(&su&su)", &app, &xid, &reason, &flags);
      self->inhibit_flags = flags;
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", ++self->inhibits));
    } else if (std::strcmp(method, "Uninhibit") == 0) {
      ++self->uninhibits;
      g_dbus_method_invocation_return_value(invocation, nullptr);
    } else {
      g_dbus_method_invocation_return_value(
          invocation, g_variant_new("(b)", self->inhibits > self->uninhibits));
    }
  }
  static GVariant* OnGetProperty(GDBusConnection*, const char*, const char*, const char*,
                                 const char* name, GError**, gpointer data) {
    auto* self = static_cast<FakeSession*>(data);
    return g_variant_new_boolean(std::strcmp(name, "IsEnabled") == 0 || self->screen_reader_);
  }

  void Serve() {
    context_ = g_main_context_new();
    g_main_context_push_thread_default(context_);
    loop_ = g_main_loop_new(context_, FALSE);
    const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
    connection_ = g_dbus_connection_new_for_address_sync(
        address ? address : "",
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* nodes = g_dbus_node_info_new_for_xml(kNodes, nullptr);
    static const GDBusInterfaceVTable vtable = {OnCall, OnGetProperty, nullptr, {}};
    guint objects[2] = {};
    bool owned = connection_ && nodes;
    if (owned) {
      objects[0] = g_dbus_connection_register_object(
          connection_, "/org/a11y/bus", nodes->interfaces[0], &vtable, this, nullptr, nullptr);
      objects[1] =
          g_dbus_connection_register_object(connection_, "/org/gnome/SessionManager",
                                            nodes->interfaces[1], &vtable, this, nullptr, nullptr);
      for (const char* name : {"org.a11y.Bus", "org.gnome.SessionManager"}) {
        GVariant* reply = g_dbus_connection_call_sync(
            connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", name, 4u), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        owned = owned && reply;
        if (reply) g_variant_unref(reply);
      }
    }
    serving_ = owned && objects[0] && objects[1];
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ready_ = true;
    }
    ready_changed_.notify_all();
    if (serving_) g_main_loop_run(loop_);
    for (guint id : objects)
      if (id) g_dbus_connection_unregister_object(connection_, id);
    if (nodes) g_dbus_node_info_unref(nodes);
    if (connection_) {
      g_dbus_connection_close_sync(connection_, nullptr, nullptr);
      g_object_unref(connection_);
    }
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }

  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable ready_changed_;
  bool ready_ = false;
  std::atomic<bool> serving_{false}, screen_reader_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* connection_ = nullptr;
};

TEST(GtkBackEnd, TheSessionBusServicesAreHeard) {
  SKIP_WITHOUT_X();
  if (platform::ui::testing::FindProgram("dbus-run-session").empty())
    GTEST_SKIP() << "no dbus-run-session";
  std::string out, err;
  const int status = platform::ui::gtk::testing::RunOnABusOfItsOwn("GtkBackEndOnASessionBus.*",
                                                                   kOnSessionBus, &out, &err);
  EXPECT_EQ(status, 0) << out << err;
  EXPECT_NE(out.find("[  PASSED  ] 2 tests"), std::string::npos) << out << err;
}

#define SKIP_OFF_THE_SESSION_BUS()            \
  if (!g_getenv(kOnSessionBus) || !GtkOpen()) \
  GTEST_SKIP() << "run by "                   \
                  "TheSessionBusServicesAreHeard"

TEST(GtkBackEndOnASessionBus, TheScreenReaderFlagFollowsTheAccessibilityBus) {
  SKIP_OFF_THE_SESSION_BUS();
  FakeSession session(true);
  ASSERT_TRUE(session.serving()) << "the test's session bus did not answer";
  Application::Shared().set_screen_reader_running(false);
  GtkScene s({100, 100});
  EXPECT_TRUE(s.PumpUntil([] { return Application::Shared().screen_reader_running(); }));
  session.SetScreenReader(false);
  EXPECT_TRUE(s.PumpUntil([] { return !Application::Shared().screen_reader_running(); }));
  session.SetScreenReader(true);
  EXPECT_TRUE(s.PumpUntil([] { return Application::Shared().screen_reader_running(); }));
}

TEST(GtkBackEndOnASessionBus, DisablingTheIdleTimerInhibitsIdlingThroughTheSession) {
  SKIP_OFF_THE_SESSION_BUS();
  FakeSession session(false);
  ASSERT_TRUE(session.serving()) << "the test's session bus did not answer";
  // An application of its own, registered on the test's bus: GTK finds the
  // session manager when the application starts up.
  GtkApplication* application =
      gtk_application_new("org.folivo.IdleTest", G_APPLICATION_NON_UNIQUE);
  ASSERT_TRUE(g_application_register(G_APPLICATION(application), nullptr, nullptr));
  {
    GtkScene s({100, 100});
    s.back_end = std::make_unique<GtkBackEnd>(application, Size{100, 100}, "idle");
    s.back_end->Present();
    Application::Shared().idle_timer_disabled = true;
    s.window().SetNeedsDisplay();
    EXPECT_TRUE(s.PumpUntil([&] { return session.inhibits == 1; }));
    EXPECT_EQ(session.inhibit_flags, static_cast<unsigned>(GTK_APPLICATION_INHIBIT_IDLE));
    s.window().SetNeedsDisplay();
    s.PumpUntil([&] { return !s.back_end->frame_pending(); });
    EXPECT_EQ(session.inhibits, 1) << "inhibited again while inhibited";
    Application::Shared().idle_timer_disabled = false;
    s.window().SetNeedsDisplay();
    EXPECT_TRUE(s.PumpUntil([&] { return session.uninhibits == 1; }));
    // Gone while inhibited: the inhibition goes with it.
    Application::Shared().idle_timer_disabled = true;
    s.window().SetNeedsDisplay();
    EXPECT_TRUE(s.PumpUntil([&] { return session.inhibits == 2; }));
    s.back_end.reset();
    EXPECT_TRUE(s.PumpUntil([&] { return session.uninhibits == 2; }));
    // The application shuts down while inhibited (a run's end, before its
    // window goes): the hold ends with it, and neither a frame nor the back
    // end going afterwards asks the session again (GTK would crash).
    s.back_end = std::make_unique<GtkBackEnd>(application, Size{100, 100}, "idle");
    s.back_end->Present();
    s.window().SetNeedsDisplay();
    EXPECT_TRUE(s.PumpUntil([&] { return session.inhibits == 3; }));
    g_signal_emit_by_name(application, "shutdown");
    EXPECT_TRUE(s.PumpUntil([&] { return session.uninhibits == 3; }));
    s.window().SetNeedsDisplay();
    s.PumpUntil([&] { return !s.back_end->frame_pending(); });
    s.back_end.reset();
    s.PumpUntil([] { return false; }, 5);
    EXPECT_EQ(session.inhibits, 3);
    EXPECT_EQ(session.uninhibits, 3);
    Application::Shared().idle_timer_disabled = false;
    s.back_end = std::make_unique<GtkBackEnd>(s.application, Size{100, 100}, "idle");
  }
  g_object_unref(application);
}

// The accessibility test runs in a process of its own under dbus-run-session
// too (kOnAnAccessibilityBus): there GTK speaks AT-SPI on the accessibility
// bus that at-spi2-core's bus launcher starts for the session, and a screen
// reader's library reads the tree back from another process
// (testing/accessible_tree.py).

TEST(GtkBackEnd, AScreenReaderReadsTheViewsRolesAndLabels) {
  SKIP_WITHOUT_X();
  if (platform::ui::testing::FindProgram("dbus-run-session").empty())
    GTEST_SKIP() << "no dbus-run-session";
  std::string out, err;
  const int status = platform::ui::gtk::testing::RunOnABusOfItsOwn(
      "GtkBackEndOnAnAccessibilityBus.*", kOnAnAccessibilityBus, &out, &err);
  if (const std::size_t skipped = out.find("no accessibility bus"); skipped != std::string::npos)
    GTEST_SKIP() << out.substr(skipped, out.find('\n', skipped) - skipped);
  EXPECT_EQ(status, 0) << out << err;
  EXPECT_NE(out.find("[  PASSED  ] 5 tests"), std::string::npos) << out << err;
}

// A node of the accessible tree as the screen reader's library reads it.
struct AccessibleNode {
  int depth = 0;
  std::string role, name, description, states;
};

// The tree as a failure's message shows it, a node a line.
std::string Listing(const std::vector<AccessibleNode>& tree) {
  std::string text;
  for (const AccessibleNode& n : tree)
    text += std::string(2 * n.depth, ' ') + n.role + " \"" + n.name + "\" \"" + n.description + "\" " + n.states +
            "\n";
  return text;
}

// The tree of the window titled title in this process, read by another
// process while this one's loop answers it; empty, with the reason in
// problem, when it could not be read.
std::vector<AccessibleNode> ReadAccessibleTree(GtkScene& s, const std::string& title,
                                               std::string* problem) {
  const std::string pid = std::to_string(getpid());
  const char* argv[] = {"/usr/bin/python3", "platform/ui-gtk/testing/accessible_tree.py",
                        pid.c_str(), title.c_str(), nullptr};
  GError* error = nullptr;
  GSubprocess* reader = g_subprocess_newv(
      argv,
      static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_PIPE),
      &error);
  if (!reader) {
    *problem = error->message;
    g_error_free(error);
    return {};
  }
  struct Result {
    bool done = false;
    char *out = nullptr, *err = nullptr;
  } result;
  g_subprocess_communicate_utf8_async(
      reader, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* async, gpointer data) {
        auto* r = static_cast<Result*>(data);
        g_subprocess_communicate_utf8_finish(G_SUBPROCESS(source), async, &r->out, &r->err,
                                             nullptr);
        r->done = true;
      },
      &result);
  s.PumpUntil([&] { return result.done; });
  std::vector<AccessibleNode> nodes;
  if (result.done && g_subprocess_get_if_exited(reader) &&
      g_subprocess_get_exit_status(reader) == 0 && result.out) {
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
      std::vector<std::string> fields;
      std::istringstream parts(line);
      for (std::string field; std::getline(parts, field, '\t');) fields.push_back(field);
      fields.resize(5);
      nodes.push_back({std::atoi(fields[0].c_str()), fields[1], fields[2], fields[3], fields[4]});
    }
  } else {
    *problem = std::string("the reader failed: ") + (result.err ? result.err : "no answer");
  }
  g_free(result.out);
  g_free(result.err);
  g_object_unref(reader);
  return nodes;
}

// Whether the session's accessibility bus answers (its launcher activated).
bool AccessibilityBusAnswers() {
  GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!session) return false;
  GVariant* reply = g_dbus_connection_call_sync(
      session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
      G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  g_object_unref(session);
  if (!reply) return false;
  g_variant_unref(reply);
  return true;
}

TEST(GtkBackEndOnAnAccessibilityBus, RolesLabelsAndHintsComeFromTheViews) {
  if (!g_getenv(kOnAnAccessibilityBus)) GTEST_SKIP() << "run by AScreenReaderReads...";
  if (!AccessibilityBusAnswers()) GTEST_SKIP() << "no accessibility bus (at-spi2-core)";
  ASSERT_TRUE(GtkOpen());
  GtkScene s({400, 320}, "accessible views");
  auto button = std::make_shared<Button>(Rect(10, 10, 80, 30));
  button->SetTitle("Open");
  auto labelled = std::make_shared<Button>(Rect(100, 10, 80, 30));
  labelled->SetTitle("X");
  labelled->set_accessibility_label("Close the document");
  labelled->set_accessibility_hint("Unsaved edits are kept");
  auto label = std::make_shared<Label>(Rect(10, 50, 200, 30));
  label->set_text("Page 3 of 12");
  auto image = std::make_shared<ImageView>(Rect(10, 90, 30, 30));
  image->set_accessibility_label("Cover");
  auto toggle = std::make_shared<Switch>(Point{10, 130});
  toggle->set_accessibility_label("Night mode");
  toggle->set_on(true);
  auto disabled = std::make_shared<Button>(Rect(200, 10, 80, 30));
  disabled->SetTitle("Print");
  disabled->set_enabled(false);
  auto group = std::make_shared<View>(Rect(200, 100, 100, 100));
  group->set_is_accessibility_element(true);
  group->set_accessibility_label("Thumbnails");
  auto field = std::make_shared<TextField>(Rect(10, 200, 180, 40));
  field->set_accessibility_label("Search the document");
  field->placeholder = "Find";
  auto secure = std::make_shared<TextField>(Rect(10, 250, 180, 40));
  secure->secure_text_entry = true;
  secure->set_accessibility_label("Password");
  secure->set_accessibility_hint("The document's open password");
  // Views that say they are buttons: a box a tap cancels, one that only
  // waits, a row named by the words it shows.
  const auto traited = [](const Rect& frame, unsigned traits, const std::string& name, bool tap) {
    auto v = std::make_shared<View>(frame);
    v->set_is_accessibility_element(true);
    v->set_accessibility_traits(traits);
    v->set_accessibility_label(name);
    if (tap) v->AddGestureRecognizer(std::make_shared<TapGestureRecognizer>());
    return v;
  };
  auto hud = traited(Rect(300, 10, 90, 40), View::kAccessibilityTraitButton, "Saving, Tap to cancel", true);
  auto waiting = traited(Rect(300, 60, 90, 40), View::kAccessibilityTraitButton, "Opening", false);
  auto row = traited(Rect(200, 250, 190, 40), View::kAccessibilityTraitButton, "", true);
  auto row_title = std::make_shared<Label>(Rect(10, 5, 170, 30));
  row_title->set_text("Share a copy");
  row->AddSubview(row_title);
  for (const auto& v :
       std::initializer_list<std::shared_ptr<View>>{button, labelled, label, image, toggle,
                                                    disabled, group, field, secure, hud, waiting, row})
    s.window().AddSubview(v);
  ASSERT_TRUE(s.Settle());

  std::string problem;
  std::vector<AccessibleNode> tree = ReadAccessibleTree(s, "accessible views", &problem);
  ASSERT_FALSE(tree.empty()) << problem;
  const std::string listing = Listing(tree);
  const auto find = [&](const std::string& role, const std::string& name) -> const AccessibleNode* {
    for (const AccessibleNode& n : tree)
      if (n.role == role && n.name == name) return &n;
    return nullptr;
  };
  // GTK shows a switch to AT-SPI as a check box. A text field's text box
  // is its entry, which the focus reaches.
  const struct {
    std::string role, name, description, states;
  } cases[] = {
      {"push button", "Open", "", ""},  // a button's title names it
      {"push button", "Close the document", "Unsaved edits are kept", ""},
      {"label", "Page 3 of 12", "", ""},
      {"image", "Cover", "", ""},
      {"check box", "Night mode", "", "checked"},
      {"push button", "Print", "", "disabled"},
      {"panel", "Thumbnails", "", ""},
      {"text", "Search the document", "", ""},
      {"password text", "Password", "The document's open password", ""},
      {"push button", "Saving, Tap to cancel", "", ""},
      {"panel", "Opening", "", ""},
      {"push button", "Share a copy", "", ""},
  };
  for (const auto& c : cases) {
    const AccessibleNode* n = find(c.role, c.name);
    ASSERT_TRUE(n) << c.role << " \"" << c.name << "\" not in\n" << listing;
    EXPECT_EQ(n->description, c.description) << c.name;
    EXPECT_EQ(n->states, c.states) << c.name;
    EXPECT_GT(n->depth, 0) << c.name << ": inside the window";
  }

  // The views' changes reach the bus.
  label->set_text("Page 4 of 12");
  labelled->set_accessibility_label("Close");
  toggle->set_on(false);
  disabled->set_enabled(true);
  s.window().SetNeedsDisplay();
  ASSERT_TRUE(s.Settle());
  tree = ReadAccessibleTree(s, "accessible views", &problem);
  ASSERT_FALSE(tree.empty()) << problem;
  EXPECT_TRUE(find("label", "Page 4 of 12"));
  EXPECT_TRUE(find("push button", "Close"));
  EXPECT_FALSE(find("label", "Page 3 of 12"));
  ASSERT_TRUE(find("check box", "Night mode"));
  EXPECT_EQ(find("check box", "Night mode")->states, "");
  ASSERT_TRUE(find("push button", "Print"));
  EXPECT_EQ(find("push button", "Print")->states, "");
}

// A bar's items renamed, named and disabled after the bar made their
// buttons (a screen whose Edit becomes Done): a screen reader reads them as
// they are now, with nothing else on the screen changing.
TEST(GtkBackEndOnAnAccessibilityBus, BarItemsChangedAfterTheBarWasLaidOutAreReadAsTheyAreNow) {
  if (!g_getenv(kOnAnAccessibilityBus)) GTEST_SKIP() << "run by AScreenReaderReads...";
  if (!AccessibilityBusAnswers()) GTEST_SKIP() << "no accessibility bus (at-spi2-core)";
  ASSERT_TRUE(GtkOpen());
  GtkScene s({400, 120}, "renamed items");
  auto bar = std::make_shared<BarView>();
  bar->set_frame(Rect(0, 0, 400, BarView::kHeight));
  auto edit = BarButtonItem::System(BarButtonItem::SystemItem::kEdit);
  auto share = std::make_shared<BarButtonItem>("Share");
  bar->SetItems("Files", {edit}, {share});
  s.window().AddSubview(bar);
  // An ordinary view renamed, with nothing else to draw again.
  auto zoom = std::make_shared<Button>(Rect(16, 60, 120, 44));
  zoom->set_accessibility_label("Zoom in");
  s.window().AddSubview(zoom);
  ASSERT_TRUE(s.Settle());
  std::string problem;
  std::vector<AccessibleNode> tree = ReadAccessibleTree(s, "renamed items", &problem);
  ASSERT_FALSE(tree.empty()) << problem;
  const auto listing = [&] { return Listing(tree); };
  const auto find = [&](const std::string& name) -> const AccessibleNode* {
    for (const AccessibleNode& n : tree)
      if (n.role == "push button" && n.name == name) return &n;
    return nullptr;
  };
  ASSERT_TRUE(find("Edit")) << listing();
  ASSERT_TRUE(find("Share")) << listing();
  ASSERT_TRUE(find("Zoom in")) << listing();
  edit->set_title("Done");
  share->set_accessibility_label("Share a copy");
  share->set_accessibility_hint("Sends the document");
  share->set_enabled(false);
  ASSERT_TRUE(s.Settle());
  tree = ReadAccessibleTree(s, "renamed items", &problem);
  ASSERT_FALSE(tree.empty()) << problem;
  EXPECT_TRUE(find("Done")) << listing();
  EXPECT_FALSE(find("Edit")) << listing();
  EXPECT_FALSE(find("Share")) << listing();
  const AccessibleNode* renamed = find("Share a copy");
  ASSERT_TRUE(renamed) << listing();
  EXPECT_EQ(renamed->description, "Sends the document");
  EXPECT_EQ(renamed->states, "disabled");
  // An ordinary view renamed with nothing else changed: the widgets are
  // told without waiting for something else to be drawn.
  const int paints = s.paints;
  zoom->set_accessibility_label("Zoom out");
  zoom->set_accessibility_hint("Shows more of the page");
  ASSERT_TRUE(s.PumpUntil([&] { return s.paints > paints; })) << "the renamed view asked for no pass";
  tree = ReadAccessibleTree(s, "renamed items", &problem);
  ASSERT_FALSE(tree.empty()) << problem;
  EXPECT_FALSE(find("Zoom in")) << listing();
  const AccessibleNode* zoom_out = find("Zoom out");
  ASSERT_TRUE(zoom_out) << listing();
  EXPECT_EQ(zoom_out->description, "Shows more of the page");
}

// A screen reader meets neither hidden views nor labels with nothing to
// say (GTK named them by the widget's type); they come back as they show.
TEST(GtkBackEndOnAnAccessibilityBus, HiddenViewsAndEmptyLabelsAreNotRead) {
  if (!g_getenv(kOnAnAccessibilityBus)) GTEST_SKIP() << "run by AScreenReaderReads...";
  if (!AccessibilityBusAnswers()) GTEST_SKIP() << "no accessibility bus (at-spi2-core)";
  ASSERT_TRUE(GtkOpen());
  GtkScene s({400, 200}, "hidden views");
  auto shown = std::make_shared<Button>(Rect(10, 10, 80, 30));
  shown->SetTitle("Select");
  auto hidden = std::make_shared<Button>(Rect(100, 10, 80, 30));
  hidden->SetTitle("Cancel");
  hidden->set_hidden(true);
  auto prompt = std::make_shared<Label>(Rect(10, 50, 200, 30));
  prompt->set_text("2 selected");
  prompt->set_hidden(true);
  auto empty = std::make_shared<Label>(Rect(10, 90, 200, 30));
  // Inside a hidden container: not read either.
  auto bar = std::make_shared<View>(Rect(200, 100, 150, 40));
  auto inner = std::make_shared<Button>(Rect(0, 0, 80, 30));
  inner->SetTitle("Done");
  bar->AddSubview(inner);
  bar->set_hidden(true);
  for (const auto& v : std::initializer_list<std::shared_ptr<View>>{shown, hidden, prompt, empty, bar})
    s.window().AddSubview(v);
  ASSERT_TRUE(s.Settle());
  std::string problem;
  std::vector<AccessibleNode> tree = ReadAccessibleTree(s, "hidden views", &problem);
  ASSERT_FALSE(tree.empty()) << problem;
  const auto listing = [&] { return Listing(tree); };
  const auto named = [&](const std::string& name) {
    return std::any_of(tree.begin(), tree.end(), [&](const AccessibleNode& n) { return n.name == name; });
  };
  EXPECT_TRUE(named("Select")) << listing();
  for (const char* absent : {"Cancel", "2 selected", "Done", "FolivoViewWidget"})
    EXPECT_FALSE(named(absent)) << absent << "\n" << listing();
  for (const AccessibleNode& n : tree) {
    if (n.role == "label" || n.role == "push button") {
      EXPECT_FALSE(n.name.empty()) << listing();
    }
  }

  hidden->set_hidden(false);
  prompt->set_hidden(false);
  empty->set_text("No documents");
  bar->set_hidden(false);
  s.window().SetNeedsDisplay();
  ASSERT_TRUE(s.Settle());
  tree = ReadAccessibleTree(s, "hidden views", &problem);
  ASSERT_FALSE(tree.empty()) << problem;
  for (const char* back : {"Select", "Cancel", "2 selected", "No documents", "Done"})
    EXPECT_TRUE(named(back)) << back << "\n" << listing();
  EXPECT_FALSE(named("FolivoViewWidget")) << listing();
}

TEST(GtkBackEndOnAnAccessibilityBus, AnAlertsTextsAreReadInTheUsersLanguage) {
  if (!g_getenv(kOnAnAccessibilityBus)) GTEST_SKIP() << "run by AScreenReaderReads...";
  if (!AccessibilityBusAnswers()) GTEST_SKIP() << "no accessibility bus (at-spi2-core)";
  ASSERT_TRUE(GtkOpen());
  // The viewer's own texts, in French, from its resource bundle.
  g_setenv("LANGUAGE", "fr", TRUE);
  const files::ResourceBundle bundle("resources/PDFViewerResources.bundle");
  const std::string title = bundle.LocalizedString("IDS_RESET_FIELD_ALERT_TITLE");
  const std::string message = bundle.LocalizedString("IDS_RESET_FIELD_ALERT_MESSAGE");
  const std::string cancel = bundle.LocalizedString("IDS_CANCEL_STR");
  const std::string reset = bundle.LocalizedString("IDS_RESET_FIELD_STR");
  ASSERT_EQ(title, "Réinitialiser le champ");
  ASSERT_EQ(cancel, "Annuler");
  GtkScene s({500, 400}, "french alert");
  auto root = std::make_shared<ViewController>();
  s.window().set_root_view_controller(root);
  auto alert = AlertController::Make(title, message);
  alert->AddAction({cancel, AlertAction::Style::kCancel, nullptr});
  alert->AddAction({reset, AlertAction::Style::kDestructive, nullptr});
  root->Present(alert, false);
  ASSERT_TRUE(s.Settle());
  // Wherever the alert shows (a dialog of its own or the window), the
  // screen reader finds its texts among the application's windows.
  std::vector<AccessibleNode> tree;
  std::string problem;
  // Each node named once: a button by its label, not that twice over.
  const auto has = [&](const std::string& role, const std::string& name) {
    for (const AccessibleNode& n : tree)
      if (n.role == role && n.name == name) return true;
    return false;
  };
  for (int round = 0; round < 20 && !(has("push button", cancel) && has("push button", reset)); ++round) {
    tree = ReadAccessibleTree(s, "*", &problem);
    s.Settle();
  }
  const std::string listing = Listing(tree);
  ASSERT_FALSE(tree.empty()) << problem;
  EXPECT_TRUE(has("label", title)) << listing;
  EXPECT_TRUE(has("label", message)) << listing;
  EXPECT_TRUE(has("push button", cancel)) << listing;
  EXPECT_TRUE(has("push button", reset)) << listing;
  root->Dismiss(false);
  ASSERT_TRUE(s.Settle());
  g_unsetenv("LANGUAGE");
}

// A message dialog lays its buttons out both in a row and in a column and
// draws the one that fits: a screen reader reads each action once, from
// the layout drawn, whether that is the row (two short titles) or the
// column (five long ones).
TEST(GtkBackEndOnAnAccessibilityBus, AnAlertsActionsAreReadOnceFromTheLayoutDrawn) {
  if (!g_getenv(kOnAnAccessibilityBus)) GTEST_SKIP() << "run by AScreenReaderReads...";
  if (!AccessibilityBusAnswers()) GTEST_SKIP() << "no accessibility bus (at-spi2-core)";
  ASSERT_TRUE(GtkOpen());
  const std::vector<std::vector<std::string>> cases = {
      {"Cancel", "Delete"},
      {"Open in a New Window", "Export as Word Document", "Send a Copy by Mail", "Print Every Page", "Cancel"}};
  for (const std::vector<std::string>& titles : cases) {
    SCOPED_TRACE(titles.size());
    GtkScene s({500, 400}, "alert layouts");
    auto root = std::make_shared<ViewController>();
    s.window().set_root_view_controller(root);
    auto alert = AlertController::Make("Annual report.pdf", "");
    for (const std::string& title : titles)
      alert->AddAction({title, title == "Cancel" ? AlertAction::Style::kCancel : AlertAction::Style::kDefault,
                        nullptr});
    root->Present(alert, false);
    ASSERT_TRUE(s.Settle());
    // Each button named by its title once.
    const auto buttons_named = [](const std::vector<AccessibleNode>& tree, const std::string& title) {
      return std::count_if(tree.begin(), tree.end(),
                           [&](const AccessibleNode& n) { return n.role == "push button" && n.name == title; });
    };
    std::vector<AccessibleNode> tree;
    std::string problem;
    const auto all_read = [&] {
      return std::all_of(titles.begin(), titles.end(),
                         [&](const std::string& title) { return buttons_named(tree, title) > 0; });
    };
    for (int round = 0; round < 20 && !all_read(); ++round) {
      tree = ReadAccessibleTree(s, "*", &problem);
      s.Settle();
    }
    ASSERT_FALSE(tree.empty()) << problem;
    const std::string listing = Listing(tree);
    for (const std::string& title : titles) EXPECT_EQ(buttons_named(tree, title), 1) << title << "\n" << listing;
    root->Dismiss(false);
    ASSERT_TRUE(s.Settle());
  }
}

// A view laying out its own text: what the input method hands it.
class ComposingView final : public View, public TextInput {
 public:
  using View::View;
  std::vector<std::string> marks, keys;
  std::string typed;
  bool CanBecomeFirstResponder() const override { return true; }
  bool InsertText(const std::string& text) override { return typed += text, true; }
  bool KeyPressed(const std::string& key) override {
    keys.push_back(key);
    return key.rfind("Ctrl+", 0) == 0;
  }
  void SetMarkedText(const std::string& text, std::size_t) override { marks.push_back(text); }
  std::string MarkedText() const override { return marks.empty() ? std::string() : marks.back(); }
  Rect InputCaretRect() const override { return {10, 5, 2, 20}; }
};

// GTK's own input method (its Unicode entry, Ctrl+Shift+U) in a view of
// ours: the composition shows as marked text, Space commits it as typed
// text, Escape drops one, plain keys are typed, and the clipboard's keys
// reach the view. A desktop's input method (IBus, Fcitx) cannot run here:
// GTK's built-in one goes through the same context and signals.
TEST(GtkBackEnd, AViewLayingOutItsOwnTextTakesTheInputMethodsCompositionsAndCommits) {
  SKIP_WITHOUT_X();
  GtkScene s({400, 300});
  auto view = std::make_shared<ComposingView>(Rect(40, 40, 200, 40));
  s.window().AddSubview(view);
  ASSERT_TRUE(s.Settle());
  gtk_im_multicontext_set_context_id(GTK_IM_MULTICONTEXT(s.back_end->input_method()), "gtk-im-context-simple");
  ASSERT_TRUE(view->BecomeFirstResponder());
  gtk_widget_grab_focus(s.back_end->root_widget());
  ASSERT_TRUE(s.Settle());
  const auto marked = [&] { return view->marks.empty() ? std::string() : view->marks.back(); };
  ASSERT_TRUE(s.Xdotool({"key", "ctrl+shift+u"}));
  ASSERT_TRUE(s.Xdotool({"type", "e9"}));
  ASSERT_TRUE(s.PumpUntil([&] { return marked().find("e9") != std::string::npos; })) << marked();
  EXPECT_EQ(view->typed, "");
  ASSERT_TRUE(s.Xdotool({"key", "space"}));
  ASSERT_TRUE(s.PumpUntil([&] { return view->typed == "\xC3\xA9"; })) << view->typed;
  EXPECT_TRUE(s.PumpUntil([&] { return marked().empty(); })) << marked();
  // Dropped: nothing typed, and Escape was the method's, not the view's.
  ASSERT_TRUE(s.Xdotool({"key", "ctrl+shift+u"}));
  ASSERT_TRUE(s.Xdotool({"type", "4"}));
  ASSERT_TRUE(s.PumpUntil([&] { return marked().find('4') != std::string::npos; })) << marked();
  ASSERT_TRUE(s.Xdotool({"key", "Escape"}));
  EXPECT_TRUE(s.PumpUntil([&] { return marked().empty(); })) << marked();
  // Plain keys are typed; Ctrl+C, X and V are the view's.
  ASSERT_TRUE(s.Xdotool({"type", "ab"}));
  ASSERT_TRUE(s.Xdotool({"key", "ctrl+c", "ctrl+v"}));
  const auto shortcuts = [&] {
    std::vector<std::string> out;
    for (const std::string& k : view->keys)
      if (k.rfind("Ctrl+", 0) == 0) out.push_back(k);
    return out;
  };
  EXPECT_TRUE(s.PumpUntil([&] { return view->typed == "\xC3\xA9" "ab" && shortcuts().size() >= 2; }))
      << view->typed;
  EXPECT_EQ(shortcuts(), (std::vector<std::string>{"Ctrl+C", "Ctrl+V"}));
}

// The clipboard flags of fields shown as GTK entries and text views: with
// copying off, GTK's Ctrl+C and Ctrl+X leave the desktop's clipboard and
// the text alone, and with pasting off Ctrl+V puts nothing in; a field
// allowing them copies to the desktop's clipboard.
TEST(GtkBackEnd, StockEntriesAndTextViewsKeepTheFieldsClipboardRules) {
  SKIP_WITHOUT_X();
  if (RunProgram({"sh", "-c", "command -v xclip"}) != 0) GTEST_SKIP() << "xclip not installed";
  GtkScene s({400, 300});
  auto closed = std::make_shared<TextField>(Rect(40, 20, 300, 40));
  closed->set_text("private words");
  closed->copy_allowed = closed->paste_allowed = false;
  auto lines = std::make_shared<TextView>(Rect(40, 80, 300, 80));
  lines->set_text("private lines");
  lines->copy_allowed = lines->paste_allowed = false;
  auto open = std::make_shared<TextField>(Rect(40, 200, 300, 40));
  open->set_text("open words");
  for (const auto& v : std::vector<std::shared_ptr<View>>{closed, lines, open}) s.window().AddSubview(v);
  ASSERT_TRUE(s.Settle());
  Pasteboard::General().SetString("before");
  ASSERT_EQ(ClipboardAsAnotherProgramReadsIt(), "before");
  ASSERT_TRUE(s.Xdotool({"mousemove", "100", "40", "click", "1"}));
  ASSERT_TRUE(s.PumpUntil([&] { return closed->IsFirstResponder(); }));
  ASSERT_TRUE(s.Xdotool({"key", "ctrl+a", "ctrl+c", "ctrl+x", "End", "ctrl+v"}));
  ASSERT_TRUE(s.Settle());
  EXPECT_EQ(ClipboardAsAnotherProgramReadsIt(), "before");
  EXPECT_EQ(closed->text(), "private words");
  ASSERT_TRUE(s.Xdotool({"mousemove", "100", "110", "click", "1"}));
  ASSERT_TRUE(s.PumpUntil([&] { return lines->IsFirstResponder(); }));
  ASSERT_TRUE(s.Xdotool({"key", "ctrl+a", "ctrl+c", "ctrl+x", "ctrl+End", "ctrl+v"}));
  ASSERT_TRUE(s.Settle());
  EXPECT_EQ(ClipboardAsAnotherProgramReadsIt(), "before");
  EXPECT_EQ(lines->text(), "private lines");
  ASSERT_TRUE(s.Xdotool({"mousemove", "100", "220", "click", "1"}));
  ASSERT_TRUE(s.PumpUntil([&] { return open->IsFirstResponder(); }));
  ASSERT_TRUE(s.Xdotool({"key", "ctrl+a", "ctrl+c"}));
  ASSERT_TRUE(s.Settle());
  EXPECT_EQ(ClipboardAsAnotherProgramReadsIt(), "open words");
  ASSERT_TRUE(s.Xdotool({"key", "End", "ctrl+v"}));
  EXPECT_TRUE(s.PumpUntil([&] { return open->text() == "open wordsopen words"; })) << open->text();
}

class FailingView : public View {
 public:
  using View::View;
  std::string DebugName() const override { return "FailingView"; }
  void Draw(DrawContext&, const Rect&) override { throw std::runtime_error("no pixels"); }
};

TEST(GtkBackEnd, NothingThrownCrossesIntoGtk) {
  SKIP_WITHOUT_X();
  ErrorLog errors;
  GtkScene s({300, 200});
  s.window().AddSubview(std::make_shared<FailingView>(Rect(10, 10, 100, 100)));
  s.back_end->on_unhandled_key = [](const std::string&, bool) {
    throw std::logic_error("a key handler failed");
  };
  ASSERT_TRUE(s.Settle());
  ASSERT_TRUE(s.Xdotool({"mousemove", "150", "100", "key", "Escape"}));
  EXPECT_TRUE(s.PumpUntil([&] {
    return std::find(errors.names.begin(), errors.names.end(), "window input") !=
           errors.names.end();
  }));
  EXPECT_NE(std::find(errors.names.begin(), errors.names.end(), "drawing of FailingView"),
            errors.names.end());
}

}  // namespace
}  // namespace platform::ui::gtk

#undef SKIP_WITHOUT_X
#undef SKIP_OFF_THE_SESSION_BUS
