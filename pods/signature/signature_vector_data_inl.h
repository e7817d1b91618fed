// The template half of the signature records: reading a record from JSON.
#pragma once

#include <string_view>

#include "platform/settings/value.h"

namespace pods {

template <class T>
std::shared_ptr<T> RecordFromJson(std::string_view json) {
  std::optional<platform::settings::Value> value = platform::settings::ParseJson(json);
  if (!value || !value->dictionary()) return nullptr;
  return BBDictionaryBackedProperties::Make<T>(**value->dictionary());
}

}  // namespace pods
