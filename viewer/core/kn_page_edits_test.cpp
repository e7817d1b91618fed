// Page edits through the viewer: a five-page document (pages a to e)
// opened by a loader manager, edited through its view manager, undone and
// redone on the engine thread as the undo button does, saved into its file
// and checked outside by qpdf, pdftotext and pdfinfo.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch/main_loop.h"
#include "tests/support/pdf_writer.h"
#include "tests/support/testing.h"
#include "viewer/core/kn_doc_loader_manager.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/pv_file.h"
#include "viewer/core/pv_undo_redo_manager.h"
#include "viewer/core/testing/opened_document.h"
#include "viewer/core/testing/recorded_analytics.h"
#include "viewer/core/testing/viewer_testing.h"

namespace folivo::page_edits_test {

namespace fs = std::filesystem;
using folivo::testing::RunCommand;
using folivo::testing::ShellQuote;
using morvane::pdf::transactions::TransactionInfo;
using nqdoc::PageID;

// What the view's handlers hear of the edits.
class EditListener : public KNDocViewHandler {
 public:
  void PagesDeleted() override { events.push_back("deleted"); }
  void PageRotated(const PageID&) override { events.push_back("rotated"); }
  // What the scroll view was last told of the pages' extent.
  void UpdateZoom(double, nq::IntegralSize galley_size, nq::IntegralPoint, bool) override { galley = galley_size; }
  void UpdateUndoRedoState(bool can_undo, bool can_redo, const std::vector<std::string>& undo_titles,
                           const std::vector<std::string>& redo_titles) override {
    state = {can_undo, can_redo};
    undo = undo_titles.empty() ? "" : undo_titles.front();
    redo = redo_titles.empty() ? "" : redo_titles.front();
  }
  std::vector<std::string> events;
  std::pair<bool, bool> state{false, false};
  std::string undo, redo;
  nq::IntegralSize galley{};
};

// Five letter pages; page i shows "Page X" with X the i-th of a to e.
std::string letterPages(int count = 5) {
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>"};
  std::string kids;
  for (int i = 0; i < count; ++i) kids += std::to_string(3 + 2 * i) + " 0 R ";
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) +
                    " /MediaBox [0 0 612 792] /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 "
                    "/BaseFont /Helvetica >> >> >> >>");
  for (int i = 0; i < count; ++i) {
    const std::string text = "BT /F1 24 Tf 72 700 Td (Page " + std::string(1, char('a' + i)) + ") Tj ET";
    objects.push_back("<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(4 + 2 * i) + " 0 R >>");
    objects.push_back("<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream");
  }
  return folivo::testing::WritePdf(objects);
}

std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The letters of the pages as pdftotext reads them one page at a time.
std::string peerLetters(const std::string& path) {
  const std::string info = RunCommand("pdfinfo " + ShellQuote(path)).out;
  const std::size_t at = info.find("Pages:");
  if (at == std::string::npos) return "?";
  const int pages = std::stoi(info.substr(at + 6));
  std::string letters;
  for (int i = 1; i <= pages; ++i) {
    const std::string text = RunCommand("pdftotext -f " + std::to_string(i) + " -l " + std::to_string(i) + " " +
                                        ShellQuote(path) + " -")
                                 .out;
    const std::size_t p = text.find("Page ");
    letters += p == std::string::npos ? '?' : text[p + 5];
  }
  return letters;
}

// pdfinfo's rotation of every page, as "0 90 0 ...".
std::string peerRotations(const std::string& path) {
  std::istringstream lines(RunCommand("pdfinfo -f 1 -l 99 " + ShellQuote(path)).out);
  std::string line, rotations;
  while (std::getline(lines, line)) {
    const std::size_t at = line.find(" rot:");
    if (line.rfind("Page", 0) == 0 && at != std::string::npos)
      rotations += (rotations.empty() ? "" : " ") + std::to_string(std::stoi(line.substr(at + 5)));
  }
  return rotations;
}

// pdfinfo -box's lines of the pages (sizes, boxes, rotations).
std::string pageBoxes(const std::string& path) {
  std::istringstream lines(RunCommand("pdfinfo -box -f 1 -l 99 " + ShellQuote(path)).out);
  std::string line, boxes;
  while (std::getline(lines, line))
    if (line.rfind("Page ", 0) == 0) boxes += line + "\n";
  return boxes;
}

class PageEdits : public folivo::testing::OpenedDocumentTest {
 protected:
  void SetUp() override {
    OpenedDocumentTest::SetUp();
    path = (folder.path() / "letters.pdf").string();
    original = letterPages();
    std::ofstream(path, std::ios::binary) << original;
  }

  bool open(bool writable = true) {
    if (!openFile(path, writable)) return false;
    manager->setViewMode(PDFViewMode::SinglePage);
    listener = new EditListener;
    manager->addHandler(listener);
    drain();
    return true;
  }
  // Undo or redo as the undo button does: on the engine thread, waited
  // for; then the callbacks run on the main loop.
  void undo(std::size_t count = 1) {
    KNDocument* doc = document();
    KNThreadManager::postFunctionToBackgroundThreadAndWait(doc, [doc, count] { doc->undoPDFTransaction(count); });
    drain();
  }
  void redo(std::size_t count = 1) {
    KNDocument* doc = document();
    KNThreadManager::postFunctionToBackgroundThreadAndWait(doc, [doc, count] { doc->redoPDFTransaction(count); });
    drain();
  }
  PageID page(char letter) const { return pages_at_open.at(letter - 'a'); }
  // The view's order as letters of the pages at open.
  std::string order() const {
    std::string letters;
    for (const PageID& p : manager->getPageIDs()) {
      const auto at = std::find(pages_at_open.begin(), pages_at_open.end(), p);
      letters += at == pages_at_open.end() ? '?' : char('a' + (at - pages_at_open.begin()));
    }
    return letters;
  }
  // The document's own order (the page map) likewise.
  std::string documentOrder() const {
    std::string letters;
    for (const PageID& p : document()->getPageIDs()) {
      const auto at = std::find(pages_at_open.begin(), pages_at_open.end(), p);
      letters += at == pages_at_open.end() ? '?' : char('a' + (at - pages_at_open.begin()));
    }
    return letters;
  }
  std::vector<PageID> pages(const std::string& letters) const {
    std::vector<PageID> list;
    for (char c : letters) list.push_back(page(c));
    return list;
  }
  std::uint64_t undoCount() { return document()->transactions().GetCurrentIndex(); }
  std::uint64_t redoCount() { return document()->transactions().GetRedoCount(); }
  // Saves through the loader manager; the file then holds what qpdf checks.
  void saveAndCheck(const std::string& letters, const std::string& rotations = "") {
    ASSERT_TRUE(loader->saveDocument(false));
    const std::string saved = readBytes(path);
    EXPECT_EQ(saved.compare(0, original.size(), original), 0) << "the original bytes are a prefix";
    const auto check = RunCommand("qpdf --check " + ShellQuote(path));
    EXPECT_EQ(check.exit_code, 0) << check.out;
    EXPECT_EQ(peerLetters(path), letters);
    if (!rotations.empty()) {
      EXPECT_EQ(peerRotations(path), rotations);
    }
  }
  // qpdf's copy of the original file made with the arguments.
  std::string qpdfCopy(const std::string& arguments) {
    const std::string in = (folder.path() / "original.pdf").string();
    const std::string out = (folder.path() / "peer.pdf").string();
    std::ofstream(in, std::ios::binary) << original;
    const int status =
        RunCommand("qpdf " + ShellQuote(in) + " " + arguments + " " + ShellQuote(out) + " 2>&1").exit_code;
    EXPECT_EQ(status, 0) << arguments;
    return out;
  }
  void rememberPages() { pages_at_open = manager->getPageIDs(); }

  std::string path;
  std::string original;
  EditListener* listener = nullptr;
  std::vector<PageID> pages_at_open;
};

TEST_F(PageEdits, DeleteTwoAndFourThenUndoAndRedoAndSaveEach) {
  ASSERT_TRUE(open());
  rememberPages();
  ASSERT_EQ(order(), "abcde");
  manager->SetCurrentPageID(page('b'), false);
  std::vector<std::string> heard;
  PageID shown_on_redo;
  ASSERT_TRUE(manager->deletePages(
      pages("bd"), [&](const TransactionInfo& info) { heard.push_back("undo " + std::to_string(info.phase)); },
      [&](const TransactionInfo& info) {
        heard.push_back("redo " + std::to_string(info.phase) + (info.dirty ? " dirty" : ""));
        shown_on_redo = manager->getCurrentPageID();
      }));
  drain();
  EXPECT_EQ(order(), "ace");
  EXPECT_EQ(documentOrder(), "ace");
  EXPECT_EQ(manager->getCurrentPageID(), page('c'));  // b went: the next page that stays
  EXPECT_EQ(listener->events, std::vector<std::string>{"deleted"});
  EXPECT_EQ(listener->state, std::make_pair(true, false));
  EXPECT_EQ(listener->undo, "Undo Delete Page");
  EXPECT_TRUE(heard.empty()) << "the first run tells the caller through its answer only";
  saveAndCheck("ace");

  undo();
  EXPECT_EQ(order(), "abcde");
  EXPECT_EQ(document()->getPageIndex(page('b')), 1);
  EXPECT_EQ(document()->getPageIndex(page('d')), 3);
  EXPECT_EQ(heard, std::vector<std::string>{"undo 1"});
  EXPECT_EQ(listener->state, std::make_pair(false, true));
  EXPECT_EQ(listener->redo, "Redo Delete Page");
  saveAndCheck("abcde");

  manager->SetCurrentPageID(page('d'), false);
  redo();
  EXPECT_EQ(order(), "ace");
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[1], "redo 3 dirty");
  EXPECT_EQ(shown_on_redo, page('e')) << "the page the view manager chose, d being deleted";
  saveAndCheck("ace");
  // The same pages and boxes as qpdf's selection of 1, 3 and 5.
  const std::string peer = qpdfCopy("--pages . 1,3,5 --");
  EXPECT_EQ(pageBoxes(peer), pageBoxes(path));
  EXPECT_EQ(peerLetters(peer), "ace");

  // Everything undone and saved: the original order again.
  undo();
  saveAndCheck("abcde");
}

TEST_F(PageEdits, MovesAndBackSavedInEachOrder) {
  ASSERT_TRUE(open());
  rememberPages();
  manager->SetCurrentPageID(page('c'), false);
  int undone = 0, redone = 0;
  const auto on_undo = [&](const TransactionInfo& info) { undone += info.phase == 1; };
  const auto on_redo = [&](const TransactionInfo& info) { redone += info.phase == 3; };
  ASSERT_TRUE(manager->movePages(pages("a"), 5, on_undo, on_redo));
  drain();
  EXPECT_EQ(order(), "bcdea");
  EXPECT_EQ(manager->getCurrentPageID(), page('c')) << "the page on screen stays current";
  EXPECT_EQ(listener->undo, "Undo Move Page");
  saveAndCheck("bcdea");
  undo();
  EXPECT_EQ(order(), "abcde");
  EXPECT_EQ(documentOrder(), "abcde");
  EXPECT_EQ(undone, 1);
  saveAndCheck("abcde");
  ASSERT_TRUE(manager->movePages(pages("db"), 0, on_undo, on_redo));
  EXPECT_EQ(order(), "bdace");
  saveAndCheck("bdace");
  undo();
  EXPECT_EQ(order(), "abcde");
  redo();
  EXPECT_EQ(order(), "bdace");
  EXPECT_EQ(redone, 1);
  saveAndCheck("bdace");
  // Two steps asked, one there (the first move's step went with the second
  // move): one undone, the walk stops at the file as opened.
  undo(2);
  EXPECT_EQ(order(), "abcde");
  EXPECT_EQ(undone, 3);
  EXPECT_EQ(undoCount(), 0u);
  saveAndCheck("abcde");
}

// The engine's rule for a target that is itself moved, and targets outside
// the document; each is undone to abcde before the next.
TEST_F(PageEdits, MoveTargetsAsTheDocumentTakesThem) {
  ASSERT_TRUE(open());
  rememberPages();
  struct Row {
    const char* moved;
    int target;
    const char* expected;
  };
  const Row rows[] = {
      {"b", 3, "acbde"}, {"bc", 2, "abcde"}, {"a", 5, "bcdea"}, {"e", -5, "eabcd"},
      {"c", 99, "abdec"}, {"bd", 3, "acbde"}, {"ae", 2, "baecd"},
  };
  for (const Row& row : rows) {
    manager->SetCurrentPageID(page('d'), false);
    ASSERT_TRUE(manager->movePages(pages(row.moved), row.target, nullptr, nullptr)) << row.moved;
    EXPECT_EQ(order(), row.expected) << row.moved << " to " << row.target;
    EXPECT_EQ(documentOrder(), row.expected) << row.moved << " to " << row.target;
    EXPECT_EQ(manager->getCurrentPageID(), page('d')) << row.moved << " to " << row.target;
    undo();
    EXPECT_EQ(order(), "abcde") << row.moved << " to " << row.target << " undone";
  }
  saveAndCheck("abcde");
}

TEST_F(PageEdits, RotationsSavedAsQpdfTurnsThem) {
  ASSERT_TRUE(open());
  rememberPages();
  listener->galley = {-1, -1};
  std::vector<std::string> heard;
  ASSERT_TRUE(manager->rotatePages(
      pages("b"), 90, [&](const TransactionInfo&) { heard.push_back("undo"); },
      [&](const TransactionInfo&) { heard.push_back("redo"); }));
  drain();
  EXPECT_EQ(listener->events, std::vector<std::string>{"rotated"});
  EXPECT_EQ(listener->undo, "Undo Rotate Page");
  EXPECT_EQ(manager->getPageGeometry(page('b')).rotation, 90);
  // The view hears the extent of the layout with the page turned at once.
  EXPECT_EQ(listener->galley, manager->getContentSize());
  saveAndCheck("abcde", "0 90 0 0 0");
  EXPECT_EQ(pageBoxes(path), pageBoxes(qpdfCopy("--rotate=+90:2")));
  ASSERT_TRUE(manager->rotatePages(pages("be"), -90, nullptr, nullptr));
  saveAndCheck("abcde", "0 0 0 0 270");
  undo();
  EXPECT_EQ(heard, std::vector<std::string>{});
  saveAndCheck("abcde", "0 90 0 0 0");
  undo();
  EXPECT_EQ(heard, std::vector<std::string>{"undo"});
  EXPECT_EQ(manager->getPageGeometry(page('b')).rotation, 0);
  EXPECT_EQ(listener->events, (std::vector<std::string>{"rotated", "rotated", "rotated", "rotated", "rotated",
                                                        "rotated"}));
  saveAndCheck("abcde", "0 0 0 0 0");
  redo();
  EXPECT_EQ(heard, (std::vector<std::string>{"undo", "redo"}));
  saveAndCheck("abcde", "0 90 0 0 0");
  // Not a quarter turn: refused, nothing recorded.
  const std::uint64_t steps = undoCount();
  EXPECT_FALSE(manager->rotatePages(pages("a"), 45, nullptr, nullptr));
  EXPECT_EQ(undoCount(), steps);
}

TEST_F(PageEdits, ANewEditAfterAnUndoDropsTheRedoStep) {
  ASSERT_TRUE(open());
  rememberPages();
  ASSERT_TRUE(manager->deletePages(pages("c"), nullptr, nullptr));
  undo();
  EXPECT_EQ(redoCount(), 1u);
  int calls = 0;
  ASSERT_TRUE(manager->rotatePages(pages("a"), 180, [&](const TransactionInfo&) { ++calls; }, nullptr));
  drain();
  EXPECT_EQ(redoCount(), 0u);
  EXPECT_EQ(undoCount(), 1u);
  EXPECT_EQ(listener->state, std::make_pair(true, false));
  EXPECT_EQ(listener->undo, "Undo Rotate Page");
  redo();  // nothing to redo
  EXPECT_EQ(order(), "abcde");
  saveAndCheck("abcde", "180 0 0 0 0");
  // Back at the file as opened, undo does nothing and calls nothing.
  undo();
  EXPECT_EQ(calls, 1);
  undo();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(undoCount(), 0u);
  saveAndCheck("abcde", "0 0 0 0 0");
}

// A refused edit after an undo keeps the redo steps: on the letters (every
// page deleted), and on a tree the engine will not edit (a node that lists
// itself), where moves and deletions are refused and rotations are not.
// The engine refuses them while it edits, after the step was recorded.
TEST_F(PageEdits, ARefusedEditAfterAnUndoKeepsTheRedoSteps) {
  ASSERT_TRUE(open());
  rememberPages();
  ASSERT_TRUE(manager->rotatePages(pages("b"), 90, nullptr, nullptr));
  ASSERT_TRUE(manager->deletePages(pages("c"), nullptr, nullptr));
  drain();
  undo(2);
  ASSERT_EQ(redoCount(), 2u);
  EXPECT_FALSE(manager->deletePages(pages("abcde"), nullptr, nullptr));
  drain();
  EXPECT_EQ(redoCount(), 2u);
  EXPECT_EQ(undoCount(), 0u);
  EXPECT_EQ(listener->state, std::make_pair(false, true));
  EXPECT_EQ(listener->redo, "Redo Rotate Page");
  redo(2);
  EXPECT_EQ(order(), "abde");
  saveAndCheck("abde", "0 90 0 0");

  manager.reset();
  loader->setDocumentState(DocumentState::Closed);
  drain();
  loader.reset();
  drain();
  original = folivo::testing::WritePdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R 2 0 R] /Count 2 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] >>"});
  std::ofstream(path, std::ios::binary | std::ios::trunc) << original;
  ASSERT_TRUE(open());
  rememberPages();
  ASSERT_EQ(pages_at_open.size(), 2u);
  ASSERT_TRUE(manager->rotatePages(pages("a"), 90, nullptr, nullptr));
  drain();
  undo();
  ASSERT_EQ(redoCount(), 1u);
  EXPECT_FALSE(manager->deletePages(pages("a"), nullptr, nullptr));
  EXPECT_FALSE(manager->movePages(pages("a"), 2, nullptr, nullptr));
  drain();
  EXPECT_EQ(redoCount(), 1u);
  EXPECT_EQ(order(), "ab");
  redo();
  EXPECT_EQ(undoCount(), 1u);
}

// A failed edit leaves no step whose undo would re-insert pages that never
// left; a list without a page of the document records nothing.
TEST_F(PageEdits, OnlyEditsTheEngineMadeAreRecorded) {
  ASSERT_TRUE(open());
  rememberPages();
  manager->SetCurrentPageID(page('c'), false);
  // The document keeps at least one page: deleting all five is refused.
  EXPECT_FALSE(manager->deletePages(pages("abcde"), nullptr, nullptr));
  drain();
  EXPECT_EQ(undoCount(), 0u);
  EXPECT_EQ(redoCount(), 0u);
  EXPECT_EQ(order(), "abcde");
  EXPECT_EQ(manager->getCurrentPageID(), page('c')) << "a refused deletion keeps the page on screen";
  EXPECT_EQ(listener->state, std::make_pair(false, false));
  undo();
  EXPECT_EQ(order(), "abcde");
  EXPECT_EQ(documentOrder(), "abcde");

  // PageIDs of no page: nothing recorded, nothing asked of the engine.
  const std::vector<PageID> none = {PageID{}, PageID{page('a').m_map, -2}, PageID{page('a').m_map, 77}};
  KNDocument* doc = document();
  bool deleted = false, moved = false, rotated = false;
  KNThreadManager::postFunctionToBackgroundThreadAndWait(doc, [&] {
    deleted = doc->deletePages(none, nullptr, nullptr);
    moved = doc->movePages(none, 0, nullptr, nullptr);
    rotated = doc->rotatePages(none, 90, nullptr, nullptr);
  });
  EXPECT_TRUE(deleted && moved && rotated);
  EXPECT_EQ(undoCount(), 0u);
  // An unchanged document leaves its file alone.
  ASSERT_TRUE(loader->saveDocument(false));
  EXPECT_EQ(readBytes(path), original);

  // Valid pages mixed with invalid ones: the valid ones are edited.
  std::vector<PageID> mixed = none;
  mixed.push_back(page('b'));
  KNThreadManager::postFunctionToBackgroundThreadAndWait(doc, [&] { deleted = doc->deletePages(mixed, nullptr, nullptr); });
  drain();
  EXPECT_TRUE(deleted);
  EXPECT_EQ(documentOrder(), "acde");
  undo();
  EXPECT_EQ(documentOrder(), "abcde");
}

// Both kinds of read-only file: one the process may not write (unless it
// writes anything), one that counts as not writable (opened read-only).
TEST_F(PageEdits, AReadOnlyFileIsNeverWritten) {
  for (const bool by_mode : {true, false}) {
    ASSERT_EQ(::chmod(path.c_str(), by_mode ? 0444 : 0644), 0);
    if (by_mode && ::access(path.c_str(), W_OK) == 0) continue;  // running as a user who writes anything
    ASSERT_TRUE(open(/*writable=*/by_mode));
    rememberPages();
    ASSERT_TRUE(manager->deletePages(pages("a"), nullptr, nullptr));
    EXPECT_FALSE(loader->saveDocument(false));
    KNDocument* doc = document();
    bool saved = true;
    KNThreadManager::postFunctionToBackgroundThreadAndWait(doc, [&] { saved = doc->doSave(); });
    EXPECT_FALSE(saved);
    manager.reset();
    loader->setDocumentState(DocumentState::Closed);
    drain();
    loader.reset();
    drain();
    EXPECT_EQ(readBytes(path), original) << by_mode;
  }
}

// The view's side: the page shown after a deletion, moves that keep the page
// on screen, empty lists.
TEST_F(PageEdits, TheViewShowsThePageItShould) {
  ASSERT_TRUE(open());
  rememberPages();
  struct Row {
    char current;
    const char* deleted;
    char shown;
  };
  const Row rows[] = {
      {'b', "b", 'c'},    // the current page: the next that remains
      {'c', "cde", 'b'},  // the current and all later: the last before them
      {'c', "bcd", 'e'},  // a run around the current one
      {'a', "ae", 'b'},   // not a run: the next page that stays
      {'d', "b", 'd'},    // not among them: it stays
  };
  for (const Row& row : rows) {
    manager->SetCurrentPageID(page(row.current), false);
    EXPECT_EQ(manager->getPageAfterDeletion(pages(row.deleted)), page(row.shown)) << row.deleted;
    ASSERT_TRUE(manager->deletePages(pages(row.deleted), nullptr, nullptr));
    EXPECT_EQ(manager->getCurrentPageID(), page(row.shown)) << row.deleted;
    undo();
    ASSERT_EQ(order(), "abcde");
  }
  manager->SetCurrentPageID(page('c'), false);
  EXPECT_EQ(manager->getPageAfterDeletion(pages("abcde")), PageID{}) << "no page remains";

  // Empty lists answer true and record nothing; an empty range too.
  EXPECT_TRUE(manager->deletePages({}, nullptr, nullptr));
  EXPECT_TRUE(manager->rotatePages({}, 90, nullptr, nullptr));
  EXPECT_TRUE(manager->movePages({}, 0, nullptr, nullptr));
  EXPECT_TRUE(manager->movePageRange(3, 2, 0, nullptr, nullptr));
  EXPECT_FALSE(manager->movePageRange(3, 7, 0, nullptr, nullptr)) << "an index without a page";
  EXPECT_EQ(undoCount(), 0u);
  EXPECT_TRUE(manager->movePageRange(1, 2, 5, nullptr, nullptr));
  EXPECT_EQ(order(), "adebc");
  EXPECT_EQ(manager->getCurrentPageID(), page('c'));
}

TEST(PageAfterDeletion, WalksOverTheDeletedRun) {
  morvane::pdf::document::PageMap* map = reinterpret_cast<morvane::pdf::document::PageMap*>(0x10);
  std::vector<PageID> order;
  for (int i = 0; i < 6; ++i) order.push_back({map, i});
  const auto ids = [&](std::vector<int> indexes) {
    std::vector<PageID> list;
    for (int i : indexes) list.push_back(order[i]);
    return list;
  };
  EXPECT_EQ(pageAfterDeletion(order, ids({1, 2, 3}), order[2]), order[4]);
  EXPECT_EQ(pageAfterDeletion(order, ids({3, 1, 2}), order[1]), order[4]) << "the list in any order";
  EXPECT_EQ(pageAfterDeletion(order, ids({4, 5}), order[5]), order[3]);
  EXPECT_EQ(pageAfterDeletion(order, ids({0, 1, 2, 3, 4, 5}), order[0]), PageID{});
  EXPECT_EQ(pageAfterDeletion(order, ids({0}), order[3]), order[3]);
  EXPECT_EQ(pageAfterDeletion(order, ids({0}), PageID{}), PageID{}) << "no current page";
  EXPECT_EQ(pageAfterDeletion({}, ids({0}), order[0]), PageID{});
}

// The form's NeedAppearances key goes on the engine thread and the save
// writes the catalog's form without it; before the open, flattening and
// flattened copies answer false.
TEST_F(PageEdits, NeedAppearancesIsRemovedAndFlatteningWaitsForTheOpen) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << folivo::testing::WritePdf(
      {"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [] /NeedAppearances true >> >>",
       "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"});
  ASSERT_TRUE(open());
  EXPECT_TRUE(document()->needAppearances());
  document()->deleteNeedAppearancesKey();
  drain();
  ASSERT_TRUE(loader->saveDocument(false));
  EXPECT_EQ(RunCommand("qpdf --check " + ShellQuote(path)).exit_code, 0);
  const std::string catalog = RunCommand("qpdf --show-object=1 " + ShellQuote(path)).out;
  EXPECT_EQ(catalog.find("NeedAppearances"), std::string::npos) << catalog;
  EXPECT_NE(catalog.find("AcroForm"), std::string::npos) << catalog;

  KNDocument unopened(std::make_shared<folivo::testing::OpenedTestFile>(path, true));
  bool flattened = true, copied = true;
  KNThreadManager::postFunctionToBackgroundThreadAndWait(nullptr, [&] {
    flattened = unopened.flattenPDFInPlace(1);
    copied = unopened.createFlattenedCopy(nq::String((folder.path() / "copy.pdf").c_str()), -1);
  });
  EXPECT_FALSE(flattened);
  EXPECT_FALSE(copied);
}

// A tool that may refuse to give way.
class StubbornTool : public KNDocViewHandler {
 public:
  bool canDeactivate() override { return gives_way; }
  void deactivate() override { ++deactivated; }
  bool gives_way = false;
  int deactivated = 0;
};

std::vector<std::string> titles(const PVUndoSheet& sheet) {
  std::vector<std::string> list;
  for (const PVUndoSheetAction& action : sheet.actions)
    list.push_back(action.title + (action.style == PVUndoSheetAction::Style::kCancel ? " (cancel)" : ""));
  return list;
}

TEST_F(PageEdits, TheUndoButtonOffersTheNewestChanges) {
  ASSERT_TRUE(open());
  rememberPages();
  PVUndoRedoManager undo_button(manager.get());
  folivo::testing::RecordedAnalytics analytics;

  // Nothing to undo or redo: the alert.
  EXPECT_FALSE(undo_button.doUndo()) << "posts nothing";
  std::optional<PVUndoSheet> sheet = undo_button.undoPressed();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->kind, PVUndoSheet::Kind::kAlert);
  EXPECT_EQ(sheet->title, "Nothing to Undo");
  EXPECT_EQ(titles(*sheet), std::vector<std::string>{"OK"});
  EXPECT_EQ(analytics.names(), std::vector<std::string>{"Undo/Redo:Nothing to Undo"});

  ASSERT_TRUE(manager->deletePages(pages("b"), nullptr, nullptr));
  ASSERT_TRUE(manager->rotatePages(pages("a"), 90, nullptr, nullptr));
  ASSERT_TRUE(manager->movePages(pages("e"), 0, nullptr, nullptr));
  drain();
  EXPECT_EQ(order(), "eacd");
  sheet = undo_button.undoPressed();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->kind, PVUndoSheet::Kind::kActionSheet);
  EXPECT_EQ(sheet->title, "Undo or Redo");
  EXPECT_EQ(titles(*sheet), (std::vector<std::string>{"Undo Move Page", "Cancel (cancel)"}));
  sheet->actions[0].handler();
  drain();
  EXPECT_EQ(order(), "acde");
  EXPECT_EQ(analytics.names().back(), "Undo/Redo:Undo");

  // Undo and redo both there: undo, redo, cancel. A state that changes
  // before the sheet goes keeps the titles it shows.
  sheet = undo_button.undoPressed();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(titles(*sheet), (std::vector<std::string>{"Undo Rotate Page", "Redo Move Page", "Cancel (cancel)"}));
  sheet->actions[1].handler();
  drain();
  EXPECT_EQ(order(), "eacd");
  EXPECT_EQ(titles(*sheet), (std::vector<std::string>{"Undo Rotate Page", "Redo Move Page", "Cancel (cancel)"}));
  EXPECT_EQ(analytics.names().back(), "Undo/Redo:Redo");

  // Index 2 undoes three changes; then only redo is offered.
  undo_button.doUndoTransaction(2);
  drain();
  EXPECT_EQ(order(), "abcde");
  EXPECT_EQ(undoCount(), 0u);
  EXPECT_FALSE(undo_button.canUndo());
  EXPECT_FALSE(undo_button.doUndo());
  sheet = undo_button.undoPressed();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(titles(*sheet), (std::vector<std::string>{"Redo Delete Page", "Cancel (cancel)"}));
  undo_button.doRedoTransaction(1);
  drain();
  EXPECT_EQ(order(), "acde");  // the deletion and the rotation redone, the move not
  EXPECT_EQ(redoCount(), 1u);

  // An active tool that refuses to give way: nothing shown; one that gives
  // way is deactivated first.
  auto* tool = new StubbornTool;
  manager->addHandler(tool);
  manager->setActiveHandler(tool);
  EXPECT_FALSE(undo_button.undoPressed());
  EXPECT_EQ(tool->deactivated, 0);
  tool->gives_way = true;
  EXPECT_TRUE(undo_button.undoPressed());
  EXPECT_EQ(tool->deactivated, 1);
  EXPECT_FALSE(manager->hasActiveHandler());
}

// The keys undo and redo at once, no sheet, and name the step for the
// toast; so Ctrl+Z twice undoes two steps and never puts one back.
TEST_F(PageEdits, TheKeysUndoAndRedoAtOnceNamingTheStep) {
  ASSERT_TRUE(open());
  rememberPages();
  PVUndoRedoManager keys(manager.get());
  EXPECT_EQ(keys.undoNow(), std::optional<std::string>("Nothing to Undo"));
  EXPECT_EQ(keys.redoNow(), std::optional<std::string>("Nothing to Redo"));
  ASSERT_TRUE(manager->deletePages(pages("b"), nullptr, nullptr));
  ASSERT_TRUE(manager->rotatePages(pages("a"), 90, nullptr, nullptr));
  drain();
  EXPECT_EQ(keys.undoNow(), std::optional<std::string>("Undid Rotate Page"));
  drain();
  EXPECT_EQ(keys.undoNow(), std::optional<std::string>("Undid Delete Page"));
  drain();
  EXPECT_EQ(order(), "abcde");
  EXPECT_EQ(undoCount(), 0u);
  EXPECT_EQ(keys.redoNow(), std::optional<std::string>("Redid Delete Page"));
  drain();
  EXPECT_EQ(order(), "acde");
  EXPECT_EQ(redoCount(), 1u);
  // An active tool that refuses to give way: nothing done.
  auto* tool = new StubbornTool;
  manager->addHandler(tool);
  manager->setActiveHandler(tool);
  EXPECT_FALSE(keys.undoNow());
  drain();
  EXPECT_EQ(order(), "acde");
}

// The handler belongs to the view manager: either may go first.
TEST_F(PageEdits, TheUndoButtonAndTheViewGoInEitherOrder) {
  ASSERT_TRUE(open());
  {
    PVUndoRedoManager undo_button(manager.get());
    EXPECT_NE(undo_button.getDocViewHandler(), nullptr);
  }
  manager->updateUndoRedoState(true, false, {"x"}, {});  // the orphan handler hears nothing harmful
  auto undo_button = std::make_unique<PVUndoRedoManager>(manager.get());
  manager.reset();
  EXPECT_EQ(undo_button->getDocViewHandler(), nullptr);
  undo_button.reset();
}

}  // namespace folivo::page_edits_test
