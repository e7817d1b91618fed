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
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <utility>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ui-gtk/testing/x_server.h"
#include "tools/cli.h"
#include "tools/folivo-view/app_window.h"
#include "platform/ui/ui_test_support.h"
#include "tests/support/testing.h"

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
    home_ = dir_.path() / "home";
    fs::create_directories(home_ / "Documents");
    fs::create_directories(dir_.path() / "run");
    fs::permissions(dir_.path() / "run", fs::perms::owner_all);
    // A session bus of the test's own: the app is one instance on it.
    const std::string address_file = (dir_.path() / "bus").string();
    bus_ = StartProgram({FindProgram("dbus-daemon"), "--session", "--nofork", "--print-address=1"},
                        ChangedEnvironment({}), address_file, (dir_.path() / "bus.err").string());
    ASSERT_GT(bus_, 0);
    ASSERT_TRUE(XServer::Shared().WaitFor([&] {
      std::ifstream in(address_file);
      std::getline(in, address_);
      return !address_.empty();
    }));
  }
  void TearDown() override {
    for (pid_t pid : {app_}) {
      if (pid <= 0 || exited_) continue;
      kill(pid, SIGTERM);
      int status = 0;
      waitpid(pid, &status, 0);
    }
    if (bus_ > 0) {
      kill(bus_, SIGTERM);
      int status = 0;
      waitpid(bus_, &status, 0);
    }
  }
  std::vector<std::string> Environment() const {
    std::vector<std::string> env = XServer::Shared().Environment();
    const std::string home = home_.string();
    for (const std::string& entry :
         {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config", "XDG_DATA_HOME=" + home + "/.local/share",
          "XDG_STATE_HOME=" + home + "/.local/state", "XDG_CACHE_HOME=" + home + "/.cache",
          "XDG_RUNTIME_DIR=" + (dir_.path() / "run").string(), "DBUS_SESSION_BUS_ADDRESS=" + address_,
          std::string("XDG_DOCUMENTS_DIR"), std::string("FOLIVO_VIEW_REPORTS"),
          // The first-run cards would cover the windows the tests use.
          std::string("UIAutomationRunning=1")})
      env.push_back(entry);
    return env;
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
    window_ = XServer::Shared().WaitForWindow("^Folivo$", 1200);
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
  std::string Sha256(const fs::path& path) {
    std::string out;
    RunProgram({"sha256sum", path.string()}, &out);
    return out.substr(0, out.find(' '));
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
          std::ifstream in(dir_.path() / "out");
          std::stringstream text;
          text << in.rdbuf();
          const std::string out = text.str();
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
    RunProgram({"xdotool", "getwindowgeometry", "--shell", dialog}, &geometry);
    const auto value = [&](const std::string& name) {
      const std::size_t at = geometry.find(name + "=");
      return at == std::string::npos ? 0 : std::atoi(geometry.c_str() + at + name.size() + 1);
    };
    const int x = value("X") + (left_of_two ? value("WIDTH") / 4 : value("WIDTH") / 2);
    const int y = value("Y") + value("HEIGHT") - 24;
    // A click that came before the dialog took input is clicked again.
    for (int i = 0; i < 5; ++i) {
      RunProgram({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"});
      if (XServer::Shared().WaitFor([&] { return XServer::Shared().WaitForWindow(title, 1).empty(); }, 40)) return true;
    }
    std::fprintf(stderr, "dialog %s at %d,%d not closed by a click\n", geometry.c_str(), x, y);
    return false;
  }
  std::string Err() {
    std::ifstream in(dir_.path() / "err");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // What the app printed (its "shown page" lines).
  std::string Out() {
    std::ifstream in(dir_.path() / "out");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  folivo::testing::TemporaryDirectory dir_;
  fs::path home_;
  std::string address_;
  pid_t bus_ = 0;
  pid_t app_ = 0;
  bool exited_ = false;
  std::string window_;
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
  CloseWindow();
  EXPECT_EQ(WaitApp(), 0) << Err();
  ASSERT_NO_FATAL_FAILURE(StartApp());
  EXPECT_TRUE(XServer::Shared().WaitFor([&] { return !ShowsTool(kAppHomeColour) && Pixel(10, 10).r > 0; })) << Err();
  CloseWindow();
  EXPECT_EQ(WaitApp(), 0);
  // A user's window prints nothing.
  std::ifstream out(dir_.path() / "out");
  EXPECT_EQ(out.peek(), std::char_traits<char>::eof());
}

TEST_F(AppWindow, GioOpenReachesTheRunningAppThroughTheDesktopEntry) {
  if (FindProgram("gio").empty() || FindProgram("xdg-mime").empty() || FindProgram("desktop-file-validate").empty())
    GTEST_SKIP() << "no gio, xdg-mime or desktop-file-validate";
  // The entry as installed, naming this build's program.
  const fs::path applications = home_ / ".local/share/applications";
  fs::create_directories(applications);
  {
    std::ifstream in(folivo::testing::FixturePath("../../tools/folivo-view/org.folivo.View.desktop"));
    std::ofstream entry(applications / "org.folivo.View.desktop");
    for (std::string line; std::getline(in, line);)
      entry << (line.rfind("Exec=", 0) == 0 ? "Exec=" + kAppProgram + " %U" : line) << "\n";
  }
  std::string err;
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
  CloseWindow();
  EXPECT_EQ(WaitApp(), 0);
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
  CloseWindow();
  EXPECT_EQ(WaitApp(), 0);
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
  for (int i = 0; i < 5 && !Asked(); ++i) {
    RunProgram({"xdotool", "mousemove", "--sync", "370", "775", "click", "1"});
    XServer::Shared().WaitStill();
    RunProgram({"xdotool", "mousemove", "--sync", "163", "75", "click", "1"});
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
  CloseWindow();
  EXPECT_EQ(WaitApp(), 0) << Err();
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

TEST_F(AppWindow, AFirstLaunchListsTheGettingStartedDocumentOnce) {
  if (FindProgram("python3").empty()) GTEST_SKIP() << "no python3 to read the recents";
  std::ofstream(home_ / "Documents" / "mine.pdf") << "%PDF-1.4\n";
  const std::string documents = Tree(home_ / "Documents");
  ASSERT_NO_FATAL_FAILURE(StartApp());
  CloseWindow();
  ASSERT_EQ(WaitApp(), 0) << Err();
  // Nothing copied into the user's folder; the first entry is the document
  // among the resources, sound to the peers.
  EXPECT_EQ(Tree(home_ / "Documents"), documents);
  const fs::path archive = home_ / ".local/share/folivo/RecentFiles/local";
  const std::string entries = RecentEntries(archive);
  ASSERT_EQ(entries.rfind("GettingStarted.pdf GettingStartedPDF\n", 0), 0u) << entries << Err();
  const std::string file = (folivo::testing::SourceDir() / "resources" / "GettingStarted.pdf").string();
  for (const char* peer : {"qpdf", "pdfinfo"}) {
    if (FindProgram(peer).empty()) continue;
    const std::vector<std::string> argv =
        peer == std::string("qpdf") ? std::vector<std::string>{peer, "--check", file} : std::vector<std::string>{peer, file};
    EXPECT_EQ(RunProgram(argv), 0) << peer;
  }

  // Removed from the recents, it does not come back at the next start.
  fs::remove(archive);
  ASSERT_NO_FATAL_FAILURE(StartApp());
  CloseWindow();
  ASSERT_EQ(WaitApp(), 0) << Err();
  EXPECT_EQ(RecentEntries(archive).find("GettingStarted"), std::string::npos) << RecentEntries(archive);
  EXPECT_EQ(Tree(home_ / "Documents"), documents);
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
  CloseWindow();
  EXPECT_EQ(WaitApp(), 0) << Err();
}

// A file that cannot be opened gets the viewer's alert, then the home tool;
// the app goes on, and closing it ends with 0.
TEST_F(AppWindow, AFileThatCannotBeOpenedGivesTheAlertThenTheHomeTool) {
  ASSERT_NO_FATAL_FAILURE(StartApp({(dir_.path() / "no-such-file.pdf").string()}));
  const std::string alert = "^The document could not be opened from its location\\.$";
  ASSERT_FALSE(XServer::Shared().WaitForWindow(alert, 600).empty()) << Err();
  if (const char* shots = std::getenv("FOLIVO_VIEW_TEST_SCREENSHOTS"))
    RunProgram({"import", "-window", "root", (fs::path(shots) / "app-file-unopenable.png").string()});
  ASSERT_TRUE(ClickDialog(alert, false)) << Err();
  const bool home = HomeToolShown();
  if (const char* shots = std::getenv("FOLIVO_VIEW_TEST_SCREENSHOTS"))
    RunProgram({"import", "-window", "root", (fs::path(shots) / "app-file-unopenable-then-home.png").string()});
  EXPECT_TRUE(home) << Err();
  CloseWindow();
  EXPECT_EQ(WaitApp(), 0) << Err();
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
  EXPECT_TRUE(XServer::Shared().WaitForWindow("^Password Required$", 1).empty());
  std::string err;
  std::vector<std::string> env = Environment();
  env.push_back("FOLIVO_VIEW_REPORTS=1");
  EXPECT_EQ(RunProgram({kAppProgram, sample.string(), "--page", "3"}, nullptr, env, &err), 0) << err;
  ASSERT_TRUE(WaitShownPage(3)) << Out() << Err();
  EXPECT_EQ(kill(app_, 0), 0);
  CloseWindow();
  ASSERT_EQ(WaitApp(), 0) << Err();

  ASSERT_NO_FATAL_FAILURE(StartApp({locked.string()}));
  ASSERT_TRUE(ClickDialog("^Password Required$", true)) << Err();
  EXPECT_TRUE(HomeToolShown()) << Err();
  CloseWindow();
  EXPECT_EQ(WaitApp(), 0) << Err();
}

// The last "shown page" line's page, zoom and page rectangle (window
// points); false before one.
struct ShownLine {
  int page = 0;
  double zoom = 0;
  double x = 0, y = 0, width = 0, height = 0;
};
bool LastShown(const std::string& out, ShownLine* shown) {
  const std::size_t at = out.rfind("shown page ");
  if (at == std::string::npos) return false;
  double dpi = 0, ox = 0, oy = 0;
  return std::sscanf(out.c_str() + at, "shown page %d zoom %lf dpi %lf offset %lf %lf rect %lf %lf %lf %lf",
                     &shown->page, &shown->zoom, &dpi, &ox, &oy, &shown->x, &shown->y, &shown->width,
                     &shown->height) == 9;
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
  // The page's top shows, in night colours (dark paper).
  const int px = static_cast<int>(shown.x + shown.width / 2), py = static_cast<int>(std::max(shown.y, 60.0) + 40);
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
  CloseWindow();
  EXPECT_EQ(WaitApp(), 0) << Err();
  // The next run starts in day colours.
  ASSERT_NO_FATAL_FAILURE(StartApp({file.string(), "--page", "1"}, true));
  ASSERT_TRUE(XServer::Shared().WaitFor([&] { return LastShown(Out(), &shown) && shown.page == 1; }, 600)) << Out();
  const int dx = static_cast<int>(shown.x + shown.width / 2), dy = static_cast<int>(std::max(shown.y, 60.0) + 40);
  EXPECT_TRUE(XServer::Shared().WaitFor([&] { return Light(dx, dy); })) << dx << "," << dy;
  CloseWindow();
  EXPECT_EQ(WaitApp(), 0) << Err();
}

// Where the screen shows the most of the destructive button's red
// (libadwaita's), or nothing.
std::optional<std::pair<int, int>> RedButton() {
  const platform::Image screen = ScreenTopLeft(1280, 1024);
  double x = 0, y = 0, n = 0;
  for (std::uint32_t j = 0; j < screen.height(); ++j)
    for (std::uint32_t i = 0; i < screen.width(); ++i) {
      const std::uint8_t* p = screen.rgba().data() + 4ull * (j * screen.width() + i);
      if (p[0] > 150 && p[1] < 60 && p[2] < 70) x += i, y += j, ++n;
    }
  if (n < 20) return std::nullopt;
  return std::make_pair(static_cast<int>(x / n), static_cast<int>(y / n));
}

// --tool organise opens the app's viewer in the page grid, whose keys
// work. Edits that cannot be saved (the file moved away) keep the window
// open behind an alert that says why; "Close Without Saving" ends the run
// with 2 and the reason on stderr, the file left as it was even when it
// is back before the choice.
TEST_F(AppWindow, EditsThatCannotBeSavedOnCloseKeepTheWindowUntilTheUserDropsThem) {
  const fs::path file = SampleCopy(dir_.path(), "grid.pdf"), away = dir_.path() / "away.pdf";
  const std::string before = Sha256(file);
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
  const std::string alert = "^Your Changes Could Not Be Saved$";
  ASSERT_FALSE(XServer::Shared().WaitForWindow(alert, 600).empty()) << Err();
  EXPECT_EQ(kill(app_, 0), 0);
  if (const char* shots = std::getenv("FOLIVO_VIEW_TEST_SCREENSHOTS"))
    RunProgram({"import", "-window", "root", (fs::path(shots) / "app-save-failed-alert.png").string()});
  std::optional<std::pair<int, int>> button;
  ASSERT_TRUE(XServer::Shared().WaitFor([&] { return (button = RedButton()).has_value(); }, 200)) << "no Close Without Saving";
  fs::rename(away, file);
  RunProgram({"xdotool", "mousemove", "--sync", std::to_string(button->first), std::to_string(button->second), "click",
              "1"});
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

// The app's exit codes that need no window: 1 usage, 2 no display (for a
// file too, which only the window could say it cannot open). With a window,
// 0 once it is closed and 0 for a file handed to the running app: the
// window tests above.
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
      {{"no-such-file.pdf"}, 2, "folivo: cannot open a window: no display"},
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
