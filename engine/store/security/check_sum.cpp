/*
 * Reads and writes a dictionary's CheckSum string. Both ways of writing end in SetCheckSum, whose
 * length check therefore covers whatever is stored here.
 */
#include "engine/store/security/check_sum.h"

#include <algorithm>

#include <stdexcept>

#include "engine/foundation/base/exceptions.h"
#include "engine/store/security/md5.h"

namespace morvane::pdf::store {

std::optional<std::array<std::uint8_t, 16>> GetCheckSum(const Dictionary& dictionary) {
  std::optional<Object> value = dictionary.GetOptionalString("CheckSum");
  if (!value) return std::nullopt;
  const std::string_view bytes = value->GetBytes();
  // A missing entry is a normal answer, but a wrong length is damage. The check also keeps the
  // copy below within the array's 16 bytes.
  if (bytes.size() != 16) throw mvk::corrupt_data();
  std::array<std::uint8_t, 16> sum;
  std::copy(bytes.begin(), bytes.end(), sum.begin());
  return sum;
}

void SetCheckSumFromData(const Dictionary& dictionary, const std::uint8_t* bytes,
                         std::size_t length) {
  mvk::md5_context context;
  mvk::md5_init(context);
  mvk::md5_update(context, bytes, length);
  mvk::md5_final(context);
  SetCheckSum(dictionary, context.digest);
}

void SetCheckSum(const Dictionary& dictionary, std::span<const std::uint8_t> sum) {
  // Checked before the dictionary is touched, so a refused sum leaves the old entry in place.
  if (sum.size() != 16) throw std::invalid_argument("");
  dictionary.SetString("CheckSum", sum.data(), sum.size());
}

}  // namespace morvane::pdf::store
