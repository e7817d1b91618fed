#include "services/cloud/sv_bookmark_utils.h"

#include <nlohmann/json.hpp>

namespace folivo {
namespace {

using platform::settings::Value;

std::optional<nlohmann::json> AsJson(const Value& value, int depth) {
  if (depth > platform::settings::kMaxNesting) return std::nullopt;
  switch (value.kind()) {
    case Value::Kind::kNull:
      return nlohmann::json(nullptr);
    case Value::Kind::kBool:
      return nlohmann::json(value.AsBool());
    case Value::Kind::kInteger:
      return nlohmann::json(value.AsInteger());
    case Value::Kind::kReal:
      return nlohmann::json(value.AsReal());
    case Value::Kind::kString:
      return nlohmann::json(*value.string());
    case Value::Kind::kArray: {
      nlohmann::json out = nlohmann::json::array();
      for (const Value& element : **value.array()) {
        auto json = AsJson(element, depth + 1);
        if (!json) return std::nullopt;
        out.push_back(std::move(*json));
      }
      return out;
    }
    case Value::Kind::kDictionary: {
      nlohmann::json out = nlohmann::json::object();
      for (const auto& [key, element] : **value.dictionary()) {
        auto json = AsJson(element, depth + 1);
        if (!json) return std::nullopt;
        out[key] = std::move(*json);
      }
      return out;
    }
    default:
      return std::nullopt;
  }
}

}  // namespace

SVBookmarkUtils& SVBookmarkUtils::shared() {
  static SVBookmarkUtils* utils = new SVBookmarkUtils();
  return *utils;
}

std::optional<std::string> SVBookmarkUtils::jsonStringFromArray(const platform::settings::Array& array) const {
  const std::optional<nlohmann::json> json = AsJson(Value(array), 0);
  if (!json) return std::nullopt;
  return json->dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string SVBookmarkUtils::emptyUserBookmarkString() const { return *jsonStringFromArray({}); }

}  // namespace folivo
