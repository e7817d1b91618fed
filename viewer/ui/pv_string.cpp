#include "viewer/ui/pv_string.h"

#include <utility>

#include "viewer/ui/string_source.h"

namespace folivo {
namespace {

// Texts of keys the viewer's table does not hold, in English only.
constexpr std::pair<std::string_view, std::string_view> kTextsOutsideTheTable[] = {
    {"IDS_PASSWORD_DIALOG_TITLE", "Password"},
    {"IDS_PASSWORD_DIALOG_MESSAGE", "This document is protected. Enter its password to open it."},
    {"IDS_PASSWORD_STR", "Password"},
    {"IDS_FORM_FILLING_NOT_ALLOWED", "This form cannot be filled in: the document or its file may not be changed."},
};

}  // namespace

std::string viewerString(std::string_view key) {
  // The app's own table first, where the app installed one.
  if (std::optional<std::string> text = stringFromViewerStringSource(key)) return *text;
  const std::string owned(key);
  // The viewer's own table, in the user's language.
  std::string text = localizedString(owned.c_str());
  if (text != key) return text;
  for (const auto& [k, english] : kTextsOutsideTheTable)
    if (k == key) return std::string(english);
  return owned;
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
