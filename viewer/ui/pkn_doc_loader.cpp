/*
 * Takes a file from the screen that opens it to a shown document or a reported failure. The
 * controller makes its manager on first appearance, and the plain manager's constructor starts the
 * open. The outcome comes back through documentLoaded, portfolioLoaded or documentLoadFailed,
 * which reach the controller through a weak pointer and then post a notification. A locked file
 * goes through the password prompt, whose buttons answer the manager. The flag
 * shouldDestroyDocLoaderManager decides whether the controller's destructor closes and deletes the
 * manager.
 */
#include "viewer/ui/pkn_doc_loader.h"

#include <string.h>

#include <algorithm>
#include <filesystem>
#include <utility>

#include "platform/dispatch/main_loop.h"
#include "platform/dispatch/notification_center.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/text_field.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_pdf_optimiser.h"
#include "viewer/core/viewer_assert.h"
#include "viewer/ui/file_open_utils.h"
#include "viewer/ui/kn_ui_utils.h"
#include "viewer/ui/pv_string.h"

namespace folivo {
namespace {

using platform::ui::AlertAction;
using platform::ui::AlertController;

// Uses the non-throwing overload, so a missing file gives 0, the same result as an empty one;
// hasFileSizeChanged treats 0 as no answer.
std::uint64_t fileSize(const std::string& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  return error ? 0 : static_cast<std::uint64_t>(size);
}

// Zeros the field's text before it goes: the toolkit's copy of a password
// must not outlive its use.
void wipeField(platform::ui::TextField& field) {
  // The cast reaches the field's own buffer, since clearing a copy would leave the password there.
  // The bytes go before set_text, which could otherwise free or keep the old buffer uncleared;
  // explicit_bzero is used because a compiler may drop a memset of memory that is not read again.
  std::string& text = const_cast<std::string&>(field.text());
  if (!text.empty()) ::explicit_bzero(text.data(), text.size());
  field.set_text(std::string());
}

}  // namespace

// ---- PKNDocLoaderManager

PKNDocLoaderManager::PKNDocLoaderManager(std::shared_ptr<PVFile> file,
                                         std::weak_ptr<PKNDocLoaderControllerBase> controller,
                                         std::uint32_t open_options)
    : KNDocLoaderManager(std::move(file), open_options), controller_(std::move(controller)) {
  // The viewer never works on a file being replaced by its optimisation.
  KNPDFOptimiser::shared().fileWasOpenedWithDocLoaderManager(this);
  recordFileSize();
}

std::string PKNDocLoaderManager::filePath() const {
  return getFile() ? std::string(getFile()->getFilePath().view()) : std::string();
}

// Compares lengths only. With 1000 recorded, a file now 1004 bytes long has changed, one rewritten
// at 1000 has not, and a deleted one gives 0 and counts as unchanged.
bool PKNDocLoaderManager::hasFileSizeChanged() const {
  const std::uint64_t size = fileSize(filePath());
  return size != 0 && size != recorded_file_size_;
}

void PKNDocLoaderManager::recordFileSize() { recorded_file_size_ = fileSize(filePath()); }

// Shared end of both successful outcomes. If the controller has gone, no screen is kept but the
// success notification is still posted.
void PKNDocLoaderManager::loaded(KNDocument* document, bool portfolio) {
  std::shared_ptr<platform::ui::ViewController> screen;
  if (std::shared_ptr<PKNDocLoaderControllerBase> controller = controller_.lock())
    screen = portfolio ? controller->portfolioLoaded(document, this) : controller->standardDocLoaded(document, this);
  // Set before the post, so an observer can already ask documentViewController for the screen;
  // held weakly, so the manager does not keep it alive.
  document_screen_ = screen;
  platform::dispatch::NotificationCenter::Default().Post(
      PKNDocLoaderManagerNotifications::notificationDocumentLoadSuccess());
}

void PKNDocLoaderManager::documentLoaded(KNDocument* document) { loaded(document, false); }

void PKNDocLoaderManager::portfolioLoaded(KNDocument* document) { loaded(document, true); }

void PKNDocLoaderManager::documentLoadFailed(KNDocument*) {
  // This reference is released when the function returns. If it were the last, the controller
  // would delete this manager right here, which is why PKNPlainDocLoaderManager holds the screen
  // past this call.
  std::shared_ptr<PKNDocLoaderControllerBase> controller = controller_.lock();
  // Nobody else will own the manager: its controller deletes it.
  if (controller && !document_screen_.lock()) controller->shouldDestroyDocLoaderManager = true;
  platform::dispatch::NotificationCenter::Default().Post(
      PKNDocLoaderManagerNotifications::notificationDocumentLoadFailure(), nullptr,
      {{PKNDocLoaderManagerNotifications::kObjectKey, filePath()}});
  controller_.reset();
  document_screen_.reset();
}

void PKNDocLoaderManager::saveLastViewedPosition(const KNLastViewedPosition& position) {
  FileOpenUtils::shared().setLastViewedPosition(position, filePath());
}

// ---- PKNDocLoaderControllerBase

PKNDocLoaderControllerBase::PKNDocLoaderControllerBase(std::shared_ptr<PVFile> file, std::uint32_t open_options,
                                                       std::int32_t page_index_override)
    : openOptions(open_options), pageIndexOverride(page_index_override), file_(std::move(file)) {
  // Reads the member because the parameter has been moved from. A path such as /docs/plain.pdf
  // gives the title plain.pdf; a null file gives an empty title.
  const std::string path = file_ ? std::string(file_->getFilePath().view()) : std::string();
  set_title(std::filesystem::path(path).filename().string());
}

PKNDocLoaderControllerBase::~PKNDocLoaderControllerBase() {
  if (shouldDestroyDocLoaderManager && manager_) {
    // Closing comes before the delete, while the object is whole, so the virtual call reaches the
    // derived override; PKNPlainDocLoaderManager takes its password prompt away there.
    manager_->setDocumentState(DocumentState::Closed);
    delete manager_;
    manager_ = nullptr;
  }
  hideProgress();
}

void PKNDocLoaderControllerBase::ViewDidLoad() { showProgress(); }

void PKNDocLoaderControllerBase::showProgress() {
  // Removes an overlay already up, so repeated calls leave one at most.
  hideProgress();
  platform::ui::View* parent = progressControllerParentView();
  if (!parent) return;
  progress_ = PKNProgressViewController::initWithController({}, parent->shared_from_this());
  progress_->showProgressViewShowingBackground(progressControllerShowsBackground(), 0);
}

void PKNDocLoaderControllerBase::hideProgress() {
  if (progress_) progress_->dismissProgressView();
  progress_.reset();
}

platform::ui::View* PKNDocLoaderControllerBase::progressView() const { return progress_ ? progress_->view() : nullptr; }

void PKNDocLoaderControllerBase::ViewDidAppear(bool animated) {
  ViewController::ViewDidAppear(animated);
  // The screen can appear again after something covered it; a second manager would open the file
  // twice and lose the pointer to the first.
  if (alreadyPushed) return;
  manager_ = makeDocLoaderManager();
  if (manager_ && pageIndexOverride != -1) {
    const KNLastViewedPosition stored = FileOpenUtils::shared().lastViewedPositionForFile(manager_->filePath());
    // Writes only on a difference: with page 5 requested, a position stored for page 2 is replaced
    // as a whole, while one stored for page 5 keeps its other values.
    if (stored.pageIndex != pageIndexOverride)
      manager_->saveLastViewedPosition({pageIndexOverride, {0, 0}, 0.0, 0.0f, 4});
  }
  alreadyPushed = true;
}

PKNDocLoaderManager* PKNDocLoaderControllerBase::makeDocLoaderManager() {
  // The negated string literal is always false, so the assertion fails whenever this runs and its
  // text says why; a subclass has to override the method.
  KN_ASSERT(!"PKNDocLoaderController makes no loader manager of its own");
  return nullptr;
}

std::shared_ptr<platform::ui::ViewController> PKNDocLoaderControllerBase::standardDocLoaded(KNDocument*,
                                                                                         PKNDocLoaderManager*) {
  KN_ASSERT(!"PKNDocLoaderController shows no document of its own");
  return nullptr;
}

std::shared_ptr<platform::ui::ViewController> PKNDocLoaderControllerBase::portfolioLoaded(KNDocument*,
                                                                                       PKNDocLoaderManager*) {
  KN_ASSERT(!"PKNDocLoaderController shows no portfolio of its own");
  return nullptr;
}

// ---- The plain screen

namespace {

// Open is enabled exactly while the field holds something.
class PasswordFieldDelegate final : public platform::ui::TextField::Delegate {
 public:
  // Weak because the alert's actions hold this delegate; a strong pointer back would keep both
  // alive.
  std::weak_ptr<AlertController> alert;
  bool ShouldChangeCharacters(platform::ui::TextField& field, std::size_t, std::size_t length,
                              const std::string& replacement) override {
    // The field still holds the old text here, so the new length is worked out: replacing 2 of 3
    // characters with 1 gives 3 - 2 + 1 = 2, and deleting a sole character gives 0, which disables
    // Open. The min stops the unsigned subtraction from wrapping.
    const std::size_t after = field.text().size() - std::min(length, field.text().size()) + replacement.size();
    if (std::shared_ptr<AlertController> shown = alert.lock())
      shown->SetActionEnabled(viewerString("IDS_OPEN_STR"), after > 0);
    return true;
  }
};

}  // namespace

std::shared_ptr<AlertController> presentDocumentPasswordPrompt(KNDocLoaderManager& manager,
                                                              KNStandardSecurityCallback* callback,
                                                              std::weak_ptr<int> alive) {
  // Asked again: the password tried was wrong, and the dialog says so.
  auto alert = AlertController::Make(viewerString("IDS_PASSWORD_DIALOG_TITLE"),
                                     viewerString(callback && callback->retry ? "IDS_PASSWORD_DIALOG_WRONG_MESSAGE"
                                                                             : "IDS_PASSWORD_DIALOG_MESSAGE"));
  // The field holds its delegate weakly; the alert's actions keep it.
  auto delegate = std::make_shared<PasswordFieldDelegate>();
  delegate->alert = alert;
  alert->AddTextField([delegate](platform::ui::TextField& field) {
    field.secure_text_entry = true;
    field.placeholder = viewerString("IDS_PASSWORD_STR");
    field.set_accessibility_identifier("PasswordField");
    field.set_delegate(delegate);
  });
  KNDocLoaderManager* m = &manager;
  // The actions live in the alert, so a strong pointer captured in them would form a cycle.
  const std::weak_ptr<AlertController> weak_alert = alert;
  alert->AddAction({viewerString("IDS_CANCEL_STR"), AlertAction::Style::kCancel,
                    [m, alive, weak_alert, callback, delegate](const AlertAction&) {
                      // Comes first because m is a raw pointer that dangles once the manager is
                      // gone.
                      if (alive.expired()) return;
                      if (std::shared_ptr<AlertController> shown = weak_alert.lock())
                        wipeField(*shown->text_fields().front());
                      m->answerPasswordRequest(callback, nullptr);
                    }});
  AlertAction open{viewerString("IDS_OPEN_STR"), AlertAction::Style::kDefault,
                   [m, alive, weak_alert, callback, delegate](const AlertAction&) {
                     if (alive.expired()) return;
                     std::string typed;
                     if (std::shared_ptr<AlertController> shown = weak_alert.lock()) {
                       typed = shown->text_fields().front()->text();
                       wipeField(*shown->text_fields().front());
                     }
                     // A pointer to the typed text is an answer, even when the text is empty; null
                     // is a cancel. The local copy is zeroed only after the call, which needs it.
                     m->answerPasswordRequest(callback, &typed);
                     if (!typed.empty()) ::explicit_bzero(typed.data(), typed.size());
                   }};
  open.enabled = false;
  alert->AddAction(std::move(open));
  platform::ui::ViewController* top = utils::topPresentingViewController();
  if (!top || top->presented_view_controller()) {
    // Nowhere to ask: as if the user cancelled.
    manager.answerPasswordRequest(callback, nullptr);
    return nullptr;
  }
  top->Present(alert, true);
  alert->view()->set_accessibility_identifier("PasswordAlert");
  return alert;
}

void dismissDocumentPasswordPrompt(std::weak_ptr<AlertController>& prompt) {
  std::shared_ptr<AlertController> shown = prompt.lock();
  // Cleared first, so a second call returns early. This only removes the alert; it gives no answer
  // to the request.
  prompt.reset();
  if (!shown) return;
  if (!shown->text_fields().empty()) wipeField(*shown->text_fields().front());
  if (platform::ui::ViewController* presenter = shown->presenting_view_controller()) presenter->Dismiss(false);
}

PKNPlainDocLoaderManager::PKNPlainDocLoaderManager(std::shared_ptr<PVFile> file,
                                                   std::weak_ptr<PKNDocLoaderControllerBase> controller,
                                                   std::uint32_t open_options)
    : PKNDocLoaderManager(std::move(file), std::move(controller), open_options) {
  // Called in this constructor's body and not in the base's: only now do virtual calls reach this
  // class's overrides, and prompt_ and alive_ exist.
  openDocument();
}

PKNPlainDocLoaderManager::~PKNPlainDocLoaderManager() { dismissPrompt(); }

void PKNPlainDocLoaderManager::dismissPrompt() { dismissDocumentPasswordPrompt(prompt_); }

void PKNPlainDocLoaderManager::setDocumentState(DocumentState state) {
  // The prompt goes first, so that no button is left to answer for a document being closed.
  if (state == DocumentState::Closed) dismissPrompt();
  KNDocLoaderManager::setDocumentState(state);
}

void PKNPlainDocLoaderManager::requestDocumentPasswordFromUser(KNStandardSecurityCallback* callback) {
  prompt_ = presentDocumentPasswordPrompt(*this, callback, alive_);
}

void PKNPlainDocLoaderManager::documentLoadFailed(KNDocument* document) {
  dismissPrompt();
  // Leaving the screen may drop the controller's last reference; it goes
  // (and deletes this manager) on a later pass of the loop, not in here.
  std::shared_ptr<platform::ui::ViewController> leaving;
  if (std::shared_ptr<PKNDocLoaderControllerBase> owner = controller()) {
    platform::ui::NavigationController* navigation = owner->navigation_controller();
    // Pops only when this screen is on top and is not the root: with a browser below it the stack
    // has 2 entries and it is popped, while as the sole entry it stays.
    if (navigation && navigation->view_controllers().size() > 1 &&
        navigation->view_controllers().back() == owner)
      leaving = navigation->Pop(true);
    else if (owner->presenting_view_controller())
      owner->Dismiss(true);
    if (!leaving) leaving = owner;
  }
  // Runs after the screen has left and clears the controller pointer, so controller() must be read
  // before it.
  PKNDocLoaderManager::documentLoadFailed(document);
  if (leaving) platform::dispatch::MainLoop::Main().Post([leaving] {}, "release the failed document's screen");
}

// ---- PKNPlainDocLoaderController

std::shared_ptr<platform::ui::ViewController> PKNPlainDocLoaderController::standardDocLoaded(KNDocument*,
                                                                                          PKNDocLoaderManager*) {
  hideProgress();
  shouldDestroyDocLoaderManager = true;
  // Returning itself makes documentViewController give this controller. shared_from_this needs the
  // controller to be owned by a shared_ptr.
  return shared_from_this();
}

std::shared_ptr<platform::ui::ViewController> PKNPlainDocLoaderController::portfolioLoaded(
    KNDocument* document, PKNDocLoaderManager* manager) {
  return standardDocLoaded(document, manager);
}

PKNDocLoaderManager* PKNPlainDocLoaderController::makeDocLoaderManager() {
  // No document screen takes the manager over: the controller owns it from
  // the start, so that leaving during the password prompt closes it too.
  shouldDestroyDocLoaderManager = true;
  // The constructor starts the open, and docLoaderManager gives null until ViewDidAppear has
  // stored the pointer returned here.
  return new PKNPlainDocLoaderManager(
      file(), std::static_pointer_cast<PKNDocLoaderControllerBase>(shared_from_this()), openOptions);
}

}  // namespace folivo
