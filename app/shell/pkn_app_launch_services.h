// The launch services of the app on the desktop: what exists is made for
// real (the viewer's application object, the root screen, the document
// viewer as the viewer tool's screen with its state record, a plain home
// page until the file browser lands, the Documents, temporary-files and
// picked-files back ends, the getting-started document's entry, the run
// before's crash told by the document viewer's clean-exit marker); what does
// not yet exist is noted and answered as the recorder answers.
#pragma once

#include "app/shell/pkn_launch_services.h"

namespace app {

class PKNAppLaunchServices final : public PKNLaunchServicesRecorder {
 public:
  // cpu: tiles painted on the CPU even where the GPU could.
  explicit PKNAppLaunchServices(bool cpu = false);
  void makeApplicationObject() override;
  std::shared_ptr<platform::ui::ViewController> createRootViewController() override;
  // The back ends whose libraries exist: Documents, temporary files and
  // files picked from anywhere; the others are recorded until theirs land.
  std::shared_ptr<KNFileSystemManagerProtocol> makeStorageBackEnd(PKNStorageBackEnd kind) override;
  // The documents search index the desktop's search box asks, when it may exist.
  void resetAndBuildSearchIndex() override;
  // There is no crash-report service: a run that began and left no
  // clean-exit marker crashed, and the launch goes on at once.
  bool didCrashInLastSession() override;
  PKNFileInfoPtr fileInfoForPath(const std::string& path, const std::string& accessibility_identifier) override;
  // The cards due, once the service screens give the deck they are shown
  // in; until then the launch goes on at once and no card counts as seen.
  void presentFirstTimeExperience(std::function<void()> completion) override;
  // Fresh answers for the remote switches, not waited for.
  void updateFeatureSwitchesOnAppLaunch() override;
  // The rings over the key window that follow each touch.
  void showTouchVisualizer() override;

 private:
  bool cpu_;
};

}  // namespace app
