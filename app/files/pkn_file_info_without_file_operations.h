// The base of file informations whose file the app must leave where it
// is: a temporary copy, a picked file of another place, a file of a
// storage service. Delete, rename, duplicate and move are not offered and
// fail at once with errorForUnsupportedFeature; what else a kind offers
// (mail, print, upload, names) is its own.
#pragma once

#include <string>

#include "app/files/pkn_file_info.h"

namespace app {

class PKNFileInfoWithoutFileOperations : public PKNFileInfo {
 public:
  bool canDelete() const override { return false; }
  bool canRename() const override { return false; }
  bool canDuplicate() const override { return false; }
  bool canMove() const override { return false; }
  bool canMoveToPath(const std::string&) const override { return false; }
  bool filenameExists(const std::string&) const override { return false; }
  void deleteWithSuccess(KNSuccessBlock, KNFailureBlock failure) override { Unsupported(failure); }
  void renameWithFilename(const std::string&, KNSuccessBlock, KNFailureBlock failure) override {
    Unsupported(failure);
  }
  void duplicateWithSuccess(KNSuccessBlock, KNFailureBlock failure) override { Unsupported(failure); }
  bool moveToPath(const std::string&) override { return false; }

 private:
  static void Unsupported(const KNFailureBlock& failure) {
    if (failure) failure(errorForUnsupportedFeature());
  }
};

}  // namespace app
