// A filter's DecodeParms dictionary as the decode filters read it: the small
// parameter interface of the filter chain, answered by the store's typed
// getters (references resolved through the dictionary's store).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/foundation/data_io/decode_parameters.h"
#include "engine/store/dictionary.h"

namespace morvane::pdf::store {

class DictionaryDecodeParameters final : public data_io::DecodeParameters {
 public:
  explicit DictionaryDecodeParameters(Dictionary dictionary) : dictionary_(std::move(dictionary)) {}

  std::int32_t GetInteger(std::string_view key, std::int32_t default_value) const override;
  bool GetBool(std::string_view key, bool default_value) const override;
  std::optional<std::int32_t> GetImageEntryInteger(std::string_view key,
                                                   bool accept_abbreviations) const override;
  // The decoded data of the stream under key (JBIG2Globals), or null.
  mvk::owned_data_block_stream OpenStream(std::string_view key) const override;

 private:
  Dictionary dictionary_;
};

}  // namespace morvane::pdf::store
