// The documents search index: rebuilds in chunks over a Documents folder
// with hidden entries and sub-folders (against find and Python's sqlite3),
// requests during a rebuild, the identifiers the desktop hands back
// (decoded only as files of Documents), and the search-provider interface
// under dbus-run-session.
#include "app/files/kn_spotlight_search_manager.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <future>
#include <filesystem>
#include <mutex>
#include <set>
#include <sstream>

#include "app/files/file_model_start.h"
#include "app/files/kn_document_viewer.h"
#include "app/files/kn_search_provider_service.h"
#include "app/files/pkn_file_info_utils.h"
#include "app/files/pkn_temp_file_info.h"
#include "app/files/testing/local_files_environment.h"
#include "platform/search/base64.h"
#include "platform/search/testing/session_bus.h"
#include "pods/building-blocks/keyed_archive.h"
#include "tests/support/testing.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using testing::LocalFilesEnvironment;
using testing::Quoted;
using testing::Write;

// The index, with the sizes of the lists it was handed and, when asked,
// a first rebuild held at its start until the test lets it go.
class WatchedIndex final : public platform::search::SearchIndex {
 public:
  explicit WatchedIndex(std::string path) : SearchIndex(std::move(path)) {}
  // The manager calls this once at the start of a rebuild, so it serves both to count rebuilds and
  // to stop one before it has walked any file.
  bool deleteAllSearchableItems() override {
    std::unique_lock lock(mutex_);
    ++rebuilds_;
    // Announced before the wait below, so waitForRebuilds returns while the rebuild is still held.
    started_.notify_all();
    // The wait gives up the mutex, so the test can still read the counts and call release.
    released_.wait(lock, [this] { return !hold_; });
    chunks_.clear();
    lock.unlock();
    return SearchIndex::deleteAllSearchableItems();
  }
  bool indexSearchableItems(const std::vector<platform::search::SearchableItem>& items) override {
    {
      const std::lock_guard lock(mutex_);
      chunks_.push_back(items.size());
    }
    return SearchIndex::indexSearchableItems(items);
  }
  // Call it before asking for the rebuild; one that is past its reset is no longer held.
  void hold() { hold_ = true; }
  void waitForRebuilds(int count) {
    std::unique_lock lock(mutex_);
    started_.wait(lock, [&] { return rebuilds_ >= count; });
  }
  void release() {
    const std::lock_guard lock(mutex_);
    hold_ = false;
    released_.notify_all();
  }
  int rebuilds() {
    const std::lock_guard lock(mutex_);
    return rebuilds_;
  }
  std::vector<std::size_t> chunks() {
    const std::lock_guard lock(mutex_);
    return chunks_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable started_, released_;
  bool hold_ = false;
  int rebuilds_ = 0;
  std::vector<std::size_t> chunks_;
};

// The Documents-relative path an identifier's archive holds (its JSON read
// by Python, not by our reader).
std::string ArchivedPath(const std::string& identifier) {
  const auto archive = platform::search::Base64Decode(identifier);
  if (!archive) return "";
  const auto start = archive->find("\"path\":\"");
  if (start == std::string::npos) return "";
  // Skips the eight characters of the key, colon and opening quote and reads to the next quote:
  // "path":"/a.pdf" gives /a.pdf. An escaped quote in a name would end it early, and the names
  // used here have none.
  return archive->substr(start + 8, archive->find('"', start + 8) - start - 8);
}

std::set<std::string> IndexedLines(const std::string& text) {
  std::set<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.insert(line);
  return lines;
}

// Each test gets a fresh index file and manager, but the Documents folder and the preferences
// outlive it. Set-up and tear-down therefore both empty the folder and clear the chunk size. The
// viewer is replaced by a recorder, so that opening a document only leaves a line to check.
class SpotlightSearchManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    documents_ = LocalFilesEnvironment::shared().documents();
    startFileModel();
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(documents_, ignored)) fs::remove_all(entry.path(), ignored);
    index_path_ = folder_.path() / "search-index.sqlite";
    index_ = std::make_shared<WatchedIndex>(index_path_.string());
    manager_ = std::make_shared<KNSpotlightSearchManager>(index_);
    previous_viewer_ = KNDocumentViewer::install(viewer_);
    KNSpotlightSearchManager::set_spotlightIndexingChunkSize(std::nullopt);
  }
  void TearDown() override {
    // A rebuild still running would walk the folder while it is emptied below.
    manager_->waitUntilIdle();
    KNDocumentViewer::install(previous_viewer_);
    KNSpotlightSearchManager::set_spotlightIndexingChunkSize(std::nullopt);
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(documents_, ignored)) fs::remove_all(entry.path(), ignored);
  }
  // 250 visible files in Documents and two levels of sub-folders, hidden
  // files and a hidden folder beside them, and a link.
  void MakeDocuments() {
    for (const char* folder : {"/Reports", "/Reports/2024", "/.hidden folder", "/Empty"})
      fs::create_directories(documents_ + folder);
    for (int i = 0; i < 250; ++i) {
      // The first matching rule picks the folder: 50 files go to 2024, 67 to Reports and 133 to
      // Documents itself. File 21 is no multiple of 5 but one of 3 and 7, so it becomes
      // Reports/Quarterly Report 21.pdf.
      const std::string folder = i % 5 == 0 ? "/Reports/2024" : i % 3 == 0 ? "/Reports" : "";
      // The number keeps the names unique; the 36 multiples of 7 carry the word the search test
      // looks for.
      const std::string name = i % 7 == 0 ? "Quarterly Report " + std::to_string(i) + ".pdf"
                                          : "Document " + std::to_string(i) + (i % 2 ? ".pdf" : ".txt");
      Write(documents_ + folder + "/" + name, "%PDF-1.4\n");
    }
    // Three ways to be hidden: a file at the top, a file in a visible folder, and an ordinary name
    // whose folder is hidden.
    for (const char* hidden : {"/.DS_Store", "/Reports/.report.pdf", "/.hidden folder/report inside.pdf"})
      Write(documents_ + hidden, "x");
    // Counted as a file, the link would make 251.
    fs::create_symlink(documents_ + "/Document 1.pdf", documents_ + "/Link to report.pdf");
  }
  void Rebuild() {
    std::promise<bool> done;
    manager_->resetAndBuildSpotlightIndexWithCompletion([&](bool dropped) { done.set_value(dropped); });
    // get() waits until the block has run, so the index is complete when this returns; false says
    // that the request was not replaced.
    EXPECT_FALSE(done.get_future().get());
  }
  // Takes the identifier from the same item the index would hold. The information is dereferenced
  // directly, so the file has to exist at the call.
  std::string IdentifierFor(const std::string& path) {
    return KNSpotlightSearchManager::searchableItemForFileInfo(*PKNFileInfoUtils::fileInfoForPath(path, std::nullopt))
        .uniqueIdentifier;
  }
  bool Continue(const std::string& identifier) {
    KNUserActivity activity{KNSpotlightSearchManager::searchableItemActionType, {}};
    activity.userInfo[KNSpotlightSearchManager::searchableItemActivityIdentifier] =
        platform::settings::Value(identifier);
    return manager_->continueUserActivity(activity);
  }

  folivo::testing::TemporaryDirectory folder_;
  std::string documents_;
  fs::path index_path_;
  std::shared_ptr<WatchedIndex> index_;
  std::shared_ptr<KNSpotlightSearchManager> manager_;
  std::shared_ptr<KNDocumentViewerRecorder> viewer_ = std::make_shared<KNDocumentViewerRecorder>();
  std::shared_ptr<KNDocumentViewer> previous_viewer_;
};

TEST_F(SpotlightSearchManagerTest, IndexesTheVisibleFilesOfDocumentsInChunks) {
  MakeDocuments();
  Rebuild();
  EXPECT_EQ(index_->chunks(), (std::vector<std::size_t>{100, 100, 50}));
  // What find lists, against what Python's sqlite3 reads from the index.
  const std::set<std::string> expected = IndexedLines(pods::testing::CommandOutput(
      "cd " + Quoted(documents_) + " && find . -type f ! -path '*/.*' | sed 's|^\\.||'"));
  ASSERT_EQ(expected.size(), 250u);
  const auto python = folivo::testing::PythonWith("sqlite3");
  if (!python) GTEST_SKIP() << "Python's sqlite3 is missing";
  // The script prints a row's path only when kind, name, description and media type all agree,
  // else a line starting with "bad", which find never lists. Archived paths start with a slash at
  // Documents, hence the sed above that turns ./Reports/x.pdf into /Reports/x.pdf.
  const auto rows = folivo::testing::RunCommand(
      *python + " -c " +
      Quoted("import sqlite3,sys,base64,json\n"
             "for (i,t,k,d) in sqlite3.connect(sys.argv[1]).execute('select identifier,title,content_type,"
             "description from entries'):\n"
             "  a=json.loads(base64.b64decode(i,validate=True))['root']\n"
             "  print(a['path'] if a['$kind']=='PKNLocalFileInfo' and a['name']==t and d==t.rsplit('.',1)[1].upper()"
             " and k in ('application/pdf','text/plain') else 'bad '+t)") +
      " " + Quoted(index_path_.string()));
  EXPECT_EQ(IndexedLines(rows.out), expected);
  // A second rebuild starts again from nothing.
  fs::remove(documents_ + "/Document 1.pdf");
  Rebuild();
  // An index that was only added to would still hold the removed file.
  EXPECT_EQ(index_->count(), 249u);
}

TEST_F(SpotlightSearchManagerTest, ChunkSizesOfNothingIndexNothingAndStillComplete) {
  MakeDocuments();
  Rebuild();
  // None of these lets a chunk take a file: "none" reads as 0. The reset still happens, so the
  // entries of the rebuild above must be gone, and Rebuild returning shows that the completion
  // ran.
  for (const char* size : {"0", "-3", "none"}) {
    KNSpotlightSearchManager::set_spotlightIndexingChunkSize(std::string(size));
    Rebuild();
    EXPECT_TRUE(index_->chunks().empty()) << size;
    EXPECT_EQ(index_->count(), 0u) << size;
  }
  KNSpotlightSearchManager::set_spotlightIndexingChunkSize(std::string("120"));
  Rebuild();
  EXPECT_EQ(index_->chunks(), (std::vector<std::size_t>{120, 120, 10}));
}

TEST_F(SpotlightSearchManagerTest, RequestsDuringARebuildMakeOneMore) {
  Write(documents_ + "/report.pdf", "x");
  index_->hold();
  // Dropped blocks run on this thread and finished ones on the indexing queue, so the list needs a
  // lock.
  std::mutex mutex;
  std::vector<std::string> ends;
  auto note = [&](const std::string& name) {
    return [&, name](bool dropped) {
      const std::lock_guard lock(mutex);
      ends.push_back(name + (dropped ? " dropped" : " done"));
    };
  };
  manager_->resetAndBuildSpotlightIndexWithCompletion(note("first"));
  // Until the first rebuild has taken its request, the second would replace it instead of waiting
  // behind it.
  index_->waitForRebuilds(1);
  for (const char* name : {"second", "third", "fourth"}) manager_->resetAndBuildSpotlightIndexWithCompletion(note(name));
  index_->release();
  manager_->waitUntilIdle();
  EXPECT_EQ(index_->rebuilds(), 2);
  // Third takes second's place and fourth takes third's, both while first is held; after the
  // release first ends and fourth, the one left waiting, runs.
  EXPECT_EQ(ends, (std::vector<std::string>{"second dropped", "third dropped", "first done", "fourth done"}));
  EXPECT_EQ(index_->count(), 1u);
}

TEST_F(SpotlightSearchManagerTest, OpensOnlyFilesOfDocumentsThatStillExist) {
  fs::create_directories(documents_ + "/Reports");
  const std::string report = documents_ + "/Reports/report.pdf";
  Write(report, "%PDF-1.4\n");
  Write(folder_.path() / "outside.pdf", "%PDF-1.4\n");
  fs::create_symlink(folder_.path() / "outside.pdf", documents_ + "/link.pdf");
  // Below this folder the file's own name is no link; only resolving the whole path shows that it
  // lies outside Documents.
  fs::create_symlink(folder_.path(), documents_ + "/linked folder");
  const std::string deleted = documents_ + "/deleted.pdf";
  Write(deleted, "x");
  const std::string deleted_id = IdentifierFor(deleted);
  fs::remove(deleted);
  const std::string temp_archive = pods::BBKeyedArchiver::archivedDataWithRootObject(
      PKNTempFileInfo((folder_.path() / "outside.pdf").string()));
  struct Case {
    std::string label, identifier;
    bool opens;
  } cases[] = {
      {"a document", IdentifierFor(report), true},
      {"deleted since", deleted_id, false},
      {"a link out of Documents", IdentifierFor(documents_ + "/link.pdf"), false},
      {"through a linked folder", IdentifierFor(documents_ + "/linked folder/outside.pdf"), false},
      {"a folder", platform::search::Base64Encode(pods::BBKeyedArchiver::archivedDataWithRootObject(
                       *PKNLocalFileInfo::MakeDirectory(documents_ + "/Reports"))),
       false},
      {"dot-dots", platform::search::Base64Encode(
                       R"({"archive":"keyed","version":1,"root":{"$kind":"PKNLocalFileInfo","path":"/../../../etc/passwd"}})"),
       false},
      {"another kind of file", platform::search::Base64Encode(temp_archive), false},
      {"an unknown kind", platform::search::Base64Encode(R"({"archive":"keyed","version":1,"root":{"$kind":"Evil"}})"),
       false},
      {"not an archive", platform::search::Base64Encode("report.pdf"), false},
      {"not Base64", "not base64!", false},
      {"empty", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(Continue(c.identifier), c.opens) << c.label;
  // One request for eleven cases, so the ten refused ones never reached the viewer.
  EXPECT_EQ(viewer_->requests(), std::vector<std::string>{"open " + report + " 0"});
  EXPECT_FALSE(manager_->continueUserActivity(KNUserActivity{KNSpotlightSearchManager::searchableItemActionType, {}}));
  EXPECT_EQ(viewer_->requests().size(), 1u);
}

TEST_F(SpotlightSearchManagerTest, AnswersTheDesktopsSearchBoxUnderDbusRunSession) {
  MakeDocuments();
  Rebuild();
  platform::search::testing::SessionBus bus;
  if (!bus.ok()) GTEST_SKIP() << "dbus-run-session or gdbus is not installed";
  KNSearchProviderService service(manager_);
  int raised = 0;
  service.setDidOpenResult([&] { ++raised; });
  // Exported before the name is owned, so a caller that finds the name finds the interface as
  // well.
  ASSERT_TRUE(service.exportOnConnection(bus.connection()));
  ASSERT_TRUE(bus.OwnName("org.folivo.View"));
  const std::string call = std::string("--dest org.folivo.View --object-path ") +
                           KNSearchProviderService::objectPath + " --method org.gnome.Shell.SearchProvider2.";
  const std::string reply = bus.Call(call + "GetInitialResultSet \"['report']\"");
  // The identifiers of the reply, each read back to the file it names.
  std::set<std::string> found;
  std::vector<std::string> identifiers;
  // The position stands on an opening quote; the inner find gives its closing quote and the outer
  // one the next opening quote, or npos after the last. Base64 holds no quotes, so the pairs
  // cannot slip.
  for (std::size_t at = reply.find('\''); at != std::string::npos; at = reply.find('\'', reply.find('\'', at + 1) + 1)) {
    identifiers.push_back(reply.substr(at + 1, reply.find('\'', at + 1) - at - 1));
    found.insert(ArchivedPath(identifiers.back()));
  }
  // -iname looks at the file's own name, not its folder, so Reports/Document 3.pdf is not expected
  // while the Quarterly Report files are.
  const std::set<std::string> expected = IndexedLines(pods::testing::CommandOutput(
      "cd " + Quoted(documents_) + " && find . -type f -iname '*report*' ! -path '*/.*' | sed 's|^\\.||'"));
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(found, expected);
  ASSERT_FALSE(identifiers.empty());
  const std::string picked = documents_ + ArchivedPath(identifiers[0]);
  // The reply is empty whether or not a document opens, so the viewer's requests and the raised
  // count tell the cases apart.
  EXPECT_EQ(bus.Call(call + "ActivateResult " + Quoted(identifiers[0]) + " \"['report']\" 0"), "()");
  ASSERT_EQ(viewer_->requests().size(), 1u);
  EXPECT_EQ(viewer_->requests()[0], "open " + picked + " 0");
  EXPECT_EQ(raised, 1);
  // A file deleted since, and a forged identifier, open nothing.
  fs::remove(picked);
  EXPECT_EQ(bus.Call(call + "ActivateResult " + Quoted(identifiers[0]) + " \"['report']\" 0"), "()");
  const std::string forged = platform::search::Base64Encode(
      R"({"archive":"keyed","version":1,"root":{"$kind":"PKNLocalFileInfo","path":"/../../etc/passwd"}})");
  EXPECT_EQ(bus.Call(call + "ActivateResult " + Quoted(forged) + " \"['report']\" 0"), "()");
  EXPECT_EQ(viewer_->requests().size(), 1u);
  EXPECT_EQ(raised, 1);
}

}  // namespace
}  // namespace app
