/*
 * Holds the drawing parameters in force while a display list plays and turns recorded colour
 * operands into numbers when a paint asks for them. The colour setters store a request and stream
 * positions; GetColor resolves the space first and then reads the operands, so a space that cannot
 * be built or an operand too few shows up at the paint, not at the operator. Changes to the matrix
 * or the device clip end in Recompute, which keeps the inverse matrix and the user clip bounds in
 * step.
 */
#include "engine/content/gstate.h"

#include <cfloat>
#include <cstring>
#include <string>

#include "engine/content/content_record.h"
#include "engine/foundation/base/engine_heap.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/raster/matrix_operations.h"

namespace morvane::pdf::render {

namespace {

// The bytes of a name recorded in the display list (a length byte, then
// the name), which may cross a chunk end.
std::string RecordedName(content::DLName at) {
  const std::uint8_t n = content::dl::ByteStream::Read(at);
  std::string name(n, '\0');
  content::dl::ByteStream::ReadRange(at, reinterpret_cast<std::uint8_t*>(name.data()), n);
  return name;
}

bool SameRecordedName(content::DLName a, content::DLName b) {
  // The lengths are compared first, so neither name is read past its end. For a 5-byte name Equal
  // then compares 6 bytes, the length byte included.
  const std::uint8_t n = *a;
  return n == *b && content::dl::ByteStream::Equal(a, b, std::uint64_t{n} + 1);
}

const char* DeviceFamilyName(int family) {
  switch (family) {
    case kFamilyDeviceGray:
      return "DeviceGray";
    case kFamilyDeviceRGB:
      return "DeviceRGB";
    case kFamilyDeviceCMYK:
      return "DeviceCMYK";
    default:
      return "";
  }
}

}  // namespace

mvk::transient_heap& CurrentStateHeap() {
  mvk::transient_heap* heap = mvk::thread_transient_heap();
  if (!heap) throw mvk::unknown();
  return *heap;
}

// ---- GStateColorSpace

GStateColorSpace::GStateColorSpace(int family_code, const content::DLName* recorded,
                                   const content::ContentRecord* content)
    : family(family_code), record(content) {
  // A name passed along with a device family is dropped, which is why Holds compares names for
  // kFamilyNamed only.
  if (family_code == kFamilyNamed && recorded) name = *recorded;
}

bool GStateColorSpace::Holds(int family_code, const content::DLName* recorded,
                             const content::ContentRecord* content) const {
  // The content is part of the request because the same name can stand for another space in the
  // resources of another content.
  if (family_code != family || content != record) return false;
  if (family_code != kFamilyNamed) return true;
  if (!recorded || !name) return !recorded && !name;
  return SameRecordedName(*name, *recorded);
}

GStateColorSpace& GStateColorSpace::Resolve(const GState& state) {
  if (space) return *this;
  const std::string requested = family == kFamilyNamed
                                    ? (name ? RecordedName(*name) : std::string())
                                    : std::string(DeviceFamilyName(family));
  std::optional<store::Dictionary> resources;
  if (record) resources = record->GetResources();
  MorvaneContext& engine = state.engine() ? *state.engine() : GetMorvaneContext();
  const pdfcolor::ColorSpaceInfo info =
      pdfcolor::MakeColorSpace(engine, requested, resources, state.color_space_cache(), false,
                               true, nullptr, 0, false);
  // The fields are filled in only after MakeColorSpace has returned, so a throw leaves no
  // half-filled record for the states that share it.
  kind = info.kind;
  space = info.space;
  component_count = info.component_count;
  initial_colour = info.initial_colour;
  paints_nothing = info.paints_nothing;
  pattern_has_base = info.pattern_has_base;
  icc_based = info.icc_based;
  return *this;
}

// ---- GState

GState::GState(MorvaneContext* engine, const Matrix& base, const Rectangle& device_clip,
               pdfcolor::ColorSpaceCache* cache)
    : engine_(engine), cache_(cache), base_(base), device_clip_(device_clip) {
  Recompute();
}

GState::~GState() = default;

void GState::ResetTransparencyParameters() {
  fill_alpha = 1.0;
  stroke_alpha = 1.0;
  blend_mode = 0;
}

void GState::Recompute() {
  // The CTM applies before the base: with a CTM that moves x by 10 and a base that doubles it, x =
  // 1 lands on 22.
  device_ = ConcatMatrices(ctm_, base_);
  invertible_ = imaging_model::InvertMatrix(inverse_device_, device_);
  if (invertible_) {
    user_clip_ = TransformRectBounds(device_clip_, inverse_device_);
  } else {
    // A matrix without an inverse, such as a scale of 0, cannot bring the clip back to user space,
    // so the bounds become practically unlimited. Starting at -DBL_MAX / 2 puts the far edge at
    // DBL_MAX / 2, still finite.
    user_clip_ = {-DBL_MAX / 2, -DBL_MAX / 2, DBL_MAX, DBL_MAX};
  }
}

void GState::ConcatMatrix(const Matrix& m) {
  ctm_ = ConcatMatrices(m, ctm_);
  Recompute();
}

void GState::SetDeviceClip(const Rectangle& clip) {
  device_clip_ = clip;
  Recompute();
}

void GState::SetDash(const double* lengths, std::uint64_t count, double phase) {
  // The lengths are copied, so the caller's array need not outlive the call; a count of 0 empties
  // the list.
  dash_.assign(lengths, lengths + count);
  dash_phase_ = phase;
}

void GState::SetColorSpace(int family, bool stroke, const content::DLName* name) {
  std::shared_ptr<GStateColorSpace>& slot = stroke ? stroke_space_ : fill_space_;
  if (!slot || !slot->Holds(family, name, content_record)) {
    // A record nobody else holds is overwritten in place. After a q the copy shares it, so the
    // count is at least 2 and a new space chosen inside the q gets its own record, leaving the
    // outer state's space alone.
    if (slot && slot.use_count() == 1) {
      *slot = GStateColorSpace(family, name, content_record);
    } else {
      slot = std::allocate_shared<GStateColorSpace>(mvk::allocator<GStateColorSpace>(), family, name,
                                                    content_record);
    }
  }
  (stroke ? stroke_color_ : fill_color_) = GStateColor{};
}

void GState::SetColorValue(bool stroke, std::uint64_t count,
                           content::dl::NumberStream::Position components,
                           const content::DLName* pattern) {
  if (count == 0 && !pattern) throw mvk::corrupt_data();
  GStateColor& color = stroke ? stroke_color_ : fill_color_;
  color.components_available = count != 0;
  color.initial_state = false;
  color.count = count;
  color.components = components;
  if (pattern) {
    color.pattern = *pattern;
  } else {
    color.pattern.reset();
  }
}

void GState::SetFont(std::shared_ptr<const text::PDFFont> font, double size) {
  font_ = std::move(font);
  font_size_ = size;
}

const std::shared_ptr<const text::PDFFont>& GState::GetFont() const {
  if (!font_) throw mvk::corrupt_data();
  return font_;
}

GStateColorSpace& GState::GetColorSpace(bool stroke) const {
  const std::shared_ptr<GStateColorSpace>& slot = stroke ? stroke_space_ : fill_space_;
  if (!slot) throw mvk::corrupt_data();
  // Resolving fills in the shared record although the state is const, so other states that share
  // it find the space already constructed.
  return slot->Resolve(*this);
}

ColorValue GState::GetColor(bool stroke) const {
  const GStateColorSpace& space = GetColorSpace(stroke);
  return AssignColorComponents(stroke ? stroke_color_ : fill_color_, space, *this);
}

ColorValue GState::AssignColorComponents(const GStateColor& color, const GStateColorSpace& space,
                                         const GState&) {
  const bool pattern_space = space.kind == pdfcolor::kPatternSpace;
  if (pattern_space != color.pattern.has_value()) throw mvk::corrupt_data();
  mvk::transient_heap& heap = CurrentStateHeap();
  ColorValue value;
  const std::uint64_t n = space.component_count;
  if (color.count > 0) {
    if (color.count < n) throw mvk::corrupt_data();
    content::dl::NumberStream::Position at = color.components;
    // With 5 operands for a space of 3 components this skips 2, and the last 3 are read.
    at += color.count - n;
    double* components = heap.allocate_array<double>(n);
    for (std::uint64_t i = 0; i < n; ++i)
      components[i] = content::dl::WordNumber(content::dl::NumberStream::Read(at));
    value.components = components;
    value.count = n;
  } else if (n > 0) {
    double* components = heap.allocate_array<double>(n);
    for (std::uint64_t i = 0; i < n; ++i)
      components[i] = color.initial_state || !space.initial_colour ? 0.0 : space.initial_colour[i];
    value.components = components;
    value.count = n;
  }
  if (color.pattern) {
    const std::string name = RecordedName(*color.pattern);
    // The string ends with this block, so the paint gets a copy in the transient heap, terminating
    // zero included.
    char* copy = static_cast<char*>(heap.allocate_bytes(name.size() + 1));
    std::memcpy(copy, name.c_str(), name.size() + 1);
    value.pattern = copy;
  }
  return value;
}

pdfcolor::ColorSpaceInfo MakeDeviceGrayColorSpaceInfo(MorvaneContext& engine,
                                                      pdfcolor::ColorSpaceCache* cache) {
  pdfcolor::ColorSpaceInfo info =
      pdfcolor::MakeColorSpace(engine, "DeviceGray", std::nullopt, cache, false, true, nullptr, 0,
                               false);
  // Both flags are set whatever the construction reported, so the fallback counts as a space that
  // paints and has no pattern base.
  info.paints_nothing = false;
  info.pattern_has_base = false;
  return info;
}

}  // namespace morvane::pdf::render
