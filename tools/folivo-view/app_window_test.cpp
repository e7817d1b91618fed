// folivo-view without a file as a new user meets it, under the tests' X
// server and a session bus of the test's own: the app's frame at the home
// tool (the file browser, whose source switcher opens by itself once),
// the tool switcher opened by its button and by a drag from the left
// edge and closed on the curtain, a file given to a second folivo-view
// (and through gio open, the desktop entry being the PDF handler) shown by
// the running app while the file stays where it was, the document back at
// the next start, the exit codes, and the getting-started document in the
// recents of a first launch only.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <utility>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ui-gtk/testing/accessible_tree.h"
#include "platform/ui-gtk/testing/x_server.h"
#include "tools/cli.h"
#include "tools/folivo-view/app_window.h"
#include "platform/ui/ui_test_support.h"
#include "tests/support/pdf_writer.h"
#include "tests/support/testing.h"
#include "tools/folivo-view/window_test_session.h"
#include "tools/folivo-view/window_title.h"
#include "tools/folivo-view/window_walk.h"

namespace folivo::view {
namespace {

namespace fs = std::filesystem;
using platform::ui::testing::ChangedEnvironment;
using platform::ui::testing::FindProgram;
using platform::ui::testing::PixelAt;
using platform::ui::testing::Rgb;
using platform::ui::testing::RunProgram;
using platform::ui::testing::ScreenTopLeft;
using platform::ui::testing::StartProgram;
using platform::ui::testing::XServer;
using window_test_session::Sha256;

const std::string kAppProgram = FOLIVO_VIEW_EXECUTABLE;
// The variable naming the sender of a link handed over (the app's test hook).
constexpr char kSourceAppVariableForTests[] = "FOLIVO_VIEW_TEST_SOURCE_APP";

// The tool switcher button's colour: the home tool's, the viewer's.
constexpr Rgb kAppHomeColour{216, 67, 21};

class AppWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!XServer::Shared().running()) GTEST_SKIP() << "no X server (Xvfb, xdotool and import needed)";
    if (FindProgram("dbus-daemon").empty()) GTEST_SKIP() << "no dbus-daemon for a session bus";
    XServer::Shared().Export();
    if (accessible_) window_test_session::RemoveRootAccessibilityBus();
    home_ = dir_.path() / "home";
    window_test_session::MakeHome(home_, {"Documents"}, dir_.path() / "run");
    // A session bus of the test's own: the app is one instance on it.
    ASSERT_NO_FATAL_FAILURE(window_test_session::StartSessionBus(dir_.path(), {}, bus_, address_));
  }
  void TearDown() override {
    if (!exited_) window_test_session::EndProcess(app_);
    window_test_session::EndProcess(bus_);
  }
  std::vector<std::string> Environment() const {
    return window_test_session::AppEnvironment(home_, dir_.path() / "run", address_,
                                               {.accessible = accessible_, .first_run_cards = first_run_cards_});
  }
  // A home folder as a new user's.
  void FreshHome() {
    fs::remove_all(home_);
    fs::create_directories(home_ / "Documents");
  }
  // The app, its window found and placed at the screen's origin; with
  // reports, the reader screens' "shown page" lines on its output.
  void StartApp(const std::vector<std::string>& args = {}, bool reports = false) {
    exited_ = false;
    std::vector<std::string> argv = {kAppProgram};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env = Environment();
    if (reports) env.push_back("FOLIVO_VIEW_REPORTS=1");
    app_ = StartProgram(argv, ChangedEnvironment(env), (dir_.path() / "out").string(), (dir_.path() / "err").string());
    ASSERT_GT(app_, 0);
    window_ = XServer::Shared().WaitForWindow(walk::AnyAppTitle(), 1200);
    ASSERT_FALSE(window_.empty()) << "bus " << address_ << "\n" << Err();
    RunProgram({"xdotool", "windowmove", "--sync", window_, "0", "0"});
    ASSERT_TRUE(XServer::Shared().WaitFor([&] { return Pixel(10, 10) == kAppHomeColour || Pixel(10, 10).r > 0; }));
  }
  Rgb Pixel(int x, int y) {
    const platform::Image screen = ScreenTopLeft(1280, 1024);
    if (screen.width() == 0) return {-1, -1, -1};
    return PixelAt(screen, x, y);
  }
  bool Dimmed(int x, int y) {
    const Rgb p = Pixel(x, y);
    return p.r < 200 && p.g < 200 && p.b < 200;
  }
  bool Light(int x, int y) {
    const Rgb p = Pixel(x, y);
    return p.r > 230 && p.g > 230 && p.b > 230;
  }
  // The app's exit code once it ended (polled a bounded number of times);
  // -1 when it did not end.
  int WaitApp() {
    int status = 0;
    const bool ended = XServer::Shared().WaitFor([&] { return waitpid(app_, &status, WNOHANG) == app_; }, 600);
    if (!ended) return -1;
    exited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Ctrl+W as the user types it, into the focused window.
  void CloseWindow() {
    RunProgram({"xdotool", "mousemove", "--sync", "600", "400", "click", "1"});
    RunProgram({"xdotool", "windowfocus", "--sync", window_});
    RunProgram({"xdotool", "key", "ctrl+w"});
  }
  // Ctrl+W, then the app's exit status. A key typed while the window is
  // still taking the focus may reach none: it is typed again while the
  // window stays, a bounded number of times.
  int CloseAndWaitApp() {
    const auto shown = [&] { return RunProgram({"xdotool", "getwindowname", window_}) == 0; };
    for (int press = 0; press < 3; ++press) {
      CloseWindow();
      if (XServer::Shared().WaitFor([&] { return !shown(); }, 200)) break;
    }
    return WaitApp();
  }
  bool ShowsTool(const Rgb& colour) { return Pixel(10, 10) == colour; }
  // A first start opens the file browser's source switcher by itself,
  // once; a click beside it (on the empty list) closes it, and a click
  // there does nothing otherwise.
  void CloseFirstSourceSwitcher() {
    for (int i = 0; i < 3; ++i) {
      RunProgram({"xdotool", "mousemove", "--sync", "900", "700", "click", "1"});
      XServer::Shared().WaitStill();
    }
  }
  // Whether the home tool comes to show (polled): its first showing opens
  // the source switcher by itself, dimming the frame, which clicks beside
  // it close.
  bool HomeToolShown() {
    if (XServer::Shared().WaitFor([&] { return ShowsTool(kAppHomeColour); }, 100)) return true;
    CloseFirstSourceSwitcher();
    if (XServer::Shared().WaitFor([&] { return ShowsTool(kAppHomeColour); }, 300)) return true;
    if (const char* shots = std::getenv("FOLIVO_VIEW_TEST_SCREENSHOTS"))
      RunProgram({"import", "-window", "root", (fs::path(shots) / "app-no-home-tool.png").string()});
    return false;
  }
  // The page of the last "shown page" line, once one passes (polled).
  bool WaitShownPage(int page, int rounds = 600) {
    return XServer::Shared().WaitFor(
        [&] {
          const std::string out = folivo::testing::ReadIfPresent(dir_.path() / "out");
          const std::size_t at = out.rfind("shown page ");
          return at != std::string::npos && std::atoi(out.c_str() + at + 11) == page;
        },
        rounds);
  }
  // Clicks the middle of the button row of the dialog window (the alert's
  // one button, or the left one of two), once it shows.
  bool ClickDialog(const std::string& title, bool left_of_two) {
    const std::string dialog = XServer::Shared().WaitForWindow(title, 600);
    if (dialog.empty()) return false;
    std::string geometry;
    const auto value = [&](const std::string& name) {
      const std::size_t at = geometry.find(name + "=");
      return at == std::string::npos ? 0 : std::atoi(geometry.c_str() + at + name.size() + 1);
    };
    int x = 0, y = 0;
    // A click that came before the dialog took input, or before it was
    // centred on the window (its place read again each time), is clicked
    // again.
    for (int i = 0; i < 5; ++i) {
      RunProgram({"xdotool", "getwindowgeometry", "--shell", dialog}, &geometry);
      x = value("X") + (left_of_two ? value("WIDTH") / 4 : value("WIDTH") / 2);
      y = value("Y") + value("HEIGHT") - 24;
      RunProgram({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"});
      if (XServer::Shared().WaitFor([&] { return XServer::Shared().WaitForWindow(title, 1).empty(); }, 40)) return true;
    }
    std::fprintf(stderr, "dialog %s at %d,%d not closed by a click\n", geometry.c_str(), x, y);
    return false;
  }
  std::string Err() { return folivo::testing::ReadIfPresent(dir_.path() / "err"); }
  // What the app printed (its "shown page" lines).
  std::string Out() { return folivo::testing::ReadIfPresent(dir_.path() / "out"); }

  folivo::testing::TemporaryDirectory dir_;
  fs::path home_;
  std::string address_;
  pid_t bus_ = 0;
  pid_t app_ = 0;
  bool exited_ = false;
  std::string window_;
  bool first_run_cards_ = false;
  // The app on an accessibility bus, its controls read as a screen reader
  // reads them (set before SetUp).
  bool accessible_ = false;
};

TEST_F(AppWindow, TheFrameTheSwitcherAndAFileHandedOver) {
  ASSERT_NO_FATAL_FAILURE(StartApp());
  // The home tool's page under its top bar.
  EXPECT_TRUE(ShowsTool(kAppHomeColour)) << Err();
  CloseFirstSourceSwitcher();
  EXPECT_TRUE(Light(600, 300));
  // The switcher by its button: the content dims behind the curtain; a
  // click on the curtain closes it.
  RunProgram({"xdotool", "mousemove", "--sync", "20", "28", "click", "1"});
  EXPECT_TRUE(XServer::Shared().WaitFor([&] { return Dimmed(900, 400); }));
  EXPECT_TRUE(Light(100, 300));  // the panel
  RunProgram({"xdotool", "mousemove", "--sync", "900", "400", "click", "1"});
  EXPECT_TRUE(XServer::Shared().WaitFor([&] { return Light(900, 400); }));
  // By a drag from the left edge.
  RunProgram({"xdotool", "mousemove", "--sync", "3", "400", "mousedown", "1"});
  for (int x : {30, 80, 140, 200, 260, 320}) RunProgram({"xdotool", "mousemove", "--sync", std::to_string(x), "400"});
  RunProgram({"xdotool", "mouseup", "1"});
  EXPECT_TRUE(XServer::Shared().WaitFor([&] { return Dimmed(900, 400); }));
  RunProgram({"xdotool", "mousemove", "--sync", "900", "400", "click", "1"});
  EXPECT_TRUE(XServer::Shared().WaitFor([&] { return Light(900, 400); }));

  // A second folivo-view hands its file over and ends at once; the file,
  // outside Documents, stays where it is as it was.
  FOLIVO_CORPUS_OR_SKIP(corpus);
  const fs::path outside = dir_.path() / "B.pdf";
  fs::copy_file(corpus / "pdfjs/test/pdfs/issue3214.pdf", outside);
  const std::string before = Sha256(outside);
  std::string err;
  EXPECT_EQ(RunProgram({kAppProgram, outside.string()}, nullptr, Environment(), &err), 0) << err;
  EXPECT_TRUE(XServer::Shared().WaitFor([&] { return !ShowsTool(kAppHomeColour) && Pixel(10, 10).r > 0; }));
  EXPECT_EQ(kill(app_, 0), 0);
  EXPECT_EQ(Sha256(outside), before);
  EXPECT_TRUE(fs::is_empty(home_ / "Documents"));

  // Ctrl+W closes the window: 0. The next start shows the document again.
  EXPECT_EQ(CloseAndWaitApp(), 0) << Err();
  ASSERT_NO_FATAL_FAILURE(StartApp());
  EXPECT_TRUE(XServer::Shared().WaitFor([&] { return !ShowsTool(kAppHomeColour) && Pixel(10, 10).r > 0; })) << Err();
  EXPECT_EQ(CloseAndWaitApp(), 0);
  // A user's window prints nothing.
  std::ifstream out(dir_.path() / "out");
  EXPECT_EQ(out.peek(), std::char_traits<char>::eof());
}

TEST_F(AppWindow, GioOpenReachesTheRunningAppThroughTheDesktopEntry) {
  if (FindProgram("gio").empty() || FindProgram("xdg-mime").empty() || FindProgram("desktop-file-validate").empty())
    GTEST_SKIP() << "no gio, xdg-mime or desktop-file-validate";
  // The entry installed as the docs say (make install-desktop), naming
  // this build's program.
  const fs::path applications = home_ / ".local/share/applications";
  std::string err;
  ASSERT_EQ(RunProgram({"/bin/sh", (folivo::testing::SourceDir() / "scripts/install-desktop.sh").string(), kAppProgram},
                       nullptr, Environment(), &err),
            0)
      << err;
  ASSERT_EQ(RunProgram({"desktop-file-validate", (applications / "org.folivo.View.desktop").string()}, nullptr, {}, &err), 0)
      << err;
  ASSERT_EQ(RunProgram({"xdg-mime", "default", "org.folivo.View.desktop", "application/pdf"}, nullptr, Environment(),
                       &err),
            0)
      << err;
  FOLIVO_CORPUS_OR_SKIP(corpus);
  ASSERT_NO_FATAL_FAILURE(StartApp());
  EXPECT_TRUE(ShowsTool(kAppHomeColour));
  CloseFirstSourceSwitcher();
  const fs::path file = dir_.path() / "A.pdf";
  fs::copy_file(corpus / "pdfjs/test/pdfs/issue3214.pdf", file);
  EXPECT_EQ(RunProgram({"gio", "open", file.string()}, nullptr, Environment(), &err), 0) << err;
  EXPECT_TRUE(XServer::Shared().WaitFor([&] { return !ShowsTool(kAppHomeColour) && Pixel(10, 10).r > 0; }, 400));
  EXPECT_EQ(CloseAndWaitApp(), 0);
}

// The scan app's request as the desktop hands it over: the entry names
// the app's schemes, a second folivo-view routes the link to the running
// app, which moves the file out of the shared container into Documents,
// opens it under the strip back to the scan app and, when the strip is
// clicked, hands the return URL to the desktop's handler of the scan
// app's scheme. A URI of another scheme is refused in words.
TEST_F(AppWindow, TheScanAppsLinkIsRoutedAndItsStripLeadsBack) {
  if (FindProgram("xdg-mime").empty() || FindProgram("desktop-file-validate").empty())
    GTEST_SKIP() << "no xdg-mime or desktop-file-validate";
  FOLIVO_CORPUS_OR_SKIP(corpus);
  const fs::path applications = home_ / ".local/share/applications";
  fs::create_directories(applications);
  std::string entry_text;
  {
    std::ifstream in(folivo::testing::FixturePath("../../tools/folivo-view/org.folivo.View.desktop"));
    std::stringstream text;
    text << in.rdbuf();
    entry_text = text.str();
  }
  EXPECT_NE(entry_text.find("x-scheme-handler/com.quendal.Folivo.openFromSharedContainer;"), std::string::npos);
  EXPECT_NE(entry_text.find("x-scheme-handler/com.quendal.Folivo.openWithLanthorAssetID;"), std::string::npos);
  std::string err;
  const std::string entry = folivo::testing::FixturePath("../../tools/folivo-view/org.folivo.View.desktop");
  ASSERT_EQ(RunProgram({"desktop-file-validate", entry}, nullptr, {}, &err), 0) << err;
  // The scan app, as the desktop knows it: a handler of its scheme that
  // notes the URL it is given.
  const fs::path back = dir_.path() / "back.txt";
  const fs::path handler = dir_.path() / "scan-app.sh";
  std::ofstream(handler) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << back.string() << ".part' && mv '" << back.string()
                         << ".part' '" << back.string() << "'\n";
  fs::permissions(handler, fs::perms::owner_all);
  std::ofstream(applications / "test-scan-app.desktop")
      << "[Desktop Entry]\nType=Application\nName=Scan\nExec=" << handler.string()
      << " %u\nMimeType=x-scheme-handler/com.quendal.scan.ios;\nNoDisplay=true\n";
  ASSERT_EQ(RunProgram({"xdg-mime", "default", "test-scan-app.desktop", "x-scheme-handler/com.quendal.scan.ios"},
                       nullptr, Environment(), &err),
            0)
      << err;
  const fs::path container = home_ / ".local/share/folivo/Containers/group.com.quendal.shared";
  fs::create_directories(container);
  fs::copy_file(corpus / "pdfjs/test/pdfs/issue3214.pdf", container / "scan 1.pdf");
  const std::string sha = Sha256(container / "scan 1.pdf");

  ASSERT_NO_FATAL_FAILURE(StartApp());
  CloseFirstSourceSwitcher();
  // Another scheme: refused in words, nothing handed over.
  EXPECT_EQ(RunProgram({kAppProgram, "https://example.org/a.pdf"}, nullptr, Environment(), &err), 1);
  EXPECT_NE(err.find("https://example.org/a.pdf cannot be opened"), std::string::npos) << err;
  const std::string link =
      "com.quendal.Folivo.openFromSharedContainer://open?appGroupID=group.com.quendal.shared&relativePath=scan%201.pdf"
      "&returnTitleBar=Back%20to%20Scan&returnURL=com.quendal.scan.ios://scanned";
  std::vector<std::string> env = Environment();
  env.push_back(std::string(kSourceAppVariableForTests) + "=com.quendal.scan.ios");
  EXPECT_EQ(RunProgram({kAppProgram, link}, nullptr, env, &err), 0) << err;
  // The strip, the bar's blue across the top, over the document.
  const auto Strip = [&] {
    const Rgb p = Pixel(10, 8);
    return std::abs(p.r - 0x10) < 12 && std::abs(p.g - 0x81) < 12 && std::abs(p.b - 0xDE) < 12;
  };
  ASSERT_TRUE(XServer::Shared().WaitFor(Strip, 400)) << Err();
  EXPECT_FALSE(fs::exists(container / "scan 1.pdf"));
  ASSERT_TRUE(fs::exists(home_ / "Documents/scan 1.pdf"));
  EXPECT_EQ(Sha256(home_ / "Documents/scan 1.pdf"), sha);
  // For a person to look at: FOLIVO_VIEW_TEST_SCREENSHOTS names a folder.
  if (const char* shots = std::getenv("FOLIVO_VIEW_TEST_SCREENSHOTS"))
    RunProgram({"import", "-window", "root", (fs::path(shots) / "scan-app-strip.png").string()});
  RunProgram({"xdotool", "mousemove", "--sync", "10", "8", "click", "1"});
  ASSERT_TRUE(XServer::Shared().WaitFor([&] { return fs::exists(back); }, 400)) << Err();
  std::ifstream in(back);
  std::string url;
  std::getline(in, url);
  EXPECT_EQ(url, "com.quendal.scan.ios://scanned");
  EXPECT_EQ(CloseAndWaitApp(), 0);
}

// Open In from the share menu while the desktop portal takes the request
// and never answers: the copy handed out waits in its private folder, and
// when the user closes the window it goes with the app.
TEST_F(AppWindow, AnOpenInThePortalNeverAnswersLeavesNoCopyBehind) {
  if (FindProgram("python3").empty()) GTEST_SKIP() << "no python3 for the portal";
  FOLIVO_CORPUS_OR_SKIP(corpus);
  const fs::path record = dir_.path() / "asked.txt";
  const pid_t portal = StartProgram(
      {"/usr/bin/python3", folivo::testing::FixturePath("../../tools/folivo-view/silent_open_uri_portal.py"),
       record.string()},
      ChangedEnvironment(Environment()), (dir_.path() / "portal.out").string(), (dir_.path() / "portal.err").string());
  ASSERT_GT(portal, 0);
  const auto StopPortal = [&] {
    kill(portal, SIGTERM);
    int status = 0;
    waitpid(portal, &status, 0);
  };
  if (!XServer::Shared().WaitFor([&] { return fs::exists(record.string() + ".ready"); }, 200)) {
    StopPortal();
    GTEST_SKIP() << "no Python with GObject introspection for the portal";
  }
  ASSERT_NO_FATAL_FAILURE(StartApp());
  CloseFirstSourceSwitcher();
  const fs::path file = dir_.path() / "A.pdf";
  fs::copy_file(corpus / "pdfjs/test/pdfs/issue3214.pdf", file);
  std::string err;
  EXPECT_EQ(RunProgram({kAppProgram, file.string()}, nullptr, Environment(), &err), 0) << err;
  EXPECT_TRUE(XServer::Shared().WaitFor([&] { return !ShowsTool(kAppHomeColour) && Pixel(10, 10).r > 0; }));
  // Share in the toolbar, then Open In in its sheet, until the portal is asked.
  const auto Asked = [&] { return fs::exists(record) && fs::file_size(record) > 0; };
  // The sheet is a window of its own, centred on the app's: Open In is
  // clicked where it stands in the sheet, third of the four in the row of
  // its buttons at the sheet's foot (Cancel first).
  const auto Sheet = [&] {
    std::string out;
    RunProgram({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(app_)}, &out);
    std::istringstream ids(out);
    for (std::string id; std::getline(ids, id);)
      if (!id.empty() && id != window_) return id;
    return std::string();
  };
  for (int i = 0; i < 5 && !Asked(); ++i) {
    RunProgram({"xdotool", "mousemove", "--sync", "370", "775", "click", "1"});
    std::string sheet;
    XServer::Shared().WaitFor([&] { return !(sheet = Sheet()).empty(); }, 100);
    XServer::Shared().WaitStill();
    if (sheet.empty()) continue;
    std::string geometry;
    RunProgram({"xdotool", "getwindowgeometry", "--shell", sheet}, &geometry);
    const std::size_t at = geometry.find("HEIGHT=");
    if (at == std::string::npos) continue;
    const int height = std::atoi(geometry.c_str() + at + 7);
    RunProgram({"xdotool", "mousemove", "--window", sheet, "271", std::to_string(height - 24), "click", "1"});
    XServer::Shared().WaitFor(Asked, 40);
  }
  ASSERT_TRUE(Asked()) << Err();
  const fs::path copies = home_ / ".cache/folivo/tmp/flattening_temp_dir";
  const auto Copies = [&] {
    int count = 0;
    std::error_code ignored;
    for (auto it = fs::directory_iterator(copies, ignored); it != fs::directory_iterator(); ++it)
      if (it->path().filename().string().rfind("share-", 0) == 0) ++count;
    return count;
  };
  EXPECT_EQ(Copies(), 1);
  EXPECT_EQ(CloseAndWaitApp(), 0) << Err();
  EXPECT_EQ(Copies(), 0);
  StopPortal();
}

}  // namespace
}  // namespace folivo::view

namespace folivo::view {
namespace {

// The local recents' entries, newest first, as Python's json reads the
// archive: each entry's path and identifier, one line each.
std::string RecentEntries(const fs::path& archive) {
  const std::string script =
      "import json,sys\n"
      "root=json.load(open(sys.argv[1]))\n"
      "def walk(v):\n"
      "  if isinstance(v,dict):\n"
      "    if 'resourcePath' in v or 'path' in v:\n"
      "      print(v.get('resourcePath') or v.get('path'), v.get('accessibilityIdentifier',''))\n"
      "      return\n"
      "    for x in v.values(): walk(x)\n"
      "  elif isinstance(v,list):\n"
      "    for x in v: walk(x)\n"
      "walk(root)\n";
  std::string out;
  RunProgram({"python3", "-c", script, archive.string()}, &out);
  return out;
}

std::string Tree(const fs::path& folder) {
  std::string out;
  RunProgram({"find", folder.string()}, &out);
  return out;
}

// A first launch and the next list no document never opened (the
// getting-started document, sound to the peers, is offered by Help) and
// copy nothing into the user's folder.
TEST_F(AppWindow, ALaunchListsNoDocumentNeverOpened) {
  if (FindProgram("python3").empty()) GTEST_SKIP() << "no python3 to read the recents";
  std::ofstream(home_ / "Documents" / "mine.pdf") << "%PDF-1.4\n";
  const std::string documents = Tree(home_ / "Documents");
  const fs::path archive = home_ / ".local/share/folivo/RecentFiles/local";
  for (int launch = 0; launch < 2; ++launch) {
    ASSERT_NO_FATAL_FAILURE(StartApp());
    ASSERT_EQ(CloseAndWaitApp(), 0) << Err();
    EXPECT_EQ(RecentEntries(archive).find("GettingStarted"), std::string::npos) << RecentEntries(archive);
    EXPECT_EQ(Tree(home_ / "Documents"), documents);
  }
  const std::string file = (folivo::testing::SourceDir() / "resources" / "GettingStarted.pdf").string();
  for (const char* peer : {"qpdf", "pdfinfo"}) {
    if (FindProgram(peer).empty()) continue;
    const std::vector<std::string> argv =
        peer == std::string("qpdf") ? std::vector<std::string>{peer, "--check", file} : std::vector<std::string>{peer, file};
    EXPECT_EQ(RunProgram(argv), 0) << peer;
  }
}

}  // namespace
}  // namespace folivo::view

namespace folivo::view {
namespace {

// A copy of the sample (three pages) in the test's folder, outside Documents.
fs::path SampleCopy(const fs::path& folder, const std::string& name) {
  const fs::path copy = folder / name;
  fs::copy_file(folivo::testing::SourceDir() / "samples" / "sample.pdf", copy, fs::copy_options::overwrite_existing);
  return copy;
}

// folivo-view FILE with no app running: the app starts on the document, at
// the page asked; back at the viewer's root shows the home tool; the file
// outside Documents stays as it was; closing the window ends with 0.
TEST_F(AppWindow, AFileGivenAtStartOpensInTheAppAtItsPage) {
  const fs::path file = SampleCopy(dir_.path(), "A.pdf");
  const std::string before = Sha256(file);
  ASSERT_NO_FATAL_FAILURE(StartApp({file.string(), "--page", "3"}, true));
  ASSERT_TRUE(WaitShownPage(3)) << Out() << Err();
  EXPECT_TRUE(XServer::Shared().WaitFor([&] { return !ShowsTool(kAppHomeColour) && Pixel(10, 10).r > 0; })) << Err();
  if (const char* shots = std::getenv("FOLIVO_VIEW_TEST_SCREENSHOTS"))
    RunProgram({"import", "-window", "root", (fs::path(shots) / "app-file-page-3.png").string()});
  // Back, beside the tool switcher's button.
  RunProgram({"xdotool", "mousemove", "--sync", "79", "28", "click", "1"});
  EXPECT_TRUE(HomeToolShown()) << Err();
  EXPECT_EQ(Sha256(file), before);
  EXPECT_TRUE(fs::is_empty(home_ / "Documents"));
  EXPECT_EQ(CloseAndWaitApp(), 0) << Err();
}

// With no app running, a file that is not there is refused as the running
// app's hand-off refuses it (the file and the reason on stderr, exit 2),
// and no app starts for it. A file that cannot be opened as a PDF gets the
// viewer's alert, then the home tool; the app goes on, and closing it ends
// with 0.
TEST_F(AppWindow, AMissingFileStartsNoAppAndANonPdfGetsTheAlertThenTheHomeTool) {
  const std::string missing = (dir_.path() / "no-such-file.pdf").string();
  app_ = StartProgram({kAppProgram, missing}, ChangedEnvironment(Environment()), (dir_.path() / "out").string(),
                      (dir_.path() / "err").string());
  ASSERT_GT(app_, 0);
  EXPECT_EQ(WaitApp(), 2) << "an app started for a file that is not there";
  EXPECT_EQ(Err(), "folivo: " + missing + ": cannot open the file (No such file or directory)\n");
  if (!exited_) window_test_session::EndProcess(app_);

  const fs::path text = dir_.path() / "notes.pdf";
  std::ofstream(text) << "These are notes, not a PDF.\n";
  ASSERT_NO_FATAL_FAILURE(StartApp({text.string()}));
  const std::string alert = "^notes\\.pdf is not a PDF document\\. \u2014 Folivo$";
  ASSERT_FALSE(XServer::Shared().WaitForWindow(alert, 600).empty()) << Err();
  if (const char* shots = std::getenv("FOLIVO_VIEW_TEST_SCREENSHOTS"))
    RunProgram({"import", "-window", "root", (fs::path(shots) / "app-file-unopenable.png").string()});
  ASSERT_TRUE(ClickDialog(alert, false)) << Err();
  const bool home = HomeToolShown();
  if (const char* shots = std::getenv("FOLIVO_VIEW_TEST_SCREENSHOTS"))
    RunProgram({"import", "-window", "root", (fs::path(shots) / "app-file-unopenable-then-home.png").string()});
  EXPECT_TRUE(home) << Err();
  EXPECT_EQ(CloseAndWaitApp(), 0) << Err();
  // Worded in the window, nothing on the terminal.
  EXPECT_EQ(Err().find("folivo"), std::string::npos) << Err();
}

// An encrypted copy (qpdf --encrypt): --password opens it with no question;
// without one the question comes, and Cancel leads to the home tool. A
// second folivo-view with --page hands its file over with the page.
TEST_F(AppWindow, APasswordGivenOpensTheFileAndACancelledOneLeadsHome) {
  if (FindProgram("qpdf").empty()) GTEST_SKIP() << "no qpdf to encrypt a copy";
  const fs::path sample = SampleCopy(dir_.path(), "plain.pdf");
  const fs::path locked = dir_.path() / "locked.pdf";
  ASSERT_EQ(RunProgram({"qpdf", "--encrypt", "user", "owner", "256", "--", sample.string(), locked.string()}), 0);
  ASSERT_NO_FATAL_FAILURE(StartApp({locked.string(), "--password", "user", "--page", "2"}, true));
  ASSERT_TRUE(WaitShownPage(2)) << Out() << Err();
  EXPECT_TRUE(XServer::Shared().WaitForWindow("^Password Required \u2014 Folivo$", 1).empty());
  std::string err;
  std::vector<std::string> env = Environment();
  env.push_back("FOLIVO_VIEW_REPORTS=1");
  EXPECT_EQ(RunProgram({kAppProgram, sample.string(), "--page", "3"}, nullptr, env, &err), 0) << err;
  ASSERT_TRUE(WaitShownPage(3)) << Out() << Err();
  EXPECT_EQ(kill(app_, 0), 0);
  ASSERT_EQ(CloseAndWaitApp(), 0) << Err();

  ASSERT_NO_FATAL_FAILURE(StartApp({locked.string()}));
  ASSERT_TRUE(ClickDialog("^Password Required \u2014 Folivo$", true)) << Err();
  EXPECT_TRUE(HomeToolShown()) << Err();
  EXPECT_EQ(CloseAndWaitApp(), 0) << Err();
}

// The last "shown page" line's page, zoom and page rectangle (window
// points); false before one.
struct ShownLine {
  int page = 0;
  double zoom = 0;
  // The scroll offset, in points.
  double offset_x = 0, offset_y = 0;
  double x = 0, y = 0, width = 0, height = 0;
};
bool LastShown(const std::string& out, ShownLine* shown) {
  const std::size_t at = out.rfind("shown page ");
  if (at == std::string::npos) return false;
  double dpi = 0;
  return std::sscanf(out.c_str() + at, "shown page %d zoom %lf dpi %lf offset %lf %lf rect %lf %lf %lf %lf",
                     &shown->page, &shown->zoom, &dpi, &shown->offset_x, &shown->offset_y, &shown->x, &shown->y,
                     &shown->width, &shown->height) == 9;
}

// The app's viewer takes the one-document window's options: the page at
// the zoom and in the mode asked for, in night colours; a second run hands
// its file over with its own. Night mode was for the run only.
TEST_F(AppWindow, TheViewOptionsGoToTheViewerTheAppOpens) {
  const fs::path file = SampleCopy(dir_.path(), "options.pdf");
  ASSERT_NO_FATAL_FAILURE(StartApp({file.string(), "--page", "2", "--zoom", "2", "--mode", "single", "--night"}, true));
  ShownLine shown;
  ASSERT_TRUE(XServer::Shared().WaitFor([&] { return LastShown(Out(), &shown) && shown.page == 2 && shown.zoom == 2; }, 600))
      << Out() << Err();
  if (const char* shots = std::getenv("FOLIVO_VIEW_TEST_SCREENSHOTS"))
    RunProgram({"import", "-window", "root", (fs::path(shots) / "app-options-night.png").string()});
  // The page's top shows, in night colours (dark paper), in the middle of
  // what the window shows of it (at twice the size the page is wider than
  // the window).
  const auto middle = [](const ShownLine& s) {
    return static_cast<int>((std::max(s.x, 0.0) + std::min(s.x + s.width, 1100.0)) / 2);
  };
  const int px = middle(shown), py = static_cast<int>(std::max(shown.y, 60.0) + 40);
  EXPECT_TRUE(XServer::Shared().WaitFor([&] {
    const Rgb p = Pixel(px, py);
    return p.r >= 0 && p.r < 90 && p.g < 90 && p.b < 90;
  })) << px << "," << py;
  std::string err;
  std::vector<std::string> env = Environment();
  env.push_back("FOLIVO_VIEW_REPORTS=1");
  const fs::path other = SampleCopy(dir_.path(), "other.pdf");
  EXPECT_EQ(RunProgram({kAppProgram, other.string(), "--page", "3", "--zoom", "1.5", "--mode", "continuous"}, nullptr,
                       env, &err),
            0)
      << err;
  ASSERT_TRUE(XServer::Shared().WaitFor([&] { return LastShown(Out(), &shown) && shown.page == 3 && shown.zoom == 1.5; }, 600))
      << Out() << Err();
  EXPECT_EQ(CloseAndWaitApp(), 0) << Err();
  // The next run starts in day colours.
  ASSERT_NO_FATAL_FAILURE(StartApp({file.string(), "--page", "1"}, true));
  ASSERT_TRUE(XServer::Shared().WaitFor([&] { return LastShown(Out(), &shown) && shown.page == 1; }, 600)) << Out();
  const int dx = middle(shown), dy = static_cast<int>(std::max(shown.y, 60.0) + 40);
  EXPECT_TRUE(XServer::Shared().WaitFor([&] { return Light(dx, dy); })) << dx << "," << dy;
  EXPECT_EQ(CloseAndWaitApp(), 0) << Err();
}

void Shot(const std::string& name) {
  if (const char* shots = std::getenv("FOLIVO_VIEW_TEST_SCREENSHOTS"))
    RunProgram({"import", "-window", "root", (fs::path(shots) / (name + ".png")).string()});
}

// What a read-only session may not change of its file: its bytes, its
// attributes (the reading position and bookmarks the app keeps with a
// file) and its change time.
struct FileState {
  std::string bytes, attributes;
  struct timespec changed {};
  bool operator==(const FileState& o) const {
    return bytes == o.bytes && attributes == o.attributes && changed.tv_sec == o.changed.tv_sec &&
           changed.tv_nsec == o.changed.tv_nsec;
  }
};
FileState StateOf(const fs::path& file) {
  FileState state{Sha256(file), "", {}};
  RunProgram({"getfattr", "-d", "--absolute-names", file.string()}, &state.attributes);
  struct stat info {};
  ::stat(file.c_str(), &info);
  state.changed = info.st_ctim;
  return state;
}

// --read-only, in the app's window, in the one-document window and handed
// to a running app: scrolled five screens and a page turned, the file keeps
// its bytes, attributes and change time. The turn is not saved into it: the
// close says so, offering a copy, and "Close Without Saving" leaves it be.
TEST_F(AppWindow, AReadOnlySessionChangesNothingOfItsFile) {
  if (FindProgram("getfattr").empty()) GTEST_SKIP() << "no getfattr to read the file's attributes";
  const std::string alert = "^Your Changes Could Not Be Saved \u2014 Folivo$";
  // The app speaks to a screen reader on its session bus: the alert's
  // button is found as one reads it.
  accessible_ = true;
  window_test_session::RemoveRootAccessibilityBus();
  struct Way {
    const char* what;
    bool document_window, handed;
  };
  for (const Way way : {Way{"the app's window", false, false}, Way{"the one-document window", true, false},
                        Way{"handed to a running app", false, true}}) {
    SCOPED_TRACE(way.what);
    const fs::path file = SampleCopy(dir_.path(), "paper.pdf");
    const FileState before = StateOf(file);
    if (way.handed) {
      ASSERT_NO_FATAL_FAILURE(StartApp({SampleCopy(dir_.path(), "other.pdf").string()}, true));
      ASSERT_TRUE(WaitShownPage(1)) << Out() << Err();
      std::string err;
      std::vector<std::string> env = Environment();
      env.push_back("FOLIVO_VIEW_REPORTS=1");
      const std::size_t shown_before = Out().size();
      ASSERT_EQ(RunProgram({kAppProgram, file.string(), "--read-only"}, nullptr, env, &err), 0) << err;
      // The handed file's page reported after the other's (where an earlier
      // round of this path left it: the app keeps a read-only file's place
      // in its own data).
      ASSERT_TRUE(XServer::Shared().WaitFor(
          [&] { return Out().find("shown page ", shown_before) != std::string::npos; }, 600))
          << Out() << Err();
    } else if (way.document_window) {
      exited_ = false;
      std::vector<std::string> env = Environment();
      env.push_back("FOLIVO_VIEW_REPORTS=1");
      app_ = StartProgram({kAppProgram, "--document", file.string(), "--read-only"}, ChangedEnvironment(env),
                          (dir_.path() / "out").string(), (dir_.path() / "err").string());
      ASSERT_GT(app_, 0);
      window_ = XServer::Shared().WaitForWindow("^paper.pdf", 1200);
      ASSERT_FALSE(window_.empty()) << Err();
    } else {
      ASSERT_NO_FATAL_FAILURE(StartApp({file.string(), "--read-only"}, true));
    }
    // The one-document window may reopen where the first round left the
    // file (the app keeps a read-only file's place in its own data), and
    // may report page 1 only for a moment before that: any page shown will do.
    if (way.document_window) {
      ASSERT_TRUE(XServer::Shared().WaitFor([&] { return Out().find("shown page ") != std::string::npos; }, 600))
          << Out() << Err();
    } else if (!way.handed) {
      ASSERT_TRUE(WaitShownPage(1)) << Out() << Err();
    }
    RunProgram({"xdotool", "windowfocus", "--sync", window_});
    for (int i = 0; i < 5; ++i) RunProgram({"xdotool", "key", "Page_Down"});
    RunProgram({"xdotool", "key", "r"});
    XServer::Shared().WaitStill();
    CloseWindow();
    ASSERT_FALSE(XServer::Shared().WaitForWindow(alert, 600).empty()) << "the turn was dropped unasked: " << Err();
    Shot(std::string("read-only-close-") + (way.document_window ? "document" : way.handed ? "handed" : "app"));
    // The alert's Close Without Saving, pressed where the tree says it is
    // drawn (the alert is centred on the window once shown, so it may be
    // drawn first where it was mapped: a click that missed is made again).
    ASSERT_TRUE(walk::ClickControl(app_, Environment(), "push button", "Close Without Saving",
                                   [&] { return XServer::Shared().WaitForWindow(alert, 1).empty(); }))
        << "Close Without Saving did not close the alert";
    EXPECT_EQ(WaitApp(), 2) << Err();
    EXPECT_NE(Err().find("it was opened read-only"), std::string::npos) << Err();
    EXPECT_TRUE(StateOf(file) == before) << "the file changed: " << StateOf(file).attributes;
  }
}

// --tool organise opens the app's viewer in the page grid, whose keys
// work. Edits that cannot be saved (the file moved away) keep the window
// open behind an alert that says why; "Close Without Saving" ends the run
// with 2 and the reason on stderr, the file left as it was even when it
// is back before the choice.
TEST_F(AppWindow, EditsThatCannotBeSavedOnCloseKeepTheWindowUntilTheUserDropsThem) {
  const fs::path file = SampleCopy(dir_.path(), "grid.pdf"), away = dir_.path() / "away.pdf";
  const std::string before = Sha256(file);
  // The app speaks to a screen reader on its session bus: the alert's
  // button is found as one reads it.
  accessible_ = true;
  window_test_session::RemoveRootAccessibilityBus();
  ASSERT_NO_FATAL_FAILURE(StartApp({file.string(), "--tool", "organise"}, true));
  const auto Grid = [&](int pages, std::pair<int, int>* first) {
    const std::string out = Out();
    const std::size_t at = out.rfind("organise pages ");
    if (at == std::string::npos || std::atoi(out.c_str() + at + 15) != pages) return false;
    const std::size_t centres = out.find("centres ", at);
    return centres != std::string::npos &&
           std::sscanf(out.c_str() + centres + 8, "%d,%d", &first->first, &first->second) == 2;
  };
  std::pair<int, int> centre;
  ASSERT_TRUE(XServer::Shared().WaitFor([&] { return Grid(3, &centre); }, 600)) << Err();
  RunProgram({"xdotool", "windowfocus", "--sync", window_});
  RunProgram({"xdotool", "mousemove", "--sync", std::to_string(centre.first), std::to_string(centre.second), "click",
              "1"});
  // The click selects; Delete deletes the selected page (asked again while
  // the selection has not landed).
  ASSERT_TRUE(XServer::Shared().WaitFor(
      [&] {
        RunProgram({"xdotool", "key", "Delete"});
        return XServer::Shared().WaitFor([&] { return Grid(2, &centre); }, 20);
      },
      15))
      << Err();
  fs::rename(file, away);
  CloseWindow();
  const std::string alert = "^Your Changes Could Not Be Saved \u2014 Folivo$";
  ASSERT_FALSE(XServer::Shared().WaitForWindow(alert, 600).empty()) << Err();
  EXPECT_EQ(kill(app_, 0), 0);
  if (const char* shots = std::getenv("FOLIVO_VIEW_TEST_SCREENSHOTS"))
    RunProgram({"import", "-window", "root", (fs::path(shots) / "app-save-failed-alert.png").string()});
  fs::rename(away, file);
  // Close Without Saving, pressed where the tree says it is drawn (the
  // alert is centred on the window once shown, so it may be drawn first
  // where it was mapped, and a click before it took input is made again).
  ASSERT_TRUE(walk::ClickControl(app_, Environment(), "push button", "Close Without Saving",
                                 [&] { return XServer::Shared().WaitForWindow(alert, 1).empty(); }))
      << "Close Without Saving did not close the alert";
  EXPECT_EQ(WaitApp(), 2) << Err();
  EXPECT_NE(Err().find("folivo: " + file.string() + ": the edits could not be saved: the file is no longer there\n"),
            std::string::npos)
      << Err();
  EXPECT_EQ(Sha256(file), before) << "closed without saving";
}

}  // namespace
}  // namespace folivo::view

namespace folivo::view {
namespace {

// Which window a command line gets: the app takes FILE with every option
// but --page-view (the page view's window of its own), and each option
// reaches what the app asks of the open.
TEST(AppCommandLine, TheAppTakesAFileWithEveryOptionButThePageView) {
  struct Case {
    std::vector<std::string> args;
    int code;  // the parse's exit code
    bool app;
    FileOptions options;
  } cases[] = {
      {{"a.pdf"}, 0, true, {}},
      {{"a.pdf", "--page", "2"}, 0, true, {.page = 2}},
      {{"a.pdf", "--password", "pw"}, 0, true, {.password = "pw"}},
      {{"a.pdf", "--cpu", "--page", "4", "--password", ""}, 0, true, {.page = 4, .password = ""}},
      {{"a.pdf", "--zoom", "fit"}, 0, true, {}},
      {{"a.pdf", "--zoom", "2"}, 0, true, {.zoom = 2}},
      {{"a.pdf", "--mode", "single"}, 0, true, {.mode = "single"}},
      {{"a.pdf", "--mode", "reflow", "--page", "3"}, 0, true, {.page = 3, .mode = "reflow"}},
      {{"a.pdf", "--night"}, 0, true, {.night = true}},
      {{"a.pdf", "--read-only"}, 0, true, {.read_only = true}},
      {{"a.pdf", "--tool", "organise"}, 0, true, {.tool = "organise"}},
      {{"a.pdf", "--page-view"}, 0, false, {}},
      {{"a.pdf", "--page", "0"}, 1, false, {}},
  };
  for (const Case& c : cases) {
    std::optional<cli::ViewArguments> parsed;
    cli::SetViewRunner([&](const cli::ViewArguments& arguments, std::ostream&) {
      parsed = arguments;
      return 0;
    });
    std::vector<std::string> argv = {"view"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::ostringstream out, err;
    EXPECT_EQ(cli::Run(argv, out, err), c.code) << c.args.back() << err.str();
    EXPECT_EQ(parsed && AppTakes(*parsed), c.app) << c.args.back();
    if (parsed && c.app) {
      const FileOptions options = FileOptionsOf(*parsed);
      EXPECT_EQ(options.page, c.options.page) << c.args.back();
      EXPECT_EQ(options.password, c.options.password) << c.args.back();
      EXPECT_EQ(options.zoom, c.options.zoom) << c.args.back();
      EXPECT_EQ(options.mode, c.options.mode) << c.args.back();
      EXPECT_EQ(options.night, c.options.night) << c.args.back();
      EXPECT_EQ(options.read_only, c.options.read_only) << c.args.back();
      EXPECT_EQ(options.tool, c.options.tool) << c.args.back();
      EXPECT_EQ(options.empty(), c.args.size() == 1 || (c.args[1] == "--zoom" && c.args[2] == "fit")) << c.args.back();
    }
  }
  cli::SetViewRunner(nullptr);
}

// The app's exit codes that need no window: 1 usage (a page past the last
// too), 2 no display, or a file that is not there (said before a display
// is looked for). With a window, 0 once it is closed and 0 for a file
// handed to the running app: the window tests above.
TEST(AppCommandLine, ExitCodesWithoutAWindow) {
  const std::string file = (folivo::testing::SourceDir() / "samples" / "sample.pdf").string();
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string message;
  } cases[] = {
      {{}, 2, "folivo: cannot open a window: no display"},
      {{file}, 2, "folivo: cannot open a window: no display"},
      {{file, "--page", "2", "--password", "pw"}, 2, "folivo: cannot open a window: no display"},
      // Refused before a window, as the running app's hand-off refuses them.
      {{"no-such-file.pdf"}, 2, "folivo: no-such-file.pdf: cannot open the file (No such file or directory)\n"},
      {{file, "--page", "4"}, 1, "folivo: --page 4 is past the last page (3) (try 'folivo help view')\n"},
      {{file, "--page", "0"}, 1, "--page"},
      {{file, "--bogus"}, 1, "--bogus"},
      {{"https://example.org/a.pdf"}, 1, "https://example.org/a.pdf cannot be opened"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {kAppProgram};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::string out, err;
    // No display and no session bus: nothing runs to hand a file to.
    EXPECT_EQ(RunProgram(argv, &out, {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"}, &err),
              c.code)
        << (c.args.empty() ? "(none)" : c.args.back());
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_EQ(out, "");
  }
}

}  // namespace
}  // namespace folivo::view

namespace folivo::view::app_keys_test {
namespace {

using platform::ui::testing::ChangedEnvironment;
using platform::ui::testing::FindProgram;
using platform::ui::testing::PixelAt;
using platform::ui::testing::Rgb;
using platform::ui::testing::RunProgram;
using platform::ui::testing::ScreenTopLeft;
using platform::ui::testing::StartProgram;
using platform::ui::testing::XServer;
namespace fs = std::filesystem;

// The tops of the welcome cards' pictures (scripts/make-welcome-images.py).
constexpr Rgb kWelcomeCard{20, 100, 220}, kToolsCard{40, 150, 110}, kScanCard{110, 80, 200};
// The last card's Get Started button in the 1100 x 800 window: a pill
// centred at the bottom (a click on its left half, where the deck's own
// tap would page back).
constexpr int kGetStartedX = 530, kGetStartedY = 746;

// Keys as a user types them, into the window that has the focus.
void Keys(const std::vector<std::string>& keys) {
  std::vector<std::string> argv = {"xdotool", "key", "--delay", "60"};
  argv.insert(argv.end(), keys.begin(), keys.end());
  RunProgram(argv);
}

// A new user's first start shows the welcome cards in a window of their
// own; Left and Right turn them; a click on Get Started, Return or Escape
// closes them and the home tool shows. A run killed on the cards comes
// back on the home tool. A documents folder that cannot be made (the
// user's folders name one under a plain file) is said once the cards
// have closed.
TEST_F(AppWindow, TheWelcomeCardsTurnAndCloseByGetStartedReturnAndEscape) {
  first_run_cards_ = true;
  for (const std::string close : {"click", "Return", "Escape"}) {
    SCOPED_TRACE(close);
    FreshHome();
    const bool unmade = close == "Escape";
    if (unmade) {
      fs::remove_all(home_ / "Documents");
      std::ofstream(home_ / "plain") << "a file, not a folder\n";
      fs::create_directories(home_ / ".config");
      std::ofstream(home_ / ".config" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/plain/Documents\"\n";
    }
    ASSERT_NO_FATAL_FAILURE(StartApp());
    const std::string deck = XServer::Shared().WaitForWindow(walk::TitleOf("Welcome"), 600);
    ASSERT_FALSE(deck.empty()) << Err();
    RunProgram({"xdotool", "windowfocus", "--sync", deck});
    ASSERT_TRUE(XServer::Shared().WaitFor([&] { return Pixel(10, 10) == kWelcomeCard; })) << Err();
    Keys({"Right"});
    ASSERT_TRUE(XServer::Shared().WaitFor([&] { return Pixel(10, 10) == kToolsCard; }));
    Keys({"Left"});
    ASSERT_TRUE(XServer::Shared().WaitFor([&] { return Pixel(10, 10) == kWelcomeCard; }));
    Keys({"Right", "Right", "Right"});
    ASSERT_TRUE(XServer::Shared().WaitFor([&] { return Pixel(10, 10) == kScanCard; }));
    Shot("welcome-last-card-" + close);
    if (close == "click")
      RunProgram({"xdotool", "mousemove", "--sync", std::to_string(kGetStartedX), std::to_string(kGetStartedY), "click",
                  "1"});
    else
      Keys({close});
    EXPECT_TRUE(XServer::Shared().WaitFor([&] { return XServer::Shared().WaitForWindow(walk::TitleOf("Welcome"), 1).empty(); }))
        << Err();
    if (unmade) {
      const std::string alert = "^The Documents Folder Cannot Be Used \u2014 Folivo$";
      EXPECT_FALSE(XServer::Shared().WaitForWindow(alert, 600).empty()) << Err();
      Shot("welcome-closed-documents-unmade");
      EXPECT_TRUE(ClickDialog(alert, false)) << Err();
      EXPECT_EQ(Err().find("presentation by"), std::string::npos) << Err();
    }
    EXPECT_TRUE(HomeToolShown()) << Err();
    Shot("welcome-closed-by-" + close);
    EXPECT_EQ(CloseAndWaitApp(), 0) << Err();
  }
  // Killed on the cards, the next run shows the home tool.
  FreshHome();
  ASSERT_NO_FATAL_FAILURE(StartApp());
  ASSERT_FALSE(XServer::Shared().WaitForWindow(walk::TitleOf("Welcome"), 600).empty()) << Err();
  kill(app_, SIGKILL);
  int status = 0;
  waitpid(app_, &status, 0);
  exited_ = true;
  ASSERT_NO_FATAL_FAILURE(StartApp());
  EXPECT_TRUE(HomeToolShown()) << Err();
  Shot("welcome-killed-then-home");
  EXPECT_EQ(CloseAndWaitApp(), 0) << Err();
}

// `folivo view FILE` on a first run shows FILE, not the cards; they come at
// the next start without a file.
TEST_F(AppWindow, AFileAskedForOnAFirstRunShowsBeforeTheWelcomeCards) {
  first_run_cards_ = true;
  const fs::path file = SampleCopy(dir_.path(), "A.pdf");
  std::vector<std::string> env = Environment();
  env.push_back("FOLIVO_VIEW_REPORTS=1");
  app_ = StartProgram({FOLIVO_EXECUTABLE, "view", file.string()}, ChangedEnvironment(env),
                      (dir_.path() / "out").string(), (dir_.path() / "err").string());
  ASSERT_GT(app_, 0);
  window_ = XServer::Shared().WaitForWindow(walk::AnyAppTitle(), 1200);
  ASSERT_FALSE(window_.empty()) << Err();
  RunProgram({"xdotool", "windowmove", "--sync", window_, "0", "0"});
  ASSERT_TRUE(WaitShownPage(1)) << Out() << Err();
  EXPECT_TRUE(XServer::Shared().WaitForWindow(walk::TitleOf("Welcome"), 1).empty());
  Shot("first-run-file-shown");
  EXPECT_EQ(CloseAndWaitApp(), 0) << Err();
  ASSERT_NO_FATAL_FAILURE(StartApp());
  EXPECT_FALSE(XServer::Shared().WaitForWindow(walk::TitleOf("Welcome"), 600).empty()) << Err();
}

// The last "shown page" line; none before one.
std::optional<ShownLine> LastShown(const std::string& out) {
  ShownLine shown;
  if (!LastShown(out, &shown)) return std::nullopt;
  return shown;
}

// Six pages of 612 x 792 points, each with "Page N needle" on it.
fs::path SixPages(const fs::path& folder) {
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string kids;
  for (int i = 0; i < 6; ++i) {
    kids += std::to_string(4 + 2 * i) + " 0 R ";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                      "/Contents " + std::to_string(5 + 2 * i) + " 0 R >>");
    const std::string ops = "BT /F1 36 Tf 72 " + std::to_string(600 - 60 * i) + " Td (Page " + std::to_string(i + 1) +
                            " needle) Tj ET";
    objects.push_back("<< /Length " + std::to_string(ops.size()) + " >>\nstream\n" + ops + "\nendstream");
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count 6 >>";
  const fs::path file = folder / "six.pdf";
  std::ofstream(file, std::ios::binary) << folivo::testing::WritePdf(objects);
  return file;
}

// The window is titled by the document it shows, by its file name (as the
// one-document window titles it, even when the file's Info gives a title
// of its own), then the app's name; back in the file browser, by the
// folder.
TEST_F(AppWindow, TheWindowIsTitledByTheDocumentItShowsAndThenByItsFolder) {
  const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>";
  const fs::path titled = dir_.path() / "q3.pdf";
  std::ofstream(titled, std::ios::binary) << folivo::testing::WritePdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", page,
       "<< /Title ( Quarterly Report\n) >>"},
      "/Info 4 0 R");
  struct Case {
    fs::path file;
    std::string title;
  };
  for (const Case& c : {Case{titled, "q3.pdf"}, Case{SixPages(dir_.path()), "six.pdf"}}) {
    SCOPED_TRACE(c.title);
    ASSERT_NO_FATAL_FAILURE(StartApp({c.file.string()}, true));
    ASSERT_TRUE(WaitShownPage(1)) << Out() << Err();
    EXPECT_FALSE(XServer::Shared().WaitForWindow(walk::TitleOf(c.title), 600).empty()) << Err();
    RunProgram({"xdotool", "mousemove", "--sync", "600", "400"});
    RunProgram({"xdotool", "windowfocus", "--sync", window_});
    // Alt+Left: the file browser, titled by its folder (again while the
    // document still shows: a key sent before the window took the focus
    // is lost).
    bool back = false;
    for (int attempt = 0; attempt < 3 && !back; ++attempt) {
      Keys({"alt+Left"});
      back = !XServer::Shared().WaitForWindow(walk::TitleOf("On This Computer"), 200).empty();
    }
    EXPECT_TRUE(back) << Err();
    Shot("title-" + c.file.stem().string());
    EXPECT_EQ(CloseAndWaitApp(), 0) << Err();
  }
}

// The reader's keys of docs/commands.md in the app's window, a row a key
// (or keys) with what the next report must show; then find (Return and F3
// forward, Shift+Return and Shift+F3 back), Escape's order, Ctrl+L, the
// desktop's Ctrl+S and Ctrl+P, and Alt+Left.
TEST_F(AppWindow, TheReadersKeysActInTheAppsWindow) {
  const fs::path file = SixPages(dir_.path());
  ASSERT_NO_FATAL_FAILURE(StartApp({file.string()}, true));
  ASSERT_TRUE(WaitShownPage(1)) << Out() << Err();
  RunProgram({"xdotool", "mousemove", "--sync", "600", "400"});
  RunProgram({"xdotool", "windowfocus", "--sync", window_});
  const double fit = LastShown(Out()).value().zoom;
  struct Row {
    std::vector<std::string> keys;
    std::function<bool(const ShownLine& before, const ShownLine& after)> shows;
    const char* what;
  };
  const std::vector<Row> rows = {
      {{"plus"}, [](const ShownLine& b, const ShownLine& a) { return a.zoom > b.zoom; }, "+ zooms in"},
      {{"Right"}, [](const ShownLine& b, const ShownLine& a) { return a.offset_x > b.offset_x; }, "Right scrolls right"},
      {{"Left"}, [](const ShownLine& b, const ShownLine& a) { return a.offset_x < b.offset_x; }, "Left scrolls left"},
      {{"Down"}, [](const ShownLine& b, const ShownLine& a) { return a.offset_y > b.offset_y; }, "Down scrolls down"},
      {{"Up"}, [](const ShownLine& b, const ShownLine& a) { return a.offset_y < b.offset_y; }, "Up scrolls up"},
      {{"minus"}, [](const ShownLine& b, const ShownLine& a) { return a.zoom < b.zoom; }, "- zooms out"},
      {{"ctrl+plus"}, [](const ShownLine& b, const ShownLine& a) { return a.zoom > b.zoom; }, "Ctrl+plus zooms in"},
      {{"ctrl+minus"}, [](const ShownLine& b, const ShownLine& a) { return a.zoom < b.zoom; }, "Ctrl+minus zooms out"},
      {{"plus", "0"}, [fit](const ShownLine&, const ShownLine& a) { return a.zoom == fit; }, "0 fits"},
      {{"Page_Down"}, [](const ShownLine& b, const ShownLine& a) { return a.offset_y > b.offset_y; }, "Page Down"},
      {{"End"}, [](const ShownLine&, const ShownLine& a) { return a.page == 6; }, "End"},
      {{"Home"}, [](const ShownLine&, const ShownLine& a) { return a.page == 1; }, "Home"},
      {{"r"}, [](const ShownLine&, const ShownLine& a) { return a.width > a.height; }, "R turns the page"},
      {{"r", "r", "r"}, [](const ShownLine&, const ShownLine& a) { return a.width < a.height; }, "R thrice more"},
      {{"Delete", "End"}, [](const ShownLine&, const ShownLine& a) { return a.page == 5; }, "Delete deletes the page"},
      {{"Home"}, [](const ShownLine&, const ShownLine& a) { return a.page == 1; }, "Home again"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // A row's keys go once the last row's scroll has ended: Home reports
    // page 1 while it still slides there, and an R then turns the page
    // passing by.
    XServer::Shared().WaitStill();
    const ShownLine before = LastShown(Out()).value();
    Keys(row.keys);
    EXPECT_TRUE(XServer::Shared().WaitFor([&] {
      const std::optional<ShownLine> now = LastShown(Out());
      return now && row.shows(before, *now);
    })) << Out().substr(Out().size() > 600 ? Out().size() - 600 : 0);
  }

  // Find: Ctrl+F opens the bar with the focus in its field, which takes the
  // letters ("r" turns no page); each Return goes to the next hit.
  Keys({"ctrl+f"});
  RunProgram({"xdotool", "type", "--delay", "40", "r"});
  Keys({"BackSpace"});
  RunProgram({"xdotool", "type", "--delay", "40", "needle"});
  Keys({"Return"});
  for (int page : {2, 3}) {
    Keys({"Return"});
    EXPECT_TRUE(WaitShownPage(page)) << page << Out().substr(Out().size() > 600 ? Out().size() - 600 : 0);
  }
  EXPECT_LT(LastShown(Out()).value().width, LastShown(Out()).value().height) << "a letter typed into the field turned the page";
  Keys({"shift+F3"});
  EXPECT_TRUE(WaitShownPage(2));
  Keys({"F3"});
  EXPECT_TRUE(WaitShownPage(3));
  Keys({"shift+Return"});
  EXPECT_TRUE(WaitShownPage(2)) << "Shift+Return in the field goes to the previous hit";
  Keys({"Return"});
  EXPECT_TRUE(WaitShownPage(3));
  Shot("app-keys-find");
  // Escape leaves the find bar (the page keys are the page's again); more
  // Escapes leave the app's window open. The next key goes once the find
  // bar has left the window's top and the screen stands still: on a busy
  // machine the screen may stand still before the app has handled Escape
  // at all, and a key then still reaches the find field.
  const platform::Image finding = XServer::Shared().WaitStill(1100, 800);
  Keys({"Escape"});
  EXPECT_TRUE(XServer::Shared().WaitFor([&] {
    const platform::Image now = ScreenTopLeft(1100, 800);
    return now.width() > 0 && platform::ui::testing::RegionPsnr(now, finding, 0, 0, 1100, 44) < 30;
  })) << "the find bar stayed after Escape";
  XServer::Shared().WaitStill();
  Keys({"r"});
  EXPECT_TRUE(XServer::Shared().WaitFor([&] { return LastShown(Out()).value().width > LastShown(Out()).value().height; }))
      << Out().substr(Out().size() > 600 ? Out().size() - 600 : 0);
  Keys({"Escape", "Escape", "r"});
  EXPECT_TRUE(XServer::Shared().WaitFor([&] { return LastShown(Out()).value().width < LastShown(Out()).value().height; }))
      << Out().substr(Out().size() > 600 ? Out().size() - 600 : 0);
  EXPECT_EQ(kill(app_, 0), 0);
  // Ctrl+L asks for a page.
  Keys({"ctrl+l"});
  const std::string go_to = XServer::Shared().WaitForWindow("^Go to Page \u2014 Folivo$", 600);
  ASSERT_FALSE(go_to.empty()) << Err();
  RunProgram({"xdotool", "windowfocus", "--sync", go_to});
  RunProgram({"xdotool", "type", "--delay", "40", "5"});
  Keys({"Return"});
  EXPECT_TRUE(WaitShownPage(5)) << Out().substr(Out().size() > 600 ? Out().size() - 600 : 0);
  RunProgram({"xdotool", "windowfocus", "--sync", window_});
  // Ctrl+S asks where to save a copy, a name of the copy's own in
  // Documents proposed, and Return takes them; Ctrl+P shows the print
  // dialog, which Escape closes.
  Keys({"ctrl+s"});
  const std::string save = XServer::Shared().WaitForWindow("^Save a Copy$", 600);
  ASSERT_FALSE(save.empty()) << Err();
  RunProgram({"xdotool", "windowfocus", "--sync", save});
  XServer::Shared().WaitStill();
  Shot("app-keys-save-a-copy");
  Keys({"Return"});
  EXPECT_TRUE(XServer::Shared().WaitFor([&] { return fs::exists(home_ / "Documents" / "six (copy).pdf"); })) << Err();
  RunProgram({"xdotool", "windowfocus", "--sync", window_});
  Keys({"ctrl+p"});
  const std::string print = XServer::Shared().WaitForWindow("^Print six\\.pdf$", 600);
  EXPECT_FALSE(print.empty()) << Err();
  Shot("app-keys-print");
  if (!print.empty()) {
    RunProgram({"xdotool", "windowfocus", "--sync", print});
    Keys({"Escape"});
    EXPECT_TRUE(XServer::Shared().WaitFor([&] { return XServer::Shared().WaitForWindow("^Print six\\.pdf$", 1).empty(); }));
  }
  // Alt+Left is back: the home tool, with the Delete saved into the file
  // where it lies (no alert in the way).
  RunProgram({"xdotool", "windowfocus", "--sync", window_});
  Keys({"alt+Left"});
  EXPECT_TRUE(HomeToolShown()) << Err();
  Shot("app-keys-back");
  if (!FindProgram("qpdf").empty()) {
    std::string pages;
    EXPECT_EQ(RunProgram({"qpdf", "--show-npages", file.string()}, &pages), 0);
    EXPECT_EQ(pages, "5\n");
  }
  EXPECT_EQ(CloseAndWaitApp(), 0) << Err();
}

// The app on its accessibility bus: the controls found by their names as
// a screen reader finds them, where they stand on screen.
class AppKeysWindow : public AppWindow {
 protected:
  void SetUp() override {
    if (!folivo::testing::PythonWith("gi")) GTEST_SKIP() << "no Python with GObject introspection";
    accessible_ = true;
    AppWindow::SetUp();
  }
  using Node = walk::Control;
  // Every window of the app, depth first.
  std::vector<Node> Tree() const { return walk::ReadControls(app_, Environment()); }
  // Whether a control of that role and name shows (polled a bounded number
  // of times), or, with shown false, shows no more.
  bool Shows(const std::string& role, const std::string& name, bool shown = true, int rounds = 100) const {
    return XServer::Shared().WaitFor(
        [&] {
          const std::vector<Node> tree = Tree();
          // A dialog's button (GTK's), by its label (walk::NamedAs).
          const bool there = std::any_of(tree.begin(), tree.end(), [&](const Node& n) {
            return n.role == role && walk::NamedAs(n.name, name) && n.width > 0 && n.height > 0;
          });
          return there == shown;
        },
        rounds);
  }
  // The focused text field's name, empty when none has the focus.
  std::string FocusedField() const {
    for (const Node& n : Tree())
      if (n.role == "text" && n.states.find("focused") != std::string::npos) return n.name;
    return {};
  }
  // A click in the middle of the control once it shows.
  bool Click(const std::string& role, const std::string& name) {
    const Node* control = nullptr;
    std::vector<Node> tree;
    XServer::Shared().WaitFor([&] {
      tree = Tree();
      control = nullptr;
      for (const Node& n : tree)
        if (n.role == role && n.name == name && n.width > 0 && n.height > 0) control = &n;
      return control != nullptr;
    });
    if (!control) return false;
    RunProgram({"xdotool", "mousemove", "--sync", std::to_string(control->x + control->width / 2),
                std::to_string(control->y + control->height / 2), "click", "1"});
    return true;
  }
  // The window of the app that has the keys again (a dialog took them).
  void FocusApp() {
    RunProgram({"xdotool", "mousemove", "--sync", "600", "400"});
    RunProgram({"xdotool", "windowfocus", "--sync", window_});
  }
  // The page the "shown page" line of the reports shows last; 0 before one.
  int ShownPageNow() {
    const std::optional<ShownLine> shown = LastShown(Out());
    return shown ? shown->page : 0;
  }
};

// A new user's first start: once the welcome cards close, the source
// switcher opens by itself, over the list in its frame; the row chosen
// closes it and the chosen source's list is drawn where it stood, and it
// opens by itself nowhere after: not on that list, not on the list the
// user picks next, not on coming back from a document by Back.
TEST_F(AppKeysWindow, AFirstStartsSourceSwitcherOpensAsTheCardsCloseAndNeverAgainByItself) {
  namespace a11y = platform::ui::gtk::testing;
  first_run_cards_ = true;
  const std::string document = "Квартальный отчёт.pdf";
  fs::copy_file(SixPages(dir_.path()), home_ / "Documents" / document);
  ASSERT_NO_FATAL_FAILURE(StartApp({}, true));
  const std::string deck = XServer::Shared().WaitForWindow(walk::TitleOf("Welcome"), 600);
  ASSERT_FALSE(deck.empty()) << Err();
  RunProgram({"xdotool", "windowfocus", "--sync", deck});
  ASSERT_TRUE(XServer::Shared().WaitFor([&] { return Pixel(10, 10) == kWelcomeCard; })) << Err();
  Keys({"Escape"});
  ASSERT_TRUE(XServer::Shared().WaitFor([&] { return XServer::Shared().WaitForWindow(walk::TitleOf("Welcome"), 1).empty(); }));
  // The switcher's nodes where its popover stands on the screen; none
  // while none is up.
  const auto switcher = [&] { return a11y::PopoverNodesOnScreen(app_, a11y::ReadTree(app_, false, Environment())); };
  const auto still_rows = [&](const std::string& row) {
    std::vector<a11y::Node> now, before;
    XServer::Shared().WaitFor(
        [&] {
          before = std::move(now);
          now = switcher();
          const a11y::Node *a = a11y::Find(now, "list item", row), *b = a11y::Find(before, "list item", row);
          return a && b && a->x == b->x && a->y == b->y;
        },
        300);
    return now;
  };
  // Its row clicked at its centre (again, a bounded number of times, while
  // a click did not reach the popover), until it has closed and its
  // button names the source.
  const auto pick = [&](const std::string& row) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      const std::vector<a11y::Node> rows = still_rows(row);
      const a11y::Node* at = a11y::Find(rows, "list item", row);
      if (!at) return false;
      RunProgram({"xdotool", "mousemove", "--sync", std::to_string(static_cast<int>(at->MidX())),
                  std::to_string(static_cast<int>(at->MidY())), "click", "1"});
      if (XServer::Shared().WaitFor([&] { return switcher().empty() && Shows("push button", row, true, 1); }, 40))
        return true;
    }
    return false;
  };
  std::vector<a11y::Node> rows = still_rows("Recent");
  ASSERT_NE(a11y::Find(rows, "list item", "Recent"), nullptr) << "no switcher opened as the cards closed\n" << Err();
  XServer::Shared().WaitStill();
  Shot("first-start-switcher");
  const a11y::Node recent = *a11y::Find(rows, "list item", "Recent");
  ASSERT_TRUE(pick("Recent")) << Err();
  XServer::Shared().WaitStill();
  Shot("first-start-recent-chosen");
  EXPECT_TRUE(switcher().empty()) << "the switcher opened again on the list chosen";
  // Where the row's name was drawn, the list's white.
  for (const int x : {static_cast<int>(recent.x) + 16, static_cast<int>(recent.MidX())})
    EXPECT_TRUE(Light(x, static_cast<int>(recent.MidY()))) << "the switcher is still drawn at " << x;
  // The documents, picked from the switcher's button, then the document's
  // row and Back.
  ASSERT_TRUE(Click("push button", "Recent"));
  ASSERT_TRUE(pick("On This Computer")) << Err();
  ASSERT_TRUE(Click("label", document)) << Err();
  ASSERT_TRUE(WaitShownPage(1)) << Out() << Err();
  ASSERT_TRUE(Click("push button", "Back"));
  ASSERT_TRUE(Shows("label", document)) << Err();
  XServer::Shared().WaitStill();
  Shot("first-start-back-home");
  EXPECT_TRUE(switcher().empty()) << "the switcher opened by itself on coming back";
  EXPECT_EQ(CloseAndWaitApp(), 0) << Err();
}

// The file browser: Ctrl+F puts the focus in its search field, whose
// typing filters the list of the documents folder.
TEST_F(AppKeysWindow, CtrlFInTheFileBrowserTypesIntoItsSearch) {
  for (const char* name : {"alpha.pdf", "beta.pdf"}) fs::copy_file(SixPages(dir_.path()), home_ / "Documents" / name,
                                                                    fs::copy_options::overwrite_existing);
  ASSERT_NO_FATAL_FAILURE(StartApp());
  ASSERT_TRUE(HomeToolShown()) << Err();
  ASSERT_TRUE(Shows("label", "alpha.pdf")) << Err();
  ASSERT_TRUE(Shows("label", "beta.pdf"));
  EXPECT_EQ(FocusedField(), "");
  FocusApp();
  Keys({"ctrl+f"});
  EXPECT_TRUE(XServer::Shared().WaitFor([&] { return FocusedField() == "Search"; }, 100)) << Err();
  RunProgram({"xdotool", "type", "--delay", "60", "bet"});
  EXPECT_TRUE(Shows("label", "alpha.pdf", false)) << "the list was not filtered";
  EXPECT_TRUE(Shows("label", "beta.pdf"));
  Shot("app-keys-browser-search");
  EXPECT_EQ(CloseAndWaitApp(), 0) << Err();
}

// The keys of the document screen's tools and of the desktop in the app's
// window started on a file as a user starts it, a row a key with what it
// brings on screen: Delete then Ctrl+Z (undone at once, a toast naming the
// step), Ctrl+Shift+Z and Ctrl+Y redoing it and Ctrl+Z undoing it again,
// Ctrl+Shift+O in and out of the page grid and Escape out of it, E in and
// out of the editing mode and Escape out of it (the document stays),
// Ctrl+C copying a word a long press selected, Ctrl+O showing the
// desktop's file chooser (cancelled). Escape
// never goes back from the document, nor closes the window.
TEST_F(AppKeysWindow, TheToolsAndDesktopKeysActInTheAppsWindow) {
  if (FindProgram("xclip").empty()) GTEST_SKIP() << "no xclip to read the clipboard";
  const fs::path file = SixPages(dir_.path());
  ASSERT_NO_FATAL_FAILURE(StartApp({file.string()}, true));
  ASSERT_TRUE(WaitShownPage(1)) << Out() << Err();
  ASSERT_TRUE(Shows("push button", "Share")) << Err();
  FocusApp();
  const auto page = [&](int wanted) { return [&, wanted] { return WaitShownPage(wanted, 200); }; };
  const auto grid = [&](bool in) {
    return [&, in] {
      return XServer::Shared().WaitFor([&] {
        const std::string out = Out();
        const std::size_t organise = out.rfind("organise pages 6 "), shown = out.rfind("shown page ");
        return in ? organise != std::string::npos && (shown == std::string::npos || organise > shown)
                  : shown != std::string::npos && (organise == std::string::npos || shown > organise);
      });
    };
  };
  const auto shows = [&](const char* role, const char* name, bool shown = true) {
    return [&, role, name, shown] { return Shows(role, name, shown); };
  };
  const auto window = [](const char* title, bool shown = true) {
    return [title, shown] {
      return XServer::Shared().WaitFor([&] { return XServer::Shared().WaitForWindow(title, 1).empty() != shown; });
    };
  };
  // Where "needle" lies on the first page (72 + 36 * 0.556 * 7 points
  // from the left, 600 from the bottom, 36 points high), from a report of
  // page 1 that places it inside the page area (below the bar at 62): one
  // sent while Home still slid there puts it above the window.
  const auto needle = [&] {
    std::pair<int, int> at{-1, -1};
    XServer::Shared().WaitFor([&] {
      const std::optional<ShownLine> s = LastShown(Out());
      if (!s || s->page != 1) return false;
      const double k = s->width / 612;
      at = {static_cast<int>(s->x + (72 + 190) * k), static_cast<int>(s->y + (792 - 612) * k)};
      return at.first >= 40 && at.second >= 62 + 10;
    });
    return at;
  };
  std::string copied;
  struct Row {
    std::function<void()> act;
    std::function<bool()> shows;
    const char* what;
  };
  const auto keys = [](std::vector<std::string> typed) { return [typed] { Keys(typed); }; };
  const std::vector<Row> rows = {
      {keys({"Delete", "End"}), page(5), "Delete deletes the page"},
      {keys({"Home", "ctrl+z"}), shows("label", "Undid Delete Page"), "Ctrl+Z undoes at once, a toast naming it"},
      {keys({"End"}), page(6), "the page is back, no question asked"},
      {keys({"ctrl+shift+z", "End"}), page(5), "Ctrl+Shift+Z redoes the deletion"},
      {keys({"ctrl+z", "End"}), page(6), "Ctrl+Z undoes it again, never putting it back"},
      {keys({"ctrl+y", "End"}), page(5), "Ctrl+Y redoes it too"},
      {keys({"ctrl+z", "End"}), page(6), "and Ctrl+Z undoes it"},
      {keys({"Home", "ctrl+shift+o"}), grid(true), "Ctrl+Shift+O: the page grid"},
      {keys({"ctrl+shift+o"}), grid(false), "Ctrl+Shift+O again: the pages"},
      {keys({"ctrl+shift+o"}), grid(true), "the grid again"},
      {keys({"Escape"}), grid(false), "Escape leaves the grid"},
      {keys({"e"}), shows("label", "Edit PDF"), "E: the editing mode"},
      {keys({"e"}), shows("push button", "Share"), "E again: the reading mode"},
      {keys({"e"}), shows("label", "Edit PDF"), "the editing mode again"},
      {keys({"Escape"}), shows("push button", "Share"), "Escape leaves the editing mode"},
      // Escape closing a menu over the document first is the one-document
      // window's test (DocumentWindow.EscapeClosesTheViewModeMenuBeforeTheWindow,
      // the same key map): here the View mode menu, pressed inside this long
      // walk, did not open reliably on a busy machine.
      {keys({"Escape", "Escape", "End"}), page(6), "the document stays, taking its keys"},
      {keys({"Home"}), page(1), "Home"},
      {[&] {
         const auto [x, y] = needle();
         RunProgram({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y), "mousedown", "1"});
         // Held until the word is selected: a third of the middle of the
         // word tinted in the selection's blue.
         XServer::Shared().WaitFor([&] {
           const platform::Image screen = ScreenTopLeft(1280, 1024);
           if (screen.width() == 0) return false;
           int tinted = 0;
           for (int dy = -10; dy < 10; ++dy)
             for (int dx = -40; dx < 40; ++dx) {
               const Rgb p = PixelAt(screen, x + dx, y + dy);
               tinted += p.b > 230 && p.b - p.r > 30;
             }
           return tinted > 80 * 20 / 3;
         });
         RunProgram({"xdotool", "mouseup", "1"});
         Keys({"ctrl+c"});
       },
       [&] {
         return XServer::Shared().WaitFor([&] {
           copied.clear();
           return RunProgram({"xclip", "-o", "-selection", "clipboard"}, &copied) == 0 && copied == "needle";
         });
       },
       "Ctrl+C copies the word a long press selected"},
      {keys({"ctrl+o"}), window("^Open$"), "Ctrl+O: the desktop's file chooser"},
      {[] {
         Shot("app-keys-chooser");
         RunProgram({"xdotool", "windowfocus", "--sync", XServer::Shared().WaitForWindow("^Open$", 1)});
         Keys({"Escape"});
       },
       window("^Open$", false), "Escape cancels it"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    row.act();
    const bool shown = row.shows();
    std::string name = std::string("app-keys-") + row.what;
    for (char& c : name)
      if (!std::isalnum(static_cast<unsigned char>(c))) c = '-';
    Shot(name);
    EXPECT_TRUE(shown) << Out().substr(Out().size() > 600 ? Out().size() - 600 : 0) << Err();
  }
  EXPECT_EQ(copied, "needle");
  EXPECT_EQ(ShownPageNow(), 1);
  EXPECT_EQ(kill(app_, 0), 0) << "Escape closed the app's window";
  FocusApp();
  EXPECT_EQ(CloseAndWaitApp(), 0) << Err();
}

// Run with the paragraph editor's window tests (FOLIVO_EDIT_WINDOW_TEST):
// in the app's window E opens the editing mode and a click a paragraph;
// the letters typed there are the paragraph's ("e" leaves no mode, "r"
// turns no page), Ctrl+Return is Done and closing saves them into the file.
class ParagraphKeysWindow : public AppKeysWindow {};

TEST_F(ParagraphKeysWindow, LettersTypedInAParagraphReachNoShortcutInTheAppsWindow) {
  if (!std::getenv("FOLIVO_EDIT_WINDOW_TEST"))
    GTEST_SKIP() << "set FOLIVO_EDIT_WINDOW_TEST=1 to edit a paragraph in the window";
  FOLIVO_CORPUS_OR_SKIP(corpus);
  const fs::path sample = corpus / "pypdf/002-trivial-libre-office-writer/002-trivial-libre-office-writer.pdf";
  if (!fs::exists(sample)) GTEST_SKIP() << "pypdf 002 is not in the corpus";
  const fs::path file = dir_.path() / "letters.pdf";
  fs::copy_file(sample, file);
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_NO_FATAL_FAILURE(StartApp({file.string()}, true));
  ASSERT_TRUE(WaitShownPage(1)) << Out() << Err();
  ASSERT_TRUE(Shows("push button", "Share")) << Err();
  FocusApp();
  Keys({"e"});
  const bool editing = Shows("label", "Edit PDF");
  Shot("app-keys-paragraph-editing");
  ASSERT_TRUE(editing) << "E did not start the editing mode: " << Err();
  // The paragraph near the page's top (a page of 595 x 842 points): the
  // editor's toolbar comes up at the bottom once it is open; the tap goes
  // again while none came (the mode's page takes taps once it stands).
  const ShownLine shown = LastShown(Out()).value();
  const double k = shown.width / 595;
  const int x = static_cast<int>(shown.x + 200 * k), y = static_cast<int>(shown.y + 100 * k);
  // The editor open: its panel and its toolbar at the window's bottom, as
  // a screen reader reads them (Bold greyed where the face has no bold).
  const auto editor_open = [&](bool open) {
    return XServer::Shared().WaitFor(
        [&] {
          const walk::Controls tree = Tree();
          return (walk::Named(tree, "Paragraph editor") && walk::FindShown(tree, "push button", "Bold")) == open;
        },
        200);
  };
  bool opened = false;
  for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
    RunProgram({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"});
    opened = editor_open(true);
  }
  ASSERT_TRUE(opened) << "no editor opened over the paragraph: " << Err();
  // The editor's web page takes the keys once it has drawn (it tells no
  // screen reader it is ready); what they did shows in the file.
  XServer::Shared().WaitStill(1100, 800);
  Shot("app-keys-paragraph-open");
  RunProgram({"xdotool", "key", "--delay", "80", "End", "space", "e", "r"});
  XServer::Shared().WaitStill(1100, 800);
  Shot("app-keys-paragraph-typed");
  // Still in the paragraph, the editing mode on, on the same page unturned.
  EXPECT_TRUE(Shows("label", "Edit PDF"));
  EXPECT_TRUE(editor_open(true)) << "the paragraph's editor went";
  EXPECT_EQ(LastShown(Out()).value().page, 1);
  EXPECT_LT(LastShown(Out()).value().width, LastShown(Out()).value().height) << "a letter turned the page";
  // Done, then the window closed: the letters are in the file.
  bool done = false;
  for (int attempt = 0; attempt < 3 && !done; ++attempt) {
    Keys({"ctrl+Return"});
    done = editor_open(false);
  }
  ASSERT_TRUE(done) << "the editor stayed open: " << Err();
  XServer::Shared().WaitStill(1100, 800);
  EXPECT_EQ(CloseAndWaitApp(), 0) << Err();
  // One " er" more than the sample has.
  const auto count = [](const fs::path& pdf) {
    std::string text;
    RunProgram({"pdftotext", pdf.string(), "-"}, &text);
    int n = 0;
    for (std::size_t at = text.find(" er"); at != std::string::npos; at = text.find(" er", at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count(file), count(sample) + 1) << "the letters typed are not in the file";
}

// In single-page mode Left and Right turn the pages.
TEST_F(AppWindow, LeftAndRightTurnThePagesInSinglePageMode) {
  const fs::path file = SixPages(dir_.path());
  ASSERT_NO_FATAL_FAILURE(StartApp({file.string(), "--mode", "single"}, true));
  ASSERT_TRUE(WaitShownPage(1)) << Out() << Err();
  RunProgram({"xdotool", "mousemove", "--sync", "600", "400"});
  RunProgram({"xdotool", "windowfocus", "--sync", window_});
  Keys({"Right"});
  EXPECT_TRUE(WaitShownPage(2)) << Out();
  Keys({"Right"});
  EXPECT_TRUE(WaitShownPage(3)) << Out();
  Keys({"Left"});
  EXPECT_TRUE(WaitShownPage(2)) << Out();
  EXPECT_EQ(CloseAndWaitApp(), 0) << Err();
}

// Bad input answered in words: an unknown option is named; with the app
// running, a file that is not there (or a folder) is refused by the run
// that would hand it over, and a second run without a file brings the app
// forward; a text file named .pdf gets an alert saying it is no PDF, naming
// it; a wrong password brings the dialog back (saying so), the right one
// opens the file.
TEST_F(AppWindow, BadInputIsAnsweredInWordsWithItsExitCode) {
  struct Row {
    std::vector<std::string> argv;
    int exit;
    std::string err;  // what stderr holds
  };
  const std::string missing = (dir_.path() / "missing.pdf").string();
  const std::string folder = dir_.path().string();
  const std::string three_pages = SampleCopy(dir_.path(), "three.pdf").string();
  for (const Row& row : std::vector<Row>{
           {{kAppProgram, "--bogus"}, 1, "folivo: unknown option --bogus"},
           {{FOLIVO_EXECUTABLE, "view", "--bogus"}, 1, "folivo: unknown option --bogus"},
       }) {
    SCOPED_TRACE(row.argv.back());
    std::string err;
    EXPECT_EQ(RunProgram(row.argv, nullptr, Environment(), &err), row.exit) << err;
    EXPECT_NE(err.find(row.err), std::string::npos) << err;
  }
  ASSERT_NO_FATAL_FAILURE(StartApp({}, true));
  CloseFirstSourceSwitcher();
  for (const Row& row : std::vector<Row>{
           {{kAppProgram, missing}, 2, "folivo: " + missing + ": cannot open the file (No such file or directory)\n"},
           {{kAppProgram, missing, "--page", "2"}, 2,
            "folivo: " + missing + ": cannot open the file (No such file or directory)\n"},
           {{kAppProgram, folder}, 2, "folivo: " + folder + ": is a directory, not a file\n"},
           {{FOLIVO_EXECUTABLE, "view", missing}, 2,
            "folivo: " + missing + ": cannot open the file (No such file or directory)\n"},
           // Refused as the one-document window refuses it, not shown at the last page.
           {{FOLIVO_EXECUTABLE, "view", three_pages, "--page", "999"}, 1,
            "folivo: --page 999 is past the last page (3) (try 'folivo help view')\n"},
           {{kAppProgram, three_pages, "--page", "4", "--zoom", "2"}, 1,
            "folivo: --page 4 is past the last page (3) (try 'folivo help view')\n"},
           {{FOLIVO_EXECUTABLE, "view", "--bogus", three_pages}, 1, "folivo: unknown option --bogus (try 'folivo help view')\n"},
           {{kAppProgram}, 0, ""},
       }) {
    SCOPED_TRACE(row.argv.size() > 1 ? row.argv[1] : "no file");
    std::string err;
    EXPECT_EQ(RunProgram(row.argv, nullptr, Environment(), &err), row.exit) << err;
    EXPECT_EQ(err, row.err);
  }
  EXPECT_EQ(kill(app_, 0), 0);

  // A text file named .pdf: the alert says it is no PDF, and names it.
  const fs::path text = dir_.path() / "notes.pdf";
  std::ofstream(text) << "These are notes, not a PDF.\n";
  std::string err;
  EXPECT_EQ(RunProgram({kAppProgram, text.string()}, nullptr, Environment(), &err), 0) << err;
  const std::string not_pdf = "^notes\\.pdf is not a PDF document\\. \u2014 Folivo$";
  EXPECT_FALSE(XServer::Shared().WaitForWindow(not_pdf, 600).empty()) << Err();
  Shot("bad-input-not-a-pdf");
  EXPECT_TRUE(ClickDialog(not_pdf, false)) << Err();

  // A wrong password, then the right one.
  if (FindProgram("qpdf").empty()) GTEST_SKIP() << "no qpdf to encrypt a copy";
  const fs::path sample = SampleCopy(dir_.path(), "plain.pdf");
  const fs::path locked = dir_.path() / "locked.pdf";
  ASSERT_EQ(RunProgram({"qpdf", "--encrypt", "user", "owner", "256", "--", sample.string(), locked.string()}), 0);
  EXPECT_EQ(RunProgram({kAppProgram, locked.string()}, nullptr, Environment(), &err), 0) << err;
  for (const char* typed : {"wrong", "user"}) {
    SCOPED_TRACE(typed);
    const std::string dialog = XServer::Shared().WaitForWindow("^Password Required \u2014 Folivo$", 600);
    ASSERT_FALSE(dialog.empty()) << Err();
    Shot(std::string("bad-input-password-before-") + typed);
    RunProgram({"xdotool", "windowfocus", "--sync", dialog});
    RunProgram({"xdotool", "type", "--delay", "40", typed});
    Keys({"Return"});
    EXPECT_TRUE(XServer::Shared().WaitFor([&] {
      const std::string now = XServer::Shared().WaitForWindow("^Password Required \u2014 Folivo$", 1);
      return now.empty() || now != dialog;
    })) << Err();
  }
  EXPECT_TRUE(WaitShownPage(1)) << Out() << Err();
  EXPECT_EQ(CloseAndWaitApp(), 0) << Err();
}

}  // namespace
}  // namespace folivo::view::app_keys_test
