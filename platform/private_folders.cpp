/*
 * Makes an absolute path one level at a time from the top, since mkdir makes no missing parents.
 */
#include "platform/private_folders.h"

#include <sys/stat.h>

namespace platform {

bool MakeFoldersPrivately(const std::string& folder) {
  if (folder.empty() || folder[0] != '/') return false;
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string level = folder.substr(0, slash);
    struct stat found {};
    // mkdir also fails for a level already there, so its failure counts only when stat finds no
    // folder.
    if (!level.empty() && level.back() != '/' && mkdir(level.c_str(), 0700) != 0 &&
        (stat(level.c_str(), &found) != 0 || !S_ISDIR(found.st_mode)))
      return false;
    if (slash == std::string::npos) break;
  }
  struct stat info {};
  return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace platform
