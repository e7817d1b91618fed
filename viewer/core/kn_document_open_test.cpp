// Documents opened as the viewer opens them: made on the main loop, opened
// by the open runnable on the engine thread, their loaded report and
// errors delivered to the main loop, read and deleted on the engine
// thread. Real corpus files (page counts against the three peers, page
// geometry against pdfinfo), small written files for the edge cases.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "docapi/nq/stream.h"
#include "engine/foundation/base/engine_heap.h"
#include "platform/dispatch/main_loop.h"
#include "pods/building-blocks/test_folders.h"
#include "tests/support/pdf_writer.h"
#include "tests/support/testing.h"
#include "viewer/core/kn_app.h"
#include "viewer/core/kn_doc_loader_manager.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_errors.h"
#include "viewer/core/kn_portfolio_runnables.h"
#include "viewer/core/kn_prefs.h"
#include "platform/settings/user_defaults.h"
#include "viewer/core/testing/viewer_testing.h"
#include "viewer/core/kn_renderer_client.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/kn_utils.h"
#include "viewer/core/pv_file.h"

namespace folivo {
namespace {

namespace fs = std::filesystem;

// 144 dots per inch is twice the 72 points of an inch, so a page of 612 x 792 points has to come
// out as 1224 x 1584 pixels and the client's scale as 2.0. The size expectations below are written
// for this value.
constexpr double kOpeningDPI = 144;

class OpeningApp : public folivo::testing::TestApp {
 public:
  OpeningApp() : TestApp(kOpeningDPI) {}
};

// Carries a path and nothing else: nobody checks here that the file exists or that the name is
// short enough, so the failure rows can pass missing and overlong paths through the same class as
// good files.
class PathFile : public PVFile {
 public:
  explicit PathFile(std::string path) : path_(std::move(path)) {}
  nq::String getFilePath() const override { return nq::String(path_.data(), path_.size()); }
  bool isAttachment() const override { return false; }
  bool isWritable() const override { return false; }

 private:
  std::string path_;
};

// A file whose path cannot even be asked: the exception leaves the open.
class ThrowingFile : public PVFile {
 public:
  nq::String getFilePath() const override { throw std::runtime_error("no path"); }
  bool isAttachment() const override { return false; }
  bool isWritable() const override { return false; }
};

// Turns each callback into a word in one list, so a single comparison shows both which report came
// and that it came once. The fixture's loader serves every document of a test, so tests that open
// several clear the list between them.
class RecordingLoader : public KNDocLoaderManager {
 public:
  explicit RecordingLoader(std::shared_ptr<PVFile> file = nullptr) : KNDocLoaderManager(std::move(file), 0) {}
  void saveLastViewedPosition(const KNLastViewedPosition&) override {}
  void requestDocumentPasswordFromUser(KNStandardSecurityCallback* callback) override {
    // Answered at once with no password, so the engine thread, which waits for the reply, is not
    // left hanging when a corpus file turns out to be encrypted.
    answerPasswordRequest(callback, nullptr);
  }
  void documentLoaded(KNDocument*) override { events.push_back("loaded"); }
  void portfolioLoaded(KNDocument*) override { events.push_back("portfolio"); }
  void documentLoadFailed(KNDocument*) override { events.push_back("failed"); }
  std::vector<std::string> events;
};

// A document whose user types the given passwords, then cancels.
class PromptedDocument : public KNDocument {
 public:
  PromptedDocument(std::shared_ptr<PVFile> file, KNDocLoaderManager* loader, std::vector<std::string> answers)
      : KNDocument(std::move(file), loader), answers_(std::move(answers)) {}
  std::optional<nq::String> getDocumentPassword() override {
    // Counted before the answers are looked at, so a cancelled prompt counts too. With no answers
    // the first call makes prompts 1, finds 1 > 0 and returns nothing; with two answers the third
    // call is the one that cancels.
    ++prompts;
    if (prompts > static_cast<int>(answers_.size())) return std::nullopt;
    const std::string& answer = answers_[prompts - 1];
    return nq::String(answer.data(), answer.size());
  }
  int prompts = 0;

 private:
  std::vector<std::string> answers_;
};

// Each test gets its own app, scratch folder and hand-driven main loop. Document work goes to the
// engine thread through the helpers below, and its reports become visible in loader.events and
// app().errors only once the loop has been run on the test's thread.
class DocumentOpening : public ::testing::Test {
 protected:
  void SetUp() override {
    KNApp::Register(new OpeningApp);
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array, not a
    // pointer to a literal.
    char name[] = "/tmp/folivo-opening-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    dir = name;
  }
  void TearDown() override {
    // The app goes here, while the fixture's loop, loader and folders still exist: members are
    // destroyed only after TearDown has returned.
    KNApp::Destroy();
    // With an error_code remove_all does not throw for a file it cannot delete, so a failed
    // cleanup does not fail the test.
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  // The cast holds because SetUp registered an OpeningApp; call it only between SetUp and
  // TearDown.
  OpeningApp& app() { return static_cast<OpeningApp&>(KNApp::Get()); }

  std::string write(const std::string& name, const std::string& bytes) {
    const std::string path = (dir / name).string();
    // Binary mode keeps the bytes as given, which matters for a PDF since its offsets count bytes.
    // The stream is a temporary, closed at the end of this statement, so the file is complete on
    // disk before the path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // Opens the document on the engine thread and delivers what it posted.
  // The main loop runs meanwhile: an encrypted file asks it for the
  // password while the engine thread waits.
  void open(KNDocument& document) {
    KNThreadManager::postToBackgroundThread(std::make_shared<KNOpenDocumentRunnable>(&document));
    waitForTheOpen();
  }
  // A runnable of no document queued behind the open says it is over.
  void waitForTheOpen() {
    std::atomic<bool> over{false};
    KNThreadManager::postFunctionToBackgroundThread(nullptr, [&over] { over = true; }, RunnableType::Default, false);
    // Gives up after 100000 rounds of at least 200 microseconds, some 20 seconds, so an open that
    // never ends fails the test and does not hang it. Running the loop in every round is what lets
    // a password request be answered.
    for (int i = 0; i < 100000 && !over.load(); ++i) {
      loop.RunUntilIdle();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_TRUE(over.load());
    // The open may have posted its last reports just before the flag was set. One more run
    // delivers them, so callers can check events and errors as soon as this returns.
    loop.RunUntilIdle();
  }
  void openThrough(KNDocLoaderManager& manager) {
    manager.openDocument();
    // The marker is queued only after openDocument has returned, so the same wait serves an open
    // that the manager started.
    waitForTheOpen();
  }
  void onEngine(KNDocument& document, std::function<void()> function) {
    // Blocks until the function has run, so callers may capture locals by reference. An ASSERT
    // inside such a function leaves only the function, not the test, and what it posts to the main
    // loop is seen after the next RunUntilIdle.
    KNThreadManager::postFunctionToBackgroundThreadAndWait(&document, std::move(function));
  }
  // Closes and deletes the document on the engine thread.
  void close(KNDocument* document) {
    // The state changes to Closed before the delete is queued. The document must have been made
    // with new, and the pointer is dead once this returns.
    document->setState(DocumentState::Closed);
    KNThreadManager::postToBackgroundThreadAndWait(std::make_shared<KNDeleteDocumentRunnable>(document));
  }

  fs::path dir;
  pods::testing::TestFolders folders;
  // The order of these members counts: the loop is built from the clock and the main scope from
  // the loop, and they are destroyed in reverse, so each outlives what was built on it.
  std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
  platform::dispatch::MainLoop loop{platform::dispatch::MakeManualDriver(clock)};
  platform::dispatch::MainLoop::ScopedMain main{loop};
  RecordingLoader loader;
};

std::string Page(const std::string& box, const std::string& extra = "") {
  // The parent is fixed as object 2, which is where PagesPdf puts the page tree. The extra text
  // lands inside the page dictionary, for example "/Rotate 90".
  return "<< /Type /Page /Parent 2 0 R /MediaBox " + box + " " + extra + " >>";
}

// Catalog, page tree, then the pages.
std::string PagesPdf(const std::vector<std::string>& pages, const std::string& catalog_extra = "") {
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R " + catalog_extra + " >>"};
  std::string kids;
  // Objects are numbered from 1 in the order of the vector: catalog 1, page tree 2, page i at i +
  // 3. Three pages give the kids "3 0 R 4 0 R 5 0 R". An object slipped in before the pages would
  // break both these references and the /Parent in Page.
  for (std::size_t i = 0; i < pages.size(); ++i) kids += std::to_string(i + 3) + " 0 R ";
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
  objects.insert(objects.end(), pages.begin(), pages.end());
  return folivo::testing::WritePdf(objects);
}

TEST_F(DocumentOpening, BeforeOpenTheDocumentKnowsNothing) {
  KNDocument document(std::make_shared<PathFile>("/nowhere.pdf"), &loader);
  // 4 is what a document answers before it has been opened. The tests below see 0 for an opened
  // plain file and 1 for one opened with a password.
  EXPECT_EQ(document.getSecurityHandlerType(), 4);
  EXPECT_EQ(document.getLoadStatus(), KNDocument::kNotOpened);
  EXPECT_EQ(document.getKind(), KNDocument::kOrdinary);
  EXPECT_FALSE(document.isXFAForm(nullptr));
  EXPECT_FALSE(document.hasRendererClient());
  // Ids are handed out in sequence, so this holds only while no other document is made between the
  // two.
  KNDocument second;
  EXPECT_EQ(second.getDocID(), document.getDocID() + 1);
}

// Readers on other threads see their entries while the table grows.
TEST(DocumentStates, ReadsStayValidWhileTheTableGrows) {
  const DocID first = DocumentStateTable::append();
  DocumentStateTable::set(first, DocumentState::Inactive);
  std::atomic<bool> done{false};
  std::atomic<int> wrong{0};
  // The reader only counts mismatches while the table grows. The counter is checked after join,
  // when no further read can change it.
  std::thread reader([&] {
    while (!done.load())
      if (DocumentStateTable::stateOf(first) != DocumentState::Inactive) ++wrong;
  });
  for (int i = 0; i < 20000; ++i) DocumentStateTable::append();
  done = true;
  reader.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(DocumentStateTable::stateOf(first), DocumentState::Inactive);
}

TEST_F(DocumentOpening, AWrittenFileOpensWithItsFactsAndOneSizeForUniformPages) {
  const std::string box = "[0 0 612 792]";
  // The extra entries feed the catalog's facts: /Marked true makes the file tagged, and /Version
  // 1.9 has to win over the header's lower version. The outline's /First points at object 3, which
  // is a page and not an outline item, and the document still has to say that it has bookmarks.
  const std::string path =
      write("uniform.pdf", PagesPdf({Page(box), Page(box), Page(box)},
                                    "/MarkInfo << /Marked true >> /Outlines << /First 3 0 R >> /Version /1.9"));
  auto* document = new KNDocument(std::make_shared<PathFile>(path), &loader);
  open(*document);
  EXPECT_EQ(loader.events, std::vector<std::string>{"loaded"});
  EXPECT_TRUE(app().errors.empty());
  EXPECT_EQ(document->getLoadStatus(), KNDocument::kOpened);
  EXPECT_EQ(document->getSecurityHandlerType(), 0);
  onEngine(*document, [&] {
    EXPECT_EQ(document->GetNumPages(), 3);
    EXPECT_EQ(document->getPageIDs().size(), 3u);
    // Page ids and indexes must lead back to each other. Indexes start at 0, so 2 is the last of
    // three pages and 3 is already past the end, which gives an id holding kNoPageIndex.
    EXPECT_EQ(document->getPageIndex(document->getPageID(2)), 2);
    EXPECT_EQ(document->getPageID(3).m_id, kNoPageIndex);
    EXPECT_TRUE(document->isTagged());
    EXPECT_TRUE(document->hasBookmarks());
    EXPECT_EQ(document->getPDFVersion(), (KNPDFVersion{1, 9}));
    std::shared_ptr<std::vector<nq::RealSize>> sizes;
    std::shared_ptr<std::vector<nq::PageGeometry>> geometries;
    document->getPagesGeometry(sizes, geometries, false);
    // Three equal pages share one entry. Whoever reads these vectors has to take entry 0 for every
    // page when the size is 1, as the corpus test does.
    ASSERT_EQ(sizes->size(), 1u);
    EXPECT_EQ((*sizes)[0], (nq::RealSize{1224, 1584}));  // 612 x 792 at 144 dpi
    ASSERT_EQ(geometries->size(), 1u);
    EXPECT_EQ((*geometries)[0], (nq::PageGeometry{0, 0, 612, 792, 0}));
    EXPECT_EQ(document->getRendererClient()->getScale(), 2.0);
  });
  EXPECT_EQ(document->getFileSize(), static_cast<std::int64_t>(fs::file_size(path)));
  close(document);
}

TEST_F(DocumentOpening, APortfolioReportsItselfAsSuch) {
  const std::string path =
      write("portfolio.pdf", PagesPdf({Page("[0 0 200 200]")}, "/Collection << /Type /Collection >>"));
  auto* document = new KNDocument(std::make_shared<PathFile>(path), &loader);
  open(*document);
  // The /Collection entry in the catalog changes which callback comes: "portfolio" takes the place
  // of "loaded" and is not sent in addition to it.
  EXPECT_EQ(loader.events, std::vector<std::string>{"portfolio"});
  EXPECT_EQ(document->getKind(), KNDocument::kPortfolio);
  EXPECT_TRUE(document->isPortfolio());
  close(document);
}

// What the portfolio screen hears.
class PortfolioScreen : public KNPortfolioViewHandler {
 public:
  void onDirectoryChange() override {}
  void listEntriesInDirectory(const std::vector<nq::String>& names, bool folders) override {
    // The parameter hides the member of the same name, hence this->folders. Names are appended, so
    // a second listing would add to the first and not replace it.
    for (const nq::String& name : names) (folders ? this->folders : files).emplace_back(name.view());
  }
  void setExtractedFileName(const nq::String& name) override { started.emplace_back(name.view()); }
  void finishedExtractingFile() override { ++finished; }
  void cleanUpCache() override {}
  void onDefaultAttachmentEntryFound(const nq::String&) override {}
  std::vector<std::string> files, folders, started;
  int finished = 0;
};

// A name as a file in the download folder takes it: what follows the last
// "/" or "\", without control characters.
std::string PlainName(const std::string& name) {
  // The last separator of either kind counts: "../up.txt" gives "up.txt" and "a\b" gives "b". A
  // name without one is taken from its start.
  const std::size_t slash = name.find_last_of("/\\");
  std::string plain;
  // The cast to unsigned keeps bytes of 0x80 and above, as UTF-8 uses them. As a signed char, 0xC3
  // would be -61, below 0x20, and would be dropped as a control character.
  for (char c : name.substr(slash == std::string::npos ? 0 : slash + 1))
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) plain += c;
  return plain;
}

// A portfolio pikepdf writes, listed and extracted through the document as
// the portfolio screen asks, against pdfdetach's list and bytes; hostile
// names never leave the download folder, and a Flate bomb stops at the cap.
TEST_F(DocumentOpening, APortfoliosFilesComeOutAsPdfdetachGivesThem) {
  const std::optional<std::string> python = folivo::testing::PythonWith("pikepdf");
  if (!python || !folivo::testing::HaveProgram("pdfdetach")) GTEST_SKIP() << "pikepdf or pdfdetach missing";
  const std::string path = (dir / "portfolio.pdf").string();
  const std::string script = (folivo::testing::SourceDir() / "viewer/core/testing/make_portfolio.py").string();
  ASSERT_EQ(folivo::testing::RunCommand(*python + " " + folivo::testing::ShellQuote(script) + " " +
                                        folivo::testing::ShellQuote(path)).exit_code, 0);
  // pdfdetach's names, in its order, the line "N: name" each.
  std::vector<std::string> peer;
  {
    const auto list = folivo::testing::RunCommand("pdfdetach -list " + folivo::testing::ShellQuote(path));
    std::istringstream lines(list.out);
    std::string line;
    // The first line of the list is the number of embedded files, not a name, so it is read and
    // dropped.
    std::getline(lines, line);
    while (std::getline(lines, line)) peer.push_back(line.substr(line.find(": ") + 2));
  }
  // Seven entries: five that come out as files, one whose name is too long and the bomb. The
  // closing check of the folder depends on this mix.
  ASSERT_EQ(peer.size(), 7u);

  auto* document = new KNDocument(std::make_shared<PathFile>(path), &loader);
  PortfolioScreen screen;
  // The screen and the download folder are set before the open. The screen lives on this stack, so
  // the document has to be closed before the test returns.
  document->setPortfolioViewManager(&screen);
  const fs::path downloads = dir / "downloads";
  document->setPortfolioDownloadDir(downloads.string() + "/");
  open(*document);
  ASSERT_EQ(loader.events, std::vector<std::string>{"portfolio"});
  onEngine(*document, [&] {
    // The renderer client is there only after the open. The cap of 1 << 20 bytes, one megabyte,
    // lets the bomb be stopped early.
    document->getRendererClient()->setAttachmentByteCap(1 << 20);
    document->portfolioGetEntriesInDirectory();
  });
  loop.RunUntilIdle();
  std::vector<std::string> expected;
  for (const std::string& name : peer) expected.push_back(PlainName(name));
  // The same order as pdfdetach's matters beyond this check: the loop below uses one index both
  // for our name and for the number given to pdfdetach.
  EXPECT_EQ(screen.files, expected);
  EXPECT_TRUE(screen.folders.empty());

  for (std::size_t i = 0; i < peer.size(); ++i) {
    const std::string& name = screen.files[i];
    SCOPED_TRACE(name.substr(0, 40));
    app().errors.clear();
    // Extraction reports its end by raising a counter that is never reset, so each file is judged
    // by the difference from this value.
    const int finished = screen.finished;
    onEngine(*document, [&] { document->portfolioOpenFile(nq::String(name.data(), name.size())); });
    loop.RunUntilIdle();
    if (name.size() > 255 || name == "bomb.bin") {
      // Too long a name for a file, or past the cap: nothing is left and the
      // user hears that the file could not be saved.
      EXPECT_EQ(screen.finished, finished);
      // An error is recorded as its id, a slash and the way it is shown, 0 for an alert and 1 for
      // a toast. Passing the cap is reported as 30, a name that cannot be written as 25.
      EXPECT_EQ(app().errors, std::vector<std::string>{name == "bomb.bin" ? "30/1" : "25/1"});
      // Cut to 200 bytes because exists() throws for a name longer than the system accepts. For
      // the bomb the cut changes nothing.
      EXPECT_FALSE(fs::exists(downloads / name.substr(0, 200)));
      continue;
    }
    EXPECT_EQ(screen.finished, finished + 1);
    EXPECT_TRUE(app().errors.empty());
    const fs::path theirs = dir / ("peer-" + std::to_string(i));
    // pdfdetach numbers the files from 1, the loop from 0. Its copy goes outside the download
    // folder, so it does not show up in the listing below.
    ASSERT_EQ(folivo::testing::RunCommand("pdfdetach -save " + std::to_string(i + 1) + " -o " +
                                          folivo::testing::ShellQuote(theirs.string()) + " " +
                                          folivo::testing::ShellQuote(path)).exit_code, 0);
    EXPECT_EQ(folivo::testing::ReadFile(downloads / name), folivo::testing::ReadFile(theirs));
  }
  // Only the five files, each under its plain name, and nothing beside.
  std::vector<std::string> written;
  for (const auto& entry : fs::directory_iterator(downloads)) written.push_back(entry.path().filename().string());
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, (std::vector<std::string>{"ab.txt", "data.bin", "passwd-copy", "report.txt", "up.txt"}));
  // The download folder lies directly inside dir, so a name that climbed one level with "../"
  // would have left its file here.
  EXPECT_FALSE(fs::exists(dir / "up.txt"));
  close(document);
}

TEST_F(DocumentOpening, OneDifferentPageGivesAnEntryForEveryPage) {
  const std::string path = write("mixed.pdf", PagesPdf({Page("[0 0 612 792]"), Page("[0 0 612 792]", "/Rotate 90"),
                                                       Page("[0 0 612 792]")}));
  auto* document = new KNDocument(std::make_shared<PathFile>(path), &loader);
  open(*document);
  onEngine(*document, [&] {
    std::shared_ptr<std::vector<nq::RealSize>> sizes;
    std::shared_ptr<std::vector<nq::PageGeometry>> geometries;
    document->getPagesGeometry(sizes, geometries, true);
    ASSERT_EQ(sizes->size(), 3u);
    // The quarter turn swaps the sides of the pixel size: 612 x 792 points become 1584 x 1224. The
    // geometry states the turn on its own, as rotation 90.
    EXPECT_EQ((*sizes)[1], (nq::RealSize{1584, 1224}));
    ASSERT_EQ(geometries->size(), 3u);
    EXPECT_EQ((*geometries)[1].rotation, 90);
    EXPECT_FALSE(document->isTagged());
    EXPECT_FALSE(document->hasBookmarks());
    // This catalog has no /Version, so the header alone decides, and the writer's header says 1.7.
    EXPECT_EQ(document->getPDFVersion(), (KNPDFVersion{1, 7}));
  });
  close(document);
}

TEST_F(DocumentOpening, FilesThatDoNotOpenReportCannotOpenOnce) {
  struct Row {
    const char* what;
    std::shared_ptr<PVFile> file;
    // Empty where the failure reaches the user by alert alone. Only the open that ends in an
    // exception is expected to tell the loader as well.
    std::vector<std::string> loader_events;
  };
  const std::vector<Row> rows = {
      {"no such file", std::make_shared<PathFile>((dir / "missing.pdf").string()), {}},
      {"not a PDF", std::make_shared<PathFile>(write("text.pdf", "hello, world\n")), {}},
      {"a path past the system's limit", std::make_shared<PathFile>("/" + std::string(utils::kMaxFileURLPathBytes, 'a')), {}},
      {"no file", nullptr, {}},
      {"an exception leaving the open", std::make_shared<ThrowingFile>(), {"failed"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    app().errors.clear();
    loader.events.clear();
    // A new document for every row, because alerts are limited per document: a reused one would
    // stay silent after its first failure.
    auto* document = new KNDocument(row.file, &loader);
    open(*document);
    EXPECT_EQ(document->getLoadStatus(), KNDocument::kOpenFailed);
    EXPECT_EQ(loader.events, row.loader_events);
    // One alert a document, whatever else the engine reported.
    ASSERT_FALSE(app().errors.empty());
    // Entries ending in "/0" are alerts. Anything else the engine reports on the way may appear
    // beside it, but the alert has to be there exactly once.
    EXPECT_EQ(std::count_if(app().errors.begin(), app().errors.end(),
                            [](const std::string& e) { return e.ends_with("/0"); }),
              1);
    // For these rows the cannot-open alert must be the only report. The order of the conditions
    // matters: the null file is caught first, and the throwing file by its loader event, so
    // getFilePath is not called on either of them.
    if (!row.file || !row.loader_events.empty() || row.file->getFilePath().length() > 4096) {
      EXPECT_EQ(app().errors, std::vector<std::string>{"8/0"});
    }
    close(document);
  }
}

TEST_F(DocumentOpening, TheClientServesOnlyTheDocumentsOwnURLAndDataURLs) {
  const std::string path = write("own.pdf", PagesPdf({Page("[0 0 100 100]")}));
  const std::string other = write("other.pdf", PagesPdf({Page("[0 0 100 100]")}));
  auto* document = new KNDocument(std::make_shared<PathFile>(path), &loader);
  open(*document);
  onEngine(*document, [&] {
    KNRendererClient& client = *document->getRendererClient();
    const auto served = [&](const std::string& url) {
      // A stream that is handed out carries a reference for the caller, so it is released here. A
      // null stream is how the client refuses a URL.
      nqio::Stream* stream = client.getResourceStream(nq::String(url.c_str()), 3);
      if (stream) stream->release();
      return stream != nullptr;
    };
    EXPECT_TRUE(served(std::string(client.getURL().view())));
    EXPECT_TRUE(served("data:,hello"));
    // The other file exists and is a good PDF, so a refusal can only come from its URL not being
    // the document's own.
    EXPECT_FALSE(served(std::string(utils::fileURL(nq::String(other.c_str())).view())));
    EXPECT_FALSE(served("file:///etc/passwd"));
    EXPECT_FALSE(served("http://example.com/a.pdf"));
    EXPECT_FALSE(served(""));
  });
  close(document);
}

TEST_F(DocumentOpening, AttachmentsAreWrittenOnlyAsPlainNamesInsideTheirFolder) {
  KNDocument document;
  // No file is opened here: the client is made by hand, and the test calls its begin, received and
  // end methods as a transfer would.
  KNRendererClient client(&document, 800, 600, 1, 144);
  const fs::path folder = dir / "attachments";
  client.setAttachmentFolder(folder.string() + "/");
  const auto stream = [&](const std::string& name, const std::string& bytes) {
    client.portfolioFileDataBegin(nq::String(name.data(), name.size()));
    // The bytes go in parts of at most 1000, so the 5000-byte body arrives in five calls and the
    // file has to be put together from them. "second" arrives in a single part.
    for (std::size_t at = 0; at < bytes.size(); at += 1000)
      client.portfolioFileDataReceived(reinterpret_cast<const std::uint8_t*>(bytes.data()) + at,
                                       std::min<std::size_t>(1000, bytes.size() - at));
    client.portfolioFileDataEnd();
    return client.attachmentPath();
  };
  const std::string body(5000, 'x');
  EXPECT_EQ(stream("report.txt", body), (folder / "report.txt").string());
  // The folder did not exist before, so the client made it, and only the owner may read, write or
  // enter it.
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(folivo::testing::ReadFile(folder / "report.txt"), body);
  // A name already taken gets a number before its extension, and the earlier file keeps its bytes.
  EXPECT_EQ(stream("report.txt", "second"), (folder / "report (1).txt").string());
  EXPECT_EQ(folivo::testing::ReadFile(folder / "report.txt"), body);
  EXPECT_EQ(folivo::testing::ReadFile(folder / "report (1).txt"), "second");
  // A link planted under a name is never followed.
  fs::create_symlink(dir / "outside", folder / "planted");
  EXPECT_EQ(stream("planted", "z"), (folder / "planted (1)").string());
  // The link points at a file that does not exist. Opening through it would create that file, so
  // its absence shows that the link was treated as a taken name and not written through.
  EXPECT_FALSE(fs::exists(dir / "outside"));
  EXPECT_TRUE(app().errors.empty());

  // Each of these is refused outright and not shortened to a plain name as in the portfolio
  // listing. The length given with "a\0b" keeps the zero byte inside the string, and 300 bytes is
  // more than a file name may have.
  for (const std::string& name : {std::string("../x"), std::string("/etc/x"), std::string("a\\b"),
                                  std::string("a\0b", 3), std::string("\n"), std::string(".."),
                                  std::string("."), std::string(""), std::string(300, 'n')}) {
    app().errors.clear();
    // The data and end calls still follow a refused begin. They must write nothing, leave the path
    // empty and add no second error.
    EXPECT_EQ(stream(name, "bad"), "") << name;
    loop.RunUntilIdle();
    EXPECT_EQ(app().errors, std::vector<std::string>{"25/1"}) << name;
  }
  // This is where "../x" would have landed, seen from the attachment folder.
  EXPECT_FALSE(fs::exists(dir / "x"));
  // Past the cap the transfer stops and the partial file goes.
  app().errors.clear();
  app().details.clear();
  // Paused, the engine thread keeps the cancel queued, so its count is
  // still raised when it is read below.
  KNThreadManager::pauseBackgroundThread();
  // The body of 5000 bytes passes 3000 partway through, so further parts and the end arrive after
  // the transfer has been stopped and must not bring the file back.
  client.setAttachmentByteCap(3000);
  EXPECT_EQ(stream("big.bin", body), "");
  EXPECT_FALSE(fs::exists(folder / "big.bin"));
  loop.RunUntilIdle();
  // Told as too large, with the cap in megabytes.
  EXPECT_EQ(app().errors, std::vector<std::string>{"30/1"});
  // The cap of 3000 bytes is far below a megabyte, and it is still told as 1 and not as 0.
  EXPECT_EQ(app().details, std::vector<std::string>{"1"});
  EXPECT_TRUE(KNThreadManager::shouldCancelMessage(document.getDocID(), RunnableType::PortfolioOpenFile));
  KNThreadManager::resumeBackgroundThread();
  // The cancel names this document: it runs before the document goes.
  KNThreadManager::postFunctionToBackgroundThreadAndWait(nullptr, [] {});
  std::size_t files = 0;
  // The planted link is not counted: is_regular_file follows it, and it leads to nothing.
  for (const auto& entry : fs::directory_iterator(folder)) files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 3u);  // report.txt, report (1).txt, planted (1)
}

// The cap is the setting attachmentMaxMb, 256 MB when unset: past it the
// transfer stops with the refusal naming the cap, and within it the file
// is written whole.
TEST_F(DocumentOpening, TheAttachmentCapIsASettingOf256MegabytesByDefault) {
  KNDocument document;
  const fs::path folder = dir / "capped";
  // One and a half megabytes, 1572864 bytes: above a cap of 1, below a cap of 2 and far below the
  // default of 256.
  const std::string body((3 << 20) / 2, 'x');
  struct Row {
    std::optional<std::int64_t> megabytes;
    bool written;
  };
  for (const Row row : {Row{1, false}, Row{2, true}, Row{std::nullopt, true}}) {
    SCOPED_TRACE(row.megabytes ? std::to_string(*row.megabytes) : "unset");
    if (row.megabytes)
      KNPrefs::shared().set_attachmentMaxMb(*row.megabytes);
    else
      platform::settings::UserDefaults::Standard().RemoveObject("attachmentMaxMb");
    // Made anew for each row, after the setting has been changed, so no client carries over the
    // cap of an earlier row.
    KNRendererClient client(&document, 800, 600, 1, 144);
    client.setAttachmentFolder(folder.string());
    app().errors.clear();
    app().details.clear();
    KNThreadManager::pauseBackgroundThread();
    client.portfolioFileDataBegin(nq::String("big.bin"));
    // This makes 24 parts of 65536 bytes. The first sixteen come to exactly one megabyte, so with
    // a cap of 1 the refusal falls in the middle of the transfer.
    for (std::size_t at = 0; at < body.size(); at += 65536)
      client.portfolioFileDataReceived(reinterpret_cast<const std::uint8_t*>(body.data()) + at,
                                       std::min<std::size_t>(65536, body.size() - at));
    client.portfolioFileDataEnd();
    KNThreadManager::resumeBackgroundThread();
    // Waits until the engine thread has worked off whatever the transfer queued. The next row uses
    // the same document, and a cancel still pending from this one would reach into it.
    KNThreadManager::postFunctionToBackgroundThreadAndWait(nullptr, [] {});
    loop.RunUntilIdle();
    EXPECT_EQ(fs::exists(folder / "big.bin"), row.written);
    if (row.written) {
      EXPECT_EQ(fs::file_size(folder / "big.bin"), body.size());
      EXPECT_TRUE(app().errors.empty());
      // Left in place, the file would make the next row write "big (1).bin" and miss the name it
      // checks.
      fs::remove(folder / "big.bin");
    } else {
      EXPECT_EQ(app().errors, std::vector<std::string>{"30/1"});
      EXPECT_EQ(app().details, std::vector<std::string>{"1"});
    }
  }
  // The standard defaults are not a member of the fixture, so the setting is taken out again to
  // leave the default in force.
  platform::settings::UserDefaults::Standard().RemoveObject("attachmentMaxMb");
}

TEST_F(DocumentOpening, WrongPasswordsAreAskedThreeTimesThenRefused) {
  if (!folivo::testing::HaveProgram("qpdf")) GTEST_SKIP() << "qpdf not installed";
  const std::string plain = write("plain.pdf", PagesPdf({Page("[0 0 200 200]")}));
  const std::string locked = (dir / "locked.pdf").string();
  // The two "secret" arguments are the user and the owner password, and 256 is the key length in
  // bits. With a user password set, the file cannot be opened without asking.
  ASSERT_EQ(folivo::testing::RunCommand("qpdf --encrypt secret secret 256 -- " + plain + " " + locked).exit_code, 0);
  struct Row {
    const char* what;
    std::vector<std::string> answers;
    int prompts;
    std::int32_t status;
    std::vector<std::string> errors;
    std::vector<std::string> loader_events;
  };
  // A cancel is told to the loader and shows no alert, while three wrong answers show alert 9 and
  // tell the loader nothing. The fourth answer, "d", is there to prove that it is never asked for:
  // the prompts stay at 3.
  const std::vector<Row> rows = {
      {"right at once", {"secret"}, 1, KNDocument::kOpened, {}, {"loaded"}},
      {"right the third time", {"a", "b", "secret"}, 3, KNDocument::kOpened, {}, {"loaded"}},
      {"cancelled", {}, 1, KNDocument::kOpenFailed, {}, {"failed"}},
      {"three wrong", {"a", "b", "c", "d"}, 3, KNDocument::kOpenFailed, {"9/0"}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    app().errors.clear();
    loader.events.clear();
    auto* document = new PromptedDocument(std::make_shared<PathFile>(locked), &loader, row.answers);
    open(*document);
    EXPECT_EQ(document->prompts, row.prompts);
    EXPECT_EQ(document->getLoadStatus(), row.status);
    EXPECT_EQ(app().errors, row.errors);
    EXPECT_EQ(loader.events, row.loader_events);
    if (row.status == KNDocument::kOpened) {
      EXPECT_EQ(document->getSecurityHandlerType(), 1);
    }
    close(document);
  }
}

TEST_F(DocumentOpening, TheGateShowsOneAlertADocumentAndEveryToast) {
  KNDocument first;
  KNDocument second;
  // Of the first document's two alerts only this one shows, as "2/0"; the cannot-open alert after
  // it is dropped. Both toasts show although they are equal, and neither kDisplayNone nor the
  // unknown display value 7 shows anything.
  postErrorDialog(error_id::kCorruptData, kDisplayAlert, &first, nq::String(""));
  postErrorDialog(error_id::kCannotOpen, kDisplayAlert, &first, nq::String(""));
  postErrorDialog(error_id::kCannotSave, kDisplayToast, &first, nq::String(""));
  postErrorDialog(error_id::kCannotSave, kDisplayToast, &first, nq::String(""));
  postErrorDialog(error_id::kFontNotFound, kDisplayNone, &first, nq::String(""));
  postErrorDialog(error_id::kGeneric, 7, &first, nq::String(""));
  // The limit is kept for each document apart, so the second one still gets its own alert, "8/0".
  postErrorDialog(error_id::kCannotOpen, kDisplayAlert, &second, nq::String(""));
  // Reports of the engine go through the classifier: a document without a
  // renderer client shows no unsupported-feature toast.
  classifyEngineError(nq::String("E_PDF_MK_DOC_EXCEPTION file:///a.pdf Paint mvk::unimplemented"), &second);
  // An empty report, and below it one without a document, must pass through the classifier without
  // adding anything to the list.
  classifyEngineError(nq::String(), &second);
  classifyEngineError(nq::String("E_IO_WRITE file:///a.pdf x"), nullptr);
  loop.RunUntilIdle();
  EXPECT_EQ(app().errors, (std::vector<std::string>{"2/0", "14/1", "14/1", "8/0"}));
}

TEST(PDFVersions, TheCatalogsVersionReplacesTheHeadersOnlyWhenGreater) {
  struct Row {
    std::optional<KNPDFVersion> header;
    const char* catalog;
    std::optional<KNPDFVersion> expected;
  };
  // The parts are compared as whole numbers, so 1.10 is greater than 1.5. A lone "7" and "0.9"
  // give no version, while "3ab" is read as 3.0. An unreadable or empty catalog entry leaves the
  // header's version as it was.
  const std::vector<Row> rows = {
      {KNPDFVersion{1, 4}, "1.7", KNPDFVersion{1, 7}},
      {KNPDFVersion{1, 7}, "1.6", KNPDFVersion{1, 7}},
      {KNPDFVersion{1, 5}, "1.10", KNPDFVersion{1, 10}},
      {std::nullopt, "2.0", KNPDFVersion{2, 0}},
      {std::nullopt, "7", std::nullopt},
      {std::nullopt, "0.9", std::nullopt},
      {std::nullopt, "3ab", KNPDFVersion{3, 0}},
      {KNPDFVersion{1, 3}, "", KNPDFVersion{1, 3}},
  };
  for (const Row& row : rows)
    EXPECT_EQ(combinePDFVersions(row.header, parseCatalogVersion(row.catalog)), row.expected) << row.catalog;
}

// What pdfinfo -box says of the first pages: per page the size in points
// (before rotation), the rotation and the crop box.
struct PeerPage {
  // A width of 0 means that pdfinfo gave no size for the page; the comparison skips such pages.
  double width = 0, height = 0;
  int rotation = 0;
  // In the order xMin, yMin, xMax, yMax, as pdfinfo prints them.
  double box[4] = {0, 0, 0, 0};
};

struct PeerFacts {
  std::vector<PeerPage> pages;
  std::string tagged, encrypted, version, form;
  // The catalog's /Version as mutool shows it (empty when there is none).
  std::string catalog_version;
  // Whether the form's Fields, as mutool shows them, name a field: pdfinfo
  // says AcroForm for a form dictionary without fields too.
  bool has_fields = false;
};

std::string FieldValue(const std::string& line, const char* key) {
  if (!line.starts_with(key)) return {};
  std::string value = line.substr(std::strlen(key));
  // "Tagged:          no" gives "no". When only blanks follow the key, the search finds nothing
  // and everything is erased, which leaves an empty value.
  value.erase(0, value.find_first_not_of(' '));
  return value;
}

PeerFacts PdfinfoFacts(const fs::path& file, int last) {
  const auto result = folivo::testing::RunCommandWithCpuLimit(
      "pdfinfo -box -f 1 -l " + std::to_string(last) + " '" + file.string() + "' 2>/dev/null", 20);
  PeerFacts facts;
  std::vector<PeerPage>& pages = facts.pages;
  std::istringstream lines(result.out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.starts_with("Tagged:")) facts.tagged = FieldValue(line, "Tagged:");
    // For an encrypted file pdfinfo adds the permissions after "yes", so only two letters are
    // kept. That is why the comparison below is with "ye" and "no".
    if (line.starts_with("Encrypted:")) facts.encrypted = FieldValue(line, "Encrypted:").substr(0, 2);
    if (line.starts_with("PDF version:")) facts.version = FieldValue(line, "PDF version:");
    if (line.starts_with("Form:")) facts.form = FieldValue(line, "Form:");
    int number = 0;
    char rest[64] = {};
    // In "Page    1 size: 612 x 792 pts" the number is 1 and rest becomes "size". "Pages: 3" and
    // other lines without a number after "Page" fail to match and are skipped. The width of 63
    // leaves room for the closing zero in rest.
    if (std::sscanf(line.c_str(), "Page %d %63[^:]:", &number, rest) != 2 || number < 1) continue;
    // Grows to the highest page number seen. A page that pdfinfo left out stays at its defaults,
    // with width 0.
    if (static_cast<int>(pages.size()) < number) pages.resize(number);
    PeerPage& page = pages[number - 1];
    const std::string key = rest;
    const char* value = std::strchr(line.c_str(), ':') + 1;
    if (key == "size") std::sscanf(value, "%lf x %lf", &page.width, &page.height);
    if (key == "rot") std::sscanf(value, "%d", &page.rotation);
    if (key == "CropBox") std::sscanf(value, "%lf %lf %lf %lf", &page.box[0], &page.box[1], &page.box[2], &page.box[3]);
  }
  if (folivo::testing::HaveProgram("mutool")) {
    const auto shown = folivo::testing::RunCommandWithCpuLimit(
        "mutool show " + folivo::testing::ShellQuote(file.string()) + " trailer/Root/Version 2>/dev/null", 20);
    // mutool shows a name with its slash: for "/1.7" and a newline at position 4, three characters
    // from position 1 give "1.7". An answer that is not a name counts as no version.
    facts.catalog_version = shown.out.starts_with("/") ? shown.out.substr(1, shown.out.find_first_of("\n") - 1) : "";
    const auto fields = folivo::testing::RunCommandWithCpuLimit(
        "mutool show " + folivo::testing::ShellQuote(file.string()) + " trailer/Root/AcroForm/Fields 2>/dev/null", 20);
    const std::string& text = fields.out;
    const std::size_t open = text.find('[');
    // A reference such as "12 0 R" or a dictionary written in place after the bracket counts as a
    // field. An empty array has neither.
    facts.has_fields = open != std::string::npos && (text.find(" R", open) != std::string::npos ||
                                                     text.find("<<", open) != std::string::npos);
  }
  return facts;
}

// The version the file's first line states ("%PDF-M.N").
std::optional<KNPDFVersion> HeaderVersion(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  // The first 1024 bytes are searched, not just the start, so a header that has other bytes before
  // it is found too.
  std::string head(1024, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  // Cut to what was read, so that a file shorter than the buffer leaves no padding behind.
  head.resize(static_cast<std::size_t>(in.gcount()));
  const std::size_t at = head.find("%PDF-");
  int major = 0, minor = 0;
  if (at == std::string::npos || std::sscanf(head.c_str() + at, "%%PDF-%d.%d", &major, &minor) != 2) return std::nullopt;
  return KNPDFVersion{major, minor};
}

// A sample of the corpus (every file with FOLIVO_FULL_CORPUS), opened
// through a loader manager: each file the three peers open with the same
// page count opens with it; every twentieth has its page sizes and boxes,
// its tags, encryption, form and version compared with pdfinfo's, and its
// version with the header's and the catalog's as mutool shows it.
TEST_F(DocumentOpening, CorpusFilesOpenWithThePeersPageCountsAndGeometry) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  std::ifstream table(corpus / "peer-pages.tsv");
  std::string line;
  // The table's first line is its heading.
  std::getline(table, line);
  const bool full = std::getenv("FOLIVO_FULL_CORPUS") != nullptr;
  const bool have_pdfinfo = folivo::testing::HaveProgram("pdfinfo");
  int row_number = 0, opened = 0, compared = 0;
  std::map<std::string, int> error_ids;
  while (std::getline(table, line)) {
    // Without the full run this takes rows 0, 8, 16 and so on, an eighth of the table.
    if (!full && row_number++ % 8 != 0) continue;
    std::istringstream fields(line);
    std::string name;
    // A count that is missing or unreadable ends up as -1 or 0. Agreement needs equal counts above
    // 0, so such a row is never held against the document.
    int qpdf = -1, mutool = -1, pdfinfo = -1;
    fields >> name >> qpdf >> mutool >> pdfinfo;
    const fs::path file = corpus / name;
    if (!fs::exists(file) || fs::file_size(file) > (16u << 20)) continue;
    SCOPED_TRACE(name);
    app().errors.clear();
    // As the viewer opens a file: through a loader manager, which closes
    // and deletes the document when it goes.
    RecordingLoader manager(std::make_shared<PathFile>(file.string()));
    openThrough(manager);
    KNDocument* document = manager.getDocument();
    // Collected for every file opened, including those on which the peers disagree, and printed at
    // the end as a summary that no expectation depends on.
    for (const std::string& error : app().errors) ++error_ids[error];
    // Files on which the peers differ are still opened, but neither their page count nor whether
    // they open is checked.
    const bool peers_agree = qpdf > 0 && qpdf == mutool && mutool == pdfinfo;
    if (peers_agree && document->getLoadStatus() != KNDocument::kOpened) {
      ADD_FAILURE() << "did not open; errors: " << ::testing::PrintToString(app().errors);
    }
    if (peers_agree && document->getLoadStatus() == KNDocument::kOpened) {
      ++opened;
      EXPECT_EQ(manager.events, std::vector<std::string>{"loaded"});
      // The counter has just been raised, so the first opened file is compared, then the 21st and
      // the 41st. The costly runs of pdfinfo and mutool are kept to these.
      const bool compare = have_pdfinfo && (full || opened % 20 == 1);
      const int last = std::min(qpdf, 20);
      const PeerFacts facts = compare ? PdfinfoFacts(file, last) : PeerFacts{};
      const std::vector<PeerPage>& peer = facts.pages;
      onEngine(*document, [&] {
        EXPECT_EQ(document->GetNumPages(), qpdf);
        // Without a comparison, or when pdfinfo gave up early, there are fewer peer pages than
        // asked for. The return leaves only this function, after the page count has been checked.
        if (peer.size() != static_cast<std::size_t>(last)) return;
        ++compared;
        EXPECT_EQ(document->isTagged() ? "yes" : "no", facts.tagged);
        EXPECT_EQ(document->getSecurityHandlerType() != 0 ? "ye" : "no", facts.encrypted);
        const std::optional<KNPDFVersion> version = document->getPDFVersion();
        ASSERT_TRUE(version);
        EXPECT_EQ(std::to_string(version->major) + "." + std::to_string(version->minor), facts.version);
        const std::optional<KNPDFVersion> header = HeaderVersion(file);
        EXPECT_EQ(document->getHeaderPDFVersion(), header);
        EXPECT_EQ(version, combinePDFVersions(header, parseCatalogVersion(facts.catalog_version)))
            << "catalog " << facts.catalog_version;
        // XFA is asked first, because an XFA form may have ordinary fields too and pdfinfo names
        // just one kind.
        const std::string form = document->isXFAForm() ? "XFA" : document->hasAcroFormFields() ? "AcroForm" : "none";
        if (facts.has_fields || facts.form != "AcroForm") {
          EXPECT_EQ(form, facts.form) << name;
        } else {
          EXPECT_EQ(form, "none") << name << ": a form dictionary without fields";
        }
        std::shared_ptr<std::vector<nq::RealSize>> sizes;
        std::shared_ptr<std::vector<nq::PageGeometry>> geometries;
        document->getPagesGeometry(sizes, geometries, false);
        for (int i = 0; i < last; ++i) {
          // A single entry stands for all pages of a uniform document; otherwise the entry with
          // the page's own index is used.
          const nq::RealSize& size = (*sizes)[sizes->size() == 1 ? 0 : i];
          const nq::PageGeometry& geometry = (*geometries)[geometries->size() == 1 ? 0 : i];
          // A page pdfinfo says nothing of (its lines missing) is not compared.
          if (!(peer[i].width > 0)) continue;
          SCOPED_TRACE(name + " page " + std::to_string(i + 1));
          // pdfinfo gives the size before rotation, so for 90 or 270 degrees the sides are
          // swapped. A page of 612 x 792 points turned by 90 is expected as 1584 x 1224 pixels.
          const bool turned = peer[i].rotation % 180 != 0;
          const double scale = kOpeningDPI / 72;
          EXPECT_NEAR(size.width, (turned ? peer[i].height : peer[i].width) * scale, 0.02) << "page " << i + 1;
          EXPECT_NEAR(size.height, (turned ? peer[i].width : peer[i].height) * scale, 0.02) << "page " << i + 1;
          EXPECT_EQ(geometry.rotation, peer[i].rotation) << "page " << i + 1;
          // pdfinfo prints boxes with two decimals, so an equal value may differ by up to 0.005
          // from rounding alone; the tolerance lies just above that.
          EXPECT_NEAR(geometry.xMin, peer[i].box[0], 0.006) << "page " << i + 1;
          EXPECT_NEAR(geometry.yMin, peer[i].box[1], 0.006) << "page " << i + 1;
          EXPECT_NEAR(geometry.xMax, peer[i].box[2], 0.006) << "page " << i + 1;
          EXPECT_NEAR(geometry.yMax, peer[i].box[3], 0.006) << "page " << i + 1;
        }
      });
    }
  }
  // Guards against an empty pass: with a missing or wrongly read table the loop would check
  // nothing and the test would still succeed.
  EXPECT_GT(opened, 50);
  if (have_pdfinfo) {
    EXPECT_GT(compared, 3);
  }
  for (const auto& [error, count] : error_ids) std::printf("error %s: %d files\n", error.c_str(), count);
}

}  // namespace
}  // namespace folivo
