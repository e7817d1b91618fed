// A page crowded with comments (a hundred thousand, each with its
// appearance) in the one-document window under the tests' X server: the
// window draws it as `folivo render` draws it, within a bounded wait.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/image/image.h"
#include "platform/image/image_encoders.h"
#include "platform/ui-gtk/testing/x_server.h"
#include "platform/ui/ui_test_support.h"
#include "tests/support/crowded_page.h"
#include "tests/support/testing.h"

namespace folivo::view {
namespace {

namespace fs = std::filesystem;
using platform::ui::testing::ChangedEnvironment;
using platform::ui::testing::RunProgram;
using platform::ui::testing::StartProgram;
using platform::ui::testing::XServer;

// The sanitizer build reads and draws several times slower: a fifth of the
// comments keeps its wait as bounded.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kComments = 20000;
#else
constexpr int kComments = 100000;
#endif

// The share of pixels of the box that are not near white: the comments'
// colours where they are drawn, none on a blank page.
double ColouredShare(const platform::Image& image, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1,
                     std::uint32_t y1) {
  if (image.width() < x1 || image.height() < y1) return 0;
  std::uint64_t coloured = 0, all = 0;
  for (std::uint32_t y = y0; y < y1; y += 3)
    for (std::uint32_t x = x0; x < x1; x += 3) {
      const platform::ui::testing::Rgb c = platform::ui::testing::PixelAt(image, x, y);
      coloured += c.r < 235 || c.g < 235 || c.b < 235;
      ++all;
    }
  return all ? static_cast<double>(coloured) / static_cast<double>(all) : 0;
}

TEST(CrowdedPageWindow, APageOfAHundredThousandCommentsIsDrawnAsRenderDrawsIt) {
  if (!XServer::Shared().running()) GTEST_SKIP() << "no X server (Xvfb, xdotool and import needed)";
  XServer::Shared().Export();
  folivo::testing::TemporaryDirectory dir;
  const fs::path file = dir.path() / "crowded.pdf";
  std::ofstream(file, std::ios::binary) << folivo::testing::CrowdedPagePdf(kComments);
  // What the command line draws.
  const fs::path drawn = dir.path() / "render.png";
  std::string err;
  ASSERT_EQ(RunProgram({FOLIVO_EXECUTABLE, "render", file.string(), "-o", drawn.string()}, nullptr, {}, &err), 0)
      << err;
  const std::string png = folivo::testing::ReadIfPresent(drawn);
  const platform::Image rendered =
      platform::Image::Decode(reinterpret_cast<const std::uint8_t*>(png.data()), png.size());
  const double expected = ColouredShare(rendered, 60, 60, 552, 732);
  ASSERT_GT(expected, 0.4) << "the render drew too few comments to compare";

  std::vector<std::string> env = XServer::Shared().Environment();
  env.push_back("XDG_CONFIG_HOME=" + (dir.path() / "config").string());
  env.push_back("FOLIVO_VIEW_REPORTS=1");
  const fs::path out = dir.path() / "out", errors = dir.path() / "err";
  const pid_t viewer = StartProgram({FOLIVO_VIEW_EXECUTABLE, "--document", file.string(), "--page", "1"},
                                    ChangedEnvironment(env), out.string(), errors.string());
  ASSERT_GT(viewer, 0);
  const std::string window = XServer::Shared().WaitForWindow("^crowded.pdf \u2014 Folivo$", 1200);
  ASSERT_FALSE(window.empty()) << folivo::testing::ReadIfPresent(errors);
  RunProgram({"xdotool", "windowmove", "--sync", window, "0", "0"});
  // Drawn: the page's report came, and the middle of the page shows the
  // comments as the render has them (the window's page is 800 pixels wide
  // under a 44-pixel bar; a blank page has none of their colours).
  double shown = 0;
  const bool drawnInWindow = XServer::Shared().WaitFor(
      [&] {
        if (folivo::testing::ReadIfPresent(out).find("shown page 1 ") == std::string::npos) return false;
        shown = ColouredShare(platform::ui::testing::ScreenTopLeft(800, 900), 100, 150, 700, 750);
        return shown > expected - 0.1;
      },
      1500);
  {
    const platform::Image screen = platform::ui::testing::ScreenTopLeft(800, 900);
    const std::vector<std::uint8_t> shot =
        platform::EncodePng(screen.width(), screen.height(), platform::PixelLayout::kRgba, screen.rgba().data());
    std::ofstream(::testing::TempDir() + "crowded-page.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(shot.data()), static_cast<std::streamsize>(shot.size()));
  }
  EXPECT_TRUE(drawnInWindow) << "the window showed " << shown << " of the page coloured, the render " << expected
                             << "\n" << folivo::testing::ReadIfPresent(errors);
  EXPECT_LT(shown, expected + 0.1);
  RunProgram({"xdotool", "windowfocus", "--sync", window});
  RunProgram({"xdotool", "key", "ctrl+w"});
  int status = 0;
  const bool ended = XServer::Shared().WaitFor([&] { return waitpid(viewer, &status, WNOHANG) == viewer; }, 600);
  if (!ended) {
    kill(viewer, SIGKILL);
    waitpid(viewer, &status, 0);
  }
  EXPECT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0) << folivo::testing::ReadIfPresent(errors);
}

}  // namespace
}  // namespace folivo::view
