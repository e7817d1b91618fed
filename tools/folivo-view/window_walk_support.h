// What the window walks share about a document on screen: where
// pdftotext puts a word of a page, where the window last reported
// the page drawn and the page grid's items (FOLIVO_VIEW_REPORTS), whether
// a grid's thumbnail lies on its side, and the base64 the Dropbox test
// server takes file bytes in.
#pragma once

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/search/base64.h"
#include "platform/ui/ui_test_support.h"
#include "platform/ui-gtk/testing/x_server.h"

namespace folivo::view::walk_support {

// A word as pdftotext places it on its page, in page points from the top
// left, with the page's size.
struct Word {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0, page_width = 0, page_height = 0;
};

// The first word pdftotext finds on the page that reads text (any text:
// the page's first word); none when it finds none.
inline std::optional<Word> WordOnPage(const std::filesystem::path& pdf, int page_number,
                                      const std::string& text = "") {
  std::string out;
  const std::string n = std::to_string(page_number);
  if (platform::ui::testing::RunProgram({"pdftotext", "-bbox", "-f", n, "-l", n, pdf.string(), "-"}, &out) != 0)
    return std::nullopt;
  Word w;
  const std::size_t page = out.find("<page ");
  const std::size_t end = text.empty() ? std::string::npos : out.find(">" + text + "</word>");
  const std::size_t word = text.empty() ? out.find("<word ") : end == std::string::npos ? end : out.rfind("<word ", end);
  if (page == std::string::npos || word == std::string::npos) return std::nullopt;
  if (std::sscanf(out.c_str() + page, "<page width=\"%lf\" height=\"%lf\"", &w.page_width,
                  &w.page_height) != 2 ||
      std::sscanf(out.c_str() + word, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"",
                  &w.x0, &w.y0, &w.x1, &w.y1) != 4 ||
      w.page_width <= 0 || w.page_height <= 0)
    return std::nullopt;
  return w;
}

// The first word pdftotext finds on page 1.
inline std::optional<Word> FirstWord(const std::filesystem::path& pdf) { return WordOnPage(pdf, 1); }

// The page's rect on the screen, from the window's last "shown page" report,
// and the dpi it is drawn at (what a peer draws it at to match the screen).
struct ShownPage {
  double x = 0, y = 0, width = 0, height = 0, dpi = 0;
};

inline std::optional<ShownPage> LastShownPage(const std::string& output) {
  const std::size_t line = output.rfind("shown page ");
  if (line == std::string::npos) return std::nullopt;
  const std::size_t rect = output.find(" rect ", line), dpi = output.find(" dpi ", line);
  ShownPage p;
  if (rect == std::string::npos || dpi == std::string::npos ||
      std::sscanf(output.c_str() + dpi, " dpi %lf", &p.dpi) != 1 ||
      std::sscanf(output.c_str() + rect, " rect %lf %lf %lf %lf", &p.x, &p.y, &p.width,
                  &p.height) != 4 ||
      p.width <= 0 || p.height <= 0)
    return std::nullopt;
  return p;
}

// The window's last page grid line: the page count, the selection and each
// item's centre in window points (the window lies at the screen's top left).
struct Grid {
  int pages = 0;
  std::string selected;
  std::vector<std::pair<int, int>> centres;
};

inline bool LastGrid(const std::string& output, Grid* grid) {
  const std::size_t at = output.rfind("organise pages ");
  if (at == std::string::npos) return false;
  std::istringstream line(output.substr(at, output.find('\n', at) - at));
  std::string word;
  Grid g;
  line >> word >> word >> g.pages >> word;
  line >> word;
  if (word != "centres") {
    g.selected = word;
    line >> word;
  }
  for (std::string point; line >> point;) {
    int x = 0, y = 0;
    if (std::sscanf(point.c_str(), "%d,%d", &x, &y) == 2) g.centres.emplace_back(x, y);
  }
  *grid = g;
  return true;
}

// The pixels of the grid's grey background in the top part of the place
// of the thumbnail centred there on the screen: none while it stands
// upright, all (81 x 40) once turned to lie sideways (it keeps its
// place's bottom).
inline int GreyAboveThumbnail(const platform::Image& screen, std::pair<int, int> centre) {
  const auto [cx, cy] = centre;
  int grey = 0;
  for (int y = cy - 85; y < cy - 45; ++y)
    for (int x = cx - 40; x <= cx + 40; ++x) {
      const platform::ui::testing::Rgb c = platform::ui::testing::PixelAt(screen, x, y);
      grey += std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}) < 6 && c.r > 215 && c.r < 245;
    }
  return grey;
}

// The base64 the Dropbox test server takes file bytes in.
inline std::string Base64(const std::string& data) { return platform::search::Base64Encode(data); }

}  // namespace folivo::view::walk_support
