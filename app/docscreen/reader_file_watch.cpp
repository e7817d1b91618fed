#include "app/docscreen/reader_file_watch.h"

#include <filesystem>
#include <utility>

#include "app/docscreen/pkn_doc_loader_manager_reader.h"
#include "app/docscreen/pkn_document_view_controller_reader.h"
#include "app/docscreen/shown_file_check.h"
#include "app/files/kn_file.h"
#include "platform/ui/alert_controller.h"
#include "viewer/core/kn_doc_loader_manager.h"
#include "viewer/core/kn_doc_view_handler.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/pv_file.h"
#include "viewer/ui/kn_ui_utils.h"

namespace app {

namespace {

ReaderFileWatch::Handling& Installed() {
  static ReaderFileWatch::Handling handling;
  return handling;
}

// The document's own saves: the file as it is after one is the watch's;
// a document moved to another file watches that one. (The view manager
// owns this handler and may outlive the watch.)
class OwnSaves final : public folivo::KNDocViewHandler {
 public:
  explicit OwnSaves(std::weak_ptr<ReaderFileWatch> watch) : watch_(std::move(watch)) {}
  void docDidSave() override {
    if (const auto watch = watch_.lock()) watch->ownSave();
  }
  void docDidSwapFilePath() override {
    if (const auto watch = watch_.lock()) watch->watchFile();
  }

 private:
  std::weak_ptr<ReaderFileWatch> watch_;
};

bool HasEdits(PKNDocumentViewControllerReader& screen) {
  folivo::KNDocLoaderManager* loader = screen.docLoaderManager();
  folivo::KNDocument* document = loader ? loader->getDocument() : nullptr;
  return document && document->getLoadStatus() == folivo::KNDocument::kOpened && document->isModified();
}

}  // namespace

void ReaderFileWatch::Install(Handling handling) { Installed() = std::move(handling); }

ReaderFileWatch::ReaderFileWatch(std::weak_ptr<PKNDocumentViewControllerReader> screen)
    : screen_(std::move(screen)) {}

void ReaderFileWatch::Start(PKNDocumentViewControllerReader& screen) {
  if (!Installed().reopen) return;
  folivo::KNDocViewManager* manager = screen.docViewManager();
  if (!manager) return;
  std::shared_ptr<ReaderFileWatch> watch(
      new ReaderFileWatch(std::static_pointer_cast<PKNDocumentViewControllerReader>(screen.shared_from_this())));
  if (!watch->watchFile()) return;
  manager->addHandler(new OwnSaves(watch));
  screen.fileWatch = std::move(watch);
}

bool ReaderFileWatch::watchFile() {
  changed_ = false;
  watch_.reset();
  const auto screen = screen_.lock();
  folivo::KNDocLoaderManager* loader = screen ? screen->docLoaderManager() : nullptr;
  if (!loader || !loader->getFile() || loader->getFile()->isAttachment()) return false;
  path_ = std::string(loader->getFile()->getFilePath().view());
  if (path_.empty()) return false;
  const std::weak_ptr<ReaderFileWatch> weak = weak_from_this();
  watch_ = std::make_unique<platform::files::FileWatch>(path_, [weak] {
    if (const auto self = weak.lock()) self->fileChanged();
  });
  return true;
}

void ReaderFileWatch::ownSave() {
  if (watch_) watch_->Accept();
}

void ReaderFileWatch::fileChanged() {
  const auto screen = screen_.lock();
  if (!screen || screen->closed()) return;
  changed_ = true;
  // A file emptied, cut short or written halfway is no document: the one
  // on show stays as it opened (it reads its own copy of the bytes), and
  // the file is followed at a later change that leaves it whole.
  if (whyFileWouldNotShow(path_)) return;
  if (!HasEdits(*screen)) {
    reopen();
    return;
  }
  // Asked once: a later change is in the same question.
  if (alert_ && alert_->presenting_view_controller()) return;
  const std::string name = std::filesystem::path(path_).filename().string();
  alert_ = platform::ui::AlertController::Make(
      "The File Changed on Disk",
      "Another program changed " + name + " since it opened here. Your edits are not in it: keep them as a copy, "
      "or reload " + name + " without them.");
  const std::weak_ptr<ReaderFileWatch> weak = weak_from_this();
  // Escape keeps editing; the close then says the file changed.
  alert_->AddAction({"Keep Editing", platform::ui::AlertAction::Style::kCancel, nullptr});
  alert_->AddAction({"Save My Edits as a Copy…", platform::ui::AlertAction::Style::kDefault,
                     [weak](const platform::ui::AlertAction&) {
                       const auto self = weak.lock();
                       const auto screen = self ? self->screen_.lock() : nullptr;
                       if (screen && !screen->closed() && Installed().save_copy) Installed().save_copy(*screen);
                     }});
  alert_->AddAction({"Reload", platform::ui::AlertAction::Style::kDestructive, [weak](const platform::ui::AlertAction&) {
                       if (const auto self = weak.lock()) self->reopen();
                     }});
  alert_->view()->set_accessibility_identifier("FileChangedAlert");
  platform::ui::ViewController* from = folivo::utils::topPresentingViewController();
  if (!from || from->presented_view_controller()) return;
  from->Present(alert_, true);
}

void ReaderFileWatch::reopen() {
  const auto screen = screen_.lock();
  if (!screen || screen->closed()) return;
  folivo::KNDocLoaderManager* loader = screen->docLoaderManager();
  // The file is the other program's now: the closing document writes
  // nothing into it.
  if (auto* file = loader ? dynamic_cast<KNFile*>(loader->getFile().get()) : nullptr) file->neverWrite();
  // Nor is the other program's file stored back as this window's save.
  if (auto* reader = dynamic_cast<folivo::PKNDocLoaderManagerReader*>(loader)) reader->recordFileStamp();
  folivo::KNDocViewManager* manager = screen->docViewManager();
  const std::int32_t page = manager ? manager->getCurrentPageIndex() : 0;
  screen->closeDocument();
  Installed().reopen(path_, page);
}

}  // namespace app
