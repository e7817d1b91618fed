// Names from the server that become local paths: an account id names the
// account's cache folders, a remote path mirrors into the thumbnail tree.
// Both are hostile text: each component is checked on its own, and a path
// is made only when every component is a plain name, so nothing the server
// says can leave the root it is placed under.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace folivo {

// A plain file name: not empty, not "." or "..", no "/" or NUL, at most
// 255 bytes.
bool DropboxIsSafeComponent(std::string_view name);

// root + the components of remote_path ("/a/b.pdf"); none when a component
// is not safe (empty components between slashes are skipped).
std::optional<std::string> DropboxLocalPathUnder(const std::string& root,
                                                 std::string_view remote_path);

}  // namespace folivo
