// The viewer's file over a file information: what the viewer asks of the
// file it shows, answered by the wrapped object, which it keeps alive.
#pragma once

#include <memory>

#include "app/files/pkn_file_info.h"
#include "viewer/core/pv_file.h"

namespace app {

class KNFile final : public folivo::PVFile {
 public:
  static std::shared_ptr<KNFile> create(PKNFileInfoPtr info);
  explicit KNFile(PKNFileInfoPtr info) : info_(std::move(info)) {}

  // The path standardised.
  nq::String getFilePath() const override;
  bool isAttachment() const override;
  bool isWritable() const override { return info_ && !info_->isReadOnly(); }
  const PKNFileInfoPtr& fileInfo() const { return info_; }

 private:
  PKNFileInfoPtr info_;
};

}  // namespace app
