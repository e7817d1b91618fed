/*
 * Answers the share menu's questions about an open document by going from the screen to its
 * loader, and from there to the document and its view manager, afresh on each call. forScreen and
 * forPortfolio wrap their screens in one template that holds the screen weakly, so a menu that
 * outlives its screen gets empty answers. Uploads from a screen and of a bare file meet in one
 * helper, which turns the result into file information before calling back.
 */
#include "app/integration/pkn_share_menu_document.h"

#include "app/docscreen/kn_opened_file_upload.h"
#include "app/docscreen/pkn_document_view_controller_reader.h"
#include "app/docscreen/pkn_portfolio_view_controller.h"
#include "app/files/kn_file.h"
#include "app/storage/pkn_coordinated_file_info.h"
#include "platform/files/files.h"
#include "viewer/core/kn_doc_loader_manager.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_document.h"

namespace app {

namespace {

// The loader may be null, as it is for a file with no screen, and done may be empty. A missing
// file or target is reported through done before this returns, so callers must be ready for an
// immediate answer.
void Upload(const std::shared_ptr<folivo::PVFile>& file, const std::shared_ptr<KNFileSystemProtocol>& target,
            folivo::KNDocLoaderManager* loader, PKNShareMenuDocument::UploadDone done) {
  if (!file || !target) {
    if (done) done(false, nullptr);
    return;
  }
  folivo::uploadOpenedFileToFileSystem(file, target, loader,
                                       [done](bool success, const std::shared_ptr<folivo::PVFile>* uploaded) {
                                         // A success that brings no file still arrives as
                                         // done(true, nullptr): callers must test the file apart
                                         // from the flag.
                                         if (done)
                                           done(success, success && uploaded ? KNFile::fileInfoFromPVFile(uploaded->get())
                                                                             : nullptr);
                                       });
}

// The document of a screen, asked through the screen each time: a
// portfolio's screen ends its loader when it leaves its parent, before the
// screen itself goes.
template <typename Screen>
class ScreenDocument final : public PKNShareMenuDocument {
 public:
  explicit ScreenDocument(std::weak_ptr<Screen> screen) : screen_(std::move(screen)) {}

  std::string fileName() const override {
    folivo::KNDocLoaderManager* loader = Loader();
    return loader ? std::string(loader->getFileName().view()) : "";
  }
  PKNFileInfoPtr fileInfo() const override {
    folivo::KNDocLoaderManager* loader = Loader();
    return loader && loader->getFile() ? KNFile::fileInfoFromPVFile(loader->getFile().get()) : nullptr;
  }
  bool hasViewManager() const override { return viewManager() != nullptr; }
  // The final true is what sets this apart from createCurrentCopy, which passes false and flags of
  // 0. The caller's flags go through unchanged, kPlainCopy (1) as well as kFlattenedCopy (-1).
  bool createCurrentFlattenedCopy(const std::string& path, std::int32_t flags) override {
    folivo::KNDocViewManager* manager = viewManager();
    return manager && manager->createCurrentCopy(nq::String(path.c_str()), flags, true);
  }
  bool createCurrentCopy(const std::string& path) override {
    folivo::KNDocViewManager* manager = viewManager();
    return manager && manager->createCurrentCopy(nq::String(path.c_str()), 0, false);
  }
  std::optional<std::string> openPassword() const override {
    folivo::KNDocLoaderManager* loader = Loader();
    return loader ? loader->openPassword() : std::nullopt;
  }
  // Without a view manager the answer is yes, and forbidsPrinting likewise says no: a missing
  // manager restricts nothing. The numbers are cast unchecked, so they must be values of the two
  // enums.
  bool isOperationPermittedByNonUBPerms(std::int32_t object, std::int32_t operation) override {
    folivo::KNDocViewManager* manager = viewManager();
    return !manager || manager->IsOperationPermittedByNonUBPerms(static_cast<nqdoc::PermReqObj>(object),
                                                                 static_cast<nqdoc::PermReqOpr>(operation));
  }
  bool forbidsPrinting() const override {
    constexpr std::int32_t kDocument = 0, kPrint = 5;
    folivo::KNDocViewManager* manager = viewManager();
    return manager && manager->isOperationRestricted(kDocument, kPrint);
  }
  bool isPortfolio() const override {
    folivo::KNDocLoaderManager* loader = Loader();
    return loader && loader->getDocument() && loader->getDocument()->isPortfolio();
  }
  std::int32_t pageCount() const override {
    folivo::KNDocViewManager* manager = viewManager();
    return manager ? manager->getPageCount() : 0;
  }
  // Index 0 is the first page, so a missing view manager needs -1, where pageCount can use 0.
  std::int32_t currentPageIndex() const override {
    folivo::KNDocViewManager* manager = viewManager();
    return manager ? manager->getCurrentPageIndex() : -1;
  }
  // Sends the loader's own file along with the loader, where the base version makes a new file
  // from fileInfo() and has no loader. Once the screen is gone both are null and done hears a
  // failure.
  void uploadToFileSystem(const std::shared_ptr<KNFileSystemProtocol>& target, UploadDone done) override {
    folivo::KNDocLoaderManager* loader = Loader();
    Upload(loader ? loader->getFile() : nullptr, target, loader, std::move(done));
  }

 private:
  // The screen is locked only until this returns, so the pointer is for use within the calling
  // method and must not be stored.
  folivo::KNDocLoaderManager* Loader() const {
    const std::shared_ptr<Screen> screen = screen_.lock();
    return screen ? screen->docLoaderManager() : nullptr;
  }
  folivo::KNDocViewManager* viewManager() const {
    folivo::KNDocLoaderManager* loader = Loader();
    return loader && loader->getDocument() ? loader->getDocument()->getViewManager() : nullptr;
  }
  std::weak_ptr<Screen> screen_;
};

template <typename Screen>
std::shared_ptr<PKNShareMenuDocument> DocumentOf(Screen& screen) {
  if (!screen.docLoaderManager()) return nullptr;
  // shared_from_this needs a screen already owned by a shared_ptr, so this can't be called from
  // the screen's constructor.
  return std::make_shared<ScreenDocument<Screen>>(std::static_pointer_cast<Screen>(screen.shared_from_this()));
}

}  // namespace

// Goes through the virtual fileInfo(), so it serves each kind of document. A picked file gives two
// paths, the private copy's and then the original's; another file gives one, and no file
// information gives an empty list.
std::vector<std::string> PKNShareMenuDocument::heldFiles() const {
  std::vector<std::string> held;
  const PKNFileInfoPtr info = fileInfo();
  if (!info) return held;
  held.push_back(info->path());
  // A picked file is open from a private copy: the file picked is the
  // user's document too.
  if (const auto* picked = dynamic_cast<const PKNCoordinatedFileInfo*>(info.get()))
    if (std::optional<std::string> original = platform::files::PathForFileURL(picked->securityScopedURL()))
      held.push_back(std::move(*original));
  return held;
}

void PKNShareMenuDocument::uploadToFileSystem(const std::shared_ptr<KNFileSystemProtocol>& target, UploadDone done) {
  uploadFile(fileInfo(), target, std::move(done));
}

void PKNShareMenuDocument::uploadFile(const PKNFileInfoPtr& file, const std::shared_ptr<KNFileSystemProtocol>& target,
                                      UploadDone done) {
  // A null file is passed on as null, without calling KNFile::create, so that Upload reports the
  // failure through done.
  Upload(file ? KNFile::create(file) : nullptr, target, nullptr, std::move(done));
}

std::shared_ptr<PKNShareMenuDocument> PKNShareMenuDocument::forScreen(PKNDocumentViewControllerReader& screen) {
  return DocumentOf(screen);
}

std::shared_ptr<PKNShareMenuDocument> PKNShareMenuDocument::forPortfolio(PKNPortfolioViewController& screen) {
  return DocumentOf(screen);
}

}  // namespace app
