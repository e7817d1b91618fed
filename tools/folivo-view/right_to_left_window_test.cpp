// Right-to-left text as Linux programs write it, in the window: a page of
// Arabic and Hebrew that pango-view made (cairo draws each right-to-left
// word's glyphs in logical order, each left of the one before, and every
// space a glyph of its own). Ctrl+F finds an Arabic word typed into the
// find field, a long press selects the whole word under the finger (not a
// letter), and a drag of the selection's end handle to the line's other
// end, then Ctrl+C, puts the line on the desktop's clipboard as typed,
// with one space between its words, as `folivo select` copies it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "docapi/empdf/text_access.h"
#include "engine/textextract/page_text.h"
#include "engine/textextract/text_dl_consumer.h"
#include "engine/textextract/text_search.h"
#include "tools/folivo-view/document_window_walk.h"
#include "tools/folivo-view/window_title.h"

namespace folivo::view::document_walk {
namespace {

// UTF-8 in NFKC (the letters of presentation forms).
std::string Nfkc(const std::string& utf8) {
  std::vector<std::uint32_t> units = empdf::utf8ToCodeUnits(utf8), normal;
  units.pop_back();
  for (std::uint32_t c : units)
    morvane::pdf::textextract::AppendNormalizedCharacter(morvane::pdf::textextract::kFoldCompatibility, c,
                                                         normal);
  std::string out;
  for (std::uint32_t c : normal) morvane::pdf::textextract::AppendUtf8(out, c);
  return out;
}

// A box in page space (y up): x0 < x1, y0 < y1.
struct PageBox {
  double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
};

// Where `folivo find` puts the only hit of the text on page 1.
PageBox HitBox(const std::string& file, const std::string& text) {
  std::string out;
  EXPECT_EQ(RunProgram({kRenderer, "find", file, text, "--json"}, &out), 0) << text;
  PageBox box;
  const nlohmann::json hits = nlohmann::json::parse(out, nullptr, false);
  if (!hits.is_array() || hits.size() != 1) {
    ADD_FAILURE() << text << ": " << out;
    return box;
  }
  for (const auto& quad : hits[0]["quads"][0]["quads"])
    for (std::size_t k = 0; k < 8; k += 2) {
      box.x0 = std::min(box.x0, quad[k].get<double>());
      box.x1 = std::max(box.x1, quad[k].get<double>());
      box.y0 = std::min(box.y0, quad[k + 1].get<double>());
      box.y1 = std::max(box.y1, quad[k + 1].get<double>());
    }
  return box;
}

// What `folivo select` gives for a touch (and a drag): its copied text and
// its handles (start bottom, start top, end bottom, end top), page space.
std::pair<std::string, std::vector<double>> Selected(const std::string& file, const std::vector<std::string>& points) {
  std::vector<std::string> argv = {kRenderer, "select", file, "--page", "1", "--json"};
  argv.insert(argv.end(), points.begin(), points.end());
  std::string out;
  EXPECT_EQ(RunProgram(argv, &out), 0);
  const nlohmann::json j = nlohmann::json::parse(out, nullptr, false);
  if (!j.is_object()) return {};
  return {j["text"].get<std::string>(), j["handles"].get<std::vector<double>>()};
}

std::string PagePoint(double x, double y) { return std::to_string(x) + "," + std::to_string(y); }

// Pixels of the region tinted by the selection's or a hit's colour.
int TintedIn(const platform::Image& screen, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = std::max(0, y0); y < std::min<int>(screen.height(), y1); ++y)
    for (int x = std::max(0, x0); x < std::min<int>(screen.width(), x1); ++x) {
      const std::uint8_t* p = screen.rgba().data() + 4ull * (static_cast<std::size_t>(y) * screen.width() + x);
      n += std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) >= 40;
    }
  return n;
}

TEST(RightToLeftWindow, FindSelectAndCopyReadArabicAsTyped) {
  FOLIVO_SKIP_WITHOUT_X();
  if (platform::ui::testing::FindProgram("pango-view").empty()) GTEST_SKIP() << "no pango-view";
  if (platform::ui::testing::FindProgram("xclip").empty()) GTEST_SKIP() << "no xclip to read the clipboard";
  const std::string line = "انواع الخطوط العربية";
  const std::string folder = TestFolder("right-to-left");
  const std::string source = folder + "/arabic.txt", file = folder + "/arabic.pdf";
  std::ofstream(source, std::ios::binary) << line << "\nשלום עולם ומה שלומך\n";
  ASSERT_EQ(RunProgram({"pango-view", "-q", "--font=DejaVu Sans 14", "--output=" + file, source}), 0);
  std::string pages;
  ASSERT_EQ(RunProgram({kRenderer, "pages", file}, &pages), 0);
  double page_width = 0, page_height = 0;
  ASSERT_EQ(std::sscanf(pages.c_str() + pages.find("MediaBox ["), "MediaBox [0 0 %lf %lf]", &page_width, &page_height), 2)
      << pages;

  Window w({file});
  Shown shown;
  WaitForFirstPage(w, walk::DocumentTitle(file), &shown);
  XServer::Shared().WaitStill();
  // Page space to the screen (the window at its top left).
  const double scale = shown.rect.width() / page_width;
  const auto screen_x = [&](double x) { return static_cast<int>(std::lround(shown.rect.x() + x * scale)); };
  const auto screen_y = [&](double y) {
    return static_cast<int>(std::lround(shown.rect.y() + (page_height - y) * scale));
  };
  const auto arg = [](int v) { return std::to_string(v); };

  // Ctrl+F, the word typed once the find field has the focus, Enter: the
  // hit tints the word where `folivo find` puts it.
  const PageBox word = HitBox(file, "العربية");
  const int wx0 = screen_x(word.x0), wx1 = screen_x(word.x1), wy0 = screen_y(word.y1), wy1 = screen_y(word.y0);
  ASSERT_EQ(TintedIn(platform::ui::testing::ScreenTopLeft(800, 900), wx0, wy0, wx1, wy1), 0);
  ASSERT_EQ(RunProgram({"xdotool", "mousemove", "300", "300", "key", "ctrl+f"}), 0);
  ASSERT_TRUE(XServer::Shared().WaitFor(FindFieldFocused, 200)) << "the find field took no focus";
  ASSERT_TRUE(platform::ui::testing::TypeText("العربية"));
  XServer::Shared().WaitStill();
  ASSERT_EQ(RunProgram({"xdotool", "key", "Return"}), 0);
  platform::Image screen;
  const auto word_tinted = [&] {
    screen = platform::ui::testing::ScreenTopLeft(800, 900);
    return TintedIn(screen, wx0, wy0, wx1, wy1) > (wx1 - wx0) * (wy1 - wy0) / 3;
  };
  EXPECT_TRUE(XServer::Shared().WaitFor(word_tinted, 200)) << "no hit over the word";
  SavePng(::testing::TempDir() + "right-to-left-found.png", screen);
  ASSERT_EQ(RunProgram({"xdotool", "key", "Escape"}), 0);
  XServer::Shared().WaitFor([&] { return TintedIn(platform::ui::testing::ScreenTopLeft(800, 900), wx0, wy0, wx1, wy1) == 0; },
                            100);

  // A long press on the line's first word (at its right end), held until
  // the word shows selected, then lifted.
  const PageBox first = HitBox(file, "انواع");
  const PageBox whole = HitBox(file, line);
  const double mid_y = (first.y0 + first.y1) / 2;
  const int fx0 = screen_x(first.x0), fx1 = screen_x(first.x1), fy0 = screen_y(first.y1), fy1 = screen_y(first.y0);
  const auto first_selected = [&] {
    screen = platform::ui::testing::ScreenTopLeft(800, 900);
    return TintedIn(screen, fx0, fy0, fx1, fy1) > (fx1 - fx0) * (fy1 - fy0) / 3;
  };
  const int px = screen_x((first.x0 + first.x1) / 2), py = screen_y(mid_y);
  ASSERT_EQ(RunProgram({"xdotool", "mousemove", arg(px), arg(py), "mousedown", "1"}), 0);
  XServer::Shared().WaitFor(first_selected, 200);
  ASSERT_EQ(RunProgram({"xdotool", "mouseup", "1"}), 0);
  EXPECT_TRUE(XServer::Shared().WaitFor(first_selected, 100)) << "the word shows no selection";
  SavePng(::testing::TempDir() + "right-to-left-word.png", screen);
  const auto [pressed, handles] = Selected(file, {"--words", "--from", PagePoint((first.x0 + first.x1) / 2, mid_y)});
  EXPECT_EQ(Nfkc(pressed), "انواع");
  ASSERT_EQ(RunProgram({"xdotool", "key", "ctrl+c"}), 0);
  std::string copied;
  EXPECT_TRUE(XServer::Shared().WaitFor(
      [&] {
        copied.clear();
        return RunProgram({"xclip", "-o", "-selection", "clipboard"}, &copied) == 0 && copied == pressed;
      },
      100))
      << copied;

  // The end handle's knob hangs under the word's end (its left side):
  // dragged to the line's left end, then Ctrl+C.
  ASSERT_EQ(handles.size(), 8u);
  const int hx = screen_x(handles[4]), hy = screen_y(handles[5]);
  const int tx = screen_x(whole.x0 + 1), ty = screen_y(mid_y);
  ASSERT_EQ(RunProgram({"xdotool", "mousemove", arg(hx), arg(hy + 6), "mousedown", "1", "sleep", "0.3", "mousemove",
                        arg(hx - 10), arg(hy + 4), "sleep", "0.2", "mousemove", arg((hx + tx) / 2), arg(ty), "sleep",
                        "0.2", "mousemove", arg(tx), arg(ty)}),
            0);
  ASSERT_EQ(RunProgram({"xdotool", "mouseup", "1"}), 0);
  const int lx0 = screen_x(whole.x0), lx1 = screen_x(whole.x1);
  EXPECT_TRUE(XServer::Shared().WaitFor(
      [&] {
        screen = platform::ui::testing::ScreenTopLeft(800, 900);
        return TintedIn(screen, lx0, fy0, lx0 + (lx1 - lx0) / 4, fy1) > (lx1 - lx0) / 4 * (fy1 - fy0) / 3;
      },
      200))
      << "the line's left end shows no selection";
  XServer::Shared().WaitStill();
  SavePng(::testing::TempDir() + "right-to-left-line.png", platform::ui::testing::ScreenTopLeft(800, 900));
  const auto [dragged, unused] =
      Selected(file, {"--words", "--from", PagePoint((first.x0 + first.x1) / 2, mid_y), "--to", PagePoint(whole.x0 + 1, mid_y)});
  EXPECT_EQ(Nfkc(dragged), line);
  ASSERT_EQ(RunProgram({"xdotool", "key", "ctrl+c"}), 0);
  EXPECT_TRUE(XServer::Shared().WaitFor(
      [&] {
        copied.clear();
        return RunProgram({"xclip", "-o", "-selection", "clipboard"}, &copied) == 0 && copied == dragged;
      },
      100))
      << copied;
  EXPECT_EQ(Nfkc(copied), line) << "one space between the words, as typed";

  ExpectClosedQuietlyByCtrlW(w);
}

}  // namespace
}  // namespace folivo::view::document_walk
