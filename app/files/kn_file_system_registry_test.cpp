/*
 * Checks the order of the registry's look-ups and the buckets for the days since a document was
 * last opened. The fixture empties the process-wide registry around each test, and the test back
 * ends are registered as managers directly. The bucket test drives a clock of its own and writes
 * to the preferences inside test folders.
 */
#include "app/files/kn_file_system_registry.h"

#include <gtest/gtest.h>

#include "app/files/current_date.h"
#include "app/files/kn_file_system_manager_base.h"
#include "app/files/testing/test_file_info.h"
#include "pods/building-blocks/test_folders.h"
#include "pods/emm/emm_application.h"

namespace app {
namespace {

using testing::TestFileSystem;

// A manager of several instances (a Dropbox manager's accounts).
class AccountsManager final : public KNFileSystemManagerBase {
 public:
  AccountsManager() : KNFileSystemManagerBase("dropbox") {}
  // The instances are made on registration, so an AccountsManager that was never registered has no
  // sources.
  void managerWasRegistered() override {
    for (const char* id : {"dropbox_1", "dropbox_2"})
      sources_.push_back(std::make_shared<TestFileSystem>("dropbox", id, nullptr));
  }
};

class Registry : public ::testing::Test {
 protected:
  // The registry outlives a test, so managers left from an earlier one would answer look-ups here
  // and change the counts.
  void SetUp() override { KNFileSystemRegistry::shared().resetForTesting(); }
  void TearDown() override { KNFileSystemRegistry::shared().resetForTesting(); }
  KNFileSystemRegistry& registry() { return KNFileSystemRegistry::shared(); }
  std::shared_ptr<TestFileSystem> Register(const std::string& kind, const std::string& id) {
    auto back_end = std::make_shared<TestFileSystem>(kind, id, nullptr);
    // The same object is registered as manager and later compared with the instance found, so one
    // pointer serves for both checks.
    registry().registerFileSystemManager(back_end);
    return back_end;
  }
};

TEST_F(Registry, LookUpsFollowTheRegistrationOrder) {
  auto local = Register("local", "local");
  EXPECT_EQ(registry().fileSystemByUniqueId("local"), local);
  EXPECT_EQ(registry().fileSystemByUniqueId("nobody"), nullptr);
  registry().registerFileSystemManager(std::make_shared<AccountsManager>());
  auto temp = Register("temp-files", "temp-file");
  std::vector<std::string> ids;
  for (const auto& instance : registry().fileSystemInstances()) ids.push_back(instance->uniqueId());
  // Three managers give four instances: the two accounts stand where their manager was registered,
  // between the local and the temporary one.
  EXPECT_EQ(ids, (std::vector<std::string>{"local", "dropbox_1", "dropbox_2", "temp-file"}));
  // Two managers of one kind: the first registered answers.
  auto second_local = Register("local", "local-2");
  EXPECT_EQ(registry().fileSystemManagerById("local"), local);
  EXPECT_EQ(registry().fileSystemManagerById("dropbox")->sources().size(), 2u);
  // Managers are counted, not instances: the two local ones, the accounts' one and the temporary
  // one.
  EXPECT_EQ(registry().fileSystemManagers().size(), 4u);
  EXPECT_EQ(registry().fileSystemByUniqueId("dropbox_2")->uniqueId(), "dropbox_2");
}

TEST_F(Registry, DaysSinceTheLastDocumentOpenedFallInBuckets) {
  pods::testing::TestFolders folders;
  double now = 1.7e9;
  // The clock reads the local variable by reference, so changing it moves the time for the code
  // under test.
  const auto previous = KNSetCurrentDateSource([&] { return platform::settings::Date{now}; });
  auto local = Register("local", "local");
  auto other = Register("coordinated", "coordinated");
  EXPECT_EQ(local->analyticsDaysSinceLastDocOpened(), "First Time");
  struct Row {
    double days;
    std::string bucket;
  };
  const std::vector<Row> rows = {
      {0, "< 1 day"},           {1, "< 1 day"},         {2, "< 2 days"},
      {14, "< 14 days"},        {15, "between 15 and 21 days"}, {21, "between 15 and 21 days"},
      {22, "between 22 and 28 days"}, {28, "between 22 and 28 days"}, {29, "between 29 and 60 days"},
      {60, "between 29 and 60 days"}, {61, "> 60 days"},
  };
  for (const Row& row : rows) {
    // Each call records the current time, so the gap is this row's days alone and not the sum of
    // the rows: after the row of 14, the next one moves on 15 days and lands in the bucket from 15
    // to 21.
    now += row.days * 86400;
    EXPECT_EQ(local->analyticsDaysSinceLastDocOpened(), row.bucket) << row.days;
  }
  // A few seconds count as a day begun; a clock put back as none.
  now += 5;
  EXPECT_EQ(local->analyticsDaysSinceLastDocOpened(), "< 1 day");
  // The recorded date is now three days ahead, the difference is negative, and it counts as 0
  // days.
  now -= 86400 * 3;
  EXPECT_EQ(local->analyticsDaysSinceLastDocOpened(), "< 1 day");
  EXPECT_EQ(KNFileSystemManagerBase::convertSecondsToDays(86400 + 1), "< 2 days");
  // Each kind keeps its own time.
  EXPECT_EQ(other->analyticsDaysSinceLastDocOpened(), "First Time");
  const auto stamps = analyticsLastDocOpenedTimeStampFromFileSystem.get();
  ASSERT_TRUE(stamps);
  // One entry for each of the two kinds asked, however often they were asked.
  EXPECT_EQ(stamps->size(), 2u);
  // A stored value of another kind reads as none.
  folders.defaults().SetObject(analyticsLastDocOpenedTimeStampFromFileSystem.name(), platform::settings::Value("x"));
  EXPECT_EQ(local->analyticsDaysSinceLastDocOpened(), "First Time");
  // The installed source refers to a local variable of this test, so it must not stay in place
  // after the test ends.
  KNSetCurrentDateSource(previous);
  // The managed configuration's watcher reads the settings on a queue of
  // its own: done before this test's store goes.
  pods::EMMApplication::shared().enableStateChanged().WaitUntilIdle();
}

}  // namespace
}  // namespace app
