// The entry of BMC, BDC, MP and DP: what the consumers need of the tag and
// the property list, resolved once while the list is written: the tag, a
// copy of the properties (an inline dictionary or a name of the Properties
// resources), the marked-content identifier of tagged structure with the
// StructParents of the page or form, whether the tag is Figure, and for
// optional content the name of the property list. EMC is an opcode of its
// own (3), which MP and DP are followed by at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/content/dl_entry.h"
#include "engine/foundation/base/transient_heap.h"
#include "engine/store/dictionary.h"
#include "engine/store/parser_operand.h"

namespace morvane::pdf::content {

class ContentRecord;

class BeginMarkedContentDLEntry final : public DLEntry {
 public:
  // tag and properties may be null. A property list that is neither a
  // dictionary nor a name, or a StructParents that is not an integer, is
  // mvk::corrupt_data. An MCID on content without StructParents is not
  // recorded.
  BeginMarkedContentDLEntry(mvk::transient_heap& heap, const ParserOperand* tag,
                            const ParserOperand* properties, bool sequence,
                            const ContentRecord& record);

  void Play(DLConsumer& consumer, PlaybackCursor& cursor) const override;
  Kind GetKind() const override { return kMarkedContent; }

  bool has_tag() const { return has_tag_; }
  std::string_view tag() const { return tag_; }
  // The copied property list, or null.
  const ParserOperand* properties() const { return has_properties_ ? &properties_ : nullptr; }
  bool sequence() const { return sequence_; }
  bool is_figure() const { return is_figure_; }
  std::optional<std::int32_t> mcid() const {
    return has_mcid_ ? std::optional<std::int32_t>(mcid_) : std::nullopt;
  }
  // The MCID the property list states, whether or not the content has
  // StructParents (a structure element's MCID with /Pg names it so).
  std::optional<std::int32_t> listed_mcid() const {
    return has_listed_mcid_ ? std::optional<std::int32_t>(mcid_) : std::nullopt;
  }
  std::int32_t struct_parents() const { return struct_parents_; }
  // For BDC with the tag OC and a named property list: that name.
  std::optional<std::string_view> optional_content_name() const {
    return has_optional_content_ ? std::optional<std::string_view>(optional_content_name_)
                                 : std::nullopt;
  }

 private:
  bool has_tag_ = false;
  bool has_properties_ = false;
  bool sequence_;
  bool is_figure_ = false;
  bool has_mcid_ = false;
  bool has_listed_mcid_ = false;
  bool has_optional_content_ = false;
  std::int32_t mcid_ = 0;
  std::int32_t struct_parents_ = 0;
  std::string_view tag_;
  std::string_view optional_content_name_;
  ParserOperand properties_;
};

}  // namespace morvane::pdf::content
