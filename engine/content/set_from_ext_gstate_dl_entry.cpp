/*
 * Decodes an ExtGState dictionary into plain fields that can be replayed without reading it again.
 * The constructor passes each key through one local helper, which skips missing values, converts
 * the rest and then raises the key's flag. A value it refuses throws out of the constructor, so no
 * half-read entry exists. Play hands the whole entry to the consumer, which asks has() to tell a
 * value that was set from a field's default.
 */
#include "engine/content/set_from_ext_gstate_dl_entry.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/content/dl_consumer.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/store/array.h"
#include "engine/store/byte_string_data.h"

namespace morvane::pdf::content {

namespace {

// The blend modes by number, 0 (Normal) to 15.
constexpr std::array<std::string_view, 16> kBlendModeNames = {
    "Normal",    "Multiply",   "Screen",    "Overlay", "Darken",     "Lighten",
    "ColorDodge", "ColorBurn", "HardLight", "SoftLight", "Difference", "Exclusion",
    "Hue",       "Saturation", "Color",     "Luminosity"};

// Throws for anything but a name, so the string (Saturation) is refused even though its text
// matches an intent.
std::string_view ExtGStateNameOf(const store::Object& name) {
  const store::ObjectValue& value = name.GetValue();
  if (value.kind != store::ObjectKind::kName) throw mvk::corrupt_data();
  return value.bytes->view();
}

// BM: a name, or an array whose first recognised name wins; Normal when
// none is recognised.
int ExtGStateBlendMode(const store::Object& value) {
  // An unknown name gives -1, which max turns into 0: Compatible therefore plays as Normal.
  if (value.GetKind() == store::ObjectKind::kName)
    return std::max(BlendModeNumber(ExtGStateNameOf(value)), 0);
  const store::Array modes = value.AsArray();
  for (std::size_t i = 0; i < modes.size(); ++i) {
    // Elements are checked only up to the first match. [3 /Multiply] throws at the 3, while
    // [/Multiply 3] returns 1 without looking at it.
    const int mode = BlendModeNumber(ExtGStateNameOf(modes.Get(i)));
    if (mode >= 0) return mode;
  }
  return 0;
}

// A constant alpha as the state takes it: in [0, 1]; NaN is opaque.
double ClampedAlpha(double alpha) {
  // Tested first because clamp's comparisons are all false for NaN and would let it through.
  if (std::isnan(alpha)) return 1.0;
  return std::clamp(alpha, 0.0, 1.0);
}

bool ExtGStateBoolean(const store::Object& value) {
  if (value.GetKind() != store::ObjectKind::kBoolean) throw mvk::corrupt_data();
  return value.GetValue().boolean != 0;
}

}  // namespace

// The position in the table is the mode's number, so reordering the names changes every stored
// blend mode. Matching is exact, including case.
int BlendModeNumber(std::string_view name) {
  for (std::size_t i = 0; i < kBlendModeNames.size(); ++i)
    if (kBlendModeNames[i] == name) return static_cast<int>(i);
  return -1;
}

SetFromExtGStateDLEntry::SetFromExtGStateDLEntry(mvk::transient_heap& heap,
                                                 std::string_view name,
                                                 const store::Dictionary& dictionary) {
  // The entry keeps only a view of the copy, so the heap must outlive it; the same holds for the
  // dash lengths below.
  name_ = store::ByteStringData::Copy(heap, name)->view();
  // Each key only when present and not null.
  auto read = [&](std::string_view key, Key flag, auto&& take) {
    const store::Object value = dictionary.Get(key);
    if (value.IsNull()) return;
    take(value);
    // Raised after the conversion, so a flag stands only for a value that was accepted.
    present_.set(flag);
  };
  read("LW", kLineWidth, [&](const store::Object& v) { line_width = v.GetNumber(); });
  read("LC", kLineCap, [&](const store::Object& v) { line_cap = v.GetInteger(); });
  read("LJ", kLineJoin, [&](const store::Object& v) { line_join = v.GetInteger(); });
  read("ML", kMiterLimit, [&](const store::Object& v) { miter_limit = v.GetNumber(); });
  read("D", kDash, [&](const store::Object& v) {
    const store::Array dash = v.AsArray();
    if (dash.size() < 2) throw mvk::corrupt_data();
    dash_phase = dash.GetNumber(1);
    const store::Array lengths = dash.GetArray(0);
    double* copy = heap.allocate_array<double>(lengths.size());
    bool all_zero = true;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
      copy[i] = lengths.GetNumber(i);
      if (copy[i] < 0) throw mvk::corrupt_data();
      all_zero = all_zero && copy[i] == 0;
    }
    // all_zero starts true and stays so for an empty array, hence the size test: [[] 0] is
    // accepted with a count of 0, [[0 0] 0] is refused.
    if (lengths.size() > 0 && all_zero) throw mvk::corrupt_data();
    dash_lengths = copy;
    dash_count = lengths.size();
  });
  read("RI", kRenderingIntent, [&](const store::Object& v) {
    const std::string_view intent = ExtGStateNameOf(v);
    // RelativeColorimetric has no branch of its own; it shares 1 with every unrecognised name.
    rendering_intent = intent == "AbsoluteColorimetric" ? 3
                       : intent == "Saturation"         ? 2
                       : intent == "Perceptual"         ? 0
                                                        : 1;
  });
  read("op", kFillOverprint, [&](const store::Object& v) { fill_overprint = ExtGStateBoolean(v); });
  read("OP", kStrokeOverprint, [&](const store::Object& v) {
    stroke_overprint = ExtGStateBoolean(v);
    // OP alone sets both.
    if (!present_[kFillOverprint]) {
      // op was read just before, so its flag shows whether the dictionary gave a value. With op
      // false and OP true the fill stays false; with OP true and op null it becomes true.
      fill_overprint = stroke_overprint;
      present_.set(kFillOverprint);
    }
  });
  read("BM", kBlendMode, [&](const store::Object& v) { blend_mode = ExtGStateBlendMode(v); });
  read("AIS", kAlphaIsShape, [&](const store::Object& v) { alpha_is_shape = ExtGStateBoolean(v); });
  read("ca", kFillAlpha, [&](const store::Object& v) { fill_alpha = ClampedAlpha(v.GetNumber()); });
  read("CA", kStrokeAlpha,
       [&](const store::Object& v) { stroke_alpha = ClampedAlpha(v.GetNumber()); });
  read("Font", kFont, [&](const store::Object& v) {
    const store::Array font = v.AsArray();
    if (font.size() < 2) throw mvk::corrupt_data();
    // Fetched unresolved because the entry stores the reference itself; a font dictionary written
    // directly in the array has none and is refused.
    const store::Object reference = font.GetUnresolved(0);
    if (reference.GetKind() != store::ObjectKind::kReference) throw mvk::corrupt_data();
    font_reference = reference.GetReference();
    font_size = font.GetNumber(1);
    font_store = dictionary.store();
  });
  // Only the flag matters here, so even /None raises it and the consumer must tell the cases
  // apart.
  read("SMask", kSoftMask, [](const store::Object&) {});
  read("TK", kTextKnockout, [&](const store::Object& v) { text_knockout = ExtGStateBoolean(v); });
}

// Works on the clamped values: a ca of 7 was stored as 1 and does not count, a CA of -2 was stored
// as 0 and does.
bool SetFromExtGStateDLEntry::uses_transparency() const {
  return (has(kBlendMode) && blend_mode != 0) || (has(kStrokeAlpha) && stroke_alpha != 1.0) ||
         (has(kFillAlpha) && fill_alpha != 1.0);
}

void SetFromExtGStateDLEntry::Play(DLConsumer& consumer, PlaybackCursor&) const {
  consumer.SetFromExtGState(*this);
}

}  // namespace morvane::pdf::content
