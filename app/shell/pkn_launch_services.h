// What the launch sequence asks of libraries that come later or do not
// exist on this desktop: crash reporting, sign-in and account status, the
// viewer's application object, the storage back ends, the search index,
// Dropbox, the root screen, the first-time cards, the folder watcher and
// the purge of orphaned entries, the touch visualizer, the remote switches,
// attribution, the visitor id, the test-automation download and the
// activation handling. Each library installs its part as it lands; until
// then the recorder answers: it notes every call in order and answers as
// an app with none of them would (no crash, no cards due, no back end).
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/files/pkn_file_info.h"
#include "platform/settings/value.h"

namespace platform::ui {
class ViewController;
}

namespace app {

class KNFileSystemManagerProtocol;

// The storage back ends the launch registers.
enum class PKNStorageBackEnd { kLocal, kLanthor, kDropbox, kTemp, kDocumentPicker };

class PKNLaunchServices {
 public:
  virtual ~PKNLaunchServices() = default;

  // Crash reporting, configured with the app identifier; whether the run
  // before ended in a crash (its report then calls the delegate back).
  virtual void startCrashReporting(const std::string& app_id) = 0;
  virtual bool didCrashInLastSession() = 0;
  // The analytics cohort the breadcrumbs name.
  virtual std::string cohortGroup() = 0;
  virtual void signOutWithoutDeviceToken() = 0;
  virtual void makeApplicationObject() = 0;
  // A new back end of the kind; null while its library does not exist.
  virtual std::shared_ptr<KNFileSystemManagerProtocol> makeStorageBackEnd(PKNStorageBackEnd kind) = 0;
  virtual void cacheServicesAccountsStatus() = 0;
  virtual void resetAndBuildSearchIndex() = 0;
  virtual void checkForDropboxOpenWithAtLaunch() = 0;
  // The root screen (null: none).
  virtual std::shared_ptr<platform::ui::ViewController> createRootViewController() = 0;
  // Shows the first-time cards when due; runs the completion once they
  // are dismissed, or at once when none are due.
  virtual void presentFirstTimeExperience(std::function<void()> completion) = 0;
  // Watches the folder; the callback may come on any thread.
  virtual void startFolderWatcher(const std::string& folder, std::function<void()> changed) = 0;
  // Removes the stored password entries of files that are gone; any thread.
  virtual void purgeOrphanFileInfo() = 0;
  virtual void showTouchVisualizer() = 0;
  // The file information of a read-only local file carrying the
  // identifier; null while local files do not exist.
  virtual PKNFileInfoPtr fileInfoForPath(const std::string& path, const std::string& accessibility_identifier) = 0;
  virtual void updateFeatureSwitchesOnAppLaunch() = 0;
  // The attribution details, once; the reply may come on any thread and
  // carries nothing on an error.
  virtual void requestAttributionDetails(std::function<void(std::optional<platform::settings::Dictionary>)> reply) = 0;
  virtual void trackSearchAdAttribution(const std::optional<platform::settings::Dictionary>& details,
                                        std::int64_t launch_count) = 0;
  virtual void syncVisitorID() = 0;
  // Only under test automation (its variables set): the files of the
  // automation server's folder (all of it when the list is empty).
  virtual void downloadTestFiles(const std::string& base_path, const std::vector<std::string>& files) = 0;
  // Activation handling at the end of the launch, and once both the launch
  // and the first activation are over.
  virtual void handleAppDidBecomeActive() = 0;
  virtual void handleFirstAppDidBecomeActive() = 0;
  // The service queues (cloud files, cross-device recents, the outbox)
  // resumed after each activation, once the launch is over.
  virtual void resumeServiceQueues() {}
};

// Notes "name" or "name argument" for each call, in order; any thread.
class PKNLaunchServicesRecorder : public PKNLaunchServices {
 public:
  void startCrashReporting(const std::string& app_id) override { Note("startCrashReporting", app_id); }
  bool didCrashInLastSession() override;
  std::string cohortGroup() override { return ""; }
  void signOutWithoutDeviceToken() override { Note("signOutWithoutDeviceToken"); }
  void makeApplicationObject() override { Note("makeApplicationObject"); }
  std::shared_ptr<KNFileSystemManagerProtocol> makeStorageBackEnd(PKNStorageBackEnd kind) override;
  void cacheServicesAccountsStatus() override { Note("cacheServicesAccountsStatus"); }
  void resetAndBuildSearchIndex() override { Note("resetAndBuildSearchIndex"); }
  void checkForDropboxOpenWithAtLaunch() override { Note("checkForDropboxOpenWithAtLaunch"); }
  std::shared_ptr<platform::ui::ViewController> createRootViewController() override;
  void presentFirstTimeExperience(std::function<void()> completion) override;
  void startFolderWatcher(const std::string& folder, std::function<void()> changed) override;
  void purgeOrphanFileInfo() override { Note("purgeOrphanFileInfo"); }
  void showTouchVisualizer() override { Note("showTouchVisualizer"); }
  PKNFileInfoPtr fileInfoForPath(const std::string& path, const std::string& accessibility_identifier) override {
    Note("fileInfoForPath", path + " " + accessibility_identifier);
    return nullptr;
  }
  void updateFeatureSwitchesOnAppLaunch() override { Note("updateFeatureSwitchesOnAppLaunch"); }
  void requestAttributionDetails(std::function<void(std::optional<platform::settings::Dictionary>)> reply) override;
  void trackSearchAdAttribution(const std::optional<platform::settings::Dictionary>& details,
                                std::int64_t launch_count) override;
  void syncVisitorID() override { Note("syncVisitorID"); }
  void downloadTestFiles(const std::string& base_path, const std::vector<std::string>& files) override;
  void handleAppDidBecomeActive() override { Note("handleAppDidBecomeActive"); }
  void handleFirstAppDidBecomeActive() override { Note("handleFirstAppDidBecomeActive"); }
  void resumeServiceQueues() override { Note("resumeServiceQueues"); }

  std::vector<std::string> requests() const;
  // The folder watcher's callback, once started.
  std::function<void()> folderChanged() const;

 protected:
  void Note(const std::string& name, const std::string& argument = "");

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::function<void()> folder_changed_;
};

}  // namespace app
