/*
 * Lists a folder in two hops: generateFileList reads the account and path from the descriptor, a
 * worker job fetches and converts the entries, and a main queue job hands over the list or the
 * error. The jobs hold the provider weakly and share its cancel flag, so they neither keep it
 * alive nor depend on it.
 */
#include "app/dropbox/pkn_dropbox_folder_content_provider.h"

#include "app/dropbox/kn_dropbox_utils.h"
#include "app/dropbox/pkn_dropbox_file_info.h"
#include "app/dropbox/pkn_dropbox_folder.h"
#include "app/strings/kn_string.h"

namespace app {

void PKNDropboxFolderContentProvider::generateFileList() {
  const auto utils = KNDropboxUtils::shared();
  const std::string account = PKNDropboxFolder::db_accountId(*folder()).value_or("");
  std::string path = PKNDropboxFolder::db_remotePath(*folder()).value_or("");
  if (path == "/") path.clear();
  // shared_from_this needs a provider already owned by a shared_ptr.
  auto weak = std::weak_ptr<PKNFolderContentsProviderBase>(shared_from_this());
  if (!utils) {
    // Reported directly, before generateFileList returns.
    fileListGenerationFailed(errorForUnsupportedFeature());
    return;
  }
  utils->workerQueue().Async(
      [weak, client = utils->sharedClient(), account, path, main = &utils->mainQueue(),
       cancel = cancel_, on_wait = on_wait_] {
        const folivo::DropboxClient::WaitNotice notice([&](double seconds) {
          if (on_wait)
            main->Async([weak, on_wait, seconds] {
              if (weak.lock()) on_wait(seconds);
            });
        });
        auto listed = client->listFolder(account, path, cancel.get());
        std::vector<PKNFileInfoPtr> entries;
        if (listed.ok()) {
          entries.reserve(listed.value().size());
          // Entries for which make gives null are left out.
          for (const auto& metadata : listed.value())
            if (auto info = PKNDropboxFileInfo::make(account, metadata))
              entries.push_back(std::move(info));
        }
        main->Async([weak, listed, entries = std::move(entries)] {
          const auto provider = weak.lock();
          if (!provider) return;
          if (listed.ok()) {
            provider->fileListGenerated(entries);
            return;
          }
          // A copy, because the captured result is const here and the description may be replaced.
          folivo::DropboxError error = listed.error();
          // The client words a missing path as a file's.
          if (error.isNotFound()) error.description = "This folder is no longer in Dropbox.";
          provider->fileListGenerationFailed(PKNDropboxFileInfo::errorFromDropbox(error));
        });
      },
      "dropbox listing");
}

std::string PKNDropboxFolderContentProvider::folderName() const {
  const std::string local = PKNDropboxFolder::db_localPath(*folder()).value_or("");
  // "Trips/Rome" gives "Rome" and "Pics" stays whole; "Trips/" or an absent text leaves nothing,
  // so the label is used.
  const std::size_t slash = local.rfind('/');
  const std::string last = slash == std::string::npos ? local : local.substr(slash + 1);
  return last.empty() ? KNString::IDS_DROPBOX_LABEL() : last;
}

}  // namespace app
