// The outline walk and the destination resolver through the document.
#include "docapi/empdf/outline.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "docapi/empdf/pdf_document.h"
#include "docapi/empdf/pdf_location.h"
#include "docapi/empdf/testing/paged_pdf.h"
#include "docapi/empdf/testing/recording_client.h"
#include "engine/store/store.h"
#include "tests/support/testing.h"

namespace empdf {
namespace {

// Items have to end through release(), which matches the way they were allocated; the default
// deleter of unique_ptr would call delete on them.
struct TOCReleaser {
  void operator()(nqdoc::TOCItem* item) const {
    if (item) item->release();
  }
};
using TOCPointer = std::unique_ptr<nqdoc::TOCItem, TOCReleaser>;

// Members are destroyed in reverse order, so the client, declared first, outlives the document
// that was opened with it.
struct Outlined {
  testing::RecordingClient client;
  testing::DocumentPointer document;
  Outlined(const std::string& catalog, const std::map<int, std::string>& objects, int pages = 3) {
    document = testing::OpenBytes(client, testing::PagedPdf(pages, catalog, objects));
  }
  PDFDocument& pdf() { return static_cast<PDFDocument&>(*document); }
  TOCPointer root() { return TOCPointer(pdf().getTOCRoot()); }
  // Reads the object with the given number at generation 0 and resolves it as if an outline item
  // had named it.
  std::shared_ptr<PDFDest> resolve(int object) {
    return pdf().resolveDestination(pdf().store()->GetObject({object, 0}));
  }
};

// Objects 10, 11 and 12 are the pages at index 0, 1 and 2. Object 5 is the root, with the chain
// 20, 21, 22 below it; 23 and 24 are the first children of 20 and 22 and carry the loops.
const std::map<int, std::string> kOutline = {
    {5, "<< /Type /Outlines /First 20 0 R /Last 22 0 R >>"},
    {6, "<< /named [12 0 R /FitH null] >>"},
    {7, "<< /Names [(str) << /D [11 0 R /FitR 1 2 3 4] >>] >>"},
    {20,
     "<< /Title (One) /Parent 5 0 R /Next 21 0 R /Dest [10 0 R /XYZ 10 20 0] "
     "/First 23 0 R >>"},
    {21,
     "<< /Title (Two) /Parent 5 0 R /Next 22 0 R /Prev 20 0 R "
     "/A << /S /URI /URI (http://example.com/) >> >>"},
    {22,
     "<< /Title <FEFF0054006800720065006500E9> /Parent 5 0 R /Prev 21 0 R /Dest /named "
     "/First 24 0 R >>"},
    // A chain that comes back to itself, and an item whose First is its
    // own ancestor.
    {23, "<< /Title (Child) /Parent 20 0 R /Next 23 0 R /A << /S /GoTo /D [1 /Fit] >> >>"},
    {24, "<< /Title (Up) /Parent 22 0 R /First 5 0 R /Dest (str) >>"},
};
// Provides both lookups: Dests for destinations given as names, and the Names tree for those given
// as strings.
const char kCatalog[] = "/Outlines 5 0 R /Dests 6 0 R /Names << /Dests 7 0 R >>";

TEST(Outline, TheTreeWalksWithTitlesDestinationsAndLoopsEnded) {
  Outlined doc(kCatalog, kOutline);
  TOCPointer root = doc.root();
  ASSERT_TRUE(root);
  EXPECT_TRUE(root->hasChildren());
  ASSERT_EQ(root->getChildCount(), 3);
  // The root is only the container of the entries, so it has no location of its own.
  EXPECT_EQ(root->getLocation(), nullptr);

  TOCPointer one(root->getChild(0)), two(root->getChild(1)), three(root->getChild(2));
  // The chain has three items, so index 3 is the first one past its end.
  EXPECT_EQ(root->getChild(3), nullptr);
  EXPECT_EQ(one->getTitle().view(), "One");
  // The title is UTF-16 with a byte order mark; its last unit, 00E9, becomes the two UTF-8 bytes
  // C3 A9.
  EXPECT_EQ(three->getTitle().view(), "Three\xC3\xA9");

  auto* first = static_cast<PDFTOCItem*>(one.get());
  const std::shared_ptr<PDFDest> xyz = first->getDestination();
  ASSERT_TRUE(xyz);
  EXPECT_EQ(xyz->kind, PDFDest::kXYZ);
  EXPECT_EQ(xyz->presence, PDFDest::kLeftTop);  // a zoom of 0 is none
  EXPECT_EQ(xyz->page, doc.pdf().getPageIDForIndex(0));
  EXPECT_EQ(xyz->left, 10);
  EXPECT_EQ(xyz->top, 20);

  // A URI action leads nowhere in the document.
  PDFDest untouched;
  // A marker in the record shows that a failed copy leaves the caller's record as it was.
  untouched.name = "kept";
  EXPECT_FALSE(static_cast<PDFTOCItem*>(two.get())->copyDestination(untouched));
  EXPECT_EQ(untouched.name, "kept");
  EXPECT_EQ(two->getLocation(), nullptr);

  // A name in Dests, FitH with null: Fit.
  const std::shared_ptr<PDFDest> named = static_cast<PDFTOCItem*>(three.get())->getDestination();
  ASSERT_TRUE(named);
  EXPECT_EQ(named->kind, PDFDest::kFit);
  EXPECT_EQ(named->page, doc.pdf().getPageIDForIndex(2));

  // The self-linked chain counts one child; a GoTo with a page index.
  ASSERT_EQ(one->getChildCount(), 1);
  TOCPointer child(one->getChild(0));
  EXPECT_EQ(child->getTitle().view(), "Child");
  const std::shared_ptr<PDFDest> fit = static_cast<PDFTOCItem*>(child.get())->getDestination();
  ASSERT_TRUE(fit);
  // The array is [1 /Fit], reached through the D of a GoTo action; its page is an index from 0,
  // hence the second page.
  EXPECT_EQ(fit->kind, PDFDest::kFit);
  EXPECT_EQ(fit->page, doc.pdf().getPageIDForIndex(1));
  EXPECT_FALSE(child->hasChildren());

  // An item whose First leads back to the root has no children; a string
  // destination through the Names tree, FitR.
  TOCPointer up(three->getChild(0));
  ASSERT_TRUE(up);
  // The ancestors of this item include object 5, which is also its First, so the chain ends before
  // the first child.
  EXPECT_FALSE(up->hasChildren());
  EXPECT_EQ(up->getChildCount(), 0);
  const std::shared_ptr<PDFDest> rect = static_cast<PDFTOCItem*>(up.get())->getDestination();
  // Here (str) is found in the Names tree, its value is a dictionary, and D of that holds the
  // array.
  ASSERT_TRUE(rect);
  EXPECT_EQ(rect->kind, PDFDest::kFitR);
  EXPECT_EQ(rect->left, 1);
  EXPECT_EQ(rect->bottom, 2);
  // The four numbers 1 2 3 4 are left, bottom, right and top, so right is 3 and top 4.
  EXPECT_EQ(rect->right, 3);
  EXPECT_EQ(rect->top, 4);
  nqdoc::Location* location = up->getLocation();
  ASSERT_TRUE(location);
  EXPECT_EQ(location->getPageID(), doc.pdf().getPageIDForIndex(1));
  // getLocation returns a plain pointer that the caller owns, so it is released by hand.
  location->release();
}

TEST(Outline, NoOutlinesNoRootAnEmptyOneNoChildren) {
  // Without Outlines there is no root at all, whereas an Outlines without First, as below, gives a
  // root that has no children.
  Outlined none("", {});
  EXPECT_FALSE(none.root());
  Outlined empty("/Outlines 5 0 R", {{5, "<< /Type /Outlines >>"}});
  TOCPointer root = empty.root();
  ASSERT_TRUE(root);
  EXPECT_FALSE(root->hasChildren());
  EXPECT_EQ(root->getChildCount(), 0);
  EXPECT_EQ(root->getChild(0), nullptr);
}

TEST(Outline, TheCursorWalksForwardAndStartsAgainForEarlierChildren) {
  // Six siblings, objects 20 to 25, linked by Next; the last has no Next and ends the chain.
  std::map<int, std::string> objects = {{5, "<< /First 20 0 R >>"}};
  for (int i = 0; i < 6; ++i)
    objects[20 + i] = "<< /Title (" + std::to_string(i) + ") /Parent 5 0 R" +
                      (i < 5 ? " /Next " + std::to_string(21 + i) + " 0 R" : "") + " >>";
  // An item without a title is counted but not made.
  objects[24] = "<< /Parent 5 0 R /Next 25 0 R >>";
  Outlined doc("/Outlines 5 0 R", objects);
  TOCPointer root = doc.root();
  EXPECT_EQ(root->getChildCount(), 6);
  // From First, 3 takes three steps and 5 two more; 2 and 0 both lie before the cursor, so each
  // starts again from First.
  for (const std::size_t index : {3, 5, 2, 0}) {
    TOCPointer child(root->getChild(index));
    ASSERT_TRUE(child) << index;
    EXPECT_EQ(child->getTitle().view(), std::to_string(index));
  }
  // Two different reasons for null: index 4 is object 24, counted but without a title, while index
  // 6 lies past the end of the six.
  EXPECT_EQ(root->getChild(4), nullptr);
  EXPECT_EQ(root->getChild(6), nullptr);
}

TEST(Destinations, EachKindAsTheArrayGivesIt) {
  // One row holds the array as written in the file and what the record must hold afterwards;
  // fields the kind does not use are expected to stay 0.
  struct Case {
    const char* array;
    std::int32_t kind;
    std::int32_t presence;
    double left, top, zoom;
  } cases[] = {
      {"[10 0 R /XYZ null null null]", PDFDest::kXYZ, PDFDest::kNothing, 0, 0, 0},
      {"[10 0 R /XYZ 10 20 0]", PDFDest::kXYZ, PDFDest::kLeftTop, 10, 20, 0},
      {"[10 0 R /XYZ 10 20 2]", PDFDest::kXYZ, PDFDest::kLeftTopZoom, 10, 20, 2},
      {"[10 0 R /XYZ null 20 1.5]", PDFDest::kXYZ, PDFDest::kTopZoom, 0, 20, 1.5},
      {"[10 0 R /XYZ 5 null 2]", PDFDest::kXYZ, PDFDest::kLeftZoom, 5, 0, 2},
      {"[10 0 R /XYZ 5 null null]", PDFDest::kXYZ, PDFDest::kLeftOnly, 5, 0, 0},
      {"[10 0 R /XYZ null 7 null]", PDFDest::kXYZ, PDFDest::kTopOnly, 0, 7, 0},
      {"[10 0 R /XYZ null null 3]", PDFDest::kXYZ, PDFDest::kZoomOnly, 0, 0, 3},
      {"[10 0 R /XYZ null null 0]", PDFDest::kXYZ, PDFDest::kNothing, 0, 0, 0},
      {"[0 /Fit]", PDFDest::kFit, PDFDest::kNothing, 0, 0, 0},
      {"[10 0 R /FitB]", PDFDest::kFitB, PDFDest::kNothing, 0, 0, 0},
      {"[10 0 R /FitH null]", PDFDest::kFit, PDFDest::kNothing, 0, 0, 0},
      // Coordinates left off the end read as null ones.
      {"[10 0 R /FitH]", PDFDest::kFit, PDFDest::kNothing, 0, 0, 0},
      {"[10 0 R /FitBV]", PDFDest::kFit, PDFDest::kNothing, 0, 0, 0},
      {"[10 0 R /XYZ 10]", PDFDest::kXYZ, PDFDest::kLeftOnly, 10, 0, 0},
      {"[10 0 R /XYZ]", PDFDest::kXYZ, PDFDest::kNothing, 0, 0, 0},
      {"[10 0 R /FitH 300]", PDFDest::kFitH, PDFDest::kNothing, 0, 300, 0},
      {"[10 0 R /FitBH 30]", PDFDest::kFitBH, PDFDest::kNothing, 0, 30, 0},
      {"[10 0 R /FitV 40]", PDFDest::kFitV, PDFDest::kNothing, 40, 0, 0},
      {"[10 0 R /FitBV 41]", PDFDest::kFitBV, PDFDest::kNothing, 41, 0, 0},
      {"<< /D [10 0 R /Fit] >>", PDFDest::kFit, PDFDest::kNothing, 0, 0, 0},
      {"[99 /Fit]", PDFDest::kNone, PDFDest::kNothing, 0, 0, 0},
  };
  // Each row becomes an object of its own, numbered from 30, clear of the page objects, so one
  // document serves all the rows.
  std::map<int, std::string> objects;
  for (std::size_t i = 0; i < std::size(cases); ++i)
    objects[30 + static_cast<int>(i)] = cases[i].array;
  Outlined doc("", objects);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const std::shared_ptr<PDFDest> d = doc.resolve(30 + static_cast<int>(i));
    ASSERT_TRUE(d) << c.array;
    EXPECT_EQ(d->kind, c.kind) << c.array;
    // Presence means something for XYZ only; the other kinds leave it at its default.
    if (c.kind == PDFDest::kXYZ) {
      EXPECT_EQ(d->presence, c.presence) << c.array;
    }
    EXPECT_EQ(d->left, c.left) << c.array;
    EXPECT_EQ(d->top, c.top) << c.array;
    EXPECT_EQ(d->zoom, c.zoom) << c.array;
  }
}

TEST(Destinations, MalformedOnesEndCleanly) {
  Outlined doc("", {{30, "[10 0 R /Unknown]"},
                    {31, "(no array)"},
                    {32, "[10 0 R /FitR 1 2]"},
                    {33, "[10 0 R]"},
                    {34, "[(page) /Fit]"}});
  // An unknown kind gives null, while the arrays below that break the form itself throw.
  EXPECT_FALSE(doc.resolve(30));
  EXPECT_THROW(doc.resolve(31), mvk::corrupt_data);  // a name without Names
  // FitR has two of its four numbers, and unlike the kinds with one coordinate it does not read
  // missing ones as null.
  EXPECT_THROW(doc.resolve(32), mvk::corrupt_data);
  // The array has a page but no kind, which is below the minimum of two elements.
  EXPECT_THROW(doc.resolve(33), mvk::corrupt_data);
  // The first element must be a page index or a page dictionary; a string is neither.
  EXPECT_THROW(doc.resolve(34), mvk::corrupt_data);
}

TEST(Destinations, ADeletedPageLeadsNowhere) {
  Outlined doc("", {{30, "[11 0 R /Fit]"}, {31, "[11 0 R /XYZ 1 2 3]"}});
  // Resolving before the deletion also builds the page index, so the test shows that the edit
  // discards it.
  const std::shared_ptr<PDFDest> before = doc.resolve(30);
  ASSERT_EQ(before->kind, PDFDest::kFit);
  // Object 11 is the page at index 1. After the deletion object 12 takes that index, so a stale
  // page index would lead to the wrong page instead of nowhere.
  ASSERT_TRUE(doc.pdf().deletePages({{1, doc.pdf().getPageIDForIndex(1)}}));
  EXPECT_EQ(doc.resolve(30)->kind, PDFDest::kNone);
  EXPECT_EQ(doc.resolve(31)->kind, PDFDest::kNone);
  // The record made before leads nowhere now either.
  EXPECT_FALSE(isValidPage(before->page));
}

TEST(Destinations, EqualityComparesOnlyWhatTheKindGives) {
  Outlined doc("", {});
  const nqdoc::PageID page = doc.pdf().getPageIDForIndex(0);
  // A zoom of 0 and no zoom are the same.
  EXPECT_EQ(PDFDest(false, PDFDest::kLeftTopZoom, page, 1, 2, 0),
            PDFDest(false, PDFDest::kLeftTop, page, 1, 2, 5));
  // Left agrees and top differs, 2 against 3, which is enough to make them unequal.
  EXPECT_FALSE(PDFDest(false, PDFDest::kLeftTop, page, 1, 2, 0) ==
               PDFDest(false, PDFDest::kLeftTop, page, 1, 3, 0));
  EXPECT_EQ(PDFDest(PDFDest::kFitH, page, 4), PDFDest(PDFDest::kFitH, page, 4));
  // Both keep 4 in top, but the kinds differ, and that alone decides.
  EXPECT_FALSE(PDFDest(PDFDest::kFitH, page, 4) == PDFDest(PDFDest::kFitBH, page, 4));
  EXPECT_FALSE(PDFDest(PDFDest::kFitV, page, 4) == PDFDest(PDFDest::kFitV, page, 5));
  // The constructor with one value accepts only the kinds that use one, so kFit is turned into
  // kNone.
  EXPECT_EQ(PDFDest(PDFDest::kFit, page, 0).kind, PDFDest::kNone);
  // Destination locations compare equal when they lead to the same place.
  auto a = std::make_shared<PDFDest>(false, PDFDest::kLeftTop, page, 1, 2, 0);
  // Two separate records with the same content, so an equal result comes from the values and not
  // from a shared pointer.
  auto b = std::make_shared<PDFDest>(false, PDFDest::kLeftTop, page, 1, 2, 0);
  nqdoc::Location* la =
      PDFLocation::create(doc.pdf(), PDFLocation::kDestinationLocation, page, {}, a);
  nqdoc::Location* lb =
      PDFLocation::create(doc.pdf(), PDFLocation::kDestinationLocation, page, {}, b);
  bool comparable = false;
  EXPECT_EQ(la->compare(*lb, &comparable), 0);
  EXPECT_TRUE(comparable);
  // The location shares this record, so a change made through b is seen by the next comparison.
  b->top = 3;
  la->compare(*lb, &comparable);
  // Locations that lead to different places have no order: the answer is given through the flag,
  // and the return value is not looked at.
  EXPECT_FALSE(comparable);
  la->release();
  lb->release();
}

}  // namespace
}  // namespace empdf

namespace empdf {
namespace {

// The outline as {title, kind, page from 1, kids}, in qpdf's JSON form
// (kind the name of the destination's kind, page null without one).
nlohmann::json OutlineAsJson(PDFDocument& pdf, nqdoc::TOCItem& item, int depth) {
  // Indexed by PDFDest::Kind, so the order must follow the values 0 to 7. kNone is -1 and must be
  // ruled out before the lookup.
  static const char* const kKinds[] = {"/XYZ",  "/Fit",  "/FitH",  "/FitV",
                                       "/FitR", "/FitB", "/FitBH", "/FitBV"};
  nlohmann::json kids = nlohmann::json::array();
  const std::int64_t count = item.getChildCount();
  // The depth test stops the recursion: at depth 64 an item is given an empty list of kids.
  for (std::int64_t i = 0; i < count && depth < 64; ++i) {
    TOCPointer child(item.getChild(static_cast<std::size_t>(i)));
    // A child without a string title is counted but comes back as null, so it is left out of the
    // list.
    if (!child) continue;
    nlohmann::json entry;
    entry["title"] = std::string(child->getTitle().view());
    const std::shared_ptr<PDFDest> d = static_cast<PDFTOCItem*>(child.get())->getDestination();
    if (d && d->kind != PDFDest::kNone) {
      entry["kind"] = kKinds[d->kind];
      // getPageIndex counts from 0 and qpdf's destpageposfrom1 from 1.
      entry["page"] = pdf.getPageIndex(d->page) + 1;
    } else {
      // The keys are written even without a destination, because the comparison is of whole JSON
      // values and a missing key is not equal to null.
      entry["kind"] = nullptr;
      entry["page"] = nullptr;
    }
    entry["kids"] = OutlineAsJson(pdf, *child, depth + 1);
    kids.push_back(entry);
  }
  return kids;
}

// mutool's outline, item by item in the walk's order: the page and kind
// of each, where it gives one.
struct MutoolItem {
  std::string kind;
  // Page 0 marks an item without a target, since mutool counts its pages from 1.
  int page = 0;
};
std::vector<MutoolItem> MutoolOutline(const std::string& path) {
  std::vector<MutoolItem> items;
  const std::string shown =
      folivo::testing::RunCommand("mutool show " + folivo::testing::ShellQuote(path) +
                                  " outline 2>/dev/null")
          .out;
  std::istringstream lines(shown);
  // Group 1 is the page, group 2 the form of the view and group 3 the name after view=. So
  // #page=3&view=FitH gives page 3 and /FitH, and #page=2&zoom gives page 2 and /XYZ.
  const std::regex target(R"(#page=(\d+)&(zoom|view=(\w+)|viewrect))");
  for (std::string line; std::getline(lines, line);) {
    MutoolItem item;
    std::smatch m;
    if (std::regex_search(line, m, target)) {
      item.page = std::stoi(m[1]);
      item.kind = m[2] == "zoom" ? "/XYZ" : m[2] == "viewrect" ? "/FitR" : "/" + m[3].str();
    }
    // A line without a target is kept as an empty item, because the position in this list is what
    // ties an entry to qpdf's item.
    items.push_back(item);
  }
  return items;
}

// qpdf's outline in the form of OutlineAsJson. A chain is cut where it
// comes back to an item of its own or to an ancestor, as the document's
// walk ends there. Where qpdf gives no destination (it does not follow a
// named destination whose value is a dictionary with D), mutool's reading
// of the same item stands in; a destination array whose page is no page
// leads nowhere.
nlohmann::json QpdfOutlineAsJson(const nlohmann::json& items, std::vector<std::string>& ancestors,
                                 const std::vector<MutoolItem>& mutool, std::size_t& at) {
  nlohmann::json kids = nlohmann::json::array();
  // Holds the items met on this level only, while ancestors is shared by all levels and holds the
  // path down to here.
  std::vector<std::string> chain;
  for (const nlohmann::json& item : items) {
    const std::string object = item["object"].get<std::string>();
    if (std::find(ancestors.begin(), ancestors.end(), object) != ancestors.end() ||
        std::find(chain.begin(), chain.end(), object) != chain.end())
      break;
    chain.push_back(object);
    // Numbers the items before their kids, in the order mutool prints its lines. The counter is
    // shared by reference across the recursion, and items cut off by the loop check take no
    // number.
    const std::size_t mine = at++;
    nlohmann::json entry;
    entry["title"] = item["title"];
    const nlohmann::json& dest = item["dest"];
    const nlohmann::json& page = item["destpageposfrom1"];
    // A destination array whose page is not a number fails this test and the next one, which wants
    // no array, and so ends with nulls.
    if (dest.is_array() && dest.size() >= 2 && page.is_number()) {
      std::string kind = dest[1].get<std::string>();
      // A one-coordinate kind without its coordinate is a Fit.
      if ((kind == "/FitH" || kind == "/FitV" || kind == "/FitBH" || kind == "/FitBV") &&
          (dest.size() < 3 || dest[2].is_null()))
        kind = "/Fit";
      entry["kind"] = kind;
      entry["page"] = page;
    } else if (!dest.is_array() && mine < mutool.size() && mutool[mine].page > 0) {
      entry["kind"] = mutool[mine].kind;
      entry["page"] = mutool[mine].page;
    } else {
      entry["kind"] = nullptr;
      entry["page"] = nullptr;
    }
    // The item is on the path only while its kids are converted; removing it afterwards keeps it
    // from counting as an ancestor of its later siblings.
    ancestors.push_back(object);
    entry["kids"] = QpdfOutlineAsJson(item["kids"], ancestors, mutool, at);
    ancestors.pop_back();
    kids.push_back(entry);
  }
  return kids;
}

TEST(Outline, CorpusOutlinesEqualQpdfs) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  const char* files[] = {"qpdf/qpdf/qtest/qpdf/page-labels-and-outlines.pdf",
                         "qpdf/qpdf/qtest/qpdf/outlines-with-old-root-dests.pdf",
                         "qpdf/qpdf/qtest/qpdf/outlines-with-old-root-dests-dict.pdf",
                         "qpdf/qpdf/qtest/qpdf/outlines-split-01-10.pdf",
                         "qpdf/qpdf/qtest/qpdf/outlines-with-loop.pdf",
                         "pypdf/006-pdflatex-outline/pdflatex-outline.pdf",
                         "pdfjs/test/pdfs/outline_goto_action.pdf",
                         "pdfjs/test/pdfs/bug1907000_reduced.pdf"};
  int compared = 0;
  for (const char* name : files) {
    const std::filesystem::path path = corpus / name;
    if (!std::filesystem::exists(path)) continue;
    const auto qpdf = folivo::testing::RunCommand("qpdf --json=2 --json-key=outlines " +
                                                  folivo::testing::ShellQuote(path.string()));
    // The last argument turns off exceptions: output that is not JSON gives a discarded value, and
    // the file is skipped below.
    const nlohmann::json peer = nlohmann::json::parse(qpdf.out, nullptr, false);
    if (peer.is_discarded() || !peer.contains("outlines")) continue;
    testing::RecordingClient client;
    auto document = testing::OpenDocument(client, testing::FileURL(path.string()));
    auto& pdf = static_cast<PDFDocument&>(*document);
    TOCPointer root(pdf.getTOCRoot());
    // A document without a root is compared as an empty list, so qpdf must find no outline there
    // either.
    const nlohmann::json ours = root ? OutlineAsJson(pdf, *root, 0) : nlohmann::json::array();
    std::vector<std::string> ancestors;
    // Starts at 0 for each file, because it counts positions in that file's own mutool list.
    std::size_t at = 0;
    EXPECT_EQ(ours,
              QpdfOutlineAsJson(peer["outlines"], ancestors, MutoolOutline(path.string()), at))
        << name;

    ++compared;
  }
  // Files that are absent or that qpdf gives no outline for are skipped, so at least five of the
  // eight must really have been compared.
  EXPECT_GE(compared, 5);
}

}  // namespace
}  // namespace empdf
