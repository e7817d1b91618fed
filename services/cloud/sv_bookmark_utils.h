// The JSON text of a bookmark array, and the empty bookmark text new
// metadata records start with; one pretty-printing writer serves both.
#pragma once

#include <optional>
#include <string>

#include "platform/settings/value.h"

namespace folivo {

class SVBookmarkUtils {
 public:
  static SVBookmarkUtils& shared();
  virtual ~SVBookmarkUtils() = default;

  // Pretty-printed JSON; none when an element is no JSON value (bytes, dates).
  std::optional<std::string> jsonStringFromArray(const platform::settings::Array& array) const;
  std::string emptyUserBookmarkString() const;
};

}  // namespace folivo
