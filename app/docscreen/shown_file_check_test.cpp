// Whether a file would show as a document: a whole one, one that asks for
// a password and one of another kind (previewed) would; an empty one, one
// cut short before its pages, one named a PDF that is none and one that
// is gone would not, each said in words.
#include "app/docscreen/shown_file_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "app/strings/kn_string.h"
#include "tests/support/testing.h"
#include "viewer/ui/pv_string.h"

namespace app {
namespace {

TEST(ShownFileCheck, AFileShowsWhenItsPagesOpen) {
  folivo::testing::TemporaryDirectory dir;
  const std::filesystem::path sample = folivo::testing::SourceDir() / "samples/sample.pdf";
  const std::string whole = folivo::testing::ReadFile(sample.string());
  ASSERT_GT(whole.size(), 3000u);
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<std::string> why;
  } cases[] = {
      {"whole.pdf", whole, std::nullopt},
      {"empty.pdf", "", folivo::viewerString("IDS_ERR_EMPTY_DOC")},
      {"cut.pdf", whole.substr(0, 3000), KNString::IDS_ERR_NO_READABLE_PAGE()},
      {"text.pdf", "not a document at all\n", KNString::IDS_ERR_NO_READABLE_PAGE()},
      {"notes.txt", "notes\n", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (dir.path() / c.name).string();
    std::ofstream(path, std::ios::binary) << c.bytes;
    EXPECT_EQ(whyFileWouldNotShow(path), c.why);
  }
  EXPECT_EQ(whyFileWouldNotShow((dir.path() / "missing.pdf").string()), folivo::viewerString("IDS_ERR_CANT_OPEN"));
  // A password is asked when it opens: it shows.
  if (!folivo::testing::HaveProgram("qpdf")) GTEST_SKIP() << "no qpdf to encrypt a copy";
  const std::string locked = (dir.path() / "locked.pdf").string();
  ASSERT_EQ(folivo::testing::RunCommand("qpdf --encrypt view master 256 -- " + folivo::testing::ShellQuote(sample.string()) +
                                        " " + folivo::testing::ShellQuote(locked))
                .exit_code,
            0);
  EXPECT_EQ(whyFileWouldNotShow(locked), std::nullopt);
}

}  // namespace
}  // namespace app
