// Folders the app makes for itself, made as a desktop keeps them: every
// missing folder of a path made 0700 (the default would leave each new
// level listable by every user of the machine), for the libraries below
// platform/files (the settings store, the font index); platform/files'
// PrivateFolder builds on it and narrows a folder found open.
#pragma once

#include <string>

namespace platform {

// Makes each missing folder of the absolute path 0700; whether the path
// is a folder now.
bool MakeFoldersPrivately(const std::string& folder);

}  // namespace platform
