// Search and portfolio work of a document over a stand-in engine document,
// for what a real file cannot show: the flag words the search hands on,
// the folder walk and its reports, listings as copies, files streamed into
// the download folder, a stopped transfer cleaned up, the default entry.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "docapi/nq/document_provider.h"
#include "docapi/nq/location.h"
#include "platform/dispatch/main_loop.h"
#include "tests/support/testing.h"
#include "viewer/core/kn_app.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_portfolio_folders.h"
#include "viewer/core/kn_portfolio_runnables.h"
#include "viewer/core/kn_portfolio_view_manager.h"
#include "viewer/core/kn_renderer_client.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/testing/viewer_testing.h"

namespace folivo {
namespace {

namespace fs = std::filesystem;

// Counts live locations through an int the test owns, so a hit that is not released shows as a
// non-zero count. The int must outlive every location, since release() writes to it.
class CountedLocation : public nqdoc::Location {
 public:
  explicit CountedLocation(int& live) : live_(live) { ++live_; }
  // The object deletes itself here, so it has to come from new and must not be touched after the
  // call.
  void release() override {
    --live_;
    delete this;
  }
  // Two locations always compare as equal, and the out flag may be null.
  std::int32_t compare(const Location&, bool* comparable) override {
    if (comparable) *comparable = true;
    return 0;
  }
  morvane::pdf::document::PageID getPageID() override { return {}; }

 private:
  int& live_;
};

// Folders, files and search answers as the test sets them.
class StandInDocument : public nqdoc::Document {
 public:
  // The client is borrowed: it receives the streaming calls of getPortfolioFileData and must
  // outlive this object.
  explicit StandInDocument(nqdoc::DocumentClient* client) : client_(client) {}
  void setTransactionManager(morvane::pdf::transactions::TransactionManager*) override {}
  morvane::pdf::transactions::TransactionManager* getTransactionManager() const override { return nullptr; }
  // Ends the object's life, so the bare pointers kept in StandInProvider::made and the fixture's
  // engine dangle from then on.
  void release() override { delete this; }
  void setURL(const nq::String&) override {}
  nqdoc::Renderer* createRenderer(nqdoc::RendererClient*) override { return nullptr; }
  nq::ErrorList* getErrorList() override { return nullptr; }

  // Every call is logged as "pattern/flags" before the match is decided, so misses show up in
  // searches too. Only the exact text in hit succeeds. A hit hands out two new locations that the
  // caller has to release; a miss leaves both out pointers untouched.
  bool findText(nqdoc::Location*, nqdoc::Location*, std::int32_t flags, const nq::String& pattern,
                nqdoc::Location** found_start, nqdoc::Location** found_end) override {
    searches.push_back(std::string(pattern.view()) + "/" + std::to_string(flags));
    if (pattern.view() != hit) return false;
    *found_start = new CountedLocation(live_locations);
    *found_end = new CountedLocation(live_locations);
    return true;
  }
  // An exact match on the text: "/a/" is not found when the set holds "/a".
  bool portfolioFolderExists(const nq::String& path) override { return folders.count(std::string(path.view())) > 0; }
  std::vector<nq::String> getPortfolioChildrenFileNames(const nq::String& path) override {
    return names(files_in, path);
  }
  std::vector<nq::String> getPortfolioChildrenFolderNames(const nq::String& path) override {
    return names(folders_in, path);
  }
  nq::String getDefaultattachmentPath() override { return nq::String(default_entry.c_str()); }
  // Streams in blocks of 1,000 bytes, asking between blocks whether to go on.
  bool getPortfolioFileData(const nq::String& path, const nq::String& name) override {
    // The key joins folder and name, so "notes.txt" in the root is looked up as "/|notes.txt". An
    // unknown key returns before any call to the client, which is why such a request leaves no
    // events.
    const auto found = contents.find(std::string(path.view()) + "|" + std::string(name.view()));
    if (found == contents.end()) return false;
    client_->portfolioFileDataBegin(name);
    for (std::size_t at = 0; at < found->second.size(); at += 1000) {
      // The first block goes out unasked; the question comes before each later one. 2,500 bytes
      // travel as 1,000, 1,000 and 500 with two questions. A refusal returns without
      // portfolioFileDataEnd, which is how the client can tell a stopped transfer from a complete
      // one.
      if (at > 0 && !client_->shouldContinueOperation(nqdoc::kOperationPortfolioFileData)) return false;
      client_->portfolioFileDataReceived(reinterpret_cast<const std::uint8_t*>(found->second.data()) + at,
                                         std::min<std::size_t>(1000, found->second.size() - at));
      // Cancels from inside the transfer, on the thread that runs it, so the stop falls at a known
      // point: after byte 1,000 and before the next question.
      if (stop_after_first_block && at == 0)
        KNThreadManager::cancelMessages(owner, RunnableType::PortfolioOpenFile, true);
    }
    client_->portfolioFileDataEnd();
    return true;
  }

  std::string hit;
  std::vector<std::string> searches;
  int live_locations = 0;
  // The root exists from the start; a test that assigns its own set has to list "/" again if it
  // wants to return there.
  std::set<std::string> folders = {"/"};
  std::map<std::string, std::vector<std::string>> files_in, folders_in;
  std::map<std::string, std::string> contents;  // "folder|name" -> bytes
  std::string default_entry;
  bool stop_after_first_block = false;
  // Needed by the cancel in getPortfolioFileData; the fixture fills it in once the document has
  // adopted its client.
  KNDocument* owner = nullptr;

 private:
  // A folder missing from the table gives an empty list, not a failure, so tests need to enter
  // only the folders that have children.
  static std::vector<nq::String> names(const std::map<std::string, std::vector<std::string>>& table,
                                       const nq::String& path) {
    std::vector<nq::String> out;
    const auto found = table.find(std::string(path.view()));
    if (found != table.end())
      for (const std::string& name : found->second) out.emplace_back(name.c_str());
    return out;
  }
  nqdoc::DocumentClient* client_;
};

// Makes the stand-in only while armed: other documents of the run get the
// PDF provider's.
class StandInProvider : public nqdoc::DocumentProvider {
 public:
  // Good for one document per arming: the flag drops before the document is made, and further
  // requests get null until a test arms it again. made keeps the latest document without owning
  // it.
  nqdoc::Document* createDocument(nqdoc::DocumentClient* client, const nq::String&) override {
    if (!armed) return nullptr;
    armed = false;
    made = new StandInDocument(client);
    return made;
  }
  bool armed = false;
  StandInDocument* made = nullptr;
};

// The static initialiser registers the provider on the first call and once only, however many
// tests of the process use it.
StandInProvider& standInProvider() {
  static StandInProvider* provider = [] {
    auto* p = new StandInProvider;  // registered for the run
    nqdoc::addProvider(p);
    return p;
  }();
  return *provider;
}

class RecordingPortfolioScreen : public KNPortfolioViewHandler {
 public:
  void onDirectoryChange() override { events.push_back("changed"); }
  void listEntriesInDirectory(const std::vector<nq::String>& names, bool folders) override {
    std::string line = folders ? "folders:" : "files:";
    for (const nq::String& name : names) line += " " + std::string(name.view());
    events.push_back(line);
  }
  void setExtractedFileName(const nq::String& name) override { events.push_back("start " + std::string(name.view())); }
  void finishedExtractingFile() override { events.push_back("finish"); }
  void cleanUpCache() override { events.push_back("clean up"); }
  void onDefaultAttachmentEntryFound(const nq::String& path) override {
    events.push_back("default '" + std::string(path.view()) + "'");
  }
  std::vector<std::string> events;
};

class DocumentPortfolios : public ::testing::Test {
 protected:
  void SetUp() override {
    // The application comes before the document and is destroyed after it in TearDown, so it is
    // registered for the document's whole life.
    KNApp::Register(new folivo::testing::TestApp);
    char name[] = "/tmp/folivo-portfolio-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    dir = name;
    document = new KNDocument;
    document->setPortfolioViewManager(&screen);
    // The path ends in a slash, and the folder itself is not created here: a test that needs a
    // file in it beforehand has to make it first.
    document->setPortfolioDownloadDir((dir / "downloads").string() + "/");
    standInProvider().armed = true;
    document->adoptRendererClient(std::make_unique<KNRendererClient>(document, 800, 600, 1, 144));
    engine = standInProvider().made;
    ASSERT_NE(engine, nullptr);
    engine->owner = document;
  }
  void TearDown() override {
    // Whatever still names the document runs first, then it goes.
    onEngine([] {});
    // The document is marked closed, then deleted on the background thread. Waiting for that
    // matters: the application and the download folder go next, and must not disappear under a
    // document still in use.
    document->setState(DocumentState::Closed);
    KNThreadManager::postToBackgroundThreadAndWait(std::make_shared<KNDeleteDocumentRunnable>(document));
    KNApp::Destroy();
    // The error code overload keeps a failed clean-up from throwing out of TearDown.
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  // Returns once the work has run on the background thread and the main loop has handled what it
  // posted. The wait lets the work capture locals by reference. Called with empty work it acts as
  // a barrier for whatever was queued earlier.
  void onEngine(std::function<void()> work) {
    KNThreadManager::postFunctionToBackgroundThreadAndWait(document, std::move(work));
    loop.RunUntilIdle();
  }
  // Runs the loop first, so waiting answers are included, then empties the record: each call
  // returns what happened since the previous one.
  std::vector<std::string> takeEvents() {
    loop.RunUntilIdle();
    return std::exchange(screen.events, {});
  }

  fs::path dir;
  std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
  // Members are built in this order and destroyed in reverse: the loop's driver needs the clock,
  // and main refers to the loop, so main has to be declared after it and goes first.
  platform::dispatch::MainLoop loop{platform::dispatch::MakeManualDriver(clock)};
  platform::dispatch::MainLoop::ScopedMain main{loop};
  RecordingPortfolioScreen screen;
  KNDocument* document = nullptr;
  // Borrowed. Its tables have no lock: a test fills them while the background thread has no work
  // that reads them, which holds after onEngine has returned.
  StandInDocument* engine = nullptr;
};

// The highlight a hit leaves is the renderer's: see the search tests over
// real files (kn_document_search_test.cpp).
TEST_F(DocumentPortfolios, SearchesHandTheirFlagWordOnAndReleaseWhatTheyFind) {
  engine->hit = "needle";
  struct Row {
    bool backward, option1, option2;
    int flags;
  };
  const std::vector<Row> rows = {{false, false, false, 8}, {true, false, false, 10}, {false, true, false, 9},
                                 {false, false, true, 12}, {true, true, true, 15}};
  onEngine([&] {
    // "hay" differs from the text in hit, so these searches fail and leave nothing but their flag
    // words.
    for (const Row& row : rows)
      EXPECT_FALSE(document->FindText(nq::String("hay"), nullptr, nullptr, row.backward, row.option1, row.option2));
    EXPECT_TRUE(document->FindText(nq::String("needle"), nullptr, nullptr, false, false, false));
    EXPECT_TRUE(document->FindText(nq::String("needle"), nullptr, nullptr, true, false, false));
    // Two hits made four locations; zero means that the start and end of both were released.
    EXPECT_EQ(engine->live_locations, 0);
    EXPECT_EQ(document->getRendererClient()->currentHighlightIndex(), -1);
  });
  // The word starts at 8; backward adds 2, option1 adds 1 and option2 adds 4. Backward alone is 8
  // + 2 = 10, all three together 8 + 2 + 1 + 4 = 15.
  EXPECT_EQ(engine->searches, (std::vector<std::string>{"hay/8", "hay/10", "hay/9", "hay/12", "hay/15", "needle/8",
                                                        "needle/10"}));
}

TEST_F(DocumentPortfolios, FolderChangesAreReportedOnlyWhenTheFolderExists) {
  engine->folders = {"/", "/a", "/a/b", "/c"};
  struct Row {
    const char* name;
    const char* folder;
    bool reported;
  };
  // The rows build on each other: each starts in the folder the previous one left. "b" is "/a/b"
  // because "a" came first. "../ignored" names no folder at all, while "missing" becomes
  // "/a/missing", which the engine does not have; both leave the folder as it was and report
  // nothing. The last ".." is tried at the root, stays there and is still reported.
  const std::vector<Row> rows = {
      {"a", "/a", true},      {"b", "/a/b", true},   {"..", "/a", true},   {"../ignored", "/a", false},
      {"missing", "/a", false}, {"/c", "/c", true},   {"x/y", "/c", false}, {"", "/c", false},
      {"/nowhere", "/c", false}, {"..", "/", true},  {"..", "/", true},
  };
  for (const Row& row : rows) {
    onEngine([&] { document->portfolioChangeDirectory(nq::String(row.name)); });
    EXPECT_EQ(document->getRendererClient()->portfolioFolder(), row.folder) << row.name;
    EXPECT_EQ(takeEvents(), row.reported ? std::vector<std::string>{"changed"} : std::vector<std::string>{})
        << row.name;
  }
}

// The files first, then the folders; the lists the screen gets are its
// own, unchanged by the next folder change.
TEST_F(DocumentPortfolios, ListingsComeAsCopiesFilesFirst) {
  engine->folders = {"/", "/sub"};
  engine->files_in = {{"/", {"a.txt", "b.pdf"}}, {"/sub", {"c.png"}}};
  engine->folders_in = {{"/", {"sub"}}};
  std::vector<nq::String> kept;
  // Keeps its own copy of the latest file list and still records every listing through the base
  // class.
  struct KeepingScreen : RecordingPortfolioScreen {
    std::vector<nq::String>* kept;
    void listEntriesInDirectory(const std::vector<nq::String>& names, bool folders) override {
      if (!folders) *kept = names;
      RecordingPortfolioScreen::listEntriesInDirectory(names, folders);
    }
  } keeping;
  keeping.kept = &kept;
  // Takes the place of the receiver set in SetUp, and has to do so before the requests are made,
  // because an answer goes to the receiver the document had at that time.
  document->setPortfolioViewManager(&keeping);
  onEngine([&] { document->portfolioGetEntriesInDirectory(); });
  onEngine([&] {
    document->portfolioChangeDirectory(nq::String("sub"));
    document->portfolioGetEntriesInDirectory();
  });
  // The last line is bare because folders_in has no entry for "/sub": an empty list is delivered
  // too, so the screen can clear its old one.
  EXPECT_EQ(keeping.events, (std::vector<std::string>{"files: a.txt b.pdf", "folders: sub", "changed",
                                                      "files: c.png", "folders:"}));
  // The second listing replaced the two names of the root with the one of "/sub".
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].view(), "c.png");
}

TEST_F(DocumentPortfolios, AnEmbeddedFileStreamsIntoTheDownloadFolder) {
  // Not a multiple of the block size: the last block is 500 bytes, so a short block is covered as
  // well as full ones.
  const std::string body(2500, 'p');
  engine->contents = {{"/|notes.txt", body}};
  onEngine([&] { document->portfolioOpenFile(nq::String("notes.txt")); });
  EXPECT_EQ(takeEvents(), (std::vector<std::string>{"start notes.txt", "finish"}));
  EXPECT_EQ(folivo::testing::ReadFile(dir / "downloads" / "notes.txt"), body);
  // A name the current folder does not hold: nothing.
  onEngine([&] { document->portfolioOpenFile(nq::String("other.txt")); });
  EXPECT_TRUE(takeEvents().empty());
}

// The screen opens, and later removes, the name the engine reports: when
// the name was taken the copy went under a numbered name, and that is the
// one reported.
TEST_F(DocumentPortfolios, ACopyUnderANumberedNameIsReportedByThatName) {
  engine->contents = {{"/|notes.txt", "second copy"}};
  fs::create_directories(dir / "downloads");
  // The temporary stream closes at the end of the statement, so the first copy is complete on disk
  // before the engine picks a name.
  std::ofstream(dir / "downloads" / "notes.txt") << "first copy";
  onEngine([&] { document->portfolioOpenFile(nq::String("notes.txt")); });
  EXPECT_EQ(takeEvents(), (std::vector<std::string>{"start notes (1).txt", "finish"}));
  // The text differs from the first copy's, so this shows which of the two the new file holds.
  EXPECT_EQ(folivo::testing::ReadFile(dir / "downloads" / "notes (1).txt"), "second copy");
}

TEST_F(DocumentPortfolios, AStoppedTransferRemovesThePartialFileAndCleansUp) {
  // Five blocks' worth, so data is still outstanding when the cancel after the first block takes
  // effect.
  engine->contents = {{"/|big.bin", std::string(5000, 'b')}};
  engine->stop_after_first_block = true;
  // The cancel's runnable queues behind the transfer: its count is still
  // raised when the transfer asks.
  onEngine([&] { document->portfolioOpenFile(nq::String("big.bin")); });
  // The start had already been reported; "clean up" then arrives where a complete transfer would
  // give "finish".
  EXPECT_EQ(takeEvents(), (std::vector<std::string>{"start big.bin", "clean up"}));
  EXPECT_FALSE(fs::exists(dir / "downloads" / "big.bin"));
  // A stop the user asked for is not shown as an error.
  EXPECT_TRUE(static_cast<folivo::testing::TestApp&>(KNApp::Get()).errors.empty());
}

TEST_F(DocumentPortfolios, TheDefaultEntryIsReportedEvenWhenThereIsNone) {
  onEngine([&] { document->getDefaultAttachmentEntryIfExists(); });
  // With no default entry the answer is an empty path rather than silence, so whoever asked learns
  // that the search is over.
  EXPECT_EQ(takeEvents(), std::vector<std::string>{"default ''"});
  engine->folders = {"/", "/docs", "/docs/2024"};
  engine->default_entry = "/docs/2024/report.pdf";
  onEngine([&] { document->getDefaultAttachmentEntryIfExists(); });
  EXPECT_EQ(takeEvents(), std::vector<std::string>{"default '/docs/2024/report.pdf'"});
  // The client's current folder moved to the one holding the entry, yet the single event above
  // shows that no "changed" was sent for it.
  EXPECT_EQ(document->getRendererClient()->portfolioFolder(), "/docs/2024");
}

// The screen's receiver behind the manager: what reaches the screen.
class ForwardedScreen final : public KNPortfolioViewHandler {
 public:
  // The manager owns its handler and destroys it, while the sink belongs to the fixture. The
  // recorded events can therefore still be read after the manager has gone.
  explicit ForwardedScreen(RecordingPortfolioScreen* sink) : sink_(sink) {}
  void onDirectoryChange() override { sink_->onDirectoryChange(); }
  void listEntriesInDirectory(const std::vector<nq::String>& names, bool folders) override {
    sink_->listEntriesInDirectory(names, folders);
  }
  void setExtractedFileName(const nq::String& name) override { sink_->setExtractedFileName(name); }
  void finishedExtractingFile() override { sink_->finishedExtractingFile(); }
  void cleanUpCache() override { sink_->cleanUpCache(); }
  void onDefaultAttachmentEntryFound(const nq::String& path) override { sink_->onDefaultAttachmentEntryFound(path); }

 private:
  RecordingPortfolioScreen* sink_;
};

// Needs no document or loop, as the function works on its arguments alone.
TEST(PortfolioFolders, OneRuleForTheEngineAndTheScreen) {
  struct Row {
    const char* current;
    const char* name;
    std::optional<std::string> after;
  };
  // A trailing slash on the current folder makes no difference: "/a/b/" with ".." gives "/a", and
  // "/a/" with "n" gives "/a/n". The last row shows that ".." counts as the parent only when it is
  // the whole name: "..x" is an ordinary subfolder.
  for (const Row& row : std::vector<Row>{{"/a/b", "..", "/a"},
                                         {"/a", "..", "/"},
                                         {"/", "..", "/"},
                                         {"/a/b/", "..", "/a"},
                                         {"/a", "n", "/a/n"},
                                         {"/", "n", "/n"},
                                         {"/a/", "n", "/a/n"},
                                         {"/a", "/etc/x", "/etc/x"},
                                         {"/a/b", "../ignored", std::nullopt},
                                         {"/a/b", "../x", std::nullopt},
                                         {"/a", "x/y", std::nullopt},
                                         {"/a", "", std::nullopt},
                                         {"/a", "..x", "/a/..x"}}) {
    EXPECT_EQ(portfolioFolderAfter(row.current, row.name), row.after) << row.current << " + " << row.name;
  }
}

// Adds the manager that stands between screen and document, so requests enter through it and
// answers pass its handler before they are recorded.
class PortfolioViewManager : public DocumentPortfolios {
 protected:
  void SetUp() override {
    DocumentPortfolios::SetUp();
    manager = std::make_unique<KNPortfolioViewManager>(document);
    manager->setHandler(std::make_unique<ForwardedScreen>(&screen));
  }
  void TearDown() override {
    // Outstanding work and its answers are finished while the manager still exists.
    onEngine([] {});
    manager.reset();
    // Gives the document a receiver that is still alive before the base class runs the loop again
    // and closes it.
    document->setPortfolioViewManager(&screen);
    DocumentPortfolios::TearDown();
  }
  std::unique_ptr<KNPortfolioViewManager> manager;
};

// The screen's copy moves by the engine's rule; the engine reports only
// folders that exist.
TEST_F(PortfolioViewManager, TheScreensFolderCopyFollowsTheSameRuleAsTheEngine) {
  engine->folders = {"/", "/a", "/a/b", "/a/n"};
  struct Row {
    const char* name;
    const char* copy;
    const char* engine;
    bool reported;
  };
  // Rows build on each other here too. The last one is where the two sides part: the screen's copy
  // follows the text rule to "/missing" at once, while the engine finds no such folder, stays at
  // "/" and reports nothing.
  for (const Row& row : std::vector<Row>{{"a", "/a", "/a", true},
                                         {"b", "/a/b", "/a/b", true},
                                         {"..", "/a", "/a", true},
                                         {"n", "/a/n", "/a/n", true},
                                         {"../ignored", "/a/n", "/a/n", false},
                                         {"..", "/a", "/a", true},
                                         {"..", "/", "/", true},
                                         {"missing", "/missing", "/", false}}) {
    manager->changeDirectory(nq::String(row.name));
    // The manager's request is handled on the background thread; without this wait the engine's
    // folder could still be the old one when it is compared.
    onEngine([] {});
    EXPECT_EQ(manager->currentDirectory(), row.copy) << row.name;
    EXPECT_EQ(document->getRendererClient()->portfolioFolder(), row.engine) << row.name;
    EXPECT_EQ(takeEvents(), row.reported ? std::vector<std::string>{"changed"} : std::vector<std::string>{})
        << row.name;
  }
}

TEST_F(PortfolioViewManager, AttachmentsAreAskedOfTheEngineOnce) {
  EXPECT_FALSE(manager->hasAttachments());
  EXPECT_FALSE(manager->hasAttachments());
  // The first answer was no, and it is remembered like that: the second call did not reach the
  // engine.
  EXPECT_EQ(manager->attachmentQueries(), 1);
}

TEST_F(PortfolioViewManager, ListingsFilesFirstAndNoEmptyDefaultEntryReachTheScreen) {
  engine->folders = {"/", "/docs"};
  engine->files_in = {{"/", {"readme.txt"}}};
  manager->getEntriesInDirectory();
  onEngine([] {});
  const std::vector<std::string> events = takeEvents();
  ASSERT_EQ(events.size(), 2u);
  // rfind with position 0 is a test for the prefix, so the order of the two listings is checked
  // here and not the names in them.
  EXPECT_EQ(events[0].rfind("files:", 0), 0u);
  EXPECT_EQ(events[1].rfind("folders:", 0), 0u);
  manager->getDefaultAttachmentEntry();
  onEngine([] {});
  // The document itself does report an empty path, as the test of the default entry shows; the
  // manager is what holds it back.
  EXPECT_TRUE(takeEvents().empty()) << "an empty default path is not passed on";
}

TEST_F(PortfolioViewManager, AnExtractionCancelledBeforeItRanOnlyCleansUp) {
  engine->contents = {{"/|notes.txt", "some notes"}};
  manager->setPortfolioDownloadDir(nq::String(((dir / "downloads").string() + "/").c_str()));
  // The engine thread is held while the open is queued, then cancelled.
  std::atomic<bool> release{false};
  // The flag is atomic because the two threads share it. It is captured by reference, so the test
  // must not return before this work ends; the onEngine call below waits for that.
  KNThreadManager::postFunctionToBackgroundThread(
      document, [&release] {
        while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      },
      RunnableType::Default, false);
  manager->openFile(nq::String("notes.txt"));
  // Both requests are made while the engine thread is busy, so the cancel is in place before the
  // open gets its turn.
  manager->cancelFileExtraction();
  // Has to come before the wait on the next line, which would otherwise never end.
  release = true;
  onEngine([] {});
  // No "start": the extraction was dropped before a file was begun, but the screen is still told
  // to clean up.
  EXPECT_EQ(takeEvents(), std::vector<std::string>{"clean up"});
  EXPECT_FALSE(fs::exists(dir / "downloads" / "notes.txt"));
  manager->openFile(nq::String("notes.txt"));
  onEngine([] {});
  // The cancel applied to the earlier request and does not linger: the same file opens normally
  // afterwards.
  EXPECT_EQ(takeEvents(), (std::vector<std::string>{"start notes.txt", "finish"}));
}

// Answers made for a screen that went away before they arrived reach no
// one: not the gone screen, and not the screen that came after it, even at
// the same address.
TEST_F(PortfolioViewManager, AnswersQueuedForAScreenThatLeftAreDropped) {
  engine->files_in = {{"/", {"a.txt"}}};
  manager->getEntriesInDirectory();
  // The engine answers; the answers wait on the main loop while the
  // manager goes and a new one takes the document.
  KNThreadManager::postFunctionToBackgroundThreadAndWait(document, [] {});
  // Waits without onEngine on purpose, since onEngine would also run the main loop and deliver the
  // answers to the old screen.
  KNThreadManager::postFunctionToBackgroundThreadAndWait(document, [] {});
  // The old manager is destroyed before the new one is made, so its address can be reused;
  // comparing pointers alone would then mistake the new screen for the old.
  manager.reset();
  manager = std::make_unique<KNPortfolioViewManager>(document);
  manager->setHandler(std::make_unique<ForwardedScreen>(&screen));
  // takeEvents runs the loop, so the old answers do come up here. Both screens forward to the same
  // recorder, so an answer reaching either one would be seen.
  EXPECT_TRUE(takeEvents().empty());
  // The new screen's own request is answered.
  manager->getEntriesInDirectory();
  onEngine([] {});
  EXPECT_EQ(takeEvents(), (std::vector<std::string>{"files: a.txt", "folders:"}));
}

}  // namespace
}  // namespace folivo
