#include "viewer/ui/pv_string.h"

#include "viewer/ui/string_source.h"

namespace folivo {

std::string viewerString(std::string_view key) {
  // The app's own table first, where the app installed one.
  if (std::optional<std::string> text = stringFromViewerStringSource(key)) return *text;
  // The viewer's own table, in the user's language.
  return localizedStringOrEnglish(key);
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
