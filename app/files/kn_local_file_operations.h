// The file-system steps of the local files' operations, made so that none
// loses an item: a rename never replaces what is there; a move over an
// existing file replaces it in one rename, over a folder sets the old one
// aside and trashes it only once the move has succeeded (a failed move
// puts it back); a move to another file system copies, compares the copy
// with the original, and only then removes the original; deleting moves
// the item to the desktop trash, never unlinks it (removeItem alone does,
// where a place keeps no trash and the user said so). Copies carry the
// files' user attributes (the reading position) along; moves and renames
// take the values the attribute store keeps for refusing files with the
// item, and trashing drops them.
//
// Every step answers the errno of its failure, else 0.
#pragma once

#include <string>

#include "platform/files/trash.h"

namespace app {

// The calls behind the steps, replaceable so that tests can make a move
// fail part-way or cross a file system. A null entry is the system's.
struct KNFileSystemCalls {
  // rename(2): replaces a file at the target.
  int (*rename)(const char* from, const char* to) = nullptr;
  // renameat2(2) with RENAME_NOREPLACE (else a link and an unlink).
  int (*renameNoReplace)(const char* from, const char* to) = nullptr;
};
// Installs the calls for the process (tests); answers the previous ones.
KNFileSystemCalls SetFileSystemCalls(const KNFileSystemCalls& calls);

class KNLocalFileOperations {
 public:
  // EEXIST when the target exists.
  static int renameNoReplace(const std::string& from, const std::string& to);
  // To another file system as well.
  static int moveReplacing(const std::string& from, const std::string& to);
  // A file or a folder tree, to a target that must not exist; checked
  // against the original, and removed again when it differs.
  static int copyItem(const std::string& from, const std::string& to);
  // Whether the two trees hold the same names, links and bytes.
  static bool sameContents(const std::string& a, const std::string& b);
  static platform::files::TrashResult trashItem(const std::string& path);
  // Removes the item (a folder with all it holds) from disk: the one step
  // that unlinks, only where the place keeps no trash and the user agreed.
  static int removeItem(const std::string& path);
};

}  // namespace app
