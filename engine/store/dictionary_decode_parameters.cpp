/*
 * Answers a decode filter's parameter look-ups from one held dictionary. Plain integers and flags
 * fall back to the caller's default, while image entries go through the abbreviation table first
 * and come back empty when null.
 */
#include "engine/store/dictionary_decode_parameters.h"

#include "engine/store/inline_image_abbreviations.h"

namespace morvane::pdf::store {

std::int32_t DictionaryDecodeParameters::GetInteger(std::string_view key,
                                                    std::int32_t default_value) const {
  return dictionary_.GetInteger(key, default_value);
}

bool DictionaryDecodeParameters::GetBool(std::string_view key, bool default_value) const {
  return dictionary_.GetBool(key, default_value);
}

std::optional<std::int32_t> DictionaryDecodeParameters::GetImageEntryInteger(
    std::string_view key, bool accept_abbreviations) const {
  Object value;
  bool found = false;
  for (std::size_t row = 0; row < kInlineImageAbbreviations.size(); ++row) {
    if (kInlineImageAbbreviations[row].name == key) {
      // The row number is used as the ImageEntry value, so the table's order and the enum's must
      // stay in step.
      value = dictionary_.GetImageEntry(static_cast<ImageEntry>(row), accept_abbreviations);
      found = true;
      break;
    }
  }
  if (!found) value = dictionary_.Get(key);
  if (value.IsNull()) return std::nullopt;
  return value.GetInteger();
}

mvk::owned_data_block_stream DictionaryDecodeParameters::OpenStream(std::string_view key) const {
  const std::optional<Dictionary> stream = dictionary_.GetOptionalDictionary(key);
  if (!stream) return nullptr;
  // Abbreviated filter keys count here too, and no image interface is asked for.
  return stream->OpenStream(true, nullptr);
}

}  // namespace morvane::pdf::store
