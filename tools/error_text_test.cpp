// What every command says when it fails: one line "folivo: FILE: what went
// wrong" in words on stderr, the engine's coded texts (its exception
// classes, its operations) only under --verbose. One row a command, over a
// truncated file, a missing one and an output that cannot be written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/pdf_writer.h"
#include "tests/support/testing.h"
#include "tools/cli.h"
#include "tools/testing/run_cli.h"

namespace folivo::cli {
namespace {

using cli_testing::Outcome;
using cli_testing::RunCli;

const std::string kPage = folivo::testing::WritePdf({
    "<< /Type /Catalog /Pages 2 0 R >>",
    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
    "/Resources << /Font << /F1 5 0 R >> >> >>",
    "<< /Length 44 >>\nstream\nBT /F1 12 Tf 20 100 Td (Hello paragraph) Tj ET\nendstream",
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
});

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t end = text.find('\n', from);
    lines.push_back(text.substr(from, end - from));
    if (end == std::string::npos) break;
    from = end + 1;
  }
  return lines;
}

// A coded text of the engine: its codes, classes and operations.
bool HasEngineCode(const std::string& text) {
  for (const char* code : {"_PDF_", "_IO_", "::"})
    if (text.find(code) != std::string::npos) return true;
  return false;
}

// The args with FILE and OUT put in.
std::vector<std::string> Filled(std::vector<std::string> args, const std::string& file,
                                const std::string& out) {
  for (std::string& arg : args) {
    if (arg == "FILE") arg = file;
    if (arg.starts_with("OUT")) arg = out + arg.substr(3);
  }
  return args;
}

struct Row {
  std::vector<std::string> args;
  // Opens the file through the document API, whose coded texts --verbose
  // shows.
  bool documentApi;
  // Reports a damaged file's problems as its output.
  bool readsTruncated = false;
};

const Row kRows[] = {
    {{"info", "FILE"}, false},
    {{"show", "FILE", "1"}, false},
    {{"pages", "FILE"}, false},
    {{"check", "FILE"}, false, true},  // its problems are its output
    {{"content", "FILE", "--page", "1"}, false},
    {{"render", "FILE", "-o", "OUT.png"}, true},
    {{"tiles", "FILE", "--zoom", "1", "-o", "OUT"}, false},
    {{"edit", "FILE", "-o", "OUT.pdf"}, true},
    {{"fonts", "FILE"}, false},
    {{"text", "FILE"}, false},
    {{"text", "FILE", "--reading-order"}, true},
    {{"paragraphs", "FILE", "--page", "1"}, false},
    {{"find", "FILE", "Hello"}, true},
    {{"select", "FILE", "--page", "1", "--from", "1,1", "--to", "100,100"}, true},
    {{"structure", "FILE"}, false},
    {{"annots", "FILE"}, true},
    {{"outline", "FILE"}, true},
    {{"attachments", "FILE"}, true},
    {{"permissions", "FILE"}, true},
    {{"annotate", "FILE", "-o", "OUT.pdf", "--page", "1", "--highlight", "1,1,10,1,1,10,10,10"},
     true},
    {{"form", "FILE"}, true},
};

TEST(ErrorText, EveryCommandSaysOneLineInWords) {
  folivo::testing::TemporaryDirectory folder;
  const folivo::testing::TemporaryFile truncated(".pdf", kPage.substr(0, 40));
  const folivo::testing::TemporaryFile empty(".pdf", "");
  const std::string missing = (folder.path() / "missing.pdf").string();
  const std::string out = (folder.path() / "out").string();
  for (const Row& row : kRows) {
    for (const std::string& file : {truncated.path().string(), empty.path().string(), missing}) {
      if (row.readsTruncated && file != missing) continue;
      std::vector<std::string> args = Filled(row.args, file, out);
      SCOPED_TRACE(args[0] + " " + (file == missing ? "missing" : file == truncated.path().string() ? "truncated" : "empty"));
      const Outcome r = RunCli(args);
      EXPECT_NE(r.code, kExitOk);
      const std::vector<std::string> lines = Lines(r.err);
      ASSERT_EQ(lines.size(), 1u) << r.err;
      EXPECT_TRUE(lines[0].starts_with("folivo: " + file + ": ")) << r.err;
      EXPECT_FALSE(HasEngineCode(lines[0])) << r.err;
      // An empty file is said to be one, not an unexpected failure.
      if (row.documentApi && file == empty.path().string()) {
        EXPECT_EQ(lines[0], "folivo: " + file + ": the file is empty");
      }
      // --verbose adds the coded texts beside the same line.
      args.push_back("--verbose");
      const Outcome verbose = RunCli(args);
      EXPECT_EQ(verbose.code, r.code);
      const std::vector<std::string> said = Lines(verbose.err);
      EXPECT_EQ(std::count(said.begin(), said.end(), lines[0]), 1) << verbose.err;
      if (row.documentApi && file != missing) {
        EXPECT_TRUE(HasEngineCode(verbose.err)) << verbose.err;
      }
    }
  }
}

// An output that cannot be written is named, in words, once.
TEST(ErrorText, AnUnwritableOutputIsOneLine) {
  const folivo::testing::TemporaryFile pdf(".pdf", kPage);
  // Below a file: no folder, whoever runs the test.
  const std::string out = pdf.path().string() + "/out";
  for (const Row& row : kRows) {
    if (std::find(row.args.begin(), row.args.end(), "-o") == row.args.end()) continue;
    const std::vector<std::string> args = Filled(row.args, pdf.path().string(), out);
    SCOPED_TRACE(args[0]);
    const Outcome r = RunCli(args);
    EXPECT_EQ(r.code, kExitFailure);
    const std::vector<std::string> lines = Lines(r.err);
    ASSERT_EQ(lines.size(), 1u) << r.err;
    EXPECT_TRUE(lines[0].starts_with("folivo: " + out)) << r.err;
    EXPECT_FALSE(HasEngineCode(lines[0])) << r.err;
  }
}

}  // namespace
}  // namespace folivo::cli
