// The Documents folder, as a fresh process finds it in a home of its own:
// the file model and the document API's fixed partition agree on it, and
// nothing of the app's lands in it.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "app/files/attribute_store.h"
#include "app/files/file_open_utils.h"
#include "app/files/kn_recent_files_entry.h"
#include "app/files/kn_standard_recent_files_handler.h"
#include "app/files/pkn_folder.h"
#include "app/files/testing/test_file_info.h"
#include "docapi/nq/local_device.h"
#include "platform/files/files.h"
#include "platform/settings/user_defaults.h"
#include "pods/building-blocks/file_utilities.h"
#include "pods/building-blocks/test_folders.h"

namespace app {
namespace {

namespace fs = std::filesystem;

// What the child found, one "name value" line each.
std::map<std::string, std::string> InAFreshProcess(const std::string& root, const std::string& case_name) {
  // Without a pipe the map is empty, and the test's lookups then compare against empty strings.
  int channel[2];
  if (pipe(channel) != 0) return {};
  // Shared objects first used in the child are built under its own environment and vanish with it,
  // so one row cannot colour the next. This holds as long as the parent has not created them
  // before the fork.
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    setenv("HOME", (root + "/home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (root + "/etc").c_str(), 1);
    // A value from the tester's own session would otherwise win over the folders being tried.
    unsetenv("XDG_DOCUMENTS_DIR");
    if (case_name == "variable") setenv("XDG_DOCUMENTS_DIR", (root + "/named").c_str(), 1);
    // Made after the environment is set, so that a default location taken from it falls below the
    // root.
    platform::settings::UserDefaults settings(platform::settings::UserDefaults::DefaultLocation());
    platform::settings::UserDefaults::ScopedStandard installed(settings);
    if (case_name == "setting")
      settings.SetObject(platform::files::kDocumentsFolderSetting, platform::settings::Value(root + "/chosen"));
    std::ostringstream out;
    out << "documents " << pods::BBDocumentsDirectoryPath() << "\n";
    out << "partition " << std::string(nqdev::documentsFolderURL().view()) << "\n";
    out << "folder " << PKNFolder(std::nullopt).path().value_or("") << "\n";
    // What the file model keeps, each in its own place.
    FileOpenUtils& utils = FileOpenUtils::shared();
    // The steps from here on make the app write its usual files: a position, folders, a thumbnail,
    // a temporary copy, a refused attribute and the recents. The test then checks that none of
    // them shows up beside the document.
    const std::string mine = pods::BBDocumentsDirectoryPath() + "/Mine.pdf";
    utils.setLastViewedPosition({2, {0, 0}, 0, 0, 4}, mine);
    fs::create_directories(utils.pathToInboxFolder());
    fs::create_directories(utils.pathToLogsFolder());
    std::ofstream(utils.thumbnailPathForDocumentPath(mine, true)) << "png";
    std::ofstream(utils.tempDirectoryForFlattenedCopies() + "/copy.pdf") << "x";
    KNAttributeStore::shared().setValueForKey(KNAttributeStore::keyForPath(mine), "refused", "v");
    testing::TestFileInfo::registerKind();
    KNRecentFilesEntry::registerKind();
    auto handler = KNStandardRecentFilesHandler::Make("local");
    handler->addFileInfo(std::make_shared<testing::TestFileInfo>(mine, "local"));
    out << "recents " << handler->plistPath() << "\n";
    const std::string text = out.str();
    ssize_t ignored = write(channel[1], text.data(), text.size());
    (void)ignored;
    close(channel[1]);
    // Leaves without the exit handlers and static destructors copied from the parent, so the child
    // does not also finish the test program.
    _exit(0);
  }
  // The parent's own writing end has to go, or read would never report the end and the loop below
  // would hang.
  close(channel[1]);
  std::string text;
  char buffer[4096];
  // Zero ends the loop, as the child has closed its end; a read interrupted by a signal is tried
  // again.
  for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR);)
    if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
  close(channel[0]);
  int status = 0;
  // Collects the child so that it does not stay a zombie. Its status is not checked: a child that
  // died early shows as missing names.
  waitpid(child, &status, 0);
  std::map<std::string, std::string> found;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    // Split at the first space only, so a path with spaces stays whole: "folder /r/My Files" gives
    // "folder" and "/r/My Files".
    const std::size_t space = line.find(' ');
    if (space != std::string::npos) found[line.substr(0, space)] = line.substr(space + 1);
  }
  return found;
}

// Each row is one way of naming the folder: the environment variable, the user-dirs file, neither
// of them, or the app's own setting.
TEST(DocumentsFolder, TheFileModelAndThePartitionAgreeAndKeepNothingThere) {
  struct Row {
    std::string case_name;
    std::string documents;  // below the root
  };
  const std::vector<Row> rows = {
      {"variable", "/named"},
      {"user-dirs", "/home/Papers"},
      {"neither", "/home/Documents"},
      {"setting", "/chosen"},
  };
  for (const Row& row : rows) {
    // New folders for each row, so nothing left by one case can satisfy the checks of another.
    pods::testing::TestFolders folders;
    const std::string root = folders.root();
    const std::string documents = root + row.documents;
    fs::create_directories(root + "/config");
    if (row.case_name == "user-dirs")
      std::ofstream(root + "/config/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n";
    if (row.case_name == "setting") fs::create_directories(documents);
    // The user's own document, there before the app starts.
    fs::create_directories(documents);
    // The file must exist before the child runs, because the child's viewing position is to be
    // kept as an attribute on it.
    std::ofstream(documents + "/Mine.pdf") << "%PDF-1.4\n";
    const std::map<std::string, std::string> found = InAFreshProcess(root, row.case_name);
    // The count guards at(), which would throw and end the test where a missing name should just
    // fail the comparison.
    EXPECT_EQ(found.count("documents") ? found.at("documents") : "", documents) << row.case_name;
    EXPECT_EQ(found.count("partition") ? found.at("partition") : "", "file://" + documents + "/") << row.case_name;
    EXPECT_EQ(found.count("folder") ? found.at("folder") : "", documents) << row.case_name;
    EXPECT_EQ(found.count("recents") ? found.at("recents") : "", root + "/data/folivo/RecentFiles/local");
    // Only the user's file: nothing of ours (find, as a user would look).
    EXPECT_EQ(pods::testing::CommandOutput("find '" + documents + "' -mindepth 1"), documents + "/Mine.pdf")
        << row.case_name;
    // Reads the attribute straight from the file and counts its bytes, which shows that the
    // position went onto the document itself and needed no file beside it.
    EXPECT_EQ(pods::testing::CommandOutput("getfattr -n user.lastViewedPosition --only-values '" + documents +
                                           "/Mine.pdf' 2>/dev/null | wc -c"),
              "60");
    EXPECT_TRUE(fs::is_directory(root + "/data/folivo/Inbox"));
    // Thumbnails repeat the document's whole path below the cache: for root "/r" and "/named" it
    // is "/r/cache/folivo/thumbnails/r/named/Mine.pdf".
    EXPECT_TRUE(fs::exists(root + "/cache/folivo/thumbnails" + documents + "/Mine.pdf"));
    // The child's "refused" value is kept here, in the data folder.
    EXPECT_TRUE(fs::exists(root + "/data/folivo/attributes.sqlite"));
  }
}

}  // namespace
}  // namespace app
