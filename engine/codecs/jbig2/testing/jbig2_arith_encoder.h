// For tests and fuzzing seeds: the arithmetic encoder matching
// JBIG2ArithDecoder, and the integer coding on top of it, so tests can code
// any bitmap or value sequence and check that the decoders get it back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/codecs/jbig2/jbig2_arith_decoder.h"
#include "engine/foundation/data_io/testing/mq_encoder.h"

namespace jbig2::testing {

// The MQ encoder with JBIG2's end of data: the FF AC marker.
class ArithEncoder {
 public:
  void Encode(std::uint8_t& cx, int d) { encoder_.Encode(cx, d); }

  std::string Finish() {
    std::vector<std::uint8_t> out = encoder_.Flush();
    if (out.empty() || out.back() != 0xFF) out.push_back(0xFF);
    out.push_back(0xAC);
    return std::string(out.begin(), out.end());
  }

 private:
  morvane::data_io::testing::MQEncoder encoder_;
};

// Integer coding with the fourteen context sets, mirroring
// JBIG2IntegerContexts.
class IntegerEncoder {
 public:
  explicit IntegerEncoder(ArithEncoder& encoder, std::uint32_t code_length = 0)
      : encoder_(encoder), code_length_(code_length) {
    for (auto& set : sets_) set.assign(512, 0);
    sets_[kIAID].assign(std::size_t{1} << code_length, 0);
  }

  void Encode(int kind, std::int64_t value, bool oob = false) {
    std::uint8_t* cx = sets_[kind].data();
    std::uint32_t prev = 1;
    auto bit = [&](int d) {
      encoder_.Encode(cx[prev], d);
      prev = prev < 256 ? (prev << 1) | d : (((prev << 1) | d) & 511) | 256;
    };
    const std::uint64_t magnitude =
        oob ? 0 : static_cast<std::uint64_t>(value < 0 ? -value : value);
    bit(oob || value < 0);
    struct Range {
      int prefix_bits;
      int bits;
      std::uint64_t offset;
    };
    constexpr Range kRanges[] = {{1, 2, 0},  {2, 4, 4},    {3, 6, 20},
                                 {4, 8, 84}, {5, 12, 340}, {5, 32, 4436}};
    int r = 0;
    while (r < 5 && magnitude >= kRanges[r + 1].offset) ++r;
    for (int i = 0; i < kRanges[r].prefix_bits; ++i)
      bit(i + 1 < kRanges[r].prefix_bits || r == 5 ? 1 : 0);
    const std::uint64_t v = magnitude - kRanges[r].offset;
    for (int i = kRanges[r].bits - 1; i >= 0; --i) bit(static_cast<int>((v >> i) & 1));
  }

  void EncodeId(std::uint32_t id) {
    std::uint8_t* cx = sets_[kIAID].data();
    std::uint32_t prev = 1;
    for (int i = static_cast<int>(code_length_) - 1; i >= 0; --i) {
      const int d = (id >> i) & 1;
      encoder_.Encode(cx[prev], d);
      prev = (prev << 1) | d;
    }
  }

 private:
  ArithEncoder& encoder_;
  std::uint32_t code_length_;
  std::vector<std::uint8_t> sets_[kIntegerKinds];
};

}  // namespace jbig2::testing
