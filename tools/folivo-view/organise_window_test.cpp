// The window's page grid end to end, tried as a new user would: folivo-view
// FILE --tool organise under the tests' X server, clicks, a drag and keys
// through xdotool; the closed file read back with qpdf, pdfinfo and
// pdftotext.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/image/image_encoders.h"
#include "platform/ui/ui_test_support.h"
#include "platform/ui-gtk/testing/x_server.h"
#include "tests/support/pdf_writer.h"
#include "tests/support/testing.h"
#include "tools/folivo-view/window_walk_support.h"

namespace folivo::view::organise_test {
namespace {

using folivo::testing::ReadIfPresent;
using platform::ui::testing::ChangedEnvironment;
using platform::ui::testing::RunProgram;
using platform::ui::testing::StartProgram;
using platform::ui::testing::XServer;
using walk_support::Grid;
using walk_support::LastGrid;

// Pages "Page a" to the count's letter, 612 x 792 points.
std::string LetterPdf(int count) {
  // The order of the pushes sets the object numbers: the catalog is 1, the page tree 2, and page i
  // takes 3 + 2i with its content stream right after it at 4 + 2i. For i = 2 that is 7 and 8. An
  // object pushed in between would break the references.
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>"};
  std::string kids;
  for (int i = 0; i < count; ++i) kids += std::to_string(3 + 2 * i) + " 0 R ";
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) +
                    " /MediaBox [0 0 612 792] /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 "
                    "/BaseFont /Helvetica >> >> >> >>");
  for (int i = 0; i < count; ++i) {
    // One letter per page keeps the texts distinct, so the page order can be read back later; the
    // letters last for 26 pages.
    const std::string text = "BT /F1 48 Tf 72 600 Td (Page " + std::string(1, char('a' + i)) + ") Tj ET";
    objects.push_back("<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(4 + 2 * i) + " 0 R >>");
    objects.push_back("<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream");
  }
  return folivo::testing::WritePdf(objects);
}

// Pages count from 1 here, unlike the grid's cells. Only the first line is kept, as pdftotext ends
// a page with more than its text; a page with no text gives an empty string.
std::string PageText(const std::string& file, int page) {
  std::string out;
  RunProgram({"pdftotext", "-f", std::to_string(page), "-l", std::to_string(page), file, "-"}, &out);
  return out.substr(0, out.find('\n'));
}

// The turns of the pages in file order, joined by single spaces, as in "90 0". Both tests on a
// line are needed, since pdfinfo also prints lines about the whole file and about page sizes.
std::string Rotations(const std::string& file) {
  std::string out;
  RunProgram({"pdfinfo", "-f", "1", "-l", "99", file}, &out);
  std::istringstream lines(out);
  std::string line, rotations;
  while (std::getline(lines, line)) {
    const std::size_t at = line.find(" rot:");
    // The 5 is the length of " rot:"; stoi skips the padding before the number.
    if (line.rfind("Page", 0) == 0 && at != std::string::npos)
      rotations += (rotations.empty() ? "" : " ") + std::to_string(std::stoi(line.substr(at + 5)));
  }
  return rotations;
}

// Does nothing unless the variable is set. The pictures go beside the test's own folder, so they
// outlast its removal at the end.
void Shot(const std::string& name) {
  if (!std::getenv("FOLIVO_GTK_SHOTS")) return;
  const platform::Image image = platform::ui::testing::ScreenTopLeft(800, 900);
  const auto png = platform::EncodePng(image.width(), image.height(), platform::PixelLayout::kRgba, image.rgba().data());
  std::ofstream(::testing::TempDir() + name + ".png", std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
}

TEST(OrganiseWindow, SelectTurnDeleteUndoDragAndADoubleClickThenTheSavedFileHasTheirOrder) {
  if (!XServer::Shared().running()) GTEST_SKIP() << "no X server (Xvfb, xdotool and import needed)";
  XServer::Shared().Export();
  const std::string folder = ::testing::TempDir() + "folivo-organise-" + std::to_string(::getpid());
  std::filesystem::create_directories(folder + "/config");
  const std::string file = folder + "/organise.pdf";
  std::ofstream(file, std::ios::binary) << LetterPdf(6);
  const std::string out = folder + "/out";
  std::vector<std::string> env = XServer::Shared().Environment();
  // A fresh configuration folder keeps the user's own settings out of the run.
  env.push_back("XDG_CONFIG_HOME=" + folder + "/config");
  env.push_back("FOLIVO_VIEW_REPORTS=1");
  const pid_t pid =
      StartProgram({FOLIVO_VIEW_EXECUTABLE, "--document", file, "--tool", "organise"}, ChangedEnvironment(env), out, out + ".err", "");
  ASSERT_GT(pid, 0);
  Grid grid;
  // Each poll that finds a grid line refreshes the shared grid, so later clicks aim at the cells
  // as last reported. Wait for an action's result here before using the centres again.
  const auto until = [&](const std::function<bool(const Grid&)>& wanted) {
    return XServer::Shared().WaitFor([&] { return LastGrid(ReadIfPresent(out), &grid) && wanted(grid); }, 300);
  };
  // Each click and key is followed by a wait for what it leads to.
  const auto click = [&](int item, int clicks = 1) {
    // Items count from 0, and at() throws if the grid has no such cell.
    const auto [x, y] = grid.centres.at(item);
    RunProgram({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "--repeat",
                std::to_string(clicks), "--delay", "80", "1"});
  };
  const auto key = [](const std::string& k) { RunProgram({"xdotool", "key", k}); };
  // Takes a new screenshot at each call, so that it can be polled while the window redraws.
  const auto grey_above = [&](int item) {
    return walk_support::GreyAboveThumbnail(platform::ui::testing::ScreenTopLeft(800, 900), grid.centres.at(item));
  };
  ASSERT_TRUE(until([](const Grid& g) { return g.pages == 6 && g.centres.size() == 6; })) << ReadIfPresent(out + ".err");
  // A first click on the grid's free space (it takes the focus), then two
  // thumbnails selected and turned clockwise.
  RunProgram({"xdotool", "mousemove", "700", "650", "click", "1"});
  XServer::Shared().WaitStill();
  click(1);
  ASSERT_TRUE(until([](const Grid& g) { return g.selected == "1"; })) << ReadIfPresent(out);
  click(2);
  ASSERT_TRUE(until([](const Grid& g) { return g.selected == "1,2"; })) << ReadIfPresent(out);
  ASSERT_EQ(grey_above(1) + grey_above(2), 0) << "the thumbnails stand upright before the turn";
  key("r");
  // A turned letter page is wider than high and leaves the strip above it free: the count goes
  // from 0 to 81 * 40 = 3240 for each of the two cells.
  ASSERT_TRUE(XServer::Shared().WaitFor([&] { return grey_above(1) == 81 * 40 && grey_above(2) == 81 * 40; }, 200))
      << "the selected thumbnails did not turn";
  XServer::Shared().WaitStill();
  Shot("organise-turned");
  // After a turn a click starts a fresh selection: page e deleted, then
  // undone.
  click(4);
  // A selection kept from before the turn would read "1,2,4", and Delete would then take three
  // pages.
  ASSERT_TRUE(until([](const Grid& g) { return g.selected == "4"; })) << ReadIfPresent(out);
  key("Delete");
  ASSERT_TRUE(until([](const Grid& g) { return g.pages == 5; })) << ReadIfPresent(out);
  Shot("organise-deleted");
  key("ctrl+z");
  ASSERT_TRUE(until([](const Grid& g) { return g.pages == 6; })) << ReadIfPresent(out);
  // Page a lifted by a long press and dropped on the fourth place: held
  // until it shows lifted (its page number under it goes), then moved.
  {
    const auto [x0, y0] = grid.centres.at(0);
    const auto [x3, y3] = grid.centres.at(3);
    // The coordinates are copied by name because C++17 lets no lambda capture structured bindings.
    const auto number_shown = [&, x0 = x0, y0 = y0] {
      const platform::Image screen = platform::ui::testing::ScreenTopLeft(800, 900);
      int ink = 0;
      for (int y = y0 + 95; y <= y0 + 125; ++y)
        for (int x = x0 - 15; x <= x0 + 15; ++x) {
          const platform::ui::testing::Rgb c = platform::ui::testing::PixelAt(screen, x, y);
          // A point counts as ink when even its brightest channel is below 160, so pale tints and
          // strong colours do not count.
          ink += std::max({c.r, c.g, c.b}) < 160;
        }
      return ink > 0;
    };
    // The number has to be seen first, or its absence below would pass for a lift at once.
    ASSERT_TRUE(XServer::Shared().WaitFor(number_shown, 200)) << "no page number under the first thumbnail";
    RunProgram({"xdotool", "mousemove", std::to_string(x0), std::to_string(y0), "mousedown", "1"});
    // Only noted here and asserted after the mouseup, so that a failure does not leave the button
    // held down on the shared X server.
    const bool lifted = XServer::Shared().WaitFor([&] { return !number_shown(); }, 200);
    RunProgram({"xdotool", "mousemove", std::to_string((x0 + x3) / 2), std::to_string((y0 + y3) / 2), "sleep", "0.2",
                "mousemove", std::to_string(x3), std::to_string(y3), "sleep", "0.3", "mouseup", "1"});
    ASSERT_TRUE(lifted) << "the long press lifted no page";
  }
  // Moving a from place 0 to place 3 turns a b c d e f into b c d a e f, and the selection follows
  // the moved page.
  ASSERT_TRUE(until([](const Grid& g) { return g.selected == "3"; })) << ReadIfPresent(out);
  Shot("organise-dragged");
  // A double click shows that page in the reader.
  click(2, 2);
  EXPECT_TRUE(XServer::Shared().WaitFor(
      [&] {
        const std::string text = ReadIfPresent(out);
        // The page line must come after the last grid line, so an earlier showing does not count.
        // The space after the 3 keeps page 30 from matching.
        const std::size_t grid_line = text.rfind("organise pages "), page_line = text.rfind("shown page 3 ");
        return page_line != std::string::npos && page_line > grid_line;
      },
      300))
      << ReadIfPresent(out);
  Shot("organise-double-click");
  RunProgram({"xdotool", "key", "ctrl+w"});
  int status = 0;
  // With WNOHANG waitpid returns 0 while the window still runs, and the pid once it has ended. The
  // file is read back only after that.
  const bool ended = XServer::Shared().WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 400);
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  ASSERT_TRUE(ended && WIFEXITED(status)) << ReadIfPresent(out + ".err");
  EXPECT_EQ(WEXITSTATUS(status), 0) << ReadIfPresent(out + ".err");
  EXPECT_EQ(ReadIfPresent(out + ".err"), "");
  std::string check;
  EXPECT_EQ(RunProgram({"qpdf", "--check", file}, &check), 0) << check;
  // The turned pages b and c were cells 1 and 2 and moved to the front when a left it; e came back
  // unturned from the undo.
  EXPECT_EQ(Rotations(file), "90 90 0 0 0 0");
  std::string order;
  for (int page = 1; page <= 6; ++page) order += PageText(file, page) + ";";
  EXPECT_EQ(order, "Page b;Page c;Page d;Page a;Page e;Page f;");
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace folivo::view::organise_test
