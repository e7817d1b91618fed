// The application object's portable part: view modes, features, the
// permission table (the application's rules, then a real PDF's own
// permissions, made by qpdf), the memory limits read from the settings,
// errors posted to the main loop, the one object per process, and the
// storage device it registers at start.
#include "viewer/core/kn_app.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "docapi/nq/device_manager.h"
#include "docapi/nq/document.h"
#include "docapi/nq/local_device.h"
#include "engine/foundation/base/engine_heap.h"
#include "platform/dispatch/main_loop.h"
#include "platform/files/files.h"
#include "pods/building-blocks/test_folders.h"
#include "tests/support/testing.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/pv_file.h"
#include "viewer/core/testing/viewer_testing.h"

namespace folivo {
namespace {

using platform::settings::Value;

using folivo::testing::TestApp;

// A file reduced to the two facts the permission rules look at, its path and whether it is an
// attachment. It reports itself writable throughout, so a refusal in these tests comes from one of
// those two.
class File : public PVFile {
 public:
  File(std::string path, bool attachment) : path_(std::move(path)), attachment_(attachment) {}
  nq::String getFilePath() const override { return nq::String(path_.c_str()); }
  bool isAttachment() const override { return attachment_; }
  bool isWritable() const override { return true; }

 private:
  std::string path_;
  bool attachment_;
};

// Registers a fresh application for each test and destroys it afterwards. The members are built
// before SetUp and outlive TearDown, so the application starts and stops while the test folders
// and the main loop exist.
class Application : public ::testing::Test {
 protected:
  void SetUp() override { KNApp::Register(new TestApp); }
  void TearDown() override { KNApp::Destroy(); }
  // The cast holds because SetUp registers a TestApp and nothing else replaces it while a test
  // runs.
  TestApp& app() { return static_cast<TestApp&>(KNApp::Get()); }

  pods::testing::TestFolders folders;
  std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
  // Declared after the clock it is driven by and before the ScopedMain that refers to it. Posted
  // work waits until a test runs the loop.
  platform::dispatch::MainLoop loop{platform::dispatch::MakeManualDriver(clock)};
  platform::dispatch::MainLoop::ScopedMain main{loop};
};

TEST(ViewMode, StoredValuesAndTheirNames) {
  EXPECT_EQ(viewModeFromStored(0), PDFViewMode::Continuous);
  EXPECT_EQ(viewModeFromStored(-3), PDFViewMode::Continuous);
  // An unlisted number is kept as it is; only values of 0 or below, or beyond 32 bits, are
  // replaced.
  EXPECT_EQ(static_cast<int>(viewModeFromStored(7)), 7);
  // Indexed by mode. The first and last entries stand for 0 and 7, the neighbours of the listed
  // range 1 to 6.
  const char* names[] = {"None", "Continuous", "Single Page", "Reflow", "Invalid View Mode", "Two Pages",
                         "Two Pages With Cover", "None"};
  for (int mode = 0; mode <= 7; ++mode) EXPECT_STREQ(viewModeAnalyticsName(mode), names[mode]) << mode;
}

TEST_F(Application, TheFeatureTable) {
  for (int feature : {0, 1, 2, 3, 6}) EXPECT_TRUE(app().isFeatureSupported(feature)) << feature;
  for (int feature : {4, 5, 7, -1}) EXPECT_FALSE(app().isFeatureSupported(feature)) << feature;
}

TEST_F(Application, WhatTheApplicationAllowsForAFile) {
  const auto plain = std::make_shared<File>("/home/u/a.pdf", false);
  const auto attachment = std::make_shared<File>("/home/u/a.pdf", true);
  const auto read_only = std::make_shared<File>("/readonly/a.pdf", false);
  // Each row gives the answer expected for the plain file, the attachment and the read-only path.
  // Operation 2 on object 0 is allowed for the plain file alone, since the other two keep only
  // operations 3 to 5. Row {3, 3} is within the range check but has no rule, while {4, 0} and {0,
  // 8} fail the range check itself.
  const struct {
    int object, operation;
    bool plain, attachment, read_only;
  } rows[] = {
      {0, 0, false, false, false}, {0, 2, true, false, false}, {0, 3, true, true, true},  {0, 5, true, true, true},
      {0, 6, false, false, false}, {1, 0, true, false, false}, {1, 2, true, false, false}, {1, 3, false, false, false},
      {2, 1, true, false, false},  {2, 6, true, false, false}, {2, 2, false, false, false}, {3, 3, false, false, false},
      {4, 0, false, false, false}, {0, 8, false, false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.object) + "," + std::to_string(row.operation));
    EXPECT_EQ(KNApp::isOperationAllowedForFile(plain, row.object, row.operation), row.plain);
    EXPECT_EQ(KNApp::isOperationAllowedForFile(attachment, row.object, row.operation), row.attachment);
    EXPECT_EQ(KNApp::isOperationAllowedForFile(read_only, row.object, row.operation), row.read_only);
  }
}

// An engine document that answers permission requests from a table, as
// the PDF's own permissions would.
class PermissionsDocument final : public nqdoc::Document {
 public:
  void setTransactionManager(morvane::pdf::transactions::TransactionManager*) override {}
  morvane::pdf::transactions::TransactionManager* getTransactionManager() const override { return nullptr; }
  void release() override {}
  void setURL(const nq::String&) override {}
  nqdoc::Renderer* createRenderer(nqdoc::RendererClient*) override { return nullptr; }
  nq::ErrorList* getErrorList() override { return nullptr; }
  std::int32_t getPermission(nqdoc::PermReqObj object, nqdoc::PermReqOpr operation, bool) override {
    ++asked;
    return denied[object][operation] ? 0 : 1;
  }
  // The same shape as the application's table, 3 objects by 7 operations, because the request's
  // two values index it directly.
  bool denied[3][7] = {};
  int asked = 0;
};

// Runs the same checks for a plain file and an attachment, then covers a read-only path and a
// document that stops being modifiable.
TEST_F(Application, ThePermissionTableJoinsTheFilesRulesAndTheDocumentsOwn) {
  PermissionsDocument engine;
  engine.denied[0][2] = true;  // the PDF forbids modifying
  engine.denied[1][0] = true;  // and new comments
  for (const bool attachment : {false, true}) {
    SCOPED_TRACE(attachment ? "attachment" : "file");
    KNDocument document(std::make_shared<File>("/home/u/a.pdf", attachment));
    EXPECT_FALSE(KNApp::IsOperationPermitted(&document, 0, 3, false));  // no entry: the open failed
    document.setEngineDocument(&engine);
    // The table may not be built on the UI thread, so the work is posted. Waiting is needed
    // because the lambda holds the document by reference and the next lines read the result.
    KNThreadManager::postFunctionToBackgroundThreadAndWait(
        &document, [&] { KNApp::IntializePermissionInfo(&document); });
    EXPECT_TRUE(KNApp::IsOperationPermitted(&document, 0, 3, false));
    EXPECT_TRUE(KNApp::IsOperationPermitted(&document, 0, 5, false));
    // For the plain file this refusal comes from the engine's denied cell; for the attachment the
    // application's own rule already refuses it.
    EXPECT_FALSE(KNApp::IsOperationPermitted(&document, 0, 2, false));
    EXPECT_FALSE(KNApp::IsOperationPermitted(&document, 1, 0, false));
    // The engine grants this cell in both passes, so the difference between file and attachment
    // comes from the application's rule alone.
    EXPECT_EQ(KNApp::IsOperationPermitted(&document, 1, 1, false), !attachment);
    EXPECT_EQ(KNApp::IsOperationPermitted(&document, 2, 6, false), !attachment);
    EXPECT_FALSE(KNApp::IsOperationPermitted(&document, 3, 3, false));
    // The document of the next pass may occupy the same address, so the entry has to go for that
    // pass to begin with no table.
    KNApp::removePermissionInfo(&document);
    EXPECT_FALSE(KNApp::IsOperationPermitted(&document, 0, 3, false));
  }
  // The document's own answer is asked only where the application allows.
  const int asked_before = engine.asked;
  KNDocument document(std::make_shared<File>("/readonly/a.pdf", false));
  document.setEngineDocument(&engine);
  KNThreadManager::postFunctionToBackgroundThreadAndWait(&document,
                                                         [&] { KNApp::IntializePermissionInfo(&document); });
  // Of the 21 cells, a read-only path leaves three that pass the application's rules, and the
  // engine is asked about just those.
  EXPECT_EQ(engine.asked - asked_before, 3);  // document operations 3, 4 and 5
  EXPECT_TRUE(KNApp::IsOperationPermitted(&document, 0, 4, true));
  // An unmodifiable document keeps only what changes nothing.
  KNDocument editable(std::make_shared<File>("/home/u/b.pdf", false));
  editable.setEngineDocument(&engine);
  KNThreadManager::postFunctionToBackgroundThreadAndWait(&editable,
                                                         [&] { KNApp::IntializePermissionInfo(&editable); });
  EXPECT_TRUE(KNApp::IsOperationPermitted(&editable, 1, 1, true));
  // Changed after the table was built: the stored answer stays true, as the call without the
  // modifiable check shows, and the live check turns it into a refusal.
  app().modifiable = false;
  EXPECT_FALSE(KNApp::IsOperationPermitted(&editable, 1, 1, true));
  EXPECT_TRUE(KNApp::IsOperationPermitted(&editable, 1, 1, false));
  EXPECT_TRUE(KNApp::IsOperationPermitted(&editable, 0, 3, true));
  // On the UI thread the table is not built.
  EXPECT_DEATH(KNApp::IntializePermissionInfo(&editable), "going to be dead soon!!");
  // Both entries are removed while their documents are still alive, as the table holds plain
  // pointers to them.
  KNApp::removePermissionInfo(&editable);
  KNApp::removePermissionInfo(&document);
}

// Writes the same stored value under both keys and compares the two limits, which treat 0 and
// fractions differently.
TEST_F(Application, MemoryLimitsFromTheSettings) {
  constexpr std::uint64_t kNone = ~std::uint64_t{0};
  // Half a mebibyte truncates to 0, giving no threshold and an amount of 0, while a stored 0 gives
  // the default amount of 8 mebibytes. The row that just fits is 2^44 - 1 mebibytes, whose bytes
  // come to 2^64 - 2^20.
  const struct {
    const char* name;
    std::optional<Value> stored;
    std::uint64_t threshold, amount;
  } rows[] = {
      {"absent", std::nullopt, 52'428'800, 8'388'608},
      {"half a mebibyte", Value(0.5), kNone, 0},
      {"zero", Value(0L), kNone, 8'388'608},
      {"64", Value(64L), 67'108'864, 67'108'864},
      {"negative", Value(-2.0), 52'428'800, 8'388'608},
      {"not finite", Value(std::numeric_limits<double>::infinity()), 52'428'800, 8'388'608},
      {"not a number", Value(std::nan("")), 52'428'800, 8'388'608},
      {"too large for 64 bits of bytes", Value(1e30), 52'428'800, 8'388'608},
      {"just fits", Value(17'592'186'044'415.0), 17'592'186'044'415ULL * 1'048'576, 17'592'186'044'415ULL * 1'048'576},
      {"a string", Value(std::string("64")), 52'428'800, 8'388'608},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    for (const char* key : {"ReclaimThreshold", "ReclaimAmount"}) {
      if (row.stored)
        folders.defaults().SetObject(key, *row.stored);
      else
        folders.defaults().RemoveObject(key);
    }
    EXPECT_EQ(KNApp::getReclaimThreshold(), row.threshold);
    EXPECT_EQ(KNApp::getReclaimAmount(), row.amount);
  }
}

TEST_F(Application, ErrorsArePostedToTheMainLoop) {
  KNDocument document;
  KNApp::postDisplayErrorDialog(&document, 7, 1, nq::String("detail"));
  // Still empty here, which shows that posting does not call the application directly. The
  // document must live until the loop has run, since the runnable refers to it.
  EXPECT_TRUE(app().errors.empty());
  loop.RunUntilIdle();
  EXPECT_EQ(app().errors, std::vector<std::string>{"7/1"});
  EXPECT_EQ(app().details, std::vector<std::string>{"detail"});
}

TEST_F(Application, ASecondApplicationObjectStopsTheProgram) {
  // The fixture already holds an application, so the constructor's assertion ends the child
  // process. The next line trips the separate assertion in Register.
  EXPECT_DEATH(TestApp second, "going to be dead soon!!");
  EXPECT_DEATH(KNApp::Register(&app()), "going to be dead soon!!");
}

// The environment variable as it was, put back at the end.
class SavedVariable {
 public:
  explicit SavedVariable(const char* name) : name_(name) {
    // Copied into a string because the memory getenv returns may change once the variable is set
    // again.
    if (const char* value = std::getenv(name)) value_ = value;
  }
  ~SavedVariable() { value_ ? setenv(name_, value_->c_str(), 1) : unsetenv(name_); }
  SavedVariable(const SavedVariable&) = delete;
  SavedVariable& operator=(const SavedVariable&) = delete;

 private:
  // The pointer is kept without copying the text, so the name must outlive the object; the test
  // below passes literals.
  const char* name_;
  std::optional<std::string> value_;
};

TEST(ApplicationStart, RegistersTheDeviceWithTheDocumentsFolderAndTheFatVolumes) {
  // The Documents folder of a home of the test's own.
  pods::testing::TestFolders folders;
  // Saved before the changes below. Being declared after folders, these are destroyed first, so
  // the environment is restored before the test folders go.
  const SavedVariable home("HOME"), documents("XDG_DOCUMENTS_DIR");
  setenv("HOME", folders.root().c_str(), 1);
  unsetenv("XDG_DOCUMENTS_DIR");
  std::vector<std::string> fat;
  for (const platform::files::MountedFileSystem& mount : platform::files::MountedFileSystems())
    if (mount.type == "vfat" || mount.type == "msdos") fat.push_back("file://" + mount.mountPoint);

  for (int start = 0; start < 2; ++start) {  // a second application registers nothing more
    KNApp::Register(new TestApp);
    nqdev::DeviceManager& manager = nqdev::DeviceManager::get();
    // A fatal check, because the lines below dereference provider 0. The count stays at 1 on the
    // second start since the constructor registers storage under a once flag.
    ASSERT_EQ(manager.providerCount(), 1) << start;
    EXPECT_EQ(manager.getProvider(0)->getIdentifier().view(), "primary");
    nqdev::Device* device = manager.getProvider(0)->getDevice(0);
    ASSERT_NE(device, nullptr);
    // Any file URL falls in the fixed partition, which keeps the app's
    // documents under the Documents folder.
    nqio::Partition* fixed = manager.findPartition(nq::String("file:///tmp/a.pdf"));
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed, device->getPartition(0));
    EXPECT_EQ(fixed->getType().view(), "Fixed");
    const std::string folder(nqdev::documentsFolderURL().view());
    EXPECT_EQ(fixed->getDocumentFolderURL().view(), folder + "Leafbook");
    // Drops the seven characters of the scheme to turn the URL into a path.
    EXPECT_TRUE(std::filesystem::is_directory(folder.substr(std::string("file://").size())));
    // Each FAT volume of the mount table, once.
    std::vector<std::string> removable;
    // Starts at 1 because partition 0 is the fixed one, and ends at the first null partition.
    for (std::int32_t p = 1; nqio::Partition* partition = device->getPartition(p); ++p) {
      EXPECT_EQ(partition->getType().view(), "Removable");
      removable.emplace_back(partition->getRootURL().view());
    }
    // Compares order as well as content. On a machine with no FAT volume both lists are empty and
    // the check still holds.
    EXPECT_EQ(removable, fat) << start;
    KNApp::Destroy();
  }
  // In a process of its own (as ctest runs each test) the device was made
  // here, from the test's home.
  if (::testing::UnitTest::GetInstance()->test_to_run_count() == 1) {
    EXPECT_EQ(nqdev::documentsFolderURL().view(), "file://" + folders.root() + "/Documents/");
  }
}

// Uses no fixture, so nothing is registered when Get is called.
TEST(ApplicationDeathTest, GetBeforeRegistrationStopsTheProgram) {
  EXPECT_DEATH(KNApp::Get(), "going to be dead soon!!");
}

}  // namespace
}  // namespace folivo
