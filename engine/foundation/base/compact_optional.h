// mvk::compact_optional: an optional 64-bit count or index that spends no
// extra word on its empty state. The all-ones pattern (-1, or the largest
// unsigned value) marks "empty", so that one value can never be stored: it
// is refused with std::overflow_error rather than silently turning into
// "missing". Used where cross-reference data, display-list entries and text
// positions may lack a count or an index.
#pragma once

#include <cstdint>
#include <type_traits>
#include <typeinfo>

#include "engine/foundation/base/checked_arithmetic.h"

namespace mvk {

template <typename T>
class compact_optional {
  static_assert(std::is_integral_v<T> && sizeof(T) == 8, "a 64-bit integer");

 public:
  compact_optional() = default;
  // Throws std::overflow_error for the all-ones value, which means empty.
  compact_optional(T value) : word_(value) {  // NOLINT: converts like std::optional
    if (value == kEmpty) throw_overflow_error();
  }

  bool has_value() const { return word_ != kEmpty; }
  explicit operator bool() const { return has_value(); }

  // Throws std::bad_cast when empty.
  T value() const {
    if (!has_value()) throw std::bad_cast();
    return word_;
  }

  void reset() { word_ = kEmpty; }

  bool operator==(const compact_optional&) const = default;

 private:
  static constexpr T kEmpty = static_cast<T>(~std::uint64_t{0});
  T word_ = kEmpty;
};

extern template class compact_optional<long>;
extern template class compact_optional<unsigned long>;

}  // namespace mvk
