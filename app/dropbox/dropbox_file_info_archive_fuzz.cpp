// libFuzzer harness of archived Dropbox file informations (the recents and
// the outbox keep them): the input is read as a keyed archive whose
// objects the Dropbox decoder reads. Hostile archives must end in file
// informations whose copy lies in their account's slot, or in nothing;
// never in a crash, undefined behaviour or a path outside the cache.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/dropbox/kn_dropbox_utils.h"
#include "app/dropbox/pkn_dropbox_file_info.h"
#include "platform/dispatch/dispatch_queue.h"
#include "pods/building-blocks/keyed_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool installed = [] {
    app::KNDropboxUtils::Options options;
    options.client =
        std::make_shared<folivo::DropboxClient>(folivo::DropboxClient::Options{});  // sends nothing
    static platform::dispatch::DispatchQueue queue("archive fuzz");
    options.main = options.worker = &queue;
    options.open_url = [](const std::string&) { return false; };
    app::KNDropboxUtils::setShared(app::KNDropboxUtils::make(options));
    app::PKNDropboxFileInfo::registerKind();
    return true;
  }();
  (void)installed;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto objects = pods::BBKeyedUnarchiver::unarchiveRootObjects(text);
  if (!objects) return 0;
  const std::string root = app::KNDropboxUtils::fileCacheFolder() + "/";
  for (const auto& object : *objects) {
    const auto info = std::dynamic_pointer_cast<app::PKNDropboxFileInfo>(object);
    if (!info) continue;
    if (const auto& copy = info->cachedFilePath()) {
      if (copy->rfind(root + info->accountId() + "/", 0) != 0 ||
          copy->find("/../") != std::string::npos)
        std::abort();
    }
    (void)pods::BBKeyedArchiver::archivedDataWithRootObject(*info);
    (void)info->vrcAssetSpec();
    (void)info->vrcParentFolderURI();
  }
  return 0;
}
