// The document's comment operations over its comment manager: summaries
// top of the page first, delete with replies, detach and attach, the
// active comment, creating a reply, and the hit test's preference for
// sticky notes.
#include "docapi/empdf/document_comments.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace empdf
