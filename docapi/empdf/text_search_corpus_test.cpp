// Find-all on corpus pages against two peers: for words of each page's
// text, the number of whole-word, case-folded occurrences we find equals
// the number in `pdftotext` and `mutool draw -F txt` output where the two
// agree; whole-word hits and the `pdftotext -bbox` boxes of their words
// overlap (IoU at least 0.5) both ways; phrase hits cover the character
// quads `mutool draw -F stext` gives. The peers' boxes are mapped to
// default user space by the crop box and /Rotate. A fixed sample; skipped
// without the corpus or the peers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cmath>
#include <map>
#include <sstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <array>
#include <regex>

#include "docapi/empdf/testing/shown_point.h"
#include "docapi/empdf/text_search.h"
#include "engine/document/document.h"
#include "engine/document/page_boxes.h"
#include "engine/document/page_map.h"
#include "engine/foundation/data_io/owned_memory_data_store.h"
#include "engine/render/document_fonts_installer.h"
#include "engine/store/store.h"
#include "engine/textextract/highlight.h"
#include "tests/support/testing.h"

namespace empdf {
namespace {

// An apostrophe and each byte of a multi-byte UTF-8 character count as part of a word, so "don't"
// is one word here. The cast is needed because isalnum is undefined for negative char values.
bool WordByte(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '\'' ||
         (static_cast<unsigned char>(c) & 0x80);
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Whole-word occurrences of word (lower case ASCII) in text.
std::size_t CountWord(const std::string& text, const std::string& word) {
  const std::string lower = Lower(text);
  std::size_t n = 0;
  // The search goes on one byte after each hit. For "art" in "art part art." it stops at 0, 5 and
  // 9; the one at 5 follows a p and is not counted, so the answer is 2.
  for (std::size_t at = lower.find(word); at != std::string::npos; at = lower.find(word, at + 1)) {
    const bool before = at > 0 && WordByte(lower[at - 1]);
    const bool after = at + word.size() < lower.size() && WordByte(lower[at + word.size()]);
    if (!before && !after) ++n;
  }
  return n;
}

// Up to limit ASCII words of five letters or more, in order of first use.
std::vector<std::string> SampleWords(const std::string& text, std::size_t limit) {
  std::vector<std::string> words;
  std::set<std::string> seen;
  std::string current;
  for (std::size_t i = 0; i <= text.size() && words.size() < limit; ++i) {
    // One step past the end reads as a space, so that a word which ends the text is still taken.
    const char c = i < text.size() ? text[i] : ' ';
    if (std::isalpha(static_cast<unsigned char>(c))) {
      current += c;
      continue;
    }
    const bool partOfWord = WordByte(c);
    // The insert succeeds just for a spelling not seen before, so "Table" and "table" give one
    // entry, in lower case.
    if (!partOfWord && current.size() >= 5 && seen.insert(Lower(current)).second)
      words.push_back(Lower(current));
    if (!partOfWord) current.clear();
    else current = std::string(64, '#');  // joined to digits or marks: not sampled
  }
  return words;
}

TEST(TextSearchCorpus, WholeWordCountsAgreeWithPeers) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  FOLIVO_PROGRAM_OR_SKIP("pdftotext");
  FOLIVO_PROGRAM_OR_SKIP("mutool");
  morvane::pdf::render::InstallDocumentFonts();
  struct Sample {
    const char* file;
    std::vector<int> pages;  // from 1
  };
  const Sample samples[] = {
      {"pdfjs/test/pdfs/tracemonkey_annotation_on_page_8.pdf", {1, 5, 9}},
      {"pypdf/002-trivial-libre-office-writer/002-trivial-libre-office-writer.pdf", {1}},
      {"pypdf/011-google-doc-document/google-doc-document.pdf", {1}},
      {"pypdf/006-pdflatex-outline/pdflatex-outline.pdf", {1}},
  };
  std::size_t agreed = 0, equal = 0;
  for (const Sample& sample : samples) {
    const std::filesystem::path path = corpus / sample.file;
    // A file the corpus lacks only makes the sample smaller, while one that is there and does not
    // open fails the test.
    if (!std::filesystem::exists(path)) continue;
    const std::string bytes = folivo::testing::ReadFile(path);
    auto data = std::make_shared<mvk::owned_memory_data_store>(bytes.data(), bytes.size());
    mvk::pdf::document document(mvk::make_engine_unique<morvane::pdf::store::Store>(data));
    ASSERT_TRUE(document.store().Open()) << sample.file;
    const auto& pages = morvane::pdf::document::GetPageMap(document.caches(), document.store());
    for (const int page : sample.pages) {
      const std::string n = std::to_string(page);
      const std::string quoted = folivo::testing::ShellQuote(path.string());
      // When pdftotext prints nothing, no words are sampled and the page adds nothing to either
      // total.
      const std::string poppler =
          folivo::testing::RunCommandWithCpuLimit(
              "pdftotext -f " + n + " -l " + n + " " + quoted + " - 2>/dev/null", 20)
              .out;
      const std::string mupdf =
          folivo::testing::RunCommandWithCpuLimit(
              "mutool draw -q -F txt -o - " + quoted + " " + n + " 2>/dev/null", 20)
              .out;
      ContentRange range;
      // The range is the whole page: the end takes the largest index values, past whatever the
      // page holds, so its structure need not be known here. Samples count pages from 1 as the
      // peers do, the page map from 0. Both ends name one page, so the searcher has a single page
      // to do.
      range.start.page = range.end.page = pages.GetPageIDForIndex(page - 1);
      range.end.entry = range.end.string = range.end.glyph = ~std::uint64_t{0};
      range.end.after = 1;
      for (const std::string& word : SampleWords(poppler, 12)) {
        const std::size_t expected = CountWord(poppler, word);
        // Where the peers differ there is no reference count, so the word is left out of both
        // totals and not held against the searcher.
        if (CountWord(mupdf, word) != expected) continue;
        ++agreed;
        AllOccurrenceSearchClient client;
        // Each byte becomes one 32-bit cell, which is right for ASCII alone, where a byte equals
        // its UTF-16 unit.
        const std::vector<std::uint32_t> units(word.begin(), word.end());
        // The flags ask for folded case, because the sampled words were put in lower case whatever
        // the page shows, and for whole words, because CountWord counts only those.
        AllOccurrenceSearcher searcher(client, document, range, units.data(),
                                       units.data() + units.size(), false, true, false);
        searcher.Run();
        std::size_t found = 0;
        for (const auto& [id, matches] : client.results) found += matches.size();
        if (found == expected)
          ++equal;
        else
          std::printf("%s page %d: \"%s\" %zu, peers %zu\n", sample.file, page, word.c_str(),
                      found, expected);
      }
    }
  }
  // Without this, 0 of 0 would pass the check below with nothing compared.
  if (agreed == 0) GTEST_SKIP() << "no sample file";
  std::printf("whole-word counts equal to the peers' for %zu of %zu words\n", equal, agreed);
  // One word in twenty may differ. If all 6 sample pages give 12 agreed words there are 72, and at
  // least 69 must be equal, as 0.95 * 72 is 68.4.
  EXPECT_GE(static_cast<double>(equal), 0.95 * static_cast<double>(agreed));
}

// ---- Boxes against the peers'

struct Box {
  double x0, y0, x1, y1;
  // Each side is held at 0 or more, so an inverted box has no area; two negative sides would
  // otherwise multiply to a positive one.
  double Area() const { return std::max(0.0, x1 - x0) * std::max(0.0, y1 - y0); }
};

double IoU(const Box& a, const Box& b) {
  const Box both{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1),
                 std::min(a.y1, b.y1)};
  // Two 10 by 10 boxes shifted by 2 share 80 of a joint 120 and score 0.67; shifted by 4 they
  // share 60 of 140 and score 0.43, below the 0.5 the tests ask for. Two boxes without area give
  // 0, not a division by zero.
  const double common = both.x1 > both.x0 && both.y1 > both.y0 ? both.Area() : 0;
  const double all = a.Area() + b.Area() - common;
  return all > 0 ? common / all : 0;
}

using Quad = std::array<morvane::Point, 4>;  // lower left, lower right, upper right, upper left

// A corpus file opened on the engine, with page 1's crop box and turn: the
// peers give positions on the page as shown, from its top left corner.
struct CorpusPage {
  // For a file that does not open, the constructor returns early with opened false and the page's
  // members at their defaults, so opened has to be checked before anything else is used.
  explicit CorpusPage(const std::filesystem::path& path)
      : bytes(folivo::testing::ReadFile(path)),
        document(mvk::make_engine_unique<morvane::pdf::store::Store>(
            std::make_shared<mvk::owned_memory_data_store>(bytes.data(), bytes.size()))) {
    if (!document.store().Open()) return;
    page = morvane::pdf::document::GetPageMap(document.caches(), document.store())
               .GetPageIDForIndex(0);
    const auto dictionary = morvane::pdf::document::GetPageDictionary(document.store(), page);
    crop = morvane::pdf::document::GetPageCropBox(dictionary);
    turn = morvane::pdf::document::GetPageRotation(dictionary) % 4;
    opened = true;
  }

  // A point as shown (y down from the top) in default user space.
  morvane::Point User(double x, double y) const {
    return testing::ShownToUser(crop, turn, x, y);
  }
  Box UserBox(double x0, double y0, double x1, double y1) const {
    // The corners are sorted again because the mapping swaps them: with y counted from the top,
    // the shown upper edge has the smaller y but the larger one in user space, and a turned page
    // exchanges the axes as well.
    const morvane::Point a = User(x0, y0), b = User(x1, y1);
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
  }

  // Page 1's hits of the pattern, case kept.
  std::vector<ContentRange> Find(const std::string& pattern, bool wholeWord) {
    ContentRange range;
    range.start.page = range.end.page = page;
    range.end.entry = range.end.string = range.end.glyph = ~std::uint64_t{0};
    range.end.after = 1;
    AllOccurrenceSearchClient client;
    const std::vector<std::uint32_t> units(pattern.begin(), pattern.end());
    AllOccurrenceSearcher searcher(client, document, range, units.data(),
                                   units.data() + units.size(), true, wholeWord, false);
    searcher.Run();
    std::vector<ContentRange> hits;
    // The range names one page, so the map's lack of order does not matter and the hits stay in
    // the order the search reported them.
    for (auto& [id, matches] : client.results) hits.insert(hits.end(), matches.begin(), matches.end());
    return hits;
  }

  std::vector<Quad> Quads(const ContentRange& hit) {
    const auto path =
        morvane::pdf::textextract::ComputeHighlight(document, page, hit, nullptr, true, false);
    std::vector<Quad> quads;
    // Quads lie five points apart, and the first four of each are its corners. From 0 to 10 the
    // loop reads quads at 0 and 5; a last quad with just four points left is still read.
    for (std::size_t i = path->quadsBegin; i + 4 < path->quadsEnd + 1; i += 5)
      quads.push_back({morvane::Point{path->points[i].x, path->points[i].y},
                       morvane::Point{path->points[i + 1].x, path->points[i + 1].y},
                       morvane::Point{path->points[i + 2].x, path->points[i + 2].y},
                       morvane::Point{path->points[i + 3].x, path->points[i + 3].y}});
    return quads;
  }

  // Must stay declared before document: members are initialised in declaration order, and the
  // document is built from these bytes.
  std::string bytes;
  mvk::pdf::document document;
  morvane::pdf::document::PageID page;
  morvane::Rectangle crop;
  std::int32_t turn = 0;
  bool opened = false;
};

Box BoundsOf(const std::vector<Quad>& quads) {
  // Starts inside out, so that the first point sets all four sides. With no quads it stays that
  // way, has no area and overlaps nothing, so a hit without quads counts as unmatched.
  Box box{1e300, 1e300, -1e300, -1e300};
  for (const Quad& q : quads)
    for (const morvane::Point& p : q) {
      box.x0 = std::min(box.x0, p.x);
      box.y0 = std::min(box.y0, p.y);
      box.x1 = std::max(box.x1, p.x);
      box.y1 = std::max(box.y1, p.y);
    }
  return box;
}

// Inside the convex quad, or within tolerance of it.
bool Covers(const Quad& q, const morvane::Point& p, double tolerance) {
  // The side on which p lies is taken from the first edge that it is clearly off, so the corners
  // may run round in either direction. For a 10 by 10 square and a tolerance of 0.5, a point 0.4
  // outside the right edge is covered and one 0.6 outside is not.
  double sign = 0;
  for (int i = 0; i < 4; ++i) {
    const morvane::Point& a = q[i];
    const morvane::Point& b = q[(i + 1) % 4];
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    // An edge without length has no direction, and dividing by it would spoil the distance.
    if (length == 0) continue;
    // Signed distance of p from the edge's line.
    const double d = ((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x)) / length;
    // A point within tolerance of an edge does not settle the side, since it may be on the wrong
    // side of that edge and still count as covered.
    if (sign == 0 && std::abs(d) > tolerance) sign = d > 0 ? 1 : -1;
    if (sign != 0 && d * sign < -tolerance) return false;
  }
  return true;
}

// Just page 1 of each is compared. The turned page is there to put the mapping by /Rotate to use,
// which upright pages leave at a plain flip.
const char* const kBoxSamples[] = {
    "pdfjs/test/pdfs/tracemonkey_annotation_on_page_8.pdf",
    "pypdf/002-trivial-libre-office-writer/002-trivial-libre-office-writer.pdf",
    "pypdf/011-google-doc-document/google-doc-document.pdf",
    "pypdf/006-pdflatex-outline/pdflatex-outline.pdf",
    "pdfjs/test/pdfs/hello_world_rotated.pdf",  // /Rotate 90
};

TEST(TextSearchCorpus, WholeWordHitsMatchThePeersWordBoxes) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  FOLIVO_PROGRAM_OR_SKIP("pdftotext");
  morvane::pdf::render::InstallDocumentFonts();
  // The groups are the box's four numbers and then the word, which runs up to the next tag.
  const std::regex wordLine(
      "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>");
  std::size_t peerBoxes = 0, peerFound = 0, ourHits = 0, ourMatched = 0;
  for (const char* name : kBoxSamples) {
    const std::filesystem::path path = corpus / name;
    if (!std::filesystem::exists(path)) continue;
    CorpusPage page(path);
    ASSERT_TRUE(page.opened) << name;
    const std::string bbox = folivo::testing::RunCommandWithCpuLimit(
                                 "pdftotext -f 1 -l 1 -bbox " +
                                     folivo::testing::ShellQuote(path.string()) + " - 2>/dev/null",
                                 20)
                                 .out;
    // Every word box by its letters (punctuation around it aside).
    std::map<std::string, std::vector<Box>> byLetters, exact;
    for (std::sregex_iterator m(bbox.begin(), bbox.end(), wordLine), end; m != end; ++m) {
      const std::string text = (*m)[5];
      std::size_t a = 0, b = text.size();
      while (a < b && std::ispunct(static_cast<unsigned char>(text[a]))) ++a;
      while (b > a && std::ispunct(static_cast<unsigned char>(text[b - 1]))) --b;
      const std::string core = text.substr(a, b - a);
      const Box box = page.UserBox(std::stod((*m)[1]), std::stod((*m)[2]), std::stod((*m)[3]),
                                   std::stod((*m)[4]));
      // "(page)," is filed under "page" here but not in exact: its box takes in the punctuation
      // and is wider than a hit on the letters. A token of punctuation alone goes under the empty
      // key, which no sampled word looks up.
      byLetters[core].push_back(box);
      if (core == text) exact[text].push_back(box);
    }
    std::size_t sampled = 0;
    // The map is sorted, so the sample is the same at each run: the first 25 words that qualify,
    // capitals before small letters.
    for (const auto& [word, boxes] : exact) {
      if (word.size() < 3 || sampled >= 25 ||
          !std::all_of(word.begin(), word.end(),
                       [](char c) { return std::isalpha(static_cast<unsigned char>(c)); }))
        continue;
      ++sampled;
      std::vector<Box> hits;
      // A hit may have several quads, and the peer gives one box a word, so the bounds of them all
      // are compared. The search keeps case because exact is keyed by the spelling on the page.
      for (const ContentRange& hit : page.Find(word, true)) hits.push_back(BoundsOf(page.Quads(hit)));
      // Each box of the peer's word is one of our hits...
      for (const Box& box : boxes) {
        ++peerBoxes;
        const bool found = std::any_of(hits.begin(), hits.end(),
                                       [&](const Box& hit) { return IoU(box, hit) >= 0.5; });
        peerFound += found;
        if (!found) std::printf("%s: \"%s\" of the peer not found\n", name, word.c_str());
      }
      // ...and each hit is a box of the word, punctuation around it or not.
      const std::vector<Box>& all = byLetters[word];
      // This direction shows up surplus hits: the loop above is content once some hit lies on each
      // box, however many others there are.
      for (const Box& hit : hits) {
        ++ourHits;
        const bool matched = std::any_of(all.begin(), all.end(),
                                         [&](const Box& box) { return IoU(box, hit) >= 0.5; });
        ourMatched += matched;
        if (!matched)
          std::printf("%s: our \"%s\" at %.1f %.1f %.1f %.1f is no word of the peer\n", name,
                      word.c_str(), hit.x0, hit.y0, hit.x1, hit.y1);
      }
    }
  }
  if (peerBoxes == 0) GTEST_SKIP() << "no sample file";
  std::printf("peer word boxes found: %zu of %zu; our hits on a peer box: %zu of %zu\n", peerFound,
              peerBoxes, ourMatched, ourHits);
  // Both checks are needed. A search that found nothing would pass the second with 0 of 0 and fail
  // only this one; one that reported hits all over the page could pass this one and fail the
  // second.
  EXPECT_GE(static_cast<double>(peerFound), 0.95 * static_cast<double>(peerBoxes));
  EXPECT_GE(static_cast<double>(ourMatched), 0.95 * static_cast<double>(ourHits));
}

TEST(TextSearchCorpus, PhraseHitsCoverThePeersCharacterQuads) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  FOLIVO_PROGRAM_OR_SKIP("mutool");
  morvane::pdf::render::InstallDocumentFonts();
  std::size_t occurrences = 0, covered = 0;
  for (const char* name : kBoxSamples) {
    const std::filesystem::path path = corpus / name;
    if (!std::filesystem::exists(path)) continue;
    CorpusPage page(path);
    ASSERT_TRUE(page.opened) << name;
    const std::string stext =
        folivo::testing::RunCommandWithCpuLimit("mutool draw -q -F stext -o - " +
                                                    folivo::testing::ShellQuote(path.string()) +
                                                    " 1 2>/dev/null",
                                                20)
            .out;
    // Each line's characters with their centres in user space.
    struct Line {
      // text and centres grow together, one entry a character, so their sizes stay equal.
      std::string text;
      std::vector<morvane::Point> centres;
    };
    std::vector<Line> lines;
    // (std::regex recurses a level a character: too deep for a page.)
    const auto attribute = [](const std::string& element, const std::string& name) {
      // The leading space keeps a short name such as "c" from matching the tail of a longer
      // attribute name. The value starts after the name and three more characters: the space, the
      // equals sign and the quote. A missing attribute gives an empty string.
      const std::size_t at = element.find(" " + name + "=\"");
      if (at == std::string::npos) return std::string();
      const std::size_t from = at + name.size() + 3;
      return element.substr(from, element.find('"', from) - from);
    };
    for (std::size_t l = stext.find("<line "); l != std::string::npos;
         l = stext.find("<line ", l + 1)) {
      // A line without its closing tag runs to the end of the output, since npos is cut down to
      // the size.
      const std::size_t lineEnd = std::min(stext.find("</line>", l), stext.size());
      Line line;
      // A search that finds no further character gives npos, which is above lineEnd, so the one
      // comparison ends the loop both at the line's end and at the output's.
      for (std::size_t c = stext.find("<char ", l); c < lineEnd; c = stext.find("<char ", c + 1)) {
        const std::string element = stext.substr(c, stext.find("/>", c) - c);
        const std::string ch = attribute(element, "c");
        // Zeros remain where the attribute is missing, so the centre is still a defined point.
        double q[8] = {};
        std::istringstream numbers(attribute(element, "quad"));
        for (double& v : q) numbers >> v;
        // The peer lists a quad's corners row by row: upper left, upper right, lower left, lower
        // right. The first and the fourth are therefore opposite, and their midpoint is the
        // centre. Quad above goes round the outline instead, so the same indices must not be used
        // for it.
        const morvane::Point a = page.User(q[0], q[1]), b = page.User(q[6], q[7]);
        // One byte a character, so that a phrase's offsets index the
        // centres; what is not plain ASCII stands as a mark no phrase has.
        line.text += ch.size() == 1 && ch[0] != '&' ? ch : std::string("\x01");
        line.centres.push_back({(a.x + b.x) / 2, (a.y + b.y) / 2});
      }
      lines.push_back(std::move(line));
    }
    // Phrases: two or three words of a line, letters and spaces only.
    std::set<std::string> phrases;
    for (const Line& line : lines) {
      // A line gives one phrase at most, the first that fits, so the dozen are spread over several
      // lines.
      if (phrases.size() >= 12) break;
      static const std::regex phrase("[A-Za-z]{3,} [A-Za-z]{2,}( [A-Za-z]{2,})?");
      std::smatch m;
      // Phrases under eight characters are passed over: "the end" has seven and is not taken, "the
      // ends" has eight and is.
      if (std::regex_search(line.text, m, phrase) && m.length(0) >= 8) phrases.insert(m.str(0));
    }
    for (const std::string& text : phrases) {
      std::vector<std::vector<Quad>> hits;
      // The search is not limited to whole words, because a phrase can begin or end inside one:
      // "2Block size" yields "Block size". Quads are worked out once for each hit, before the loop
      // over the lines.
      for (const ContentRange& hit : page.Find(text, false)) hits.push_back(page.Quads(hit));
      for (const Line& line : lines) {
        // Occurrences count in whichever line they stand, not just in the one the phrase was taken
        // from. One that is broken across two lines is not seen, as each line is searched by
        // itself.
        for (std::size_t at = line.text.find(text); at != std::string::npos;
             at = line.text.find(text, at + 1)) {
          ++occurrences;
          // One of our hits covers every character of the occurrence.
          const bool all = std::any_of(hits.begin(), hits.end(), [&](const std::vector<Quad>& quads) {
            // Different characters may lie in different quads, but all of them have to be quads of
            // the same hit: two hits with half the phrase each do not count.
            for (std::size_t i = at; i < at + text.size(); ++i) {
              // A space has no ink to compare, so a gap between the quads of two words is allowed.
              if (text[i - at] == ' ') continue;
              if (!std::any_of(quads.begin(), quads.end(),
                               [&](const Quad& q) { return Covers(q, line.centres[i], 0.5); }))
                return false;
            }
            return true;
          });
          covered += all;
          if (!all) std::printf("%s: \"%s\" of the peer not covered\n", name, text.c_str());
        }
      }
    }
  }
  // With no occurrence to compare, the check below would pass as 0 of 0, so the test is skipped
  // instead.
  if (occurrences == 0) GTEST_SKIP() << "no sample file";
  std::printf("phrase occurrences of the peer covered by our hits: %zu of %zu\n", covered,
              occurrences);
  // Measures one direction only: hits of ours that the peer does not have leave the figure as it
  // is.
  EXPECT_GE(static_cast<double>(covered), 0.95 * static_cast<double>(occurrences));
}

}  // namespace
}  // namespace empdf
