// Moves local files and folders into one destination folder, one entry at
// a time on the main loop. An entry whose name is taken in the destination
// is asked about ("Replace it?"): OK replaces the item there, Cancel skips
// the entry. A failed move (its file information says why) stops the
// mover: what moved stays moved, the rest stays where it was. A folder
// moves as a whole. The mover keeps itself alive until it ends, since
// nobody else holds it while a question waits for the user.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/files/pkn_file_info.h"

namespace app {

class PKNMoveFilesDelegate : public std::enable_shared_from_this<PKNMoveFilesDelegate> {
 public:
  // Logs the move and starts on the main loop's next turn.
  static void moveFileInfoArray(const std::vector<PKNFileInfoPtr>& files, const std::string& dest_path);

  PKNMoveFilesDelegate(std::vector<PKNFileInfoPtr> files, std::string dest_path);
  const std::vector<PKNFileInfoPtr>& fileInfoArray() const { return file_info_array_; }
  const std::string& destPath() const { return dest_path_; }
  // One step: the next entry moved, or asked about, or the end.
  void moveFilesRecursively();
  void moveNextFile();

 private:
  void end() { self_retained_.reset(); }

  std::vector<PKNFileInfoPtr> file_info_array_;
  std::string dest_path_;
  std::shared_ptr<PKNMoveFilesDelegate> self_retained_;
};

}  // namespace app
