#include "app/docscreen/reader_close_check.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>

#include "app/docscreen/pkn_document_view_controller_reader.h"
#include "app/docscreen/reader_file_watch.h"
#include "platform/dispatch/main_loop.h"
#include "platform/ui/alert_controller.h"
#include "viewer/core/kn_doc_loader_manager.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_document.h"
#include "viewer/forms/kn_widget_handler.h"
#include "viewer/textedit/pv_pdf_edit_tool_handler_ios.h"
#include "viewer/ui/kn_ui_utils.h"

namespace app {

bool readerMayClose(PKNDocumentViewControllerReader& screen, const ReaderCloseHandling& handling) {
  // Asking already: the alert decides.
  if (handling.save_alert && *handling.save_alert &&
      (*handling.save_alert)->presenting_view_controller())
    return false;
  // Nothing of a document opened for reading only is saved: unchanged, it
  // has nothing to offer, and its window goes as it is.
  if (handling.read_only) {
    folivo::KNDocLoaderManager* loader = screen.docLoaderManager();
    folivo::KNDocument* document = loader ? loader->getDocument() : nullptr;
    if (!document || document->getLoadStatus() != folivo::KNDocument::kOpened || !document->isModified())
      return true;
  }
  // A field being edited keeps its text: editing ends (and commits) first;
  // a text its scripts refuse (they said why) is dropped, the field keeping
  // its last accepted value.
  if (handling.forms) {
    handling.forms->deactivateWidget();
    handling.forms->abandonCurrentField();
  }
  // An open paragraph is committed first; its print comes on a later turn
  // of the loop, and the close is asked again once it is in the document.
  folivo::KNDocViewManager* manager = screen.docViewManager();
  if (auto* editor =
          manager ? dynamic_cast<folivo::PVPDFEditToolHandlerIOS*>(manager->getPDFEditToolHandler())
                  : nullptr;
      editor && (editor->isEditing() || editor->endInProgress())) {
    editor->whenEditEnded([close_again = handling.close_again] {
      platform::dispatch::MainLoop::Main().Post(
          [close_again] {
            if (close_again) close_again();
          },
          "close after the paragraph's commit");
    });
    return false;
  }
  // The editing mode ends while its view manager is there: left to the
  // screen's close, it would end once the manager had gone.
  if (screen.editingModeActive()) screen.toggleEditing();
  folivo::KNDocLoaderManager* loader = screen.docLoaderManager();
  folivo::KNDocument* document = loader ? loader->getDocument() : nullptr;
  if (!document || document->getLoadStatus() != folivo::KNDocument::kOpened ||
      !document->isModified())
    return true;
  // Another program's file now: saving would write over its change.
  const bool changed = screen.fileWatch && screen.fileWatch->changedElsewhere();
  if (!handling.read_only && !changed) {
    if (handling.will_save) handling.will_save();
    if (loader->saveDocument(true)) return true;
  }
  const std::string reason = handling.read_only ? "it was opened read-only"
                             : changed          ? "another program changed the file since it opened here"
                                                : saveFailureReason(handling.path);
  const std::string name = std::filesystem::path(handling.path).filename().string();
  auto alert = platform::ui::AlertController::Make(
      "Your Changes Could Not Be Saved",
      "The edits to " + name + " could not be saved: " + reason + ".");
  // Escape keeps editing; closing drops the edits, the file left as it was.
  alert->AddAction({"Keep Editing", platform::ui::AlertAction::Style::kCancel, nullptr});
  if (handling.save_copy)
    alert->AddAction({"Save a Copy…", platform::ui::AlertAction::Style::kDefault,
                      [save_copy = handling.save_copy](const platform::ui::AlertAction&) { save_copy(); }});
  alert->AddAction({"Close Without Saving", platform::ui::AlertAction::Style::kDestructive,
                    [close_without_saving = handling.close_without_saving,
                     reason](const platform::ui::AlertAction&) {
                      if (close_without_saving) close_without_saving(reason);
                    }});
  alert->view()->set_accessibility_identifier("SaveFailedAlert");
  platform::ui::ViewController* from = folivo::utils::topPresentingViewController();
  // Nowhere to ask: the edits are not dropped silently.
  if (!from || from->presented_view_controller()) return false;
  if (handling.save_alert) *handling.save_alert = alert;
  from->Present(alert, true);
  return false;
}

std::string saveFailureReason(const std::string& path) {
  struct stat file {};
  if (::stat(path.c_str(), &file) != 0) return "the file is no longer there";
  if (!S_ISREG(file.st_mode)) return "it is no longer a file";
  if (::access(path.c_str(), W_OK) != 0) return "the file is read-only";
  std::error_code error;
  std::filesystem::path folder = std::filesystem::weakly_canonical(path, error).parent_path();
  if (error || folder.empty()) folder = std::filesystem::absolute(path, error).parent_path();
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return "its folder cannot be written to";
  struct statvfs space {};
  if (::statvfs(folder.c_str(), &space) == 0 &&
      static_cast<unsigned long long>(space.f_bavail) * space.f_frsize <
          static_cast<unsigned long long>(file.st_size) + (1u << 20))
    return "the disk is full";
  return "the file could not be written";
}

}  // namespace app
