// An outbox task for the outbox list's tests: it wraps a cloud file
// record of the given name, takes its category and status from the test,
// runs nothing, and says its status in its row's second line.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/cloudfiles/pkn_lanthor_file_info.h"
#include "services/workflows/kn_outbox_task_base.h"

namespace folivo::testing {

class FakeOutboxTask final : public KNOutboxTaskBase {
 public:
  FakeOutboxTask(const std::string& name, std::string category, std::int64_t status)
      : KNOutboxTaskBase(std::make_shared<app::PKNLanthorFileInfo>(nullptr, std::nullopt, "/outbox/" + name),
                         std::move(category), status) {}
  static std::shared_ptr<FakeOutboxTask> Make(const std::string& name, std::string category, std::int64_t status) {
    return std::make_shared<FakeOutboxTask>(name, std::move(category), status);
  }
  void executeTaskWithProgressMonitor(app::KNProgressBlock) override { ++runs; }
  std::string statusText() const override { return "status " + std::to_string(taskStatus()); }
  std::string archiveKind() const override { return "FakeOutboxTaskForTests"; }
  std::shared_ptr<app::PKNFileInfo> copy() const override {
    return std::make_shared<FakeOutboxTask>(name(), taskCategory().value_or(""), taskStatus());
  }
  int runs = 0;
};

}  // namespace folivo::testing
