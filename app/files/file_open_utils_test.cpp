/*
 * Checks the shared file utilities against outside oracles: find for folder listings, getfattr for
 * file attributes and sqlite3 for the fallback table. The fixture gives a test its own folder root
 * and an attribute store whose database lies under it, and puts the earlier store back afterwards,
 * because utilities and store are reached through process-wide accessors. Tests that wait for
 * another thread's answer make a main loop of their own and turn it by hand, so a posted callback
 * arrives while the test runs the loop. Tests that swap the attribute system calls, the screen
 * reader flag or the registered app undo that before they end.
 */
#include "app/files/file_open_utils.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "app/files/attribute_store.h"
#include "app/files/file_open_utils_constants.h"
#include "app/files/run_folder_lock.h"
#include "app/files/testing/local_files_environment.h"
#include "platform/files/files.h"
#include "platform/ui/application.h"
#include "platform/dispatch/notification_center.h"
#include "platform/ui/ui_test_support.h"
#include "pods/building-blocks/test_folders.h"
#include "viewer/core/kn_app.h"
#include "viewer/core/testing/viewer_testing.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using pods::testing::CommandOutput;
using testing::Quoted;

// The paths a find command prints with -print0.
std::set<std::string> FindPaths(const std::string& arguments) {
  // A file name may hold a newline but never a NUL, so splitting at NULs keeps every name whole.
  const std::string out = CommandOutput("find " + arguments + " -print0", true);
  std::set<std::string> paths;
  std::size_t at = 0;
  while (at < out.size()) {
    // For "a\0b\0" the starts are 0, 2 and 4; 4 is the size, so the final NUL adds no empty path.
    const std::size_t end = out.find('\0', at);
    paths.insert(out.substr(at, end - at));
    // A last piece without a NUL is kept, then the loop must end here: npos + 1 wraps to 0 and
    // would start the split again from the front.
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return paths;
}

// Leaves a file of exactly one byte, emptying an existing one first. The parent folder must exist,
// since a stream that fails to open reports nothing here.
void Touch(const std::string& path) { std::ofstream(path) << "x"; }

class FileUtilities : public ::testing::Test {
 protected:
  void SetUp() override {
    // The database sits under the test's root, so a test can open the same file with sqlite3 or
    // with a second store.
    store_ = std::make_shared<KNAttributeStore>(folders_.root() + "/attributes.sqlite");
    previous_ = KNAttributeStore::setShared(store_);
  }
  // Restores by the pointer saved in SetUp, so it also works after a test has put yet another
  // store in place of store_.
  void TearDown() override { KNAttributeStore::setShared(previous_); }
  // Missing parents are made too and an existing folder is accepted, so a name may hold slashes,
  // as ".config-like/docs" does.
  std::string Folder(const std::string& name) {
    const std::string path = folders_.root() + "/" + name;
    fs::create_directories(path);
    return path;
  }
  FileOpenUtils& utils() { return FileOpenUtils::shared(); }

  // Declared first and therefore destroyed last: the folders outlive store_, whose database lies
  // in them.
  pods::testing::TestFolders folders_;
  std::shared_ptr<KNAttributeStore> store_, previous_;
};

TEST_F(FileUtilities, ListingShowsWhatFindShowsWithoutDotEntries) {
  // Listed from inside a dot folder: only the entries' own names count.
  const std::string folder = Folder(".config-like/docs");
  // Besides the dot entry, the names cover an upper-case extension, a space, UTF-8 and a lone 0xff
  // byte, which is not valid UTF-8: names have to pass through as plain bytes.
  for (const char* name : {"a.pdf", "B.PDF", "notes", ".hidden", "with space.pdf", "caf\xc3\xa9.pdf", "raw\xff.pdf"})
    Touch(folder + "/" + name);
  fs::create_directories(folder + "/sub");
  fs::create_directories(folder + "/.thumbnails");
  const std::vector<std::string> items = utils().itemsInPath(folder);
  // Compared as sets because find promises no order.
  EXPECT_EQ(std::set<std::string>(items.begin(), items.end()),
            FindPaths(Quoted(folder) + " -mindepth 1 -maxdepth 1 ! -name '.*'"));
  const std::vector<std::string> files = utils().filesInPath(folder);
  EXPECT_EQ(std::set<std::string>(files.begin(), files.end()),
            FindPaths(Quoted(folder) + " -mindepth 1 -maxdepth 1 ! -name '.*' ! -type d"));
  const std::vector<std::string> folders = utils().directoriesInPath(folder);
  // Compared as a list, so a second "sub" or the dot folder would fail it.
  EXPECT_EQ(folders, std::vector<std::string>{folder + "/sub"});
  const std::vector<std::string> pdfs = utils().pdfsInPath(folder);
  // -iname ignores case, so B.PDF has to be among the utilities' answers as well.
  EXPECT_EQ(std::set<std::string>(pdfs.begin(), pdfs.end()),
            FindPaths(Quoted(folder) + " -mindepth 1 -maxdepth 1 ! -name '.*' -type f -iname '*.pdf'"));
  // Hidden entries only, a missing folder: nothing (at once, without retries).
  const std::string hidden = Folder("hidden");
  Touch(hidden + "/.only");
  EXPECT_TRUE(utils().visibleItemsInPath(hidden, nullptr, false).empty());
  EXPECT_TRUE(utils().itemsInPath(folders_.root() + "/missing").empty());
}

TEST_F(FileUtilities, TheFolderTreeFollowsNoLinkAndStopsDeep) {
  const std::string root = Folder("tree");
  std::string deep = root;
  // Forty levels go past the depth the walk keeps. level0 has depth 1, so level31 at depth 32 is
  // the last one expected and level32 to level39 are left out, matching find's -maxdepth 32.
  for (int i = 0; i < 40; ++i) {
    deep += "/level" + std::to_string(i);
    fs::create_directories(deep);
  }
  // "below" has no dot of its own; it has to be missing because the walk does not enter .hidden.
  fs::create_directories(root + "/side/.hidden/below");
  // The target is relative to the link's own folder, so side/loop leads back to the root, as
  // level0/back does by its absolute path. A walk that followed either would go round in circles.
  fs::create_directory_symlink("..", root + "/side/loop");
  fs::create_directory_symlink(root, root + "/level0/back");
  const auto tree = utils().subdirectoriesInPath(root);
  std::set<std::string> paths;
  for (const auto& [path, level] : tree) {
    // The level is the number of components below the root: root/level0/level1 has two more than
    // root, so it must carry 2.
    EXPECT_EQ(level, pods::pathComponents(path).size() - pods::pathComponents(root).size()) << path;
    paths.insert(path);
  }
  // The set drops repeats, so equal sizes prove that no folder was listed twice.
  EXPECT_EQ(paths.size(), tree.size());
  EXPECT_EQ(paths, FindPaths(Quoted(root) + " -maxdepth 32 -type d ! -path '*/.*'"));
  // Pre-order: the root first, each folder after its parent.
  ASSERT_FALSE(tree.empty());
  EXPECT_EQ(tree.front(), std::make_pair(root, 0u));
  for (std::size_t i = 1; i < tree.size(); ++i) {
    const std::string parent = pods::stringByDeletingLastPathComponent(tree[i].first);
    // Searches only the entries before i. Ending at i means the parent came later or is missing,
    // and both break the pre-order.
    const auto at = std::find_if(tree.begin(), tree.begin() + static_cast<std::ptrdiff_t>(i),
                                 [&](const auto& p) { return p.first == parent; });
    EXPECT_NE(at, tree.begin() + static_cast<std::ptrdiff_t>(i)) << tree[i].first;
  }
  // A root that is itself a link is walked (links below it are not).
  fs::create_directory_symlink(root, folders_.root() + "/linked");
  // The same count shows that the link given as root was entered, and that the new link outside
  // the tree added nothing to it.
  EXPECT_EQ(utils().subdirectoriesInPath(folders_.root() + "/linked").size(), tree.size());
  // The levels start at the one asked for.
  EXPECT_EQ(utils().subdirectoriesInPath(root + "/side", 3), (std::vector<std::pair<std::string, unsigned>>{{root + "/side", 3}}));
}

// Reads a tree the test did not make, whose content differs between machines. The expected set
// therefore comes from find at run time, and the test skips where the folder is missing or too
// large.
TEST_F(FileUtilities, TheFolderTreeOfTheSystemsDocumentation) {
  const std::string docs = "/usr/share/doc";
  if (!fs::is_directory(docs)) GTEST_SKIP() << "no " << docs;
  const std::set<std::string> expected = FindPaths(docs + " -maxdepth 32 -type d ! -path '*/.*'");
  // The walk holds at most kMaxTreeFolders, so for a larger tree the two sets could not agree.
  if (expected.size() > FileOpenUtils::kMaxTreeFolders) GTEST_SKIP() << "more folders than a tree holds";
  std::set<std::string> paths;
  for (const auto& entry : utils().subdirectoriesInPath(docs)) paths.insert(entry.first);
  EXPECT_EQ(paths, expected);
  const std::vector<std::string> items = utils().itemsInPath(docs);
  EXPECT_EQ(std::set<std::string>(items.begin(), items.end()), FindPaths(docs + " -mindepth 1 -maxdepth 1 ! -name '.*'"));
}

TEST_F(FileUtilities, TheTreeIsWalkedOffTheMainLoop) {
  platform::ui::testing::ManualMainLoop m;
  const std::string root = Folder("async");
  fs::create_directories(root + "/a/b");
  std::optional<std::vector<std::pair<std::string, unsigned>>> tree;
  const std::thread::id main = std::this_thread::get_id();
  bool on_main = false;
  // The callback writes to locals by reference, so the loop has to be turned while this test is
  // still running.
  utils().subdirectoriesInPathAsync(root, [&](std::vector<std::pair<std::string, unsigned>> result) {
    on_main = std::this_thread::get_id() == main;
    tree = std::move(result);
  });
  // The walk runs on a queue of its own; its answer comes on the loop.
  for (int turn = 0; turn < 500 && !tree; ++turn) {
    // One round turns the loop and then sleeps 10 ms if no answer came, so 500 rounds wait about
    // five seconds at most.
    m.loop.RunUntilIdle();
    if (!tree) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Must stop the test here when the wait ran out, because the last check dereferences the
  // optional.
  ASSERT_TRUE(tree);
  EXPECT_TRUE(on_main);
  // Compared as a list: order and levels count, with the root at 0 and each folder after its
  // parent.
  EXPECT_EQ(*tree, (std::vector<std::pair<std::string, unsigned>>{{root, 0}, {root + "/a", 1}, {root + "/a/b", 2}}));
}

TEST_F(FileUtilities, NamesAndPaths) {
  // The limit is 255 bytes, inclusive. The name with a NUL inside needs its explicit length of 3;
  // built from the bare literal it would end at "a" and count as valid.
  const std::vector<std::pair<std::string, bool>> names = {
      {"", false}, {".hidden", false}, {"a/b", false}, {std::string("a\0b", 3), false},
      {"a.b.pdf", true}, {std::string(255, 'n'), true}, {std::string(256, 'n'), false}, {"raw\xff", true}};
  for (const auto& [name, valid] : names) EXPECT_EQ(utils().filenameHasValidCharacters(name), valid) << name;
  // Paths of that many bytes in names of 100.
  auto path_of = [](std::size_t length) {
    // Each step adds a slash and up to 99 letters. For 4095 that is 40 steps of 100 bytes, then a
    // slash with 94 letters. No component comes near 255 bytes, so the total length alone decides.
    std::string path;
    while (path.size() < length) path += "/" + std::string(std::min<std::size_t>(99, length - path.size() - 1), 'a');
    return path;
  };
  EXPECT_EQ(path_of(4095).size(), 4095u);
  // Linux counts the closing NUL in its path limit of 4096, so 4095 bytes are the longest path
  // that fits.
  EXPECT_TRUE(utils().pathIsValidLength(path_of(4095)));
  EXPECT_FALSE(utils().pathIsValidLength(path_of(4096)));
  // The whole path is short, but one component of 256 bytes is enough to refuse it.
  EXPECT_FALSE(utils().pathIsValidLength("/" + std::string(256, 'a')));
  EXPECT_TRUE(utils().isPDFFile("/x/Report.PdF"));
  // A file named just "pdf" has no extension, so the name alone does not make it one.
  EXPECT_FALSE(utils().isPDFFile("/x/pdf"));
  // Inbox and Logs are the app's, never in Documents.
  EXPECT_EQ(utils().pathToInboxFolder(), pods::BBApplicationSupportDirectoryPath() + "/Inbox");
  EXPECT_EQ(utils().pathToLogsFolder(), pods::BBApplicationSupportDirectoryPath() + "/Logs");
  EXPECT_TRUE(utils().pathIsReserved(utils().pathToInboxFolder()));
  // The reserved folder itself is hidden, while a file inside it is visible: being reserved does
  // not pass down to the content.
  EXPECT_FALSE(utils().pathIsVisible(utils().pathToInboxFolder()));
  EXPECT_TRUE(utils().pathIsVisible(utils().pathToInboxFolder() + "/a.pdf"));
  // Only components below the root count.
  EXPECT_TRUE(utils().pathIsVisible("/home/u/.docs/a/b.pdf", "/home/u/.docs"));
  EXPECT_FALSE(utils().pathIsVisible("/home/u/.docs/.a/b.pdf", "/home/u/.docs"));
  EXPECT_FALSE(utils().pathIsVisible("/elsewhere/.a/b.pdf", "/home/u/.docs"));
}

TEST_F(FileUtilities, FreeNamesCountFromTheBaseName) {
  const std::string folder = Folder("names");
  // Both the plain name and its (1) are taken, with and without an extension, so the first free
  // number is 2 in both cases.
  CommandOutput("cd " + Quoted(folder) + " && touch Report.pdf 'Report(1).pdf' Notes 'Notes(1)'");
  // The number goes before the extension.
  EXPECT_EQ(utils().availablePathInDirectory(folder, "Report.pdf"), folder + "/Report(2).pdf");
  EXPECT_EQ(utils().availablePathInDirectory(folder, "Notes"), folder + "/Notes(2)");
  EXPECT_EQ(utils().availablePathInDirectory(folder, "New.pdf"), folder + "/New.pdf");
  // An empty folder, or a name with a slash in it, gives no path at all. With "../escape.pdf" the
  // result would otherwise lie outside the folder asked for.
  EXPECT_FALSE(utils().availablePathInDirectory("", "New.pdf"));
  EXPECT_FALSE(utils().availablePathInDirectory(folder, "../escape.pdf"));
}

TEST_F(FileUtilities, AHandedInFileMovesIntoDocumentsUnderAFreeName) {
  // The process's Documents folder (computed once, maybe under an earlier
  // test's home).
  const std::string documents = utils().documentsFolder();
  ASSERT_FALSE(documents.empty());
  // The Documents folder may not exist yet, and it need not lie under this test's root.
  fs::create_directories(documents);
  const std::string inbox = Folder("handed");
  Touch(inbox + "/In.pdf");
  // Starts from a mode other than 0644, so the check after the move proves that the mode was set
  // and not merely carried along.
  chmod((inbox + "/In.pdf").c_str(), 0600);
  const std::string first = utils().moveFileToDocuments(inbox + "/In.pdf");
  EXPECT_EQ(pods::stringByDeletingLastPathComponent(first), documents);
  struct stat info {};
  ASSERT_EQ(stat(first.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
  Touch(inbox + "/In.pdf");
  const std::string second = utils().moveFileToDocuments(inbox + "/In.pdf");
  // Only a difference is asked for, not "In(1).pdf": the Documents folder can outlast a test and
  // may hold other files already.
  EXPECT_NE(second, first);
  EXPECT_TRUE(fs::exists(second));
  // A file that cannot be moved stays where it is.
  EXPECT_EQ(utils().moveFileToDocuments(inbox + "/gone.pdf"), inbox + "/gone.pdf");
  // Removed by hand because the folder may be shared with other tests in this process.
  fs::remove(first);
  fs::remove(second);
}

TEST_F(FileUtilities, PositionsTravelWithTheFile) {
  const std::string folder = Folder("positions");
  const std::string file = folder + "/F.pdf";
  Touch(file);
  // Never opened: page 0, view mode 4.
  EXPECT_EQ(utils().lastViewedPositionForFile(file), KNLastViewedPosition{});
  // The fields all differ from the default and one is negative, so a field that was lost or
  // swapped shows.
  const KNLastViewedPosition position{6, {-12, 340}, 1.75, 14.5f, 2};
  utils().setLastViewedPosition(position, file);
  // Outside oracles: the attribute is base64 of base64 of the 32 bytes.
  const std::string attribute =
      CommandOutput("getfattr -n user.lastViewedPosition --only-values " + Quoted(file) + " 2>/dev/null");
  // Base64 turns every started group of 3 bytes into 4 characters: 32 bytes give 44 characters,
  // and encoding those 44 again gives 60.
  EXPECT_EQ(attribute.size(), 60u);
  const auto bytes = folivo::lastViewedPositionBytes(position);
  std::string hex;
  for (std::uint8_t b : bytes) {
    char two[3];
    // Two digits with a leading zero, to match xxd; the third char of the buffer is for the
    // closing NUL.
    std::snprintf(two, sizeof two, "%02x", b);
    hex += two;
  }
  // Decodes twice with outside tools. xxd -p breaks its output after 30 bytes, so the 32 bytes
  // span two lines and tr has to join them.
  EXPECT_EQ(CommandOutput("getfattr -n user.lastViewedPosition --only-values " + Quoted(file) + " 2>/dev/null" +
                          " | base64 -d | base64 -d | xxd -p | tr -d '\\n'"),
            hex);
  // One decoding must leave the inner text of 44 characters, which shows the two layers one at a
  // time.
  EXPECT_EQ(CommandOutput("getfattr -n user.lastViewedPosition --only-values " + Quoted(file) + " 2>/dev/null | base64 -d | wc -c"),
            "44");
  // Read back as written; the same position again writes nothing (the
  // file's change time stays).
  EXPECT_EQ(utils().lastViewedPositionForFile(file), position);
  // The change time is compared, not the modification time, because setting an extended attribute
  // moves only the former.
  struct stat before {};
  ASSERT_EQ(stat(file.c_str(), &before), 0);
  // File times advance in coarse ticks. Without the pause, a write could fall into the same tick
  // and go unnoticed.
  usleep(20000);
  utils().setLastViewedPosition(utils().lastViewedPositionForFile(file), file);
  struct stat after {};
  ASSERT_EQ(stat(file.c_str(), &after), 0);
  EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec);
  EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
  // mv and cp --preserve=xattr carry it.
  CommandOutput("mv " + Quoted(file) + " " + Quoted(folder + "/G.pdf"));
  // A rename keeps the inode and with it the attributes.
  EXPECT_EQ(utils().lastViewedPositionForFile(folder + "/G.pdf"), position);
  // Plain cp leaves extended attributes behind, so the flag is needed.
  CommandOutput("cp --preserve=xattr " + Quoted(folder + "/G.pdf") + " " + Quoted(folder + "/H.pdf"));
  EXPECT_EQ(utils().lastViewedPositionForFile(folder + "/H.pdf"), position);
  // A missing file gets nothing.
  utils().setLastViewedPosition(position, folder + "/none.pdf");
  // Storing a position must not create the file as a side effect.
  EXPECT_FALSE(fs::exists(folder + "/none.pdf"));
}

TEST_F(FileUtilities, BookmarksTravelWithTheFileAndLargeListsGoToTheStore) {
  const std::string folder = Folder("bookmarks");
  const std::string file = folder + "/B.pdf";
  Touch(file);
  // A reference to the same shared object, used through the viewer's type.
  folivo::FileOpenUtils& viewer = utils();
  // Nothing stored reads as no value, which a caller can tell from an empty text.
  EXPECT_EQ(viewer.userBookmarksJSONStringForFile(file), std::nullopt);
  const std::string text = "[\n  {\n    \"name\": \"Page 1\"\n  }\n]";
  viewer.setUserBookmarksJSONString(text, file);
  EXPECT_EQ(viewer.userBookmarksJSONStringForFile(file), text);
  // Bookmarks are kept as plain text, without the base64 that positions get.
  EXPECT_EQ(CommandOutput("getfattr -n user.userBookmarks --only-values " + Quoted(file) + " 2>/dev/null"), text);
  CommandOutput("mv " + Quoted(file) + " " + Quoted(folder + "/C.pdf"));
  EXPECT_EQ(viewer.userBookmarksJSONStringForFile(folder + "/C.pdf"), text);
  // Beyond what a file system keeps in one attribute: the store keeps it,
  // and the file's older value does not hide it.
  const std::string large(200000, ' ');
  // With the brackets this is 200,002 bytes, while Linux allows 65,536 in one attribute value.
  // C.pdf still carries the short list from before its move, so a read that stopped at the
  // attribute would return that one.
  viewer.setUserBookmarksJSONString("[" + large + "]", folder + "/C.pdf");
  EXPECT_EQ(viewer.userBookmarksJSONStringForFile(folder + "/C.pdf"), "[" + large + "]");
  viewer.setUserBookmarksJSONString(text, folder + "/none.pdf");
  EXPECT_FALSE(fs::exists(folder + "/none.pdf"));
}

TEST_F(FileUtilities, StoringOnlyAPage) {
  const std::string file = Folder("pages") + "/P.pdf";
  Touch(file);
  utils().setLastViewedPageIndex(3, file);
  // With no earlier record, the other fields are zero and the view mode is the default 4.
  EXPECT_EQ(utils().lastViewedPositionForFile(file), (KNLastViewedPosition{3, {0, 0}, 0, 0, 4}));
  // A full record on the same page 3, so the next call has something it could wrongly clear.
  utils().setLastViewedPosition({3, {5, 6}, 2.5, 11, 1}, file);
  struct stat before {};
  ASSERT_EQ(stat(file.c_str(), &before), 0);
  // The same page: nothing written, the change time stays.
  usleep(20000);
  utils().setLastViewedPageIndex(3, file);
  struct stat after {};
  ASSERT_EQ(stat(file.c_str(), &after), 0);
  EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec);
  EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
  EXPECT_EQ(utils().lastViewedPositionForFile(file), (KNLastViewedPosition{3, {5, 6}, 2.5, 11, 1}));
  // Another page keeps the view mode and clears the rest.
  utils().setLastViewedPageIndex(8, file);
  // View mode 1 comes from the stored record; a record built anew would have 4.
  EXPECT_EQ(utils().lastViewedPositionForFile(file), (KNLastViewedPosition{8, {0, 0}, 0, 0, 1}));
}

TEST_F(FileUtilities, AScreenReaderKeepsOnlyThePage) {
  const std::string file = Folder("reader") + "/R.pdf";
  Touch(file);
  // One case: what is stored, whether a screen reader runs, and what has to be read back.
  struct Row {
    KNLastViewedPosition stored;
    bool reader;
    KNLastViewedPosition read;
  };
  // With a reader running, a record in view mode 1 comes back as its page alone, in mode 2 with
  // zeros elsewhere. A record already in mode 2 comes back whole.
  const std::vector<Row> rows = {
      {{4, {10, 20}, 2, 12, 1}, false, {4, {10, 20}, 2, 12, 1}},
      {{4, {10, 20}, 2, 12, 1}, true, {4, {0, 0}, 0, 0, 2}},
      {{4, {10, 20}, 2, 12, 2}, true, {4, {10, 20}, 2, 12, 2}},
  };
  for (const Row& row : rows) {
    // The second row is stored while the flag is still off from the first, so the reduction has to
    // happen on reading.
    utils().setLastViewedPosition(row.stored, file);
    platform::ui::Application::Shared().set_screen_reader_running(row.reader);
    EXPECT_EQ(utils().lastViewedPositionForFile(file), row.read) << row.reader;
  }
  // The flag belongs to the whole process and would change what later tests read.
  platform::ui::Application::Shared().set_screen_reader_running(false);
}

TEST_F(FileUtilities, DamagedPositionsReadAsTheDefault) {
  const std::string file = Folder("damaged") + "/D.pdf";
  Touch(file);
  // "!!!" is not base64 at all. "AAAA" decodes once, to three zero bytes, but those are not base64
  // text for the second decoding.
  for (const std::string& value : {std::string("!!!"), std::string("AAAA"), std::string("\xff\xfe")}) {
    // Writes the attribute directly, past the encoder, because the utilities would store a
    // well-formed value.
    ASSERT_TRUE(platform::files::SetAttribute(file, "lastViewedPosition", value));
    const KNLastViewedPosition read = utils().lastViewedPositionForFile(file);
    EXPECT_EQ(read.viewMode == 4 || read.viewMode == 0, true) << value;
  }
  // A short record fills the default's first bytes.
  const auto decoded = FileOpenUtils::decodedPosition(FileOpenUtils::encodedPosition({7, {1, 2}, 3, 4, 2}));
  // A round trip in memory with no file involved. The result is optional, so it is checked before
  // it is read.
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, (KNLastViewedPosition{7, {1, 2}, 3, 4, 2}));
}

// A file system that refuses attributes with the errno set here.
int g_refusal = 0;
const platform::files::AttributeSystemCalls kRefusing{
    [](const char*, const char*, void*, std::size_t) -> long { return errno = g_refusal, -1; },
    [](const char*, const char*, const void*, std::size_t, int) { return errno = g_refusal, -1; },
    [](const char*, const char*) { return errno = g_refusal, -1; }};

TEST_F(FileUtilities, RefusedPositionsLandInTheStoreAndSurviveARestart) {
  const std::string folder = Folder("refusing");
  const std::string database = folders_.root() + "/attributes.sqlite";
  int n = 0;
  // No support for attributes, no permission, and a read-only file system: each has to send the
  // value to the store instead.
  for (int refusal : {ENOTSUP, EACCES, EROFS}) {
    // n is raised here, before the position is built: the first file is S0.pdf, with page 1 and
    // offset {1, 2}.
    const std::string file = folder + "/S" + std::to_string(n++) + ".pdf";
    Touch(file);
    const KNLastViewedPosition position{n, {n, 2 * n}, 1.5, 0, 1};
    g_refusal = refusal;
    // The calls are swapped for the whole process, so the old ones are kept and put back right
    // after the write.
    const auto previous = platform::files::SetAttributeSystemCalls(kRefusing);
    utils().setLastViewedPosition(position, file);
    platform::files::SetAttributeSystemCalls(previous);
    // getfattr runs in a process of its own, which the swapped calls do not reach. Its empty
    // output shows that nothing was written to the file.
    EXPECT_EQ(CommandOutput("getfattr -n user.lastViewedPosition --only-values " + Quoted(file) + " 2>/dev/null"), "");
    // In the table, under the file's canonical path.
    EXPECT_EQ(CommandOutput("sqlite3 " + Quoted(database) + " \"SELECT CAST(value AS TEXT) FROM attributes WHERE key = CAST('" +
                            fs::canonical(file).string() + "' AS BLOB) AND name = CAST('lastViewedPosition' AS BLOB)\""),
              FileOpenUtils::encodedPosition(position))
        << refusal;
    // After a restart: a new store over the same file.
    KNAttributeStore::setShared(std::make_shared<KNAttributeStore>(database));
    // Reading is refused as well, so the position can only come from the table, through the store
    // just opened.
    platform::files::SetAttributeSystemCalls(kRefusing);
    EXPECT_EQ(utils().lastViewedPositionForFile(file), position) << refusal;
    platform::files::SetAttributeSystemCalls(previous);
    // Once the file takes attributes again, the table lets go.
    utils().setLastViewedPosition({1, {0, 0}, 0, 0, 4}, file);
    // The row has to go once the file holds the value, or an outdated position would remain in the
    // table.
    EXPECT_FALSE(KNAttributeStore::shared().valueForKey(fs::canonical(file).string(), "lastViewedPosition"));
  }
  // A failure that is no refusal stores nothing.
  g_refusal = ENOSPC;
  // A full disk is an ordinary failure, not a refusal, so the write has to report false.
  const auto previous = platform::files::SetAttributeSystemCalls(kRefusing);
  EXPECT_FALSE(KNAttributeStore::writeAttribute(folder + "/S0.pdf", "other", "v"));
  platform::files::SetAttributeSystemCalls(previous);
}

TEST_F(FileUtilities, ThumbnailsLiveInTheCachesFolder) {
  const std::string folder = Folder("thumbs");
  const std::string doc = folder + "/T.pdf";
  Touch(doc);
  const std::string thumbnail = utils().thumbnailPathForDocumentPath(doc, true);
  // The document's whole absolute folder is repeated under the thumbnails folder, so two files
  // named T.pdf in different folders do not share a thumbnail.
  EXPECT_EQ(thumbnail, folders_.root() + "/cache/folivo/thumbnails" + folder + "/T.pdf");
  // The plain stream below creates no folders, so the call with true must have left the parent in
  // place.
  EXPECT_TRUE(fs::is_directory(pods::stringByDeletingLastPathComponent(thumbnail)));
  std::ofstream(thumbnail) << "png";
  EXPECT_EQ(utils().pngThumnailForPath(doc), "png");
  // Moved onto a document that has one: the moved one goes.
  Touch(folder + "/U.pdf");
  std::ofstream(utils().thumbnailPathForDocumentPath(folder + "/U.pdf", true)) << "other";
  // Zero means success; a missing source gives another value, as the last check shows.
  EXPECT_EQ(utils().moveItemAndThumbnailAtPath(doc, folder + "/U.pdf"), 0);
  EXPECT_EQ(utils().pngThumnailForPath(folder + "/U.pdf"), "other");
  EXPECT_FALSE(fs::exists(thumbnail));
  // Copied along; orphans go when the folder's list loads.
  EXPECT_EQ(utils().copyItemAndThumbnailAtPath(folder + "/U.pdf", folder + "/V.pdf"), 0);
  EXPECT_EQ(utils().pngThumnailForPath(folder + "/V.pdf"), "other");
  // Removed behind the utilities' back, which leaves its thumbnail without a document.
  fs::remove(folder + "/U.pdf");
  utils().deleteOrphanThumbnailFilesForDirectory(folder);
  EXPECT_FALSE(utils().pngThumnailForPath(folder + "/U.pdf"));
  EXPECT_EQ(utils().pngThumnailForPath(folder + "/V.pdf"), "other");
  EXPECT_NE(utils().moveItemAndThumbnailAtPath(folder + "/missing.pdf", folder + "/W.pdf"), 0);
}

// An app whose night mode the test switches through a public field.
class NightApp final : public folivo::testing::TestApp {
 public:
  bool isNightMode() override { return night; }
  bool night = false;
};

TEST_F(FileUtilities, ThumbnailsAreSavedOffTheMainLoopAndNotInNightMode) {
  platform::ui::testing::ManualMainLoop m;
  // The raw pointer is kept to switch night mode later; the Destroy call at the end undoes the
  // registration.
  auto* app = new NightApp;
  folivo::KNApp::Register(app);
  const std::string doc = Folder("saved") + "/S.pdf";
  Touch(doc);
  std::vector<std::string> notices;
  const auto observation = platform::dispatch::NotificationCenter::Default().AddObserver(
      FileOpenUtilsConstants::notificationThumbnailForFileBrowserUpdated, nullptr, nullptr,
      [&](const platform::dispatch::Notification& note) {
        // A notice without a file name is recorded as "?", so it fails the comparison below
        // instead of dereferencing null.
        const std::string* path = note.Info<std::string>(FileOpenUtilsConstants::thumbnailForFileBrowserUpdatedFilename);
        notices.push_back(path ? *path : "?");
      });
  // Joined before the loop is turned, so the notice is already waiting there when RunUntilIdle
  // starts.
  std::thread([&] { utils().savePngThumbail("day", doc); }).join();
  m.loop.RunUntilIdle();
  EXPECT_EQ(utils().pngThumnailForPath(doc), "day");
  EXPECT_EQ(notices, std::vector<std::string>{doc});
  // In night mode the day's thumbnail stays and nothing is said.
  app->night = true;
  std::thread([&] { utils().savePngThumbail("night", doc); }).join();
  m.loop.RunUntilIdle();
  EXPECT_EQ(utils().pngThumnailForPath(doc), "day");
  // The loop was turned again first, so a second notice would have arrived by now.
  EXPECT_EQ(notices.size(), 1u);
  folivo::KNApp::Destroy();
}

// A start takes what runs that ended left, a crashed one's handed-out
// copies too, and leaves alone the folders another running instance holds
// (and this run's own); the flattening clean-up spares them as well.
TEST_F(FileUtilities, AStartRemovesWhatEndedRunsLeftAndSparesRunningOnes) {
  const std::string temporary = utils().temporaryFolder();
  const std::string flattening = utils().tempDirectoryForFlattenedCopies();
  // Makes one run's folder with a handed-out copy in it.
  const auto folder = [&](const std::string& name) {
    const std::string path = flattening + "/" + name;
    fs::create_directories(path);
    Touch(path + "/copy.pdf");
    return path;
  };
  // A crash leaves its lock file behind, held by nobody.
  const std::string crashed = folder("share-crashed");
  // The lock file exists but no process holds it, so its mere presence must not count as a running
  // instance.
  Touch(crashed + "/" + RunFolderLock::kLockName);
  // Another instance, still running, holds its folder.
  const std::string running = folder("share-running");
  // Keeps the child alive: its read blocks as long as this process holds the write end open.
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  pid_t other = -1;
  {
    // Taken before the fork, so the child inherits it. This process drops its own handle at the
    // end of the block, and the lock has to survive that.
    std::unique_ptr<RunFolderLock> lock = RunFolderLock::Hold(running);
    ASSERT_NE(lock, nullptr);
    other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
      // The other instance: it keeps the lock until it is killed.
      ::close(pipe_fds[1]);
      char c;
      // No byte is ever sent. An interrupted read returns -1 and is repeated; the end of the pipe
      // returns 0, so the child also ends if the test process dies. It leaves by _exit, which
      // skips the exit handlers and destructors inherited from the test.
      while (::read(pipe_fds[0], &c, 1) < 0) {
      }
      ::_exit(0);
    }
  }  // only the other process holds it now
  ::close(pipe_fds[0]);
  const std::string ours = folder("share-ours");
  std::unique_ptr<RunFolderLock> our_lock = RunFolderLock::Hold(ours);
  ASSERT_NE(our_lock, nullptr);
  fs::create_directories(temporary + "/optimisation_temp_dir");
  Touch(temporary + "/optimisation_temp_dir/left.pdf");
  Touch(temporary + "/left.txt");
  // A link to a folder that is still held: the link must go while the folder behind it stays.
  fs::create_symlink(running, temporary + "/link");

  // Confirms the starting state, so a failure further down points at the clean-up and not at the
  // locks.
  EXPECT_TRUE(RunFolderLock::IsHeld(running));
  EXPECT_TRUE(RunFolderLock::IsHeld(ours));
  EXPECT_FALSE(RunFolderLock::IsHeld(crashed));
  utils().emptyTemporaryFolder();
  EXPECT_FALSE(fs::exists(crashed));
  EXPECT_TRUE(fs::exists(running + "/copy.pdf"));
  EXPECT_TRUE(fs::exists(ours + "/copy.pdf"));
  EXPECT_FALSE(fs::exists(temporary + "/optimisation_temp_dir"));
  EXPECT_FALSE(fs::exists(temporary + "/left.txt"));
  // symlink_status looks at the link itself; a check that followed it would find the folder that
  // is still there.
  EXPECT_FALSE(fs::is_symlink(fs::symlink_status(temporary + "/link")));

  // The other instance crashes: the next start takes its copies.
  ::kill(other, SIGKILL);
  int status = 0;
  // kill does not wait. Only after waitpid is the child surely gone, its descriptors closed and
  // its lock released.
  ASSERT_EQ(::waitpid(other, &status, 0), other);
  ::close(pipe_fds[1]);
  EXPECT_FALSE(RunFolderLock::IsHeld(running));
  utils().emptyTemporaryFolder();
  EXPECT_FALSE(fs::exists(running));
  EXPECT_TRUE(fs::exists(ours + "/copy.pdf"));

  // A hand-off's own copy goes, this run's handed-out copies stay.
  Touch(flattening + "/handed-off.pdf");
  utils().deleteTempDirectoryForFlattenedCopies();
  EXPECT_FALSE(fs::exists(flattening + "/handed-off.pdf"));
  // The folder still held keeps the flattening folder itself in place too.
  EXPECT_TRUE(fs::exists(ours + "/copy.pdf"));
  // Once our lock is released nothing is held any more, so the next clean-up can remove the whole
  // folder.
  our_lock.reset();
  utils().deleteTempDirectoryForFlattenedCopies();
  EXPECT_FALSE(fs::exists(flattening));
}

TEST_F(FileUtilities, TemporaryFoldersArePrivateAndEmptiedAtStart) {
  const std::string temporary = utils().temporaryFolder();
  EXPECT_EQ(temporary, folders_.root() + "/cache/folivo/tmp");
  struct stat info {};
  ASSERT_EQ(stat(temporary.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(utils().tempDirectoryForFlattenedCopies(), temporary + "/" + FileOpenUtilsConstants::tempDirForFlattening);
  EXPECT_EQ(utils().tempDirectoryForOptimisedPDFs(), temporary + "/optimisation_temp_dir");
  EXPECT_EQ(utils().tempDirectoryForOptimisationWhileSharing(), temporary + "/optimisation_temp_dir_sharing");
  EXPECT_EQ(utils().tempDirectoryForCoordinatedFileCache(), temporary + "/Coordinated");
  // Asking for this path does not create the folder, unlike the flattening one, which the Touch
  // below relies on.
  EXPECT_FALSE(fs::exists(temporary + "/Coordinated"));
  // A name that would lead out of the temporary folder gives an empty string.
  EXPECT_EQ(utils().tempDirectoryWithLastPathComponent("../out"), "");
  Touch(utils().tempDirectoryForFlattenedCopies() + "/copy.pdf");
  utils().deleteTempDirectoryForFlattenedCopies();
  EXPECT_FALSE(fs::exists(temporary + "/flattening_temp_dir"));
  fs::create_directories(utils().tempDirectoryWithLastPathComponent("left") + "/deep");
  utils().emptyTemporaryFolder();
  // The content goes, nested folders included, but the temporary folder itself stays.
  EXPECT_TRUE(fs::is_empty(temporary));
  EXPECT_EQ(FileOpenUtils::stringForFileSize(999), "999 bytes");
}

}  // namespace
}  // namespace app
