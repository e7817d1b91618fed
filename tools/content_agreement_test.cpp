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

// Runs scripts/content-agreement.py (options, then the pages listed in a
// fixture) over `folivo content` and expects no unexplained difference.
void ExpectAgreement(const std::string& options, const std::string& sample) {
  const std::string command =
      "/usr/bin/python3 " +
      testing::ShellQuote((testing::SourceDir() / "scripts" / "content-agreement.py").string()) +
      " " + testing::ShellQuote(FOLIVO_EXECUTABLE) + " " + options + " --list " +
      testing::ShellQuote((testing::SourceDir() / "tests" / "fixtures" / sample).string()) +
      " 2>/dev/null";
  const testing::CommandResult r = testing::RunCommand(command);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find(", unexplained: 0"), std::string::npos) << r.out;
}

bool HavePikepdf() {
  return testing::RunCommand("/usr/bin/python3 -c 'import pikepdf' 2>/dev/null").exit_code == 0;
}

TEST(ContentAgreement, SampleAgreesWithASecondTokenizer) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  if (!HavePikepdf()) GTEST_SKIP() << "python3-pikepdf not installed";
  ExpectAgreement("", "content-agreement-sample.txt");
}

// The same with forms expanded, on a sample of pages with form XObjects.
TEST(ContentAgreement, FormsExpandedAgreeWithASecondTokenizer) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  if (!HavePikepdf()) GTEST_SKIP() << "python3-pikepdf not installed";
  ExpectAgreement("--forms", "content-forms-sample.txt");
}

}  // namespace
}  // namespace folivo::cli
