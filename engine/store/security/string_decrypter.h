// The decrypter of one string of an encrypted object: the object parsers
// hand it each string's decoded bytes, which it decrypts in place.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/foundation/base/morvane_context.h"

namespace morvane::pdf::security {

class StringDecrypter {
 public:
  virtual ~StringDecrypter() = default;
  // Decrypts length bytes of input into output (the parsers pass the same
  // buffer); output_length comes in as the room and goes out as the length
  // written.
  virtual void Decrypt(MorvaneContext& context, const std::uint8_t* input, std::size_t length,
                       std::uint8_t* output, std::size_t& output_length) = 0;
};

}  // namespace morvane::pdf::security
