// `folivo edit --paragraph/--delete-paragraph` on real files, checked by
// peers: one paragraph of page 1 replaced and another deleted, then qpdf
// checks the file, the input is a byte prefix of the output, poppler's text
// has the new words for the old and the page's other words unchanged, the
// new font is embedded, poppler and mupdf draw no pixel differently outside
// the old and new boxes, and `folivo paragraphs` finds the new paragraph.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/testing.h"
#include "tools/cli.h"
#include "tools/testing/run_cli.h"

namespace folivo::cli::paragraph_edit_corpus {

using cli_testing::RunCli;
using folivo::testing::RunCommand;
using folivo::testing::ShellQuote;

struct ListedParagraph {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  std::string text;
};

// `folivo paragraphs FILE --page 1`: upright paragraphs of the page's own
// content (layer 0).
std::vector<ListedParagraph> Paragraphs(const std::string& file, const std::string& at = "") {
  std::vector<std::string> args = {"paragraphs", file, "--page", "1"};
  if (!at.empty()) {
    args.push_back("--at");
    args.push_back(at);
  }
  std::vector<ListedParagraph> found;
  std::istringstream lines(RunCli(args).out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string layer, index, angle, alignment, count;
    ListedParagraph p;
    fields >> layer >> index >> p.x0 >> p.y0 >> p.x1 >> p.y1 >> angle >> alignment >> count;
    std::string escaped;
    std::getline(fields, escaped);
    // The plain form's escapes: \n a line feed, \\ a backslash, \uXXXX.
    for (std::size_t i = 0; i < escaped.size(); ++i) {
      if (escaped[i] == '\\' && i + 1 < escaped.size()) {
        const char next = escaped[++i];
        if (next == 'n')
          p.text += '\n';
        else if (next == 'u') {
          p.text += ' ';
          i += 4;
        } else
          p.text += next;
      } else {
        p.text += escaped[i];
      }
    }
    if (!p.text.empty() && p.text[0] == ' ') p.text.erase(0, 1);
    if (fields.fail() && p.text.empty()) continue;
    found.push_back(p);
  }
  return found;
}

// Lower-case words of letters and digits.
std::multiset<std::string> Words(const std::string& text) {
  std::multiset<std::string> words;
  std::string word;
  for (const char c : text + " ") {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u)) {
      word += static_cast<char>(std::tolower(u));
    } else if (u < 0x80 && !word.empty()) {
      words.insert(word);
      word.clear();
    }
  }
  return words;
}

std::string PopplerText(const std::string& file) {
  return RunCommand("pdftotext -q -f 1 -l 1 -raw " + ShellQuote(file) + " - 2>/dev/null").out;
}

struct Picture {
  int width = 0, height = 0;
  std::string pixels;  // RGB
};

// A P6 file of 8-bit samples.
Picture ReadPpm(const std::string& path) {
  Picture picture;
  const std::string data = folivo::testing::ReadFile(path);
  std::istringstream in(data);
  std::string magic;
  int maximum = 0;
  in >> magic >> picture.width >> picture.height >> maximum;
  if (magic != "P6" || maximum != 255) return {};
  const std::size_t start = static_cast<std::size_t>(in.tellg()) + 1;
  picture.pixels = data.substr(start);
  if (picture.pixels.size() != std::size_t(picture.width) * picture.height * 3) return {};
  return picture;
}

// Pixels that differ outside the boxes (page space, grown by margin), on a
// page whose crop box's top left corner is (left, top), drawn at 72 dpi:
// -1 when the pictures differ in size.
long DifferentPixelsOutside(const Picture& a, const Picture& b,
                            const std::vector<ListedParagraph>& boxes, double left, double top,
                            double margin) {
  if (a.width != b.width || a.height != b.height || a.pixels.empty()) return -1;
  long different = 0;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      const std::size_t at = (std::size_t(y) * a.width + x) * 3;
      if (a.pixels.compare(at, 3, b.pixels, at, 3) == 0) continue;
      const double px = left + x + 0.5, py = top - (y + 0.5);
      const bool inside = std::any_of(boxes.begin(), boxes.end(), [&](const ListedParagraph& p) {
        return px >= p.x0 - margin && px <= p.x1 + margin && py >= p.y0 - margin &&
               py <= p.y1 + margin;
      });
      if (!inside) ++different;
    }
  }
  return different;
}

// The replacement: short enough to fit the old box's first line, so that
// the new text's box is the paragraph found there.
std::string NewText(const std::string& old) {
  return Words(old).size() >= 6 ? "Folivo replaced this" : "Folivo new";
}

struct FileResult {
  bool checked = false;
  std::vector<std::string> failures;
  // Pixels changed outside the boxes, by peer.
  std::vector<std::string> pixelFailures;
  bool popplerPixelsChanged = false;
};

FileResult CheckFile(const std::filesystem::path& input, const std::filesystem::path& folder) {
  FileResult result;
  const std::string in = input.string();
  // Only files the peers take cleanly, of one plain upright first page.
  const auto check = RunCommand("qpdf --check " + ShellQuote(in) + " 2>&1");
  if (check.exit_code != 0 || check.out.find("WARNING") != std::string::npos) return result;
  const auto info = RunCommand("pdfinfo -f 1 -l 1 " + ShellQuote(in) + " 2>&1").out;
  const auto field = [&](const std::string& key) {
    const std::size_t at = info.find(key);
    if (at == std::string::npos) return std::string();
    std::istringstream value(info.substr(at + key.size()));
    std::string word;
    value >> word;
    return word;
  };
  if (field("rot:") != "0" || field("Encrypted:") != "no") return result;
  // A document whose rights do not allow changing it (usage rights that
  // allow filling in only) is refused by edit, as by the viewer.
  const auto rights = RunCli({"permissions", "--json", in}).Json();
  if (rights.is_discarded() || rights["permissions"]["document"]["modify"] != 1) return result;
  std::vector<ListedParagraph> listed = Paragraphs(in);
  std::vector<ListedParagraph> chosen;
  for (const ListedParagraph& p : listed) {
    if (Words(p.text).size() >= 3 && chosen.size() < 2) chosen.push_back(p);
  }
  if (chosen.size() < 2) return result;
  // The peers draw the crop box, which need not start at 0 0.
  double left = 0, top = 0;
  {
    const std::string boxes =
        RunCommand("pdfinfo -box -f 1 -l 1 " + ShellQuote(in) + " 2>&1").out;
    const std::size_t at = boxes.find("CropBox:");
    if (at == std::string::npos) return result;
    double x1 = 0, y0 = 0;
    if (std::sscanf(boxes.c_str() + at, "CropBox: %lf %lf %lf %lf", &left, &y0, &x1, &top) != 4)
      return result;
  }
  result.checked = true;
  const auto fail = [&](const std::string& what) { result.failures.push_back(what); };
  const auto centre = [](const ListedParagraph& p) {
    // A point inside the paragraph's first line: near its top left.
    char text[64];
    std::snprintf(text, sizeof text, "1:%.2f,%.2f", p.x0 + std::min(2.0, (p.x1 - p.x0) / 2),
                  p.y1 - std::min(2.0, (p.y1 - p.y0) / 2));
    return std::string(text);
  };
  const std::string out = (folder / (input.stem().string() + "-edited.pdf")).string();
  const std::string newText = NewText(chosen[0].text);
  // The deletion first: the new text, wrapped to a narrow box, may run
  // down into the other paragraph, whose point would then find it.
  const auto edit = RunCli({"edit", in, "-o", out, "--delete-paragraph", centre(chosen[1]),
                            "--paragraph", centre(chosen[0]), "--text", newText});
  if (edit.code != kExitOk) {
    fail("folivo edit exit " + std::to_string(edit.code) + ": " + edit.err);
    return result;
  }
  const auto checked = RunCommand("qpdf --check " + ShellQuote(out) + " 2>&1");
  if (checked.exit_code != 0 || checked.out.find("WARNING") != std::string::npos)
    fail("qpdf --check: " + checked.out.substr(0, 300));
  const std::string original = folivo::testing::ReadFile(in);
  if (folivo::testing::ReadFile(out).compare(0, original.size(), original) != 0)
    fail("the input is not a prefix of the output");

  // Words: the old paragraphs' go, the new ones come, the rest stay.
  std::multiset<std::string> before = Words(PopplerText(in)), after = Words(PopplerText(out));
  std::multiset<std::string> removed = Words(chosen[0].text);
  for (const std::string& w : Words(chosen[1].text)) removed.insert(w);
  std::multiset<std::string> gone, came;
  std::set_difference(before.begin(), before.end(), after.begin(), after.end(),
                      std::inserter(gone, gone.begin()));
  std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                      std::inserter(came, came.begin()));
  // Words are compared as runs of letters: a paragraph's text may join
  // what poppler splits at a kerning gap, and the new text is wrapped to
  // the old box, perhaps inside a word.
  const auto joined = [](const std::string& text) {
    std::string all;
    for (const std::string& w : Words(text)) all += w;
    return all;
  };
  const std::string newLetters = joined(newText);
  const std::string oldLetters = joined(chosen[0].text) + " " + joined(chosen[1].text);
  for (const std::string& w : came) {
    if (newLetters.find(w) == std::string::npos) fail("new word in the text: " + w);
  }
  for (const std::string& w : gone) {
    if (!removed.count(w) && oldLetters.find(w) == std::string::npos)
      fail("word lost from the text: " + w);
  }

  if (after.count("folivo") != before.count("folivo") + 1) fail("the new text is not there");

  // The new font, embedded.
  const auto fontsBefore = RunCommand("pdffonts -f 1 -l 1 " + ShellQuote(in) + " 2>&1").out;
  const auto fontsAfter = RunCommand("pdffonts -f 1 -l 1 " + ShellQuote(out) + " 2>&1").out;
  bool embeddedNew = false;
  std::istringstream lines(fontsAfter);
  for (std::string line; std::getline(lines, line);) {
    const std::string name = line.substr(0, line.find(' '));
    if (line.find(" yes ") != std::string::npos && fontsBefore.find(name) == std::string::npos)
      embeddedNew = true;
  }
  if (!embeddedNew) fail("no new embedded font in pdffonts");

  // Pixels outside the old boxes and the new text's (wrapped to the old
  // box's width, it may run below it: every paragraph of its letters).
  std::vector<ListedParagraph> boxes = chosen;
  bool foundAgain = false;
  for (const ListedParagraph& p : Paragraphs(out)) {
    const std::string text = joined(p.text);
    if (!text.empty() && newLetters.find(text) != std::string::npos) boxes.push_back(p);
    foundAgain |= text.find("folivo") != std::string::npos;
  }
  // Found again by our own paragraphs.
  if (!foundAgain) fail("folivo paragraphs does not find the new paragraph");
  const std::string base = (folder / input.stem()).string();
  for (const std::string& tool : {std::string("pdftoppm"), std::string("mutool")}) {
    const auto draw = [&](const std::string& file, const std::string& name) {
      const std::string ppm = base + "-" + tool + "-" + name + ".ppm";
      if (tool == "pdftoppm")
        RunCommand("pdftoppm -r 72 -f 1 -l 1 -singlefile " + ShellQuote(file) + " " +
                   ShellQuote(ppm.substr(0, ppm.size() - 4)) + " 2>/dev/null");
      else
        RunCommand("mutool draw -q -r 72 -o " + ShellQuote(ppm) + " " + ShellQuote(file) +
                   " 1 2>/dev/null");
      return ReadPpm(ppm);
    };
    const long different =
        DifferentPixelsOutside(draw(in, "in"), draw(out, "out"), boxes, left, top, 2);
    if (different != 0 && tool == "pdftoppm") result.popplerPixelsChanged = true;
    if (different != 0)
      result.pixelFailures.push_back(tool + ": " + std::to_string(different) +
                                     " pixels changed outside the boxes");
  }
  return result;
}

TEST(CliParagraphEditCorpus, OneReplacedOneDeletedAsThePeersSeeIt) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  for (const char* program : {"qpdf", "pdftotext", "pdffonts", "pdftoppm", "mutool", "pdfinfo"})
    FOLIVO_PROGRAM_OR_SKIP(program);
  std::vector<std::filesystem::path> files;
  for (const char* name : {"002-trivial-libre-office-writer", "006-pdflatex-outline",
                           "011-google-doc-document", "022-pdfkit"}) {
    const auto folder = corpus / "pypdf" / name;
    for (const auto& f : folivo::testing::CorpusPdfFiles(folder, 4u << 20)) files.push_back(f);
  }
  // Pages of the browser viewer's suite, in name order: 8 by default,
  // FOLIVO_PARAGRAPH_EDIT_PAGES of them when set.
  const char* wanted = std::getenv("FOLIVO_PARAGRAPH_EDIT_PAGES");
  const std::size_t pdfjsPages = wanted ? std::strtoul(wanted, nullptr, 10) : 8;
  std::vector<std::filesystem::path> pdfjs =
      folivo::testing::CorpusPdfFiles(corpus / "pdfjs", 2u << 20);
  folivo::testing::TemporaryDirectory folder;
  std::size_t checked = 0, passed = 0, pixelsPassed = 0, popplerPassed = 0, pdfjsChecked = 0;
  std::vector<std::string> report;
  const auto run = [&](const std::filesystem::path& file) {
    const FileResult result = CheckFile(file, folder.path());
    if (!result.checked) return false;
    ++checked;
    if (result.failures.empty()) ++passed;
    if (result.pixelFailures.empty()) ++pixelsPassed;
    if (!result.popplerPixelsChanged) ++popplerPassed;
    for (const std::string& f : result.failures)
      report.push_back(file.filename().string() + ": " + f);
    for (const std::string& f : result.pixelFailures)
      report.push_back(file.filename().string() + ": " + f);
    return true;
  };
  for (const auto& file : files) run(file);
  for (std::size_t i = 0; i < pdfjs.size() && pdfjsChecked < pdfjsPages && i < 40 * pdfjsPages;
       ++i) {
    if (run(pdfjs[i])) ++pdfjsChecked;
  }
  for (const std::string& line : report) std::printf("%s\n", line.c_str());
  std::printf(
      "paragraph edits checked %zu, passed %zu, pixels unchanged outside %zu (pdftoppm %zu)\n",
      checked, passed, pixelsPassed, popplerPassed);
  ASSERT_GE(checked, 4u);
  EXPECT_EQ(passed, checked);
  // The page keeps the bytes of its content: outside the edited boxes
  // neither peer draws a pixel differently.
  EXPECT_EQ(pixelsPassed, checked);
  EXPECT_EQ(popplerPassed, checked);
}

}  // namespace folivo::cli::paragraph_edit_corpus
