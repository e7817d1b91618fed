#include "viewer/ui/pv_string.h"

#include <utility>

#include "viewer/core/kn_app.h"
#include "viewer/core/kn_errors.h"
#include "viewer/ui/pkn_app.h"

namespace folivo {
namespace {

constexpr std::pair<std::string_view, std::string_view> kViewerTexts[] = {
    {"IDS_OK_STR", "OK"},
    {"IDS_CANCEL_STR", "Cancel"},
    {"IDS_OPEN_STR", "Open"},
    {"IDS_ERROR_TITLE_STR", "Error"},
    {"IDS_PASSWORD_DIALOG_TITLE", "Password"},
    {"IDS_PASSWORD_DIALOG_MESSAGE", "This document is protected. Enter its password to open it."},
    {"IDS_PASSWORD_STR", "Password"},
    {"IDS_ERR_GENERIC_ERROR", "An error occurred."},
    // Links.
    {"IDS_LINK_ALERT_TITLE_STR", "Open Link"},
    {"IDS_LINK_ALERT_MESSAGE_STR", "Open %@ in another application?"},
    // Forms.
    {"IDS_UNDO_FIELD_VALUE_CHANGE", "Undo Change of $FIELDNAME$"},
    {"IDS_REDO_FIELD_VALUE_CHANGE", "Redo Change of $FIELDNAME$"},
    {"IDS_RESET_FIELD_ALERT_TITLE", "Reset Field"},
    {"IDS_RESET_FIELD_ALERT_MESSAGE", "Clear the value of this field?"},
    {"IDS_RESET_FIELD_STR", "Reset"},
    {"IDS_WIDGET_REQUIRED_FIELD_VIOLATION", "Please fill in every required field."},
    {"IDS_FORM_FILLING_NOT_ALLOWED", "This form cannot be filled in: the document or its file may not be changed."},
    // Mail.
    {"IDS_EMAILING_STR", "Emailing: %@"},
    {"IDS_NO_EMAIL_CONFIGURED", "No Mail Program"},
    {"IDS_NO_EMAIL_CONFIGURED_HOW_TO_FIX",
     "Set up a mail program (and choose it as the desktop's e-mail application) to send mail."},
};

std::string ownText(std::string_view key) {
  for (const auto& [k, text] : kViewerTexts)
    if (k == key) return std::string(text);
  // The error messages' keys.
  for (std::int32_t id = 0; id <= 32; ++id) {
    const char* error_key = errorMessageKeyForID(id);
    if (error_key && key == error_key) return std::string(errorMessageForID(id).view());
  }
  return {};
}

}  // namespace

std::string viewerString(std::string_view key) {
  if (KNApp::IsRegistered() && dynamic_cast<PKNApp*>(&KNApp::Get())) {
    std::string text = PKNApp::getBundle().LocalizedString(key);
    if (text != key) return text;
  }
  std::string own = ownText(key);
  return own.empty() ? std::string(key) : own;
}

std::string formatWithArgument(std::string_view format, std::string_view argument) {
  std::string out;
  bool used = false;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      out += format[i];
      continue;
    }
    const std::string_view rest = format.substr(i);
    if (rest.starts_with("%%")) {
      out += '%';
      ++i;
    } else if (rest.starts_with("%@") || rest.starts_with("%1$@")) {
      if (!used) out += argument;
      used = true;
      i += rest.starts_with("%@") ? 1 : 3;
    } else {
      out += '%';
    }
  }
  return out;
}

}  // namespace folivo
