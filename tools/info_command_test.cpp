// The document information and linearization that `folivo info` reports:
// text strings of every encoding, dates in ISO 8601, values of other kinds,
// files linearized by qpdf against what qpdf says of them, and the Info
// strings of corpus files against pdfinfo's.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/testing.h"
#include "tools/cli.h"
#include "tools/testing/run_cli.h"

namespace folivo::cli {
namespace {

namespace fs = std::filesystem;
using folivo::testing::RunCommand;
using folivo::testing::ShellQuote;
using folivo::testing::TemporaryFile;

using cli_testing::Outcome;
using cli_testing::RunCli;

// A one-page file whose trailer's Info is object 4 with these entries;
// object 5 is a string that entries may refer to.
std::string WithInfo(const std::string& entries) {
  // The file is built front to back and the start of each object is noted on the way, so the
  // cross-reference table holds true offsets whatever the length of the entries. Entries go in as
  // raw PDF syntax: a caller must keep brackets balanced and escape strings the way PDF does.
  std::string pdf = "%PDF-1.7\n";
  std::vector<std::size_t> offsets;
  const std::string objects[] = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>",
      "<< " + entries + " >>",
      "(indirect title)",
  };
  // Index i becomes object number i + 1, so the order of the array fixes the numbers that
  // references such as 3 0 R, 4 0 R and 5 0 R depend on.
  for (std::size_t i = 0; i < std::size(objects); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  pdf += "xref\n0 6\n0000000000 65535 f \n";
  for (const std::size_t offset : offsets) {
    // A table entry must take exactly 20 bytes: ten digits, a space, five digits, a space, the
    // letter n, a space and a line feed. The buffer of 24 leaves room for the terminating null.
    char entry[24];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    pdf += entry;
  }
  // Size 6 counts the five objects and the free entry 0. Another object in the array needs this
  // number and the "0 6" of the table changed with it.
  pdf += "trailer\n<< /Size 6 /Root 1 0 R /Info 4 0 R >>\nstartxref\n" + std::to_string(xref) +
         "\n%%EOF\n";
  return pdf;
}

// The JSON members "info" and "info_dates" of folivo info --json, as one
// object.
nlohmann::ordered_json InfoMembers(const Outcome& r) {
  const nlohmann::ordered_json json = r.Json();
  // Output that is not an object is handed back whole, so the comparison in the test fails and
  // prints what the command really wrote.
  if (!json.is_object()) return json;
  return {{"info", json["info"]}, {"info_dates", json["info_dates"]}};
}

// Members written as JSON text, without their braces.
nlohmann::ordered_json Members(const std::string& text) {
  // An ordered_json compares the order of its members as well as their values, so expected text
  // must list keys in the order the command prints them.
  return nlohmann::ordered_json::parse("{" + text + "}");
}

TEST(CliInfoDictionary, EntriesAsUtf8) {
  struct Case {
    const char* what;
    std::string entries;
    std::string json;
  };
  // Backslashes are doubled so that the PDF string, not the C++ one, holds the escape: \351 is the
  // byte for é, and \237 has no character and becomes U+FFFD. In the surrogate pair, D83D DE00
  // gives 0x10000 + 0xF400 + 0x200 = U+1F600. A lone surrogate and a left-over byte each become
  // "?". In the date case D:1999 is filled up to January 1 at midnight and gets no zone, while
  // Other looks like a date but stays out of info_dates.
  const Case cases[] = {
      {"PDFDocEncoding, an undefined code", "/Title (caf\\351 \\200 \\236\\240 \\237)",
       R"("info": {"Title": "café • ž€ �"}, "info_dates": {})"},
      {"UTF-16BE with its mark, a surrogate pair", "/Author <FEFF00630061006600E9D83DDE00>",
       R"("info": {"Author": "café😀"}, "info_dates": {})"},
      {"UTF-16BE with a lone surrogate and an odd byte", "/Subject <FEFFD8000041 00>",
       R"("info": {"Subject": "?A?"}, "info_dates": {})"},
      {"escapes JSON needs", "/Keywords (a\"b\\\\c\\n\\t\\001)",
       R"("info": {"Keywords": "a\"b\\c\n\t\u0001"}, "info_dates": {})"},
      {"an indirect value", "/Title 5 0 R",
       R"("info": {"Title": "indirect title"}, "info_dates": {})"},
      {"names, numbers and booleans as text; other kinds left out",
       "/Trapped /True /Pages 3 /Ratio 0.5 /Flag false /Array [1 2] /Dict << >> /Null null",
       R"("info": {"Trapped": "True", "Pages": "3", "Ratio": "0.5", "Flag": "false"}, )"
       R"("info_dates": {})"},
      {"a key that is not UTF-8", "/K#E9y (v)", R"("info": {"K?y": "v"}, "info_dates": {})"},
      {"dates with and without a zone",
       "/CreationDate (D:20220406201541+02'00') /ModDate (D:1999) /Other (D:20000101)",
       R"("info": {"CreationDate": "D:20220406201541+02'00'", "ModDate": "D:1999", )"
       R"("Other": "D:20000101"}, "info_dates": {"CreationDate": "2022-04-06T20:15:41+02:00", )"
       R"("ModDate": "1999-01-01T00:00:00"})"},
      {"a date that is none", "/ModDate (yesterday)",
       R"("info": {"ModDate": "yesterday"}, "info_dates": {})"},
      {"an empty dictionary", "", R"("info": {}, "info_dates": {})"},
  };
  for (const Case& c : cases) {
    const TemporaryFile file(".pdf", WithInfo(c.entries));
    const Outcome r = RunCli({"info", "--json", file.path().string()});
    // Strings that cannot be decoded in full, or dates that do not parse, are no failure: the
    // command still succeeds and reports what it could read.
    EXPECT_EQ(r.code, kExitOk) << c.what;
    EXPECT_EQ(InfoMembers(r), Members(c.json)) << c.what;
  }
}

TEST(CliInfoDictionary, TextFormAndMissingDictionaries) {
  const TemporaryFile file(".pdf", WithInfo("/Title (T) /CreationDate (D:20010203040506Z)"));
  const Outcome text = RunCli({"info", file.path().string()});
  // The text form keeps the raw date string and adds the ISO form in parentheses. The match runs
  // on into the "linearized" line, so it also proves that no further entry is printed in between.
  EXPECT_NE(text.out.find("info:\n  Title: T\n"
                          "  CreationDate: D:20010203040506Z (2001-02-03T04:05:06Z)\n"
                          "linearized: no\n"),
            std::string::npos)
      << text.out;

  // No Info, and an Info that is not a dictionary: the rest of the report
  // stands.
  for (const char* info : {"", "/Info 5 0 R", "/Info 9 0 R"}) {
    std::string bytes = WithInfo("");
    // The 11 characters occur only in the trailer, which comes after the table, so the replacement
    // moves no object and leaves startxref right. The three values drop the entry, point it at the
    // string in object 5, and point it at object 9, which the file does not have.
    bytes.replace(bytes.find("/Info 4 0 R"), 11, info);
    const TemporaryFile broken(".pdf", bytes);
    const Outcome json = RunCli({"info", "--json", broken.path().string()});
    EXPECT_EQ(json.code, kExitOk) << info;
    EXPECT_EQ(InfoMembers(json), Members(R"("info": null, "info_dates": null)")) << info;
    EXPECT_NE(RunCli({"info", broken.path().string()}).out.find("\ninfo: none\n"),
              std::string::npos);
  }
}

TEST(CliInfoDictionary, StringsOfEncryptedFilesAreDecrypted) {
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  const TemporaryFile plain(".pdf", WithInfo("/Title (Secret plans) /Author <FEFF00E9>"));
  for (const char* bits : {"128", "256"}) {
    // The empty file exists first so that qpdf has a path of its own to write to, and it is
    // removed along with the object that holds it.
    const TemporaryFile encrypted(".pdf", "");
    ASSERT_EQ(
        RunCommand("qpdf --allow-weak-crypto --encrypt user owner " + std::string(bits) + " -- " +
                   ShellQuote(plain.path().string()) + " " + ShellQuote(encrypted.path().string()))
            .exit_code,
        0);
    // The user password is enough to read the Info strings; the owner password is not needed.
    const Outcome r = RunCli({"info", "--json", encrypted.path().string(), "--password", "user"});
    EXPECT_EQ(r.code, kExitOk) << bits;
    // Author comes before Title here although the plain file has them the other way round: qpdf
    // writes dictionary keys sorted, and the comparison minds the order.
    EXPECT_EQ(InfoMembers(r), Members(R"("info": {"Author": "é", "Title": "Secret plans"}, )"
                                      R"("info_dates": {})"))
        << bits;
  }
}

// What qpdf --show-linearization gives as the end of the first page.
std::int64_t QpdfFirstPageEnd(const fs::path& file) {
  const auto shown = RunCommand("qpdf --show-linearization " + ShellQuote(file.string()));
  const std::size_t at = shown.out.find("first_page_end: ");
  // The caller asserts that the result is above zero, so -1 turns a missing line in qpdf's output
  // into a test failure at that point.
  if (at == std::string::npos) return -1;
  // The label is 16 characters long with its colon and space, and stoll stops at the first
  // character after the digits, so the rest of the output does no harm.
  return std::stoll(shown.out.substr(at + 16));
}

TEST(CliInfoLinearized, FilesLinearizedByQpdf) {
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  for (const char* name : {"table-20-crlf.pdf", "object-stream.pdf", "hybrid.pdf"}) {
    const fs::path source = folivo::testing::FixturePath(std::string("xref/") + name);
    const TemporaryFile linearized(".pdf", "");
    ASSERT_EQ(RunCommand("qpdf --linearize " + ShellQuote(source.string()) + " " +
                         ShellQuote(linearized.path().string()))
                  .exit_code,
              0)
        << name;
    // qpdf must accept its own file first; otherwise a mismatch below could come from a bad input
    // rather than from the command.
    ASSERT_EQ(RunCommand("qpdf --check-linearization " + ShellQuote(linearized.path().string()) +
                         " >/dev/null")
                  .exit_code,
              0)
        << name;
    const std::int64_t end = QpdfFirstPageEnd(linearized.path());
    ASSERT_GT(end, 0) << name;
    const Outcome json = RunCli({"info", "--json", linearized.path().string()});
    EXPECT_EQ(json.Json()["linearized"], true) << name << json.out;
    // The range is half open: it starts at byte 0 and the end is the first byte no longer needed
    // for page one.
    EXPECT_EQ(json.Json()["first_page_bytes"], nlohmann::json({0, end})) << name << json.out;
    EXPECT_NE(
        RunCli({"info", linearized.path().string()})
            .out.find("linearized: yes (first page: bytes 0 to " + std::to_string(end) + ")\n"),
        std::string::npos)
        << name;

    // Offsets count from the header: bytes before it move the range.
    const std::string bytes = folivo::testing::ReadFile(linearized.path());
    // The five bytes "junk\n" go before the header, so the end grows by 5 while the start stays 0:
    // the range counts from the start of the file and takes in the extra bytes.
    const TemporaryFile shifted(".pdf", "junk\n" + bytes);
    EXPECT_EQ(RunCli({"info", "--json", shifted.path().string()}).Json()["first_page_bytes"],
              nlohmann::json({0, end + 5}))
        << name;
    // A file changed after linearization is linearized no longer.
    const TemporaryFile appended(".pdf", bytes + "\n% appended\n");
    // The added bytes make the file longer than the length its linearization dictionary states,
    // which is what tells the command that it was changed.
    EXPECT_EQ(RunCli({"info", "--json", appended.path().string()}).Json()["linearized"], false)
        << name;
  }
  // The original files are not linearized.
  EXPECT_EQ(RunCli({"info", "--json", folivo::testing::FixturePath("xref/hybrid.pdf").string()})
                .Json()["linearized"],
            false);
}

// The members "linearized" and, when there, "first_page_bytes".
nlohmann::ordered_json Linearization(const Outcome& r) {
  nlohmann::ordered_json json = r.Json(), members;
  if (!json.is_object()) return json;
  members["linearized"] = json["linearized"];
  // The test with contains matters: indexing a missing key would insert null, and an absent member
  // would then look the same as one reported as null.
  if (json.contains("first_page_bytes")) members["first_page_bytes"] = json["first_page_bytes"];
  return members;
}

TEST(CliInfoLinearized, LinearizationDictionariesThatDoNotHold) {
  // The body has no cross-reference table and its startxref of 0 leads to the header, so these
  // files can be read only by finding the objects themselves.
  const std::string body =
      "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
      "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n"
      "trailer\n<< /Root 1 0 R >>\nstartxref\n0\n%%EOF\n";
  // {L} stands for the file's length, written in five digits.
  auto file_with = [&](std::string dictionary) {
    const std::size_t at = dictionary.find("{L}");
    // The placeholder takes five digits from the start, so writing the real length over it later
    // leaves the file's size, and so the length itself, unchanged.
    if (at != std::string::npos) dictionary.replace(at, 3, "00000");
    std::string bytes = "%PDF-1.5\n9 0 obj\n" + dictionary + "\nendobj\n" + body;
    if (at != std::string::npos) {
      char length[8];
      std::snprintf(length, sizeof length, "%05zu", bytes.size());
      // The first run of five zeros is the placeholder, since neither the header nor "9 0 obj"
      // before it holds one. In the first case the file is 205 bytes long, so L becomes 00205 and
      // an E of 180 lies inside.
      bytes.replace(bytes.find("00000"), 5, length);
    }
    return bytes;
  };
  struct Case {
    const char* what;
    std::string dictionary;
    std::string expected;
  };
  // A bad E costs only the range, which becomes null while the file still counts as linearized. A
  // wrong L or another version denies linearization altogether, and then first_page_bytes is left
  // out rather than null.
  const Case cases[] = {
      {"sound, E at the end", "<< /Linearized 1 /L {L} /E 180 >>",
       R"("linearized": true, "first_page_bytes": [0, 180])"},
      {"E past the end", "<< /Linearized 1 /L {L} /E 99999 >>",
       R"("linearized": true, "first_page_bytes": null)"},
      {"E not a number", "<< /Linearized 1 /L {L} /E (x) >>",
       R"("linearized": true, "first_page_bytes": null)"},
      {"L beyond any file", "<< /Linearized 1 /L 9223372036854775807 /E 10 >>",
       R"("linearized": false)"},
      {"version 2", "<< /Linearized 2 /L {L} /E 10 >>", R"("linearized": false)"},
  };
  for (const Case& c : cases) {
    const std::string bytes = file_with(c.dictionary);
    const TemporaryFile file(".pdf", bytes);
    const Outcome r = RunCli({"info", "--json", file.path().string()});
    EXPECT_EQ(r.code, kExitOk) << c.what;
    EXPECT_EQ(Linearization(r), Members(c.expected)) << c.what << ": " << r.out;
  }
  // A header after other bytes: an L that counts from the header holds, and
  // its offset moves the first page.
  const std::string bytes = file_with("<< /Linearized 1 /L {L} /E 100 >>");
  // The three bytes before the header make the file 3 longer than L says, and L still holds. They
  // move the end of the first page from 100 to 103.
  const TemporaryFile shifted(".pdf", "\xef\xbb\xbf" + bytes);
  EXPECT_EQ(Linearization(RunCli({"info", "--json", shifted.path().string()})),
            Members(R"("linearized": true, "first_page_bytes": [0, 103])"));
  // An L that overflows once the header's offset is added.
  const TemporaryFile huge(
      ".pdf", "\xef\xbb\xbf" + file_with("<< /Linearized 1 /L 9223372036854775807 /E 10 >>"));
  // L is the largest signed 64-bit number, so adding the header's offset of 3 does not fit. The
  // command must answer "not linearized" and still succeed.
  const Outcome r = RunCli({"info", "--json", huge.path().string()});
  EXPECT_EQ(r.code, kExitOk);
  EXPECT_EQ(Linearization(r), Members(R"("linearized": false)")) << r.out;
}

// pdfinfo -custom -enc UTF-8 -rawdates: every Info entry it shows, by key.
std::map<std::string, std::string> PdfinfoEntries(const fs::path& file) {
  // With -rawdates the dates stay as the file spells them, which is the form the command gives
  // under "info", so they compare as plain strings.
  const auto result = RunCommand("pdfinfo -custom -enc UTF-8 -rawdates " +
                                 ShellQuote(file.string()) + " 2>/dev/null");
  std::map<std::string, std::string> entries;
  // A file that pdfinfo cannot open gives an empty map, and the corpus test passes over it.
  if (result.exit_code != 0) return entries;
  std::istringstream lines(result.out);
  for (std::string line; std::getline(lines, line);) {
    // The document's own facts follow the entries.
    if (line.rfind("Custom Metadata:", 0) == 0) break;
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    // Values start at column 17, or right after the colon of longer keys.
    const std::size_t value = std::max<std::size_t>(colon + 1, 17);
    // For "Title" the colon is at 5, so the value starts at 17; for a key of 20 characters it
    // starts at 21. The length check is needed because substr throws when the start lies beyond
    // the end of a short line.
    entries[line.substr(0, colon)] = value <= line.size() ? line.substr(value) : "";
  }
  return entries;
}

TEST(CliInfoDictionary, CorpusStringsEqualPdfinfos) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  FOLIVO_PROGRAM_OR_SKIP("pdfinfo");
  const std::vector<fs::path> files = folivo::testing::CorpusPdfFiles(corpus, 1u << 20);
  // A sample across the corpus's folders.
  constexpr std::size_t kStep = 12;
  int compared = 0, strings = 0;
  for (std::size_t k = 0; k < files.size(); k += kStep) {
    const fs::path& file = files[k];
    const std::map<std::string, std::string> theirs = PdfinfoEntries(file);
    if (theirs.empty()) continue;
    const Outcome ours = RunCli({"info", "--json", file.string()});
    // Files the command cannot read are passed over: this test compares strings, not which files
    // open.
    if (ours.code != kExitOk) continue;
    // Plain json sorts its keys, which does no harm here because entries are looked up by key.
    const nlohmann::json entries = nlohmann::json::parse(ours.out)["info"];
    if (!entries.is_object()) continue;
    // pdfinfo's lines cannot show line breaks.
    if (std::any_of(entries.begin(), entries.end(), [](const nlohmann::json& value) {
          return value.get<std::string>().find_first_of("\r\n") != std::string::npos;
        }))
      continue;
    ++compared;
    for (const auto& [key, value] : theirs) {
      if (!entries.contains(key)) continue;  // a value of another kind
      ++strings;
      EXPECT_EQ(entries[key].get<std::string>(), value) << file << " " << key;
    }
  }
  std::cout << "compared " << strings << " Info strings of " << compared << " files with pdfinfo\n";
  // Without this the test would pass when each sampled file was skipped and nothing had been
  // compared.
  EXPECT_GT(strings, 0);
}

}  // namespace
}  // namespace folivo::cli
