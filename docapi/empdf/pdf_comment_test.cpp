// Comments end to end over small files: the factory and its popups, the
// property accessors, the page lists and replies, the generated markup
// and ink appearances with their exact text, pictures, 3D data, and
// hostile annotations.
#include "docapi/empdf/pdf_comment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "docapi/empdf/ink_pictures.h"
#include "docapi/empdf/pdf_comment_manager.h"
#include "docapi/empdf/pdf_document.h"
#include "docapi/empdf/testing/recording_client.h"
#include "docapi/uft/date.h"
#include "engine/document/page_map.h"
#include "engine/store/array.h"
#include "engine/store/store.h"
#include "tests/support/pdf_writer.h"
#include "tests/support/testing.h"

namespace empdf {
namespace {

namespace prop = nqdoc::prop;
using morvane::pdf::store::Array;
using morvane::pdf::store::Dictionary;
using morvane::pdf::store::ObjectReference;

// Comment properties travel in dictionaries keyed by integer codes, so a prop constant has to be
// boxed as a value before it can serve as a key.
uft::Value K(std::int32_t code) { return uft::Value::fromInt(code); }

// Five pages: Letter, Letter turned 90, 180 and 270, A4; page 1 holds a
// link, a widget, a popup, a highlight with a reply and a reply to that,
// an annotation without Subtype, a 3D annotation and an ink.
std::string CommentFixture(const std::string& threeD = "<< /Subtype /U3D /Length 0 >>\nstream\n\nendstream") {
  // WritePdf numbers the objects by their place, counting from 1, so the references inside the
  // strings and the numbers the tests pass to wrap() and object() hang on this order: page 0 is
  // object 3, the highlight 11, its reply 12, the reply to that 13, the 3D annotation 15 and the
  // ink 17. Object 16 is the 3D data, which is why /Annots skips from 15 to 17. An object put in
  // anywhere but at the end shifts all later numbers.
  return folivo::testing::WritePdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R 7 0 R] /Count 5 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [8 0 R 9 0 R 10 0 R 11 0 R "
      "12 0 R 13 0 R 14 0 R 15 0 R 17 0 R] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate 90 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate 180 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate -90 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>",
      "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] >>",
      "<< /Type /Annot /Subtype /Widget /Rect [0 0 10 10] >>",
      "<< /Type /Annot /Subtype /Popup /Rect [0 0 10 10] >>",
      "<< /Type /Annot /Subtype /Highlight /P 3 0 R /Rect [0 0 100 10] /QuadPoints [0 10 100 10 0 0 "
      "100 0] /C [1 1 0] /T (Ann) /Contents (Hi) /M (D:20170315093005Z00'00) /F 4 >>",
      "<< /Type /Annot /Subtype /Text /P 3 0 R /Rect [200 200 220 220] /IRT 11 0 R /Contents (re) "
      "/M (not a date) >>",
      "<< /Type /Annot /Subtype /Text /Rect [300 300 320 320] /IRT 12 0 R /RT /R >>",
      "<< /Type /Annot /Rect [0 0 5 5] >>",
      "<< /Type /Annot /Subtype /3D /Rect [0 0 50 50] /3DD 16 0 R >>",
      threeD,
      "<< /Type /Annot /Subtype /Ink /P 3 0 R /Rect [0 0 100 50] /C [0 0 1] /InkList [[0 0 50 25 "
      "100 50]] >>",
  });
}

// A document opened from bytes in memory, with the short cuts the tests share. Members are
// destroyed in reverse order of declaration, so the document goes first and its client is still
// there while it closes; keep client above document.
struct CommentDoc {
  testing::RecordingClient client;
  testing::DocumentPointer document;

  // The client must hold the bytes before OpenDocument is called, as the call itself is handed
  // nothing else of the content.
  explicit CommentDoc(const std::string& bytes) {
    client.bytes = bytes;
    document = testing::OpenDocument(client, "file:///comments.pdf");
  }
  PDFDocument& pdf() { return static_cast<PDFDocument&>(*document); }
  morvane::pdf::store::Store& store() { return *pdf().store(); }
  PDFCommentManager& manager() { return *pdf().commentManager(); }
  nqdoc::PageID page(int index) { return pdf().getPageIDForIndex(index); }
  Dictionary object(int number) { return store().GetObject({number, 0}).AsDictionary(); }
  // Goes straight to the factory with the stored dictionary and does not ask the manager for it.
  // Null when the factory declines the annotation. The caller has to name the right page, for
  // nothing here checks it against that page's /Annots.
  std::shared_ptr<nqdoc::Comment> wrap(int number, int pageIndex = 0) {
    return PDFCommentFactory::newComment(&pdf(), object(number), page(pageIndex));
  }
  // Looked up in the store on each call, so a size taken before an edit can be compared with one
  // taken after it.
  Array annots(int pageIndex) {
    return morvane::pdf::document::GetPageDictionary(store(), page(pageIndex)).GetArray("Annots");
  }
  // Joins the errors taken from the document with those the client received, the document's first,
  // so that one count covers both. The result is a copy and has to be fetched again after each
  // step.
  std::vector<std::string> reports() {
    std::vector<std::string> all = testing::RecordingClient::errorTexts(*document);
    all.insert(all.end(), client.documentErrors.begin(), client.documentErrors.end());
    return all;
  }
};

// The rectangle comes as two corners while putRectIntoDict takes a corner, a width and a height:
// {100, 700, 120, 720} goes in as 100, 700, 20, 20. An empty vector leaves the key out, for
// markups and inks whose rectangle follows from their points; any other vector must hold at least
// four numbers.
uft::Dict CommentRequest(int type, int pageIndex, std::vector<double> rect) {
  uft::Dict params = uft::Dict::create(16);
  params.set(K(prop::kType), uft::Value::fromInt(type));
  params.set(K(prop::kPage), uft::Value::fromInt(pageIndex));
  if (!rect.empty()) putRectIntoDict(params, prop::kRect, rect[0], rect[1], rect[2] - rect[0], rect[3] - rect[1]);
  return params;
}

// One colour takes all three keys; setColor changes nothing when one is missing. The components
// are narrowed to float, so the tests that compare them exactly use 0, .5 and 1, which a float
// holds without rounding.
void SetColorOf(uft::Dict& params, double r, double g, double b) {
  params.set(K(prop::kRed), uft::Value::fromFloat(static_cast<float>(r)));
  params.set(K(prop::kGreen), uft::Value::fromFloat(static_cast<float>(g)));
  params.set(K(prop::kBlue), uft::Value::fromFloat(static_cast<float>(b)));
}

// Eight numbers make one quadrilateral. The count is not checked here, which lets a test pass
// seven or nine.
void SetQuadsOf(uft::Dict& params, const std::vector<double>& quads) {
  uft::Vector v = uft::Vector::create();
  for (const double q : quads) v.append(uft::Value::fromFloat(static_cast<float>(q)));
  params.set(K(prop::kQuadPoints), v);
}

// One inner vector for each path, with x and y alternating: {{5, 5}} is one path of one point.
void SetInkOf(uft::Dict& params, const std::vector<std::vector<double>>& paths) {
  uft::Vector all = uft::Vector::create();
  for (const auto& path : paths) {
    uft::Vector v = uft::Vector::create();
    for (const double n : path) v.append(uft::Value::fromDouble(n));
    all.append(v);
  }
  params.set(K(prop::kInkList), all);
}

std::vector<double> NumbersOf(const Array& array) {
  std::vector<double> out;
  for (std::size_t i = 0; i < array.size(); ++i) out.push_back(array.GetNumber(i));
  return out;
}

// The content stream of the normal appearance. Its resources are not part of the text, so an
// opacity shows here as the "/R0 gs" line and not as its number.
std::string AppearanceText(PDFComment& comment) {
  return readStreamAsString(comment.annotation().GetDictionary("AP").GetDictionary("N"));
}

// The form the highlight's wrapping draws.
std::string InnerHighlightText(PDFComment& comment) {
  // Three forms are nested: the annotation's own sets /R0 and draws MWFOForm, whose resources hold
  // Form, and that one has the path. AppearanceText stops at the outermost, so a check of a
  // highlight's path has to come down here.
  const Dictionary outer = comment.annotation().GetDictionary("AP").GetDictionary("N");
  const Dictionary middle = outer.GetDictionary("Resources").GetDictionary("XObject").GetDictionary("MWFOForm");
  return readStreamAsString(middle.GetDictionary("Resources").GetDictionary("XObject").GetDictionary("Form"));
}

TEST(PDFCommentFactory, WrapsTheFiveFamiliesAndNothingElse) {
  CommentDoc doc(CommentFixture());
  // A code of -1 stands for a null result of the factory.
  const struct {
    int number;
    int code;
  } cases[] = {{8, -1}, {9, -1}, {10, -1}, {11, nqdoc::kCommentHighlight},
               {12, nqdoc::kCommentText}, {15, nqdoc::kComment3D}, {17, nqdoc::kCommentInk}};
  for (const auto& c : cases) {
    const auto comment = doc.wrap(c.number);
    EXPECT_EQ(comment ? comment->getSubtye() : -1, c.code) << c.number;
  }
  // The link, the widget and the popup are declined without a report. This has to be checked
  // before object 14 is wrapped, since that adds the one report counted below.
  EXPECT_TRUE(doc.reports().empty());
  EXPECT_EQ(doc.wrap(14), nullptr);
  ASSERT_EQ(doc.reports().size(), 1u);
  EXPECT_EQ(doc.reports()[0][0], 'F');
  EXPECT_NE(doc.reports()[0].find("PDFCommentFactory::newComment"), std::string::npos);
}

TEST(PDFCommentFactory, PopupsOpenBesideTheVisibleAreaOfEachRotation) {
  CommentDoc doc(CommentFixture());
  // Each popup is 180 by 120 and carries NoRotate, so its upper-left corner stays put and the box
  // is shown upright from there. That corner lies on whichever page edge is shown at the right: x
  // = 612 unturned, y = 792 at 90, x = 0 at 180, y = 0 at 270. In the last case {118, -120, 298,
  // 0} has its corner at (118, 0): it lies below the page in page space, yet is shown to the right
  // of it.
  const struct {
    int page;
    std::vector<double> popup;
  } cases[] = {{0, {612, 600, 792, 720}},
               {1, {118, 672, 298, 792}},
               {2, {0, 600, 180, 720}},
               {3, {118, -120, 298, 0}},
               {4, {595, 600, 775, 720}}};
  for (const auto& c : cases) {
    uft::Dict params = CommentRequest(nqdoc::kCommentText, c.page, {100, 700, 120, 720});
    const auto comment = doc.pdf().commentManager() ? PDFCommentFactory::newComment(&doc.pdf(), params) : nullptr;
    ASSERT_NE(comment, nullptr) << c.page;
    const Dictionary note = static_cast<PDFComment&>(*comment).annotation();
    const Dictionary popup = note.GetDictionary("Popup");
    EXPECT_EQ(NumbersOf(popup.GetArray("Rect")), c.popup) << c.page;
    // 28 is 4 + 8 + 16, the Print, NoZoom and NoRotate bits of the PDF annotation flags.
    EXPECT_EQ(popup.GetInteger("F", 0), 28);
    EXPECT_FALSE(popup.GetBool("Open", true));
    // Compared by node, so the popup has to point back at the note's very dictionary and not at a
    // copy with equal entries.
    EXPECT_EQ(popup.GetDictionary("Parent").node(), note.node());
    // A note keeps its icon's size below the requested top-left corner,
    // unzoomed and unturned.
    EXPECT_EQ(note.GetInteger("F", 0), 28);
    // The icon is 18 by 18, hung from the corner (100, 720): 100 + 18 = 118 and 720 - 18 = 702.
    // The 20 by 20 of the request is dropped.
    EXPECT_EQ(NumbersOf(note.GetArray("Rect")), (std::vector<double>{100, 702, 118, 720}));
    // The note and its popup, at the end of the page's Annots.
    const Array annots = doc.annots(c.page);
    // Stops the test before size() - 2 could wrap round on a shorter array.
    ASSERT_GE(annots.size(), 2u);
    EXPECT_EQ(annots.Get(annots.size() - 2).node(), note.node());
    EXPECT_EQ(annots.Get(annots.size() - 1).node(), popup.node());
  }
  // Free text gets no popup.
  uft::Dict params = CommentRequest(nqdoc::kCommentFreeText, 4, {10, 10, 50, 50});
  const auto freeText = PDFCommentFactory::newComment(&doc.pdf(), params);
  ASSERT_NE(freeText, nullptr);
  EXPECT_TRUE(static_cast<PDFComment&>(*freeText).annotation().Get("Popup").IsNull());
}

TEST(PDFCommentFactory, UnknownTypesAndPagesLeaveNoOrphan) {
  CommentDoc doc(CommentFixture());
  const std::size_t before = doc.annots(0).size();
  // The first five pairs ask for types the factory does not make, on a page that exists; the last
  // two ask for pages outside the five, one past the end and one negative.
  for (const auto& [type, page] : std::vector<std::pair<int, int>>{{1, 0}, {7, 0}, {8, 0}, {99, 0}, {-1, 0}, {2, 99}, {2, -2}}) {
    uft::Dict params = CommentRequest(type, page, {1, 1, 5, 5});
    EXPECT_EQ(PDFCommentFactory::newComment(&doc.pdf(), params), nullptr) << type << " " << page;
  }
  // A refused request must leave nothing behind in /Annots, neither the comment nor a popup.
  EXPECT_EQ(doc.annots(0).size(), before);
  // None of the pairs names page 1, so an /Annots there would mean that a bad page index had
  // landed on another page.
  EXPECT_TRUE(morvane::pdf::document::GetPageDictionary(doc.store(), doc.page(1)).Get("Annots").IsNull());
}

TEST(PDFComment, PropertiesReadAndWriteTheDictionary) {
  CommentDoc doc(CommentFixture());
  auto comment = std::static_pointer_cast<PDFComment>(doc.wrap(11));
  uft::Dict out = uft::Dict::create(16);
  // kColor is one code to ask for but answers under three keys, kRed, kGreen and kBlue. All the
  // answers gather in the same dictionary.
  for (const int code : {prop::kContents, prop::kAuthor, prop::kModDate, prop::kModDateValue,
                         prop::kColor, prop::kOpacity, prop::kFlags, prop::kRect})
    comment->getProperty(out, code);
  EXPECT_EQ(out.get(K(prop::kContents)).toString().view(), "Hi");
  EXPECT_EQ(out.get(K(prop::kAuthor)).toString().view(), "Ann");
  EXPECT_EQ(out.get(K(prop::kModDate)).toString().view(), "3/15/2017");
  EXPECT_FALSE(uft::Date::fromValue(out.get(K(prop::kModDateValue))).isNull());
  EXPECT_EQ(out.get(K(prop::kRed)).asFloat(), 1);
  EXPECT_EQ(out.get(K(prop::kBlue)).asFloat(), 0);
  // The highlight has no /CA entry, so its opacity reads as full.
  EXPECT_EQ(out.get(K(prop::kOpacity)).asFloat(), 1);
  EXPECT_EQ(out.get(K(prop::kFlags)).asInt(), 4);
  EXPECT_EQ(readRectParameter(out, prop::kRect), (CommentRect{0, 0, 100, 10}));

  // An M that is no date: empty text, no date value.
  auto reply = std::static_pointer_cast<PDFComment>(doc.wrap(12));
  uft::Dict dates = uft::Dict::create(2);
  reply->getProperty(dates, prop::kModDate);
  reply->getProperty(dates, prop::kModDateValue);
  EXPECT_EQ(dates.get(K(prop::kModDate)).toString().view(), "");
  EXPECT_TRUE(dates.get(K(prop::kModDateValue)).isNull());

  uft::Dict set = uft::Dict::create(8);
  set.set(K(prop::kContents), uft::String("Café"));
  // An author given as a number is stored as its text, "42".
  set.set(K(prop::kAuthor), uft::Value::fromInt(42));
  set.set(K(prop::kModDate), uft::String("2020-02-29T23:59:58Z"));
  SetColorOf(set, 0, .5, 1);
  for (const int code : {prop::kContents, prop::kAuthor, prop::kModDate, prop::kColor})
    comment->setProperty(set, code, false);
  const Dictionary a = comment->annotation();
  // One letter outside ASCII puts the whole text into UTF-16BE behind the mark FE FF: 2 bytes and
  // four letters of 2 bytes each make 10. The length has to be given, as the zero bytes would
  // otherwise end the literal at its third byte.
  EXPECT_EQ(a.GetString("Contents").GetBytes(), std::string("\xFE\xFF\0C\0a\0f\0\xE9", 10));
  EXPECT_EQ(a.GetString("T").GetBytes(), "42");
  EXPECT_EQ(a.GetString("M").GetBytes(), "D:20200229235958Z00'00");
  EXPECT_EQ(NumbersOf(a.GetArray("C")), (std::vector<double>{0, .5, 1}));
  // Two of three colour keys change nothing.
  uft::Dict partial = uft::Dict::create(2);
  partial.set(K(prop::kRed), uft::Value::fromFloat(1));
  partial.set(K(prop::kGreen), uft::Value::fromFloat(1));
  comment->setColor(partial, true);
  EXPECT_EQ(NumbersOf(a.GetArray("C")), (std::vector<double>{0, .5, 1}));
  EXPECT_EQ(encodeTextString("Cafe"), "Cafe");
  // U+1F600 does not fit 16 bits and becomes a surrogate pair: 0x1F600 - 0x10000 = 0xF600, whose
  // upper ten bits 0x3D give D83D and whose lower ten 0x200 give DE00. With the mark that makes 6
  // bytes.
  EXPECT_EQ(encodeTextString("\xF0\x9F\x98\x80"), std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6));
  char date[10];
  // A buffer of ten takes nine characters and the closing zero, so the date is cut short and
  // nothing is written past the end.
  formatPDFDate(0, date, sizeof date);
  EXPECT_STREQ(date, "D:1970010");
}

TEST(PDFComment, RectanglesAreNormalisedUnturnedAndHitWithATolerance) {
  CommentDoc doc(CommentFixture());
  auto note = std::static_pointer_cast<PDFComment>(doc.wrap(13));
  uft::Dict zero = uft::Dict::create(1);
  putRectIntoDict(zero, prop::kRect, 0, 0, 0, 0);
  // The base class's rectangle writer (a note's own keeps its size).
  note->PDFComment::setRect(zero, true);
  EXPECT_EQ(NumbersOf(note->annotation().GetArray("Rect")), (std::vector<double>{300, 300, 320, 320}));
  uft::Dict flipped = uft::Dict::create(1);
  putRectIntoDict(flipped, prop::kRect, 50, 40, -20, -10);
  // Negative sizes run back from the corner given: x from 50 - 20 = 30 to 50, y from 40 - 10 = 30
  // to 40. The smaller value is stored first on each axis.
  note->PDFComment::setRect(flipped, true);
  EXPECT_EQ(NumbersOf(note->annotation().GetArray("Rect")), (std::vector<double>{30, 30, 50, 40}));

  // A NoRotate note on the page turned by -90 (270) turns about a corner.
  uft::Dict params = CommentRequest(nqdoc::kCommentText, 3, {100, 100, 120, 110});
  auto turned = std::static_pointer_cast<PDFComment>(PDFCommentFactory::newComment(&doc.pdf(), params));
  turned->annotation().SetInteger("F", 16 | 8);
  // The file's /Rotate of -90 is brought into the range of a full turn: -90 + 360 = 270.
  EXPECT_EQ(turned->pageRotation(), 270);
  // The request is 20 wide and 10 high in page space. At 270 the page's right side points up and
  // its top points left, so the corner shown at the upper left is (120, 110), and NoRotate keeps
  // that one in place. From there the box takes the size it is shown with, 10 across and 20 down:
  // x from 120 to 130, y from 90 to 110.
  turned->PDFComment::setRect(params, true);
  EXPECT_EQ(NumbersOf(turned->annotation().GetArray("Rect")), (std::vector<double>{120, 90, 130, 110}));
  const CommentRect shown = turned->getScreenRect({0, 0, 20, 10}, 2);
  EXPECT_EQ(shown, (CommentRect{-5, 0, 5, 10}));

  // Hits at zooms 1 and 2; a simple reply is never hit.
  auto plain = std::static_pointer_cast<PDFComment>(doc.wrap(17));
  // The tolerance is 5 divided by the zoom, with the limit itself outside. The Rect ends at x =
  // 100, so at zoom 1 the point 104 hits and 105 does not; at zoom 2 the limit is 102.5, so 102.4
  // hits and 102.5 does not.
  EXPECT_TRUE(plain->hitTest(104, 25, 1));
  EXPECT_FALSE(plain->hitTest(105, 25, 1));
  EXPECT_TRUE(plain->hitTest(102.4, 25, 2));
  EXPECT_FALSE(plain->hitTest(102.5, 25, 2));
  // (210, 210) is the middle of the reply's own Rect, so the miss cannot come from distance.
  EXPECT_FALSE(std::static_pointer_cast<PDFComment>(doc.wrap(12))->hitTest(210, 210, 1));
}

TEST(PDFCommentManager, ListsRepliesAndRemovesWithPopups) {
  CommentDoc doc(CommentFixture());
  PDFCommentManager& manager = doc.manager();
  CommentList* list = manager.getPDFCommentListForPage(doc.page(0));
  ASSERT_NE(list, nullptr);
  // Highlight, two replies, 3D and ink; the one without Subtype reported.
  EXPECT_EQ(list->size(), 5u);
  EXPECT_EQ(manager.getPDFAnnotListForPage(doc.page(0))->size(), 5u);
  // Both lists come from one reading of the page: a second reading would have reported object 14
  // again.
  EXPECT_EQ(doc.reports().size(), 1u);
  // A page without Annots loads with null lists, once.
  EXPECT_EQ(manager.getPDFCommentListForPage(doc.page(1)), nullptr);
  // A page without comments still counts as loaded, so the null list is an answer to keep and not
  // a reason to read the page once more.
  EXPECT_TRUE(manager.isPageLoaded(doc.page(1)));

  auto* highlight = static_cast<PDFComment*>((*list)[0].get());
  auto* reply = static_cast<PDFComment*>((*list)[1].get());
  auto* replyOfReply = static_cast<PDFComment*>((*list)[2].get());
  EXPECT_EQ(manager.getPDFComment(doc.object(11), doc.page(0)), highlight);
  EXPECT_EQ(reply->getInReplyTo(), highlight);
  EXPECT_TRUE(replyOfReply->isCommentSimpleReply());
  std::vector<PDFComment*> replies;
  manager.getReplies(*highlight, replies);
  // The whole thread comes back as one flat row in list order: object 13 answers object 12 and not
  // the highlight, yet it is counted among the highlight's replies.
  EXPECT_EQ(replies, (std::vector<PDFComment*>{reply, replyOfReply}));

  uft::Dict properties = uft::Dict::create(16);
  manager.getCommentProperties(*highlight, properties, 1);
  EXPECT_EQ(properties.get(K(prop::kIsReply)).asInt(), 0);
  const uft::Dict threaded = uft::Dict::fromValue(properties.get(K(prop::kReplies)));
  ASSERT_FALSE(threaded.isNull());
  EXPECT_EQ(threaded.count(), 2u);
  uft::Dict alone = uft::Dict::create(16);
  manager.getCommentProperties(*static_cast<PDFComment*>((*list)[4].get()), alone, 1);
  EXPECT_EQ(alone.get(K(prop::kIsReply)).asInt(), 0);
  EXPECT_TRUE(alone.get(K(prop::kReplies)).isNull());

  const std::vector<nqdoc::CommentSummary> summaries = manager.pageSummaries(doc.page(0));
  ASSERT_EQ(summaries.size(), 5u);
  EXPECT_TRUE(summaries[0].quadPoints.has_value());
  EXPECT_EQ(summaries[0].bounds[2], 100);
  EXPECT_EQ(std::string(summaries[0].modificationDate.view()), "3/15/2017");
  EXPECT_TRUE(summaries[1].isReply && summaries[2].isReply);
  EXPECT_EQ(summaries[0].id, highlight->getCommentID());

  // A new sticky note and its popup: two elements out of Annots, both
  // objects stay in the store.
  uft::Dict params = CommentRequest(nqdoc::kCommentText, 0, {10, 10, 30, 30});
  auto note = PDFCommentFactory::newComment(&doc.pdf(), params);
  // The factory has put the note and its popup into /Annots, and this call puts the note on the
  // manager's list. A null index appends, so the note stands at 5 behind the five loaded comments,
  // and that is the index its removal gives back.
  manager.addPDFCommentToList(note, nullptr);
  manager.setInReplyTo(static_cast<PDFComment&>(*note), highlight->getCommentID(), doc.page(0));
  EXPECT_EQ(static_cast<PDFComment&>(*note).getInReplyTo(), highlight);
  const std::size_t before = doc.annots(0).size();
  const CommentRemoval removal = manager.removeCommentAnnotation(static_cast<PDFComment&>(*note));
  EXPECT_EQ(removal.index, 5);
  EXPECT_EQ(doc.annots(0).size(), before - 2);
  // The list is edited in place, so the pointer taken at the start of the test still shows its
  // present state.
  EXPECT_EQ(list->size(), 5u);
  const std::vector<CommentRemoval> gone = manager.removeReplies(*highlight);
  // The note was tied to the highlight as well but is already gone, which leaves the two replies
  // from the file. Without them the list holds the highlight, the 3D annotation and the ink.
  EXPECT_EQ(gone.size(), 2u);
  EXPECT_EQ(list->size(), 3u);
  // Frees the page's lists, so the pointer in list must not be used from here on.
  manager.destroyPDFCommentsListForPage(doc.page(0));
  EXPECT_FALSE(manager.isPageLoaded(doc.page(0)));
}

TEST(PDFCommentManager, ReplyRingsEndAndSplitStringSplits) {
  // The empty third entry keeps the page's place as object 3, so that the annotations start at 4.
  // It is filled after the loop, once their references have been gathered.
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", ""};
  std::string annots;
  const int ring = 10000;
  for (int i = 0; i < ring; ++i) {
    // The last one closes the ring: for i = 9999 this is 4 + 10000 % 10000 = 4, the first
    // annotation.
    const int next = 4 + (i + 1) % ring;
    objects.push_back("<< /Subtype /Text /Rect [0 0 1 1] /IRT " + std::to_string(next) + " 0 R >>");
    annots += std::to_string(4 + i) + " 0 R ";
  }
  objects[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Annots [" + annots + "] >>";
  CommentDoc doc(folivo::testing::WritePdf(objects));
  const auto summaries = doc.manager().pageSummaries(doc.page(0));
  EXPECT_EQ(summaries.size(), static_cast<std::size_t>(ring));
  // With no top comment to hang from, each one must still come out, marked as a reply. A search
  // for the top has to stop at a comment it has met before, or it would go round for ever.
  for (const auto& s : summaries) EXPECT_TRUE(s.isReply);

  uft::Vector pieces;
  // The empty piece between the two dots is dropped, which leaves "a" and "b". The same vector
  // then takes the split of an empty text and has to end up empty, without the pieces of the first
  // call.
  splitString(uft::String("a..b"), pieces, uft::String("."));
  ASSERT_EQ(pieces.length(), 2u);
  EXPECT_EQ(uft::String(pieces[1]).view(), "b");
  splitString(uft::String(""), pieces, uft::String("."));
  EXPECT_EQ(pieces.length(), 0u);
}

TEST(PDFHighlightComment, AppearancesOfTheThreeMarkups) {
  CommentDoc doc(CommentFixture());
  const std::vector<double> quad = {0, 10, 100, 10, 0, 0, 100, 0};
  // All measures follow from the quadrilateral's height of 10: the line is 10 / 16 = .625 wide,
  // the underline lies a seventh up at 10 / 7 = 1.428571, the strike-out three sevenths up at 30 /
  // 7 = 4.285714, and the highlight's ends bulge by 10 times the root of 2 over 6 = 2.357023. The
  // underline is below full opacity and so has "/R0 gs" before its path.
  const struct {
    int type;
    double opacity;
    const char* text;
  } cases[] = {
      {nqdoc::kCommentHighlight, 1,
       "1 1 0 rg\n.625 w\n0 0 m\n-2.357023 2.357023 -2.357023 7.642977 0 10 c\n100 10 l\n"
       "102.357023 7.642977 102.357023 2.357023 100 0 c\nf\n"},
      {nqdoc::kCommentUnderline, .4, "1 1 0 RG\n/R0 gs\n.625 w\n0 1.428571 m\n100 1.428571 l\nS\n"},
      {nqdoc::kCommentStrikeOut, 1, "1 1 0 RG\n.625 w\n0 4.285714 m\n100 4.285714 l\nS\n"},
  };
  for (const auto& c : cases) {
    // No rectangle is requested, so the Rect checked below has to come from the quadrilateral.
    uft::Dict params = CommentRequest(c.type, 0, {});
    SetColorOf(params, 1, 1, 0);
    SetQuadsOf(params, quad);
    params.set(K(prop::kOpacity), uft::Value::fromFloat(static_cast<float>(c.opacity)));
    auto comment = std::static_pointer_cast<PDFComment>(PDFCommentFactory::newComment(&doc.pdf(), params));
    ASSERT_NE(comment, nullptr);
    const bool highlight = c.type == nqdoc::kCommentHighlight;
    EXPECT_EQ(highlight ? InnerHighlightText(*comment) : AppearanceText(*comment), c.text) << c.type;
    if (highlight) {
      EXPECT_EQ(AppearanceText(*comment), "/R0 gs\n/MWFOForm Do\n");
    }
    // The rectangle is the box of a highlight of the quadrilateral.
    const std::vector<double> rect = NumbersOf(comment->annotation().GetArray("Rect"));
    // Strokes widen it by half the widest line.
    EXPECT_NEAR(rect[0], highlight ? -2.669523 : -2.982023, 1e-5) << c.type;
    EXPECT_NEAR(rect[3], highlight ? 10.3125 : 10.625, 1e-5) << c.type;
    EXPECT_EQ(NumbersOf(comment->annotation().GetArray("QuadPoints")), quad);
    // Hits 4 units above the quadrilateral at zoom 1, not at zoom 2.
    EXPECT_TRUE(comment->hitTest(50, 14, 1));
    // At zoom 2 the tolerance is 5 / 2 = 2.5 units, so 3 above the top edge misses while the 2
    // above it on the next line hits.
    EXPECT_FALSE(comment->hitTest(50, 13, 2));
    EXPECT_TRUE(comment->hitTest(50, 12, 2));
  }
}

// A file's quadrilaterals listed foot first, or round their corners, are
// drawn as those listed top edge first: the underline along the foot, the
// highlight's ends bulging outwards; the file's order is kept, and taps
// hit them alike.
TEST(PDFHighlightComment, AppearancesGoByTheQuadrilateralsFootWhateverTheOrder) {
  CommentDoc doc(CommentFixture());
  const std::vector<double> topFirst = {0, 10, 100, 10, 0, 0, 100, 0};
  // The first lists the foot from left to right and then the top likewise; the second goes round
  // the corners. The messages below print quad[4], which is 0 for the first and 100 for the
  // second, to tell which order failed.
  const std::vector<std::vector<double>> others = {{0, 0, 100, 0, 0, 10, 100, 10}, {0, 0, 100, 0, 100, 10, 0, 10}};
  for (const int type : {nqdoc::kCommentHighlight, nqdoc::kCommentUnderline, nqdoc::kCommentStrikeOut}) {
    // Takes the type from the loop around it, so the reference comment and the reordered ones
    // differ in nothing but the order of their points.
    const auto make = [&](const std::vector<double>& quad) {
      uft::Dict params = CommentRequest(type, 0, {});
      SetColorOf(params, 1, 1, 0);
      SetQuadsOf(params, quad);
      return std::static_pointer_cast<PDFComment>(PDFCommentFactory::newComment(&doc.pdf(), params));
    };
    const auto text = [&](PDFComment& comment) {
      return type == nqdoc::kCommentHighlight ? InnerHighlightText(comment) : AppearanceText(comment);
    };
    const auto wanted = make(topFirst);
    ASSERT_NE(wanted, nullptr);
    for (const std::vector<double>& quad : others) {
      const auto comment = make(quad);
      ASSERT_NE(comment, nullptr);
      EXPECT_EQ(text(*comment), text(*wanted)) << type << " " << quad[4];
      EXPECT_EQ(NumbersOf(comment->annotation().GetArray("Rect")), NumbersOf(wanted->annotation().GetArray("Rect")));
      EXPECT_EQ(NumbersOf(comment->annotation().GetArray("QuadPoints")), quad);
      EXPECT_TRUE(comment->hitTest(50, 5, 1)) << type << " " << quad[4];
    }
  }
}

TEST(PDFHighlightComment, NothingDrawableKeepsTheAppearanceAndRect) {
  CommentDoc doc(CommentFixture());
  // One comment goes through all the cases, so an appearance or Rect left by one of them would
  // show up in the next as well.
  auto highlight = std::static_pointer_cast<PDFHighlightComment>(doc.wrap(11));
  const double nan = std::nan("");
  // The point list is taken whole or not at all. "nine" holds one good quadrilateral and a number
  // too many and is still refused instead of being cut down to eight; a single NaN spoils its list
  // too.
  const struct {
    const char* name;
    std::vector<double> quads;
  } cases[] = {{"none", {}},
               {"NaN", {nan, 10, 100, 10, 0, 0, 100, 0}},
               {"huge", {1e308, 10, 100, 10, 0, 0, 100, 0}},
               {"seven", {0, 1, 2, 3, 4, 5, 6}},
               {"nine", {0, 10, 100, 10, 0, 0, 100, 0, 5}}};
  for (const auto& c : cases) {
    uft::Dict params = uft::Dict::create(2);
    SetQuadsOf(params, c.quads);
    highlight->setProperty(params, prop::kQuadPoints, true);
    EXPECT_TRUE(highlight->annotation().Get("AP").IsNull()) << c.name;
    EXPECT_EQ(NumbersOf(highlight->annotation().GetArray("Rect")), (std::vector<double>{0, 0, 100, 10})) << c.name;
  }
  // A file's million numbers: drawn, in bounded time.
  std::string many = "[";
  // 125,000 quadrilaterals of eight numbers make the million. Each is 10 wide and 1 high, and they
  // repeat over 700 rows, so the highest top edge is 699 + 1 = 700.
  for (int i = 0; i < 125000; ++i) {
    const std::string y0 = std::to_string(i % 700), y1 = std::to_string(i % 700 + 1);
    many += "0 " + y1 + " 10 " + y1 + " 0 " + y0 + " 10 " + y0 + " ";
  }
  many += "]";
  CommentDoc big(folivo::testing::WritePdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R] >>",
       "<< /Subtype /Highlight /Rect [0 0 1 1] /C [1 0 0] /QuadPoints " + many + " >>"}));
  auto huge = std::static_pointer_cast<PDFHighlightComment>(big.wrap(4));
  uft::Dict colour = uft::Dict::create(4);
  SetColorOf(colour, 0, 1, 0);
  // The file gives this highlight no appearance, so the one found below was drawn by the change of
  // colour, from the quadrilaterals already in the dictionary.
  huge->setProperty(colour, prop::kColor, true);
  EXPECT_FALSE(huge->annotation().Get("AP").IsNull());
  // The rows are 1 high, so the line is 1 / 16 wide and half of it reaches above the top: 700 + 1
  // / 32 = 700.03125. A double holds that exactly, hence the plain comparison.
  EXPECT_EQ(NumbersOf(huge->annotation().GetArray("Rect"))[3], 700.03125);
}

TEST(PDFInkComment, FitsCurvesWithinOneUnit) {
  const std::vector<APPoint> line = {{0, 0}, {5, 0}, {10, 0}};
  const std::vector<APPoint> fit = fitInkCurve(line, 1);
  // Four control points are one cubic curve, so the three points on a line need no split.
  ASSERT_EQ(fit.size(), 4u);
  for (const APPoint& p : fit) EXPECT_NEAR(p.y, 0, 1e-9);
  // The inner control points fall on the two ends. Halfway along, the curve is then at .375 * 10 +
  // .125 * 10 = 5, which is the middle point given.
  EXPECT_NEAR(fit[1].x, 0, 1e-6);
  EXPECT_NEAR(fit[2].x, 10, 1e-6);

  // The fixed seed gives the same four walks on each run with a given standard library, so a
  // failure can be repeated.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> step(-4, 4);
  for (int walk = 0; walk < 4; ++walk) {
    std::vector<APPoint> points = {{100, 100}};
    for (int i = 0; i < 120; ++i) points.push_back({points.back().x + step(random), points.back().y + step(random)});
    const std::vector<APPoint> curve = fitInkCurve(points, 1);
    // The curves lie one after another in groups of four, each with a start point of its own, so
    // the loop below can step by 4 without looking at its neighbours.
    ASSERT_EQ(curve.size() % 4, 0u);
    // Every point lies within one unit of some point of the curve.
    std::vector<APPoint> samples;
    for (std::size_t b = 0; b < curve.size(); b += 4)
      for (int k = 0; k <= 100; ++k) {
        const double u = k / 100.0, v = 1 - u;
        samples.push_back({v * v * v * curve[b].x + 3 * u * v * v * curve[b + 1].x + 3 * u * u * v * curve[b + 2].x + u * u * u * curve[b + 3].x,
                           v * v * v * curve[b].y + 3 * u * v * v * curve[b + 1].y + 3 * u * u * v * curve[b + 2].y + u * u * u * curve[b + 3].y});
      }
    for (const APPoint& p : points) {
      double best = 1e9;
      for (const APPoint& s : samples) best = std::min(best, std::hypot(s.x - p.x, s.y - p.y));
      // A sample is at best as near as the curve it was taken from, so sampling can make this
      // check stricter but not more lenient.
      EXPECT_LE(best, 1.0) << walk;
    }
  }
}

TEST(PDFInkComment, StrokedAppearances) {
  CommentDoc doc(CommentFixture());
  const auto make = [&](const std::vector<std::vector<double>>& paths, double opacity = 1) {
    uft::Dict params = CommentRequest(nqdoc::kCommentInk, 4, {});
    SetColorOf(params, 1, 0, 0);
    SetInkOf(params, paths);
    params.set(K(prop::kOpacity), uft::Value::fromFloat(static_cast<float>(opacity)));
    return std::static_pointer_cast<PDFInkComment>(PDFCommentFactory::newComment(&doc.pdf(), params));
  };
  // The repeated first point is dropped. The two left make a straight curve with its control
  // points at the thirds: 10 + 10 / 3 = 13.333333 and 10 + 20 / 3 = 16.666667.
  EXPECT_EQ(AppearanceText(*make({{10, 10, 10, 10, 20, 10}})),
            "1 0 0 RG\n1 J\n10 10 m\n13.333333 10 16.666667 10 20 10 c\nS\n");
  // A single point becomes a line of no length. It shows as a dot because of the round caps set by
  // "1 J"; with PDF's default butt caps nothing would be painted.
  EXPECT_EQ(AppearanceText(*make({{5, 5}})), "1 0 0 RG\n1 J\n5 5 m\n5 5 l\nS\n");
  EXPECT_EQ(AppearanceText(*make({{0, 0, 10, 0}}, .3)), "1 0 0 RG\n1 J\n/R0 gs\n0 0 m\n3.333333 0 6.666667 0 10 0 c\nS\n");
  std::vector<double> fitted, straight;
  for (int i = 0; i < 500; ++i) fitted.insert(fitted.end(), {double(i), double(i % 7)});
  // Up to 500 points a path is fitted with curves, and above that it is drawn with straight lines.
  // The two paths differ in one point, the 501st, and no point is repeated, so the count is not
  // lowered by dropped ones.
  straight = fitted;
  straight.insert(straight.end(), {500, 0});
  const std::string a = AppearanceText(*make({fitted}));
  const std::string b = AppearanceText(*make({straight}));
  EXPECT_NE(a.find(" c\n"), std::string::npos);
  EXPECT_EQ(b.find(" c\n"), std::string::npos);
  EXPECT_NE(b.find(" l\n"), std::string::npos);
  // Nothing drawable: no appearance at all.
  auto empty = make({{std::nan(""), 1}});
  EXPECT_TRUE(empty->annotation().Get("AP").IsNull());
  // The rectangle is the stroke's box.
  auto dot = make({{5, 5}});
  // One unit on each side of the point: 5 - 1 = 4 and 5 + 1 = 6.
  EXPECT_EQ(NumbersOf(dot->annotation().GetArray("Rect")), (std::vector<double>{4, 4, 6, 6}));

  // Dashes from BS and Border.
  auto ink = std::static_pointer_cast<PDFInkComment>(doc.wrap(17));
  uft::Dict none = uft::Dict::create(1);
  ink->annotation().GetOrCreateDictionary("BS").SetName("S", "D");
  Array dash = ink->annotation().GetDictionary("BS").GetOrCreateArray("D");
  dash.SetInteger(0, 4, false);
  dash.SetInteger(1, 2, false);
  ink->generateAppearance(none);
  EXPECT_NE(AppearanceText(*ink).find("[4 2 ]0 d\n"), std::string::npos);
  // In PDF a BS entry takes the place of Border, so it has to go before Border can have a say.
  ink->annotation().Remove("BS");
  Array border = ink->annotation().GetOrCreateArray("Border");
  // Writing at the array's size appends, so the loop builds 0 0 2: two corner radii of 0 and a
  // width of 2, which comes out as "2 w".
  for (int i = 0; i < 3; ++i) border.SetInteger(border.size(), i == 2 ? 2 : 0, false);
  border.InsertNewArray(3).SetInteger(0, 4, false);
  ink->generateAppearance(none);
  EXPECT_NE(AppearanceText(*ink).find("2 w\n[3 ]0 d\n"), std::string::npos);
}

TEST(PDFInkComment, InkFollowsTheRectangle) {
  CommentDoc doc(CommentFixture());
  auto ink = std::static_pointer_cast<PDFInkComment>(doc.wrap(17));
  uft::Dict params = uft::Dict::create(2);
  putRectIntoDict(params, prop::kRect, 0, 0, 200, 50);
  // The Rect was 100 wide and becomes 200 while its height stays 50, so the x values double and
  // the y values are kept: 50 25 becomes 100 25.
  ink->setRect(params, true);
  EXPECT_EQ(NumbersOf(ink->annotation().GetArray("InkList").GetArray(0)),
            (std::vector<double>{0, 0, 100, 25, 200, 50}));
  // An axis of no extent is moved, not scaled.
  ink->annotation().Remove("Rect");
  // Each value is written at the array's present size, so the old Rect has to be removed first, or
  // these four would land behind its own four. The new one runs from 10 to 10 in x.
  for (const double v : {10.0, 0.0, 10.0, 50.0}) ink->annotation().GetOrCreateArray("Rect").SetReal(ink->annotation().GetArray("Rect").size(), v);
  uft::Dict moved = uft::Dict::create(2);
  putRectIntoDict(moved, prop::kRect, 20, 0, 30, 50);
  ink->setRect(moved, true);
  // Scaling would divide by the width of 0, so x is shifted by 20 - 10 = 10 instead: 0, 100 and
  // 200 become 10, 110 and 210. The height stays 50, so y does not change.
  EXPECT_EQ(NumbersOf(ink->annotation().GetArray("InkList").GetArray(0)),
            (std::vector<double>{10, 0, 110, 25, 210, 50}));
  uft::Dict out = uft::Dict::create(8);
  ink->loadProperties(out);
  uft::Vector paths;
  ASSERT_TRUE(uft::Vector::fromValue(out.get(K(prop::kInkList)), paths));
  EXPECT_EQ(paths.length(), 1u);
  EXPECT_EQ(out.get(K(prop::kAppearanceSource)).asInt(), 0);
}

TEST(PDFInkComment, BitmapAndVectorPictures) {
  CommentDoc doc(CommentFixture());
  // A picture of 2 by 2 needs 2 * 2 * 3 = 12 colour bytes and 4 alpha bytes. The sizes are
  // parameters so that a test can hand in too few.
  const auto bitmapInk = [&](std::size_t rgbBytes, std::size_t alphaBytes, int pageIndex = 0) {
    uft::Dict params = CommentRequest(nqdoc::kCommentInk, pageIndex, {0, 0, 100, 50});
    SetColorOf(params, 0, 0, 1);
    params.set(K(prop::kBitmap), makeBitmapParameter(std::make_shared<nqdoc::BitmapAppearanceContainer>(
                                     2, 2, std::vector<std::uint8_t>(rgbBytes, 7),
                                     std::vector<std::uint8_t>(alphaBytes, 255))));
    return std::static_pointer_cast<PDFInkComment>(PDFCommentFactory::newComment(&doc.pdf(), params));
  };
  auto full = bitmapInk(12, 4);
  EXPECT_EQ(full->source(), PDFInkComment::kBitmap);
  // A PDF image fills the unit square, so the matrix alone stretches it to the Rect's 100 by 50.
  EXPECT_EQ(AppearanceText(*full), "q\n100 0 0 50 0 0 cm\n/RMIm0 Do\nQ\n");
  uft::Dict out = uft::Dict::create(8);
  full->loadProperties(out);
  const auto back = bitmapParameter(out.get(K(prop::kBitmap)));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->getImageDataSize(), 12u);
  // One colour byte short and no appearance is written at all. The annotation itself is still
  // made.
  EXPECT_TRUE(bitmapInk(11, 4)->annotation().Get("AP").IsNull());
  auto noAlpha = bitmapInk(12, 0);
  const Dictionary image = noAlpha->annotation().GetDictionary("AP").GetDictionary("N")
                               .GetDictionary("Resources").GetDictionary("XObject").GetDictionary("RMIm0");
  // Without alpha bytes the picture is accepted and drawn opaque, with no soft mask.
  EXPECT_TRUE(image.Get("SMask").IsNull());

  const auto vectorInk = [&](const std::string& drawing, int pageIndex) {
    uft::Dict params = CommentRequest(nqdoc::kCommentInk, pageIndex, {0, 0, 100, 50});
    SetColorOf(params, 1, 0, 0);
    params.set(K(prop::kVector), makeVectorParameter(std::make_shared<nqdoc::VectorAppearanceContainer>(200, 100, drawing)));
    return std::static_pointer_cast<PDFInkComment>(PDFCommentFactory::newComment(&doc.pdf(), params));
  };
  auto drawn = vectorInk("0 0 m 200 100 l S", 0);
  // The drawing is 200 by 100 and the Rect 100 by 50, which gives the scale of .5. The comment's
  // colour is set in front of the drawing, for strokes (RG) and fills (rg) alike, so operators
  // without a colour of their own take it.
  EXPECT_EQ(AppearanceText(*drawn), "q\n.5 0 0 .5 0 0 cm\n1.00000 0.00000 0.00000 RG 1.00000 0.00000 0.00000 rg 0 0 m 200 100 l S\nQ\n");
  // On the page turned a quarter the 100 x 50 Rect shows 50 across and
  // 100 down: the drawing is laid out upright in that and turned back, and
  // the form's box is the Rect's, so nothing is stretched on the way.
  auto turned = vectorInk("0 0 m 200 100 l S", 1);
  const std::string text = AppearanceText(*turned);
  // Together the two matrices send (x, y) to (100 - y, x): the upright box of 50 by 100 has its
  // origin at (100, 0) and its far corner (50, 100) at (0, 50), so it covers the Rect's 100 by 50.
  // The scale that follows is .25, the smaller of 50 / 200 and 100 / 100.
  EXPECT_EQ(text.substr(0, text.find(".25 0")), "q\n1 0 0 1 100 0 cm\n0 1 -1 0 0 0 cm\n");
  // The same box as {0, 0, 100, 50}, named by its other two corners, which PDF allows for a
  // rectangle.
  EXPECT_EQ(NumbersOf(turned->annotation().GetDictionary("AP").GetDictionary("N").GetArray("BBox")),
            (std::vector<double>{0, 50, 100, 0}));
  auto turnedPicture = bitmapInk(12, 4, 1);
  EXPECT_EQ(AppearanceText(*turnedPicture), "q\n1 0 0 1 100 0 cm\n0 1 -1 0 0 0 cm\n50 0 0 100 0 0 cm\n/RMIm0 Do\nQ\n");
  EXPECT_EQ(NumbersOf(turnedPicture->annotation().GetDictionary("AP").GetDictionary("N").GetArray("BBox")),
            (std::vector<double>{0, 50, 100, 0}));
  // One example for each reason to refuse a drawing: it draws a named object, it saves the
  // graphics state twice and restores it once, it shows text, or it carries an inline image. A
  // refused drawing leaves the ink without an appearance.
  for (const char* hostile : {"0 0 m /Im0 Do", "q q 0 0 m S Q", "(x) Tj", "BI /W 1 ID x EI"})
    EXPECT_TRUE(vectorInk(hostile, 0)->annotation().Get("AP").IsNull()) << hostile;

  // Recolouring twice keeps one prefix; rg inside a string is no operator.
  drawn->annotation().GetArray("C").SetReal(1, 1);
  uft::Dict none = uft::Dict::create(1);
  drawn->generateAppearance(none);
  // The second run starts from the text the first one wrote. It has to replace the colours found
  // there, or each change of colour would make the text longer.
  drawn->generateAppearance(none);
  const std::string recoloured = AppearanceText(*drawn);
  EXPECT_EQ(recoloured, "q\n.5 0 0 .5 0 0 cm 1.00000 1.00000 0.00000 RG 1.00000 1.00000 0.00000 rg 0 0 m 200 100 l S\nQ\n");
  // The only rg stands inside a string, so there is no colour to replace, and the empty result
  // says so.
  EXPECT_EQ(recolorVectorText("(a rg ) Tj", 1, 0, 0), "");
  // The new colours go in right behind the real cm, and everything from there to the last colour
  // operator gives way, the text and the "0 g" included. The "cm" inside the string is not taken
  // for the matrix operator.
  EXPECT_EQ(recolorVectorText("1 0 0 1 0 0 cm (cm) Tj 0 g 1 0 0 rg f", 0, 0, 0),
            "1 0 0 1 0 0 cm 0.00000 0.00000 0.00000 RG 0.00000 0.00000 0.00000 rg f");
}

TEST(PDFComment, CreatedAndEditedCommentsSurviveASave) {
  CommentDoc doc(CommentFixture());
  std::vector<std::shared_ptr<PDFComment>> made;
  // Makes a comment, puts it on its page's list as the document's own create operation does, and
  // keeps it in made, so that later steps can go by its index.
  const auto add = [&](uft::Dict params) {
    auto c = std::static_pointer_cast<PDFComment>(PDFCommentFactory::newComment(&doc.pdf(), params));
    EXPECT_NE(c, nullptr);
    doc.manager().addPDFCommentToList(c, nullptr);
    made.push_back(c);
    return c;
  };
  // The order matters for made: entries 0 to 3 are page 0's highlight, underline, strike-out and
  // ink. So made[0] below is the highlight that gets a reply and made[3] the ink that is moved.
  for (const int page : {0, 1}) {
    for (const int type : {nqdoc::kCommentHighlight, nqdoc::kCommentUnderline, nqdoc::kCommentStrikeOut}) {
      uft::Dict params = CommentRequest(type, page, {});
      SetColorOf(params, 1, .5, 0);
      SetQuadsOf(params, {72, 720, 300, 720, 72, 700, 300, 700});
      add(params);
    }
    uft::Dict ink = CommentRequest(nqdoc::kCommentInk, page, {});
    SetColorOf(ink, 0, 0, 1);
    SetInkOf(ink, {{100, 100, 150, 180, 200, 120}});
    add(ink);
  }
  uft::Dict bitmap = CommentRequest(nqdoc::kCommentInk, 0, {300, 300, 340, 320});
  SetColorOf(bitmap, 0, 0, 0);
  bitmap.set(K(prop::kBitmap), makeBitmapParameter(std::make_shared<nqdoc::BitmapAppearanceContainer>(
                                   2, 2, std::vector<std::uint8_t>{255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9},
                                   std::vector<std::uint8_t>{255, 128, 64, 0})));
  add(bitmap);
  uft::Dict vector = CommentRequest(nqdoc::kCommentInk, 1, {300, 300, 400, 350});
  SetColorOf(vector, 1, 0, 0);
  vector.set(K(prop::kVector), makeVectorParameter(std::make_shared<nqdoc::VectorAppearanceContainer>(
                                   200, 100, "0 0 m 200 100 l S")));
  auto drawn = add(vector);
  // Recoloured, moved, and a reply to the first highlight.
  uft::Dict green = uft::Dict::create(4);
  SetColorOf(green, 0, 1, 0);
  drawn->setProperty(green, prop::kColor, true);
  uft::Dict moved = uft::Dict::create(2);
  putRectIntoDict(moved, prop::kRect, 0, 0, 200, 100);
  made[3]->setProperty(moved, prop::kRect, true);
  uft::Dict reply = CommentRequest(nqdoc::kCommentText, 0, {10, 10, 30, 30});
  reply.set(K(prop::kContents), uft::String("a reply"));
  auto note = add(reply);
  note->setProperty(reply, prop::kContents, false);
  doc.manager().setInReplyTo(*note, made[0]->getCommentID(), doc.page(0));

  // Turns each comment into one line of text: page, type, whether it is a reply, contents, Rect
  // and appearance. Nodes and pointers differ between two open documents, but these lines can be
  // compared. Their order is the thread order, so a reply that lost its parent in the file would
  // show too.
  const auto summaryTexts = [](CommentDoc& d) {
    std::vector<std::string> out;
    for (const int page : {0, 1})
      for (const auto& [comment, isReply] : d.manager().orderedPageComments(d.page(page))) {
        std::string line = std::to_string(page) + " " + std::to_string(comment->getSubtye()) +
                           (isReply ? " reply " : " ") +
                           std::string(comment->getString("Contents", nq::String("")).view());
        for (const double v : NumbersOf(comment->annotation().GetArray("Rect"))) line += " " + std::to_string(v);
        if (!comment->annotation().Get("AP").IsNull()) line += " " + AppearanceText(*comment);
        out.push_back(line);
      }
    return out;
  };
  const std::vector<std::string> before = summaryTexts(doc);
  // Five from the file, six added to page 0 and five to page 1. The exact count also shows that no
  // new comment is listed twice, once from /Annots and once from the list.
  EXPECT_EQ(before.size(), 16u);
  EXPECT_NE(AppearanceText(*drawn).find("0.00000 1.00000 0.00000 rg"), std::string::npos);
  folivo::testing::TemporaryDirectory dir;
  const std::string path = (dir.path() / "saved.pdf").string();
  ASSERT_TRUE(doc.pdf().saveAsPDF(path.c_str()));
  // qpdf is asked only where it is installed; the comparison with the reopened file below runs in
  // any case. The error output is joined to the rest so that warnings are found as well.
  if (folivo::testing::HaveProgram("qpdf")) {
    const auto check = folivo::testing::RunCommand("qpdf --check " + folivo::testing::ShellQuote(path) + " 2>&1");
    EXPECT_EQ(check.exit_code, 0) << check.out;
    EXPECT_EQ(check.out.find("WARNING"), std::string::npos) << check.out;
  }
  CommentDoc saved(folivo::testing::ReadFile(path));
  EXPECT_EQ(summaryTexts(saved), before);
}

// A move keeps what a comment draws and where its parts stand together:
// the Rect and the ink's points move by the same amount, on an upright
// page and a turned one, the appearance placed on the Rect as it was; other
// readers read and draw the saved file so.
TEST(PDFComment, AMoveTakesTheRectPointsAndAppearanceAlong) {
  CommentDoc doc(CommentFixture());
  struct Case {
    const char* name;
    bool picture;
    int page;
    double dx, dy;
  };
  const Case cases[] = {{"picture", true, 0, 150, -200}, {"ink", false, 0, -40, 300}, {"turned picture", true, 1, 120, 90}};
  std::vector<std::pair<std::shared_ptr<PDFComment>, std::vector<double>>> moved;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uft::Dict params = CommentRequest(nqdoc::kCommentInk, c.page, {200, 300, 300, 350});
    SetColorOf(params, 0, 0, 0);
    // The pictures get ink points too, though the bitmap is what they draw, so that the points can
    // be seen to move with the Rect in all three cases.
    SetInkOf(params, {{210, 310, 250, 340, 290, 320}});
    if (c.picture)
      params.set(K(prop::kBitmap), makeBitmapParameter(std::make_shared<nqdoc::BitmapAppearanceContainer>(
                                       2, 2, std::vector<std::uint8_t>(12, 0), std::vector<std::uint8_t>(4, 255))));
    auto comment = std::static_pointer_cast<PDFComment>(PDFCommentFactory::newComment(&doc.pdf(), params));
    ASSERT_NE(comment, nullptr);
    doc.manager().addPDFCommentToList(comment, nullptr);
    const std::vector<double> rect = NumbersOf(comment->annotation().GetArray("Rect"));
    const std::vector<double> ink = NumbersOf(comment->annotation().GetArray("InkList").GetArray(0));
    const std::string look = AppearanceText(*comment);
    const std::vector<double> box = NumbersOf(comment->annotation().GetDictionary("AP").GetDictionary("N").GetArray("BBox"));
    ASSERT_TRUE(comment->moveBy(c.dx, c.dy));
    std::vector<double> want = rect;
    // Even places are x and odd ones y, in the Rect as well as in the path below.
    for (std::size_t i = 0; i < 4; ++i) want[i] += i % 2 == 0 ? c.dx : c.dy;
    EXPECT_EQ(NumbersOf(comment->annotation().GetArray("Rect")), want);
    std::vector<double> points = ink;
    for (std::size_t i = 0; i < points.size(); ++i) points[i] += i % 2 == 0 ? c.dx : c.dy;
    EXPECT_EQ(NumbersOf(comment->annotation().GetArray("InkList").GetArray(0)), points);
    // The appearance, placed onto the Rect by every reader, is left as it
    // was.
    EXPECT_EQ(AppearanceText(*comment), look);
    EXPECT_EQ(NumbersOf(comment->annotation().GetDictionary("AP").GetDictionary("N").GetArray("BBox")), box);
    moved.emplace_back(comment, want);
  }
  // Nothing to move, or no finite amount: nothing changes.
  const std::vector<double> kept = NumbersOf(moved[0].first->annotation().GetArray("Rect"));
  // The last pair is finite and refused all the same: a move of 1e9 is too far.
  for (const auto& [dx, dy] : {std::pair{0.0, 0.0}, {std::nan(""), 1.0}, {1.0, HUGE_VAL}, {1e9, 0.0}})
    EXPECT_FALSE(moved[0].first->moveBy(dx, dy)) << dx << " " << dy;
  EXPECT_EQ(NumbersOf(moved[0].first->annotation().GetArray("Rect")), kept);
  EXPECT_FALSE(doc.wrap(13)->moveBy(std::nan(""), 0));

  folivo::testing::TemporaryDirectory dir;
  const std::string path = (dir.path() / "moved.pdf").string();
  ASSERT_TRUE(doc.pdf().saveAsPDF(path.c_str()));
  CommentDoc saved(folivo::testing::ReadFile(path));
  if (const std::optional<std::string> python = folivo::testing::PythonWith("pikepdf")) {
    // The filter leaves out the sample file's own ink, which has no /M and starts at x = 0. The
    // three lines are the moved Rects: the picture's is 200 + 150 = 350 and 300 - 200 = 100, the
    // turned one's 200 + 120 = 320 and 300 + 90 = 390. The ink's starts one unit outside its first
    // point: 210 - 1 - 40 = 169 and 310 - 1 + 300 = 609.
    const auto read = folivo::testing::RunCommand(
        *python + " -c 'import pikepdf,sys\n"
                  "pdf = pikepdf.open(sys.argv[1])\n"
                  "for p in pdf.pages[:2]:\n"
                  " for a in p.get(\"/Annots\", []):\n"
                  "  if a.get(\"/Subtype\") == \"/Ink\" and \"/M\" in a and a.Rect[0] >= 100: "
                  "print(*[round(float(v)) for v in a.Rect])' " +
        folivo::testing::ShellQuote(path));
    EXPECT_EQ(read.out, "350 100 450 150\n169 609 251 643\n320 390 420 440\n");
  }
  if (folivo::testing::HaveProgram("mutool")) {
    // The picture's black drawn inside its moved Rect and nowhere near
    // where it stood (72 dpi, the page's y down).
    const std::string drawn = (dir.path() / "page.pgm").string();
    ASSERT_EQ(folivo::testing::RunCommand("mutool draw -q -r 72 -c gray -o " + folivo::testing::ShellQuote(drawn) + " " +
                                          folivo::testing::ShellQuote(path) + " 1 2>&1")
                  .exit_code,
              0);
    const std::string pixels = folivo::testing::PnmPixels(folivo::testing::ReadFile(drawn));
    ASSERT_EQ(pixels.size(), 612u * 792u);
    // At 72 dpi one pixel is one unit, and the rows count from the top, so y = 125 is row 792 -
    // 125 = 667. The points tested are the middle of the moved Rect and the middle of the old one.
    const auto dark = [&](double x, double y) { return static_cast<unsigned char>(pixels[static_cast<std::size_t>(792 - y) * 612 + static_cast<std::size_t>(x)]) < 60; };
    EXPECT_TRUE(dark(400, 125));
    EXPECT_FALSE(dark(250, 325));
  }
}

// Records what an export sends, as the name and the size of each piece, and can break it off part
// of the way.
class ThreeDClient : public testing::RecordingClient {
 public:
  std::string name;
  std::vector<std::size_t> chunks;
  int allowed = 1 << 30;
  // Only questions of kind 5 use up the allowance, as the others are answered before the decrement
  // is reached. With allowed at 2 the answers are yes, yes, no.
  bool shouldContinueOperation(std::int32_t kind) override { return kind != 5 || allowed-- > 0; }
  void portfolioFileDataBegin(const nq::String& fileName) override { name = std::string(fileName.view()); }
  void portfolioFileDataReceived(const std::uint8_t*, std::size_t length) override { chunks.push_back(length); }
};

TEST(PDF3DComment, StreamsItsDataInChunksUnderAPlainName) {
  const std::string data(5000, 'u');
  const std::string threeD = "<< /Subtype /U3D /Length 5000 >>\nstream\n" + data + "\nendstream";
  // Declared before the document, so that it outlives it.
  ThreeDClient client;
  client.bytes = CommentFixture(threeD);
  testing::DocumentPointer document = testing::OpenDocument(client, "file:///3d.pdf");
  PDFDocument& pdf = static_cast<PDFDocument&>(*document);
  const Dictionary annotation = pdf.store()->GetObject({15, 0}).AsDictionary();
  auto comment = std::static_pointer_cast<PDF3DComment>(
      PDFCommentFactory::newComment(&pdf, annotation, pdf.getPageIDForIndex(0)));
  EXPECT_EQ(std::string(comment->exportDataToTempFile(nq::String(""), nq::String(""), 3).view()), "");
  EXPECT_EQ(client.name, "");
  EXPECT_EQ(std::string(comment->exportDataToTempFile(nq::String("3DD"), nq::String(""), 3).view()), "temp3D3.u3d");
  // Pieces of 2048 bytes at most: 2048 + 2048 + 904 = 5000. An empty piece then marks the end.
  EXPECT_EQ(client.chunks, (std::vector<std::size_t>{2048, 2048, 904, 0}));
  // Slashes, backslashes and control characters are taken out of the prefix, so the result is a
  // plain file name and no path. The prefix ".." leaves nothing usable: the name falls back to the
  // form without one, which carries the number passed in, here 1.
  const struct {
    const char* prefix;
    const char* name;
  } names[] = {{"p", "p$temp3D.u3d"}, {"../a/b\\c", "..abc$temp3D.u3d"}, {"..", "temp3D1.u3d"},
               {"x\x01y\x7F", "xy$temp3D.u3d"}};
  for (const auto& n : names) {
    EXPECT_EQ(std::string(comment->exportDataToTempFile(nq::String("3DD"), nq::String(n.prefix), 1).view()), n.name);
  }
  // The exports before this one have added to the same list, so it is emptied to count this one
  // alone.
  client.chunks.clear();
  client.allowed = 2;
  EXPECT_EQ(std::string(comment->exportDataToTempFile(nq::String("3DD"), nq::String("p"), 0).view()), "");
  // The client is asked before each piece: two are sent, the third is refused. No empty piece
  // follows, and the empty name returned shows that the export was broken off.
  EXPECT_EQ(client.chunks.size(), 2u);
  uft::Dict out = uft::Dict::create(8);
  comment->loadProperties(out);
  EXPECT_EQ(out.get(K(prop::k3DSubtype)).toString().view(), "U3D");
  // The change is made through the test's own handle and seen by the comment, as both stand for
  // the same stored dictionary. An unknown subtype stops the export, and get3DSubtype overwrites
  // the "U3D" left in out with empty text.
  annotation.GetDictionary("3DD").SetName("Subtype", "Other");
  EXPECT_EQ(std::string(comment->exportDataToTempFile(nq::String("3DD"), nq::String(""), 0).view()), "");
  comment->get3DSubtype(out);
  EXPECT_EQ(out.get(K(prop::k3DSubtype)).toString().view(), "");
}

TEST(PDFInkComment, APathOfAHundredThousandPointsIsDrawnStraight) {
  std::string many;
  for (int i = 0; i < 100000; ++i) many += std::to_string(i % 97) + " " + std::to_string(i % 89) + " ";
  CommentDoc doc(folivo::testing::WritePdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R] >>",
       "<< /Subtype /Ink /Rect [0 0 100 100] /C [1 0 0] /InkList [[" + many + "]] >>"}));
  const auto summaries = doc.manager().pageSummaries(doc.page(0));
  ASSERT_EQ(summaries.size(), 1u);
  auto ink = std::static_pointer_cast<PDFInkComment>(doc.wrap(4));
  uft::Dict none = uft::Dict::create(1);
  ink->generateAppearance(none);
  const std::string text = AppearanceText(*ink);
  // Far above 500 points, so the path is drawn without any curve.
  EXPECT_EQ(text.find(" c\n"), std::string::npos);
  // The coordinates run from 0 to 96 and from 0 to 88 because of the remainders, and the box lies
  // one unit outside them on each side.
  EXPECT_EQ(NumbersOf(ink->annotation().GetArray("Rect")), (std::vector<double>{-1, -1, 97, 89}));
  EXPECT_TRUE(ink->hitTest(50, 50, 1));
  uft::Dict out = uft::Dict::create(8);
  ink->loadProperties(out);
  uft::Vector paths;
  ASSERT_TRUE(uft::Vector::fromValue(out.get(K(prop::kInkList)), paths));
  uft::Vector first;
  ASSERT_TRUE(uft::Vector::fromValue(paths[0], first));
  // Two numbers for each point: the path is handed out whole, with no points thinned out.
  EXPECT_EQ(first.length(), 200000u);
}

// (A hundred thousand are the benchmark's.)
TEST(PDFCommentManager, ManyAnnotationsLoadWithTheirReplies) {
  std::string annots;
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", ""};
  const int n = 20000;
  for (int i = 0; i < n; ++i) {
    // Annotation i is object 4 + i, so 3 + i is the one just before it: the annotations come in
    // pairs, a highlight at each even place and its reply right behind it.
    objects.push_back(i % 2 ? "<< /Subtype /Text /Rect [0 0 1 1] /IRT " + std::to_string(3 + i) + " 0 R >>"
                            : "<< /Subtype /Highlight /Rect [0 0 1 1] /QuadPoints [0 1 1 1 0 0 1 0] >>");
    annots += std::to_string(4 + i) + " 0 R ";
  }
  objects[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Annots [" + annots + "] >>";
  CommentDoc doc(folivo::testing::WritePdf(objects));
  const auto summaries = doc.manager().pageSummaries(doc.page(0));
  ASSERT_EQ(summaries.size(), static_cast<std::size_t>(n));
  EXPECT_FALSE(summaries[0].isReply);
  EXPECT_TRUE(summaries[1].isReply);
}

}  // namespace
}  // namespace empdf
