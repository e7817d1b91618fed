// The background optimiser over real files: the compact copy put in place
// and accepted by qpdf and pdfinfo, the list kept in the preferences across
// a restart, an open cancelling a pending run, and the files it must never
// rewrite (links, encrypted files, files that changed meanwhile).
#include "viewer/core/kn_pdf_optimiser.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/ui/ui_test_support.h"
#include "pods/building-blocks/test_folders.h"
#include "tests/support/testing.h"
#include "viewer/core/kn_doc_loader_manager.h"
#include "viewer/core/kn_prefs.h"
#include "viewer/core/pv_file.h"

namespace folivo {
namespace {

namespace fs = std::filesystem;
using folivo::testing::ReadFile;
using folivo::testing::RunCommand;
using folivo::testing::ShellQuote;

class OptimiserFile : public PVFile {
 public:
  explicit OptimiserFile(std::string path) : path_(std::move(path)) {}
  nq::String getFilePath() const override { return nq::String(path_.data(), path_.size()); }
  bool isAttachment() const override { return false; }
  bool isWritable() const override { return true; }

 private:
  std::string path_;
};

class OpeningLoader : public KNDocLoaderManager {
 public:
  explicit OpeningLoader(const std::string& path) : KNDocLoaderManager(std::make_shared<OptimiserFile>(path), 0) {}
  void documentLoaded(KNDocument*) override {}
  void portfolioLoaded(KNDocument*) override {}
  void documentLoadFailed(KNDocument*) override {}
  void saveLastViewedPosition(const KNLastViewedPosition&) override {}
  void requestDocumentPasswordFromUser(KNStandardSecurityCallback*) override {}
};

class Optimiser : public ::testing::Test {
 protected:
  void SetUp() override {
    optimiser().resetForTesting();
    optimiser().setTemporaryFolderForTesting((folders.root() + "/optimising"));
    docs = folders.root() + "/docs";
    fs::create_directories(docs);
  }
  void TearDown() override {
    Drain();
    optimiser().resetForTesting();
  }
  static KNPDFOptimiser& optimiser() { return KNPDFOptimiser::shared(); }
  // Runs the main loop until every run is over (bounded in steps).
  void Drain() {
    for (int i = 0; i < 200000 && !optimiser().isIdle(); ++i) {
      m.loop.RunUntilIdle();
      std::this_thread::yield();
    }
    m.loop.RunUntilIdle();
    ASSERT_TRUE(optimiser().isIdle());
  }
  // The sample with an incremental update that leaves garbage behind: an
  // optimised copy is smaller.
  std::string Padded(const std::string& name) {
    const std::string path = docs + "/" + name;
    fs::copy_file(folivo::testing::SourceDir() / "samples/sample.pdf", path);
    const std::string padded = path + ".tmp";
    EXPECT_EQ(RunCommand("qpdf --object-streams=disable --compress-streams=n " + ShellQuote(path) + " " +
                         ShellQuote(padded))
                  .exit_code,
              0);
    fs::rename(padded, path);
    return path;
  }

  platform::ui::testing::ManualMainLoop m;
  pods::testing::TestFolders folders;
  std::string docs;
};

TEST_F(Optimiser, ACopyAndItsWorkingCopyAreNamedAfterTheSource) {
  EXPECT_EQ(KNPDFOptimiser::optimisedCopyPath("/t", "/d/Report.pdf"), "/t/Report.pdf");
  EXPECT_EQ(KNPDFOptimiser::workingCopyPath("/t", "/d/Report.pdf"), "/t/Report_old.pdf");
  EXPECT_EQ(KNPDFOptimiser::workingCopyPath("/t", "/d/Report"), "/t/Report_old.pdf");
  EXPECT_EQ(KNPDFOptimiser::workingCopyPath("/t", "/d/a.b.pdf"), "/t/a.b_old.pdf");
}

TEST_F(Optimiser, TheCompactCopyTakesTheSourcesPlace) {
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  FOLIVO_PROGRAM_OR_SKIP("pdfinfo");
  const std::string path = Padded("Report.pdf");
  ::chmod(path.c_str(), 0640);
  const std::string before = ReadFile(path);
  const std::string pages = RunCommand("pdfinfo " + ShellQuote(path) + " | grep Pages").out;
  optimiser().optimiseFileAtPath(path);
  EXPECT_EQ(optimiser().queuedPaths(), std::vector<std::string>{path});
  Drain();
  const std::string after = ReadFile(path);
  EXPECT_LT(after.size(), before.size());
  EXPECT_EQ(RunCommand("qpdf --check " + ShellQuote(path) + " >/dev/null 2>&1").exit_code, 0);
  EXPECT_EQ(RunCommand("pdfinfo " + ShellQuote(path) + " | grep Pages").out, pages);
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_TRUE(optimiser().queuedPaths().empty());
  // Nothing left behind: no working copies, no temporary beside the file.
  EXPECT_TRUE(fs::is_empty(folders.root() + "/optimising"));
  EXPECT_EQ(std::distance(fs::directory_iterator(docs), fs::directory_iterator()), 1);
}

TEST_F(Optimiser, AMissingFileQueuesNothingButTheListIsSaved) {
  optimiser().optimiseFileAtPath(docs + "/gone.pdf");
  EXPECT_TRUE(optimiser().queuedPaths().empty());
  EXPECT_TRUE(KNPrefs::shared().get_PDFOptimiserFileList().has_value());
}

// Opened while its run waits: the file stays as it was, listed, and the
// next start queues it again and optimises it.
TEST_F(Optimiser, AnOpenCancelsThePendingRunAndARestartQueuesItAgain) {
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  const std::string path = Padded("Open.pdf");
  const std::string before = ReadFile(path);
  optimiser().optimiseFileAtPath(path);
  OpeningLoader loader(path);
  optimiser().fileWasOpenedWithDocLoaderManager(&loader);
  EXPECT_TRUE(loader.optimisationWasCancelled());
  Drain();
  EXPECT_EQ(ReadFile(path), before);
  EXPECT_EQ(optimiser().queuedPaths(), std::vector<std::string>{path});

  optimiser().resetForTesting();
  optimiser().setTemporaryFolderForTesting(folders.root() + "/optimising");
  optimiser().populateOperationQueueFromPrefs();
  Drain();
  EXPECT_LT(ReadFile(path).size(), before.size());
  EXPECT_TRUE(optimiser().queuedPaths().empty());
}

TEST_F(Optimiser, QueuingAgainCancelsTheFirstRun) {
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  const std::string path = Padded("Twice.pdf");
  optimiser().optimiseFileAtPath(path);
  optimiser().optimiseFileAtPath(path);
  Drain();
  EXPECT_TRUE(optimiser().queuedPaths().empty());
  EXPECT_EQ(RunCommand("qpdf --check " + ShellQuote(path) + " >/dev/null 2>&1").exit_code, 0);
}

// Changed between the copy and the replacement (the replacement needs a
// call on the main loop the test has not yet run): a
// newer file or a deleted one is left as it is, and the path stays listed.
TEST_F(Optimiser, AFileChangedDuringItsRunIsLeftAlone) {
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  for (const bool deleted : {false, true}) {
    SCOPED_TRACE(deleted ? "deleted" : "replaced");
    const std::string path = Padded(deleted ? "Deleted.pdf" : "Replaced.pdf");
    optimiser().optimiseFileAtPath(path);
    // The run's first call asks for the folder, its second whether it
    // was cancelled, after the copy. Waited for however long the worker
    // takes on a busy machine; the deadline only stops a hang.
    int calls = 0;
    for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
         calls < 2 && std::chrono::steady_clock::now() < deadline;) {
      calls += m.loop.RunUntilIdle();
      std::this_thread::yield();
    }
    ASSERT_GE(calls, 2) << "the run never reached its copy";
    const std::string newer = "%PDF-1.7\nwritten by someone else meanwhile\n";
    if (deleted)
      fs::remove(path);
    else
      std::ofstream(path + ".new", std::ios::binary) << newer, fs::rename(path + ".new", path);
    Drain();
    if (deleted)
      EXPECT_FALSE(fs::exists(path)) << "a deleted file came back";
    else
      EXPECT_EQ(ReadFile(path), newer) << "a newer file was lost";
    EXPECT_EQ(optimiser().queuedPaths(), std::vector<std::string>{path});
    optimiser().resetForTesting();
    optimiser().setTemporaryFolderForTesting(folders.root() + "/optimising");
  }
}

// Files it must not rewrite stay as they are; each try counts, across a
// restart too, and the third failure takes the path off the list.
TEST_F(Optimiser, LinksAndEncryptedFilesAreLeftAloneAndGivenUpAfterThreeTries) {
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  const std::string target = Padded("Target.pdf");
  const std::string link = docs + "/Link.pdf";
  fs::create_symlink(target, link);
  const std::string encrypted = docs + "/Locked.pdf";
  ASSERT_EQ(RunCommand("qpdf --encrypt '' owner 256 -- " + ShellQuote(target) + " " + ShellQuote(encrypted)).exit_code, 0);
  const std::string target_bytes = ReadFile(target);
  const std::string encrypted_bytes = ReadFile(encrypted);
  for (int attempt = 1; attempt <= KNPDFOptimiser::kMaxFailures; ++attempt) {
    SCOPED_TRACE(attempt);
    if (attempt == 2) {
      // A restart in between keeps the counts.
      optimiser().resetForTesting();
      optimiser().setTemporaryFolderForTesting(folders.root() + "/optimising");
      optimiser().populateOperationQueueFromPrefs();
    } else {
      optimiser().optimiseFileAtPath(link);
      optimiser().optimiseFileAtPath(encrypted);
    }
    Drain();
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadFile(target), target_bytes);
    EXPECT_EQ(ReadFile(encrypted), encrypted_bytes);
    EXPECT_EQ(optimiser().queuedPaths().size(), attempt < KNPDFOptimiser::kMaxFailures ? 2u : 0u);
  }
}

}  // namespace
}  // namespace folivo
