// The document window's walks' own steps (the one-document window,
// `folivo-view --document FILE`, under the tests' X server): the window
// started on a copy of a file with its report lines on, the page it last
// reported shown (Window::WaitShown), keys and clicks on the page, the
// page on screen against `folivo render` at the dpi the window reports,
// and the skip where there is no X server. The walks of each of the
// document screen's parts use it: document_window_test.cpp (the reader),
// document_find_window_test.cpp, document_comments_window_test.cpp,
// document_organise_window_test.cpp, document_forms_window_test.cpp,
// document_reading_mode_window_test.cpp and
// document_paragraph_window_test.cpp. The steps every window walk shares
// are in window_walk.h.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/image/image.h"
#include "platform/image/image_encoders.h"
#include "platform/ui/geometry.h"
#include "platform/ui/ui_test_support.h"
#include "platform/ui-gtk/testing/x_server.h"
#include "tests/support/testing.h"
#include "tools/folivo-view/window_walk.h"

namespace folivo::view::document_walk {

using platform::ui::testing::ChangedEnvironment;
using platform::ui::testing::RunProgram;
using platform::ui::testing::StartProgram;
using platform::ui::testing::XServer;

// The window and the command line that draws what it should show.
inline const std::string kViewer = FOLIVO_VIEW_EXECUTABLE;

inline const std::string kRenderer = FOLIVO_EXECUTABLE;

// A folder of this program's own in the temporary folder, made empty.
inline std::string TestFolder(const std::string& name) {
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
inline std::string Sample() {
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

// The last "shown page" report of a window's output (the one-document
// window's or the app's, both print it with FOLIVO_VIEW_REPORTS); none
// before the first.
inline std::optional<Shown> LastShown(const std::string& output) {
  const std::size_t at = output.rfind("shown page ");
  if (at == std::string::npos) return std::nullopt;
  Shown s;
  double w = 0, h = 0, rx = 0, ry = 0, ax = 0, ay = 0, aw = 0, ah = 0;
  if (std::sscanf(output.c_str() + at,
                  "shown page %d zoom %lf dpi %lf offset %lf %lf rect %lf %lf %lf %lf area %lf %lf %lf %lf", &s.page,
                  &s.zoom, &s.dpi, &s.x, &s.y, &rx, &ry, &w, &h, &ax, &ay, &aw, &ah) != 13)
    return std::nullopt;
  s.rect = platform::ui::Rect(rx, ry, w, h);
  s.area = platform::ui::Rect(ax, ay, aw, ah);
  return s;
}

// In a window's arguments: no --page, the file's stored page shows.
inline constexpr char kStoredPage[] = "(stored page)";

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
          const std::optional<Shown> s = LastShown(Read(out_));
          if (!s) return false;
          *shown = *s;
          return wanted(*s);
        },
        rounds);
  }
  bool WaitForWindow(const std::string& title) { return !XServer::Shared().WaitForWindow(title).empty(); }
  // Whether the window reports a toast of that text as it shows (polled):
  // the toast itself may be gone before a look at the screen.
  bool WaitForToast(const std::string& text, int rounds = 300) {
    return XServer::Shared().WaitFor([&] { return Output().find("toast " + text + "\n") != std::string::npos; },
                                     rounds);
  }
  static std::string Read(const std::string& path) { return folivo::testing::ReadIfPresent(path); }

 private:
  static inline int count_ = 0;
  pid_t pid_ = 0;
  bool exited_ = false;
  std::string out_, config_;
};

// Whether the tests' X server runs; its environment is then this process's.
inline bool ScreenAvailable() {
  if (!XServer::Shared().running()) return false;
  XServer::Shared().Export();
  return true;
}

// The walk skips, saying why, without an X server.
#define FOLIVO_SKIP_WITHOUT_X() \
  if (!ScreenAvailable()) GTEST_SKIP() << "no X server (Xvfb, xdotool and import needed)"

// The key (xdotool's name), the pointer over the page so that the window
// has the keys.
inline void Key(const std::string& key) { ASSERT_EQ(RunProgram({"xdotool", "mousemove", "300", "300", "key", key}), 0); }

// The image as a PNG file at path (a screen kept for a person to look at).
inline void SavePng(const std::string& path, const platform::Image& image) {
  const auto png = platform::EncodePng(image.width(), image.height(), platform::PixelLayout::kRgba,
                                       image.rgba().data());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
}

// `folivo render` of the page at dpi; empty when it fails.
inline platform::Image Render(const std::string& file, int page, double dpi, const std::string& password = "") {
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
inline double PageAreaPsnr(const Shown& shown, const platform::Image& render, bool night, const std::string& name) {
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
inline double SettledPageAreaPsnr(const Shown& shown, const platform::Image& render, const std::string& name) {
  double psnr = 0;
  XServer::Shared().WaitFor(
      [&] {
        psnr = PageAreaPsnr(shown, render, false, name);
        return psnr >= 40;
      },
      60);
  return psnr;
}

// A click at x, y of the screen, where the page or a control is drawn.
inline void ClickAt(double x, double y) {
  ASSERT_EQ(RunProgram({"xdotool", "mousemove", "--sync", std::to_string(static_cast<int>(x)),
                        std::to_string(static_cast<int>(y)), "click", "1"}),
            0);
}

// Where a point of a page (PDF units, origin at the bottom left) of a
// 612 x 792 page lies on screen as the window reported the page.
inline std::vector<std::string> ClickOnPage(const Shown& shown, double x, double y) {
  const double sx = shown.rect.x() + x / 612 * shown.rect.width();
  const double sy = shown.rect.y() + (792 - y) / 792 * shown.rect.height();
  return {"xdotool", "mousemove", std::to_string(std::lround(sx)), std::to_string(std::lround(sy)), "click", "1"};
}

// Whether a window of that title (a pattern) shows, polled.
inline bool DialogShown(const std::string& name) { return !XServer::Shared().WaitForWindow(name).empty(); }

// The window of that title (a pattern: walk::TitleOf) once it shows its
// first page; what it reported then into shown, when given.
inline void WaitForFirstPage(Window& w, const std::string& title, Shown* shown = nullptr) {
  ASSERT_TRUE(w.WaitForWindow(title)) << w.Errors();
  Shown first;
  ASSERT_TRUE(w.WaitShown([](const Shown& s) { return s.page == 1; }, shown ? shown : &first)) << w.Errors();
}

// Ctrl+W, as a user closes the window: it ends, with 0.
inline void ExpectClosedByCtrlW(Window& w) {
  Key("ctrl+w");
  EXPECT_EQ(w.Wait(), 0) << w.Errors();
}
// Whether the window's last report has its bars hidden (the pages' area
// the whole window) or, with hidden false, shown (the area between them).
inline bool BarsHidden(const Shown& s, bool hidden = true) {
  return (s.area.y() < 0.5 && s.area.height() >= 899.5) == hidden;
}

// The same, the window having said nothing on its standard error.
// Whether the find field across the window's top has the keyboard's
// focus: its blue ring drawn along it (Ctrl+F's typing goes there then).
inline bool FindFieldFocused() {
  const platform::Image screen = platform::ui::testing::ScreenTopLeft(800, 900);
  int ring = 0;
  for (int y = 4; y < 14; ++y)
    for (int x = 40; x < 680; ++x) {
      const platform::ui::testing::Rgb c = platform::ui::testing::PixelAt(screen, x, y);
      ring += c.b > 180 && c.b - c.r > 60;
    }
  return ring >= 640;
}
inline void ExpectClosedQuietlyByCtrlW(Window& w) {
  ExpectClosedByCtrlW(w);
  EXPECT_EQ(w.Errors(), "");
}

// qpdf --check passes the file the window saved.
inline void ExpectQpdfChecks(const std::string& file) {
  std::string report;
  EXPECT_TRUE(walk::QpdfChecks(file, &report)) << report;
}

// The middles of the clusters of ink along a row band of the screen (a
// bar's buttons: images or words), clusters less than gap apart merged.
inline std::vector<int> InkClusters(const platform::Image& screen, int y0, int y1, int gap) {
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

}  // namespace folivo::view::document_walk
