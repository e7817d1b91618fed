#include "app/integration/pkn_share_menu_document.h"

#include "app/docscreen/pkn_document_view_controller_reader.h"
#include "app/files/kn_file.h"
#include "viewer/core/kn_doc_loader_manager.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_document.h"

namespace app {

namespace {

class ReaderScreenDocument final : public PKNShareMenuDocument {
 public:
  ReaderScreenDocument(std::weak_ptr<platform::ui::ViewController> screen, folivo::KNDocLoaderManager* loader)
      : screen_(std::move(screen)), loader_(loader) {}

  std::string fileName() const override { return live() ? std::string(loader_->getFileName().view()) : ""; }
  PKNFileInfoPtr fileInfo() const override {
    return live() && loader_->getFile() ? KNFile::fileInfoFromPVFile(loader_->getFile().get()) : nullptr;
  }
  bool hasViewManager() const override { return viewManager() != nullptr; }
  bool createFlattenedCopy(const std::string& path, std::int32_t flags) override {
    folivo::KNDocViewManager* manager = viewManager();
    return manager && manager->createFlattenedCopy(nq::String(path.c_str()), flags);
  }
  bool isOperationPermittedByNonUBPerms(std::int32_t object, std::int32_t operation) override {
    folivo::KNDocViewManager* manager = viewManager();
    return !manager || manager->IsOperationPermittedByNonUBPerms(static_cast<nqdoc::PermReqObj>(object),
                                                                 static_cast<nqdoc::PermReqOpr>(operation));
  }
  bool isPortfolio() const override {
    return live() && loader_->getDocument() && loader_->getDocument()->isPortfolio();
  }
  std::int32_t pageCount() const override {
    folivo::KNDocViewManager* manager = viewManager();
    return manager ? manager->getPageCount() : 0;
  }

 private:
  // The loader lives as long as its screen.
  bool live() const { return !screen_.expired() && loader_; }
  folivo::KNDocViewManager* viewManager() const {
    return live() && loader_->getDocument() ? loader_->getDocument()->getViewManager() : nullptr;
  }
  std::weak_ptr<platform::ui::ViewController> screen_;
  folivo::KNDocLoaderManager* loader_;
};

}  // namespace

std::shared_ptr<PKNShareMenuDocument> PKNShareMenuDocument::forScreen(PKNDocumentViewControllerReader& screen) {
  folivo::KNDocLoaderManager* loader = screen.docLoaderManager();
  if (!loader) return nullptr;
  return std::make_shared<ReaderScreenDocument>(screen.weak_from_this(), loader);
}

}  // namespace app
