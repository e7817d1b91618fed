// For tests and fuzzing seeds: the arithmetic encoder matching
// JBIG2ArithDecoder, and the integer coding on top of it, so tests can code
// any bitmap or value sequence and check that the decoders get it back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/codecs/jbig2/jbig2_arith_decoder.h"

namespace jbig2::testing {

class ArithEncoder {
 public:
  ArithEncoder() : out_(1, 0) {}  // a byte before the first, as the coder expects

  void Encode(std::uint8_t& cx, int d) {
    const unsigned mps = cx & 1;
    const ArithState& s = kArithStates[cx >> 1];
    const std::uint32_t qe = s.qe;
    a_ -= qe;
    if (static_cast<unsigned>(d) == mps) {
      if (a_ & 0x8000) {
        c_ += qe;
        return;
      }
      if (a_ < qe)
        a_ = qe;
      else
        c_ += qe;
      cx = static_cast<std::uint8_t>(s.nmps << 1 | mps);
    } else {
      if (a_ < qe)
        c_ += qe;
      else
        a_ = qe;
      cx = static_cast<std::uint8_t>(s.nlps << 1 | (mps ^ s.switch_mps));
    }
    do {
      a_ <<= 1;
      c_ <<= 1;
      if (--ct_ == 0) ByteOut();
    } while (!(a_ & 0x8000));
  }

  // Flushes and ends the data with the FF AC marker.
  std::string Finish() {
    const std::uint32_t temp = c_ + a_;
    c_ |= 0xFFFF;
    if (c_ >= temp) c_ -= 0x8000;
    c_ <<= ct_;
    ByteOut();
    c_ <<= ct_;
    ByteOut();
    if (out_.back() != 0xFF) out_.push_back(0xFF);
    out_.push_back(0xAC);
    return std::string(out_.begin() + 1, out_.end());
  }

 private:
  void ByteOut() {
    if (out_.back() == 0xFF) {
      out_.push_back(static_cast<std::uint8_t>(c_ >> 20));
      c_ &= 0xFFFFF;
      ct_ = 7;
      return;
    }
    if (c_ >= 0x8000000) {
      ++out_.back();
      if (out_.back() == 0xFF) {
        c_ &= 0x7FFFFFF;
        out_.push_back(static_cast<std::uint8_t>(c_ >> 20));
        c_ &= 0xFFFFF;
        ct_ = 7;
        return;
      }
    }
    out_.push_back(static_cast<std::uint8_t>(c_ >> 19));
    c_ &= 0x7FFFF;
    ct_ = 8;
  }

  std::uint32_t a_ = 0x8000;
  std::uint32_t c_ = 0;
  int ct_ = 12;
  std::vector<std::uint8_t> out_;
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
