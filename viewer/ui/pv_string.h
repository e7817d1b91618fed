// The viewer's texts by key ("IDS_..."): the application's strings table
// when it knows the key, else the viewer's own (localizedString over the
// viewer resource bundle, in the user's language), else the few English
// texts of keys outside that table, else the key itself. PVString has one
// accessor a key of the table, named as the key.
#pragma once

#include <string>
#include <string_view>

#include "viewer/core/localized_string.h"

namespace folivo {

std::string viewerString(std::string_view key);

// A localized format with one argument: the first "%@" (or "%1$@") stands
// for the argument, "%%" for "%"; nothing else in the format is read, and
// the argument is never read as a format. Without a placeholder the
// argument does not appear.
std::string formatWithArgument(std::string_view format, std::string_view argument);

// PVString::IDS_OK_STR() is the text of "IDS_OK_STR", and so on for each
// of the table's keys (and no others).
class PVString {
 public:
  PVString() = delete;
#define FOLIVO_PV_STRING_ACCESSOR(key) \
  static std::string key() { return viewerString(#key); }
#define FOLIVO_PV_STRING_PAIR(tail)                                            \
  static std::string IDS_UNDO_##tail() { return viewerString("IDS_UNDO_" #tail); } \
  static std::string IDS_REDO_##tail() { return viewerString("IDS_REDO_" #tail); }
  FOLIVO_VIEWER_STRING_KEYS(FOLIVO_PV_STRING_ACCESSOR, FOLIVO_PV_STRING_PAIR)
#undef FOLIVO_PV_STRING_ACCESSOR
#undef FOLIVO_PV_STRING_PAIR
};

}  // namespace folivo
