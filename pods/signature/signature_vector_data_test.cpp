// The vector records, the drawings read from them, the content stream and
// the trimming of drawings.
#include "pods/signature/signature_vector_data.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/settings/value.h"
#include "pods/signature/scribble_strokes.h"
#include "pods/signature/scribble_utils.h"
#include "pods/signature/signature_drawing.h"

namespace pods {
namespace {

// Checks the path of a signature from JSON through typed records to a plain drawing, and from
// there to content-stream text, smoothed strokes and trimmed copies. Several tests share one
// sample drawing, whose extra keys show whether unmodelled data survives and whose two points give
// easy numbers for trimming. Expected values are exact where the result is a text or a whole
// number, and near or relative where smoothing or floating point is involved.
constexpr char kDrawing[] = R"({"intent":"SIGNATURE","penColor":"#0000c0","extra":{"kept":true},
  "render":{"dimension":{"width":300,"height":100,"baselineRatio":0.64,"unit":"pt"},
            "vector":{"type":"SMOOTHED","penWidthRatio":0.02,
                      "sequences":[{"points":[{"x":100,"y":40,"t":0},{"x":300,"y":100,"t":16}]}]}}})";

TEST(SignatureVectorDataTest, KeysTheRecordsDoNotModelTravelOn) {
  auto data = RecordFromJson<ZFSignatureVectorData>(kDrawing);
  ASSERT_TRUE(data);
  auto render = data->renderData();
  ASSERT_TRUE(render && render->dimensionData() && render->vectorData());
  EXPECT_EQ(render->dimensionData()->width.get(), 300);
  EXPECT_EQ(render->vectorData()->sequenceList().at(0)->pointList().at(1)->t.get(), 16);
  // The look-ups above have already walked the nested records, so this also shows that reading
  // through typed models leaves the unmodelled keys in place, at the top level and inside the
  // dimension.
  const std::string json = data->ToJson();
  EXPECT_NE(json.find("\"extra\":{\"kept\":true}"), std::string::npos);
  EXPECT_NE(json.find("\"unit\":\"pt\""), std::string::npos);
  auto decoded = BBDictionaryBackedProperties::initWithCoder<ZFSignatureVectorData>(data->encodeWithCoder());
  ASSERT_TRUE(decoded);
  // Comparing the whole text covers the modelled and the unmodelled keys in one step after the
  // trip through the coder.
  EXPECT_EQ(decoded->ToJson(), json);
}

TEST(SignatureVectorDataTest, MissingNumbersReadAsZeroAndMissingObjectsAsNothing) {
  auto data = RecordFromJson<ZFSignatureVectorData>(R"({"render":{"dimension":{"height":5}}})");
  ASSERT_TRUE(data);
  // Width is missing although its dimension exists, so the number reads as 0; the vector record is
  // missing altogether and gives null.
  EXPECT_EQ(data->renderData()->dimensionData()->width.get(), 0);
  EXPECT_FALSE(data->renderData()->vectorData());
  EXPECT_TRUE(data->intent.get().is_nil());
  EXPECT_FALSE(RecordFromJson<ZFSignatureVectorData>("[1,2]"));
  EXPECT_FALSE(RecordFromJson<ZFSignatureVectorData>("not json"));
}

TEST(SignatureVectorDataTest, PenColourTexts) {
  struct Case {
    double r, g, b;
    const char* text;
  } cases[] = {{1, 0, 0, "#ff0000"}, {0, 0, 192 / 255.0, "#0000c0"}, {0.5, 0.25, 1, "#8040ff"},
               {NAN, 2, -1, "#00ff00"}};
  // Traced by component: 0.5 times 255 is 127.5, rounded to 128 or 80 in hex, and 0.25 gives
  // 63.75, rounded to 64 or 40 in hex. In the last case NaN becomes 0, 2 is clamped to 1 and -1 to
  // 0.
  for (const Case& c : cases) EXPECT_EQ(SignaturePenColorString(c.r, c.g, c.b), c.text);
  double rgb[3];
  SignatureColorFromText("#0000c0", rgb);
  EXPECT_DOUBLE_EQ(rgb[2], 192 / 255.0);
  // A text of the wrong length must overwrite the blue left in the array by the call before,
  // giving black.
  SignatureColorFromText("#12", rgb);
  EXPECT_EQ(rgb[0] + rgb[1] + rgb[2], 0);
}

TEST(SignatureDrawingTest, HostileNumbersAreDroppedOrBroughtIntoTheArea) {
  auto data = RecordFromJson<ZFSignatureVectorRenderData>(
      R"({"dimension":{"width":100,"height":50,"baselineRatio":"x"},
          "vector":{"penWidthRatio":1e300,"sequences":[{"points":[{"x":-5,"y":1e308},{"x":"nan","y":3},
          {"x":1e300,"y":2},{"x":20,"y":30}]},{"points":[]},7]}})");
  ASSERT_TRUE(data);
  auto drawing = ReadSignatureDrawing(*data);
  ASSERT_TRUE(drawing);
  // One stroke remains of the three entries: the empty point list and the bare number 7 give none.
  ASSERT_EQ(drawing->strokes.size(), 1u);
  for (const SignaturePoint& p : drawing->strokes[0]) {
    EXPECT_TRUE(p.x >= 0 && p.x <= 100 && p.y >= 0 && p.y <= 50);
  }
  // Both ratios fall back to defaults instead of failing the drawing: the pen ratio is far out of
  // range and the baseline is a string.
  EXPECT_DOUBLE_EQ(drawing->pen_width_ratio, SignatureDrawing::kDefaultPenWidthRatio);
  EXPECT_DOUBLE_EQ(drawing->baseline_ratio, 0.64);
  // No usable area: no drawing.
  for (const char* json : {R"({"dimension":{"width":0,"height":5}})", R"({"dimension":{"width":1e9,"height":5}})",
                           R"({"vector":{}})"}) {
    auto bad = RecordFromJson<ZFSignatureVectorRenderData>(json);
    // The record itself must parse, so that the refusal below comes from reading the drawing and
    // not from the JSON.
    ASSERT_TRUE(bad);
    EXPECT_FALSE(ReadSignatureDrawing(*bad)) << json;
  }
}

TEST(SignatureDrawingTest, ContentStreamTurnsYUpwardsInTheCLocaleForm) {
  SignatureDrawing drawing;
  drawing.width = 300;
  drawing.height = 100;
  drawing.strokes = {{{100, 40, 0}, {300.004, 99.5, 16}}, {{10, 10, 30}}};
  const std::string stream = SignatureContentStream(drawing, 0, 0, 192 / 255.0);
  // With height 100, y 40 becomes 60 and 99.5 becomes 0.5. Numbers are cut to two decimals without
  // trailing zeros: 300.004 prints as 300 and 192/255 as 0.75. The one-point stroke is written as
  // a line to its own position, so it still has a segment to paint.
  EXPECT_EQ(stream,
            "q\n1 J\n1 j\n2 w\n0 0 0.75 RG\n100 60 m\n300 0.5 l\nS\n10 90 m\n10 90 l\nS\nQ\n");
  auto pdf = WriteSignaturePDFStream(drawing, 0, 0, 0);
  EXPECT_EQ(pdf->width.get(), 300);
  EXPECT_EQ(pdf->height.get(), 100);
  EXPECT_EQ(pdf->dataText().substr(0, 2), "q\n");
}

TEST(ScribbleStrokesTest, PenAndFingerStrokesWithTimes) {
  ZFScribbleStrokes strokes;
  strokes.SetSize(400, 200);
  strokes.BeginStroke(10, 20, 5.0, ZFScribbleStrokes::kPenKind);
  strokes.AddPoint(20, 20, 5.016);
  strokes.AddPoint(20.05, 20, 5.02);  // a repeat: dropped
  strokes.AddPoint(30, 40, 5.032);
  strokes.AddPoint(NAN, 3, 5.04);  // dropped
  strokes.AddPoint(900, -50, 5.048);  // onto the edge
  strokes.EndStroke();
  strokes.BeginStroke(50, 50, 6.0, ZFScribbleStrokes::kFingerKind);
  strokes.EndStroke();
  SignatureDrawing drawing = strokes.Drawing();
  ASSERT_EQ(drawing.strokes.size(), 2u);
  // Six positions were given, counting the start; the repeat and the NaN are gone, which leaves
  // four.
  ASSERT_EQ(drawing.strokes[0].size(), 4u);
  EXPECT_EQ(drawing.strokes[0].back().x, 400);
  EXPECT_EQ(drawing.strokes[0].back().y, 0);
  // Times are milliseconds since the first stroke began at 5.0 seconds: 5.032 gives 32, and the
  // second stroke at 6.0 gives 1000. Index 2 is the point at 5.032 because the repeat before it
  // was dropped.
  EXPECT_EQ(drawing.strokes[0][2].t, 32);
  EXPECT_EQ(drawing.strokes[1][0].t, 1000);
  // The first stroke was a pen's: the finer line.
  EXPECT_DOUBLE_EQ(drawing.pen_width_ratio, ZFScribbleStrokes::kPenWidthRatio);
  // Smoothing keeps the ends and moves inner points towards their neighbours.
  EXPECT_EQ(drawing.strokes[0][0].x, 10);
  // The raw point had y 20 between neighbours at 20 and 40, so smoothing can only pull it up from
  // 20.
  EXPECT_GT(drawing.strokes[0][1].y, 20);
  auto render = WriteSignatureRender(drawing);
  auto again = ReadSignatureDrawing(*render);
  ASSERT_TRUE(again);
  // Four points of the first stroke and one of the second survive writing to a render record and
  // reading back.
  EXPECT_EQ(again->PointCount(), 5u);
  strokes.Clear();
  EXPECT_TRUE(strokes.empty());
}

// Runs one trim of the sample and returns the drawing read from the trimmed record. The callback
// writes to locals by reference, so the helper relies on the completion running before
// trimVectorData returns. On an error there is no data and the returned drawing stays at its
// defaults.
SignatureDrawing TrimmedDrawing(const char* policy, double padding, std::optional<platform::Error>* error = nullptr) {
  SignatureDrawing out;
  ZFScribbleUtils::trimVectorData(RecordFromJson<ZFSignatureVectorData>(kDrawing), policy, padding,
                                  [&](std::optional<platform::Error> e, std::shared_ptr<ZFSignatureVectorData> data,
                                      std::shared_ptr<ZFSignaturePDFStreamData> pdf) {
                                    if (error) *error = e;
                                    if (!data) return;
                                    EXPECT_TRUE(pdf);
                                    EXPECT_NE(pdf->dataText().find("0 0 0.75 RG"), std::string::npos);
                                    EXPECT_NE(data->ToJson().find("\"extra\""), std::string::npos);
                                    out = *ReadSignatureDrawing(*data->renderData());
                                  });
  return out;
}

TEST(ScribbleUtilsTest, TrimPolicies) {
  // Ink from (100, 40) to (300, 100); pen 2 units; padding 0.02 × 100 + 1 = 3.
  struct Case {
    const char* policy;
    double width, height, first_x, first_y;
  } cases[] = {{"TRIM_POLICY_ALL", 206, 66, 3, 3},
               {"TRIM_POLICY_WIDTH", 206, 100, 3, 40},
               {"TRIM_POLICY_HEIGHT", 300, 66, 100, 3},
               {"TRIM_POLICY_NONE", 300, 100, 100, 40}};
  // In the first case the ink is 200 by 60, and 3 units on each side make 206 by 66 with the first
  // point at (3, 3). A policy for one axis leaves size and coordinates of the other alone:
  // trimming the width keeps height 100 and y 40.
  for (const Case& c : cases) {
    SignatureDrawing d = TrimmedDrawing(c.policy, 0.02);
    EXPECT_EQ(d.width, c.width) << c.policy;
    EXPECT_EQ(d.height, c.height) << c.policy;
    ASSERT_FALSE(d.strokes.empty());
    EXPECT_NEAR(d.strokes[0][0].x, c.first_x, 1e-9) << c.policy;
    EXPECT_NEAR(d.strokes[0][0].y, c.first_y, 1e-9) << c.policy;
  }
  std::optional<platform::Error> error;
  TrimmedDrawing("TRIM_POLICY_SIDEWAYS", 0.02, &error);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain(), "");
  EXPECT_EQ(error->code(), ZFScribbleUtils::unknownErrorCode);
}

// Builds a full record that has a render part but no intent or pen colour, the shape that results
// when only the render part is at hand.
TEST(ScribbleUtilsTest, ARecordWithOnlyItsRenderPartTrims) {
  auto data = BBDictionaryBackedProperties::Make<ZFSignatureVectorData>();
  data->render.set(BBObject(BBModelPtr(RecordFromJson<ZFSignatureVectorData>(kDrawing)->renderData())));
  bool called = false;
  ZFScribbleUtils::trimVectorData(data, "TRIM_POLICY_ALL", 0, [&](auto error, auto trimmed, auto pdf) {
    called = true;
    EXPECT_FALSE(error);
    ASSERT_TRUE(trimmed && pdf);
    EXPECT_NE(pdf->dataText().find("0 0 0 RG"), std::string::npos);  // no pen colour: black
  });
  // Without this flag the test would pass even if the callback, and with it the expectations
  // inside, never ran.
  EXPECT_TRUE(called);
}

}  // namespace
}  // namespace pods
