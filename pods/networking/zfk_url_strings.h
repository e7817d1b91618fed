// Two extensions of a URL string: by a path component, and by query items.
#pragma once

#include <string>
#include <string_view>

#include "platform/settings/value.h"

namespace pods {

// The URL with its path extended by endpoint: exactly one "/" between the
// two, none at the end; the query and fragment stay.
std::string urlStringWithEndPoint(std::string_view url, std::string_view endpoint);

// The URL with one query item per entry after the items it had, in the
// dictionary's order: a string as it is, a number as its decimal text (a
// boolean as "1" or "0"), anything else an item without "=". Names and
// values are percent-encoded, "&", "=", "+" and "#" included, so a value
// can never add an item of its own.
std::string urlStringWithGetParameters(std::string_view url, const platform::settings::Dictionary& parameters);

// Percent-encoding of everything but letters, digits and "-._~".
std::string PercentEncoded(std::string_view text);

}  // namespace pods
