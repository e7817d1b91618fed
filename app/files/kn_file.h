// The viewer's file over a file information: what the viewer asks of the
// file it shows, answered by the wrapped object, which it keeps alive.
#pragma once

#include <memory>

#include "app/files/pkn_file_info.h"
#include "viewer/core/pv_file.h"

namespace app {

class KNFileSystemProtocol;

class KNFile final : public folivo::PVFile {
 public:
  static std::shared_ptr<KNFile> create(PKNFileInfoPtr info);
  explicit KNFile(PKNFileInfoPtr info) : info_(std::move(info)) {}

  // The path standardised.
  nq::String getFilePath() const override;
  bool isAttachment() const override;
  bool isWritable() const override { return info_ && !info_->isReadOnly(); }
  const PKNFileInfoPtr& fileInfo() const { return info_; }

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
};

}  // namespace app
