// Where viewerString looks first: a source of texts that a higher layer
// (the app's own string table) installs at start. The viewer cannot link
// the app, so the app plugs its table in here.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace folivo {

// The text of a key, or nothing when the source does not know the key.
using StringSource = std::function<std::optional<std::string>(std::string_view key)>;

// Installs the source for the process (an empty one removes it); any thread.
void setViewerStringSource(StringSource source);
// The installed source's answer; nothing without a source.
std::optional<std::string> stringFromViewerStringSource(std::string_view key);

}  // namespace folivo
