#include "app/files/kn_file.h"

#include "pods/building-blocks/file_utilities.h"

namespace app {

std::shared_ptr<KNFile> KNFile::create(PKNFileInfoPtr info) { return std::make_shared<KNFile>(std::move(info)); }

nq::String KNFile::getFilePath() const {
  const std::string path = info_ ? pods::stringByStandardizingPath(info_->path()) : std::string();
  return nq::String(path.data(), path.size());
}

bool KNFile::isAttachment() const { return info_ && info_->isAttachment().value_or(false); }

}  // namespace app
