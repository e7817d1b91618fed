// The viewer tool's primary screen: one navigation controller for the run
// that hosts whatever the document screen shows (a progress screen, the
// document's loader, then the document itself, or nothing with the default
// top bar). Every road that opens a file ends here; it also closes the open
// document and keeps which document was open across runs.
//
// The app shell reaches it through the file model's KNDocumentViewer (which
// installDocumentViewer sets at start) and as the viewer tool's primary
// screen; the shell calls it makes go through KNShellServices.
//
// The record of the open document lives under $XDG_STATE_HOME/folivo: the
// open file's information as a keyed archive and, beside it, a marker that
// the run ended cleanly. decodeStateInfo reads both at launch and takes the
// marker away; encodeStateInfo writes both when the window closes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/docscreen/kn_standard_top_bar_view_controller.h"
#include "app/docscreen/pkn_lanthor_download_progress_view_controller.h"
#include "app/files/kn_document_viewer.h"
#include "app/tools/kn_tools_aware_navigation_controller.h"

namespace folivo {
class PVFile;
}

namespace app {

class KNProgress;


class PKNDocLoaderControllerReader;
class PKNDocumentViewControllerReader;

class KNDocumentViewerController final : public KNToolsAwareNavigationController,
                                         public KNToolPrimaryControllerProtocol,
                                         public KNDocumentViewer,
                                         public KNStandardTopBarViewControllerDelegate {
 public:
  // The one viewer, made on first use (main thread).
  static const std::shared_ptr<KNDocumentViewerController>& shared();
  // Makes the shared viewer the file model's document viewer (at start).
  static void installDocumentViewer();
  // Shows the home tool's screen through the shell (transition 3 leads
  // back to it; the shell decides what that means with no home screen).
  static void showFileBrowser(long transition);
  // Tests: drops the shared viewer (its document closed).
  static void resetSharedForTesting();

  KNDocumentViewerController();
  ~KNDocumentViewerController() override;
  void ViewDidLoad() override;

  // ---- Opening and closing (KNDocumentViewer)
  // Later, on the main loop: the file made ready, then opened. A failed
  // load shows why (unless the user cancelled) and leaves what shows.
  void loadAndOpenDocWithFileInfo(const PKNFileInfoPtr& info, std::uint32_t open_options) override;
  // What the command line asks of the open of one file: the page shown
  // first (from 0; -1: where the file was last read), a password tried
  // before the user is asked, the zoom (0: the fit) and the view mode (4:
  // the one the file was read in). screenMade is told of the document's
  // screen before it first shows (what more the caller asks of it).
  struct OpenRequest {
    std::string path;
    std::int32_t page_index = -1;
    std::optional<std::string> password = std::nullopt;
    double zoom = 0;
    std::int32_t view_mode = 4;
    std::function<void(PKNDocumentViewControllerReader&)> screenMade = nullptr;
  };
  // The next open of the request's file (through loadAndOpenDocWithFileInfo)
  // takes it, once; opens of other files leave it waiting.
  void setOpenRequest(OpenRequest request) { open_request_ = std::move(request); }
  const std::optional<OpenRequest>& openRequest() const { return open_request_; }
  // At once: a new loader for the file replaces whatever is shown.
  void openDocWithFile(const std::shared_ptr<folivo::PVFile>& file, std::uint32_t open_options,
                       std::int32_t last_viewed_page_index_override);
  // At once: the loader (made by the caller) replaces whatever is shown.
  void openDocWithLoaderController(const std::shared_ptr<PKNDocLoaderControllerReader>& loader);
  bool documentOpened() const override { return !view_controllers().empty(); }
  bool documentOpenPending() const override { return document_open_pending_; }
  PKNFileInfoPtr currentDocFileInfo() const override { return current_doc_file_info_; }
  void closeDocument() override;
  // The stack change every change of the viewer's own goes through: the
  // old top screen told before and after, departing screens leaving one
  // at a time, topmost first.
  void setViewControllers(std::vector<std::shared_ptr<platform::ui::ViewController>> controllers);
  void installDefaultTopBarView();

  // ---- The record of the open document
  // The state folder's "folivo" (made when needed).
  static std::string stateFolder();
  // Writes the record (or removes it with nothing open) and the clean-exit
  // marker; false when the record could not be written.
  bool encodeStateInfo();
  // Reads the record into currentDocFileInfo and whether the last run
  // ended cleanly, then takes the marker away for this run.
  void decodeStateInfo();
  bool previousRunEndedCleanly() const { return previous_run_clean_; }
  // Before the record is read: whether a run began (its state folder is
  // there) and left no clean-exit marker. A first run has no folder yet.
  static bool previousRunCrashed();
  // Reopens the decoded file, unless a document shows, the last run did
  // not end cleanly or the file's account is signed out.
  void restoreState();

  // ---- The viewer tool (forwarded to the top screen)
  const KNTool& tool() const override;
  void willActivateWithPreviousTool(const KNTool* previous) override;
  void didActivateWithPreviousTool(const KNTool* previous) override;
  void willDeactivate() override;
  void didDeactivate() override;
  std::shared_ptr<platform::ui::View> topBarView() override { return KNToolsAwareNavigationController::topBarView(); }
  void willShowToolSwitcher() override { KNToolsAwareNavigationController::willShowToolSwitcher(); }
  bool canChooseTool(const KNTool& tool, std::optional<platform::Error>* error) override {
    return KNToolsAwareNavigationController::canChooseTool(tool, error);
  }
  void chooseTool(const KNTool& tool) override { KNToolsAwareNavigationController::chooseTool(tool); }
  bool shouldPreventShowingToolSwitcher() override {
    return KNToolsAwareNavigationController::shouldPreventShowingToolSwitcher();
  }
  void willBecomeTopViewController(platform::ui::ViewController* incoming, bool animated) override;

  // ---- The default top bar (nothing open)
  bool respondsToTopBarAction(KNTopBarAction action) const override;
  void topBarTools(platform::ui::View* sender) override;
  void topBarBack(platform::ui::View* sender) override;
  const std::shared_ptr<KNStandardTopBarViewController>& defaultTopBarViewController() const {
    return default_top_bar_;
  }

  // ---- While the file is still being fetched
  // The download's screen as the whole stack, once for a progress.
  void showDownloadProgress(const std::shared_ptr<KNProgress>& progress, const std::string& file_name);
  // A cloud-store file's download screen as the whole stack: leaving it
  // asks the store to cancel the file's download (and below the end tells
  // the analytics). The download sets its progress.
  std::shared_ptr<PKNLanthorDownloadProgressViewController> openProgressForFileMetadata(
      PKNLanthorDownloadProgressViewController::FileMetadata metadata, const std::string& file_path);

 private:
  // The screen of a load's download, made on its first report; a cloud
  // file's shows the bytes received over the file's listed size.
  void showProgressOfLoad(const PKNFileInfoPtr& info, const std::shared_ptr<KNProgress>& report);
  // The load's download screen, while it still shows, goes (the load
  // failed); another load's screen stays.
  void removeDownloadProgress(const PKNFileInfoPtr& info);
  // A document on show stays when the file loaded for another would show
  // nothing (empty, or none of its pages readable): an alert names the file
  // and says why. True when it stays.
  bool keepsShownDocumentFor(const PKNFileInfoPtr& info);

  std::shared_ptr<KNStandardTopBarViewController> default_top_bar_;
  PKNFileInfoPtr current_doc_file_info_;
  std::optional<OpenRequest> open_request_;
  // The load whose download screen shows.
  std::weak_ptr<PKNFileInfo> download_shown_for_;
  bool document_open_pending_ = false;
  bool previous_run_clean_ = true;
};

}  // namespace app
