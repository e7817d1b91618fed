// The web session's fuzz harness run on a few seeds, so that its build and
// its main paths are checked with the tests.
#define FOLIVO_PDF_EDIT_SESSION_FUZZ_SEEDS
#include "viewer/textedit/pv_pdf_edit_session_fuzz.cpp"

#include <gtest/gtest.h>

#include "engine/store/testing/pdf_syntax.h"
#include "tests/support/pdf_writer.h"

namespace folivo {
namespace {

std::string SessionSeed(const std::vector<std::string>& fields, const std::string& printed) {
  std::string seed;
  for (const std::string& field : fields) seed += field + '\0';
  return seed + printed;
}

TEST(PDFEditSessionFuzz, SeedsRunToTheirEnds) {
  const std::string print = ::folivo::testing::WritePdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 60] /Contents 4 0 R >>",
      morvane::pdf::store::testing::StreamObject("", "0 0 0 rg q 0.5 0 0 -0.5 0 60 cm Q"),
  });
  const auto run = [](const std::string& seed) {
    return pdf_edit_session_fuzz::RunSessionInput(reinterpret_cast<const std::uint8_t*>(seed.data()),
                                                  seed.size());
  };
  EXPECT_TRUE(run(SessionSeed({"300", "40", "true", "Sans-Regular", "3", "rgb(1, 2, 3)", "1/2/3/4"}, print)));
  EXPECT_FALSE(run(SessionSeed({"NaN", "-1", "x", "\"\\", "99", "rgb(", "1/2/"}, print.substr(0, 40))));
  EXPECT_FALSE(run(""));
}

}  // namespace
}  // namespace folivo
