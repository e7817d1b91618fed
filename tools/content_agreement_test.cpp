// `folivo content` against a second tokenizer (pikepdf's content-stream
// parser) on fixed samples of corpus pages, plain and with forms expanded:
// scripts/content-agreement.py,
// which a developer runs over the whole corpus, here on the sample. Skips
// without the corpus or python3-pikepdf.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/testing.h"

namespace folivo::cli {
namespace {

TEST(ContentAgreement, SampleAgreesWithASecondTokenizer) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  if (testing::RunCommand("/usr/bin/python3 -c 'import pikepdf' 2>/dev/null").exit_code != 0)
    GTEST_SKIP() << "python3-pikepdf not installed";
  const std::string command =
      "/usr/bin/python3 " +
      testing::ShellQuote((testing::SourceDir() / "scripts" / "content-agreement.py").string()) +
      " " + testing::ShellQuote(FOLIVO_EXECUTABLE) + " --list " +
      testing::ShellQuote(
          (testing::SourceDir() / "tests" / "fixtures" / "content-agreement-sample.txt").string()) +
      " 2>/dev/null";
  const testing::CommandResult r = testing::RunCommand(command);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find(", unexplained: 0"), std::string::npos) << r.out;
}

// The same with forms expanded, on a sample of pages with form XObjects.
TEST(ContentAgreement, FormsExpandedAgreeWithASecondTokenizer) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  if (testing::RunCommand("/usr/bin/python3 -c 'import pikepdf' 2>/dev/null").exit_code != 0)
    GTEST_SKIP() << "python3-pikepdf not installed";
  const std::string command =
      "/usr/bin/python3 " +
      testing::ShellQuote((testing::SourceDir() / "scripts" / "content-agreement.py").string()) +
      " " + testing::ShellQuote(FOLIVO_EXECUTABLE) + " --forms --list " +
      testing::ShellQuote(
          (testing::SourceDir() / "tests" / "fixtures" / "content-forms-sample.txt").string()) +
      " 2>/dev/null";
  const testing::CommandResult r = testing::RunCommand(command);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find(", unexplained: 0"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace folivo::cli
