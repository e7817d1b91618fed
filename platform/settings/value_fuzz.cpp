// libFuzzer harness of the settings values: the input is read both as the
// store's binary form (a damaged or foreign database) and as JSON (an
// administrator's managed file); what decodes is encoded, written as JSON
// and read back. Hostile bytes must end in a refusal, never in a crash,
// deep recursion or unbounded allocation.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/settings/value.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const std::optional<platform::settings::Value>& value :
       {platform::settings::Decode(bytes), platform::settings::ParseJson(bytes)}) {
    if (!value) continue;
    // Byte for byte (a NaN equals nothing, itself included).
    const std::string encoded = platform::settings::Encode(*value);
    const std::optional<platform::settings::Value> again = platform::settings::Decode(encoded);
    if (!again || platform::settings::Encode(*again) != encoded) __builtin_trap();
    platform::settings::ParseJson(platform::settings::ToJson(*value));
    (void)value->DeepCopy();
  }
  return 0;
}
