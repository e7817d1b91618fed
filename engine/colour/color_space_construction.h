// Colour spaces from PDF objects: a family name, a name of the ColorSpace
// resources or a colour-space array becomes a colour space of the model
// together with what the graphics state needs about it (kind, component
// count, initial colour, whether it paints nothing, whether a pattern has a
// base, whether it stands for an ICC profile). A name table classifies
// names; a family table maps each family to its factory, with the
// DefaultGray, DefaultRGB and DefaultCMYK substitution of the device
// families.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "engine/colour/indexed_color_space.h"
#include "engine/foundation/base/morvane_context.h"
#include "engine/foundation/data_io/image_stream.h"
#include "engine/raster/color_space.h"
#include "engine/store/array.h"
#include "engine/store/dictionary.h"

namespace morvane::pdf::document {
class DocumentCaches;
}

namespace morvane::pdf::pdfcolor {

enum ColorSpaceKind : std::int32_t {
  kOrdinarySpace = 1,
  kPatternSpace = 2,
  kIndexedSpace = 4,
  kSeparationName = 8,   // classification only: built as an ordinary space
  kResourceName = 16,    // classification only; also "not resolved yet"
};

// What a construction gives, passed by value.
struct ColorSpaceInfo {
  std::int32_t kind = kResourceName;
  color::ColorSpaceRef space;
  std::uint64_t component_count = 0;
  const double* initial_colour = nullptr;
  bool paints_nothing = false;
  bool pattern_has_base = false;
  // The space stands for an ICCBased space drawn through its alternate.
  // The mark travels with this use, never on the space: the device spaces
  // are shared by every document.
  bool icc_based = false;
};

// What a family factory gives.
struct ColorSpaceEntry {
  color::ColorSpaceRef space;
  const double* initial_colour = nullptr;
  std::uint64_t reserved = 0;
  std::uint64_t component_count = 0;
  bool icc_based = false;
};

// Build options.
enum ColorSpaceBuildOption : std::uint32_t {
  kAllowAbbreviations = 1,
  kAllowSeparations = 2,
  kHalveLabRanges = 4,
  kBuildingDefaultSpace = 8,
};

// The shared initial colour: a space takes its first component-count
// values, so CMYK starts at black and every other space at zeros.
extern const double kInitialColour[5];

// The typed view of a colour-space array, stored in the document or
// written inline in a content stream. Every wrong kind is mvk::corrupt_data.
class CSArrayBase {
 public:
  virtual ~CSArrayBase() = default;
  virtual std::string_view GetName(std::size_t i) const = 0;
  virtual std::int32_t GetInteger(std::size_t i) const = 0;
  virtual std::unique_ptr<CSArrayBase> GetArray(std::size_t i) const = 0;
  virtual std::string_view GetArrayName(std::size_t i, std::size_t j) const = 0;
  virtual std::size_t GetArrayLength(std::size_t i) const = 0;
  virtual store::ObjectKind GetKind(std::size_t i) const = 0;
  virtual std::size_t GetLength() const = 0;
  virtual store::Object GetObject(std::size_t i) const = 0;
  virtual store::Array GetStoreArray() const = 0;
  virtual std::string_view GetString(std::size_t i) const = 0;
};

// The view over a stored array (references resolved).
class CSArray final : public CSArrayBase {
 public:
  explicit CSArray(store::Array array) : array_(std::move(array)) {}
  std::string_view GetName(std::size_t i) const override;
  std::int32_t GetInteger(std::size_t i) const override;
  std::unique_ptr<CSArrayBase> GetArray(std::size_t i) const override;
  std::string_view GetArrayName(std::size_t i, std::size_t j) const override;
  std::size_t GetArrayLength(std::size_t i) const override;
  store::ObjectKind GetKind(std::size_t i) const override;
  std::size_t GetLength() const override { return array_.size(); }
  store::Object GetObject(std::size_t i) const override;
  store::Array GetStoreArray() const override { return array_; }
  std::string_view GetString(std::size_t i) const override;

 private:
  void Check(std::size_t i) const;
  store::Array array_;
};

// The per-document handle colour-space construction is given; it reaches
// the engine context's device spaces.
struct ColorSpaceCache {
  explicit ColorSpaceCache(MorvaneContext* c) : context(c) {}
  MorvaneContext* context;
};
ColorSpaceCache* GetColorSpaceCache(document::DocumentCaches& owner);

// The kind of a name (the name table); kResourceName for none.
std::int32_t ClassifyColorSpaceName(std::string_view name, bool abbreviations);

// The general entry. holder's device cache serves the device families;
// resources may be absent; array, when given, has the name as element 0.
// A kind in disallowed_kinds is mvk::corrupt_data.
ColorSpaceInfo MakeColorSpace(MorvaneContext& holder, std::string_view name,
                              const std::optional<store::Dictionary>& resources,
                              ColorSpaceCache* cache, bool abbreviations, bool separations,
                              const CSArrayBase* array, std::int32_t disallowed_kinds,
                              bool sixteen_bit);

// The space of element i of a colour-space array: a name, or an array
// whose element 0 is the name (any other kind is mvk::corrupt_data); the
// base of a Pattern or Indexed space, the alternate of a Separation or
// DeviceN space.
ColorSpaceInfo MakeColorSpaceOfElement(MorvaneContext& holder, const CSArrayBase& array,
                                       std::size_t element,
                                       const std::optional<store::Dictionary>& resources,
                                       ColorSpaceCache* cache, bool abbreviations,
                                       bool separations, std::int32_t mask, bool sixteen_bit);

// The family table: the factory of the family, after default substitution.
ColorSpaceEntry MakeFamilyColorSpace(MorvaneContext& holder, std::string_view family,
                                     const CSArrayBase* array,
                                     const std::optional<store::Dictionary>& resources,
                                     ColorSpaceCache* cache, std::uint32_t options);

// A name or an array (element 0 a name) of a document, with abbreviations
// and separations allowed: transparency-group and shading colour spaces.
ColorSpaceInfo MakeColorSpaceFromObject(const store::Object& object,
                                        const std::optional<store::Dictionary>& resources,
                                        ColorSpaceCache* cache);
color::ColorSpaceRef GetColorSpaceFromObject(const store::Object& object,
                                             const std::optional<store::Dictionary>& resources,
                                             ColorSpaceCache* cache);
// The CS of a transparency group (S must be a name; empty unless it is
// Transparency and CS is given).
color::ColorSpaceRef GetTransparencyGroupColorSpace(
    ColorSpaceCache* cache, const store::Dictionary& group,
    const std::optional<store::Dictionary>& resources);

// The two fillers of an image decoder's colour space, each replacing what
// the holder had: a plain space, and an indexed space over a palette.
void FillPlainColorSpaceInfo(std::optional<ColorSpaceInfo>& holder, color::ColorSpaceRef space,
                             std::uint64_t component_count, bool paints_nothing);
void FillPaletteColorSpaceInfo(std::optional<ColorSpaceInfo>& holder, MorvaneContext& context,
                               color::ColorSpaceRef base, const Palette& palette);
// The colour space coded image data define (a JPEG 2000 header), through
// those fillers; an embedded ICC profile marks the use.
std::optional<ColorSpaceInfo> MakeImageColorSpaceInfo(MorvaneContext& context,
                                                      const render::ImageColorSpace& coded);

}  // namespace morvane::pdf::pdfcolor
