/*
 * Works through a list of entries, moving the front one and then dropping it, until the list is
 * empty or a move fails. A name that is taken pauses the loop: an alert is shown, and its actions
 * resume with the next entry or end the mover. The mover owns itself through self_retained_, so
 * each way out has to reach end(), or it would stay alive for good. The callbacks hold it weakly
 * and do nothing once it has ended.
 */
#include "app/browser/pkn_move_files_delegate.h"

#include "app/analytics/kn_zfk_analytics.h"
#include "app/browser/pkn_file_browser_utils.h"
#include "app/strings/kn_string.h"
#include "platform/dispatch/main_loop.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/application.h"

namespace app {

namespace bbui = platform::ui;

namespace {

// The front-most controller of the app that is not going away.
bbui::ViewController* frontmostPresenter() {
  // Stops below a controller that is being dismissed. This matters when one question follows
  // another: the next must not be presented on the alert that is just closing.
  bbui::ViewController* current = bbui::Application::Shared().root_view_controller();
  while (current && current->presented_view_controller() && !current->presented_view_controller()->is_being_dismissed())
    current = current->presented_view_controller();
  return current;
}

}  // namespace

void PKNMoveFilesDelegate::moveFileInfoArray(const std::vector<PKNFileInfoPtr>& files, const std::string& dest_path) {
  auto mover = std::make_shared<PKNMoveFilesDelegate>(files, dest_path);
  // The posted step holds the mover weakly, so without this reference it would be gone before the
  // first step ran.
  mover->self_retained_ = mover;
  PKNFileBrowserUtils::shared().logAnalyticsForFileInfoArray(files, KNZFKAnalytics::MY_DOCUMENTS_LOCAL_MOVE_SINGLE(),
                                                             KNZFKAnalytics::MY_DOCUMENTS_LOCAL_MOVE_BATCH());
  platform::dispatch::MainLoop::Main().Post(
      [weak = std::weak_ptr<PKNMoveFilesDelegate>(mover)] {
        if (auto m = weak.lock()) m->moveFilesRecursively();
      },
      "move files");
}

PKNMoveFilesDelegate::PKNMoveFilesDelegate(std::vector<PKNFileInfoPtr> files, std::string dest_path)
    : file_info_array_(std::move(files)), dest_path_(std::move(dest_path)) {}

void PKNMoveFilesDelegate::moveNextFile() {
  // The front entry is dropped whether it was moved or skipped. With A, B and C where B's name is
  // taken, A moves, B is asked about, and Cancel leaves C at the front.
  if (!file_info_array_.empty()) file_info_array_.erase(file_info_array_.begin());
  moveFilesRecursively();
}

void PKNMoveFilesDelegate::moveFilesRecursively() {
  if (file_info_array_.empty()) {
    end();
    return;
  }
  const PKNFileInfoPtr entry = file_info_array_.front();
  // False here leads to the question and not to a failure; the mover ends only when moveToPath
  // itself returns false.
  if (entry->canMoveToPath(dest_path_)) {
    if (entry->moveToPath(dest_path_)) moveNextFile();
    else end();
    return;
  }
  // With no controller to ask from, nothing is replaced unasked: the mover ends and the remaining
  // entries stay.
  bbui::ViewController* presenter = frontmostPresenter();
  if (!presenter) {
    end();
    return;
  }
  auto question = bbui::AlertController::Make("", formatWithTokens(KNString::IDS_REPLACE_FILE_STR(), {}, entry->name()));
  std::weak_ptr<PKNMoveFilesDelegate> weak = shared_from_this();
  // Shared by both actions and the dismissal callback. After an answer the mover may live on with
  // the next question, and without this flag the closing of the first alert would end it.
  auto answered = std::make_shared<bool>(false);
  question->AddAction({KNString::IDS_OK_STR(), bbui::AlertAction::Style::kDefault, [weak, answered](const bbui::AlertAction&) {
                         *answered = true;
                         // The locked pointer also keeps the mover alive through end(), which
                         // gives up the mover's reference to itself.
                         auto m = weak.lock();
                         if (!m || m->file_info_array_.empty()) return;
                         if (m->file_info_array_.front()->moveToPath(m->dest_path_)) m->moveNextFile();
                         else m->end();
                       }});
  question->AddAction({KNString::IDS_CANCEL_STR(), bbui::AlertAction::Style::kCancel, [weak, answered](const bbui::AlertAction&) {
                         *answered = true;
                         if (auto m = weak.lock()) m->moveNextFile();
                       }});
  // Closed by the app without an answer (for a file sent from outside):
  // the mover ends, what is left stays where it is.
  question->on_did_dismiss = [weak, answered] {
    // The flag is read one turn later, so an action that runs in the same turn, even after this
    // callback, still counts as an answer.
    platform::dispatch::MainLoop::Main().Post(
        [weak, answered] {
          if (auto m = weak.lock(); m && !*answered) m->end();
        },
        "move question closed");
  };
  presenter->Present(question, true);
}

}  // namespace app
