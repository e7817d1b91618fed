/*
 * Stands in for the launch's libraries: calls are written to a list under one mutex and answered
 * at once with neutral values. Callbacks passed in run before the call returns, except the folder
 * watcher's, which is kept for the caller of folderChanged to fire.
 */
#include "app/shell/pkn_launch_services.h"

#include "app/files/kn_file_system_protocol.h"
#include "platform/ui/view_controller.h"

namespace app {

namespace {

const char* BackEndName(PKNStorageBackEnd kind) {
  switch (kind) {
    case PKNStorageBackEnd::kLocal: return "local";
    case PKNStorageBackEnd::kLanthor: return "lanthor";
    case PKNStorageBackEnd::kDropbox: return "dropbox";
    case PKNStorageBackEnd::kTemp: return "temp";
    case PKNStorageBackEnd::kDocumentPicker: return "documentPicker";
  }
  // Reached for a value outside the enumeration; Note then records the bare call name.
  return "";
}

}  // namespace

void PKNLaunchServicesRecorder::Note(const std::string& name, const std::string& argument) {
  std::lock_guard lock(mutex_);
  // Note("makeStorageBackEnd", "local") is stored as "makeStorageBackEnd local"; an empty argument
  // adds no trailing space.
  requests_.push_back(argument.empty() ? name : name + " " + argument);
}

std::vector<std::string> PKNLaunchServicesRecorder::requests() const {
  std::lock_guard lock(mutex_);
  // A copy made under the lock, so the caller can read it while other threads go on noting calls.
  return requests_;
}

std::function<void()> PKNLaunchServicesRecorder::folderChanged() const {
  std::lock_guard lock(mutex_);
  return folder_changed_;
}

// No report service here: the run before ended cleanly.
bool PKNLaunchServicesRecorder::didCrashInLastSession() {
  Note("didCrashInLastSession");
  return false;
}

std::shared_ptr<KNFileSystemManagerProtocol> PKNLaunchServicesRecorder::makeStorageBackEnd(PKNStorageBackEnd kind) {
  Note("makeStorageBackEnd", BackEndName(kind));
  return nullptr;
}

// A plain screen until the root screen's library exists.
std::shared_ptr<platform::ui::ViewController> PKNLaunchServicesRecorder::createRootViewController() {
  Note("createRootViewController");
  return std::make_shared<platform::ui::ViewController>();
}

void PKNLaunchServicesRecorder::presentFirstTimeExperience(std::function<void()> completion) {
  Note("presentFirstTimeExperience");
  // Runs on the caller's thread before this returns, so the caller must already be ready for it;
  // it must not be empty.
  completion();
}

void PKNLaunchServicesRecorder::startFolderWatcher(const std::string& folder, std::function<void()> changed) {
  // Noted before the lock below is taken: Note locks the same mutex, which is not recursive, so
  // the other order would deadlock.
  Note("startFolderWatcher", folder);
  std::lock_guard lock(mutex_);
  folder_changed_ = std::move(changed);
}

void PKNLaunchServicesRecorder::requestAttributionDetails(
    std::function<void(std::optional<platform::settings::Dictionary>)> reply) {
  Note("requestAttributionDetails");
  // The desktop has no attribution service: an error, asked again next time.
  reply(std::nullopt);
}

void PKNLaunchServicesRecorder::trackSearchAdAttribution(const std::optional<platform::settings::Dictionary>& details,
                                                         std::int64_t launch_count) {
  // The record carries the launch count alone, not the details.
  Note("trackSearchAdAttribution", std::to_string(launch_count));
}

void PKNLaunchServicesRecorder::downloadTestFiles(const std::string& base_path, const std::vector<std::string>& files) {
  std::string argument = base_path;
  for (const auto& file : files) argument += " " + file;
  Note("downloadTestFiles", argument);
}

}  // namespace app
