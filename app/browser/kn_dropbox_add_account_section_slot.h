// Where the Dropbox source puts its add-account section into the file
// browser's switcher (the browser comes before the Dropbox source and
// cannot name it): right after the Outbox, and only while a Dropbox back
// end is registered.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "app/files/kn_file_system_protocol.h"
#include "app/files/kn_file_system_registry.h"

namespace app {

class KNDropboxAddAccountSectionSlot {
 public:
  static constexpr const char* kDropboxFileSystemId = "dropbox";
  // Null: none.
  static void install(std::shared_ptr<KNFileBrowserSourceSectionProtocol> section) { slot() = std::move(section); }
  static void appendTo(std::vector<std::shared_ptr<KNFileBrowserSourceSectionProtocol>>& sections) {
    if (slot() && KNFileSystemRegistry::shared().fileSystemManagerById(kDropboxFileSystemId)) sections.push_back(slot());
  }

 private:
  static std::shared_ptr<KNFileBrowserSourceSectionProtocol>& slot() {
    static std::shared_ptr<KNFileBrowserSourceSectionProtocol> section;
    return section;
  }
};

}  // namespace app
