/*
 * Checks that functions built from PDF dictionaries and streams give the right values, and that
 * malformed ones are refused with mvk::corrupt_data. The fixture writes each test's bodies into a
 * small in-memory document, opens it and builds a function from object 5, which may refer to the
 * objects after it. The result is then run through a double or a byte evaluator, because the two
 * forms can differ for the same function. The last test skips the document and makes the identity
 * and channel-map functions directly.
 */
#include "engine/colour/function.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/store/dictionary.h"
#include "engine/store/test_pdf.h"

namespace morvane::pdf::content {
namespace {

using store::testing::TestPdf;

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// A document whose objects 5 and up are the given bodies (a body that
// starts with "stream:" is a stream: its entries, a '|', and its data).
class Functions : public ::testing::Test {
 protected:
  // Bodies are numbered from 5 in list order, so the second is reached as "6 0 R" and the third as
  // "7 0 R". Only the first is returned. The opened store stays in store_ until the next Load
  // replaces it or the test ends.
  store::Object Load(const std::vector<std::string>& bodies) {
    TestPdf pdf;
    store::testing::WriteDocument(pdf);
    int number = 5;
    for (const std::string& body : bodies) {
      // Searching backwards from position 0 can match only at the start, so this is a prefix test.
      if (body.rfind("stream:", 0) == 0) {
        const std::size_t bar = body.find('|');
        // 7 is the length of "stream:". The first bar ends the entries, so they cannot contain
        // one, while the data after it may.
        pdf.Stream(number++, body.substr(7, bar - 7), body.substr(bar + 1));
      } else {
        pdf.Object(number++, body);
      }
    }
    // number is now one past the last object written.
    pdf.FullTable(number, "/Root 1 0 R");
    store_ = store::testing::OpenBytes(pdf.bytes());
    EXPECT_TRUE(store_->Open());
    return store_->GetObject({5, 0});
  }
  FunctionRef Make(const std::vector<std::string>& bodies) {
    return MakeFunction(&GetMorvaneContext(), Load(bodies));
  }
  // The steps are in bytes, 8 for a double. The evaluator takes no lengths, so in must hold one
  // value for each of the function's inputs.
  std::vector<double> Doubles(const FunctionRef& f, std::vector<double> in) {
    FunctionEvaluator<imaging_model::DoubleSignal> e(&GetMorvaneContext(), f);
    std::vector<double> out(f->OutputCount());
    e.evaluate(out.data(), 8, in.data(), 8);
    return out;
  }
  std::vector<std::uint8_t> Bytes(const FunctionRef& f, std::vector<std::uint8_t> in) {
    FunctionEvaluator<imaging_model::ByteSignal> e(&GetMorvaneContext(), f);
    std::vector<std::uint8_t> out(f->OutputCount());
    e.evaluate(out.data(), 1, in.data(), 1);
    return out;
  }
  // Declared before store_, so it is destroyed after it.
  mvk::transient_heap_scope scope_;
  std::unique_ptr<store::Store> store_;
};

TEST_F(Functions, SampledReadsTwelveBitSamplesAndHoldsTheLastPoint) {
  // 36 bits in 5 bytes: 0x123, 0x456, 0x789.
  auto f = Make({"stream:/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [3] "
                 "/BitsPerSample 12|" + std::string("\x12\x34\x56\x78\x90", 5)});
  // The factor is 1/4095, the largest 12-bit value mapped to 1.
  EXPECT_DOUBLE_EQ(Doubles(f, {0})[0], 0x123 * 0.0002442002442002442);
  EXPECT_DOUBLE_EQ(Doubles(f, {1})[0], 0x789 * 0.0002442002442002442);
  // Three samples span the domain, so 0.25 falls at position 0.25 × 2 = 0.5, halfway between the
  // first two.
  EXPECT_DOUBLE_EQ(Doubles(f, {0.25})[0], (0x123 + 0x456) / 2.0 * 0.0002442002442002442);
}

TEST_F(Functions, SampledDecodeChangesDoublesNotBytes) {
  // Decode [1 0] reverses the samples, so a stored 0 reads as 1.0 in doubles, while the byte form
  // returns the stored byte. The explicit length 2 keeps the leading zero byte, which would
  // otherwise end the string.
  auto f = Make({"stream:/FunctionType 0 /Domain [0 1] /Range [0 1] /Decode [1 0] /Size [2] "
                 "/BitsPerSample 8|" + std::string("\x00\xff", 2)});
  EXPECT_DOUBLE_EQ(Doubles(f, {0})[0], 1.0);
  EXPECT_EQ(Bytes(f, {0})[0], 0);
  EXPECT_EQ(Bytes(f, {255})[0], 255);
  // Two inputs, interpolated bilinearly: corners 0, 1 (x) and 2, 3 (y).
  auto g = Make({"stream:/FunctionType 0 /Domain [0 1 0 1] /Range [0 3] /Decode [0 3] "
                 "/Size [2 2] /BitsPerSample 2|" + std::string("\x1b", 1)});
  // 0x1b is 00 01 10 11 in binary, the samples 0, 1, 2, 3 with the first input varying fastest.
  // Decode [0 3] leaves them unchanged, and the centre is their mean, 6 / 4 = 1.5.
  EXPECT_DOUBLE_EQ(Doubles(g, {0.5, 0.5})[0], 1.5);
  EXPECT_DOUBLE_EQ(Doubles(g, {1, 0})[0], 1);
  EXPECT_DOUBLE_EQ(Doubles(g, {0, 1})[0], 2);
}

TEST_F(Functions, SampledRefusals) {
  // 64 bytes are ample for two 8-bit samples, so the cases with Size [2] do not fail for lack of
  // data, while Size [65] is one byte short. The 33-input table has every size 1 and needs a
  // single bit, so its data is long enough too.
  const std::string data(64, '\x7f');
  struct Case {
    const char* why;
    std::string entries;
  } cases[] = {
      {"no Range", "/FunctionType 0 /Domain [0 1] /Size [2] /BitsPerSample 8"},
      {"odd Domain", "/FunctionType 0 /Domain [0 1 0] /Range [0 1] /Size [2] /BitsPerSample 8"},
      {"Range max below min",
       "/FunctionType 0 /Domain [0 1] /Range [1 0] /Size [2] /BitsPerSample 8"},
      {"size 0", "/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [0] /BitsPerSample 8"},
      {"bits 3", "/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 3"},
      {"short data", "/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [65] /BitsPerSample 8"},
      {"a table of gigabytes",
       "/FunctionType 0 /Domain [0 1 0 1] /Range [0 1] /Size [65536 65536] /BitsPerSample 1"},
      {"33 inputs", "/FunctionType 0 /Domain [" + Repeat("0 1 ", 33) + "] /Range [0 1] /Size [" +
                        Repeat("1 ", 33) + "] /BitsPerSample 1"},
      {"type 1", "/FunctionType 1 /Domain [0 1] /Range [0 1]"},
  };
  for (const Case& c : cases)
    EXPECT_THROW(Make({"stream:" + c.entries + "|" + data}), mvk::corrupt_data) << c.why;
}

TEST_F(Functions, Exponential) {
  // Without C0 and C1 the function blends from 0 to 1 with one output.
  auto square = Make({"<< /FunctionType 2 /Domain [0 1] /N 2 >>"});
  EXPECT_EQ(square->OutputCount(), 1u);
  EXPECT_DOUBLE_EQ(Doubles(square, {0.5})[0], 0.25);
  // The third output is 1 + 0.5 × (0 - 1) = 0.5, which Range then cuts to 0.25.
  auto colour = Make({"<< /FunctionType 2 /Domain [0 1] /C0 [0 0.5 1] /C1 [1 0.5 0] /N 1 "
                      "/Range [0 1 0 1 0 0.25] >>"});
  EXPECT_EQ(Doubles(colour, {0.5}), (std::vector<double>{0.5, 0.5, 0.25}));
  // C1 is absent and defaults to one value, which does not match the three of C0.
  EXPECT_THROW(Make({"<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /N 1 >>"}),
               mvk::corrupt_data);
  EXPECT_THROW(Make({"<< /FunctionType 2 /Domain [0 1 0 1] /N 1 >>"}), mvk::corrupt_data);
  // Byte form: out-of-range outputs are clamped, NaN is 0.
  auto wide = Make({"<< /FunctionType 2 /Domain [0 1] /C0 [-1] /C1 [3] /N 1 >>"});
  // The blend is -1 + 4x with no Range to limit it, so the ends are -1 and 3 before they become
  // bytes.
  EXPECT_EQ(Bytes(wide, {0})[0], 0);
  EXPECT_EQ(Bytes(wide, {255})[0], 255);
  // The domain admits -1, whose square root is NaN, and the double form hands that on.
  auto nan = Make({"<< /FunctionType 2 /Domain [-1 1] /N 0.5 >>"});
  EXPECT_TRUE(std::isnan(Doubles(nan, {-1})[0]));
}

TEST_F(Functions, ExponentialOfTheFirstPowerIsTheBlendAsPowGivesIt) {
  // N 1 skips the power: every input gives what pow(x, 1) would, signed
  // zeros, infinities and NaN too.
  auto linear = Make({"<< /FunctionType 2 /Domain [-10 10] /C0 [0.25 -3] /C1 [0.75 5] /N 1 >>"});
  const double c0[2] = {0.25, -3}, d[2] = {0.75 - 0.25, 5 - -3};
  // Infinities and many of the generated values lie outside the domain [-10 10]. The expected
  // result uses x as given, so clamping inputs to Domain would fail this test.
  std::vector<double> inputs = {0.0, -0.0, 1.0, -1.0, 1e-310, -2.5, 7.0, 0.1, 1.0 / 3,
                                std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::quiet_NaN()};
  for (int i = 0; i < 200; ++i) inputs.push_back(std::ldexp(1.0 + i / 199.0, i % 60 - 30) * (i % 2 ? -1 : 1));
  for (const double x : inputs) {
    const std::vector<double> out = Doubles(linear, {x});
    for (int j = 0; j < 2; ++j) {
      const double want = c0[j] + std::pow(x, 1.0) * d[j];
      // NaN never equals itself, so it needs its own check; all other results must match exactly,
      // not just closely.
      if (std::isnan(want)) {
        EXPECT_TRUE(std::isnan(out[j])) << x;
      } else {
        EXPECT_EQ(out[j], want) << x;
      }
    }
  }
}

TEST_F(Functions, StitchingChoosesByBounds) {
  const std::string low = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [0.5] /N 1 >>";
  const std::string high = "<< /FunctionType 2 /Domain [0 1] /C0 [10] /C1 [20] /N 1 >>";
  auto f = Make({"<< /FunctionType 3 /Domain [0 1] /Functions [6 0 R 7 0 R] /Bounds [0.5] "
                 "/Encode [0 1 0 1] >>",
                 low, high});
  // 0.25 is halfway through [0, 0.5), so it is encoded as 0.5, and the low function gives 0.5 ×
  // 0.5 = 0.25.
  EXPECT_DOUBLE_EQ(Doubles(f, {0.25})[0], 0.25);
  EXPECT_DOUBLE_EQ(Doubles(f, {0.5})[0], 10);   // a bound starts the next interval
  EXPECT_DOUBLE_EQ(Doubles(f, {1})[0], 20);     // encoded at its upper end
  // A bound equal to the domain's start leaves the first interval empty, so 0 already belongs to
  // the second function.
  auto at_zero = Make({"<< /FunctionType 3 /Domain [0 1] /Functions [6 0 R 7 0 R] "
                       "/Bounds [0] /Encode [0 1 0 1] >>",
                       low, high});
  EXPECT_DOUBLE_EQ(Doubles(at_zero, {0})[0], 10);
  // Byte form passes the byte of the encoded input on.
  EXPECT_EQ(Bytes(f, {64})[0], static_cast<std::uint8_t>(std::floor(255 * (64 / 255.0))));
  // k functions need k - 1 bounds, in order and within the domain, and 2k Encode values. Each body
  // is loaded with low and high as objects 6 and 7, so its references resolve and the named defect
  // is what gets refused.
  struct Case {
    const char* why;
    std::string body;
  } refused[] = {
      {"no functions", "<< /FunctionType 3 /Domain [0 1] /Functions [] /Bounds [] /Encode [] >>"},
      {"bounds count",
       "<< /FunctionType 3 /Domain [0 1] /Functions [6 0 R 7 0 R] /Bounds [] /Encode [0 1 0 1] >>"},
      {"decreasing bounds",
       "<< /FunctionType 3 /Domain [0 1] /Functions [6 0 R 7 0 R 6 0 R] /Bounds [0.6 0.4] "
       "/Encode [0 1 0 1 0 1] >>"},
      {"bound outside the domain",
       "<< /FunctionType 3 /Domain [0 1] /Functions [6 0 R 7 0 R] /Bounds [2] /Encode [0 1 0 1] >>"},
      {"encode count",
       "<< /FunctionType 3 /Domain [0 1] /Functions [6 0 R 7 0 R] /Bounds [0.5] /Encode [0 1] >>"},
      {"two inputs",
       "<< /FunctionType 3 /Domain [0 1 0 1] /Functions [6 0 R] /Bounds [] /Encode [0 1] >>"},
  };
  for (const Case& c : refused)
    EXPECT_THROW(Make({c.body, low, high}), mvk::corrupt_data) << c.why;
}

TEST_F(Functions, NestingIsBoundedAtTenLevels) {
  // Body i is object 5 + i and refers to object 6 + i, with an exponential function ending the
  // chain. chain(9) puts that last function at depth 9, the deepest allowed; chain(10) puts it at
  // depth 10.
  auto chain = [](int levels) {
    std::vector<std::string> bodies;
    for (int i = 0; i < levels; ++i)
      bodies.push_back("<< /FunctionType 3 /Domain [0 1] /Functions [" + std::to_string(6 + i) +
                       " 0 R] /Bounds [] /Encode [0 1] >>");
    bodies.push_back("<< /FunctionType 2 /Domain [0 1] /N 1 >>");
    return bodies;
  };
  EXPECT_NO_THROW(Make(chain(9)));  // ten stitching levels counting the top
  EXPECT_THROW(Make(chain(10)), mvk::corrupt_data);
  // A function that refers to itself ends at the same bound.
  EXPECT_THROW(Make({"<< /FunctionType 3 /Domain [0 1] /Functions [5 0 R] /Bounds [] "
                     "/Encode [0 1] >>"}),
               mvk::corrupt_data);
}

TEST_F(Functions, EngineMadeFunctions) {
  auto identity = MakeIdentityFunction(&GetMorvaneContext(), 3);
  EXPECT_EQ(Doubles(identity, {0.1, 0.2, 0.3}), (std::vector<double>{0.1, 0.2, 0.3}));
  // Output 0 takes input 2, output 1 has no source and stays 0, and output 2 takes input 0.
  const std::int32_t map[] = {2, -1, 0};
  auto channels = std::make_shared<NChannelFunction>(&GetMorvaneContext(), 3, 3, map);
  EXPECT_EQ(Doubles(channels, {0.1, 0.2, 0.3}), (std::vector<double>{0.3, 0, 0.1}));
  // Five inputs exceed the limit of four, and a null map is refused even when the counts are
  // valid.
  EXPECT_THROW(NChannelFunction(&GetMorvaneContext(), 5, 3, map), mvk::corrupt_data);
  EXPECT_THROW(NChannelFunction(&GetMorvaneContext(), 3, 3, nullptr), mvk::corrupt_data);
}

}  // namespace
}  // namespace morvane::pdf::content
