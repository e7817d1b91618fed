// folivo-view as a new user meets the file browser, end to end: the app
// under the tests' X server in a session of its own (its accessibility bus
// on, so the rows are found as a screen reader finds them), a fresh home
// whose user-dirs.dirs names the documents folder "Dokumente" and holds
// corpus files. The browser lists what `ls` lists; a click opens a file,
// whose page shows as `folivo render` draws it at the window's dpi (and
// near pdftoppm's); a wheel notch turns a page, End goes to the last, then
// the window closed: the next start reopens it on its last page, a file
// from elsewhere handed over by a second folivo-view opens, and Recent
// lists both, newest first (a start on a file lists that one too); the source switcher offers Recent, Documents and other
// locations; a rename through the row's menu
// renames the file on disk; the Menu key shows the selected row's actions,
// and Delete on it, confirmed, moves it to the desktop trash (trash-list and
// gio name it with its path); in selection mode a right click on another
// row selects it alone, and its Delete trashes that row's file; a
// sub-folder left by its back link after the window narrowed leaves the
// documents' bar alive at the narrow width and at a wider one. Every
// control read is named.
// FOLIVO_GTK_SHOTS keeps the screens taken in the test's temporary folder.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/image/image.h"
#include "platform/image/image_encoders.h"
#include "platform/ui-gtk/testing/private_bus.h"
#include "platform/ui-gtk/testing/x_server.h"
#include "platform/ui/ui_test_support.h"
#include "tests/support/testing.h"
#include "tools/folivo-view/window_test_session.h"
#include "tools/folivo-view/window_title.h"
#include "tools/folivo-view/window_walk.h"

namespace folivo::view::browser_window_test {
namespace {

using folivo::testing::ReadIfPresent;

namespace fs = std::filesystem;
using platform::ui::testing::ChangedEnvironment;
using platform::ui::testing::FindProgram;
using platform::ui::testing::RunProgram;
using platform::ui::testing::StartProgram;
using platform::ui::testing::XServer;

const std::string kViewer = FOLIVO_VIEW_EXECUTABLE;
const std::string kRenderer = FOLIVO_EXECUTABLE;
constexpr char kOnABus[] = "FOLIVO_TEST_BROWSER_ON_A_BUS";
// The app's window, as it opens on a screen of 1280 x 1024.
constexpr int kWidth = 1100, kHeight = 800;

struct Node {
  int depth = 0;
  std::string role, name, states;
  double x = 0, y = 0, width = 0, height = 0;
  std::string list;  // the list it lies in (rows)
};

// Every window's nodes where they stand on screen: the app centres its
// sheets and dialogs on its window (a popover's stay in its own surface's
// coordinates, under its window's).
std::vector<Node> ReadTree(pid_t pid) {
  std::string out, err;
  const fs::path script = folivo::testing::SourceDir() / "platform/ui-gtk/testing/accessible_tree.py";
  if (RunProgram({"/usr/bin/python3", script.string(), std::to_string(pid), "*", "--screen"}, &out, {}, &err) != 0)
    return {};
  std::vector<Node> nodes;
  std::vector<std::pair<int, std::string>> lists;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> f;
    std::istringstream parts(line);
    for (std::string field; std::getline(parts, field, '\t');) f.push_back(field);
    f.resize(6);
    Node n;
    n.depth = std::atoi(f[0].c_str());
    n.role = f[1];
    n.name = f[2];
    n.states = f[4];
    std::sscanf(f[5].c_str(), "%lf,%lf,%lf,%lf", &n.x, &n.y, &n.width, &n.height);
    while (!lists.empty() && lists.back().first >= n.depth) lists.pop_back();
    if (!lists.empty()) n.list = lists.back().second;
    if (n.role == "list") lists.emplace_back(n.depth, n.name);
    nodes.push_back(n);
  }
  return nodes;
}

std::string Listing(const std::vector<Node>& tree) {
  std::string text;
  for (const Node& n : tree)
    text += std::string(2 * n.depth, ' ') + n.role + " \"" + n.name + "\" " + n.states + " " +
            std::to_string(static_cast<int>(n.x)) + "," + std::to_string(static_cast<int>(n.y)) + "\n";
  return text;
}

const Node* Find(const std::vector<Node>& tree, const std::string& role, const std::string& name) {
  for (const Node& n : tree)
    if (n.role == role && n.name == name && n.width > 0) return &n;
  return nullptr;
}

// A dialog's button, by its label (walk::NamedAs).
const Node* FindButton(const std::vector<Node>& tree, const std::string& title) {
  for (const Node& n : tree)
    if (n.role == "push button" && walk::NamedAs(n.name, title) && n.width > 0) return &n;
  return nullptr;
}

// A row's file name: its label reads "NAME, DATE, SIZE" or "Folder NAME".
std::string RowName(const Node& row) {
  if (row.name.rfind("Folder ", 0) == 0) return row.name.substr(7);
  return row.name.substr(0, row.name.find(", "));
}

// The rows on screen of the list of that name (or, with other, of any
// list but that one), top to bottom.
std::vector<Node> Rows(const std::vector<Node>& tree, const std::string& list, bool other = false) {
  std::vector<Node> rows;
  for (const Node& n : tree)
    if (n.role == "list item" && (n.list == list) != other && !n.list.empty() && n.width > 0 && n.y >= 0 &&
        n.y < kHeight)
      rows.push_back(n);
  std::sort(rows.begin(), rows.end(), [](const Node& a, const Node& b) { return a.y < b.y; });
  return rows;
}

std::vector<std::string> Names(const std::vector<Node>& rows) {
  std::vector<std::string> names;
  for (const Node& row : rows) names.push_back(RowName(row));
  return names;
}

std::string Centre(double origin, double size) { return std::to_string(static_cast<int>(origin + size / 2)); }

void Click(const Node& n, const std::string& button = "1") {
  RunProgram({"xdotool", "mousemove", "--sync", Centre(n.x, n.width), Centre(n.y, n.height), "click", button});
}

// A row of the source switcher, whose popover GTK reports in coordinates
// of its own: it opens under the button that shows it, its rows across
// its width (from the window's left edge up to 380 points). Clicked once
// the screen there has changed from before (the tree tells of a popover
// before its surface shows: a click then reaches the window behind, which
// closes it).
void ClickInPopover(const std::vector<Node>& tree, const Node& row, const Node& button, const platform::Image& before) {
  const auto popover = std::find_if(tree.begin(), tree.end(), [](const Node& n) { return n.name == "GtkPopover"; });
  const double top = popover == tree.end() ? row.y : row.y - popover->y;
  const int y = static_cast<int>(button.y + button.height + top + row.height / 2);
  XServer::Shared().WaitFor(
      [&] {
        const platform::Image now = platform::ui::testing::ScreenTopLeft(kWidth, kHeight);
        if (now.width() != before.width() || now.height() != before.height()) return false;
        int changed = 0;
        for (int py = std::max(0, y - 10); py < std::min(static_cast<int>(now.height()), y + 10); ++py)
          for (int px = 10; px < std::min(370, static_cast<int>(now.width())); ++px) {
            const auto a = platform::ui::testing::PixelAt(now, px, py), b = platform::ui::testing::PixelAt(before, px, py);
            changed += a.r != b.r || a.g != b.g || a.b != b.b;
          }
        return changed > 50;
      },
      40);
  RunProgram({"xdotool", "mousemove", "--sync", "100", std::to_string(y), "click", "1"});
}

void Key(const std::string& key) { RunProgram({"xdotool", "key", key}); }

void SavePng(const std::string& path, const platform::Image& image) {
  const auto png = platform::EncodePng(image.width(), image.height(), platform::PixelLayout::kRgba,
                                       image.rgba().data());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
}

struct Shown {
  int page = 0;
  double dpi = 0, x = 0, y = 0, width = 0, height = 0, ax = 0, ay = 0, aw = 0, ah = 0;
};

// The page area on screen against a render placed where the window shows
// the page, a pixel in from the page's edges and within the pages' area.
double PageAreaPsnr(const Shown& shown, const platform::Image& render, const std::string& name) {
  const platform::Image screen = platform::ui::testing::ScreenTopLeft(kWidth, kHeight);
  if (screen.width() == 0 || render.width() == 0) return 0;
  std::vector<std::uint8_t> placed(screen.rgba());
  const int ox = static_cast<int>(std::lround(shown.x)), oy = static_cast<int>(std::lround(shown.y));
  const int ax0 = static_cast<int>(std::ceil(shown.ax)), ay0 = static_cast<int>(std::ceil(shown.ay));
  const int ax1 = std::min(kWidth, static_cast<int>(std::floor(shown.ax + shown.aw)));
  const int ay1 = std::min(kHeight, static_cast<int>(std::floor(shown.ay + shown.ah)));
  int x0 = kWidth, y0 = kHeight, x1 = 0, y1 = 0;
  for (std::uint32_t y = 0; y < render.height(); ++y)
    for (std::uint32_t x = 0; x < render.width(); ++x) {
      const int sx = ox + static_cast<int>(x), sy = oy + static_cast<int>(y);
      if (sx < ax0 || sy < ay0 || sx >= ax1 || sy >= ay1) continue;
      std::copy_n(render.rgba().data() + 4ull * (y * render.width() + x), 4,
                  placed.data() + 4ull * (static_cast<std::size_t>(sy) * kWidth + sx));
      x0 = std::min(x0, sx), y0 = std::min(y0, sy), x1 = std::max(x1, sx + 1), y1 = std::max(y1, sy + 1);
    }
  const platform::Image expected(screen.width(), screen.height(), std::move(placed));
  const double psnr = platform::ui::testing::RegionPsnr(screen, expected, x0 + 1, y0 + 1, x1 - x0 - 2, y1 - y0 - 2);
  if (psnr < 40 || std::getenv("FOLIVO_GTK_SHOTS")) {
    SavePng(::testing::TempDir() + name + "-screen.png", screen);
    SavePng(::testing::TempDir() + name + "-expected.png", expected);
  }
  return psnr;
}

class BrowserSession {
 public:
  BrowserSession() {
    home_ = dir_.path() / "home";
    documents_ = home_ / "Dokumente";
    fs::create_directories(documents_ / "Berichte");
    window_test_session::MakeHome(home_, {".config"}, dir_.path() / "run");
    // The desktop's own record of the user's folders, as xdg-user-dirs
    // writes it in a German session.
    std::ofstream(home_ / ".config/user-dirs.dirs") << "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                                                       "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";
  }
  ~BrowserSession() { Stop(); }
  const fs::path& documents() const { return documents_; }
  const fs::path& home() const { return home_; }
  pid_t pid() const { return pid_; }
  const std::string& window() const { return window_; }

  // The session's; its bus the one dbus-run-session runs the test on.
  std::vector<std::string> Environment() const {
    std::vector<std::string> changes =
        window_test_session::AppEnvironment(home_, dir_.path() / "run", "", {.reports = true});
    // A UTF-8 locale every Debian machine has: in a locale the C library
    // lacks, X keeps the old ASCII name of a window whose title is not.
    changes.push_back("LANG=C.UTF-8");
    return changes;
  }

  // The app (on the file, when given), its window at the screen's origin.
  void Start(const std::string& file = "") {
    ++runs_;
    out_ = dir_.path() / ("out-" + std::to_string(runs_));
    err_ = dir_.path() / ("err-" + std::to_string(runs_));
    std::vector<std::string> argv = {kViewer};
    if (!file.empty()) argv.push_back(file);
    pid_ = StartProgram(argv, ChangedEnvironment(Environment()), out_.string(), err_.string());
    ASSERT_GT(pid_, 0);
    const std::string window = XServer::Shared().WaitForWindow(walk::AnyAppTitle(), 1200);
    ASSERT_FALSE(window.empty()) << Errors();
    RunProgram({"xdotool", "windowmove", "--sync", window, "0", "0"});
    window_ = window;
  }
  // Ctrl+W as the user types it (again while the window still shows: a key
  // sent before the window had the focus is lost); the exit code.
  int Close() {
    int status = 0;
    bool ended = false, shown = false;
    for (int attempt = 0; attempt < 4 && !ended; ++attempt) {
      shown = XServer::Shared().WaitForWindow(walk::AnyAppTitle(), 1) == window_;
      if (shown) {
        RunProgram({"xdotool", "windowfocus", "--sync", window_});
        Key("ctrl+w");
      }
      ended = XServer::Shared().WaitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, 200);
    }
    // Its window gone, the app may still be ending: the sanitizer build's
    // leak check at exit takes a second or two (under 2 s at every close
    // timed on a loaded machine), so this wait is ample; what outlasts it
    // is a hang, whose stacks are printed below.
    if (!ended && XServer::Shared().WaitForWindow(walk::AnyAppTitle(), 1) != window_)
      ended = XServer::Shared().WaitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, 400);
    if (!ended) {
      // Ended here, so that the next start is a program of its own (not a
      // hand-over to this one).
      std::printf("the app did not end after Ctrl+W; its window %s\n", shown ? "stayed" : "had gone");
      // Where it stood: every thread's stack, when gdb can tell.
      if (!FindProgram("gdb").empty()) {
        std::string stacks;
        // Its warnings in the same stream (a full pipe unread would stall it).
        RunProgram({"/bin/sh", "-c", "exec gdb -p " + std::to_string(pid_) + " -batch -nx -ex 'thread apply all bt 40' 2>&1"},
                   &stacks);
        std::printf("%s\n", stacks.c_str());
      }
      Stop();
      return -1;
    }
    pid_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // The keys go to the window (no window manager gives it the focus).
  void Keys(const std::vector<std::string>& keys) {
    RunProgram({"xdotool", "windowfocus", "--sync", window_});
    for (const std::string& key : keys) Key(key);
  }
  void Stop() { window_test_session::EndProcess(pid_); }
  std::string Errors() const { return ReadIfPresent(err_); }
  std::string Output() const { return ReadIfPresent(out_); }

  // The tree once it holds what wanted asks for (polled a bounded number
  // of times); reached_ says whether it did.
  std::vector<Node> TreeWhen(const std::function<bool(const std::vector<Node>&)>& wanted, int rounds = 40) {
    reached_ = XServer::Shared().WaitFor(
        [&] {
          tree_ = ReadTree(pid_);
          return wanted(tree_);
        },
        rounds);
    return tree_;
  }
  bool Until(const std::function<bool(const std::vector<Node>&)>& wanted, int rounds = 40) {
    TreeWhen(wanted, rounds);
    return reached_;
  }
  const std::vector<Node>& tree() const { return tree_; }

  // The node what finds, once two reads running find it in the same place
  // (a screen sliding in or a popover placing itself moves it between
  // them); none when it does not settle within the rounds.
  std::optional<Node> Settled(const std::function<const Node*(const std::vector<Node>&)>& what, int rounds = 100) {
    std::optional<Node> last, found;
    Until(
        [&](const std::vector<Node>& t) {
          const Node* n = what(t);
          const bool same = n && last && n->x == last->x && n->y == last->y && n->width == last->width &&
                            n->height == last->height;
          last = n ? std::optional<Node>(*n) : std::nullopt;
          if (same) found = last;
          return same;
        },
        rounds);
    return found;
  }

  // Acts (a click, keys) until the tree shows what it causes: again when it
  // did not within the rounds (an event the window lost), at most attempts
  // times. act says false when what it acts on is not there.
  bool ActUntil(const std::function<bool()>& act, const std::function<bool(const std::vector<Node>&)>& done,
                int attempts = 3, int rounds = 40) {
    for (int i = 0; i < attempts; ++i) {
      if (i > 0 && done(ReadTree(pid_))) return true;
      if (i > 0) std::printf("acted again (attempt %d)\n", i + 1);
      if (!act()) continue;
      if (Until(done, rounds)) return true;
    }
    return false;
  }

  // The window's last "shown page" line, once one passes wanted.
  bool WaitShown(const std::function<bool(const Shown&)>& wanted, Shown* shown, int rounds = 400) {
    return XServer::Shared().WaitFor(
        [&] {
          const std::string text = Output();
          const std::size_t at = text.rfind("shown page ");
          if (at == std::string::npos) return false;
          Shown s;
          double zoom = 0, offset_x = 0, offset_y = 0;
          if (std::sscanf(text.c_str() + at,
                          "shown page %d zoom %lf dpi %lf offset %lf %lf rect %lf %lf %lf %lf area %lf %lf %lf %lf",
                          &s.page, &zoom, &s.dpi, &offset_x, &offset_y, &s.x, &s.y, &s.width, &s.height, &s.ax,
                          &s.ay, &s.aw, &s.ah) != 13)
            return false;
          *shown = s;
          return wanted(s);
        },
        rounds);
  }

  // The screen and the tree read last, kept when FOLIVO_GTK_SHOTS asks.
  void Shot(const std::string& name) {
    if (!std::getenv("FOLIVO_GTK_SHOTS")) return;
    SavePng(::testing::TempDir() + "browser-" + name + ".png", platform::ui::testing::ScreenTopLeft(kWidth, kHeight));
    std::ofstream(::testing::TempDir() + "browser-" + name + ".txt") << Listing(tree_);
  }

 private:
  folivo::testing::TemporaryDirectory dir_;
  fs::path home_, documents_, out_, err_;
  pid_t pid_ = 0;
  int runs_ = 0;
  std::string window_;
  std::vector<Node> tree_;
  bool reached_ = false;
};

std::set<std::string> Ls(const fs::path& folder) {
  std::string out;
  RunProgram({"ls", "-A", folder.string()}, &out);
  std::set<std::string> names;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) names.insert(line);
  return names;
}

platform::Image RenderPage(const fs::path& file, int page, double dpi) {
  const std::string out = ::testing::TempDir() + "browser-render-" + std::to_string(::getpid()) + ".png";
  char d[64];
  std::snprintf(d, sizeof d, "%.17g", dpi);
  if (RunProgram({kRenderer, "render", file.string(), "--page", std::to_string(page), "--dpi", d, "-o", out}) != 0)
    return {};
  return platform::Image::Read(out);
}

platform::Image PdftoppmPage(const fs::path& file, int page, double dpi) {
  const std::string out = ::testing::TempDir() + "browser-peer-" + std::to_string(::getpid());
  char d[64];
  std::snprintf(d, sizeof d, "%.17g", dpi);
  if (RunProgram({"pdftoppm", "-r", d, "-f", std::to_string(page), "-l", std::to_string(page), "-cropbox",
                  "-singlefile", "-png", file.string(), out}) != 0)
    return {};
  return platform::Image::Read(out + ".png");
}

// The outer test runs the inner one in a session of its own (dbus-run-
// session), whose accessibility bus at-spi2-core's launcher starts.
TEST(BrowserWindow, ANewUserListsOpensRenamesAndTrashesTheirDocuments) {
  XServer& x = XServer::Shared();
  if (!x.running()) GTEST_SKIP() << "no X server (Xvfb, xdotool and import needed)";
  if (FindProgram("dbus-run-session").empty()) GTEST_SKIP() << "no dbus-run-session";
  if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "no python3 to read the accessible tree";
  x.Export();
  std::string out, err;
  const int status =
      platform::ui::gtk::testing::RunOnABusOfItsOwn("BrowserWindowOnABus.*", kOnABus, &out, &err);
  if (out.find("[  SKIPPED ] 1 test") != std::string::npos) GTEST_SKIP() << out;
  // The walk's own lines: the figure against pdftoppm, steps taken again.
  std::istringstream said(out);
  for (std::string line; std::getline(said, line);)
    if (line.find("again") != std::string::npos || line.find("pdftoppm") != std::string::npos)
      std::printf("%s\n", line.c_str());
  EXPECT_EQ(status, 0) << out << err;
  EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out << err;
}

TEST(BrowserWindowOnABus, ListOpenRecentRenameAndTrash) {
  if (!std::getenv(kOnABus)) GTEST_SKIP() << "run by BrowserWindow.ANewUser...";
  if (RunProgram({"gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path", "/org/a11y/bus",
                  "--method", "org.a11y.Bus.GetAddress"}) != 0)
    GTEST_SKIP() << "no accessibility bus (at-spi2-core)";
  FOLIVO_CORPUS_OR_SKIP(corpus);
  ASSERT_EQ(RunProgram({"gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path",
                        "/org/a11y/bus", "--method", "org.freedesktop.DBus.Properties.Set", "org.a11y.Status",
                        "ScreenReaderEnabled", "<true>"}),
            0);
  XServer& x = XServer::Shared();
  ASSERT_TRUE(x.running());
  x.Export();
  BrowserSession s;
  const fs::path outline = s.documents() / "Gliederung.pdf";
  for (const auto& [from, to] : std::vector<std::pair<std::string, fs::path>>{
           {"pypdf/006-pdflatex-outline/pdflatex-outline.pdf", outline},
           {"pypdf/001-trivial/minimal-document.pdf", s.documents() / "Entwurf.pdf"},
           {"pdfjs/test/pdfs/issue3214.pdf", s.documents() / "Über Räume.pdf"}}) {
    fs::copy_file(corpus / from, to);
    fs::permissions(to, fs::perms::owner_write, fs::perm_options::add);
  }
  std::ofstream(s.documents() / "notizen.txt") << "notes\n";
  // Services the bus starts for the app (GIO's trash among them) live in
  // the same fresh home.
  if (!FindProgram("dbus-update-activation-environment").empty()) {
    std::vector<std::string> argv = {"dbus-update-activation-environment"};
    for (const std::string& e : s.Environment())
      if ((e.rfind("HOME=", 0) == 0 || e.rfind("XDG_", 0) == 0) && e.find('=') != std::string::npos) argv.push_back(e);
    RunProgram(argv);
  }

  // The first start: the browser on the user's documents, the switcher
  // open by itself once; a click beside it closes it.
  ASSERT_NO_FATAL_FAILURE(s.Start());
  const std::string documents_list = "On This Computer";
  ASSERT_TRUE(s.Until([&](const auto& t) { return Find(t, "push button", "Tools") != nullptr; }, 100))
      << Listing(s.tree()) << s.Errors();
  const auto switcher_shown = [](const std::vector<Node>& t) { return Find(t, "list item", "Recent") != nullptr; };
  s.Until(switcher_shown, 40);
  EXPECT_TRUE(s.ActUntil(
      [] { return RunProgram({"xdotool", "mousemove", "--sync", "900", "700", "click", "1"}) == 0; },
      [&](const auto& t) { return !switcher_shown(t); }))
      << Listing(s.tree());
  ASSERT_TRUE(s.Until([&](const auto& t) { return Rows(t, documents_list).size() == Ls(s.documents()).size(); }))
      << Listing(s.tree());
  std::vector<Node> tree = s.tree();
  s.Shot("first");
  std::vector<std::string> names = Names(Rows(tree, documents_list));
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), Ls(s.documents())) << Listing(tree);
  // Every control and text a screen reader meets says what it is (none
  // named by its widget's type), hidden ones not met at all.
  for (const Node& n : tree)
    if (n.role == "push button" || n.role == "label" || n.role == "list item" || n.role == "text" ||
        n.role == "list") {
      EXPECT_FALSE(n.name.empty()) << n.role << "\n" << Listing(tree);
      EXPECT_NE(n.name, "FolivoViewWidget") << n.role << " at " << n.x << "," << n.y << "\n" << Listing(tree);
    }
  // The folder first, then the files in the user's alphabetical order.
  EXPECT_EQ(names, (std::vector<std::string>{"Berichte", "Entwurf.pdf", "Gliederung.pdf", "notizen.txt",
                                             "Über Räume.pdf"}))
      << Listing(tree);

  // A click on a row opens its document: the page as the renderer draws it
  // at the window's dpi, and close to pdftoppm's.
  const auto row_named = [&](const std::string& list, const std::string& name, bool other = false) {
    return [list, name, other](const std::vector<Node>& t) -> const Node* {
      for (const Node& n : t)
        if (n.role == "list item" && (n.list == list) != other && !n.list.empty() && n.width > 0 && n.y >= 0 &&
            n.y < kHeight && RowName(n) == name)
          return &n;
      return nullptr;
    };
  };
  const std::optional<Node> row = s.Settled(row_named(documents_list, "Gliederung.pdf"));
  ASSERT_TRUE(row) << Listing(s.tree());
  Click(*row);
  Shown shown;
  ASSERT_TRUE(s.WaitShown([](const Shown& sh) { return sh.page == 1; }, &shown)) << s.Output() << s.Errors();
  double psnr = 0;
  // The page's place is read again each round: the first report may come
  // before the bars settle and the page is fitted again.
  x.WaitFor(
      [&] {
        s.WaitShown([](const Shown& sh) { return sh.page == 1; }, &shown, 1);
        psnr = PageAreaPsnr(shown, RenderPage(outline, 1, shown.dpi), "browser-opened");
        return psnr >= 40;
      },
      40);
  EXPECT_GE(psnr, 40) << "dpi " << shown.dpi;
  if (!FindProgram("pdftoppm").empty()) {
    const double peer = PageAreaPsnr(shown, PdftoppmPage(outline, 1, shown.dpi), "browser-opened-pdftoppm");
    std::printf("the opened page against pdftoppm at %.2f dpi: %.1f dB\n", shown.dpi, peer);
    EXPECT_GE(peer, 25);
  }
  s.Shot("opened");
  // A wheel notch down over the page (the reader shows one page at a
  // time) turns to the next; End goes to the last page, once it is at rest
  // there (the same line twice running).
  constexpr int kLastPage = 4;
  RunProgram({"xdotool", "mousemove", "--sync", "550", "400"});
  bool turned = false;
  for (int attempt = 0; attempt < 3 && !turned; ++attempt) {
    RunProgram({"xdotool", "click", "5"});
    turned = s.WaitShown([&](const Shown& sh) { return sh.page >= 2; }, &shown, 100);
  }
  EXPECT_TRUE(turned) << s.Output();
  EXPECT_LT(shown.page, kLastPage) << "one notch, one page";
  bool at_end = false;
  for (int attempt = 0; attempt < 3 && !at_end; ++attempt) {
    s.Keys({"End"});
    at_end = s.WaitShown([&](const Shown& sh) { return sh.page == kLastPage; }, &shown, 100);
  }
  ASSERT_TRUE(at_end) << s.Output();
  x.WaitFor(
      [&] {
        const Shown last = shown;
        s.WaitShown([](const Shown&) { return true; }, &shown, 5);
        return shown.page == last.page && shown.y == last.y;
      },
      40);
  EXPECT_EQ(shown.page, kLastPage);
  s.Shot("read");
  EXPECT_EQ(s.Close(), 0) << s.Errors();

  // A new start reopens it on the page where it was left.
  ASSERT_NO_FATAL_FAILURE(s.Start());
  EXPECT_TRUE(s.WaitShown([](const Shown& sh) { return sh.page == kLastPage; }, &shown))
      << "shown on page " << shown.page << "\n" << s.Output() << s.Errors();
  s.Shot("reopened");
  // A file outside the documents handed over by a second folivo-view opens
  // in the running app (on its first page).
  const fs::path elsewhere = s.home() / "Downloads";
  fs::create_directories(elsewhere);
  for (const char* name : {"Anderswo.pdf", "Beim Start.pdf"})
    fs::copy_file(corpus / "pypdf/001-trivial/minimal-document.pdf", elsewhere / name);
  {
    std::string err;
    EXPECT_EQ(RunProgram({kViewer, (elsewhere / "Anderswo.pdf").string()}, nullptr, s.Environment(), &err), 0) << err;
  }
  EXPECT_TRUE(s.WaitShown([](const Shown& sh) { return sh.page == 1; }, &shown)) << s.Output() << s.Errors();
  // Back to the browser, then Recent through the source switcher, which
  // offers Recent, the documents and the other locations.
  const auto button = [](const std::string& name) {
    return [name](const std::vector<Node>& t) { return Find(t, "push button", name); };
  };
  const auto clicked = [&](const std::function<const Node*(const std::vector<Node>&)>& what) {
    return [&s, what] {
      const std::optional<Node> n = s.Settled(what);
      if (n) Click(*n);
      return n.has_value();
    };
  };
  EXPECT_TRUE(s.ActUntil(clicked(button("Back")), [&](const auto& t) { return button(documents_list)(t) != nullptr; }))
      << Listing(s.tree());
  // A row of the switcher, clicked once its popover is in place, from the
  // source button named from; the tree with the popover open in *open.
  const auto pick_source = [&](const std::string& from, const std::string& to,
                               const std::function<bool(const std::vector<Node>&)>& shown_after,
                               std::vector<Node>* open = nullptr) {
    const auto item = [to](const std::vector<Node>& t) { return Find(t, "list item", to); };
    // Opened and picked from again while the row's click did not take (a
    // click that missed closes the switcher).
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (attempt > 0 && shown_after(ReadTree(s.pid()))) return true;
      if (attempt > 0) std::printf("the switcher opened again to pick %s\n", to.c_str());
      const std::optional<Node> source = s.Settled(button(from));
      if (!source) continue;
      const platform::Image before = platform::ui::testing::ScreenTopLeft(kWidth, kHeight);
      if (!item(ReadTree(s.pid()))) {
        Click(*source);
        if (!s.Until([&](const auto& t) { return item(t) != nullptr; })) continue;
      }
      const std::optional<Node> row = s.Settled(item);
      if (!row) continue;
      if (open) *open = s.tree();
      ClickInPopover(s.tree(), *row, *source, before);
      if (s.Until(shown_after)) return true;
    }
    s.Shot("not-picked-" + to);
    return false;
  };
  const auto offered = [&](const std::vector<Node>& t) {
    return Find(t, "list item", "Recent") && Find(t, "list item", "On This Computer") &&
           Find(t, "list item", "Browse Other Locations");
  };
  ASSERT_TRUE(pick_source(
      documents_list, "Recent",
      [&](const auto& t) {
        return !Rows(t, documents_list, true).empty() && !Find(t, "list item", "Browse Other Locations");
      },
      &tree))
      << Listing(s.tree());
  EXPECT_TRUE(offered(tree)) << Listing(tree);
  EXPECT_NE(Find(tree, "list", "Locations"), nullptr) << "the switcher's list, named\n" << Listing(tree);
  s.Shot("recent");
  // Recent lists every document opened, newest first: the file handed
  // over, then the one read before.
  const auto recent_names = [&](std::size_t at_least) {
    s.Until([&](const auto& t) { return Rows(t, documents_list, true).size() >= at_least; });
    return Names(Rows(s.tree(), documents_list, true));
  };
  names = recent_names(2);
  ASSERT_GE(names.size(), 2u) << Listing(s.tree());
  EXPECT_EQ(names[0], "Anderswo.pdf") << Listing(s.tree());
  EXPECT_EQ(names[1], "Gliederung.pdf") << Listing(s.tree());

  // Back to the documents: a rename through the row's menu (a right click)
  // renames the file on disk, its bytes kept.
  ASSERT_TRUE(pick_source("Recent", documents_list, [&](const auto& t) {
    return row_named(documents_list, "Entwurf.pdf")(t) != nullptr;
  })) << Listing(s.tree());
  std::string before;
  RunProgram({"sha256sum", (s.documents() / "Entwurf.pdf").string()}, &before);
  const auto rename_offered = [](const std::vector<Node>& t) { return FindButton(t, "Rename") != nullptr; };
  ASSERT_TRUE(s.ActUntil(
      [&] {
        const std::optional<Node> draft = s.Settled(row_named(documents_list, "Entwurf.pdf"));
        if (draft) Click(*draft, "3");
        return draft.has_value();
      },
      rename_offered))
      << Listing(s.tree());
  s.Shot("row-menu");
  const auto field = [](const std::vector<Node>& t) -> const Node* {
    for (const Node& n : t)
      if (n.role == "text" && n.name != "Search" && n.width > 0) return &n;
    return nullptr;
  };
  ASSERT_TRUE(s.ActUntil(clicked([](const auto& t) { return FindButton(t, "Rename"); }),
                         [&](const auto& t) { return field(t) != nullptr; }))
      << Listing(s.tree());
  // Typed once the field has the keys.
  s.ActUntil(clicked(field), [&](const auto& t) {
    const Node* f = field(t);
    return f && f->states.find("focused") != std::string::npos;
  });
  // The dialog is a window of its own, which the click gave the focus.
  Key("ctrl+a");
  RunProgram({"xdotool", "type", "--delay", "20", "Endfassung"});
  s.Shot("rename");
  // The dialog's field is read by what it is for, not by its widget.
  EXPECT_TRUE(field(s.tree()) && !field(s.tree())->name.empty() && field(s.tree())->name.rfind("Gtk", 0) != 0)
      << Listing(s.tree());
  const std::optional<Node> confirm = s.Settled([](const auto& t) { return FindButton(t, "Rename"); });
  ASSERT_TRUE(confirm) << Listing(s.tree());
  Click(*confirm);
  EXPECT_TRUE(x.WaitFor([&] { return fs::exists(s.documents() / "Endfassung.pdf"); }, 100)) << Listing(s.tree());
  EXPECT_FALSE(fs::exists(s.documents() / "Entwurf.pdf"));
  std::string after;
  RunProgram({"sha256sum", (s.documents() / "Endfassung.pdf").string()}, &after);
  EXPECT_EQ(after.substr(0, 64), before.substr(0, 64));
  EXPECT_TRUE(s.Until([&](const auto& t) { return row_named(documents_list, "Endfassung.pdf")(t) != nullptr; }))
      << Listing(s.tree());

  // Delete on the selected row (selected by the keyboard), confirmed: the
  // file is in the desktop's trash with its path, and gone from the list.
  // Down from the top selects the rows one by one: the folder, then the files.
  RunProgram({"xdotool", "mousemove", "--sync", "550", "780"});
  const std::vector<Node> shown_rows = Rows(s.tree(), documents_list);
  const auto at = std::find_if(shown_rows.begin(), shown_rows.end(),
                               [](const Node& r) { return RowName(r) == "notizen.txt"; });
  ASSERT_NE(at, shown_rows.end()) << Listing(s.tree());
  // First the Menu key: the selected row's actions, as its right click
  // shows them; Cancel keeps the file and the selection.
  std::vector<std::string> keys(static_cast<std::size_t>(at - shown_rows.begin()) + 1, "Down");
  keys.push_back("Menu");
  s.Keys(keys);
  ASSERT_TRUE(s.Until([](const auto& t) {
    return FindButton(t, "Rename") && FindButton(t, "Delete") && FindButton(t, "Cancel");
  })) << Listing(s.tree());
  s.Shot("row-actions");
  ASSERT_TRUE(s.ActUntil(clicked([](const auto& t) { return FindButton(t, "Cancel"); }),
                         [](const auto& t) { return FindButton(t, "Rename") == nullptr; }))
      << Listing(s.tree());
  EXPECT_TRUE(fs::exists(s.documents() / "notizen.txt"));
  // The confirmation names the file it deletes.
  const auto says = [](const std::string& text) {
    return [text](const std::vector<Node>& t) {
      return std::any_of(t.begin(), t.end(), [&](const Node& n) { return n.name == text && n.width > 0; });
    };
  };
  s.Keys({"Delete"});
  ASSERT_TRUE(s.Until([](const auto& t) { return FindButton(t, "Delete") != nullptr; })) << Listing(s.tree());
  EXPECT_TRUE(s.Until(says("Delete \u201cnotizen.txt\u201d?"))) << Listing(s.tree());
  s.Shot("delete");
  ASSERT_TRUE(s.ActUntil(clicked([](const auto& t) { return FindButton(t, "Delete"); }),
                         [](const auto& t) { return FindButton(t, "Delete") == nullptr; }))
      << Listing(s.tree());
  EXPECT_TRUE(x.WaitFor([&] { return !fs::exists(s.documents() / "notizen.txt"); }, 100));
  EXPECT_TRUE(fs::exists(s.documents() / "Gliederung.pdf"));
  EXPECT_TRUE(fs::exists(s.documents() / "Endfassung.pdf"));
  const fs::path trash = s.home() / ".local/share/Trash";
  EXPECT_TRUE(fs::exists(trash / "files/notizen.txt"));
  EXPECT_EQ(ReadIfPresent(trash / "files/notizen.txt"), "notes\n");
  if (!FindProgram("trash-list").empty()) {
    std::string listed;
    RunProgram({"trash-list"}, &listed, s.Environment());
    EXPECT_NE(listed.find((s.documents() / "notizen.txt").string()), std::string::npos) << listed;
  }
  if (!FindProgram("gio").empty()) {
    std::string listed;
    RunProgram({"gio", "trash", "--list"}, &listed, s.Environment());
    EXPECT_NE(listed.find((s.documents() / "notizen.txt").string()), std::string::npos) << listed;
  }
  EXPECT_TRUE(s.Until([&](const auto& t) { return row_named(documents_list, "notizen.txt")(t) == nullptr; }))
      << Listing(s.tree());
  s.Shot("deleted");

  // Selecting as desktop lists do: in edit mode a click selects a row and
  // Shift+Down extends the selection to the next, which the prompt counts.
  const auto label = [](const std::string& text) {
    return [text](const std::vector<Node>& t) { return Find(t, "label", text); };
  };
  ASSERT_TRUE(s.ActUntil(clicked(button("Select Files")), [&](const auto& t) { return button("Cancel")(t) != nullptr; }))
      << Listing(s.tree());
  ASSERT_TRUE(s.ActUntil(clicked(row_named(documents_list, "Endfassung.pdf")),
                         [&](const auto& t) { return label("1 file selected")(t) != nullptr; }))
      << Listing(s.tree());
  s.Keys({"shift+Down"});
  EXPECT_TRUE(s.Until([&](const auto& t) { return label("2 files selected")(t) != nullptr; })) << Listing(s.tree());
  s.Shot("selected");
  EXPECT_TRUE(s.ActUntil(clicked(button("Cancel")), [&](const auto& t) { return button("Select Files")(t) != nullptr; }))
      << Listing(s.tree());

  // In selection mode a right click on a row not selected selects it alone
  // (as desktop file managers do), so that its Delete, confirmed on the
  // sheet that names it, trashes that file and not the one selected before.
  ASSERT_TRUE(s.ActUntil(clicked(button("Select Files")), [&](const auto& t) { return button("Cancel")(t) != nullptr; }))
      << Listing(s.tree());
  ASSERT_TRUE(s.ActUntil(clicked(row_named(documents_list, "Endfassung.pdf")),
                         [&](const auto& t) { return label("1 file selected")(t) != nullptr; }))
      << Listing(s.tree());
  // The toolbar's Delete, told apart from the menu's and the sheet's.
  const std::optional<Node> toolbar_delete = s.Settled(button("Delete"));
  ASSERT_TRUE(toolbar_delete) << Listing(s.tree());
  const auto other_delete = [&](const std::vector<Node>& t) -> const Node* {
    for (const Node& n : t)
      if (n.role == "push button" && (n.name == "Delete" || n.name == "Delete Delete") && n.width > 0 &&
          (n.x != toolbar_delete->x || n.y != toolbar_delete->y))
        return &n;
    return nullptr;
  };
  const std::string trashed = "\u00dcber R\u00e4ume.pdf";
  ASSERT_TRUE(s.ActUntil(
      [&] {
        const std::optional<Node> other = s.Settled(row_named(documents_list, trashed));
        if (other) Click(*other, "3");
        return other.has_value();
      },
      [&](const auto& t) { return other_delete(t) && FindButton(t, "Rename"); }))
      << Listing(s.tree());
  EXPECT_TRUE(s.Until([&](const auto& t) { return label("1 file selected")(t) != nullptr; })) << Listing(s.tree());
  s.Shot("selection-row-menu");
  ASSERT_TRUE(s.ActUntil(clicked(other_delete), says("Delete \u201c" + trashed + "\u201d?"))) << Listing(s.tree());
  s.Shot("selection-delete");
  ASSERT_TRUE(s.ActUntil(clicked(other_delete), [&](const auto& t) { return button("Select Files")(t) != nullptr; }))
      << Listing(s.tree());
  EXPECT_TRUE(x.WaitFor([&] { return fs::exists(trash / "files" / trashed); }, 100));
  EXPECT_FALSE(fs::exists(s.documents() / trashed));
  EXPECT_TRUE(fs::exists(s.documents() / "Endfassung.pdf"));
  EXPECT_FALSE(fs::exists(trash / "files/Endfassung.pdf"));
  EXPECT_TRUE(s.Until([&](const auto& t) { return row_named(documents_list, trashed)(t) == nullptr; }))
      << Listing(s.tree());
  s.Shot("selection-deleted");

  // A sub-folder opened wide, the window narrowed, its back link pressed:
  // the documents' bar is laid out for the narrow width, its File actions
  // offers what the bar has no room for, and widened again the bar has
  // Create folder and Select Files back, each answering a press.
  const auto back_link = [&](const std::vector<Node>& t) -> const Node* {
    for (const Node& n : t)
      if (n.role == "push button" && n.name == documents_list && n.y > 50 && n.width > 0) return &n;
    return nullptr;
  };
  ASSERT_TRUE(s.ActUntil(clicked(row_named(documents_list, "Berichte")),
                         [&](const auto& t) { return back_link(t) != nullptr; }))
      << Listing(s.tree());
  const auto window_of = [](int width) {
    return [width](const std::vector<Node>& t) {
      return !t.empty() && t.front().role == "frame" && t.front().width == width;
    };
  };
  RunProgram({"xdotool", "windowsize", "--sync", s.window(), "360", "600"});
  ASSERT_TRUE(s.Until([&](const auto& t) { return window_of(360)(t) && back_link(t) && back_link(t)->x < 360; }))
      << Listing(s.tree());
  ASSERT_TRUE(s.ActUntil(clicked(back_link), [&](const auto& t) {
    return back_link(t) == nullptr && row_named(documents_list, "Berichte")(t) != nullptr;
  })) << Listing(s.tree());
  ASSERT_TRUE(s.ActUntil(clicked(button("File actions")),
                         [](const auto& t) { return FindButton(t, "New Folder") && FindButton(t, "Select"); }))
      << Listing(s.tree());
  s.Shot("narrow-file-actions");
  ASSERT_TRUE(s.ActUntil(clicked([](const auto& t) { return FindButton(t, "Cancel"); }),
                         [](const auto& t) { return FindButton(t, "New Folder") == nullptr; }))
      << Listing(s.tree());
  RunProgram({"xdotool", "windowsize", "--sync", s.window(), "800", "600"});
  ASSERT_TRUE(s.Until([&](const auto& t) {
    const Node* select = button("Select Files")(t);
    return window_of(800)(t) && button("Create folder")(t) && select && select->x + select->width <= 800 &&
           !button("File actions")(t);
  })) << Listing(s.tree());
  s.Shot("widened");
  ASSERT_TRUE(s.ActUntil(clicked(button("Select Files")), [&](const auto& t) { return button("Cancel")(t) != nullptr; }))
      << Listing(s.tree());
  EXPECT_TRUE(s.ActUntil(clicked(button("Cancel")), [&](const auto& t) { return button("Select Files")(t) != nullptr; }))
      << Listing(s.tree());
  EXPECT_EQ(s.Close(), 0) << s.Errors();

  // A start on a file outside the documents (as the desktop starts the
  // app on one) lists it in Recent too.
  ASSERT_NO_FATAL_FAILURE(s.Start((elsewhere / "Beim Start.pdf").string()));
  EXPECT_TRUE(s.WaitShown([](const Shown& sh) { return sh.page == 1; }, &shown)) << s.Output() << s.Errors();
  EXPECT_TRUE(s.ActUntil(clicked(button("Back")), [&](const auto& t) { return button(documents_list)(t) != nullptr; }))
      << Listing(s.tree());
  ASSERT_TRUE(pick_source(documents_list, "Recent", [&](const auto& t) {
    return !Rows(t, documents_list, true).empty() && !Find(t, "list item", "Browse Other Locations");
  })) << Listing(s.tree());
  names = recent_names(2);
  s.Shot("recent-at-start");
  ASSERT_GE(names.size(), 2u) << Listing(s.tree());
  EXPECT_EQ(names[0], "Beim Start.pdf") << Listing(s.tree());
  EXPECT_EQ(names[1], "Anderswo.pdf") << Listing(s.tree());
  EXPECT_EQ(s.Close(), 0) << s.Errors();
}

}  // namespace
}  // namespace folivo::view::browser_window_test
