// What the workflows drop or refuse is written to the breadcrumb log (never
// to the terminal); tests read the lines through a sink of their own.
#pragma once

#include <functional>
#include <string>

namespace folivo {

void KNWorkflowsLog(const std::string& message);
// Tests: every line goes to sink instead (none: the breadcrumb log again).
void KNSetWorkflowsLogSinkForTesting(std::function<void(const std::string&)> sink);

}  // namespace folivo
