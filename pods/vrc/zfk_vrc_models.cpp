/*
 * Reads and writes typed properties directly on the one dictionary a model holds; no second copy
 * has to be kept in step. The getters copy out what they find, and the nested asset specs and
 * result files are wrapped in models of their own. Changing a nested model that was read therefore
 * leaves its parent as it was.
 */
#include "pods/vrc/zfk_vrc_models.h"

#include <charconv>

namespace pods {

using platform::settings::Dictionary;
using platform::settings::Value;

std::optional<std::string> ZFKVRCModel::text(const char* key) const {
  const auto it = dict_.find(key);
  return it != dict_.end() && it->second.string() ? std::optional(*it->second.string()) : std::nullopt;
}

void ZFKVRCModel::setText(const char* key, const std::optional<std::string>& value) {
  if (value)
    dict_[key] = *value;
  else
    dict_.erase(key);
}

std::optional<bool> ZFKVRCModel::flag(const char* key) const {
  const auto it = dict_.find(key);
  // Booleans must pass this number check too, or a flag stored by setFlag could not be read back.
  return it != dict_.end() && it->second.is_number() ? std::optional(it->second.AsBool()) : std::nullopt;
}

void ZFKVRCModel::setFlag(const char* key, const std::optional<bool>& value) {
  if (value)
    dict_[key] = Value(*value);
  else
    dict_.erase(key);
}

std::optional<Dictionary> ZFKVRCModel::object(const char* key) const {
  const auto it = dict_.find(key);
  const auto* dictionary = it == dict_.end() ? nullptr : it->second.dictionary();
  // The first dereference reaches the value's holder, the second the dictionary itself, which is
  // copied.
  return dictionary ? std::optional(**dictionary) : std::nullopt;
}

void ZFKVRCModel::setObject(const char* key, const std::optional<Dictionary>& value) {
  if (value)
    dict_[key] = Value(*value);
  else
    dict_.erase(key);
}

std::uint64_t ZFKVRCAssetInfo::size() const {
  const auto it = dict_.find("size");
  if (it == dict_.end()) return 0;
  if (it->second.is_number()) {
    const double number = it->second.AsReal();
    // The sign is tested before the cast to unsigned, where -5 would wrap to a huge size.
    return number > 0 ? static_cast<std::uint64_t>(it->second.AsInteger()) : 0;
  }
  if (const std::string* text = it->second.string()) {
    long long number = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), number);
    // The text must be used up to its end: "1234" gives 1234, but "12x" stops at the x and gives
    // 0, as does a number too large for long long.
    return error == std::errc() && end == text->data() + text->size() && number > 0
               ? static_cast<std::uint64_t>(number)
               : 0;
  }
  return 0;
}

std::optional<ZFKVRCAssetSpec> ZFKVRCAssetInfo::asset() const {
  auto value = object("asset");
  return value ? std::optional(ZFKVRCAssetSpec(std::move(*value))) : std::nullopt;
}

std::vector<ZFKVRCAssetInfo> ZFKVRCConversionResponse::assets() const {
  std::vector<ZFKVRCAssetInfo> out;
  const auto it = dict_.find("assets");
  const auto* array = it == dict_.end() ? nullptr : it->second.array();
  if (!array) return out;
  for (const Value& element : **array)
    if (const auto* dictionary = element.dictionary()) out.emplace_back(**dictionary);
  return out;
}

std::optional<ZFKVRCAssetSpec> ZFKVRCConversionRequest::asset() const {
  auto value = object("asset");
  return value ? std::optional(ZFKVRCAssetSpec(std::move(*value))) : std::nullopt;
}

void ZFKVRCConversionRequest::set_asset(const std::optional<ZFKVRCAssetSpec>& asset) {
  setObject("asset", asset ? std::optional(asset->dict()) : std::nullopt);
}

}  // namespace pods
