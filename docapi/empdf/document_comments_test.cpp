// The document's comment operations over its comment manager: summaries
// top of the page first, delete with replies, detach and attach, the
// active comment, creating a reply, the hit test's preference for sticky
// notes, and a crowded page's comment found and edited without making
// them all.
#include "docapi/empdf/document_comments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "docapi/empdf/pdf_comment.h"
#include "docapi/empdf/pdf_comment_manager.h"
#include "docapi/empdf/pdf_document.h"
#include "docapi/empdf/pdf_renderer.h"
#include "docapi/empdf/testing/paged_pdf.h"
#include "docapi/empdf/testing/recording_client.h"
#include "docapi/nq/comment.h"
#include "engine/document/page_map.h"
#include "engine/store/array.h"
#include "engine/store/indirect_object.h"
#include "engine/store/store.h"
#include "engine/store/test_values.h"
#include "tests/support/crowded_page.h"

namespace empdf {
namespace {

namespace store = morvane::pdf::store;

// Page 10's comments: a note (20) under an ink stroke drawn after it (22),
// a highlight at the top (21) with its popup (24) and two replies (23,
// 25), a strike-out in the middle (26).
std::string CommentedPdf() {
  return testing::PagedPdf(
      1, "",
      {{5, "[20 0 R 21 0 R 22 0 R 23 0 R 24 0 R 25 0 R 26 0 R]"},
       {20, "<< /Type /Annot /Subtype /Text /Rect [100 100 120 120] /Contents (note) >>"},
       {21,
        "<< /Type /Annot /Subtype /Highlight /Rect [10 250 100 270] /Popup 24 0 R "
        "/QuadPoints [10 270 100 270 10 250 100 250] /Contents (top) >>"},
       {22,
        "<< /Type /Annot /Subtype /Ink /Rect [90 90 130 130] /InkList [[90 90 130 130]] "
        "/Contents (ink) >>"},
       {23, "<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] /IRT 21 0 R /Contents (r1) >>"},
       {24, "<< /Type /Annot /Subtype /Popup /Rect [0 0 1 1] /Parent 21 0 R >>"},
       {25, "<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] /IRT 21 0 R /Contents (r2) >>"},
       {26,
        "<< /Type /Annot /Subtype /StrikeOut /Rect [10 150 100 170] "
        "/QuadPoints [10 170 100 170 10 150 100 150] /Contents (middle) >>"}});
}

struct Commented {
  testing::RecordingClient client;
  testing::DocumentPointer document;
  Commented() {
    // Annots 5 0 R on page 10: PagedPdf's pages carry none, so patch it in.
    std::string bytes = CommentedPdf();
    const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>";
    bytes.replace(bytes.find(page), page.size(),
                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots 5 0 R >>");
    document = testing::OpenBytes(client, bytes);
  }
  PDFDocument& pdf() { return static_cast<PDFDocument&>(*document); }
  nqdoc::PageID page() { return pdf().getPageIDForIndex(0); }
  std::vector<std::string> summaries(bool replies) {
    std::vector<std::string> texts;
    for (const auto& summary : pdf().getPageCommentSummaries(page(), replies))
      texts.emplace_back(std::string(summary->contents.view()) + (summary->isReply ? "*" : ""));
    return texts;
  }
  PDFComment* comment(int number) {
    CommentList* list = pdf().commentManager()->getPDFCommentListForPage(page());
    for (const auto& entry : *list) {
      auto* c = dynamic_cast<PDFComment*>(entry.get());
      if (c && c->annotation().indirect_object()->reference().number == number) return c;
    }
    return nullptr;
  }
  std::string annots() { return store::testing::Describe(pdf().store()->GetObject({5, 0})); }
};

TEST(DocumentComments, SummariesRunTopToBottomWithRepliesAfterTheirComment) {
  Commented doc;
  EXPECT_EQ(doc.summaries(false), (std::vector<std::string>{"top", "middle", "ink", "note"}));
  EXPECT_EQ(doc.summaries(true),
            (std::vector<std::string>{"top", "r1*", "r2*", "middle", "ink", "note"}));
  // The page's lists were loaded by the summaries and dropped again.
  EXPECT_FALSE(doc.pdf().commentManager()->isPageLoaded(doc.page()));
  EXPECT_THROW(doc.pdf().getPageCommentSummaries(nqdoc::PageID{}, false), mvk::corrupt_data);
}

TEST(DocumentComments, DeletingACommentTakesItsRepliesAndPopup) {
  Commented doc;
  PDFComment* top = doc.comment(21);
  ASSERT_TRUE(top);
  ASSERT_TRUE(doc.pdf().setActiveComment(top));
  const std::vector<nqdoc::SharedComment> removed = doc.pdf().deleteComment(top);
  ASSERT_EQ(removed.size(), 3u);
  EXPECT_EQ(removed.back().get(), top);
  EXPECT_EQ(doc.annots(), "[20 0 R 22 0 R 26 0 R]");
  EXPECT_EQ(doc.pdf().activeComment(), nullptr);
  EXPECT_EQ(doc.comment(23), nullptr);
}

TEST(DocumentComments, DetachAndAttachLeaveAnnotsAlone) {
  Commented doc;
  PDFComment* ink = doc.comment(22);
  const std::string before = doc.annots();
  const auto [detached, index] = doc.pdf().detachComment(ink);
  ASSERT_TRUE(detached);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(doc.annots(), before);
  EXPECT_EQ(doc.comment(22), nullptr);
  doc.pdf().attachComment(detached, &index);
  EXPECT_EQ(doc.comment(22), ink);
  EXPECT_EQ(doc.pdf().detachComment(nullptr).first, nullptr);
}

TEST(DocumentComments, OneActiveCommentAtATime) {
  Commented doc;
  PDFComment* a = doc.comment(20);
  PDFComment* b = doc.comment(22);
  EXPECT_TRUE(doc.pdf().setActiveComment(a));
  EXPECT_FALSE(doc.pdf().setActiveComment(b));
  EXPECT_EQ(doc.pdf().activeComment(), a);
  EXPECT_FALSE(doc.pdf().clearActiveComment(b));
  EXPECT_TRUE(doc.pdf().clearActiveComment(a));
  EXPECT_FALSE(doc.pdf().setActiveComment(nullptr));
}

TEST(DocumentComments, FindingByIdentifierAndCreatingAReply) {
  Commented doc;
  PDFComment* top = doc.comment(21);
  const nqdoc::CommentID id = top->getCommentID();
  uft::Dict properties = uft::Dict::create(8);
  EXPECT_EQ(doc.pdf().getCommentForID(id, doc.page(), properties, 1), top);

  uft::Dict request = uft::Dict::create(8);
  request.set(uft::Value::fromInt(nqdoc::prop::kType), uft::Value::fromInt(nqdoc::kCommentText));
  request.set(uft::Value::fromInt(nqdoc::prop::kPage), uft::Value::fromInt(doc.page().m_id));
  const nqdoc::SharedComment reply = doc.pdf().createComment(request, &id);
  auto* made = dynamic_cast<PDFComment*>(reply.get());
  ASSERT_TRUE(made);
  EXPECT_EQ(store::testing::Describe(made->annotation().GetUnresolved("IRT")), "21 0 R");
  EXPECT_EQ(store::testing::Describe(made->annotation().Get("RT")), "/R");
  EXPECT_EQ(doc.pdf().commentManager()->getPDFCommentListForPage(doc.page())->back(), reply);
  // Without a page nothing is made.
  EXPECT_FALSE(doc.pdf().createComment(uft::Dict::create(1), nullptr));
}

TEST(DocumentComments, AStickyNoteUnderAnInkStrokeIsHitFirst) {
  Commented doc;
  uft::Dict properties = uft::Dict::create(8);
  EXPECT_EQ(hitTestComments(doc.pdf(), doc.page(), 110, 110, properties, 1), doc.comment(20));
  EXPECT_EQ(hitTestComments(doc.pdf(), doc.page(), 280, 20, properties, 1), nullptr);
  // The renderer's comment hit test is this one, with the comment's
  // properties read.
  auto* renderer = static_cast<PDFRenderer*>(doc.pdf().createRenderer(nullptr));
  ASSERT_TRUE(renderer);
  uft::Dict read = uft::Dict::create(8);
  EXPECT_EQ(renderer->hitTestForComments({110, 110, doc.page()}, read, 1), doc.comment(20));
  EXPECT_FALSE(read.get(uft::Value::fromInt(nqdoc::prop::kIsReply)).isNull());
  EXPECT_EQ(renderer->hitTestForComments({280, 20, doc.page()}, read, 1), nullptr);
  renderer->release();
}

// The comment at a point through the page's index is the first summary
// holding it, as the scan of every summary finds it (replies and popups
// never), on the commented page and on a crowded one, without making the
// page's comments; a comment moved, deleted or added is found where it
// is now.
TEST(DocumentComments, TheCommentAtAPointIsTheFirstSummaryHoldingItAndFollowsEdits) {
  constexpr std::int32_t kNotes[] = {nqdoc::kCommentText, nqdoc::kCommentFreeText};
  constexpr std::int32_t kAll[] = {nqdoc::kCommentText, nqdoc::kCommentFreeText, nqdoc::kCommentInk,
                                   nqdoc::kCommentHighlight, nqdoc::kCommentStrikeOut};
  const auto text = [](const std::shared_ptr<nqdoc::CommentSummary>& s) {
    return s ? std::string(s->contents.view()) : std::string("none");
  };
  // The index's answer at every few points of the page, for both kinds of
  // ask, against a scan of the page's summaries.
  const auto agree = [&](PDFDocument& pdf, const nqdoc::PageID& page, double width, double height) {
    const auto summaries = pdf.getPageCommentSummaries(page, false);
    for (double y = 0.5; y < height; y += height / 41)
      for (double x = 0.5; x < width; x += width / 37)
        for (std::span<const std::int32_t> subtypes : {std::span<const std::int32_t>(kNotes), std::span<const std::int32_t>(kAll)}) {
          std::shared_ptr<nqdoc::CommentSummary> scanned;
          for (const auto& s : summaries)
            if (std::find(subtypes.begin(), subtypes.end(), s->subtype) != subtypes.end() && x >= s->bounds[0] &&
                x <= s->bounds[2] && y >= s->bounds[1] && y <= s->bounds[3]) {
              scanned = s;
              break;
            }
          const auto indexed = pdf.getCommentSummaryAt(page, x, y, subtypes);
          if ((indexed ? indexed->id : nqdoc::CommentID{}) != (scanned ? scanned->id : nqdoc::CommentID{}))
            return ::testing::AssertionFailure() << x << "," << y << ": " << text(indexed) << " against " << text(scanned);
        }
    return ::testing::AssertionSuccess();
  };
  Commented doc;
  PDFCommentManager& manager = *doc.pdf().commentManager();
  EXPECT_EQ(text(doc.pdf().getCommentSummaryAt(doc.page(), 110, 110, kNotes)), "note");
  EXPECT_FALSE(manager.isPageLoaded(doc.page())) << "the page's comments were made for one click";
  EXPECT_EQ(text(doc.pdf().getCommentSummaryAt(doc.page(), 125, 125, kAll)), "ink");
  EXPECT_EQ(text(doc.pdf().getCommentSummaryAt(doc.page(), 50, 260, kNotes)), "none");
  EXPECT_EQ(text(doc.pdf().getCommentSummaryAt(doc.page(), 50, 260, kAll)), "top");
  EXPECT_EQ(text(doc.pdf().getCommentSummaryAt(doc.page(), 0.5, 0.5, kAll)), "none") << "replies are no top comments";
  EXPECT_TRUE(agree(doc.pdf(), doc.page(), 300, 300));
  // The note moved to the corner, the strike-out deleted, a note added.
  uft::Dict moved = uft::Dict::create(4);
  putRectIntoDict(moved, nqdoc::prop::kRect, 250, 250, 20, 20);
  doc.comment(20)->setProperty(moved, nqdoc::prop::kRect, false);
  EXPECT_EQ(text(doc.pdf().getCommentSummaryAt(doc.page(), 110, 110, kNotes)), "none");
  EXPECT_EQ(text(doc.pdf().getCommentSummaryAt(doc.page(), 260, 260, kNotes)), "note");
  doc.pdf().deleteComment(doc.comment(26));
  EXPECT_EQ(text(doc.pdf().getCommentSummaryAt(doc.page(), 50, 160, kAll)), "none");
  uft::Dict request = uft::Dict::create(8);
  request.set(uft::Value::fromInt(nqdoc::prop::kType), uft::Value::fromInt(nqdoc::kCommentText));
  request.set(uft::Value::fromInt(nqdoc::prop::kPage), uft::Value::fromInt(doc.page().m_id));
  putRectIntoDict(request, nqdoc::prop::kRect, 200, 20, 20, 20);
  ASSERT_TRUE(doc.pdf().createComment(request, nullptr));
  EXPECT_NE(doc.pdf().getCommentSummaryAt(doc.page(), 210, 30, kNotes), nullptr);
  EXPECT_TRUE(agree(doc.pdf(), doc.page(), 300, 300));

  testing::RecordingClient client;
  testing::DocumentPointer crowded = testing::OpenBytes(client, folivo::testing::CrowdedPagePdf(3000));
  auto& pdf = static_cast<PDFDocument&>(*crowded);
  EXPECT_TRUE(agree(pdf, pdf.getPageIDForIndex(0), 612, 792));

  // A note of the crowded page clicked, found by its identity and edited
  // (its text, then its place), as the window edits one: the page's
  // comments are not made for it, and the index, which follows the
  // edits, answers as a scan of every summary does.
  const nqdoc::PageID page = pdf.getPageIDForIndex(0);
  PDFCommentManager& crowdedManager = *pdf.commentManager();
  const std::shared_ptr<nqdoc::CommentSummary> clicked = pdf.getCommentSummaryAt(page, 306, 396, kNotes);
  ASSERT_TRUE(clicked);
  uft::Dict properties = uft::Dict::create(8);
  nqdoc::Comment* found = pdf.getCommentForID(clicked->id, page, properties, 1);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->getCommentID(), clicked->id);
  uft::Dict words = uft::Dict::create(2);
  words.set(uft::Value::fromInt(nqdoc::prop::kContents), uft::String("checked"));
  found->setProperty(words, nqdoc::prop::kContents, true);
  uft::Dict corner = uft::Dict::create(4);
  putRectIntoDict(corner, nqdoc::prop::kRect, 590, 2, 10, 10);
  found->setProperty(corner, nqdoc::prop::kRect, false);
  EXPECT_FALSE(crowdedManager.isPageLoaded(page)) << "one edit made every comment of the page";
  EXPECT_EQ(text(pdf.getCommentSummaryAt(page, 595, 7, kNotes)), "checked");
  EXPECT_EQ(pdf.getCommentForID(clicked->id, page, properties, 1), found) << "the same comment again";
  const nqdoc::CommentID unknown{clicked->id.position + 1000000, clicked->id.tag};
  EXPECT_EQ(pdf.getCommentForID(unknown, page, properties, 1), nullptr);
  EXPECT_TRUE(agree(pdf, page, 612, 792));
}

}  // namespace
}  // namespace empdf
