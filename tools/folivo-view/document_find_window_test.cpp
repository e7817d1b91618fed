// Finding and selecting text in the document window as a user does: Ctrl+F
// and a word typed, its hit tinted over the box pdftotext gives the word,
// and a selection's handle dragged under the loupe, its text copied with
// Ctrl+C and read back from the clipboard.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include "platform/image/image.h"
#include "platform/ui-gtk/testing/x_server.h"
#include "platform/ui/geometry.h"
#include "platform/ui/ui_test_support.h"
#include "tools/folivo-view/document_window_walk.h"
#include "tools/folivo-view/window_walk.h"

namespace folivo::view::document_walk {
namespace {

// pdftotext's box of the first occurrence of a word on a page (points from
// the page's top-left corner).
platform::ui::Rect PdftotextWordBox(const std::string& file, int page, const std::string& word) {
  FILE* pipe = ::popen(("pdftotext -bbox -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" + file +
                        "' - 2>/dev/null")
                           .c_str(),
                       "r");
  if (!pipe) return {};
  char line[512];
  platform::ui::Rect box;
  while (std::fgets(line, sizeof line, pipe)) {
    double x0, y0, x1, y1;
    char text[64] = {0};
    if (box.width() == 0 &&
        std::sscanf(line, " <word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\">%63[^<]", &x0, &y0, &x1, &y1,
                    text) == 5 &&
        word == text)
      box = platform::ui::Rect(x0, y0, x1 - x0, y1 - y0);
  }
  ::pclose(pipe);
  return box;
}

// The bounds of the pixels of the screen's region that carry a tint (a
// translucent colour over white paper or black ink: channels apart), and
// their share of the region.
std::pair<platform::ui::Rect, double> TintedPixels(const platform::Image& screen, const platform::ui::Rect& region) {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1, tinted = 0, all = 0;
  for (int y = std::max(0, static_cast<int>(region.y())); y < std::min<int>(screen.height(), region.MaxY()); ++y)
    for (int x = std::max(0, static_cast<int>(region.x())); x < std::min<int>(screen.width(), region.MaxX()); ++x) {
      const std::uint8_t* p = screen.rgba().data() + 4ull * (static_cast<std::size_t>(y) * screen.width() + x);
      ++all;
      if (std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) < 40) continue;
      ++tinted;
      x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x + 1), y1 = std::max(y1, y + 1);
    }
  if (x1 < 0) return {{}, 0};
  return {platform::ui::Rect(x0, y0, x1 - x0, y1 - y0), all ? static_cast<double>(tinted) / all : 0};
}

TEST(DocumentWindow, CtrlFFindsAWordAndItsHitLiesOverPdftotextsBox) {
  FOLIVO_SKIP_WITHOUT_X();
  if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) GTEST_SKIP() << "no pdftotext";
  const platform::ui::Rect word = PdftotextWordBox(Sample(), 1, "sample");
  ASSERT_GT(word.width(), 0);
  Window w({Sample()});
  Shown shown;
  ASSERT_NO_FATAL_FAILURE(WaitForFirstPage(w, walk::TitleOf("sample.pdf"), &shown));
  // The word's box on screen: the page's place plus the box at its scale.
  const double scale = shown.rect.width() / 612;
  const platform::ui::Rect box(shown.rect.x() + word.x() * scale, shown.rect.y() + word.y() * scale,
                               word.width() * scale, word.height() * scale);
  // Around the word, with room for a box drawn a little off.
  const platform::ui::Rect around(box.x() - 20, box.y() - 10, box.width() + 40, box.height() + 20);
  EXPECT_EQ(TintedPixels(platform::ui::testing::ScreenTopLeft(800, 900), around).second, 0);
  // As a new user would: Ctrl+F, the word once the find field across the
  // top has the focus (its blue ring drawn), Enter.
  ASSERT_EQ(RunProgram({"xdotool", "mousemove", "300", "300", "key", "ctrl+f"}), 0);
  ASSERT_TRUE(XServer::Shared().WaitFor(FindFieldFocused, 200)) << "the find field took no focus";
  XServer::Shared().WaitStill();
  ASSERT_EQ(RunProgram({"xdotool", "type", "--delay", "30", "sample"}), 0);
  XServer::Shared().WaitStill();
  ASSERT_EQ(RunProgram({"xdotool", "key", "Return"}), 0);
  std::pair<platform::ui::Rect, double> hit;
  XServer::Shared().WaitFor(
      [&] {
        hit = TintedPixels(platform::ui::testing::ScreenTopLeft(800, 900), around);
        return hit.second > 0;
      },
      100);
  const platform::ui::Rect& tint = hit.first;
  const double ix = std::min(tint.MaxX(), box.MaxX()) - std::max(tint.x(), box.x());
  const double iy = std::min(tint.MaxY(), box.MaxY()) - std::max(tint.y(), box.y());
  const double inter = ix > 0 && iy > 0 ? ix * iy : 0;
  const double uni = tint.width() * tint.height() + box.width() * box.height() - inter;
  EXPECT_GE(inter / uni, 0.8) << "tint " << tint.x() << "," << tint.y() << " " << tint.width() << "x" << tint.height()
                              << " word " << box.x() << "," << box.y() << " " << box.width() << "x" << box.height();
  // Translucent: the word's ink still shows through, darker than the tint.
  const platform::Image screen = platform::ui::testing::ScreenTopLeft(800, 900);
  int dark = 0;
  for (int y = static_cast<int>(box.y()); y < box.MaxY(); ++y)
    for (int x = static_cast<int>(box.x()); x < box.MaxX(); ++x)
      if (screen.rgba()[4ull * (static_cast<std::size_t>(y) * screen.width() + x) + 1] < 120) ++dark;
  EXPECT_GT(dark, 20);
  // Escape leaves the find bar and takes the hit away; the window stays.
  Key("Escape");
  XServer::Shared().WaitFor(
      [&] { return TintedPixels(platform::ui::testing::ScreenTopLeft(800, 900), around).second == 0; }, 100);
  EXPECT_EQ(TintedPixels(platform::ui::testing::ScreenTopLeft(800, 900), around).second, 0);
  EXPECT_TRUE(w.Running());
  ExpectClosedByCtrlW(w);
}

// Pixels of the region of the image that pass the test.
int CountPixels(const platform::Image& image, int x0, int y0, int w, int h,
                const std::function<bool(const std::uint8_t*)>& passes) {
  int n = 0;
  for (int y = std::max(0, y0); y < std::min<int>(image.height(), y0 + h); ++y)
    for (int x = std::max(0, x0); x < std::min<int>(image.width(), x0 + w); ++x)
      n += passes(image.rgba().data() + 4ull * (static_cast<std::size_t>(y) * image.width() + x));
  return n;
}

bool Tinted(const std::uint8_t* p) { return p[2] > 230 && p[2] - p[0] > 30; }

bool Ink(const std::uint8_t* p) { return p[0] < 90 && p[1] < 90 && p[2] < 90; }

TEST(DocumentWindow, AHandleDragExtendsTheSelectionUnderALoupeAndCtrlCCopiesIt) {
  FOLIVO_SKIP_WITHOUT_X();
  FOLIVO_CORPUS_OR_SKIP(corpus);
  // A word processor's page of short lines (596 x 842 points).
  const std::string file = ::testing::TempDir() + "selection-" + std::to_string(::getpid()) + ".pdf";
  std::filesystem::copy_file(corpus / "pypdf/011-google-doc-document/google-doc-document.pdf", file,
                             std::filesystem::copy_options::overwrite_existing);
  Window w({file});
  Shown shown;
  ASSERT_TRUE(w.WaitShown([](const Shown& s) { return s.page == 1; }, &shown)) << w.Errors();
  const double s = shown.rect.width() / 596;
  const auto at = [&](double x, double y) {
    return std::pair<int, int>{static_cast<int>(std::lround(shown.rect.x() + x * s)),
                               static_cast<int>(std::lround(shown.rect.y() + (842 - y) * s))};
  };
  const auto arg = [](int v) { return std::to_string(v); };
  // A long press on "Beautiful" (the second line) selects it: tinted, a
  // handle at each end. Held until the word shows selected, then lifted.
  const auto [wx, wy] = at(93, 726);
  const auto [bx0, by0] = at(72, 731.6);
  const auto [bx1, by1] = at(114.8, 719);
  platform::Image screen;
  const auto word_selected = [&] {
    screen = platform::ui::testing::ScreenTopLeft(800, 900);
    return CountPixels(screen, bx0, by0, bx1 - bx0, by1 - by0, Tinted) > (bx1 - bx0) * (by1 - by0) / 3;
  };
  ASSERT_EQ(RunProgram({"xdotool", "mousemove", arg(wx), arg(wy), "mousedown", "1"}), 0);
  XServer::Shared().WaitFor(word_selected, 200);
  ASSERT_EQ(RunProgram({"xdotool", "mouseup", "1"}), 0);
  EXPECT_TRUE(XServer::Shared().WaitFor(word_selected, 100));
  SavePng(::testing::TempDir() + "selection-word.png", screen);
  // The end handle's knob hangs under the word's last letter: dragged to
  // the end of "than" on the next line, under a loupe over the finger.
  const auto [tx, ty] = at(171, 711.5);
  ASSERT_EQ(RunProgram({"xdotool", "mousemove", arg(bx1), arg(by1 + 6), "mousedown", "1", "sleep", "0.3", "mousemove",
                        arg(bx1 + 10), arg(by1 + 4), "sleep", "0.2", "mousemove", arg((bx1 + tx) / 2), arg(ty),
                        "sleep", "0.2", "mousemove", arg(tx), arg(ty)}),
            0);
  // The loupe (120 points wide, its bottom 30 points over the finger)
  // shows the canvas enlarged: the text and the tint there, while the
  // finger is still down (polled: a loaded machine draws it late), none of
  // it left once the finger is up.
  const int lx = tx - 60, ly = ty - 90, lw = 120, lh = 60;
  platform::Image dragging;
  int ink = 0, tint = 0;
  XServer::Shared().WaitFor(
      [&] {
        dragging = platform::ui::testing::ScreenTopLeft(800, 900);
        ink = CountPixels(dragging, lx, ly, lw, lh, Ink), tint = CountPixels(dragging, lx, ly, lw, lh, Tinted);
        return ink > 100 && tint > 100;
      },
      200);
  ASSERT_EQ(RunProgram({"xdotool", "mouseup", "1"}), 0);
  XServer::Shared().WaitStill();
  const platform::Image released = platform::ui::testing::ScreenTopLeft(800, 900);
  SavePng(::testing::TempDir() + "selection-loupe.png", dragging);
  SavePng(::testing::TempDir() + "selection-extended.png", released);
  EXPECT_GT(ink, 100) << "text in the loupe";
  EXPECT_GT(tint, 100) << "the selection's tint in the loupe";
  const int differ = CountPixels(dragging, lx, ly, lw, lh, [&](const std::uint8_t* p) {
    const std::size_t i = static_cast<std::size_t>(p - dragging.rgba().data());
    return std::abs(p[0] - released.rgba()[i]) + std::abs(p[1] - released.rgba()[i + 1]) > 60;
  });
  EXPECT_GT(differ, lw * lh / 10) << "the loupe is gone after the drag";
  // The next line is tinted up to the end of "than".
  const auto [nx0, ny0] = at(75, 717);
  const auto [nx1, ny1] = at(170, 705);
  EXPECT_GT(CountPixels(released, nx0, ny0, nx1 - nx0, ny1 - ny0, Tinted), (nx1 - nx0) * (ny1 - ny0) / 3);
  // Ctrl+C puts on the desktop's clipboard what folivo select copies
  // between the same points.
  std::string json;
  ASSERT_EQ(RunProgram({kRenderer, "select", file, "--page", "1", "--from", "93,726", "--to", "171,711.5", "--words",
                        "--json"},
                       &json),
            0);
  const std::size_t from = json.find("\"text\": \"");
  ASSERT_NE(from, std::string::npos) << json;
  const std::string expected = json.substr(from + 9, json.find("\",", from) - from - 9);
  EXPECT_EQ(expected, "Beautiful is better than ugly. Explicit is better than");
  Key("ctrl+c");
  std::string copied;
  EXPECT_TRUE(XServer::Shared().WaitFor(
      [&] {
        copied.clear();
        return RunProgram({"xclip", "-o", "-selection", "clipboard"}, &copied) == 0 && copied == expected;
      },
      100))
      << copied;
  ExpectClosedByCtrlW(w);
}

}  // namespace
}  // namespace folivo::view::document_walk
