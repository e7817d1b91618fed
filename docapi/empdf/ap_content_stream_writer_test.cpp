// The appearance writer's exact text, its state suppression and box, and
// the form XObjects it packages into a store.
#include "docapi/empdf/ap_content_stream_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine/store/array.h"
#include "engine/store/store.h"

namespace empdf {
namespace {

using morvane::pdf::store::Dictionary;
using morvane::pdf::store::Store;

// Each case runs on a fresh writer and compares the whole content, so a suppressed operator shows
// up as missing text and a stray one as extra text.
TEST(APContentStreamWriter, WritesEachOperatorOnceAndInItsTextForm) {
  struct Case {
    const char* name;
    void (*write)(APContentStreamWriter&);
    const char* text;
  };
  const Case cases[] = {
      {"same fill twice", [](APContentStreamWriter& w) {
         // The second fill equals the one in the graphics state and is dropped. The stroke colour
         // is tracked apart from the fill, so the same gray is still written, as G.
         w.setFillColor(Color::gray(.5));
         w.setFillColor(Color::gray(.5));
         w.setStrokeColor(Color::gray(.5));
       }, ".5 g\n.5 G\n"},
      {"rgb white is gray", [](APContentStreamWriter& w) { w.setFillColor(Color::rgb(1, 1, 1)); },
       "1 g\n"},
      {"cmyk", [](APContentStreamWriter& w) {
         // The default fill is gray 0, whose four components are also zero. This operator is
         // written only because the colour kind counts as a difference too.
         w.setFillColor({Color::kCMYK, {0, 0, 0, 0}});
         w.setFillColor({Color::kCMYK, {0, 0, 0, 1}});
       }, "0 0 0 0 k\n0 0 0 1 k\n"},
      {"none fills and strokes nothing", [](APContentStreamWriter& w) {
         // A colour of kind none writes no operator. The painting calls then end the path with n,
         // so no path is left open.
         w.setFillColor(Color::none());
         w.setStrokeColor(Color::none());
         w.setLineWidth(4);
         w.fill();
         w.stroke();
       }, "4 w\nn\nn\n"},
      {"gs once", [](APContentStreamWriter& w) {
         // Alphas of -1 mean not set. The second call asks for the state already in force, so
         // there is one gs.
         w.setExtGState(1, false, -1, -1);
         w.setExtGState(1, false, -1, -1);
       }, "/R0 gs\n"},
      {"names escape what they cannot hold", [](APContentStreamWriter& w) {
         w.appendName("A B/C");
         // The explicit length counts the # and x after the three escaped bytes. The # must itself
         // become #23, since it starts an escape inside a name.
         w.appendName(std::string("\x01\x7F\xE9#x", 5));
       }, "/A#20B#2FC /#01#7F#E9#23x "},
      {"literal and hex strings", [](APContentStreamWriter& w) {
         w.appendString("a(b)", false);
         w.appendString("a(b)", true);
         // The length of 3 keeps the final zero byte, which a plain C string would lose.
         // Parentheses and backslashes are written as three-digit octal, so they need not balance.
         w.appendString(std::string("\\\n\0", 3), false);
       }, "(a\\050b\\051) <61286229> (\\134\\012\\000) "},
      {"numbers", [](APContentStreamWriter& w) {
         // The values cover rounding and range: a tiny negative loses its sign, a leading zero is
         // dropped, and 3e9 is held at the largest 32-bit integer.
         for (const double v : {-0.0000001, 0.25, -1.5, 1.0, 12.000001, 3e9,
                                std::numeric_limits<double>::quiet_NaN()})
           w.appendNumber(v);
       }, "0 .25 -1.5 1 12.000001 2147483647 00 "},
      {"dash", [](APContentStreamWriter& w) {
         // A repeated dash is dropped. A null pointer with a count of 0 goes back to a solid line.
         const double dash[] = {3};
         w.setDash(dash, 1, 0);
         w.setDash(dash, 1, 0);
         w.setDash(nullptr, 0, 0);
       }, "[3 ]0 d\n[]0 d\n"},
      {"text only inside a text object", [](APContentStreamWriter& w) {
         // Td and Tj are valid only between BT and ET, so these two calls write nothing.
         w.moveTextPosition(1, 2);
         w.showText("x", false);
         w.beginText();
         w.moveTextPosition(1, 2);
         w.showText("x", true);
         w.endText();
         w.markedContent("Tx");
         w.markedContent(nullptr);
       }, "BT\n1 2 Td\n<78> Tj\nET\n/Tx BMC \nEMC\n"},
      {"rectangle normalised", [](APContentStreamWriter& w) { w.rectangle(10, 10, -5, -5); },
       "5 5 5 5 re\n"},
      {"line cap and state stack", [](APContentStreamWriter& w) {
         w.setLineCap(1);
         w.saveState();
         // Saving copies the current state, so the cap is still known to be 1 and no second J is
         // written.
         w.setLineCap(1);
         w.restoreState();
         w.restoreState();
         w.restoreState();
       }, "1 J\nq\nQ\nQ\nQ\n"},
  };
  for (const Case& c : cases) {
    APContentStreamWriter writer;
    c.write(writer);
    EXPECT_EQ(writer.content(), c.text) << c.name;
  }
}

// A new writer holds a single state, so one unmatched restore empties the stack. The next call
// that has to read the state throws.
TEST(APContentStreamWriter, AnEmptyStackIsCorruptData) {
  APContentStreamWriter writer;
  writer.restoreState();
  EXPECT_THROW(writer.setLineWidth(3), std::exception);
}

TEST(APContentStreamWriter, TheBoxGrowsByHalfTheLineWidthAndTheWidestStroke) {
  APContentStreamWriter writer;
  EXPECT_FALSE(writer.boxTouched());
  writer.setLineWidth(2);
  writer.moveTo(10, 20);
  // The point is padded by half the line width, 1 on each side: 10 gives 9 to 11 across, and 20
  // gives 21 down to 19.
  const APBox box = writer.getBoundingBox();
  EXPECT_EQ(box.left, 9);
  EXPECT_EQ(box.top, 21);
  EXPECT_EQ(box.width, 2);
  EXPECT_EQ(box.height, -2);
  // The padded line runs from 9 to 31. Having been stroked, it grows by another 1 on each side,
  // giving 8 to 32 and so a width of 24.
  writer.lineTo(30, 20);
  writer.stroke();
  const APBox stroked = writer.getBoundingBox();
  EXPECT_EQ(stroked.left, 8);
  EXPECT_EQ(stroked.width, 24);
  // Points that are not finite do not count.
  writer.lineTo(std::numeric_limits<double>::infinity(), 0);
  EXPECT_EQ(writer.getBoundingBox().width, 24);
}

TEST(APContentStreamWriter, BulgesCurveOutwardsOfTheChord) {
  APContentStreamWriter writer;
  writer.moveTo(0, 0);
  // The chord is 10 long, so each handle is 10/3 long. Turned by 45 degrees it has components of
  // 2.357023, which puts the second control point at y = 10 - 2.357023.
  writer.bulgeTo(0, 10, 1.0 / 3, M_PI / 4);
  // Travelling upwards with a positive angle the curve bulges to the left.
  EXPECT_EQ(writer.content(), "0 0 m\n-2.357023 2.357023 -2.357023 7.642977 0 10 c\n");
}

TEST(APContentStreamWriter, MatricesMapAndInvert) {
  APMatrix inverse;
  EXPECT_FALSE(invertMatrix({0, 0, 0, 0, 1, 1}, inverse));
  // The matrix maps (1, 1) to (2 + 10, 4 + 20), so its inverse must take (12, 24) back to (1, 1).
  ASSERT_TRUE(invertMatrix({2, 0, 0, 4, 10, 20}, inverse));
  double x = 12, y = 24;
  transformPoint(inverse, x, y);
  EXPECT_DOUBLE_EQ(x, 1);
  EXPECT_DOUBLE_EQ(y, 1);
  // A turn of -270 degrees is one of +90. The entries are compared exactly, because quarter turns
  // must not carry rounding errors from sine and cosine.
  const APMatrix turned = rotateMatrix(APMatrix{}, -270);
  EXPECT_EQ(turned.a, 0);
  EXPECT_EQ(turned.b, 1);
  EXPECT_EQ(turned.c, -1);
  // This matrix maps (x, y) to (-y, x). The box spans x 0 to 5 and y 0 to 10, so it becomes x -10
  // to 0 and y 0 to 5.
  const APBox box = transformRect({0, 1, -1, 0, 0, 0}, {0, 10, 5, -10});
  EXPECT_EQ(box.left, -10);
  EXPECT_EQ(box.top, 5);
  EXPECT_EQ(box.width, 10);
  EXPECT_EQ(box.height, -5);
}

TEST(APFormXObject, PackagesTheTextWithBoxResourcesAndStates) {
  Store store;
  APContentStreamWriter writer;
  writer.setExtGState(0, true, .5, .5);
  writer.setExtGState(1, false, -1, -1);
  // The top is 50 and the height -30, so the bottom is 20. The form's matrix then moves the corner
  // (10, 20) to the origin.
  writer.setBoundingBox({10, 50, 20, -30});
  const auto font = store.AddNewDictionaryObject();
  writer.addResource("Font", "F1", "", font);
  writer.addResource("Font", "F1", "", font);
  const Dictionary form = store.GetObject(writer.createFormXObject(store)).AsDictionary();
  const morvane::Rectangle bbox = morvane::pdf::store::RectangleFromArray(form.GetArray("BBox"));
  EXPECT_EQ(bbox.x, 10);
  EXPECT_EQ(bbox.y, 20);
  EXPECT_EQ(bbox.width, 20);
  EXPECT_EQ(bbox.height, 30);
  const morvane::Matrix m = morvane::pdf::store::MatrixFromArray(form.GetArray("Matrix"));
  EXPECT_EQ(m.e, -10);
  EXPECT_EQ(m.f, -20);
  const Dictionary resources = form.GetDictionary("Resources");
  EXPECT_EQ(resources.GetDictionary("Font").size(), 1u);
  EXPECT_EQ(resources.GetArray("ProcSet").GetName(0).GetBytes(), "PDF");
  const Dictionary r0 = resources.GetDictionary("ExtGState").GetDictionary("R0");
  const Dictionary r1 = resources.GetDictionary("ExtGState").GetDictionary("R1");
  EXPECT_EQ(r0.GetName("BM").GetBytes(), "Normal");
  EXPECT_EQ(r0.GetNumber("ca", 0), .5);
  EXPECT_EQ(r1.GetName("BM").GetBytes(), "Multiply");
  // A negative alpha must leave its key out altogether.
  EXPECT_FALSE(r1.GetOptionalName("CA"));
  EXPECT_TRUE(r1.Get("CA").IsNull());
  EXPECT_TRUE(form.Get("Group").IsNull());
  EXPECT_EQ(readStreamAsString(form), "/R0 gs\n/R1 gs\n");
}

TEST(APFormXObject, TextsOver256BytesAreCompressed) {
  Store store;
  for (const std::size_t length : {256u, 257u}) {
    APContentStreamWriter writer;
    // The call adds a newline, hence one character less here.
    writer.appendTrimmedLine(std::string(length - 1, 'x'));
    ASSERT_EQ(writer.content().size(), length);
    const Dictionary form = store.GetObject(writer.createFormXObject(store)).AsDictionary();
    EXPECT_EQ(form.Get("Filter").IsNull(), length == 256) << length;
    EXPECT_EQ(readStreamAsString(form), writer.content());
    // The limit counts decoded bytes, so both forms exceed it however few bytes the compressed one
    // stores.
    EXPECT_THROW(readStreamAsString(form, 100), std::exception);
  }
}

TEST(APFormXObject, WrappingDrawsTheFormThroughBlendAndOpacity) {
  Store store;
  APContentStreamWriter inner;
  inner.rectangle(0, 0, 10, 10);
  inner.fill();
  const auto form = inner.createFormXObject(store);
  EXPECT_EQ(wrapWithOpacityGroup(store, form, 0, 1), form);
  const Dictionary half = store.GetObject(wrapWithOpacityGroup(store, form, 1, .5)).AsDictionary();
  // The blend mode and the opacity are separate graphics states. At full opacity the second one is
  // left out.
  EXPECT_EQ(readStreamAsString(half), "/R0 gs\n/R1 gs\n/MWFOForm Do\n");
  const Dictionary full = store.GetObject(wrapWithOpacityGroup(store, form, 1, 1)).AsDictionary();
  EXPECT_EQ(readStreamAsString(full), "/R0 gs\n/MWFOForm Do\n");
  const Dictionary middle = full.GetDictionary("Resources").GetDictionary("XObject").GetDictionary("MWFOForm");
  EXPECT_EQ(middle.GetDictionary("Group").GetName("S").GetBytes(), "Transparency");
  const morvane::Rectangle box = morvane::pdf::store::RectangleFromArray(full.GetArray("BBox"));
  // The rectangle is 10 wide and padded by half the default line width of 1 on both sides.
  // Wrapping must not enlarge it again.
  EXPECT_EQ(box.width, 11);
}

}  // namespace
}  // namespace empdf
