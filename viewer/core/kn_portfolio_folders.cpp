/*
 * Works on text alone, without asking whether the resulting folder exists; nullopt means the name
 * leads nowhere and the caller should stay put.
 */
#include "viewer/core/kn_portfolio_folders.h"

namespace folivo {

std::optional<std::string> portfolioFolderAfter(std::string_view current, std::string_view name) {
  if (name.empty()) return std::nullopt;
  if (name.front() == '/') return std::string(name);
  std::string folder(current);
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  if (name == "..") {
    const std::size_t slash = folder.rfind('/');
    // From "/a" the slash is at 0, leaving nothing, hence the root.
    folder.erase(slash == std::string::npos ? 0 : slash);
    return folder.empty() ? std::string("/") : folder;
  }
  if (name.find('/') != std::string_view::npos) return std::nullopt;
  return folder + "/" + std::string(name);
}

}  // namespace folivo
