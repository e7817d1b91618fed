#include "engine/store/security/check_sum.h"

#include <algorithm>

#include "engine/foundation/base/exceptions.h"

namespace morvane::pdf::store {

std::optional<std::array<std::uint8_t, 16>> GetCheckSum(const Dictionary& dictionary) {
  std::optional<Object> value = dictionary.GetOptionalString("CheckSum");
  if (!value) return std::nullopt;
  const std::string_view bytes = value->GetBytes();
  if (bytes.size() != 16) throw mvk::corrupt_data();
  std::array<std::uint8_t, 16> sum;
  std::copy(bytes.begin(), bytes.end(), sum.begin());
  return sum;
}

}  // namespace morvane::pdf::store
