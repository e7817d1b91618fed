// The file model's clock for dates it stores (recents, the time since a
// document was last opened): the system's wall clock, which tests replace
// with a clock of their own.
#pragma once

#include <functional>

#include "platform/settings/value.h"

namespace app {

platform::settings::Date KNCurrentDate();
// Installs the source of the current date (empty: the system clock);
// answers the previous one.
std::function<platform::settings::Date()> KNSetCurrentDateSource(std::function<platform::settings::Date()> source);

}  // namespace app
