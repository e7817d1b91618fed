// The conversion answers' harness run on a few inputs, so that it stays
// built and sound: good answers, their truncations, wrong types, nesting.
#include "services/cloud/conversion_answers_fuzz.cpp"  // NOLINT: the harness under test

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace folivo {
namespace conversion_answers_fuzz_test {
namespace {

TEST(ConversionAnswersHarness, HostileAnswersEndInNothing) {
  const std::vector<std::string> good = {
      R"({"api": "https://a/", "ims": "https://i/", "users": "https://u/"})",
      R"({"locales": [{"code": "fr-fr"}, {"code": 5}, 7]})",
      R"({"docx": {"fr-fr": "W", "en-us": "E"}, "pptx": {"en-us": 1}, "x": []})",
      R"({"file_formats": [{"DOCX": {}}, "x"], "enabled": true, "autoupload_allowed": 0})",
      R"({"job": "j", "assets": [{"name": "a.b.c.pdf", "size": "-7", "asset": {"source": 3}}, null]})",
      R"({"user_id": 5, "first_time": [], "email": {"x": 1}})",
  };
  std::vector<std::string> inputs = {"", "{}", "[]", "null", std::string(4096, '['), std::string("\0\xff", 2)};
  for (const std::string& answer : good)
    for (std::size_t cut = 0; cut <= answer.size(); cut += 3) inputs.push_back(answer.substr(0, cut));
  for (const std::string& input : inputs)
    EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size()), 0);
}

}  // namespace
}  // namespace conversion_answers_fuzz_test
}  // namespace folivo
