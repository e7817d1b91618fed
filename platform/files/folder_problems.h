// Which of the user's folders could not be made, and why, in words: for
// the app to say so instead of going on without it.
#pragma once

#include <string>

namespace platform::files {

// Where DocumentsFolder() looks, made or not: to say which folder could not
// be made.
std::string WantedDocumentsFolder();
// Why the folder cannot be made, in words for people ("/home/ann/notes"
// is a file, not a folder); empty when it is there or could be made now.
std::string WhyFolderCannotBeMade(const std::string& folder);

}  // namespace platform::files
