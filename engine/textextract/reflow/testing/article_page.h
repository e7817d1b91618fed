// Test support: the second page of an article, as a journal sets it, made
// here rather than kept as a file. US Letter, two columns of justified-left
// Helvetica paragraphs; in the left column, between two paragraphs, a
// small vector diagram (three stroked boxes joined by two arrows, each box
// labelled) and its caption. Every word of the page is distinct
// ("w<paragraph>-<index>"), so that a reader of the flowed page can tell
// whether each one came through, and in what order.
#pragma once

#include <string>
#include <vector>

namespace morvane::pdf::reflow::testing {

struct ArticlePage {
  std::string content;
  // The paragraphs' words in reading order; the figure comes after
  // paragraph figureAfter (0-based) and before the next one.
  std::vector<std::vector<std::string>> paragraphs;
  std::vector<std::string> labels;
  std::string caption;
  std::size_t figureAfter = 0;
  // The diagram's extent on the page (x, y, width, height).
  double figure[4] = {0, 0, 0, 0};
};

inline ArticlePage MakeArticlePage() {
  ArticlePage page;
  // Six words a line, 10 points on 12 of leading; paragraphs of 5 lines
  // with an indented first line. Columns at x = 72 and x = 318, 222 wide.
  constexpr int kLinesPerParagraph = 5, kWordsPerLine = 6;
  const auto paragraph = [&page](double x, double top) {
    const std::size_t number = page.paragraphs.size();
    std::vector<std::string>& words = page.paragraphs.emplace_back();
    std::string ops =
        "BT /F1 10 Tf 12 TL " + std::to_string(x + 12) + " " + std::to_string(top) + " Td ";
    for (int line = 0; line < kLinesPerParagraph; ++line) {
      std::string text;
      for (int w = 0; w < kWordsPerLine; ++w) {
        const std::string word =
            "w" + std::to_string(number) + "-" + std::to_string(line * kWordsPerLine + w);
        words.push_back(word);
        text += (w ? " " : "") + word;
      }
      if (line == 1) ops += "-12 0 Td ";
      ops += "(" + text + ") Tj T* ";
    }
    return ops + "ET\n";
  };
  std::string& c = page.content;
  // Left column: two paragraphs, the diagram and its caption, two more.
  c += paragraph(72, 720);
  c += paragraph(72, 654);
  page.figureAfter = page.paragraphs.size() - 1;
  // The diagram: boxes 50 x 30 at y 520, 36 apart, arrows between them.
  const double boxY = 520, boxW = 50, boxH = 30;
  const double xs[3] = {78, 164, 250};
  c += "q 0.8 w 0 G\n";
  for (double x : xs)
    c += std::to_string(x) + " " + std::to_string(boxY) + " " + std::to_string(boxW) + " " +
         std::to_string(boxH) + " re S\n";
  for (int i = 0; i < 2; ++i) {
    const double from = xs[i] + boxW, to = xs[i + 1];
    const double y = boxY + boxH / 2;
    c += std::to_string(from) + " " + std::to_string(y) + " m " + std::to_string(to - 6) + " " +
         std::to_string(y) + " l S\n";
    c += "0 g " + std::to_string(to - 6) + " " + std::to_string(y + 3) + " m " +
         std::to_string(to) + " " + std::to_string(y) + " l " + std::to_string(to - 6) + " " +
         std::to_string(y - 3) + " l f\n";
  }
  page.labels = {"Input", "Parse", "Output"};
  for (int i = 0; i < 3; ++i)
    c += "BT /F1 8 Tf " + std::to_string(xs[i] + 8) + " " + std::to_string(boxY + 12) + " Td (" +
         page.labels[i] + ") Tj ET\n";
  c += "Q\n";
  page.figure[0] = xs[0];
  page.figure[1] = boxY;
  page.figure[2] = xs[2] + boxW - xs[0];
  page.figure[3] = boxH;
  page.caption = "Figure 2. The three stages of the reader.";
  c += "BT /F1 9 Tf 72 500 Td (" + page.caption + ") Tj ET\n";
  c += paragraph(72, 470);
  c += paragraph(72, 404);
  // Right column: four paragraphs.
  for (double top : {720.0, 654.0, 588.0, 522.0}) c += paragraph(318, top);
  return page;
}

}  // namespace morvane::pdf::reflow::testing
