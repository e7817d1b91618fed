// The loader manager as the UI uses it: documents opened without waiting,
// their outcome delivered on the main loop; closing, saving and swapping
// through the engine thread; the open password asked while the engine
// thread sleeps, answered, refused, cancelled, forbidden, and abandoned by
// a close while the prompt is up.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/document/document.h"
#include "engine/foundation/base/transaction_manager.h"
#include "engine/store/dictionary.h"
#include "engine/store/store.h"
#include "platform/dispatch/main_loop.h"
#include "pods/building-blocks/test_folders.h"
#include "tests/support/pdf_writer.h"
#include "tests/support/testing.h"
#include "viewer/core/kn_app.h"
#include "viewer/core/kn_doc_loader_manager.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/testing/viewer_testing.h"

namespace folivo {
namespace {

namespace fs = std::filesystem;

// Knows nothing but a path and never looks at the disk, so a test can name a file that is missing,
// moved or replaced by a folder. It is writable and no attachment, so a save may write back to the
// same path.
class LoaderTestFile : public PVFile {
 public:
  explicit LoaderTestFile(std::string path) : path_(std::move(path)) {}
  nq::String getFilePath() const override { return nq::String(path_.data(), path_.size()); }
  bool isAttachment() const override { return false; }
  bool isWritable() const override { return true; }

 private:
  std::string path_;
};

// What the loader was told and asked, in order, as short words.
class ScriptedLoader : public KNDocLoaderManager {
 public:
  // The log is kept by reference and written to as late as the destructor, so it has to be
  // declared before the manager.
  ScriptedLoader(std::shared_ptr<PVFile> file, std::uint32_t options, std::vector<std::string> answers,
                 folivo::testing::RunnableLog& log)
      : KNDocLoaderManager(std::move(file), options), answers_(std::move(answers)), log_(log) {}
  // Runs before the base destructor, so this entry comes before the base cancels a request in
  // flight and deletes the document. From then on the overrides of this class are no longer
  // reached.
  ~ScriptedLoader() override { log_.add("manager gone"); }
  void documentLoaded(KNDocument*) override { log_.add("loaded"); }
  void portfolioLoaded(KNDocument*) override { log_.add("portfolio"); }
  void documentLoadFailed(KNDocument*) override { log_.add("failed"); }
  void saveLastViewedPosition(const KNLastViewedPosition& position) override {
    positions.push_back(position);
    log_.add("position");
  }
  // Answers from the script ("" in it: cancel); past its end the prompt
  // stays up.
  void requestDocumentPasswordFromUser(KNStandardSecurityCallback* callback) override {
    // Read before answering, because the answer lets the engine thread run on with its callback.
    retries.push_back(callback->retry);
    // The count includes prompts left unanswered. With an empty script the first prompt has index
    // 0, raises prompts to 1 and returns at the next line, and that 1 is what a test can wait for.
    const std::size_t prompt = prompts++;
    // No answer is given here, so the engine thread stays asleep in its request until something
    // cancels it.
    if (prompt >= answers_.size()) return;
    if (answers_[prompt].empty())
      answerPasswordRequest(callback, nullptr);
    else
      answerPasswordRequest(callback, &answers_[prompt]);
  }

  // Opens the protected cancel to a test, which can then refuse requests without having a document
  // to close.
  void refuseFromNowOn() { cancelPasswordRequests(); }

  // These three are written by callbacks on the main loop and read by the test on the same thread,
  // so they need no lock.
  int prompts = 0;
  std::vector<bool> retries;
  std::vector<KNLastViewedPosition> positions;

 private:
  std::vector<std::string> answers_;
  folivo::testing::RunnableLog& log_;
};

// Draws nothing and logs the calls that closing, saving and swapping make. The document gets a
// plain pointer to it, so tests declare it before the manager, which is then destroyed first.
class LoggingViewManager : public KNDocViewManager {
 public:
  explicit LoggingViewManager(folivo::testing::RunnableLog& log) : log_(log) {}
  void scheduleFetchTiles(int) override {}
  bool isRenderingEnabled() const override { return true; }
  void docWillSave() override { log_.add("will save"); }
  void docDidSave() override { log_.add("did save"); }
  void docWillClose() override { log_.add("will close"); }
  void docDidSwapFilePath() override { log_.add("swapped"); }
  KNNavigationPosition getNavigationPosition() override { return position; }
  // Whatever page is asked for, the answer is 1, so a page index of 1 in a stored position shows
  // that it came through the view manager.
  std::int32_t getPageIndex(const nqdoc::PageID&) override { return 1; }
  void clearCaches(bool thumbnails) override { log_.add(thumbnails ? "caches and thumbnails" : "caches"); }
  void releaseOffscreenTilesAndThumbnails(bool) override { log_.add("released"); }
  // Scroll 30 and 40, zoom 1.5, font size 2 and view mode 2 are all in range, so they are stored
  // unchanged, and all differ from the default record, so a test can tell the two apart.
  KNNavigationPosition position{{}, 30, 40, 1.5, 2.0f, 2};

 private:
  folivo::testing::RunnableLog& log_;
};

class LoaderManagers : public ::testing::Test {
 protected:
  void SetUp() override {
    KNApp::Register(new folivo::testing::TestApp);
    // mkdtemp writes the name it picked over the six X characters, so this must be an array of its
    // own and not a pointer to a literal.
    char name[] = "/tmp/folivo-loader-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    dir = name;
  }
  void TearDown() override {
    // Managers are locals of the test body and are already destroyed here, so their documents are
    // deleted while the app still exists.
    KNApp::Destroy();
    // With an error code passed, a failed removal does not throw out of the teardown.
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  // The cast holds because SetUp registers a TestApp and nothing else.
  folivo::testing::TestApp& app() { return static_cast<folivo::testing::TestApp&>(KNApp::Get()); }

  std::string writeFile(const std::string& name, const std::string& bytes) {
    const std::string path = (dir / name).string();
    // The stream is a temporary: it is flushed and closed at the end of this statement, before the
    // path is handed to anyone who opens the file.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // Objects are numbered by their place in the list, from 1: the catalog's 2 0 R is the second
  // string and the page, 3 0 R, the third. Adding an object in front would shift these references.
  std::string onePagePdf(const std::string& name) {
    return writeFile(name, folivo::testing::WritePdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                                      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"}));
  }

  // Opens as the UI does (no wait) and runs the main loop until the open
  // is over: a runnable of no document queued behind it says so. prompt:
  // the main loop runs while the engine thread waits for an answer.
  void openAndDeliver(KNDocLoaderManager& manager) {
    manager.openDocument();
    // Atomic because the engine thread sets it while the main loop polls it.
    std::atomic<bool> over{false};
    // The main thread must not block here: an encrypted file's open sleeps until the main loop
    // answers its prompt, and a blocked main loop would never do so.
    KNThreadManager::postFunctionToBackgroundThread(nullptr, [&over] { over = true; }, RunnableType::Default, false);
    pumpUntil([&] { return over.load(); });
    // The open may have posted its outcome after the last turn of the loop above and before the
    // marker ran; this turn delivers it.
    loop.RunUntilIdle();
  }
  template <class Predicate>
  void pumpUntil(Predicate done) {
    // The engine thread works in real time although the loop's clock is manual, hence the real
    // sleeps. 100000 rounds of 200 microseconds give it at least 20 seconds before the wait fails.
    for (int i = 0; i < 100000 && !done(); ++i) {
      loop.RunUntilIdle();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // The predicate is called once more here, so it must bear repeating. A failed ASSERT leaves
    // only this helper; the calling test carries on with the failure recorded.
    ASSERT_TRUE(done());
  }

  fs::path dir;
  pods::testing::TestFolders folders;
  std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
  platform::dispatch::MainLoop loop{platform::dispatch::MakeManualDriver(clock)};
  // Declared after the loop it refers to, so it is undone before the loop is destroyed.
  platform::dispatch::MainLoop::ScopedMain main{loop};
  folivo::testing::RunnableLog log;
};

TEST(LastViewedPositions, TheRecordKeepsOnlyMeaningfulValues) {
  struct Row {
    const char* what;
    KNNavigationPosition position;
    std::int32_t index;
    KNLastViewedPosition expected;
  };
  // After the page identifier a position lists scroll x and y, zoom, font size and view mode; the
  // page index is passed beside it. In the second row x is -1 and y is 20, and the record gets 0
  // for both.
  const std::vector<Row> rows = {
      {"as it is", {{}, 10, 20, 1.25, 2.5f, 3}, 4, {4, {10, 20}, 1.25, 2.5f, 3}},
      {"a negative scroll coordinate zeroes both", {{}, -1, 20, 1, 0, 1}, 2, {2, {0, 0}, 1, 0, 1}},
      {"view mode 7 is stored as 4", {{}, 0, 0, 1, 0, 7}, 0, {0, {0, 0}, 1, 0, 4}},
      {"view mode 0 is stored as 4", {{}, 0, 0, 1, 0, 0}, 0, {0, {0, 0}, 1, 0, 4}},
      {"no page is page 0", {{}, 5, 5, 1, 0, 6}, -2, {0, {5, 5}, 1, 0, 6}},
      {"zoom and font size not positive are 0", {{}, 0, 0, -2, -1.0f, 5}, 1, {1, {0, 0}, 0, 0, 5}},
  };
  for (const Row& row : rows) EXPECT_EQ(lastViewedPositionFrom(row.position, row.index), row.expected) << row.what;
  // Closing a portfolio and swapping the file of a document without a view manager both store this
  // record, and tests below compare with it.
  EXPECT_EQ(KNLastViewedPosition{}, (KNLastViewedPosition{0, {0, 0}, 0, 0, 4}));
}

TEST_F(LoaderManagers, TheFileNameIsDecodedWithoutItsFolder) {
  struct Row {
    std::string path;
    std::string name;
  };
  // Names must come back byte for byte: with a space, with a percent sign that two hex digits do
  // not follow, and with the two UTF-8 bytes of an accented letter.
  const std::vector<Row> rows = {
      {"/tmp/some folder/my file.pdf", "my file.pdf"},
      {"/a/b%c.pdf", "b%c.pdf"},
      {"/r\xC3\xA9sum\xC3\xA9.pdf", "r\xC3\xA9sum\xC3\xA9.pdf"},
  };
  for (const Row& row : rows) {
    // The name comes from the file object alone. Nothing is opened, so these paths need not exist.
    ScriptedLoader manager(std::make_shared<LoaderTestFile>(row.path), 0, {}, log);
    EXPECT_EQ(std::string(manager.getFileName().view()), row.name) << row.path;
  }
  // A manager without a file gives an empty name.
  ScriptedLoader nothing(nullptr, 0, {}, log);
  EXPECT_EQ(nothing.getFileName().view(), "");
}

// Closing an ordinary document: work cancelled, the handlers told, the
// position saved, the caches emptied, the document flattened and saved,
// then its state set; an unchanged file keeps its bytes and its time.
TEST_F(LoaderManagers, ClosingSavesThePositionAndLeavesAnUnchangedFileAlone) {
  const std::string path = onePagePdf("close.pdf");
  const std::string before = folivo::testing::ReadFile(path);
  // Access and modification time are set to 1000000 seconds after the epoch, in January 1970, so
  // that any write during the close would show as a present-day time.
  struct timespec old_time[2] = {{1000000, 0}, {1000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old_time, 0), 0);
  // Declared outside the block because the document keeps pointing to it until the manager is
  // destroyed at the block's end.
  LoggingViewManager view(log);
  {
    ScriptedLoader manager(std::make_shared<LoaderTestFile>(path), 0, {}, log);
    openAndDeliver(manager);
    KNDocument* document = manager.getDocument();
    ASSERT_EQ(document->getLoadStatus(), KNDocument::kOpened);
    document->setViewManager(&view);
    // Already active: nothing is posted or told.
    manager.setDocumentState(DocumentState::Active);
    // Work queued for the document when the close comes is dropped.
    KNThreadManager::pauseBackgroundThread();
    // With the thread paused, the tile is still waiting in the queue when the close begins, so the
    // test does not depend on timing.
    KNThreadManager::postToBackgroundThread(
        std::make_shared<folivo::testing::LoggedRunnable>(document, RunnableType::RenderTiles, "tile", log));
    // The close's waits run the paused thread for as long as they wait.
    manager.setDocumentState(DocumentState::Closed);
    KNThreadManager::resumeBackgroundThread();
    EXPECT_EQ(document->getState(), DocumentState::Closed);
    // A closed document stays marked busy, whereas a plain save or a file swap clears the mark
    // again.
    EXPECT_TRUE(document->busy.load());
    ASSERT_EQ(manager.positions.size(), 1u);
    // Page 1 is from getPageIndex, the rest from the view manager's position.
    EXPECT_EQ(manager.positions[0], (KNLastViewedPosition{1, {30, 40}, 1.5, 2.0f, 2}));
    // A second close does nothing.
    manager.setDocumentState(DocumentState::Closed);
  }
  // The dropped tile appears between the two save entries because the queue moves only once the
  // close waits for the engine thread. "did save" is logged although nothing had changed: having
  // nothing to write is not a failure. The second close adds no entry.
  EXPECT_EQ(log.entries(), (std::vector<std::string>{"loaded", "will close", "position", "caches and thumbnails",
                                                     "will save", "tile cancelled", "did save", "manager gone"}));
  // Equal bytes alone would also pass if the same content were written again; the modification
  // time below rules that out.
  EXPECT_EQ(folivo::testing::ReadFile(path), before);
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mtim.tv_sec, 1000000);
  EXPECT_TRUE(app().errors.empty());
}

// Ink comments of the file are not the marked ink that closing flattens:
// a writable file that holds them keeps its bytes and its time too.
TEST_F(LoaderManagers, ClosingLeavesAFileWithItsOwnInkCommentsAlone) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  for (const char* name : {"inks.pdf", "annotation-caret-ink.pdf", "rotated_ink.pdf"}) {
    SCOPED_TRACE(name);
    const std::string before = folivo::testing::ReadFile(corpus / "pdfjs/test/pdfs" / name);
    ASSERT_FALSE(before.empty());
    // The test works on a copy in its own folder, so the corpus file is only read.
    const std::string path = writeFile(std::string("ink-") + name, before);
    struct timespec old_time[2] = {{1000000, 0}, {1000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old_time, 0), 0);
    {
      ScriptedLoader manager(std::make_shared<LoaderTestFile>(path), 0, {}, log);
      openAndDeliver(manager);
      ASSERT_EQ(manager.getDocument()->getLoadStatus(), KNDocument::kOpened);
      manager.setDocumentState(DocumentState::Closed);
    }
    EXPECT_EQ(folivo::testing::ReadFile(path), before);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mtim.tv_sec, 1000000);
  }
  EXPECT_TRUE(app().errors.empty());
}

// A changed document is written on close; a save that fails says so
// (cannot save) and the handlers do not hear that it was saved.
TEST_F(LoaderManagers, ChangesAreSavedAndAFailedSaveIsReportedNotAnnounced) {
  struct Row {
    const char* what;
    bool break_the_file;
    std::vector<std::string> events;
    std::vector<std::string> errors;
  };
  // Both rows make the same change. The failing one must still log "will save", since the handlers
  // are told before the outcome is known, but it has no "did save" and one error instead.
  const std::vector<Row> rows = {
      {"written", false, {"loaded", "will save", "did save"}, {}},
      {"the path is a folder now", true, {"loaded", "will save"}, {"14/0"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Each row has its own log, and the app's errors are cleared, because the fixture lives
    // through all the rows.
    folivo::testing::RunnableLog events;
    app().errors.clear();
    const std::string path = onePagePdf(std::string("save-") + (row.break_the_file ? "broken" : "plain") + ".pdf");
    const auto size_before = fs::file_size(path);
    LoggingViewManager view(events);
    ScriptedLoader manager(std::make_shared<LoaderTestFile>(path), 0, {}, events);
    openAndDeliver(manager);
    KNDocument* document = manager.getDocument();
    ASSERT_EQ(document->getLoadStatus(), KNDocument::kOpened);
    document->setViewManager(&view);
    // The engine's objects are changed on the engine thread, and the wait makes sure that the
    // change is in place before the save begins.
    KNThreadManager::postFunctionToBackgroundThreadAndWait(document, [document] {
      namespace transactions = morvane::pdf::transactions;
      transactions::TransactionLock lock(document->transactions(), transactions::TransactionLock::kRecord);
      // The transaction has titles but no undo or redo work; the visible change is the page entry
      // set next.
      document->transactions().Record(lock, transactions::NullFunctor(), transactions::NullFunctor(),
                                      {"Undo mark", "Redo mark"});
      document->GetDocument()->getEngineDocument()->get()->store().GetPageDictionary(0).SetInteger("LoaderMark", 7);
    });
    // A folder now has the file's name, so no file can be written there. This holds for root too,
    // whom file permissions would not stop.
    if (row.break_the_file) {
      fs::rename(path, path + ".moved");
      fs::create_directory(path);
    }
    const bool saved = manager.saveDocument(false);
    // Delivers whatever the save posted to the main loop before the errors are compared.
    loop.RunUntilIdle();
    EXPECT_EQ(saved, !row.break_the_file);
    EXPECT_FALSE(document->busy.load());
    EXPECT_EQ(events.entries(), row.events);
    EXPECT_EQ(app().errors, row.errors);
    if (!row.break_the_file) {
      EXPECT_GT(fs::file_size(path), size_before);
      // The page dictionary is written as plain text, so the entry can be searched for in the
      // file's bytes.
      EXPECT_NE(folivo::testing::ReadFile(path).find("/LoaderMark 7"), std::string::npos);
    }
    // The manager's destructor closes a document that was left open; once detached, the view is
    // not called by that close.
    document->setViewManager(nullptr);
  }
}

// The Collection entry in the catalog makes this a portfolio, reported by portfolioLoaded and not
// documentLoaded. It closes without any call to the view manager, so the position is the default
// one although the view would offer 30 and 40.
TEST_F(LoaderManagers, APortfolioIsNeverSavedAndClosesWithTheDefaultPosition) {
  const std::string path = writeFile(
      "collection.pdf", folivo::testing::WritePdf({"<< /Type /Catalog /Pages 2 0 R /Collection << /Type /Collection >> >>",
                                                   "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"}));
  LoggingViewManager view(log);
  ScriptedLoader manager(std::make_shared<LoaderTestFile>(path), 0, {}, log);
  openAndDeliver(manager);
  manager.getDocument()->setViewManager(&view);
  EXPECT_FALSE(manager.saveDocument(true));
  manager.setDocumentState(DocumentState::Closed);
  ASSERT_EQ(manager.positions.size(), 1u);
  EXPECT_EQ(manager.positions[0], KNLastViewedPosition{});
  EXPECT_EQ(log.entries(), (std::vector<std::string>{"portfolio", "position"}));
}

TEST_F(LoaderManagers, InactiveReleasesTilesAndSavesWithoutFlattening) {
  const std::string path = onePagePdf("inactive.pdf");
  LoggingViewManager view(log);
  ScriptedLoader manager(std::make_shared<LoaderTestFile>(path), 0, {}, log);
  openAndDeliver(manager);
  manager.getDocument()->setViewManager(&view);
  manager.setDocumentState(DocumentState::Inactive);
  EXPECT_EQ(manager.getDocument()->getState(), DocumentState::Inactive);
  manager.setDocumentState(DocumentState::Active);
  EXPECT_EQ(manager.getDocument()->getState(), DocumentState::Active);
  // Only going inactive leaves entries; the return to active changes the state without telling the
  // handlers. No position is stored either way.
  EXPECT_EQ(log.entries(), (std::vector<std::string>{"loaded", "released", "will save", "did save"}));
}

TEST_F(LoaderManagers, SwappingTheFileStoresThePositionForTheOldFileFirst) {
  const std::string path = onePagePdf("before.pdf");
  const std::string moved = (dir / "after move.pdf").string();
  ScriptedLoader manager(std::make_shared<LoaderTestFile>(path), 0, {}, log);
  openAndDeliver(manager);
  // The file is moved on disk first: swapping only tells the manager and the document about the
  // new path.
  fs::rename(path, moved);
  manager.swapFilePath(std::make_shared<LoaderTestFile>(moved));
  ASSERT_EQ(manager.positions.size(), 1u);
  // No view manager was set, so there is no position to ask for and the default record is stored.
  EXPECT_EQ(manager.positions[0], KNLastViewedPosition{});
  EXPECT_EQ(std::string(manager.getFileName().view()), "after move.pdf");
  KNDocument* document = manager.getDocument();
  EXPECT_EQ(std::string(document->getFile()->getFilePath().view()), moved);
  // Reading the page count after the swap shows that the document still works with its file under
  // the new path.
  KNThreadManager::postFunctionToBackgroundThreadAndWait(document, [document] {
    EXPECT_EQ(document->GetNumPages(), 1);
  });
  EXPECT_FALSE(document->busy.load());
  loop.RunUntilIdle();
  EXPECT_TRUE(app().errors.empty());
  // Without a document only the position and the file change.
  ScriptedLoader unopened(std::make_shared<LoaderTestFile>(path), 0, {}, log);
  // The old path no longer exists by now, which does not matter: without a document the swap never
  // touches the disk.
  unopened.swapFilePath(std::make_shared<LoaderTestFile>(moved));
  EXPECT_EQ(unopened.positions.size(), 1u);
  EXPECT_EQ(unopened.getFile()->getFilePath().view(), moved);
}

TEST_F(LoaderManagers, AManagerWhoseDocumentNeverOpenedStillDeletesIt) {
  folivo::testing::RunnableLog engine;
  {
    ScriptedLoader manager(std::make_shared<LoaderTestFile>((dir / "missing.pdf").string()), 0, {}, log);
    openAndDeliver(manager);
    // A failed open leaves the document with its manager, whose destructor still has to delete it.
    EXPECT_EQ(manager.getDocument()->getLoadStatus(), KNDocument::kOpenFailed);
  }
  loop.RunUntilIdle();
  EXPECT_EQ(app().errors, std::vector<std::string>{"1/0"});  // the location cannot be read
  // Neither "loaded" nor "failed" appears: this failure is raised as an alert, which the test app
  // records and nobody dismisses.
  EXPECT_EQ(log.entries(), std::vector<std::string>{"manager gone"});
}

// Encrypted copies made by qpdf at the three key lengths: the password
// asked while the engine thread waits, with retry set from the second
// prompt on.
TEST_F(LoaderManagers, PasswordsAreAskedOnTheMainLoopWhileTheEngineWaits) {
  if (!folivo::testing::HaveProgram("qpdf")) GTEST_SKIP() << "qpdf not installed";
  const std::string plain = onePagePdf("plain.pdf");
  struct Row {
    const char* what;
    std::uint32_t options;
    std::vector<std::string> answers;
    int prompts;
    std::vector<bool> retries;
    std::int32_t status;
    std::vector<std::string> errors;
    std::vector<std::string> events;
  };
  // For "a", "b", "secret" the prompts carry retry false, true, true. A third wrong answer ends in
  // an alert and not a fourth prompt, so the loader logs nothing; a cancelled or forbidden prompt
  // raises no alert and logs "failed".
  const std::vector<Row> rows = {
      {"right", 0, {"secret"}, 1, {false}, KNDocument::kOpened, {}, {"loaded"}},
      {"right the third time", 0, {"a", "b", "secret"}, 3, {false, true, true}, KNDocument::kOpened, {}, {"loaded"}},
      {"three wrong", 0, {"a", "b", "c"}, 3, {false, true, true}, KNDocument::kOpenFailed, {"9/0"}, {}},
      {"cancelled", 0, {""}, 1, {false}, KNDocument::kOpenFailed, {}, {"failed"}},
      {"never asked", KNDocLoaderManager::kOpenOptionNoPasswordPrompt, {"secret"}, 0, {}, KNDocument::kOpenFailed,
       {}, {"failed"}},
  };
  for (const char* bits : {"40", "128", "256"}) {
    const std::string locked = (dir / (std::string("locked-") + bits + ".pdf")).string();
    // The two RC4 lengths must be asked for by name.
    const std::string extra = std::string(bits) == "256" ? "" : " --allow-weak-crypto";
    // qpdf takes the user password, the owner password and the key length in this order, so the
    // scripted "secret" is the user password.
    ASSERT_EQ(folivo::testing::RunCommand("qpdf" + extra + " --encrypt secret owner " + bits + " -- " + plain + " " +
                                          locked + " 2>&1")
                  .exit_code,
              0);
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(bits) + " bits, " + row.what);
      app().errors.clear();
      folivo::testing::RunnableLog events;
      ScriptedLoader manager(std::make_shared<LoaderTestFile>(locked), row.options, row.answers, events);
      openAndDeliver(manager);
      EXPECT_EQ(manager.prompts, row.prompts);
      EXPECT_EQ(manager.retries, row.retries);
      // True even in the row with no prompts: the flag records that the document asked, not that
      // the user was shown anything.
      EXPECT_TRUE(manager.wasPasswordRequested());
      EXPECT_EQ(manager.getDocument()->getLoadStatus(), row.status);
      EXPECT_EQ(app().errors, row.errors);
      EXPECT_EQ(events.entries(), row.events);
      EXPECT_EQ(manager.pendingPasswordRequest(), nullptr);
    }
  }
}

// The user leaves while the prompt is up: the engine thread, asleep in the
// request, is woken as cancelled before the close waits for it.
TEST_F(LoaderManagers, ClosingWhileThePromptIsUpWakesTheEngineAsCancelled) {
  if (!folivo::testing::HaveProgram("qpdf")) GTEST_SKIP() << "qpdf not installed";
  const std::string plain = onePagePdf("plain.pdf");
  for (const char* bits : {"40", "128", "256"})
  for (const bool delete_without_close : {false, true}) {
    SCOPED_TRACE(std::string(bits) + " bits, " + (delete_without_close ? "deleted" : "closed, then deleted"));
    const std::string locked = (dir / (std::string("locked-") + bits + ".pdf")).string();
    ASSERT_EQ(folivo::testing::RunCommand("qpdf --allow-weak-crypto --encrypt secret owner " + std::string(bits) +
                                          " -- " + plain + " " + locked + " 2>&1")
                  .exit_code,
              0);
    app().errors.clear();
    folivo::testing::RunnableLog events;
    // Held by pointer so that the test picks the moment of deletion. The empty script leaves the
    // first prompt up.
    auto manager = std::make_unique<ScriptedLoader>(std::make_shared<LoaderTestFile>(locked), 0,
                                                    std::vector<std::string>{}, events);
    // openAndDeliver would not do here: it waits for the open to end, which cannot happen while
    // the prompt is unanswered.
    manager->openDocument();
    pumpUntil([&] { return manager->prompts == 1; });
    // The engine thread registers its request before posting it, so a prompt that was shown
    // implies a request in flight.
    ASSERT_NE(manager->pendingPasswordRequest(), nullptr);
    if (!delete_without_close) {
      // The close has to cancel before it waits for the engine thread; in the other order both
      // threads would wait for each other and the test would hang here.
      manager->setDocumentState(DocumentState::Closed);
      EXPECT_EQ(manager->pendingPasswordRequest(), nullptr);
      EXPECT_EQ(manager->getDocument()->getState(), DocumentState::Closed);
    }
    // In the pass without a close, the destructor alone must cancel the request and wake the
    // engine thread.
    manager.reset();
    // Runs what was still queued for the deleted document, which must neither report anything nor
    // touch it.
    loop.RunUntilIdle();
    // The closed document's failure report is dropped with it; nothing is
    // shown for a document the user left. (A close stores the position.)
    const std::vector<std::string> expected =
        delete_without_close ? std::vector<std::string>{"manager gone"}
                             : std::vector<std::string>{"position", "manager gone"};
    EXPECT_EQ(events.entries(), expected);
    EXPECT_TRUE(app().errors.empty());
  }
}

// A close that comes before the engine asks: the request that follows is
// refused at once, without a prompt or a wait; a late answer to the
// cancelled request changes nothing.
TEST_F(LoaderManagers, RequestsAfterTheCloseAreRefusedAtOnce) {
  // No file or document is needed: the test thread plays the engine's part and calls the request
  // methods directly, without sleeping.
  ScriptedLoader manager(nullptr, 0, {"secret"}, log);
  KNStandardSecurityCallback pending;
  ASSERT_TRUE(manager.beginPasswordRequest(&pending));
  manager.refuseFromNowOn();
  EXPECT_TRUE(pending.cancelled);
  EXPECT_EQ(manager.pendingPasswordRequest(), nullptr);
  KNStandardSecurityCallback later;
  // False tells the caller not to wait, since no answer will come; the callback is already marked
  // cancelled.
  EXPECT_FALSE(manager.beginPasswordRequest(&later));
  EXPECT_TRUE(later.cancelled);
  const std::string typed = "secret";
  // The request is no longer the one in flight, so the typed bytes are not copied into it and its
  // password stays null.
  manager.answerPasswordRequest(&pending, &typed);
  EXPECT_TRUE(pending.password.isNull());
  // The cancel's wake is taken by the engine thread's next wait.
  KNThreadManager::postFunctionToBackgroundThreadAndWait(nullptr, [] { KNThreadManager::waitBackgroundThread(); });
}

}  // namespace
}  // namespace folivo
