#include "viewer/core/localized_string.h"

#include <optional>
#include <utility>

#include "platform/files/files.h"
#include "viewer/core/kn_app.h"

namespace folivo {
namespace {

// Texts of keys the viewer's table does not hold, in English only.
constexpr std::pair<std::string_view, std::string_view> kTextsOutsideTheTable[] = {
    {"IDS_PASSWORD_DIALOG_TITLE", "Password"},
    {"IDS_PASSWORD_DIALOG_MESSAGE", "This document is protected. Enter its password to open it."},
    {"IDS_PASSWORD_DIALOG_WRONG_MESSAGE", "The password was wrong. Enter the document's password to open it."},
    {"IDS_PASSWORD_STR", "Password"},
    {"IDS_FORM_FILLING_NOT_ALLOWED", "This form cannot be filled in: the document or its file may not be changed."},
    // An untitled sheet on the desktop reads as a blank box.
    {"IDS_UNDO_REDO_TITLE", "Undo or Redo"},
    // The toasts of the keys' undo and redo, naming the step.
    {"IDS_UNDID_STEP", "Undid $STEP$"},
    {"IDS_REDID_STEP", "Redid $STEP$"},
    // The find bar's, the outline menu's and the user bookmarks' texts.
    {"IDS_FIND_EDIT_BOX_HINT_TEXT_STR", "Find in document"},
    {"IDS_FIND_NO_MATCH_FOUND_STR", "No matches found for “%@”"},
    {"IDS_FIND_CANCEL_STR", "Cancel"},
    {"IDS_SEARCH_PREVIOUS_ACCESSIBILITY_LABEL", "Previous match"},
    {"IDS_SEARCH_NEXT_ACCESSIBILITY_LABEL", "Next match"},
    {"IDS_BOOKMARK_NAME_STR", "Page $PAGE_NUM$"},
    {"IDS_USER_BOOKMARK_CREATED_TOAST_MESSAGE", "Bookmark “$BOOKMARK_NAME$” added"},
    // The paragraph editor's toolbar: its buttons are letters and a swatch.
    {"IDS_PDF_EDIT_TOOLBAR_BOLD", "Bold"},
    {"IDS_PDF_EDIT_TOOLBAR_ITALIC", "Italic"},
    {"IDS_PDF_EDIT_TOOLBAR_SIZE_DOWN", "Smaller text"},
    {"IDS_PDF_EDIT_TOOLBAR_SIZE_UP", "Larger text"},
    {"IDS_PDF_EDIT_TOOLBAR_COLOR", "Text color"},
    {"IDS_PDF_EDIT_TOOLBAR_SIZE", "Font size"},
    {"IDS_USER_BOOKMARK_DELETED_TOAST_MESSAGE", "Bookmark “$BOOKMARK_NAME$” deleted"},
    {"IDS_BOOKMARK_HEADING_TEXT_STR", "Bookmarks"},
    {"IDS_BOOKMARK_NEXTLEVEL_ACCESSIBILITY_LABEL", "Show nested bookmarks"},
    {"IDS_BOOKMARK_NEXTLEVEL_OF_ACCESSIBILITY_LABEL", "Show bookmarks nested in %@"},
};

const platform::files::ResourceBundle* installedBundle() {
  static const std::optional<platform::files::ResourceBundle> installed =
      platform::files::ResourceBundle::Named("PDFViewerResources");
  return installed ? &*installed : nullptr;
}

}  // namespace

const platform::files::ResourceBundle* viewerResourceBundle() {
  if (KNApp::IsRegistered())
    if (const platform::files::ResourceBundle* held = KNApp::Get().resourceBundle()) return held;
  return installedBundle();
}

std::string localizedString(const char* key) {
  if (!key) return {};
  const platform::files::ResourceBundle* bundle = viewerResourceBundle();
  if (!bundle) return std::string(key);
  std::string text = bundle->LocalizedString(key);
  // An application object holding another folder (a test's, or one
  // without strings) still shows the installed texts rather than keys.
  const platform::files::ResourceBundle* installed = installedBundle();
  if (text == key && installed && installed != bundle && installed->folder() != bundle->folder())
    text = installed->LocalizedString(key);
  return text;
}

std::string localizedStringOrEnglish(std::string_view key) {
  const std::string owned(key);
  std::string text = localizedString(owned.c_str());
  if (text != key) return text;
  for (const auto& [k, english] : kTextsOutsideTheTable)
    if (k == key) return std::string(english);
  return text;
}

}  // namespace folivo
