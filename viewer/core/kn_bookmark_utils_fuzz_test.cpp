// The bookmark JSON harness run on a few inputs, so that it stays built
// and sound: good and malformed lists, deep nesting, bad UTF-8, numbers
// out of range.
#define LLVMFuzzerTestOneInput bookmarkJSONFuzzOneInput
#include "viewer/core/kn_bookmark_utils_fuzz.cpp"  // NOLINT: the harness under test
#undef LLVMFuzzerTestOneInput

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace folivo {
namespace {

TEST(BookmarkJSONHarness, InputsReadAndWriteBackSoundly) {
  const std::string good = R"([{"name":"A","zoom":0.1,"location":{"page-num":3,"x-ratio":0.5,"y-ratio":1}},)"
                           R"({"name":"B\u00e9","zoom":1e300,"location":{"page-num":-7,"x-ratio":0,"y-ratio":0}},)"
                           R"({"name":"C","zoom":2,"location":{"page-num":2147483647.5,"x-ratio":1e-320,"y-ratio":0}}])";
  std::vector<std::string> inputs = {"",
                                     std::string(1, '\x05') + good,
                                     std::string(1, '\x00') + good,
                                     "\x05" + std::string(100000, '['),
                                     "\x05[" + std::string(50000, '{') ,
                                     "\x05[{\"name\":\"\xff\xfe\",\"zoom\":1,\"location\":{\"page-num\":1,\"x-ratio\":0,\"y-ratio\":0}}]",
                                     "\x05{}",
                                     "\x05[1,2,3]"};
  for (std::size_t cut = 1; cut < good.size(); cut += good.size() / 7)
    inputs.push_back(std::string(1, '\x04') + good.substr(0, cut));
  for (const std::string& input : inputs)
    EXPECT_EQ(bookmarkJSONFuzzOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size()), 0);
}

}  // namespace
}  // namespace folivo
