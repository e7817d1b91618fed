#include "engine/content/set_from_ext_gstate_dl_entry.h"

#include <array>
#include <cstring>

#include "engine/content/dl_consumer.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/store/array.h"
#include "engine/store/byte_string_data.h"

namespace morvane::pdf::content {

namespace {

// The blend modes by number, 0 (Normal) to 15.
constexpr std::array<std::string_view, 16> kBlendModes = {
    "Normal",    "Multiply",   "Screen",    "Overlay", "Darken",     "Lighten",
    "ColorDodge", "ColorBurn", "HardLight", "SoftLight", "Difference", "Exclusion",
    "Hue",       "Saturation", "Color",     "Luminosity"};

// The mode a name gives: its number, or -1 when unrecognised (Compatible
// included).
int BlendModeNumber(std::string_view name) {
  for (std::size_t i = 0; i < kBlendModes.size(); ++i)
    if (kBlendModes[i] == name) return static_cast<int>(i);
  return -1;
}

std::string_view NameOf(const store::Object& name) {
  const store::ObjectValue& value = name.GetValue();
  if (value.kind != store::ObjectKind::kName) throw mvk::corrupt_data();
  return value.bytes->view();
}

// BM: a name, or an array whose first recognised name wins; Normal when
// none is recognised.
int BlendMode(const store::Object& value) {
  if (value.GetKind() == store::ObjectKind::kName) return std::max(BlendModeNumber(NameOf(value)), 0);
  const store::Array modes = value.AsArray();
  for (std::size_t i = 0; i < modes.size(); ++i) {
    const int mode = BlendModeNumber(NameOf(modes.Get(i)));
    if (mode >= 0) return mode;
  }
  return 0;
}

bool AlphaBelowOne(const store::Dictionary& dictionary, std::string_view key) {
  const store::Object value = dictionary.Get(key);
  return !value.IsNull() && value.GetValue().GetNumber() != 1.0;
}

}  // namespace

SetFromExtGStateDLEntry::SetFromExtGStateDLEntry(mvk::transient_heap& heap,
                                                 std::string_view name,
                                                 store::Dictionary dictionary)
    : dictionary_(std::move(dictionary)) {
  name_ = store::ByteStringData::Copy(heap, name)->view();
  const store::Object blend = dictionary_.Get("BM");
  uses_transparency_ = (!blend.IsNull() && BlendMode(blend) != 0) ||
                       AlphaBelowOne(dictionary_, "CA") || AlphaBelowOne(dictionary_, "ca");
}

void SetFromExtGStateDLEntry::Play(DLConsumer& consumer, PlaybackCursor&) const {
  consumer.SetFromExtGState(*this);
}

}  // namespace morvane::pdf::content
