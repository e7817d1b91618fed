// The page grid's cells after a turn and its undo, tried as a user would:
// folivo-view FILE --tool organise under the tests' X server, a click and
// the keys through xdotool. A cell always draws its page as the file has
// it: turned after R, upright again after Ctrl+Z, as before the turn.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/image/image_encoders.h"
#include "platform/ui-gtk/testing/x_server.h"
#include "platform/ui/ui_test_support.h"
#include "tests/support/pdf_writer.h"
#include "tests/support/testing.h"

namespace folivo::view::organise_turn_test {
namespace {

using folivo::testing::ReadIfPresent;
using platform::ui::testing::ChangedEnvironment;
using platform::ui::testing::RegionPsnr;
using platform::ui::testing::RunProgram;
using platform::ui::testing::StartProgram;
using platform::ui::testing::XServer;

// The centres of the grid's cells, in window points (the window lies at
// the screen's top left), from the window's last grid line.
std::vector<std::pair<int, int>> Centres(const std::string& output) {
  std::vector<std::pair<int, int>> centres;
  const std::size_t at = output.rfind("organise pages ");
  if (at == std::string::npos) return centres;
  const std::string line = output.substr(at, output.find('\n', at) - at);
  std::istringstream words(line.substr(line.find("centres") + 7));
  for (std::string point; words >> point;) {
    int x = 0, y = 0;
    if (std::sscanf(point.c_str(), "%d,%d", &x, &y) == 2) centres.emplace_back(x, y);
  }
  return centres;
}

void Save(const std::string& name, const platform::Image& image) {
  const char* shots = std::getenv("FOLIVO_VIEW_TEST_SCREENSHOTS");
  if (!shots) return;
  const auto png = platform::EncodePng(image.width(), image.height(), platform::PixelLayout::kRgba, image.rgba().data());
  std::ofstream(std::string(shots) + "/" + name, std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
}

TEST(OrganiseTurnWindow, AfterATurnIsUndoneTheCellDrawsThePageUprightAsTheFileHasIt) {
  if (!XServer::Shared().running()) GTEST_SKIP() << "no X server (Xvfb, xdotool and import needed)";
  XServer::Shared().Export();
  const std::string folder = ::testing::TempDir() + "folivo-organise-turn-" + std::to_string(::getpid());
  std::filesystem::create_directories(folder + "/config");
  const std::string file = folder + "/turned.pdf";
  // Three letter pages, each with its name near the top left.
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                      "<< /Type /Pages /Kids [3 0 R 5 0 R 7 0 R] /Count 3 /MediaBox [0 0 612 792] "
                                      "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont "
                                      "/Helvetica >> >> >> >>"};
  for (int i = 0; i < 3; ++i) {
    const std::string text = "BT /F1 60 Tf 72 650 Td (Page " + std::string(1, char('a' + i)) + ") Tj ET";
    objects.push_back("<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(4 + 2 * i) + " 0 R >>");
    objects.push_back("<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream");
  }
  std::ofstream(file, std::ios::binary) << folivo::testing::WritePdf(objects);
  const std::string out = folder + "/out";
  std::vector<std::string> env = XServer::Shared().Environment();
  env.push_back("XDG_CONFIG_HOME=" + folder + "/config");
  env.push_back("FOLIVO_VIEW_REPORTS=1");
  const pid_t pid = StartProgram({FOLIVO_VIEW_EXECUTABLE, "--document", file, "--tool", "organise"},
                                 ChangedEnvironment(env), out, out + ".err", "");
  ASSERT_GT(pid, 0);
  std::vector<std::pair<int, int>> centres;
  ASSERT_TRUE(XServer::Shared().WaitFor([&] { return (centres = Centres(ReadIfPresent(out))).size() == 3; }, 300))
      << ReadIfPresent(out + ".err");
  // The grid takes the focus, then the second page is selected.
  RunProgram({"xdotool", "mousemove", "--sync", "700", "650", "click", "1"});
  XServer::Shared().WaitStill();
  const auto [x, y] = centres.at(1);
  RunProgram({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"});
  ASSERT_TRUE(XServer::Shared().WaitFor([&] { return ReadIfPresent(out).rfind("selected 1 ") != std::string::npos; }, 200))
      << ReadIfPresent(out);
  // The cell (its thumbnail and number, as wide as it is high) upright.
  const int cx = x - 90, cy = y - 110, side = 180, high = 230;
  const platform::Image upright = XServer::Shared().WaitStill();
  Save("organise-turn-upright.png", upright);
  // R turns it: the cell shows the page turned, as wide as it was high,
  // so the cell's upper part is the grid's background (above the cell, as
  // the cell's top was) where the upright page was drawn. Told by colour,
  // not by a likeness to the upright cell: a selected cell's pale tint is
  // little unlike the background, and only the turn's animation would
  // have differed enough.
  const auto near = [](const platform::ui::testing::Rgb& a, const platform::ui::testing::Rgb& b) {
    return std::abs(a.r - b.r) <= 6 && std::abs(a.g - b.g) <= 6 && std::abs(a.b - b.b) <= 6;
  };
  const auto upper_part_is_background = [&](const platform::Image& screen) {
    using platform::ui::testing::PixelAt;
    return near(PixelAt(screen, x, cy + 40), PixelAt(screen, x, cy + 2)) &&
           near(PixelAt(screen, x - 40, cy + 40), PixelAt(screen, x, cy + 2));
  };
  ASSERT_FALSE(upper_part_is_background(upright)) << "the upright page is not where the test looks";
  RunProgram({"xdotool", "key", "r"});
  const bool turned_shown = XServer::Shared().WaitFor(
      [&] {
        const platform::Image screen = platform::ui::testing::ScreenTopLeft(800, 900);
        return !screen.rgba().empty() && upper_part_is_background(screen);
      },
      200);
  if (!turned_shown) Save("organise-turn-not-turned.png", platform::ui::testing::ScreenTopLeft(800, 900));
  ASSERT_TRUE(turned_shown) << ReadIfPresent(out) << ReadIfPresent(out + ".err");
  const platform::Image turned = XServer::Shared().WaitStill();
  Save("organise-turn-turned.png", turned);
  // Ctrl+Z: the file is upright again, and so is the cell, as before.
  RunProgram({"xdotool", "key", "ctrl+z"});
  const bool back = XServer::Shared().WaitFor(
      [&] {
        return RegionPsnr(XServer::Shared().WaitStill(800, 900, 40), upright, cx, cy, side, high) >= 30;
      },
      60);
  const platform::Image undone = platform::ui::testing::ScreenTopLeft(800, 900);
  Save("organise-turn-undone.png", undone);
  EXPECT_TRUE(back) << "the cell does not draw its page upright after the undo ("
                    << RegionPsnr(undone, upright, cx, cy, side, high) << " dB)";
  RunProgram({"xdotool", "key", "ctrl+w"});
  int status = 0;
  const bool ended = XServer::Shared().WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 400);
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  EXPECT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadIfPresent(out + ".err");
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace folivo::view::organise_turn_test
