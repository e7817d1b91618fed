// folivo-view opening files that are not PDFs, tried as a new user would:
// a text file shows its text under the top bar; a shared HTML file whose
// script would rewrite it and whose image, frame and fetch name a local
// server shows as written and sends that server nothing; a file the web
// view cannot show gives the cannot-preview page, no loading overlay left.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "platform/ui-gtk/testing/web_session.h"
#include "platform/ui-gtk/testing/x_server.h"
#include "platform/ui/ui_test_support.h"
#include "tests/support/test_server.h"
#include "tests/support/testing.h"
#include "tools/folivo-view/window_title.h"

namespace folivo::view {
namespace {

using platform::ui::testing::ChangedEnvironment;
using platform::ui::testing::PixelAt;
using platform::ui::testing::Rgb;
using platform::ui::testing::StartProgram;
using platform::ui::testing::XServer;

// folivo-view FILE under the tests' X server, in a user's folders of its
// own; stopped at the end (it has nothing to save).
class PreviewWindow {
 public:
  explicit PreviewWindow(const std::string& file) {
    const std::string home = folder_.path().string();
    std::vector<std::string> changes = XServer::Shared().Environment();
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
      changes.push_back(std::string(name) + "=" + home + "/" + name);
    changes.push_back("XDG_DOCUMENTS_DIR=" + home + "/Documents");
    err_ = home + "/err.txt";
    // The one-document window: FILE alone would open the app.
    pid_ = StartProgram({FOLIVO_VIEW_EXECUTABLE, "--document", file, "--zoom", "fit"}, ChangedEnvironment(changes), home + "/out.txt",
                        err_);
  }
  ~PreviewWindow() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  bool Shown(const std::string& title) { return !XServer::Shared().WaitForWindow(walk::TitleOf(title)).empty(); }
  std::string Errors() const {
    std::ifstream in(err_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  folivo::testing::TemporaryDirectory folder_;
  std::string err_;
  pid_t pid_ = 0;
};

bool PreviewScreenAvailable() {
  if (!XServer::Shared().running()) return false;
  XServer::Shared().Export();
  platform::ui::gtk::testing::EnsureWebSession();
  return true;
}

// Whether a pixel of the rectangle passes.
bool AnyPixel(const platform::Image& shot, int x0, int y0, int x1, int y1, const std::function<bool(const Rgb&)>& wanted) {
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (wanted(PixelAt(shot, x, y))) return true;
  return false;
}

bool Dark(const Rgb& c) { return c.r < 80 && c.g < 80 && c.b < 80; }
bool White(const Rgb& c) { return c.r == 255 && c.g == 255 && c.b == 255; }

// Once the window's page shows (its background white where the page has
// nothing, not the black screen nor a dimmed overlay), whether the shot
// passes (polled a bounded number of times); the last shot kept.
bool PageShows(const std::function<bool(const platform::Image&)>& wanted, const std::string& name,
               platform::Image* last = nullptr, int rounds = 300) {
  platform::Image shot;
  const bool shown = XServer::Shared().WaitFor(
      [&] {
        shot = platform::ui::testing::ScreenTopLeft(800, 600);
        return shot.width() >= 800 && White(PixelAt(shot, 780, 580)) && wanted(shot);
      },
      rounds);
  if (const char* folder = std::getenv("FOLIVO_GTK_SHOTS"))
    folivo::testing::RunCommand("import -window root -crop 800x600+0+0 " +
                                folivo::testing::ShellQuote(std::string(folder) + "/" + name + ".png"));
  if (last) *last = shot;
  return shown;
}

#define SKIP_WITHOUT_PREVIEW_X() \
  if (!PreviewScreenAvailable()) GTEST_SKIP() << "no X server (Xvfb, xdotool and import needed)"

TEST(PreviewWindow, ATextFileShowsItsTextUnderTheTopBar) {
  SKIP_WITHOUT_PREVIEW_X();
  folivo::testing::TemporaryFile notes(".txt", "Plain notes for the preview.\nSecond line.\n");
  const std::string name = notes.path().filename().string();
  PreviewWindow window(notes.path().string());
  ASSERT_TRUE(window.Shown(name)) << window.Errors();
  // Text below the bar (44 points), at the page's left margin.
  EXPECT_TRUE(PageShows([](const platform::Image& shot) { return AnyPixel(shot, 0, 50, 300, 100, Dark); },
                        "preview-text"))
      << window.Errors();
  EXPECT_EQ(window.Errors().find("WARNING"), std::string::npos) << window.Errors();
}

TEST(PreviewWindow, SharedHtmlRunsNoScriptAndReachesNoServer) {
  SKIP_WITHOUT_PREVIEW_X();
  folivo::testing::TestServer::Options options;
  options.https = false;
  options.max_requests = 20;
  options.max_seconds = 60;
  folivo::testing::TestServer canary(options);
  if (!canary.skip_reason().empty()) GTEST_SKIP() << canary.skip_reason();
  const std::string origin = canary.origin();
  folivo::testing::TemporaryFile page(
      ".html", "<html><body style='margin:0'><div id='block' style='height:120px;background:#1030d0'></div>"
               "<img src='" + origin + "/image.png'><iframe src='" + origin + "/frame.html'></iframe>"
               "<link rel='stylesheet' href='" + origin + "/style.css'>"
               "<script>document.getElementById('block').style.background = '#d01010';"
               "fetch('" + origin + "/fetch');</script></body></html>");
  PreviewWindow window(page.path().string());
  ASSERT_TRUE(window.Shown(page.path().filename().string())) << window.Errors();
  // The block as the file wrote it: blue, never the script's red.
  const auto blue = [](const Rgb& c) { return c.b > 150 && c.r < 60; };
  ASSERT_TRUE(PageShows([&](const platform::Image& shot) { return AnyPixel(shot, 300, 60, 320, 140, blue); },
                        "preview-html"))
      << window.Errors();
  const auto red = [](const Rgb& c) { return c.r > 150 && c.b < 60; };
  EXPECT_FALSE(PageShows([&](const platform::Image& shot) { return AnyPixel(shot, 300, 60, 320, 140, red); },
                         "preview-html-later", nullptr, 20));
  EXPECT_TRUE(canary.Requests().empty()) << canary.Requests().front().path;
}

TEST(PreviewWindow, AFileTheViewCannotShowGivesTheCannotPreviewPage) {
  SKIP_WITHOUT_PREVIEW_X();
  folivo::testing::TemporaryFile program(".bin", std::string("\x7f" "ELF\x02\x01\x01\0\0\0\0\0", 12));
  PreviewWindow window(program.path().string());
  ASSERT_TRUE(window.Shown(program.path().filename().string())) << window.Errors();
  // The grey text (#999999) in the middle of the page, on white: no
  // overlay dims it.
  const auto grey = [](const Rgb& c) { return c.r > 130 && c.r < 170 && c.g > 130 && c.g < 170; };
  platform::Image shot;
  EXPECT_TRUE(PageShows([&](const platform::Image& s) { return AnyPixel(s, 100, 200, 700, 600, grey); },
                        "preview-cannot", &shot))
      << window.Errors();
  // Text, not a backdrop: white around it.
  EXPECT_TRUE(White(PixelAt(shot, 20, 150)));
  EXPECT_TRUE(White(PixelAt(shot, 400, 100)));
}

}  // namespace
}  // namespace folivo::view
