// The list of a PDF's embedded files. In portfolio mode it stands in for
// the page view of a portfolio: it lists the current folder (the way up
// below the root, then the folders, then the files, each in the
// document's order), walks into folders and back, and opens the
// portfolio's default entry by itself. In attachments mode it lists an
// ordinary document's attachments beside its pages.
//
// Opening an entry extracts it into the attachments folder under a
// progress overlay and pushes a reader for the extracted copy. At most one
// extracted copy exists at a time: the next one, leaving the screen, a
// cancelled extraction and the app going to the background remove it. The
// screen deletes only a plain name inside that folder, never through a
// link, whatever name the document gives its file.
//
// Main loop only; the listing and the extraction run on the engine thread
// and answer through the screen's handler.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/docscreen/kn_standard_top_bar_view_controller.h"
#include "app/tools/kn_tools_aware_protocol.h"
#include "platform/dispatch/observation.h"
#include "viewer/core/kn_doc_loader_manager.h"
#include "viewer/core/kn_portfolio_view_manager.h"
#include "viewer/ui/pkn_base_ui_table_view_controller.h"
#include "viewer/ui/pkn_progress_view_controller.h"

namespace folivo {
class KNDocument;
}

namespace app {

class PKNDocumentViewControllerReader;

struct PortfolioCellEntry {
  std::string entryText;
  bool isDir = false;
  bool operator==(const PortfolioCellEntry&) const = default;
};

class PKNPortfolioViewController final : public folivo::PKNBaseUITableViewController,
                                         public KNToolPrimaryControllerProtocol,
                                         public KNStandardTopBarViewControllerDelegate,
                                         public folivo::PKNProgressCancelRequestProtocol,
                                         public platform::ui::CellListView::DataSource,
                                         public platform::ui::CellListView::Delegate {
 public:
  static constexpr const char* kTableIdentifier = "FileAttachmentList";
  static constexpr const char* kFolderImage = "mp_portfoliofolder_xl_n_lt";
  static constexpr const char* kParentImage = "mp_goback_xl_lt";
  // The way up's entry.
  static constexpr const char* kParentMarker = "..";
  // Presents the share menu of the portfolio's file from the sender; none
  // installed: no share button.
  using SharePresenter = std::function<void(PKNPortfolioViewController& screen, platform::ui::View& sender)>;
  static void installSharePresenter(SharePresenter presenter);

  // In portfolio mode the screen takes the loader manager (it ends it when
  // it leaves its parent); in attachments mode the document's screen
  // keeps it.
  static std::shared_ptr<PKNPortfolioViewController> initWithDocument(folivo::KNDocument* document,
                                                                     folivo::KNDocLoaderManager* loader,
                                                                     bool showingAttachments);
  ~PKNPortfolioViewController() override;
  // Whether an ordinary document has embedded files (asked of the engine).
  static bool documentHasAttachments(folivo::KNDocument* document);
  // The attachments of the document a screen shows, pushed over it; none
  // when it has no navigation or no document.
  static std::shared_ptr<PKNPortfolioViewController> showAttachmentsOf(PKNDocumentViewControllerReader& screen);

  void LoadView() override;
  void ViewDidLoad() override;
  void ViewDidAppear(bool animated) override;
  void WillMoveToParent(platform::ui::ViewController* parent) override;
  void DidMoveToParent(platform::ui::ViewController* parent) override;

  bool showingAttachments() const { return showing_attachments_; }
  bool backFromRootSuppressed() const { return back_from_root_suppressed_; }
  void setBackFromRootSuppressed(bool suppressed);
  bool fileListAvailable() const { return file_list_available_; }
  bool dirListAvailable() const { return dir_list_available_; }
  const std::vector<PortfolioCellEntry>& fileList() const { return file_list_; }
  // Ends with "/".
  const std::string& dataDir() const { return data_dir_; }
  const std::string& openFileName() const { return open_file_name_; }
  const std::shared_ptr<folivo::PKNProgressViewController>& progressController() const { return progress_; }
  const std::shared_ptr<KNStandardTopBarViewController>& topBarViewController() const { return top_bar_; }
  folivo::KNPortfolioViewManager* portfolioViewManager() const { return portfolio_manager_.get(); }
  bool hasDocLoaderManager() const { return loader_ != nullptr; }
  folivo::KNDocLoaderManager* docLoaderManager() const { return loader_; }
  std::string currentDirectory() const;

  // ---- Folders and files
  void portfolioGetEntriesInDirectory();
  void changeDirectory(const std::string& name);
  void openFile(const std::string& name);
  void cancelFileExtraction();
  // From the handler.
  void setExtractedFileName(const std::string& name);
  void finishedExtractingFile();
  void cleanUpCache();
  void onDirectoryChange();
  void listEntriesInDirectory(const std::vector<std::string>& names, bool isDir);
  void onDefaultAttachmentEntryFound(const std::string& path);

  // ---- Table
  int NumberOfItems(platform::ui::CellListView&, int section) override;
  std::shared_ptr<platform::ui::ListCell> CellForItem(platform::ui::CellListView& list,
                                                      const platform::ui::IndexPath& path) override;
  void DidSelectItem(platform::ui::CellListView& list, const platform::ui::IndexPath& path) override;

  // ---- Tools and top bar
  const KNTool& tool() const override;
  std::shared_ptr<platform::ui::View> topBarView() override;
  bool canChooseTool(const KNTool& tool, std::optional<platform::Error>* error) override;
  bool respondsToTopBarAction(KNTopBarAction action) const override;
  void topBarTools(platform::ui::View* sender) override;
  void topBarBack(platform::ui::View* sender) override;
  void topBarShare(platform::ui::View* sender) override;
  std::optional<std::string> topBarLabelOverride() const override;
  // The back title a pushed document screen shows.
  std::string childsBackButtonTitle() const;

  // ---- Overlay
  void stop() override;
  void dismissOnTap() override;

 private:
  PKNPortfolioViewController(folivo::KNDocument* document, folivo::KNDocLoaderManager* loader,
                             bool showingAttachments);
  // Replacing the path removes the file at the one before.
  void setOpenFileName(std::string path);
  void dismissProgress();
  void endPortfolio();
  void releaseLoader();
  bool isRoot() const;

  folivo::KNDocument* document_;
  folivo::KNDocLoaderManager* loader_;
  bool showing_attachments_;
  bool back_from_root_suppressed_ = false;
  bool file_list_available_ = false;
  bool dir_list_available_ = false;
  std::unique_ptr<folivo::KNPortfolioViewManager> portfolio_manager_;
  std::vector<PortfolioCellEntry> file_list_;
  std::string data_dir_;
  std::string open_file_name_;
  // The name, as the list shows it, of the attachment being opened.
  std::string opening_name_;
  std::shared_ptr<folivo::PKNProgressViewController> progress_;
  std::shared_ptr<KNStandardTopBarViewController> top_bar_;
  std::vector<platform::dispatch::Observation> observations_;
};

}  // namespace app
