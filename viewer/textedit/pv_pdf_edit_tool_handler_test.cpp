#include "viewer/textedit/pv_pdf_edit_tool_handler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "docapi/empdf/pdf_document.h"
#include "docapi/empdf/pdf_renderer.h"
#include "docapi/empdf/testing/recording_client.h"
#include "engine/content/page_display_list.h"
#include "engine/document/page_map.h"
#include "engine/foundation/base/transaction_manager.h"
#include "engine/render/document_fonts_installer.h"
#include "engine/store/testing/pdf_syntax.h"
#include "tests/support/pdf_writer.h"
#include "tests/support/testing.h"

namespace folivo {
namespace {

std::string OneParagraphPdf() {
  return ::folivo::testing::WritePdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
      "/Resources << /Font << /F1 5 0 R >> >> >>",
      morvane::pdf::store::testing::StreamObject(
          "", "BT /F1 10 Tf 12 TL 50 700 Td (A paragraph of two) Tj T* (short lines) Tj ET"),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
  });
}

// The print of the paragraph: the text in one standard font.
std::string PrintedPdf(const std::string& text = "New text",
                       const std::string& font = "Times-Roman") {
  return ::folivo::testing::WritePdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
      "/Resources << /Font << /F1 5 0 R >> >> >>",
      morvane::pdf::store::testing::StreamObject("", "BT /F1 10 Tf 50 700 Td (" + text + ") Tj ET"),
      "<< /Type /Font /Subtype /Type1 /BaseFont /" + font + " >>",
  });
}

// The platform layer as a recorder: every call noted, answers set by the
// test. Posted work runs when the test says (engine and UI queues).
class RecordingEditHandler final : public PVPDFEditToolHandler {
 public:
  using PVPDFEditToolHandler::PVPDFEditToolHandler;

  bool startParagraphEditing(const std::string& html, std::int32_t, double, double, double,
                             double) override {
    calls.push_back("start");
    lastHtml = html;
    return startSucceeds;
  }
  double getScreenScale() override { return 1; }
  nq::IntegralRect getEditBoxRect() override { return editBox; }
  bool isPDFEditToolActive() override { return toolActive; }
  bool switchToEditPDFTool() override {
    calls.push_back("switch");
    toolActive = switchSucceeds;
    return switchSucceeds;
  }
  morvane::pdf::authoring::PlatformFontTable getPlatformFontTable() override {
    return {{"Helvetica", 0}};
  }
  void tearDownEditingUI() override { calls.push_back("tearDown"); }
  void releaseEditingViews() override { calls.push_back("release"); }
  void renderEditedParagraphToPDF(const std::uint8_t*& bytes, std::size_t& length) override {
    calls.push_back("render");
    bytes = reinterpret_cast<const std::uint8_t*>(printed.data());
    length = printed.size();
  }
  // A print that comes later, as the desktop's does, when asked to.
  void renderEditedParagraph(std::function<void(PDFEditRenderedParagraph)> done) override {
    if (!holdPrint) return PVPDFEditToolHandler::renderEditedParagraph(std::move(done));
    calls.push_back("print");
    heldPrint = std::move(done);
  }
  void updateBBoxesDisplay() override { calls.push_back("updateBoxes"); }
  void resetBBoxes() override { calls.push_back("resetBoxes"); }
  std::uint64_t hasPendingChanges() override { return pending; }
  void releaseRenderedParagraphPDF() override { calls.push_back("releasePdf"); }
  void showMessage(const std::string& text) override { messages.push_back(text); }
  void trackCommitEvent(std::uint64_t flags) override { tracked.push_back(flags); }
  void ShowEditor() { editorShown_ = true; }

  std::vector<std::string> calls, messages;
  std::vector<std::uint64_t> tracked;
  std::string lastHtml, printed = PrintedPdf();
  bool startSucceeds = true, toolActive = true, switchSucceeds = true, holdPrint = false;
  std::function<void(PDFEditRenderedParagraph)> heldPrint;
  std::uint64_t pending = kEditTextChanged;
  nq::IntegralRect editBox{50, 690, 200, 712};
};

struct HandlerFixture {
  // Without bytes the document is the file at the URL.
  explicit HandlerFixture(std::optional<std::string> bytes = OneParagraphPdf(),
                          const std::string& url = "file:///one.pdf") {
    morvane::pdf::render::InstallDocumentFonts();
    client.bytes = std::move(bytes);
    document = empdf::testing::OpenDocument(client, url);
    document->setTransactionManager(&manager);
    renderer = static_cast<empdf::PDFRenderer*>(document->createRenderer(nullptr));
    engine = *document->getEngineDocument();
    // The document opened before it had the manager: the manager moves the
    // store's versions as the viewer's does.
    manager.BindStore(engine->store());
    page =
        morvane::pdf::document::GetPageMap(engine->caches(), engine->store()).GetPageIDForIndex(0);
    PDFEditViewServices services;
    services.postToEngine = [this](std::function<void()> work) { engineQueue.push_back(work); };
    services.postToUI = [this](std::function<void()> work) { uiQueue.push_back(work); };
    services.updateTiles = [this](const nqdoc::PageID&, const std::vector<nq::DocRect>& rects) {
      tileRequests.push_back(rects);
      return static_cast<std::int64_t>(tileRequests.size());
    };
    services.recreateTiles = [this](const nqdoc::PageID&, const std::vector<nq::DocRect>&) {
      ++recreated;
    };
    services.setActiveHandler = [this](KNDocViewHandler* h) { active = h; };
    services.updateUndoRedoStateForEdit = [this](const std::string& undo) {
      undoTitles.push_back(undo);
    };
    services.saveDocument = [this] {
      // What a save writes: the document as the engine has it then.
      savedLayers.push_back(List()->current_layer());
    };
    services.renderer = renderer;
    services.transactions = &manager;
    handler = std::make_unique<RecordingEditHandler>(std::move(services));
  }
  ~HandlerFixture() {
    handler.reset();
    renderer->release();
  }
  // Runs the posted work, engine and UI, until none is left.
  void Drain() {
    while (!engineQueue.empty() || !uiQueue.empty()) {
      std::deque<std::function<void()>>& queue = engineQueue.empty() ? uiQueue : engineQueue;
      const std::function<void()> work = queue.front();
      queue.pop_front();
      work();
    }
  }
  bool Tap(double x, double y) {
    if (!handler->findParagraphAt(page, false, x, y)) return false;
    return handler->handleTapOnParagraph(page, 0, x, y) == 2;
  }
  // The open paragraph committed with a print of the text in the font.
  void Commit(const std::string& text, const std::string& font) {
    handler->printed = PrintedPdf(text, font);
    handler->handleParagraphEditEnd(false, PDFEditPageRefreshType::UpdateTiles);
    Drain();
    handler->TilesUpdated(static_cast<std::int64_t>(tileRequests.size()));
  }
  // A tap on the paragraph, the editor shown, the engine told.
  void Open() {
    ASSERT_TRUE(Tap(60, 703));
    handler->ShowEditor();
    handler->handleParagraphEditBegin();
    Drain();
  }
  std::shared_ptr<morvane::pdf::document::PageDisplayList> List() {
    return renderer->getTransactibleDisplayListPtr(page);
  }

  empdf::testing::RecordingClient client;
  morvane::pdf::transactions::TransactionManager manager;
  empdf::testing::DocumentPointer document;
  empdf::PDFRenderer* renderer;
  std::shared_ptr<mvk::pdf::document> engine;
  nqdoc::PageID page;
  std::deque<std::function<void()>> engineQueue, uiQueue;
  std::vector<std::vector<nq::DocRect>> tileRequests;
  int recreated = 0;
  KNDocViewHandler* active = nullptr;
  std::vector<std::string> undoTitles;
  std::vector<std::uint64_t> savedLayers;
  std::unique_ptr<RecordingEditHandler> handler;
};

TEST(PDFEditToolHandler, ATapOpensTheEditorAndBeginHidesTheParagraph) {
  HandlerFixture f;
  EXPECT_EQ(f.handler->GesturePriority(), -200);
  // Not the tool: ignored; from a selection the tool is switched on first.
  f.handler->toolActive = false;
  EXPECT_FALSE(f.handler->findParagraphAt(f.page, false, 60, 703));
  f.handler->switchSucceeds = false;
  EXPECT_FALSE(f.handler->findParagraphAt(f.page, true, 60, 703));
  f.handler->switchSucceeds = true;
  EXPECT_TRUE(f.handler->findParagraphAt(f.page, true, 60, 703));
  // Another handler took the tap: not wanted.
  EXPECT_FALSE(f.handler->WantsTapGesture(true, 1, f.page, {60, 703}));
  // A miss.
  EXPECT_FALSE(f.handler->findParagraphAt(f.page, false, 300, 300));

  ASSERT_TRUE(f.Tap(60, 703));
  EXPECT_EQ(f.handler->editState(), PDFEditState::Resize);
  EXPECT_EQ(f.active, f.handler.get());
  EXPECT_NE(f.handler->lastHtml.find("A paragraph of two"), std::string::npos);
  EXPECT_NEAR(f.handler->paragraphBox().xMin, 50, 1e-9);
  f.handler->ShowEditor();
  f.handler->handleParagraphEditBegin();
  ASSERT_EQ(f.engineQueue.size(), 1u);
  f.Drain();
  EXPECT_TRUE(f.List()->edit_open());
  ASSERT_EQ(f.tileRequests.size(), 1u) << "the area refreshed without the paragraph";
  EXPECT_FALSE(f.handler->endInProgress());
}

TEST(PDFEditToolHandler, ACommitIsOneUndoableRecordAndTheViewsWaitForTheirTiles) {
  HandlerFixture f;
  f.Open();
  const std::size_t tiles = f.tileRequests.size();
  // A tap with the editor shown commits; a second tap before the end is
  // done is not taken.
  EXPECT_EQ(f.handler->handleTapOnParagraph(f.page, 0, 60, 703), 2);
  EXPECT_TRUE(f.handler->endInProgress());
  EXPECT_FALSE(f.handler->findParagraphAt(f.page, false, 60, 703));
  f.Drain();
  EXPECT_EQ(f.handler->tracked, (std::vector<std::uint64_t>{kEditTextChanged}));
  EXPECT_EQ(f.manager.GetCurrentIndex(), 1u);
  EXPECT_EQ(f.manager.GetLabels().first, "IDS_UNDO_PARAGRAPH_TEXT");
  EXPECT_EQ(f.undoTitles, (std::vector<std::string>{"IDS_UNDO_PARAGRAPH_TEXT"}));
  EXPECT_EQ(f.List()->current_layer(), 1u);
  EXPECT_EQ(f.handler->editState(), PDFEditState::None);
  // Refresh type 0: the views stay until that tile request is drawn.
  ASSERT_EQ(f.tileRequests.size(), tiles + 1);
  EXPECT_TRUE(f.handler->waitingForTiles());
  f.handler->calls.clear();
  f.handler->TilesUpdated(999);
  EXPECT_TRUE(f.handler->waitingForTiles());
  f.handler->TilesUpdated(static_cast<std::int64_t>(f.tileRequests.size()));
  EXPECT_FALSE(f.handler->waitingForTiles());
  EXPECT_EQ(f.handler->calls, (std::vector<std::string>{"release"}));
  // Undo: the page's own layer again, its tiles refreshed.
  f.manager.Undo(1);
  f.Drain();
  EXPECT_EQ(f.List()->current_layer(), 0u);
  EXPECT_EQ(f.tileRequests.size(), tiles + 2);
  f.manager.Redo(1);
  EXPECT_EQ(f.List()->current_layer(), 1u);
}

TEST(PDFEditToolHandler, ACommitWaitsForAPrintThatComesLaterAndTakesNoTapMeanwhile) {
  HandlerFixture f;
  f.Open();
  f.handler->holdPrint = true;
  f.handler->calls.clear();
  EXPECT_EQ(f.handler->handleTapOnParagraph(f.page, 0, 60, 703), 2);
  f.Drain();
  // Nothing reached the engine, the editor is still up, no tap is taken.
  EXPECT_EQ(f.handler->calls, (std::vector<std::string>{"print"}));
  EXPECT_TRUE(f.List()->edit_open());
  EXPECT_EQ(f.manager.GetCurrentIndex(), 0u);
  EXPECT_TRUE(f.handler->isEditing());
  EXPECT_FALSE(f.handler->findParagraphAt(f.page, false, 60, 703));
  ASSERT_TRUE(f.handler->heldPrint);
  PDFEditRenderedParagraph printed;
  printed.bytes = reinterpret_cast<const std::uint8_t*>(f.handler->printed.data());
  printed.length = f.handler->printed.size();
  printed.placement = morvane::pdf::authoring::PrintedPagePlacement{{1, 0, 0, 1, 5, -5}};
  std::exchange(f.handler->heldPrint, nullptr)(printed);
  f.Drain();
  EXPECT_EQ(f.List()->current_layer(), 1u);
  EXPECT_EQ(f.manager.GetCurrentIndex(), 1u);
  EXPECT_EQ(f.handler->editState(), PDFEditState::None);
  EXPECT_EQ(f.handler->calls.at(1), "tearDown");
}

// A save that is no close (the app going inactive) ends the edit and goes
// on at once; a print that comes later is saved again once it is in the
// document, and one that failed saves nothing more.
TEST(PDFEditToolHandler, ASaveWhileThePrintIsPendingSavesAgainOnceTheCommitIsIn) {
  for (const bool printFails : {false, true}) {
    SCOPED_TRACE(printFails ? "the print failed" : "the print came");
    HandlerFixture f;
    f.Open();
    f.handler->holdPrint = true;
    f.handler->docWillSave();
    EXPECT_TRUE(f.handler->printPending());
    f.Drain();
    EXPECT_TRUE(f.savedLayers.empty());
    // A second save meanwhile starts no second commit.
    f.handler->docWillSave();
    f.Drain();
    EXPECT_EQ(std::count(f.handler->calls.begin(), f.handler->calls.end(), "print"), 1);
    ASSERT_TRUE(f.handler->heldPrint);
    PDFEditRenderedParagraph printed;
    if (!printFails) {
      printed.bytes = reinterpret_cast<const std::uint8_t*>(f.handler->printed.data());
      printed.length = f.handler->printed.size();
    }
    std::exchange(f.handler->heldPrint, nullptr)(printed);
    f.Drain();
    EXPECT_FALSE(f.handler->printPending());
    EXPECT_EQ(f.handler->editState(), PDFEditState::None);
    if (printFails) {
      EXPECT_TRUE(f.savedLayers.empty());
      EXPECT_EQ(f.manager.GetCurrentIndex(), 0u);
    } else {
      EXPECT_EQ(f.savedLayers, (std::vector<std::uint64_t>{1}));
      EXPECT_EQ(f.manager.GetCurrentIndex(), 1u);
    }
  }
  // A print made at once is in the document before the save runs: no
  // second save.
  HandlerFixture f;
  f.Open();
  f.handler->docWillSave();
  f.Drain();
  EXPECT_EQ(f.manager.GetCurrentIndex(), 1u);
  EXPECT_TRUE(f.savedLayers.empty());
}

TEST(PDFEditToolHandler, NoChangeCancelsAndAFailedPrintIsNoDelete) {
  HandlerFixture f;
  f.Open();
  f.handler->pending = 0;
  f.handler->handleParagraphEditEnd(false, PDFEditPageRefreshType::UpdateTiles);
  f.Drain();
  EXPECT_EQ(f.handler->tracked, (std::vector<std::uint64_t>{0}));
  EXPECT_EQ(f.manager.GetCurrentIndex(), 0u) << "no record";
  EXPECT_FALSE(f.List()->edit_open()) << "restored through the cancel hook";
  EXPECT_EQ(f.List()->current_layer(), 0u);
  // The cancel redraws the page under the editor's views first.
  EXPECT_TRUE(f.handler->waitingForTiles());
  f.handler->TilesUpdated(static_cast<std::int64_t>(f.tileRequests.size()));

  // A print without bytes: a message, a cancel, nothing deleted.
  f.Open();
  f.handler->pending = kEditTextChanged;
  f.handler->printed.clear();
  f.handler->handleParagraphEditEnd(false, PDFEditPageRefreshType::UpdateTiles);
  f.Drain();
  EXPECT_EQ(f.handler->messages.size(), 1u);
  EXPECT_EQ(f.manager.GetCurrentIndex(), 0u);
  EXPECT_EQ(f.List()->current_layer(), 0u);
  EXPECT_FALSE(f.List()->edit_open());
  f.handler->TilesUpdated(static_cast<std::int64_t>(f.tileRequests.size()));

  // A print the engine refuses: no undo record, the page as it was.
  f.Open();
  f.handler->printed = "%PDF-1.4 not really";
  f.handler->handleParagraphEditEnd(false, PDFEditPageRefreshType::UpdateTiles);
  f.Drain();
  EXPECT_EQ(f.manager.GetCurrentIndex(), 0u);
  EXPECT_EQ(f.List()->current_layer(), 0u);
  EXPECT_FALSE(f.List()->edit_open());
}

TEST(PDFEditToolHandler, DeleteSendsNoBytesAndLabelsFollowTheFlags) {
  HandlerFixture f;
  f.Open();
  f.handler->pending = 0;
  f.handler->calls.clear();
  f.handler->handleParagraphEditEnd(true, PDFEditPageRefreshType::RecreateTiles);
  f.Drain();
  EXPECT_EQ(std::count(f.handler->calls.begin(), f.handler->calls.end(), "render"), 0);
  EXPECT_EQ(f.manager.GetLabels().first, "IDS_UNDO_PARAGRAPH_DELETE");
  EXPECT_EQ(f.recreated, 1);
  EXPECT_EQ(f.List()->current_layer(), 1u);
  EXPECT_FALSE(f.handler->findParagraphAt(f.page, false, 60, 703)) << "deleted";

  struct Case {
    std::uint64_t flags;
    const char* undo;
    const char* redo;
  };
  for (const Case& c :
       {Case{kEditTextChanged | kEditDelete, "IDS_UNDO_PARAGRAPH_TEXT", "IDS_REDO_PARAGRAPH_TEXT"},
        Case{kEditDelete, "IDS_UNDO_PARAGRAPH_DELETE", "IDS_REDO_PARAGRAPH_DELETE"},
        Case{kEditMoved | kEditResized, "IDS_UNDO_TEXT_MOVE_RESIZE", "IDS_REDO_TEXT_MOVE_RESIZE"},
        Case{kEditMoved, "IDS_UNDO_PARAGRAPH_MOVE", "IDS_REDO_PARAGRAPH_MOVE"},
        Case{kEditResized, "IDS_UNDO_PARAGRAPH_RESIZE", "IDS_REDO_PARAGRAPH_RESIZE"},
        Case{kEditBoxChanged, "IDS_UNDO_PARAGRAPH_TEXT", "IDS_REDO_PARAGRAPH_TEXT"}}) {
    EXPECT_EQ(f.handler->getUndoRedoLabels(c.flags),
              std::make_pair(std::string(c.undo), std::string(c.redo)));
  }
}

TEST(PDFEditToolHandler, EventsWhileEditingAndTheBoxCache) {
  HandlerFixture f;
  // A tap before the editor is shown cancels without the engine.
  ASSERT_TRUE(f.Tap(60, 703));
  EXPECT_EQ(f.handler->handleTapOnParagraph(f.page, 0, 60, 703), 2);
  EXPECT_EQ(f.handler->editState(), PDFEditState::None);
  EXPECT_TRUE(f.engineQueue.empty());
  // Saving while editing commits with re-created tiles.
  f.Open();
  f.handler->docWillSave();
  f.Drain();
  EXPECT_EQ(f.recreated, 1);
  EXPECT_EQ(f.manager.GetCurrentIndex(), 1u);
  // The editor cannot open: back to None.
  f.handler->startSucceeds = false;
  EXPECT_FALSE(f.Tap(60, 703));
  EXPECT_EQ(f.handler->editState(), PDFEditState::None);
  EXPECT_EQ(f.active, nullptr);
  // Two box requests before the answer: one engine computation.
  f.handler->fetchParagraphBBoxes(f.page);
  f.handler->fetchParagraphBBoxes(f.page);
  EXPECT_EQ(f.engineQueue.size(), 1u);
  EXPECT_FALSE(f.handler->hasParagraphBBoxes(f.page));
  f.Drain();
  EXPECT_TRUE(f.handler->hasParagraphBBoxes(f.page));
  EXPECT_EQ(f.handler->getParagraphBBoxes(f.page).size(), 1u);
  // Expanding: 10 % of each side, whole units.
  const nq::DocRect grown = PVPDFEditToolHandler::expandRectForRefresh({10, 20, 35, 29});
  EXPECT_EQ(grown.xMin, 8);
  EXPECT_EQ(grown.xMax, 37);
  EXPECT_EQ(grown.yMin, 20);
  EXPECT_EQ(grown.yMax, 29);
}

// An undone edit leaves nothing in the saved file: not its text (in any
// stream, referenced or not), not its font, not a name in the page's
// resources; a redone one and a later edit are saved whole, the file an
// update after the original bytes, and read back as they were. An edit
// made over a saved one leaves no trace of the old text either (its font
// stays: the saved content still selects it).
TEST(PDFEditToolHandler, AnUndoneEditIsNotSaved) {
  using ::folivo::testing::RunCommand;
  using ::folivo::testing::ShellQuote;
  if (!::folivo::testing::HaveProgram("qpdf") || !::folivo::testing::HaveProgram("pdftotext"))
    GTEST_SKIP() << "qpdf and pdftotext are needed to read the saved file";
  enum class Then { kNothing, kRedo, kEditAgain, kSaveThenUndo, kSaveThenEditOver };
  struct Case {
    const char* name;
    Then then;
    const char* keptText;  // null: the page's own text
    const char* keptFont;
    const char* alsoFont = nullptr;
  };
  for (const Case& c : {Case{"edit, undo, edit", Then::kEditAgain, "Second text", "Courier"},
                        Case{"edit, undo, redo", Then::kRedo, "First text", "Times-Roman"},
                        Case{"edit, undo", Then::kNothing, nullptr, nullptr},
                        Case{"edit, save, undo", Then::kSaveThenUndo, nullptr, nullptr},
                        Case{"edit, save, edit over it", Then::kSaveThenEditOver, "Second text",
                             "Courier", "Times-Roman"}}) {
    SCOPED_TRACE(c.name);
    ::folivo::testing::TemporaryDirectory folder;
    const std::string saved = (folder.path() / "edited.pdf").string();
    const std::string original = OneParagraphPdf();
    {
      std::ofstream out(saved, std::ios::binary);
      out << original;
    }
    {
      HandlerFixture f(std::nullopt, empdf::testing::FileURL(saved));
      f.Open();
      f.Commit("First text", "Times-Roman");
      ASSERT_EQ(f.manager.GetCurrentIndex(), 1u);
      if (c.then == Then::kSaveThenUndo || c.then == Then::kSaveThenEditOver) {
        ASSERT_TRUE(f.document->updatePDF());
        ASSERT_NE(::folivo::testing::ReadFile(saved).find("/Times-Roman"), std::string::npos);
      }
      if (c.then == Then::kSaveThenEditOver) {
        // The document reads its saved file now: the edit is still the
        // paragraph, and a second one goes over it.
        f.Open();
        EXPECT_NE(f.handler->lastHtml.find("First text"), std::string::npos);
        f.Commit("Second text", "Courier");
        EXPECT_EQ(f.manager.GetCurrentIndex(), 2u);
      } else {
        f.manager.Undo(1);
        f.Drain();
        ASSERT_EQ(f.List()->current_layer(), 0u);
      }
      if (c.then == Then::kRedo) {
        f.manager.Redo(1);
        f.Drain();
        EXPECT_EQ(f.List()->current_layer(), 1u);
      } else if (c.then == Then::kEditAgain) {
        f.Open();
        f.Commit("Second text", "Courier");
        EXPECT_EQ(f.manager.GetCurrentIndex(), 1u);
        EXPECT_EQ(f.manager.GetRedoCount(), 0u);
      }
      // Unchanged since it was opened: nothing to save.
      EXPECT_EQ(f.document->updatePDF(), c.keptText != nullptr || c.then == Then::kSaveThenUndo);
    }
    const std::string bytes = ::folivo::testing::ReadFile(saved);
    ASSERT_GE(bytes.size(), original.size());
    EXPECT_EQ(bytes.compare(0, original.size(), original), 0) << "the original is a prefix";
    if (!c.keptText) {
      EXPECT_EQ(bytes, original) << "nothing to add";
    }
    EXPECT_EQ(RunCommand("qpdf --check " + ShellQuote(saved) + " >/dev/null 2>&1").exit_code, 0);
    // Every stream inflated, unreferenced objects too.
    const std::string expanded = (folder.path() / "expanded.pdf").string();
    ASSERT_EQ(RunCommand("qpdf --qdf --object-streams=disable --preserve-unreferenced " +
                         ShellQuote(saved) + " " + ShellQuote(expanded) + " 2>&1")
                  .exit_code,
              0);
    const std::string inflated = ::folivo::testing::ReadFile(expanded);
    const std::string text = RunCommand("pdftotext " + ShellQuote(saved) + " - 2>&1").out;
    for (const char* gone : {"First text", "Second text"}) {
      if (c.keptText && std::string(gone) == c.keptText) continue;
      EXPECT_EQ(inflated.find(gone), std::string::npos) << gone;
      EXPECT_EQ(text.find(gone), std::string::npos) << gone;
    }
    for (const char* gone : {"/Times-Roman", "/Courier"}) {
      const auto named = [gone](const char* font) {
        return font && std::string(gone) == std::string("/") + font;
      };
      if (named(c.keptFont) || named(c.alsoFont)) continue;
      EXPECT_EQ(inflated.find(gone), std::string::npos) << gone;
    }
    if (!c.keptText) {
      EXPECT_NE(text.find("A paragraph of two"), std::string::npos) << text;
      continue;
    }
    EXPECT_NE(inflated.find(std::string("(") + c.keptText + ")"), std::string::npos);
    EXPECT_NE(inflated.find(std::string("/BaseFont /") + c.keptFont), std::string::npos);
    EXPECT_NE(text.find(c.keptText), std::string::npos) << text;
    EXPECT_EQ(text.find("A paragraph of two"), std::string::npos) << text;
    // Opened again, the kept edit is the page's paragraph.
    HandlerFixture reopened(bytes);
    ASSERT_TRUE(reopened.Tap(60, 703));
    EXPECT_NE(reopened.handler->lastHtml.find(c.keptText), std::string::npos);
  }
}

}  // namespace
}  // namespace folivo
