// The document window's view modes: single-page mode's page keys, the view
// mode menu (single page, reflow and back, Escape closing it first), and
// reading mode, the reflowed text: from the command line, Ctrl+L's go to
// page, pages turned at their ends, the font stepped by the keys, the
// wheel and a double click, the text in a centred measure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/image/image.h"
#include "platform/ui-gtk/testing/accessible_tree.h"
#include "platform/ui-gtk/testing/x_server.h"
#include "platform/ui/ui_test_support.h"
#include "tests/support/testing.h"
#include "tools/folivo-view/document_window_walk.h"
#include "tools/folivo-view/window_walk.h"
#include "viewer/core/testing/reflow_text_pdf.h"

namespace folivo::view::document_walk {
namespace {

// In single-page mode the page keys turn pages as Left and Right do.
TEST(DocumentWindow, InSinglePageModeThePageKeysTurnPages) {
  FOLIVO_SKIP_WITHOUT_X();
  Window w({Sample(), "--mode", "single"});
  WaitForFirstPage(w, walk::TitleOf("sample.pdf"));
  Shown shown;
  for (const auto& [key, page] : std::vector<std::pair<std::string, int>>{
           {"Page_Down", 2}, {"End", 3}, {"Page_Down", 3}, {"Page_Up", 2}, {"Home", 1}, {"Page_Up", 1}}) {
    Key(key);
    EXPECT_TRUE(w.WaitShown([page](const Shown& s) { return s.page == page; }, &shown)) << key << " to " << page;
  }
  Key("Escape");
  EXPECT_EQ(w.Wait(), 0) << w.Errors();
}

// The view mode menu's row of that name (a list item of the toolbar's View mode
// popover), where its popover's surface draws it on the screen; none while
// the menu is not up.
std::optional<platform::ui::gtk::testing::Node> ViewModeRow(
    const Window& w, const platform::ui::gtk::testing::AccessibilityBus& bus, const std::string& row) {
  namespace a11y = platform::ui::gtk::testing;
  for (const a11y::Node& n : a11y::PopoverNodesOnScreen(w.pid(), a11y::ReadTree(w.pid(), false, bus.Environment())))
    if (n.role == "list item" && n.name == row && n.width > 0) return n;
  return std::nullopt;
}

// The toolbar's View mode, pressed where it is drawn once its menu's row
// stands on the screen, then the row, until done says it took: a click
// on a menu still being mapped is lost (then the menu, if still up, is
// closed by a click beside it and opened again, a bounded number of
// times).
bool ChooseViewMode(Window& w, const platform::ui::gtk::testing::AccessibilityBus& bus, const std::string& row,
                    const std::function<bool()>& done) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    std::optional<platform::ui::gtk::testing::Node> at;
    if (!walk::ClickControl(w.pid(), bus.Environment(), "push button", "View mode",
                            [&] { return (at = ViewModeRow(w, bus, row)).has_value(); }))
      continue;
    if (std::getenv("FOLIVO_GTK_SHOTS"))
      SavePng(::testing::TempDir() + "view-mode-menu.png", platform::ui::testing::ScreenTopLeft(800, 900));
    ClickAt(at->MidX(), at->MidY());
    if (done()) return true;
    if (ViewModeRow(w, bus, row)) ClickAt(400, 100);
    walk::WaitUntil([&] { return !ViewModeRow(w, bus, row); });
  }
  return false;
}

// The view-mode menu tried as a user would: its button in the toolbar,
// single page (the page as folivo render draws it at the fit dpi), then
// reflow (the text reflowed, screenshot kept), whose Close gives single
// page back.
TEST(DocumentWindow, TheViewModeMenuSwitchesToSinglePageAndToReflowAndBack) {
  FOLIVO_SKIP_WITHOUT_X();
  if (!folivo::testing::PythonWith("gi")) GTEST_SKIP() << "no Python with GObject introspection";
  // The window speaks to a screen reader: the menu is found as one reads it.
  const auto& bus = platform::ui::gtk::testing::AccessibilityBus::Shared();
  ASSERT_TRUE(bus.running());
  Window w({Sample(), "--mode", "continuous"}, "", "", true, bus.Environment());
  Shown shown;
  ASSERT_NO_FATAL_FAILURE(WaitForFirstPage(w, walk::TitleOf("sample.pdf"), &shown));
  const double continuous = shown.zoom;
  // Fit to Screen: single page at its fit zoom.
  ASSERT_TRUE(ChooseViewMode(w, bus, "Fit to Screen", [&] {
    return w.WaitShown([continuous](const Shown& s) { return s.page == 1 && s.zoom < continuous; }, &shown, 60);
  })) << w.Errors();
  // The menu stays open: a click beside it closes it.
  ASSERT_TRUE(ViewModeRow(w, bus, "Fit to Screen")) << "the menu went with the choice";
  ClickAt(400, 100);
  ASSERT_TRUE(walk::WaitUntil([&] { return !ViewModeRow(w, bus, "Fit to Screen"); })) << "the menu stayed";
  EXPECT_GE(SettledPageAreaPsnr(shown, Render(Sample(), 1, shown.dpi), "menu-single"), 40);
  // Reading Mode: the menu closes and the text shows reflowed, once the
  // window reports the reflowed page at rest.
  ASSERT_TRUE(ChooseViewMode(w, bus, "Reading Mode", [&] {
    return XServer::Shared().WaitFor([&] { return w.Output().find("shown reflow page 1 ") != std::string::npos; }, 60);
  })) << w.Errors();
  // Text: dark pixels on the white column under the bar.
  platform::Image reflowed;
  int dark = 0;
  EXPECT_TRUE(XServer::Shared().WaitFor([&] {
    reflowed = platform::ui::testing::ScreenTopLeft(800, 900);
    dark = 0;
    for (std::uint32_t y = 60; y < 400; ++y)
      for (std::uint32_t x = 0; x < 800; ++x) dark += platform::ui::testing::PixelAt(reflowed, x, y).r < 100;
    return dark > 500;
  })) << dark << " dark pixels: " << ::testing::TempDir() << "menu-reflow.png";
  SavePng(::testing::TempDir() + "menu-reflow.png", reflowed);
  // Close (the bar's button): single page again.
  const std::size_t before = w.Output().size();
  ASSERT_TRUE(walk::ClickControl(w.pid(), bus.Environment(), "push button", "Close", [&] {
    return w.Output().find("shown page 1 ", before) != std::string::npos;
  }, 300)) << w.Errors();
  ASSERT_TRUE(w.WaitShown([](const Shown& s) { return s.page == 1; }, &shown)) << w.Errors();
  EXPECT_GE(SettledPageAreaPsnr(shown, Render(Sample(), 1, shown.dpi), "menu-back"), 40);
  Key("Escape");
  EXPECT_EQ(w.Wait(), 0) << w.Errors();
}

// --mode reflow opens the page reflowed; Ctrl+L then 5 goes to page 5 (a
// six-page document has a scrubber).
TEST(DocumentWindow, ReflowFromTheCommandLineAndGoToPageFromCtrlL) {
  FOLIVO_SKIP_WITHOUT_X();
  const std::string six = ::testing::TempDir() + "folivo-view-six.pdf";
  if (RunProgram({"qpdf", "--empty", "--pages", Sample(), Sample(), "--", six}) != 0) GTEST_SKIP() << "no qpdf";
  {
    Window w({six, "--mode", "reflow", "--page", "2"});
    ASSERT_TRUE(w.WaitForWindow(walk::TitleOf("folivo-view-six.pdf"))) << w.Errors();
    ASSERT_TRUE(XServer::Shared().WaitFor(
        [&] { return w.Output().find("shown reflow page 2 ") != std::string::npos; }, 300))
        << w.Errors();
    Key("Escape");
    EXPECT_EQ(w.Wait(), 0) << w.Errors();
  }
  Window w({six, "--mode", "single"});
  Shown shown;
  ASSERT_NO_FATAL_FAILURE(WaitForFirstPage(w, walk::TitleOf("folivo-view-six.pdf"), &shown));
  Key("ctrl+l");
  ASSERT_TRUE(DialogShown(walk::TitleOf("Go to Page"))) << w.Errors();
  XServer::Shared().WaitStill();
  RunProgram({"xdotool", "mousemove", "180", "120", "click", "1"});
  XServer::Shared().WaitStill();
  RunProgram({"xdotool", "type", "--delay", "20", "5"});
  XServer::Shared().WaitStill();
  RunProgram({"xdotool", "key", "Return"});
  XServer::Shared().WaitStill();
  ASSERT_TRUE(w.WaitShown([](const Shown& s) { return s.page == 5; }, &shown)) << w.Errors();
  RunProgram({"xdotool", "mousemove", "400", "500", "click", "1"});
  XServer::Shared().WaitStill();
  Key("Escape");
  EXPECT_EQ(w.Wait(), 0) << w.Errors();
}

// What the window last reported of the reflow page it shows at rest:
// "shown reflow page N font F offset Y area X Y W H" (the area's y in
// window points: 44 under the bar, other values while pages slide).
struct ReflowShown {
  int page = 0;
  double font = 0, offset = 0, area_y = 0;
};

std::optional<ReflowShown> LastReflowShown(const std::string& output) {
  std::optional<ReflowShown> last;
  for (std::size_t at = output.find("shown reflow page "); at != std::string::npos;
       at = output.find("shown reflow page ", at + 1)) {
    ReflowShown r;
    double x = 0, w = 0, h = 0;
    if (std::sscanf(output.c_str() + at, "shown reflow page %d font %lf offset %lf area %lf %lf %lf %lf", &r.page,
                    &r.font, &r.offset, &x, &r.area_y, &w, &h) == 7)
      last = r;
  }
  return last;
}

// Reflow mode tried as a reader would, over long pages of text and a
// picture page: End then Page Down at the page's end turns to the top of
// the next page, Page Up at its top back to the previous page's end, the
// wheel at a page's end turns too, a double click steps the font size;
// the page scrubber dragged to the bottom shows the last page.
TEST(DocumentWindow, ReflowPagesTurnAtTheirEndsADoubleClickStepsTheFontAndTheScrubberFollows) {
  FOLIVO_SKIP_WITHOUT_X();
  const std::string file = ::testing::TempDir() + "folivo-view-reflow-long.pdf";
  std::ofstream(file, std::ios::binary) << folivo::testing::ReflowTextPdf(6, 150);
  Window w({file, "--mode", "reflow"});
  ASSERT_TRUE(w.WaitForWindow(walk::TitleOf("folivo-view-reflow-long.pdf"))) << w.Errors();
  ReflowShown shown;
  // At rest: under the bar, as asked.
  const auto wait = [&](const std::function<bool(const ReflowShown&)>& wanted) -> ::testing::AssertionResult {
    std::optional<ReflowShown> last;
    if (XServer::Shared().WaitFor(
            [&] {
              last = LastReflowShown(w.Output());
              if (!last || last->area_y != 44 || !wanted(*last)) return false;
              shown = *last;
              return true;
            },
            300))
      return ::testing::AssertionSuccess();
    if (!last) return ::testing::AssertionFailure() << "no reflow page reported";
    return ::testing::AssertionFailure() << "last reported: page " << last->page << " font " << last->font
                                         << " offset " << last->offset << " area y " << last->area_y;
  };
  ASSERT_TRUE(wait([](const ReflowShown& r) { return r.page == 1 && r.offset == 0; })) << w.Errors();
  const double font = shown.font;
  Key("End");
  // The page's end (the window reports a reflow page only at rest).
  ASSERT_TRUE(wait([](const ReflowShown& r) { return r.page == 1 && r.offset > 1000; })) << w.Errors();
  const double end = shown.offset;
  Key("Page_Down");
  ASSERT_TRUE(wait([](const ReflowShown& r) { return r.page == 2 && r.offset == 0; })) << w.Errors();
  // Back: the previous page at its end.
  Key("Page_Up");
  ASSERT_TRUE(wait([end](const ReflowShown& r) { return r.page == 1 && r.offset == end; })) << w.Errors();
  XServer::Shared().WaitStill();
  const platform::Image back = platform::ui::testing::ScreenTopLeft(800, 900);
  SavePng(::testing::TempDir() + "reflow-back-at-end.png", back);
  int dark = 0;
  for (std::uint32_t y = 60; y < 880; ++y)
    for (std::uint32_t x = 0; x < 760; ++x) dark += platform::ui::testing::PixelAt(back, x, y).r < 100;
  EXPECT_GT(dark, 2000) << ::testing::TempDir() << "reflow-back-at-end.png";
  // The wheel at the page's end: on to the next page's top.
  RunProgram({"xdotool", "mousemove", "400", "500", "click", "5"});
  ASSERT_TRUE(wait([](const ReflowShown& r) { return r.page == 2 && r.offset == 0; })) << w.Errors();
  // A double click: the next font size, on the same page.
  RunProgram({"xdotool", "mousemove", "400", "500", "click", "--repeat", "2", "--delay", "80", "1"});
  ASSERT_TRUE(wait([font](const ReflowShown& r) { return r.page == 2 && r.font > font; })) << w.Errors();
  SavePng(::testing::TempDir() + "reflow-larger-font.png", platform::ui::testing::ScreenTopLeft(800, 900));
  // The scrubber's handle (dark grey on the right edge) dragged to the
  // bottom: the last page, the picture.
  const platform::Image screen = platform::ui::testing::ScreenTopLeft(800, 900);
  int handle = -1;
  for (std::uint32_t y = 50; y < 880 && handle < 0; ++y) {
    const platform::ui::testing::Rgb c = platform::ui::testing::PixelAt(screen, 786, y);
    if (c.r > 40 && c.r < 110 && c.r == c.g && c.g == c.b) handle = static_cast<int>(y) + 8;
  }
  ASSERT_GT(handle, 0) << "no scrubber handle";
  const std::string x = "786";
  RunProgram({"xdotool", "mousemove", x, std::to_string(handle), "mousedown", "1", "sleep", "0.2", "mousemove", x,
              "400", "sleep", "0.1", "mousemove", x, "700", "sleep", "0.1", "mousemove", x, "895", "sleep", "0.3",
              "mouseup", "1"});
  ASSERT_TRUE(wait([](const ReflowShown& r) { return r.page == 7; })) << w.Errors();
  SavePng(::testing::TempDir() + "reflow-scrubbed-to-end.png", platform::ui::testing::ScreenTopLeft(800, 900));
  Key("Escape");
  EXPECT_EQ(w.Wait(), 0) << w.Errors();
  std::filesystem::remove(file);
}

// The ink of a reflowed screen in the band from y 60 to 420 (under the
// bar, above where the reading mode's hint shows): the columns its text
// spans and the number of its text lines.
struct ReflowInk {
  int left = -1, right = -1, lines = 0;
};

ReflowInk InkOfReflowedText(const platform::Image& screen) {
  ReflowInk ink;
  bool in_line = false;
  for (std::uint32_t y = 60; y < 420; ++y) {
    bool row_inked = false;
    for (std::uint32_t x = 0; x < 780; ++x) {
      if (platform::ui::testing::PixelAt(screen, x, y).r >= 100) continue;
      row_inked = true;
      if (ink.left < 0 || static_cast<int>(x) < ink.left) ink.left = static_cast<int>(x);
      ink.right = std::max(ink.right, static_cast<int>(x));
    }
    if (row_inked && !in_line) ++ink.lines;
    in_line = row_inked;
  }
  return ink;
}

// Reading mode on a desktop, a book's page in the window: it opens at the
// size fitted to the window, lines of at most about 80 characters centred
// in it; Ctrl+plus and Ctrl+minus step the text size (three sizes, their
// screenshots kept), Ctrl+0 gives the fitted size back, Ctrl and the wheel
// step it as a pinch would, a double click toggles between the fitted size
// and a larger one.
TEST(DocumentWindow, ReadingModeSizesTheTextByTheKeysTheWheelAndADoubleClickInACentredMeasure) {
  FOLIVO_SKIP_WITHOUT_X();
  const std::string file = ::testing::TempDir() + "folivo-view-book-page.pdf";
  std::ofstream(file, std::ios::binary) << folivo::testing::BookPagePdf();
  Window w({file, "--mode", "reflow"});
  ASSERT_TRUE(w.WaitForWindow(walk::TitleOf("folivo-view-book-page.pdf"))) << w.Errors();
  const auto wait = [&](const std::function<bool(double)>& wanted) {
    std::optional<ReflowShown> last;
    const bool shown = XServer::Shared().WaitFor(
        [&] {
          last = LastReflowShown(w.Output());
          return last && last->area_y == 44 && wanted(last->font);
        },
        300);
    return shown ? last->font : 0.0;
  };
  const auto shot = [](const std::string& name) {
    const platform::Image screen = XServer::Shared().WaitStill();
    SavePng(::testing::TempDir() + name + ".png", screen);
    return InkOfReflowedText(screen);
  };
  const double fitted = wait([](double) { return true; });
  ASSERT_GT(fitted, 0) << w.Errors();
  const ReflowInk at_fit = shot("reflow-text-fitted");
  Key("ctrl+plus");
  const double larger = wait([fitted](double f) { return f > fitted; });
  ASSERT_GT(larger, fitted) << w.Errors();
  const ReflowInk at_larger = shot("reflow-text-larger");
  Key("ctrl+minus");
  Key("ctrl+minus");
  const double smaller = wait([fitted](double f) { return f < fitted; });
  ASSERT_GT(smaller, 0) << w.Errors();
  ASSERT_LT(smaller, fitted);
  const ReflowInk at_smaller = shot("reflow-text-smaller");
  // Larger text: fewer lines in the band. The column grows with the text
  // up to the window, centred in it: at the smaller sizes the measure
  // (about 80 characters) leaves margins on both sides.
  EXPECT_GT(at_smaller.lines, at_fit.lines) << ::testing::TempDir() << "reflow-text-*.png";
  EXPECT_GT(at_fit.lines, at_larger.lines);
  EXPECT_LT(at_smaller.right - at_smaller.left, at_fit.right - at_fit.left);
  EXPECT_GT(at_smaller.left, 60);
  EXPECT_NEAR(at_smaller.left, 800 - at_smaller.right, 60);
  EXPECT_NEAR(at_fit.left, 800 - at_fit.right, 60);
  Key("ctrl+0");
  EXPECT_EQ(wait([fitted](double f) { return f == fitted; }), fitted) << w.Errors();
  // Ctrl and the wheel, up then down.
  RunProgram({"xdotool", "mousemove", "400", "500", "keydown", "ctrl", "click", "4", "keyup", "ctrl"});
  EXPECT_GT(wait([fitted](double f) { return f > fitted; }), fitted) << w.Errors();
  RunProgram({"xdotool", "mousemove", "400", "500", "keydown", "ctrl", "click", "5", "keyup", "ctrl"});
  EXPECT_EQ(wait([fitted](double f) { return f == fitted; }), fitted) << w.Errors();
  // A double click: a larger size, a second one the fitted size again.
  RunProgram({"xdotool", "mousemove", "400", "500", "click", "--repeat", "2", "--delay", "80", "1"});
  EXPECT_GT(wait([fitted](double f) { return f > fitted; }), fitted) << w.Errors();
  RunProgram({"xdotool", "mousemove", "400", "500", "click", "--repeat", "2", "--delay", "80", "1"});
  EXPECT_EQ(wait([fitted](double f) { return f == fitted; }), fitted) << w.Errors();
  Key("Escape");
  EXPECT_EQ(w.Wait(), 0) << w.Errors();
  std::filesystem::remove(file);
}

// The lock of a document that refuses printing, tried as a new user
// would: a click on it opens the explanation over the pages, 320 x 76
// points with its arrow pointing down at the lock; a click beside it
// closes it. (Under a server without a compositor GTK paints the popover's
// clear margin black; the box is measured with it.)
// The View mode menu open over the pages: Escape closes it and leaves the
// window open; the next Escape, nothing else being open, closes the window.
TEST(DocumentWindow, EscapeClosesTheViewModeMenuBeforeTheWindow) {
  FOLIVO_SKIP_WITHOUT_X();
  if (!folivo::testing::PythonWith("gi")) GTEST_SKIP() << "no Python with GObject introspection";
  const auto& bus = platform::ui::gtk::testing::AccessibilityBus::Shared();
  ASSERT_TRUE(bus.running());
  Window w({Sample()}, "", "", true, bus.Environment());
  Shown shown;
  ASSERT_NO_FATAL_FAILURE(WaitForFirstPage(w, walk::TitleOf("sample.pdf"), &shown));
  // The toolbar's View mode opens its menu over the pages above it; the
  // keys go to the menu once it stands on the screen.
  const auto menu_shown = [&] { return ViewModeRow(w, bus, "Continuous").has_value(); };
  ASSERT_TRUE(walk::ClickControl(w.pid(), bus.Environment(), "push button", "View mode", menu_shown))
      << "no menu over View mode";
  SavePng(::testing::TempDir() + "view-mode-menu.png", platform::ui::testing::ScreenTopLeft(800, 900));
  Key("Escape");
  EXPECT_TRUE(walk::WaitUntil([&] { return !menu_shown(); })) << "the menu stayed";
  EXPECT_TRUE(w.Running()) << "Escape closed the window under the menu";
  Key("Escape");
  EXPECT_TRUE(XServer::Shared().WaitFor([&] { return !w.Running(); }, 600)) << "the window stayed: " << w.Errors();
  EXPECT_EQ(w.Wait(), 0) << w.Errors();
}

}  // namespace
}  // namespace folivo::view::document_walk
