/*
 * Colour space construction is exercised here against small PDF documents written in memory, and
 * its results are read back as ColorSpaceInfo values or as corrupt_data. A fixture writes and
 * opens the document, then helpers ask for a space by name, by array or by object number. Load
 * must therefore run before the helpers that read objects or resources. Most cases are tables in
 * which one row gives the PDF syntax and the expected outcome. The image decoder cases need no
 * document and start from a filled-in struct instead.
 */
#include "engine/colour/color_space_construction.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/colour/unmanaged_color_space.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/store/test_pdf.h"

namespace morvane::pdf::pdfcolor {
namespace {

using store::testing::TestPdf;

// With entries and lookup left at their defaults the result describes a plain space; a palette
// needs both. Two RGB entries, for example, take components 3, entries 2 and six lookup bytes.
render::ImageColorSpace Coded(render::ImageColorSpace::Family family, int components,
                              int entries = 0, std::vector<std::uint8_t> lookup = {}) {
  render::ImageColorSpace coded;
  coded.family = family;
  coded.components = components;
  coded.entries = entries;
  coded.lookup = std::move(lookup);
  return coded;
}

// Copies the ranges into a vector so that a test can compare them in one step. They lie flat as
// low, high pairs, one pair per component, so three components give six numbers.
std::vector<double> RangesOf(const color::ColorSpace& space) {
  return {space.Ranges().begin(), space.Ranges().end()};
}

// A document whose object 5 is the resource dictionary and 6 and up are the
// given objects; each case names its colour space in PDF syntax (object 6
// when it is written there).
class Construction : public ::testing::Test {
 protected:
  // Numbers the bodies from 6 in the order given. A body of the form stream:ENTRIES|DATA becomes a
  // stream: for "stream:/N 3|" the bar is at index 11, so the entries are the 4 characters from
  // index 7 and the data is empty. A stream body must contain its bar, since both cuts are
  // measured from it. The function returns void because ASSERT_TRUE leaves by a plain return.
  void Load(const std::string& resources, const std::vector<std::string>& objects = {}) {
    TestPdf pdf;
    store::testing::WriteDocument(pdf);
    pdf.Object(5, resources);
    int number = 6;
    for (const std::string& body : objects) {
      if (body.rfind("stream:", 0) == 0) {
        const std::size_t bar = body.find('|');
        pdf.Stream(number++, body.substr(7, bar - 7), body.substr(bar + 1));
      } else {
        pdf.Object(number++, body);
      }
    }
    // By now number is one past the last object written: 6 when no bodies were given, 8 after two.
    pdf.FullTable(number, "/Root 1 0 R");
    store_ = store::testing::OpenBytes(pdf.bytes());
    ASSERT_TRUE(store_->Open());
    resources_ = store_->GetObject({5, 0}).AsDictionary();
  }
  store::Object Object(int number) { return store_->GetObject({number, 0}); }
  // The colour space of object 6, as a group or shading names it.
  ColorSpaceInfo FromObject6() { return MakeColorSpaceFromObject(Object(6), resources_, &cache_); }
  // A name as content (no abbreviations) or images (abbreviations) use it.
  ColorSpaceInfo Name(const char* name, bool abbreviations, bool sixteen = false) {
    // No array goes along with the name, so this suits names that need no operands or that lead to
    // a resource.
    return MakeColorSpace(GetMorvaneContext(), name, resources_, &cache_, abbreviations, true,
                          nullptr, 0, sixteen);
  }
  // Follows the route of an image whose colour space is an array: the first element gives the
  // family name, and the array itself is passed on for the operands. Object 6 has to be an array
  // here, not a bare name.
  ColorSpaceInfo Array6(bool sixteen) {
    const CSArray array(Object(6).AsArray());
    return MakeColorSpace(GetMorvaneContext(), array.GetName(0), resources_, &cache_, true, true,
                          &array, 0, sixteen);
  }
  // Gives the context's shared space for a device family. Comparing a result with it tests that
  // the very same space was handed out, not merely an equal one.
  color::ColorSpaceRef Device(std::int32_t family) {
    return color::GetUnmanagedColorSpace(color::GetDeviceColorSpaceCache(GetMorvaneContext()),
                                         family);
  }

  // Declared first so that it is destroyed last, after the store, the resources and the cache.
  mvk::transient_heap_scope scope_;
  std::unique_ptr<store::Store> store_;
  std::optional<store::Dictionary> resources_;
  // One cache serves a whole test, across repeated calls of Load. Object 6 of one table row and
  // object 6 of the next meet the same cache although their contents differ.
  ColorSpaceCache cache_{&GetMorvaneContext()};
};

// The resource dictionary gives G to DeviceCMYK, so the two readings of that name yield different
// spaces and cannot be confused.
TEST_F(Construction, NamesAbbreviationsAndResources) {
  Load("<< /ColorSpace << /G /DeviceCMYK /CS0 /DeviceRGB /CS1 /CS0 /CS2 [/Indexed /DeviceRGB 1 "
       "<000000FFFFFF>] >> >>");
  EXPECT_EQ(ClassifyColorSpaceName("G", false), kResourceName);
  EXPECT_EQ(ClassifyColorSpaceName("I", true), kIndexedSpace);
  // "G" in content is a resource name; in an image, DeviceGray.
  EXPECT_EQ(Name("G", false).space, Device(color::kDeviceCMYK));
  EXPECT_EQ(Name("G", true).space, Device(color::kDeviceGray));
  EXPECT_EQ(Name("CS0", false).space, Device(color::kDeviceRGB));
  EXPECT_THROW(Name("CS1", false), mvk::corrupt_data);  // a resource naming a resource
  const ColorSpaceInfo indexed = Name("CS2", false);
  EXPECT_EQ(indexed.kind, kIndexedSpace);
  // An indexed colour is a single index, whatever its base; the base here has three components.
  EXPECT_EQ(indexed.component_count, 1u);
  ASSERT_TRUE(indexed.space && indexed.space->IsIndexed());
  EXPECT_THROW(Name("Missing", false), mvk::corrupt_data);
  // The initial CMYK colour is black, carried by the fourth component alone, whereas zeros
  // throughout would be white.
  const ColorSpaceInfo cmyk = Name("DeviceCMYK", false);
  EXPECT_EQ(std::vector<double>(cmyk.initial_colour, cmyk.initial_colour + 4),
            (std::vector<double>{0, 0, 0, 1}));
  // The name that resolved above is refused once there is no resource dictionary to look it up in.
  EXPECT_THROW(MakeColorSpace(GetMorvaneContext(), "CS0", std::nullopt, &cache_, false, true,
                              nullptr, 0, false),
               mvk::corrupt_data);
}

// A Pattern reports the component count of its base: 3 over DeviceRGB, 1 over an Indexed space, 0
// without a base. An Indexed space may be the base of a Pattern, but neither Pattern nor Indexed
// may be the base of an Indexed space, and Pattern may not hold Pattern.
TEST_F(Construction, PatternsAndIndexedBases) {
  struct Case {
    const char* array;
    std::int32_t kind;  // 0: corrupt_data
    std::uint64_t count;
    bool has_base;
  } cases[] = {
      {"/Pattern", kPatternSpace, 0, false},
      {"[/Pattern]", kPatternSpace, 0, false},
      {"[/Pattern /DeviceRGB]", kPatternSpace, 3, true},
      {"[/Pattern [/Indexed /DeviceGray 0 <00>]]", kPatternSpace, 1, true},
      {"[/Pattern /Pattern]", 0, 0, false},
      {"[/Indexed /Indexed 0 <00>]", 0, 0, false},
      {"[/Indexed [/Pattern /DeviceRGB] 0 <000000>]", 0, 0, false},
      {"[/Indexed /DeviceRGB 1 <000000FFFFFF>]", kIndexedSpace, 1, false},
      {"[/Indexed /DeviceRGB 1 7 0 R]", kIndexedSpace, 1, false},
      {"[/Indexed /DeviceRGB]", 0, 0, false},
      {"[/Pattern 5]", 0, 0, false},
      {"[/CalRGB << /WhitePoint [0.95 1 1.09] >>]", kOrdinarySpace, 3, false},
      {"[/CalGray]", 0, 0, false},
      {"[/Separation /All /DeviceCMYK 7 0 R]", kOrdinarySpace, 1, false},
      {"[/Pattern [/DeviceN [/A /B] /DeviceGray 7 0 R]]", 0, 0, false},  // no function
      {"[/Frobnicate]", 0, 0, false},
  };
  for (const Case& c : cases) {
    // Object 7 is a stream of six bytes, just what the row with "1 7 0 R" needs: highest index 1
    // means two entries of three components. Its dictionary is empty, so it is no function, and
    // yet the Separation row naming All is expected to build.
    Load("<< >>", {c.array, "stream:|" + std::string(6, '\xff')});
    SCOPED_TRACE(c.array);
    // Using 0 as the mark for a refusal works only while no kind constant has that value.
    if (c.kind == 0) {
      EXPECT_THROW(FromObject6(), mvk::corrupt_data);
    } else {
      const ColorSpaceInfo info = FromObject6();
      EXPECT_EQ(info.kind, c.kind);
      EXPECT_EQ(info.component_count, c.count);
      EXPECT_EQ(info.pattern_has_base, c.has_base);
      // A space is absent exactly when the count is 0, which in this table means a Pattern without
      // a base.
      EXPECT_EQ(info.space == nullptr, c.count == 0);
    }
  }
}

// Sixteen-bit samples halve the a and b ranges, so -100 to 100 becomes -50 to 50, while L keeps 0
// to 100.
TEST_F(Construction, LabRangesAndSixteenBitSamples) {
  Load("<< >>", {"[/Lab << /WhitePoint [0.95 1 1.09] /Range [-100 100 -100 100] >>]"});
  const ColorSpaceInfo eight = Array6(false), sixteen = Array6(true);
  EXPECT_EQ(RangesOf(*eight.space), (std::vector<double>{0, 100, -100, 100, -100, 100}));
  EXPECT_EQ(RangesOf(*sixteen.space), (std::vector<double>{0, 100, -50, 50, -50, 50}));
  // Both requests name the same object through the same cache. One shared space would give one of
  // the two the wrong ranges.
  EXPECT_NE(eight.space, sixteen.space);  // Lab spaces are never shared
  // The two-number Range is what is refused here, as it has to cover a and b with four. A missing
  // WhitePoint is not enough: DefaultSpaces expects a Lab space with an empty dictionary to be
  // taken.
  Load("<< >>", {"[/Lab << /Range [0 1] >>]"});
  EXPECT_THROW(Array6(false), mvk::corrupt_data);
}

// A default replaces DeviceRGB only if it is an array and its space has three components. The Lab
// row is the one whose result differs from plain DeviceRGB, so it alone proves that the default is
// consulted.
TEST_F(Construction, DefaultSpaces) {
  struct Case {
    const char* default_rgb;
    std::int32_t family;  // what DeviceRGB becomes
  } cases[] = {
      {"[/DeviceRGB]", color::kDeviceRGB},
      {"[/CalRGB << >>]", color::kDeviceRGB},
      {"[/DeviceGray]", color::kDeviceRGB},  // wrong count: ignored
      {"[/ICCBased 7 0 R]", color::kDeviceRGB},
      {"[/Lab << >>]", color::kLab},
      {"[/Separation /Spot /DeviceRGB 7 0 R]", color::kDeviceRGB},
      {"/DeviceGray", color::kDeviceRGB},  // not an array: ignored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.default_rgb);
    // The null object only fills number 6, so that the profile stream becomes object 7, which the
    // rows refer to.
    Load(std::string("<< /ColorSpace << /DefaultRGB ") + c.default_rgb + " >> >>",
         {"null", "stream:/N 3|"});
    const ColorSpaceInfo info = Name("DeviceRGB", false);
    // The family is read from the space itself because a Lab space is not shared and could not be
    // compared with Device.
    const auto* space = dynamic_cast<const color::UnmanagedColorSpace*>(info.space.get());
    ASSERT_TRUE(space);
    EXPECT_EQ(space->family(), c.family);
  }
  // Defaults naming each other's families end: DefaultGray is a DeviceRGB
  // space, whose own default is not consulted while it is built.
  Load("<< /ColorSpace << /DefaultGray [/DeviceRGB] /DefaultRGB [/DeviceGray] >> >>");
  EXPECT_EQ(Name("DeviceGray", false).space, Device(color::kDeviceGray));  // count 3 refused
  EXPECT_EQ(Name("DeviceRGB", false).space, Device(color::kDeviceRGB));
  // An empty array is an error, unlike a default that is no array, which is passed over.
  Load("<< /ColorSpace << /DefaultRGB [] >> >>");
  EXPECT_THROW(Name("DeviceRGB", false), mvk::corrupt_data);
}

// N is required and must equal the component count of the Alternate: CMYK fits 4 but not 3.
// Without an Alternate, N picks the device space, so 2 has nothing to stand for it. Indexed is
// refused even though its count of 1 matches N.
TEST_F(Construction, ICCBasedStandsInByItsAlternate) {
  struct Case {
    const char* profile_entries;
    std::int32_t family;  // -1: corrupt_data
  } cases[] = {
      {"/N 3", color::kDeviceRGB},
      {"/N 1", color::kDeviceGray},
      {"/N 2", -1},
      {"/N 3 /Alternate /DeviceCMYK", -1},
      {"/N 4 /Alternate /DeviceCMYK", color::kDeviceCMYK},
      {"/N 3 /Alternate [/CalRGB << >>]", color::kDeviceRGB},
      {"/N 3 /Alternate /Lab /Range [-100 100 -100 100]", color::kLab},
      {"/N 1 /Alternate /Separation", -1},
      {"/N 1 /Alternate [/Indexed /DeviceRGB 0 <000000>]", -1},
      {"/N 3 /Alternate 5", -1},
      {"/N 3 /Alternate /ICCBased", -1},
      {"/N 3 /Alternate [/ICCBased 6 0 R]", -1},  // itself: no endless recursion
      {"/Alternate /DeviceRGB", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile_entries);
    // The profile stream is object 6 and the array naming it object 7, so an Alternate of
    // [/ICCBased 6 0 R] leads back to the same profile.
    Load("<< >>", {std::string("stream:") + c.profile_entries + "|", "[/ICCBased 6 0 R]"});
    const CSArray array(Object(7).AsArray());
    // The mark for a refusal is negative, so the family constants must not be.
    if (c.family < 0) {
      EXPECT_THROW(MakeColorSpace(GetMorvaneContext(), "ICCBased", resources_, &cache_, false,
                                  true, &array, 0, false),
                   mvk::corrupt_data);
      continue;
    }
    const ColorSpaceInfo info = MakeColorSpace(GetMorvaneContext(), "ICCBased", resources_,
                                               &cache_, false, true, &array, 0, false);
    EXPECT_TRUE(info.icc_based);
    const auto* space = dynamic_cast<const color::UnmanagedColorSpace*>(info.space.get());
    ASSERT_TRUE(space);
    EXPECT_EQ(space->family(), c.family);
    // The halving applies here although the call does not ask for sixteen-bit samples.
    if (c.family == color::kLab) {  // the profile's Range, halved
      EXPECT_EQ(RangesOf(*space), (std::vector<double>{0, 100, -50, 50, -50, 50}));
    }
  }
  // The mark travels with the use: the shared RGB space stays unmarked, and
  // a later plain DeviceRGB is not ICC-based.
  Load("<< >>", {"stream:/N 3|", "[/ICCBased 6 0 R]"});
  const CSArray array(Object(7).AsArray());
  const ColorSpaceInfo icc = MakeColorSpace(GetMorvaneContext(), "ICCBased", resources_, &cache_,
                                            false, true, &array, 0, false);
  EXPECT_TRUE(icc.icc_based);
  EXPECT_EQ(icc.space, Device(color::kDeviceRGB));
  EXPECT_FALSE(Name("DeviceRGB", false).icc_based);
  // Through Pattern and Indexed the mark follows the base.
  Load("<< >>", {"[/Indexed 7 0 R 0 <000000>]", "[/ICCBased 8 0 R]", "stream:/N 3|"});
  // The mark has two steps to travel: from the ICCBased array in object 7 to the Indexed space in
  // object 6.
  EXPECT_TRUE(FromObject6().icc_based);
}

// A group without CS, or with another subtype, gives a null space and no error, even if the latter
// names a CS. A dictionary without S is refused.
TEST_F(Construction, TransparencyGroups) {
  Load("<< >>", {"<< /S /Transparency /CS /DeviceGray >>", "<< /S /Transparency >>",
                 "<< /CS /DeviceGray >>", "<< /S /Other /CS /DeviceGray >>"});
  EXPECT_EQ(GetTransparencyGroupColorSpace(&cache_, Object(6).AsDictionary(), resources_),
            Device(color::kDeviceGray));
  EXPECT_EQ(GetTransparencyGroupColorSpace(&cache_, Object(7).AsDictionary(), resources_),
            nullptr);
  EXPECT_THROW(GetTransparencyGroupColorSpace(&cache_, Object(8).AsDictionary(), resources_),
               mvk::corrupt_data);
  EXPECT_EQ(GetTransparencyGroupColorSpace(&cache_, Object(9).AsDictionary(), resources_),
            nullptr);
}

TEST_F(Construction, ImageDecoderColourSpaces) {
  render::ImageColorSpace rgb = Coded(render::ImageColorSpace::Family::kDeviceRGB, 3);
  std::optional<ColorSpaceInfo> plain = MakeImageColorSpaceInfo(GetMorvaneContext(), rgb);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->kind, kOrdinarySpace);
  EXPECT_EQ(plain->component_count, 3u);
  EXPECT_FALSE(plain->icc_based);
  // Three arbitrary bytes are enough: the mark depends on a profile being present, not on its
  // being a usable one.
  rgb.icc_profile = {1, 2, 3};
  EXPECT_TRUE(MakeImageColorSpaceInfo(GetMorvaneContext(), rgb)->icc_based);

  const render::ImageColorSpace palette =
      Coded(render::ImageColorSpace::Family::kDeviceRGB, 3, 2, {0, 0, 0, 255, 255, 255});
  const std::optional<ColorSpaceInfo> indexed =
      MakeImageColorSpaceInfo(GetMorvaneContext(), palette);
  ASSERT_TRUE(indexed && indexed->space);
  EXPECT_EQ(indexed->kind, kIndexedSpace);
  // The cast relies on the kind checked just before. The table is a reference into the space,
  // which indexed keeps alive.
  const auto& table = static_cast<const IndexedColorSpace&>(*indexed->space).table();
  EXPECT_EQ(std::vector<std::uint8_t>(table.begin(), table.end()),
            (std::vector<std::uint8_t>{0, 0, 0, 255, 255, 255}));
  // A palette whose channels are not the base's components, or empty.
  const render::ImageColorSpace narrow =
      Coded(render::ImageColorSpace::Family::kDeviceRGB, 2, 2, {1, 2, 3, 4});
  EXPECT_THROW(MakeImageColorSpaceInfo(GetMorvaneContext(), narrow), mvk::corrupt_data);
  // One entry is announced but the lookup is empty.
  const render::ImageColorSpace none = Coded(render::ImageColorSpace::Family::kDeviceGray, 1, 1);
  EXPECT_THROW(MakeImageColorSpaceInfo(GetMorvaneContext(), none), mvk::corrupt_data);
}

}  // namespace
}  // namespace morvane::pdf::pdfcolor
