#include "engine/textextract/bbox_consumers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>

#include "engine/content/page_display_list.h"
#include "engine/document/document.h"
#include "engine/document/page_boxes.h"
#include "engine/document/page_map.h"
#include "engine/document/testing/test_document.h"
#include "engine/render/document_fonts_installer.h"
#include "engine/store/test_pdf.h"

namespace morvane::pdf::textextract {
namespace {

// One page of 200 x 200 with the content given, Helvetica as F1, a 1 x 1
// image as Im1 and an image mask as Mk.
std::unique_ptr<mvk::pdf::document> OnePage(const std::string& content,
                                            const std::string& pageExtra = "") {
  render::InstallDocumentFonts();
  std::map<std::int32_t, std::string> objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R " + pageExtra +
              " /Resources << /Font << /F1 5 0 R >> /XObject << /Im1 6 0 R /Mk 7 0 R >> >> >>"},
      {4, store::testing::StreamObject("", content)},
      {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
      {6, store::testing::StreamObject("/Type /XObject /Subtype /Image /Width 1 /Height 1 "
                                       "/ColorSpace /DeviceGray /BitsPerComponent 8",
                                       "\x80")},
      {7, store::testing::StreamObject("/Type /XObject /Subtype /Image /Width 1 /Height 1 "
                                       "/ImageMask true /BitsPerComponent 1",
                                       "\x80")},
      {8, "<< /Type /Annot /Subtype /Widget /Rect [10 10 60 30] >>"},
      {9, "<< /Type /Annot /Subtype /Link /Rect [0 0 100 100] >>"},
  };
  auto document = mvk::pdf::testing::OpenDocument(objects);
  EXPECT_TRUE(document->store().Open());
  return document;
}

// The two plays over the first page, as the structure driver makes them.
struct Measured {
  std::vector<TextBoxRecord> textBoxes;
  std::vector<FigureRecord> figures;
  std::vector<Rectangle> obstacles;
  std::vector<Rectangle> images;
  std::vector<Rectangle> formFields;
  std::vector<DropShadowRecord> dropShadows;
};

Measured Measure(const std::string& content, const std::string& pageExtra = "") {
  auto doc = OnePage(content, pageExtra);
  const document::PageID page =
      document::GetPageMap(doc->caches(), doc->store()).GetPageIDForIndex(0);
  const store::Dictionary dictionary = document::GetPageDictionary(doc->store(), page);
  const std::shared_ptr<document::PageDisplayList> list =
      document::GetRepresentation(document::GetPageDisplayListCache(doc->caches()), dictionary);
  const int rotation = document::GetPageRotation(dictionary);
  TextConsumerSetup setup(&doc->caches());
  TextBBoxConsumer text(setup, &list->content_record(), page, rotation);
  list->Play(text);
  PageClipContext clipped(&doc->caches(), document::GetPageCropBox(dictionary));
  BBoxConsumer boxes(setup, clipped, &list->content_record(), page, rotation, text.text_boxes());
  list->Play(boxes);
  Measured m;
  m.textBoxes = text.text_boxes();
  m.obstacles = boxes.Obstacles();
  m.figures = boxes.Figures();
  m.images = boxes.image_rects();
  m.formFields = boxes.form_field_rects();
  m.dropShadows = boxes.drop_shadows();
  return m;
}

// Matrices whose product overflows to infinity.
std::string Overflowing() {
  const std::string big = "1" + std::string(38, '0');
  std::string out;
  for (int i = 0; i < 40; ++i) out += big + " 0 0 " + big + " 0 0 cm ";
  return out;
}

TEST(BoundingBoxConsumers, RotateRectTurnsByQuarterTurns) {
  const Rectangle r{1, 2, 3, 4};
  EXPECT_EQ(RotateRect(r, 0), (Rectangle{1, 2, 3, 4}));
  EXPECT_EQ(RotateRect(r, 1), (Rectangle{-6, 1, 4, 3}));
  EXPECT_EQ(RotateRect(r, 2), (Rectangle{-4, -6, 3, 4}));
  EXPECT_EQ(RotateRect(r, 3), (Rectangle{2, -4, 4, 3}));
}

TEST(BoundingBoxConsumers, TextBoxesOnlyUnderQuarterTurns) {
  struct Case {
    const char* content;
    std::size_t boxes;
  };
  const Case cases[] = {
      {"BT /F1 12 Tf 10 100 Td (Hello) Tj ET", 1},
      {"BT /F1 12 Tf 10 100 Td [(Hel) -200 (lo)] TJ (again) Tj ET", 2},
      // Turned a quarter turn, and half a turn: measured.
      {"q 0 1 -1 0 150 0 cm BT /F1 12 Tf 10 100 Td (Hello) Tj ET Q", 1},
      {"q -1 0 0 -1 190 190 cm BT /F1 12 Tf 10 100 Td (Hello) Tj ET Q", 1},
      // Rotated by another angle, sheared, or mirrored: not.
      {"q 0.8 0.6 -0.6 0.8 0 0 cm BT /F1 12 Tf 10 100 Td (Hello) Tj ET Q", 0},
      {"q 1 0 0.5 1 0 0 cm BT /F1 12 Tf 10 100 Td (Hello) Tj ET Q", 0},
      {"q 1 0 0 -1 0 200 cm BT /F1 12 Tf 10 100 Td (Hello) Tj ET Q", 0},
      // No font: nothing, and the play goes on.
      {"BT (Hello) Tj ET BT /F1 12 Tf (a) Tj ET", 1},
  };
  for (const Case& c : cases) {
    const Measured m = Measure(c.content);
    EXPECT_EQ(m.textBoxes.size(), c.boxes) << c.content;
    for (const TextBoxRecord& r : m.textBoxes) {
      EXPECT_TRUE(std::isfinite(r.box.x) && std::isfinite(r.box.width)) << c.content;
      EXPECT_GT(r.box.width, 0) << c.content;
    }
  }
  // A matrix that overflows to infinity: no box, and no NaN anywhere.
  const Measured huge =
      Measure("q " + Overflowing() + " BT /F1 12 Tf (Hello) Tj ET 10 10 m 20 20 l S Q");
  EXPECT_TRUE(huge.textBoxes.empty());
  EXPECT_TRUE(huge.figures.empty());
  // The box lies where the text is drawn, its entry the Tj's.
  const Measured m = Measure("BT /F1 12 Tf 10 100 Td (Hello) Tj ET");
  ASSERT_EQ(m.textBoxes.size(), 1u);
  const Rectangle& b = m.textBoxes[0].box;
  // The font's box reaches left of the origin.
  EXPECT_NEAR(b.x, 8, 1.5);
  EXPECT_LT(b.y, 100);
  EXPECT_GT(b.y + b.height, 108);
  EXPECT_GT(b.width, 25);
  EXPECT_LT(b.width, 40);
}

TEST(BoundingBoxConsumers, RulesUnderTextAreDecorations) {
  struct Case {
    const char* content;
    std::size_t figures;
  };
  const std::string hello = "BT /F1 12 Tf 10 100 Td (Hello) Tj ET ";
  const Case cases[] = {
      // Under the word, and striking it out: part of the text.
      {"10 98 m 38 98 l S", 0},
      {"12 104 m 36 104 l S", 0},
      // Under empty space, or running past the word: a figure.
      {"10 60 m 38 60 l S", 1},
      {"10 98 m 120 98 l S", 1},
      // Two segments are a drawing, not a decoration.
      {"10 98 m 38 98 l 38 97 l S", 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Measure(hello + c.content).figures.size(), c.figures) << c.content;
  // Over 1,000 text boxes: no decoration is looked for.
  std::string many = "BT /F1 12 Tf 10 100 Td";
  for (int i = 0; i < 1001; ++i) many += " (Hello) Tj 0 0 Td";
  many += " ET 10 98 m 38 98 l S";
  const Measured m = Measure(many);
  EXPECT_EQ(m.textBoxes.size(), 1001u);
  EXPECT_EQ(m.figures.size(), 1u);
}

TEST(BoundingBoxConsumers, GroupsAndRules) {
  struct Case {
    const char* content;
    std::size_t figures;
  };
  const Case cases[] = {
      // A thin vertical rule (height over 20 widths) is dropped, a long
      // horizontal one kept.
      {"100 10 m 100 110 l S", 0},
      {"10 100 m 190 100 l S", 1},
      // Two images of 100 units, 5 apart: one figure; 60 apart: two.
      {"q 80 0 0 80 5 5 cm /Im1 Do Q q 80 0 0 80 90 5 cm /Im1 Do Q", 1},
      {"q 50 0 0 50 5 5 cm /Im1 Do Q q 50 0 0 50 115 5 cm /Im1 Do Q", 2},
      // An image mask alone is no figure; after a path it is one of its own.
      {"q 50 0 0 50 5 5 cm /Mk Do Q", 0},
      {"q 50 0 0 50 5 5 cm /Mk Do Q 5 5 50 50 re f q 50 0 0 50 5 5 cm /Mk Do Q", 2},
      // A path then an image: two groups even when they touch.
      {"5 5 50 50 re f q 50 0 0 50 5 5 cm /Im1 Do Q", 2},
      // Curves and diagonals are drawn; a clip alone is not.
      {"10 10 m 50 80 l 90 10 l f", 1},
      {"10 10 50 50 re W n", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Measure(c.content).figures.size(), c.figures) << c.content;

  const Measured rect = Measure("10 10 m 60 10 l 60 40 l 10 40 l h f");
  ASSERT_EQ(rect.figures.size(), 1u);
  EXPECT_TRUE(rect.figures[0].rectilinear);
  EXPECT_DOUBLE_EQ(rect.figures[0].strokeLength, 50 + 30 + 50);
  const Measured curve = Measure("10 10 m 10 50 50 50 50 10 c S");
  ASSERT_EQ(curve.figures.size(), 1u);
  EXPECT_FALSE(curve.figures[0].rectilinear);
  // The widening: half the line width times 0.707 on every side.
  const Measured wide = Measure("4 w 10 100 m 190 100 l S");
  ASSERT_EQ(wide.figures.size(), 1u);
  EXPECT_NEAR(wide.figures[0].bounds.height, 4 * static_cast<double>(0.707f), 1e-9);
  EXPECT_NEAR(wide.figures[0].bounds.x, 10 - 2 * static_cast<double>(0.707f), 1e-9);
  // Images are obstacles, figures too.
  const Measured images = Measure("q 50 0 0 50 5 5 cm /Im1 Do Q q 50 0 0 50 115 5 cm /Im1 Do Q");
  EXPECT_EQ(images.images.size(), 2u);
  EXPECT_EQ(images.obstacles.size(), 4u);
  EXPECT_EQ(images.images[1], (Rectangle{115, 5, 50, 50}));
}

TEST(BoundingBoxConsumers, ADrawingWithItsLabelsBetweenItsPartsIsOneFigure) {
  // Two boxes joined by an arrow, each box's label drawn after it and the
  // arrowhead before its shaft, as drawing programs write them.
  const std::string box1 = "10 100 40 30 re S ";
  const std::string label1 = "BT /F1 8 Tf 15 112 Td (In) Tj ET ";
  const std::string arrow = "58 112 m 64 115 l 58 118 l f 50 115 m 58 115 l S ";
  const std::string box2 = "64 100 40 30 re S ";
  const std::string label2 = "BT /F1 8 Tf 69 112 Td (Out) Tj ET ";
  // A dotted line drawn a stroke for each dot, 3 apart.
  std::string dots = "1 J 0.4 w ";
  for (int i = 0; i < 20; ++i) {
    const std::string x = std::to_string(10 + 3 * i);
    dots += x + " 50 m " + x + " 50 l S ";
  }
  struct Case {
    std::string content;
    std::size_t figures;
  };
  const Case cases[] = {
      {box1 + label1 + arrow + box2 + label2, 1},
      // Boxes of rules alone with their text between: a table's cells.
      {box1 + label1 + box2 + label2, 2},
      // A line of text far wider than the drawing between its parts.
      {box1 + "BT /F1 8 Tf 10 122 Td (a line of a paragraph running far past the boxes) Tj ET " +
           arrow + box2,
       2},
      // A drawing over more than half the page is left as it is.
      {"10 10 90 180 re S BT /F1 8 Tf 15 112 Td (In) Tj ET 108 112 m 114 115 l 108 118 l f "
       "100 115 m 108 115 l S 114 10 80 180 re S",
       2},
      {dots, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(Measure(c.content).figures.size(), c.figures) << c.content;
  const Measured joined = Measure(box1 + label1 + arrow + box2 + label2);
  ASSERT_EQ(joined.figures.size(), 1u);
  const FigureRecord& figure = joined.figures[0];
  EXPECT_FALSE(figure.rectilinear);
  EXPECT_NEAR(figure.bounds.x, 10, 1);
  EXPECT_NEAR(figure.bounds.x + figure.bounds.width, 104, 1);
  // From the first box to the second: the first label lies inside.
  EXPECT_LT(figure.start.entry, joined.textBoxes.front().position.entry);
  EXPECT_GT(figure.end.entry, joined.textBoxes.front().position.entry);
}

TEST(BoundingBoxConsumers, WhitePaintIsNoFigure) {
  struct Case {
    const char* colour;
    const char* paint;
    std::size_t figures;
  };
  const Case cases[] = {
      {"1 g", "f", 0},
      {"1 1 1 rg", "f", 0},
      {"0 0 0 0 k", "f", 0},
      {"/DeviceRGB cs 1 1 1 sc", "f", 0},
      {"1 G", "S", 0},
      {"0 g", "f", 1},
      {"1 1 1 1 k", "f", 1},
      {"1 1 0.99 rg", "f", 1},
      // The initial colour is black.
      {"", "f", 1},
      {"", "S", 1},
      // Filled white but stroked black: drawn; stroked white, filled black.
      {"1 g 0 G", "B", 1},
      {"0 g 1 G", "B", 1},
  };
  for (const Case& c : cases) {
    const std::string content = std::string(c.colour) + " 10 10 50 50 re " + c.paint;
    EXPECT_EQ(Measure(content).figures.size(), c.figures) << content;
  }
}

TEST(BoundingBoxConsumers, MarkedFiguresHoldTheirText) {
  const Measured m = Measure(
      "/Figure BMC BT /F1 12 Tf 10 100 Td (Hi) Tj ET 10 95 m 40 95 l S EMC "
      "/Span BMC BT /F1 12 Tf 10 150 Td (Text) Tj ET EMC");
  ASSERT_EQ(m.figures.size(), 1u);
  const FigureRecord& f = m.figures[0];
  EXPECT_LT(f.bounds.y, 95);
  EXPECT_GT(f.bounds.x + f.bounds.width, 40);
  EXPECT_GT(f.bounds.y + f.bounds.height, 108);
  EXPECT_EQ(f.strokeLength, std::numeric_limits<double>::max());
  EXPECT_LT(f.start.entry, f.end.entry);
  EXPECT_TRUE(m.dropShadows.empty());
}

TEST(BoundingBoxConsumers, DropShadows) {
  struct Case {
    const char* second;
    std::size_t shadows;
  };
  // Offsets against a tolerance of a quarter of the font size (3).
  const Case cases[] = {
      {"12.4 102.4 Td (Shadow) Tj", 1},  // a fifth of the size
      {"10 100 Td (Shadow) Tj", 1},
      {"14 100 Td (Shadow) Tj", 0},
      {"12 102 Td (Shadows) Tj", 0},
      {"12 102 Td (Shadoh) Tj", 0},
      // The same glyphs turned a quarter turn: another direction.
      {"0 1 -1 0 12 102 Tm (Shadow) Tj", 0},
  };
  for (const Case& c : cases) {
    const std::string content =
        "BT /F1 12 Tf 10 100 Td (Shadow) Tj ET BT /F1 12 Tf " + std::string(c.second) + " ET";
    const Measured m = Measure(content);
    ASSERT_EQ(m.dropShadows.size(), c.shadows) << content;
    if (c.shadows) {
      EXPECT_LT(m.dropShadows[0].earlier.entry, m.dropShadows[0].later.entry);
    }
  }
  // Three drawings: two records, each pairing one with the next.
  const Measured three = Measure(
      "BT /F1 12 Tf 10 100 Td (Shadow) Tj ET BT /F1 12 Tf 11 101 Td (Shadow) Tj ET "
      "BT /F1 12 Tf 12 102 Td (Shadow) Tj ET");
  ASSERT_EQ(three.dropShadows.size(), 2u);
  EXPECT_EQ(three.dropShadows[0].later, three.dropShadows[1].earlier);
}

TEST(BoundingBoxConsumers, FormFieldsAreWidgetRectangles) {
  EXPECT_EQ(Measure("", "/Annots [8 0 R 9 0 R 12 0 R 5]").formFields,
            (std::vector<Rectangle>{{10, 10, 50, 20}}));
  EXPECT_TRUE(Measure("", "/Annots 5 0 R").formFields.empty());
}

TEST(BoundingBoxConsumers, SignaturesAndSeparation) {
  RunSignature a;
  a.glyphCount = 3;
  a.codes = {1, 2, 3};
  a.directionX = 1;
  a.tolerance = 2;
  RunSignature b = a;
  b.originX = 2;
  b.originY = -2;
  EXPECT_TRUE(Matches(a, b));
  b.originX = 2.01;
  EXPECT_FALSE(Matches(a, b));
  b = a;
  // Cross product at and just past 0.01 in single precision.
  b.directionX = std::sqrt(1 - 0.0099 * 0.0099);
  b.directionY = 0.0099;
  EXPECT_TRUE(Matches(a, b));
  b.directionY = 0.0101;
  EXPECT_FALSE(Matches(a, b));
  b = a;
  b.originX = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(Matches(a, b));
  RunSignature empty;
  EXPECT_FALSE(Matches(empty, empty));

  EXPECT_FALSE(Separated({0, 0, 100, 100}, {50, 50, 100, 100}));
  EXPECT_FALSE(Separated({0, 0, 100, 100}, {150, 0, 100, 100}));
  EXPECT_TRUE(Separated({0, 0, 100, 100}, {151, 0, 100, 100}));
  EXPECT_TRUE(Separated({0, 0, 100, 100}, {0, 160, 10, 10}));
  EXPECT_FALSE(Separated({0, 0, 100, 100}, {0, 140, 10, 10}));
  // A rule reaching past both ends of the other, near it but not touching
  // it, is apart; one that touches it, or ends within its span, is not.
  const struct {
    Rectangle rule, other;
    bool apart;
  } rules[] = {
      {{0, 102, 720, 2}, {480, 40, 1, 60}, true},    // under a title, above a sidebar's border
      {{0, 102, 720, 2}, {480, 40, 1, 62}, false},   // touching it
      {{500, 102, 220, 2}, {480, 40, 1, 60}, false}, // ending within its span
      {{306, 0, 0.4, 700}, {200, 300, 100, 30}, true},  // a column rule beside a box
      {{306, 0, 0.4, 700}, {200, 300, 106, 30}, false},
      {{0, 102, 20, 2}, {0, 40, 300, 60}, false},    // too short to pass the other
  };
  for (const auto& c : rules) {
    EXPECT_EQ(Separated(c.rule, c.other), c.apart) << c.rule.x << " " << c.rule.width;
    EXPECT_EQ(Separated(c.other, c.rule), c.apart) << c.rule.x << " " << c.rule.width;
  }
}

}  // namespace
}  // namespace morvane::pdf::textextract
