// Annotations drawn with the page: which are shown, which appearance
// stands for each and where it goes, the marks the engine paints of its
// own, and hostile annotation arrays in bounded time.
#include "engine/render/annotation_drawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "engine/colour/unmanaged_color_space.h"
#include "engine/content/form_display_list.h"
#include "engine/content/testing/gstate_probe.h"
#include "engine/render/annotation_marks.h"
#include "engine/render/document_fonts_installer.h"
#include "engine/render/page_group.h"
#include "engine/render/testing/image_fixtures.h"
#include "engine/render/testing/page_drawing_support.h"
#include "engine/store/container_impl.h"
#include "engine/store/test_pdf.h"
#include "tests/support/pdf_writer.h"

namespace morvane::pdf::render {
namespace {

using content::testing::TestDocument;
using store::testing::StreamObject;
using testing::FormObject;
using testing::OpenPdf;
using testing::Picture;
using testing::RecordingClient;
using Rgb = std::vector<int>;

// A 100 x 100 page (object 3) with the content and Annots, page_extra in
// the page dictionary; objects from 5 on.
std::string AnnotatedPdf(const std::string& annots, const std::vector<std::string>& more = {},
                         const std::string& content = "", const std::string& page_extra = "") {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Annots " + annots +
          " " + page_extra + " >>",
      StreamObject("", content)};
  objects.insert(objects.end(), more.begin(), more.end());
  return folivo::testing::WritePdf(objects);
}

// A client with field highlight colours.
class FieldClient : public RecordingClient {
 public:
  FieldClient(int required, int other) : required_(required), other_(other) {}
  int GetRequiredFieldHighlightColor() override { return required_; }
  int GetFieldHighlightColor() override { return other_; }

 private:
  int required_, other_;
};

// The page matrix of a 100 x 100 page at the scale, turned by rotation.
Matrix PageMatrix(double s, int rotation) {
  switch (rotation) {
    case 90: return {0, s, s, 0, 0, 0};
    case 180: return {-s, 0, 0, s, 100 * s, 0};
    case 270: return {0, -s, -s, 0, 100 * s, 100 * s};
    default: return {s, 0, 0, -s, 0, 100 * s};
  }
}

struct Drawn {
  Picture picture;
  int finished_count = 0;
  std::vector<mvk::int_rectangle> progress;
};

// The page drawn at the scale and rotation, annotations at their reference
// size at reference_scale.
Drawn Draw(const std::string& pdf, RecordingClient& client, double scale = 1, int rotation = 0,
           double reference_scale = 0) {
  auto document = OpenPdf(pdf);
  EXPECT_NE(document, nullptr);
  Drawn out;
  if (!document) return out;
  const int size = static_cast<int>(std::lround(100 * scale));
  const mvk::int_rectangle device{0, 0, size, size};
  mvk::transient_heap_scope scope;
  const imaging_model::Raster* raster = imaging_model::MakeRaster(
      scope.heap(), GetMorvaneContext(), scope.heap(), device,
      imaging_model::GroupRasterLayout(3, false));
  const Matrix page = PageMatrix(scale, rotation);
  const Matrix reference = reference_scale > 0 ? PageMatrix(reference_scale, rotation) : page;
  DrawPageToRaster(raster->painterViews(), *document, 0, reference, page, device, client);
  out.picture.width = out.picture.height = size;
  const imaging_model::PlaneView* colour = raster->colour();
  const imaging_model::PlaneDescriptor& d = *colour->descriptor;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x)
      for (int i = 0; i < 3; ++i)
        out.picture.rgb.push_back(
            colour->data[d.firstOffset + x * d.xStep + y * d.yStep + i * d.channelStep]);
  out.finished_count = client.finished_count;
  out.progress = client.progress;
  return out;
}

Drawn Draw(const std::string& pdf, double scale = 1, int rotation = 0, double reference = 0) {
  RecordingClient client;
  return Draw(pdf, client, scale, rotation, reference);
}

// Pixel at page coordinates (x, y) of an unrotated page at scale 1.
Rgb At(const Drawn& d, int x, int y) { return d.picture.At(x, d.picture.height - 1 - y); }

const Rgb kWhite{255, 255, 255}, kRed{255, 0, 0}, kBlue{0, 0, 255}, kBlack{0, 0, 0};

// An appearance that paints its whole box red.
const std::string kRedBox = FormObject("/BBox [0 0 10 10]", "1 0 0 rg 0 0 10 10 re f");
const std::string kBlueBox = FormObject("/BBox [0 0 10 10]", "0 0 1 rg 0 0 10 10 re f");

TEST(AnnotationDrawing, WhichAnnotationsAreDrawable) {
  TestDocument document({
      {1, "<< /Type /Catalog >>"},
      {5, FormObject("/BBox [0 0 1 1]", "")},
  });
  const struct {
    const char* dictionary;
    bool drawable;
  } cases[] = {
      {"<< /Subtype /Square /AP << /N 5 0 R >> >>", true},
      {"<< /Subtype /Square /F 4 /AP << /N 5 0 R >> >>", true},
      {"<< /Subtype /Square /F 1 /AP << /N 5 0 R >> >>", false},
      {"<< /Subtype /Square /F 2 /AP << /N 5 0 R >> >>", false},
      {"<< /Subtype /Square /F 32 /AP << /N 5 0 R >> >>", false},
      {"<< /Subtype /Square /F 36 /AP << /N 5 0 R >> >>", false},
      // Replies: skipped unless grouped.
      {"<< /Subtype /Text /IRT 5 0 R >>", false},
      {"<< /Subtype /Text /IRT 5 0 R /RT /R >>", false},
      {"<< /Subtype /Text /IRT 5 0 R /RT /Group >>", true},
      {"<< /Subtype /Square /AP << /D 5 0 R >> >>", false},
      {"<< /Subtype /Widget /AP << /N << /On 5 0 R >> >> /AS /On >>", true},
      {"<< /Subtype /Widget /AP << /N << /On 5 0 R >> >> /AS /Off >>", false},
      {"<< /Subtype /Widget /AP << /N << /On 5 0 R >> >> >>", true},
      // Without an appearance only the marks the engine draws itself.
      {"<< /Subtype /Text >>", true},
      {"<< /Subtype /Highlight >>", true},
      {"<< /Subtype /StrikeOut >>", true},
      {"<< /Subtype /Underline >>", true},
      {"<< /Subtype /Link >>", false},
      {"<< /Subtype /Square >>", true},
      {"<< /Subtype /Ink >>", true},
      {"<< /Subtype /FreeText >>", false},
      {"<< >>", false},
  };
  for (const auto& c : cases) {
    auto store = store::testing::OpenStore(
        {{1, "<< /Type /Catalog >>"}, {5, FormObject("/BBox [0 0 1 1]", "")}, {6, c.dictionary}});
    EXPECT_EQ(IsAnnotationDrawable(store->GetObject({6, 0}).AsDictionary()), c.drawable)
        << c.dictionary;
  }
}

TEST(AnnotationDrawing, FieldAttributesUpTheParentChain) {
  auto store = store::testing::OpenStore({
      {1, "<< /Type /Catalog >>"},
      {5, "<< /FT /Ch /Ff 131072 >>"},
      {6, "<< /Subtype /Widget /Parent 5 0 R >>"},
      {7, "<< /FT /Btn /Parent 5 0 R >>"},
      {8, "<< /Subtype /Widget /Parent 7 0 R /F 2 >>"},
      {9, "<< /Subtype /Widget /Ff 2 >>"},
      {10, "<< /Subtype /Widget >>"},
      {11, "<< /Subtype /Widget /Ff 1 >>"},
      // A Parent cycle: 12 -> 13 -> 12.
      {12, "<< /Subtype /Widget /Parent 13 0 R >>"},
      {13, "<< /Parent 12 0 R >>"},
      {14, "<< /Subtype /Square >>"},
  });
  auto dict = [&](int n) { return store->GetObject({n, 0}).AsDictionary(); };
  EXPECT_TRUE(IsComboBoxWidget(dict(6)));
  EXPECT_FALSE(IsButtonWidget(dict(6)));
  EXPECT_TRUE(IsButtonWidget(dict(8)));
  EXPECT_FALSE(IsComboBoxWidget(dict(8)));
  const struct {
    int object;
    bool widget, required, interactive;
  } states[] = {
      {6, true, false, true},  {8, true, false, false}, {9, true, true, true},
      {10, true, false, true}, {11, true, false, false}, {14, false, false, false},
  };
  for (const auto& s : states) {
    bool required = false, interactive = false;
    EXPECT_EQ(GetWidgetFieldState(dict(s.object), required, interactive), s.widget) << s.object;
    EXPECT_EQ(required, s.required) << s.object;
    EXPECT_EQ(interactive, s.interactive) << s.object;
  }
  // The cycle ends at the first dictionary seen twice.
  bool required = false, interactive = false;
  EXPECT_THROW(GetWidgetFieldState(dict(12), required, interactive), mvk::corrupt_data);
  EXPECT_THROW(IsButtonWidget(dict(12)), mvk::corrupt_data);
  EXPECT_THROW(IsComboBoxWidget(dict(12)), mvk::corrupt_data);
}

TEST(AnnotationDrawing, AppearancePlacement) {
  auto store = store::testing::OpenStore({{1, "<< /Type /Catalog >>"}, {5, "<< >>"}});
  const store::Dictionary a = store->GetObject({5, 0}).AsDictionary();
  const Rectangle rect{10, 20, 20, 10};
  const Rectangle bbox{0, 0, 20, 10};
  auto corners = [](const Matrix& m, const Rectangle& b) {
    const Rectangle r = TransformRectBounds(b, m);
    return std::vector<double>{r.x, r.y, r.width, r.height};
  };
  const Matrix unit = PageMatrix(1, 0), twice = PageMatrix(2, 0), half = PageMatrix(0.5, 0);
  // Onto Rect, whatever the box's offset and the form matrix.
  EXPECT_EQ(corners(ComputeAppearanceMatrix(a, rect, {}, bbox, unit, unit, 0), bbox),
            (std::vector<double>{10, 20, 20, 10}));
  const Rectangle offset{-5, 7, 10, 20};
  const Matrix turned{0, 1, -2, 0, 3, 4};
  EXPECT_EQ(corners(ComputeAppearanceMatrix(a, rect, turned, offset, unit, unit, 0), offset),
            (std::vector<double>{10, 20, 20, 10}));
  // NoZoom at twice the reference zoom: half size, same upper-left corner;
  // at half the zoom: unchanged.
  EXPECT_EQ(corners(ComputeAppearanceMatrix(a, rect, {}, bbox, unit, twice, 8), bbox),
            (std::vector<double>{10, 25, 10, 5}));
  EXPECT_EQ(corners(ComputeAppearanceMatrix(a, rect, {}, bbox, unit, half, 8), bbox),
            (std::vector<double>{10, 20, 20, 10}));
  // NoRotate on an unturned page, whether device space runs y down (the
  // page matrix flips y) or up: nothing to undo.
  for (const Matrix& reference : {unit, Matrix{}, Matrix{2, 0, 0, 2, 5, 5}})
    EXPECT_EQ(corners(ComputeAppearanceMatrix(a, rect, {}, bbox, reference, unit, 16), bbox),
              (std::vector<double>{10, 20, 20, 10}));
  // NoRotate on a page turned by 90: the appearance turns back about its
  // upper-left corner, so it shows upright there.
  const Matrix turned_page = PageMatrix(1, 90);
  const Matrix upright = ComputeAppearanceMatrix(a, rect, {}, bbox, turned_page, turned_page, 16);
  const Point corner = TransformPoint(upright, {0, 10});
  EXPECT_DOUBLE_EQ(corner.x, 10);
  EXPECT_DOUBLE_EQ(corner.y, 30);
  const Matrix device = ConcatMatrices(upright, turned_page);
  const Point right = TransformPoint(device, {20, 10});
  const Point left = TransformPoint(device, {0, 10});
  EXPECT_GT(right.x, left.x);
  EXPECT_DOUBLE_EQ(right.y, left.y);
  // A reference whose sign matrix cannot be inverted.
  EXPECT_THROW(ComputeAppearanceMatrix(a, rect, {}, bbox, {1, 1, 1, 1, 0, 0}, unit, 16),
               mvk::corrupt_data);
}

TEST(AnnotationDrawing, MarkupQuadBoundsAndLines) {
  const struct {
    const char* dictionary;
    std::vector<double> bounds;  // empty: throws
  } cases[] = {
      {"<< /Subtype /Highlight /QuadPoints [0 20 100 20 0 0 100 0] >>", {0, 0, 100, 20}},
      {"<< /Subtype /Highlight /QuadPoints [] >>", {0, 0, 0, 0}},
      {"<< /Subtype /Highlight >>", {0, 0, 0, 0}},
      {"<< /Subtype /Highlight /QuadPoints [1 2 3 4 5] >>", {}},
      {"<< /Subtype /Ink /QuadPoints [0 20 100 20 0 0 100 0] >>", {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    auto store = store::testing::OpenStore({{1, "<< /Type /Catalog >>"}, {5, c.dictionary}});
    const store::Dictionary a = store->GetObject({5, 0}).AsDictionary();
    if (c.bounds.empty()) {
      EXPECT_THROW(GetMarkupQuadBounds(a), mvk::corrupt_data) << c.dictionary;
      continue;
    }
    const Rectangle r = GetMarkupQuadBounds(a);
    EXPECT_EQ((std::vector<double>{r.x, r.y, r.width, r.height}), c.bounds) << c.dictionary;
  }
  const double quad[8] = {0, 20, 100, 20, 0, 0, 100, 0};
  const auto [u0, u1] = ComputeMarkupLine("Underline", quad);
  EXPECT_NEAR(u0.y, 20.0 / 7, 1e-12);
  EXPECT_NEAR(u1.x, 100, 1e-12);
  const auto [s0, s1] = ComputeMarkupLine("StrikeOut", quad);
  EXPECT_NEAR(s0.y, 60.0 / 7, 1e-12);
  EXPECT_NEAR(s1.y, 60.0 / 7, 1e-12);
}

// The lines run along each quadrilateral's own foot, whichever order its
// corners are listed in: top edge first as the format has it, foot first,
// round the corners, and on text turned a quarter or upside down.
TEST(AnnotationDrawing, MarkupLinesGoByTheQuadrilateralsFoot) {
  const struct {
    const char* order;
    double quad[8];
    // Where the underline and the strike-out run: {x0, y0, x1, y1} each.
    std::array<double, 4> underline, strikeout;
  } cases[] = {
      {"top first", {0, 20, 100, 20, 0, 0, 100, 0}, {0, 20.0 / 7, 100, 20.0 / 7}, {0, 60.0 / 7, 100, 60.0 / 7}},
      {"foot first", {0, 0, 100, 0, 0, 20, 100, 20}, {0, 20.0 / 7, 100, 20.0 / 7}, {0, 60.0 / 7, 100, 60.0 / 7}},
      {"round the corners", {0, 0, 100, 0, 100, 20, 0, 20}, {0, 20.0 / 7, 100, 20.0 / 7}, {0, 60.0 / 7, 100, 60.0 / 7}},
      // Reading up the page, its glyphs' tops towards -x: the foot at x 20.
      {"turned, top first", {0, 0, 0, 100, 20, 0, 20, 100}, {120.0 / 7, 0, 120.0 / 7, 100}, {80.0 / 7, 0, 80.0 / 7, 100}},
      {"turned, foot first", {20, 0, 20, 100, 0, 0, 0, 100}, {120.0 / 7, 0, 120.0 / 7, 100}, {80.0 / 7, 0, 80.0 / 7, 100}},
      // Upside down, its foot at the page's top.
      {"upside down, foot first", {100, 20, 0, 20, 100, 0, 0, 0}, {100, 120.0 / 7, 0, 120.0 / 7}, {100, 80.0 / 7, 0, 80.0 / 7}},
  };
  for (const auto& c : cases) {
    for (const auto& [subtype, wanted] : {std::pair{"Underline", c.underline}, std::pair{"StrikeOut", c.strikeout}}) {
      const auto [from, to] = ComputeMarkupLine(subtype, c.quad);
      EXPECT_NEAR(from.x, wanted[0], 1e-9) << c.order << " " << subtype;
      EXPECT_NEAR(from.y, wanted[1], 1e-9) << c.order << " " << subtype;
      EXPECT_NEAR(to.x, wanted[2], 1e-9) << c.order << " " << subtype;
      EXPECT_NEAR(to.y, wanted[3], 1e-9) << c.order << " " << subtype;
    }
    double q[8];
    std::copy(std::begin(c.quad), std::end(c.quad), q);
    OrderMarkupQuadTopEdgeFirst(q);
    double again[8];
    std::copy(std::begin(q), std::end(q), again);
    OrderMarkupQuadTopEdgeFirst(again);
    EXPECT_TRUE(std::equal(q, q + 8, again)) << c.order << ": a quadrilateral put in order stays so";
  }
}

// 1e308 in PDF syntax (which has no exponents).
const std::string kHuge = "1" + std::string(308, '0');

// The annotation is object 5; appearances: 6 red, 7 blue, 8 with a
// singular matrix, 9 with a huge one, 10 with an empty box.
std::string WithAppearances(const std::string& annotation, const std::string& content = "",
                            const std::vector<std::string>& more = {}) {
  std::vector<std::string> objects = {
      annotation, kRedBox, kBlueBox,
      FormObject("/BBox [0 0 10 10] /Matrix [0 0 0 0 0 0]", "1 0 0 rg 0 0 10 10 re f"),
      FormObject("/BBox [0 0 10 10] /Matrix [" + kHuge + " 0 0 " + kHuge + " 0 0]",
                 "1 0 0 rg 0 0 10 10 re f"),
      FormObject("/BBox [0 0 10 0]", "1 0 0 rg 0 0 10 10 re f")};
  objects.insert(objects.end(), more.begin(), more.end());
  return AnnotatedPdf("[5 0 R]", objects, content);
}

TEST(AnnotationDrawing, AppearanceStreamsAndStates) {
  const struct {
    const char* what;
    std::string annotation;
    Rgb at_15_15;
  } cases[] = {
      {"N beside D and R: only N",
       "<< /Subtype /Square /Rect [10 10 20 20] /AP << /N 6 0 R /D 7 0 R /R 7 0 R >> >>", kRed},
      {"state On",
       "<< /Subtype /Widget /Rect [10 10 20 20] /AP << /N << /On 6 0 R /Off 7 0 R >> >> /AS /On >>",
       kRed},
      {"state Off",
       "<< /Subtype /Widget /Rect [10 10 20 20] /AP << /N << /On 6 0 R /Off 7 0 R >> >> /AS /Off >>",
       kBlue},
      {"missing state",
       "<< /Subtype /Widget /Rect [10 10 20 20] /AP << /N << /On 6 0 R >> >> /AS /Off >>", kWhite},
      {"hidden", "<< /Subtype /Square /F 2 /Rect [10 10 20 20] /AP << /N 6 0 R >> >>", kWhite},
      {"no view", "<< /Subtype /Square /F 32 /Rect [10 10 20 20] /AP << /N 6 0 R >> >>", kWhite},
      {"print only", "<< /Subtype /Square /F 4 /Rect [10 10 20 20] /AP << /N 6 0 R >> >>", kRed},
      // Placements that would reach infinity or squash the box: skipped.
      {"singular matrix", "<< /Subtype /Square /Rect [10 10 20 20] /AP << /N 8 0 R >> >>", kWhite},
      {"huge matrix", "<< /Subtype /Square /Rect [10 10 20 20] /AP << /N 9 0 R >> >>", kWhite},
      {"empty box", "<< /Subtype /Square /Rect [10 10 20 20] /AP << /N 10 0 R >> >>", kWhite},
      {"huge Rect",
       "<< /Subtype /Square /Rect [0 0 " + kHuge + " " + kHuge + "] /AP << /N 6 0 R >> >>",
       kWhite},
      {"Rect past the double range",
       "<< /Subtype /Square /Rect [-" + kHuge + " -" + kHuge + " " + kHuge + " " + kHuge +
           "] /AP << /N 6 0 R >> >>",
       kWhite},
  };
  for (const auto& c : cases) {
    const Drawn d = Draw(WithAppearances(c.annotation));
    EXPECT_EQ(At(d, 15, 15), c.at_15_15) << c.what;
    EXPECT_EQ(At(d, 25, 25), kWhite) << c.what;
  }
  // The same list serves every drawing of the appearance.
  auto document = OpenPdf(WithAppearances(
      "<< /Subtype /Square /Rect [10 10 20 20] /AP << /N 6 0 R >> >>"));
  RecordingClient client;
  for (int i = 0; i < 3; ++i) testing::DrawToPicture(*document, 0, 72, client, nullptr, true);
  EXPECT_EQ(document::GetFormDisplayListCache(document->caches()).size(), 1u);
}

// An appearance made in memory (a field's value typed, a comment drawn)
// has no data in the file until it is saved: it is drawn all the same,
// both as the normal appearance and as the state of one.
TEST(AnnotationDrawing, AppearancesMadeInMemoryAreDrawn) {
  for (const bool state : {false, true}) {
    SCOPED_TRACE(state ? "a state's appearance" : "the normal appearance");
    auto document = OpenPdf(AnnotatedPdf("[5 0 R]", {"<< /Subtype /Widget /Rect [10 10 20 20] >>"}));
    ASSERT_NE(document, nullptr);
    RecordingClient client;
    const Picture before = testing::DrawToPicture(*document, 0, 72, client, nullptr, true);
    EXPECT_EQ(before.At(15, 100 - 1 - 15), kWhite);
    store::Store& s = document->store();
    s.SetCurrentVersion(1);
    const store::ObjectReference reference{s.NewStreamObject(), 0};
    const store::Dictionary form = s.GetObject(reference).AsDictionary();
    const std::string content = "1 0 0 rg 0 0 10 10 re f";
    form.SetStreamData(content.data(), content.size());
    form.SetName("Type", "XObject");
    form.SetName("Subtype", "Form");
    const store::Array bbox = form.GetOrCreateArray("BBox");
    for (const double v : {0.0, 0.0, 10.0, 10.0}) bbox.SetReal(bbox.size(), v);
    const store::Dictionary annotation = s.GetObject({5, 0}).AsDictionary();
    const store::Dictionary ap = annotation.GetOrCreateDictionary("AP");
    if (state) {
      ap.GetOrCreateDictionary("N").SetReference("On", reference);
      annotation.SetName("AS", "On");
    } else {
      ap.SetReference("N", reference);
    }
    const Picture after = testing::DrawToPicture(*document, 0, 72, client, nullptr, true);
    EXPECT_EQ(after.At(15, 100 - 1 - 15), kRed);
    EXPECT_EQ(after.At(25, 100 - 1 - 25), kWhite);
  }
}

TEST(AnnotationDrawing, SelfInvokingAppearanceIsCutAtTheRepeat) {
  // The appearance (6) paints, then invokes itself through form 7; the
  // repeat is cut and the drawing ends.
  const std::string pdf = AnnotatedPdf(
      "[5 0 R]",
      {"<< /Subtype /Square /Rect [10 10 20 20] /AP << /N 6 0 R >> >>",
       FormObject("/BBox [0 0 10 10] /Resources << /XObject << /F 7 0 R >> >>",
                  "1 0 0 rg 0 0 10 10 re f /F Do"),
       FormObject("/BBox [0 0 10 10] /Resources << /XObject << /A 6 0 R >> >>", "/A Do")});
  const Drawn d = Draw(pdf);
  EXPECT_EQ(At(d, 15, 15), kRed);
}

TEST(AnnotationDrawing, NoZoomAndNoRotate) {
  const std::string annotation =
      "<< /Subtype /Square /Rect [10 60 30 80] /F 24 /AP << /N 11 0 R >> >>";
  const std::vector<std::string> more = {
      FormObject("/BBox [0 0 20 20]", "1 0 0 rg 0 0 20 20 re f")};
  // At twice the reference zoom: 20 x 20 becomes 10 x 10 (20 device pixels)
  // at the same upper-left corner.
  const Drawn zoomed = Draw(WithAppearances(annotation, "", more), 2, 0, 1);
  EXPECT_EQ(zoomed.picture.At(21, 41), kRed);
  EXPECT_EQ(zoomed.picture.At(38, 58), kRed);
  EXPECT_EQ(zoomed.picture.At(42, 62), kWhite);
  // At half: unchanged (10 device pixels).
  const Drawn small = Draw(WithAppearances(annotation, "", more), 0.5, 0, 1);
  EXPECT_EQ(small.picture.At(6, 11), kRed);
  EXPECT_EQ(small.picture.At(14, 19), kRed);
  // On a page turned by 90 it stays upright with its upper-left corner at
  // the rectangle's: page (10, 80) shows at device (80, 10).
  const std::string flat = "<< /Subtype /Square /Rect [10 60 30 70] /F 16 /AP << /N 11 0 R >> >>";
  const std::vector<std::string> wide = {
      FormObject("/BBox [0 0 20 10]", "1 0 0 rg 0 0 20 10 re f")};
  const Drawn turned = Draw(WithAppearances(flat, "", wide), 1, 90);
  EXPECT_EQ(turned.picture.At(71, 11), kRed);
  EXPECT_EQ(turned.picture.At(88, 11), kRed);  // 20 wide across the device
  EXPECT_EQ(turned.picture.At(71, 22), kWhite);
}

TEST(AnnotationDrawing, WidgetFramesAndComboArrows) {
  const std::string text = "<< /Subtype /Widget /FT /Tx /Rect [20 20 60 40] >>";
  const std::string required = "<< /Subtype /Widget /FT /Tx /Ff 2 /Rect [20 20 60 40] >>";
  const std::string button = "<< /Subtype /Widget /FT /Btn /Rect [20 20 60 40] >>";
  const std::string off = "<< /Subtype /Widget /FT /Tx /Rect [20 20 60 40] "
                          "/AP << /N << /On 6 0 R >> >> /AS /Off >>";
  const struct {
    const char* what;
    const std::string& annotation;
    int required, other;
    Rgb frame;
  } cases[] = {
      {"text field", text, 0xff0000, 0x0000ff, kBlue},
      {"required field", required, 0xff0000, 0x0000ff, kRed},
      {"button", button, 0xff0000, 0x0000ff, kWhite},
      {"view client", text, static_cast<int>(0x80000000), static_cast<int>(0x80000000), kWhite},
      // Not drawn for its missing state, the frame still is.
      {"missing state", off, 0xff0000, 0x0000ff, kBlue},
  };
  for (const auto& c : cases) {
    FieldClient client(c.required, c.other);
    const Drawn d = Draw(WithAppearances(c.annotation), client);
    // The frame is 1.375 wide, centred 0.6875 outside the Rect.
    EXPECT_EQ(At(d, 19, 30), c.frame) << c.what;
    EXPECT_EQ(At(d, 40, 30), kWhite) << c.what;
  }
  // The combo-box arrow: a black triangle at the right end, apex down; on
  // a page turned by -90 (treated as 270) along the bottom.
  const std::string combo =
      "<< /Subtype /Widget /FT /Ch /Ff 131072 /Rect [20 20 80 40] /P 3 0 R "
      "/AP << /N 6 0 R >> >>";
  const Drawn plain = Draw(WithAppearances(combo));
  EXPECT_EQ(At(plain, 70, 31), kBlack);
  EXPECT_EQ(At(plain, 70, 34), kRed);
  const std::string turned_pdf = AnnotatedPdf(
      "[5 0 R]", {"<< /Subtype /Widget /FT /Ch /Ff 131072 /Rect [20 20 40 80] /P 3 0 R "
                  "/AP << /N 6 0 R >> >>",
                  kRedBox},
      "", "/Rotate -90");
  const Drawn turned = Draw(turned_pdf);
  // r = 270: apex at (cx - 2.5, y + 10) = (27.5, 30), base at x = 32.5.
  EXPECT_EQ(At(turned, 31, 28), kBlack);
  EXPECT_EQ(At(turned, 29, 36), kRed);
}

TEST(AnnotationDrawing, LinkBorders) {
  // A link reaches its border only through an appearance dictionary without
  // a state.
  const std::string ap = " /Rect [10 10 50 30] /AP << /N << >> >> ";
  const struct {
    const char* what;
    std::string entries;
    Rgb edge;       // the frame's centre line, 0.5 inside x = 10
    Rgb inside_2;   // 2 units inside the left edge, at y = 20
  } cases[] = {
      {"blue frame", "/C [0 0 1]", kBlue, kWhite},
      {"no C", "/BS << /W 3 >>", kWhite, kWhite},
      {"Border width 0", "/C [0 0 1] /Border [0 0 0]", kWhite, kWhite},
      {"Border dash not an array", "/C [0 0 1] /Border [0 0 1 5]", kWhite, kWhite},
      {"Border width 4", "/C [0 0 1] /Border [0 0 4]", kBlue, kBlue},
      {"BS width 0", "/C [0 0 1] /BS << /W 0 >>", kWhite, kWhite},
      {"colour wrap", "/C [1.5 2 -0.25]", Rgb{127, 0, 191}, kWhite},
  };
  for (const auto& c : cases) {
    const Drawn d = Draw(WithAppearances("<< /Subtype /Link " + c.entries + ap + ">>"));
    EXPECT_EQ(At(d, 10, 20), c.edge) << c.what;
    EXPECT_EQ(At(d, 12, 20), c.inside_2) << c.what;
    EXPECT_EQ(At(d, 30, 20), kWhite) << c.what;
  }
  // Dashes of 3 on, 3 off along the bottom edge, centre 1 unit inside.
  const Drawn dashed =
      Draw(WithAppearances("<< /Subtype /Link /C [0 0 1] /BS << /W 2 /S /D >>" + ap + ">>"));
  EXPECT_EQ(At(dashed, 10, 11), kBlue);
  EXPECT_EQ(At(dashed, 17, 10), kWhite);
  EXPECT_EQ(At(dashed, 20, 10), kBlue);
  // Underline style: only the bottom edge.
  const Drawn underline =
      Draw(WithAppearances("<< /Subtype /Link /C [0 0 1] /BS << /S /U >>" + ap + ">>"));
  EXPECT_EQ(At(underline, 30, 10), kBlue);
  EXPECT_EQ(At(underline, 10, 20), kWhite);
  // Progress is reported over the whole group, not an unbounded area.
  RecordingClient client;
  const Drawn reported =
      Draw(WithAppearances("<< /Subtype /Link /C [0 0 1]" + ap + ">>"), client);
  ASSERT_FALSE(reported.progress.empty());
  EXPECT_EQ(reported.progress.back(), (mvk::int_rectangle{0, 0, 100, 100}));
}

// A reflowed layout's links, as the layout will give them.
class FakeLinks : public ReflowLinkLayout {
 public:
  std::size_t link_count() const override { return records.size(); }
  const LinkRecord* link(std::size_t i) const override {
    return records[i].rectangles.empty() ? nullptr : &records[i];
  }
  std::vector<LinkRecord> records;
};

TEST(AnnotationDrawing, LinkBordersAroundReflowedRectangles) {
  FakeLinks layout;
  layout.records = {{{{10, 10, 20, 10}}}, {{{10, 50, 30, 10}, {10, 70, 30, 10}}}, {}};
  EXPECT_EQ(GetLinkRecord(layout, 1).rectangles.size(), 2u);
  EXPECT_THROW(GetLinkRecord(layout, 2), mvk::corrupt_data);  // missing
  EXPECT_THROW(GetLinkRecord(layout, 3), mvk::corrupt_data);  // past the end
  auto store = store::testing::OpenStore(
      {{1, "<< /Type /Catalog >>"}, {5, "<< /Subtype /Link /C [0 0 1] /Rect [80 80 90 90] >>"}});
  const store::Dictionary link = store->GetObject({5, 0}).AsDictionary();
  mvk::transient_heap_scope scope;
  MorvaneContext& context = GetMorvaneContext();
  const mvk::int_rectangle device{0, 0, 100, 100};
  const imaging_model::Raster* raster = imaging_model::MakeRaster(
      scope.heap(), context, scope.heap(), device, imaging_model::GroupRasterLayout(3, false));
  const color::ColorSpaceRef rgb = color::GetUnmanagedColorSpace(
      color::GetDeviceColorSpaceCache(context), color::kDeviceRGB);
  imaging_model::PageBackdrop paper(context, scope.heap(), rgb);
  imaging_model::SimpleTransparencyGroup group(context, scope.heap(), {device, 0, 100},
                                               raster->painterViews(), rgb,
                                               imaging_model::GroupRasterLayout(3, false), paper,
                                               true, false);
  RecordingClient client;
  int count = 7;
  DrawLinkAnnotationBorders(client, count, link, group, PageMatrix(1, 0), 1, &layout);
  EXPECT_EQ(count, 8);
  EXPECT_EQ(client.last_progress_count, 8);
  // Around the second record's rectangles (page y 50..60 and 70..80), not
  // the Rect: device rows 40..50 and 20..30.
  const imaging_model::PlaneView* colour = raster->colour();
  const imaging_model::PlaneDescriptor& d = *colour->descriptor;
  auto blue_at = [&](int x, int y) {
    const std::size_t i = d.firstOffset + x * d.xStep + y * d.yStep;
    return colour->data[i + 2 * d.channelStep] == 255 && colour->data[i] == 0;
  };
  EXPECT_TRUE(blue_at(10, 45));
  EXPECT_TRUE(blue_at(10, 25));
  EXPECT_FALSE(blue_at(80, 15));
  EXPECT_THROW(DrawLinkAnnotationBorders(client, count, link, group, PageMatrix(1, 0), 2, &layout),
               mvk::corrupt_data);
}

TEST(AnnotationDrawing, MarkupWithoutAppearance) {
  const std::string red_page = "1 0 0 rg 0 0 100 100 re f";
  // A highlight without C multiplies black into the page.
  const Drawn highlight = Draw(WithAppearances(
      "<< /Subtype /Highlight /QuadPoints [10 30 50 30 10 10 50 10] >>", red_page));
  EXPECT_EQ(At(highlight, 30, 20), kBlack);
  EXPECT_EQ(At(highlight, 60, 20), kRed);
  // Multiplied in yellow over red: red stays.
  const Drawn yellow = Draw(WithAppearances(
      "<< /Subtype /Highlight /C [1 1 0] /QuadPoints [10 30 50 30 10 10 50 10] >>", red_page));
  EXPECT_EQ(At(yellow, 30, 20), kRed);
  // Components out of range are clamped: [2 -1 0.5] is (255, 0, 127).
  const Drawn clamped = Draw(WithAppearances(
      "<< /Subtype /Highlight /C [2 -1 0.5] /QuadPoints [10 30 50 30 10 10 50 10] >>"));
  EXPECT_EQ(At(clamped, 30, 20), (Rgb{255, 0, 127}));
  // Twelve numbers: one quadrilateral, the rest ignored.
  const Drawn twelve = Draw(WithAppearances(
      "<< /Subtype /Highlight /QuadPoints [10 30 50 30 10 10 50 10 60 90 90 90] >>"));
  EXPECT_EQ(At(twelve, 30, 20), kBlack);
  EXPECT_EQ(At(twelve, 80, 85), kWhite);
  // Underline on (0, 20) (100, 20) (0, 0) (100, 0): y = 2.857, width 1.25;
  // strike-out at y = 8.571.
  const Drawn under = Draw(WithAppearances(
      "<< /Subtype /Underline /C [0 0 1] /QuadPoints [0 20 100 20 0 0 100 0] >>"));
  EXPECT_LT(At(under, 50, 2)[0], 128);  // three quarters covered
  EXPECT_EQ(At(under, 50, 5), kWhite);
  const Drawn strike = Draw(WithAppearances(
      "<< /Subtype /StrikeOut /C [0 0 1] /QuadPoints [0 20 100 20 0 0 100 0] >>"));
  EXPECT_EQ(At(strike, 50, 8), kBlue);
  EXPECT_EQ(At(strike, 50, 2), kWhite);
  // A C shorter than three abandons the mark.
  const Drawn short_c = Draw(WithAppearances(
      "<< /Subtype /Highlight /C [1] /QuadPoints [10 30 50 30 10 10 50 10] >>"));
  EXPECT_EQ(At(short_c, 30, 20), kWhite);
}

// Shapes without an appearance are drawn from their own entries: the
// border inside Rect in C, the inside in IC, at the opacity CA.
TEST(AnnotationDrawing, ShapesWithoutAppearance) {
  const Drawn square = Draw(WithAppearances(
      "<< /Subtype /Square /Rect [10 10 50 40] /C [0 0 1] /IC [1 0 0] /BS << /W 4 >> >>"));
  EXPECT_EQ(At(square, 11, 20), kBlue);  // the border, inside Rect
  EXPECT_EQ(At(square, 30, 25), kRed);
  EXPECT_EQ(At(square, 8, 20), kWhite);
  // No IC: an outline only; no C: black; C [] : no border at all.
  const Drawn circle =
      Draw(WithAppearances("<< /Subtype /Circle /Rect [10 10 90 90] /Border [0 0 4] >>"));
  EXPECT_EQ(At(circle, 12, 50), kBlack);
  EXPECT_EQ(At(circle, 50, 50), kWhite);
  EXPECT_EQ(At(circle, 12, 12), kWhite);  // outside the ellipse
  const Drawn borderless = Draw(WithAppearances(
      "<< /Subtype /Square /Rect [10 10 50 40] /C [] /IC [0] /BS << /W 4 >> >>"));
  EXPECT_EQ(At(borderless, 30, 25), kBlack);
  EXPECT_EQ(At(borderless, 11, 20), kWhite);
  // A grey C, a line of width 4 along L.
  const Drawn line =
      Draw(WithAppearances("<< /Subtype /Line /Rect [0 0 100 100] /L [10 50 90 50] /C [0] "
                           "/BS << /W 4 >> >>"));
  EXPECT_EQ(At(line, 50, 50), kBlack);
  EXPECT_EQ(At(line, 50, 55), kWhite);
  // A polygon filled half transparent over white, closed back to its start.
  const Drawn polygon = Draw(WithAppearances(
      "<< /Subtype /Polygon /Rect [0 0 100 100] /Vertices [10 10 90 10 50 90] /IC [0 1 0] "
      "/C [0 1 0] /CA 0.5 >>"));
  const Rgb half = At(polygon, 50, 40);
  EXPECT_NEAR(half[0], 128, 2);
  EXPECT_EQ(half[1], 255);
  EXPECT_NEAR(half[2], 128, 2);
  // A polyline is not filled; ink strokes each of its paths.
  const Drawn polyline = Draw(WithAppearances(
      "<< /Subtype /PolyLine /Rect [0 0 100 100] /Vertices [10 10 90 10 50 90] /IC [0 1 0] "
      "/C [1 0 0] /BS << /W 4 >> >>"));
  EXPECT_EQ(At(polyline, 50, 40), kWhite);
  EXPECT_EQ(At(polyline, 50, 10), kRed);
  const Drawn ink = Draw(WithAppearances(
      "<< /Subtype /Ink /Rect [0 0 100 100] /InkList [[10 80 90 80] [10 20 90 20]] "
      "/C [0 0 1] /BS << /W 3 >> >>"));
  EXPECT_EQ(At(ink, 50, 80), kBlue);
  EXPECT_EQ(At(ink, 50, 20), kBlue);
  EXPECT_EQ(At(ink, 50, 50), kWhite);
}

TEST(AnnotationDrawing, NoteIconAndCommentMarkers) {
  // A 36 x 36 Text without appearance: the 18 x 18 icon scaled by 2.
  const Drawn note = Draw(WithAppearances("<< /Subtype /Text /Rect [10 10 46 46] >>"));
  EXPECT_EQ(At(note, 10, 28), kBlack);         // the square's outline
  if (const char* dump = std::getenv("FOLIVO_ANNOTATION_DUMP")) {
    std::ofstream(std::string(dump) + "/note.ppm", std::ios::binary) << note.picture.Ppm();
  }
  EXPECT_EQ(At(note, 14, 14), (Rgb{255, 255, 0}));  // the square's yellow fill
  EXPECT_EQ(At(note, 28, 24), kWhite);         // inside the bubble
  EXPECT_EQ(At(note, 48, 28), kWhite);
  // Highlight with an appearance, Popup and Contents: the marker at the
  // first quadrilateral's upper-left corner, kept at its reference size.
  const std::string marked =
      "<< /Subtype /Highlight /QuadPoints [20 50 60 50 20 40 60 40] /Rect [20 40 60 50] "
      "/Popup << >> /Contents (note) /AP << /N 7 0 R >> >>";
  const Drawn marker = Draw(WithAppearances(marked));
  EXPECT_EQ(At(marker, 25, 55), (Rgb{255, 255, 0}));
  const Drawn no_contents = Draw(WithAppearances(
      "<< /Subtype /Highlight /QuadPoints [20 50 60 50 20 40 60 40] /Rect [20 40 60 50] "
      "/Popup << >> /AP << /N 7 0 R >> >>"));
  EXPECT_EQ(At(no_contents, 25, 55), kWhite);
  // Ink: at the first ink point.
  const Drawn ink = Draw(WithAppearances(
      "<< /Subtype /Ink /InkList [[60 20 70 30]] /Rect [60 20 70 30] /Popup << >> "
      "/Contents (x) /C [0 1 0] /AP << /N 10 0 R >> >>"));
  EXPECT_EQ(At(ink, 65, 25), (Rgb{0, 255, 0}));
}

}  // namespace
}  // namespace morvane::pdf::render

namespace morvane::pdf::render {
namespace {

// Hostile annotation arrays end in bounded time and memory.
TEST(AnnotationDrawing, HostileArrays) {
  // 10,000 annotations sharing one appearance: one list, built once.
  std::string shared = "[";
  for (int i = 0; i < 10000; ++i) shared += "6 0 R ";
  shared += "]";
  {
    const std::string pdf = AnnotatedPdf(
        shared, {"<< >>", "<< /Subtype /Square /Rect [10 10 20 20] /AP << /N 7 0 R >> >>",
                 kRedBox});
    auto document = OpenPdf(pdf);
    RecordingClient client;
    testing::DrawToPicture(*document, 0, 72, client, nullptr, true);
    EXPECT_EQ(document::GetFormDisplayListCache(document->caches()).size(), 1u);
    EXPECT_EQ(testing::ErrorKind(client.error), "none");
  }
  // 10,000 distinct annotations and appearances.
  {
    std::vector<std::string> objects;
    std::string annots = "[";
    for (int i = 0; i < 10000; ++i) {
      const int annotation = 5 + 2 * i;
      const int x = i % 100, y = (i / 100) % 100;
      objects.push_back("<< /Subtype /Square /Rect [" + std::to_string(x) + " " +
                        std::to_string(y) + " " + std::to_string(x + 1) + " " +
                        std::to_string(y + 1) + "] /AP << /N " + std::to_string(annotation + 1) +
                        " 0 R >> >>");
      objects.push_back(kRedBox);
      annots += std::to_string(annotation) + " 0 R ";
    }
    const Drawn d = Draw(AnnotatedPdf(annots + "]", objects));
    EXPECT_EQ(At(d, 50, 50), kRed);
  }
  // A Parent cycle, and a self-referencing one, on widgets: each ends at
  // the repeat and loses only its annotation.
  {
    FieldClient client(0xff0000, 0x0000ff);
    const Drawn d = Draw(
        AnnotatedPdf("[5 0 R 6 0 R 8 0 R]",
                     {"<< /Subtype /Widget /Rect [10 10 20 20] /Parent 7 0 R >>",
                      "<< /Subtype /Widget /Rect [30 30 40 40] /Parent 6 0 R >>",
                      "<< /Parent 5 0 R >>",
                      "<< /Subtype /Widget /FT /Tx /Rect [60 60 80 80] >>"}),
        client);
    EXPECT_EQ(At(d, 59, 70), kBlue);
    EXPECT_EQ(At(d, 9, 15), kWhite);
  }
  // 5,000 crossing highlight quadrilaterals in one path.
  {
    std::string quads;
    for (int i = 0; i < 5000; ++i) {
      const double a = i * 0.0123, s = std::sin(a) * 40, c = std::cos(a) * 40;
      for (double v : {50 + c, 50 + s, 50 - s, 50 + c, 50 + s, 50 - c, 50 - c, 50 - s})
        quads += std::to_string(v) + " ";
    }
    const Drawn d = Draw(AnnotatedPdf(
        "[5 0 R]", {"<< /Subtype /Highlight /C [0 0 1] /QuadPoints [" + quads + "] >>"}));
    EXPECT_EQ(At(d, 50, 50), kBlue);
  }
  // Shapes of many points, paths that are no arrays, an odd number of
  // coordinates, geometry beyond any page: bounded, and only what is
  // sound is drawn.
  {
    std::string vertices, ink;
    for (int i = 0; i < 5000; ++i) {
      const double a = i * 0.0123;
      vertices += std::to_string(50 + 40 * std::cos(a)) + " " + std::to_string(50 + 40 * std::sin(a * 1.01)) + " ";
    }
    for (int i = 0; i < 500; ++i)
      ink += "[" + std::to_string(i % 100) + " 0 " + std::to_string(100 - i % 100) + " 100 50] ";
    const Drawn d = Draw(AnnotatedPdf(
        "[5 0 R 6 0 R 7 0 R 8 0 R]",
        {"<< /Subtype /Polygon /Rect [0 0 100 100] /Vertices [" + vertices + "] /C [0 0 1] >>",
         "<< /Subtype /Ink /Rect [0 0 100 100] /InkList [" + ink + " 5 /x] /C [1 0 0] >>",
         "<< /Subtype /Line /Rect [0 0 100 100] /L [0 0 " + kHuge + " " + kHuge + "] >>",
         "<< /Subtype /Square /Rect [0 0 " + kHuge + " " + kHuge + "] /C [0 1 0] >>"}));
    int red = 0;
    for (int x = 0; x < 100; ++x) red += At(d, x, 50) == kRed;
    EXPECT_GT(red, 0);  // the ink's paths
  }
}

// A font edited under a cached appearance: the next drawing uses the new
// metrics, as a document opened with them does.
TEST(AnnotationDrawing, FontEditedUnderACachedAppearance) {
  auto pdf_with = [](const std::string& widths) {
    return AnnotatedPdf(
        "[5 0 R]",
        {"<< /Subtype /FreeText /Rect [0 0 100 100] /AP << /N 6 0 R >> >>",
         // Where the second string and the third line's glyphs go depends
         // on the widths.
         FormObject(
             "/BBox [0 0 100 100] /Resources << /Font << /F 7 0 R >> >>",
             "BT /F 30 Tf -150 40 Td (iiiiiiiiiiiiiiiii) Tj (iii) Tj 160 -30 Td (iii) Tj ET"),
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 105 /LastChar 105 "
         "/Widths [" + widths + "] >>"});
  };
  auto draw = [](mvk::pdf::document& document) {
    RecordingClient client;
    return testing::DrawToPicture(document, 0, 72, client, nullptr, true).rgb;
  };
  InstallDocumentFonts();
  auto document = OpenPdf(pdf_with("278"));
  const auto before = draw(*document);
  document->store().SetCurrentVersion(1);
  // The edit gives the font a new version, as edits of objects do for the
  // caches keyed by them; the appearance form itself is unchanged.
  const store::Dictionary font = document->store().GetObject({7, 0}).AsDictionary();
  font.GetArray("Widths").SetInteger(0, 900, false);
  font.payload().SetIdentity(1, {77, -1});
  const auto after = draw(*document);
  // The same list played again.
  EXPECT_EQ(document::GetFormDisplayListCache(document->caches()).size(), 1u);
  EXPECT_NE(before, after);
  auto wide = OpenPdf(pdf_with("900"));
  EXPECT_EQ(after, draw(*wide));
}

}  // namespace
}  // namespace morvane::pdf::render
