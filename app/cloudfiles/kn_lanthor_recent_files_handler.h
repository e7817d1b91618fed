// The cloud store's recent files: a local copy (the standard archive
// "lanthor") of the list the service keeps for all the user's devices,
// refreshed from the service whenever it is read and when the app becomes
// active once the services are ready. Cross-device copies of documents
// whose local original is in the local recents are hidden. Removing asks
// the service to forget the files; clearing removes every page of the
// service's list. One handler serves the store and all its connectors.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/cloudfiles/pkn_lanthor_file_info.h"
#include "app/files/kn_standard_recent_files_handler.h"
#include "platform/dispatch/observation.h"
#include "platform/settings/value.h"

namespace app {

class KNLanthorRecentFilesHandler : public KNStandardRecentFilesHandler {
 public:
  static constexpr const char* kIdentifier = "lanthor";
  // Pages of the service's list asked for at most while clearing.
  static constexpr int kMaxClearPages = 100;

  // What the layers above the cloud files give the handler.
  struct Options {
    // The connectors whose recents are asked for; empty: the store's own.
    std::function<std::optional<std::vector<std::string>>()> active_connectors;
    // The offline text with the connector's label put in.
    std::function<std::string(const std::string& text, const std::optional<std::string>& connector)> label_for_connector;
    // Whether a user is signed in; empty: the sign-in manager's answer.
    std::function<bool()> signed_in;
    // Refreshes the cached files' records from a recents answer.
    std::function<void(const platform::settings::Array& results)> update_cache_with_metadata;
  };

  static std::shared_ptr<KNLanthorRecentFilesHandler> Make(Options options);
  // In another folder (tests).
  static std::shared_ptr<KNLanthorRecentFilesHandler> Make(Options options, const std::string& folder);

  KNLanthorRecentFilesHandler(Options options, const std::string& folder);

  // The archived copy without hidden cross-device copies; starts a refresh.
  std::vector<KNRecentFilesEntryPtr> recentEntries() override;
  // Cloud files only; the entry goes with the next refresh.
  void removeFileInfo(const PKNFileInfoPtr& info, KNRecentsCompletion completion) override;
  void clearRecentsWithCompletion(KNRecentsCompletion completion) override;

  void removeAssetIDs(const std::vector<std::string>& asset_ids, KNRecentsCompletion completion);
  void updateCache();
  bool updateActive() const { return update_active_; }

  // The entries of one answer of the service, in its order: files with an
  // id and a readable last access only.
  static std::vector<std::shared_ptr<KNRecentFilesEntry>> entriesForResults(const platform::settings::Array& results);
  // The ids of those files.
  static std::vector<std::string> assetIDsForResults(const platform::settings::Array& results);
  static bool roamlinkLocalCounterpartExists(const PKNLanthorFileInfo* info,
                                             const std::vector<KNRecentFilesEntryPtr>& local_entries);

 private:
  std::vector<KNRecentFilesEntryPtr> visibleEntries();
  void installResults(const platform::settings::Array& results);
  // The failure with the offline text naming the first entry's connector;
  // unchanged without entries.
  platform::Error offlineError(const platform::Error& failure, const char* text_key);
  void clearPage(std::optional<std::string> page_key, int pages, std::shared_ptr<std::vector<std::string>> seen_keys);
  void finishClear(std::optional<platform::Error> error);
  void startObserving();
  bool signedIn() const;

  Options options_;
  bool update_active_ = false;
  // Callers of a clear under way: each is called once when it ends.
  std::vector<KNRecentsCompletion> clear_waiting_;
  bool clear_active_ = false;
  std::optional<platform::dispatch::Observation> api_ready_, became_active_;
};

// A connector's recents: the cloud handler's changes, no entries of its
// own (the merged list shows every cloud entry once).
class KNConnectorRecentFilesHandler final : public KNRecentFilesHandlerProtocol {
 public:
  explicit KNConnectorRecentFilesHandler(std::shared_ptr<KNLanthorRecentFilesHandler> handler)
      : handler_(std::move(handler)) {}
  std::vector<KNRecentFilesEntryPtr> recentEntries() override { return {}; }
  void addFileInfo(const PKNFileInfoPtr& info) override { handler_->addFileInfo(info); }
  void removeFileInfo(const PKNFileInfoPtr& info, KNRecentsCompletion completion) override {
    handler_->removeFileInfo(info, std::move(completion));
  }
  void replaceFileInfo(const PKNFileInfoPtr& old_info, const PKNFileInfoPtr& new_info) override {
    handler_->replaceFileInfo(old_info, new_info);
  }
  void updateFileInfo(const PKNFileInfoPtr& info) override { handler_->updateFileInfo(info); }
  void clearRecentsWithCompletion(KNRecentsCompletion completion) override {
    handler_->clearRecentsWithCompletion(std::move(completion));
  }
  const std::shared_ptr<KNLanthorRecentFilesHandler>& handler() const { return handler_; }

 private:
  std::shared_ptr<KNLanthorRecentFilesHandler> handler_;
};

}  // namespace app
