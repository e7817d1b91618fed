// folivo-view's document screen end to end, tried as a new user would: the
// program under the tests' X server, keys and the wheel through xdotool,
// the pages on screen against `folivo render` at the dpi the window reports.
#include "tools/folivo-view/document_window.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/image/image.h"
#include "platform/image/image_encoders.h"
#include "platform/settings/user_defaults.h"
#include "platform/ui/geometry.h"
#include "platform/ui/ui_test_support.h"
#include "platform/ui-gtk/testing/accessible_tree.h"
#include "platform/ui-gtk/testing/x_server.h"
#include "tests/support/pdf_writer.h"
#include "tests/support/test_server.h"
#include "tests/support/testing.h"
#include "viewer/core/testing/reflow_text_pdf.h"

namespace folivo::view {
namespace {

using platform::ui::testing::ChangedEnvironment;
using platform::ui::testing::RunProgram;
using platform::ui::testing::StartProgram;
using platform::ui::testing::XServer;

const std::string kViewer = FOLIVO_VIEW_EXECUTABLE;
const std::string kRenderer = FOLIVO_EXECUTABLE;

// A folder of this program's own in the temporary folder, made empty.
std::string TestFolder(const std::string& name) {
  const std::string folder = ::testing::TempDir() + "folivo-view-" + name + "-" + std::to_string(::getpid());
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

// The sample, copied for the running test: the window keeps where a file
// was last read in the file's own attributes, so a test that opened the
// shared one would leave its zoom and page to every later test, in this
// program and in any other run of the same tree. Within a test every call
// gives the same copy (as a user reopens a file); the next test, or the
// same one repeated, gets a fresh one.
std::string Sample() {
  ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
  const ::testing::TestInfo* test = unit.current_test_info();
  const std::string name = test ? std::string(test->test_suite_name()) + "." + test->name() : "none";
  const std::string key =
      name + "#" + std::to_string(unit.successful_test_count() + unit.failed_test_count() + unit.skipped_test_count());
  static std::string copied;
  const std::string folder = ::testing::TempDir() + "folivo-view-sample-" + std::to_string(::getpid());
  const std::string copy = folder + "/sample.pdf";
  if (copied != key) {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(folivo::testing::SourceDir() / "samples/sample.pdf", copy);
    copied = key;
  }
  return copy;
}

// What the window last reported on its standard output.
struct Shown {
  int page = 0;
  double zoom = 0, dpi = 0, x = 0, y = 0;
  platform::ui::Rect rect;
  // Where the pages show, between the bars.
  platform::ui::Rect area{0, 0, 800, 900};
};

// In a window's arguments: no --page, the file's stored page shows.
constexpr char kStoredPage[] = "(stored page)";

// folivo-view under the tests' X server, its output in a file.
class Window {
 public:
  // cwd: the folder it runs in (empty: the tests'); environment: changes
  // to the X server's environment (an accessibility bus).
  explicit Window(std::vector<std::string> args, std::string config = "", const std::string& cwd = "",
                  bool reports = true, const std::vector<std::string>& environment = {}) {
    out_ = ::testing::TempDir() + "folivo-view-out-" + std::to_string(::getpid()) + "-" + std::to_string(count_++);
    // The one-document window: FILE alone opens the app.
    std::vector<std::string> argv = {kViewer, "--document"};
    argv.insert(argv.end(), args.begin(), args.end());
    // The first page unless the test asks otherwise: where an earlier run
    // left a shared file is not this test's start.
    if (!args.empty() && std::find(args.begin(), args.end(), "--page") == args.end() &&
        std::find(args.begin(), args.end(), kStoredPage) == args.end())
      argv.insert(argv.end(), {"--page", "1"});
    std::erase(argv, std::string(kStoredPage));
    std::vector<std::string> changes = XServer::Shared().Environment();
    // A user of their own: settings start empty (or as the test wrote them).
    config_ = config.empty() ? out_ + "-config" : config;
    std::filesystem::create_directories(config_);
    changes.push_back("XDG_CONFIG_HOME=" + config_);
    // What it shows, on its standard output.
    changes.push_back(reports ? "FOLIVO_VIEW_REPORTS=1" : "FOLIVO_VIEW_REPORTS");
    for (const std::string& change : environment) {
      const std::string name = change.substr(0, change.find('='));
      std::erase_if(changes, [&](const std::string& e) { return e.substr(0, e.find('=')) == name; });
      changes.push_back(change);
    }
    pid_ = StartProgram(argv, ChangedEnvironment(changes), out_, out_ + ".err", cwd);
  }
  ~Window() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGTERM);
      Wait();
    }
  }
  // The exit code; -1 when it did not end by itself (polled a bounded
  // number of times, then stopped).
  int Wait() {
    int status = 0;
    const bool ended = XServer::Shared().WaitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, 400);
    if (!ended) {
      kill(pid_, SIGKILL);
      while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
    }
    exited_ = true;
    return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Errors() const { return Read(out_ + ".err"); }
  std::string Output() const { return Read(out_); }
  pid_t pid() const { return pid_; }
  // Whether it is still running.
  bool Running() {
    if (exited_) return false;
    siginfo_t info{};
    // Not reaped: Wait still reads the code.
    return waitid(P_PID, pid_, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
  }
  // The last report, once the window made one that passes (polled).
  bool WaitShown(const std::function<bool(const Shown&)>& wanted, Shown* shown, int rounds = 300) {
    return XServer::Shared().WaitFor(
        [&] {
          const std::string text = Read(out_);
          const std::size_t at = text.rfind("shown page ");
          if (at == std::string::npos) return false;
          Shown s;
          double w = 0, h = 0, rx = 0, ry = 0, ax = 0, ay = 0, aw = 0, ah = 0;
          if (std::sscanf(text.c_str() + at,
                          "shown page %d zoom %lf dpi %lf offset %lf %lf rect %lf %lf %lf %lf area %lf %lf %lf %lf",
                          &s.page, &s.zoom, &s.dpi, &s.x, &s.y, &rx, &ry, &w, &h, &ax, &ay, &aw, &ah) != 13)
            return false;
          s.rect = platform::ui::Rect(rx, ry, w, h);
          s.area = platform::ui::Rect(ax, ay, aw, ah);
          *shown = s;
          return wanted(s);
        },
        rounds);
  }
  bool WaitForWindow(const std::string& title) { return !XServer::Shared().WaitForWindow(title).empty(); }
  static std::string Read(const std::string& path) { return folivo::testing::ReadIfPresent(path); }

 private:
  static inline int count_ = 0;
  pid_t pid_ = 0;
  bool exited_ = false;
  std::string out_, config_;
};

bool ScreenAvailable() {
  if (!XServer::Shared().running()) return false;
  XServer::Shared().Export();
  return true;
}

#define SKIP_WITHOUT_X() \
  if (!ScreenAvailable()) GTEST_SKIP() << "no X server (Xvfb, xdotool and import needed)"

void Key(const std::string& key) { ASSERT_EQ(RunProgram({"xdotool", "mousemove", "300", "300", "key", key}), 0); }

// Ctrl+W, which saves and closes, pressed again while the window stays,
// as Done is: once, on a loaded machine, the window stayed after a press
// right after Done, the editor closed. A second press while a close waits
// for the edit's commit asks for the same close. An app that closed its
// window and never ended still fails here.
bool CloseAfterEditing(Window& w) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    Key("ctrl+w");
    if (XServer::Shared().WaitFor([&] { return !w.Running(); }, 400)) return true;
  }
  return false;
}

void SavePng(const std::string& path, const platform::Image& image) {
  const auto png = platform::EncodePng(image.width(), image.height(), platform::PixelLayout::kRgba,
                                       image.rgba().data());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
}

platform::Image Render(const std::string& file, int page, double dpi, const std::string& password = "") {
  const std::string out = ::testing::TempDir() + "folivo-view-render-" + std::to_string(::getpid()) + ".png";
  char d[64];
  std::snprintf(d, sizeof d, "%.17g", dpi);
  std::vector<std::string> argv = {kRenderer, "render", file, "--page", std::to_string(page), "--dpi", d, "-o", out};
  if (!password.empty()) argv.insert(argv.end(), {"--password", password});
  if (RunProgram(argv) != 0) return {};
  return platform::Image::Read(out);
}

// The part of the page on screen against the render placed where the
// window shows the page; night turns the render as night mode does.
double PageAreaPsnr(const Shown& shown, const platform::Image& render, bool night, const std::string& name) {
  const platform::Image screen = platform::ui::testing::ScreenTopLeft(800, 900);
  std::vector<std::uint8_t> placed(screen.rgba());
  const int ox = static_cast<int>(std::lround(shown.rect.x())), oy = static_cast<int>(std::lround(shown.rect.y()));
  int x0 = 800, y0 = 900, x1 = 0, y1 = 0;
  // The pages' area: the bars over and under it are no page.
  const int ax0 = std::max(0, static_cast<int>(std::ceil(shown.area.x()))),
            ay0 = std::max(0, static_cast<int>(std::ceil(shown.area.y())));
  const int ax1 = std::min(800, static_cast<int>(std::floor(shown.area.MaxX()))),
            ay1 = std::min(900, static_cast<int>(std::floor(shown.area.MaxY())));
  for (std::uint32_t y = 0; y < render.height(); ++y)
    for (std::uint32_t x = 0; x < render.width(); ++x) {
      const int sx = ox + static_cast<int>(x), sy = oy + static_cast<int>(y);
      if (sx < ax0 || sy < ay0 || sx >= ax1 || sy >= ay1) continue;
      std::uint8_t* to = placed.data() + 4ull * (static_cast<std::size_t>(sy) * 800 + sx);
      const std::uint8_t* from = render.rgba().data() + 4ull * (y * render.width() + x);
      std::copy_n(from, 4, to);
      if (night) {
        const std::uint8_t grey = static_cast<std::uint8_t>(255 - (from[0] + from[1] + from[2]) / 3.0 + 0.5);
        to[0] = to[1] = to[2] = grey;
      }
      x0 = std::min(x0, sx), y0 = std::min(y0, sy), x1 = std::max(x1, sx + 1), y1 = std::max(y1, sy + 1);
    }
  const platform::Image expected(screen.width(), screen.height(), std::move(placed));
  // A pixel in from the page's edges: they fall between pixels.
  const double psnr = platform::ui::testing::RegionPsnr(screen, expected, x0 + 1, y0 + 1, x1 - x0 - 2, y1 - y0 - 2);
  if (psnr < 40 || std::getenv("FOLIVO_GTK_SHOTS")) {
    SavePng(::testing::TempDir() + name + "-screen.png", screen);
    SavePng(::testing::TempDir() + name + "-expected.png", expected);
  }
  return psnr;
}

// The same once the scroll indicators a key brought up have gone (they
// linger a second over the page's edge): polled a bounded number of times.
double SettledPageAreaPsnr(const Shown& shown, const platform::Image& render, const std::string& name) {
  double psnr = 0;
  XServer::Shared().WaitFor(
      [&] {
        psnr = PageAreaPsnr(shown, render, false, name);
        return psnr >= 40;
      },
      60);
  return psnr;
}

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
  SKIP_WITHOUT_X();
  if (!folivo::testing::PythonWith("gi")) GTEST_SKIP() << "no Python with GObject introspection";
  platform::ui::gtk::testing::AccessibilityBus bus;
  ASSERT_TRUE(bus.running());
  Window w({Sample()}, "", "", true, bus.Environment());
  const std::string window = XServer::Shared().WaitForWindow("^sample.pdf \u2014 Folivo$");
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

void ClickAt(double x, double y) {
  ASSERT_EQ(RunProgram({"xdotool", "mousemove", "--sync", std::to_string(static_cast<int>(x)),
                        std::to_string(static_cast<int>(y)), "click", "1"}),
            0);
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
  SKIP_WITHOUT_X();
  if (!folivo::testing::PythonWith("gi")) GTEST_SKIP() << "no Python with GObject introspection";
  namespace a11y = platform::ui::gtk::testing;
  a11y::AccessibilityBus bus;
  ASSERT_TRUE(bus.running());
  folivo::testing::TemporaryDirectory dir;
  const std::string file = (dir.path() / "many-entries.pdf").string();
  std::ofstream(file, std::ios::binary) << ManyEntriesPdf(40);
  Window w({file}, "", "", true, bus.Environment());
  ASSERT_FALSE(XServer::Shared().WaitForWindow("^many-entries.pdf \u2014 Folivo$").empty()) << w.Errors();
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
  SKIP_WITHOUT_X();
  if (!folivo::testing::PythonWith("gi")) GTEST_SKIP() << "no Python with GObject introspection";
  namespace a11y = platform::ui::gtk::testing;
  a11y::AccessibilityBus bus;
  ASSERT_TRUE(bus.running());
  folivo::testing::TemporaryDirectory dir;
  const std::string file = (dir.path() / "many-entries.pdf").string();
  std::ofstream(file, std::ios::binary) << ManyEntriesPdf(40);
  Window w({file}, "", "", true, bus.Environment());
  const std::string window = XServer::Shared().WaitForWindow("^many-entries.pdf \u2014 Folivo$");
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
  SKIP_WITHOUT_X();
  Window w({Sample()});
  ASSERT_TRUE(w.WaitForWindow("^sample.pdf \u2014 Folivo$")) << w.Errors();
  Shown shown;
  ASSERT_TRUE(w.WaitShown([](const Shown& s) { return s.page == 1; }, &shown)) << w.Errors();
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
  Key("ctrl+w");
  EXPECT_EQ(w.Wait(), 0) << w.Errors();
  std::printf("sample.pdf: page 1 at %.2f dpi, %.1f dB from folivo render\n", fit * 160, first);
}

TEST(DocumentWindow, AHundredPagesScrolledWithTheWheelToTheEndAndBack) {
  SKIP_WITHOUT_X();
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
  ASSERT_TRUE(w.WaitForWindow("^folivo-view-hundred.pdf \u2014 Folivo$")) << w.Errors();
  Shown shown;
  ASSERT_TRUE(w.WaitShown([](const Shown& s) { return s.page == 1; }, &shown)) << w.Errors();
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
  SKIP_WITHOUT_X();
  Window w({Sample(), "--night", "--cpu"});
  ASSERT_TRUE(w.WaitForWindow("^sample.pdf \u2014 Folivo$")) << w.Errors();
  Shown shown;
  ASSERT_TRUE(w.WaitShown([](const Shown& s) { return s.page == 1; }, &shown)) << w.Errors();
  EXPECT_GE(PageAreaPsnr(shown, Render(Sample(), 1, shown.dpi), true, "sample-night"), 40);
  Key("Escape");
  EXPECT_EQ(w.Wait(), 0) << w.Errors();
}

TEST(DocumentWindow, AnEncryptedFileAsksForItsPasswordInADialog) {
  SKIP_WITHOUT_X();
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
    ASSERT_TRUE(w.WaitForWindow("^folivo-view-locked.pdf \u2014 Folivo$")) << w.Errors();
    for (const std::string& typed : t.typed) {
      // The dialog is a window of its own; typing goes there once it shows.
      ASSERT_FALSE(XServer::Shared().WaitForWindow("^Password Required$").empty()) << w.Errors();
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

// Where a point of a page (PDF units, origin at the bottom left) of a
// 612 x 792 page lies on screen as the window reported the page.
std::vector<std::string> ClickOnPage(const Shown& shown, double x, double y) {
  const double sx = shown.rect.x() + x / 612 * shown.rect.width();
  const double sy = shown.rect.y() + (792 - y) / 792 * shown.rect.height();
  return {"xdotool", "mousemove", std::to_string(std::lround(sx)), std::to_string(std::lround(sy)), "click", "1"};
}

// A rectangle [x0 y0 x1 y1] of a page (PDF units, origin at the bottom left).
using PageRect = std::array<double, 4>;

// Such a rectangle of a 612 x 792 page on screen.
platform::ui::Rect OnPage(const Shown& shown, const PageRect& r) {
  const double sx = shown.rect.width() / 612, sy = shown.rect.height() / 792;
  return platform::ui::Rect(shown.rect.x() + r[0] * sx, shown.rect.y() + (792 - r[3]) * sy, (r[2] - r[0]) * sx,
                            (r[3] - r[1]) * sy);
}

// Whether the focus frame is drawn about a field's rectangle on screen:
// within a few pixels of its edges, in the frame's blue (an optional
// field's) or red (a required one's), along at least its perimeter's
// length (the frame is two points deep).
bool FocusFramed(const platform::ui::Rect& field) {
  const platform::Image screen = platform::ui::testing::ScreenTopLeft(800, 900);
  if (screen.rgba().empty()) return false;
  const int x0 = static_cast<int>(std::floor(field.x())), y0 = static_cast<int>(std::floor(field.y()));
  const int x1 = static_cast<int>(std::ceil(field.MaxX())), y1 = static_cast<int>(std::ceil(field.MaxY()));
  int framed = 0;
  for (int y = std::max(0, y0 - 4); y <= std::min(899, y1 + 4); ++y)
    for (int x = std::max(0, x0 - 4); x <= std::min(799, x1 + 4); ++x) {
      if (x > x0 + 4 && x < x1 - 4 && y > y0 + 4 && y < y1 - 4) continue;
      const std::uint8_t* p = screen.rgba().data() + 4ull * (static_cast<std::size_t>(y) * screen.width() + x);
      const bool blue = std::abs(p[0] - 51) < 40 && std::abs(p[1] - 102) < 40 && p[2] > 215;
      const bool red = p[0] > 215 && p[1] < 40 && p[2] < 40;
      framed += blue || red;
    }
  return framed >= 2 * ((x1 - x0) + (y1 - y0));
}

// A click (xdotool's arguments) on the field whose rectangle on screen is
// field: whether the field took the focus (its frame drawn, polled), then
// once the screen stands still, so that what comes next reaches it.
bool ClickField(const std::vector<std::string>& click, const platform::ui::Rect& field) {
  if (RunProgram(click) != 0) return false;
  const bool focused = XServer::Shared().WaitFor([&] { return FocusFramed(field); }, 300);
  XServer::Shared().WaitStill();
  return focused;
}

bool DialogShown(const std::string& name) { return !XServer::Shared().WaitForWindow(name).empty(); }

std::string PeerPageText(const std::string& file, int page) {
  std::string out;
  RunProgram({"pdftotext", "-f", std::to_string(page), "-l", std::to_string(page), file, "-"}, &out);
  return out.substr(0, out.find('\n'));
}

// Single-page mode on a copy of the sample: the arrows turn pages, its
// internal link (a named destination) shows page 3, its web link asks
// first; Delete then Ctrl+Z and the sheet's undo show the page again; a
// closed, edited copy passes qpdf --check with the original bytes first;
// with --read-only nothing is written.
TEST(DocumentWindow, SinglePageLinksPageEditsUndoAndSaving) {
  SKIP_WITHOUT_X();
  const std::string original = Window::Read(Sample());
  // A folder of this run's own (the window's title is the file's name).
  const std::string folder = ::testing::TempDir() + "folivo-view-edits-" + std::to_string(::getpid());
  std::filesystem::create_directories(folder);
  const std::string file = folder + "/folivo-view-edits.pdf";
  std::ofstream(file, std::ios::binary) << original;
  {
    // Named as a user in that folder names it.
    Window w({"folivo-view-edits.pdf", "--mode", "single"}, "", folder);
    ASSERT_TRUE(w.WaitForWindow("^folivo-view-edits.pdf \u2014 Folivo$")) << w.Errors();
    Shown shown;
    const auto on_page = [](int page) { return [page](const Shown& s) { return s.page == page; }; };
    // What shows, polled against the render of the file's page (a report
    // may come before the last paint, and after a deletion it stays
    // "page 1").
    const auto shows = [&](int file_page, const std::string& name, int rounds = 20) {
      return XServer::Shared().WaitFor(
          [&] {
            w.WaitShown([](const Shown&) { return true; }, &shown);
            return PageAreaPsnr(shown, Render(file, file_page, shown.dpi), false, name) >= 40;
          },
          rounds);
    };
    ASSERT_TRUE(w.WaitShown(on_page(1), &shown)) << w.Errors();
    // The whole page fits: the height between the bars.
    EXPECT_NEAR(shown.rect.height(), shown.area.height(), 16);
    EXPECT_TRUE(shows(1, "single-first"));
    Key("Right");
    ASSERT_TRUE(w.WaitShown(on_page(2), &shown)) << w.Errors();
    Key("Left");
    ASSERT_TRUE(w.WaitShown(on_page(1), &shown)) << w.Errors();
    // The fills lead to page 3 (the destination "the-end").
    ASSERT_EQ(RunProgram(ClickOnPage(shown, 162, 620)), 0);
    ASSERT_TRUE(w.WaitShown(on_page(3), &shown)) << w.Errors();
    EXPECT_TRUE(shows(3, "single-link"));
    // The title's web address: the confirmation, cancelled.
    Key("Left");
    Key("Left");
    ASSERT_TRUE(w.WaitShown(on_page(1), &shown)) << w.Errors();
    ASSERT_EQ(RunProgram(ClickOnPage(shown, 236, 729)), 0);
    ASSERT_TRUE(DialogShown("^Open Link$")) << w.Errors();
    XServer::Shared().WaitStill();
    if (std::getenv("FOLIVO_GTK_SHOTS"))
      SavePng(::testing::TempDir() + "single-link-alert.png", platform::ui::testing::ScreenTopLeft(800, 900));
    // The dialog lies at the screen's top left: a click in its text gives
    // it the focus, Escape cancels.
    RunProgram({"xdotool", "mousemove", "160", "20", "click", "1"});
    XServer::Shared().WaitStill();
    RunProgram({"xdotool", "key", "Escape"});
    XServer::Shared().WaitStill();
    RunProgram({"xdotool", "mousemove", "400", "500", "click", "1"});
    XServer::Shared().WaitStill();
    // Delete: page 2 shows; Ctrl+Z brings page 1 back at once.
    // (The toast that says which page went lies over it a while.)
    Key("Delete");
    EXPECT_TRUE(shows(2, "single-deleted", 200)) << "the file's second page now shows first";
    Key("ctrl+z");
    XServer::Shared().WaitStill();
    EXPECT_TRUE(shows(1, "single-undone", 200)) << "page 1 again after the undo";
    // Turned and a page deleted, then closed: saved into the file.
    Key("r");
    Key("Right");
    ASSERT_TRUE(w.WaitShown(on_page(2), &shown)) << w.Errors();
    Key("Delete");
    XServer::Shared().WaitStill();
    Key("ctrl+w");
    EXPECT_EQ(w.Wait(), 0) << w.Errors();
  }
  const std::string saved = Window::Read(file);
  EXPECT_EQ(saved.compare(0, original.size(), original), 0) << "the original bytes are a prefix";
  std::string check;
  EXPECT_EQ(RunProgram({"qpdf", "--check", file}, &check), 0) << check;
  std::string info;
  RunProgram({"pdfinfo", "-f", "1", "-l", "2", file}, &info);
  EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
  EXPECT_NE(info.find("Page    1 rot:   90"), std::string::npos) << info;
  EXPECT_EQ(PeerPageText(file, 2), "Page 3 of 3");

  // Read-only: the same edits leave the file as it was; the close says so,
  // and Close Without Saving ends with 2.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << original;
  {
    Window w({file, "--read-only"});
    ASSERT_TRUE(w.WaitForWindow("^folivo-view-edits.pdf \u2014 Folivo$")) << w.Errors();
    Shown shown;
    ASSERT_TRUE(w.WaitShown([](const Shown& s) { return s.page == 1; }, &shown)) << w.Errors();
    Key("Delete");
    Key("r");
    XServer::Shared().WaitStill();
    Key("ctrl+w");
    const std::string alert = "^Your Changes Could Not Be Saved$";
    ASSERT_TRUE(DialogShown(alert)) << w.Errors();
    std::optional<std::pair<int, int>> button, last;
    ASSERT_TRUE(XServer::Shared().WaitFor([&] {
      button = platform::ui::testing::DestructiveButtonOf(alert);
      return button && std::exchange(last, button) == button;
    })) << "no Close Without Saving button";
    RunProgram({"xdotool", "mousemove", std::to_string(button->first), std::to_string(button->second), "click", "1"});
    EXPECT_EQ(w.Wait(), 2) << w.Errors();
  }
  EXPECT_EQ(Window::Read(file), original) << "a read-only file is never written";
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

// The saved file: qpdf --check clean, pages pages (qpdf and pdfinfo), the
// original bytes first.
void ExpectSaved(const std::string& file, const std::string& original, int pages) {
  const std::string saved = Window::Read(file);
  EXPECT_GT(saved.size(), original.size()) << file;
  EXPECT_EQ(saved.compare(0, original.size(), original), 0) << file << ": the original bytes are a prefix";
  std::string check, count, info;
  EXPECT_EQ(RunProgram({"qpdf", "--check", file}, &check), 0) << check;
  RunProgram({"qpdf", "--show-npages", file}, &count);
  EXPECT_EQ(count, std::to_string(pages) + "\n") << file;
  RunProgram({"pdfinfo", file}, &info);
  EXPECT_NE(info.find("Pages:           " + std::to_string(pages) + "\n"), std::string::npos) << info;
}

// The first time the window shows a page, and the screen's top-left.
void WaitForFirstPage(Window& w, const std::string& title) {
  ASSERT_TRUE(w.WaitForWindow(title)) << w.Errors();
  Shown shown;
  ASSERT_TRUE(w.WaitShown([](const Shown& s) { return s.page == 1; }, &shown)) << w.Errors();
}

// A page deleted and the window closed saves into the file the name
// names: relative to the folder the window runs in, with a space, through
// "..", through a link (the link stays, its target is saved).
TEST(DocumentWindow, EditsAreSavedOnCloseIntoTheFileTheNameNames) {
  SKIP_WITHOUT_X();
  const std::string original = Window::Read(Sample());
  const std::string folder = TestFolder("names");
  std::filesystem::create_directories(folder + "/sub");
  const struct {
    const char* what;
    std::string cwd, name, title, file, link;
  } cases[] = {
      {"relative", folder, "rel.pdf", "^rel.pdf \u2014 Folivo$", folder + "/rel.pdf", ""},
      {"spaced", folder, "with space.pdf", "^with space.pdf \u2014 Folivo$", folder + "/with space.pdf", ""},
      {"dot-dot", folder + "/sub", "../up.pdf", "^up.pdf \u2014 Folivo$", folder + "/up.pdf", ""},
      {"linked", folder + "/sub", "link.pdf", "^link.pdf \u2014 Folivo$", folder + "/target.pdf", folder + "/sub/link.pdf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(c.file, std::ios::binary) << original;
    if (!c.link.empty()) std::filesystem::create_symlink("../target.pdf", c.link);
    {
      Window w({c.name}, "", c.cwd);
      WaitForFirstPage(w, c.title);
      Key("Delete");
      XServer::Shared().WaitStill();
      Key("ctrl+w");
      EXPECT_EQ(w.Wait(), 0) << w.Errors();
      EXPECT_EQ(w.Errors(), "");
    }
    ExpectSaved(c.file, original, 2);
    if (!c.link.empty()) {
      EXPECT_TRUE(std::filesystem::is_symlink(c.link)) << "the link is kept";
    }
  }
  // No temporary file is left behind anywhere.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    EXPECT_EQ(entry.path().filename().string().find(".folivo-"), std::string::npos) << entry.path();
  std::filesystem::remove_all(folder);
}

// The acroform values of a file, by full name, as qpdf reads them.
std::map<std::string, std::string> FormValues(const std::string& file) {
  std::string json;
  RunProgram({"qpdf", "--json", "--json-key=acroform", file}, &json);
  std::map<std::string, std::string> values;
  // "fullname": "A.NOM", ... "value": "u:Dupont": a field's name comes
  // before its value in qpdf's objects.
  std::size_t at = 0;
  while ((at = json.find("\"fullname\": \"", at)) != std::string::npos) {
    at += 13;
    const std::string name = json.substr(at, json.find('"', at) - at);
    const std::size_t next = json.find("\"fullname\"", at);
    const std::size_t v = json.find("\"value\": ", at);
    if (v == std::string::npos || (next != std::string::npos && v > next)) continue;
    const std::size_t open = v + 9;
    if (json.compare(open, 1, "\"") != 0) continue;
    values[name] = json.substr(open + 1, json.find('"', open + 1) - open - 1);
  }
  return values;
}

// Rectangles of fields on 160F-2019.pdf's first page, whose media box is
// [-11.9622 11.9906 583.238 853.671].
constexpr PageRect kNom = {241.894, 751.543, 394.359, 764.793}, kPrenom = {413.108, 751.543, 526.824, 764.793},
                   kF1 = {280.029, 826.905, 526.507, 841.929};

// Such a rectangle on screen.
platform::ui::Rect On160F(const Shown& shown, const PageRect& r) {
  const double sx = shown.rect.width() / 595.2, sy = shown.rect.height() / 841.68;
  return platform::ui::Rect(shown.rect.x() + (r[0] + 11.9622) * sx, shown.rect.y() + (853.671 - r[3]) * sy,
                            (r[2] - r[0]) * sx, (r[3] - r[1]) * sy);
}

// A text field of a real form filled as a new user fills it: a click on
// it, typing (ASCII, then accented letters in the next field reached with
// Tab), the window closed while still editing. The saved file passes qpdf
// --check, keeps the original bytes first, and holds the values `folivo
// form --set` writes for the same input.
TEST(DocumentWindow, AFormFieldClickedTypedAndTabbedIsSavedAtClose) {
  SKIP_WITHOUT_X();
  FOLIVO_CORPUS_OR_SKIP(corpus);
  const std::string source = (corpus / "pdfjs/test/pdfs/160F-2019.pdf").string();
  if (!std::filesystem::exists(source)) GTEST_SKIP() << "160F-2019.pdf is not in the corpus";
  const std::string folder = TestFolder("form");
  const std::string file = folder + "/form.pdf";
  std::filesystem::copy_file(source, file);
  // The corpus is read-only; a user's own copy is theirs to change.
  std::filesystem::permissions(file, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  const std::string original = Window::Read(file);
  {
    Window w({file});
    ASSERT_TRUE(w.WaitForWindow("^form.pdf \u2014 Folivo$")) << w.Errors();
    Shown shown;
    ASSERT_TRUE(w.WaitShown([](const Shown& s) { return s.page == 1; }, &shown)) << w.Errors();
    // A.NOM's rectangle [241.894 751.543 394.359 764.793] on a page whose
    // media box is [-11.9622 11.9906 583.238 853.671].
    const double x = shown.rect.x() + (318.13 + 11.9622) / 595.2 * shown.rect.width();
    const double y = shown.rect.y() + (853.671 - 758.17) / 841.68 * shown.rect.height();
    ASSERT_TRUE(ClickField({"xdotool", "mousemove", std::to_string(static_cast<int>(x)),
                            std::to_string(static_cast<int>(y)), "click", "1"},
                           On160F(shown, kNom)))
        << "A.NOM took no focus";
    ASSERT_EQ(RunProgram({"xdotool", "type", "--delay", "40", "Dupont"}), 0);
    ASSERT_EQ(RunProgram({"xdotool", "key", "Tab"}), 0);
    XServer::Shared().WaitStill();
    ASSERT_TRUE(platform::ui::testing::TypeText("J\xC3\xA9r\xC3\xB4me", 120));
    XServer::Shared().WaitStill();
    Key("ctrl+w");
    EXPECT_EQ(w.Wait(), 0) << w.Errors();
    EXPECT_EQ(w.Errors(), "");
  }
  const std::string saved = Window::Read(file);
  EXPECT_EQ(saved.compare(0, original.size(), original), 0) << "the original bytes are a prefix";
  std::string check;
  EXPECT_EQ(RunProgram({"qpdf", "--check", file}, &check), 0) << check;
  const std::string expected = folder + "/expected.pdf";
  ASSERT_EQ(RunProgram({kRenderer, "form", source, "-o", expected, "--set", "A.NOM=Dupont", "--set",
                        "A.PRENOM=J\xC3\xA9r\xC3\xB4me"}),
            0);
  const auto values = FormValues(file);
  EXPECT_EQ(values.count("A.NOM") ? values.at("A.NOM") : "", "u:Dupont");
  EXPECT_EQ(values.count("A.PRENOM") ? values.at("A.PRENOM") : "", "u:J\xC3\xA9r\xC3\xB4me");
  const auto wanted = FormValues(expected);
  for (const char* name : {"A.NOM", "A.PRENOM"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(values.count(name) ? values.at(name) : "(none)", wanted.count(name) ? wanted.at(name) : "(none)");
  }
  std::filesystem::remove_all(folder);
}

// A comb field of a real form (F.1 of 160F-2019.pdf: 13 cells, a
// keystroke script whose mask wants 13 digits) clicked and typed: a
// Backspace takes the last digit back, a fourteenth finds no cell, and the
// file saved at close holds what `folivo form --set` writes for the same
// digits.
TEST(DocumentWindow, ACombFieldTypedThroughItsScriptIsSavedAtClose) {
  SKIP_WITHOUT_X();
  FOLIVO_CORPUS_OR_SKIP(corpus);
  const std::string source = (corpus / "pdfjs/test/pdfs/160F-2019.pdf").string();
  if (!std::filesystem::exists(source)) GTEST_SKIP() << "160F-2019.pdf is not in the corpus";
  const std::string folder = TestFolder("comb");
  const std::string file = folder + "/comb.pdf";
  std::filesystem::copy_file(source, file);
  std::filesystem::permissions(file, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  {
    Window w({file});
    ASSERT_TRUE(w.WaitForWindow("^comb.pdf \u2014 Folivo$")) << w.Errors();
    Shown shown;
    ASSERT_TRUE(w.WaitShown([](const Shown& s) { return s.page == 1; }, &shown)) << w.Errors();
    // F.1's rectangle [280.029 826.905 526.507 841.929]; the media box as
    // above.
    const double x = shown.rect.x() + (403.27 + 11.9622) / 595.2 * shown.rect.width();
    const double y = shown.rect.y() + (853.671 - 834.42) / 841.68 * shown.rect.height();
    ASSERT_TRUE(ClickField({"xdotool", "mousemove", std::to_string(static_cast<int>(x)),
                            std::to_string(static_cast<int>(y)), "click", "1"},
                           On160F(shown, kF1)))
        << "F.1 took no focus";
    ASSERT_EQ(RunProgram({"xdotool", "type", "--delay", "60", "12345678901239"}), 0);
    ASSERT_EQ(RunProgram({"xdotool", "key", "BackSpace"}), 0);
    XServer::Shared().WaitStill();
    ASSERT_EQ(RunProgram({"xdotool", "type", "--delay", "60", "45"}), 0);
    XServer::Shared().WaitStill();
    SavePng(::testing::TempDir() + "comb-field.png", platform::ui::testing::ScreenTopLeft(800, 900));
    Key("ctrl+w");
    EXPECT_EQ(w.Wait(), 0) << w.Errors();
    EXPECT_EQ(w.Errors(), "");
  }
  std::string check;
  EXPECT_EQ(RunProgram({"qpdf", "--check", file}, &check), 0) << check;
  const std::string expected = folder + "/expected.pdf";
  ASSERT_EQ(RunProgram({kRenderer, "form", source, "-o", expected, "--set", "F.1=1234567890124"}), 0);
  const auto values = FormValues(file);
  const auto wanted = FormValues(expected);
  EXPECT_EQ(values.count("F.1") ? values.at("F.1") : "(none)", "u:1234567890124");
  EXPECT_EQ(values.count("F.1") ? values.at("F.1") : "(none)", wanted.count("F.1") ? wanted.at("F.1") : "(none)");
  std::filesystem::remove_all(folder);
}

// A click at a point of 160F-2019.pdf's first page (page units, its media
// box [-11.9622 11.9906 583.238 853.671]) inside the field of rectangle
// field, which takes the focus.
void ClickOn160F(const Shown& shown, double x, double y, const PageRect& field) {
  const double sx = shown.rect.x() + (x + 11.9622) / 595.2 * shown.rect.width();
  const double sy = shown.rect.y() + (853.671 - y) / 841.68 * shown.rect.height();
  ASSERT_TRUE(ClickField({"xdotool", "mousemove", std::to_string(static_cast<int>(sx)),
                          std::to_string(static_cast<int>(sy)), "click", "1"},
                         On160F(shown, field)))
      << "the field at " << x << "," << y << " took no focus";
}

// The dark pixels (text) the screen shows inside a rectangle of the
// screen, a few pixels in from its edges.
int DarkPixels(double x0, double y0, double x1, double y1) {
  const platform::Image screen = platform::ui::testing::ScreenTopLeft(800, 900);
  int dark = 0;
  for (int y = static_cast<int>(y0) + 3; y < static_cast<int>(y1) - 3; ++y)
    for (int x = static_cast<int>(x0) + 3; x < static_cast<int>(x1) - 3; ++x) {
      if (x < 0 || y < 0 || x >= static_cast<int>(screen.width()) || y >= static_cast<int>(screen.height())) continue;
      const std::uint8_t* p = screen.rgba().data() + 4ull * (static_cast<std::size_t>(y) * screen.width() + x);
      if (p[0] < 100 && p[1] < 100 && p[2] < 100) ++dark;
    }
  return dark;
}

// The same inside a rectangle of 160F-2019.pdf's first page (page units).
int DarkPixelsOn160F(const Shown& shown, double x0, double y0, double x1, double y1) {
  const auto sx = [&](double x) { return shown.rect.x() + (x + 11.9622) / 595.2 * shown.rect.width(); };
  const auto sy = [&](double y) { return shown.rect.y() + (853.671 - y) / 841.68 * shown.rect.height(); };
  return DarkPixels(sx(x0), sy(y1), sx(x1), sy(y0));
}

// A value typed into a text field stays on the page once another field is
// clicked: the field's new appearance is drawn where its editor was.
TEST(DocumentWindow, AFieldClickedAwayFromShowsTheValueTyped) {
  SKIP_WITHOUT_X();
  FOLIVO_CORPUS_OR_SKIP(corpus);
  const std::string source = (corpus / "pdfjs/test/pdfs/160F-2019.pdf").string();
  if (!std::filesystem::exists(source)) GTEST_SKIP() << "160F-2019.pdf is not in the corpus";
  const std::string folder = TestFolder("shown-value");
  const std::string file = folder + "/shown.pdf";
  std::filesystem::copy_file(source, file);
  std::filesystem::permissions(file, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  Window w({file});
  ASSERT_TRUE(w.WaitForWindow("^shown.pdf \u2014 Folivo$")) << w.Errors();
  Shown shown;
  ASSERT_TRUE(w.WaitShown([](const Shown& s) { return s.page == 1; }, &shown)) << w.Errors();
  // A.NOM's rectangle [241.894 751.543 394.359 764.793].
  const auto nom = [&] { return DarkPixelsOn160F(shown, 241.894, 751.543, 394.359, 764.793); };
  const int before = nom();
  ASSERT_NO_FATAL_FAILURE(ClickOn160F(shown, 318.13, 758.17, kNom));  // A.NOM
  ASSERT_EQ(RunProgram({"xdotool", "type", "--delay", "40", "Dupont"}), 0);
  ASSERT_NO_FATAL_FAILURE(ClickOn160F(shown, 480, 758.17, kPrenom));  // A.PRENOM
  EXPECT_TRUE(XServer::Shared().WaitFor([&] { return nom() > before + 40; }, 200))
      << "dark pixels before " << before << ", now " << nom();
  SavePng(::testing::TempDir() + "shown-value.png", platform::ui::testing::ScreenTopLeft(800, 900));
  Key("Escape");
  Key("ctrl+w");
  EXPECT_EQ(w.Wait(), 0) << w.Errors();
  EXPECT_EQ(w.Errors(), "");
  EXPECT_EQ(FormValues(file)["A.NOM"], "u:Dupont");
  std::filesystem::remove_all(folder);
}

// Letters typed into F.1, whose mask wants digits, are refused as they are
// typed; the digits left are too few for the mask, so the window closed
// while F.1 is still edited saves the value accepted before (none) and the
// other field's accepted value, never the refused text.
TEST(DocumentWindow, ClosingSavesOnlyValuesTheFieldsScriptsAccept) {
  SKIP_WITHOUT_X();
  FOLIVO_CORPUS_OR_SKIP(corpus);
  const std::string source = (corpus / "pdfjs/test/pdfs/160F-2019.pdf").string();
  if (!std::filesystem::exists(source)) GTEST_SKIP() << "160F-2019.pdf is not in the corpus";
  const std::string folder = TestFolder("refused");
  const std::string file = folder + "/refused.pdf";
  std::filesystem::copy_file(source, file);
  std::filesystem::permissions(file, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  {
    Window w({file});
    ASSERT_TRUE(w.WaitForWindow("^refused.pdf \u2014 Folivo$")) << w.Errors();
    Shown shown;
    ASSERT_TRUE(w.WaitShown([](const Shown& s) { return s.page == 1; }, &shown)) << w.Errors();
    ASSERT_NO_FATAL_FAILURE(ClickOn160F(shown, 318.13, 758.17, kNom));  // A.NOM
    ASSERT_EQ(RunProgram({"xdotool", "type", "--delay", "60", "Dupont"}), 0);
    ASSERT_NO_FATAL_FAILURE(ClickOn160F(shown, 403.27, 834.42, kF1));  // F.1
    ASSERT_EQ(RunProgram({"xdotool", "type", "--delay", "80", "12a3b4"}), 0);
    XServer::Shared().WaitStill();
    SavePng(::testing::TempDir() + "refused-field.png", platform::ui::testing::ScreenTopLeft(800, 900));
    Key("ctrl+w");
    EXPECT_EQ(w.Wait(), 0) << w.Errors();
    EXPECT_EQ(w.Errors(), "");
  }
  std::string check;
  EXPECT_EQ(RunProgram({"qpdf", "--check", file}, &check), 0) << check;
  const auto values = FormValues(file);
  EXPECT_EQ(values.count("A.NOM") ? values.at("A.NOM") : "(none)", "u:Dupont");
  EXPECT_EQ(values.count("F.1") ? values.at("F.1") : "(none)", "(none)");
  std::filesystem::remove_all(folder);
}

// Check boxes and a radio button of a real form clicked, one check box
// unticked again with Space while it has the focus: the file saved at
// close holds the states `folivo form --set` writes.
TEST(DocumentWindow, CheckBoxesAndRadiosClickedAndSpacedAreSavedAtClose) {
  SKIP_WITHOUT_X();
  FOLIVO_CORPUS_OR_SKIP(corpus);
  const std::string source = (corpus / "pdfjs/test/pdfs/resetform.pdf").string();
  if (!std::filesystem::exists(source)) GTEST_SKIP() << "resetform.pdf is not in the corpus";
  const std::string folder = TestFolder("buttons");
  const std::string file = folder + "/buttons.pdf";
  std::filesystem::copy_file(source, file);
  std::filesystem::permissions(file, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  {
    Window w({file});
    ASSERT_TRUE(w.WaitForWindow("^buttons.pdf \u2014 Folivo$")) << w.Errors();
    Shown shown;
    ASSERT_TRUE(w.WaitShown([](const Shown& s) { return s.page == 1; }, &shown)) << w.Errors();
    // Each button clicked has the focus before the next input.
    const auto click = [&](double x, double y, const PageRect& button) {
      ASSERT_TRUE(ClickField(ClickOnPage(shown, x, y), OnPage(shown, button))) << "no focus at " << x << "," << y;
    };
    click(33, 687, {24, 678.179, 42, 696.179});  // Check Box7: on
    click(57, 687, {48, 678.179, 66, 696.179});  // Check Box8: on
    ASSERT_EQ(RunProgram({"xdotool", "key", "space"}), 0);  // Check Box8: off
    XServer::Shared().WaitStill();
    click(57.3, 662.5, {48.3576, 653.502, 66.3576, 671.502});  // the second radio button of Group11
    SavePng(::testing::TempDir() + "buttons.png", platform::ui::testing::ScreenTopLeft(800, 900));
    Key("ctrl+w");
    EXPECT_EQ(w.Wait(), 0) << w.Errors();
    EXPECT_EQ(w.Errors(), "");
  }
  std::string check;
  EXPECT_EQ(RunProgram({"qpdf", "--check", file}, &check), 0) << check;
  const std::string expected = folder + "/expected.pdf";
  ASSERT_EQ(RunProgram({kRenderer, "form", source, "-o", expected, "--set", "Check Box7=Yes", "--set",
                        "Group11=Choice2"}),
            0);
  const auto values = FormValues(file);
  const auto wanted = FormValues(expected);
  EXPECT_EQ(values.count("Check Box7") ? values.at("Check Box7") : "(none)", "/Yes");
  for (const char* name : {"Check Box7", "Check Box8", "Group11"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(values.count(name) ? values.at(name) : "(none)", wanted.count(name) ? wanted.at(name) : "(none)");
  }
  std::filesystem::remove_all(folder);
}

// A real form's combo box clicked: its options show in the panel at the
// window's bottom; the third picked, the window closed: the file holds
// the export value `folivo form --set` writes.
TEST(DocumentWindow, AComboBoxPickedInTheBottomPanelIsSavedAtClose) {
  SKIP_WITHOUT_X();
  FOLIVO_CORPUS_OR_SKIP(corpus);
  const std::string source = (corpus / "pdfjs/test/pdfs/resetform.pdf").string();
  if (!std::filesystem::exists(source)) GTEST_SKIP() << "resetform.pdf is not in the corpus";
  const std::string folder = TestFolder("combo");
  const std::string file = folder + "/combo.pdf";
  std::filesystem::copy_file(source, file);
  std::filesystem::permissions(file, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  {
    Window w({file});
    ASSERT_TRUE(w.WaitForWindow("^combo.pdf \u2014 Folivo$")) << w.Errors();
    Shown shown;
    ASSERT_TRUE(w.WaitShown([](const Shown& s) { return s.page == 1; }, &shown)) << w.Errors();
    ASSERT_TRUE(ClickField(ClickOnPage(shown, 200, 686), OnPage(shown, {144.28, 676.078, 264.241, 696.078})))
        << "Dropdown12 took no focus";
    // Its options in the panel: "C" dark on the third row.
    ASSERT_TRUE(XServer::Shared().WaitFor([] { return DarkPixels(500, 840, 700, 870) > 40; }, 200)) << "no options came";
    SavePng(::testing::TempDir() + "combo-open.png", platform::ui::testing::ScreenTopLeft(800, 900));
    // The panel's third row, "C", in the window of 800 by 900 (the rows 44
    // points apart, the last at the bottom).
    ASSERT_EQ(RunProgram({"xdotool", "mousemove", "600", "855", "click", "1"}), 0);
    XServer::Shared().WaitStill();
    SavePng(::testing::TempDir() + "combo-picked.png", platform::ui::testing::ScreenTopLeft(800, 900));
    Key("ctrl+w");
    EXPECT_EQ(w.Wait(), 0) << w.Errors();
    EXPECT_EQ(w.Errors(), "");
  }
  std::string check;
  EXPECT_EQ(RunProgram({"qpdf", "--check", file}, &check), 0) << check;
  const std::string expected = folder + "/expected.pdf";
  ASSERT_EQ(RunProgram({kRenderer, "form", source, "-o", expected, "--set", "Dropdown12=c"}), 0);
  const auto values = FormValues(file);
  const auto wanted = FormValues(expected);
  EXPECT_EQ(values.count("Dropdown12") ? values.at("Dropdown12") : "(none)", "u:c");
  EXPECT_EQ(values.count("Dropdown12") ? values.at("Dropdown12") : "(none)",
            wanted.count("Dropdown12") ? wanted.at("Dropdown12") : "(none)");
  std::filesystem::remove_all(folder);
}

// What the other readers make of a file the window saved: pdftoppm says
// nothing, mutool draw nothing it does not say of the original too.
void ExpectPeersQuiet(const std::string& saved, const std::string& original) {
  std::string out, err;
  RunProgram({"pdftoppm", "-r", "20", saved, ::testing::TempDir() + "peer-page"}, &out, {}, &err);
  EXPECT_EQ(out + err, "") << "pdftoppm";
  if (platform::ui::testing::FindProgram("mutool").empty()) return;
  std::string before;
  RunProgram({"mutool", "draw", "-q", "-o", ::testing::TempDir() + "peer-page.png", original}, &out, {}, &before);
  out.clear();
  RunProgram({"mutool", "draw", "-q", "-o", ::testing::TempDir() + "peer-page.png", saved}, &out, {}, &err);
  EXPECT_EQ(out + err, before) << "mutool draw";
}

// A date field of a real form (Date1_af_date of dates.pdf, "dd-mmm-yy")
// clicked: the calendar shows in the bottom panel and writes nothing until
// a day is clicked; Done; the window closed. The saved file holds a date
// in the field's pattern, what `folivo form --set` writes for it;
// pdftotext reads it in the widget, and the other readers take the file
// without a word.
TEST(DocumentWindow, ADayPickedInTheCalendarIsSavedInTheFieldsPattern) {
  SKIP_WITHOUT_X();
  FOLIVO_CORPUS_OR_SKIP(corpus);
  const std::string source = (corpus / "pdfjs/test/pdfs/dates.pdf").string();
  if (!std::filesystem::exists(source)) GTEST_SKIP() << "dates.pdf is not in the corpus";
  const std::string folder = TestFolder("dates");
  const std::string file = folder + "/dates.pdf";
  std::filesystem::copy_file(source, file);
  std::filesystem::permissions(file, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  {
    Window w({file});
    ASSERT_TRUE(w.WaitForWindow("^dates.pdf \u2014 Folivo$")) << w.Errors();
    Shown shown;
    ASSERT_TRUE(w.WaitShown([](const Shown& s) { return s.page == 1; }, &shown)) << w.Errors();
    // Date1_af_date's rectangle [55.5 724.25 205.5 746.25] on a letter page.
    const double x0 = shown.rect.x() + 55.5 / 612 * shown.rect.width();
    const double x1 = shown.rect.x() + 205.5 / 612 * shown.rect.width();
    const double y0 = shown.rect.y() + (792 - 746.25) / 792 * shown.rect.height();
    const double y1 = shown.rect.y() + (792 - 724.25) / 792 * shown.rect.height();
    ASSERT_EQ(RunProgram(ClickOnPage(shown, 130, 735)), 0);
    // The calendar: its day numbers, dark in the middle of the panel at the
    // window's bottom (900 high, the panel 162).
    ASSERT_TRUE(XServer::Shared().WaitFor([] { return DarkPixels(250, 745, 550, 895) > 200; }, 200));
    EXPECT_LT(DarkPixels(x0, y0, x1, y1), 10) << "opening the picker wrote a date";
    // A day of its fourth row, always one of the month shown.
    ASSERT_EQ(RunProgram({"xdotool", "mousemove", "400", "826", "click", "1"}), 0);
    EXPECT_TRUE(XServer::Shared().WaitFor([&] { return DarkPixels(x0, y0, x1, y1) > 30; }, 200));
    SavePng(::testing::TempDir() + "date-picked.png", platform::ui::testing::ScreenTopLeft(800, 900));
    ASSERT_EQ(RunProgram({"xdotool", "mousemove", "763", "720", "click", "1"}), 0);  // Done
    XServer::Shared().WaitStill();
    Key("ctrl+w");
    EXPECT_EQ(w.Wait(), 0) << w.Errors();
    EXPECT_EQ(w.Errors(), "");
  }
  std::string check;
  EXPECT_EQ(RunProgram({"qpdf", "--check", file}, &check), 0) << check;
  auto values = FormValues(file);
  const std::string value = values["Date1_af_date"];
  ASSERT_EQ(value.size(), 11u) << value;
  EXPECT_EQ(value.substr(0, 2), "u:");
  const std::string date = value.substr(2);
  EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(date[0])) && std::isdigit(static_cast<unsigned char>(date[1])) &&
              date[2] == '-' && date[6] == '-')
      << date;
  const std::string expected = folder + "/expected.pdf";
  ASSERT_EQ(RunProgram({kRenderer, "form", source, "-o", expected, "--set", "Date1_af_date=" + date}), 0);
  EXPECT_EQ(FormValues(expected)["Date1_af_date"], value);
  std::string text;
  RunProgram({"pdftotext", "-x", "55", "-y", "45", "-W", "151", "-H", "23", file, "-"}, &text);
  EXPECT_NE(text.find(date), std::string::npos) << text;
  ExpectPeersQuiet(file, source);
  std::filesystem::remove_all(folder);
}

// Next in the forms bar, clicked while a text field of a real form
// (Date2_af_date of dates.pdf, a time typed) has the keyboard: the next
// field, a date, opens with its calendar; the typed time is kept.
TEST(DocumentWindow, NextInTheFormsBarMovesOnFromATypedField) {
  SKIP_WITHOUT_X();
  FOLIVO_CORPUS_OR_SKIP(corpus);
  const std::string source = (corpus / "pdfjs/test/pdfs/dates.pdf").string();
  if (!std::filesystem::exists(source)) GTEST_SKIP() << "dates.pdf is not in the corpus";
  const std::string folder = TestFolder("next");
  const std::string file = folder + "/next.pdf";
  std::filesystem::copy_file(source, file);
  std::filesystem::permissions(file, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  {
    Window w({file});
    ASSERT_TRUE(w.WaitForWindow("^next.pdf \u2014 Folivo$")) << w.Errors();
    Shown shown;
    ASSERT_TRUE(w.WaitShown([](const Shown& s) { return s.page == 1; }, &shown)) << w.Errors();
    ASSERT_TRUE(ClickField(ClickOnPage(shown, 314, 735), OnPage(shown, {239.251, 724.25, 389.251, 746.25})))
        << "Date2_af_date took no focus";
    ASSERT_EQ(RunProgram({"xdotool", "type", "--delay", "60", "10:30:00"}), 0);
    // The bar at the window's bottom: Previous, Next.
    ASSERT_EQ(RunProgram({"xdotool", "mousemove", "128", "882", "click", "1"}), 0);
    EXPECT_TRUE(XServer::Shared().WaitFor([] { return DarkPixels(200, 745, 600, 895) > 200; }, 200))
        << "no calendar came";
    SavePng(::testing::TempDir() + "next-date.png", platform::ui::testing::ScreenTopLeft(800, 900));
    ASSERT_EQ(RunProgram({"xdotool", "mousemove", "763", "720", "click", "1"}), 0);  // Done
    XServer::Shared().WaitStill();
    Key("ctrl+w");
    EXPECT_EQ(w.Wait(), 0) << w.Errors();
    EXPECT_EQ(w.Errors(), "");
  }
  std::string check;
  EXPECT_EQ(RunProgram({"qpdf", "--check", file}, &check), 0) << check;
  const std::string expected = folder + "/expected.pdf";
  ASSERT_EQ(RunProgram({kRenderer, "form", source, "-o", expected, "--set", "Date2_af_date=10:30:00"}), 0);
  EXPECT_EQ(FormValues(file)["Date2_af_date"], "u:10:30:00");
  EXPECT_EQ(FormValues(file)["Date2_af_date"], FormValues(expected)["Date2_af_date"]);
  EXPECT_EQ(FormValues(file)["Date3_af_date"], "") << "opening the picker wrote a date";
  std::filesystem::remove_all(folder);
}

// A real form's list box (ListBox1 of listbox_actions.pdf, committing at
// each pick) clicked: its items show in the bottom panel; the third
// picked, the window closed: the file holds the value and the index
// `folivo form --set` writes, and the other readers take it silently.
TEST(DocumentWindow, AListBoxItemPickedInTheBottomPanelIsSavedAtClose) {
  SKIP_WITHOUT_X();
  FOLIVO_CORPUS_OR_SKIP(corpus);
  const std::string source = (corpus / "pdfjs/test/pdfs/listbox_actions.pdf").string();
  if (!std::filesystem::exists(source)) GTEST_SKIP() << "listbox_actions.pdf is not in the corpus";
  const std::string folder = TestFolder("listbox");
  const std::string file = folder + "/listbox.pdf";
  std::filesystem::copy_file(source, file);
  std::filesystem::permissions(file, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  {
    Window w({file});
    ASSERT_TRUE(w.WaitForWindow("^listbox.pdf \u2014 Folivo$")) << w.Errors();
    Shown shown;
    ASSERT_TRUE(w.WaitShown([](const Shown& s) { return s.page == 1; }, &shown)) << w.Errors();
    ASSERT_EQ(RunProgram(ClickOnPage(shown, 80, 730)), 0);  // ListBox1
    // The panel's rows, 44 points apart, the first at 767: Item1 is shown
    // picked, Item3 dark on the third.
    ASSERT_TRUE(XServer::Shared().WaitFor([] { return DarkPixels(500, 840, 700, 870) > 40; }, 200))
        << "no list came";
    ASSERT_EQ(RunProgram({"xdotool", "mousemove", "600", "855", "click", "1"}), 0);
    XServer::Shared().WaitStill();
    SavePng(::testing::TempDir() + "listbox-picked.png", platform::ui::testing::ScreenTopLeft(800, 900));
    Key("ctrl+w");
    EXPECT_EQ(w.Wait(), 0) << w.Errors();
    EXPECT_EQ(w.Errors(), "");
  }
  std::string check;
  EXPECT_EQ(RunProgram({"qpdf", "--check", file}, &check), 0) << check;
  const std::string expected = folder + "/expected.pdf";
  ASSERT_EQ(RunProgram({kRenderer, "form", source, "-o", expected, "--set", "ListBox1=Export3"}), 0);
  EXPECT_EQ(FormValues(file)["ListBox1"], "u:Export3");
  EXPECT_EQ(FormValues(file)["ListBox1"], FormValues(expected)["ListBox1"]);
  // The selection's index, as qpdf reads the widget.
  std::string saved, wanted;
  RunProgram({"qpdf", "--show-object=30", file}, &saved);
  RunProgram({"qpdf", "--show-object=30", expected}, &wanted);
  const auto indices = [](const std::string& object) {
    const std::size_t at = object.find("/I [");
    return at == std::string::npos ? std::string("(none)") : object.substr(at, object.find(']', at) - at + 1);
  };
  EXPECT_EQ(indices(saved), "/I [ 2 ]");
  EXPECT_EQ(indices(saved), indices(wanted));
  ExpectPeersQuiet(file, source);
  std::filesystem::remove_all(folder);
}

// A list box that allows several items (a form of our own: no corpus file
// has one): two rows picked in the bottom panel, the later first, and the
// window closed. The file holds both values and their indexes ascending,
// as PDF's I array wants them and as `folivo form --set` writes the same
// values; qpdf checks it, and the other readers take it silently.
TEST(DocumentWindow, SeveralItemsPickedInAListBoxAreSavedInOrderAtClose) {
  SKIP_WITHOUT_X();
  const std::string folder = TestFolder("multilist");
  const std::string file = folder + "/multilist.pdf", source = folder + "/source.pdf";
  std::ofstream(source, std::ios::binary) << folivo::testing::WritePdf({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>",
      "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
      "<< /Fields [5 0 R] /DA (/Helv 12 Tf 0 g) /DR << /Font << /Helv 6 0 R >> >> >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [5 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 2097152 /T (many) /Rect [100 600 300 700] /P 4 0 R "
      "/F 4 /DA (/Helv 12 Tf 0 g) /Opt [(zero) (one) (two) (three)] >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
  });
  std::filesystem::copy_file(source, file);
  {
    Window w({file});
    ASSERT_TRUE(w.WaitForWindow("^multilist.pdf \u2014 Folivo$")) << w.Errors();
    Shown shown;
    ASSERT_TRUE(w.WaitShown([](const Shown& s) { return s.page == 1; }, &shown)) << w.Errors();
    ASSERT_EQ(RunProgram(ClickOnPage(shown, 200, 650)), 0);
    // The panel's rows, 44 points apart from 767: "two" on the third.
    ASSERT_TRUE(XServer::Shared().WaitFor([] { return DarkPixels(500, 840, 700, 870) > 40; }, 200))
        << "no list came";
    ASSERT_EQ(RunProgram({"xdotool", "mousemove", "600", "855", "click", "1"}), 0);
    XServer::Shared().WaitStill();
    ASSERT_EQ(RunProgram({"xdotool", "mousemove", "600", "767", "click", "1"}), 0);
    XServer::Shared().WaitStill();
    SavePng(::testing::TempDir() + "multilist-picked.png", platform::ui::testing::ScreenTopLeft(800, 900));
    Key("ctrl+w");
    EXPECT_EQ(w.Wait(), 0) << w.Errors();
    EXPECT_EQ(w.Errors(), "");
  }
  std::string check;
  EXPECT_EQ(RunProgram({"qpdf", "--check", file}, &check), 0) << check;
  const std::string expected = folder + "/expected.pdf";
  ASSERT_EQ(RunProgram({kRenderer, "form", source, "-o", expected, "--set", "many=zero|two"}), 0);
  std::string saved, wanted;
  RunProgram({"qpdf", "--show-object=5", file}, &saved);
  RunProgram({"qpdf", "--show-object=5", expected}, &wanted);
  const auto entry = [](const std::string& object, const std::string& key) {
    const std::size_t at = object.find(key + " [");
    return at == std::string::npos ? std::string("(none)") : object.substr(at, object.find(']', at) - at + 1);
  };
  EXPECT_EQ(entry(saved, "/I"), "/I [ 0 2 ]");
  EXPECT_EQ(entry(saved, "/V"), "/V [ (zero) (two) ]");
  EXPECT_EQ(entry(saved, "/I"), entry(wanted, "/I"));
  EXPECT_EQ(entry(saved, "/V"), entry(wanted, "/V"));
  ExpectPeersQuiet(file, source);
  std::filesystem::remove_all(folder);
}

// The editors the corpus's forms lack, on a form of our own: a multi-line
// field typed with a line break, a comb typed and given an accented letter
// through GTK's input method (Ctrl+Shift+U, its code, Space: a desktop's
// input method goes the same way), and an editable combo box given a value
// of its own; the window closed. The file holds what `folivo form --set`
// writes for the same values and passes qpdf --check; the other readers
// take it silently.
TEST(DocumentWindow, AMultiLineFieldACombThroughTheInputMethodAndATypedComboAreSavedAtClose) {
  SKIP_WITHOUT_X();
  const std::string folder = TestFolder("editors");
  const std::string file = folder + "/editors.pdf", source = folder + "/source.pdf";
  std::ofstream(source, std::ios::binary) << folivo::testing::WritePdf({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>",
      "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
      "<< /Fields [5 0 R 6 0 R 7 0 R] /DA (/Helv 12 Tf 0 g) /DR << /Font << /Helv 8 0 R >> >> >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [5 0 R 6 0 R 7 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /FT /Tx /Ff 4096 /T (note) /Rect [100 600 400 700] /P 4 0 R /F 4 "
      "/DA (/Helv 12 Tf 0 g) >>",
      "<< /Type /Annot /Subtype /Widget /FT /Tx /Ff 16777216 /MaxLen 5 /T (code) /Rect [100 500 200 520] /P 4 0 R "
      "/F 4 /DA (/Helv 12 Tf 0 g) >>",
      "<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 393216 /T (pick) /Opt [(red) (green)] /Rect [100 400 300 420] "
      "/P 4 0 R /F 4 /DA (/Helv 12 Tf 0 g) >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
  });
  std::filesystem::copy_file(source, file);
  {
    // GTK's own input method, whatever the machine's settings say.
    const char* before = std::getenv("GTK_IM_MODULE");
    const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
    setenv("GTK_IM_MODULE", "gtk-im-context-simple", 1);
    Window w({file});
    saved ? setenv("GTK_IM_MODULE", saved->c_str(), 1) : unsetenv("GTK_IM_MODULE");
    ASSERT_TRUE(w.WaitForWindow("^editors.pdf \u2014 Folivo$")) << w.Errors();
    Shown shown;
    ASSERT_TRUE(w.WaitShown([](const Shown& s) { return s.page == 1; }, &shown)) << w.Errors();
    // Each field clicked has the focus before typing goes to it.
    const auto click = [&](double x, double y, const PageRect& field) {
      ASSERT_TRUE(ClickField(ClickOnPage(shown, x, y), OnPage(shown, field))) << "no focus at " << x << "," << y;
    };
    click(250, 650, {100, 600, 400, 700});  // note
    ASSERT_EQ(RunProgram({"xdotool", "type", "--delay", "60", "first"}), 0);
    ASSERT_EQ(RunProgram({"xdotool", "key", "Return"}), 0);
    ASSERT_EQ(RunProgram({"xdotool", "type", "--delay", "60", "second"}), 0);
    click(150, 510, {100, 500, 200, 520});  // code
    ASSERT_EQ(RunProgram({"xdotool", "type", "--delay", "60", "ab"}), 0);
    ASSERT_EQ(RunProgram({"xdotool", "key", "--delay", "100", "ctrl+shift+u", "e", "9"}), 0);
    // The composition shows, marked, in the cells after "ab".
    XServer::Shared().WaitStill();
    SavePng(::testing::TempDir() + "editors-composing.png", platform::ui::testing::ScreenTopLeft(800, 900));
    ASSERT_EQ(RunProgram({"xdotool", "key", "space"}), 0);
    XServer::Shared().WaitStill();
    SavePng(::testing::TempDir() + "editors-comb.png", platform::ui::testing::ScreenTopLeft(800, 900));
    click(150, 410, {100, 400, 300, 420});  // pick's text
    ASSERT_EQ(RunProgram({"xdotool", "type", "--delay", "60", "teal"}), 0);
    XServer::Shared().WaitStill();
    SavePng(::testing::TempDir() + "editors-typed.png", platform::ui::testing::ScreenTopLeft(800, 900));
    Key("ctrl+w");
    EXPECT_EQ(w.Wait(), 0) << w.Errors();
    EXPECT_EQ(w.Errors(), "");
  }
  std::string check;
  EXPECT_EQ(RunProgram({"qpdf", "--check", file}, &check), 0) << check;
  const std::string expected = folder + "/expected.pdf";
  ASSERT_EQ(RunProgram({kRenderer, "form", source, "-o", expected, "--set", "note=first\nsecond", "--set",
                        "code=ab\xC3\xA9", "--set", "pick=teal"}),
            0);
  const auto values = FormValues(file), wanted = FormValues(expected);
  const auto of = [](const std::map<std::string, std::string>& m, const std::string& name) {
    return m.count(name) ? m.at(name) : std::string("(none)");
  };
  EXPECT_EQ(of(values, "note"), "u:first\\nsecond");  // as qpdf's JSON writes the line break
  EXPECT_EQ(of(values, "code"), "u:ab\xC3\xA9");
  EXPECT_EQ(of(values, "pick"), "u:teal");
  for (const char* name : {"note", "code", "pick"}) EXPECT_EQ(of(values, name), of(wanted, name)) << name;
  ExpectPeersQuiet(file, source);
  std::filesystem::remove_all(folder);
}

// Check boxes and a radio button of a real form with button scripts
// (js-buttons.pdf) clicked: the file saved at close holds the states
// `folivo form --set` writes; pdftoppm and mutool draw take it silently.
TEST(DocumentWindow, ScriptedButtonsClickedAreSavedAtClose) {
  SKIP_WITHOUT_X();
  FOLIVO_CORPUS_OR_SKIP(corpus);
  const std::string source = (corpus / "pdfjs/test/pdfs/js-buttons.pdf").string();
  if (!std::filesystem::exists(source)) GTEST_SKIP() << "js-buttons.pdf is not in the corpus";
  const std::string folder = TestFolder("js-buttons");
  const std::string file = folder + "/js-buttons.pdf";
  std::filesystem::copy_file(source, file);
  std::filesystem::permissions(file, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  {
    Window w({file});
    ASSERT_TRUE(w.WaitForWindow("^js-buttons.pdf \u2014 Folivo$")) << w.Errors();
    Shown shown;
    ASSERT_TRUE(w.WaitShown([](const Shown& s) { return s.page == 1; }, &shown)) << w.Errors();
    const auto click = [&](double x, double y, const PageRect& button) {
      ASSERT_TRUE(ClickField(ClickOnPage(shown, x, y), OnPage(shown, button))) << "no focus at " << x << "," << y;
    };
    click(177, 680.7, {168.063, 671.735, 186.063, 689.735});    // Check1: on
    click(201.2, 680.7, {192.242, 671.735, 210.242, 689.735});  // Check2: on
    click(128.3, 632.8, {119.309, 623.774, 137.309, 641.774});  // Group2's second button, NoAct3
    SavePng(::testing::TempDir() + "js-buttons.png", platform::ui::testing::ScreenTopLeft(800, 900));
    Key("ctrl+w");
    EXPECT_EQ(w.Wait(), 0) << w.Errors();
    EXPECT_EQ(w.Errors(), "");
  }
  std::string check;
  EXPECT_EQ(RunProgram({"qpdf", "--check", file}, &check), 0) << check;
  const std::string expected = folder + "/expected.pdf";
  ASSERT_EQ(RunProgram({kRenderer, "form", source, "-o", expected, "--set", "Check1=Yes", "--set", "Check2=Yes",
                        "--set", "Group2=NoAct3"}),
            0);
  auto values = FormValues(file);
  auto wanted = FormValues(expected);
  EXPECT_EQ(values["Check1"], "/Yes");
  EXPECT_EQ(values["Group2"], "/NoAct3");
  for (const char* name : {"Check1", "Check2", "Group2"}) EXPECT_EQ(values[name], wanted[name]) << name;
  ExpectPeersQuiet(file, source);
  std::filesystem::remove_all(folder);
}

// Where the screen's top-left shows the most of the destructive button's
// red (libadwaita's), or nothing.
std::optional<platform::ui::Point> RedButton() {
  const platform::Image screen = platform::ui::testing::ScreenTopLeft(800, 900);
  double x = 0, y = 0, n = 0;
  for (std::uint32_t j = 0; j < screen.height(); ++j)
    for (std::uint32_t i = 0; i < screen.width(); ++i) {
      const std::uint8_t* p = screen.rgba().data() + 4ull * (j * screen.width() + i);
      if (p[0] > 150 && p[1] < 60 && p[2] < 70) x += i, y += j, ++n;
    }
  if (n < 20) return std::nullopt;
  return platform::ui::Point{x / n, y / n};
}

// Edits that cannot be saved (the file moved away meanwhile) keep the
// window open behind an alert that says why: keeping on editing and closing
// once the file is back saves; closing without saving ends with 2 and the
// reason on stderr, the file as it was.
TEST(DocumentWindow, EditsThatCannotBeSavedKeepTheWindowUntilTheUserDropsThem) {
  SKIP_WITHOUT_X();
  const std::string original = Window::Read(Sample());
  const std::string folder = TestFolder("unsaved");
  const std::string file = folder + "/gone.pdf", away = folder + "/away.pdf";
  std::ofstream(file, std::ios::binary) << original;
  const std::string alert_title = "^Your Changes Could Not Be Saved$";
  {
    Window w({file});
    WaitForFirstPage(w, "^gone.pdf \u2014 Folivo$");
    Key("Delete");
    XServer::Shared().WaitStill();
    std::filesystem::rename(file, away);
    Key("ctrl+w");
    ASSERT_TRUE(DialogShown(alert_title)) << w.Errors();
    XServer::Shared().WaitStill();
    SavePng(::testing::TempDir() + "save-failed-alert.png", platform::ui::testing::ScreenTopLeft(800, 900));
    EXPECT_TRUE(w.Running());
    // Escape in the alert: keep editing.
    RunProgram({"xdotool", "mousemove", "160", "20", "click", "1"});
    XServer::Shared().WaitStill();
    RunProgram({"xdotool", "key", "Escape"});
    XServer::Shared().WaitStill();
    EXPECT_TRUE(w.Running());
    std::filesystem::rename(away, file);
    RunProgram({"xdotool", "mousemove", "400", "500", "click", "1"});
    XServer::Shared().WaitStill();
    Key("ctrl+w");
    EXPECT_EQ(w.Wait(), 0) << w.Errors();
  }
  ExpectSaved(file, original, 2);

  std::ofstream(file, std::ios::binary | std::ios::trunc) << original;
  {
    Window w({file});
    WaitForFirstPage(w, "^gone.pdf \u2014 Folivo$");
    Key("Delete");
    XServer::Shared().WaitStill();
    std::filesystem::rename(file, away);
    Key("Escape");
    ASSERT_TRUE(DialogShown(alert_title)) << w.Errors();
    XServer::Shared().WaitStill();
    const std::optional<platform::ui::Point> button = RedButton();
    ASSERT_TRUE(button) << "no Close Without Saving button";
    // The file back before the choice: it is still left alone.
    std::filesystem::rename(away, file);
    RunProgram({"xdotool", "mousemove", std::to_string(std::lround(button->x)), std::to_string(std::lround(button->y)),
                "click", "1"});
    EXPECT_EQ(w.Wait(), 2) << w.Errors();
    EXPECT_EQ(w.Errors(), "folivo: " + file + ": the edits could not be saved: the file is no longer there\n");
  }
  EXPECT_EQ(Window::Read(file), original) << "closed without saving";
  std::filesystem::remove_all(folder);
}

// A file that cannot be opened is told in an alert in the window, then
// the run ends with 2 once it is dismissed; a feature the engine does not
// support shows a toast over the page. Each is one worded line on stderr,
// never a code; nothing goes to stdout without the tests' hook.
TEST(DocumentWindow, ErrorsShowInTheWindowAndAsOneWordedLine) {
  SKIP_WITHOUT_X();
  const std::string folder = TestFolder("errors");
  const std::string broken = folder + "/broken.pdf";
  std::ofstream(broken, std::ios::binary) << "%PDF-1.7\nthis is no PDF at all\n%%EOF\n";
  {
    Window w({broken}, "", "", false);
    ASSERT_TRUE(w.WaitForWindow("^broken.pdf \u2014 Folivo$")) << w.Errors();
    ASSERT_TRUE(DialogShown("^The document is damaged and may not display correctly.$")) << w.Errors();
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
    WaitForFirstPage(w, "^wide-image.pdf \u2014 Folivo$");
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
    Key("ctrl+w");
    EXPECT_EQ(w.Wait(), 0) << w.Errors();
    EXPECT_EQ(w.Errors(), "folivo: " + wide + ": the document uses a feature that is not supported\n");
  }
  std::filesystem::remove_all(folder);
}

// In single-page mode the page keys turn pages as Left and Right do.
TEST(DocumentWindow, InSinglePageModeThePageKeysTurnPages) {
  SKIP_WITHOUT_X();
  Window w({Sample(), "--mode", "single"});
  WaitForFirstPage(w, "^sample.pdf \u2014 Folivo$");
  Shown shown;
  for (const auto& [key, page] : std::vector<std::pair<std::string, int>>{
           {"Page_Down", 2}, {"End", 3}, {"Page_Down", 3}, {"Page_Up", 2}, {"Home", 1}, {"Page_Up", 1}}) {
    Key(key);
    EXPECT_TRUE(w.WaitShown([page](const Shown& s) { return s.page == page; }, &shown)) << key << " to " << page;
  }
  Key("Escape");
  EXPECT_EQ(w.Wait(), 0) << w.Errors();
}

// A user's window prints nothing: what it shows is reported only behind
// the tests' hook.
TEST(DocumentWindow, NothingGoesToTheStandardOutputWithoutTheHook) {
  SKIP_WITHOUT_X();
  Window w({Sample()}, "", "", false);
  ASSERT_TRUE(w.WaitForWindow("^sample.pdf \u2014 Folivo$")) << w.Errors();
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
  Key("ctrl+w");
  EXPECT_EQ(w.Wait(), 0) << w.Errors();
  EXPECT_EQ(w.Output(), "");
  EXPECT_EQ(w.Errors(), "");
}

// Delete on the only page: a toast says it cannot go; the file is
// untouched.
TEST(DocumentWindow, TheLastPageIsNotDeleted) {
  SKIP_WITHOUT_X();
  const std::string folder = TestFolder("one-page");
  const std::string file = folder + "/one.pdf";
  ASSERT_EQ(RunProgram({"qpdf", "--empty", "--pages", Sample(), "1", "--", file}), 0);
  const std::string original = Window::Read(file);
  {
    Window w({file});
    WaitForFirstPage(w, "^one.pdf \u2014 Folivo$");
    const platform::Image before = platform::ui::testing::ScreenTopLeft(800, 900);
    Key("Delete");
    // The toast, over the page's bottom.
    platform::Image after;
    EXPECT_TRUE(XServer::Shared().WaitFor(
        [&] {
          after = platform::ui::testing::ScreenTopLeft(800, 900);
          return platform::ui::testing::RegionPsnr(before, after, 200, 780, 400, 90) < 25;
        },
        60));
    SavePng(::testing::TempDir() + "last-page-toast.png", after);
    Key("ctrl+w");
    EXPECT_EQ(w.Wait(), 0) << w.Errors();
  }
  EXPECT_EQ(Window::Read(file), original);
  std::filesystem::remove_all(folder);
}

// The reader's screen as a new user meets it: the top bar over the pages
// and the reading toolbar under them; the lock only for a document whose
// permissions refuse something; back at the viewer's root (the button or
// Alt+Left) closes the window with 0.
TEST(DocumentWindow, TheReaderScreenShowsBothBarsAndBackClosesTheWindow) {
  SKIP_WITHOUT_X();
  const std::string folder = TestFolder("reader");
  const std::string locked = folder + "/noprint.pdf";
  ASSERT_EQ(RunProgram({"qpdf", "--encrypt", "", "owner", "256", "--print=none", "--", Sample(), locked}), 0);
  platform::Image plain_bars, locked_bars;
  for (const std::string& file : {Sample(), locked}) {
    SCOPED_TRACE(file);
    Window w({file});
    const std::string title = "^" + std::filesystem::path(file).filename().string() + " \u2014 Folivo$";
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

// Comments tried as a user would: the toolbar's Comments, Highlight, a
// drag over the title's words, which turn yellow at once, Done, Back. The
// file then holds the highlight, qpdf finds it sound and the renderer
// draws it yellow.
TEST(DocumentWindow, WordsHighlightedWithTheCommentToolsAreSavedAtClose) {
  SKIP_WITHOUT_X();
  if (RunProgram({"sh", "-c", "command -v qpdf >/dev/null"}) != 0) GTEST_SKIP() << "no qpdf";
  const std::string folder = TestFolder("comments");
  const std::string file = folder + "/comments.pdf";
  std::filesystem::copy_file(Sample(), file);
  {
    Window w({file});
    ASSERT_TRUE(w.WaitForWindow("^comments.pdf \u2014 Folivo$")) << w.Errors();
    Shown shown;
    ASSERT_TRUE(w.WaitShown([](const Shown& s) { return s.page == 1; }, &shown)) << w.Errors();
    // The toolbar's Comments, then its Highlight tool.
    RunProgram({"xdotool", "mousemove", "189", "878", "click", "1"});
    XServer::Shared().WaitStill();
    RunProgram({"xdotool", "mousemove", "133", "878", "click", "1"});
    XServer::Shared().WaitStill();
    // Over "folivo sample document" (page points 72 to 361, 729 up).
    const auto at = [&](double x, double y) {
      std::vector<std::string> click = ClickOnPage(shown, x, y);
      return std::vector<std::string>{click[2], click[3]};
    };
    const std::vector<std::string> from = at(75, 729), to = at(355, 729);
    RunProgram({"xdotool", "mousemove", from[0], from[1], "mousedown", "1", "sleep", "0.3"});
    for (double x = 100; x < 355; x += 50) {
      const std::vector<std::string> p = at(x, 729);
      RunProgram({"xdotool", "mousemove", p[0], p[1], "sleep", "0.1"});
    }
    RunProgram({"xdotool", "mousemove", to[0], to[1], "sleep", "0.3", "mouseup", "1"});
    // The highlight shows at once, yellow under the title (polled: the
    // tiles are painted again on the engine thread).
    const std::vector<std::string> middle = at(188, 729);
    const int mx = std::stoi(middle[0]), my = std::stoi(middle[1]);
    const auto yellow_on_screen = [&] {
      const platform::Image screen = platform::ui::testing::ScreenTopLeft(800, 900);
      int yellow = 0;
      for (int y = my - 6; y <= my + 6; ++y)
        for (int x = mx - 30; x <= mx + 30; ++x) {
          const std::uint8_t* q = screen.rgba().data() + 4ull * (static_cast<std::size_t>(y) * screen.width() + x);
          if (q[0] > 200 && q[1] > 200 && q[2] < 120) ++yellow;
        }
      return yellow > 100;
    };
    EXPECT_TRUE(XServer::Shared().WaitFor(yellow_on_screen, 200)) << "the new highlight is not drawn";
    if (std::getenv("FOLIVO_GTK_SHOTS"))
      SavePng(::testing::TempDir() + "comments-highlighted.png", platform::ui::testing::ScreenTopLeft(800, 900));
    // Done, then Back closes the window and saves.
    RunProgram({"xdotool", "mousemove", "690", "22", "click", "1"});
    XServer::Shared().WaitStill();
    RunProgram({"xdotool", "mousemove", "35", "22", "click", "1"});
    EXPECT_EQ(w.Wait(), 0) << w.Errors();
  }
  const std::string json = folder + "/comments.json";
  ASSERT_EQ(RunProgram({"sh", "-c", "qpdf --json '" + file + "' > '" + json + "'"}), 0);
  const std::string objects = Window::Read(json);
  EXPECT_NE(objects.find("\"/Subtype\": \"/Highlight\""), std::string::npos) << "no highlight saved";
  EXPECT_NE(objects.find("\"/QuadPoints\""), std::string::npos);
  EXPECT_EQ(RunProgram({"qpdf", "--check", file}), 0);
  // Drawn yellow over the title: red and green high, blue low, at the
  // middle of "sample" (page points 188, 729 at 72 dpi: pixel 188, 63).
  const platform::Image page = Render(file, 1, 72);
  ASSERT_GT(page.width(), 200u);
  const std::uint8_t* px = page.rgba().data() + 4ull * (63 * page.width() + 188);
  int yellow = 0;
  for (int dy = -6; dy <= 6; ++dy)
    for (int dx = -30; dx <= 30; ++dx) {
      const std::uint8_t* q = px + 4 * (dy * static_cast<int>(page.width()) + dx);
      if (q[0] > 200 && q[1] > 200 && q[2] < 120) ++yellow;
    }
  EXPECT_GT(yellow, 100) << "no yellow under the highlighted title";
  std::filesystem::remove_all(folder);
}

// A highlight, then a page turned and the turn undone (Ctrl+Z, the sheet's
// Undo), then the window closed: the comment has no undo step of its own,
// yet the document still differs from its file, and the file saved at
// close holds the highlight and not the turn (qpdf and pikepdf read it).
TEST(DocumentWindow, AHighlightOutlivesTheUndoOfAPageTurnAndIsSavedAtClose) {
  SKIP_WITHOUT_X();
  if (RunProgram({"sh", "-c", "command -v qpdf >/dev/null"}) != 0) GTEST_SKIP() << "no qpdf";
  const auto python = folivo::testing::PythonWith("pikepdf");
  if (!python) GTEST_SKIP() << "python3-pikepdf is not installed";
  const std::string folder = TestFolder("comment-undo");
  const std::string file = folder + "/comment-undo.pdf";
  std::filesystem::copy_file(Sample(), file);
  const std::string original = Window::Read(file);
  {
    Window w({file});
    ASSERT_TRUE(w.WaitForWindow("^comment-undo.pdf \u2014 Folivo$")) << w.Errors();
    Shown shown;
    ASSERT_TRUE(w.WaitShown([](const Shown& s) { return s.page == 1; }, &shown)) << w.Errors();
    // Comments, Highlight, a drag over the title's words.
    RunProgram({"xdotool", "mousemove", "189", "878", "click", "1"});
    XServer::Shared().WaitStill();
    RunProgram({"xdotool", "mousemove", "133", "878", "click", "1"});
    XServer::Shared().WaitStill();
    const auto at = [&](double x, double y) {
      std::vector<std::string> click = ClickOnPage(shown, x, y);
      return std::vector<std::string>{click[2], click[3]};
    };
    const std::vector<std::string> from = at(75, 729), to = at(355, 729);
    RunProgram({"xdotool", "mousemove", from[0], from[1], "mousedown", "1", "sleep", "0.3"});
    for (double x = 100; x < 355; x += 50) {
      const std::vector<std::string> p = at(x, 729);
      RunProgram({"xdotool", "mousemove", p[0], p[1], "sleep", "0.1"});
    }
    RunProgram({"xdotool", "mousemove", to[0], to[1], "sleep", "0.3", "mouseup", "1"});
    // Yellow at the middle of "sample", where the page now shows.
    const auto yellow_on_screen = [&] {
      const std::vector<std::string> middle = at(188, 729);
      const int mx = std::stoi(middle[0]), my = std::stoi(middle[1]);
      const platform::Image screen = platform::ui::testing::ScreenTopLeft(800, 900);
      int yellow = 0;
      for (int y = my - 6; y <= my + 6; ++y)
        for (int x = mx - 30; x <= mx + 30; ++x) {
          const std::uint8_t* q = screen.rgba().data() + 4ull * (static_cast<std::size_t>(y) * screen.width() + x);
          if (q[0] > 200 && q[1] > 200 && q[2] < 120) ++yellow;
        }
      return yellow > 100;
    };
    ASSERT_TRUE(XServer::Shared().WaitFor(yellow_on_screen, 200)) << "the new highlight is not drawn";
    // Done; then the page turned, and the turn undone by Ctrl+Z.
    RunProgram({"xdotool", "mousemove", "690", "22", "click", "1"});
    XServer::Shared().WaitStill();
    RunProgram({"xdotool", "mousemove", "400", "500", "click", "1"});
    XServer::Shared().WaitStill();
    Key("r");
    ASSERT_TRUE(XServer::Shared().WaitFor([&] { return !yellow_on_screen(); }, 40)) << "the page did not turn";
    XServer::Shared().WaitStill();
    Key("ctrl+z");
    // The page upright again fits anew: where it shows is read again.
    EXPECT_TRUE(XServer::Shared().WaitFor(
        [&] {
          w.WaitShown([](const Shown&) { return true; }, &shown);
          return yellow_on_screen();
        },
        40))
        << "the turn was not undone";
    RunProgram({"xdotool", "mousemove", "400", "500", "click", "1"});
    XServer::Shared().WaitStill();
    SavePng(::testing::TempDir() + "comment-undo.png", platform::ui::testing::ScreenTopLeft(800, 900));
    Key("ctrl+w");
    EXPECT_EQ(w.Wait(), 0) << w.Errors();
    EXPECT_EQ(w.Errors(), "");
  }
  const std::string saved = Window::Read(file);
  ASSERT_NE(saved, original) << "the highlight was not saved";
  EXPECT_EQ(saved.compare(0, original.size(), original), 0) << "the original bytes are a prefix";
  std::string check;
  EXPECT_EQ(RunProgram({"qpdf", "--check", file}, &check), 0) << check;
  std::string read, failed;
  RunProgram({*python, "-c",
              "import pikepdf, sys\n"
              "pdf = pikepdf.open(sys.argv[1])\n"
              "page = pdf.pages[0].obj\n"
              "kinds = [str(a.get('/Subtype')) for a in page.get('/Annots', [])]\n"
              "print(kinds.count('/Highlight'), int(page.get('/Rotate', 0)))",
              file},
             &read, {}, &failed);
  EXPECT_EQ(read, "1 0\n") << "highlights, rotation of page 1: " << failed;
  std::filesystem::remove_all(folder);
}

// The centres of the runs of ink along the screen's rows y0 to y1 (the
// bar's buttons' words), runs closer than gap pixels one run.
std::vector<int> InkClusters(const platform::Image& screen, int y0, int y1, int gap);

// The view-mode menu tried as a user would: its button in the toolbar,
// single page (the page as folivo render draws it at the fit dpi), then
// reflow (the text reflowed, screenshot kept), whose Close gives single
// page back.
TEST(DocumentWindow, TheViewModeMenuSwitchesToSinglePageAndToReflowAndBack) {
  SKIP_WITHOUT_X();
  Window w({Sample(), "--mode", "continuous"});
  ASSERT_TRUE(w.WaitForWindow("^sample.pdf \u2014 Folivo$")) << w.Errors();
  Shown shown;
  ASSERT_TRUE(w.WaitShown([](const Shown& s) { return s.page == 1; }, &shown)) << w.Errors();
  const double continuous = shown.zoom;
  // From the menu of View mode (the toolbar's first button, where its
  // words are inked), its row at y (the menu lies over the button),
  // clicked once the menu stands on the screen: the area above the button
  // changed and reads the same twice.
  const int bar_y = static_cast<int>(shown.area.MaxY()) + 1;
  ASSERT_TRUE(XServer::Shared().WaitFor(
      [&] { return !InkClusters(platform::ui::testing::ScreenTopLeft(800, 900), bar_y + 4, 896, 24).empty(); }, 100));
  const std::string view_x =
      std::to_string(InkClusters(platform::ui::testing::ScreenTopLeft(800, 900), bar_y + 4, 896, 24).front());
  const auto menu_up = [view_x] {
    using platform::ui::testing::RegionPsnr;
    using platform::ui::testing::ScreenTopLeft;
    const platform::Image closed = ScreenTopLeft(800, 900);
    RunProgram({"xdotool", "mousemove", view_x, "875", "click", "1"});
    platform::Image last = closed;
    return XServer::Shared().WaitFor([&] {
      const platform::Image now = ScreenTopLeft(800, 900);
      const bool settled = RegionPsnr(now, closed, 0, 650, 300, 215) < 35 &&
                           RegionPsnr(now, last, 0, 650, 300, 215) >= 99;
      last = now;
      return settled;
    }, 200);
  };
  const auto choose = [&](const char* row_y, const std::function<bool()>& done) {
    for (int attempt = 0; attempt < 4; ++attempt) {
      if (!menu_up()) continue;
      if (std::getenv("FOLIVO_GTK_SHOTS"))
        SavePng(::testing::TempDir() + "view-mode-menu.png", platform::ui::testing::ScreenTopLeft(800, 900));
      RunProgram({"xdotool", "mousemove", view_x, row_y, "click", "1"});
      if (done()) return true;
      // A menu still up closes with a click beside it.
      RunProgram({"xdotool", "mousemove", "400", "100", "click", "1"});
      XServer::Shared().WaitStill();
    }
    return false;
  };
  // Fit to Screen: single page at its fit zoom.
  ASSERT_TRUE(choose("730", [&] {
    return w.WaitShown([continuous](const Shown& s) { return s.page == 1 && s.zoom < continuous; }, &shown, 60);
  })) << w.Errors();
  // The menu stays open: a click beside it closes it.
  XServer::Shared().WaitStill();
  RunProgram({"xdotool", "mousemove", "400", "100", "click", "1"});
  XServer::Shared().WaitStill();
  EXPECT_GE(SettledPageAreaPsnr(shown, Render(Sample(), 1, shown.dpi), "menu-single"), 40);
  // Reading Mode: the menu closes and the text shows reflowed.
  ASSERT_TRUE(choose("775", [&] {
    return XServer::Shared().WaitFor([&] { return w.Output().find("shown reflow page 1 ") != std::string::npos; }, 60);
  })) << w.Errors();
  XServer::Shared().WaitStill();
  const platform::Image reflowed = platform::ui::testing::ScreenTopLeft(800, 900);
  SavePng(::testing::TempDir() + "menu-reflow.png", reflowed);
  // Text: dark pixels on the white column under the bar.
  int dark = 0;
  for (std::uint32_t y = 60; y < 400; ++y)
    for (std::uint32_t x = 0; x < 800; ++x) dark += platform::ui::testing::PixelAt(reflowed, x, y).r < 100;
  EXPECT_GT(dark, 500) << ::testing::TempDir() << "menu-reflow.png";
  // Close (the bar's button): single page again.
  const std::size_t before = w.Output().size();
  RunProgram({"xdotool", "mousemove", "37", "20", "click", "1"});
  ASSERT_TRUE(XServer::Shared().WaitFor(
      [&] { return w.Output().find("shown page 1 ", before) != std::string::npos; }, 300))
      << w.Errors();
  ASSERT_TRUE(w.WaitShown([](const Shown& s) { return s.page == 1; }, &shown)) << w.Errors();
  EXPECT_GE(SettledPageAreaPsnr(shown, Render(Sample(), 1, shown.dpi), "menu-back"), 40);
  Key("Escape");
  EXPECT_EQ(w.Wait(), 0) << w.Errors();
}

// --mode reflow opens the page reflowed; Ctrl+L then 5 goes to page 5 (a
// six-page document has a scrubber).
TEST(DocumentWindow, ReflowFromTheCommandLineAndGoToPageFromCtrlL) {
  SKIP_WITHOUT_X();
  const std::string six = ::testing::TempDir() + "folivo-view-six.pdf";
  if (RunProgram({"qpdf", "--empty", "--pages", Sample(), Sample(), "--", six}) != 0) GTEST_SKIP() << "no qpdf";
  {
    Window w({six, "--mode", "reflow", "--page", "2"});
    ASSERT_TRUE(w.WaitForWindow("^folivo-view-six.pdf \u2014 Folivo$")) << w.Errors();
    ASSERT_TRUE(XServer::Shared().WaitFor(
        [&] { return w.Output().find("shown reflow page 2 ") != std::string::npos; }, 300))
        << w.Errors();
    Key("Escape");
    EXPECT_EQ(w.Wait(), 0) << w.Errors();
  }
  Window w({six, "--mode", "single"});
  ASSERT_TRUE(w.WaitForWindow("^folivo-view-six.pdf \u2014 Folivo$")) << w.Errors();
  Shown shown;
  ASSERT_TRUE(w.WaitShown([](const Shown& s) { return s.page == 1; }, &shown)) << w.Errors();
  Key("ctrl+l");
  ASSERT_TRUE(DialogShown("^Go to Page$")) << w.Errors();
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
  SKIP_WITHOUT_X();
  const std::string file = ::testing::TempDir() + "folivo-view-reflow-long.pdf";
  std::ofstream(file, std::ios::binary) << folivo::testing::ReflowTextPdf(6, 150);
  Window w({file, "--mode", "reflow"});
  ASSERT_TRUE(w.WaitForWindow("^folivo-view-reflow-long.pdf \u2014 Folivo$")) << w.Errors();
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
  SKIP_WITHOUT_X();
  const std::string file = ::testing::TempDir() + "folivo-view-book-page.pdf";
  std::ofstream(file, std::ios::binary) << folivo::testing::BookPagePdf();
  Window w({file, "--mode", "reflow"});
  ASSERT_TRUE(w.WaitForWindow("^folivo-view-book-page.pdf \u2014 Folivo$")) << w.Errors();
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
  SKIP_WITHOUT_X();
  const std::string folder = TestFolder("stored");
  const std::string file = folder + "/six.pdf";
  std::ofstream(file, std::ios::binary) << NumberedPages(6);
  Shown shown;
  {
    Window w({file, "--page", "5"});
    ASSERT_TRUE(w.WaitForWindow("^six.pdf \u2014 Folivo$")) << w.Errors();
    ASSERT_TRUE(w.WaitShown([](const Shown& s) { return s.page == 5; }, &shown)) << w.Errors();
    Key("ctrl+w");
    EXPECT_EQ(w.Wait(), 0) << w.Errors();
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
    ASSERT_TRUE(w.WaitForWindow("^six.pdf \u2014 Folivo$")) << w.Errors();
    EXPECT_TRUE(w.WaitShown([](const Shown& s) { return s.page == 5; }, &shown)) << w.Output();
    // At the page's top, as --page 5 shows it.
    EXPECT_NEAR(shown.rect.y(), shown.area.y() + 0, 40);
    Key("ctrl+w");
    EXPECT_EQ(w.Wait(), 0) << w.Errors();
  }
  // The file shrank to two pages in place (its stored position stays): the
  // first page shows.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << NumberedPages(2);
  {
    Window w({file, kStoredPage});
    ASSERT_TRUE(w.WaitForWindow("^six.pdf \u2014 Folivo$")) << w.Errors();
    EXPECT_TRUE(w.WaitShown([](const Shown& s) { return s.page == 1; }, &shown)) << w.Output();
    Key("ctrl+w");
    EXPECT_EQ(w.Wait(), 0) << w.Errors();
  }
  std::filesystem::remove_all(folder);
}

// pdftotext's box of the first occurrence of a word on a page (points from
// the page's top-left corner).
platform::ui::Rect PdftotextWordBox(const std::string& file, int page, const std::string& word) {
  FILE* pipe = ::popen(("pdftotext -bbox -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" + file +
                        "' - 2>/dev/null")
                           .c_str(),
                       "r");
  if (!pipe) return {};
  char line[512];
  platform::ui::Rect box;
  while (std::fgets(line, sizeof line, pipe)) {
    double x0, y0, x1, y1;
    char text[64] = {0};
    if (box.width() == 0 &&
        std::sscanf(line, " <word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\">%63[^<]", &x0, &y0, &x1, &y1,
                    text) == 5 &&
        word == text)
      box = platform::ui::Rect(x0, y0, x1 - x0, y1 - y0);
  }
  ::pclose(pipe);
  return box;
}

// The bounds of the pixels of the screen's region that carry a tint (a
// translucent colour over white paper or black ink: channels apart), and
// their share of the region.
std::pair<platform::ui::Rect, double> TintedPixels(const platform::Image& screen, const platform::ui::Rect& region) {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1, tinted = 0, all = 0;
  for (int y = std::max(0, static_cast<int>(region.y())); y < std::min<int>(screen.height(), region.MaxY()); ++y)
    for (int x = std::max(0, static_cast<int>(region.x())); x < std::min<int>(screen.width(), region.MaxX()); ++x) {
      const std::uint8_t* p = screen.rgba().data() + 4ull * (static_cast<std::size_t>(y) * screen.width() + x);
      ++all;
      if (std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) < 40) continue;
      ++tinted;
      x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x + 1), y1 = std::max(y1, y + 1);
    }
  if (x1 < 0) return {{}, 0};
  return {platform::ui::Rect(x0, y0, x1 - x0, y1 - y0), all ? static_cast<double>(tinted) / all : 0};
}

TEST(DocumentWindow, CtrlFFindsAWordAndItsHitLiesOverPdftotextsBox) {
  SKIP_WITHOUT_X();
  if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) GTEST_SKIP() << "no pdftotext";
  const platform::ui::Rect word = PdftotextWordBox(Sample(), 1, "sample");
  ASSERT_GT(word.width(), 0);
  Window w({Sample()});
  ASSERT_TRUE(w.WaitForWindow("^sample.pdf \u2014 Folivo$")) << w.Errors();
  Shown shown;
  ASSERT_TRUE(w.WaitShown([](const Shown& s) { return s.page == 1; }, &shown)) << w.Errors();
  // The word's box on screen: the page's place plus the box at its scale.
  const double scale = shown.rect.width() / 612;
  const platform::ui::Rect box(shown.rect.x() + word.x() * scale, shown.rect.y() + word.y() * scale,
                               word.width() * scale, word.height() * scale);
  // Around the word, with room for a box drawn a little off.
  const platform::ui::Rect around(box.x() - 20, box.y() - 10, box.width() + 40, box.height() + 20);
  EXPECT_EQ(TintedPixels(platform::ui::testing::ScreenTopLeft(800, 900), around).second, 0);
  // As a new user would: Ctrl+F, the word once the find field across the
  // top has the focus (its blue ring drawn), Enter.
  ASSERT_EQ(RunProgram({"xdotool", "mousemove", "300", "300", "key", "ctrl+f"}), 0);
  const auto find_focused = [] {
    const platform::Image screen = platform::ui::testing::ScreenTopLeft(800, 900);
    int ring = 0;
    for (int y = 4; y < 14; ++y)
      for (int x = 40; x < 680; ++x) {
        const platform::ui::testing::Rgb c = platform::ui::testing::PixelAt(screen, x, y);
        ring += c.b > 180 && c.b - c.r > 60;
      }
    return ring >= 640;
  };
  ASSERT_TRUE(XServer::Shared().WaitFor(find_focused, 200)) << "the find field took no focus";
  XServer::Shared().WaitStill();
  ASSERT_EQ(RunProgram({"xdotool", "type", "--delay", "30", "sample"}), 0);
  XServer::Shared().WaitStill();
  ASSERT_EQ(RunProgram({"xdotool", "key", "Return"}), 0);
  std::pair<platform::ui::Rect, double> hit;
  XServer::Shared().WaitFor(
      [&] {
        hit = TintedPixels(platform::ui::testing::ScreenTopLeft(800, 900), around);
        return hit.second > 0;
      },
      100);
  const platform::ui::Rect& tint = hit.first;
  const double ix = std::min(tint.MaxX(), box.MaxX()) - std::max(tint.x(), box.x());
  const double iy = std::min(tint.MaxY(), box.MaxY()) - std::max(tint.y(), box.y());
  const double inter = ix > 0 && iy > 0 ? ix * iy : 0;
  const double uni = tint.width() * tint.height() + box.width() * box.height() - inter;
  EXPECT_GE(inter / uni, 0.8) << "tint " << tint.x() << "," << tint.y() << " " << tint.width() << "x" << tint.height()
                              << " word " << box.x() << "," << box.y() << " " << box.width() << "x" << box.height();
  // Translucent: the word's ink still shows through, darker than the tint.
  const platform::Image screen = platform::ui::testing::ScreenTopLeft(800, 900);
  int dark = 0;
  for (int y = static_cast<int>(box.y()); y < box.MaxY(); ++y)
    for (int x = static_cast<int>(box.x()); x < box.MaxX(); ++x)
      if (screen.rgba()[4ull * (static_cast<std::size_t>(y) * screen.width() + x) + 1] < 120) ++dark;
  EXPECT_GT(dark, 20);
  // Escape leaves the find bar and takes the hit away; the window stays.
  Key("Escape");
  XServer::Shared().WaitFor(
      [&] { return TintedPixels(platform::ui::testing::ScreenTopLeft(800, 900), around).second == 0; }, 100);
  EXPECT_EQ(TintedPixels(platform::ui::testing::ScreenTopLeft(800, 900), around).second, 0);
  EXPECT_TRUE(w.Running());
  Key("ctrl+w");
  EXPECT_EQ(w.Wait(), 0) << w.Errors();
}

// The middles of the clusters of ink along a row band of the screen (a
// bar's buttons: images or words), clusters less than gap apart merged.
std::vector<int> InkClusters(const platform::Image& screen, int y0, int y1, int gap) {
  std::vector<std::pair<int, int>> clusters;
  for (int x = 0; x < static_cast<int>(screen.width()); ++x) {
    bool ink = false;
    for (int y = y0; y < y1 && !ink; ++y) {
      const std::uint8_t* p = screen.rgba().data() + 4ull * (static_cast<std::size_t>(y) * screen.width() + x);
      ink = std::min({p[0], p[1], p[2]}) < 140;
    }
    if (!ink) continue;
    if (!clusters.empty() && x - clusters.back().second <= gap)
      clusters.back().second = x;
    else
      clusters.push_back({x, x});
  }
  std::vector<int> middles;
  for (const auto& [a, b] : clusters) middles.push_back((a + b) / 2);
  return middles;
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
  SKIP_WITHOUT_X();
  const auto corpus = folivo::testing::CorpusDir();
  if (!corpus) GTEST_SKIP() << "shared corpus not present";
  const std::string file = (*corpus / "pypdf/006-pdflatex-outline/pdflatex-outline.pdf").string();
  Window w({file});
  ASSERT_TRUE(w.WaitForWindow("^pdflatex-outline.pdf \u2014 Folivo$")) << w.Errors();
  Shown shown;
  ASSERT_TRUE(w.WaitShown([](const Shown& s) { return s.page == 1; }, &shown)) << w.Errors();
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
  Key("ctrl+w");
  EXPECT_EQ(w.Wait(), 0) << w.Errors();
}

// Pixels of the region of the image that pass the test.
int CountPixels(const platform::Image& image, int x0, int y0, int w, int h,
                const std::function<bool(const std::uint8_t*)>& passes) {
  int n = 0;
  for (int y = std::max(0, y0); y < std::min<int>(image.height(), y0 + h); ++y)
    for (int x = std::max(0, x0); x < std::min<int>(image.width(), x0 + w); ++x)
      n += passes(image.rgba().data() + 4ull * (static_cast<std::size_t>(y) * image.width() + x));
  return n;
}
bool Tinted(const std::uint8_t* p) { return p[2] > 230 && p[2] - p[0] > 30; }
bool Ink(const std::uint8_t* p) { return p[0] < 90 && p[1] < 90 && p[2] < 90; }

TEST(DocumentWindow, AHandleDragExtendsTheSelectionUnderALoupeAndCtrlCCopiesIt) {
  SKIP_WITHOUT_X();
  FOLIVO_CORPUS_OR_SKIP(corpus);
  // A word processor's page of short lines (596 x 842 points).
  const std::string file = ::testing::TempDir() + "selection-" + std::to_string(::getpid()) + ".pdf";
  std::filesystem::copy_file(corpus / "pypdf/011-google-doc-document/google-doc-document.pdf", file,
                             std::filesystem::copy_options::overwrite_existing);
  Window w({file});
  Shown shown;
  ASSERT_TRUE(w.WaitShown([](const Shown& s) { return s.page == 1; }, &shown)) << w.Errors();
  const double s = shown.rect.width() / 596;
  const auto at = [&](double x, double y) {
    return std::pair<int, int>{static_cast<int>(std::lround(shown.rect.x() + x * s)),
                               static_cast<int>(std::lround(shown.rect.y() + (842 - y) * s))};
  };
  const auto arg = [](int v) { return std::to_string(v); };
  // A long press on "Beautiful" (the second line) selects it: tinted, a
  // handle at each end. Held until the word shows selected, then lifted.
  const auto [wx, wy] = at(93, 726);
  const auto [bx0, by0] = at(72, 731.6);
  const auto [bx1, by1] = at(114.8, 719);
  platform::Image screen;
  const auto word_selected = [&] {
    screen = platform::ui::testing::ScreenTopLeft(800, 900);
    return CountPixels(screen, bx0, by0, bx1 - bx0, by1 - by0, Tinted) > (bx1 - bx0) * (by1 - by0) / 3;
  };
  ASSERT_EQ(RunProgram({"xdotool", "mousemove", arg(wx), arg(wy), "mousedown", "1"}), 0);
  XServer::Shared().WaitFor(word_selected, 200);
  ASSERT_EQ(RunProgram({"xdotool", "mouseup", "1"}), 0);
  EXPECT_TRUE(XServer::Shared().WaitFor(word_selected, 100));
  SavePng(::testing::TempDir() + "selection-word.png", screen);
  // The end handle's knob hangs under the word's last letter: dragged to
  // the end of "than" on the next line, under a loupe over the finger.
  const auto [tx, ty] = at(171, 711.5);
  ASSERT_EQ(RunProgram({"xdotool", "mousemove", arg(bx1), arg(by1 + 6), "mousedown", "1", "sleep", "0.3", "mousemove",
                        arg(bx1 + 10), arg(by1 + 4), "sleep", "0.2", "mousemove", arg((bx1 + tx) / 2), arg(ty),
                        "sleep", "0.2", "mousemove", arg(tx), arg(ty)}),
            0);
  // The loupe (120 points wide, its bottom 30 points over the finger)
  // shows the canvas enlarged: the text and the tint there, while the
  // finger is still down (polled: a loaded machine draws it late), none of
  // it left once the finger is up.
  const int lx = tx - 60, ly = ty - 90, lw = 120, lh = 60;
  platform::Image dragging;
  int ink = 0, tint = 0;
  XServer::Shared().WaitFor(
      [&] {
        dragging = platform::ui::testing::ScreenTopLeft(800, 900);
        ink = CountPixels(dragging, lx, ly, lw, lh, Ink), tint = CountPixels(dragging, lx, ly, lw, lh, Tinted);
        return ink > 100 && tint > 100;
      },
      200);
  ASSERT_EQ(RunProgram({"xdotool", "mouseup", "1"}), 0);
  XServer::Shared().WaitStill();
  const platform::Image released = platform::ui::testing::ScreenTopLeft(800, 900);
  SavePng(::testing::TempDir() + "selection-loupe.png", dragging);
  SavePng(::testing::TempDir() + "selection-extended.png", released);
  EXPECT_GT(ink, 100) << "text in the loupe";
  EXPECT_GT(tint, 100) << "the selection's tint in the loupe";
  const int differ = CountPixels(dragging, lx, ly, lw, lh, [&](const std::uint8_t* p) {
    const std::size_t i = static_cast<std::size_t>(p - dragging.rgba().data());
    return std::abs(p[0] - released.rgba()[i]) + std::abs(p[1] - released.rgba()[i + 1]) > 60;
  });
  EXPECT_GT(differ, lw * lh / 10) << "the loupe is gone after the drag";
  // The next line is tinted up to the end of "than".
  const auto [nx0, ny0] = at(75, 717);
  const auto [nx1, ny1] = at(170, 705);
  EXPECT_GT(CountPixels(released, nx0, ny0, nx1 - nx0, ny1 - ny0, Tinted), (nx1 - nx0) * (ny1 - ny0) / 3);
  // Ctrl+C puts on the desktop's clipboard what folivo select copies
  // between the same points.
  std::string json;
  ASSERT_EQ(RunProgram({kRenderer, "select", file, "--page", "1", "--from", "93,726", "--to", "171,711.5", "--words",
                        "--json"},
                       &json),
            0);
  const std::size_t from = json.find("\"text\": \"");
  ASSERT_NE(from, std::string::npos) << json;
  const std::string expected = json.substr(from + 9, json.find("\",", from) - from - 9);
  EXPECT_EQ(expected, "Beautiful is better than ugly. Explicit is better than");
  Key("ctrl+c");
  std::string copied;
  EXPECT_TRUE(XServer::Shared().WaitFor(
      [&] {
        copied.clear();
        return RunProgram({"xclip", "-o", "-selection", "clipboard"}, &copied) == 0 && copied == expected;
      },
      100))
      << copied;
  Key("ctrl+w");
  EXPECT_EQ(w.Wait(), 0) << w.Errors();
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
  SKIP_WITHOUT_X();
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
      WaitForFirstPage(w, "^manual.pdf \u2014 Folivo$");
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
  SKIP_WITHOUT_X();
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
    WaitForFirstPage(w, "^withdrawn.pdf \u2014 Folivo$");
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
    Key("ctrl+w");
    EXPECT_EQ(w.Wait(), 0) << w.Errors();
    EXPECT_EQ(w.Errors(), "");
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

// A paragraph edited as a user edits one: E, a click on it, a word typed
// and made bold (Ctrl+B), Done (Ctrl+Enter), the window closed. The saved
// copy keeps the original bytes first and passes qpdf --check; pdftotext
// reads the new word after the old text, on the old last line; the bold
// face is embedded; the old words stay where they were.
// The web engine's script library keeps allocations no one frees at exit
// (the editor's own tests leave them be too): the leak checker of a
// sanitizer build of the window, started while this lives, does as well.
class WebEngineLeaksAllowed {
 public:
  WebEngineLeaksAllowed() : file_(::testing::TempDir() + "folivo-view-webkit-" + std::to_string(::getpid()) + ".supp") {
    std::ofstream(file_) << "leak:libjavascriptcoregtk-6.0.so\nleak:libwebkitgtk-6.0.so\nleak:libfontconfig.so\n";
    if (const char* old = std::getenv("LSAN_OPTIONS")) previous_ = old;
    const std::string options = (previous_ ? *previous_ + ":" : std::string()) + "suppressions=" + file_ +
                                ":print_suppressions=0";
    setenv("LSAN_OPTIONS", options.c_str(), 1);
  }
  ~WebEngineLeaksAllowed() {
    if (previous_)
      setenv("LSAN_OPTIONS", previous_->c_str(), 1);
    else
      unsetenv("LSAN_OPTIONS");
    std::filesystem::remove(file_);
  }

 private:
  std::string file_;
  std::optional<std::string> previous_;
};

// Remote messages as the window shows them, with the user's consent: the
// launch's notification reaches the desktop's notification service (a fake
// on a private bus, which clicks it), and the click is tracked as the
// message's; the document's opening shows the full-screen page over the
// window, sealed: its script never runs and its remote image is never
// asked for, and its own meta refresh to the message's confirm link is
// refused, neither closing it nor counted as a click; its Close button
// closes it, tracked as seen.
TEST(DocumentWindow, RemoteMessagesShowAsASealedPageAndADesktopNotification) {
  SKIP_WITHOUT_X();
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
    WaitForFirstPage(w, "^offer.pdf \u2014 Folivo$");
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

// The paragraph editor's window tests (suite ParagraphWindow) run when
// FOLIVO_EDIT_WINDOW_TEST is set, as their own CTest entry does: each takes
// a web engine through prints, which a long run of other windows in the
// same program and X server is better without.
TEST(ParagraphWindow, AParagraphEditedTypedMadeBoldAndSavedOnClose) {
  SKIP_WITHOUT_X();
  if (!std::getenv("FOLIVO_EDIT_WINDOW_TEST"))
    GTEST_SKIP() << "set FOLIVO_EDIT_WINDOW_TEST=1 to edit a paragraph in the window";
  FOLIVO_CORPUS_OR_SKIP(corpus);
  const std::filesystem::path sample = corpus / "pypdf/002-trivial-libre-office-writer/002-trivial-libre-office-writer.pdf";
  if (!std::filesystem::exists(sample)) GTEST_SKIP() << "pypdf 002 is not in the corpus";
  const std::string original = Window::Read(sample.string());
  const std::string folder = ::testing::TempDir() + "folivo-view-paragraph-" + std::to_string(::getpid());
  std::filesystem::create_directories(folder);
  const std::string file = folder + "/folivo-view-paragraph.pdf";
  std::ofstream(file, std::ios::binary | std::ios::trunc) << original;
  {
    const WebEngineLeaksAllowed leaks;
    Window w({"folivo-view-paragraph.pdf"}, "", folder);
    ASSERT_TRUE(w.WaitForWindow("^folivo-view-paragraph.pdf \u2014 Folivo$")) << w.Errors();
    Shown shown;
    ASSERT_TRUE(w.WaitShown([](const Shown& s) { return s.page == 1; }, &shown)) << w.Errors();
    // Each step waits for what it brings on screen: the editing mode's
    // title in the top bar, then the editor's toolbar at the bottom.
    const auto changesIn = [](const platform::Image& before, int y, int height) {
      return XServer::Shared().WaitFor(
          [&] {
            return platform::ui::testing::RegionPsnr(platform::ui::testing::ScreenTopLeft(800, 900), before, 0, y,
                                                     800, height) < 30;
          },
          200);
    };
    RunProgram({"xdotool", "mousemove", "400", "700", "click", "1"});
    XServer::Shared().WaitStill();
    const platform::Image reading = platform::ui::testing::ScreenTopLeft(800, 900);
    RunProgram({"xdotool", "type", "e"});
    ASSERT_TRUE(changesIn(reading, 0, 40)) << "the editing mode did not start: " << w.Errors();
    const platform::Image editing = platform::ui::testing::ScreenTopLeft(800, 900);
    ASSERT_EQ(RunProgram(ClickOnPage(shown, 200, 700)), 0);
    ASSERT_TRUE(changesIn(editing, 860, 40)) << "no editor opened over the paragraph: " << w.Errors();
    XServer::Shared().WaitStill();
    RunProgram({"xdotool", "type", "--delay", "40", " newword"});
    XServer::Shared().WaitStill();
    RunProgram({"xdotool", "key", "ctrl+shift+Left"});
    XServer::Shared().WaitStill();
    RunProgram({"xdotool", "key", "ctrl+b"});
    XServer::Shared().WaitStill();
    const platform::Image open = platform::ui::testing::ScreenTopLeft(800, 900);
    // Done: the print goes into the document and the toolbar goes. On a
    // loaded machine the print takes a while; Done is asked again while the
    // editor is still up (a commit under way takes no second one).
    bool done = false;
    for (int attempt = 0; attempt < 3 && !done; ++attempt) {
      RunProgram({"xdotool", "key", "ctrl+Return"});
      done = changesIn(open, 860, 40);
    }
    ASSERT_TRUE(done) << "the editor stayed open: " << w.Errors();
    ASSERT_TRUE(CloseAfterEditing(w)) << "the window stayed: " << w.Errors();
    EXPECT_EQ(w.Wait(), 0) << w.Errors();
  }
  const std::string saved = Window::Read(file);
  ASSERT_GT(saved.size(), original.size()) << "nothing was saved";
  EXPECT_EQ(saved.compare(0, original.size(), original), 0) << "the original bytes are a prefix";
  std::string check;
  EXPECT_EQ(RunProgram({"qpdf", "--check", file}, &check), 0) << check;
  std::string text;
  RunProgram({"pdftotext", file, "-"}, &text);
  EXPECT_NE(text.find("dolor sit amet. newword"), std::string::npos) << text;
  std::string fonts;
  RunProgram({"pdffonts", file}, &fonts);
  EXPECT_NE(fonts.find("DejaVuSans-Bold"), std::string::npos) << fonts;
  // The first word where it was: within half a point.
  const auto firstWord = [](const std::string& path) {
    std::string boxes;
    RunProgram({"pdftotext", "-bbox", path, "-"}, &boxes);
    double x = 0, y = 0;
    const std::size_t at = boxes.find("<word ");
    if (at != std::string::npos) std::sscanf(boxes.c_str() + at, "<word xMin=\"%lf\" yMin=\"%lf\"", &x, &y);
    return std::pair<double, double>{x, y};
  };
  const auto [x0, y0] = firstWord(sample.string());
  const auto [x1, y1] = firstWord(file);
  EXPECT_NEAR(x1, x0, 0.5);
  EXPECT_NEAR(y1, y0, 0.5);
}

// Run with the test above (FOLIVO_EDIT_WINDOW_TEST): a paragraph opened,
// the window zoomed in with Ctrl+= while it is open, a word typed and
// Done: the editor followed the zoom, so the text is saved where it was
// and as large as it was.
TEST(ParagraphWindow, AParagraphEditedAfterAZoomIsSavedWhereItWas) {
  SKIP_WITHOUT_X();
  if (!std::getenv("FOLIVO_EDIT_WINDOW_TEST"))
    GTEST_SKIP() << "set FOLIVO_EDIT_WINDOW_TEST=1 to edit a paragraph in the window";
  FOLIVO_CORPUS_OR_SKIP(corpus);
  const std::filesystem::path sample = corpus / "pypdf/002-trivial-libre-office-writer/002-trivial-libre-office-writer.pdf";
  if (!std::filesystem::exists(sample)) GTEST_SKIP() << "pypdf 002 is not in the corpus";
  const std::string original = Window::Read(sample.string());
  const std::string folder = TestFolder("paragraph-zoom");
  const std::string file = folder + "/folivo-view-zoomed.pdf";
  std::ofstream(file, std::ios::binary | std::ios::trunc) << original;
  {
    const WebEngineLeaksAllowed leaks;
    Window w({"folivo-view-zoomed.pdf"}, "", folder);
    ASSERT_TRUE(w.WaitForWindow("^folivo-view-zoomed.pdf \u2014 Folivo$")) << w.Errors();
    Shown shown;
    ASSERT_TRUE(w.WaitShown([](const Shown& s) { return s.page == 1; }, &shown)) << w.Errors();
    const auto changesIn = [](const platform::Image& before, int y, int height) {
      return XServer::Shared().WaitFor(
          [&] {
            return platform::ui::testing::RegionPsnr(platform::ui::testing::ScreenTopLeft(800, 900), before, 0, y,
                                                     800, height) < 30;
          },
          200);
    };
    RunProgram({"xdotool", "mousemove", "400", "700", "click", "1"});
    XServer::Shared().WaitStill();
    const platform::Image reading = platform::ui::testing::ScreenTopLeft(800, 900);
    RunProgram({"xdotool", "type", "e"});
    ASSERT_TRUE(changesIn(reading, 0, 40)) << "the editing mode did not start: " << w.Errors();
    const platform::Image editing = platform::ui::testing::ScreenTopLeft(800, 900);
    ASSERT_EQ(RunProgram(ClickOnPage(shown, 200, 700)), 0);
    ASSERT_TRUE(changesIn(editing, 860, 40)) << "no editor opened over the paragraph: " << w.Errors();
    const platform::Image opened = platform::ui::testing::ScreenTopLeft(800, 900);
    XServer::Shared().WaitStill();
    RunProgram({"xdotool", "key", "ctrl+equal"});
    ASSERT_TRUE(changesIn(opened, 44, 800)) << "the window did not zoom: " << w.Errors();
    XServer::Shared().WaitStill();
    RunProgram({"xdotool", "type", "--delay", "40", " newword"});
    SavePng(::testing::TempDir() + "paragraph-zoomed.png", platform::ui::testing::ScreenTopLeft(800, 900));
    const platform::Image open = platform::ui::testing::ScreenTopLeft(800, 900);
    // The toolbar's colour swatch (its last item) opens the colours over it;
    // Escape closes them and leaves the paragraph open.
    RunProgram({"xdotool", "mousemove", "779", "877", "click", "1"});
    ASSERT_TRUE(changesIn(open, 790, 66)) << "no colours over the swatch: " << w.Errors();
    SavePng(::testing::TempDir() + "paragraph-colours.png", platform::ui::testing::ScreenTopLeft(800, 900));
    Key("Escape");
    EXPECT_TRUE(XServer::Shared().WaitFor(
        [&] {
          return platform::ui::testing::RegionPsnr(platform::ui::testing::ScreenTopLeft(800, 900), open, 0, 790, 800,
                                                   110) >= 30;
        },
        200))
        << "the colours stayed, or the editor went with them";
    bool done = false;
    for (int attempt = 0; attempt < 3 && !done; ++attempt) {
      RunProgram({"xdotool", "key", "ctrl+Return"});
      done = changesIn(open, 860, 40);
    }
    ASSERT_TRUE(done) << "the editor stayed open: " << w.Errors();
    ASSERT_TRUE(CloseAfterEditing(w)) << "the window stayed: " << w.Errors();
    EXPECT_EQ(w.Wait(), 0) << w.Errors();
  }
  const std::string saved = Window::Read(file);
  ASSERT_GT(saved.size(), original.size()) << "nothing was saved";
  std::string text;
  RunProgram({"pdftotext", file, "-"}, &text);
  EXPECT_NE(text.find("newword"), std::string::npos) << text;
  // The paragraph's first word where it was and as tall: within half a point.
  const auto firstWord = [](const std::string& path) {
    std::string boxes;
    RunProgram({"pdftotext", "-bbox", path, "-"}, &boxes);
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    const std::size_t at = boxes.find("<word ");
    if (at != std::string::npos)
      std::sscanf(boxes.c_str() + at, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &x0, &y0, &x1, &y1);
    return std::array<double, 4>{x0, y0, x1, y1};
  };
  const std::array<double, 4> before = firstWord(sample.string());
  const std::array<double, 4> after = firstWord(file);
  EXPECT_NEAR(after[0], before[0], 0.5);
  EXPECT_NEAR(after[1], before[1], 0.5);
  EXPECT_NEAR(after[3] - after[1], before[3] - before[1], 0.5);
  std::filesystem::remove_all(folder);
}

// The paragraph editor's box on pypdf's 002, its one A4 page holding one
// paragraph of seven lines.
constexpr double kA4Width = 595.303937, kA4Height = 841.889764;

// A word as pdftotext -bbox places it (page points from the top left).
struct WordBox {
  std::string text;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

std::vector<WordBox> WordBoxes(const std::string& file) {
  std::string boxes;
  RunProgram({"pdftotext", "-bbox", file, "-"}, &boxes);
  std::vector<WordBox> words;
  for (std::size_t at = boxes.find("<word "); at != std::string::npos; at = boxes.find("<word ", at + 1)) {
    WordBox w;
    int end = 0;
    if (std::sscanf(boxes.c_str() + at, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\">%n", &w.x0, &w.y0,
                    &w.x1, &w.y1, &end) != 4 || end == 0)
      continue;
    const std::size_t from = at + static_cast<std::size_t>(end);
    w.text = boxes.substr(from, boxes.find('<', from) - from);
    words.push_back(w);
  }
  return words;
}

std::vector<std::string> Texts(const std::vector<WordBox>& words) {
  std::vector<std::string> texts;
  for (const WordBox& w : words) texts.push_back(w.text);
  return texts;
}

// The lines the words stand on (their distinct tops, a point apart).
int LineCount(const std::vector<WordBox>& words) {
  std::vector<double> tops;
  for (const WordBox& w : words)
    if (std::none_of(tops.begin(), tops.end(), [&](double t) { return std::abs(t - w.y0) < 1; }))
      tops.push_back(w.y0);
  return static_cast<int>(tops.size());
}

// Screen pixels per page point, and a page point (from the top left) on
// the screen, where the window shows the page.
double PixelsPerPoint(const Shown& shown) { return shown.rect.width() / kA4Width; }
platform::ui::Point OnScreen(const Shown& shown, double x, double y) {
  return {shown.rect.x() + x * PixelsPerPoint(shown), shown.rect.y() + y * shown.rect.height() / kA4Height};
}

std::vector<std::string> Pointer(const platform::ui::Point& at) {
  return {"xdotool", "mousemove", std::to_string(std::lround(at.x)), std::to_string(std::lround(at.y))};
}

// A press at from, the pointer taken in steps to to, and the release
// there. A short drag goes out 30 pixels first: the gesture starts only
// past a few pixels, and the box follows where the pointer is.
void Drag(const platform::ui::Point& from, const platform::ui::Point& to) {
  std::vector<std::string> argv = Pointer(from);
  argv.insert(argv.end(), {"mousedown", "1", "sleep", "0.3"});
  const bool short_drag = std::hypot(to.x - from.x, to.y - from.y) < 30;
  const platform::ui::Point via = short_drag ? platform::ui::Point{from.x + 30, from.y + 20} : to;
  for (int step = 1; step <= 12; ++step) {
    const double t = step / 12.0;
    const std::vector<std::string> move = Pointer({from.x + (via.x - from.x) * t, from.y + (via.y - from.y) * t});
    argv.insert(argv.end(), move.begin() + 1, move.end());
    argv.insert(argv.end(), {"sleep", "0.05"});
  }
  if (short_drag) {
    const std::vector<std::string> back = Pointer(to);
    argv.insert(argv.end(), back.begin() + 1, back.end());
  }
  argv.insert(argv.end(), {"sleep", "0.3", "mouseup", "1"});
  ASSERT_EQ(RunProgram(argv), 0);
}

// Whether the screen comes to differ from before within the rectangle
// (polled a bounded number of times).
bool ChangesWithin(const platform::Image& before, int x, int y, int width, int height, int rounds = 200) {
  return XServer::Shared().WaitFor(
      [&] {
        return platform::ui::testing::RegionPsnr(platform::ui::testing::ScreenTopLeft(800, 900), before, x, y, width,
                                                 height) < 30;
      },
      rounds);
}

// The edit menu as a screen reader reads it: its items' centres on screen,
// left to right, and the place of its surface. The items are the buttons
// of the window's popover, which GTK reports in the popover's own space.
struct MenuShown {
  std::vector<platform::ui::Point> items;
  std::vector<std::string> names;
  platform::ui::gtk::testing::SurfacePlace surface;
};
MenuShown MenuOnScreen(pid_t pid, const std::vector<std::string>& bus) {
  using platform::ui::gtk::testing::Node;
  const std::vector<Node> tree = platform::ui::gtk::testing::ReadTree(pid, false, bus);
  MenuShown shown;
  const auto popover = std::find_if(tree.begin(), tree.end(), [](const Node& n) { return n.name == "GtkPopover"; });
  if (popover == tree.end() || popover->width <= 0) return shown;
  const std::optional<platform::ui::gtk::testing::SurfacePlace> surface =
      platform::ui::gtk::testing::PopoverOnScreen(pid, *popover);
  if (!surface) return shown;
  shown.surface = *surface;
  for (const Node& n : tree)
    if (n.in_popover && n.role == "push button" && n.width > 0) {
      shown.items.push_back({surface->x + n.MidX(), surface->y + n.MidY()});
      shown.names.push_back(n.name);
    }
  return shown;
}

// The pixels of the surface's place on the screen that are black: what a
// popover's transparent parts show without a compositor (its labels are
// grey, never this dark).
int BlackPixelsWithin(const platform::Image& screen, const platform::ui::gtk::testing::SurfacePlace& place) {
  int black = 0;
  for (int y = std::max(0, place.y); y < std::min<int>(screen.height(), place.y + place.height); ++y)
    for (int x = std::max(0, place.x); x < std::min<int>(screen.width(), place.x + place.width); ++x) {
      const auto p = platform::ui::testing::PixelAt(screen, x, y);
      black += std::max({p.r, p.g, p.b}) <= 16;
    }
  return black;
}

// The editor over pypdf 002's paragraph in a window on a copy of it.
class ParagraphScene {
 public:
  explicit ParagraphScene(const std::string& name, std::vector<std::string> options = {}) {
    const std::optional<std::filesystem::path> corpus = folivo::testing::CorpusDir();
    if (corpus)
      sample_ = (*corpus / "pypdf/002-trivial-libre-office-writer/002-trivial-libre-office-writer.pdf").string();
    if (!corpus || !std::filesystem::exists(sample_)) {
      skip_ = "pypdf 002 is not in the corpus";
      return;
    }
    original_ = Window::Read(sample_);
    folder_ = TestFolder(name);
    file_ = folder_ + "/" + name + ".pdf";
    std::ofstream(file_, std::ios::binary | std::ios::trunc) << original_;
    options.insert(options.begin(), name + ".pdf");
    window_.emplace(options, "", folder_, true, bus_.Environment());
  }
  ~ParagraphScene() {
    window_.reset();
    if (!folder_.empty() && !::testing::Test::HasFailure()) std::filesystem::remove_all(folder_);
  }
  const std::string& skip() const { return skip_; }
  Window& window() { return *window_; }
  const Shown& shown() const { return shown_; }
  const std::string& file() const { return file_; }
  const std::string& sample() const { return sample_; }
  const std::string& original() const { return original_; }
  // The paragraph's rows on screen.
  int top() const { return static_cast<int>(OnScreen(shown_, 0, 58.6).y); }
  int bottom() const { return static_cast<int>(OnScreen(shown_, 0, 151.5).y); }
  // A point on the paragraph's third line.
  platform::ui::Point InText() const { return OnScreen(shown_, 200, 92); }

  // The page shown, the editing mode on, the paragraph clicked: the editor's
  // toolbar at the window's bottom.
  void Open() {
    ASSERT_TRUE(window_->WaitForWindow("^" + std::filesystem::path(file_).filename().string() + " \u2014 Folivo$"))
        << window_->Errors();
    ASSERT_TRUE(window_->WaitShown([](const Shown& s) { return s.page == 1; }, &shown_)) << window_->Errors();
    RunProgram({"xdotool", "mousemove", "400", "700", "click", "1"});
    XServer::Shared().WaitStill();
    const platform::Image reading = platform::ui::testing::ScreenTopLeft(800, 900);
    RunProgram({"xdotool", "type", "e"});
    ASSERT_TRUE(ChangesWithin(reading, 0, 0, 800, 40)) << "the editing mode did not start: " << window_->Errors();
    // The bars may have moved the page: where it shows now.
    ASSERT_TRUE(window_->WaitShown([](const Shown& s) { return s.page == 1; }, &shown_)) << window_->Errors();
    const platform::Image editing = platform::ui::testing::ScreenTopLeft(800, 900);
    std::vector<std::string> click = Pointer(InText());
    click.insert(click.end(), {"click", "1"});
    ASSERT_EQ(RunProgram(click), 0);
    ASSERT_TRUE(ChangesWithin(editing, 0, 860, 800, 40)) << "no editor opened over the paragraph: " << window_->Errors();
    XServer::Shared().WaitStill();
  }
  // A right click on the text: the box selected and its menu, whose items
  // come back (their centres on screen); the screenshot saved as name.
  std::vector<platform::ui::Point> RightClick(const std::string& name, std::size_t expected,
                                              const std::vector<std::string>& names = {}) {
    unselected_ = platform::ui::testing::ScreenTopLeft(800, 900);
    std::vector<std::string> click = Pointer(InText());
    click.insert(click.end(), {"click", "3"});
    RunProgram(click);
    return Menu(name, expected, names);
  }
  // The menu's items once expected many show where they showed the read
  // before (polled), its surface drawn with no black part: a menu still
  // being placed takes no click. Its items' names are checked against
  // names when given.
  std::vector<platform::ui::Point> Menu(const std::string& name, std::size_t expected,
                                        const std::vector<std::string>& names = {}) {
    MenuShown shown, before;
    platform::Image screen;
    const bool placed = XServer::Shared().WaitFor(
        [&] {
          before = std::exchange(shown, MenuOnScreen(window_->pid(), bus_.Environment()));
          if (shown.items.size() != expected || before.items.size() != expected) return false;
          for (std::size_t i = 0; i < expected; ++i)
            if (std::abs(shown.items[i].x - before.items[i].x) > 1 || std::abs(shown.items[i].y - before.items[i].y) > 1)
              return false;
          // Drawn: light at its items' row, beside the first item.
          screen = platform::ui::testing::ScreenTopLeft(800, 900);
          const auto p = platform::ui::testing::PixelAt(screen, shown.surface.x + 4, static_cast<int>(shown.items[0].y));
          return std::min({p.r, p.g, p.b}) >= 200;
        },
        400);
    if (screen.empty()) screen = platform::ui::testing::ScreenTopLeft(800, 900);
    SavePng(::testing::TempDir() + name + ".png", screen);
    if (!placed) return {};
    EXPECT_EQ(BlackPixelsWithin(screen, shown.surface), 0) << "black parts in the menu's surface: see " << name << ".png";
    if (!names.empty()) {
      EXPECT_EQ(shown.names, names) << "see " << name << ".png";
    }
    return shown.items;
  }
  // Whether no menu shows (polled).
  bool MenuGone() {
    return XServer::Shared().WaitFor([&] { return MenuOnScreen(window_->pid(), bus_.Environment()).items.empty(); },
                                     200);
  }
  // The box's grabber in the middle of its right side, while it shows.
  // The right side's three squares reach furthest right of the box: the
  // rightmost column whose changed rows are three runs of a square's
  // height, the middle run the side's grabber. Anything else that changed
  // (a scroll indicator at the window's edge, a caret, a highlight) makes
  // no such column, where the centre of all changes near the right edge
  // followed it off the square; and the box is looked for from the top bar
  // to the editor's toolbar, not only where the page first showed the
  // paragraph, since it moves with the page as the page settles.
  std::optional<platform::ui::Point> RightGrabber(const platform::Image& selected) const {
    const auto changed = [&](int x, int y) {
      const std::uint8_t* p = selected.rgba().data() + 4ull * (static_cast<std::size_t>(y) * 800 + x);
      const std::uint8_t* q = unselected_.rgba().data() + 4ull * (static_cast<std::size_t>(y) * 800 + x);
      return std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) >= 60;
    };
    const int from = 44, to = 856;
    for (int x = 799; x >= 400; --x) {
      std::vector<std::pair<int, int>> runs;
      for (int y = from; y < to; ++y) {
        if (!changed(x, y)) continue;
        if (!runs.empty() && y <= runs.back().second + 2) runs.back().second = y;
        else runs.push_back({y, y});
      }
      const auto square = [](const std::pair<int, int>& run) {
        return run.second - run.first >= 6 && run.second - run.first <= 20;
      };
      if (runs.size() == 3 && std::all_of(runs.begin(), runs.end(), square))
        return platform::ui::Point{x - 6.0, (runs[1].first + runs[1].second) / 2.0};
    }
    return std::nullopt;
  }
  // A click on a menu item as a person clicks: pressed, released once the
  // item shows pressed (a release the menu has not met the press of
  // chooses nothing). On a loaded machine a menu just shown may miss the
  // press: then, as a person would, the pointer is let go off the menu
  // (which chooses nothing) and the item pressed again, at most three
  // times; each miss is printed.
  void Choose(const platform::ui::Point& item) {
    const platform::Image before = platform::ui::testing::ScreenTopLeft(800, 900);
    const int x = static_cast<int>(item.x), y = static_cast<int>(item.y);
    std::vector<std::string> press = Pointer(item);
    press.insert(press.end(), {"mousedown", "1"});
    bool pressed = false;
    for (int attempt = 1; attempt <= 3 && !pressed; ++attempt) {
      ASSERT_EQ(RunProgram(press), 0);
      pressed = ChangesWithin(before, x - 16, y - 8, 32, 16, 100);
      if (!pressed) {
        std::printf("the menu's item missed press %d\n", attempt);
        SavePng(::testing::TempDir() + "menu-press-missed.png", platform::ui::testing::ScreenTopLeft(800, 900));
        ASSERT_EQ(RunProgram({"xdotool", "mousemove", "790", "850", "mouseup", "1"}), 0);
      }
    }
    ASSERT_TRUE(pressed) << "the menu's item did not show pressed: see menu-press-missed.png";
    ASSERT_EQ(RunProgram({"xdotool", "mouseup", "1"}), 0);
  }
  // Done (Ctrl+Enter): the toolbar goes; then Ctrl+W closes and saves.
  void DoneAndClose() {
    const platform::Image open = platform::ui::testing::ScreenTopLeft(800, 900);
    bool done = false;
    for (int attempt = 0; attempt < 3 && !done; ++attempt) {
      RunProgram({"xdotool", "key", "ctrl+Return"});
      done = ChangesWithin(open, 0, 860, 800, 40);
    }
    ASSERT_TRUE(done) << "the editor stayed open: " << window_->Errors();
    Key("ctrl+w");
    ASSERT_TRUE(XServer::Shared().WaitFor([&] { return !window_->Running(); }, 1000))
        << "the window stayed: " << window_->Errors();
    EXPECT_EQ(window_->Wait(), 0) << window_->Errors();
  }

 private:
  std::string skip_, sample_, original_, folder_, file_;
  WebEngineLeaksAllowed leaks_;
  // The window speaks to a screen reader here: the menu is read as one reads it.
  platform::ui::gtk::testing::AccessibilityBus bus_;
  std::optional<Window> window_;
  Shown shown_;
  platform::Image unselected_;
};

#define PARAGRAPH_SCENE(scene, name, ...)                                                    \
  SKIP_WITHOUT_X();                                                                       \
  if (!std::getenv("FOLIVO_EDIT_WINDOW_TEST"))                                            \
    GTEST_SKIP() << "set FOLIVO_EDIT_WINDOW_TEST=1 to edit a paragraph in the window";    \
  ParagraphScene scene(name __VA_OPT__(, ) __VA_ARGS__);                                   \
  if (!scene.skip().empty()) GTEST_SKIP() << scene.skip()

// A right click on the open paragraph selects its box and offers Edit,
// Move, Select All and Delete (read as a screen reader reads the menu, its
// surface with no black part); Move offers Cancel and Done, and still does once the box was
// dragged aside; Cancel puts the box back and goes back to the first four.
// Done then has nothing to save: the file is as it was after the window
// closes.
TEST(ParagraphWindow, TheBoxsMenuOffersItsItemsAndCancelInMoveChangesNothing) {
  PARAGRAPH_SCENE(scene, "paragraph-menu");
  ASSERT_NO_FATAL_FAILURE(scene.Open());
  const std::vector<platform::ui::Point> items =
      scene.RightClick("paragraph-menu", 4, {"Edit", "Move", "Select All", "Delete"});
  ASSERT_EQ(items.size(), 4u) << "Edit, Move, Select All and Delete: see paragraph-menu.png";
  // One row, left to right.
  for (std::size_t i = 1; i < items.size(); ++i) {
    EXPECT_NEAR(items[i].y, items[0].y, 3);
    EXPECT_GT(items[i].x, items[i - 1].x + 30);
  }
  ASSERT_NO_FATAL_FAILURE(scene.Choose(items[1]));
  const std::vector<platform::ui::Point> moving = scene.Menu("paragraph-move-menu", 2, {"Cancel", "Done"});
  ASSERT_EQ(moving.size(), 2u) << "Cancel and Done: see paragraph-move-menu.png";
  // Sideways, so that the text stays on its rows (the menu is found off them).
  const platform::ui::Point from = scene.InText();
  ASSERT_NO_FATAL_FAILURE(Drag(from, {from.x + 50, from.y}));
  const std::vector<platform::ui::Point> dragged = scene.Menu("paragraph-dragged-menu", 2, {"Cancel", "Done"});
  ASSERT_EQ(dragged.size(), 2u) << "Cancel and Done: see paragraph-dragged-menu.png";
  ASSERT_NO_FATAL_FAILURE(scene.Choose(dragged[0]));
  EXPECT_EQ(scene.Menu("paragraph-menu-again", 4, {"Edit", "Move", "Select All", "Delete"}).size(), 4u)
      << "see paragraph-menu-again.png";
  ASSERT_NO_FATAL_FAILURE(scene.DoneAndClose());
  EXPECT_EQ(Window::Read(scene.file()), scene.original()) << "the file changed";
}

// Move from the menu, the box dragged and Done: the text is saved moved by
// the drag's distance in page points, every word as it was otherwise.
TEST(ParagraphWindow, MovedFromTheMenuAndDraggedTheTextIsSavedMovedByTheDrag) {
  PARAGRAPH_SCENE(scene, "paragraph-move");
  ASSERT_NO_FATAL_FAILURE(scene.Open());
  const std::vector<platform::ui::Point> items = scene.RightClick("paragraph-move-menu", 4);
  ASSERT_EQ(items.size(), 4u) << "see paragraph-move-menu.png";
  ASSERT_NO_FATAL_FAILURE(scene.Choose(items[1]));
  const std::vector<platform::ui::Point> moving = scene.Menu("paragraph-moving", 2);
  ASSERT_EQ(moving.size(), 2u) << "see paragraph-moving.png";
  const platform::ui::Point from = scene.InText();
  const double dx = 60, dy = 120;
  const platform::Image before = platform::ui::testing::ScreenTopLeft(800, 900);
  ASSERT_NO_FATAL_FAILURE(Drag(from, {from.x + dx, from.y + dy}));
  // The box's text where it was dropped.
  EXPECT_TRUE(ChangesWithin(before, 0, scene.bottom() + 60, 800, 120)) << "the box did not follow the drag";
  SavePng(::testing::TempDir() + "paragraph-moved.png", platform::ui::testing::ScreenTopLeft(800, 900));
  ASSERT_NO_FATAL_FAILURE(scene.DoneAndClose());
  const std::vector<WordBox> was = WordBoxes(scene.sample()), now = WordBoxes(scene.file());
  ASSERT_EQ(Texts(now), Texts(was));
  const double points = 1 / PixelsPerPoint(scene.shown());
  for (std::size_t i = 0; i < was.size(); ++i) {
    EXPECT_NEAR(now[i].x0, was[i].x0 + dx * points, 1) << was[i].text;
    EXPECT_NEAR(now[i].y0, was[i].y0 + dy * points, 1) << was[i].text;
    EXPECT_NEAR(now[i].y1 - now[i].y0, was[i].y1 - was[i].y0, 0.5) << was[i].text;
  }
}

// A right click selects the box with its grabbers; the right side's
// grabber dragged 200 pixels in and Done: the saved text wraps at the new
// width (more lines, none reaching past it), the words as they were.
TEST(ParagraphWindow, TheRightGrabberDraggedInNarrowsTheBoxAndTheTextWrapsInIt) {
  PARAGRAPH_SCENE(scene, "paragraph-narrowed");
  ASSERT_NO_FATAL_FAILURE(scene.Open());
  ASSERT_EQ(scene.RightClick("paragraph-grabbers", 4).size(), 4u) << "see paragraph-grabbers.png";
  // The menu goes with Escape and the box stays selected: a press while
  // the menu is up would only close it, and the drag would move nothing.
  RunProgram({"xdotool", "key", "Escape"});
  ASSERT_TRUE(scene.MenuGone()) << "the menu stayed";
  const platform::Image selected = XServer::Shared().WaitStill();
  const std::optional<platform::ui::Point> grabber = scene.RightGrabber(selected);
  ASSERT_TRUE(grabber) << "no grabbers: see paragraph-grabbers.png";
  const double inward = 200;
  // The text's ink between the new right side and the old, on the box's
  // first lines (above where the menu comes back; the box's blue outline
  // is no ink): there before the drag, gone once the text wrapped anew.
  const int new_right = static_cast<int>(grabber->x - inward);
  const auto ink = [&](const platform::Image& screen) {
    int dark = 0;
    for (int y = scene.top() - 10; y < scene.top() + (scene.bottom() - scene.top()) / 4; ++y)
      for (int x = new_right + 12; x < static_cast<int>(grabber->x) - 12; ++x) {
        const std::uint8_t* p = screen.rgba().data() + 4ull * (static_cast<std::size_t>(y) * screen.width() + x);
        dark += p[0] + p[1] + p[2] < 200;
      }
    return dark;
  };
  ASSERT_GT(ink(selected), 0) << "no text where the box is to narrow: see paragraph-grabbers.png";
  // The text wrapped anew in the narrower box before Done. On a loaded
  // machine a drag may come before the editor takes it (the box stays as
  // it was, still selected): it is dragged again, a bounded number of
  // times; what any drag did is checked in the saved file below.
  bool narrowed = false;
  for (int attempt = 0; attempt < 3 && !narrowed; ++attempt) {
    if (attempt > 0) {
      std::printf("the drag did not narrow the box; again\n");
      XServer::Shared().WaitStill();
    }
    ASSERT_NO_FATAL_FAILURE(Drag(*grabber, {grabber->x - inward, grabber->y}));
    narrowed = XServer::Shared().WaitFor([&] { return ink(platform::ui::testing::ScreenTopLeft(800, 900)) == 0; }, 200);
  }
  ASSERT_TRUE(narrowed) << "the box did not narrow: " << scene.window().Errors();
  XServer::Shared().WaitStill();
  SavePng(::testing::TempDir() + "paragraph-narrowed.png", platform::ui::testing::ScreenTopLeft(800, 900));
  ASSERT_NO_FATAL_FAILURE(scene.DoneAndClose());
  const std::vector<WordBox> was = WordBoxes(scene.sample()), now = WordBoxes(scene.file());
  ASSERT_EQ(Texts(now), Texts(was));
  EXPECT_GT(LineCount(now), LineCount(was) + 1);
  double was_right = 0, now_right = 0;
  for (const WordBox& w : was) was_right = std::max(was_right, w.x1);
  for (const WordBox& w : now) now_right = std::max(now_right, w.x1);
  EXPECT_LT(now_right, was_right - inward / PixelsPerPoint(scene.shown()) + 20);
  EXPECT_NEAR(now.front().x0, was.front().x0, 1);
  EXPECT_NEAR(now.front().y0, was.front().y0, 1);
}

// The no-op edit after a one-unit move: Move, the box dragged by the
// fewest whole pixels that make at least a page point (what the editor
// counts under a point is no move), no text touched, Done. The paragraph
// is written again (the file grew), each word's box where the original's
// was once the move is taken off, within a point, and as large, within
// half a point.
TEST(ParagraphWindow, ANoOpEditAfterAOneUnitMoveKeepsTheWordsWhereAndAsLargeAsTheyWere) {
  PARAGRAPH_SCENE(scene, "paragraph-unit");
  ASSERT_NO_FATAL_FAILURE(scene.Open());
  const std::vector<platform::ui::Point> items = scene.RightClick("paragraph-unit-menu", 4);
  ASSERT_EQ(items.size(), 4u) << "see paragraph-unit-menu.png";
  ASSERT_NO_FATAL_FAILURE(scene.Choose(items[1]));
  ASSERT_EQ(scene.Menu("paragraph-unit-moving", 2).size(), 2u) << "see paragraph-unit-moving.png";
  const double per_point = PixelsPerPoint(scene.shown());
  const double pixels = std::ceil(per_point);
  const double moved = pixels / per_point;
  ASSERT_GE(moved, 1);
  const platform::ui::Point from = scene.InText();
  ASSERT_NO_FATAL_FAILURE(Drag(from, {from.x + pixels, from.y}));
  XServer::Shared().WaitStill();
  ASSERT_NO_FATAL_FAILURE(scene.DoneAndClose());
  const std::string saved = Window::Read(scene.file());
  ASSERT_GT(saved.size(), scene.original().size()) << "a move of " << moved << " pt was taken for none";
  EXPECT_EQ(saved.compare(0, scene.original().size(), scene.original()), 0) << "the original bytes are a prefix";
  const std::vector<WordBox> was = WordBoxes(scene.sample()), now = WordBoxes(scene.file());
  ASSERT_EQ(Texts(now), Texts(was));
  for (std::size_t i = 0; i < was.size(); ++i) {
    EXPECT_NEAR(now[i].x0 - moved, was[i].x0, 1) << was[i].text << " moved " << moved;
    EXPECT_NEAR(now[i].y0, was[i].y0, 1) << was[i].text;
    EXPECT_NEAR(now[i].x1 - now[i].x0, was[i].x1 - was[i].x0, 0.5) << was[i].text;
    EXPECT_NEAR(now[i].y1 - now[i].y0, was[i].y1 - was[i].y0, 0.5) << was[i].text;
  }
}

// A click on the page, as a reader taps to see more of it: both bars go
// and the pages take the window; the next click brings both back.
TEST(DocumentWindow, AClickOnThePageHidesBothBarsAndTheNextShowsThem) {
  SKIP_WITHOUT_X();
  Window w({Sample()});
  ASSERT_TRUE(w.WaitForWindow("^sample.pdf \u2014 Folivo$")) << w.Errors();
  Shown shown;
  ASSERT_TRUE(w.WaitShown([](const Shown& s) { return s.page == 1; }, &shown)) << w.Errors();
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
  // In the page's middle, away from the edges where single pages turn.
  ASSERT_EQ(RunProgram({"xdotool", "mousemove", "--sync", "400", "450", "click", "1"}), 0);
  EXPECT_TRUE(XServer::Shared().WaitFor(bars_gone, 100));
  SavePng(::testing::TempDir() + "bars-hidden.png", platform::ui::testing::ScreenTopLeft(800, 900));
  XServer::Shared().WaitStill();
  ASSERT_EQ(RunProgram({"xdotool", "mousemove", "--sync", "400", "450", "click", "1"}), 0);
  EXPECT_TRUE(XServer::Shared().WaitFor([&] { return bars_like_before(30); }, 100));
  Key("ctrl+w");
  EXPECT_EQ(w.Wait(), 0) << w.Errors();
}

// The lock of a document that refuses printing, tried as a new user
// would: a click on it opens the explanation over the pages, 320 x 76
// points with its arrow pointing down at the lock; a click beside it
// closes it. (Under a server without a compositor GTK paints the popover's
// clear margin black; the box is measured with it.)
// The View mode menu open over the pages: Escape closes it and leaves the
// window open; the next Escape, nothing else being open, closes the window.
TEST(DocumentWindow, EscapeClosesTheViewModeMenuBeforeTheWindow) {
  SKIP_WITHOUT_X();
  Window w({Sample()});
  ASSERT_TRUE(w.WaitForWindow("^sample.pdf \u2014 Folivo$")) << w.Errors();
  Shown shown;
  ASSERT_TRUE(w.WaitShown([](const Shown& s) { return s.page == 1; }, &shown)) << w.Errors();
  const platform::Image before = XServer::Shared().WaitStill();
  const int bar_y = static_cast<int>(shown.area.MaxY()) + 1;
  // The toolbar's first button is View mode; its menu opens over the
  // pages above it.
  const std::vector<int> buttons = InkClusters(before, bar_y + 4, 896, 24);
  ASSERT_GE(buttons.size(), 1u);
  const auto menu_shown = [&] {
    return platform::ui::testing::RegionPsnr(platform::ui::testing::ScreenTopLeft(800, 900), before, 0, bar_y - 200,
                                             400, 200) < 30;
  };
  bool opened = false;
  for (int attempt = 0; attempt < 2 && !opened; ++attempt) {
    ASSERT_EQ(RunProgram({"xdotool", "mousemove", "--sync", std::to_string(buttons.front()), std::to_string(bar_y + 22),
                          "click", "1"}),
              0);
    opened = XServer::Shared().WaitFor(menu_shown, 100);
  }
  ASSERT_TRUE(opened) << "no menu over View mode";
  SavePng(::testing::TempDir() + "view-mode-menu.png", platform::ui::testing::ScreenTopLeft(800, 900));
  Key("Escape");
  EXPECT_TRUE(XServer::Shared().WaitFor([&] { return !menu_shown(); }, 100)) << "the menu stayed";
  EXPECT_TRUE(w.Running()) << "Escape closed the window under the menu";
  Key("Escape");
  EXPECT_TRUE(XServer::Shared().WaitFor([&] { return !w.Running(); }, 600)) << "the window stayed: " << w.Errors();
  EXPECT_EQ(w.Wait(), 0) << w.Errors();
}

TEST(DocumentWindow, TheLockOpensItsExplanationPointingDownAtIt) {
  SKIP_WITHOUT_X();
  const std::string folder = TestFolder("lock");
  const std::string locked = folder + "/noprint.pdf";
  ASSERT_EQ(RunProgram({"qpdf", "--encrypt", "", "owner", "256", "--print=none", "--", Sample(), locked}), 0);
  Window w({locked});
  ASSERT_TRUE(w.WaitForWindow("^noprint.pdf \u2014 Folivo$")) << w.Errors();
  Shown shown;
  ASSERT_TRUE(w.WaitShown([](const Shown& s) { return s.page == 1; }, &shown)) << w.Errors();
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
  Key("ctrl+w");
  EXPECT_EQ(w.Wait(), 0) << w.Errors();
  std::filesystem::remove_all(folder);
}

// With the reading setting "keep the screen on", the session is asked not
// to go idle while a document shows (the idle flag, 8) and let go when the
// window closes; a session manager on the tests' bus notes both.
TEST(DocumentWindow, IdleIsInhibitedWhileADocumentShows) {
  SKIP_WITHOUT_X();
  if (RunProgram({"sh", "-c", "command -v python3 >/dev/null"}) != 0) GTEST_SKIP() << "no python3";
  const std::string folder = TestFolder("idle");
  const std::string record = folder + "/asked.txt";
  const pid_t manager =
      StartProgram({"/usr/bin/python3", folivo::testing::FixturePath("../../tools/folivo-view/recording_session_manager.py"),
                    record},
                   ChangedEnvironment(XServer::Shared().Environment()), folder + "/manager.out", folder + "/manager.err");
  ASSERT_GT(manager, 0);
  const auto stop_manager = [manager] {
    kill(manager, SIGTERM);
    int status = 0;
    waitpid(manager, &status, 0);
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
    Window w({Sample()}, config);
    WaitForFirstPage(w, "^sample.pdf \u2014 Folivo$");
    EXPECT_TRUE(XServer::Shared().WaitFor([&] { return asked("inhibit 8 "); }, 200)) << Window::Read(record) << w.Errors();
    EXPECT_FALSE(asked("uninhibit"));
    Key("Escape");
    EXPECT_EQ(w.Wait(), 0) << w.Errors();
  }
  EXPECT_TRUE(XServer::Shared().WaitFor([&] { return asked("uninhibit"); }, 100)) << Window::Read(record);
  stop_manager();
  std::filesystem::remove_all(folder);
}

// The paragraph editor tried on real files as a new user tries it: E, a
// click on a paragraph, its first word deleted, a word typed at its end
// and made bold, Done, the window closed. The saved copy is then read by
// the peers: qpdf checks it, the original is a byte prefix of it, poppler
// reads the new text and the new bold face, and neither poppler nor mupdf
// draws a pixel differently outside the old and new paragraph boxes.
namespace paragraph_walk {

// A paragraph as `folivo paragraphs` lists it: its page box and text.
struct Listed {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  std::string text;
};

std::vector<Listed> Paragraphs(const std::string& file, int page) {
  std::string out;
  RunProgram({kRenderer, "paragraphs", file, "--page", std::to_string(page)}, &out);
  std::vector<Listed> found;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string layer, index, angle, alignment, count;
    Listed p;
    fields >> layer >> index >> p.x0 >> p.y0 >> p.x1 >> p.y1 >> angle >> alignment >> count;
    if (fields.fail()) continue;
    std::getline(fields, p.text);
    if (!p.text.empty() && p.text[0] == ' ') p.text.erase(0, 1);
    found.push_back(p);
  }
  return found;
}

// The page's crop box and turn, as poppler reads them.
struct Frame {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int rotate = 0;
  double TurnedWidth() const { return rotate % 180 ? y1 - y0 : x1 - x0; }
};

Frame PageFrame(const std::string& file, int page) {
  std::string info;
  const std::string n = std::to_string(page);
  RunProgram({"pdfinfo", "-box", "-f", n, "-l", n, file}, &info);
  Frame f;
  if (const std::size_t at = info.find("CropBox:"); at != std::string::npos)
    std::sscanf(info.c_str() + at, "CropBox: %lf %lf %lf %lf", &f.x0, &f.y0, &f.x1, &f.y1);
  if (const std::size_t at = info.find("rot:"); at != std::string::npos)
    std::sscanf(info.c_str() + at, "rot: %d", &f.rotate);
  f.rotate = ((f.rotate % 360) + 360) % 360;
  return f;
}

// A page point in the turned page (points from its top left, as a
// viewer shows it), and back.
std::pair<double, double> Turned(const Frame& f, double x, double y) {
  switch (f.rotate) {
    case 90: return {y - f.y0, x - f.x0};
    case 180: return {f.x1 - x, y - f.y0};
    case 270: return {f.y1 - y, f.x1 - x};
    default: return {x - f.x0, f.y1 - y};
  }
}
std::pair<double, double> Unturned(const Frame& f, double u, double v) {
  switch (f.rotate) {
    case 90: return {f.x0 + v, f.y0 + u};
    case 180: return {f.x1 - u, f.y0 + v};
    case 270: return {f.x1 - v, f.y1 - u};
    default: return {f.x0 + u, f.y1 - v};
  }
}

// A click where the window shows the page point; below the top bar when
// the point lies under it (the paragraph's next line, as a user clicks).
std::vector<std::string> ClickAt(const Shown& shown, const Frame& f, double x, double y) {
  const auto [u, v] = Turned(f, x, y);
  const double scale = shown.rect.width() / f.TurnedWidth();
  const double sy = std::max(shown.rect.y() + v * scale, shown.area.y() + 8);
  return {"xdotool", "mousemove", std::to_string(std::lround(shown.rect.x() + u * scale)),
          std::to_string(std::lround(sy)), "click", "1"};
}

// A point in the paragraph's first line, near its start as it reads.
std::pair<double, double> InFirstLine(const Frame& f, const Listed& p) {
  const double across = std::min(12.0, (p.x1 - p.x0) / 3), down = std::min(5.0, (p.y1 - p.y0) / 3);
  switch (f.rotate) {
    // Upright in a view turned a quarter: the lines run up the page.
    case 90: return {p.x0 + down, p.y0 + across};
    default: return {p.x0 + across, p.y1 - down};
  }
}

// Pixels of the page on screen (between the bars, a few pixels in from
// its edges and the right edge's scroll indicator) that differ plainly
// from the page's render placed where the window shows it: outlines and
// the like, not antialiasing.
long MarkedPixels(const platform::Image& screen, const Shown& shown, const platform::Image& render) {
  const platform::ui::Rect r = shown.rect.Intersection(shown.area).Inset(3, 3);
  const int x0 = std::max(0, static_cast<int>(std::ceil(r.x()))), y0 = std::max(0, static_cast<int>(std::ceil(r.y())));
  const int x1 = std::min(static_cast<int>(screen.width()) - 16, static_cast<int>(std::floor(r.MaxX()))),
            y1 = std::min(static_cast<int>(screen.height()), static_cast<int>(std::floor(r.MaxY())));
  long marked = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const long rx = std::lround(x - shown.rect.x()), ry = std::lround(y - shown.rect.y());
      if (rx < 0 || ry < 0 || rx >= render.width() || ry >= render.height()) continue;
      const std::uint8_t* p = screen.rgba().data() + 4ull * (static_cast<std::size_t>(y) * screen.width() + x);
      const std::uint8_t* q = render.rgba().data() + 4ull * (static_cast<std::size_t>(ry) * render.width() + rx);
      int most = 0;
      for (int k = 0; k < 3; ++k) most = std::max(most, std::abs(p[k] - q[k]));
      marked += most > 64;
    }
  return marked;
}

std::string PageText(const std::string& file, int page) {
  std::string text;
  const std::string n = std::to_string(page);
  RunProgram({"pdftotext", "-f", n, "-l", n, "-raw", file, "-"}, &text);
  // One space between words, whatever the line breaks.
  std::string flat;
  for (const char c : text) {
    const bool space = std::isspace(static_cast<unsigned char>(c)) != 0;
    if (space && (flat.empty() || flat.back() == ' ')) continue;
    flat += space ? ' ' : c;
  }
  return flat;
}

// The words of a text: runs of letters and digits, lower-cased.
std::multiset<std::string> Words(const std::string& text) {
  std::multiset<std::string> words;
  std::string word;
  for (const char c : text + " ") {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u)) {
      word += static_cast<char>(std::tolower(u));
    } else if (!word.empty()) {
      words.insert(word);
      word.clear();
    }
  }
  return words;
}

// The words of a that b has not (as often).
std::multiset<std::string> Without(const std::multiset<std::string>& a, const std::multiset<std::string>& b) {
  std::multiset<std::string> rest;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::inserter(rest, rest.begin()));
  return rest;
}

std::string Joined(const std::multiset<std::string>& words) {
  std::string text;
  for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
  return text;
}

// The embedded fonts of a page poppler lists, each by its name (a Type 3
// face has none: "[none]") and object number.
std::vector<std::string> EmbeddedFonts(const std::string& file, int page) {
  std::string out;
  const std::string n = std::to_string(page);
  RunProgram({"pdffonts", "-f", n, "-l", n, file}, &out);
  std::vector<std::string> names;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(" yes ") == std::string::npos) continue;
    std::istringstream fields(line.substr(line.find(" yes ")));
    std::string emb, sub, uni, object;
    fields >> emb >> sub >> uni >> object;
    names.push_back(line.substr(0, line.find(' ')) + " " + object);
  }
  return names;
}

// The page drawn by a peer at 72 dpi (a pixel a point).
platform::Image PeerDraws(const std::string& peer, const std::string& file, int page, const std::string& out) {
  const std::string n = std::to_string(page);
  if (peer == "pdftoppm")
    RunProgram({"pdftoppm", "-q", "-r", "72", "-png", "-singlefile", "-f", n, "-l", n, file,
                out.substr(0, out.size() - 4)});
  else
    RunProgram({"mutool", "draw", "-q", "-r", "72", "-o", out, file, n});
  return platform::Image::Read(out);
}

// Where the peer draws the page differently: a mask over its pixels
// outside the boxes (grown by margin points), empty when the pictures do
// not match in size.
std::vector<bool> ChangedOutside(const platform::Image& a, const platform::Image& b, const Frame& f,
                                 const std::vector<Listed>& boxes, double margin) {
  if (a.width() == 0 || a.width() != b.width() || a.height() != b.height()) return {};
  std::vector<bool> changed(static_cast<std::size_t>(a.width()) * a.height());
  for (std::uint32_t y = 0; y < a.height(); ++y)
    for (std::uint32_t x = 0; x < a.width(); ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * a.width() + x;
      if (std::equal(a.rgba().data() + 4 * i, a.rgba().data() + 4 * i + 3, b.rgba().data() + 4 * i)) continue;
      const auto [px, py] = Unturned(f, x + 0.5, y + 0.5);
      const bool inside = std::any_of(boxes.begin(), boxes.end(), [&](const Listed& p) {
        return px >= p.x0 - margin && px <= p.x1 + margin && py >= p.y0 - margin && py <= p.y1 + margin;
      });
      changed[i] = !inside;
    }
  return changed;
}

struct Case {
  std::string name;  // the copy's file name, and its screenshots'
  std::string source;  // under the corpus; empty: the file is written
  int page = 1;
  std::string starts;  // the paragraph's text starts so
  bool editable = true;  // false: the editor offers nothing on the page
  std::string turn;  // qpdf --rotate's angle for a turned copy
};

// One window run on the copy: E, the click, the keys, Done, the close.
// Screenshots go to the test folder under the case's name.
void EditInWindow(const std::string& folder, const Case& c, const Frame& frame, const Listed& target) {
  const WebEngineLeaksAllowed leaks;
  const std::string shots = ::testing::TempDir() + "paragraph-walk-" + c.name;
  Window w({c.name, "--page", std::to_string(c.page)}, "", folder);
  const std::string window = XServer::Shared().WaitForWindow("^" + c.name + " \u2014 Folivo$");
  ASSERT_FALSE(window.empty()) << w.Errors();
  Shown shown;
  ASSERT_TRUE(w.WaitShown([&](const Shown& s) { return s.page == c.page; }, &shown)) << w.Errors();
  const auto screen = [] { return platform::ui::testing::ScreenTopLeft(800, 900); };
  const std::string file = folder + "/" + c.name;
  // A change across the rows (the right edge's fading scroll indicator
  // left out).
  const auto changesIn = [&](const platform::Image& before, int y, int height, int rounds) {
    return XServer::Shared().WaitFor(
        [&] { return platform::ui::testing::RegionPsnr(screen(), before, 0, y, 780, height) < 30; }, rounds);
  };
  // The focus given as a window manager would (a click on the page would
  // hide the bars and move the page).
  RunProgram({"xdotool", "windowfocus", "--sync", window});
  // A paragraph below the window's first screen (the page's top turned to
  // its foot): the page's end shown first, as a reader scrolls to it.
  const auto [x, y] = InFirstLine(frame, target);
  const auto below = [&](const Shown& s) { return std::stol(ClickAt(s, frame, x, y)[3]) > s.area.MaxY() - 8; };
  if (below(shown)) {
    Key("End");
    // Once the scroll has brought the paragraph up: the keys that follow
    // would stop a scroll still under way.
    ASSERT_TRUE(w.WaitShown([&](const Shown& s) { return s.page == c.page && !below(s); }, &shown))
        << c.name << ": the page's end did not show: " << w.Errors();
  }
  const platform::Image reading = screen();
  RunProgram({"xdotool", "mousemove", "790", "450", "type", "e"});
  ASSERT_TRUE(changesIn(reading, 0, 40, 200)) << c.name << ": the editing mode did not start: " << w.Errors();
  // The page as the renderer draws it at the window's dpi.
  const platform::Image render = Render(file, c.page, shown.dpi);
  ASSERT_GT(render.width(), 0u) << c.name;
  // The outlines of the editable paragraphs come over the page, or none;
  // measured where the window last said the page shows.
  long marked = 0;
  const bool outlined = XServer::Shared().WaitFor(
      [&] {
        w.WaitShown([&](const Shown& s) { return s.page == c.page; }, &shown, 1);
        return (marked = MarkedPixels(screen(), shown, render)) > 200;
      },
      c.editable ? 200 : 40);
  const platform::Image editing = screen();
  SavePng(shots + "-outlined.png", editing);
  EXPECT_EQ(outlined, c.editable) << c.name << (c.editable ? ": no paragraph outlined" : ": paragraphs outlined")
                                  << " (" << marked << " pixels marked)";
  const std::vector<std::string> click = ClickAt(shown, frame, x, y);
  // On the paragraph as the window shows it, or a click that misses
  // proves nothing.
  ASSERT_TRUE(shown.area.Contains({std::stod(click[2]), std::stod(click[3])}))
      << c.name << ": the paragraph is not on screen (" << click[2] << "," << click[3] << ")";
  ASSERT_EQ(RunProgram(click), 0);
  const bool opened = changesIn(editing, 860, 40, c.editable ? 200 : 60);
  SavePng(shots + "-clicked.png", screen());
  const std::string where = " (clicked at " + click[2] + "," + click[3] + ")";
  if (!c.editable) {
    EXPECT_FALSE(opened) << c.name << ": an editor opened on a paragraph that does not read upright" << where;
  } else {
    ASSERT_TRUE(opened) << c.name << ": no editor opened over the paragraph" << where << ": " << w.Errors();
    // The toolbar settles once the editor's page has loaded and told its
    // face and size.
    platform::Image bar = screen();
    XServer::Shared().WaitFor(
        [&] {
          const platform::Image now = screen();
          const bool settled = platform::ui::testing::RegionPsnr(now, bar, 0, 856, 800, 44) >= 99;
          bar = now;
          return settled;
        },
        100);
    // A word typed at the end and made bold, then the first word deleted,
    // paced as a person types.
    XServer::Shared().WaitStill();
    RunProgram({"xdotool", "key", "ctrl+End"});
    XServer::Shared().WaitStill();
    RunProgram({"xdotool", "type", "--delay", "40", " newword"});
    XServer::Shared().WaitStill();
    RunProgram({"xdotool", "key", "ctrl+shift+Left"});
    XServer::Shared().WaitStill();
    RunProgram({"xdotool", "key", "ctrl+b"});
    XServer::Shared().WaitStill();
    RunProgram({"xdotool", "key", "ctrl+Home"});
    XServer::Shared().WaitStill();
    RunProgram({"xdotool", "key", "ctrl+shift+Right"});
    XServer::Shared().WaitStill();
    RunProgram({"xdotool", "key", "Delete"});
    XServer::Shared().WaitStill();
    const platform::Image open = screen();
    SavePng(shots + "-typed.png", open);
    // Done; asked again while the editor is still up (a commit under way
    // takes no second one).
    bool done = false;
    for (int attempt = 0; attempt < 3 && !done; ++attempt) {
      RunProgram({"xdotool", "key", "ctrl+Return"});
      done = changesIn(open, 860, 40, 200);
    }
    SavePng(shots + "-done.png", screen());
    ASSERT_TRUE(done) << c.name << ": the editor stayed open: " << w.Errors();
  }
  Key("ctrl+w");
  ASSERT_TRUE(XServer::Shared().WaitFor([&] { return !w.Running(); }, 1000))
      << c.name << ": the window stayed: " << w.Errors();
  EXPECT_EQ(w.Wait(), 0) << c.name << ": " << w.Errors();
}

// What the peers read in the saved copy of an edited paragraph.
void CheckSaved(const std::string& before, const std::string& after, const Case& c, const Frame& frame,
                const Listed& target) {
  const std::string original = Window::Read(before), saved = Window::Read(after);
  ASSERT_GT(saved.size(), original.size()) << c.name << ": nothing was saved";
  EXPECT_EQ(saved.compare(0, original.size(), original), 0) << c.name << ": the original bytes are not a prefix";
  std::string check;
  EXPECT_EQ(RunProgram({"qpdf", "--check", after}, &check), 0) << c.name << ": " << check;
  // The page's words as poppler reads them: the paragraph's first word
  // gone, the new one come, every other word kept.
  const std::string oldText = PageText(before, c.page), newText = PageText(after, c.page);
  const std::multiset<std::string> oldWords = Words(oldText), newWords = Words(newText);
  const std::multiset<std::string> paragraph = Words(target.text);
  ASSERT_FALSE(paragraph.empty()) << c.name;
  // The first word as the paragraph's text has it.
  const std::string first = Joined(Words(target.text.substr(0, target.text.find_first_of(" \\"))));
  EXPECT_EQ(Joined(Without(newWords, oldWords)), "newword") << c.name << ": " << newText;
  EXPECT_EQ(Joined(Without(oldWords, newWords)), first) << c.name << ": " << newText;
  // The new word follows the paragraph's last one: a word of the old text
  // (as poppler reads it, ligatures and all) ending as the paragraph ends.
  const std::size_t at = newText.find(" newword");
  ASSERT_NE(at, std::string::npos) << c.name << ": " << newText;
  const std::size_t start = newText.rfind(' ', at - 1) + 1;
  const std::string last = newText.substr(start, at - start);
  const std::size_t end = target.text.find_last_not_of(' ');
  EXPECT_TRUE(!last.empty() && end != std::string::npos && last.back() == target.text[end] &&
              (" " + oldText + " ").find(" " + last + " ") != std::string::npos)
      << c.name << ": \"" << last << "\" does not end the paragraph: " << newText;
  // A face the original did not embed: named bold, or the print's Type 3
  // outlines, which carry no name.
  const std::vector<std::string> fontsBefore = EmbeddedFonts(before, c.page), fontsAfter = EmbeddedFonts(after, c.page);
  std::string added;
  for (const std::string& name : fontsAfter)
    if (std::find(fontsBefore.begin(), fontsBefore.end(), name) == fontsBefore.end()) added += " " + name;
  EXPECT_TRUE(added.find("Bold") != std::string::npos || added.find("[none]") != std::string::npos)
      << c.name << ": no new face embedded:" << added;
  // The boxes: the old paragraph's and every paragraph the saved page has
  // that the original had not.
  std::vector<Listed> boxes = {target};
  const std::vector<Listed> old = Paragraphs(before, c.page);
  for (const Listed& p : Paragraphs(after, c.page))
    if (std::none_of(old.begin(), old.end(), [&](const Listed& o) { return o.text == p.text; })) boxes.push_back(p);
  EXPECT_GT(boxes.size(), 1u) << c.name << ": the saved page has no new paragraph";
  std::vector<std::vector<bool>> changes;
  std::string counts;
  for (const std::string peer : {"pdftoppm", "mutool"}) {
    const std::string base = ::testing::TempDir() + "paragraph-walk-" + c.name + "-" + peer;
    const platform::Image a = PeerDraws(peer, before, c.page, base + "-before.png"),
                          b = PeerDraws(peer, after, c.page, base + "-after.png");
    changes.push_back(ChangedOutside(a, b, frame, boxes, 2));
    ASSERT_FALSE(changes.back().empty()) << c.name << ": " << peer << " drew the two copies at different sizes";
    counts += " " + peer + " " + std::to_string(std::count(changes.back().begin(), changes.back().end(), true));
  }
  // Where the peers agree a pixel changed outside the boxes.
  long agreed = 0;
  for (std::size_t i = 0; i < changes[0].size() && i < changes[1].size(); ++i) agreed += changes[0][i] && changes[1][i];
  EXPECT_EQ(agreed, 0) << c.name << ": pixels changed outside the boxes:" << counts;
  std::printf("%s: new faces%s; pixels changed outside the boxes:%s\n", c.name.c_str(), added.c_str(),
              counts.c_str());
}

// A page turned a quarter by /Rotate whose two lines are turned to read
// upright on screen.
std::string TurnedUprightPage() {
  return folivo::testing::WritePdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate 90 /Contents 4 0 R "
      "/Resources << /Font << /F1 5 0 R >> >> >>",
      [] {
        const std::string text =
            "BT /F1 16 Tf 20 TL 0 1 -1 0 120 150 Tm (Upright on a turned page, this paragraph) Tj T* "
            "(reads across the screen as its reader holds it) Tj ET";
        return "<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream";
      }(),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
  });
}

}  // namespace paragraph_walk

// Run when FOLIVO_EDIT_WINDOW_TEST is set, with the other editing tests.
TEST(ParagraphWindow, RealFilesEditedInTheWindowAsThePeersReadThem) {
  SKIP_WITHOUT_X();
  if (!std::getenv("FOLIVO_EDIT_WINDOW_TEST"))
    GTEST_SKIP() << "set FOLIVO_EDIT_WINDOW_TEST=1 to edit paragraphs in the window";
  FOLIVO_CORPUS_OR_SKIP(corpus);
  for (const char* program : {"qpdf", "pdftotext", "pdffonts", "pdftoppm", "mutool", "pdfinfo"})
    FOLIVO_PROGRAM_OR_SKIP(program);
  using paragraph_walk::Case;
  const std::string p002 = "pypdf/002-trivial-libre-office-writer/002-trivial-libre-office-writer.pdf";
  const Case cases[] = {
      {"walk-002.pdf", p002, 1, "Lorem ipsum dolor sit amet, consetetur", true, ""},
      // Page 1 is the contents, whose lines are links a click follows.
      {"walk-006.pdf", "pypdf/006-pdflatex-outline/pdflatex-outline.pdf", 2, "Hello, here is", true, ""},
      {"walk-011.pdf", "pypdf/011-google-doc-document/google-doc-document.pdf", 1, "Beautiful is better", true, ""},
      {"walk-022.pdf", "pypdf/022-pdfkit/pdfkit.pdf", 1, "Header", true, ""},
      {"walk-arial-cid.pdf", "pdfjs/test/pdfs/arial_unicode_en_cidfont.pdf", 1, "This is an Arial", true, ""},
      {"walk-issue13447.pdf", "pdfjs/test/pdfs/issue13447.pdf", 1, "Lorem ipsum dolor sit amet, consectetur", true, ""},
      {"walk-issue2948.pdf", "pdfjs/test/pdfs/issue2948.pdf", 1, "This page is made", true, ""},
      // Its paragraph's last line is full: the typed word wraps at the
      // page's right edge instead of running off it.
      {"walk-issue1002.pdf", "pdfjs/test/pdfs/issue1002.pdf", 1, "The natural", true, ""},
      // Turned a quarter, a half and three quarters, the page's lines no
      // longer read upright: nothing to edit.
      {"walk-002-90.pdf", p002, 1, "Lorem ipsum", false, "90"},
      {"walk-002-180.pdf", p002, 1, "Lorem ipsum", false, "180"},
      {"walk-002-270.pdf", p002, 1, "Lorem ipsum", false, "270"},
      // Turned a quarter with its text turned back: upright, editable.
      {"walk-turned-upright.pdf", "", 1, "Upright on a turned page", true, ""},
  };
  const std::string folder = TestFolder("paragraph-walk");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = folder + "/original-" + c.name, after = folder + "/" + c.name;
    if (c.source.empty()) {
      std::ofstream(before, std::ios::binary) << paragraph_walk::TurnedUprightPage();
    } else if (!std::filesystem::exists(corpus / c.source)) {
      ADD_FAILURE() << c.source << " is not in the corpus";
      continue;
    } else if (c.turn.empty()) {
      std::ofstream(before, std::ios::binary) << Window::Read((corpus / c.source).string());
    } else {
      ASSERT_EQ(RunProgram({"qpdf", "--rotate=" + c.turn, (corpus / c.source).string(), before}), 0);
    }
    // Written, not copied: the corpus's files are read-only, and so would
    // be a copy's.
    std::ofstream(after, std::ios::binary) << Window::Read(before);
    // The paragraph, from the upright original when the copy is turned.
    const std::string listedIn = c.turn.empty() ? before : (corpus / c.source).string();
    const std::vector<paragraph_walk::Listed> listed = paragraph_walk::Paragraphs(listedIn, c.page);
    const auto target = std::find_if(listed.begin(), listed.end(),
                                     [&](const paragraph_walk::Listed& p) { return p.text.rfind(c.starts, 0) == 0; });
    ASSERT_NE(target, listed.end()) << c.name << ": no paragraph starts \"" << c.starts << "\"";
    if (!c.editable) {
      EXPECT_TRUE(paragraph_walk::Paragraphs(before, c.page).empty()) << c.name << ": the engine offers paragraphs";
    }
    const paragraph_walk::Frame frame = paragraph_walk::PageFrame(before, c.page);
    paragraph_walk::EditInWindow(folder, c, frame, *target);
    if (!c.editable) {
      EXPECT_EQ(Window::Read(after), Window::Read(before)) << c.name << ": the file changed";
    } else {
      paragraph_walk::CheckSaved(before, after, c, frame, *target);
    }
  }
}

}  // namespace
}  // namespace folivo::view

#undef SKIP_WITHOUT_X
