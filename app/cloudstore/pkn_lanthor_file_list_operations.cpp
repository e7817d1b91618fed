// The cloud list's server operations: delete and move as chains over the
// chosen items, one item at a time, rename and add folder; each under the
// screen's progress display, each failure turned into a message. A tap on
// the display stops a chain after the step under way.
#include <utility>

#include "app/browser/kn_connector_labels.h"
#include "app/browser/pkn_folder_browser_view_controller.h"
#include "app/cloudfiles/pkn_lanthor_folder.h"
#include "app/cloudstore/pkn_lanthor_file_list_view_controller.h"
#include "app/cloudstore/pkn_lanthor_folder_list_view_controller.h"
#include "app/strings/kn_string.h"
#include "app/analytics/kn_zfk_analytics.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/net/net_error.h"
#include "platform/settings/value.h"
#include "platform/ui/gesture_recognizer.h"
#include "services/cloud/sv_services_auth_manager.h"
#include "services/cloud/sv_services_constants.h"
#include "services/cloud/sv_services_manager.h"
#include "services/workflows/kn_services_manager.h"

namespace app {

using folivo::SVServicesConstants;

// One run of deletes or moves, shared by pointer among its callbacks and alert buttons. The item
// at the front of items is the one being worked on; it stays there until its step has ended, so a
// failure handler can still read its name and type.
struct PKNLanthorFileListViewController::Chain {
  std::vector<std::shared_ptr<PKNLanthorFileInfo>> items;
  // Set at the start and left alone afterwards: a chain of three that is down to its last item
  // still counts as a batch and offers Cancel and Continue after a failure.
  bool single = false;               // the chain began with one item
  // Empty marks a delete. presentChainAlert tells the two kinds of chain apart by this field
  // alone, so a move must carry an id that is not empty.
  std::string folder_id;             // a move's destination
  std::vector<std::string> skipped;  // items that may not be deleted
  // Once set, the chain's steps, failure handlers and finish return at once, so a late callback or
  // a second button press sends no further request and relists nothing.
  bool finished = false;
};

namespace {

enum class OperationFailure { kOffline, kService, kOther };

// Sorts by the error's domain, since a code has meaning just within its domain. The platform's and
// the services' network domains both count as offline whatever the code; the services' own domain
// is an answer from the service.
OperationFailure ClassifyOperationError(const platform::Error& error) {
  if (error.domain() == platform::net::kNetErrorDomain ||
      error.domain() == SVServicesConstants::servicesNetworkErrorDomain)
    return OperationFailure::kOffline;
  if (error.domain() == SVServicesConstants::servicesErrorDomain) return OperationFailure::kService;
  return OperationFailure::kOther;
}

// The domain is checked along with the code, so a 404 from some other domain is not taken for the
// service's 404.
bool IsServiceStatus(const platform::Error& error, long status) {
  return ClassifyOperationError(error) == OperationFailure::kService && error.code() == status;
}

// The service's own reason for refusing a name ("error"."code"), for a
// refused request (the service answers a clash with 400 or 409).
std::string RefusedNameCode(const platform::Error& error) {
  // With another status the result is empty, which matches neither name code, so the callers go on
  // to their other messages.
  if (!IsServiceStatus(error, 400) && !IsServiceStatus(error, 409)) return {};
  // The body is taken apart step by step: no entry, an entry that is not a dictionary, no code in
  // it, or a code that is not a string each end in the empty result.
  const auto* body = error.UserInfoEntry<platform::settings::Value>("error");
  const auto* record = body ? body->dictionary() : nullptr;
  if (!record) return {};
  auto it = (*record)->find("code");
  if (it == (*record)->end() || !it->second.string()) return {};
  return *it->second.string();
}

std::string Replacing(std::string text, std::string_view placeholder, const std::string& value) {
  // The search resumes behind the inserted value, not at its start. A file that is itself called
  // $FILE_NAME$ is put in at position 0, the next search begins at 11, and the loop ends; starting
  // again at 0 would find the same text for ever.
  for (std::size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size()))
    text.replace(at, placeholder.size(), value);
  return text;
}

std::string WithFileName(const std::string& text, const std::string& name) { return Replacing(text, "$FILE_NAME$", name); }
std::string WithFolderName(const std::string& text, const std::string& name) {
  return Replacing(text, "$FOLDER_NAME$", name);
}
std::optional<std::string> SourceOf(const PKNLanthorFileInfo& item) {
  // Without metadata the source is unknown, and the callers pass the empty optional on to
  // stringReplacingLabelForConnector.
  if (!item.metadata()) return std::nullopt;
  return item.metadata()->source;
}

// Runs the block on the main queue while the screen is still there.
template <typename... Args, typename Block>
std::function<void(Args...)> OnMainWhileAlive(std::weak_ptr<PKNLanthorFileListViewController> weak, Block block) {
  // The weak pointer is locked on the main queue, not when the callback arrives, and the locked
  // pointer holds the screen while the block runs. The arguments are copied into the queued block,
  // because an error passed by reference may be gone by then.
  return [weak, block](Args... args) {
    platform::dispatch::MainQueue().Async([weak, block, args...]() mutable {
      if (auto screen = weak.lock()) block(*screen, args...);
    });
  };
}

}  // namespace

// ---- The progress display

void PKNLanthorFileListViewController::showHUDWithText(const std::string& text) {
  platform::ui::View* parent = folivo::PKNModalProgressHUD::fullScreenParentView();
  // The display is built once, with its tap handler, and then reused; later operations change just
  // its text and state.
  if (!hud_) {
    hud_ = std::make_shared<folivo::PKNModalProgressHUD>(parent);
    hud_->setDetailsText(KNString::IDS_TAP_TO_CANCEL_STR());
    hud_->dimBackground = true;
    // Hiding takes the display out of its parent. That is why it is added again on a later show,
    // and why hudWasCanceledAt ignores a display with no superview.
    hud_->removeFromSuperViewOnHide = true;
    auto tap = std::make_shared<platform::ui::TapGestureRecognizer>();
    tap->AddTarget<PKNLanthorFileListViewController>(
        std::static_pointer_cast<PKNLanthorFileListViewController>(self()),
        [](PKNLanthorFileListViewController& screen, platform::ui::GestureRecognizer& recognizer) {
          // The location is taken in the coordinates of the display's superview, the space into
          // which hudWasCanceledAt converts the panel's frame.
          if (auto* parent_view = recognizer.view() ? recognizer.view()->superview() : nullptr)
            screen.hudWasCanceledAt(recognizer.LocationIn(parent_view));
        });
    hud_->AddGestureRecognizer(tap);
  }
  if (parent && hud_->superview() != parent) parent->AddSubview(hud_);
  hud_->setLabelText(text);
  // Must be set before a chain takes its first step: deleteFirstFile and moveFirstFile read an
  // idle display as a cancel and end the chain without sending anything.
  hud_->taskInProgress = true;
  hud_->show(true);
  editing_request_queued_ = true;
}

void PKNLanthorFileListViewController::hudWasCanceledAt(platform::ui::Point location) {
  if (!hud_ || !hud_->superview()) return;
  // A tap on the dimmed area around the panel is no cancel.
  if (!hud_->ConvertRectTo(hud_->panelFrame(), hud_->superview()).Contains(location)) return;
  // For a chain this is the whole of the cancel. The request under way is not recalled; its
  // callback leads to the next step, which finds the display idle. Tapped during the second of
  // five items, the second runs to its end and the other three are not sent.
  hideHud();
  // A download for a mail, a print or a conversion ends with the tap.
  if (cancel_load_) {
    // The member is emptied before the cancel runs. The callbacks in withLocalCopy compare it with
    // their own pointer and keep quiet when the two differ; if the cancel reported back at once
    // with the member still set, the download would look live and raise an alert. The local
    // pointer keeps the function alive during its own call.
    const std::shared_ptr<std::function<void()>> cancel = std::move(cancel_load_);
    cancel_load_ = nullptr;
    editing_request_queued_ = false;
    if (*cancel) (*cancel)();
  }
  reloadFileList();
}

void PKNLanthorFileListViewController::hideHud() {
  if (!hud_) return;
  hud_->taskInProgress = false;
  hud_->hide(true);
}

void PKNLanthorFileListViewController::editCompleted() {
  editing_request_queued_ = false;
  reloadFileList();
}

void PKNLanthorFileListViewController::finish(Chain& chain, bool relist) {
  // Several paths can lead here for the same chain, such as an alert button and a callback; the
  // first one does the work and the others change nothing.
  if (chain.finished) return;
  chain.finished = true;
  editing_request_queued_ = false;
  if (relist) reloadFileList();
}

// ---- Alerts

void PKNLanthorFileListViewController::presentAlertController(
    const std::shared_ptr<platform::ui::AlertController>& alert) {
  // When set, this hook takes the place of the real presentation, which lets a test collect the
  // alerts.
  if (present_alert) present_alert(alert);
  else presentFromFrontmost(alert);
}

void PKNLanthorFileListViewController::presentAlert(const std::string& message, std::function<void()> ok) {
  auto alert = platform::ui::AlertController::Make("", message);
  alert->AddAction({KNString::IDS_OK_STR(), platform::ui::AlertAction::Style::kDefault,
                    [ok = std::move(ok)](const platform::ui::AlertAction&) {
                      // A plain notice comes with an empty function, and calling that would throw
                      // std::bad_function_call.
                      if (ok) ok();
                    }});
  presentAlertController(alert);
}

// Reports one failed item and lets the buttons decide how the chain goes on. No request is under
// way while the message is up, so the chain stands still until a button is pressed.
void PKNLanthorFileListViewController::presentChainAlert(const std::shared_ptr<Chain>& chain,
                                                         const std::string& message) {
  const bool deleting = chain->folder_id.empty();
  std::weak_ptr<PKNLanthorFileListViewController> weak =
      std::static_pointer_cast<PKNLanthorFileListViewController>(self());
  auto go_on = [weak, chain, deleting](const platform::ui::AlertAction&) {
    auto screen = weak.lock();
    if (!screen) return;
    // Both checks drop the front item before they do anything else, so going on passes over the
    // failed item and does not try it again.
    if (deleting) screen->checkForCompletionOfDelete(chain);
    else screen->checkForCompletionOfMove(chain);
  };
  auto alert = platform::ui::AlertController::Make("", message);
  // A single delete hides the display at once, and its OK just finishes and relists. A single move
  // keeps the display up behind the message; its OK goes through checkForCompletionOfMove, which
  // hides it.
  if (chain->single) {
    // One item: the message is the end of the operation.
    if (deleting) hideHud();
    alert->AddAction({KNString::IDS_OK_STR(), platform::ui::AlertAction::Style::kDefault,
                      [weak, chain, deleting, go_on](const platform::ui::AlertAction& action) {
                        auto screen = weak.lock();
                        if (!screen) return;
                        if (deleting) screen->finish(*chain);
                        else go_on(action);
                      }});
  } else {
    // Cancel leaves the items not yet tried where they are. The list is still fetched again, as
    // earlier items of the chain may already be gone or moved.
    alert->AddAction({KNString::IDS_CANCEL_STR(), platform::ui::AlertAction::Style::kCancel,
                      [weak, chain](const platform::ui::AlertAction&) {
                        if (auto screen = weak.lock()) {
                          screen->hideHud();
                          screen->finish(*chain);
                        }
                      }});
    alert->AddAction({KNString::IDS_CONTINUE_STR(), platform::ui::AlertAction::Style::kDefault, go_on});
  }
  presentAlertController(alert);
}

// ---- Delete

void PKNLanthorFileListViewController::deleteFiles(const std::vector<PKNFileInfoPtr>& files) {
  auto chain = std::make_shared<Chain>();
  for (const auto& file : files)
    if (auto item = std::dynamic_pointer_cast<PKNLanthorFileInfo>(file)) chain->items.push_back(std::move(item));
  // Entries that are not cloud items were dropped by the cast. With none left, no display may come
  // up, since no step would follow to take it down.
  if (chain->items.empty()) return;
  chain->single = chain->items.size() == 1;
  showHUDWithText(chain->single ? KNString::IDS_CLOUD_FILE_DELETE_PROGRESS_STR()
                                : KNString::IDS_CLOUD_FILES_DELETE_PROGRESS_STR());
  trackEvent(chain->single ? KNZFKAnalytics::MY_DOCUMENTS_ZEFIRA_DELETE_SINGLE()
                           : KNZFKAnalytics::MY_DOCUMENTS_ZEFIRA_DELETE_BATCH());
  deleteFirstFile(chain);
}

void PKNLanthorFileListViewController::deleteFirstFile(const std::shared_ptr<Chain>& chain) {
  if (chain->finished) return;
  if (!taskInProgress()) {
    finish(*chain);
    return;
  }
  // An item that may not be deleted is passed over and named at the end,
  // instead of leaving the chain waiting under the display.
  while (!chain->items.empty() && !chain->items.front()->canDelete()) {
    chain->skipped.push_back(chain->items.front()->name());
    chain->items.erase(chain->items.begin());
  }
  // Nothing that remained may be deleted. The check below then has no front item to drop and goes
  // straight to the closing message.
  if (chain->items.empty()) {
    checkForCompletionOfDelete(chain);
    return;
  }
  std::weak_ptr<PKNLanthorFileListViewController> weak =
      std::static_pointer_cast<PKNLanthorFileListViewController>(self());
  // One request at a time: the next is sent from the callback of this one. The callbacks hold the
  // chain strongly but the screen weakly, so when the screen goes away the chain ends with the
  // step under way.
  chain->items.front()->deleteWithSuccess(
      OnMainWhileAlive<>(weak, [chain](PKNLanthorFileListViewController& screen) {
        screen.checkForCompletionOfDelete(chain);
      }),
      OnMainWhileAlive<const platform::Error&>(
          weak, [chain](PKNLanthorFileListViewController& screen, const platform::Error& error) {
            screen.deleteFailed(chain, error);
          }));
}

// Drops the item just dealt with and starts the next, or closes the chain. With A, B and C, where
// B may not be deleted: A succeeds and is dropped, deleteFirstFile puts B among the skipped and
// sends C, and after C the items are empty, so one message names B and the chain finishes.
void PKNLanthorFileListViewController::checkForCompletionOfDelete(const std::shared_ptr<Chain>& chain) {
  if (chain->finished) return;
  if (!chain->items.empty()) chain->items.erase(chain->items.begin());
  if (!chain->items.empty()) {
    deleteFirstFile(chain);
    return;
  }
  if (!chain->skipped.empty()) {
    std::string names;
    // Two skipped items read "a.pdf, b.pdf", and the joined text fills the placeholder meant for
    // one name.
    for (const auto& name : chain->skipped) names += (names.empty() ? "" : ", ") + name;
    hideHud();
    presentAlert(WithFileName(KNString::IDS_CLOUD_DELETE_FILE_GENERIC_ERROR(), names));
  }
  finish(*chain);
}

void PKNLanthorFileListViewController::deleteFailed(const std::shared_ptr<Chain>& chain, const platform::Error& error) {
  if (chain->finished || chain->items.empty()) return;
  const PKNLanthorFileInfo& item = *chain->items.front();
  const bool folder = item.isDirectory();
  const OperationFailure kind = ClassifyOperationError(error);
  // Losing the network ends the whole delete, with no choice to continue, as the next items would
  // meet the same failure. The message is left out when a tap has already hidden the display.
  if (kind == OperationFailure::kOffline) {
    if (taskInProgress())
      presentAlert(stringReplacingLabelForConnector(
          folder ? KNString::IDS_CLOUD_DELETE_FOLDER_OFFLINE() : KNString::IDS_CLOUD_DELETE_FILE_OFFLINE(), SourceOf(item)));
    hideHud();
    // Offline the list stays as it is until it is shown or refreshed again.
    finish(*chain, false);
    return;
  }
  if (!taskInProgress() || IsServiceStatus(error, 404)) {
    // Gone already, or stopped by the user: the chain goes on (and stops
    // at the idle display).
    checkForCompletionOfDelete(chain);
    return;
  }
  std::string message;
  // Folder and file texts go with different placeholders, so each is filled by its own helper.
  if (IsServiceStatus(error, 403))
    message = folder ? WithFolderName(KNString::IDS_CLOUD_DELETE_FOLDER_FORBIDDEN(), item.name())
                     : WithFileName(KNString::IDS_CLOUD_DELETE_FILE_FORBIDDEN(), item.name());
  else if (folder) message = WithFolderName(KNString::IDS_CLOUD_DELETE_DIR_GENERIC_ERROR(), item.name());
  else message = WithFileName(KNString::IDS_CLOUD_DELETE_FILE_GENERIC_ERROR(), item.name());
  presentChainAlert(chain, message);
}

// ---- Rename

void PKNLanthorFileListViewController::renameFile(const PKNFileInfoPtr& file, const std::string& new_name,
                                                  std::function<void()> completion) {
  auto item = std::dynamic_pointer_cast<PKNLanthorFileInfo>(file);
  if (!item) return;
  showHUDWithText(KNString::IDS_CLOUD_FILE_RENAME_PROGRESS_STR());
  std::weak_ptr<PKNLanthorFileListViewController> weak =
      std::static_pointer_cast<PKNLanthorFileListViewController>(self());
  // The item moves its cached copy and thumbnail along with the name.
  item->renameWithFilename(
      new_name,
      OnMainWhileAlive<>(weak, [completion](PKNLanthorFileListViewController& screen) {
        // A success counts even if a tap has hidden the display meanwhile, since the service has
        // made the change. The completion runs after the new listing is asked for, and not at all
        // on a failure or when the screen is gone.
        trackEvent(KNZFKAnalytics::MY_DOCUMENTS_ZEFIRA_RENAME_SINGLE());
        screen.editCompleted();
        if (completion) completion();
      }),
      OnMainWhileAlive<const platform::Error&>(
          weak, [item, new_name](PKNLanthorFileListViewController& screen, const platform::Error& error) {
            if (!screen.taskInProgress()) return;
            const bool folder = item->isDirectory();
            // Empty unless the status was 400 or 409, so the two name cases cannot hide the 404
            // case further down.
            const std::string code = RefusedNameCode(error);
            std::string message;
            if (ClassifyOperationError(error) == OperationFailure::kOffline)
              message = stringReplacingLabelForConnector(
                  folder ? KNString::IDS_CLOUD_RENAME_FOLDER_OFFLINE() : KNString::IDS_CLOUD_RENAME_FILE_OFFLINE(),
                  SourceOf(*item));
            else if (code == SVServicesConstants::errorCodeDuplicateName)
              message = folder ? WithFolderName(KNString::IDS_CLOUD_RENAME_FOLDER_DUPLICATE_ERROR(), new_name)
                               : WithFileName(KNString::IDS_CLOUD_RENAME_FILE_DUPLICATE_ERROR(), new_name);
            else if (code == SVServicesConstants::errorCodeIllegalName)
              message = KNString::IDS_CLOUD_RENAME_ILLEGAL_NAME_ERROR();
            else if (IsServiceStatus(error, 404))
              message = stringReplacingLabelForConnector(folder ? KNString::IDS_CLOUD_RENAME_ERROR_DIR_NOT_FOUND()
                                                                : KNString::IDS_CLOUD_RENAME_ERROR_FILE_NOT_FOUND(),
                                                         SourceOf(*item));
            else
              message = folder ? KNString::IDS_CLOUD_RENAME_FOLDER_GENERIC_ERROR()
                               : KNString::IDS_CLOUD_RENAME_FILE_GENERIC_ERROR();
            screen.hideHud();
            screen.editing_request_queued_ = false;
            std::weak_ptr<PKNLanthorFileListViewController> again =
                std::static_pointer_cast<PKNLanthorFileListViewController>(screen.self());
            // The qualified call picks the base list's renameFile, which takes the item without a
            // new name, instead of the override here. The screen is held weakly because the
            // message may outlast it.
            screen.presentAlert(message, [again, item] {
              if (auto s = again.lock()) s->PKNFileListViewController::renameFile(item);
            });
          }));
}

// ---- Add folder

void PKNLanthorFileListViewController::addFolderWithName(const std::string& name) {
  const std::optional<std::string> parent_id = folder() ? PKNLanthorFolder::assetID(*folder()) : std::nullopt;
  // A folder with no asset id cannot take a new one: nothing is sent and no display comes up.
  if (!parent_id) return;
  showHUDWithText(KNString::IDS_CLOUD_FOLDER_CREATE_PROGRESS_STR());
  std::weak_ptr<PKNLanthorFileListViewController> weak =
      std::static_pointer_cast<PKNLanthorFileListViewController>(self());
  // The value passed on success is not used; the new listing brings the folder in.
  folivo::SVServicesManager::shared()->addFolderWithName(
      name, *parent_id,
      [weak](const std::optional<std::string>&) {
        platform::dispatch::MainQueue().Async([weak] {
          if (auto screen = weak.lock()) {
            trackEvent(KNZFKAnalytics::MY_DOCUMENTS_ZEFIRA_CREATE_FOLDER());
            screen->editCompleted();
          }
        });
      },
      OnMainWhileAlive<const platform::Error&>(
          weak, [name](PKNLanthorFileListViewController& screen, const platform::Error& error) {
            screen.addFolderFailed(name, error);
          }));
}

void PKNLanthorFileListViewController::addFolderFailed(const std::string& name, const platform::Error& error) {
  hideHud();
  editing_request_queued_ = false;
  const std::optional<std::string> source = folder() ? PKNLanthorFolder::source(*folder()) : std::nullopt;
  if (ClassifyOperationError(error) == OperationFailure::kOffline) {
    // The connector's label goes in first and the folder's name last, so the label's replacement
    // does not touch text that came with the name.
    presentAlert(WithFolderName(stringReplacingLabelForConnector(KNString::IDS_CLOUD_FOLDER_CREATE_OFFLINE(), source), name));
    return;
  }
  const std::string code = RefusedNameCode(error);
  std::string message;
  if (code == SVServicesConstants::errorCodeIllegalName) message = KNString::IDS_CLOUD_FOLDER_CREATE_ILLEGAL_NAME_ERROR();
  else if (code == SVServicesConstants::errorCodeDuplicateName)
    message = WithFolderName(KNString::IDS_CLOUD_FOLDER_CREATE_DUPLICATE_ERROR(), name);
  else message = stringReplacingLabelForConnector(KNString::IDS_CLOUD_FOLDER_CREATE_GENERIC_ERROR(), source);
  std::weak_ptr<PKNLanthorFileListViewController> weak =
      std::static_pointer_cast<PKNLanthorFileListViewController>(self());
  // After a refusal OK opens the add folder prompt again for another try. The offline case above
  // returns earlier with a plain OK, as another name would not help there.
  presentAlert(message, [weak] {
    if (auto screen = weak.lock()) screen->presentAddFolderUI();
  });
}

// ---- Move

void PKNLanthorFileListViewController::moveFiles(const std::vector<PKNFileInfoPtr>& files) {
  if (files.empty()) return;
  // Checked before the chooser opens, so that nobody picks a destination in vain. No chain exists
  // yet; it starts when the chooser hands back a folder.
  const bool reachable =
      network_reachable ? network_reachable() : folivo::SVServicesAuthManager::shared().networkReachable();
  if (!reachable) {
    presentAlert(KNString::IDS_NETWORK_ERROR());
    return;
  }
  // The destination is one of the listed connector's folders; the chooser
  // hands it to moveSelectedFilesToFolderWithAssetID.
  std::optional<platform::settings::Dictionary> connector;
  if (const auto services = folivo::KNServicesManager::shared()) connector = services->connectorInfoForName(connectorName());
  // With no services manager, or no entry for the connector's name, the chooser starts at the
  // store's own root folder.
  auto chooser = std::make_shared<PKNLanthorFolderListViewController>(
      connector ? rootFolderForConnectorInfo(*connector) : rootFolder(), files,
      std::static_pointer_cast<PKNLanthorFileListViewController>(self()));
  // Passed on so that the chooser's messages go to the same place as this screen's.
  chooser->present_alert = present_alert;
  move_dialog_ = PKNFolderBrowserViewController::presentBrowserDialogForSelectedFiles(
      files, chooser, [this](const std::shared_ptr<platform::ui::ViewController>& dialog) {
        if (present_move_dialog) present_move_dialog(dialog);
        else presentFromFrontmost(dialog);
      });
  exitEditMode();
}

void PKNLanthorFileListViewController::moveSelectedFilesToFolderWithAssetID(const std::vector<PKNFileInfoPtr>& files,
                                                                            const std::string& folder_id) {
  auto chain = std::make_shared<Chain>();
  for (const auto& file : files)
    if (auto item = std::dynamic_pointer_cast<PKNLanthorFileInfo>(file)) chain->items.push_back(std::move(item));
  // Both tests come before the dialog is dismissed, so a call that can do nothing leaves the
  // chooser open. An empty folder_id must not get past here, or a failure would be handled as that
  // of a delete.
  if (chain->items.empty() || folder_id.empty()) return;
  // Held weakly: the dialog may have been closed already, and then there is nothing to dismiss.
  if (const auto dialog = move_dialog_.lock()) dialog->dismiss();
  move_dialog_.reset();
  chain->single = chain->items.size() == 1;
  chain->folder_id = folder_id;
  showHUDWithText(chain->single ? KNString::IDS_CLOUD_MOVE_FILE_PROGRESS_STR() : KNString::IDS_CLOUD_MOVE_FILES_PROGRESS_STR());
  trackEvent(chain->single ? KNZFKAnalytics::MY_DOCUMENTS_ZEFIRA_MOVE_SINGLE()
                           : KNZFKAnalytics::MY_DOCUMENTS_ZEFIRA_MOVE_BATCH());
  moveFirstFile(chain);
}

void PKNLanthorFileListViewController::moveFirstFile(const std::shared_ptr<Chain>& chain) {
  if (chain->finished) return;
  // There is no test of the item's rights as there is for a delete; a refusal comes back as a 403
  // and gets its message in moveFailed.
  if (!taskInProgress() || chain->items.empty()) {
    finish(*chain);
    return;
  }
  std::weak_ptr<PKNLanthorFileListViewController> weak =
      std::static_pointer_cast<PKNLanthorFileListViewController>(self());
  chain->items.front()->moveToFolderWithAssetID(
      chain->folder_id,
      OnMainWhileAlive<>(weak, [chain](PKNLanthorFileListViewController& screen) {
        screen.checkForCompletionOfMove(chain);
      }),
      OnMainWhileAlive<const platform::Error&>(
          weak, [chain](PKNLanthorFileListViewController& screen, const platform::Error& error) {
            screen.moveFailed(chain, error);
          }));
}

void PKNLanthorFileListViewController::checkForCompletionOfMove(const std::shared_ptr<Chain>& chain) {
  if (chain->finished) return;
  if (!chain->items.empty()) chain->items.erase(chain->items.begin());
  if (!chain->items.empty()) {
    moveFirstFile(chain);
    return;
  }
  // Reached when the last item is done, or when the message of a single failed move is closed with
  // the display still up behind it.
  hideHud();
  finish(*chain);
}

void PKNLanthorFileListViewController::moveFailed(const std::shared_ptr<Chain>& chain, const platform::Error& error) {
  if (chain->finished || chain->items.empty()) return;
  const PKNLanthorFileInfo& item = *chain->items.front();
  // Tested ahead of the offline case, so a move the user has stopped says nothing more. The check
  // drops this item, and moveFirstFile then ends the chain at the idle display.
  if (!taskInProgress()) {
    checkForCompletionOfMove(chain);
    return;
  }
  if (ClassifyOperationError(error) == OperationFailure::kOffline) {
    presentAlert(stringReplacingLabelForConnector(KNString::IDS_CLOUD_MOVE_FILES_OFFLINE(), SourceOf(item)));
    // The display must be idle before the check. With four items left and the first failing, that
    // one is dropped, moveFirstFile finishes the chain, and three are not sent. With the display
    // still active each of them would be tried and could raise its own alert.
    hideHud();
    checkForCompletionOfMove(chain);
    return;
  }
  // A name clash is told by the code in the body, as the status alone does not say what was
  // refused. For 403 and 404 this is empty and the status decides.
  const std::string code = RefusedNameCode(error);
  std::string message;
  if (code == SVServicesConstants::errorCodeDuplicateName)
    message = WithFileName(KNString::IDS_CLOUD_MOVE_FILE_DUPLICATE_ERROR(), item.name());
  else if (IsServiceStatus(error, 403)) message = KNString::IDS_CLOUD_MOVE_FILE_FORBIDDEN_ERROR();
  else if (IsServiceStatus(error, 404))
    message = stringReplacingLabelForConnector(KNString::IDS_CLOUD_MOVE_FILE_NOT_FOUND_ERROR(), SourceOf(item));
  else message = KNString::IDS_CLOUD_MOVE_FILE_GENERIC_ERROR();
  presentChainAlert(chain, message);
}

}  // namespace app
