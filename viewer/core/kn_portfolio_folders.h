// The one rule of moving between a portfolio's folders, shared by the
// engine side (the renderer client's current folder) and the screen's copy
// of it, so the two never disagree: a name starting with "/" is a folder
// path, exactly ".." is the parent (of the root, the root), a name without
// "/" is a subfolder. Anything else ("../x", "a/b", an empty name) names no
// folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace folivo {

std::optional<std::string> portfolioFolderAfter(std::string_view current, std::string_view name);

}  // namespace folivo
