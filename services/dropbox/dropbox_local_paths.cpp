/*
 * Builds a local path by appending a slash-separated remote path to a root one component at a
 * time, giving up at the first component that fails the name check.
 */
#include "services/dropbox/dropbox_local_paths.h"

namespace folivo {

bool DropboxIsSafeComponent(std::string_view name) {
  return !name.empty() && name.size() <= 255 && name != "." && name != ".." &&
         name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

std::optional<std::string> DropboxLocalPathUnder(const std::string& root,
                                                 std::string_view remote_path) {
  std::string path = root;
  bool any = false;
  while (!remote_path.empty()) {
    const std::size_t slash = remote_path.find('/');
    const std::string_view component = remote_path.substr(0, slash);
    if (!component.empty()) {
      if (!DropboxIsSafeComponent(component)) return std::nullopt;
      if (path.empty() || path.back() != '/') path += '/';
      path += component;
      any = true;
    }
    if (slash == std::string_view::npos) break;
    remote_path.remove_prefix(slash + 1);
  }
  // An empty remote path, or one of slashes alone, yields no path, so a caller never gets the bare
  // root back.
  if (!any) return std::nullopt;
  return path;
}

}  // namespace folivo
