// The list's uploads to other storage: the back ends offered (every file
// must be accepted, in the registry's order), the tasks queued for a back
// end other than the cloud store with one toast whatever their number,
// the toolbar's sheet, and a row's save-to action reaching its own back end.
#include <gtest/gtest.h>

#include <set>

#include "app/browser/testing/list_screen_support.h"
#include "app/files/kn_file_system_registry.h"
#include "app/files/testing/test_file_info.h"
#include "app/strings/kn_string.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/application.h"
#include "services/workflows/kn_outbox_queue.h"
#include "services/workflows/kn_outbox_upload_task.h"
#include "viewer/ui/pkn_toast.h"

namespace app {
namespace {

using testing::ListFileInfo;
using testing::ListScene;
using testing::TestFileSystem;

// A file that every back end but the refused ones accepts.
class UploadableFile final : public ListFileInfo {
 public:
  // The refused names are compared with each back end's unique id, so {"box"} makes a file that
  // the back end "box" turns down and the others take.
  UploadableFile(std::string name, std::set<std::string> refused)
      : ListFileInfo(std::move(name)), refused_(std::move(refused)) {}
  bool canUploadToFileSystem(const KNFileSystemProtocol& fs) const override { return !refused_.count(fs.uniqueId()); }

 private:
  std::set<std::string> refused_;
};

// Fixture with its own set of registered back ends and an outbox that holds tasks without running
// them. Registry, shared queue, key window and toasts are process-wide, so both ends of a test
// clear what they touch.
class ListUploads : public ::testing::Test {
 protected:
  void SetUp() override {
    // Starts from an empty registry, so that the offered lists can be compared exactly.
    KNFileSystemRegistry::shared().resetForTesting();
    // The order of registration is the order in which the tests expect back ends to be offered.
    // "reader-only" takes no uploads and so must not be offered. The quotes and the space in the
    // first id have to come through titles, tasks and toasts unchanged.
    for (const auto& [id, uploading] : std::vector<std::pair<std::string, bool>>{
             {"Team \"Drop\"", true}, {"reader-only", false}, {"box", true}}) {
      auto fs = std::make_shared<TestFileSystem>("kind-" + id, id, nullptr);
      fs->uploading = uploading;
      KNFileSystemRegistry::shared().registerFileSystemManager(fs);
    }
    folivo::KNOutboxQueue::Options options;
    options.in_background = [] { return true; };  // tasks are only held
    queue_ = folivo::KNOutboxQueue::make(options);
    // Tests compare the queue's whole contents, so it has to be empty before the first upload.
    queue_->clearQueue();
    folivo::KNOutboxQueue::setShared(queue_);
    platform::ui::Application::Shared().set_key_window(scene_.back_end.window());
    // Shown last, when the registry, the queue and the key window are all in place.
    scene_.Show();
  }
  void TearDown() override {
    // A toast left on screen would turn up in the next test's Toasts().
    for (const auto& toast : folivo::PKNToast::activeToasts()) toast->dismiss();
    platform::ui::Application::Shared().set_key_window(nullptr);
    queue_->clearQueue();
    folivo::KNOutboxQueue::setShared(nullptr);
    KNFileSystemRegistry::shared().resetForTesting();
  }
  std::shared_ptr<KNFileSystemProtocol> BackEnd(const std::string& id) {
    return KNFileSystemRegistry::shared().fileSystemByUniqueId(id);
  }
  std::vector<std::string> Ids(const std::vector<std::shared_ptr<KNFileSystemProtocol>>& back_ends) {
    std::vector<std::string> ids;
    for (const auto& fs : back_ends) ids.push_back(fs->uniqueId());
    return ids;
  }
  // Renders each upload as "a.pdf -> box", in queue order. Tasks of any other type fail the cast
  // and are left out, so a test that cares about the total checks tasks() too.
  std::vector<std::string> QueuedTo() {
    std::vector<std::string> out;
    for (const auto& task : queue_->tasks())
      if (const auto* upload = dynamic_cast<const folivo::KNOutboxUploadTask*>(task.get()))
        out.push_back(upload->fileInfo()->name() + " -> " + upload->destinationFileSystem());
    return out;
  }
  std::vector<std::string> Toasts() {
    std::vector<std::string> out;
    for (const auto& toast : folivo::PKNToast::activeToasts()) out.push_back(toast->text());
    return out;
  }

  ListScene scene_;
  std::shared_ptr<folivo::KNOutboxQueue> queue_;
};

// Covers both conditions, the back end's own support for uploads and the consent of each file.
TEST_F(ListUploads, OfferedBackEndsTakeUploadsAndEveryFile) {
  const PKNFileInfoPtr any = std::make_shared<UploadableFile>("a.pdf", std::set<std::string>{});
  const PKNFileInfoPtr no_box = std::make_shared<UploadableFile>("b.pdf", std::set<std::string>{"box"});
  // The first row has no files, so nobody objects and both uploading back ends are offered. In the
  // third row one of the two files refuses "box", which is enough to drop it for both.
  const struct {
    std::vector<PKNFileInfoPtr> files;
    std::vector<std::string> offered;
  } rows[] = {{{}, {"Team \"Drop\"", "box"}},
              {{any}, {"Team \"Drop\"", "box"}},
              {{any, no_box}, {"Team \"Drop\""}},
              {{no_box, no_box}, {"Team \"Drop\""}}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.files.size());
    EXPECT_EQ(Ids(scene_.screen->eligibleUploadFileSystemsForFiles(row.files)), row.offered);
  }
}

TEST_F(ListUploads, EachFileIsATaskAndOneToastSaysSo) {
  std::vector<PKNFileInfoPtr> files;
  for (const char* name : {"a.pdf", "b.pdf", "c.pdf"})
    files.push_back(std::make_shared<UploadableFile>(name, std::set<std::string>{}));
  int completions = 0;
  // The queue never runs its tasks here, so a completion that waited for the transfers would leave
  // the count at 0.
  scene_.screen->queueUploadFiles(files, BackEnd("Team \"Drop\""), [&] { ++completions; });
  EXPECT_EQ(completions, 1) << "at once, not after the transfers";
  EXPECT_EQ(QueuedTo(), std::vector<std::string>({"a.pdf -> Team \"Drop\"", "b.pdf -> Team \"Drop\"",
                                                   "c.pdf -> Team \"Drop\""}));
  const std::string plural =
      replacingTokens(KNString::IDS_CLOUD_FILES_UPDATING(), {{"$CONNECTOR_NAME$", "Team \"Drop\""}});
  // Comparing with a list of one element also proves that three files did not raise three toasts.
  EXPECT_EQ(Toasts(), std::vector<std::string>({plural}));

  // Clears the plural toast so that the next check sees only the one raised for a single file.
  for (const auto& toast : folivo::PKNToast::activeToasts()) toast->dismiss();
  scene_.screen->queueUploadFiles({files.front()}, BackEnd("box"), nullptr);
  EXPECT_EQ(Toasts(), std::vector<std::string>(
                          {replacingTokens(KNString::IDS_CLOUD_FILE_UPDATING(), {{"$CONNECTOR_NAME$", "box"}})}));
  // Three tasks from the first call and one from the second; the toasts were dismissed, but the
  // queue was not touched.
  EXPECT_EQ(queue_->tasks().size(), 4u);
}

// Sends the same file by two routes, the row's own action and the toolbar's sheet. It refuses
// "box", so neither route may mention that back end.
TEST_F(ListUploads, TheToolbarsSheetAndARowsActionSendToTheChosenBackEnd) {
  scene_.script->entries = {std::make_shared<UploadableFile>("a.pdf", std::set<std::string>{"box"})};
  scene_.screen->reloadFileList();
  scene_.Settle();
  ASSERT_EQ(scene_.table().NumberOfItems(0), 1);
  // A row's save-to action names its back end and queues to it.
  std::vector<std::string> titles;
  // Runs only the action whose title names the accepted back end, and collects all the titles for
  // the check further down. If no title matched, the queue would stay empty and the next
  // expectation would fail.
  for (const auto& action : scene_.screen->fileEditActionsForRowAtIndexPath({0, 0})) {
    titles.push_back(action->title());
    if (action->title() ==
        replacingTokens(KNString::IDS_SAVE_TO_TREVIXDOTCOM_ACCESSIBILITY_LABEL(), {{"$CONNECTOR_NAME$", "Team \"Drop\""}}))
      action->handler()();
  }
  EXPECT_EQ(QueuedTo(), std::vector<std::string>({"a.pdf -> Team \"Drop\""}));
  for (const auto& title : titles) EXPECT_EQ(title.find("box"), std::string::npos) << title;

  // The toolbar's button with the row selected: a sheet of the back ends
  // the file takes, and Cancel.
  scene_.screen->enterEditMode();
  scene_.Settle();
  // In edit mode a tap selects the row instead of opening the file; the assertion below confirms
  // it before the sheet is asked for.
  scene_.back_end.Tap(scene_.table().ConvertPointTo(scene_.table().RectForItem({0, 0}).Center(), nullptr));
  scene_.Settle();
  ASSERT_EQ(scene_.table().IndexPathsForSelectedItems().size(), 1u);
  // Asks for the upload by its operation name, with the selection made above.
  scene_.screen->performFileOperation("upload", {});
  scene_.Settle();
  const auto* sheet = dynamic_cast<platform::ui::AlertController*>(scene_.navigation->presented_view_controller());
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->style(), platform::ui::AlertController::Style::kActionSheet);
  std::vector<std::string> offered;
  for (const auto& action : sheet->actions()) offered.push_back(action.title);
  // The exact list shows that "reader-only" and "box" are both left out and that Cancel comes
  // last. The sheet is only inspected; none of its actions is run.
  EXPECT_EQ(offered, std::vector<std::string>({replacingTokens(KNString::IDS_SAVE_TO_TREVIXDOTCOM_ACCESSIBILITY_LABEL(),
                                                               {{"$CONNECTOR_NAME$", "Team \"Drop\""}}),
                                               KNString::IDS_CANCEL_STR()}));
}

}  // namespace
}  // namespace app
