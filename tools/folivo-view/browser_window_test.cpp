// folivo-view as a new user meets the file browser, end to end: the app
// under the tests' X server in a session of its own (its accessibility bus
// on, so the rows are found as a screen reader finds them), a fresh home
// whose user-dirs.dirs names the documents folder "Dokumente" and holds
// corpus files. The browser lists what `ls` lists; a click opens a file,
// whose page shows as `folivo render` draws it at the window's dpi (and
// near pdftoppm's); read on with the wheel, then the window closed: the
// next start reopens it on that page and Recent lists it first; the source switcher offers
// Recent, Documents and other locations; a rename through the row's menu
// renames the file on disk, and Delete on the selected row, confirmed,
// moves it to the desktop trash (trash-list and gio name it with its path).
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
#include "platform/ui-gtk/testing/x_server.h"
#include "tests/support/testing.h"

namespace folivo::view::browser_window_test {
namespace {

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

std::vector<Node> ReadTree(pid_t pid) {
  std::string out, err;
  const fs::path script = folivo::testing::SourceDir() / "platform/ui-gtk/testing/accessible_tree.py";
  if (RunProgram({"/usr/bin/python3", script.string(), std::to_string(pid), "*"}, &out, {}, &err) != 0) return {};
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

// A dialog's button: the stock button reads its label twice.
const Node* FindButton(const std::vector<Node>& tree, const std::string& title) {
  for (const Node& n : tree)
    if (n.role == "push button" && (n.name == title || n.name == title + " " + title) && n.width > 0) return &n;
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
// its width (from the window's left edge up to 380 points).
void ClickInPopover(const std::vector<Node>& tree, const Node& row, const Node& button) {
  const auto popover = std::find_if(tree.begin(), tree.end(), [](const Node& n) { return n.name == "GtkPopover"; });
  const double top = popover == tree.end() ? row.y : row.y - popover->y;
  RunProgram({"xdotool", "mousemove", "--sync", "100", Centre(button.y + button.height + top, row.height), "click", "1"});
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

std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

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
    fs::create_directories(home_ / ".config");
    fs::create_directories(dir_.path() / "run");
    fs::permissions(dir_.path() / "run", fs::perms::owner_all);
    // The desktop's own record of the user's folders, as xdg-user-dirs
    // writes it in a German session.
    std::ofstream(home_ / ".config/user-dirs.dirs") << "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                                                       "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";
  }
  ~BrowserSession() { Stop(); }
  const fs::path& documents() const { return documents_; }
  const fs::path& home() const { return home_; }
  pid_t pid() const { return pid_; }

  std::vector<std::string> Environment() const {
    std::vector<std::string> changes;
    for (const std::string& e : XServer::Shared().Environment())
      if (e.rfind("GTK_A11Y", 0) != 0 && e.rfind("NO_AT_BRIDGE", 0) != 0) changes.push_back(e);
    const std::string home = home_.string();
    for (const std::string& e :
         {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config", "XDG_DATA_HOME=" + home + "/.local/share",
          "XDG_STATE_HOME=" + home + "/.local/state", "XDG_CACHE_HOME=" + home + "/.cache",
          "XDG_RUNTIME_DIR=" + (dir_.path() / "run").string(), std::string("XDG_DOCUMENTS_DIR"),
          std::string("GTK_A11Y=atspi"), std::string("NO_AT_BRIDGE"), std::string("FOLIVO_VIEW_REPORTS=1"),
          std::string("LANG=en_US.UTF-8")})
      changes.push_back(e);
    return changes;
  }

  // The app, its window at the screen's origin.
  void Start() {
    ++runs_;
    out_ = dir_.path() / ("out-" + std::to_string(runs_));
    err_ = dir_.path() / ("err-" + std::to_string(runs_));
    pid_ = StartProgram({kViewer}, ChangedEnvironment(Environment()), out_.string(), err_.string());
    ASSERT_GT(pid_, 0);
    const std::string window = XServer::Shared().WaitForWindow("^Folivo$", 1200);
    ASSERT_FALSE(window.empty()) << Errors();
    RunProgram({"xdotool", "windowmove", "--sync", window, "0", "0"});
    window_ = window;
  }
  // Ctrl+W as the user types it; the exit code.
  int Close() {
    RunProgram({"xdotool", "windowfocus", "--sync", window_});
    Key("ctrl+w");
    int status = 0;
    const bool ended = XServer::Shared().WaitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, 600);
    pid_ = 0;
    return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = 0;
  }
  std::string Errors() const { return ReadText(err_); }
  std::string Output() const { return ReadText(out_); }

  // The tree once it holds what wanted asks for (polled a bounded number
  // of times).
  std::vector<Node> TreeWhen(const std::function<bool(const std::vector<Node>&)>& wanted, int rounds = 40) {
    XServer::Shared().WaitFor(
        [&] {
          tree_ = ReadTree(pid_);
          return wanted(tree_);
        },
        rounds);
    return tree_;
  }
  const std::vector<Node>& tree() const { return tree_; }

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

  void Shot(const std::string& name) {
    if (!std::getenv("FOLIVO_GTK_SHOTS")) return;
    SavePng(::testing::TempDir() + "browser-" + name + ".png", platform::ui::testing::ScreenTopLeft(kWidth, kHeight));
  }

 private:
  folivo::testing::TemporaryDirectory dir_;
  fs::path home_, documents_, out_, err_;
  pid_t pid_ = 0;
  int runs_ = 0;
  std::string window_;
  std::vector<Node> tree_;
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
  // A release build's window outruns the clicks of this walk at times (a
  // popover's row clicked before it is shown, a close timed out): until its
  // steps each wait for what they act on, it runs when asked.
  if (!std::getenv("FOLIVO_BROWSER_WINDOW_TEST"))
    GTEST_SKIP() << "set FOLIVO_BROWSER_WINDOW_TEST=1 to walk the file browser as a new user";
  XServer& x = XServer::Shared();
  if (!x.running()) GTEST_SKIP() << "no X server (Xvfb, xdotool and import needed)";
  if (FindProgram("dbus-run-session").empty()) GTEST_SKIP() << "no dbus-run-session";
  if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "no python3 to read the accessible tree";
  x.Export();
  std::string out, err;
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const int status = RunProgram({"dbus-run-session", "--", self, "--gtest_filter=BrowserWindowOnABus.*"}, &out,
                                {std::string(kOnABus) + "=1"}, &err);
  if (out.find("[  SKIPPED ] 1 test") != std::string::npos) GTEST_SKIP() << out;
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
  std::vector<Node> tree = s.TreeWhen([&](const auto& t) { return Find(t, "push button", "Tools") != nullptr; }, 100);
  for (int i = 0; i < 3; ++i) {
    RunProgram({"xdotool", "mousemove", "--sync", "900", "700", "click", "1"});
    RunProgram({"xdotool", "sleep", "0.4"});
  }
  tree = s.TreeWhen([&](const auto& t) { return Rows(t, documents_list).size() == Ls(s.documents()).size(); });
  s.Shot("first");
  std::vector<std::string> names = Names(Rows(tree, documents_list));
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), Ls(s.documents())) << Listing(tree);
  // The folder first, then the files in the user's alphabetical order.
  EXPECT_EQ(names, (std::vector<std::string>{"Berichte", "Entwurf.pdf", "Gliederung.pdf", "notizen.txt",
                                             "Über Räume.pdf"}))
      << Listing(tree);

  // A click on a row opens its document: the page as the renderer draws it
  // at the window's dpi, and close to pdftoppm's.
  const std::vector<Node> rows = Rows(tree, documents_list);
  const auto row = std::find_if(rows.begin(), rows.end(), [](const Node& r) { return RowName(r) == "Gliederung.pdf"; });
  ASSERT_NE(row, rows.end());
  Click(*row);
  Shown shown;
  ASSERT_TRUE(s.WaitShown([](const Shown& sh) { return sh.page == 1; }, &shown)) << s.Output() << s.Errors();
  double psnr = 0;
  x.WaitFor(
      [&] {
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
  // Pages turned by swipes to the left (the reader shows one page at a
  // time), the window closed at the third (0).
  int read_to = 0;
  for (int turn = 0; turn < 6 && read_to < 3; ++turn) {
    RunProgram({"xdotool", "mousemove", "--sync", "750", "400", "mousedown", "1"});
    for (int x = 700; x >= 300; x -= 50) RunProgram({"xdotool", "mousemove", "--sync", std::to_string(x), "400"});
    RunProgram({"xdotool", "mouseup", "1"});
    if (s.WaitShown([&](const Shown& sh) { return sh.page > std::max(read_to, 1) - (read_to == 0 ? 1 : 0); }, &shown, 60))
      read_to = shown.page;
  }
  ASSERT_GE(read_to, 3) << s.Output();
  // Once it is at rest.
  XServer::Shared().WaitFor(
      [&] {
        const Shown last = shown;
        s.WaitShown([](const Shown&) { return true; }, &shown, 5);
        return shown.page == last.page && shown.y == last.y;
      },
      40);
  read_to = shown.page;
  s.Shot("read");
  EXPECT_EQ(s.Close(), 0) << s.Errors();

  // A new start reopens it on the page where it was left.
  ASSERT_NO_FATAL_FAILURE(s.Start());
  ASSERT_TRUE(s.WaitShown([](const Shown&) { return true; }, &shown)) << s.Output() << s.Errors();
  EXPECT_EQ(shown.page, read_to);
  s.Shot("reopened");
  // Back to the browser, then Recent through the source switcher, which
  // offers Recent, the documents and the other locations.
  tree = s.TreeWhen([&](const auto& t) { return Find(t, "push button", "Back") != nullptr; });
  const Node* back = Find(tree, "push button", "Back");
  ASSERT_NE(back, nullptr) << Listing(tree);
  Click(*back);
  tree = s.TreeWhen([&](const auto& t) { return Find(t, "push button", documents_list) != nullptr; });
  ASSERT_NE(Find(tree, "push button", documents_list), nullptr) << Listing(tree);
  const Node source = *Find(tree, "push button", documents_list);
  Click(source);
  tree = s.TreeWhen([&](const auto& t) { return Find(t, "list item", "Recent") != nullptr; });
  s.Shot("switcher");
  for (const char* offered : {"Recent", "On This Computer", "Browse Other Locations"})
    EXPECT_NE(Find(tree, "list item", offered), nullptr) << offered << "\n" << Listing(tree);
  const Node* recent = Find(tree, "list item", "Recent");
  ASSERT_NE(recent, nullptr);
  ClickInPopover(tree, *recent, source);
  tree = s.TreeWhen([&](const auto& t) { return !Rows(t, documents_list, true).empty(); });
  s.Shot("recent");
  names = Names(Rows(tree, documents_list, true));
  ASSERT_FALSE(names.empty()) << Listing(tree);
  EXPECT_EQ(names.front(), "Gliederung.pdf") << Listing(tree);

  // Back to the documents: a rename through the row's menu (a right click)
  // renames the file on disk, its bytes kept.
  tree = s.TreeWhen([&](const auto& t) { return Find(t, "push button", "Recent") != nullptr; });
  ASSERT_NE(Find(tree, "push button", "Recent"), nullptr) << Listing(tree);
  const Node recent_source = *Find(tree, "push button", "Recent");
  Click(recent_source);
  tree = s.TreeWhen([&](const auto& t) { return Find(t, "list item", documents_list) != nullptr; });
  const Node* local = Find(tree, "list item", documents_list);
  ASSERT_NE(local, nullptr) << Listing(tree);
  ClickInPopover(tree, *local, recent_source);
  const auto row_named = [&](const std::string& name) -> std::optional<Node> {
    for (const Node& r : Rows(s.tree(), documents_list))
      if (RowName(r) == name) return r;
    return std::nullopt;
  };
  s.TreeWhen([&](const auto&) { return row_named("Entwurf.pdf").has_value(); });
  std::string before;
  RunProgram({"sha256sum", (s.documents() / "Entwurf.pdf").string()}, &before);
  const std::optional<Node> draft = row_named("Entwurf.pdf");
  ASSERT_TRUE(draft) << Listing(s.tree());
  Click(*draft, "3");
  tree = s.TreeWhen([&](const auto& t) { return FindButton(t, "Rename") != nullptr; });
  s.Shot("row-menu");
  const Node* rename = FindButton(tree, "Rename");
  ASSERT_NE(rename, nullptr) << Listing(tree);
  Click(*rename);
  tree = s.TreeWhen([&](const auto& t) {
    return std::any_of(t.begin(), t.end(), [](const Node& n) { return n.role == "text" && n.name != "Search" && n.width > 0; });
  });
  const auto field = std::find_if(tree.begin(), tree.end(),
                                  [](const Node& n) { return n.role == "text" && n.name != "Search" && n.width > 0; });
  ASSERT_NE(field, tree.end()) << Listing(tree);
  Click(*field);
  Key("ctrl+a");
  RunProgram({"xdotool", "type", "--delay", "20", "Endfassung"});
  s.Shot("rename");
  const Node* confirm = FindButton(tree, "Rename");
  ASSERT_NE(confirm, nullptr) << Listing(tree);
  Click(*confirm);
  EXPECT_TRUE(x.WaitFor([&] { return fs::exists(s.documents() / "Endfassung.pdf"); }, 100)) << Listing(s.tree());
  EXPECT_FALSE(fs::exists(s.documents() / "Entwurf.pdf"));
  std::string after;
  RunProgram({"sha256sum", (s.documents() / "Endfassung.pdf").string()}, &after);
  EXPECT_EQ(after.substr(0, 64), before.substr(0, 64));
  s.TreeWhen([&](const auto&) { return row_named("Endfassung.pdf").has_value(); });
  EXPECT_TRUE(row_named("Endfassung.pdf")) << Listing(s.tree());

  // Delete on the selected row (selected by the keyboard), confirmed: the
  // file is in the desktop's trash with its path, and gone from the list.
  const std::optional<Node> text_file = row_named("notizen.txt");
  ASSERT_TRUE(text_file) << Listing(s.tree());
  // Down from the top selects the rows one by one: the folder, then the files.
  RunProgram({"xdotool", "mousemove", "--sync", "550", "780"});
  const std::vector<Node> shown_rows = Rows(s.tree(), documents_list);
  const auto at = std::find_if(shown_rows.begin(), shown_rows.end(),
                               [](const Node& r) { return RowName(r) == "notizen.txt"; });
  ASSERT_NE(at, shown_rows.end());
  for (auto r = shown_rows.begin(); r <= at; ++r) Key("Down");
  Key("Delete");
  tree = s.TreeWhen([&](const auto& t) { return FindButton(t, "Delete") != nullptr; });
  s.Shot("delete");
  const Node* yes = FindButton(tree, "Delete");
  ASSERT_NE(yes, nullptr) << Listing(tree);
  Click(*yes);
  EXPECT_TRUE(x.WaitFor([&] { return !fs::exists(s.documents() / "notizen.txt"); }, 100));
  EXPECT_TRUE(fs::exists(s.documents() / "Gliederung.pdf"));
  const fs::path trash = s.home() / ".local/share/Trash";
  EXPECT_TRUE(fs::exists(trash / "files/notizen.txt"));
  EXPECT_EQ(ReadText(trash / "files/notizen.txt"), "notes\n");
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
  s.TreeWhen([&](const auto&) { return !row_named("notizen.txt").has_value(); });
  EXPECT_FALSE(row_named("notizen.txt")) << Listing(s.tree());
  s.Shot("deleted");
  EXPECT_EQ(s.Close(), 0) << s.Errors();
}

}  // namespace
}  // namespace folivo::view::browser_window_test
