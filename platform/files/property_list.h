// Property lists of settings values, written as XML (the form other tools
// read: plistutil, Python's plistlib) and read from XML or binary, through
// libplist loaded at the first use. Dictionaries, arrays, strings,
// booleans, integers, reals, bytes and dates travel; a null has no place
// in a property list and is left out. Reading is bounded in size and depth:
// a hostile file gives nothing, never a crash.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/settings/value.h"

namespace platform::files {

inline constexpr std::size_t kMaxPropertyListSize = 64u << 20;

// The XML text; none without the library or for a value nested too deep.
std::optional<std::string> PropertyListXML(const settings::Value& value);
// The value of an XML or binary property list; none when it is not one.
std::optional<settings::Value> ValueFromPropertyList(std::string_view data);

// Writes the XML beside path and renames it over path (mode 0600), so a
// failed write leaves the old file whole.
bool WritePropertyListAtomically(const std::string& path, const settings::Value& value);
// The file's value, when it is at most kMaxPropertyListSize bytes of a property list.
std::optional<settings::Value> ReadPropertyList(const std::string& path);

}  // namespace platform::files
