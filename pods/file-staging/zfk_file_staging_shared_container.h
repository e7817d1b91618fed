// One app's "outbox" folder inside the app-group container a family of
// apps shares (root/BUNDLE/outbox/), where staged files are copied for that
// app, which lists and takes them. Without a group the root is the caches
// folder's "Dummy Shared Container".
//
// Hardened: the bundle identifier must be a reverse-DNS name (a "../" could
// otherwise reach outside the container); a copy of several files answers
// whether every one arrived; a listing with auto-erase removes only the
// files the block took.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pods {

class ZFKFileStagingSharedContainer {
 public:
  static std::string outboxFolderName() { return "outbox"; }
  static std::string dummySharedContainer() { return "Dummy Shared Container"; }

  static std::shared_ptr<ZFKFileStagingSharedContainer> sharedContainerWithApplicationGroupIdentifier(
      const std::string& group, const std::string& bundle_identifier);
  ZFKFileStagingSharedContainer(const std::string& group, const std::string& bundle_identifier);

  // Empty when the group or the bundle identifier is not a reverse-DNS name.
  static std::string sharedContainerRootWithApplicationGroupIdentifier(const std::string& group);
  static std::string sharedContainerForApplicationWithApplicationGroupIdentifier(const std::string& group,
                                                                                 const std::string& bundle_identifier);
  static std::string sharedContainerForOutboxWithApplicationGroupIdentifier(const std::string& group,
                                                                            const std::string& bundle_identifier);

  // The outbox folder; empty when there is none to have.
  const std::string& outboxContainerURL() const { return outbox_; }
  // Each file copied in under its own name, replacing one there; true when
  // every copy succeeded (an empty list: false).
  bool copyToSharedContainerFromFilePaths(const std::vector<std::string>& paths);
  // block(path, stop) answers whether it took the file; with auto_erase a
  // taken file is removed. Setting stop ends the listing.
  void enumerateFilesInSharedContainerWithAutoErase(bool auto_erase,
                                                    const std::function<bool(const std::string&, bool& stop)>& block);
  void eraseAllFilesOnSharedContainer();

 private:
  std::string outbox_;
};

}  // namespace pods
