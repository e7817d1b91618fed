/*
 * Keeps the process's one installed set of flows behind a mutex, with a default object that offers
 * neither flow standing in until a set is installed.
 */
#include "app/tools/kn_tool_flows.h"

#include <mutex>

#include "pods/building-blocks/categories.h"

namespace app {

namespace {

std::mutex& FlowsMutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<KNToolFlows>& Installed() {
  static std::shared_ptr<KNToolFlows> installed;
  return installed;
}

}  // namespace

KNToolFlows& KNToolFlows::shared() {
  static KNToolFlows none;
  std::lock_guard lock(FlowsMutex());
  return Installed() ? *Installed() : none;
}

std::shared_ptr<KNToolFlows> KNToolFlows::install(std::shared_ptr<KNToolFlows> flows) {
  std::lock_guard lock(FlowsMutex());
  // After the swap the parameter holds the previous flows, which the caller receives, so they are
  // released outside the lock.
  std::swap(Installed(), flows);
  return flows;
}

void KNToolFlows::initiateScanWorkflow(platform::ui::ViewController&, ScanCompletion completion) {
  // Runs before this call returns; an empty completion is skipped, since calling one would throw.
  if (completion) completion(pods::ErrorForUserCancelled(), nullptr, 0);
}

}  // namespace app
