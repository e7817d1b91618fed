// The app's side of one camera scan: it starts the scan module's session
// and answers its questions about the app (where the PDF is written and
// what it is called, where the finished scan goes, renaming, sharing,
// saving to the cloud store, the next scan's name), then hands the final
// file to its caller with the open option that asks the document screen
// to point at its share button while that hint is still due.
//
// The share menu and the upload of an opened file belong to layers above
// this one: the app installs them at start (without them, sharing and
// saving report the unsupported-feature error). Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/files/pkn_file_info.h"
#include "platform/ui/view.h"
#include "platform/ui/view_controller.h"
#include "pods/building-blocks/prefs.h"
#include "pods/scan/ui/scan_workflow.h"

namespace folivo {
class PVFile;
}

namespace app {

// How many more scans may end with the share hint.
inline const pods::BBPref<pods::PrefKind::kInteger> remainingTimesToShowScanCoachmark{
    "remainingTimesToShowScanCoachmark", 1};

class KNScanWorkflow : public pods::ZFKScanWorkflowDelegate, public std::enable_shared_from_this<KNScanWorkflow> {
 public:
  static constexpr double scanShareCoachmarkDismissTimeout = 10;
  static constexpr double scanShareCoachmarkMargin = 10;
  // The document-open option of a fresh scan whose share hint is due.
  static constexpr std::uint32_t kShowScanShareCoachmarkOption = 0x10000;

  // A share or save's answer: whether it happened, and the file it used.
  using ResultBlock = std::function<void(bool success, const PKNFileInfoPtr& file)>;
  // The app's share menu for a file, shown from the given view.
  using ShareMenu =
      std::function<void(const PKNFileInfoPtr& file, const std::shared_ptr<platform::ui::View>& from, ResultBlock done)>;
  // The upload of an opened file to the cloud store's own file system.
  using SaveToCloud = std::function<void(const std::shared_ptr<folivo::PVFile>& file, ResultBlock done)>;
  static void installShareMenu(ShareMenu menu);
  static void installSaveToCloud(SaveToCloud save);
  // At start: the document screen's share hint comes from here.
  static void installAtStart();

  using Completion = std::function<void(const pods::ScanError& error, const PKNFileInfoPtr& file, std::uint32_t options)>;
  // The screens the session shows (the desktop's, or fakes in tests).
  static std::shared_ptr<KNScanWorkflow> Make(std::shared_ptr<pods::ZFKScanScreens> screens);

  // Starts the session; the completion runs once, when it ends. A scan
  // that could not be moved into the documents folder ends with that
  // error and the file where it stayed.
  void initiateWorkflowFromViewController(platform::ui::ViewController& presenting, Completion completion);
  // A fresh output file in the scan module's temporary folder, named after
  // a free name in the documents folder.
  std::string createTempScanDocURLWithWorkflow(pods::ZFKScanWorkflow& workflow);
  // The share hint, pointing down at the view.
  static void presentShareCoachmarkFromView(const std::shared_ptr<platform::ui::View>& view);

  bool userSharedScan() const { return user_shared_scan_; }
  const PKNFileInfoPtr& finalScanFileInfo() const { return final_scan_file_info_; }
  const std::shared_ptr<pods::ZFKScanWorkflow>& workflow() const { return workflow_; }

  // ---- The scan module's questions
  std::optional<std::string> scanWorkflowTempDirectory() override;
  void scanCompleteForWorkflow(pods::ZFKScanWorkflow& workflow) override;
  std::optional<std::string> scanEditableFileNameForWorkflow(pods::ZFKScanWorkflow& workflow) override;
  // One path component; ".pdf" is added when the name lacks it; an
  // existing file is never replaced.
  bool scanRenameWithWorkflow(pods::ZFKScanWorkflow& workflow, const std::string& new_name,
                              pods::ScanErrorCallback completion) override;
  bool scanPresentShareMenuWithWorkflow(pods::ZFKScanWorkflow& workflow, const std::shared_ptr<platform::ui::View>& view,
                                        pods::ScanErrorCallback completion) override;
  // Without a final file nothing is uploaded.
  bool scanSaveToZFWithWorkFlow(pods::ZFKScanWorkflow& workflow, pods::ScanErrorCallback completion) override;
  bool scanStartNewScanWithWorkflow(pods::ZFKScanWorkflow& workflow,
                                    std::function<void(const std::string& url)> completion) override;

 private:
  explicit KNScanWorkflow(std::shared_ptr<pods::ZFKScanScreens> screens) : screens_(std::move(screens)) {}
  ResultBlock resultBlockFor(pods::ScanErrorCallback completion);

  std::shared_ptr<pods::ZFKScanScreens> screens_;
  std::shared_ptr<pods::ZFKScanWorkflow> workflow_;
  std::shared_ptr<KNScanWorkflow> retain_self_;
  PKNFileInfoPtr final_scan_file_info_;
  std::optional<platform::Error> move_error_;
  bool user_shared_scan_ = false;
};

}  // namespace app
