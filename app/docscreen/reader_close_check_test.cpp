// The close check of a window over the reader's document: an unchanged
// document lets the window go; a changed one is saved first; an open
// paragraph ends first and the close is asked again after; a save that
// fails keeps the window behind one alert that names the file and says
// why, until the user closes without saving; the reasons in words.
#include "app/docscreen/reader_close_check.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/docscreen/pkn_document_view_controller_reader.h"
#include "app/docscreen/testing/reader_scene.h"
#include "docapi/nq/document.h"
#include "engine/document/document.h"
#include "engine/foundation/base/transaction_manager.h"
#include "engine/store/dictionary.h"
#include "engine/store/store.h"
#include "platform/ui/scripted_web_page_host.h"
#include "tests/support/testing.h"
#include "viewer/core/kn_doc_loader_manager.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/testing/paragraph_pdf.h"
#include "viewer/textedit/pv_pdf_edit_tool_handler_ios.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using testing::CountedFileInfo;
using testing::ReaderScene;

// What the window was told.
struct Told {
  int saves = 0, closes_again = 0;
  std::vector<std::string> without_saving;
  std::shared_ptr<platform::ui::AlertController> alert;

  int copies = 0;

  ReaderCloseHandling handling(const std::string& path, bool read_only = false) {
    return {.path = path,
            .forms = nullptr,
            .save_alert = &alert,
            .close_again = [this] { ++closes_again; },
            .will_save = [this] { ++saves; },
            .close_without_saving =
                [this](const std::string& reason) { without_saving.push_back(reason); },
            .read_only = read_only,
            .save_copy = [this] { ++copies; }};
  }
};

class ReaderCloseCheck : public ::testing::Test {
 protected:
  PKNDocumentViewControllerReader* Open(const std::string& name) {
    path_ = s_.pdf(name);
    s_.open(std::make_shared<CountedFileInfo>(path_));
    return dynamic_cast<PKNDocumentViewControllerReader*>(s_.shown());
  }
  // A change to the document's first page, recorded as an edit is.
  void Change(PKNDocumentViewControllerReader& screen) {
    folivo::KNDocument* document = screen.docLoaderManager()->getDocument();
    folivo::KNThreadManager::postFunctionToBackgroundThreadAndWait(document, [document] {
      namespace transactions = morvane::pdf::transactions;
      transactions::TransactionLock lock(document->transactions(),
                                         transactions::TransactionLock::kRecord);
      document->transactions().Record(lock, transactions::NullFunctor(),
                                      transactions::NullFunctor(), {"Undo mark", "Redo mark"});
      document->GetDocument()->getEngineDocument()->get()->store().GetPageDictionary(0).SetInteger(
          "CloseMark", 7);
    });
  }

  ReaderScene s_;
  std::string path_;
};

TEST_F(ReaderCloseCheck, AnUnchangedDocumentLetsTheWindowGoUnsaved) {
  PKNDocumentViewControllerReader* screen = Open("unchanged.pdf");
  ASSERT_NE(screen, nullptr);
  Told told;
  EXPECT_TRUE(readerMayClose(*screen, told.handling(path_)));
  EXPECT_EQ(told.saves, 0);
  EXPECT_EQ(s_.alert(), nullptr);
}

TEST_F(ReaderCloseCheck, AChangedDocumentIsSavedBeforeTheWindowGoes) {
  PKNDocumentViewControllerReader* screen = Open("changed.pdf");
  ASSERT_NE(screen, nullptr);
  Change(*screen);
  Told told;
  EXPECT_TRUE(readerMayClose(*screen, told.handling(path_)));
  s_.settle();
  EXPECT_EQ(told.saves, 1);
  EXPECT_EQ(s_.alert(), nullptr);
  EXPECT_NE(folivo::testing::ReadFile(path_).find("/CloseMark 7"), std::string::npos);
}

TEST_F(ReaderCloseCheck, AnOpenParagraphEndsFirstAndTheCloseIsAskedAgain) {
  // The paragraph editor for the view managers made from here on.
  struct Editors {
    Editors() { folivo::PVPDFEditToolHandlerIOS::installAsPlatformFactory(); }
    ~Editors() { folivo::PVPDFEditToolHandler::installFactory(nullptr); }
  } editors;
  path_ =
      s_.write("paragraph.pdf",
               folivo::testing::TwoLineParagraphPdf());
  s_.open(std::make_shared<CountedFileInfo>(path_));
  auto* screen = dynamic_cast<PKNDocumentViewControllerReader*>(s_.shown());
  ASSERT_NE(screen, nullptr);
  folivo::KNDocViewManager* manager = screen->docViewManager();
  auto* editor = dynamic_cast<folivo::PVPDFEditToolHandlerIOS*>(manager->getPDFEditToolHandler());
  ASSERT_NE(editor, nullptr);
  editor->setPDFEditToolActive(true);
  s_.settle();
  editor->editParagraphAtPoint(manager->getPageID(0), 0, 60, 696);
  s_.settle();
  ASSERT_NE(editor->session(), nullptr) << "no editor opened over the paragraph";
  auto& page = *platform::ui::ScriptedWebPageHost::Of(*editor->session()->webView());
  page.AnswerText("gWidth", "300");
  page.AnswerText("gHeight", "40");
  page.PostMessage(folivo::PVPDFEditWebSession::kMessageHandler, "pdfedit:sizeChanged");
  s_.settle();
  ASSERT_TRUE(editor->isEditing());

  // The window stays while the paragraph ends (as Done ends it); the close
  // is asked again on a later turn of the loop, nothing saved meanwhile.
  Told told;
  EXPECT_FALSE(readerMayClose(*screen, told.handling(path_)));
  EXPECT_EQ(told.closes_again, 0);
  ASSERT_TRUE(s_.until([&] { return told.closes_again > 0; }));
  s_.settle();
  EXPECT_EQ(told.closes_again, 1);
  EXPECT_EQ(told.saves, 0);
  EXPECT_FALSE(editor->isEditing());
  // Asked again: nothing was typed, so nothing to save; the window goes.
  EXPECT_TRUE(readerMayClose(*screen, told.handling(path_)));
  EXPECT_EQ(s_.alert(), nullptr);
}

TEST_F(ReaderCloseCheck, AFailedSaveKeepsTheWindowBehindOneAlertUntilTheUserDropsTheEdits) {
  PKNDocumentViewControllerReader* screen = Open("broken.pdf");
  ASSERT_NE(screen, nullptr);
  Change(*screen);
  // The file has become a folder: nothing can be written there.
  fs::rename(path_, path_ + ".moved");
  fs::create_directory(path_);
  Told told;
  EXPECT_FALSE(readerMayClose(*screen, told.handling(path_)));
  s_.settle();
  ASSERT_NE(s_.alert(), nullptr);
  EXPECT_EQ(told.alert.get(), s_.alert());
  EXPECT_EQ(s_.alert()->title(), "Your Changes Could Not Be Saved");
  EXPECT_EQ(s_.alert()->message(),
            "The edits to broken.pdf could not be saved: it is no longer a file.");
  // Return keeps the edits: the choice it takes, and the one the focus
  // starts on, is saving a copy, never dropping them.
  const std::optional<std::size_t> safe = s_.alert()->DefaultAction();
  ASSERT_TRUE(safe);
  EXPECT_EQ(s_.alert()->actions()[*safe].title, "Save a Copy…");
  // Asked again while the alert shows: it decides, nothing is saved again.
  EXPECT_FALSE(readerMayClose(*screen, told.handling(path_)));
  EXPECT_EQ(told.saves, 1);
  EXPECT_TRUE(told.without_saving.empty());
  ASSERT_TRUE(s_.alert()->TriggerAction("Close Without Saving"));
  s_.settle();
  EXPECT_EQ(told.without_saving, std::vector<std::string>{"it is no longer a file"});
  EXPECT_EQ(told.closes_again, 0) << "the window closes its own way";
}

// Opened for reading only, a changed document is never saved into its
// file, writable as it is: the alert says why and offers the edits as a
// copy.
TEST_F(ReaderCloseCheck, AReadOnlyDocumentsEditsAreOfferedAsACopyNeverSavedIntoIt) {
  PKNDocumentViewControllerReader* screen = Open("read-only.pdf");
  ASSERT_NE(screen, nullptr);
  const std::string before = folivo::testing::ReadFile(path_);
  Change(*screen);
  Told told;
  EXPECT_FALSE(readerMayClose(*screen, told.handling(path_, true)));
  s_.settle();
  EXPECT_EQ(told.saves, 0);
  ASSERT_NE(s_.alert(), nullptr);
  EXPECT_EQ(s_.alert()->message(), "The edits to read-only.pdf could not be saved: it was opened read-only.");
  ASSERT_TRUE(s_.alert()->TriggerAction("Save a Copy…"));
  s_.settle();
  EXPECT_EQ(told.copies, 1);
  EXPECT_EQ(folivo::testing::ReadFile(path_), before);
}

TEST(SaveFailureReason, TheFileSystemSaysWhy) {
  const fs::path folder =
      fs::path(::testing::TempDir()) / ("reader-close-" + std::to_string(::getpid()));
  fs::create_directories(folder / "sub");
  std::ofstream(folder / "plain.pdf") << "%PDF-1.4\n";
  const struct {
    std::string path, reason;
  } rows[] = {{(folder / "gone.pdf").string(), "the file is no longer there"},
              {(folder / "sub").string(), "it is no longer a file"},
              {(folder / "plain.pdf").string(), "the file could not be written"}};
  for (const auto& row : rows) EXPECT_EQ(saveFailureReason(row.path), row.reason) << row.path;
  // Only a user the permissions bind sees a read-only file as such.
  if (::geteuid() != 0) {
    fs::permissions(folder / "plain.pdf", fs::perms::owner_read);
    EXPECT_EQ(saveFailureReason((folder / "plain.pdf").string()), "the file is read-only");
  }
  fs::remove_all(folder);
}

}  // namespace
}  // namespace app
