// The file list's management actions: the new-folder and rename dialogs
// with their checks of typed names, the delete confirmations (and, where a
// place keeps no trash, the question whether to delete for good), the
// duplicate, and the toolbar's move-or-duplicate sheet.
#include <algorithm>
#include <cctype>

#include "app/analytics/kn_zfk_analytics.h"
#include "app/browser/pkn_file_browser_utils.h"
#include "app/browser/pkn_file_list_view_controller.h"
#include "app/files/file_open_utils.h"
#include "app/strings/kn_string.h"
#include "platform/dispatch/executor.h"
#include "platform/dispatch/main_loop.h"
#include "platform/ui/alert_controller.h"
#include "pods/building-blocks/file_utilities.h"
#include "viewer/ui/kn_ui_utils.h"

namespace app {

namespace bbui = platform::ui;

namespace {

// Works byte by byte, through unsigned char because std::tolower is undefined for a negative char,
// which a byte above 127 is where char is signed. The rename code lowers both extensions with it
// before comparing them, so "PDF" and "Pdf" both count as "pdf".
std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// A text field as the dialogs want it: Done, cleared while editing.
void configureNameField(bbui::TextField& field, const std::string& text) {
  field.return_key_type = bbui::TextField::ReturnKeyType::kDone;
  field.set_text(text);
}

// The action of that title enabled exactly while the field holds text.
void enableWhileNotEmpty(const std::shared_ptr<bbui::AlertController>& alert, const std::string& title) {
  // The alert must have its text field already, since front() on an empty list is undefined; both
  // dialogs add theirs first. The pointer kept for the handler is weak because the handler sits on
  // the alert's own field, and a strong one would keep the alert alive through itself.
  const auto& field = alert->text_fields().front();
  std::weak_ptr<bbui::AlertController> weak = alert;
  // The handler is added after the starting text is set and acts on later edits only, so each
  // dialog sets the starting state of its action itself.
  field->AddAction(bbui::ControlEvent::kEditingChanged, [weak, title](bbui::Control& control) {
    if (auto a = weak.lock()) a->SetActionEnabled(title, !static_cast<bbui::TextField&>(control).text().empty());
  });
}

}  // namespace

void PKNFileListViewController::trackEvent(const std::string& event) { PKNFileBrowserUtils::shared().trackEvent(event); }

// Exactly one of the two gets the operation: while on_file_operation is set, even a subclass's
// performFileOperation is passed over.
void PKNFileListViewController::runFileOperation(const std::string& operation, const std::vector<PKNFileInfoPtr>& files) {
  if (on_file_operation) on_file_operation(operation, files);
  else performFileOperation(operation, files);
}

// Dispatch is by exact string, and a name that matches no branch does nothing. Rename, mail,
// print, open and share use just the first of the files, and an empty list makes them do nothing.
void PKNFileListViewController::performFileOperation(const std::string& operation,
                                                     const std::vector<PKNFileInfoPtr>& files) {
  if (operation == "createFolder") {
    presentAddFolderUI();
  } else if (operation == "rename") {
    if (!files.empty()) renameFile(files.front());
  } else if (operation == "delete") {
    // The toolbar (and the Delete key) in edit mode confirm the selection
    // with the sheet; a row's action (or the key on one row) with the alert.
    if (editing_) deleteButtonTapped();
    else if (files.size() == 1) deleteFile(files.front());
  } else if (operation == "duplicate") {
    duplicateFiles(files);
  } else if (operation == "move") {
    if (!files.empty()) moveFiles(files);
  } else if (operation == "moveOrDuplicate") {
    // The files passed in are not used here; the method reads the selection again, so it does
    // nothing outside edit mode.
    moveOrDuplicateButtonTapped();
  } else if (operation == "export") {
    // The toolbar converts the selection in edit mode; a row its one file.
    if (editing_) exportButtonTapped();
    else if (!files.empty()) exportFile(files.front());
  } else if (operation == "create") {
    // The same split as for the export: while editing, the selection counts and the files argument
    // is ignored.
    if (editing_) createButtonTapped();
    else if (!files.empty()) convertFile(files.front());
  } else if (operation == "mail") {
    if (!files.empty()) mailFile(files.front());
  } else if (operation == "print") {
    if (!files.empty()) printFile(files.front());
  } else if (operation == "open") {
    if (!files.empty()) openFile(files.front());
  } else if (operation == "share") {
    if (!files.empty()) shareFile(files.front());
  } else if (operation == "upload") {
    uploadButtonTapped();
  }
}

// The title travels under the description key and the message under the failure-reason key.
// presentValidationError reads the same two keys, so the pairing has to change in both places
// together.
platform::Error PKNFileListViewController::inputValidationError(const std::string& title, const std::string& message) {
  return platform::Error(inputValidationErrorDomain, inputValidationErrorCode_General,
                         {{folivo::utils::kLocalizedDescriptionKey, title},
                          {folivo::utils::kLocalizedFailureReasonKey, message}});
}

void PKNFileListViewController::presentValidationError(const platform::Error& error, std::function<void()> again) {
  // An entry that is absent comes back as null and shows as empty text. Both pointers are read
  // before this method returns, while the caller's error still exists.
  const std::string* title = error.UserInfoEntry<std::string>(folivo::utils::kLocalizedDescriptionKey);
  const std::string* message = error.UserInfoEntry<std::string>(folivo::utils::kLocalizedFailureReasonKey);
  auto alert = bbui::AlertController::Make(title ? *title : "", message ? *message : "");
  alert->AddAction({KNString::IDS_OK_STR(), bbui::AlertAction::Style::kDefault,
                    [again = std::move(again)](const bbui::AlertAction&) {
                      if (again) again();
                    }});
  presentFromFrontmost(alert);
}

// ---- New folder

void PKNFileListViewController::addFolderWithName(const std::string&) {
  // Thrown from the dialog's Create action after the typed name passed its checks, so a subclass
  // that lacks the override fails when the user confirms, not when the dialog opens.
  throw platform::dispatch::InvariantError("a file list with the create-folder button must make folders");
}

void PKNFileListViewController::presentAddFolderUI() {
  // Copied when the dialog opens, so the reserved-name check uses the folder of that moment.
  // Without a folder or a path it is empty, and the typed name is then joined to an empty path.
  const std::string folder_path = folder_ && folder_->path() ? *folder_->path() : std::string();
  auto dialog = bbui::AlertController::Make(KNString::IDS_ENTER_NAME_PLACEHOLDER(), "");
  const std::string create = KNString::IDS_CREATE_FOLDER_ACCESSIBILITY_LABEL();
  std::weak_ptr<PKNFileListViewController> weak = self();
  // The action below is held by the dialog, so capturing the dialog strongly there would make a
  // cycle that never frees it.
  std::weak_ptr<bbui::AlertController> weak_dialog = dialog;
  dialog->AddAction({KNString::IDS_CANCEL_STR(), bbui::AlertAction::Style::kCancel, nullptr});
  dialog->AddAction({create, bbui::AlertAction::Style::kDefault,
                     [weak, weak_dialog, folder_path](const bbui::AlertAction&) {
                       auto screen = weak.lock();
                       auto d = weak_dialog.lock();
                       // The screen may have gone while the dialog was open; there is then nobody
                       // to make the folder.
                       if (!screen || !d) return;
                       const std::string name = d->text_fields().front()->text();
                       std::optional<platform::Error> error;
                       // The first check that fails decides the one error shown. The characters
                       // are judged on the typed name alone, the reserved names on the full path,
                       // since that answer can depend on the folder.
                       if (!FileOpenUtils::shared().filenameHasValidCharacters(name))
                         error = inputValidationError(KNString::IDS_INVALID_NAME_ALERT_TITLE(),
                                                      KNString::IDS_INVALID_CHARACTER_ALERT_MESSAGE());
                       else if (FileOpenUtils::shared().pathIsReserved(pods::stringByAppendingPathComponent(folder_path, name)))
                         error = inputValidationError(KNString::IDS_INVALID_NAME_ALERT_TITLE(),
                                                      KNString::IDS_RESERVE_NAME_ALERT_MESSAGE());
                       if (error) {
                         // OK on the error opens a new dialog with an empty field; the rejected
                         // text is not carried over. The return after it keeps the folder from
                         // being made and edit mode from being left.
                         screen->presentValidationError(*error, [weak] {
                           if (auto s = weak.lock()) s->presentAddFolderUI();
                         });
                         return;
                       }
                       // The name has passed only the character and reserved-name checks here.
                       // Whether the folder already holds that name is not asked, so an override
                       // has to deal with a name that is taken.
                       screen->addFolderWithName(name);
                       screen->exitEditMode();
                     },
                     false});
  // Has to come before the lines below, which take the first text field for its labels and for
  // enableWhileNotEmpty.
  dialog->AddTextField([](bbui::TextField& field) { configureNameField(field, ""); });
  // Read as the alert asks for it; the automation name stays its identifier,
  // as the rename field's does.
  dialog->text_fields().front()->set_accessibility_label(KNString::IDS_ENTER_NAME_PLACEHOLDER());
  dialog->text_fields().front()->set_accessibility_identifier("CreateFolderDialogTextField");
  enableWhileNotEmpty(dialog, create);
  dialog->set_may_be_dismissed(true);
  presentFromFrontmost(dialog);
  if (dialog->view()) dialog->view()->set_accessibility_identifier("CreateFolderDialog");
}

// ---- Rename

void PKNFileListViewController::renameButtonTapped() {
  // Outside edit mode the selection is nullopt and nothing happens; of several selected files the
  // first is the one renamed.
  if (const auto selected = selectedFileInfoArray(); selected && !selected->empty()) renameFile(selected->front());
}

// For a file "Report.PDF", typing "Summary" gives "Summary.pdf", "Summary.Pdf" stays as typed, and
// "Summary.txt" gives "Summary.txt.pdf", because only the file's own extension counts as already
// there. A file without an extension takes the typed name unchanged.
std::string PKNFileListViewController::nameWithKeptExtension(const PKNFileInfo& file, const std::string& typed) {
  // A dot in a folder's name marks no extension, so renaming "v1.2" to "Trips" must not give
  // "Trips.2".
  if (file.isDirectory()) return typed;
  const std::string extension = lowered(pods::pathExtension(file.name()));
  if (extension.empty() || lowered(pods::pathExtension(typed)) == extension) return typed;
  return typed + "." + extension;
}

void PKNFileListViewController::renameFile(const PKNFileInfoPtr& file) {
  if (!file) return;
  auto dialog = bbui::AlertController::Make(KNString::IDS_RENAME_DIALOG_TITLE(), "");
  const std::string rename = KNString::IDS_RENAME_STR();
  std::weak_ptr<PKNFileListViewController> weak = self();
  std::weak_ptr<bbui::AlertController> weak_dialog = dialog;
  dialog->AddAction({KNString::IDS_CANCEL_STR(), bbui::AlertAction::Style::kCancel, nullptr});
  // The file is held strongly, so the action can still rename it if the list has been reloaded
  // meanwhile; the screen and the dialog are weak, and without either nothing is renamed.
  dialog->AddAction({rename, bbui::AlertAction::Style::kDefault, [weak, weak_dialog, file](const bbui::AlertAction&) {
                       auto screen = weak.lock();
                       auto d = weak_dialog.lock();
                       if (!screen || !d) return;
                       std::string name = d->text_fields().front()->text();
                       std::optional<platform::Error> error;
                       // The characters are checked on the text as typed. This asks the file
                       // itself, while the new-folder dialog asks FileOpenUtils.
                       if (!file->filenameHasValidCharacters(name)) {
                         error = inputValidationError(KNString::IDS_INVALID_NAME_ALERT_TITLE(),
                                                      KNString::IDS_INVALID_CHARACTER_ALERT_MESSAGE());
                       } else {
                         // Has to precede the next two checks, which must see the final name:
                         // "Summary" may be free while "Summary.pdf" is taken.
                         name = nameWithKeptExtension(*file, name);
                         // The path tested is that of a sibling: "/docs/a.pdf" renamed to "b.pdf"
                         // is checked as "/docs/b.pdf".
                         if (FileOpenUtils::shared().pathIsReserved(
                                 pods::stringByReplacingLastPathComponentWithComponent(file->path(), name)))
                           error = inputValidationError(KNString::IDS_INVALID_NAME_ALERT_TITLE(),
                                                        KNString::IDS_RESERVE_NAME_ALERT_MESSAGE());
                         else if (file->filenameExists(name))
                           error = inputValidationError(
                               KNString::IDS_DUPLICATE_NAME_ALERT_TITLE(),
                               formatWithTokens(KNString::IDS_DUPLICATE_NAME_ALERT_MESSAGE(), {}, name));
                       }
                       if (error) {
                         // Reopens the one-argument dialog for the same file, so the field shows
                         // the file's present name again and not the rejected text.
                         screen->presentValidationError(*error, [weak, file] {
                           if (auto s = weak.lock()) s->renameFile(file);
                         });
                         return;
                       }
                       // This is the three-argument overload, which subclasses may replace, called
                       // with no completion. Edit mode is left right after the call, without
                       // waiting for the rename to report back.
                       screen->renameFile(file, name, nullptr);
                       screen->exitEditMode();
                     }});
  // "Report.pdf" is offered as "Report", and nameWithKeptExtension puts ".pdf" back later; a
  // folder "v1.2" is offered whole.
  const std::string shown = file->isDirectory() ? file->displayName() : pods::stringByDeletingPathExtension(file->displayName());
  // The block refers to a local string, so it has to run before this method returns.
  dialog->AddTextField([&shown](bbui::TextField& field) { configureNameField(field, shown); });
  dialog->text_fields().front()->set_accessibility_identifier("RenameItemDialogTextField");
  enableWhileNotEmpty(dialog, rename);
  // The field starts out filled, and the handler just installed acts only on an edit, so the
  // action is enabled by hand; the user can confirm without typing.
  dialog->SetActionEnabled(rename, true);
  presentFromFrontmost(dialog);
  if (dialog->view()) dialog->view()->set_accessibility_identifier("RenameItemDialog");
}

void PKNFileListViewController::renameFile(const PKNFileInfoPtr& file, const std::string& new_name,
                                           std::function<void()> completion) {
  // The wrapper allows an empty completion, which the rename dialog passes; calling an empty
  // std::function would throw.
  file->renameWithFilename(
      new_name,
      [completion = std::move(completion)] {
        if (completion) completion();
      },
      nullptr);
}

// ---- Delete

// The confirmation names what goes: the one file, else how many.
std::pair<std::string, std::string> PKNFileListViewController::deleteQuestion(const std::vector<PKNFileInfoPtr>& files) {
  // With one entry the name replaces $FILE_NAME$; three entries put "3" in place of $NUM_FILES$.
  // The single entry must not be null, and an empty list would read as 0, so the callers rule out
  // both beforehand.
  if (files.size() == 1)
    return {replacingTokens(KNString::IDS_DELETE_ITEM_ALERT_TITLE(), {{"$FILE_NAME$", files.front()->displayName()}}),
            KNString::IDS_DELETE_ITEM_ALERT_MESSAGE()};
  return {replacingTokens(KNString::IDS_DELETE_ITEMS_ALERT_TITLE(), {{"$NUM_FILES$", std::to_string(files.size())}}),
          KNString::IDS_DELETE_ITEMS_ALERT_MESSAGE()};
}

void PKNFileListViewController::deleteButtonTapped() {
  const auto selected = selectedFileInfoArray();
  if (!selected || selected->empty()) return;
  // A copy, so the sheet deletes what was selected when it opened, whatever happens to the
  // selection before the user confirms.
  const std::vector<PKNFileInfoPtr> files = *selected;
  const auto [title, message] = deleteQuestion(files);
  auto sheet = bbui::AlertController::Make(title, message, bbui::AlertController::Style::kActionSheet);
  std::weak_ptr<PKNFileListViewController> weak = self();
  sheet->AddAction({KNString::IDS_DELETE_FILES_MENU(), bbui::AlertAction::Style::kDestructive,
                    [weak, files](const bbui::AlertAction&) {
                      if (auto s = weak.lock()) {
                        s->deleteFiles(files);
                        s->exitEditMode();
                      }
                    }});
  sheet->AddAction({KNString::IDS_CANCEL_STR(), bbui::AlertAction::Style::kCancel, nullptr});
  sheet->set_may_be_dismissed(true);
  presentFromFrontmost(sheet);
  if (sheet->view()) sheet->view()->set_accessibility_identifier("DeleteFilesAlert");
}

void PKNFileListViewController::deleteFile(const PKNFileInfoPtr& file) {
  // Must come first, since deleteQuestion reads the file's display name.
  if (!file) return;
  const auto [title, message] = deleteQuestion({file});
  auto alert = bbui::AlertController::Make(title, message);
  std::weak_ptr<PKNFileListViewController> weak = self();
  alert->AddAction({KNString::IDS_CANCEL_STR(), bbui::AlertAction::Style::kCancel, nullptr});
  // Edit mode is not touched here, unlike in the sheet's action: performFileOperation comes this
  // way only when the screen is not editing.
  alert->AddAction({KNString::IDS_DELETE_STR(), bbui::AlertAction::Style::kDestructive, [weak, file](const bbui::AlertAction&) {
                      if (auto s = weak.lock()) s->deleteFiles({file});
                    }});
  presentFromFrontmost(alert);
  if (alert->view()) alert->view()->set_accessibility_identifier("DeleteFilesAlert");
}

void PKNFileListViewController::deleteFiles(const std::vector<PKNFileInfoPtr>& files) {
  // Those refused for want of a trash while the loop runs are asked about
  // together; a refusal that comes later is asked about on its own.
  auto refused = std::make_shared<std::vector<PKNFileInfoPtr>>();
  // The flag and the list are shared because an error callback may run after this method has
  // returned, when plain locals would be gone. The flag tells the two cases apart.
  auto looping = std::make_shared<bool>(true);
  std::weak_ptr<PKNFileListViewController> weak = self();
  for (const auto& file : files) {
    // Null entries and those that may not be deleted are passed over silently, so the later
    // question never holds a null file.
    if (!file || !file->canDelete()) continue;
    file->deleteWithSuccess(nullptr, [weak, file, refused, looping](const platform::Error& error) {
      // Only the want of a trash leads to a further question; any other error ends here.
      if (!isNoTrashError(error)) return;
      // If A and B are refused inside the loop and C afterwards, the user gets one question about
      // two files and later one about C alone.
      if (*looping) {
        refused->push_back(file);
      } else if (auto s = weak.lock()) {
        s->askToDeleteForGood({file});
      }
    });
  }
  *looping = false;
  // Counts the whole list handed in, skipped entries included, and does so before any question
  // about deleting for good is answered.
  PKNFileBrowserUtils::shared().logAnalyticsForFileInfoArray(files, KNZFKAnalytics::MY_DOCUMENTS_LOCAL_DELETE_SINGLE(),
                                                             KNZFKAnalytics::MY_DOCUMENTS_LOCAL_DELETE_BATCH());
  if (!refused->empty()) askToDeleteForGood(*refused);
}

void PKNFileListViewController::askToDeleteForGood(std::vector<PKNFileInfoPtr> files) {
  if (files.empty()) return;
  const std::string message =
      files.size() == 1
          ? replacingTokens(KNString::IDS_DELETE_FOR_GOOD_ALERT_MESSAGE(), {{"$FILE_NAME$", files.front()->displayName()}})
          : replacingTokens(KNString::IDS_DELETE_FOR_GOOD_ITEMS_ALERT_MESSAGE(),
                            {{"$NUM_FILES$", std::to_string(files.size())}});
  auto alert = bbui::AlertController::Make(KNString::IDS_DELETE_FOR_GOOD_ALERT_TITLE(), message);
  // No is the default: the cancel action, which Escape chooses too.
  alert->AddAction({KNString::IDS_CANCEL_STR(), bbui::AlertAction::Style::kCancel, nullptr});
  alert->AddAction({KNString::IDS_DELETE_FOR_GOOD_STR(), bbui::AlertAction::Style::kDestructive,
                    [files](const bbui::AlertAction&) {
                      // The files are captured and the screen is not, so a yes still removes them
                      // if the screen has gone by then.
                      for (const auto& file : files) file->deleteForGoodWithSuccess(nullptr, nullptr);
                    }});
  // Shown once the confirmation that led here has gone.
  platform::dispatch::MainLoop::Main().PostFor(
      self(),
      [alert](PKNFileListViewController& screen) {
        // Only the showing is put off: the alert was built above, and this capture keeps it alive
        // until the main loop gets here.
        screen.presentFromFrontmost(alert);
        if (alert->view()) alert->view()->set_accessibility_identifier("DeleteForGoodAlert");
      },
      "ask to delete for good");
}

// ---- Duplicate, move

void PKNFileListViewController::duplicateFiles(const std::vector<PKNFileInfoPtr>& files) {
  // Logged for the full list before anything is copied, entries that cannot be duplicated
  // included.
  PKNFileBrowserUtils::shared().logAnalyticsForFileInfoArray(files, KNZFKAnalytics::MY_DOCUMENTS_LOCAL_DUPLICATE_SINGLE(),
                                                             KNZFKAnalytics::MY_DOCUMENTS_LOCAL_DUPLICATE_BATCH());
  std::weak_ptr<PKNFileListViewController> weak = self();
  // Posted to the main loop so that edit mode is not left from inside a file's callback, which
  // could come while the loop below still runs.
  auto leave = [weak] {
    platform::dispatch::MainLoop::Main().Post(
        [weak] {
          if (auto s = weak.lock()) s->exitEditMode();
        },
        "leave edit mode after a duplicate");
  };
  // Success and failure both call leave, once per file: three files can post three exits, so
  // exitEditMode must bear repeated calls. If no file can be duplicated, nothing is posted and
  // edit mode stays.
  for (const auto& file : files)
    if (file && file->canDuplicate()) file->duplicateWithSuccess(leave, [leave](const platform::Error&) { leave(); });
}

void PKNFileListViewController::moveOrDuplicateButtonTapped() {
  const auto selected = selectedFileInfoArray();
  if (!selected || selected->empty()) return;
  auto sheet = bbui::AlertController::Make("", "", bbui::AlertController::Style::kActionSheet);
  std::weak_ptr<PKNFileListViewController> weak = self();
  // Both actions work on this copy of the selection, taken when the sheet opened.
  const std::vector<PKNFileInfoPtr> files = *selected;
  // Each action appears only if the screen has the ability at this moment; with neither, the sheet
  // offers just Cancel.
  if (canDuplicateFiles())
    sheet->AddAction({KNString::IDS_DUPLICATE_FILES_MENU(), bbui::AlertAction::Style::kDefault,
                      [weak, files](const bbui::AlertAction&) {
                        if (auto s = weak.lock()) s->duplicateFiles(files);
                      }});
  if (canMoveFiles())
    sheet->AddAction({KNString::IDS_MOVE_FILES_MENU(), bbui::AlertAction::Style::kDefault,
                      [weak, files](const bbui::AlertAction&) {
                        // This action does not itself leave edit mode, whereas duplicateFiles does
                        // so through its callbacks.
                        if (auto s = weak.lock()) s->moveFiles(files);
                      }});
  sheet->AddAction({KNString::IDS_CANCEL_STR(), bbui::AlertAction::Style::kCancel, nullptr});
  sheet->set_may_be_dismissed(true);
  presentFromFrontmost(sheet);
}

}  // namespace app
