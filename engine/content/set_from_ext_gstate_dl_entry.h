// The entry of a gs operator: one per ExtGState name of a display list,
// shared by every gs of that name. It keeps the resource name and the
// ExtGState dictionary, which the graphics-state consumers read when they
// play it, and knows whether the dictionary asks for transparency (a text
// object that sets such a state is marked as one that holds transparency).
#pragma once

#include <string_view>

#include "engine/content/dl_entry.h"
#include "engine/foundation/base/transient_heap.h"
#include "engine/store/dictionary.h"

namespace morvane::pdf::content {

class SetFromExtGStateDLEntry final : public DLEntry {
 public:
  // The name is copied into heap. A BM of the wrong kind is
  // mvk::corrupt_data.
  SetFromExtGStateDLEntry(mvk::transient_heap& heap, std::string_view name,
                          store::Dictionary dictionary);

  void Play(DLConsumer& consumer, PlaybackCursor& cursor) const override;
  Kind GetKind() const override { return kExtGState; }

  std::string_view name() const { return name_; }
  const store::Dictionary& dictionary() const { return dictionary_; }
  // BM names a mode other than Normal, or CA or ca is not 1; a soft mask
  // alone does not count.
  bool uses_transparency() const { return uses_transparency_; }

 private:
  std::string_view name_;
  store::Dictionary dictionary_;
  bool uses_transparency_ = false;
};

}  // namespace morvane::pdf::content
