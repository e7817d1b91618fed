// For tests of the conversion workflow: the conversion environment with
// the app's conversion services manager over an outbox of its own, its
// toasts, analytics events and reading positions recorded; and a shell
// command's output, for the file tools that check a result.
#pragma once

#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "services/cloud/testing/conversion_environment.h"
#include "services/workflows/kn_drv_services_manager.h"
#include "services/workflows/kn_services_outbox_queue_manager.h"

namespace folivo::testing {

inline std::string Shell(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "";
  std::string out;
  std::array<char, 4096> buffer{};
  for (std::size_t n; (n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) out.append(buffer.data(), n);
  pclose(pipe);
  return out;
}

class WorkflowEnvironment : public ConversionEnvironment {
 public:
  void MakeManager() override {
    KNDRVServicesManager::Options options;
    options.manager.rest.completion_queue = &loop;
    options.manager.rest.localization = "en_US.UTF-8";
    options.manager.now = [this] { return Now(); };
    options.outbox = outbox;
    options.cache = cache.get();
    options.loop = &loop;
    options.show_toast = [this](const std::string& text) { toasts.push_back(text); };
    options.track_event = [this](const std::string& event) { events.push_back(event); };
    options.set_last_page = [this](std::int64_t page, const std::string&) { last_page = page; };
    workflow = std::make_shared<KNDRVServicesManager>(
        *auth, *facade, conversion_master.value_or(conversion_server.origin() + "/dravo/api/"), options);
    manager = workflow;
    auth->setBaseURLDiscovery(std::make_shared<SVDRVServicesManagerDiscovery>(*facade, *manager));
  }

  ~WorkflowEnvironment() override {
    // The manager calls into this object's members: it goes first.
    manager.reset();
    workflow.reset();
  }

  // The conversions' master URI the next MakeManager takes (the test
  // server's when unset; empty: no "conversion" host configured).
  std::optional<std::string> conversion_master;
  std::shared_ptr<KNServicesOutboxQueueManager> outbox = KNServicesOutboxQueueManager::make();
  std::shared_ptr<KNDRVServicesManager> workflow;
  std::vector<std::string> toasts, events;
  std::optional<std::int64_t> last_page;
};

}  // namespace folivo::testing
