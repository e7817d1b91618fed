// folivo-view's document screen end to end, tried as a new user would: the
// program under the tests' X server, keys and the wheel through xdotool,
// the pages on screen against `folivo render` at the dpi the window reports.
// These are the reader's walks: the first screen, zoom, the end and the
// wheel, night mode, a password, the bars at three sizes and when a click
// hides them, the outline's list, errors, where the file was last read,
// the document's analytics with and without consent, remote messages, the
// lock's explanation and idle inhibition. The other parts of the screen
// have their walks beside it (document_*_window_test.cpp), all on the
// document window's walk (document_window_walk.h).
#include "tools/folivo-view/document_window.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/image/image.h"
#include "platform/settings/user_defaults.h"
#include "platform/ui-gtk/testing/accessible_tree.h"
#include "platform/ui-gtk/testing/x_server.h"
#include "platform/ui/geometry.h"
#include "platform/ui/ui_test_support.h"
#include "tests/support/pdf_writer.h"
#include "tests/support/test_server.h"
#include "tests/support/testing.h"
#include "tools/folivo-view/document_window_walk.h"
#include "tools/folivo-view/window_test_session.h"
#include "tools/folivo-view/window_walk.h"

namespace folivo::view::document_walk {
namespace {

TEST(DocumentWindow, StandardZoomsStepWithinFitAndTheMaximum) {
  EXPECT_EQ(NextZoom(0.6, 0.6, 3, true), 2.0 / 3);
  EXPECT_EQ(NextZoom(2.0 / 3, 0.6, 3, false), 0.6);
  EXPECT_EQ(NextZoom(0.6, 0.6, 3, false), 0.6);
  EXPECT_EQ(NextZoom(3, 0.6, 3, true), 3);
  EXPECT_EQ(NextZoom(1.1, 0.6, 3, true), 1.25);
}

TEST(DocumentWindow, ExitCodes) {
  struct Case {
    std::vector<std::string> args;
    bool display;
    int code;
    std::string message;
  } cases[] = {
      // Without arguments the app itself starts: with no display, no window.
      {{}, false, 2, "cannot open a window: no display"},
      {{"--document"}, false, 1, "FILE is required"},
      {{"--document", Sample(), "--zoom", "abc"}, false, 1, "--zoom"},
      {{"--document", Sample(), "--zoom", "0"}, false, 1, "--zoom"},
      {{"--document", Sample(), "--mode", "sideways"}, false, 1, "--mode"},
      // The one-document window checks its file before a window shows; the
      // app shows the viewer's alert instead (its own tests).
      {{"--document", "no-such-file.pdf"}, false, 2, "no-such-file.pdf"},
      {{"--document", Sample()}, false, 2, "cannot open a window: no display"},
      // Worded as the app's refusal of it (its own tests).
      {{"--document", Sample(), "--page", "9"}, true, 1,
       "folivo: --page 9 is past the last page (3) (try 'folivo help view')\n"},
  };
  for (const Case& c : cases) {
    if (c.display && !ScreenAvailable()) continue;
    std::vector<std::string> argv = {kViewer};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::string err;
    std::vector<std::string> env = {"WAYLAND_DISPLAY"};
    if (!c.display) env.push_back("DISPLAY");
    EXPECT_EQ(RunProgram(argv, nullptr, env, &err), c.code) << (c.args.empty() ? "" : c.args.back());
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
  }
}

// The one-document window follows its size: resized to three sizes (the
// narrowest 420 pixels wide), its bars' controls lie whole in it, none
// over another, each named, each of the bottom bar's answering a press at
// its centre, and the page fills the window's width anew at each.
TEST(DocumentWindow, TheWindowFollowsItsSizeAtThreeSizes) {
  FOLIVO_SKIP_WITHOUT_X();
  if (!folivo::testing::PythonWith("gi")) GTEST_SKIP() << "no Python with GObject introspection";
  const auto& bus = platform::ui::gtk::testing::AccessibilityBus::Shared();
  ASSERT_TRUE(bus.running());
  Window w({Sample()}, "", "", true, bus.Environment());
  const std::string window = XServer::Shared().WaitForWindow(walk::TitleOf("sample.pdf"));
  ASSERT_FALSE(window.empty()) << w.Errors();
  Shown shown;
  ASSERT_TRUE(w.WaitShown([](const Shown& s) { return s.page == 1; }, &shown)) << w.Errors();
  platform::ui::gtk::testing::FollowsItsWindow(
      w.pid(), window, bus.Environment(),
      [](const auto& part) { return platform::ui::gtk::testing::Find(part, "push button", "Share") != nullptr; },
      [&](const std::string& size, const std::vector<platform::ui::gtk::testing::Node>& part) {
        const double width = part.front().width;
        EXPECT_TRUE(w.WaitShown([&](const Shown& s) { return std::abs(s.rect.width() - width) <= 2; }, &shown))
            << "the page is " << shown.rect.width() << " wide in a window " << width << " wide";
        SavePng(::testing::TempDir() + "document-window-" + size + ".png",
                platform::ui::testing::ScreenTopLeft(1280, 1024));
        const double height = part.front().height;
        for (const char* tool : {"View mode", "Comments", "Search", "Share"})
          EXPECT_NE(platform::ui::gtk::testing::Find(part, "push button", tool), nullptr) << tool << " at " << size;
        EXPECT_EQ(platform::ui::gtk::testing::PressesReachEachButton(
                      w.pid(), bus.Environment(), part, static_cast<int>(width), static_cast<int>(height),
                      [&](const auto& n) { return n.y >= height - 60; }),
                  4)
            << platform::ui::gtk::testing::Listing(part);
      },
      {{420, 640}, {800, 600}, {1260, 980}});
}

// A PDF of three pages whose outline has entries entries, "Entry 1" on.
std::string ManyEntriesPdf(int entries) {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R /Outlines 7 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 612 792] /Resources "
      "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> >>"};
  for (int i = 0; i < 3; ++i) objects.push_back("<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>");
  const std::string text = "BT /F1 24 Tf 72 700 Td (Many entries) Tj ET";
  objects.push_back("<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream");
  const int first = 8;
  objects.push_back("<< /Type /Outlines /First " + std::to_string(first) + " 0 R /Last " +
                    std::to_string(first + entries - 1) + " 0 R /Count " + std::to_string(entries) + " >>");
  for (int i = 0; i < entries; ++i) {
    std::string entry = "<< /Title (Entry " + std::to_string(i + 1) + ") /Parent 7 0 R /Dest [" +
                        std::to_string(3 + i % 3) + " 0 R /Fit]";
    if (i > 0) entry += " /Prev " + std::to_string(first + i - 1) + " 0 R";
    if (i + 1 < entries) entry += " /Next " + std::to_string(first + i + 1) + " 0 R";
    objects.push_back(entry + " >>");
  }
  return folivo::testing::WritePdf(objects);
}

// The first node of that name with a place in a popover (any role).
const platform::ui::gtk::testing::Node* InPopover(const std::vector<platform::ui::gtk::testing::Node>& tree,
                                                  const std::string& name) {
  for (const auto& n : tree)
    if (n.in_popover && n.name == name && n.width > 0) return &n;
  return nullptr;
}

// Whether the pixel is the solid grey edge (#c0bfbc) a popover has without
// a compositor.
bool PopoverEdge(const platform::Image& shot, int x, int y) {
  if (x < 0 || y < 0 || x >= static_cast<int>(shot.width()) || y >= static_cast<int>(shot.height())) return false;
  const auto p = platform::ui::testing::PixelAt(shot, x, y);
  return std::abs(p.r - 0xc0) <= 8 && std::abs(p.g - 0xbf) <= 8 && std::abs(p.b - 0xbc) <= 8;
}

// The pixels of the window's page area (above the bar at bar_y), outside
// the popover's place, that differ from before: what the popover drew
// past its edge.
int DrawnOutside(const platform::Image& before, const platform::Image& open, const platform::ui::Rect& popover,
                 int bar_y) {
  int drawn = 0;
  for (int y = 0; y < bar_y; ++y)
    for (int x = 0; x < static_cast<int>(std::min(before.width(), open.width())); ++x) {
      if (x >= popover.MinX() && x < popover.MaxX() && y >= popover.MinY() && y < popover.MaxY()) continue;
      const auto a = platform::ui::testing::PixelAt(before, x, y);
      const auto b = platform::ui::testing::PixelAt(open, x, y);
      drawn += std::abs(a.r - b.r) > 24 || std::abs(a.g - b.g) > 24 || std::abs(a.b - b.b) > 24;
    }
  return drawn;
}

// The outline's list of forty entries, more than its popover holds, opened
// from Bookmarks: nothing of it is drawn outside the popover's grey edge,
// and scrolled with the wheel its last row comes into view, inside that
// edge, still drawing nothing outside it.
TEST(DocumentWindow, ALongBookmarksListIsClippedToItsPopoverAndScrollsToItsLastRow) {
  FOLIVO_SKIP_WITHOUT_X();
  if (!folivo::testing::PythonWith("gi")) GTEST_SKIP() << "no Python with GObject introspection";
  namespace a11y = platform::ui::gtk::testing;
  const auto& bus = a11y::AccessibilityBus::Shared();
  ASSERT_TRUE(bus.running());
  folivo::testing::TemporaryDirectory dir;
  const std::string file = (dir.path() / "many-entries.pdf").string();
  std::ofstream(file, std::ios::binary) << ManyEntriesPdf(40);
  Window w({file}, "", "", true, bus.Environment());
  ASSERT_FALSE(XServer::Shared().WaitForWindow(walk::TitleOf("many-entries.pdf")).empty()) << w.Errors();
  Shown shown;
  ASSERT_TRUE(w.WaitShown([](const Shown& s) { return s.page == 1; }, &shown)) << w.Errors();
  std::vector<a11y::Node> tree;
  ASSERT_TRUE(XServer::Shared().WaitFor(
      [&] {
        tree = a11y::ReadTree(w.pid(), false, bus.Environment());
        return a11y::Find(tree, "push button", "Bookmarks") != nullptr;
      },
      200))
      << a11y::Listing(tree);
  const a11y::Node bookmarks = *a11y::Find(tree, "push button", "Bookmarks");
  const int bar_y = static_cast<int>(bookmarks.y);
  const platform::Image before = XServer::Shared().WaitStill(800, 900);
  ClickAt(bookmarks.MidX(), bookmarks.MidY());
  // The popover and its place on screen; its rows in its own space.
  std::optional<a11y::SurfacePlace> place;
  a11y::Node popover;
  const auto open = [&](const std::string& row) {
    tree = a11y::ReadTree(w.pid(), false, bus.Environment());
    const auto at = std::find_if(tree.begin(), tree.end(), [](const auto& n) { return n.name == "GtkPopover"; });
    if (at == tree.end() || !InPopover(tree, row)) return false;
    popover = *at;
    place = a11y::PopoverOnScreen(w.pid(), popover);
    return place.has_value();
  };
  ASSERT_TRUE(XServer::Shared().WaitFor([&] { return open("Entry 1"); }, 200))
      << "Bookmarks opened no list\n" << a11y::Listing(tree);
  platform::Image shot = XServer::Shared().WaitStill(800, 900);
  SavePng(::testing::TempDir() + "long-bookmarks-open.png", shot);
  const platform::ui::Rect frame(place->x, place->y, place->width, place->height);
  ASSERT_LT(frame.MaxY(), bar_y + 1) << "the list stands over the bar";
  // Its edge is the grey line round it.
  int edge = 0;
  for (int x = place->x + 4; x < place->x + place->width - 4; ++x)
    edge += PopoverEdge(shot, x, place->y) && PopoverEdge(shot, x, place->y + place->height - 1);
  EXPECT_GE(edge, place->width - 12) << "no grey edge along the popover's top and bottom";
  EXPECT_EQ(DrawnOutside(before, shot, frame, bar_y), 0) << "the list draws outside its popover";
  // More rows than it shows: the last lies below its edge, then comes
  // into view under the wheel.
  const auto last_inside = [&] {
    const a11y::Node* last = InPopover(tree, "Entry 40");
    return last && last->y >= popover.y && last->y + last->height <= popover.y + popover.height + 1;
  };
  EXPECT_FALSE(last_inside()) << "forty rows fit the popover: nothing to scroll";
  ASSERT_EQ(RunProgram({"xdotool", "mousemove", "--sync", std::to_string(place->x + place->width / 2),
                        std::to_string(place->y + place->height / 2)}),
            0);
  bool reached = false;
  for (int turn = 0; turn < 60 && !reached; ++turn) {
    RunProgram({"xdotool", "click", "--repeat", "3", "5"});
    reached = XServer::Shared().WaitFor([&] { return open("Entry 40") && last_inside(); }, 4);
  }
  ASSERT_TRUE(reached) << "the last row did not come into view\n" << a11y::Listing(tree);
  shot = XServer::Shared().WaitStill(800, 900);
  SavePng(::testing::TempDir() + "long-bookmarks-end.png", shot);
  ASSERT_TRUE(open("Entry 40"));
  EXPECT_EQ(DrawnOutside(before, shot, frame, bar_y), 0) << "the list scrolled draws outside its popover";
  const a11y::Node last = *InPopover(tree, "Entry 40");
  int ink = 0;
  // The popover's nodes stand where it does on screen, its surface's place
  // less its own node's.
  const int dx = place->x - static_cast<int>(popover.x), dy = place->y - static_cast<int>(popover.y);
  for (int y = dy + static_cast<int>(last.y); y < dy + static_cast<int>(last.y + last.height); ++y)
    for (int x = dx + static_cast<int>(last.x); x < dx + static_cast<int>(last.x + last.width); ++x) {
      const auto p = platform::ui::testing::PixelAt(shot, x, y);
      ink += p.r < 90 && p.g < 90 && p.b < 90;
    }
  EXPECT_GT(ink, 20) << "the last row is not drawn where it reads";
}

// In a window 420 pixels wide the bottom bar's Bookmarks is there to be
// clicked; in one 340 wide it is in the menu of More, at the bar's end:
// either way real clicks open the outline's list (full screen in so
// narrow a window, its Close leading back).
TEST(DocumentWindow, InANarrowWindowBookmarksIsReachedByClicksAtTheBarOrThroughMore) {
  FOLIVO_SKIP_WITHOUT_X();
  if (!folivo::testing::PythonWith("gi")) GTEST_SKIP() << "no Python with GObject introspection";
  namespace a11y = platform::ui::gtk::testing;
  const auto& bus = a11y::AccessibilityBus::Shared();
  ASSERT_TRUE(bus.running());
  folivo::testing::TemporaryDirectory dir;
  const std::string file = (dir.path() / "many-entries.pdf").string();
  std::ofstream(file, std::ios::binary) << ManyEntriesPdf(40);
  Window w({file}, "", "", true, bus.Environment());
  const std::string window = XServer::Shared().WaitForWindow(walk::TitleOf("many-entries.pdf"));
  ASSERT_FALSE(window.empty()) << w.Errors();
  Shown shown;
  ASSERT_TRUE(w.WaitShown([](const Shown& s) { return s.page == 1; }, &shown)) << w.Errors();
  for (const int width : {420, 340}) {
    SCOPED_TRACE(width);
    const int height = 640;
    RunProgram({"xdotool", "windowsize", "--sync", window, std::to_string(width), std::to_string(height)});
    // The bar at that width, standing still: Bookmarks, or More.
    std::vector<a11y::Node> part, before;
    const auto tool = [&](const std::vector<a11y::Node>& t) {
      const a11y::Node* b = a11y::Find(t, "push button", "Bookmarks");
      return b ? b : a11y::Find(t, "push button", "More");
    };
    const bool laid_out = XServer::Shared().WaitFor(
        [&] {
          before = part;
          part = a11y::WindowOfSize(a11y::ReadTree(w.pid(), false, bus.Environment()), width, height);
          const a11y::Node* now = tool(part);
          const a11y::Node* was = tool(before);
          return now && was && now->name == was->name && now->x == was->x && now->y == was->y &&
                 now->x + now->width <= width && now->y + now->height <= height;
        },
        100);
    ASSERT_TRUE(laid_out) << a11y::Listing(part);
    for (const std::string& fault : a11y::ControlFaults(part, width, height)) ADD_FAILURE() << fault;
    const a11y::Node button = *tool(part);
    EXPECT_EQ(button.name, width == 420 ? "Bookmarks" : "More") << a11y::Listing(part);
    ClickAt(button.MidX(), button.MidY());
    std::vector<a11y::Node> tree;
    if (button.name == "More") {
      // Its menu: a popover at it, a row named after each tool it holds.
      const a11y::Node* row = nullptr;
      std::optional<a11y::SurfacePlace> place;
      const bool menu = XServer::Shared().WaitFor(
          [&] {
            tree = a11y::ReadTree(w.pid(), false, bus.Environment());
            row = nullptr;
            for (const auto& n : tree)
              if (n.in_popover && n.role == "list item" && n.name == "Bookmarks" && n.width > 0) row = &n;
            const auto popover = std::find_if(tree.begin(), tree.end(), [](const auto& n) { return n.name == "GtkPopover"; });
            if (!row || popover == tree.end()) return false;
            place = a11y::PopoverOnScreen(w.pid(), *popover);
            return place.has_value();
          },
          200);
      ASSERT_TRUE(menu) << "More opened no menu holding Bookmarks\n" << a11y::Listing(tree);
      const auto popover = std::find_if(tree.begin(), tree.end(), [](const auto& n) { return n.name == "GtkPopover"; });
      const std::vector<a11y::Node> rows = a11y::Subtree(tree, popover - tree.begin());
      for (const std::string& fault : a11y::ControlFaults(rows, place->width, place->height)) ADD_FAILURE() << fault;
      // Each tool the bar had no room for, named.
      std::vector<std::string> names;
      for (const auto& n : rows)
        if (n.role == "list item") names.push_back(n.name);
      EXPECT_EQ(names, (std::vector<std::string>{"Share", "Bookmarks"})) << a11y::Listing(rows);
      SavePng(::testing::TempDir() + "narrow-more-" + std::to_string(width) + ".png",
              platform::ui::testing::ScreenTopLeft(1280, 1024));
      const a11y::Node chosen = *row;
      // The surface drawn: a click on a surface still being mapped closes it.
      XServer::Shared().WaitStill(width, height);
      ClickAt(place->x + chosen.MidX() - popover->x, place->y + chosen.MidY() - popover->y);
    }
    // The outline's list, its first entry named.
    const bool listed = XServer::Shared().WaitFor(
        [&] {
          tree = a11y::ReadTree(w.pid(), false, bus.Environment());
          return std::any_of(tree.begin(), tree.end(), [](const auto& n) { return n.name == "Entry 1" && n.width > 0; });
        },
        200);
    SavePng(::testing::TempDir() + "narrow-bookmarks-" + std::to_string(width) + ".png",
            platform::ui::testing::ScreenTopLeft(1280, 1024));
    ASSERT_TRUE(listed) << "the outline's list did not open\n" << a11y::Listing(tree) << w.Errors();
    // Close leads back to the page and its bar.
    // The list's sheet is a window of the page's size (it follows its
    // window), so Close is looked for in every window, not the first.
    const a11y::Node* close = a11y::Find(tree, "push button", "Close");
    ASSERT_NE(close, nullptr) << a11y::Listing(tree);
    ClickAt(close->MidX(), close->MidY());
    ASSERT_TRUE(XServer::Shared().WaitFor(
        [&] {
          tree = a11y::ReadTree(w.pid(), false, bus.Environment());
          return std::none_of(tree.begin(), tree.end(), [](const auto& n) { return n.name == "Entry 1" && n.width > 0; });
        },
        200))
        << a11y::Listing(tree);
  }
}

TEST(DocumentWindow, TheFirstScreenEndAndZoomShowWhatTheRendererDraws) {
  FOLIVO_SKIP_WITHOUT_X();
  Window w({Sample()});
  Shown shown;
  ASSERT_NO_FATAL_FAILURE(WaitForFirstPage(w, walk::TitleOf("sample.pdf"), &shown));
  // Continuous at the fit zoom: the first page fills the window's width.
  EXPECT_NEAR(shown.rect.width(), 800, 2);
  const double first = PageAreaPsnr(shown, Render(Sample(), 1, shown.dpi), false, "sample-first");
  EXPECT_GE(first, 40) << ::testing::TempDir() << "sample-first-*.png";
  // End: the last page.
  Key("End");
  ASSERT_TRUE(w.WaitShown([](const Shown& s) { return s.page == 3; }, &shown)) << w.Errors();
  // + zooms one standard step; the pages match the render at the new dpi.
  Key("Home");
  ASSERT_TRUE(w.WaitShown([](const Shown& s) { return s.page == 1 && s.y == 0; }, &shown));
  const double fit = shown.zoom;
  Key("plus");
  ASSERT_TRUE(w.WaitShown([fit](const Shown& s) { return s.zoom > fit; }, &shown)) << w.Errors();
  EXPECT_GE(SettledPageAreaPsnr(shown, Render(Sample(), shown.page, shown.dpi), "sample-plus"), 40);
  Key("0");
  ASSERT_TRUE(w.WaitShown([fit](const Shown& s) { return s.zoom == fit; }, &shown));
  ExpectClosedByCtrlW(w);
  std::printf("sample.pdf: page 1 at %.2f dpi, %.1f dB from folivo render\n", fit * 160, first);
}

TEST(DocumentWindow, AHundredPagesScrolledWithTheWheelToTheEndAndBack) {
  FOLIVO_SKIP_WITHOUT_X();
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
  std::string kids;
  for (int i = 0; i < 100; ++i) {
    kids += std::to_string(3 + 2 * i) + " 0 R ";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 150] /Contents " + std::to_string(4 + 2 * i) +
                      " 0 R >>");
    const std::string ops = "0 0 " + std::to_string(6 * i) + " 150 re f";
    objects.push_back("<< /Length " + std::to_string(ops.size()) + " >>\nstream\n" + ops + "\nendstream");
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count 100 >>";
  const std::string file = TestFolder("hundred") + "/folivo-view-hundred.pdf";
  std::ofstream(file, std::ios::binary) << folivo::testing::WritePdf(objects);
  Window w({file});
  Shown shown;
  ASSERT_NO_FATAL_FAILURE(WaitForFirstPage(w, walk::TitleOf("folivo-view-hundred.pdf"), &shown));
  // Where the end is: End goes there; Home back.
  Key("End");
  // (Reports come while the scroll animates: the end is the last page's.)
  ASSERT_TRUE(w.WaitShown([](const Shown& s) { return s.page >= 90; }, &shown)) << w.Errors();
  XServer::Shared().WaitStill();
  w.WaitShown([](const Shown&) { return true; }, &shown);
  const Shown end = shown;
  Key("Home");
  ASSERT_TRUE(w.WaitShown([](const Shown& s) { return s.y == 0; }, &shown));
  // Down to the end with the wheel, a notch at a time, then back up: each
  // batch of notches moves the pages on, until the end.
  const auto wheel = [&](const char* button, double target) {
    for (int i = 0; i < 12 && shown.y != target; ++i) {
      const double before = shown.y;
      ASSERT_EQ(RunProgram({"xdotool", "mousemove", "400", "400", "click", "--repeat", "100", "--delay", "1", button}), 0);
      w.WaitShown([&](const Shown& s) { return s.y != before; }, &shown);
    }
  };
  wheel("5", end.y);
  EXPECT_EQ(shown.y, end.y);
  EXPECT_EQ(shown.page, end.page);
  EXPECT_GE(shown.page, 90);
  wheel("4", 0);
  EXPECT_EQ(shown.page, 1);
  EXPECT_EQ(shown.y, 0);
  Key("Escape");
  EXPECT_EQ(w.Wait(), 0) << w.Errors();
}

TEST(DocumentWindow, NightModeShowsThePagesTurned) {
  FOLIVO_SKIP_WITHOUT_X();
  Window w({Sample(), "--night", "--cpu"});
  Shown shown;
  ASSERT_NO_FATAL_FAILURE(WaitForFirstPage(w, walk::TitleOf("sample.pdf"), &shown));
  EXPECT_GE(PageAreaPsnr(shown, Render(Sample(), 1, shown.dpi), true, "sample-night"), 40);
  Key("Escape");
  EXPECT_EQ(w.Wait(), 0) << w.Errors();
}

TEST(DocumentWindow, AnEncryptedFileAsksForItsPasswordInADialog) {
  FOLIVO_SKIP_WITHOUT_X();
  const std::string file = TestFolder("locked") + "/folivo-view-locked.pdf";
  if (RunProgram({"qpdf", "--encrypt", "user", "owner", "256", "--", Sample(), file}) != 0)
    GTEST_SKIP() << "no qpdf";
  struct Try {
    const char* what;
    std::vector<std::string> typed;  // each then Return; "Escape": cancel
    int code;
  };
  for (const Try& t : std::vector<Try>{{"right", {"user"}, 0},
                                       {"cancelled", {"Escape"}, 3},
                                       {"wrong three times", {"a", "b", "c"}, 3}}) {
    SCOPED_TRACE(t.what);
    Window w({file});
    ASSERT_TRUE(w.WaitForWindow(walk::TitleOf("folivo-view-locked.pdf"))) << w.Errors();
    for (const std::string& typed : t.typed) {
      // The dialog is a window of its own; typing goes there once it shows.
      ASSERT_FALSE(XServer::Shared().WaitForWindow(walk::TitleOf("Password Required")).empty()) << w.Errors();
      XServer::Shared().WaitStill();
      // No window manager gives the dialog the focus: a click in its entry
      // (the dialog lies at the screen's top left) does.
      RunProgram({"xdotool", "mousemove", "180", "120", "click", "1"});
      XServer::Shared().WaitStill();
      if (typed == "Escape") {
        RunProgram({"xdotool", "key", "Escape"});
      } else {
        RunProgram({"xdotool", "type", "--delay", "20", typed});
        XServer::Shared().WaitStill();
        RunProgram({"xdotool", "key", "Return"});
      }
      XServer::Shared().WaitStill();
    }
    if (t.code == 0) {
      Shown shown;
      ASSERT_TRUE(w.WaitShown([](const Shown& s) { return s.page == 1; }, &shown)) << w.Errors();
      EXPECT_GE(PageAreaPsnr(shown, Render(file, 1, shown.dpi, "user"), false, "locked"), 40);
      // The dialog had the focus: a click gives it back to the window.
      RunProgram({"xdotool", "mousemove", "300", "500", "click", "1"});
      XServer::Shared().WaitStill();
      Key("Escape");
    }
    EXPECT_EQ(w.Wait(), t.code) << w.Errors();
  }
}

// A file that cannot be opened is told in an alert in the window, then
// the run ends with 2 once it is dismissed; a feature the engine does not
// support shows a toast over the page. Each is one worded line on stderr,
// never a code; nothing goes to stdout without the tests' hook.
TEST(DocumentWindow, ErrorsShowInTheWindowAndAsOneWordedLine) {
  FOLIVO_SKIP_WITHOUT_X();
  const std::string folder = TestFolder("errors");
  const std::string broken = folder + "/broken.pdf";
  std::ofstream(broken, std::ios::binary) << "%PDF-1.7\nthis is no PDF at all\n%%EOF\n";
  {
    Window w({broken}, "", "", false);
    ASSERT_TRUE(w.WaitForWindow(walk::TitleOf("broken.pdf"))) << w.Errors();
    ASSERT_TRUE(DialogShown(walk::TitleOf("The document is damaged and may not display correctly."))) << w.Errors();
    XServer::Shared().WaitStill();
    SavePng(::testing::TempDir() + "open-failed-alert.png", platform::ui::testing::ScreenTopLeft(800, 900));
    EXPECT_TRUE(w.Running()) << "the window stays until the alert is answered";
    // OK (the alert's only action, its default).
    RunProgram({"xdotool", "mousemove", "160", "20", "click", "1"});
    XServer::Shared().WaitStill();
    RunProgram({"xdotool", "key", "Return"});
    EXPECT_EQ(w.Wait(), 2);
    EXPECT_EQ(w.Errors(), "folivo: " + broken + ": the document is damaged and may not display correctly\n");
    EXPECT_EQ(w.Output(), "");
  }
  // An image too wide for the engine: the page shows without it, and a
  // toast says so.
  const std::string image_data(30, '\xff');
  const std::string wide = folder + "/wide-image.pdf";
  std::ofstream(wide, std::ios::binary) << folivo::testing::WritePdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Im 5 0 R >> >> "
       "/Contents 4 0 R >>",
       "<< /Length 58 >>\nstream\nq 500 0 0 100 50 600 cm /Im Do Q 0 0 1 rg 50 50 200 200 re f\nendstream",
       "<< /Type /XObject /Subtype /Image /Width 900000000 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
       "/Length 30 >>\nstream\n" +
           image_data + "\nendstream"});
  {
    Window w({wide});
    WaitForFirstPage(w, walk::TitleOf("wide-image.pdf"));
    // The toast's dark grey over the white page, near the bottom.
    const auto toast_shown = [] {
      const platform::Image screen = platform::ui::testing::ScreenTopLeft(800, 900);
      int dark = 0;
      for (std::uint32_t y = 780; y < 870 && y < screen.height(); ++y)
        for (std::uint32_t x = 400; x < 600 && x < screen.width(); ++x) {
          const std::uint8_t* p = screen.rgba().data() + 4ull * (y * screen.width() + x);
          dark += p[0] < 110 && p[1] < 110 && p[2] < 110;
        }
      return dark > 1000;
    };
    EXPECT_TRUE(XServer::Shared().WaitFor(toast_shown, 60)) << "no toast";
    SavePng(::testing::TempDir() + "unsupported-toast.png", platform::ui::testing::ScreenTopLeft(800, 900));
    ExpectClosedByCtrlW(w);
    EXPECT_EQ(w.Errors(), "folivo: " + wide + ": the document uses a feature that is not supported\n");
  }
  std::filesystem::remove_all(folder);
}

// A user's window prints nothing: what it shows is reported only behind
// the tests' hook.
TEST(DocumentWindow, NothingGoesToTheStandardOutputWithoutTheHook) {
  FOLIVO_SKIP_WITHOUT_X();
  Window w({Sample()}, "", "", false);
  ASSERT_TRUE(w.WaitForWindow(walk::TitleOf("sample.pdf"))) << w.Errors();
  // The first page drawn (its text's dark pixels at the top).
  EXPECT_TRUE(XServer::Shared().WaitFor([] {
    const platform::Image screen = platform::ui::testing::ScreenTopLeft(800, 200);
    int dark = 0;
    for (std::size_t i = 0; i + 3 < screen.rgba().size(); i += 4)
      dark += screen.rgba()[i] < 60 && screen.rgba()[i + 1] < 60 && screen.rgba()[i + 2] < 60;
    return dark > 200;
  }));
  Key("Page_Down");
  XServer::Shared().WaitStill();
  ExpectClosedByCtrlW(w);
  EXPECT_EQ(w.Output(), "");
  EXPECT_EQ(w.Errors(), "");
}

// The reader's screen as a new user meets it: the top bar over the pages
// and the reading toolbar under them; the lock only for a document whose
// permissions refuse something; back at the viewer's root (the button or
// Alt+Left) closes the window with 0.
TEST(DocumentWindow, TheReaderScreenShowsBothBarsAndBackClosesTheWindow) {
  FOLIVO_SKIP_WITHOUT_X();
  const std::string folder = TestFolder("reader");
  const std::string locked = folder + "/noprint.pdf";
  ASSERT_EQ(RunProgram({"qpdf", "--encrypt", "", "owner", "256", "--print=none", "--", Sample(), locked}), 0);
  platform::Image plain_bars, locked_bars;
  for (const std::string& file : {Sample(), locked}) {
    SCOPED_TRACE(file);
    Window w({file});
    const std::string title = walk::DocumentTitle(file);
    ASSERT_TRUE(w.WaitForWindow(title)) << w.Errors();
    Shown shown;
    ASSERT_TRUE(w.WaitShown([](const Shown& s) { return s.page == 1; }, &shown)) << w.Errors();
    // The pages lie between the two bars.
    EXPECT_NEAR(shown.area.y(), 44, 1);
    EXPECT_NEAR(shown.area.MaxY(), 900 - 44, 1);
    // The page shows as the renderer draws it (polled: the last paint may
    // follow the report).
    EXPECT_TRUE(XServer::Shared().WaitFor(
        [&] { return PageAreaPsnr(shown, Render(file, 1, shown.dpi), false, "reader-page") >= 40; }, 40));
    const platform::Image screen = platform::ui::testing::ScreenTopLeft(800, 900);
    SavePng(::testing::TempDir() + "reader-" + std::filesystem::path(file).stem().string() + ".png", screen);
    (file == Sample() ? plain_bars : locked_bars) = screen;
    if (file == Sample()) {
      // Back by its button, at the bar's left (the window has no tool
      // switcher to offer before it).
      ASSERT_EQ(RunProgram({"xdotool", "mousemove", "35", "22", "click", "1"}), 0);
    } else {
      Key("alt+Left");
    }
    EXPECT_EQ(w.Wait(), 0) << w.Errors();
  }
  // The top bars agree (Back, left of the file's name); the toolbars do
  // not: the lock shows for the document that refuses printing only.
  EXPECT_GE(platform::ui::testing::RegionPsnr(plain_bars, locked_bars, 0, 0, 70, 44), 30);
  EXPECT_LT(platform::ui::testing::RegionPsnr(plain_bars, locked_bars, 0, 858, 800, 40), 30);
  std::filesystem::remove_all(folder);
}

// A PDF of pages 600 by 400 points, each with a bar as wide as its number.
std::string NumberedPages(int count) {
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
  std::string kids;
  for (int i = 0; i < count; ++i) {
    kids += std::to_string(3 + 2 * i) + " 0 R ";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 400] /Contents " + std::to_string(4 + 2 * i) +
                      " 0 R >>");
    const std::string ops = "0 0 " + std::to_string(40 * (i + 1)) + " 400 re f";
    objects.push_back("<< /Length " + std::to_string(ops.size()) + " >>\nstream\n" + ops + "\nendstream");
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) + " >>";
  return folivo::testing::WritePdf(objects);
}

TEST(DocumentWindow, WithoutAPageTheWindowShowsWhereTheFileWasLastRead) {
  FOLIVO_SKIP_WITHOUT_X();
  const std::string folder = TestFolder("stored");
  const std::string file = folder + "/six.pdf";
  std::ofstream(file, std::ios::binary) << NumberedPages(6);
  Shown shown;
  {
    Window w({file, "--page", "5"});
    ASSERT_TRUE(w.WaitForWindow(walk::TitleOf("six.pdf"))) << w.Errors();
    ASSERT_TRUE(w.WaitShown([](const Shown& s) { return s.page == 5; }, &shown)) << w.Errors();
    ExpectClosedByCtrlW(w);
  }
  // Kept with the file: its first four bytes are the page's index (where
  // the file system takes extended attributes).
  if (std::system(("getfattr -n user.lastViewedPosition '" + file + "' >/dev/null 2>&1").c_str()) == 0) {
    const std::string bytes = folder + "/position";
    ASSERT_EQ(std::system(("getfattr -n user.lastViewedPosition --only-values '" + file +
                           "' | base64 -d | base64 -d > '" + bytes + "'")
                              .c_str()),
              0);
    std::ifstream in(bytes, std::ios::binary);
    const std::string position((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(position.size(), 32u);
    EXPECT_EQ(position.substr(0, 4), std::string("\x04\0\0\0", 4));
  }
  {
    Window w({file, kStoredPage});
    ASSERT_TRUE(w.WaitForWindow(walk::TitleOf("six.pdf"))) << w.Errors();
    EXPECT_TRUE(w.WaitShown([](const Shown& s) { return s.page == 5; }, &shown)) << w.Output();
    // At the page's top, as --page 5 shows it.
    EXPECT_NEAR(shown.rect.y(), shown.area.y() + 0, 40);
    ExpectClosedByCtrlW(w);
  }
  // The file shrank to two pages in place (its stored position stays): the
  // first page shows.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << NumberedPages(2);
  {
    Window w({file, kStoredPage});
    ASSERT_TRUE(w.WaitForWindow(walk::TitleOf("six.pdf"))) << w.Errors();
    EXPECT_TRUE(w.WaitShown([](const Shown& s) { return s.page == 1; }, &shown)) << w.Output();
    ExpectClosedByCtrlW(w);
  }
  std::filesystem::remove_all(folder);
}

// The lines of text at the left of a popover shown over the window (what
// changed above the bar since before), top to bottom; its left edge.
std::vector<std::pair<int, int>> PopoverLines(const platform::Image& before, const platform::Image& open, int bar_y,
                                              int* left) {
  int x0 = 800, x1 = -1, y0 = 900, y1 = -1;
  for (int y = 0; y < bar_y; ++y)
    for (int x = 0; x < 800; ++x) {
      const std::size_t at = 4ull * (static_cast<std::size_t>(y) * 800 + x);
      bool same = true;
      for (int c = 0; c < 3; ++c) same = same && std::abs(int(open.rgba()[at + c]) - int(before.rgba()[at + c])) < 8;
      if (same) continue;
      x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
  std::vector<std::pair<int, int>> lines;
  *left = x0;
  if (x1 - x0 < 100 || y1 - y0 < 100) return lines;
  for (int y = y0; y < y1 - 16; ++y) {
    // Letters, not a dark band across.
    int ink = 0;
    for (int x = x0 + 8; x < std::min(x1, x0 + 120); ++x) {
      const std::uint8_t* p = open.rgba().data() + 4ull * (static_cast<std::size_t>(y) * 800 + x);
      ink += p[0] < 100 && p[1] < 100 && p[2] < 100;
    }
    if (ink == 0 || ink > 60) continue;
    if (!lines.empty() && lines.back().second >= y - 1)
      lines.back().second = y;
    else
      lines.push_back({y, y});
  }
  return lines;
}

TEST(DocumentWindow, TheOutlinePopoverOpensFromTheBarAndAnEntryShowsItsPage) {
  FOLIVO_SKIP_WITHOUT_X();
  const auto corpus = folivo::testing::CorpusDir();
  if (!corpus) GTEST_SKIP() << "shared corpus not present";
  const std::string file = (*corpus / "pypdf/006-pdflatex-outline/pdflatex-outline.pdf").string();
  Window w({file});
  Shown shown;
  ASSERT_NO_FATAL_FAILURE(WaitForFirstPage(w, walk::TitleOf("pdflatex-outline.pdf"), &shown));
  // Once the page is painted: the toolbar under it holds view mode,
  // comments, find, share and bookmarks (the document has an outline).
  EXPECT_TRUE(XServer::Shared().WaitFor(
      [&] { return PageAreaPsnr(shown, Render(file, 1, shown.dpi), false, "outline-page") >= 40; }, 40));
  const platform::Image before = platform::ui::testing::ScreenTopLeft(800, 900);
  const int bar_y = static_cast<int>(shown.area.MaxY()) + 1;
  const std::vector<int> buttons = InkClusters(before, bar_y + 4, 896, 24);
  ASSERT_EQ(buttons.size(), 5u) << "view mode, comments, find, share, bookmarks";
  // Under the tests' X server, without a window manager, a press now and
  // then reaches the window behind the popover (which closes it, as a tap
  // beside it does): the menu is opened and the entry chosen once more
  // then.
  bool went = false;
  for (int attempt = 0; attempt < 2 && !went; ++attempt) {
    ASSERT_EQ(RunProgram({"xdotool", "mousemove", std::to_string(buttons.back()), std::to_string(bar_y + 22), "click",
                          "1"}),
              0);
    // The popover lists the top entries; the last one (the ninth) leads to
    // page 4, as qpdf's outline and the table of contents say. Its rows
    // come as the engine reads them: polled until two looks agree.
    int x0 = 0;
    std::vector<std::pair<int, int>> lines, before_lines;
    XServer::Shared().WaitFor(
        [&] {
          before_lines = lines;
          lines = PopoverLines(before, platform::ui::testing::ScreenTopLeft(800, 900), bar_y, &x0);
          return lines.size() >= 10 && lines == before_lines;
        },
        100);
    ASSERT_GE(lines.size(), 10u) << "the title and nine entries";
    const int last = (lines.back().first + lines.back().second) / 2;
    ASSERT_EQ(RunProgram({"xdotool", "mousemove", std::to_string(x0 + 60), std::to_string(last), "click", "1"}), 0);
    went = w.WaitShown([](const Shown& s) { return s.page == 4; }, &shown, 60);
  }
  if (!went) SavePng(::testing::TempDir() + "outline-not-went.png", platform::ui::testing::ScreenTopLeft(800, 900));
  ASSERT_TRUE(went) << w.Output();
  // The menu closed: the page shows whole, as the renderer draws it.
  EXPECT_TRUE(XServer::Shared().WaitFor(
      [&] { return PageAreaPsnr(shown, Render(file, 4, shown.dpi), false, "outline-went") >= 40; }, 100));
  ExpectClosedByCtrlW(w);
}

// A hit's body as the collector got it: its context data, nested keys
// ("c.", "qnl.", ...) joined with dots, values decoded.
std::map<std::string, std::string> HitContext(const std::string& body) {
  const auto decode = [](const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '%' && i + 2 < text.size()) {
        out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        out += text[i] == '+' ? ' ' : text[i];
      }
    }
    return out;
  };
  std::map<std::string, std::string> values;
  std::vector<std::string> path;
  std::stringstream in(body);
  for (std::string token; std::getline(in, token, '&');) {
    const std::size_t equals = token.find('=');
    if (equals == std::string::npos && token.size() > 1 && token.back() == '.') {
      path.push_back(decode(token.substr(0, token.size() - 1)));
    } else if (equals == std::string::npos && token.size() > 1 && token.front() == '.') {
      if (!path.empty()) path.pop_back();
    } else if (equals != std::string::npos) {
      std::string key;
      for (const std::string& part : path) key += part + ".";
      values[key + decode(token.substr(0, equals))] = decode(token.substr(equals + 1));
    }
  }
  return values;
}

std::string PdfinfoField(const std::string& info, const std::string& field) {
  std::stringstream in(info);
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(field + ":")) {
      std::size_t at = field.size() + 1;
      while (at < line.size() && line[at] == ' ') ++at;
      return line.substr(at);
    }
  return {};
}

// A corpus manual read in single-page mode, pages 1, 2, 1, 2, 3, 4, 5, 6:
// with the user's consent the collector gets the open and close events,
// whose facts agree with pdfinfo, with samples of the first five pages;
// without it, nothing at all.
TEST(DocumentWindow, TheDocumentsEventsReachTheCollectorOnlyWithConsent) {
  FOLIVO_SKIP_WITHOUT_X();
  FOLIVO_CORPUS_OR_SKIP(corpus);
  const std::filesystem::path source = corpus / "pdfjs/test/pdfs/issue14847.pdf";
  if (!std::filesystem::exists(source)) GTEST_SKIP() << "issue14847.pdf is not in the corpus";
  std::string info;
  if (FILE* pipe = popen(("pdfinfo -isodates " + source.string() + " 2>/dev/null").c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) info.append(buffer, n);
    pclose(pipe);
  }
  if (info.empty()) GTEST_SKIP() << "pdfinfo (poppler-utils) is not installed";
  std::error_code ignored;  // a desktop portal may still hold a folder of the run
  for (const bool consent : {false, true}) {
    folivo::testing::TestServer server({"analytics_collector", true, 200, 120});
    if (!server.skip_reason().empty()) GTEST_SKIP() << server.skip_reason();
    const std::string root = ::testing::TempDir() + "folivo-view-analytics-" + std::to_string(::getpid()) +
                             (consent ? "-on" : "-off");
    std::filesystem::remove_all(root, ignored);
    std::filesystem::create_directories(root + "/config");
    const std::string file = root + "/manual.pdf";
    std::filesystem::copy_file(source, file);
    std::ofstream(root + "/QNLMobileConfig.json")
        << R"({"analytics": {"rsids": "folivo.test", "server": ")" << server.host()
        << R"(", "privacyDefault": "optedout", "batchLimit": 0}})";
    // The user's settings, as they would have set them.
    std::map<std::string, std::optional<std::string>> saved;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"}) {
      const char* old = std::getenv(name);
      saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
      setenv(name, (root + "/" + name).c_str(), 1);
    }
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    {
      platform::settings::UserDefaults settings(platform::settings::UserDefaults::DefaultLocation());
      settings.SetObject("analyticsConfigPath", platform::settings::Value(root + "/QNLMobileConfig.json"));
      settings.SetObject("networkCAFile", platform::settings::Value(server.ca_file()));
      settings.SetBool("userOptInStatus", consent);
      settings.Synchronize();
    }
    {
      Window w({file, "--mode", "single"}, root + "/config");
      WaitForFirstPage(w, walk::TitleOf("manual.pdf"));
      Shown shown;
      for (const auto& [key, page] : std::vector<std::pair<std::string, int>>{
               {"Page_Down", 2}, {"Page_Up", 1}, {"Page_Down", 2}, {"Page_Down", 3},
               {"Page_Down", 4}, {"Page_Down", 5}, {"Page_Down", 6}}) {
        Key(key);
        ASSERT_TRUE(w.WaitShown([page](const Shown& s) { return s.page == page; }, &shown)) << key << " to " << page;
      }
      Key("Escape");
      EXPECT_EQ(w.Wait(), 0) << w.Errors();
      EXPECT_EQ(w.Errors(), "");
    }
    for (const auto& [name, value] : saved) value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
    std::map<std::string, std::map<std::string, std::string>> events;
    std::size_t hits = 0;
    for (const auto& request : server.Requests()) {
      if (!request.path.starts_with("/b/ss/")) continue;
      ++hits;
      const std::map<std::string, std::string> context = HitContext(request.body);
      const auto action = context.find("c.a.action");
      if (action != context.end()) events[action->second] = context;
    }
    if (!consent) {
      EXPECT_EQ(server.Requests().size(), 0u);
      std::filesystem::remove_all(root, ignored);
      continue;
    }
    ASSERT_GT(hits, 0u);
    ASSERT_EQ(events.count("PDFViewer:Document Opened"), 1u);
    ASSERT_EQ(events.count("PDFViewer:Document Closed"), 1u);
    const std::string p = "c.qnl.event.context.pdfviewer.";
    const auto& opened = events["PDFViewer:Document Opened"];
    const auto& closed = events["PDFViewer:Document Closed"];
    for (const auto* context : {&opened, &closed}) {
      EXPECT_EQ(context->at(p + "creator"), PdfinfoField(info, "Creator"));
      EXPECT_EQ(context->at(p + "producer"), PdfinfoField(info, "Producer"));
      EXPECT_EQ(context->at(p + "pdf_version"), PdfinfoField(info, "PDF version"));
      EXPECT_EQ(context->at(p + "page_count"), PdfinfoField(info, "Pages"));
      EXPECT_EQ(context->at(p + "is_tagged"), PdfinfoField(info, "Tagged") == "yes" ? "True" : "False");
      EXPECT_EQ(context->at(p + "security_type"), PdfinfoField(info, "Encrypted") == "no" ? "None" : "Standard");
      EXPECT_EQ(context->at(p + "file_size"), std::to_string(std::filesystem::file_size(file) / 1000));
      // The document's own digits, its zone ignored as the document API reads dates.
      EXPECT_EQ(context->at(p + "creation_date").substr(0, 19), PdfinfoField(info, "CreationDate").substr(0, 19));
    }
    EXPECT_EQ(opened.at(p + "session_open_reading_mode"), "S");
    EXPECT_EQ(closed.at(p + "session_close_reading_mode"), "S");
    // Pages 1 to 5 (indexes 0 to 4), each of the size pdfinfo gives (to its
    // three decimals).
    double width = 0, height = 0;
    ASSERT_EQ(std::sscanf(PdfinfoField(info, "Page size").c_str(), "%lf x %lf", &width, &height), 2);
    std::stringstream sizes(closed.at(p + "document_size"));
    int index = 0;
    for (std::string item; std::getline(sizes, item, ','); ++index) {
      int page = -1;
      double w = 0, h = 0;
      ASSERT_EQ(std::sscanf(item.c_str(), "%d:%lfx%lf", &page, &w, &h), 3) << item;
      EXPECT_EQ(page, index);
      EXPECT_NEAR(w, width, 0.0006);
      EXPECT_NEAR(h, height, 0.0006);
    }
    EXPECT_EQ(index, 5);
    EXPECT_EQ(closed.at(p + "is_scan_font_resources"), "True");
    EXPECT_EQ(closed.at(p + "zoomed_in_viewmode").substr(0, 2), "S:");
    std::filesystem::remove_all(root, ignored);
  }
}

// Consent withdrawn from another process while the window runs (`folivo
// analytics off`, as the docs give it): the window hears it, and the
// document's close, which the collector gets with consent, sends nothing
// more; nothing is left queued either.
TEST(DocumentWindow, ConsentWithdrawnWhileTheWindowRunsSendsNothingMore) {
  FOLIVO_SKIP_WITHOUT_X();
  folivo::testing::TestServer server({"analytics_collector", true, 200, 120});
  if (!server.skip_reason().empty()) GTEST_SKIP() << server.skip_reason();
  folivo::testing::TemporaryDirectory dir;
  const std::string root = dir.path().string();
  std::filesystem::create_directories(root + "/config");
  const std::string file = root + "/withdrawn.pdf";
  std::filesystem::copy_file(Sample(), file);
  std::ofstream(root + "/QNLMobileConfig.json")
      << R"({"analytics": {"rsids": "folivo.test", "server": ")" << server.host()
      << R"(", "privacyDefault": "optedout", "batchLimit": 0}})";
  std::map<std::string, std::optional<std::string>> saved;
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"}) {
    const char* old = std::getenv(name);
    saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
    setenv(name, (root + "/" + name).c_str(), 1);
  }
  setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  {
    platform::settings::UserDefaults settings(platform::settings::UserDefaults::DefaultLocation());
    settings.SetObject("analyticsConfigPath", platform::settings::Value(root + "/QNLMobileConfig.json"));
    settings.SetObject("networkCAFile", platform::settings::Value(server.ca_file()));
    settings.Synchronize();
  }
  std::string said;
  ASSERT_EQ(RunProgram({kRenderer, "analytics", "on"}, &said), 0) << said;
  const auto hits = [&] {
    std::vector<std::string> actions;
    for (const auto& request : server.Requests()) {
      if (!request.path.starts_with("/b/ss/")) continue;
      const auto context = HitContext(request.body);
      const auto action = context.find("c.a.action");
      actions.push_back(action == context.end() ? "" : action->second);
    }
    return actions;
  };
  std::size_t before = 0;
  {
    Window w({file}, root + "/config");
    WaitForFirstPage(w, walk::TitleOf("withdrawn.pdf"));
    ASSERT_TRUE(XServer::Shared().WaitFor(
        [&] {
          const auto actions = hits();
          return std::find(actions.begin(), actions.end(), "PDFViewer:Document Opened") != actions.end();
        },
        300))
        << w.Errors();
    before = hits().size();
    ASSERT_EQ(RunProgram({kRenderer, "analytics", "off"}, &said), 0) << said;
    SavePng(::testing::TempDir() + "consent-withdrawn.png", platform::ui::testing::ScreenTopLeft(800, 900));
    ExpectClosedQuietlyByCtrlW(w);
  }
  const auto actions = hits();
  std::string sent;
  for (std::size_t i = before; i < actions.size(); ++i) sent += " '" + actions[i] + "'";
  EXPECT_EQ(actions.size(), before) << "sent after the withdrawal:" << sent;
  EXPECT_EQ(std::find(actions.begin(), actions.end(), "PDFViewer:Document Closed"), actions.end());
  ASSERT_EQ(RunProgram({kRenderer, "analytics", "status"}, &said), 0) << said;
  EXPECT_NE(said.find("consent: off\nprivacy: opted-out\n"), std::string::npos) << said;
  EXPECT_NE(said.find("queued: analytics 0 callbacks 0 pii 0 timed 0\n"), std::string::npos) << said;
  for (const auto& [name, value] : saved) value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
}

// Remote messages as the window shows them, with the user's consent: the
// launch's notification reaches the desktop's notification service (a fake
// on a private bus, which clicks it), and the click is tracked as the
// message's; the document's opening shows the full-screen page over the
// window, sealed: its script never runs and its remote image is never
// asked for, and its own meta refresh to the message's confirm link is
// refused, neither closing it nor counted as a click; its Close button
// closes it, tracked as seen.
TEST(DocumentWindow, RemoteMessagesShowAsASealedPageAndADesktopNotification) {
  FOLIVO_SKIP_WITHOUT_X();
  if (!folivo::testing::HaveProgram("dbus-daemon")) GTEST_SKIP() << "dbus-daemon is not installed";
  const auto python = folivo::testing::PythonWith("gi");
  if (!python) GTEST_SKIP() << "python3-gi is not installed";
  folivo::testing::TestServer server({"analytics_collector", true, 200, 120});
  if (!server.skip_reason().empty()) GTEST_SKIP() << server.skip_reason();
  // Where the page's image and its script point: plain HTTP on this
  // machine, which an unsealed page would reach.
  folivo::testing::TestServer canary({"", false, 50, 120});
  if (!canary.skip_reason().empty()) GTEST_SKIP() << canary.skip_reason();
  folivo::testing::TemporaryDirectory dir;
  const std::string root = dir.path().string();
  std::filesystem::create_directories(root + "/config");
  const std::string file = root + "/offer.pdf";
  std::filesystem::copy_file(Sample(), file);
  // A bus of its own, with no service folders, and the fake service on it.
  std::ofstream(root + "/bus.conf")
      << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig><type>session</type><listen>unix:path="
      << root << "/bus</listen><auth>EXTERNAL</auth><policy context=\"default\">"
      << "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
         "<allow own=\"*\"/></policy></busconfig>\n";
  const auto bus = folivo::testing::RunCommand("dbus-daemon --fork --print-address=1 --print-pid=1 --config-file=" +
                                               folivo::testing::ShellQuote(root + "/bus.conf"));
  std::istringstream bus_lines(bus.out);
  std::string address;
  pid_t daemon = 0, service = 0;
  std::getline(bus_lines, address);
  bus_lines >> daemon;
  ASSERT_FALSE(address.empty());
  ASSERT_GT(daemon, 0);
  struct Stop {
    pid_t& daemon;
    pid_t& service;
    ~Stop() {
      if (service > 0) ::kill(service, SIGTERM);
      if (daemon > 0) ::kill(daemon, SIGTERM);
    }
  } stop{daemon, service};
  const std::string record = root + "/notifications.jsonl";
  const auto started = folivo::testing::RunCommand(
      "DBUS_SESSION_BUS_ADDRESS=" + folivo::testing::ShellQuote(address) + " " + *python + " " +
      folivo::testing::ShellQuote((folivo::testing::SourceDir() / "platform/ui-gtk/testing/fake_notifications.py").string()) +
      " " + folivo::testing::ShellQuote(record) + " click >/dev/null 2>&1 & echo $!");
  service = std::atoi(started.out.c_str());
  ASSERT_TRUE(XServer::Shared().WaitFor([&] { return std::filesystem::exists(record + ".ready"); }, 200));

  const std::string remote = canary.origin();
  std::ofstream(root + "/QNLMobileConfig.json")
      << R"({"analytics": {"rsids": "folivo.test", "server": ")" << server.host()
      << R"(", "privacyDefault": "optedout", "batchLimit": 0}, "messages": [
      {"messageId": "note", "template": "local", "showRule": "always",
       "payload": {"content": "Your trial of the editing tools ends in 3 days", "wait": 0},
       "triggers": [{"key": "a.LaunchEvent", "matches": "ex"}]},
      {"messageId": "page", "template": "fullscreen", "showRule": "always",
       "payload": {"html": "<html><head><meta http-equiv='refresh' content='0.5;url=qnlinapp://confirm?url=https%3A%2F%2Fexample.org%2Foffer'></head><body style='margin:0;background:#ffe08a;font:28px sans-serif'><h1 id='t' style='margin:80px 40px'>Sign documents in Folivo</h1><img src=')"
      << remote << R"(/remote-banner.png' width='300' height='100' alt='banner'><script>document.getElementById('t').textContent='SCRIPT RAN';document.body.style.background='#ff0000';new Image().src=')"
      << remote << R"(/script-ran';</script><p style='margin:40px'><a href='qnlinapp://cancel'>Not now</a></p></body></html>"},
       "triggers": [{"key": "a.action", "matches": "eq", "values": ["PDFViewer:Document Opened"]}]}]})";
  std::map<std::string, std::optional<std::string>> saved;
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME",
                           "DBUS_SESSION_BUS_ADDRESS"}) {
    const char* old = std::getenv(name);
    saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
    setenv(name, (root + "/" + name).c_str(), 1);
  }
  setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  {
    platform::settings::UserDefaults settings(platform::settings::UserDefaults::DefaultLocation());
    settings.SetObject("analyticsConfigPath", platform::settings::Value(root + "/QNLMobileConfig.json"));
    settings.SetObject("networkCAFile", platform::settings::Value(server.ca_file()));
    settings.SetBool("userOptInStatus", true);
    settings.Synchronize();
  }
  // The user's web browser, which only writes down the links it is handed;
  // the same lookup the app makes hands it a link here first.
  const std::string opened = root + "/opened.txt";
  const std::string browser = root + "/browser.sh";
  std::ofstream(browser) << "#!/bin/sh\necho \"$1\" >> " << folivo::testing::ShellQuote(opened) << "\n";
  std::filesystem::permissions(browser, std::filesystem::perms::owner_all);
  std::filesystem::create_directories(root + "/XDG_DATA_HOME/applications");
  std::ofstream(root + "/XDG_DATA_HOME/applications/test-browser.desktop")
      << "[Desktop Entry]\nType=Application\nName=Test Browser\nExec=" << browser
      << " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n";
  std::ofstream(root + "/config/mimeapps.list")
      << "[Default Applications]\nx-scheme-handler/http=test-browser.desktop\n"
         "x-scheme-handler/https=test-browser.desktop\n";
  ASSERT_EQ(RunProgram({*python, "-c",
                        "import sys\nfrom gi.repository import Gio\n"
                        "sys.exit(0 if Gio.AppInfo.launch_default_for_uri(sys.argv[1], None) else 1)",
                        "https://example.org/check"}),
            0);
  ASSERT_TRUE(XServer::Shared().WaitFor([&] { return Window::Read(opened) == "https://example.org/check\n"; }, 100))
      << "the test browser is not the default";
  std::filesystem::remove(opened);
  const auto hits = [&](const std::string& message, const std::string& event) {
    int count = 0;
    for (const auto& request : server.Requests()) {
      if (!request.path.starts_with("/b/ss/")) continue;
      const auto context = HitContext(request.body);
      const auto id = context.find("c.a.message.id");
      count += id != context.end() && id->second == message && context.count("c.a.message." + event);
    }
    return count;
  };
  // The page's background, where the document's page would be.
  const auto page_shown = [] {
    const platform::Image screen = platform::ui::testing::ScreenTopLeft(800, 600);
    if (screen.width() == 0) return false;
    const std::uint8_t* p = screen.rgba().data() + 4ull * (500 * screen.width() + 200);
    return std::abs(p[0] - 0xff) < 6 && std::abs(p[1] - 0xe0) < 6 && std::abs(p[2] - 0x8a) < 6;
  };
  {
    const WebEngineLeaksAllowed leaks;
    Window w({file}, root + "/config");
    WaitForFirstPage(w, walk::TitleOf("offer.pdf"));
    ASSERT_TRUE(XServer::Shared().WaitFor(page_shown, 300)) << w.Errors();
    // The script would have turned the page red and asked for its address;
    // the refresh, half a second in, would have closed it as a click.
    XServer::Shared().WaitStill();
    const platform::Image screen = platform::ui::testing::ScreenTopLeft(800, 900);
    SavePng(::testing::TempDir() + "message-page.png", screen);
    EXPECT_TRUE(page_shown());
    EXPECT_EQ(hits("page", "triggered"), 1);
    ASSERT_TRUE(XServer::Shared().WaitFor([&] { return hits("note", "clicked") == 1; }, 300));
    ASSERT_EQ(RunProgram({"xdotool", "mousemove", "744", "30", "click", "1"}), 0);
    ASSERT_TRUE(XServer::Shared().WaitFor([&] { return !page_shown(); }, 200));
    ASSERT_TRUE(XServer::Shared().WaitFor([&] { return hits("page", "viewed") == 1; }, 200));
    SavePng(::testing::TempDir() + "message-page-closed.png", platform::ui::testing::ScreenTopLeft(800, 900));
    Key("Escape");
    EXPECT_EQ(w.Wait(), 0) << w.Errors();
    // The private bus has no accessibility bus, which the web engine's
    // process says once; nothing else is printed.
    std::string errors = w.Errors();
    if (const std::size_t at = errors.find("Can't connect to a11y bus"); at != std::string::npos) {
      const std::size_t from = errors.rfind('\n', at), to = errors.find('\n', at);
      errors.erase(from == std::string::npos ? 0 : from, to == std::string::npos ? std::string::npos : to - from);
    }
    while (!errors.empty() && std::isspace(static_cast<unsigned char>(errors.front()))) errors.erase(0, 1);
    EXPECT_EQ(errors, "");
  }
  for (const auto& [name, value] : saved) value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
  EXPECT_TRUE(canary.Requests().empty()) << canary.Requests().front().path;
  EXPECT_EQ(hits("page", "clicked"), 0);
  EXPECT_FALSE(std::filesystem::exists(opened)) << "a link was handed to the browser: " << Window::Read(opened);
  // One notification, the message's text under the app's name, with the
  // click's default action.
  std::ifstream lines(record);
  std::vector<std::string> notes;
  for (std::string line; std::getline(lines, line);) notes.push_back(line);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find(R"("summary": "Folivo")"), std::string::npos) << notes[0];
  EXPECT_NE(notes[0].find(R"("body": "Your trial of the editing tools ends in 3 days")"), std::string::npos) << notes[0];
  EXPECT_NE(notes[0].find(R"("actions": ["default")"), std::string::npos) << notes[0];
}

// A click on the page, as a reader taps to see more of it: both bars go
// and the pages take the window; the next click brings both back.
TEST(DocumentWindow, AClickOnThePageHidesBothBarsAndTheNextShowsThem) {
  FOLIVO_SKIP_WITHOUT_X();
  Window w({Sample()});
  Shown shown;
  ASSERT_NO_FATAL_FAILURE(WaitForFirstPage(w, walk::TitleOf("sample.pdf"), &shown));
  EXPECT_TRUE(XServer::Shared().WaitFor(
      [&] { return PageAreaPsnr(shown, Render(Sample(), 1, shown.dpi), false, "bars-page") >= 40; }, 40));
  const platform::Image before = platform::ui::testing::ScreenTopLeft(800, 900);
  const auto bars_like_before = [&](double at_least) {
    const platform::Image now = platform::ui::testing::ScreenTopLeft(800, 900);
    return platform::ui::testing::RegionPsnr(now, before, 0, 0, 800, 44) >= at_least &&
           platform::ui::testing::RegionPsnr(now, before, 0, 858, 800, 40) >= at_least;
  };
  const auto bars_gone = [&] {
    const platform::Image now = platform::ui::testing::ScreenTopLeft(800, 900);
    return platform::ui::testing::RegionPsnr(now, before, 0, 0, 800, 44) < 25 &&
           platform::ui::testing::RegionPsnr(now, before, 0, 858, 800, 40) < 25;
  };
  // In the page's middle, away from the edges where single pages turn:
  // the window reports the pages' area grown to the whole window, then the
  // bars are drawn no more.
  ASSERT_EQ(RunProgram({"xdotool", "mousemove", "--sync", "400", "450", "click", "1"}), 0);
  ASSERT_TRUE(w.WaitShown([](const Shown& s) { return BarsHidden(s); }, &shown)) << w.Output();
  EXPECT_TRUE(XServer::Shared().WaitFor(bars_gone, 100));
  SavePng(::testing::TempDir() + "bars-hidden.png", platform::ui::testing::ScreenTopLeft(800, 900));
  ASSERT_EQ(RunProgram({"xdotool", "mousemove", "--sync", "400", "450", "click", "1"}), 0);
  ASSERT_TRUE(w.WaitShown([](const Shown& s) { return BarsHidden(s, false); }, &shown)) << w.Output();
  EXPECT_TRUE(XServer::Shared().WaitFor([&] { return bars_like_before(30); }, 100));
  ExpectClosedByCtrlW(w);
}

TEST(DocumentWindow, TheLockOpensItsExplanationPointingDownAtIt) {
  FOLIVO_SKIP_WITHOUT_X();
  const std::string folder = TestFolder("lock");
  const std::string locked = folder + "/noprint.pdf";
  ASSERT_EQ(RunProgram({"qpdf", "--encrypt", "", "owner", "256", "--print=none", "--", Sample(), locked}), 0);
  Window w({locked});
  Shown shown;
  ASSERT_NO_FATAL_FAILURE(WaitForFirstPage(w, walk::TitleOf("noprint.pdf"), &shown));
  EXPECT_TRUE(XServer::Shared().WaitFor(
      [&] { return PageAreaPsnr(shown, Render(locked, 1, shown.dpi), false, "lock-page") >= 40; }, 40));
  const platform::Image before = platform::ui::testing::ScreenTopLeft(800, 900);
  const int bar_y = static_cast<int>(shown.area.MaxY()) + 1;
  // The toolbar's last button is the lock.
  const std::vector<int> buttons = InkClusters(before, bar_y + 4, 896, 24);
  ASSERT_GE(buttons.size(), 4u);
  const int lock_x = buttons.back();
  // What changed over the pages once it opened (a press may reach the
  // window behind a popover under a server without a window manager: one
  // more try then).
  int x0 = 800, x1 = -1, y0 = 900, y1 = -1, tip_x = -1;
  platform::Image open;
  for (int attempt = 0; attempt < 2 && x1 < 0; ++attempt) {
    ASSERT_EQ(RunProgram({"xdotool", "mousemove", std::to_string(lock_x), std::to_string(bar_y + 22), "click", "1"}), 0);
    XServer::Shared().WaitFor(
        [&] {
          open = platform::ui::testing::ScreenTopLeft(800, 900);
          x0 = 800, x1 = -1, y0 = 900, y1 = -1;
          for (int y = 0; y < bar_y; ++y)
            for (int x = 0; x < 800; ++x) {
              const std::size_t at = 4ull * (static_cast<std::size_t>(y) * 800 + x);
              bool same = true;
              for (int c = 0; c < 3; ++c)
                same = same && std::abs(int(open.rgba()[at + c]) - int(before.rgba()[at + c])) < 8;
              if (same) continue;
              x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
          // The middle of the lowest row changed: the arrow's tip.
          int first = -1, last = -1;
          for (int x = 0; y1 >= 0 && x < 800; ++x) {
            const std::size_t at = 4ull * (static_cast<std::size_t>(y1) * 800 + x);
            if (std::abs(int(open.rgba()[at]) - int(before.rgba()[at])) < 8 &&
                std::abs(int(open.rgba()[at + 1]) - int(before.rgba()[at + 1])) < 8 &&
                std::abs(int(open.rgba()[at + 2]) - int(before.rgba()[at + 2])) < 8)
              continue;
            if (first < 0) first = x;
            last = x;
          }
          tip_x = first < 0 ? -1 : (first + last) / 2;
          return x1 - x0 >= 300 && y1 - y0 >= 70;
        },
        60);
  }
  SavePng(::testing::TempDir() + "lock-popover.png", open);
  ASSERT_GT(x1, 0) << "nothing opened";
  // The box: 320 x 76 points, with GTK's frame of a few points about it and
  // the arrow under it (the window's scale is 1).
  EXPECT_GE(x1 - x0 + 1, 320);
  EXPECT_LE(x1 - x0 + 1, 320 + 30);
  EXPECT_GE(y1 - y0 + 1, 76);
  EXPECT_LE(y1 - y0 + 1, 76 + 40);
  // Pointing down: the lowest point changed is above the bar, over the
  // lock, centred on it where the window leaves it room, else against the
  // window's edge beside it (ten points in).
  EXPECT_LT(y1, bar_y);
  EXPECT_GT(y1, bar_y - 30);
  if (lock_x + (x1 - x0 + 1) / 2 <= 790 && lock_x - (x1 - x0 + 1) / 2 >= 10) {
    EXPECT_NEAR(tip_x, lock_x, 16);
  } else {
    EXPECT_TRUE(x0 < lock_x && lock_x < x1) << "the popover spans " << x0 << " to " << x1 << ", the lock at " << lock_x;
    EXPECT_TRUE(std::abs(x1 - 789) <= 8 || std::abs(x0 - 10) <= 8) << x0 << " to " << x1;
  }
  // A click on the page beside it closes it (and does nothing else).
  XServer::Shared().WaitStill();
  ASSERT_EQ(RunProgram({"xdotool", "mousemove", "--sync", "60", "120", "click", "1"}), 0);
  XServer::Shared().WaitStill();
  EXPECT_TRUE(XServer::Shared().WaitFor(
      [&] { return platform::ui::testing::RegionPsnr(platform::ui::testing::ScreenTopLeft(800, 900), before, x0, y0,
                                                     x1 - x0 + 1, y1 - y0 + 1) >= 30; },
      60));
  SavePng(::testing::TempDir() + "lock-popover-closed.png", platform::ui::testing::ScreenTopLeft(800, 900));
  // Open again: Escape closes the explanation, not the window.
  ASSERT_EQ(RunProgram({"xdotool", "mousemove", "--sync", std::to_string(lock_x), std::to_string(bar_y + 22), "click",
                        "1"}),
            0);
  const auto explanation_shown = [&] {
    return platform::ui::testing::RegionPsnr(platform::ui::testing::ScreenTopLeft(800, 900), before, x0, y0,
                                             x1 - x0 + 1, y1 - y0 + 1) < 20;
  };
  ASSERT_TRUE(XServer::Shared().WaitFor(explanation_shown, 200));
  XServer::Shared().WaitStill();
  Key("Escape");
  EXPECT_TRUE(XServer::Shared().WaitFor([&] { return !explanation_shown(); }, 60));
  EXPECT_TRUE(w.Running());
  ExpectClosedByCtrlW(w);
  std::filesystem::remove_all(folder);
}

// With the reading setting "keep the screen on", the session is asked not
// to go idle while a document shows (the idle flag, 8) and let go when the
// window closes; a session manager on the tests' bus notes both.
TEST(DocumentWindow, IdleIsInhibitedWhileADocumentShows) {
  FOLIVO_SKIP_WITHOUT_X();
  if (RunProgram({"sh", "-c", "command -v python3 >/dev/null"}) != 0) GTEST_SKIP() << "no python3";
  const std::string folder = TestFolder("idle");
  const std::string record = folder + "/asked.txt";
  // The desktop's session manager (a fake) and the window on a session bus
  // of the test's own: the process's own bus is the web session's, whose
  // accessibility bus would take a session manager that came and went for
  // the session's end, and leave every later test of the program without it.
  pid_t bus = 0;
  std::string address;
  ASSERT_NO_FATAL_FAILURE(window_test_session::StartSessionBus(folder, {}, bus, address));
  const pid_t manager =
      StartProgram({"/usr/bin/python3", folivo::testing::FixturePath("../../tools/folivo-view/recording_session_manager.py"),
                    record},
                   ChangedEnvironment({"DBUS_SESSION_BUS_ADDRESS=" + address}), folder + "/manager.out",
                   folder + "/manager.err");
  if (manager <= 0) window_test_session::EndProcess(bus);
  ASSERT_GT(manager, 0);
  const auto stop_manager = [manager, &bus] {
    kill(manager, SIGTERM);
    int status = 0;
    waitpid(manager, &status, 0);
    window_test_session::EndProcess(bus);
  };
  if (!XServer::Shared().WaitFor([&] { return std::filesystem::exists(record + ".ready"); }, 200)) {
    stop_manager();
    GTEST_SKIP() << "no Python with GObject introspection for the session manager";
  }
  // The user's setting.
  const std::string config = folder + "/config";
  std::filesystem::create_directories(config);
  {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    platform::settings::UserDefaults settings(platform::settings::UserDefaults::DefaultLocation());
    settings.SetBool("screenBrightnessLock", true);
    settings.Synchronize();
    saved ? setenv("XDG_CONFIG_HOME", saved->c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
  }
  const auto asked = [&](const std::string& line) {
    return Window::Read(record).find(line) != std::string::npos;
  };
  {
    Window w({Sample()}, config, "", true, {"DBUS_SESSION_BUS_ADDRESS=" + address});
    WaitForFirstPage(w, walk::TitleOf("sample.pdf"));
    EXPECT_TRUE(XServer::Shared().WaitFor([&] { return asked("inhibit 8 "); }, 200)) << Window::Read(record) << w.Errors();
    EXPECT_FALSE(asked("uninhibit"));
    Key("Escape");
    EXPECT_EQ(w.Wait(), 0) << w.Errors();
  }
  EXPECT_TRUE(XServer::Shared().WaitFor([&] { return asked("uninhibit"); }, 100)) << Window::Read(record);
  stop_manager();
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace folivo::view::document_walk
