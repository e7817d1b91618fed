// The user bookmark managers on a document screen over the recording back
// end: names, one bookmark a page, removal of duplicates, the toasts and
// notifications of each change, and a local file's list kept across close
// and reopen through the installed store.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/notification_center.h"
#include "viewer/ui/file_open_utils.h"
#include "viewer/ui/pkn_toast.h"
#include "viewer/ui/pkn_user_bookmark_manager.h"
#include "viewer/ui/pv_string.h"
#include "viewer/ui/testing/doc_screen.h"

namespace folivo {
namespace {

// Keeps the bookmark texts in memory, by path.
class MemoryBookmarkStore final : public FileOpenUtils {
 public:
  KNLastViewedPosition lastViewedPositionForFile(const std::string&) override { return {}; }
  void setLastViewedPosition(const KNLastViewedPosition&, const std::string&) override {}
  std::optional<std::string> userBookmarksJSONStringForFile(const std::string& path) override {
    // Uses find because operator[] would add an entry for the path. A path without a text must
    // give nullopt, which the manager reads as no bookmarks.
    const auto found = texts.find(path);
    return found == texts.end() ? std::nullopt : std::optional<std::string>(found->second);
  }
  void setUserBookmarksJSONString(const std::string& text, const std::string& path) override { texts[path] = text; }
  std::map<std::string, std::string> texts;
};

// Opens a six-page document on a screen, with the memory store installed and a counter on the
// change notification. Managers made in one test share the screen and the store but not their
// lists, so a bookmark passes from one to another only through a commit.
class UserBookmarks : public ::testing::Test {
 protected:
  void SetUp() override {
    // The store is global, so the one it replaces is kept and put back in TearDown.
    previous_ = FileOpenUtils::install(store_);
    path = s.write("six.pdf", folivo::testing::PagesPdf(6, 300, 400));
    s.open(path);
    notices_ = platform::dispatch::NotificationCenter::Default().AddObserver(
        PKNUserBookmarkManagerConstants::notificationUserBookmarkStatusChanged(), nullptr, nullptr,
        [this](const platform::dispatch::Notification&) { ++notices; });
  }
  void TearDown() override {
    // Active toasts are global as well, and the tests compare the whole list of them; one left
    // over would be counted in the next test.
    for (const auto& toast : PKNToast::activeToasts()) toast->dismiss();
    s.close();
    FileOpenUtils::install(previous_);
  }
  // The constructor reads the stored list at once, so a test that wants stored bookmarks must fill
  // the store before calling this.
  std::unique_ptr<PKNLocalFileUserBookmarkManager> make() {
    return std::make_unique<PKNLocalFileUserBookmarkManager>(s.controller, path);
  }
  nqdoc::PageID page(int index) { return s.manager().getPageID(index); }
  std::vector<std::string> toasts() {
    std::vector<std::string> texts;
    for (const auto& toast : PKNToast::activeToasts()) texts.push_back(toast->text());
    return texts;
  }
  // Replaces the first occurrence only. If the token is missing, find gives npos and replace
  // throws, so a changed message text fails the test.
  static std::string replaced(std::string text, const std::string& token, const std::string& value) {
    return text.replace(text.find(token), token.size(), value);
  }

  std::shared_ptr<MemoryBookmarkStore> store_ = std::make_shared<MemoryBookmarkStore>();
  std::shared_ptr<FileOpenUtils> previous_;
  platform::dispatch::Observation notices_;
  int notices = 0;
  std::string path;
  folivo::testing::DocScreen s;
};

TEST_F(UserBookmarks, AddingNamesThePageAndKeepsOneBookmarkAPage) {
  auto manager = make();
  EXPECT_FALSE(manager->hasBookmarks());
  manager->createBookmarkForPageID(page(4), 1.5, 0.25, 0.75);
  ASSERT_EQ(manager->userBookmarksList().size(), 1u);
  const std::string name = replaced(viewerString("IDS_BOOKMARK_NAME_STR"), "$PAGE_NUM$", "5");
  EXPECT_EQ(manager->userBookmarksList()[0].name, name);
  EXPECT_EQ(name, "Page 5");
  EXPECT_TRUE(manager->bookmarkAddedForPageID(page(4)));
  EXPECT_FALSE(manager->bookmarkAddedForPageID(page(3)));
  // Comparing the whole vector also proves that there is exactly one toast.
  EXPECT_EQ(toasts(), std::vector<std::string>{replaced(viewerString("IDS_USER_BOOKMARK_CREATED_TOAST_MESSAGE"),
                                                         "$BOOKMARK_NAME$", name)});
  EXPECT_EQ(PKNToast::activeToasts().front()->style, PKNToast::kStyleInstructional);
  EXPECT_EQ(notices, 1);
  // The same page again: nothing changes, nothing is said.
  const std::vector<PKNUserBookmark> before = manager->userBookmarksList();
  // The second call asks for zoom 3, but the first bookmark stays, still with zoom 1.5.
  manager->createBookmarkForPageID(page(4), 3, 0, 0);
  EXPECT_EQ(manager->userBookmarksList().size(), 1u);
  EXPECT_EQ(manager->userBookmarksList()[0].zoom, 1.5);
  EXPECT_EQ(toasts().size(), 1u);
  EXPECT_EQ(notices, 1);
  // Order of addition, never sorted.
  manager->createBookmarkForPageID(page(0), 1, 0, 0);
  manager->createBookmarkForPageID(page(2), 1, 0, 0);
  std::vector<std::string> names;
  for (const auto& b : manager->userBookmarksList()) names.push_back(b.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Page 5", "Page 1", "Page 3"}));
  // An earlier snapshot stays as it was.
  EXPECT_EQ(before.size(), 1u);
}

TEST_F(UserBookmarks, RemovingTakesEveryBookmarkOfThePage) {
  // A stored text may hold two for one page.
  store_->texts[path] = R"([{"name":"A","zoom":1,"location":{"page-num":1,"x-ratio":0,"y-ratio":0}},
    {"name":"B","zoom":1,"location":{"page-num":2,"x-ratio":0,"y-ratio":0}},
    {"name":"A2","zoom":1,"location":{"page-num":1,"x-ratio":0,"y-ratio":0}}])";
  auto manager = make();
  ASSERT_EQ(manager->userBookmarksList().size(), 3u);
  // The page exists but has no bookmark, so there must be no toast and no notification.
  manager->deleteBookmarkForPageID(page(5));
  EXPECT_EQ(manager->userBookmarksList().size(), 3u);
  EXPECT_EQ(notices, 0);
  EXPECT_TRUE(toasts().empty());
  // The stored page-num 1 is the page with index 1, so both A and A2 go and B is left.
  manager->deleteBookmarkForPageID(page(1));
  ASSERT_EQ(manager->userBookmarksList().size(), 1u);
  EXPECT_EQ(manager->userBookmarksList()[0].name, "B");
  // Two bookmarks were removed, but a single toast names the first of them.
  EXPECT_EQ(toasts(), std::vector<std::string>{replaced(viewerString("IDS_USER_BOOKMARK_DELETED_TOAST_MESSAGE"),
                                                         "$BOOKMARK_NAME$", "A")});
  EXPECT_EQ(notices, 1);
  manager->deleteAllBookmarks();
  EXPECT_FALSE(manager->hasBookmarks());
  manager->deleteAllBookmarks();
  // One notification came from the page's removal and one from each deleteAllBookmarks call, the
  // second on an empty list. Neither of those calls adds a toast.
  EXPECT_EQ(notices, 3);
  EXPECT_EQ(toasts().size(), 1u);
}

TEST_F(UserBookmarks, ALocalFilesListSurvivesCloseAndReopen) {
  auto manager = make();
  manager->createBookmarkForPageID(page(3), 0.1, 0.5, 1);
  // Creating changed only this manager's list; without the commit the store would have nothing to
  // give back.
  manager->commitBookmarks();
  // The manager goes before its screen closes, so the text in the store is all that is left of the
  // list.
  manager.reset();
  s.close();
  // A new screen on the same file: the list comes back.
  s.open(path);
  auto again = make();
  ASSERT_EQ(again->userBookmarksList().size(), 1u);
  EXPECT_EQ(again->userBookmarksList()[0].pageID, page(3));
  EXPECT_EQ(again->userBookmarksList()[0].name, "Page 4");
  // The zoom passes through a float on its way to the store and back. It returns as 0.1f widened
  // to double, about 0.1000000015, which does not equal the double 0.1.
  EXPECT_EQ(again->userBookmarksList()[0].zoom, static_cast<double>(0.1f));
  // Another file has its own (none).
  EXPECT_FALSE(PKNLocalFileUserBookmarkManager(s.controller, path + ".other").hasBookmarks());
}

TEST_F(UserBookmarks, WithoutAStoreAFileHasNoBookmarks) {
  // Takes out the store that SetUp installed; TearDown still puts back the earlier one.
  FileOpenUtils::install(nullptr);
  auto manager = make();
  manager->createBookmarkForPageID(page(1), 1, 0, 0);
  manager->commitBookmarks();
  // The bookmark lived only in the first manager. The commit had nowhere to keep it, so a second
  // manager on the same path starts empty.
  EXPECT_FALSE(make()->hasBookmarks());
}

}  // namespace
}  // namespace folivo
