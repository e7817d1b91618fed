// `folivo find` and `folivo text --reading-order`: hits with their text and
// quadrilaterals, literal patterns, find-next both ways, the exit codes,
// case folded in every cased script, right-to-left text in logical order.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "docapi/empdf/text_access.h"
#include "engine/store/testing/pdf_syntax.h"
#include "engine/textextract/page_text.h"
#include "engine/textextract/text_dl_consumer.h"
#include "engine/textextract/text_search.h"
#include "tests/support/testing.h"
#include "tools/cli.h"
#include "tools/testing/run_cli.h"
#include "tools/testing/peak_memory.h"

namespace folivo::cli {
namespace {

using cli_testing::Outcome;
using cli_testing::RunCli;
using cli_testing::PeakRun;
using cli_testing::RunForPeakMemory;

// One page (0 0 300 200) per line, Helvetica 12 at (20, 150).
std::string LinePages(const std::vector<std::string>& lines) {
  std::map<std::int32_t, std::string> objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}};
  std::string kids;
  std::int32_t next = 4;
  for (const std::string& line : lines) {
    kids += std::to_string(next) + " 0 R ";
    objects[next] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents " +
                    std::to_string(next + 1) + " 0 R /Resources << /Font << /F1 3 0 R >> >> >>";
    objects[next + 1] = morvane::pdf::store::testing::StreamObject(
        "", "BT /F1 12 Tf 20 150 Td (" + line + ") Tj ET");
    next += 2;
  }
  objects[2] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(lines.size()) +
               " >>";
  return morvane::pdf::store::testing::BuildPdfFile(objects);
}

TEST(CliFind, HitsWithTextAndQuadrilaterals) {
  testing::TemporaryFile file(".pdf", LinePages({"First page", "page two, Page three"}));
  const Outcome all = RunCli({"find", file.path().string(), "page", "--json"});
  ASSERT_EQ(all.code, kExitOk) << all.err;
  const nlohmann::json hits = nlohmann::json::parse(all.out);
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[0]["page"], 1);
  EXPECT_EQ(hits[0]["text"], "page");
  EXPECT_EQ(hits[2]["text"], "Page");
  // "First " is 2.222 em wide: the hit starts at 20 + 26.664; upper edge
  // first, then the lower one, left to right.
  const auto& quad = hits[0]["quads"][0]["quads"][0];
  ASSERT_EQ(quad.size(), 8u);
  EXPECT_NEAR(quad[0].get<double>(), 46.664, 1e-3);
  EXPECT_NEAR(quad[4].get<double>(), 46.664, 1e-3);
  EXPECT_GT(quad[2].get<double>(), quad[0].get<double>());
  EXPECT_GT(quad[1].get<double>(), 150);
  EXPECT_LT(quad[5].get<double>(), 150);
  EXPECT_EQ(quad[1], quad[3]);
  EXPECT_EQ(quad[5], quad[7]);

  struct Case {
    std::vector<std::string> args;
    int code;
    std::size_t lines;
  };
  const Case cases[] = {
      {{"page", "--case"}, kExitOk, 2},
      {{"page", "--page", "2"}, kExitOk, 2},
      {{"page", "--max", "1"}, kExitOk, 1},
      {{"Page three", "--words"}, kExitOk, 1},
      {{"Page t", "--words"}, 4, 0},
      {{"pag", "--words"}, 4, 0},
      {{"nowhere"}, 4, 0},
      {{"\xC2\xAD"}, kExitUsage, 0},  // a soft hyphen normalises to nothing
      {{""}, kExitUsage, 0},
      {{"page", "--page", "3"}, kExitUsage, 0},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"find", file.path().string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome o = RunCli(args);
    EXPECT_EQ(o.code, c.code) << c.args[0] << " " << o.err;
    EXPECT_EQ(static_cast<std::size_t>(std::count(o.out.begin(), o.out.end(), '\n')), c.lines)
        << c.args[0] << "\n" << o.out;
  }
}

TEST(CliFind, PatternsAreLiteral) {
  testing::TemporaryFile file(".pdf", LinePages({"a*b c.d e\\\\f [\\(x"}));
  for (const char* pattern : {"*", ".", "\\", "[("}) {
    const Outcome o = RunCli({"find", file.path().string(), pattern});
    EXPECT_EQ(o.code, kExitOk) << pattern;
    EXPECT_EQ(std::count(o.out.begin(), o.out.end(), '\n'), 1) << pattern << "\n" << o.out;
  }
  EXPECT_EQ(RunCli({"find", file.path().string(), ".*"}).code, 4);
}

TEST(CliFind, NextForwardBackwardAndWrapping) {
  testing::TemporaryFile file(".pdf", LinePages({"one foo", "two", "foo three"}));
  const auto pageOf = [&](const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"find", file.path().string(), "foo", "--next", "--json"};
    args.insert(args.end(), extra.begin(), extra.end());
    const Outcome o = RunCli(args);
    if (o.code != kExitOk) return -o.code;
    const nlohmann::json hits = nlohmann::json::parse(o.out);
    return hits.size() == 1 ? hits[0]["page"].get<int>() : 0;
  };
  EXPECT_EQ(pageOf({}), 1);
  EXPECT_EQ(pageOf({"--page", "2"}), 3);
  EXPECT_EQ(pageOf({"--backward"}), 3);
  EXPECT_EQ(pageOf({"--backward", "--page", "2"}), 1);
  EXPECT_EQ(pageOf({"--page", "2", "--backward"}), 1);
  EXPECT_EQ(pageOf({"--page", "3", "--backward"}), 3);
  // Not wrapping, nothing after the last; wrapping, back to the first.
  testing::TemporaryFile last(".pdf", LinePages({"foo", "bar"}));
  EXPECT_EQ(RunCli({"find", last.path().string(), "foo", "--next", "--page", "2"}).code, 4);
  const Outcome wrapped =
      RunCli({"find", last.path().string(), "foo", "--next", "--page", "2", "--wrap"});
  EXPECT_EQ(wrapped.code, kExitOk);
  EXPECT_EQ(wrapped.out.rfind("page 1 \"foo\"", 0), 0u) << wrapped.out;
}

TEST(CliText, ReadingOrderIsTheCopiedText) {
  testing::TemporaryFile file(".pdf", LinePages({"Hello there", "Second"}));
  const Outcome o = RunCli({"text", file.path().string(), "--reading-order"});
  EXPECT_EQ(o.code, kExitOk) << o.err;
  EXPECT_EQ(o.out, "Hello there\n\fSecond\n\f");
}

std::filesystem::path TextFixture(const char* name) {
  return testing::SourceDir() / "tests" / "fixtures" / "text" / name;
}

// The pages of a find's hits (--json).
std::vector<int> HitPages(const std::vector<std::string>& args) {
  const Outcome o = RunCli(args);
  if (o.code != kExitOk) return {-o.code};
  std::vector<int> pages;
  for (const auto& hit : nlohmann::json::parse(o.out)) pages.push_back(hit["page"].get<int>());
  return pages;
}

// Kazakh, Greek and Armenian in capitals on page 1 and in small letters on
// page 2 (scripts/make-text-script-fixtures.py): a search in either case
// finds both, final sigma as sigma, unless the case must match.
TEST(CliFind, CyrillicGreekAndArmenianInEitherCase) {
  const std::string file = TextFixture("cased-scripts.pdf").string();
  struct Case {
    const char* pattern;
    bool matchCase;
    std::vector<int> pages;
  };
  const Case cases[] = {
      {"республикасы", false, {1, 2}},
      {"РЕСПУБЛИКАСЫ", false, {1, 2}},
      {"Қазақстан", false, {1, 2}},
      {"республикасы", true, {2}},
      {"της", false, {1, 2}},
      {"ΓΗΣ", false, {1, 2}},
      {"ΤΗΣ", true, {1}},
      {"հանրապետություն", false, {1, 2}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"find", file, c.pattern, "--json"};
    if (c.matchCase) args.push_back("--case");
    EXPECT_EQ(HitPages(args), c.pages) << c.pattern << (c.matchCase ? " --case" : "");
  }
}

// UTF-8 text in NFKC, one character at a time (the presentation forms as
// their letters), without the embedding controls U+202A-U+202E pdftotext
// writes around right-to-left text.
std::string CompatibilityForm(const std::string& utf8) {
  std::vector<std::uint32_t> units = empdf::utf8ToCodeUnits(utf8), normal;
  units.pop_back();
  for (std::uint32_t c : units)
    if (c < 0x202A || c > 0x202E)
      morvane::pdf::textextract::AppendNormalizedCharacter(
          morvane::pdf::textextract::kFoldCompatibility, c, normal);
  std::string out;
  for (std::uint32_t c : normal) morvane::pdf::textextract::AppendUtf8(out, c);
  return out;
}

// Arabic shaped into presentation forms and drawn left to right in visual
// order (scripts/make-text-script-fixtures.py): the text, the copied text
// of a selection and the hits come out in logical order, as pdftotext
// gives it, and a search typed in the letters finds the presentation
// forms, each hit's quadrilateral over the glyphs of its word.
TEST(CliText, ArabicDrawnInVisualOrderReadsInLogicalOrder) {
  const std::string file = TextFixture("arabic-visual.pdf").string();
  const std::string logical =
      "اللغة العربية جميلة\nأحب العربية\nالسلام عليكم\nالعربية 2027\nمرحبا بالعربية\n\f";
  const Outcome text = RunCli({"text", file});
  ASSERT_EQ(text.code, kExitOk) << text.err;
  EXPECT_EQ(CompatibilityForm(text.out), logical);
  const Outcome copied = RunCli({"text", file, "--reading-order"});
  EXPECT_EQ(CompatibilityForm(copied.out), logical);

  const Outcome found = RunCli({"find", file, "العربية", "--json"});
  ASSERT_EQ(found.code, kExitOk) << found.err;
  const nlohmann::json hits = nlohmann::json::parse(found.out);
  ASSERT_EQ(hits.size(), 4u);
  for (const auto& hit : hits) EXPECT_EQ(CompatibilityForm(hit["text"]), "العربية");
  // The first line is right-aligned at 380: "العربية" is its middle word.
  const auto& quad = hits[0]["quads"][0]["quads"][0];
  EXPECT_NEAR(quad[0].get<double>(), 310.238, 1e-3);
  EXPECT_NEAR(quad[2].get<double>(), 348.5, 1e-3);

  // A long press on the word and a drag to the line's end: the copied text.
  const auto selected = [&](const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"select", file, "--page", "1", "--json", "--words"};
    args.insert(args.end(), extra.begin(), extra.end());
    const Outcome o = RunCli(args);
    return o.code == kExitOk ? CompatibilityForm(nlohmann::json::parse(o.out)["text"]) : o.err;
  };
  EXPECT_EQ(selected({"--from", "330,250"}), "العربية");
  EXPECT_EQ(selected({"--from", "330,250", "--to", "390,250"}), "اللغة العربية");

  if (!testing::HaveProgram("pdftotext"))
    GTEST_SKIP() << "pdftotext is not installed: the order is not compared with it";
  const testing::CommandResult theirs =
      testing::RunCommand("pdftotext -q " + testing::ShellQuote(file) + " -");
  // pdftotext ends the page's text with a blank line before the form feed.
  std::string peer = CompatibilityForm(theirs.out);
  while (peer.find("\n\n") != std::string::npos) peer.erase(peer.find("\n\n"), 1);
  EXPECT_EQ(peer, logical);
}

// Arabic and Hebrew with numbers and Latin words as Linux programs write
// them: pango-view's PDF, where cairo draws each right-to-left run's
// glyphs in logical order, each placed left of the one before, the runs of
// a line left to right, and a space a glyph of its own. `folivo text`
// gives every line in logical order, `--reading-order` the same words
// with one space between them (a paragraph's lines read as one), and each
// word is found, selected by a long press and copied by a drag over its
// line as typed (after NFKC).
TEST(CliText, RightToLeftTextAsCairoWritesItReadsInLogicalOrder) {
  FOLIVO_PROGRAM_OR_SKIP("pango-view");
  testing::TemporaryDirectory folder;
  const struct {
    const char* name;
    std::vector<std::string> lines;
    // Found once each, on one line.
    std::vector<std::string> found;
    // The paragraphs of the reading order, when the case tells them.
    std::vector<std::string> paragraphs;
  } cases[] = {
      {"words", {"مرحبا بالعالم", "שלום עולם"}, {"مرحبا", "بالعالم", "שלום", "עולם"}, {}},
      // As the same lines in English read: the second line, short after
      // a full stop, ends the first paragraph, whose lines end at their
      // left.
      {"mixed",
       {"مرحبا بالعالم. العدد 123 في سنة 2024 مع كلمة PDF هنا.", "שלום עולם, מספר 42 ו-ABC בסוף.",
        "هذا نص عربي and English معا."},
       {"العدد 123", "2024", "PDF هنا.", "ו-ABC בסוף", "عربي and English معا", "مع كلمة"},
       {"مرحبا بالعالم. العدد 123 في سنة 2024 مع كلمة PDF هنا. שלום עולם, מספר 42 ו-ABC בסוף.",
        "هذا نص عربي and English معا."}},
      // Each space drawn between the words as a glyph of its own.
      {"spaces",
       {"انواع الخطوط العربية", "الخط الكوفي والخط النسخ", "שלום עולם ומה שלומך", "نص عربي مع كلمات كثيرة"},
       {"انواع الخطوط العربية", "الكوفي", "ומה שלומך"},
       {}},
  };
  for (const auto& c : cases) {
    std::string typed, words;
    for (const std::string& line : c.lines) {
      typed += line + "\n";
      words += (words.empty() ? "" : " ") + line;
    }
    const std::filesystem::path source = folder.path() / (std::string(c.name) + ".txt");
    const std::string file = (folder.path() / (std::string(c.name) + ".pdf")).string();
    std::ofstream(source, std::ios::binary) << typed;
    ASSERT_EQ(testing::RunCommand("pango-view -q --font='DejaVu Sans 14' --output=" +
                                  testing::ShellQuote(file) + " " + testing::ShellQuote(source.string()))
                  .exit_code,
              0);
    const Outcome text = RunCli({"text", file});
    ASSERT_EQ(text.code, kExitOk) << text.err;
    EXPECT_EQ(CompatibilityForm(text.out), typed + "\f") << c.name;
    const Outcome copied = RunCli({"text", file, "--reading-order"});
    std::string flowed = CompatibilityForm(copied.out);
    if (!c.paragraphs.empty()) {
      std::string expected;
      for (const std::string& paragraph : c.paragraphs) expected += paragraph + "\n";
      EXPECT_EQ(flowed, expected + "\f") << c.name;
    }
    std::replace(flowed.begin(), flowed.end(), '\n', ' ');
    while (!flowed.empty() && (flowed.back() == ' ' || flowed.back() == '\f')) flowed.pop_back();
    EXPECT_EQ(flowed, words) << c.name;

    for (const std::string& pattern : c.found) {
      const Outcome found = RunCli({"find", file, pattern, "--json"});
      ASSERT_EQ(found.code, kExitOk) << c.name << " " << pattern << found.err;
      const nlohmann::json hits = nlohmann::json::parse(found.out);
      ASSERT_EQ(hits.size(), 1u) << c.name << " " << pattern;
      EXPECT_EQ(CompatibilityForm(hits[0]["text"]), pattern);
    }
    for (const std::string& line : c.lines) {
      // The line's box, from a search for all of it: a drag from its right
      // end to its left end copies it whole, and a long press on each of
      // its words selects that word.
      const Outcome found = RunCli({"find", file, line, "--json"});
      ASSERT_EQ(found.code, kExitOk) << line << found.err;
      const nlohmann::json hits = nlohmann::json::parse(found.out);
      ASSERT_EQ(hits.size(), 1u) << line;
      double left = 1e9, right = -1e9, bottom = 1e9, top = -1e9;
      for (const auto& quad : hits[0]["quads"][0]["quads"])
        for (std::size_t k = 0; k < 8; k += 2) {
          left = std::min(left, quad[k].get<double>());
          right = std::max(right, quad[k].get<double>());
          bottom = std::min(bottom, quad[k + 1].get<double>());
          top = std::max(top, quad[k + 1].get<double>());
        }
      const std::string y = std::to_string((bottom + top) / 2);
      const Outcome dragged = RunCli({"select", file, "--page", "1", "--json", "--from",
                                      std::to_string(right - 1) + "," + y, "--to",
                                      std::to_string(left + 1) + "," + y});
      ASSERT_EQ(dragged.code, kExitOk) << line << dragged.err;
      EXPECT_EQ(CompatibilityForm(nlohmann::json::parse(dragged.out)["text"]), line);
    }
  }
}

// Each word of a line of Arabic drawn as cairo draws it, pressed long at
// its middle: the word, not a letter.
TEST(CliSelect, ALongPressOnRightToLeftWordsSelectsEachWord) {
  FOLIVO_PROGRAM_OR_SKIP("pango-view");
  testing::TemporaryDirectory folder;
  const std::string file = (folder.path() / "words.pdf").string();
  std::ofstream(folder.path() / "words.txt", std::ios::binary) << "مرحبا بالعالم\nשלום עולם\n";
  ASSERT_EQ(testing::RunCommand("pango-view -q --font='DejaVu Sans 14' --output=" + testing::ShellQuote(file) +
                                " " + testing::ShellQuote((folder.path() / "words.txt").string()))
                .exit_code,
            0);
  for (const std::string word : {"مرحبا", "بالعالم", "שלום", "עולם"}) {
    const Outcome found = RunCli({"find", file, word, "--json"});
    ASSERT_EQ(found.code, kExitOk) << word << found.err;
    const auto quad = nlohmann::json::parse(found.out)[0]["quads"][0]["quads"][0];
    const double x = (quad[0].get<double>() + quad[2].get<double>()) / 2;
    const double y = (quad[1].get<double>() + quad[5].get<double>()) / 2;
    const Outcome selected = RunCli({"select", file, "--page", "1", "--json", "--words", "--from",
                                     std::to_string(x) + "," + std::to_string(y)});
    ASSERT_EQ(selected.code, kExitOk) << word << selected.err;
    EXPECT_EQ(CompatibilityForm(nlohmann::json::parse(selected.out)["text"]), word);
  }
}

TEST(CliSelect, TouchAndDrag) {
  testing::TemporaryFile file(".pdf", LinePages({"Hello world"}));
  const auto text = [&](const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"select", file.path().string(), "--page", "1", "--json"};
    args.insert(args.end(), extra.begin(), extra.end());
    const Outcome o = RunCli(args);
    if (o.code != kExitOk) return std::to_string(o.code);
    const nlohmann::json j = nlohmann::json::parse(o.out);
    EXPECT_EQ(j["handles"].size(), 8u);
    return j["text"].get<std::string>();
  };
  // "world" spans x 50.672 to 79.34 on the baseline 150.
  EXPECT_EQ(text({"--from", "60,152", "--words"}), "world");
  EXPECT_EQ(text({"--from", "60,152"}), "o");
  EXPECT_EQ(text({"--from", "25,152", "--to", "60,152"}), "Hello wo");
  EXPECT_EQ(text({"--from", "25,152", "--to", "60,152", "--words"}), "Hello world");
  EXPECT_EQ(text({"--from", "60,152", "--to", "25,152"}), "Hello wo");
  // Far from any text the touch still snaps to the nearest character.
  EXPECT_EQ(text({"--from", "290,10"}), "d");
  EXPECT_EQ(text({"--from", "nowhere"}), "1");
}

// A real Ctrl-C: SIGINT to a `folivo find` process over 10,000 pages once
// its first hits are out. It stops at the next page, the hits so far are
// printed (each page's whole, pages in order from the first) and it exits
// 130.
TEST(CliFind, InterruptStopsTheSearchAndPrintsTheHitsSoFar) {
  constexpr int kPages = 10000;
  testing::TemporaryFile file(".pdf", LinePages(std::vector<std::string>(kPages, "a needle")));
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(pipeEnds[1], 1);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    execl(FOLIVO_EXECUTABLE, FOLIVO_EXECUTABLE, "find", file.path().c_str(), "needle",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipeEnds[1]);
  std::string out;
  char buffer[4096];
  bool signalled = false;
  for (;;) {
    const ssize_t n = read(pipeEnds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
    if (!signalled && out.find('\n') != std::string::npos) {
      ASSERT_EQ(kill(child, SIGINT), 0);
      signalled = true;
    }
  }
  close(pipeEnds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(signalled);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal";
  EXPECT_EQ(WEXITSTATUS(status), 130);
  std::istringstream lines(out);
  std::string line;
  int page = 0;
  while (std::getline(lines, line)) {
    ++page;
    EXPECT_EQ(line.rfind("page " + std::to_string(page) + " \"needle\"", 0), 0u) << line;
  }
  std::printf("interrupted after %d of %d pages\n", page, kPages);
  // The first chunk of pages at least, far from all of them.
  EXPECT_GE(page, 64);
  EXPECT_LT(page, kPages);
}

// Memory does not grow with the page count: find-all and a find-next from
// the first page, over 10,000 pages with the one hit on the last, stay
// within 1.5 times the peak of the same over 1,000 pages (find purges its
// caches past 16 MiB, which a thousand pages pass already, and what a
// purge frees goes back to the system).
TEST(CliFind, TenThousandPagesTakeLittleMoreMemoryThanAThousand) {
  FOLIVO_PROGRAM_OR_SKIP("time");
  long peaks[2][2] = {};
  const int counts[2] = {1000, 10000};
  for (int c = 0; c < 2; ++c) {
    std::vector<std::string> lines(static_cast<std::size_t>(counts[c]), "a haystack");
    lines.back() = "a needle";
    testing::TemporaryFile file(".pdf", LinePages(lines));
    const std::string last = "page " + std::to_string(counts[c]) + " \"needle\"";
    for (int next = 0; next < 2; ++next) {
      std::vector<std::string> args{"find", file.path().string(), "needle"};
      if (next) args.push_back("--next");
      // The least of three runs: on a loaded machine one run's peak was
      // seen a sixth above what the same run takes alone, and the least of
      // two once just over the bound; load raises a peak, never brings it
      // below what the search needs.
      for (int round = 0; round < 3; ++round) {
        const PeakRun run = RunForPeakMemory(args);
        ASSERT_EQ(run.code, kExitOk) << args.size() << " " << run.out;
        EXPECT_EQ(run.out.rfind(last, 0), 0u) << run.out;
        peaks[c][next] = round == 0 ? run.peakKiB : std::min(peaks[c][next], run.peakKiB);
      }
    }
  }
  for (int next = 0; next < 2; ++next) {
    std::printf("%s: peak %ld KiB over 1,000 pages, %ld KiB over 10,000\n",
                next ? "find-next" : "find-all", peaks[0][next], peaks[1][next]);
    EXPECT_LE(peaks[1][next] * 2, peaks[0][next] * 3);
  }
}

}  // namespace
}  // namespace folivo::cli
