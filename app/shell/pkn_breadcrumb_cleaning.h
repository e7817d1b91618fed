// The breadcrumb log as a crash report may carry it: the trail with what
// could tell who the user is or let someone in taken out — web and mail
// addresses, network addresses, file paths, document names and anything
// that looks like a token — each replaced by a marker of its kind.
#pragma once

#include <string>
#include <string_view>

namespace app {

// "<address>", "<path>", "<name>" and "<token>" in place of what they
// stand for; a line longer than a thousand bytes is cut there ("<cut>").
std::string cleanedBreadcrumbs(std::string_view log);

}  // namespace app
