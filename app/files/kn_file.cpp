#include "app/files/kn_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include "app/files/kn_file_system_registry.h"
#include "app/files/kn_recent_files_manager.h"
#include "pods/building-blocks/file_utilities.h"
#include "viewer/core/kn_app.h"

namespace app {

std::shared_ptr<KNFile> KNFile::create(PKNFileInfoPtr info) { return std::make_shared<KNFile>(std::move(info)); }

nq::String KNFile::getFilePath() const {
  const std::string path = info_ ? pods::stringByStandardizingPath(info_->path()) : std::string();
  return nq::String(path.data(), path.size());
}

bool KNFile::isWritable() const {
  if (!info_ || info_->isReadOnly() || never_written_.load()) return false;
  const std::string path = info_->path();
  // Opened for reading only (--read-only, or handed over so): never
  // written, whoever may write it.
  if (folivo::KNApp::IsRegistered() && folivo::KNApp::Get().isReadOnlyPath(path)) return false;
  // A file the process may not write, or that no one may (a 0444 copy,
  // which the superuser could still write), takes no changes, whatever
  // its information says.
  struct stat file {};
  // Not there (yet): its information decides.
  if (path.empty() || ::stat(path.c_str(), &file) != 0) return true;
  if (!(file.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH))) return false;
  return ::access(path.c_str(), W_OK) == 0;
}

bool KNFile::isAttachment() const { return info_ && info_->isAttachment().value_or(false); }

PKNFileInfoPtr KNFile::fileInfoFromPVFile(const folivo::PVFile* file) {
  const auto* bridge = dynamic_cast<const KNFile*>(file);
  return bridge ? bridge->info_ : nullptr;
}

bool KNFile::canAddToRecents(const folivo::PVFile* file) {
  const PKNFileInfoPtr info = fileInfoFromPVFile(file);
  return info && info->canAddToRecents();
}

bool KNFile::shouldAddToRoamlink(const folivo::PVFile* file) {
  const PKNFileInfoPtr info = fileInfoFromPVFile(file);
  return info && info->shouldAddToRoamlink();
}

bool KNFile::canSharePublicLink(const folivo::PVFile* file) {
  const PKNFileInfoPtr info = fileInfoFromPVFile(file);
  return info && info->canSharePublicLink();
}

void KNFile::addToRecents(const folivo::PVFile* file) {
  if (const PKNFileInfoPtr info = fileInfoFromPVFile(file)) KNRecentFilesManager::shared().addFileInfo(info);
}

std::shared_ptr<KNFileSystemProtocol> KNFile::fileSystemForPVFile(const folivo::PVFile* file) {
  const PKNFileInfoPtr info = fileInfoFromPVFile(file);
  if (!info) return nullptr;
  const std::string id = info->fileSystemUniqueId();
  if (id.empty()) return nullptr;
  return KNFileSystemRegistry::shared().fileSystemByUniqueId(id);
}

}  // namespace app
