// The desktop trash: an item moved there through GIO (g_file_trash), into
// the home trash ($XDG_DATA_HOME/Trash) or the .Trash-UID folder at the
// top of another mount, with its .trashinfo, so the file manager and
// trash-restore can bring it back. Nothing is ever unlinked here: where a
// file system keeps no trash the call fails and the item stays.
#pragma once

#include <string>

namespace platform::files {

struct TrashResult {
  bool trashed = false;
  // GIO's "not supported": the file system keeps no trash.
  bool notSupported = false;
  // GIO's words for the failure.
  std::string message;
};

TrashResult MoveToTrash(const std::string& path);

// Where GIO puts what is trashed from the home's file system: its data
// folder's Trash (GIO reads $XDG_DATA_HOME once a process). Empty without GIO.
std::string HomeTrashFolder();

// The call behind MoveToTrash, replaceable so that tests can meet the
// refusal of a file system without a trash. Null: GIO's.
using TrashFunction = TrashResult (*)(const std::string& path);
// Installs the call for the process; answers the previous one.
TrashFunction SetTrashFunction(TrashFunction function);

}  // namespace platform::files
