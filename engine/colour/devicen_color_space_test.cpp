/*
 * Writes small PDF documents in memory, reads a colour space array out of each and checks the
 * converted numbers, the reported properties or the thrown error. Build places the array under
 * test beside a fixed set of functions and returns the parsed space. ConvertDouble and ConvertByte
 * then send one colour through a new converter to a device target. Several functions give results
 * that differ from a direct copy of the tints, so the numbers show which route a conversion took.
 */
#include "engine/colour/devicen_color_space.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/colour/unmanaged_color_space.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/store/test_pdf.h"
#include "tests/support/pdf_writer.h"

namespace morvane::pdf::pdfcolor {
namespace {

// Objects 5 and up, referred to by the colour spaces below.
const std::vector<std::string> kFunctions = {
    // 5: one tint to CMYK (0, t, 0, 0): tells a tint transform from the
    // process-colourant map, which gives (t, 0, 0, 0) for Cyan.
    "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 1 0 0] /N 1 >>",
    // 6: two tints (a, b) to CMYK (a, b, 0, 0).
    "<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1] /Length 9 >>\nstream\n"
    "{ 0 0 }\n\nendstream",
    // 7: one tint to RGB (t, t, t).
    "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >>",
    // 8: one tint to gray 1 − t.
    "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>",
    // 9: three inputs to CMYK.
    "<< /FunctionType 4 /Domain [0 1 0 1 0 1] /Range [0 1 0 1 0 1 0 1] /Length 7 >>\nstream\n"
    "{ 0 }\n\nendstream",
};

class DeviceN : public ::testing::Test {
 protected:
  // The colour space written as object 4.
  ColorSpaceInfo Build(const std::string& array) {
    // Objects are numbered from 1 in list order: catalog 1, page tree 2, an empty filler 3, the
    // array 4. kFunctions is appended after them and so starts at 5; adding an object before it
    // would break references such as "5 0 R".
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                        "<< /Type /Pages /Kids [] /Count 0 >>", "<< >>", array};
    objects.insert(objects.end(), kFunctions.begin(), kFunctions.end());
    store_ = store::testing::OpenBytes(folivo::testing::WritePdf(objects));
    // An ASSERT macro cannot be used in a function that returns a value. The different exception
    // type also keeps a document that fails to open from passing as the corrupt_data that the
    // malformed cases expect.
    if (!store_->Open()) throw std::runtime_error("test document does not open");
    return MakeColorSpaceFromObject(store_->GetObject({4, 0}), std::nullopt, &cache_);
  }
  color::ColorSpaceRef Device(std::int32_t family) {
    return color::GetUnmanagedColorSpace(color::GetDeviceColorSpaceCache(GetMorvaneContext()),
                                         family);
  }
  // Steps are distances in bytes from one component to the next, so packed doubles pass
  // sizeof(double) where ConvertByte passes 1. The converter is not told the length of tints,
  // which must hold one value per colourant.
  std::vector<double> ConvertDouble(const color::ColorSpace& space, std::int32_t family,
                                    std::vector<double> tints) {
    const color::ColorSpaceRef target = Device(family);
    color::DoubleColorConverter* converter =
        space.MakeDoubleConverter(*target, 1, color::kConstantColor, false);
    std::vector<double> out(target->ComponentCount());
    converter->Convert(out.data(), sizeof(double), tints.data(), sizeof(double));
    return out;
  }
  std::vector<int> ConvertByte(const color::ColorSpace& space, std::int32_t family,
                               std::vector<std::uint8_t> tints) {
    const color::ColorSpaceRef target = Device(family);
    color::ByteColorConverter* converter =
        space.MakeByteConverter(*target, 1, color::kConstantColor, false);
    std::vector<std::uint8_t> out(target->ComponentCount());
    converter->Convert(out.data(), 1, tints.data(), 1);
    // Widened to int so that a failed comparison prints numbers rather than characters.
    return {out.begin(), out.end()};
  }

  // Declared first, so it is set up before store_ and cache_ and torn down after them.
  mvk::transient_heap_scope scope_;
  // Held by the fixture so that the document outlives Build while a test uses the space; the next
  // Build destroys it.
  std::unique_ptr<store::Store> store_;
  ColorSpaceCache cache_{&GetMorvaneContext()};
};

// Each row is one array, one target and one colour. For Cyan and Black with tints (0.25, 0.5), the
// transform in object 6 gives (0.25, 0.5, 0, 0), while the direct map gives (0.25, 0, 0, 0.5); the
// rows show that a DeviceN array takes the direct map with a Process entry and not without one.
// The tint 1.5 for "All" is limited to 1 and then complemented to 0.
TEST_F(DeviceN, ConvertsThroughAllProcessColorantsOrTheTintTransform) {
  struct Case {
    const char* array;
    std::int32_t target;
    // One tint per colourant; the loop compares the length with the space's component count.
    std::vector<double> tints;
    std::vector<double> expected;
  } cases[] = {
      // "All": the tint into every component, complemented when additive;
      // element 3 is never read.
      {"[/Separation /All /DeviceCMYK /NotAFunction]", color::kDeviceCMYK, {0.3}, {0.3, 0.3, 0.3, 0.3}},
      {"[/Separation /All /DeviceCMYK /NotAFunction]", color::kDeviceRGB, {0.3}, {0.7, 0.7, 0.7}},
      {"[/DeviceN [/All] /DeviceGray 5]", color::kDeviceGray, {1.5}, {0}},
      // Process colourants go straight into the alternate's components.
      {"[/Separation /Cyan /DeviceCMYK 5 0 R]", color::kDeviceCMYK, {0.25}, {0.25, 0, 0, 0}},
      {"[/Separation /Red /DeviceRGB 7 0 R]", color::kDeviceRGB, {0.25}, {0.25, 0, 0}},
      {"[/DeviceN [/Cyan /Black] /DeviceCMYK 6 0 R]", color::kDeviceCMYK, {0.25, 0.5}, {0.25, 0.5, 0, 0}},
      {"[/DeviceN [/Cyan /Black] /DeviceCMYK 6 0 R << /Process << >> >>]", color::kDeviceCMYK,
       {0.25, 0.5}, {0.25, 0, 0, 0.5}},
      {"[/DeviceN [/Black /Black] /DeviceCMYK 6 0 R << /Process << >> >>]", color::kDeviceCMYK,
       {0.25, 0.5}, {0, 0, 0, 0.5}},  // the later colourant wins
      {"[/DeviceN [/Cyan /Spot] /DeviceCMYK 6 0 R << /Process << >> >>]", color::kDeviceCMYK,
       {0.25, 0.5}, {0.25, 0.5, 0, 0}},
      {"[/DeviceN [/Cyan /Black] /DeviceCMYK 6 0 R << /Colorants << >> >>]", color::kDeviceCMYK,
       {0.25, 0.5}, {0.25, 0.5, 0, 0}},
      {"[/Separation /Cyan /DeviceGray 8 0 R]", color::kDeviceGray, {0.25}, {0.75}},
      {"[/Separation /Spot /DeviceCMYK 5 0 R]", color::kDeviceCMYK, {0.25}, {0, 0.25, 0, 0}},
      {"[/Separation /Spot [/DeviceRGB] 7 0 R]", color::kDeviceGray, {1}, {1}},
      {"[/DeviceN [/A /B /C] /DeviceRGB /Identity]", color::kDeviceRGB, {0.1, 0.2, 0.3}, {0.1, 0.2, 0.3}},
      // A tint transform of fewer inputs than colourants reads the first.
      {"[/DeviceN [/A /B] /DeviceCMYK 5 0 R]", color::kDeviceCMYK, {0.25, 0.5}, {0, 0.25, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.array);
    const ColorSpaceInfo info = Build(c.array);
    // Fatal, because the lines below dereference the space.
    ASSERT_TRUE(info.space);
    EXPECT_EQ(info.kind, kOrdinarySpace);
    EXPECT_EQ(info.component_count, c.tints.size());
    EXPECT_TRUE(info.space->IsDeviceN());
    const std::vector<double> out = ConvertDouble(*info.space, c.target, c.tints);
    ASSERT_EQ(out.size(), c.expected.size());
    // The tolerance absorbs rounding, as in 1 − 0.3; the size check above keeps both indices in
    // range.
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], c.expected[i], 1e-9) << i;
  }
}

TEST_F(DeviceN, AllInBytesAndItsGamma) {
  // The fourth element is a name that is no function, so building the space at all shows that
  // "All" does not read it.
  const ColorSpaceInfo info = Build("[/Separation /All /DeviceGray /Nothing]");
  // A tint of 0.3 is byte 76: 76 per CMYK channel, 179 per RGB channel.
  EXPECT_EQ(ConvertByte(*info.space, color::kDeviceRGB, {76}), (std::vector<int>{179, 179, 179}));
  EXPECT_EQ(ConvertByte(*info.space, color::kDeviceCMYK, {76}),
            (std::vector<int>{76, 76, 76, 76}));
  color::ByteColorConverter* bytes =
      info.space->MakeByteConverter(*Device(color::kDeviceRGB), 1, color::kConstantColor, false);
  const std::uint8_t in[3] = {0, 128, 255};
  std::uint8_t out[3];
  // The converter has an RGB target and so handles three components here. The ends 0 and 255 map
  // to themselves under any power, and the middle value shows the direction of the curve.
  bytes->LinearToGamma(out, 1, in, 1);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 186);  // floor(255 × (128/255)^(1/2.2))
  EXPECT_EQ(out[2], 255);
  bytes->GammaToLinear(out, 1, in, 1);
  EXPECT_EQ(out[1], 55);  // floor(255 × (128/255)^2.2)
  color::DoubleColorConverter* doubles =
      info.space->MakeDoubleConverter(*Device(color::kDeviceGray), 1, color::kConstantColor, false);
  // A gray target has one component, so buffers of one double are enough.
  const double d_in[1] = {0.25};
  double d_out[1];
  doubles->GammaToLinear(d_out, sizeof(double), d_in, sizeof(double));
  // Doubles are not floored to a 255th, so the plain power is expected, about 0.047.
  EXPECT_NEAR(d_out[0], std::pow(0.25, 2.2), 1e-12);
}

TEST_F(DeviceN, SubtractiveAndSizeFollowTheAlternate) {
  const ColorSpaceInfo cmyk = Build("[/Separation /Spot /DeviceCMYK 5 0 R]");
  EXPECT_TRUE(cmyk.space->IsCMYK());
  // Equality is object identity, so even a space's own alternate is unequal to it.
  EXPECT_FALSE(cmyk.space->Equals(*Device(color::kDeviceCMYK)));
  EXPECT_TRUE(cmyk.space->Equals(*cmyk.space));
  // A cast to a reference throws when the space is of another class, which fails the test.
  const auto& space = dynamic_cast<const DeviceNColorSpace&>(*cmyk.space);
  // Strictly greater, because the space counts itself on top of its alternate and its transform.
  EXPECT_GT(space.GetMemorySize(),
            space.alternate().GetMemorySize() + space.tint_transform()->GetMemorySize());
  EXPECT_FALSE(Build("[/Separation /Spot /DeviceRGB 7 0 R]").space->IsCMYK());
  // Object 7 has three outputs for a four-component alternate. A Spot colourant with this pair is
  // corrupt, but "All" ignores the transform and the space is accepted.
  EXPECT_TRUE(Build("[/Separation /All /DeviceCMYK 7 0 R]").space->IsCMYK());
  // More colourants than the shared initial colour holds start at zero.
  std::string wide = "[/DeviceN [";
  // Exactly kMostColorants names, the largest count accepted. Object 8 reads a single input, which
  // is allowed because a transform may read fewer inputs than there are colourants.
  for (int i = 0; i < 32; ++i) wide += "/C" + std::to_string(i) + " ";
  const ColorSpaceInfo info = Build(wide + "] /DeviceGray 8 0 R]");
  ASSERT_EQ(info.component_count, 32u);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(info.initial_colour[i], 0.0);
}

TEST_F(DeviceN, MalformedSpacesAreCorrupt) {
  std::string too_many = "[/DeviceN [";
  // One name more than kMostColorants.
  for (int i = 0; i < 33; ++i) too_many += "/C" + std::to_string(i) + " ";
  too_many += "] /DeviceGray 8 0 R]";
  for (const std::string& array : {
           std::string("[/Separation]"),
           std::string("[/Separation /Spot /DeviceCMYK 7 0 R]"),  // three outputs for four
           std::string("[/DeviceN [/A /B] /DeviceRGB /Identity]"),
           std::string("[/Separation /Spot /DeviceRGB /Other]"),
           std::string("[/Separation /Spot /DeviceRGB 12]"),
           std::string("[/Separation 12 /DeviceRGB 7 0 R]"),
           std::string("[/Separation /Spot 12 7 0 R]"),
           std::string("[/Separation /Spot /Pattern 7 0 R]"),
           std::string("[/Separation /Spot [/Indexed /DeviceRGB 0 <000000>] 7 0 R]"),
           std::string("[/Separation /Spot [/Separation /S2 /DeviceRGB 7 0 R] 7 0 R]"),
           std::string("[/Separation /Spot [/DeviceN [/S2] /DeviceRGB 7 0 R] 7 0 R]"),
           std::string("[/DeviceN [/Cyan] /DeviceCMYK 5 0 R << /Process 3 >>]"),
           // Mended: no colourants, more than 32, a tint transform reading
           // more inputs than there are colourants.
           std::string("[/DeviceN [] /DeviceGray /Identity]"),
           too_many,
           std::string("[/DeviceN [/A /B] /DeviceCMYK 9 0 R]"),
       }) {
    SCOPED_TRACE(array);
    // The error must come from Build itself, before any converter is made.
    EXPECT_THROW(Build(array), mvk::corrupt_data);
  }
}

// A space paints nothing when all its colourants are None; a single other name, as in the last
// case, is enough to make it paint.
TEST_F(DeviceN, PaintsNothingWithNoneColorants) {
  EXPECT_TRUE(Build("[/Separation /None /DeviceGray 8 0 R]").paints_nothing);
  EXPECT_TRUE(Build("[/DeviceN [/None /None] /DeviceCMYK 6 0 R]").paints_nothing);
  EXPECT_FALSE(Build("[/DeviceN [/None /Cyan] /DeviceCMYK 6 0 R]").paints_nothing);
}

}  // namespace
}  // namespace morvane::pdf::pdfcolor
