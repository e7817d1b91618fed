// For tests and fuzzing seeds: the MQ arithmetic encoder, the inverse of the
// decoders JBIG2 and JPEG 2000 share the coder's table with, so that tests can
// turn known decisions into coded bytes. A context is one byte, as in those
// decoders: its state index times two plus its more probable symbol.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/foundation/data_io/mq_probability_table.h"

namespace morvane::data_io::testing {

class MQEncoder {
 public:
  MQEncoder() : out_(1, 0) {}  // a byte before the first, as the coder expects

  void Encode(std::uint8_t& cx, int d) {
    const unsigned mps = cx & 1;
    const MQState& s = kMQStates[cx >> 1];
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

  // FLUSH: the coded bytes, the last of them possibly 0xFF.
  std::vector<std::uint8_t> Flush() {
    const std::uint32_t temp = c_ + a_;
    c_ |= 0xFFFF;
    if (c_ >= temp) c_ -= 0x8000;
    c_ <<= ct_;
    ByteOut();
    c_ <<= ct_;
    ByteOut();
    return std::vector<std::uint8_t>(out_.begin() + 1, out_.end());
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

}  // namespace morvane::data_io::testing
