// The RC4 string decrypter: its keystream is set up from the object's key
// when it is made, and each decrypter serves one string.
#pragma once

#include "engine/foundation/base/rc4.h"
#include "engine/store/security/decrypter.h"
#include "engine/store/security/string_decrypter.h"

namespace morvane::pdf::security {

class StandardStringDecrypter final : public StringDecrypter {
 public:
  explicit StandardStringDecrypter(KeyBytes key);

  // RC4 over the input; the output is as long as the input.
  void Decrypt(MorvaneContext& context, const std::uint8_t* input, std::size_t length,
               std::uint8_t* output, std::size_t& output_length) override;

 private:
  mvk::rc4_state state_;
};

}  // namespace morvane::pdf::security
