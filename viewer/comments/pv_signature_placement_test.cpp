// The stored signature placed on a page: a drawing kept by the viewer's
// signature keeper becomes one ink comment, fitted and centred on the
// part of the page in view (the whole page here, unless scrolled), a
// second one beside the first, in the signature colour, saved where qpdf
// reads it and
// pdftoppm draws it; a signature kept as a picture is placed as that
// picture; the tool resets afterwards and the placed signature is
// selected. Without a stored
// signature, or while ink is being drawn, nothing is made.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "pods/signature/signature_drawing.h"
#include "pods/signature/signature_test_support.h"
#include "tests/support/testing.h"
#include "viewer/comments/pv_comment_manager.h"
#include "viewer/comments/pv_signature_sync.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/testing/opened_document.h"

namespace folivo {
namespace {

namespace fs = std::filesystem;
using folivo::testing::RunCommand;
using folivo::testing::ShellQuote;

// A drawn "V" of two strokes on a 300 x 100 area, and a dot.
std::shared_ptr<pods::ZFSignatureVectorRenderData> Drawn() {
  pods::SignatureDrawing drawing;
  drawing.width = 300;
  drawing.height = 100;
  drawing.strokes = {{{20, 10, 0}, {150, 90, 10}}, {{150, 90, 20}, {280, 10, 30}}, {{290, 50, 40}}};
  return pods::WriteSignatureRender(drawing);
}

std::vector<nlohmann::json> Inks(const std::string& path) {
  const auto result = RunCommand("qpdf --json=2 --json-key=qpdf " + ShellQuote(path));
  std::vector<nlohmann::json> out;
  const nlohmann::json j = nlohmann::json::parse(result.out, nullptr, false);
  if (!j.contains("qpdf") || j["qpdf"].size() < 2) return out;
  for (const auto& [key, object] : j["qpdf"][1].items())
    if (object.contains("value") && object["value"].is_object() &&
        object["value"].value("/Subtype", "") == "/Ink")
      out.push_back(object["value"]);
  return out;
}

class SignaturePlacement : public folivo::testing::OpenedDocumentTest {
 protected:
  void SetUp() override {
    OpenedDocumentTest::SetUp();
    sync->initWithAPI(
        client, pods::ZFKSignatureSync::kPerformant, 0.3, [] { return 1800000000.0; },
        [] { return true; });
  }
  void TearDown() override {
    comments.reset();
    sync.reset();
    OpenedDocumentTest::TearDown();
  }
  // The sample, or a copy qpdf turned by turn degrees.
  bool Open(int turn = 0) {
    path = (folder.path() / ("copy-" + std::to_string(turn) + ".pdf")).string();
    const fs::path sample = folivo::testing::SourceDir() / "samples" / "sample.pdf";
    fs::remove(path);
    if (turn == 0) {
      fs::copy_file(sample, path);
    } else if (RunCommand("qpdf --rotate=+" + std::to_string(turn) + ":1 " + ShellQuote(sample.string()) + " " +
                          ShellQuote(path))
                   .exit_code != 0) {
      return false;
    }
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    if (!openFile(path, true)) return false;
    manager->setViewMode(PDFViewMode::SinglePage);
    comments = std::make_unique<PVCommentManager>(manager.get());
    return true;
  }
  // The signature tool on, as the signing modes turn it on.
  PVInkCommentHandler& SignatureTool() {
    EXPECT_TRUE(comments->beginAuthoring(kPVToolInk));
    PVInkCommentHandler& ink = comments->getInkHandler();
    EXPECT_TRUE(ink.setAuthoringActive(PVInkCommentHandler::kSignature));
    ink.setSignatureSync(sync);
    return ink;
  }
  std::optional<bool> Place(PVInkCommentHandler& ink) {
    std::optional<bool> made;
    if (!ink.placeSignature([&](bool m) { made = m; })) return std::nullopt;
    drain();
    return made;
  }
  std::string Saved() {
    const std::string saved = (folder.path() / ("saved-" + fs::path(path).filename().string())).string();
    bool ok = false;
    KNThreadManager::postFunctionToBackgroundThreadAndWait(
        document(), [&] { ok = document()->GetDocument()->saveAsPDF(saved.c_str()); });
    drain();
    EXPECT_TRUE(ok);
    return saved;
  }

  platform::secrets::SecretStore store{{false, folder.path().string() + "/secrets"}};
  std::shared_ptr<pods::testing::ScriptedSignatureProfileClient> client = [] {
    auto c = std::make_shared<pods::testing::ScriptedSignatureProfileClient>();
    c->signed_in = false;  // kept on this computer only
    return c;
  }();
  std::shared_ptr<PVSignatureSync> sync = std::make_shared<PVSignatureSync>(store);
  std::unique_ptr<PVCommentManager> comments;
  std::string path;
};

TEST_F(SignaturePlacement, AStoredDrawingBecomesOneInkCentredOnThePage) {
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  ASSERT_TRUE(Open());
  sync->putSignatureVectorData(Drawn(), nullptr, nullptr);
  drain();
  ASSERT_EQ(sync->cachedSignatureType(), PVSignatureSync::kSignatureTypeVector);
  PVInkCommentHandler& ink = SignatureTool();
  // Committing in the signature state places the signature.
  std::optional<bool> made;
  ASSERT_TRUE(ink.placeSignature([&](bool m) { made = m; }));
  drain();
  EXPECT_EQ(made, std::optional(true));
  EXPECT_EQ(ink.getAuthoringState(), PVInkCommentHandler::kIdle);
  EXPECT_EQ(comments->getAuthoringType(), kPVToolNone);

  const std::string saved = Saved();
  const auto check = RunCommand("qpdf --check " + ShellQuote(saved));
  EXPECT_EQ(check.exit_code, 0) << check.out;
  const std::vector<nlohmann::json> inks = Inks(saved);
  ASSERT_EQ(inks.size(), 1u);
  const nlohmann::json& annot = inks[0];
  EXPECT_EQ(annot["/InkList"].size(), 3u);
  std::vector<double> rect;
  for (const auto& v : annot["/Rect"]) rect.push_back(v.get<double>());
  ASSERT_EQ(rect.size(), 4u);
  // The sample is 612 x 792: the ink's box is centred on (306, 396), at
  // most 180 points wide, and the V's top is its top (y up).
  EXPECT_NEAR((rect[0] + rect[2]) / 2, 306, 8);
  EXPECT_NEAR((rect[1] + rect[3]) / 2, 396, 8);
  EXPECT_LE(rect[2] - rect[0], 180 + 10);
  EXPECT_GT(rect[2] - rect[0], 100);
  const nlohmann::json& first = annot["/InkList"][0];
  ASSERT_GE(first.size(), 4u);
  EXPECT_GT(first[1].get<double>(), first[3].get<double>()) << "the stroke goes down the page";
  ASSERT_TRUE(annot.contains("/C"));
  for (const auto& c : annot["/C"]) EXPECT_EQ(c.get<double>(), 0);

  // pdftoppm draws it: dark pixels in the middle of the page.
  if (folivo::testing::HaveProgram("pdftoppm")) {
    const auto r = RunCommand("pdftoppm -r 72 -gray -f 1 -l 1 -x 206 -y 346 -W 200 -H 100 " +
                              ShellQuote(saved));
    const std::string pixels = folivo::testing::PnmPixels(r.out);
    int dark = 0;
    for (const char p : pixels) dark += static_cast<unsigned char>(p) < 128;
    EXPECT_GT(dark, 50);
  }
}

// The page in view as the window shows it at first (continuous, fit to
// its width, its top part in view): a signature is placed in the middle
// of what is in view, a second one beside it where it shows too, and one
// placed once the view has scrolled down goes where the view is then; one
// /Ink a placement.
TEST_F(SignaturePlacement, ASignatureIsPlacedInTheMiddleOfWhatIsInViewAndASecondBesideIt) {
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  ASSERT_TRUE(Open());
  manager->setViewMode(PDFViewMode::Continuous);
  drain();
  sync->putSignatureVectorData(Drawn(), nullptr, nullptr);
  drain();
  const nqdoc::PageID page = document()->getPageID(0);
  // The part of the page in view, page space.
  const auto inView = [&] {
    const nq::IntegralRect shown = manager->getVisiblePageRect(page);
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    manager->convertCanvasToPage(x0, y0, page, shown.xMin, shown.yMin);
    manager->convertCanvasToPage(x1, y1, page, shown.xMax, shown.yMax);
    return nq::DocRect{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
  };
  const nq::DocRect top = inView();
  ASSERT_GT(top.yMin, 200) << "the page shows whole: nothing to look for";
  std::vector<nq::DocRect> placed;
  const auto place = [&] {
    ASSERT_EQ(Place(SignatureTool()), std::optional(true));
    ASSERT_TRUE(comments->getSelection().hasSelection());
    const std::optional<PVCommentManager::PlacedComment> made =
        comments->placedComment(comments->getSelection().id(), page);
    ASSERT_TRUE(made);
    placed.push_back(made->rect);
  };
  const auto inside = [](const nq::DocRect& r, const nq::DocRect& part) {
    return r.xMin >= part.xMin - 1 && r.xMax <= part.xMax + 1 && r.yMin >= part.yMin - 1 && r.yMax <= part.yMax + 1;
  };
  const auto meet = [](const nq::DocRect& a, const nq::DocRect& b) {
    return a.xMin < b.xMax && b.xMin < a.xMax && a.yMin < b.yMax && b.yMin < a.yMax;
  };
  ASSERT_NO_FATAL_FAILURE(place());
  EXPECT_NEAR((placed[0].xMin + placed[0].xMax) / 2, (top.xMin + top.xMax) / 2, 2);
  EXPECT_NEAR((placed[0].yMin + placed[0].yMax) / 2, (top.yMin + top.yMax) / 2, 2);
  ASSERT_NO_FATAL_FAILURE(place());
  EXPECT_TRUE(inside(placed[1], inView())) << "the second signature is out of sight";
  EXPECT_FALSE(meet(placed[0], placed[1])) << "the second signature covers the first";
  // Scrolled to the page's foot, the next page's top under it.
  manager->setScrollOffset({0, manager->getPageBoundsInLayout(page).yMax - 700});
  drain();
  const nq::DocRect foot = inView();
  ASSERT_LT(foot.yMin, 100);
  ASSERT_NO_FATAL_FAILURE(place());
  EXPECT_TRUE(inside(placed[2], foot));
  EXPECT_EQ(Inks(Saved()).size(), 3u);
}

TEST_F(SignaturePlacement, NothingIsMadeWithoutAStoredSignatureOrWhileDrawing) {
  ASSERT_TRUE(Open());
  PVInkCommentHandler& ink = SignatureTool();
  EXPECT_EQ(Place(ink), std::optional(false));
  EXPECT_EQ(comments->getAuthoringType(), kPVToolNone);

  sync->putSignatureVectorData(Drawn(), nullptr, nullptr);
  drain();
  PVInkCommentHandler& again = SignatureTool();
  ASSERT_TRUE(again.beginDrawing(document()->getPageID(0)));
  EXPECT_EQ(Place(again), std::nullopt);
  again.cancel();
  // Without a keeper nothing is asked.
  PVInkCommentHandler orphan(comments.get());
  EXPECT_FALSE(orphan.placeSignature());
  comments->endAuthoring();
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  EXPECT_TRUE(Inks(Saved()).empty());
}


// A signature kept as a picture: a 200 x 80 photo-like image, dark ink in
// a band across its middle, clear around it (premultiplied: clear pixels
// are all zero).
platform::Image Pictured() {
  const std::uint32_t w = 200, h = 80;
  std::vector<std::uint8_t> rgba(4u * w * h, 0);
  for (std::uint32_t y = 30; y < 50; ++y)
    for (std::uint32_t x = 10; x < 190; ++x) {
      std::uint8_t* p = &rgba[4u * (y * w + x)];
      p[0] = 20, p[1] = 20, p[2] = 90, p[3] = 255;
    }
  return platform::Image(w, h, std::move(rgba));
}

TEST_F(SignaturePlacement, APictureSignatureIsPlacedAsItsPictureCentredOnThePage) {
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  ASSERT_TRUE(Open());
  sync->putSignatureImageData(Pictured(), nullptr);
  drain();
  ASSERT_EQ(sync->cachedSignatureType(), PVSignatureSync::kSignatureTypeImage);
  PVInkCommentHandler& ink = SignatureTool();
  EXPECT_EQ(Place(ink), std::optional(true));
  EXPECT_EQ(ink.getAuthoringState(), PVInkCommentHandler::kIdle);
  EXPECT_EQ(comments->getAuthoringType(), kPVToolNone);
  // Placed, it is selected, named for a screen reader.
  EXPECT_TRUE(comments->getSelection().hasSelection());
  EXPECT_EQ(comments->getSelection().name(), "Signature");

  const std::string saved = Saved();
  const auto check = RunCommand("qpdf --check " + ShellQuote(saved));
  EXPECT_EQ(check.exit_code, 0) << check.out;
  const auto result = RunCommand("qpdf --json=2 --json-key=qpdf " + ShellQuote(saved));
  const nlohmann::json j = nlohmann::json::parse(result.out, nullptr, false);
  ASSERT_TRUE(j.contains("qpdf") && j["qpdf"].size() >= 2);
  const nlohmann::json& objects = j["qpdf"][1];
  const std::vector<nlohmann::json> inks = Inks(saved);
  ASSERT_EQ(inks.size(), 1u);
  const nlohmann::json& annot = inks[0];
  std::vector<double> rect;
  for (const auto& v : annot["/Rect"]) rect.push_back(v.get<double>());
  ASSERT_EQ(rect.size(), 4u);
  // Centred on the 612 x 792 page, 180 points wide, the picture's shape.
  EXPECT_NEAR((rect[0] + rect[2]) / 2, 306, 1);
  EXPECT_NEAR((rect[1] + rect[3]) / 2, 396, 1);
  EXPECT_NEAR(rect[2] - rect[0], 180, 0.5);
  EXPECT_NEAR(rect[3] - rect[1], 72, 0.5);
  ASSERT_EQ(annot["/InkList"].size(), 1u);
  // Its normal appearance draws one image of the picture's pixels, with a
  // soft mask of its transparency.
  ASSERT_TRUE(annot.contains("/AP") && annot["/AP"].contains("/N"));
  const auto object = [&](const nlohmann::json& ref) -> const nlohmann::json& {
    return objects["obj:" + ref.get<std::string>()]["stream"]["dict"];
  };
  const nlohmann::json& appearance = object(annot["/AP"]["/N"]);
  ASSERT_TRUE(appearance.contains("/Resources"));
  const nlohmann::json& xobjects = appearance["/Resources"]["/XObject"];
  ASSERT_EQ(xobjects.size(), 1u);
  const nlohmann::json& picture = object(xobjects.begin().value());
  EXPECT_EQ(picture.value("/Subtype", ""), "/Image");
  EXPECT_EQ(picture.value("/Width", 0), 200);
  EXPECT_EQ(picture.value("/Height", 0), 80);
  ASSERT_TRUE(picture.contains("/SMask"));
  const nlohmann::json& mask = object(picture["/SMask"]);
  EXPECT_EQ(mask.value("/Width", 0), 200);

  // pdftoppm draws the band dark in the middle and leaves paper around it.
  if (folivo::testing::HaveProgram("pdftoppm")) {
    const auto band = RunCommand("pdftoppm -r 72 -gray -f 1 -l 1 -x 226 -y 392 -W 160 -H 6 " + ShellQuote(saved) +
                                 " 2>" + ShellQuote(saved + ".err"));
    EXPECT_EQ(folivo::testing::ReadFile(saved + ".err"), "") << "pdftoppm reads it without complaint";
    int dark = 0;
    for (const char p : folivo::testing::PnmPixels(band.out)) dark += static_cast<unsigned char>(p) < 128;
    EXPECT_GT(dark, 800);
    const auto above = RunCommand("pdftoppm -r 72 -gray -f 1 -l 1 -x 226 -y 362 -W 160 -H 10 " + ShellQuote(saved));
    int light = 0;
    const std::string pixels = folivo::testing::PnmPixels(above.out);
    for (const char p : pixels) light += static_cast<unsigned char>(p) > 200;
    EXPECT_EQ(light, static_cast<int>(pixels.size())) << "the clear part of the picture shows the page";
  }
}

TEST_F(SignaturePlacement, APictureTooLargeOrEmptyIsNotPlaced) {
  ASSERT_TRUE(Open());
  const nqdoc::PageID page = document()->getPageID(0);
  EXPECT_EQ(comments->createSignatureImage(page, platform::Image()), nullptr);
  EXPECT_EQ(comments->createSignatureImage(
                page, platform::Image(PVCommentManager::kSignatureImageSide + 1, 1,
                                      std::vector<std::uint8_t>(4u * (PVCommentManager::kSignatureImageSide + 1), 255))),
            nullptr);
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  EXPECT_TRUE(Inks(Saved()).empty());
}

// A page as a peer draws it, turned as it is shown: grey, one byte a pixel.
struct Grey {
  int width = 0, height = 0;
  std::string pixels;
};

Grey PeerDrawing(const std::string& tool, const std::string& path) {
  const std::string command = tool == "mutool"
                                  ? "mutool draw -q -c gray -F pgm -r 72 -o - " + ShellQuote(path) + " 1 2>/dev/null"
                                  : "pdftoppm -r 72 -gray -f 1 -l 1 " + ShellQuote(path) + " 2>/dev/null";
  const std::string pnm = RunCommand(command).out;
  Grey out;
  out.pixels = folivo::testing::PnmPixels(pnm);
  if (std::sscanf(pnm.c_str(), "P5 %d %d", &out.width, &out.height) != 2 ||
      out.pixels.size() != static_cast<std::size_t>(out.width) * out.height)
    return {};
  return out;
}

// What the signature added to the page: the box of the pixels it darkened,
// and how many of them fall in each quarter of that box (top left, top
// right, bottom left, bottom right).
struct Ink {
  int left = 0, top = 0, right = -1, bottom = -1;
  std::array<int, 4> quarters{};
  double aspect() const { return static_cast<double>(right - left + 1) / (bottom - top + 1); }
};

Ink InkBetween(const Grey& before, const Grey& after) {
  Ink ink;
  if (before.width != after.width || before.height != after.height) return ink;
  const auto added = [&](int x, int y) {
    const std::size_t i = static_cast<std::size_t>(y) * after.width + x;
    return static_cast<unsigned char>(after.pixels[i]) < 128 && static_cast<unsigned char>(before.pixels[i]) > 200;
  };
  ink.left = after.width, ink.top = after.height;
  for (int y = 0; y < after.height; ++y)
    for (int x = 0; x < after.width; ++x)
      if (added(x, y))
        ink.left = std::min(ink.left, x), ink.right = std::max(ink.right, x), ink.top = std::min(ink.top, y),
        ink.bottom = std::max(ink.bottom, y);
  const double mx = (ink.left + ink.right) / 2.0, my = (ink.top + ink.bottom) / 2.0;
  for (int y = ink.top; y <= ink.bottom; ++y)
    for (int x = ink.left; x <= ink.right; ++x)
      if (added(x, y)) ++ink.quarters[(y > my ? 2 : 0) + (x > mx ? 1 : 0)];
  return ink;
}

// A 200 x 80 picture: a frame along its edges and a block at its top left.
platform::Image MarkedPicture() {
  const std::uint32_t w = 200, h = 80;
  std::vector<std::uint8_t> rgba(4u * w * h, 0);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      const bool frame = x < 4 || y < 4 || x >= w - 4 || y >= h - 4;
      const bool block = x >= 10 && x < 60 && y >= 10 && y < 35;
      if (!frame && !block) continue;
      std::uint8_t* p = &rgba[4u * (y * w + x)];
      p[0] = 20, p[1] = 20, p[2] = 90, p[3] = 255;
    }
  return platform::Image(w, h, std::move(rgba));
}

// A 300 x 100 drawing: a frame along its edges and a zigzag at its top left.
std::shared_ptr<pods::ZFSignatureVectorRenderData> MarkedDrawing() {
  pods::SignatureDrawing drawing;
  drawing.width = 300;
  drawing.height = 100;
  // Straight strokes of two points each, which the ink's curve fitting
  // keeps straight.
  drawing.strokes = {{{0, 0, 0}, {300, 0, 1}}, {{300, 0, 2}, {300, 100, 3}}, {{300, 100, 4}, {0, 100, 5}},
                     {{0, 100, 6}, {0, 0, 7}}};
  for (int i = 0; i < 12; ++i)
    drawing.strokes.push_back({{10 + 8.0 * i, i % 2 == 0 ? 8.0 : 40.0, 8 + 2 * i},
                               {18 + 8.0 * i, i % 2 == 0 ? 40.0 : 8.0, 9 + 2 * i}});
  return pods::WriteSignatureRender(drawing);
}

TEST_F(SignaturePlacement, ASignatureIsDrawnUprightInItsOwnShapeAtEveryTurnOfThePage) {
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  FOLIVO_PROGRAM_OR_SKIP("pdftoppm");
  FOLIVO_PROGRAM_OR_SKIP("mutool");
  for (const bool picture : {true, false}) {
    if (picture)
      sync->putSignatureImageData(MarkedPicture(), nullptr);
    else
      sync->putSignatureVectorData(MarkedDrawing(), nullptr, nullptr);
    drain();
    const double aspect = picture ? 200.0 / 80 : 300.0 / 100;
    for (const int turn : {0, 90, 180, 270}) {
      const std::string what = std::string(picture ? "picture" : "drawing") + " at " + std::to_string(turn);
      ASSERT_TRUE(Open(turn)) << what;
      ASSERT_EQ(comments->pageTurn(document()->getPageID(0)), turn);
      ASSERT_EQ(Place(SignatureTool()), std::optional(true)) << what;
      const std::string saved = Saved();
      for (const std::string tool : {"pdftoppm", "mutool"}) {
        const Ink ink = InkBetween(PeerDrawing(tool, path), PeerDrawing(tool, saved));
        ASSERT_GT(ink.right, ink.left) << what << " " << tool << " draws no signature";
        EXPECT_NEAR(ink.aspect(), aspect, aspect * 0.04) << what << " " << tool << " " << ink.left << "," << ink.top << " " << ink.right << "," << ink.bottom;
        // Its mark is at its top left as the page is shown.
        const auto& q = ink.quarters;
        EXPECT_GT(q[0], q[1] + q[1] / 4) << what << " " << tool;
        EXPECT_GT(q[0], q[2] + q[2] / 4) << what << " " << tool;
        EXPECT_GT(q[0], q[3] + q[3] / 4) << what << " " << tool;
      }
      comments.reset();
    }
  }
}

}  // namespace
}  // namespace folivo
