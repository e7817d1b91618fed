// What the decode filters read of a filter's parameters (its DecodeParms
// dictionary). The object store sits above this layer, so it implements this
// small interface over its dictionaries and hands it to the filter chain.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/foundation/data_io/data_block_stream.h"

namespace morvane::data_io {

class DecodeParameters {
 public:
  virtual ~DecodeParameters() = default;

  // The integer under key; the default when it is absent or null;
  // mvk::corrupt_data for a value of another kind.
  virtual std::int32_t GetInteger(std::string_view key, std::int32_t default_value) const = 0;
  // The same for a boolean.
  virtual bool GetBool(std::string_view key, bool default_value) const = 0;
  // An image entry: the key, or with abbreviations accepted also its
  // inline-image short form ("BPC" for "BitsPerComponent"), whichever comes
  // first; empty when absent or null, mvk::corrupt_data when not an integer.
  virtual std::optional<std::int32_t> GetImageEntryInteger(std::string_view key,
                                                           bool accept_abbreviations) const = 0;
  // The decoded data of the stream under key (JBIG2Globals), or null when
  // there is none.
  virtual mvk::owned_data_block_stream OpenStream(std::string_view key) const { return nullptr; }
};

}  // namespace morvane::data_io
