#include "engine/colour/smooth_shade_gpu.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/colour/shading_test_support.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/store/test_pdf.h"

namespace morvane::pdf::render {
namespace smooth_shade_gpu_test {

TEST(SmoothShadeOnGPU, MessageNamesTheMakerOfTheType) {
  const char* makers[] = {"CreateFunctionShadeRP",
                          "CreateAxialShadeRP",
                          "CreateRadialShadeRP",
                          "CreateFreeFormGouraudShadeRP",
                          "CreateLatticeFormGouraudShadeRP",
                          "CreateCoonsPatchShadeRP",
                          "CreateTensorPatchShadeRP"};
  for (int type = 1; type <= 7; ++type)
    EXPECT_EQ(SmoothShadeGPUMessage(type),
              std::string("CreateSmoothShadeRasterPainter ") + makers[type - 1]);
  // One past the last type: no maker and no trailing space, since the space belongs to the maker's
  // entry.
  EXPECT_EQ(SmoothShadeGPUMessage(8), "CreateSmoothShadeRasterPainter");
}

TEST(SmoothShadeOnGPU, RefusedOnlyForAGPUTarget) {
  store::testing::TestPdf pdf;
  store::testing::WriteDocument(pdf);
  // No Coords are needed, as the refusal reads nothing but ShadingType.
  pdf.Object(5, "<< /ShadingType 2 /ColorSpace /DeviceRGB >>");
  pdf.Object(6, "<< /ColorSpace /DeviceRGB >>");
  pdf.FullTable(7, "/Root 1 0 R");
  auto store = store::testing::OpenBytes(pdf.bytes());
  ASSERT_TRUE(store->Open());
  const store::Dictionary axial = store->GetObject({5, 0}).AsDictionary();
  const store::Dictionary untyped = store->GetObject({6, 0}).AsDictionary();
  // Passes by not throwing; an escaping exception would fail the test.
  RefuseSmoothShadeOnGPU(nullptr, axial);
  auto* target = reinterpret_cast<gpu::gpuCompositor*>(&pdf);
  try {
    RefuseSmoothShadeOnGPU(target, axial);
    ADD_FAILURE() << "a GPU target must be refused";
  } catch (const gpu::GLES2UnimplementedException& e) {
    EXPECT_STREQ(e.what(), "CreateSmoothShadeRasterPainter CreateAxialShadeRP");
  }
  // The message is built before the refusal can be thrown, so the missing ShadingType surfaces
  // first.
  EXPECT_THROW(RefuseSmoothShadeOnGPU(target, untyped), mvk::corrupt_data);
}

// The entry: the painter on the CPU path; on a GPU target the painter is
// made (a malformed dictionary stays corrupt data) and then refused.
class SmoothShadeEntry : public shading_testing::ShadingFixture {};

TEST_F(SmoothShadeEntry, CPUPaintsGPURefuses) {
  const std::string axial =
      "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 10 0] "
      "/Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> /Extend [true true] >>";
  const mvk::int_rectangle area{0, 0, 10, 2};
  target_ = Target();
  imaging_model::RasterPainter* painter =
      CreateSmoothShadeRasterPainter(target_, nullptr, area, {}, 1, true, Load(axial));
  ASSERT_NE(painter, nullptr);
  const std::vector<shading_testing::Pixel> pixels = Pull(*painter, area);
  // One pixel for each place in the area: 10 columns by 2 rows.
  ASSERT_EQ(pixels.size(), 20u);
  // Pixel centres 0.5 and 9.5 on an axis 10 long give 0.05 and 0.95, so the gray ramp must rise
  // along the row.
  EXPECT_LT(pixels[0].colour[0], pixels[9].colour[0]);

  auto* gpuTarget = reinterpret_cast<gpu::gpuCompositor*>(&heap_);
  try {
    CreateSmoothShadeRasterPainter(target_, gpuTarget, area, {}, 1, true, Load(axial));
    ADD_FAILURE() << "a GPU target must be refused";
  } catch (const gpu::GLES2UnimplementedException& e) {
    EXPECT_STREQ(e.what(), "CreateSmoothShadeRasterPainter CreateAxialShadeRP");
  }
  // Type 9 is present and an integer, so the refusal alone would throw its own exception with the
  // bare message. Getting corrupt_data proves that CreateSmoothShadeRP rejected the type first;
  // swapping the two steps in the entry would break this.
  EXPECT_THROW(CreateSmoothShadeRasterPainter(target_, gpuTarget, area, {}, 1, true,
                                              Load("<< /ShadingType 9 /ColorSpace /DeviceGray >>")),
               mvk::corrupt_data);
}

}  // namespace smooth_shade_gpu_test
}  // namespace morvane::pdf::render
