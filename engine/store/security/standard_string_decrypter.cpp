/*
 * Sets up the RC4 state once and lets Decrypt advance it, so a second call would continue the
 * keystream instead of restarting it.
 */
#include "engine/store/security/standard_string_decrypter.h"

#include "engine/foundation/base/exceptions.h"

namespace morvane::pdf::security {

StandardStringDecrypter::StandardStringDecrypter(KeyBytes key) : state_{} {
  mvk::rc4_init(state_, key.data(), key.size());
}

void StandardStringDecrypter::Decrypt(MorvaneContext&, const std::uint8_t* input,
                                      std::size_t length, std::uint8_t* output,
                                      std::size_t& output_length) {
  // Tested before RC4 runs, so a refused call leaves the keystream unmoved.
  if (output_length < length) throw mvk::unknown();
  mvk::rc4_crypt(state_, input, output, length);
  output_length = length;
}

}  // namespace morvane::pdf::security
