// Shared by the libFuzzer harnesses that read structured values from their
// input: bytes and little-endian numbers taken in order, zero once the
// input runs out (a value cut short is consumed and reads as zero).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace folivo::testing {

class FuzzInputReader {
 public:
  FuzzInputReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool Has(std::size_t n) const { return size_ - at_ >= n; }
  std::uint8_t Byte() { return Has(1) ? data_[at_++] : 0; }
  double Double() { return Take<double>(); }
  std::uint16_t U16() { return Take<std::uint16_t>(); }
  std::uint32_t U32() { return Take<std::uint32_t>(); }

 private:
  template <class T>
  T Take() {
    T v{};
    if (Has(sizeof v)) std::memcpy(&v, data_ + at_, sizeof v);
    at_ += Has(sizeof v) ? sizeof v : size_ - at_;
    return v;
  }

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

}  // namespace folivo::testing
