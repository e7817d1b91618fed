// The share menu of a file that is not a PDF, shown from its preview
// screen: share the file, a public link, an upload to each storage back
// end that takes it, open it in another application. It hands out the
// file itself (no copies, no choice of a flattened one), prints nothing
// and reports no end. Its owner keeps it (the next share tap replaces
// it); its items hold it weakly and do nothing once the owner let go.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/files/kn_file_system_protocol.h"
#include "app/files/pkn_file_info.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/document_interaction.h"
#include "platform/ui/view.h"

namespace app {

class PKNDocPreviewController;

// What the menu reads of the preview screen's file, through its loader.
class PKNNonPDFShareDocument {
 public:
  virtual ~PKNNonPDFShareDocument() = default;
  virtual bool hasDocLoaderManager() const = 0;
  // The loader's file: its path and file information (null when none).
  virtual std::string filePath() const = 0;
  virtual PKNFileInfoPtr fileInfo() const = 0;

  // The preview screen's, held weakly.
  static std::shared_ptr<PKNNonPDFShareDocument> forPreview(const std::shared_ptr<PKNDocPreviewController>& screen);
};

class PKNNonPDFDocumentShareMenu : public std::enable_shared_from_this<PKNNonPDFDocumentShareMenu> {
 public:
  // Null when the managed configuration forbids sharing with other applications.
  static std::shared_ptr<PKNNonPDFDocumentShareMenu> initWithDocController(
      std::shared_ptr<PKNNonPDFShareDocument> document);
  ~PKNNonPDFDocumentShareMenu();

  void presentFromView(const std::shared_ptr<platform::ui::View>& view);
  const std::shared_ptr<platform::ui::AlertController>& sheet() const { return sheet_; }
  std::vector<std::string> itemTitles() const;

  void shareFile();
  void shareLink();
  void uploadFileToFileSystem(const std::shared_ptr<KNFileSystemProtocol>& file_system);
  void openIn();

  bool canPerformShareFile() const { return true; }
  bool canPerformShareLink() const;
  bool canPerformOpenIn() const { return true; }
  std::vector<std::shared_ptr<KNFileSystemProtocol>> uploadTargets() const;

  // Kept after use and reused by the next open-in of this menu.
  platform::ui::DocumentInteraction* docInteractionController() const { return interaction_.get(); }

 private:
  PKNNonPDFDocumentShareMenu() = default;
  PKNFileInfoPtr fileInfo() const { return document_->fileInfo(); }

  std::shared_ptr<PKNNonPDFShareDocument> document_;
  std::shared_ptr<platform::ui::View> source_view_;
  std::shared_ptr<platform::ui::AlertController> sheet_;
  std::unique_ptr<platform::ui::DocumentInteraction> interaction_;
};

}  // namespace app
