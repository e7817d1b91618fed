// The "error" member of a maker REST service's error answer:
// {"error": {"code", "message", "details"}}.
#pragma once

#include <optional>
#include <string>

#include "pods/building-blocks/dictionary_backed_properties.h"

namespace pods {

class ZFKDEXErrorResponseData : public BBDictionaryBackedProperties {
 public:
  BBProperty<BBObject> code{this, "code"};
  BBProperty<BBObject> message{this, "message"};
  BBProperty<BBObject> details{this, "details"};

  // The member's text; none when absent or not a string.
  std::optional<std::string> codeText() { return Text(code.get()); }
  std::optional<std::string> messageText() { return Text(message.get()); }

  static std::optional<std::string> Text(const BBObject& object) {
    const platform::settings::Value* value = object.value();
    return value && value->string() ? std::optional(*value->string()) : std::nullopt;
  }
};

}  // namespace pods
