// The viewer's file over a file information: what the viewer asks of the
// file it shows, answered by the wrapped object, which it keeps alive.
#pragma once

#include <atomic>
#include <memory>

#include "app/files/pkn_file_info.h"
#include "viewer/core/pv_file.h"

namespace app {

class KNFileSystemProtocol;

class KNFile : public folivo::PVFile {
 public:
  static std::shared_ptr<KNFile> create(PKNFileInfoPtr info);
  explicit KNFile(PKNFileInfoPtr info) : info_(std::move(info)) {}

  // The path standardised.
  nq::String getFilePath() const override;
  bool isAttachment() const override;
  // Not read-only by its information, never written since the user chose
  // to drop the changes, and, when the file is there, the process may
  // write it.
  bool isWritable() const override;
  const PKNFileInfoPtr& fileInfo() const { return info_; }
  // The user dropped the changes (closing without saving): the document's
  // close writes nothing into the file. Any thread.
  void neverWrite() { never_written_.store(true); }

  // ---- Questions of any viewer file: a file of another kind (or none)
  // gets the neutral answer (none, false, nothing done).
  static PKNFileInfoPtr fileInfoFromPVFile(const folivo::PVFile* file);
  static bool canAddToRecents(const folivo::PVFile* file);
  static bool shouldAddToRoamlink(const folivo::PVFile* file);
  static bool canSharePublicLink(const folivo::PVFile* file);
  static void addToRecents(const folivo::PVFile* file);
  // The storage back end of the file; none without its id.
  static std::shared_ptr<KNFileSystemProtocol> fileSystemForPVFile(const folivo::PVFile* file);

 private:
  PKNFileInfoPtr info_;
  // Read on the engine thread.
  std::atomic<bool> never_written_{false};
};

}  // namespace app
