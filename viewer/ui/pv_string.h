// The viewer's texts by key ("IDS_..."): the application's strings table
// when it knows the key, else the viewer's own English texts, else the key
// itself.
#pragma once

#include <string>
#include <string_view>

namespace folivo {

std::string viewerString(std::string_view key);

// A localized format with one argument: the first "%@" (or "%1$@") stands
// for the argument, "%%" for "%"; nothing else in the format is read, and
// the argument is never read as a format. Without a placeholder the
// argument does not appear.
std::string formatWithArgument(std::string_view format, std::string_view argument);

}  // namespace folivo
