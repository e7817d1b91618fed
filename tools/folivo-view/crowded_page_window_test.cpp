// A page crowded with comments (a hundred thousand, each with its
// appearance) in the one-document window under the tests' X server: the
// window draws it as `folivo render` draws it, within a bounded wait, and
// a click on one of its notes opens that note.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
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
#include "tools/folivo-view/window_title.h"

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
  const platform::ui::testing::EndedAtScopeExit viewer_ended(viewer);
  const std::string window = XServer::Shared().WaitForWindow(walk::TitleOf("crowded.pdf"), 1200);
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

  // Zoomed in on the page's top left: a click on one of its notes opens
  // that note's text, which takes what is typed; a click on another note
  // keeps it, and the window saves it on Ctrl+W.
  fs::remove(out);
  const pid_t zoomed = StartProgram({FOLIVO_VIEW_EXECUTABLE, "--document", file.string(), "--page", "1", "--zoom", "6"},
                                    ChangedEnvironment(env), out.string(), errors.string());
  ASSERT_GT(zoomed, 0);
  const platform::ui::testing::EndedAtScopeExit zoomed_ended(zoomed);
  const std::string again = XServer::Shared().WaitForWindow(walk::TitleOf("crowded.pdf"), 1200);
  ASSERT_FALSE(again.empty()) << folivo::testing::ReadIfPresent(errors);
  RunProgram({"xdotool", "windowmove", "--sync", again, "0", "0"});
  // The page's rectangle in the window, from its report.
  double left = 0, top = 0, width = 0, height = 0;
  ASSERT_TRUE(XServer::Shared().WaitFor(
      [&] {
        const std::string lines = folivo::testing::ReadIfPresent(out);
        const std::size_t at = lines.rfind("shown page 1 ");
        const std::size_t rect = at == std::string::npos ? at : lines.find(" rect ", at);
        return rect != std::string::npos &&
               std::sscanf(lines.c_str() + rect, " rect %lf %lf %lf %lf", &left, &top, &width, &height) == 4 &&
               width > 612 * 4;
      },
      1500))
      << folivo::testing::ReadIfPresent(out) << folivo::testing::ReadIfPresent(errors);
  XServer::Shared().WaitStill();
  // The middle of comment i (a note when i is a multiple of three) on screen.
  const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(kComments))));
  const auto centre = [&](int i) {
    const double cw = 612.0 / side, ch = 792.0 / side;
    const double x = (i % side + 0.4) * cw, y = 792 - (i / side + 1) * ch + 0.4 * ch;
    return std::vector<std::string>{std::to_string(static_cast<int>(left + x * width / 612)),
                                    std::to_string(static_cast<int>(top + (792 - y) * height / 792))};
  };
  // A note near the top left, and one some 300 pixels further down (the
  // rows as many as the page's comments make that), away from the first
  // one's text, whose click keeps that text.
  const int down = 1 + static_cast<int>(300 / (height / side));
  const int note = side + 13 - (side + 13) % 3, next = down * side + 15 - (down * side + 15) % 3;
  // The note's text, once open, is a white box right of the note and
  // below its top, over a page coloured all over.
  const auto textOpen = [&] {
    const int x = std::stoi(centre(note)[0]) + 60, y = std::stoi(centre(note)[1]) + 20;
    const platform::Image screen = platform::ui::testing::ScreenTopLeft(800, 500);
    return ColouredShare(screen, x, y, x + 100, y + 60) < 0.02;
  };
  RunProgram({"xdotool", "windowfocus", "--sync", again});
  RunProgram({"xdotool", "mousemove", "--sync", centre(note)[0], centre(note)[1], "click", "1"});
  // The click waits for the tile the engine is drawing.
  ASSERT_TRUE(XServer::Shared().WaitFor(textOpen, 600)) << "the click opened no note";
  RunProgram({"xdotool", "key", "End"});
  RunProgram({"xdotool", "type", "--delay", "30", " checked"});
  XServer::Shared().WaitStill();
  {
    const platform::Image screen = platform::ui::testing::ScreenTopLeft(800, 600);
    const std::vector<std::uint8_t> shot =
        platform::EncodePng(screen.width(), screen.height(), platform::PixelLayout::kRgba, screen.rgba().data());
    std::ofstream(::testing::TempDir() + "crowded-page-note.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(shot.data()), static_cast<std::streamsize>(shot.size()));
  }
  RunProgram({"xdotool", "mousemove", "--sync", centre(next)[0], centre(next)[1], "click", "1"});
  ASSERT_TRUE(XServer::Shared().WaitFor([&] { return !textOpen(); }, 600)) << "the note's text stayed open";
  RunProgram({"xdotool", "key", "ctrl+w"});
  const bool closed = XServer::Shared().WaitFor([&] { return waitpid(zoomed, &status, WNOHANG) == zoomed; }, 1500);
  if (!closed) {
    kill(zoomed, SIGKILL);
    waitpid(zoomed, &status, 0);
  }
  EXPECT_TRUE(closed && WIFEXITED(status) && WEXITSTATUS(status) == 0) << folivo::testing::ReadIfPresent(errors);
  std::string listed;
  ASSERT_EQ(RunProgram({FOLIVO_EXECUTABLE, "annots", file.string()}, &listed, {}, &err), 0) << err;
  EXPECT_NE(listed.find("Comment " + std::to_string(note) + " checked"), std::string::npos)
      << "the note clicked did not take the text";
  EXPECT_EQ(listed.find(" checked"), listed.rfind(" checked")) << "another comment took the text";
}

}  // namespace
}  // namespace folivo::view
