// Decode parameters written as text, for tests, fuzzers and benchmarks of
// the decode filters (which read a store dictionary in the engine):
// "Predictor=12 Columns=5" and the like. Values keep their order, so the
// first of a key and its abbreviation wins, as in a dictionary. Header-only;
// users link engine_foundation.
#pragma once

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/data_io/decode_parameters.h"

namespace folivo::testing {

class DecodeParameterMap : public morvane::data_io::DecodeParameters {
 public:
  DecodeParameterMap() = default;
  // Words of the form Key=value; other words are ignored.
  explicit DecodeParameterMap(const std::string& words) {
    std::istringstream in(words);
    std::string word;
    while (in >> word) {
      const auto equals = word.find('=');
      if (equals != std::string::npos) Set(word.substr(0, equals), word.substr(equals + 1));
    }
  }

  DecodeParameterMap& Set(std::string key, std::string value) {
    entries_.emplace_back(std::move(key), std::move(value));
    return *this;
  }
  bool empty() const { return entries_.empty(); }

  std::int32_t GetInteger(std::string_view key, std::int32_t default_value) const override {
    const std::string* value = Find(key, "");
    return value ? Integer(*value) : default_value;
  }
  bool GetBool(std::string_view key, bool default_value) const override {
    const std::string* value = Find(key, "");
    if (!value) return default_value;
    if (*value == "true") return true;
    if (*value == "false") return false;
    throw mvk::corrupt_data();
  }
  std::optional<std::int32_t> GetImageEntryInteger(std::string_view key,
                                                   bool accept_abbreviations) const override {
    const std::string* value =
        Find(key, accept_abbreviations && key == "BitsPerComponent" ? "BPC" : "");
    if (!value) return std::nullopt;
    return Integer(*value);
  }

 private:
  const std::string* Find(std::string_view key, std::string_view other) const {
    for (const auto& [k, v] : entries_) {
      if ((k == key || (!other.empty() && k == other)) && v != "null") return &v;
    }
    return nullptr;
  }
  static std::int32_t Integer(const std::string& text) {
    std::size_t used = 0;
    long long value = 0;
    try {
      value = std::stoll(text, &used);
    } catch (...) {
      throw mvk::corrupt_data();
    }
    if (used != text.size() || value < INT32_MIN || value > INT32_MAX) throw mvk::corrupt_data();
    return static_cast<std::int32_t>(value);
  }

  std::vector<std::pair<std::string, std::string>> entries_;
};

}  // namespace folivo::testing
