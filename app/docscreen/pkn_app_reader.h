// The viewer's application object in the app: the viewer's resources and
// the app's analytics object, single pages while a screen reader runs, the
// folder for extracted attachments under the temporary folder, mailing a
// document from a mail link where the managed configuration allows
// sharing, and telling the shell once about the first start of a new
// version. Made once, at launch; KNApp::Get answers it for the run.
#pragma once

#include <memory>
#include <string>

#include "viewer/ui/pkn_app.h"

namespace app {
class KNSignatureSync;
}

namespace folivo {

// Sharing (and mailing) is allowed unless the managed configuration
// forbids it, as copying is.
bool sharingAllowedByManagedConfiguration();

class PKNAppReader : public PKNApp {
 public:
  // The app's resources (the installed ones when none is given).
  explicit PKNAppReader(bool gpu_rendering = true, std::shared_ptr<pods::ZFKAnalytics> analytics = nullptr,
                        std::optional<platform::files::ResourceBundle> bundle = std::nullopt);
  ~PKNAppReader() override;

  // 2 (single page) while a screen reader runs; else the preference's.
  PDFViewMode getPDFViewMode() override;
  // The temporary folder's "attachment_extracted_docs"; empty when there
  // is no temporary folder.
  std::string getAttachmentsDownloadDirectory() override;
  // The file model's folder for the background optimiser's working copies.
  std::string getOptimisedPDFsDirectory() override;
  // With sharing forbidden by the managed configuration, the managed
  // configuration's error; else a mail of the document's file from the
  // link.
  void emailFile(KNDocument* document, const nq::String& mailto) override;

  // The app's signature keeper, made at the first use (it reads the secret
  // store, which a start need not wait for).
  std::shared_ptr<app::KNSignatureSync> getSignatureSync();
  // The application object's keeper; none when it is no PKNAppReader.
  static std::shared_ptr<app::KNSignatureSync> getSharedSignatureSync();
  // The file at path (a link to it as well) takes no changes for the rest
  // of the run: its document opens for reading only (asked for on the
  // command line). Any thread.
  static void treatAsReadOnly(const std::string& path);
  bool isReadOnlyPath(const std::string& path) override;

 private:
  std::shared_ptr<app::KNSignatureSync> signature_sync_;
};

}  // namespace folivo
