#include "engine/textextract/page_structure.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <map>
#include <memory>
#include <string>

#include "engine/content/page_display_list.h"
#include "engine/document/document.h"
#include "engine/document/page_map.h"
#include "engine/document/testing/test_document.h"
#include "engine/foundation/base/context_lock.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/resource_pool.h"
#include "engine/render/document_fonts_installer.h"
#include "engine/store/test_pdf.h"
#include "engine/textextract/mark_handler.h"
#include "engine/textextract/text_copy.h"
#include "engine/foundation/base/utf32_to_utf8.h"
#include "tests/support/guarded_thread.h"

namespace morvane::pdf::textextract {
namespace {

// A tagged page (3) with the content given; the ParentTree's entry 0 is
// the array of elements by MCID given, other objects as given.
std::unique_ptr<mvk::pdf::document> TaggedPage(const std::string& content,
                                               const std::string& owners,
                                               std::map<std::int32_t, std::string> more) {
  render::InstallDocumentFonts();
  std::map<std::int32_t, std::string> objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R /MarkInfo << /Marked true >> /StructTreeRoot 9 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 >>"},
      {3,
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /StructParents 0 /Contents 4 0 R "
       "/Resources << /Font << /F1 5 0 R >> >> >>"},
      {4, store::testing::StreamObject("", content)},
      {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
      {6, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"},
      {8, "<< /Nums [0 [" + owners + "]] >>"},
      {9, "<< /Type /StructTreeRoot /K [20 0 R] /ParentTree 8 0 R /RoleMap << /Para /P >> >>"},
  };
  objects.merge(more);
  auto document = mvk::pdf::testing::OpenDocument(objects);
  EXPECT_TRUE(document->store().Open());
  return document;
}

document::PageID TaggedFirstPage(mvk::pdf::document& document) {
  return document::GetPageMap(document.caches(), document.store()).GetPageIDForIndex(0);
}

// The tree: each node as kind[key], a leaf with its entry range, children
// in braces.
std::string Describe(const StructureNode& node, std::uint64_t key) {
  std::string out = std::to_string(node.layout->kind) + "[" + std::to_string(key) + "]";
  if (const content::ContentRange* range = node.leafRange())
    out += std::to_string(range->start.entry) + "-" + std::to_string(range->end.entry);
  if (!node.childMap.empty()) {
    out += "{";
    for (const auto& [k, child] : node.childMap) out += Describe(*child, k) + " ";
    out.back() = '}';
  }
  return out;
}

std::string TreeOf(mvk::pdf::document& document) {
  const std::shared_ptr<PageStructure> structure =
      GetPageStructure(document, TaggedFirstPage(document));
  return Describe(*structure->ActiveRoot(), 0);
}

// Entries: 1 the list's own q, then one per operator (BT and ET included).
TEST(TaggedStructure, RangesRunFromTheFirstDrawingToTheClosingEMC) {
  const std::map<std::int32_t, std::string> one = {
      {20, "<< /S /P /P 9 0 R /Pg 3 0 R /K [0 1 2 3] >>"}};
  struct Case {
    const char* content;
    const char* tree;
  };
  const Case cases[] = {
      // Nothing marked: the root alone.
      {"BT /F1 12 Tf (a) Tj ET", "0[0]"},
      // Two Tj: from the first (entry 5) to the EMC (entry 8).
      {"/P <</MCID 0>> BDC BT /F1 12 Tf (a) Tj (b) Tj ET EMC", "0[0]{2[0]{16[0]5-8}}"},
      // A nested BMC first: the range starts at the BDC.
      {"/P <</MCID 0>> BDC /Span BMC BT /F1 12 Tf (a) Tj ET EMC EMC", "0[0]{2[0]{16[0]2-9}}"},
      // A marked point does not end the sequence.
      {"/P <</MCID 0>> BDC BT /F1 12 Tf (a) Tj ET /X MP 0 0 5 5 re f EMC", "0[0]{2[0]{16[0]5-10}}"},
      // Nested MCIDs: the outer range stops growing when the inner begins.
      {"/P <</MCID 0>> BDC BT /F1 12 Tf (a) Tj ET /P <</MCID 1>> BDC BT (b) Tj ET EMC EMC",
       "0[0]{2[0]{16[0]5-5 16[1]9-12}}"},
      // A second sequence of the same MCID keeps the first one's range.
      {"/P <</MCID 0>> BDC BT /F1 12 Tf (a) Tj ET EMC /P <</MCID 0>> BDC BT (b) Tj ET EMC",
       "0[0]{2[0]{16[0]5-7}}"},
  };
  for (const Case& c : cases) {
    auto doc = TaggedPage(c.content, "20 0 R 20 0 R 20 0 R 20 0 R", one);
    EXPECT_EQ(TreeOf(*doc), c.tree) << c.content;
  }
}

// Leaves follow K, not the painting order; a bare MCID counts its position
// among all kids; unmapped roles are laid out as P.
TEST(TaggedStructure, ChildrenFollowKOrder) {
  auto doc = TaggedPage(
      "/P <</MCID 2>> BDC BT /F1 12 Tf 10 10 Td (late) Tj ET EMC "
      "/P <</MCID 1>> BDC BT /F1 12 Tf 10 50 Td (early) Tj ET EMC "
      "/P <</MCID 0>> BDC BT /F1 12 Tf 10 90 Td (first) Tj ET EMC",
      "21 0 R 20 0 R 20 0 R",
      {{20, "<< /S /Sect /P 9 0 R /Pg 3 0 R /K [21 0 R 1 << /Type /MCR /MCID 2 >>] >>"},
       {21, "<< /S /Custom /P 20 0 R /Pg 3 0 R /K 0 >>"}});
  const std::shared_ptr<PageStructure> structure = GetPageStructure(*doc, TaggedFirstPage(*doc));
  EXPECT_EQ(Describe(*structure->ActiveRoot(), 0),
            "0[0]{1[0]{2[0]{16[0]20-22} 16[1]13-15 16[2]6-8}}");
  // Reading order: the last painted text is read first.
  ContentPointLessThan_StructureOrder<PageStructure> less{structure.get()};
  ContentPoint late, first;
  late.page = first.page = structure->page;
  late.entry = 6;
  first.entry = 20;
  EXPECT_TRUE(less(first, late));
  EXPECT_FALSE(less(late, first));
  EXPECT_EQ(structure->textDirection, 0);
}

// A sequence that cannot be resolved loses only itself.
TEST(TaggedStructure, UnresolvedSequencesLoseOnlyThemselves) {
  const std::string content =
      "/P <</MCID -1>> BDC BT /F1 12 Tf (a) Tj ET EMC "
      "/P <</MCID 2147483648>> BDC BT /F1 12 Tf (b) Tj ET EMC "
      "/P <</MCID 7>> BDC BT /F1 12 Tf (c) Tj ET EMC "
      "/P <</MCID 1>> BDC BT /F1 12 Tf (d) Tj ET EMC "
      "/P <</MCID 2>> BDC BT /F1 12 Tf (e) Tj ET EMC "
      "/P <</MCID 3>> BDC BT /F1 12 Tf (f) Tj ET EMC "
      "/P <</MCID 4>> BDC BT /F1 12 Tf (g) Tj ET EMC "
      "/P <</MCID 5>> BDC BT /F1 12 Tf (h) Tj ET EMC "
      "/P <</MCID 0>> BDC BT /F1 12 Tf (i) Tj ET EMC";
  auto doc = TaggedPage(content, "20 0 R 21 0 R 22 0 R 23 0 R 24 0 R null",
                        {{20, "<< /S /P /P 9 0 R /Pg 3 0 R /K [0] >>"},
                         // MCID 1 on another page; no Pg anywhere; a P loop;
                         // not in its parent's K.
                         {21, "<< /S /P /P 20 0 R /K << /Type /MCR /Pg 6 0 R /MCID 1 >> >>"},
                         {22, "<< /S /P /P << /S /Div >> /K 2 >>"},
                         {23, "<< /S /P /P 25 0 R /Pg 3 0 R /K 3 >>"},
                         {25, "<< /S /P /P 23 0 R >>"},
                         {24, "<< /S /P /P 20 0 R /Pg 3 0 R /K 4 >>"}});
  EXPECT_EQ(TreeOf(*doc), "0[0]{2[0]{16[0]53-55}}");
}

// The issue's hostile cases end in a structure in bounded time: 100,000
// MCIDs of one element, each looked up once in the element's table.
TEST(TaggedStructure, ManyMcidsOfOneElementBuildInLinearTime) {
  constexpr int kCount = 100000;
  std::string content, kids, owners;
  for (int i = 0; i < kCount; ++i) {
    content += "/P <</MCID " + std::to_string(i) + ">> BDC 0 0 1 1 re f EMC\n";
    kids += std::to_string(i) + " ";
    owners += "20 0 R ";
  }
  auto doc =
      TaggedPage(content, owners, {{20, "<< /S /P /P 9 0 R /Pg 3 0 R /K [" + kids + "] >>"}});
  const std::clock_t start = std::clock();
  const std::shared_ptr<PageStructure> structure = GetPageStructure(*doc, TaggedFirstPage(*doc));
  const double seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  const StructureNode* element = structure->ActiveRoot()->children().at(0);
  EXPECT_EQ(element->children().size(), static_cast<std::size_t>(kCount));
  EXPECT_EQ(element->children().back()->order(), kCount + 1);
  // CPU time, with ample room for sanitizers: a quadratic search would take
  // minutes.
  EXPECT_LT(seconds, 120);
}

// A sequence of an element 10,000 levels deep is lost (its path to the root
// is longer than a structure walk allows), its neighbours are not.
TEST(TaggedStructure, DeepNestingLosesOnlyItsOwnSequence) {
  std::map<std::int32_t, std::string> objects = {
      {20, "<< /S /Document /P 9 0 R /K [100 0 R 21 0 R] >>"},
      {21, "<< /S /P /P 20 0 R /Pg 3 0 R /K 1 >>"}};
  constexpr int kDepth = 10000;
  for (int i = 0; i < kDepth; ++i) {
    const int number = 100 + i;
    const std::string parent = i == 0 ? "20 0 R" : std::to_string(number - 1) + " 0 R";
    const std::string kid = i + 1 < kDepth ? std::to_string(number + 1) + " 0 R" : "0";
    objects[number] = "<< /S /Div /P " + parent + " /Pg 3 0 R /K [" + kid + "] >>";
  }
  auto doc = TaggedPage(
      "/P <</MCID 0>> BDC BT /F1 12 Tf (deep) Tj ET EMC /P <</MCID 1>> BDC BT (near) Tj ET EMC",
      std::to_string(100 + kDepth - 1) + " 0 R 21 0 R", objects);
  EXPECT_EQ(TreeOf(*doc), "0[0]{1[0]{2[1]{16[0]10-12}}}");
}

TEST(TaggedStructure, CachedPerPageVersion) {
  auto doc = TaggedPage("/P <</MCID 0>> BDC BT /F1 12 Tf (a) Tj ET EMC", "20 0 R",
                        {{20, "<< /S /P /P 9 0 R /Pg 3 0 R /K 0 >>"}});
  const document::PageID page = TaggedFirstPage(*doc);
  std::shared_ptr<PageStructure> first = GetPageStructure(*doc, page);
  EXPECT_EQ(GetPageStructure(*doc, page), first);
  StructureCache& cache = GetTaggedStructureCache(doc->caches());
  EXPECT_EQ(cache.size(), 1u);

  // Held through a purge: the entry stays while the structure is held (the
  // page's display list may go, and with it the key of later requests).
  mvk::default_resource_pool().purge(0);
  EXPECT_EQ(first->ActiveRoot()->children().size(), 1u);
  EXPECT_EQ(first->ActiveRoot()->children().at(0)->children().size(), 1u);
  EXPECT_GE(cache.size(), 1u);

  // An edit of the page makes a new version and a new structure.
  doc->store().GetObject({3, 0}).AsDictionary().SetInteger("Rotate", 90);
  std::shared_ptr<PageStructure> edited = GetPageStructure(*doc, page);
  EXPECT_NE(edited, first);
  EXPECT_EQ(GetPageStructure(*doc, page), edited);
  first.reset();
  edited.reset();
  mvk::default_resource_pool().purge(0);
  EXPECT_EQ(cache.size(), 0u);
}

// Two threads missing one key both build; the first insertion wins and both
// get it.
TEST(TaggedStructure, ThreadsMissingOneKeyShareTheFirstInserted) {
  auto doc = TaggedPage("/P <</MCID 0>> BDC BT /F1 12 Tf (a) Tj ET EMC", "20 0 R",
                        {{20, "<< /S /P /P 9 0 R /Pg 3 0 R /K 0 >>"}});
  const document::PageID page = TaggedFirstPage(*doc);
  std::shared_ptr<PageStructure> got[2];
  std::atomic<int> ready{0};
  {
    auto race = [&](int thread) {
      return [&, thread] {
        ready.fetch_add(1);
        while (ready.load() < 2) {
        }
        // Engine threads hold the context lock: they take turns at the
        // baton, and wait for each other's parse of the page's content.
        const ContextLock lock;
        got[thread] = GetPageStructure(*doc, page);
      };
    };
    folivo::testing::GuardedThread a(race(0));
    folivo::testing::GuardedThread b(race(1));
  }
  ASSERT_TRUE(got[0]);
  EXPECT_EQ(got[0], got[1]);
  EXPECT_EQ(GetTaggedStructureCache(doc->caches()).size(), 1u);
}

// Without marked structure the page's structure is inferred, in the other
// cache.
// Copy in the tagged order keeps a row's cells apart and reads a space
// where a leaf's text goes on to the next line, as pdftotext does.
TEST(TaggedStructure, CopyKeepsCellsApartAndLinesOfALeafSpaced) {
  const auto document = TaggedPage(
      "/TH <</MCID 0>> BDC BT /F1 10 Tf 10 150 Td (Name) Tj ET EMC "
      "/TD <</MCID 1>> BDC BT /F1 10 Tf 80 150 Td (Value) Tj ET EMC "
      "/P <</MCID 2>> BDC BT /F1 10 Tf 10 100 Td (first line of) Tj 0 -12 Td (the paragraph) Tj ET EMC",
      "23 0 R 24 0 R 25 0 R",
      {{20, "<< /S /Div /P 9 0 R /K [21 0 R 25 0 R] >>"},
       {21, "<< /S /Table /P 20 0 R /K [22 0 R] >>"},
       {22, "<< /S /TR /P 21 0 R /K [23 0 R 24 0 R] >>"},
       {23, "<< /S /TH /P 22 0 R /Pg 3 0 R /K 0 >>"},
       {24, "<< /S /TD /P 22 0 R /Pg 3 0 R /K 1 >>"},
       {25, "<< /S /P /P 20 0 R /Pg 3 0 R /K 2 >>"}});
  content::ContentRange range;
  range.start.page = range.end.page = TaggedFirstPage(*document);
  range.end.entry = range.end.string = range.end.glyph = ~std::uint64_t{0};
  range.end.after = 1;
  std::vector<std::uint32_t> text;
  CopyTextInRange(*document, range, true, text);
  std::string out;
  for (std::uint32_t c : text) mvk::append_utf8(out, c);
  EXPECT_EQ(out, "Name\nValue\nfirst line of the paragraph");
}

TEST(TaggedStructure, UntaggedPagesAreInferred) {
  auto doc = TaggedPage("BT /F1 12 Tf 20 100 Td (a) Tj ET", "", {});
  doc->store().GetRoot().Remove("MarkInfo");
  const std::shared_ptr<PageStructure> structure = GetPageStructure(*doc, TaggedFirstPage(*doc));
  ASSERT_TRUE(structure->statistics.has_value());
  EXPECT_EQ(GetUntaggedStructureCache(doc->caches()).size(), 1u);
  EXPECT_EQ(GetTaggedStructureCache(doc->caches()).size(), 0u);
}

}  // namespace
}  // namespace morvane::pdf::textextract
