// GState: the PDF graphics state while a display list plays, and the
// contexts that make it. A consumer never builds a state itself: its
// GStateConsumerContext makes the initial state and every copy (for q,
// forms, glyph procedures, groups, soft masks). States live in the calling
// thread's transient heap and die with the mark taken around the nested
// play they were copied for; nothing is freed one by one.
//
// Colour is kept as the content gave it, not as ready-made colours: for
// fill and stroke a shared record of the colour space the content selected
// (GStateColorSpace, resolved on first use and then cached, shared by
// copies and replaced on write) and a record of the colour operands
// (GStateColor, positions into the display list's streams). GetColor turns
// them into components when a paint needs them.
#pragma once

#include <boost/container/small_vector.hpp>
#include <cstdint>
#include <memory>
#include <optional>

#include "engine/colour/color_space_construction.h"
#include "engine/content/dl_consumer.h"
#include "engine/foundation/base/geometry.h"

namespace morvane::pdf::text {
class PDFFont;
}

namespace morvane::pdf::content {
class ContentRecord;
}

namespace morvane::pdf::render {

class GState;

// The colour-space families SetColorSpace is given (as the display list
// records them): the three device families, or a name of the content.
enum ColorSpaceFamily : int {
  kFamilyDeviceGray = content::dl::kDeviceGray,
  kFamilyDeviceRGB = content::dl::kDeviceRGB,
  kFamilyDeviceCMYK = content::dl::kDeviceCMYK,
  kFamilyNamed = content::dl::kNamedColorSpace,
};

// A state's record of one colour space (fill or stroke): the request as
// the content made it and, once resolved, what colour-space construction
// gave for it.
class GStateColorSpace {
 public:
  GStateColorSpace(int family, const content::DLName* name, const content::ContentRecord* record);

  // The request is this one: same family, content and (named) name bytes.
  bool Holds(int family, const content::DLName* name, const content::ContentRecord* record) const;
  // Resolves the request in the resources of its content (once; a Pattern
  // space without a base is resolved again on each use, since it holds no
  // space). Failures of construction propagate and leave it unresolved.
  GStateColorSpace& Resolve(const GState& state);
  bool resolved() const { return space != nullptr; }

  int family;
  std::optional<content::DLName> name;
  const content::ContentRecord* record;
  // pdfcolor::ColorSpaceKind once resolved; kResourceName (16) until then.
  std::int32_t kind = pdfcolor::kResourceName;
  color::ColorSpaceRef space;
  std::uint64_t component_count = 0;
  const double* initial_colour = nullptr;
  bool paints_nothing = false;
  bool pattern_has_base = false;
  bool icc_based = false;
};

// A state's record of one current colour: the operands of the last colour
// operator, or nothing since the colour space was set.
struct GStateColor {
  // The record gives components (operands, or the space's initial colour);
  // false when an operator gave only a pattern name.
  bool components_available = true;
  // The colour of a fresh state: all zeros.
  bool initial_state = false;
  std::uint64_t count = 0;
  content::dl::NumberStream::Position components;
  std::optional<content::DLName> pattern;
};

// What a paint receives: n components of the resolved space (none when it
// has none) and the pattern name, both in the thread's transient heap.
struct ColorValue {
  const double* components = nullptr;
  std::uint64_t count = 0;
  const char* pattern = nullptr;
};

class GState {
 public:
  using DashLengths = boost::container::small_vector<double, 8>;

  // The initial state: see the field initialisers. device_clip is the
  // context's rectangle as {x, y, width, height}.
  GState(MorvaneContext* engine, const Matrix& base, const Rectangle& device_clip,
         pdfcolor::ColorSpaceCache* cache);
  // Copies every field; colour-space records and the font are shared.
  GState(const GState& other) = default;
  GState& operator=(const GState&) = delete;
  virtual ~GState();

  // Alphas 1, blend mode Normal: a transparency group starts drawing.
  virtual void ResetTransparencyParameters();

  // CTM <- m × CTM (m applied first); the derived matrices follow.
  void ConcatMatrix(const Matrix& m);
  void SetDash(const double* lengths, std::uint64_t count, double phase);
  // Selects a space for fill or stroke; the colour becomes its initial
  // colour. An unchanged request keeps the resolved space; a record shared
  // with other states is replaced, not changed.
  void SetColorSpace(int family, bool stroke, const content::DLName* name);
  // The operands of a colour operator. Neither components nor a pattern
  // name: mvk::corrupt_data, the state unchanged.
  void SetColorValue(bool stroke, std::uint64_t count,
                     content::dl::NumberStream::Position components,
                     const content::DLName* pattern);
  // Both colours become the colour of a fresh state: all zeros, whatever
  // the space's initial colour.
  void MarkColorsInitial() { fill_color_.initial_state = stroke_color_.initial_state = true; }
  // The stroke space and colour become the fill's (a Type 3 glyph that
  // takes its colour from the text strokes in the fill colour).
  void UseFillForStroke() {
    stroke_space_ = fill_space_;
    stroke_color_ = fill_color_;
  }
  void SetFont(std::shared_ptr<const text::PDFFont> font, double size);
  // The current font; mvk::corrupt_data when none was set (text shown
  // before any Tf, or a font the document font cache could not give).
  const std::shared_ptr<const text::PDFFont>& GetFont() const;
  bool has_font() const { return font_ != nullptr; }

  // The resolved fill or stroke space.
  GStateColorSpace& GetColorSpace(bool stroke) const;
  // The colour in effect, by AssignColorComponents; the state is unchanged.
  ColorValue GetColor(bool stroke) const;
  // Components and pattern name of a colour record under a resolved space:
  // a pattern name with a non-pattern space, or a Pattern space without
  // one, or fewer operands than the space has components, is
  // mvk::corrupt_data; extra leading operands are dropped.
  static ColorValue AssignColorComponents(const GStateColor& color, const GStateColorSpace& space,
                                          const GState& state);

  // Sets the device clip rectangle and recomputes the user clip bounds.
  void SetDeviceClip(const Rectangle& clip);

  const Matrix& ctm() const { return ctm_; }
  const Matrix& base_matrix() const { return base_; }
  const Matrix& device_matrix() const { return device_; }
  // Valid only while device_matrix_invertible().
  const Matrix& inverse_device_matrix() const { return inverse_device_; }
  bool device_matrix_invertible() const { return invertible_; }
  const Rectangle& device_clip() const { return device_clip_; }
  const Rectangle& user_clip_bounds() const { return user_clip_; }
  const DashLengths& dash_lengths() const { return dash_; }
  double dash_phase() const { return dash_phase_; }
  double font_size() const { return font_size_; }
  const GStateColor& color(bool stroke) const { return stroke ? stroke_color_ : fill_color_; }
  const std::shared_ptr<GStateColorSpace>& color_space_record(bool stroke) const {
    return stroke ? stroke_space_ : fill_space_;
  }
  MorvaneContext* engine() const { return engine_; }
  pdfcolor::ColorSpaceCache* color_space_cache() const { return cache_; }

  // The content being played: resources of its names.
  const content::ContentRecord* content_record = nullptr;
  double fill_alpha = 1.0;
  double stroke_alpha = 1.0;
  std::int32_t rendering_intent = content::dl::kRelativeColorimetric;
  double line_width = 1.0;
  double miter_limit = 10.0;
  std::int32_t line_join = 0;
  std::int32_t line_cap = 0;
  double char_spacing = 0;
  double word_spacing = 0;
  // Tz as a fraction.
  double horizontal_scaling = 1.0;
  // The vertical move of T*: minus TL.
  double negated_leading = 0;
  std::int32_t text_render_mode = 0;
  double text_rise = 0;
  bool text_knockout = true;
  bool alpha_is_shape = false;
  // 0 Normal to 15 Luminosity.
  std::int32_t blend_mode = 0;
  bool fill_overprint = false;
  bool stroke_overprint = false;

 private:
  void Recompute();

  MorvaneContext* engine_;
  pdfcolor::ColorSpaceCache* cache_;
  std::shared_ptr<GStateColorSpace> fill_space_;
  std::shared_ptr<GStateColorSpace> stroke_space_;
  GStateColor fill_color_;
  GStateColor stroke_color_;
  Matrix ctm_;
  Matrix base_;
  Matrix device_;
  Matrix inverse_device_;
  bool invertible_ = false;
  double dash_phase_ = 0;
  DashLengths dash_;
  std::shared_ptr<const text::PDFFont> font_;
  double font_size_ = 0;
  Rectangle device_clip_;
  Rectangle user_clip_;
};

// The DeviceGray info a paint falls back to when it has no usable space.
pdfcolor::ColorSpaceInfo MakeDeviceGrayColorSpaceInfo(MorvaneContext& engine,
                                                      pdfcolor::ColorSpaceCache* cache);

// Makes a consumer's states: the initial one and copies, in the calling
// thread's transient heap with their destructors registered there.
class GStateConsumerContext {
 public:
  virtual ~GStateConsumerContext() = default;
  virtual GState* CreateGState() = 0;
  virtual GState* CloneGState(const GState& state) = 0;
};

// The context of states of type State (GState, or the render consumer's
// state): base matrix, device clip rectangle {x0, y0, x1, y1} and the
// document's colour-space cache. The consumers that do not paint take the
// defaults: identity and a clip of four zeros.
template <class State>
class GStateConsumerContextImpl : public GStateConsumerContext {
 public:
  explicit GStateConsumerContextImpl(pdfcolor::ColorSpaceCache* cache, const Matrix& base = {},
                                     const mvk::int_rectangle& clip = {})
      : base_(base), engine_(&GetMorvaneContext()), clip_(clip), cache_(cache) {}

  GState* CreateGState() override {
    const Rectangle clip{static_cast<double>(clip_.x0), static_cast<double>(clip_.y0),
                         static_cast<double>(clip_.x1) - clip_.x0,
                         static_cast<double>(clip_.y1) - clip_.y0};
    return Heap().template create<State>(engine_, base_, clip, cache_);
  }
  GState* CloneGState(const GState& state) override {
    return Heap().template create<State>(static_cast<const State&>(state));
  }

  void set_base_matrix(const Matrix& base) { base_ = base; }
  void set_device_clip(const mvk::int_rectangle& clip) { clip_ = clip; }

 private:
  static mvk::transient_heap& Heap();

  Matrix base_;
  MorvaneContext* engine_;
  mvk::int_rectangle clip_;
  pdfcolor::ColorSpaceCache* cache_;
};

// The calling thread's transient heap: the one a play installed.
mvk::transient_heap& CurrentStateHeap();

template <class State>
mvk::transient_heap& GStateConsumerContextImpl<State>::Heap() {
  return CurrentStateHeap();
}

}  // namespace morvane::pdf::render
