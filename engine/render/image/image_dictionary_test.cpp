/*
 * Checks the dictionary readers against small dictionaries written as PDF syntax. Each table row
 * is parsed into a fresh store, where object 1 is the image and object 2 is whatever the row
 * refers to. ReaderOutcomeOf turns a normal return or one of the two expected exceptions into a
 * value that a row can state. Results are captured by reference, so after a throw a variable still
 * holds its starting value, and the rows that fail expect exactly that.
 */
#include "engine/render/image/image_dictionary.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "engine/foundation/base/exceptions.h"
#include "engine/store/testing/pdf_syntax.h"

namespace morvane::pdf::render {
namespace {

using store::testing::SyntaxStore;

// The dictionary of object 1, with object 2 available for references.
store::Dictionary ImageDict(SyntaxStore& objects) { return objects.Dict(1); }

// Object 2 is null unless a test supplies it, so a 2 0 R in the image then behaves like an absent
// entry.
SyntaxStore ImageObjects(const std::string& image, const std::string& second = "null") {
  return SyntaxStore({{1, image}, {2, second}});
}

// The overflow outcome is separate because a negative size is reported differently from other
// malformed entries.
enum class ReaderOutcome { kValue, kCorrupt, kOverflow };

// Runs the reader and drops its return value; a test that needs the result assigns it inside the
// lambda. An exception of another type is not caught here and so fails the test.
template <typename F>
ReaderOutcome ReaderOutcomeOf(F&& f) {
  try {
    f();
    return ReaderOutcome::kValue;
  } catch (const mvk::corrupt_data&) {
    return ReaderOutcome::kCorrupt;
  } catch (const std::overflow_error&) {
    return ReaderOutcome::kOverflow;
  }
}

// Covers the required integer: a zero, a real number, a name, a missing entry and a reference to
// null are all corrupt, and only the negative value overflows.
TEST(ImageDictionaryTest, WidthAndHeight) {
  struct Case {
    const char* dictionary;
    ReaderOutcome outcome;
    std::int32_t width;
  } cases[] = {
      {"<< /Width 17 /Height 3 >>", ReaderOutcome::kValue, 17},
      {"<< /Width 2 0 R /Height 3 >>", ReaderOutcome::kCorrupt, 0},  // reference to null
      {"<< /Width 0 /Height 3 >>", ReaderOutcome::kCorrupt, 0},
      {"<< /Width -1 /Height 3 >>", ReaderOutcome::kOverflow, 0},
      {"<< /Height 3 >>", ReaderOutcome::kCorrupt, 0},
      {"<< /Width 4.5 /Height 3 >>", ReaderOutcome::kCorrupt, 0},
      {"<< /Width /Ten /Height 3 >>", ReaderOutcome::kCorrupt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dictionary);
    SyntaxStore objects = ImageObjects(c.dictionary);
    // Rows that throw expect 0, which shows that the assignment was never reached.
    std::int32_t width = 0;
    EXPECT_EQ(ReaderOutcomeOf([&] { width = GetImageWidth(ImageDict(objects)); }), c.outcome);
    EXPECT_EQ(width, c.width);
  }
  // The height goes through a reference to -7, so the sign is tested on the resolved value, while
  // the valid Width plays no part.
  SyntaxStore objects = ImageObjects("<< /Width 5 /Height 2 0 R >>", "-7");
  EXPECT_EQ(ReaderOutcomeOf([&] { GetImageHeight(ImageDict(objects)); }), ReaderOutcome::kOverflow);
}

// A non-null Mask is refused as soon as ImageMask is present, even when it is false. The row with
// a null ImageMask shows the other side: it counts as absent, and the Mask beside it is left
// alone.
TEST(ImageDictionaryTest, ImageMaskForbidsMask) {
  struct Case {
    const char* dictionary;
    ReaderOutcome outcome;
    bool image_mask;
  } cases[] = {
      {"<< >>", ReaderOutcome::kValue, false},
      {"<< /ImageMask null /Mask [0 1] >>", ReaderOutcome::kValue, false},
      {"<< /ImageMask true >>", ReaderOutcome::kValue, true},
      {"<< /ImageMask false >>", ReaderOutcome::kValue, false},
      {"<< /ImageMask true /Mask null >>", ReaderOutcome::kValue, true},
      {"<< /ImageMask true /Mask 2 0 R >>", ReaderOutcome::kCorrupt, false},
      {"<< /ImageMask false /Mask [0 10] >>", ReaderOutcome::kCorrupt, false},
      {"<< /ImageMask 1 >>", ReaderOutcome::kCorrupt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dictionary);
    // Object 2 is a real dictionary here, so the row with /Mask 2 0 R has a non-null mask to
    // refuse.
    SyntaxStore objects = ImageObjects(c.dictionary, "<< /Width 1 /Height 1 >>");
    bool image_mask = false;
    EXPECT_EQ(ReaderOutcomeOf([&] { image_mask = IsImageMask(ImageDict(objects)); }), c.outcome);
    EXPECT_EQ(image_mask, c.image_mask);
  }
}

// Each dictionary is put to both readers, since a space can have a valid family and still be wrong
// for an image, as Pattern shows.
TEST(ImageDictionaryTest, ColorSpaceFamilies) {
  using enum ReaderOutcome;
  // family: what GetColorSpaceFamily reads; image: what GetImageColorSpace
  // answers for an image (no filter) holding that ColorSpace.
  struct Case {
    const char* dictionary;
    ReaderOutcome family;
    ReaderOutcome image;
    // A code of 0 means that no info is expected; the real family codes start at 1, so the two
    // cannot be confused.
    std::int32_t code;
    // Counts what follows the family name: [/Indexed /DeviceRGB 255 (abc)] gives 3 and a plain
    // name gives 0.
    std::size_t elements;
  } cases[] = {
      {"<< /ColorSpace /DeviceGray >>", kValue, kValue, kImageFamilyDeviceGray, 0},
      {"<< /ColorSpace /DeviceRGB >>", kValue, kValue, kImageFamilyDeviceRGB, 0},
      {"<< /ColorSpace /CalCMYK >>", kValue, kValue, kImageFamilyDeviceCMYK, 0},
      {"<< /ColorSpace /Lab >>", kValue, kValue, kImageFamilyLab, 0},
      {"<< /ColorSpace [/ICCBased 2 0 R] >>", kValue, kValue, kImageFamilyICCBased, 1},
      {"<< /ColorSpace [/Indexed /DeviceRGB 255 (abc)] >>", kValue, kValue, kImageFamilyIndexed, 3},
      {"<< /ColorSpace [/Separation /Spot /DeviceCMYK 2 0 R] >>", kValue, kValue,
       kImageFamilySeparation, 3},
      {"<< /ColorSpace [/DeviceN [/A /B] /DeviceRGB 2 0 R] >>", kValue, kValue, kImageFamilyDeviceN,
       3},
      // Pattern is a family, but never an image's.
      {"<< /ColorSpace /Pattern >>", kValue, kCorrupt, kImageFamilyPattern, 0},
      {"<< /ColorSpace [/Pattern /DeviceRGB] >>", kValue, kCorrupt, kImageFamilyPattern, 1},
      // A reference to null is an absent space: none, which an image lacks.
      {"<< /ColorSpace 2 0 R >>", kValue, kCorrupt, 0, 0},
      {"<< /ColorSpace /DeviceHSV >>", kCorrupt, kCorrupt, 0, 0},
      {"<< /ColorSpace [] >>", kCorrupt, kCorrupt, 0, 0},
      {"<< /ColorSpace [1 /DeviceRGB] >>", kCorrupt, kCorrupt, 0, 0},
      {"<< /ColorSpace (DeviceRGB) >>", kCorrupt, kCorrupt, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dictionary);
    // Inside an array, a reference to this null object still takes up a place, so [/ICCBased 2 0
    // R] has one element.
    SyntaxStore objects = ImageObjects(c.dictionary, "null");
    std::optional<ImageColorSpaceInfo> info;
    EXPECT_EQ(
        ReaderOutcomeOf([&] { info = GetColorSpaceFamily(ImageDict(objects).Get("ColorSpace")); }),
        c.family);
    // Covers two cases at once: a null space, which returns nothing, and a throw, which leaves
    // info unassigned.
    EXPECT_EQ(info.has_value(), c.code != 0);
    if (info) {
      EXPECT_EQ(info->family, c.code);
      EXPECT_EQ(info->elements.size(), c.elements);
    }
    // These images have no filter, so a null space, which the first reader accepts, is corrupt for
    // this one.
    EXPECT_EQ(ReaderOutcomeOf([&] { GetImageColorSpace(ImageDict(objects)); }), c.image);
  }
}

// The highest index is given as a reference to object 2, which holds 1, so the second element must
// come back as the integer itself.
TEST(ImageDictionaryTest, IndexedElementsAreResolvedInOrder) {
  SyntaxStore objects = ImageObjects("<< /ColorSpace [/Indexed /DeviceRGB 2 0 R <00FF00>] >>", "1");
  std::optional<ImageColorSpaceInfo> info = GetImageColorSpace(ImageDict(objects));
  // The assertions stop the test before an empty optional is dereferenced or a short vector is
  // indexed.
  ASSERT_TRUE(info);
  ASSERT_EQ(info->elements.size(), 3u);
  EXPECT_EQ(info->elements[0].GetBytes(), "DeviceRGB");
  EXPECT_EQ(info->elements[1].GetInteger(), 1);
  // The length is passed explicitly because the literal begins with a zero byte and would
  // otherwise end there as an empty string.
  EXPECT_EQ(info->elements[2].GetBytes(), std::string("\x00\xFF\x00", 3));
}

// Without a ColorSpace, an image passes only as a stencil mask or with a filter named exactly
// JPXDecode. The last two rows turn it round: a given space is refused for a true ImageMask and
// accepted for a false one.
TEST(ImageDictionaryTest, AbsentColorSpaceDependsOnMaskAndFilter) {
  struct Case {
    const char* dictionary;
    ReaderOutcome outcome;
  } cases[] = {
      {"<< /Filter /JPXDecode >>", ReaderOutcome::kValue},
      {"<< /Filter [/FlateDecode /JPXDecode] >>", ReaderOutcome::kValue},
      {"<< /Filter /DCTDecode >>", ReaderOutcome::kCorrupt},
      {"<< /Filter /JPX >>", ReaderOutcome::kCorrupt},
      {"<< >>", ReaderOutcome::kCorrupt},
      {"<< /ImageMask true >>", ReaderOutcome::kValue},
      {"<< /ImageMask true /ColorSpace /DeviceGray >>", ReaderOutcome::kCorrupt},
      {"<< /ImageMask false /ColorSpace /DeviceGray >>", ReaderOutcome::kValue},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dictionary);
    SyntaxStore objects = ImageObjects(c.dictionary);
    EXPECT_EQ(ReaderOutcomeOf([&] { GetImageColorSpace(ImageDict(objects)); }), c.outcome);
  }
  // The table shows only that nothing was thrown; this checks that the answer is empty.
  SyntaxStore jpx = ImageObjects("<< /Filter /JPXDecode >>");
  EXPECT_FALSE(GetImageColorSpace(ImageDict(jpx)));
}

// A shorter name and a longer one must both miss, which rules out prefix matching in either
// direction, and an empty list contains nothing.
TEST(ImageDictionaryTest, FilterListContainsWholeNamesOnly) {
  const std::vector<std::string> filters{"FlateDecode", "JPXDecode"};
  EXPECT_TRUE(FilterListContains(filters, "JPXDecode"));
  EXPECT_FALSE(FilterListContains(filters, "JPX"));
  EXPECT_FALSE(FilterListContains(filters, "JPXDecodeX"));
  EXPECT_FALSE(FilterListContains({}, "JPXDecode"));
}

// The image stays at 4 x 3 while the mask varies, so 8 x 3 and 4 x 6 each differ in one dimension
// only. The corrupt rows fail on Type, on Subtype, on a zero width, or because the entry is not a
// dictionary.
TEST(ImageDictionaryTest, SMaskSizes) {
  struct Case {
    const char* mask;
    ReaderOutcome outcome;
    SMaskSizeMatch match;
  } cases[] = {
      {"<< /Subtype /Image /Width 4 /Height 3 >>", ReaderOutcome::kValue, kSMaskSameSize},
      {"<< /Type /XObject /Subtype /Image /Width 4 /Height 3 >>", ReaderOutcome::kValue,
       kSMaskSameSize},
      {"<< /Subtype /Image /Width 8 /Height 3 >>", ReaderOutcome::kValue, kSMaskOtherSize},
      {"<< /Subtype /Image /Width 4 /Height 6 >>", ReaderOutcome::kValue, kSMaskOtherSize},
      {"null", ReaderOutcome::kValue, kNoSMask},
      {"<< /Type /Page /Subtype /Image /Width 4 /Height 3 >>", ReaderOutcome::kCorrupt, kNoSMask},
      {"<< /Subtype /Form /Width 4 /Height 3 >>", ReaderOutcome::kCorrupt, kNoSMask},
      {"<< /Width 4 /Height 3 >>", ReaderOutcome::kCorrupt, kNoSMask},
      {"<< /Subtype /Image /Width 0 /Height 3 >>", ReaderOutcome::kCorrupt, kNoSMask},
      {"[1 2]", ReaderOutcome::kCorrupt, kNoSMask},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    SyntaxStore objects = ImageObjects("<< /Width 4 /Height 3 /SMask 2 0 R >>", c.mask);
    // This is also the proper answer for a null mask, so the outcome column is what separates that
    // row from the failing ones.
    SMaskSizeMatch match = kNoSMask;
    EXPECT_EQ(ReaderOutcomeOf([&] { match = CompareSMaskSize(ImageDict(objects)); }), c.outcome);
    EXPECT_EQ(match, c.match);
  }
  // Here the entry is missing altogether, where the table's null row reached null through a
  // reference.
  SyntaxStore objects = ImageObjects("<< /Width 4 /Height 3 >>");
  EXPECT_EQ(CompareSMaskSize(ImageDict(objects)), kNoSMask);
}

// Rows with two entries fix the order: accepted SMaskInData, then SMask, then Mask. A zero
// SMaskInData, or one the codec does not accept, lets the later entries decide.
TEST(ImageDictionaryTest, MaskPrecedence) {
  // Serves as object 2 in every row, so the same dictionary is used once as a soft mask and once
  // as a stencil mask.
  const char* kSMask = "<< /Subtype /Image /Width 1 /Height 1 >>";
  struct Case {
    const char* dictionary;
    // Passed in directly, so the order can be tested without a decoder.
    bool codec_accepts;
    ReaderOutcome outcome;
    ImageInfo::MaskKind kind;
  } cases[] = {
      {"<< >>", true, ReaderOutcome::kValue, ImageInfo::kNoMask},
      {"<< /SMaskInData 1 >>", true, ReaderOutcome::kValue, ImageInfo::kSoftMask},
      {"<< /SMaskInData 2 /Mask [0 10] >>", true, ReaderOutcome::kValue, ImageInfo::kSoftMask},
      {"<< /SMaskInData 1 >>", false, ReaderOutcome::kValue, ImageInfo::kNoMask},
      {"<< /SMaskInData 0 /Mask [0 10] >>", true, ReaderOutcome::kValue, ImageInfo::kColorKey},
      {"<< /SMaskInData 1 /SMask 2 0 R >>", false, ReaderOutcome::kValue, ImageInfo::kSoftMask},
      {"<< /SMask 2 0 R /Mask [0 10] >>", false, ReaderOutcome::kValue, ImageInfo::kSoftMask},
      {"<< /SMask null /Mask [0 10] >>", false, ReaderOutcome::kValue, ImageInfo::kColorKey},
      {"<< /Mask 2 0 R >>", false, ReaderOutcome::kValue, ImageInfo::kStencilMask},
      {"<< /Mask null >>", false, ReaderOutcome::kValue, ImageInfo::kNoMask},
      {"<< /Mask /Odd >>", false, ReaderOutcome::kValue, ImageInfo::kStencilMask},
      {"<< /SMask [1] >>", false, ReaderOutcome::kCorrupt, ImageInfo::kNoMask},
      {"<< /SMaskInData /Yes >>", true, ReaderOutcome::kCorrupt, ImageInfo::kNoMask},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dictionary);
    SyntaxStore objects = ImageObjects(c.dictionary, kSMask);
    // Both failing rows expect this value back, as the throw comes before the assignment.
    ImageInfo::MaskKind kind = ImageInfo::kNoMask;
    EXPECT_EQ(
        ReaderOutcomeOf([&] { kind = ReadImageMaskKind(ImageDict(objects), c.codec_accepts); }),
        c.outcome);
    EXPECT_EQ(kind, c.kind);
  }
}

}  // namespace
}  // namespace morvane::pdf::render
