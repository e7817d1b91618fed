// The mailto: harness run on a few inputs, so that it stays built and
// sound.
#include "viewer/ui/mailto_url_fuzz.cpp"  // NOLINT: the harness under test

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(MailtoHarness, InputsParse) {
  const std::vector<std::string> inputs = {
      "", "mailto:", "mailto:?", "?&=,", "a,b?to=c&cc=%&bcc=%2", "%00?subject=%00&body=%",
      std::string(1000, ','), std::string(1000, '%'), "x?" + std::string(500, '&'),
      std::string("mailto:a\0b?subject=\0", 21)};
  for (const std::string& input : inputs)
    EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()),
                                     input.size()),
              0);
}

}  // namespace
