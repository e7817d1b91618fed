// Keeps the layout harness built and run: zeros, all-ones bytes (NaN
// doubles), infinities and a fixed stream of pseudo-random inputs.
#define LLVMFuzzerTestOneInput layoutFuzzOneInput
#include "viewer/core/kn_doc_view_layout_fuzz.cpp"  // NOLINT: the harness under test
#undef LLVMFuzzerTestOneInput

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

TEST(LayoutFuzzHarness, RunsOnHostileGeometry) {
  std::vector<std::vector<std::uint8_t>> inputs;
  inputs.push_back({});
  inputs.push_back(std::vector<std::uint8_t>(600, 0));
  inputs.push_back(std::vector<std::uint8_t>(600, 0xFF));
  // Screen 800 x 600, 5 pages, per-page sizes all infinite.
  std::vector<std::uint8_t> infinite = {0x20, 0x03, 0x58, 0x02, 5, 1, 5};
  const double inf = std::numeric_limits<double>::infinity();
  for (int i = 0; i < 60; ++i) {
    std::uint8_t raw[8];
    std::memcpy(raw, &inf, 8);
    infinite.insert(infinite.end(), raw, raw + 8);
  }
  inputs.push_back(infinite);
  std::mt19937 random(20261219);
  for (int i = 0; i < 300; ++i) {
    std::vector<std::uint8_t> bytes(random() % 700);
    for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random());
    inputs.push_back(std::move(bytes));
  }
  for (const auto& input : inputs) EXPECT_EQ(layoutFuzzOneInput(input.data(), input.size()), 0);
}

}  // namespace
