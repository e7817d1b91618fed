/*
 * Checks how colours, rectangles and quadrilaterals are packed for comments, first on hand-written
 * numbers and then on a real page. A stub range feeds chosen boxes and bounds to the corner
 * reordering and the sorting, so those cases need no document. The last test writes a two-line
 * PDF, selects from its first word to its last, makes a highlight from the selection's quads and
 * reads them back. It then holds the quads against the word boxes pdftotext reports, and only that
 * comparison is given up when the program is missing.
 */
#include "viewer/core/comment_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "docapi/nq/document.h"
#include "docapi/nq/location.h"
#include "docapi/nq/renderer.h"
#include "tests/support/pdf_writer.h"
#include "tests/support/testing.h"
#include "viewer/core/kn_renderer_client.h"
#include "viewer/core/testing/opened_document.h"

namespace folivo::utils {
namespace {

uft::Value Token(std::int32_t code) { return uft::Value::fromInt(code); }

// A value of another type is reported and comes back as NaN, which equals nothing, so the caller's
// own comparison fails too and asFloat is not called on it.
float FloatAt(const uft::Dict& dict, std::int32_t code) {
  const uft::Value& v = dict.get(Token(code));
  EXPECT_TRUE(v.isFloat()) << code;
  return v.isFloat() ? v.asFloat() : std::nanf("");
}

std::vector<float> Numbers(const uft::Vector& v) {
  std::vector<float> out;
  for (std::size_t i = 0; i < v.length(); ++i) out.push_back(v[i].asFloat());
  return out;
}

TEST(CommentValuesTest, RectangleAndColourDictionaries) {
  uft::Dict params = uft::Dict::create(4);
  putRectIntoDict(params, {10, 20, 30, 40});
  const uft::Dict rect = uft::Dict::fromValue(params.get(Token(nqdoc::prop::kRect)));
  ASSERT_FALSE(rect.isNull());
  EXPECT_EQ(rect.count(), 4u);
  // The codes are spelled as numbers instead of the prop constants used for writing, so
  // renumbering a constant fails here. They run left, bottom, right, top.
  EXPECT_EQ(FloatAt(rect, 27), 10);
  EXPECT_EQ(FloatAt(rect, 28), 20);
  EXPECT_EQ(FloatAt(rect, 29), 30);
  EXPECT_EQ(FloatAt(rect, 30), 40);

  putColorIntoDict(params, 1, 0.5f, 0);
  putColorIntoDict(params, 0.25f, 0.5f, 0.75f);  // replaces the first
  // One rectangle and three colour entries: the second colour call overwrote its tokens and added
  // none.
  EXPECT_EQ(params.count(), 4u);
  EXPECT_EQ(FloatAt(params, 35), 0.25f);
  EXPECT_EQ(FloatAt(params, 36), 0.5f);
  EXPECT_EQ(FloatAt(params, 37), 0.75f);
}

// Each channel becomes 1 - w + c w. Yellow's blue channel 0 at weight 0.2 gives 1 - 0.2 + 0 = 0.8;
// weight 1 keeps the colour and weight 0 gives white.
TEST(CommentValuesTest, ColoursBlendWithWhite) {
  const struct {
    std::array<float, 3> color;
    float weight;
    std::array<float, 3> blended;
  } cases[] = {
      {{1, 1, 0}, 0.2f, {1, 1, 0.8f}},
      {{0.2f, 0.4f, 0.6f}, 1, {0.2f, 0.4f, 0.6f}},
      {{0.2f, 0.4f, 0.6f}, 0, {1, 1, 1}},
      {{0, 0, 0}, 0.05f, {0.95f, 0.95f, 0.95f}},
  };
  for (const auto& c : cases) {
    std::array<float, 3> color = c.color;
    blendColorWithWhite(color, c.weight);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(color[i], c.blended[i], 1e-6) << c.weight << " " << i;
  }
}

// A range whose boxes on its first page are given.
class ListedRange : public nqdoc::RangeInfo {
 public:
  explicit ListedRange(std::vector<std::vector<float>> boxes, std::array<double, 4> bounds = {})
      : boxes_(std::move(boxes)), bounds_(bounds) {}
  // The tests keep these ranges on the stack, so there is nothing to free here.
  void release() override {}
  // The box and bounds methods ignore their page, so a default one will do.
  morvane::pdf::document::PageID getFirstPage() override { return {}; }
  morvane::pdf::document::PageID getLastPage() override { return {}; }
  std::int32_t getBoxCount(const morvane::pdf::document::PageID&) override {
    return static_cast<std::int32_t>(boxes_.size());
  }
  // Appends to the output without clearing it, so the caller must pass an empty vector for each
  // box, as getRangeQuadPoints does. An index beyond the list throws.
  void getQuadpoints(const morvane::pdf::document::PageID&, std::int32_t box,
                     std::vector<float>& out) override {
    out.insert(out.end(), boxes_.at(box).begin(), boxes_.at(box).end());
  }
  // Hands the corners over exactly as given, so that putting them in order is left to the function
  // under test.
  void getBoundingRect(const morvane::pdf::document::PageID&, double& x0, double& y0, double& x1,
                       double& y1) override {
    x0 = bounds_[0];
    y0 = bounds_[1];
    x1 = bounds_[2];
    y1 = bounds_[3];
  }
  nqdoc::Location* getStartLocation() override { return nullptr; }
  nqdoc::Location* getEndLocation() override { return nullptr; }

 private:
  std::vector<std::vector<float>> boxes_;
  std::array<double, 4> bounds_;
};

// A range goes round each box from the start of its foot, as the text
// stands; the quadrilaterals list the top edge, then the foot, each from
// the text's left.
TEST(CommentValuesTest, RangeQuadsListTheTopEdgeFirst) {
  // In "upright" the foot runs by (50, 0) and the side by (0, 10); their cross product is 500, so
  // the last two corners move to the front. "From the right" has a foot of (-50, 0) and a product
  // of -500, which selects the other order and ends in the same quadrilateral.
  const struct {
    const char* what;
    std::vector<float> box, quad;
  } cases[] = {
      {"upright", {0, 0, 50, 0, 50, 10, 0, 10}, {0, 10, 50, 10, 0, 0, 50, 0}},
      {"a second line", {60, 20, 90, 20, 90, 30, 60, 30}, {60, 30, 90, 30, 60, 20, 90, 20}},
      // Text reading up the page: its top towards -x.
      {"turned", {10, 0, 10, 50, 0, 50, 0, 0}, {0, 0, 0, 50, 10, 0, 10, 50}},
      {"upside down", {50, 10, 0, 10, 0, 0, 50, 0}, {50, 0, 0, 0, 50, 10, 0, 10}},
      // Gone round from the right: the same quadrilateral as from the left.
      {"from the right", {50, 0, 0, 0, 0, 10, 50, 10}, {0, 10, 50, 10, 0, 0, 50, 0}},
  };
  for (const auto& c : cases) {
    ListedRange one({c.box});
    EXPECT_EQ(Numbers(getRangeQuadPoints(one)), c.quad) << c.what;
  }
  ListedRange two({cases[0].box, cases[1].box});
  std::vector<float> both = cases[0].quad;
  both.insert(both.end(), cases[1].quad.begin(), cases[1].quad.end());
  EXPECT_EQ(Numbers(getRangeQuadPoints(two)), both);
  // The boxes of six numbers and of none are dropped, while the good one between them is still
  // returned.
  ListedRange odd({{1, 2, 3, 4, 5, 6}, cases[0].box, {}});
  EXPECT_EQ(Numbers(getRangeQuadPoints(odd)), cases[0].quad);
  ListedRange none({});
  EXPECT_EQ(getRangeQuadPoints(none).length(), 0u);
}

TEST(CommentValuesTest, BoundingRectanglesComeSmallerCornerFirst) {
  ListedRange reversed({}, {50, 80, 10, 20});
  const nq::DocRect r = getRangeBoundingRect(reversed, {});
  EXPECT_EQ(r.xMin, 10);
  EXPECT_EQ(r.yMin, 20);
  EXPECT_EQ(r.xMax, 50);
  EXPECT_EQ(r.yMax, 80);
}

// One Letter page with two lines of text.
std::string TwoLinesOfText() {
  // The second line's baseline is 700 - 40 = 660, so the points looked up later, at y 708 and 668,
  // lie 8 points above the two baselines.
  const std::string content =
      "BT /F1 24 Tf 72 700 Td (alpha beta gamma) Tj 0 -40 Td (delta epsilon) Tj ET";
  return folivo::testing::WritePdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
       "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> "
       ">> /Contents 5 0 R >>",
       "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"});
}

// pdftotext's word boxes of the page, in page space (y up).
std::vector<nq::DocRect> PdftotextWords(const std::string& path) {
  const auto result =
      folivo::testing::RunCommand("pdftotext -bbox " + folivo::testing::ShellQuote(path) + " -");
  std::vector<nq::DocRect> boxes;
  std::istringstream lines(result.out);
  for (std::string line; std::getline(lines, line);) {
    double x0, y0, x1, y1;
    // Only word lines fill all four numbers; other lines of the output are passed over. pdftotext
    // counts y downward from the top of the 792-point page, so the edges swap: a yMin of 80
    // becomes the upper edge 712.
    if (std::sscanf(line.c_str(), " <word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &x0,
                    &y0, &x1, &y1) == 4)
      boxes.push_back({x0, 792 - y1, x1, 792 - y0});
  }
  return boxes;
}

class SelectionQuads : public folivo::testing::OpenedDocumentTest {};

TEST_F(SelectionQuads, CoverTheWordsAndBecomeAHighlightsQuads) {
  const std::string path = (folder.path() / "two-lines.pdf").string();
  {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    const std::string bytes = TwoLinesOfText();
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    // Closing flushes the bytes to disk, which has to happen before the document is opened.
    std::fclose(out);
  }
  ASSERT_TRUE(openFile(path, false));
  std::vector<float> quads;
  nq::DocRect bounds;
  std::vector<float> stored;
  // The results are captured by reference and read after the call, which therefore has to wait for
  // the function. A failed ASSERT inside leaves only the lambda; the check for empty quads below
  // stops the test if that happened early.
  KNThreadManager::postFunctionToBackgroundThreadAndWait(document(), [&] {
    nqdoc::Renderer& renderer = *document()->getRendererClient()->getRenderer();
    // From the first word's start to the last word's end.
    nqdoc::Location* start = nullptr;
    nqdoc::Location* firstEnd = nullptr;
    nqdoc::Location* lastStart = nullptr;
    nqdoc::Location* end = nullptr;
    const auto page = document()->getPageID(0);
    ASSERT_TRUE(renderer.getWordBoundary({80, 708, page}, 6, &start, &firstEnd, 0, 1).ok);
    // At 24 points "delta " ends near x 131, so x 150 falls within "epsilon".
    ASSERT_TRUE(renderer.getWordBoundary({150, 668, page}, 6, &lastStart, &end, 0, 1).ok);
    ASSERT_TRUE(start && firstEnd && lastStart && end);
    nqdoc::RangeInfo* range = renderer.getRangeInfo(start, end);
    // The range needs only the outer two locations; the inner two are by-products of the word
    // lookups, and all four are released once the range is made.
    for (nqdoc::Location* l : {start, firstEnd, lastStart, end}) l->release();
    ASSERT_NE(range, nullptr);
    const uft::Vector points = getRangeQuadPoints(*range);
    quads = Numbers(points);
    bounds = getRangeBoundingRect(*range, range->getFirstPage());
    // Released only after both the quads and the bounds have been read from it.
    range->release();

    uft::Dict params = uft::Dict::create(8);
    params.set(Token(nqdoc::prop::kType), uft::Value::fromInt(nqdoc::kCommentHighlight));
    params.set(Token(nqdoc::prop::kPage), uft::Value::fromInt(0));
    params.set(Token(nqdoc::prop::kQuadPoints), points);
    putRectIntoDict(params, bounds);
    putColorIntoDict(params, 1, 1, 0);
    nqdoc::SharedComment highlight = document()->GetDocument()->createComment(params, nullptr);
    ASSERT_TRUE(highlight);
    stored = Numbers(getCommentQuadPoints(*highlight));
  });
  drain();
  ASSERT_FALSE(quads.empty());
  ASSERT_EQ(quads.size() % 8, 0u);
  // Compared exactly: the comment must give back the very floats it was created with, in the same
  // order.
  EXPECT_EQ(stored, quads);
  EXPECT_LT(bounds.xMin, bounds.xMax);
  EXPECT_LT(bounds.yMin, bounds.yMax);

  // Placed after the round-trip checks, so these still run without the program.
  if (!folivo::testing::HaveProgram("pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
  const std::vector<nq::DocRect> words = PdftotextWords(path);
  ASSERT_EQ(words.size(), 5u);
  // Every word's box lies inside one quadrilateral (to a point); each
  // quadrilateral is its top edge's two corners, then its foot's, each
  // pair in the direction of the text.
  for (const nq::DocRect& word : words) {
    bool covered = false;
    for (std::size_t q = 0; q + 8 <= quads.size(); q += 8) {
      // Corners by index: 0-1 the top edge's left, 2-3 its right, 4-5 the foot's left, 6-7 its
      // right. With the edges swapped, c[1] - c[5] would be negative.
      const float* c = &quads[q];
      EXPECT_NEAR(c[1], c[3], 0.01);
      EXPECT_NEAR(c[5], c[7], 0.01);
      EXPECT_GT(c[1] - c[5], 10) << "the foot listed first";
      EXPECT_LT(c[0], c[2]);
      EXPECT_LT(c[4], c[6]);
      const double x0 = std::min(c[0], c[4]), x1 = std::max(c[2], c[6]);
      const double y0 = std::min(c[1], c[5]), y1 = std::max(c[1], c[5]);
      if (word.xMin >= x0 - 1 && word.xMax <= x1 + 1 && word.yMin >= y0 - 1 && word.yMax <= y1 + 1)
        covered = true;
    }
    EXPECT_TRUE(covered) << word.xMin << " " << word.yMin << " " << word.xMax << " " << word.yMax;
    // The bounds span the whole selection, so each word must fit within them sideways, again to a
    // point.
    EXPECT_GE(word.xMin, bounds.xMin - 1);
    EXPECT_LE(word.xMax, bounds.xMax + 1);
  }
}

}  // namespace
}  // namespace folivo::utils
