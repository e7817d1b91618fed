// Ink extraction on photos ImageMagick makes (black and blue strokes,
// shaded and noisy paper, ruled lines, a transparent PNG): the ink mask
// against the strokes drawn alone (F-measure), the box against the
// strokes' box (IoU), and OpenCV's Otsu threshold on the same photo
// printed beside. Skips without ImageMagick.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "pods/building-blocks/test_folders.h"
#include "pods/signature/fix_signature.h"
#include "pods/signature/signature_helpers.h"

namespace pods {
namespace {

using pods::testing::CommandOutput;

constexpr char kStrokes[] =
    "path 'M 120,230 C 170,80 260,360 320,210 S 460,120 520,240 M 540,250 C 580,150 620,150 660,260'";

struct PhotoCase {
  const char* name;
  std::string paper;  // convert's arguments before the strokes
  const char* ink;
};

std::vector<PhotoCase> Cases() {
  const std::string lines =
       " -stroke 'rgb(165,185,225)' -strokewidth 1 -draw 'line 0,100 800,100' -draw 'line 0,180 800,180'"
      " -draw 'line 0,260 800,260' -draw 'line 0,340 800,340'";
  return {{"black on shaded noisy paper", "gradient:'gray(240)-gray(205)' -attenuate 0.15 +noise Gaussian", "black"},
          {"blue on ruled paper", "gradient:'gray(245)-gray(215)'" + lines, "'rgb(20,40,170)'"},
          {"blue on shaded ruled paper", "gradient:'gray(245)-gray(200)'" + lines, "'rgb(30,60,200)'"},
          {"blue on shaded noisy paper", "gradient:'gray(245)-gray(200)' -attenuate 0.15 +noise Gaussian",
           "'rgb(30,60,200)'"},
          {"black on a transparent PNG", "xc:none", "black"}};
}

// A pixel is ink when three quarters of its density is left (the lift
// raises faint edge pixels, which the strokes drawn alone lack).
constexpr std::uint8_t kInk = 192;

std::vector<bool> Mask(const platform::Image& image, bool from_alpha) {
  std::vector<bool> mask(std::size_t{image.width()} * image.height());
  for (std::size_t i = 0; i < mask.size(); ++i)
    mask[i] = from_alpha ? image.rgba()[4 * i + 3] >= kInk : image.rgba()[4 * i] >= 128;
  return mask;
}

double FMeasure(const std::vector<bool>& found, const std::vector<bool>& truth) {
  double tp = 0, fp = 0, fn = 0;
  for (std::size_t i = 0; i < found.size(); ++i) {
    tp += found[i] && truth[i];
    fp += found[i] && !truth[i];
    fn += !found[i] && truth[i];
  }
  return tp == 0 ? 0 : 2 * tp / (2 * tp + fp + fn);
}

TEST(FixSignaturePhotosTest, InkMaskAndBoxMatchTheStrokes) {
  if (CommandOutput("command -v convert").empty()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  pods::testing::TestFolders folders;
  const std::string dir = folders.root();
  const std::string truth_file = dir + "/truth.png";
  std::system(("convert -size 800x400 xc:black -stroke white -strokewidth 7 -fill none -draw \"" +
               std::string(kStrokes) + "\" " + truth_file)
                  .c_str());
  const platform::Image truth_image = platform::Image::Read(truth_file);
  const std::vector<bool> truth = Mask(truth_image, false);
  // The strokes' box.
  double tx0 = 1e9, ty0 = 1e9, tx1 = -1, ty1 = -1;
  for (std::uint32_t y = 0; y < 400; ++y)
    for (std::uint32_t x = 0; x < 800; ++x)
      if (truth[y * 800 + x]) tx0 = std::min<double>(tx0, x), ty0 = std::min<double>(ty0, y),
                              tx1 = std::max<double>(tx1, x + 1), ty1 = std::max<double>(ty1, y + 1);
  const bool have_opencv = CommandOutput("/usr/bin/python3 -c 'import cv2; print(1)' 2>/dev/null") == "1";
  int index = 0;
  for (const PhotoCase& c : Cases()) {
    const std::string photo = dir + "/photo" + std::to_string(index++) + ".png";
    const std::string command = "convert -size 800x400 " + c.paper + " -stroke " + c.ink +
                                " -strokewidth 7 -fill none -draw \"" + kStrokes + "\" " + photo;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    FixSignatureBridge::Box box;
    const platform::Image out = FixSignatureBridge::detectSignatureOnImage(platform::Image::Read(photo), &box);
    const double f = FMeasure(Mask(out, true), truth);
    const double ix = std::max(0.0, std::min(tx1, box.x + box.width) - std::max(tx0, box.x));
    const double iy = std::max(0.0, std::min(ty1, box.y + box.height) - std::max(ty0, box.y));
    const double inter = ix * iy;
    const double iou = inter / ((tx1 - tx0) * (ty1 - ty0) + box.width * box.height - inter);
    std::string otsu = "OpenCV missing";
    if (have_opencv) {
      otsu = CommandOutput(
          "/usr/bin/python3 -c \"import cv2,numpy as n,sys;"
          "i=cv2.imread(sys.argv[1],cv2.IMREAD_UNCHANGED);i=i/257.0 if i.dtype==n.uint16 else i.astype(float);"
          "i=i if i.ndim==3 else n.dstack([i]*3);"
          "a=i[:,:,3:4]/255 if i.shape[2]==4 else 1;"
          "g=cv2.cvtColor((i[:,:,:3]*a+255*(1-a)).astype(n.uint8),cv2.COLOR_BGR2GRAY);"
          "t,m=cv2.threshold(g,0,255,cv2.THRESH_BINARY_INV+cv2.THRESH_OTSU);"
          "r=cv2.imread(sys.argv[2],cv2.IMREAD_UNCHANGED);r=(r if r.ndim==2 else r[:,:,0])>=(128*257 if r.dtype==n.uint16 else 128);f=m>0;tp=(f&r).sum();"
          "print('%.3f'%(2*tp/(2*tp+(f&~r).sum()+(~f&r).sum())))\" " +
          photo + " " + truth_file);
    }
    std::printf("%-28s F-measure %.3f (Otsu %s)  box IoU %.3f\n", c.name, f, otsu.c_str(), iou);
    EXPECT_GE(f, 0.9) << c.name;
    EXPECT_GE(iou, 0.8) << c.name;
  }
}

// The rules of ruled paper are no part of the signature: no row (column)
// of what is kept is inked, however faintly, across half its width
// (height), whether the whole photo is taken or the box cut from it as the
// crop screen cuts it.
TEST(FixSignaturePhotosTest, RuledLinesLeaveNoFaintRowsInTheInk) {
  if (CommandOutput("command -v convert").empty()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  pods::testing::TestFolders folders;
  const std::string dir = folders.root();
  int index = 0;
  for (const PhotoCase& c : Cases()) {
    if (std::string(c.name).find("ruled") == std::string::npos) continue;
    const std::string photo = dir + "/ruled" + std::to_string(index++) + ".png";
    const std::string command = "convert -size 800x400 " + c.paper + " -stroke " + c.ink +
                                " -strokewidth 7 -fill none -draw \"" + kStrokes + "\" " + photo;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const platform::Image image = platform::Image::Read(photo);
    FixSignatureBridge::Box box;
    const platform::Image whole = FixSignatureBridge::detectSignatureOnImage(image, &box);
    const auto cut = SSPHelpers::cropImage(image, {std::floor(box.x), std::floor(box.y), std::floor(box.width),
                                                   std::floor(box.height), false});
    ASSERT_TRUE(cut) << c.name;
    const platform::Image boxed = FixSignatureBridge::detectSignatureOnImage(*cut, nullptr);
    for (const auto& [what, out] : {std::pair{"whole", &whole}, std::pair{"box", &boxed}}) {
      const std::uint32_t w = out->width(), h = out->height();
      ASSERT_GT(w * h, 0u);
      std::vector<std::uint32_t> columns(w);
      std::uint32_t widest_row = 0;
      for (std::uint32_t y = 0; y < h; ++y) {
        std::uint32_t inked = 0;
        for (std::uint32_t x = 0; x < w; ++x)
          if (out->rgba()[(std::size_t{y} * w + x) * 4 + 3] >= 8) ++inked, ++columns[x];
        widest_row = std::max(widest_row, inked);
      }
      EXPECT_LE(2 * widest_row, w) << c.name << ", " << what << ": a row inked across " << widest_row << " of " << w;
      EXPECT_LE(2 * *std::max_element(columns.begin(), columns.end()), h) << c.name << ", " << what;
    }
  }
}

// Rules as a phone photo shows them: 3 pixels wide, tilted 1 degree (one
// also bowed), under uneven light and blurred as a lens blurs them. What a
// signature keeps, cut to its box as the crop screen cuts it, has no row
// inked, however faintly, across a quarter of its width, and the strokes
// that cross the rules are kept (nine in ten of their pixels still ink).
TEST(FixSignaturePhotosTest, BlurredTiltedRulesLeaveTheInkAndTheStrokesStay) {
  if (CommandOutput("command -v convert").empty()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  pods::testing::TestFolders folders;
  const std::string dir = folders.root();
  const std::string truth_file = dir + "/truth.png";
  ASSERT_EQ(std::system(("convert -size 800x400 xc:black -stroke white -strokewidth 7 -fill none -draw \"" +
                         std::string(kStrokes) + "\" " + truth_file)
                            .c_str()),
            0);
  const std::vector<bool> truth = Mask(platform::Image::Read(truth_file), false);
  std::string tilted, bowed;
  for (int y = 100; y <= 340; y += 80) {
    tilted += " -draw 'line 0," + std::to_string(y) + " 800," + std::to_string(y + 14) + "'";
    bowed += " -draw 'bezier 0," + std::to_string(y) + " 400," + std::to_string(y + 14) + " 800," +
             std::to_string(y + 4) + "'";
  }
  for (const auto& [name, rules] : {std::pair{"tilted", tilted}, std::pair{"tilted and bowed", bowed}}) {
    const std::string photo = dir + "/rules.png";
    const std::string command =
        "convert -size 800x400 radial-gradient:'gray(250)-gray(185)' -fill none -stroke 'rgb(150,170,215)' "
        "-strokewidth 3" + rules + " -stroke 'rgb(30,50,180)' -strokewidth 7 -draw \"" + kStrokes +
        "\" -blur 0x1.5 " + photo;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const platform::Image image = platform::Image::Read(photo);
    FixSignatureBridge::Box box;
    const platform::Image whole = FixSignatureBridge::detectSignatureOnImage(image, &box);
    // The strokes kept, on the whole photo.
    const std::vector<bool> found = Mask(whole, true);
    std::size_t strokes = 0, kept = 0;
    for (std::size_t i = 0; i < truth.size(); ++i) strokes += truth[i], kept += truth[i] && found[i];
    std::printf("%-18s %zu of %zu stroke pixels kept\n", name, kept, strokes);
    EXPECT_GE(10 * kept, 9 * strokes) << name;
    const auto cut = SSPHelpers::cropImage(image, {std::floor(box.x), std::floor(box.y), std::floor(box.width),
                                                   std::floor(box.height), false});
    ASSERT_TRUE(cut) << name;
    const platform::Image boxed = FixSignatureBridge::detectSignatureOnImage(*cut, nullptr);
    for (const auto& [what, out] : {std::pair{"whole", &whole}, std::pair{"box", &boxed}}) {
      const std::uint32_t w = out->width(), h = out->height();
      ASSERT_GT(w * h, 0u);
      std::uint32_t widest_row = 0, rows_over = 0;
      for (std::uint32_t y = 0; y < h; ++y) {
        std::uint32_t inked = 0;
        for (std::uint32_t x = 0; x < w; ++x) inked += out->rgba()[(std::size_t{y} * w + x) * 4 + 3] >= 8;
        widest_row = std::max(widest_row, inked);
        rows_over += 4 * inked > w;
      }
      std::printf("%-18s %-5s %ux%u: widest row %u of %u, %u rows over a quarter\n", name, what, w, h, widest_row, w,
                  rows_over);
      EXPECT_LE(4 * widest_row, w) << name << ", " << what << ": a row inked across " << widest_row << " of " << w;
    }
  }
}

// A still of a signature with an underline flourish on ruled paper (3
// pixel rules) under light that falls off to one side, blurred 1.6 and
// kept as JPEG at 80, as a phone takes it: the box proposed holds the
// whole stroke and not the whole photo, and the ink the crop screen makes
// of it keeps nine in ten of the stroke's pixels, and neither the paper
// nor its rules (no more than a twentieth of the stroke's count of ink
// off it), for light from the left, the right and above, and milder light
// from the left.
TEST(FixSignaturePhotosTest, UnevenLightIsLevelledBeforeTheInkIsFound) {
  if (CommandOutput("command -v convert").empty()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  pods::testing::TestFolders folders;
  const std::string dir = folders.root();
  const std::string strokes = std::string(kStrokes).substr(0, std::string(kStrokes).size() - 1) +
                              " M 90,320 C 260,350 480,300 700,292'";
  const std::string truth_file = dir + "/truth.png";
  ASSERT_EQ(std::system(("convert -size 800x400 xc:black -stroke white -strokewidth 7 -fill none -draw \"" + strokes +
                         "\" " + truth_file)
                            .c_str()),
            0);
  const platform::Image truth_image = platform::Image::Read(truth_file);
  const struct {
    const char* name;
    const char* light;  // the light's factor at each pixel, as convert's -fx
  } cases[] = {
      {"from the left", "0.80+0.25*i/w"},
      {"from the right", "1.05-0.25*i/w"},
      {"from above", "0.80+0.25*j/h"},
      {"mildly from the left", "0.92+0.13*i/w"},
  };
  std::string rules;
  for (int y = 100; y <= 340; y += 80) rules += " -draw 'line 0," + std::to_string(y) + " 800," + std::to_string(y) + "'";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string photo = dir + "/uneven.jpg";
    const std::string command =
        "convert -size 800x400 xc:'gray(238)' -fill none -stroke 'rgb(150,170,215)' -strokewidth 3" + rules +
        " -stroke 'rgb(30,50,180)' -strokewidth 7 -draw \"" + strokes + "\" -fx 'u*(" + c.light +
        ")' -blur 0x1.6 -type TrueColor -quality 80 " + photo;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const platform::Image image = platform::Image::Read(photo);
    ASSERT_FALSE(image.empty());
    FixSignatureBridge::Box box;
    FixSignatureBridge::reduceSignature(image, &box);
    // The stroke's box, whole inside the proposed one, which is not the
    // whole photo.
    const std::vector<bool> truth = Mask(truth_image, false);
    std::uint32_t x0 = 800, y0 = 400, x1 = 0, y1 = 0;
    for (std::uint32_t y = 0; y < 400; ++y)
      for (std::uint32_t x = 0; x < 800; ++x)
        if (truth[y * 800 + x]) x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    std::printf("%-22s box %.0f,%.0f %.0fx%.0f, the stroke's %u,%u to %u,%u\n", c.name, box.x, box.y, box.width,
                box.height, x0, y0, x1, y1);
    EXPECT_TRUE(box.x <= x0 && box.y <= y0 && box.x + box.width >= x1 + 1 && box.y + box.height >= y1 + 1)
        << "the box cuts the stroke";
    EXPECT_LT(box.width * box.height, 0.8 * 800 * 400) << "the box is the whole photo";
    // The ink as the crop screen makes it, and the stroke cut and scaled
    // alike.
    const SSPRect rect{std::floor(box.x), std::floor(box.y), std::floor(box.width), std::floor(box.height), false};
    const auto cut = SSPHelpers::cropImage(image, rect);
    const auto cut_truth = SSPHelpers::cropImage(truth_image, rect);
    ASSERT_TRUE(cut && cut_truth);
    const auto fitted = SSPHelpers::resizeImageProportionally(*cut, 2500, 500);
    const auto fitted_truth = SSPHelpers::resizeImageProportionally(*cut_truth, 2500, 500);
    ASSERT_TRUE(fitted && fitted_truth);
    const platform::Image ink = FixSignatureBridge::detectSignatureOnImage(*fitted, nullptr);
    const std::uint32_t w = ink.width(), h = ink.height();
    ASSERT_EQ(w, fitted_truth->width());
    ASSERT_EQ(h, fitted_truth->height());
    // Off the stroke: further than the blur reaches from it.
    const std::vector<bool> stroke = Mask(*fitted_truth, false);
    const int reach = static_cast<int>(std::ceil(4.0 * h / rect.height));
    std::vector<bool> near(stroke.size());
    for (std::uint32_t y = 0; y < h; ++y)
      for (std::uint32_t x = 0; x < w; ++x)
        if (stroke[std::size_t{y} * w + x])
          for (int dy = -reach; dy <= reach; ++dy)
            for (int dx = -reach; dx <= reach; ++dx) {
              const std::int64_t nx = std::int64_t{x} + dx, ny = std::int64_t{y} + dy;
              if (nx >= 0 && ny >= 0 && nx < w && ny < h) near[static_cast<std::size_t>(ny * w + nx)] = true;
            }
    std::size_t strokes_count = 0, kept = 0, off = 0;
    for (std::size_t i = 0; i < stroke.size(); ++i) {
      const std::uint8_t alpha = ink.rgba()[4 * i + 3];
      strokes_count += stroke[i];
      kept += stroke[i] && alpha >= kInk;
      off += !near[i] && alpha > 64;
    }
    std::printf("%-22s %zu of %zu stroke pixels kept, %zu off the stroke\n", c.name, kept, strokes_count, off);
    EXPECT_GE(10 * kept, 9 * strokes_count);
    EXPECT_LE(20 * off, strokes_count) << "paper or rules left";
  }
}

}  // namespace
}  // namespace pods
