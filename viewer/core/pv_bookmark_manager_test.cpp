// The outline manager over opened documents: levels read only when
// opened, announced again from what is held, a fetch stopped part-way
// resuming at the first missing entry, a looping outline ending, the jump
// to an entry's page and to its place on it, and corpus outlines against
// qpdf's.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "docapi/nq/location.h"
#include "docapi/nq/toc_item.h"
#include "tests/support/pdf_writer.h"
#include "tests/support/testing.h"
#include "viewer/core/pv_bookmark_manager.h"
#include "viewer/core/testing/opened_document.h"

namespace folivo {
namespace {

// Counts the engine's outline calls below the item it wraps.
struct Calls {
  // Raised by the root source in Outline::openFile, not by CountingItem, and before the engine is
  // asked, so a root that turns out null counts too.
  int roots = 0;
  // Raised at any depth of the outline, because the wrapped items share one Calls.
  int children = 0;
};

// Forwards to the engine's item and wraps the children it hands out, so calls further down are
// counted as well. It lives on the heap and ends through release(), which also releases the inner
// item.
class CountingItem final : public nqdoc::TOCItem {
 public:
  CountingItem(nqdoc::TOCItem* inner, Calls* calls, std::function<void()> on_child = nullptr)
      : inner_(inner), calls_(calls), on_child_(std::move(on_child)) {}
  void release() override {
    inner_->release();
    delete this;
  }
  nq::String getTitle() override { return inner_->getTitle(); }
  nqdoc::Location* getLocation() override { return inner_->getLocation(); }
  bool hasChildren() override { return inner_->hasChildren(); }
  std::int64_t getChildCount() override { return inner_->getChildCount(); }
  nqdoc::TOCItem* getChild(std::size_t index) override {
    // Counted before the hook runs, so the hook sees the number of the read in progress: 1 during
    // the first getChild.
    ++calls_->children;
    if (on_child_) on_child_();
    nqdoc::TOCItem* child = inner_->getChild(index);
    // A null child stays null; wrapped, it would look like an entry and its calls would go through
    // a null pointer.
    return child ? new CountingItem(child, calls_, on_child_) : nullptr;
  }

 private:
  nqdoc::TOCItem* inner_;
  Calls* calls_;
  std::function<void()> on_child_;
};

// Keeps what the menu would be given, in order of arrival. The pointers belong to the manager,
// which holds its entries once made, so they stay usable after heard is cleared.
class RecordingManager final : public PVBookmarkManager {
 public:
  using PVBookmarkManager::PVBookmarkManager;
  void addBookmarkToUI(const PVBookmark* entry, std::size_t index) override { heard.emplace_back(entry, index); }
  std::vector<std::pair<const PVBookmark*, std::size_t>> heard;
};

// Four pages; the outline: One (page 1) with kids One.a (page 2) and One.b
// (page 3, no kids), Two (page 4). The kids lead to their whole pages
// unless a test gives places (one_a, one_b).
std::string OutlinedPdf(bool loop, const std::string& one_a = "/Fit", const std::string& one_b = "/Fit") {
  // References count these strings from 1: 2 is the page tree, 3 to 6 the pages, 7 the outline's
  // root, 8 One, 9 Two, 10 One.a and 11 One.b. A string put in between shifts the references to
  // those after it. With loop set, Two's /Next names 8, which is One again.
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R /Outlines 7 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R] /Count 4 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
      "<< /Type /Outlines /First 8 0 R /Last 9 0 R /Count 2 >>",
      "<< /Title (One) /Parent 7 0 R /Next 9 0 R /First 10 0 R /Last 11 0 R /Count 2 /Dest [3 0 R /Fit] >>",
      std::string("<< /Title (Two) /Parent 7 0 R /Prev 8 0 R ") + (loop ? "/Next 8 0 R " : "") +
          "/Dest [6 0 R /XYZ 0 200 0] >>",
      "<< /Title (One.a) /Parent 8 0 R /Next 11 0 R /Dest [4 0 R " + one_a + "] >>",
      "<< /Title (One.b) /Parent 8 0 R /Prev 10 0 R /Dest [5 0 R " + one_b + "] >>",
  };
  return folivo::testing::WritePdf(objects);
}

class Outline : public folivo::testing::OpenedDocumentTest {
 protected:
  void open(const std::string& bytes) {
    const std::string path = (folder.path() / "outline.pdf").string();
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
    openFile(path);
  }
  void openFile(const std::string& path) {
    ASSERT_TRUE(OpenedDocumentTest::openFile(path, false));
    manager->setViewMode(PDFViewMode::Continuous);
    // The wrapper takes its own copy of on_child when this source runs, and children copy it from
    // their parent. A test therefore sets the hook before the outline is first read; a later
    // change does not reach items already wrapped.
    outline = std::make_unique<RecordingManager>(document(), [this]() -> nqdoc::TOCItem* {
      ++calls.roots;
      nqdoc::TOCItem* root = document()->getEngineDocument()->getTOCRoot();
      return root ? new CountingItem(root, &calls, on_child) : nullptr;
    });
  }
  void TearDown() override {
    // Posted work is run out first, then the manager goes before the base fixture is torn down,
    // since it holds a bare pointer to the document.
    drain();
    outline.reset();
    OpenedDocumentTest::TearDown();
  }
  // The titles heard for a level, in the order heard.
  std::vector<std::string> fetch(const PVBookmark* parent, std::size_t start = 0) {
    // heard holds one fetch at a time. Tests read entry pointers from it afterwards and must copy
    // what they need before fetching another level.
    outline->heard.clear();
    outline->getChildBookmarks(parent, start);
    drain();
    std::vector<std::string> titles;
    for (const auto& [entry, index] : outline->heard) {
      EXPECT_EQ(entry->parent, parent);
      titles.push_back(std::string(entry->title.view()));
    }
    return titles;
  }

  Calls calls;
  std::function<void()> on_child;
  std::unique_ptr<RecordingManager> outline;
};

using Titles = std::vector<std::string>;

TEST_F(Outline, LevelsAreReadWhenOpenedAndAnnouncedAgainFromWhatIsHeld) {
  open(OutlinedPdf(false));
  EXPECT_TRUE(outline->hasBookmarks());
  EXPECT_TRUE(outline->hasBookmarks());
  // hasBookmarks() must not make entries: no getChild call has happened yet.
  EXPECT_EQ(calls.children, 0) << "only the root is asked whether it has entries";
  EXPECT_EQ(fetch(nullptr), (Titles{"One", "Two"}));
  // Two reads for two entries: no probe past the last index, and One's kids are still unread.
  EXPECT_EQ(calls.children, 2);
  const PVBookmark* one = outline->heard[0].first;
  EXPECT_TRUE(one->hasChildren);
  EXPECT_FALSE(outline->heard[1].first->hasChildren);
  // Again: the same entries, the same indexes, no engine call.
  const auto before = outline->heard;
  EXPECT_EQ(fetch(nullptr), (Titles{"One", "Two"}));
  // The pairs compare by pointer, so this asks for the very same PVBookmark objects, not new ones
  // with equal titles.
  EXPECT_EQ(outline->heard, before);
  EXPECT_EQ(calls.children, 2);
  // start is an index into the level: 1 passes over One, although it is held.
  EXPECT_EQ(fetch(nullptr, 1), Titles{"Two"});
  // The opened level alone is read.
  EXPECT_EQ(fetch(one), (Titles{"One.a", "One.b"}));
  // The two reads of the top level plus one each for One.a and One.b.
  EXPECT_EQ(calls.children, 4);
  EXPECT_EQ(outline->heard[1].second, 1u);
  EXPECT_EQ(outline->heldChildCount(one), 2u);
}

TEST_F(Outline, AFetchStoppedPartWayResumesAtTheFirstMissingEntry) {
  open(OutlinedPdf(false));
  // The user jumps while the top level is read: after the first entry the
  // outline work is cancelled.
  on_child = [this] {
    // The check for 1 limits the cancel to the first read. It has to sit here, since the root's
    // wrapper keeps its copy of the hook when on_child is reset below.
    if (calls.children == 1) KNThreadManager::cancelMessages(document(), RunnableType::ChildBookmarks, false);
  };
  // The cancel arrives inside getChild(0), yet that entry is still finished and announced; the
  // fetch stops before it reads index 1.
  EXPECT_EQ(fetch(nullptr), Titles{"One"});
  EXPECT_EQ(outline->heldChildCount(nullptr), 1u);
  on_child = nullptr;
  // The next request announces what is held and reads only the rest.
  const int before = calls.children;
  EXPECT_EQ(fetch(nullptr), (Titles{"One", "Two"}));
  // One comes from what is held, so only Two costs a read.
  EXPECT_EQ(calls.children, before + 1);
  // The resumed entry keeps its place in the level, 1, rather than counting from where the fetch
  // resumed.
  EXPECT_EQ(outline->heard.back().second, 1u);
}

TEST_F(Outline, ALoopingOutlineEnds) {
  open(OutlinedPdf(true));
  // Following /Next alone would go One, Two, One without end; each title is expected once.
  EXPECT_EQ(fetch(nullptr), (Titles{"One", "Two"}));
}

TEST_F(Outline, ADocumentWithoutAnOutlineHasNoneAndIsAskedOnce) {
  open(folivo::testing::WritePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"}));
  EXPECT_FALSE(outline->hasBookmarks());
  EXPECT_FALSE(outline->hasBookmarks());
  // One root read at most for both questions: the empty answer has to be remembered like a full
  // one.
  EXPECT_LE(calls.roots, 1);
  EXPECT_TRUE(fetch(nullptr).empty());
  // Starts as the opposite of what is expected, so the check fails if the posted work does not
  // run. Writing to a local by reference is possible because the call waits.
  bool engine_says = true;
  KNThreadManager::postFunctionToBackgroundThreadAndWait(document(), [&] { engine_says = document()->hasBookmarks(); });
  EXPECT_FALSE(engine_says);
}

TEST_F(Outline, AnEntryLeadsToItsPageAndKeepsThePositionToComeBackTo) {
  open(OutlinedPdf(false));
  ASSERT_EQ(fetch(nullptr), (Titles{"One", "Two"}));
  const PVBookmark* two = outline->heard[1].first;
  const PVBookmark* one = outline->heard[0].first;
  ASSERT_EQ(fetch(one), (Titles{"One.a", "One.b"}));
  const PVBookmark* one_b = outline->heard[1].first;
  ASSERT_EQ(manager->getCurrentPageIndex(), 0);
  struct Row {
    const PVBookmark* entry;
    int page;
  };
  // The order makes each jump change the page: 0 to 3, 3 to 2, 2 to 0. The saved positions must
  // then be 0, 3 and 2, the page left each time.
  for (const Row& row : std::vector<Row>{{two, 3}, {one_b, 2}, {one, 0}}) {
    SCOPED_TRACE(std::string(row.entry->title.view()));
    const int from = manager->getCurrentPageIndex();
    outline->navigateToBookmark(row.entry);
    drain();
    EXPECT_EQ(manager->getCurrentPageIndex(), row.page);
    // The saved position names its page by id, so it is turned into an index before comparing.
    EXPECT_EQ(manager->getNavigationState()->indexOf(manager->savedNavigationPosition().page), from);
  }
}

// An entry to a place in mid-page shows that place at the view's top (the
// pages 200 points high, 1024 pixels at the fit).
TEST_F(Outline, AnEntryToAPlaceInMidPageShowsItAtTheTopOfTheView) {
  open(OutlinedPdf(false, "/FitH 130", "/XYZ null 80 null"));
  ASSERT_EQ(fetch(nullptr), (Titles{"One", "Two"}));
  ASSERT_EQ(fetch(outline->heard[0].first), (Titles{"One.a", "One.b"}));
  const auto kids = outline->heard;
  // Each row is the kid's index, its page counted from 0, and the height its destination names, in
  // points from the page's bottom.
  for (const auto& [kid, page, top] : {std::tuple<std::size_t, int, double>{0, 1, 130}, {1, 2, 80}}) {
    SCOPED_TRACE(page);
    outline->navigateToBookmark(kids[kid].first);
    drain();
    double x = 0, y = 0;
    manager->convertPageToScreen(x, y, manager->getPageID(page), 0, top);
    // At 1024 pixels for 200 points a point is 5.12 pixels, so the tolerance of 2 is under half a
    // point. Landing at the top of the page instead would put 130 about 358 pixels down.
    EXPECT_NEAR(y, 0, 2);
  }
}

// qpdf's outline tree: titles with their kids, each with its page from 1
// (0 where qpdf names none): its own page number, else the page object its
// destination names.
struct QpdfEntry {
  std::string title;
  int page;
  std::vector<QpdfEntry> kids;
};
std::vector<QpdfEntry> QpdfEntries(const nlohmann::json& list, const std::map<std::string, int>& pages) {
  std::vector<QpdfEntry> out;
  for (const auto& item : list) {
    // A missing or null page number is not a number and gives 0, which sends the entry to the
    // lookup by destination below.
    int page = item.value("destpageposfrom1", nlohmann::json()).is_number() ? item["destpageposfrom1"].get<int>() : 0;
    nlohmann::json dest = item.value("dest", nlohmann::json());
    // A destination may come wrapped in a dictionary, with the array itself under /D.
    if (dest.is_object() && dest.contains("/D")) dest = dest["/D"];
    // The array's first element names the page object, such as "3 0 R", the form in which the
    // map's keys are written. A name that is not in the map leaves the page at 0.
    if (page == 0 && dest.is_array() && !dest.empty() && dest[0].is_string()) {
      const auto found = pages.find(dest[0].get<std::string>());
      if (found != pages.end()) page = found->second;
    }
    // An item without kids passes an empty array down, which ends the recursion.
    out.push_back({item.value("title", ""), page, QpdfEntries(item.value("kids", nlohmann::json::array()), pages)});
  }
  return out;
}

class CorpusOutline : public Outline, public ::testing::WithParamInterface<const char*> {};

TEST_P(CorpusOutline, GivesQpdfsTitlesNestingAndPages) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  if (!folivo::testing::HaveProgram("qpdf")) GTEST_SKIP() << "qpdf not installed";
  const std::string path = (corpus / GetParam()).string();
  const auto pages_json = nlohmann::json::parse(
      folivo::testing::RunCommand("qpdf --json --json-key=pages " + folivo::testing::ShellQuote(path)).out);
  std::map<std::string, int> pages;
  // The right side of an assignment is evaluated first, so size() is taken before operator[]
  // inserts the key: the first page gets 1, the second 2.
  for (const auto& page : pages_json["pages"]) pages[page["object"].get<std::string>()] = static_cast<int>(pages.size()) + 1;
  const auto result = folivo::testing::RunCommand("qpdf --json --json-key=outlines " + folivo::testing::ShellQuote(path));
  const std::vector<QpdfEntry> peer = QpdfEntries(nlohmann::json::parse(result.out)["outlines"], pages);
  // An empty list from qpdf would leave the walk with nothing to compare.
  ASSERT_FALSE(peer.empty());
  openFile(path);
  EXPECT_TRUE(outline->hasBookmarks());
  // Walks every level as a user opening each entry would.
  int compared = 0, landed = 0;
  std::function<void(const PVBookmark*, const std::vector<QpdfEntry>&)> walk = [&](const PVBookmark* parent,
                                                                                   const std::vector<QpdfEntry>& want) {
    fetch(parent);
    // A copy, because the recursive walk fetches the kids' level and clears heard while this loop
    // still needs its entries.
    const auto heard = outline->heard;
    // Ends this call of walk on a mismatch, so the loop below cannot index past either list.
    ASSERT_EQ(heard.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      SCOPED_TRACE(want[i].title);
      EXPECT_EQ(std::string(heard[i].first->title.view()), want[i].title);
      EXPECT_EQ(heard[i].first->hasChildren, !want[i].kids.empty());
      // Entries for which qpdf gives no page are compared by title and nesting only.
      if (want[i].page > 0) {
        outline->navigateToBookmark(heard[i].first);
        drain();
        // qpdf counts pages from 1, the manager from 0.
        EXPECT_EQ(manager->getCurrentPageIndex(), want[i].page - 1);
        ++landed;
      }
      ++compared;
      if (heard[i].first->hasChildren) walk(heard[i].first, want[i].kids);
    }
  };
  walk(nullptr, peer);
  EXPECT_GT(compared, 1);
  // Without this, a file whose entries all lack a page would pass with no jump tried.
  EXPECT_GT(landed, 0);
  bool engine_says = false;
  KNThreadManager::postFunctionToBackgroundThreadAndWait(document(), [&] { engine_says = document()->hasBookmarks(); });
  EXPECT_TRUE(engine_says);
}

INSTANTIATE_TEST_SUITE_P(Files, CorpusOutline,
                         ::testing::Values("pypdf/006-pdflatex-outline/pdflatex-outline.pdf",
                                           "pypdf/009-pdflatex-geotopo/GeoTopo-komprimiert.pdf",
                                           "pdfjs/test/pdfs/labelled_pages.pdf"));


// Whether a document has an outline, as the viewing mode asks before it
// offers the outline menu, against whether qpdf lists outline entries.
class CorpusHasOutline : public Outline, public ::testing::WithParamInterface<const char*> {};

TEST_P(CorpusHasOutline, AgreesWithQpdf) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  if (!folivo::testing::HaveProgram("qpdf")) GTEST_SKIP() << "qpdf not installed";
  const std::string path = (corpus / GetParam()).string();
  const auto result = folivo::testing::RunCommand("qpdf --json --json-key=outlines " + folivo::testing::ShellQuote(path));
  // Parsed without exceptions: output that is not JSON gives a discarded value, and the next check
  // prints it.
  const nlohmann::json peer = nlohmann::json::parse(result.out, nullptr, false);
  ASSERT_FALSE(peer.is_discarded()) << result.out;
  openFile(path);
  bool engine_says = false;
  KNThreadManager::postFunctionToBackgroundThreadAndWait(document(), [&] { engine_says = document()->hasBookmarks(); });
  EXPECT_EQ(engine_says, !peer["outlines"].empty());
  // The engine document and the manager are asked separately, and both must agree with qpdf.
  EXPECT_EQ(outline->hasBookmarks(), !peer["outlines"].empty());
}

INSTANTIATE_TEST_SUITE_P(Files, CorpusHasOutline,
                         ::testing::Values("pypdf/006-pdflatex-outline/pdflatex-outline.pdf",
                                           "pdfjs/test/pdfs/labelled_pages.pdf",
                                           "pypdf/001-trivial/minimal-document.pdf",
                                           "pypdf/011-google-doc-document/google-doc-document.pdf",
                                           "pypdf/024-annotations/annotated_pdf.pdf"));

}  // namespace
}  // namespace folivo
