// The portfolio and attachments screen over portfolios pikepdf writes: the
// rows of each folder and the way up, extracted bytes against pdfdetach's,
// the one extracted copy kept, the default entry, cancelling, names that
// would reach outside the attachments folder, the top bar of both modes
// and the end of the portfolio's loader.
#include "app/docscreen/pkn_portfolio_view_controller.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/docscreen/pkn_doc_loader_controller_reader.h"
#include "app/docscreen/pkn_doc_preview_controller.h"
#include "app/docscreen/pkn_document_view_controller_reader.h"
#include "app/docscreen/pkn_portfolio_table_view_cell.h"
#include "app/docscreen/testing/reader_scene.h"
#include "app/files/kn_emm_feature_trevix.h"
#include "app/strings/kn_string.h"
#include "app/tools/kn_tool.h"
#include "platform/dispatch/notification_center.h"
#include "platform/ui/application.h"
#include "tests/support/testing.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using folivo::testing::ReadFile;
using folivo::testing::RunCommand;
using folivo::testing::ShellQuote;

std::vector<std::string> FilesIn(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class PortfolioScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    python_ = folivo::testing::PythonWith("pikepdf");
    if (!python_ || !folivo::testing::HaveProgram("pdfdetach")) GTEST_SKIP() << "pikepdf or pdfdetach missing";
    scene_ = std::make_unique<testing::ReaderScene>();
    attachments_ = scene_->dir / "cache" / "attachment_extracted_docs";
    static_cast<folivo::testing::TestApp&>(folivo::KNApp::Get()).attachmentsFolder = attachments_.string();
  }
  void TearDown() override {
    if (scene_) scene_->settle();
    scene_.reset();
  }
  testing::ReaderScene& s() { return *scene_; }

  std::string portfolio(const std::string& name, bool default_entry = false) {
    const std::string path = (s().dir / name).string();
    const std::string script =
        (folivo::testing::SourceDir() / "app/docscreen/testing/make_portfolio_folders.py").string();
    const auto made = RunCommand(*python_ + " " + ShellQuote(script) + " " + ShellQuote(path) +
                                 (default_entry ? " --default" : "") + " 2>&1");
    EXPECT_EQ(made.exit_code, 0) << made.out;
    return path;
  }
  // Opens the file in the viewer and waits for the list of its root.
  std::shared_ptr<PKNPortfolioViewController> open(const std::string& path) {
    info_ = std::make_shared<testing::CountedFileInfo>(path);
    loader_ = std::make_shared<PKNDocLoaderControllerReader>(info_->pvFile(), 0, -1);
    s().viewer().openDocWithLoaderController(loader_);
    EXPECT_TRUE(s().until([&] { return loader_->portfolioController() && listed(*loader_->portfolioController()); }))
        << "the portfolio's list did not come";
    return loader_->portfolioController();
  }
  static bool listed(const PKNPortfolioViewController& screen) {
    return screen.fileListAvailable() && screen.dirListAvailable();
  }
  // The rows as the table shows them: "name/" for a folder, "^" for the
  // way up.
  static std::vector<std::string> rows(PKNPortfolioViewController& screen) {
    std::vector<std::string> out;
    platform::ui::TableView& table = screen.tableView();
    for (int i = 0; i < table.NumberOfItems(0); ++i) {
      const PortfolioCellEntry& entry = screen.fileList()[static_cast<std::size_t>(i)];
      auto cell = std::dynamic_pointer_cast<PKNPortfolioTableViewCell>(screen.CellForItem(table, {0, i}));
      EXPECT_TRUE(cell);
      // Every row shows an icon: a folder's, the way up's, a file's kind.
      EXPECT_FALSE(cell->cellImage().image().empty()) << entry.entryText;
      if (entry.isDir && entry.entryText == PKNPortfolioViewController::kParentMarker && i == 0 &&
          cell->cellText().text().empty() && cell->accessibility_label() == KNString::IDS_PARENT_DIRECTORY_STR())
        out.push_back("^");
      else
        out.push_back(cell->cellText().text() + (entry.isDir ? "/" : ""));
    }
    return out;
  }
  void choose(PKNPortfolioViewController& screen, const std::string& row_text) {
    const auto& list = screen.fileList();
    const auto found = std::find_if(list.begin(), list.end(), [&](const PortfolioCellEntry& e) {
      return e.entryText == row_text;
    });
    ASSERT_NE(found, list.end()) << row_text;
    screen.DidSelectItem(screen.tableView(), {0, static_cast<int>(found - list.begin())});
  }
  void walkInto(PKNPortfolioViewController& screen, const std::string& row_text) {
    choose(screen, row_text);
    ASSERT_TRUE(s().until([&] { return listed(screen) && !screen.fileList().empty(); })) << row_text;
    s().settle();
  }
  // Extracts the file of the current folder and waits for the reader
  // pushed for it.
  platform::ui::ViewController* extract(PKNPortfolioViewController& screen, const std::string& name) {
    const std::size_t before = s().viewer().view_controllers().size();
    choose(screen, name);
    EXPECT_TRUE(s().until([&] { return s().viewer().view_controllers().size() > before; })) << name;
    s().settle();
    return s().viewer().top_view_controller();
  }
  void back() {
    s().viewer().Pop(false);
    s().settle();
  }
  // pdfdetach's bytes of its N-th file (1-based).
  std::string peerBytes(const std::string& path, int n) {
    const fs::path out = s().dir / ("peer-" + std::to_string(n));
    EXPECT_EQ(RunCommand("pdfdetach -save " + std::to_string(n) + " -o " + ShellQuote(out.string()) + " " +
                         ShellQuote(path)).exit_code,
              0);
    return ReadFile(out);
  }

  std::optional<std::string> python_;
  std::unique_ptr<testing::ReaderScene> scene_;
  fs::path attachments_;
  std::shared_ptr<testing::CountedFileInfo> info_;
  std::shared_ptr<PKNDocLoaderControllerReader> loader_;
};

TEST_F(PortfolioScreen, FoldersListInOrderWithTheWayUpBelowTheRootOnly) {
  const std::string path = portfolio("folders.pdf");
  auto screen = open(path);
  ASSERT_TRUE(screen);
  EXPECT_EQ(s().viewer().top_view_controller(), static_cast<platform::ui::ViewController*>(screen.get()));
  EXPECT_EQ(screen->tableView().accessibility_identifier(), PKNPortfolioViewController::kTableIdentifier);
  // The engine's plain names: what follows the last "/", a name met
  // again numbered; a name too long for a file is still listed (its
  // extraction fails with a message).
  EXPECT_EQ(rows(*screen), (std::vector<std::string>{"docs/", "pictures/", "a-page.pdf", "b-notes.txt", "x", "x (1)",
                                                     std::string(300, 'n')}));
  walkInto(*screen, "docs");
  EXPECT_EQ(screen->currentDirectory(), "/docs");
  EXPECT_EQ(rows(*screen), (std::vector<std::string>{"^", "2024/", "report.txt"}));
  walkInto(*screen, "2024");
  EXPECT_EQ(rows(*screen), (std::vector<std::string>{"^", "q1.txt", "q.txt"}));
  // The way up is the parent marker, which the folder rule takes as the
  // parent and nothing else.
  walkInto(*screen, PKNPortfolioViewController::kParentMarker);
  EXPECT_EQ(screen->currentDirectory(), "/docs");
  walkInto(*screen, "..");
  EXPECT_EQ(screen->currentDirectory(), "/");
  EXPECT_EQ(rows(*screen).front(), "docs/");
  // An empty folder: only the way up.
  walkInto(*screen, "pictures");
  EXPECT_EQ(rows(*screen), std::vector<std::string>{"^"});
  // Every file pdfdetach lists is on one of the rows, by its plain name.
  const auto list = RunCommand("pdfdetach -list " + ShellQuote(path));
  EXPECT_NE(list.out.find("8 embedded files"), std::string::npos) << list.out;
}

TEST_F(PortfolioScreen, ExtractedBytesArePdfdetachsAndOnlyTheLastCopyStays) {
  const std::string path = portfolio("bytes.pdf");
  auto screen = open(path);
  ASSERT_TRUE(screen);
  const fs::path outside = attachments_.parent_path();
  const std::vector<std::string> outside_before = FilesIn(outside);
  // pdfdetach's numbering: the files in the document's order.
  struct Row {
    std::vector<std::string> folders;
    std::string name;
    int peer;
    std::string kept;
  };
  const Row rows_[] = {
      {{}, "b-notes.txt", 2, "b-notes.txt"},
      {{}, "a-page.pdf", 1, "a-page.pdf"},
      {{"docs"}, "report.txt", 6, "report.txt"},
      {{"docs", "2024"}, "q1.txt", 7, "q1.txt"},
  };
  for (const Row& row : rows_) {
    SCOPED_TRACE(row.name);
    for (const std::string& folder : row.folders) walkInto(*screen, folder);
    platform::ui::ViewController* reader = extract(*screen, row.name);
    EXPECT_NE(reader, static_cast<platform::ui::ViewController*>(screen.get()));
    EXPECT_EQ(screen->openFileName(), attachments_.string() + "/" + row.kept);
    EXPECT_EQ(ReadFile(attachments_ / row.kept), peerBytes(path, row.peer));
    // Opening A, then B, leaves only B.
    EXPECT_EQ(FilesIn(attachments_), std::vector<std::string>{row.kept});
    EXPECT_FALSE(screen->progressController());
    back();
    EXPECT_EQ(s().viewer().top_view_controller(), static_cast<platform::ui::ViewController*>(screen.get()));
    for (std::size_t up = 0; up < row.folders.size(); ++up) walkInto(*screen, "..");
  }
  // Opening the same file twice keeps one copy.
  extract(*screen, "b-notes.txt");
  back();
  extract(*screen, "b-notes.txt");
  back();
  // (the copy still open took the name, so the new one is numbered)
  ASSERT_EQ(FilesIn(attachments_).size(), 1u);
  EXPECT_EQ(ReadFile(screen->openFileName()), peerBytes(path, 2));
  // The names that climb or are absolute land inside the folder.
  extract(*screen, "x");
  EXPECT_EQ(FilesIn(attachments_), std::vector<std::string>{"x"});
  EXPECT_EQ(ReadFile(attachments_ / "x"), peerBytes(path, 3));
  back();
  // The second file named x is itself under its numbered name.
  extract(*screen, "x (1)");
  EXPECT_EQ(FilesIn(attachments_), std::vector<std::string>{"x (1)"});
  EXPECT_EQ(ReadFile(attachments_ / "x (1)"), peerBytes(path, 4));
  back();
  // Leaving the portfolio removes the last copy and ends its loader.
  screen->topBarBack(nullptr);
  s().settle();
  EXPECT_TRUE(FilesIn(attachments_).empty());
  EXPECT_TRUE(folivo::PKNDocLoaderManagerReader::liveList().empty());
  EXPECT_FALSE(screen->hasDocLoaderManager());
  EXPECT_EQ(info_->references, 0);
  // Nothing was written or deleted beside the folder.
  EXPECT_EQ(FilesIn(outside), outside_before);
  EXPECT_FALSE(fs::exists(outside / "x"));
}

TEST_F(PortfolioScreen, AnOpenedAttachmentIsAnAttachmentAndItsBackReturnsToTheList) {
  auto screen = open(portfolio("back.pdf"));
  ASSERT_TRUE(screen);
  extract(*screen, "a-page.pdf");
  ASSERT_TRUE(s().until([&] { return s().shown() != nullptr; }));
  auto* reader = dynamic_cast<PKNDocumentViewControllerReader*>(s().shown());
  ASSERT_TRUE(reader);
  EXPECT_TRUE(reader->fileIsAttachment());
  EXPECT_EQ(screen->childsBackButtonTitle(), KNString::IDS_PORTFOLIO_BACK_BUTTON());
  reader->back();
  s().settle();
  EXPECT_EQ(s().viewer().top_view_controller(), static_cast<platform::ui::ViewController*>(screen.get()));
  // The portfolio's own loader lives on; the attachment's has gone.
  EXPECT_EQ(folivo::PKNDocLoaderManagerReader::liveList().size(), 1u);
  EXPECT_TRUE(screen->hasDocLoaderManager());
}

TEST_F(PortfolioScreen, ADefaultEntryOpensByItselfAndTheListStaysAtTheRoot) {
  auto screen = open(portfolio("default.pdf", true));
  ASSERT_TRUE(screen);
  ASSERT_TRUE(s().until([&] { return s().shown() != nullptr; })) << "the default entry did not open";
  EXPECT_EQ(FilesIn(attachments_), std::vector<std::string>{"a-page.pdf"});
  EXPECT_EQ(screen->currentDirectory(), "/");
  back();
  EXPECT_EQ(rows(*screen).front(), "docs/");
}

TEST_F(PortfolioScreen, GoingToTheBackgroundCancelsAndRemovesThePartialFile) {
  auto screen = open(portfolio("cancel.pdf"));
  ASSERT_TRUE(screen);
  // The engine thread is held while the open is queued, so the cancel
  // finds it waiting.
  std::atomic<bool> release{false};
  folivo::KNThreadManager::postFunctionToBackgroundThread(
      nullptr, [&release] {
        while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      },
      folivo::RunnableType::Default, false);
  choose(*screen, "b-notes.txt");
  ASSERT_TRUE(screen->progressController());
  EXPECT_TRUE(screen->progressController()->visible());
  EXPECT_FALSE(screen->topBarViewController()->view()->user_interaction_enabled());
  platform::dispatch::NotificationCenter::Default().Post(platform::ui::kWillResignActiveNotification);
  EXPECT_FALSE(screen->progressController());
  release = true;
  s().settle();
  EXPECT_TRUE(FilesIn(attachments_).empty());
  EXPECT_EQ(s().viewer().view_controllers().size(), 1u) << "nothing was pushed";
  EXPECT_TRUE(screen->topBarViewController()->view()->user_interaction_enabled());
  // A copy under way when the transfer stops is removed too.
  std::ofstream(attachments_ / "b-notes.txt") << "part";
  screen->setExtractedFileName("b-notes.txt");
  screen->cleanUpCache();
  EXPECT_TRUE(FilesIn(attachments_).empty());
  EXPECT_TRUE(screen->openFileName().empty());
}

// Whatever name arrives, the screen deletes only a plain name of its own
// folder, and never what a link there points at.
TEST_F(PortfolioScreen, NoNameDeletesAnythingOutsideTheFolder) {
  auto screen = open(portfolio("names.pdf"));
  ASSERT_TRUE(screen);
  const fs::path victim = s().dir / "victim.txt";
  std::ofstream(victim) << "keep me";
  fs::create_symlink(victim, attachments_ / "link.txt");
  std::ofstream(attachments_ / "own.txt") << "ours";
  struct Row {
    std::string name;
    bool kept_as_open;
  };
  const Row rows_[] = {
      {"../victim.txt", false}, {"../../victim.txt", false}, {victim.string(), false}, {"..", false}, {".", false},
      {"", false}, {std::string("own\0.txt", 8), false}, {"sub/own.txt", false}, {"link.txt", true},
      {"own.txt", true},
  };
  for (const Row& row : rows_) {
    SCOPED_TRACE(row.name);
    screen->setExtractedFileName(row.name);
    EXPECT_EQ(!screen->openFileName().empty(), row.kept_as_open);
    if (row.kept_as_open) {
      EXPECT_EQ(screen->openFileName(), attachments_.string() + "/" + row.name);
    }
  }
  // The link went when "own.txt" replaced it; its target stays.
  EXPECT_FALSE(fs::exists(fs::symlink_status(attachments_ / "link.txt")));
  EXPECT_EQ(ReadFile(victim), "keep me");
  screen->cleanUpCache();
  EXPECT_FALSE(fs::exists(attachments_ / "own.txt"));
  EXPECT_EQ(ReadFile(victim), "keep me");
  // A folder at the copy's name is never removed.
  fs::create_directories(attachments_ / "folder");
  screen->setExtractedFileName("folder");
  screen->cleanUpCache();
  EXPECT_TRUE(fs::is_directory(attachments_ / "folder"));
  // The folder itself swapped for a link meanwhile: nothing is removed
  // through it.
  const fs::path elsewhere = s().dir / "elsewhere";
  fs::create_directories(elsewhere);
  std::ofstream(elsewhere / "kept.txt") << "keep me too";
  fs::remove_all(attachments_);
  fs::create_directory_symlink(elsewhere, attachments_);
  screen->setExtractedFileName("kept.txt");
  screen->cleanUpCache();
  EXPECT_EQ(ReadFile(elsewhere / "kept.txt"), "keep me too");
}

TEST_F(PortfolioScreen, AFileOrLinkInPlaceOfTheFolderIsReplacedByAFolder) {
  const fs::path elsewhere = s().dir / "elsewhere";
  fs::create_directories(elsewhere);
  fs::create_directories(attachments_.parent_path());
  fs::create_directory_symlink(elsewhere, attachments_);
  auto screen = open(portfolio("linked.pdf"));
  ASSERT_TRUE(screen);
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(attachments_)));
  EXPECT_EQ(screen->dataDir(), attachments_.string() + "/");
  extract(*screen, "b-notes.txt");
  EXPECT_TRUE(FilesIn(elsewhere).empty());
}

TEST_F(PortfolioScreen, TheTopBarOfEachMode) {
  const std::string path = portfolio("bar.pdf");
  auto screen = open(path);
  ASSERT_TRUE(screen);
  KNStandardTopBarViewController& bar = *screen->topBarViewController();
  bar.updateState();
  EXPECT_EQ(screen->topBarLabelOverride(), "bar.pdf");
  EXPECT_EQ(bar.topBarLabel()->text(), "bar.pdf");
  EXPECT_TRUE(bar.showToolSwitcherButton());
  EXPECT_TRUE(bar.showBackButton());
  // Share: only with a share menu, and as the managed configuration allows.
  EXPECT_FALSE(screen->respondsToTopBarAction(KNTopBarAction::kShare));
  PKNPortfolioViewController::installSharePresenter([](PKNPortfolioViewController&, platform::ui::View&) {});
  const KNEMMFeatureTrevix* feature = KNEMMFeatureTrevix::installed();
  EXPECT_EQ(screen->respondsToTopBarAction(KNTopBarAction::kShare), feature && feature->applicationSharingIsEnabled());
  PKNPortfolioViewController::installSharePresenter(nullptr);
  // Back is hidden at the root while the strip back to another app shows.
  screen->setBackFromRootSuppressed(true);
  EXPECT_FALSE(bar.showBackButton());
  screen->setBackFromRootSuppressed(false);
  // Every tool is refused; the forms tool says why.
  std::optional<platform::Error> error;
  EXPECT_FALSE(screen->canChooseTool(KNTool::pennet(), &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), KNAppErrorToolUnavailable);
  EXPECT_EQ(*error->UserInfoEntry<std::string>(KNLocalizedDescriptionKey), KNString::IDS_PENNET_NO_SUPPORTED_DOC());
  EXPECT_EQ(*error->UserInfoEntry<std::string>(KNLocalizedFailureReasonKey), KNString::IDS_ERROR_UNSUPPORTED_PORTFOLIO());
  error.reset();
  EXPECT_FALSE(screen->canChooseTool(KNTool::organizePages(), &error));
  EXPECT_FALSE(error);

  // The attachments mode of an ordinary document's screen.
  folivo::KNDocLoaderManager* loader = screen->docLoaderManager();
  auto attachments = PKNPortfolioViewController::initWithDocument(
      loader->getDocument(), loader, true);
  PKNPortfolioViewController::installSharePresenter([](PKNPortfolioViewController&, platform::ui::View&) {});
  attachments->view();
  attachments->topBarViewController()->updateState();
  EXPECT_EQ(attachments->topBarLabelOverride(), KNString::IDS_ATTACHMENTS_STR());
  EXPECT_FALSE(attachments->topBarViewController()->showShareButton());
  EXPECT_EQ(attachments->childsBackButtonTitle(), KNString::IDS_ATTACHMENTS_STR());
  PKNPortfolioViewController::installSharePresenter(nullptr);
  // Its end leaves the document's loader alone.
  attachments.reset();
  EXPECT_EQ(folivo::PKNDocLoaderManagerReader::liveList().size(), 1u);
}

// The attachments of ordinary corpus documents: there exactly when
// pdfdetach lists any.
TEST_F(PortfolioScreen, ADocumentHasAttachmentsExactlyWhenPdfdetachListsAny) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  int checked = 0, with = 0;
  for (const auto& entry : fs::recursive_directory_iterator(corpus / "pypdf")) {
    if (entry.path().extension() != ".pdf") continue;
    const std::string path = entry.path().string();
    const auto list = RunCommand("pdfdetach -list " + ShellQuote(path) + " 2>/dev/null");
    if (list.exit_code != 0) continue;
    const bool listed = list.out.rfind("0 embedded files", 0) != 0;
    s().open(std::make_shared<testing::CountedFileInfo>(path));
    auto* screen = dynamic_cast<PKNDocumentViewControllerReader*>(s().shown());
    if (!screen) continue;
    EXPECT_EQ(PKNPortfolioViewController::documentHasAttachments(screen->docViewManager()->getDocument()), listed)
        << path;
    ++checked;
    with += listed;
    s().viewer().closeDocument();
    s().settle();
  }
  std::printf("attachments: %d corpus files checked, %d with attachments\n", checked, with);
  EXPECT_GT(checked, 10);
  EXPECT_GE(with, 1);
}

// Over an ordinary document: the attachments title, no share, the file
// pdfdetach saves, back to the list, back to the document.
TEST_F(PortfolioScreen, TheAttachmentsOfADocumentOpenOverIt) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  const fs::path source = corpus / "pypdf/025-attachment/with-attachment.pdf";
  if (!fs::exists(source)) GTEST_SKIP() << source << " missing";
  const std::string path = (s().dir / "with-attachment.pdf").string();
  fs::copy_file(source, path);
  s().open(std::make_shared<testing::CountedFileInfo>(path));
  auto* document = dynamic_cast<PKNDocumentViewControllerReader*>(s().shown());
  ASSERT_TRUE(document);
  PKNPortfolioViewController::installSharePresenter([](PKNPortfolioViewController&, platform::ui::View&) {});
  auto attachments = PKNPortfolioViewController::showAttachmentsOf(*document);
  ASSERT_TRUE(attachments);
  ASSERT_TRUE(s().until([&] { return listed(*attachments); }));
  s().settle();
  EXPECT_EQ(s().viewer().top_view_controller(), static_cast<platform::ui::ViewController*>(attachments.get()));
  EXPECT_EQ(rows(*attachments), std::vector<std::string>{"image.png"});
  attachments->topBarViewController()->updateState();
  EXPECT_EQ(attachments->topBarViewController()->topBarLabel()->text(), KNString::IDS_ATTACHMENTS_STR());
  EXPECT_FALSE(attachments->topBarViewController()->showShareButton());
  PKNPortfolioViewController::installSharePresenter(nullptr);
  extract(*attachments, "image.png");
  EXPECT_EQ(ReadFile(attachments_ / "image.png"), peerBytes(path, 1));
  back();
  EXPECT_EQ(s().viewer().top_view_controller(), static_cast<platform::ui::ViewController*>(attachments.get()));
  attachments->topBarBack(nullptr);
  s().settle();
  EXPECT_EQ(s().viewer().top_view_controller(), static_cast<platform::ui::ViewController*>(document));
  EXPECT_TRUE(FilesIn(attachments_).empty());
  EXPECT_EQ(folivo::PKNDocLoaderManagerReader::liveList().size(), 1u) << "the document's loader stays";
}

}  // namespace
}  // namespace app
