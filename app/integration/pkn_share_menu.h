// The share menu of a PDF document: one action sheet offering the
// desktop's share sheet, a public link, an upload to each storage back end
// that takes the file, opening it in another application and printing it;
// and the app's request to e-mail the open document.
//
// In document mode (the open document) sharing, e-mailing, opening in,
// printing and saving a copy hand out a copy of the document as the window
// shows it (its edits not yet saved included), plain or flattened, made
// without saving anything into its file, written into a private (0700)
// folder of that one operation, removed when the operation ends unshared;
// a copy handed to another program (shared, or opened in another
// application) stays until the app ends, as an e-mail's stays with the
// mail share's copies: the other program reads it later. Where the engine
// writes no flattened copy because nothing needs flattening, the plain
// copy is handed out; a flattened copy of a document with comments or
// fields that cannot be written is reported and nothing is handed out. A
// copy saved from the menu never replaces the document's own file or the
// one it was opened from. In file mode (a file without an open document)
// the file itself is handed out.
//
// The menu keeps itself alive from its presentation until its completion,
// which runs at most once. An application chooser that never answers
// (a desktop portal that takes the request and then says nothing) ends
// the open-in unshared after kOpenInAnswerTimeout on the main loop's
// clock; and whatever operation is still under way when the process ends,
// its folder goes with it. Each folder is held for the run: should the run
// end without that (a crash), the next start removes it, while a start of
// another instance leaves a running one's folders alone.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/files/kn_file_system_protocol.h"
#include "app/files/pkn_file_info.h"
#include "app/integration/pkn_share_menu_document.h"
#include "platform/dispatch/main_loop.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/document_interaction.h"
#include "platform/ui/print_operation.h"
#include "platform/ui/view.h"

namespace app {

class PKNShareMenu : public std::enable_shared_from_this<PKNShareMenu> {
 public:
  using Completion = std::function<void(bool success, const PKNFileInfoPtr& file)>;
  // How long open-in waits for the chooser's answer, in seconds: a person
  // choosing takes far less.
  static constexpr double kOpenInAnswerTimeout = 300;

  // Null when the managed configuration forbids sharing with other applications.
  static std::shared_ptr<PKNShareMenu> initWithDocController(std::shared_ptr<PKNShareMenuDocument> document);
  static std::shared_ptr<PKNShareMenu> initWithFile(PKNFileInfoPtr file, bool is_portfolio);
  ~PKNShareMenu();

  bool isPortfolio() const { return is_portfolio_; }
  bool documentMode() const { return document_ != nullptr; }
  const PKNFileInfoPtr& file() const { return file_; }

  // Shows the sheet anchored at the view (completion may be null).
  void presentFromView(const std::shared_ptr<platform::ui::View>& view, Completion completion);
  const std::shared_ptr<platform::ui::AlertController>& sheet() const { return sheet_; }
  // The sheet's item titles, in order.
  std::vector<std::string> itemTitles() const;

  void emailFileWithMailToURL(const std::optional<std::string>& mailto);
  void shareFile();
  void shareLink();
  void uploadFileToFileSystem(const std::shared_ptr<KNFileSystemProtocol>& file_system);
  void openIn();
  void print();
  // Print, and the share sheet's Save a Copy (a copy of the document as it
  // stands where the save chooser says), without the menu (the window's
  // Ctrl+P and Ctrl+S): the menu holds itself until the operation ends.
  void printAlone();
  void saveACopyAlone();

  bool canPerformShareFile() const { return true; }
  bool canPerformShareLink() const;
  bool canPerformOpenIn() const { return true; }
  bool canPerformPrint() const { return !is_portfolio_; }
  // The back ends the file can be uploaded to, in registry order.
  std::vector<std::shared_ptr<KNFileSystemProtocol>> uploadTargets() const;

  void callCompletionWithSuccess(bool success, const PKNFileInfoPtr& file);
  // Runs then once the back end may be used: at once, or after its
  // sign-in (never when the user gives it up).
  static void whenSignedInTo(const std::shared_ptr<KNFileSystemProtocol>& file_system,
                             const std::shared_ptr<platform::ui::View>& view, std::function<void()> then);

  // The operation under way (tests, and the window's own hooks).
  platform::ui::PrintOperation* printOperation() const { return print_.get(); }
  platform::ui::DocumentInteraction* docInteractionController() const { return interaction_.get(); }
  // The private folder of the operation under way; empty when none.
  const std::string& operationFolder() const { return folder_; }
  // Where a print exports instead of showing the dialog (tests): a PDF
  // file of that path, pages "2-3" when a range is given.
  static void setPrintExportForTesting(std::string path, std::string page_ranges = "");
  // Removes the folders of the operations still under way; the end of the
  // process runs it.
  static void removeOperationFoldersLeft();

 private:
  PKNShareMenu() = default;
  // Whether plain or flattened is asked before share file and e-mail.
  bool shouldOfferShareOptions();
  void chooseOption(std::function<void(bool chosen, std::int32_t flags)> next);
  // The path to hand out (document mode: a copy of the document as it
  // stands, written into folder without saving the document); nothing
  // when the copy failed (reported to the user).
  std::optional<std::string> preparedCopy(std::int32_t flags, const std::string& folder);
  // Printing's copy, flattened, in an operation folder of its own
  // (folder_, removed when the job ends).
  std::optional<std::string> printedCopy();
  // Whether a file (opened with the password, if any) has comments or
  // form fields a flattened copy would draw in.
  static bool needsFlattening(const std::string& path, const std::optional<std::string>& password);
  // The files a copy saved from the menu must never replace.
  std::vector<std::string> heldFiles() const;
  // A new private folder of this operation; empty when none can be made.
  static std::string makeOperationFolder();
  void removeOperationFolder();
  // Leaves the folder of a copy handed out to the end of the process.
  void keepOperationFolderUntilExit();
  void reportCopyFailed();

  std::shared_ptr<PKNShareMenuDocument> document_;
  PKNFileInfoPtr file_;
  bool is_portfolio_ = false;
  bool print_started_ = false;
  // Whether the operation under way hands its copy to another program.
  bool hands_out_copy_ = false;
  std::shared_ptr<platform::ui::View> source_view_;
  std::shared_ptr<platform::ui::AlertController> sheet_;
  std::unique_ptr<platform::ui::DocumentInteraction> interaction_;
  std::unique_ptr<platform::ui::PrintOperation> print_;
  std::string folder_;
  platform::dispatch::MainLoop::TaskId open_in_wait_ = 0;
  Completion completion_;
  std::shared_ptr<PKNShareMenu> retain_self_;
};

}  // namespace app
