// The entry of a gs operator: one per ExtGState name of a display list,
// shared by every gs of that name. The dictionary is read once, while the
// list is written, into every graphics-state parameter it sets, each with
// a presence flag; the consumers take what they need when they play it
// (the render consumer all of it, the graphics-state consumer the font,
// text extraction nothing, the content writer the name). A soft mask is
// only noted: the consumer reads SMask again when it builds one.
#pragma once

#include <bitset>
#include <cstdint>
#include <string_view>

#include "engine/content/dl_entry.h"
#include "engine/foundation/base/transient_heap.h"
#include "engine/store/dictionary.h"
#include "engine/store/object_reference.h"

namespace morvane::pdf::store {
class Store;
}

namespace morvane::pdf::content {

class SetFromExtGStateDLEntry final : public DLEntry {
 public:
  // The keys read, in the order the render consumer applies them.
  enum Key : int {
    kLineWidth,        // LW
    kLineCap,          // LC
    kLineJoin,         // LJ
    kMiterLimit,       // ML
    kDash,             // D
    kAlphaIsShape,     // AIS
    kFillAlpha,        // ca
    kStrokeAlpha,      // CA
    kFont,             // Font
    kTextKnockout,     // TK
    kBlendMode,        // BM
    kStrokeOverprint,  // OP
    kFillOverprint,    // op
    kRenderingIntent,  // RI
    kSoftMask,         // SMask (flag only)
    kKeyCount,
  };

  // The name and the dash lengths are copied into heap. A value of the
  // wrong kind (an LC that is a real, a BM that is a number, a Font whose
  // first element is not a reference, a D with no phase, a negative dash
  // length or lengths all zero, ...) is mvk::corrupt_data. ca and CA are
  // clamped to [0, 1] (NaN reads as 1).
  SetFromExtGStateDLEntry(mvk::transient_heap& heap, std::string_view name,
                          const store::Dictionary& dictionary);

  void Play(DLConsumer& consumer, PlaybackCursor& cursor) const override;
  Kind GetKind() const override { return kExtGState; }

  std::string_view name() const { return name_; }
  bool has(Key key) const { return present_[key]; }
  bool any() const { return present_.any(); }
  // BM names a mode other than Normal, or CA or ca is not 1; a soft mask
  // alone does not count.
  bool uses_transparency() const;

  double line_width = 0;
  std::int32_t line_cap = 0;
  std::int32_t line_join = 0;
  double miter_limit = 0;
  double dash_phase = 0;
  std::uint64_t dash_count = 0;
  const double* dash_lengths = nullptr;
  bool alpha_is_shape = false;
  double fill_alpha = 1;
  double stroke_alpha = 1;
  store::ObjectReference font_reference{};
  // The store the font reference is resolved in.
  store::Store* font_store = nullptr;
  double font_size = 0;
  bool text_knockout = true;
  std::int32_t blend_mode = 0;
  bool stroke_overprint = false;
  bool fill_overprint = false;
  std::int32_t rendering_intent = 1;

 private:
  std::string_view name_;
  std::bitset<kKeyCount> present_;
};

// The number of a blend-mode name (0 Normal to 15 Luminosity), or -1 for
// a name it does not know (Compatible included).
int BlendModeNumber(std::string_view name);

}  // namespace morvane::pdf::content
