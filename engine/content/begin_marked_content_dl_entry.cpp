/*
 * Resolves the tag and property list of a marked-content operator in the constructor, copying what
 * it keeps into the given heap, so that playback needs neither the parser's operands nor the
 * resources. Play then just hands the finished entry to the consumer, which reads it through the
 * accessors.
 */
#include "engine/content/begin_marked_content_dl_entry.h"

#include "engine/content/content_record.h"
#include "engine/content/content_resources.h"
#include "engine/content/dl_consumer.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/store/byte_string_data.h"
#include "engine/store/content_stream_container.h"

namespace morvane::pdf::content {

namespace {

// StructParents of the page or form whose content this is; empty when
// absent, mvk::corrupt_data when not an integer.
std::optional<std::int32_t> StructParents(const ContentRecord& record) {
  const store::Object content = record.GetContentObject();
  if (content.GetKind() != store::ObjectKind::kDictionary) return std::nullopt;
  const store::Object value = content.AsDictionary().Get("StructParents");
  // Absence is tested first because it is a normal case, whereas a value of the wrong type must
  // throw.
  if (value.IsNull()) return std::nullopt;
  return value.GetValue().GetInteger();
}

}  // namespace

BeginMarkedContentDLEntry::BeginMarkedContentDLEntry(mvk::transient_heap& heap,
                                                     const ParserOperand* tag,
                                                     const ParserOperand* properties,
                                                     bool sequence, const ContentRecord& record)
    : sequence_(sequence) {
  if (tag) {
    has_tag_ = true;
    // tag_ is only a view of this copy, so the heap has to outlive the entry.
    tag_ = store::ByteStringData::Copy(heap, tag->GetName().view())->view();
    is_figure_ = tag_ == "Figure";
  }
  if (!properties) return;
  has_properties_ = true;
  properties_ = CopyOperand(*properties, heap);
  if (properties->kind == store::ObjectKind::kDictionary) {
    const ParserOperand* mcid = properties->container->Find("MCID");
    if (mcid && mcid->kind == store::ObjectKind::kInteger) {
      const std::optional<std::int32_t> parents = StructParents(record);
      has_mcid_ = parents.has_value();
      has_listed_mcid_ = true;
      mcid_ = mcid->integer;
      // 0 is also a possible StructParents value, so has_mcid_ tells whether this one counts. With
      // MCID 5 and no StructParents, listed_mcid() gives 5 and mcid() is empty.
      struct_parents_ = parents.value_or(0);
    }
    return;
  }
  const std::string_view name = properties->GetName().view();
  const std::optional<store::Dictionary> resource =
      FindResourceAsDictionary(record.GetResources(), "Properties", name);
  // A name the resources do not resolve is no error: the entry keeps the copied name but gets no
  // identifier.
  if (!resource) return;
  if (tag_ == "OC") {
    if (!name.empty()) {
      has_optional_content_ = true;
      // Points into the entry's own copy, not at name, which views the parser's operand.
      optional_content_name_ = properties_.bytes->view();
    }
    return;
  }
  const store::Object mcid = resource->Get("MCID");
  // An MCID of another type is ignored, unlike a StructParents of another type, which throws.
  if (mcid.GetKind() != store::ObjectKind::kInteger) return;
  // Set before the StructParents lookup, so the stated MCID survives the early return below.
  has_listed_mcid_ = true;
  mcid_ = mcid.GetValue().integer;
  // Content without StructParents has no MCID, whether the property list
  // is inline or named.
  const std::optional<std::int32_t> parents = StructParents(record);
  if (!parents) return;
  has_mcid_ = true;
  struct_parents_ = *parents;
}

void BeginMarkedContentDLEntry::Play(DLConsumer& consumer, PlaybackCursor&) const {
  consumer.BeginMarkedContent(*this);
}

}  // namespace morvane::pdf::content
