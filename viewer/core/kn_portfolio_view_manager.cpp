#include "viewer/core/kn_portfolio_view_manager.h"

#include <functional>
#include <optional>
#include <utility>

#include "viewer/core/kn_document.h"
#include "viewer/core/kn_portfolio_folders.h"
#include "viewer/core/kn_renderer_client.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/viewer_assert.h"

namespace folivo {
namespace {

// A request of the screen, run on the engine thread.
class KNPortfolioRequestRunnable final : public KNRunnable {
 public:
  KNPortfolioRequestRunnable(KNDocument* document, RunnableType type, std::function<void(KNDocument&)> work,
                             std::function<void(KNDocument&)> skipped = nullptr)
      : KNRunnable(document), type_(type), work_(std::move(work)), skipped_(std::move(skipped)) {}
  void operator()() override {
    if (KNDocument* document = getDocument()) work_(*document);
  }
  void canceledBeforeExecution() override {
    if (KNDocument* document = getDocument(); document && skipped_) skipped_(*document);
  }
  RunnableType getRunnableType() const override { return type_; }

 private:
  RunnableType type_;
  std::function<void(KNDocument&)> work_;
  std::function<void(KNDocument&)> skipped_;
};

void post(KNDocument* document, std::function<void(KNDocument&)> work) {
  KNThreadManager::postToBackgroundThread(
      std::make_shared<KNPortfolioRequestRunnable>(document, RunnableType::Default, std::move(work)));
}

}  // namespace

KNPortfolioRunnable::KNPortfolioRunnable(KNDocument* document, KNPortfolioViewHandler* handler)
    : KNRunnable(document), handler_(handler), term_(document ? document->portfolioReceiverTerm() : 0) {}

void KNPortfolioRunnable::operator()() {
  KNDocument* document = getDocument();
  if (!handler_ || !document || document->portfolioReceiverTerm() != term_ ||
      document->getPortfolioViewManager() != handler_)
    return;
  deliver(*handler_);
}

KNPortfolioViewManager::KNPortfolioViewManager(KNDocument* document) : document_(document) {
  if (document_) document_->setPortfolioViewManager(this);
}

KNPortfolioViewManager::~KNPortfolioViewManager() {
  if (document_ && document_->getPortfolioViewManager() == this) document_->setPortfolioViewManager(nullptr);
}

bool KNPortfolioViewManager::hasAttachments() {
  if (attachments_state_ == 0) {
    bool has = false;
    ++attachment_queries_;
    KNThreadManager::postToBackgroundThreadAndWait(std::make_shared<KNPortfolioRequestRunnable>(
        document_, RunnableType::Default, [&has](KNDocument& document) {
          KN_ASSERT(document.getRendererClient() && document.getRendererClient()->getDocument());
          has = document.getRendererClient()->getDocument()->hasEmbeddedFiles();
        }));
    attachments_state_ = has ? 1 : 2;
  }
  return attachments_state_ == 1;
}

void KNPortfolioViewManager::setPortfolioDownloadDir(const nq::String& folder) {
  post(document_, [folder = std::string(folder.view())](KNDocument& document) { document.setPortfolioDownloadDir(folder); });
}

void KNPortfolioViewManager::changeDirectory(const nq::String& name) {
  if (std::optional<std::string> folder = portfolioFolderAfter(current_folder_, name.view()))
    current_folder_ = std::move(*folder);
  post(document_, [name](KNDocument& document) { document.portfolioChangeDirectory(name); });
}

void KNPortfolioViewManager::getEntriesInDirectory() {
  post(document_, [](KNDocument& document) { document.portfolioGetEntriesInDirectory(); });
}

void KNPortfolioViewManager::getDefaultAttachmentEntry() {
  post(document_, [](KNDocument& document) { document.getDefaultAttachmentEntryIfExists(); });
}

void KNPortfolioViewManager::openFile(const nq::String& name) {
  KNThreadManager::postToBackgroundThread(std::make_shared<KNPortfolioRequestRunnable>(
      document_, RunnableType::PortfolioOpenFile, [name](KNDocument& document) { document.portfolioOpenFile(name); },
      [](KNDocument& document) { document.cleanUpPortfolioCache(); }));
}

void KNPortfolioViewManager::cancelFileExtraction() {
  KNThreadManager::cancelMessages(document_, RunnableType::PortfolioOpenFile, true);
}

void KNPortfolioViewManager::onDirectoryChange() {
  if (handler_) handler_->onDirectoryChange();
}

void KNPortfolioViewManager::listEntriesInDirectory(const std::vector<nq::String>& names, bool folders) {
  if (handler_) handler_->listEntriesInDirectory(names, folders);
}

void KNPortfolioViewManager::setExtractedFileName(const nq::String& name) {
  if (handler_) handler_->setExtractedFileName(name);
}

void KNPortfolioViewManager::finishedExtractingFile() {
  if (handler_) handler_->finishedExtractingFile();
}

void KNPortfolioViewManager::cleanUpCache() {
  if (handler_) handler_->cleanUpCache();
}

void KNPortfolioViewManager::onDefaultAttachmentEntryFound(const nq::String& path) {
  if (handler_ && !path.view().empty()) handler_->onDefaultAttachmentEntryFound(path);
}

}  // namespace folivo
