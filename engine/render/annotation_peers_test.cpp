// Annotations against pdftoppm -cropbox and mutool draw, which both draw
// annotations and hide Hidden and NoView ones: our fixtures and named
// corpus files, with the reference matrix equal to the page matrix. The
// bar: PSNR to the nearer peer at least min(30 dB, the peers' own) - 0.5
// dB over the page, and over the pixels pdftoppm's annotations change.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/document/page_boxes.h"
#include "engine/render/annotation_drawing.h"
#include "engine/render/document_fonts_installer.h"
#include "engine/render/page_drawing.h"
#include "engine/render/testing/image_fixtures.h"
#include "engine/render/testing/page_drawing_support.h"
#include "tests/support/pdf_writer.h"

namespace morvane::pdf::render {
namespace {

using store::testing::StreamObject;
using testing::Picture;

// The page (rotated as its Rotate says) at the resolution with the
// reference matrix equal to the page matrix.
Picture DrawOurs(mvk::pdf::document& document, double dpi, Matrix* page_matrix = nullptr) {
  const double s = dpi / 72;
  Rectangle box;
  std::int32_t rotation = 0;
  const document::PageID id =
      document::GetPageMap(document.caches(), document.store()).GetPageIDForIndex(0);
  document::GetPageBoxAndRotation(document::GetPageDictionary(document.store(), id), box,
                                  rotation);
  rotation = (rotation % 4) * 90;  // quarter turns
  const double x = box.x, y = box.y, w = box.width, h = box.height;
  Matrix m;
  double dw = w * s, dh = h * s;
  switch (rotation) {
    case 90: m = {0, s, s, 0, -y * s, -x * s}, std::swap(dw, dh); break;
    case 180: m = {-s, 0, 0, s, (x + w) * s, -y * s}; break;
    case 270: m = {0, -s, -s, 0, (y + h) * s, (x + w) * s}, std::swap(dw, dh); break;
    default: m = {s, 0, 0, -s, -x * s, (y + h) * s}; break;
  }
  if (page_matrix) *page_matrix = m;
  const mvk::int_rectangle device{0, 0, static_cast<std::int32_t>(std::ceil(dw - 1e-6)),
                                  static_cast<std::int32_t>(std::ceil(dh - 1e-6))};
  mvk::transient_heap_scope scope;
  const imaging_model::Raster* raster = imaging_model::MakeRaster(
      scope.heap(), GetMorvaneContext(), scope.heap(), device,
      imaging_model::GroupRasterLayout(3, false));
  testing::RecordingClient client;
  DrawPageToRaster(raster->painterViews(), document, 0, m, m, device, client);
  Picture picture;
  picture.width = device.x1;
  picture.height = device.y1;
  const imaging_model::PlaneView* colour = raster->colour();
  const imaging_model::PlaneDescriptor& d = *colour->descriptor;
  for (int py = 0; py < picture.height; ++py)
    for (int px = 0; px < picture.width; ++px)
      for (int i = 0; i < 3; ++i)
        picture.rgb.push_back(
            colour->data[d.firstOffset + px * d.xStep + py * d.yStep + i * d.channelStep]);
  return picture;
}

// A peer's picture of page 1: pdftoppm with -cropbox (and optionally
// -hide-annotations), or mutool.
Picture DrawPeer(const std::string& program, const std::string& path, double dpi,
                 bool hide_annotations = false) {
  return testing::DrawWithPeer(program, folivo::testing::ReadFile(path), dpi,
                               hide_annotations ? "-cropbox -hide-annotations" : "-cropbox");
}

// PSNR over the pixels where mask is set (all when empty).
double MaskedPsnr(const Picture& a, const Picture& b, const std::vector<bool>& mask,
                  int mask_width = 0) {
  int w = std::min(a.width, b.width), h = std::min(a.height, b.height);
  if (!mask.empty()) w = mask_width, h = static_cast<int>(mask.size()) / mask_width;
  double sum = 0;
  std::size_t n = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (!mask.empty() && !mask[static_cast<std::size_t>(y) * mask_width + x]) continue;
      ++n;
      for (int i = 0; i < 3; ++i) {
        const double d = double(a.rgb[3 * (y * a.width + x) + i]) - b.rgb[3 * (y * b.width + x) + i];
        sum += d * d;
      }
    }
  }
  if (n == 0 || sum == 0) return INFINITY;
  return 10 * std::log10(255.0 * 255.0 / (sum / (3.0 * n)));
}

// The pixels of the marks the engine paints of its own, which the peers
// do not (the tables of annotation_drawing_test check them): comment
// markers, combo-box arrows, note icons. Set where excluded.
std::vector<bool> EngineMarkMask(mvk::pdf::document& document, const Matrix& m, int w, int h) {
  std::vector<bool> mask(static_cast<std::size_t>(w) * h);
  auto exclude = [&](const Rectangle& page_box) {
    const Rectangle r = TransformRectBounds(page_box, m);
    if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.width) ||
        !std::isfinite(r.height))
      return;
    const int x0 = std::max(0, static_cast<int>(std::floor(r.x)) - 2);
    const int y0 = std::max(0, static_cast<int>(std::floor(r.y)) - 2);
    const int x1 = std::min(w, static_cast<int>(std::ceil(r.x + r.width)) + 2);
    const int y1 = std::min(h, static_cast<int>(std::ceil(r.y + r.height)) + 2);
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) mask[static_cast<std::size_t>(y) * w + x] = true;
  };
  const document::PageID id =
      document::GetPageMap(document.caches(), document.store()).GetPageIDForIndex(0);
  const store::Dictionary page = document::GetPageDictionary(document.store(), id);
  const std::optional<store::Array> annots = page.GetOptionalArray("Annots");
  for (std::size_t i = 0; annots && i < annots->size(); ++i) {
    try {
      const store::Dictionary a = annots->Get(i).AsDictionary();
      const std::string subtype = GetSubtype(a).value_or("");
      const std::optional<store::Object> contents = a.GetOptionalString("Contents");
      const bool marked = a.GetOptionalDictionary("Popup") && contents &&
                          !contents->GetBytes().empty();
      Point at{0, 0};
      bool marker = false;
      if (marked && (subtype == "Highlight" || subtype == "StrikeOut" || subtype == "Underline")) {
        const Rectangle b = GetMarkupQuadBounds(a);
        at = {b.x, b.y + b.height};
        marker = true;
      } else if (marked && subtype == "Ink") {
        const store::Array first = a.GetArray("InkList").GetArray(0);
        at = {first.GetNumber(0), first.GetNumber(1)};
        marker = true;
      }
      // The marker's path spans {-1, -2, 12, 13} around the point (drawn at
      // its reference size, which is the page's here).
      if (marker) exclude({at.x - 1, at.y - 2, 12, 13});
      if (IsComboBoxWidget(a) || (subtype == "Text" && !a.GetOptionalDictionary("AP")))
        exclude(store::RectangleFromArray(a.GetArray("Rect")));
    } catch (const std::exception&) {
    }
  }
  return mask;
}

struct Verdict {
  double page = 0, page_bar = 0, annotations = 0, annotations_bar = 0;
};

// Ours against the peers over the page and over the pixels pdftoppm's
// annotations change.
Verdict Compare(const std::string& name, const std::string& path, double dpi) {
  auto document = testing::OpenPdf(folivo::testing::ReadFile(path));
  EXPECT_NE(document, nullptr) << name;
  if (!document) return {};
  Matrix m;
  const Picture ours = DrawOurs(*document, dpi, &m);
  const Picture poppler = DrawPeer("pdftoppm", path, dpi);
  const Picture plain = DrawPeer("pdftoppm", path, dpi, true);
  const Picture mupdf = DrawPeer("mutool", path, dpi);
  EXPECT_FALSE(poppler.empty() || plain.empty() || mupdf.empty()) << name;
  if (poppler.empty() || plain.empty() || mupdf.empty()) return {};
  if (const char* dump = std::getenv("FOLIVO_DUMP_PAGES")) {
    const std::string stem = std::string(dump) + "/" + name + "-" + std::to_string(int(dpi));
    for (const auto& [suffix, picture] :
         {std::pair{"ours", &ours}, {"pdftoppm", &poppler}, {"mutool", &mupdf}})
      std::ofstream(stem + "-" + suffix + ".ppm", std::ios::binary) << picture->Ppm();
  }
  const int w = std::min({ours.width, poppler.width, plain.width, mupdf.width});
  const int h = std::min({ours.height, poppler.height, plain.height, mupdf.height});
  const std::vector<bool> marks = EngineMarkMask(*document, m, w, h);
  std::vector<bool> page(marks.size()), changed(marks.size());
  bool any = false;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * w + x;
      page[i] = !marks[i];
      if (page[i] && poppler.At(x, y) != plain.At(x, y)) changed[i] = any = true;
    }
  }
  Verdict v;
  v.page = std::max(MaskedPsnr(ours, poppler, page, w), MaskedPsnr(ours, mupdf, page, w));
  v.page_bar = std::min(30.0, MaskedPsnr(poppler, mupdf, page, w)) - 0.5;
  if (any) {
    // The masks are pdftoppm's size; mutool's picture may differ by a pixel.
    v.annotations = std::max(MaskedPsnr(ours, poppler, changed, w), MaskedPsnr(ours, mupdf, changed, w));
    v.annotations_bar = std::min(30.0, MaskedPsnr(poppler, mupdf, changed, w)) - 0.5;
  } else {
    v.annotations = INFINITY;
  }
  return v;
}

std::string AnnotatedPage(const std::string& annots, const std::vector<std::string>& more,
                          const std::string& page_extra = "") {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Annots " + annots +
          " " + page_extra + " >>",
      StreamObject("", "0.9 0.9 0.6 rg 20 20 160 160 re f")};
  objects.insert(objects.end(), more.begin(), more.end());
  return folivo::testing::WritePdf(objects);
}

struct Fixture {
  const char* name;
  std::string pdf;
};

std::vector<Fixture> Fixtures() {
  const std::string red =
      testing::FormObject("/BBox [0 0 40 20]", "1 0 0 rg 0 0 40 20 re f 0 g 2 2 10 10 re f");
  const std::string blue = testing::FormObject("/BBox [0 0 40 20]", "0 0 1 rg 0 0 40 20 re f");
  return {
      {"normal-beside-down-rollover",
       AnnotatedPage("[5 0 R]", {"<< /Type /Annot /Subtype /Square /Rect [30 30 110 70] "
                                 "/AP << /N 6 0 R /D 7 0 R /R 7 0 R >> >>",
                                 red, blue})},
      {"appearance-states",
       AnnotatedPage("[5 0 R 8 0 R]", {"<< /Type /Annot /Subtype /Widget /Rect [30 30 110 70] "
                                       "/AP << /N << /On 6 0 R /Off 7 0 R >> >> /AS /On >>",
                                       red, blue,
                                       "<< /Type /Annot /Subtype /Widget /Rect [30 100 110 140] "
                                       "/AP << /N << /On 6 0 R /Off 7 0 R >> >> /AS /Off >>"})},
      {"offset-box-rotated-matrix",
       AnnotatedPage("[5 0 R]",
                     {"<< /Type /Annot /Subtype /Square /Rect [40 30 150 170] "
                      "/AP << /N 6 0 R >> >>",
                      testing::FormObject("/BBox [-10 5 30 25] /Matrix [0 1.5 -1 0 7 3]",
                                          "1 0 0 rg -10 5 40 20 re f 0 0 1 rg -10 5 10 10 re f")})},
      {"hidden-and-noview",
       AnnotatedPage(
           "[5 0 R 7 0 R 8 0 R 9 0 R]",
           {"<< /Type /Annot /Subtype /Square /F 2 /Rect [30 30 110 70] /AP << /N 6 0 R >> >>", red,
            "<< /Type /Annot /Subtype /Square /F 32 /Rect [30 100 110 140] /AP << /N 6 0 R >> >>",
            "<< /Type /Annot /Subtype /Square /F 4 /Rect [120 100 180 140] /AP << /N 6 0 R >> >>",
            // Invisible on a standard type: mutool hides it as we
            // do, pdftoppm draws it.
            "<< /Type /Annot /Subtype /Square /F 1 /Rect [120 30 180 70] /AP << /N 6 0 R >> >>"})},
      {"norotate-on-rotate-90",
       AnnotatedPage("[5 0 R]",
                     {"<< /Type /Annot /Subtype /Square /F 16 /Rect [40 100 120 140] "
                      "/AP << /N 6 0 R >> >>",
                      red},
                     "/Rotate 90")},
  };
}

class AnnotationPeers : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!folivo::testing::HaveProgram("pdftoppm") || !folivo::testing::HaveProgram("mutool"))
      GTEST_SKIP() << "pdftoppm or mutool missing";
    InstallDocumentFonts();
  }
};

TEST_F(AnnotationPeers, FixturesAgreeWithThePeers) {
  for (const Fixture& f : Fixtures()) {
    const folivo::testing::TemporaryFile file(".pdf", f.pdf);
    for (const double dpi : {72.0, 150.0}) {
      const Verdict v = Compare(f.name, file.path().string(), dpi);
      EXPECT_GE(v.page, v.page_bar) << f.name << " at " << dpi << " dpi";
      EXPECT_GE(v.annotations, v.annotations_bar) << f.name << " at " << dpi << " dpi";
    }
  }
}

// Corpus files with annotations: the bar over the page and over the
// annotations' pixels.
TEST_F(AnnotationPeers, CorpusFilesAgreeWithThePeers) {
  const std::filesystem::path corpus = "../shared/corpus";
  if (!std::filesystem::exists(corpus)) GTEST_SKIP() << "no corpus";
  for (const char* file : {"pdfjs/test/pdfs/rotated_ink.pdf", "pdfjs/test/pdfs/quadpoints.pdf",
                           "pdfjs/test/pdfs/prefilled_f1040.pdf",
                           "qpdf/qpdf/qtest/qpdf/annotations-rotated-90.pdf",
                           "qpdf/qpdf/qtest/qpdf/button-set.pdf",
                           // Shapes without appearance streams.
                           "pdfjs/test/pdfs/annotation-square-circle-without-appearance.pdf",
                           "pdfjs/test/pdfs/annotation-polyline-polygon-without-appearance.pdf",
                           "pdfjs/test/pdfs/issue17904.pdf", "pdfjs/test/pdfs/issue20062.pdf"}) {
    const std::filesystem::path path = corpus / file;
    if (!std::filesystem::exists(path)) continue;
    const Verdict v = Compare(path.stem().string(), path.string(), 72);
    std::printf("%s: page %.1f dB (bar %.1f), annotations %.1f dB (bar %.1f)\n",
                path.stem().string().c_str(), v.page, v.page_bar, v.annotations,
                v.annotations_bar);
    EXPECT_GE(v.page, v.page_bar) << file;
    EXPECT_GE(v.annotations, v.annotations_bar) << file;
  }
}

// quadpoints.pdf: over its annotations the peers are under 8 dB apart
// (pdftoppm frames the link, which names no colour, in black; mutool draws
// no frame), so the bar above proves little there. Its markup is checked
// instead against what its appearance streams say, at 150 dpi against the
// page drawn without annotations: the underlines (blue) and strike-outs
// (red) are 1.0042-wide lines whose middle rows are the pure colour; the
// highlight multiplies the page by yellow (1 1 0) inside its shape; the
// squiggly pattern marks red along the whole of its two bands; and nothing
// outside the markup's rectangles changes (the link and the popups draw
// nothing).
TEST(AnnotationExactPixels, QuadPointsMarkupPaintsWhatItsAppearancesSay) {
  const std::filesystem::path path = "../shared/corpus/pdfjs/test/pdfs/quadpoints.pdf";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no corpus";
  InstallDocumentFonts();
  auto document = testing::OpenPdf(folivo::testing::ReadFile(path.string()));
  ASSERT_NE(document, nullptr);
  testing::RecordingClient client;
  DrawAnnotationsOption() = false;
  const Picture plain = testing::DrawToPicture(*document, 0, 150, client, nullptr, true);
  DrawAnnotationsOption() = true;
  const Picture marked = testing::DrawToPicture(*document, 0, 150, client, nullptr, true);
  ASSERT_FALSE(plain.empty());
  ASSERT_EQ(plain.width, marked.width);
  const double s = 150.0 / 72, top = testing::FrameOf(*document, 0, 150).box.height;
  // Device columns and rows whose pixels lie wholly inside [from, to] of
  // page x, or of page y.
  auto columns = [&](double from, double to) {
    return std::pair{static_cast<int>(std::ceil(from * s)), static_cast<int>(std::floor(to * s))};
  };
  auto rows = [&](double from, double to) {
    return std::pair{static_cast<int>(std::ceil((top - to) * s)),
                     static_cast<int>(std::floor((top - from) * s))};
  };

  const struct {
    double x0, x1, y;
    std::vector<int> colour;
  } lines[] = {
      {334.8275, 507.3029, 566.9404, {0, 0, 255}},  // underline
      {56.8, 130.1681, 552.3405, {0, 0, 255}},
      {334.8275, 507.3029, 395.7313, {255, 0, 0}},  // strike-out
      {56.8, 130.1681, 381.1313, {255, 0, 0}},
  };
  for (const auto& line : lines) {
    const auto [x0, x1] = columns(line.x0, line.x1);
    const auto [y0, y1] = rows(line.y - 1.0042 / 2, line.y + 1.0042 / 2);
    ASSERT_LT(y0, y1) << line.y;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) ASSERT_EQ(marked.At(x, y), line.colour) << x << "," << y;
  }

  // The highlight's two parts between their rounded ends.
  const Rectangle highlights[] = {{334.8275, 652.545, 507.3029 - 334.8275, 668.6129 - 652.545},
                                  {56.8, 637.9451, 130.1681 - 56.8, 654.0129 - 637.9451}};
  for (const Rectangle& r : highlights) {
    const auto [x0, x1] = columns(r.x, r.x + r.width);
    const auto [y0, y1] = rows(r.y, r.y + r.height);
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        const std::vector<int> page = plain.At(x, y);
        ASSERT_EQ(marked.At(x, y), (std::vector<int>{page[0], page[1], 0})) << x << "," << y;
      }
    }
  }

  // The squiggly waves: the pattern's cell is 10 x 13 units of a form
  // scaled by 0.4017 x 0.2232, so a wave every 4 points; every 9 columns
  // (4.3 points) of each band hold a pixel mostly red.
  const struct {
    double x, y, width;
  } bands[] = {{334.8275, 477.032, 429.3672 * 0.4017}, {56.8, 462.4319, 182.6455 * 0.4017}};
  for (const auto& band : bands) {
    const auto [x0, x1] = columns(band.x + 1, band.x + band.width - 1);
    const auto [y0, y1] = rows(band.y, band.y + 12.5 * 0.2232);
    for (int x = x0; x + 9 <= x1; x += 9) {
      bool red = false;
      for (int dx = 0; dx < 9 && !red; ++dx) {
        for (int y = y0 - 1; y <= y1 && !red; ++y) {
          const std::vector<int> c = marked.At(x + dx, y);
          red = c[0] > 200 && c[1] < 128 && c[2] < 128;
        }
      }
      EXPECT_TRUE(red) << "no wave at column " << x << " of the band at " << band.y;
    }
  }

  // Outside the four markup rectangles (a pixel of margin) nothing changes.
  const Rectangle markup[] = {{52.0085, 549.041, 512.094 - 52.0085, 581.717 - 549.041},
                              {52.5107, 637.443, 511.592 - 52.5107, 669.115 - 637.443},
                              {52.5128, 461.645, 511.59 - 52.5128, 493.313 - 461.645},
                              {52.0085, 373.241, 512.094 - 52.0085, 405.917 - 373.241}};
  std::size_t changed_outside = 0;
  for (int y = 0; y < plain.height; ++y) {
    for (int x = 0; x < plain.width; ++x) {
      const double px = (x + 0.5) / s, py = top - (y + 0.5) / s, margin = 1 / s;
      bool inside = false;
      for (const Rectangle& r : markup)
        inside = inside || (px >= r.x - margin && px <= r.x + r.width + margin &&
                            py >= r.y - margin && py <= r.y + r.height + margin);
      if (!inside && plain.At(x, y) != marked.At(x, y)) ++changed_outside;
    }
  }
  EXPECT_EQ(changed_outside, 0u);
}

}  // namespace
}  // namespace morvane::pdf::render
