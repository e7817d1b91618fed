// One source of the cloud store as a storage back end and a file-browser
// source: the store's own document tree ("connector_native") or one linked
// connector ("connector_" + its name), with its record from the service,
// its recents (the cloud handler, or the connectors' shared proxy) and the
// validation of those recents against the service.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/files/kn_file_system_protocol.h"
#include "platform/dispatch/observation.h"
#include "platform/settings/value.h"

namespace app {

class KNLanthorFileSystemManager;

// The keys of a connector record from the service.
struct KNLanthorConnectorKeys {
  static constexpr const char* name = "name";
  static constexpr const char* Id = "id";
  static constexpr const char* label = "label";
  static constexpr const char* nameNative = "native";
};

class KNLanthorFileSystem : public KNFileSystemProtocol,
                            public KNFileBrowserSourceProtocol,
                            public std::enable_shared_from_this<KNLanthorFileSystem> {
 public:
  // Without a record: the store's own source.
  static std::shared_ptr<KNLanthorFileSystem> make(KNLanthorFileSystemManager* manager,
                                                   std::optional<platform::settings::Dictionary> connector_info,
                                                   std::shared_ptr<KNRecentFilesHandlerProtocol> recents);
  KNLanthorFileSystem(KNLanthorFileSystemManager* manager, std::optional<platform::settings::Dictionary> connector_info,
                      std::shared_ptr<KNRecentFilesHandlerProtocol> recents);

  // A text of a connector record; empty when absent or not a text.
  static std::string recordString(const platform::settings::Dictionary& record, const char* key);

  const platform::settings::Dictionary& connectorInfo() const { return connector_info_; }
  std::string connectorName() const;
  bool apiReady() const { return api_ready_; }

  // ---- KNFileSystemProtocol and KNFileBrowserSourceProtocol
  std::string uniqueId() const override { return unique_id_; }
  KNFileSystemManagerProtocol* manager() const override;
  std::shared_ptr<KNRecentFilesHandlerProtocol> recentFilesHandler() override { return recents_; }
  // The record's label (for a connector, as the service describes it,
  // asked when the source is made and when the services are ready; its
  // key until then), kept while the source lives.
  std::string displayName() const override;
  // The row's and the source button's: the store's label, or a
  // connector's label "through" the store.
  std::string name() const override { return localized_name_; }
  std::string accessibilityIdentifier() const override { return "Lanthor"; }
  bool supportsUploading() const override;
  // Through the outbox, as the open file's upload: the store's copy
  // (renamed when the store gave it another name), or why not.
  void uploadFileInfo(const PKNFileInfoPtr& info, UploadCompletion completion, KNProgressBlock progress) override;
  void validateFiles(const std::vector<PKNFileInfoPtr>& files,
                     std::function<void(const std::vector<PKNFileInfoPtr>&)> remove_invalid_files) override;
  bool supportsService(KNFileServiceType service, std::optional<std::string>* unsupported_reason) const override;
  std::string analyticsFileListType() const override;
  std::shared_ptr<platform::ui::ViewController> fileListViewController() override;
  void sendAnalyticsEvent() override;
  void wasChosenFromView(platform::ui::View* view, std::function<void()> activate) override;
  // Only while signed in (else its list would first ask for the sign-in),
  // and a connector only once the services are ready.
  bool mayBeShownAtStart() const override;
  // A connector is a place inside the store: its list leads back.
  bool leadsBack() const override { return connectorName() != KNLanthorConnectorKeys::nameNative; }

  // Announces the source's removal to the browser and the back-end users,
  // once until the next sign-in.
  void postRemoved();

 private:
  void observe();
  void fetchLabel();
  std::string rowName() const;

  KNLanthorFileSystemManager* manager_;
  platform::settings::Dictionary connector_info_;
  std::shared_ptr<KNRecentFilesHandlerProtocol> recents_;
  std::string unique_id_;
  std::string localized_name_;
  bool api_ready_ = false;
  // Whether the service's record came with its label (else the one kept
  // from an earlier answer, asked again).
  bool labelled_by_record_ = false;
  bool removal_announced_ = false;
  std::shared_ptr<platform::ui::ViewController> file_list_view_controller_;
  std::optional<platform::dispatch::Observation> signed_out_, signed_in_, api_ready_observer_, offline_;
};

}  // namespace app
