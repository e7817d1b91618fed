// Loading a document on screen. PKNDocLoaderManager turns the loader
// manager's outcome into events: it tells the controller that made it
// that a document or a portfolio is ready and keeps the screen that shows
// it, posts the load notifications, stores the reading position of the
// file and remembers the file's size. PKNDocLoaderControllerBase is the
// screen pushed first when the user opens a file: a progress overlay until
// the document shows, the loader manager made on its first appearance, a
// requested start page applied; when it goes away it closes and deletes
// the manager it owns.
//
// PKNPlainDocLoaderManager and PKNPlainDocLoaderController are the plain
// screen that stands where the reader's document screen will: they open
// the file, ask for its password in an alert with secure entry, and leave
// the screen when the open fails.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/activity_indicator.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/view_controller.h"
#include "viewer/core/kn_doc_loader_manager.h"
#include "viewer/ui/pkn_progress_view_controller.h"

namespace folivo {

class PKNDocLoaderControllerBase;

// The notification names are the class's name and a fixed suffix.
class PKNDocLoaderManagerNotifications {
 public:
  static constexpr char kClassName[] = "PKNDocLoaderManagerNotifications";
  // The failure notification's user-info entry: the file's path
  // (std::string).
  static constexpr char kObjectKey[] = "object";
  static std::string notificationDocumentLoadSuccess(std::string_view class_name = kClassName) {
    return std::string(class_name) + ".notificationDocumentLoadSuccess";
  }
  static std::string notificationDocumentLoadFailure(std::string_view class_name = kClassName) {
    return std::string(class_name) + ".notificationDocumentLoadFailure";
  }
};

class PKNDocLoaderManager : public KNDocLoaderManager {
 public:
  PKNDocLoaderManager(std::shared_ptr<PVFile> file, std::weak_ptr<PKNDocLoaderControllerBase> controller,
                      std::uint32_t open_options);

  void documentLoaded(KNDocument* document) override;
  void portfolioLoaded(KNDocument* document) override;
  void documentLoadFailed(KNDocument* document) override;
  void saveLastViewedPosition(const KNLastViewedPosition& position) override;

  // The size differs from the one recorded and is not 0 (a file that
  // vanished has not changed).
  bool hasFileSizeChanged() const;
  void recordFileSize();
  std::shared_ptr<platform::ui::ViewController> documentViewController() const { return document_screen_.lock(); }
  std::string filePath() const;

 protected:
  std::shared_ptr<PKNDocLoaderControllerBase> controller() const { return controller_.lock(); }

 private:
  void loaded(KNDocument* document, bool portfolio);

  std::uint64_t recorded_file_size_ = 0;
  std::weak_ptr<PKNDocLoaderControllerBase> controller_;
  std::weak_ptr<platform::ui::ViewController> document_screen_;
};

class PKNDocLoaderControllerBase : public platform::ui::ViewController {
 public:
  PKNDocLoaderControllerBase(std::shared_ptr<PVFile> file, std::uint32_t open_options = 0,
                             std::int32_t page_index_override = -1);
  // Closes and deletes the manager when it owns it.
  ~PKNDocLoaderControllerBase() override;

  void ViewDidLoad() override;
  void ViewDidAppear(bool animated) override;
  void showProgress();
  void hideProgress();
  virtual bool progressControllerShowsBackground() { return false; }
  virtual platform::ui::View* progressControllerParentView() { return view(); }

  // The screen that shows the loaded document or portfolio; the base has
  // none to give (a fatal assertion).
  virtual std::shared_ptr<platform::ui::ViewController> standardDocLoaded(KNDocument* document,
                                                                          PKNDocLoaderManager* manager);
  virtual std::shared_ptr<platform::ui::ViewController> portfolioLoaded(KNDocument* document,
                                                                        PKNDocLoaderManager* manager);

  bool shouldDestroyDocLoaderManager = false;
  bool alreadyPushed = false;
  std::uint32_t openOptions;
  std::int32_t pageIndexOverride;
  PKNDocLoaderManager* docLoaderManager() const { return manager_; }
  const std::shared_ptr<PVFile>& file() const { return file_; }
  // The overlay's view while it is up (it shows on the main loop's next
  // pass); null once hidden.
  platform::ui::View* progressView() const;

 protected:
  // The manager of the file, which starts opening at once (the base makes
  // none: a fatal assertion).
  virtual PKNDocLoaderManager* makeDocLoaderManager();

 private:
  std::shared_ptr<PVFile> file_;
  // Owned when shouldDestroyDocLoaderManager is set; otherwise by the
  // screen that showed the document.
  PKNDocLoaderManager* manager_ = nullptr;
  std::shared_ptr<PKNProgressViewController> progress_;
};

// The open password asked in an alert: a secure field, Cancel, and Open
// (enabled once something is typed); the answer goes to the manager's
// answerPasswordRequest and the typed text is wiped once handed on. The
// buttons do nothing once alive has expired. Null when nothing could show
// it (the request is then answered as cancelled).
std::shared_ptr<platform::ui::AlertController> presentDocumentPasswordPrompt(KNDocLoaderManager& manager,
                                                                            KNStandardSecurityCallback* callback,
                                                                            std::weak_ptr<int> alive);
// Takes the prompt away, its field wiped.
void dismissDocumentPasswordPrompt(std::weak_ptr<platform::ui::AlertController>& prompt);

class PKNPlainDocLoaderManager : public PKNDocLoaderManager {
 public:
  // Starts opening.
  PKNPlainDocLoaderManager(std::shared_ptr<PVFile> file, std::weak_ptr<PKNDocLoaderControllerBase> controller,
                           std::uint32_t open_options);
  // Takes the prompt away (the request was answered as cancelled).
  ~PKNPlainDocLoaderManager() override;

  // An alert with a secure text field, Cancel and Open (enabled once
  // something is typed); the typed text is wiped once it is handed on.
  void requestDocumentPasswordFromUser(KNStandardSecurityCallback* callback) override;
  // Leaves the screen, then reports the failure.
  void documentLoadFailed(KNDocument* document) override;
  void setDocumentState(DocumentState state) override;
  // The password alert while it is up.
  std::shared_ptr<platform::ui::AlertController> passwordAlert() const { return prompt_.lock(); }

 private:
  void dismissPrompt();

  std::weak_ptr<platform::ui::AlertController> prompt_;
  // The prompt's buttons hold it weakly: nothing once the manager is gone.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

class PKNPlainDocLoaderController : public PKNDocLoaderControllerBase {
 public:
  using PKNDocLoaderControllerBase::PKNDocLoaderControllerBase;
  // The controller shows the document itself, and owns the manager.
  std::shared_ptr<platform::ui::ViewController> standardDocLoaded(KNDocument* document,
                                                                  PKNDocLoaderManager* manager) override;
  std::shared_ptr<platform::ui::ViewController> portfolioLoaded(KNDocument* document,
                                                                PKNDocLoaderManager* manager) override;

 protected:
  PKNDocLoaderManager* makeDocLoaderManager() override;
};

}  // namespace folivo
