// Test support only (used by the *_test.cpp files of this folder): byte
// strings written in hexadecimal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/testing.h"

namespace morvane::pdf::security::testing {

inline std::vector<std::uint8_t> Hex(std::string_view hex) {
  std::vector<std::uint8_t> out;
  for (std::size_t k = 0; k + 1 < hex.size(); k += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(k, 2)), nullptr, 16)));
  return out;
}

inline std::string ToHex(const std::uint8_t* bytes, std::size_t length) {
  return folivo::testing::Hex({reinterpret_cast<const char*>(bytes), length});
}

inline std::string ToHex(const std::vector<std::uint8_t>& bytes) {
  return ToHex(bytes.data(), bytes.size());
}

inline std::vector<std::uint8_t> Bytes(std::string_view text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

}  // namespace morvane::pdf::security::testing
