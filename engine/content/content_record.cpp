/*
 * Opens the content bytes of forms, glyph procedures and pages, and settles in the form and page
 * constructors which resources their names use. Single streams go through OpenStreamContent, where
 * a failure reaches the caller. A page's Contents array is joined into one stream instead, and its
 * unusable parts are left out.
 */
#include "engine/content/content_record.h"

#include <utility>

#include "engine/document/page_boxes.h"
#include "engine/foundation/base/engine_pointers.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/data_io/data_store_stream.h"
#include "engine/foundation/data_io/owned_memory_data_store.h"
#include "engine/store/array.h"
#include "engine/store/container_impl.h"
#include "engine/store/union_data_block_stream.h"

namespace morvane::pdf::content {

namespace {

// Resources as a content record takes them: absent or null gives none.
std::optional<store::Dictionary> OptionalResources(const store::Object& value) {
  // Null has to be tested first, because other kinds go on to AsDictionary, which makes a page
  // with /Resources 5 throw from its constructor.
  if (value.GetKind() == store::ObjectKind::kNull) return std::nullopt;
  return value.AsDictionary();
}

// Content is never encoded by an image-only filter. A stream that names one
// is no content (decoding it as content is how a small file makes
// gigabytes of it: a JBIG2 page 100,000 pixels square).
bool HasImageOnlyFilter(const store::Dictionary& stream) {
  // One match anywhere in the filter chain is enough, so [/FlateDecode /DCTDecode] is refused too.
  for (const std::string& name : stream.GetFilterNames()) {
    if (name == "DCTDecode" || name == "DCT" || name == "JPXDecode" || name == "JBIG2Decode" ||
        name == "CCITTFaxDecode" || name == "CCF")
      return true;
  }
  return false;
}

}  // namespace

mvk::owned_data_block_stream OpenStreamContent(const store::Dictionary& stream) {
  // Replaced data come before the filter test, so they open even when the dictionary still names
  // an image filter.
  if (stream.payload().HasReplacedData()) return stream.OpenReplacedStream();
  if (HasImageOnlyFilter(stream)) throw mvk::corrupt_data();
  return stream.OpenStream(true, nullptr);
}

FormXObjectContentRecord::FormXObjectContentRecord(
    std::optional<store::Dictionary> inherited_resources, store::Dictionary form)
    : form_(std::move(form)), inherited_resources_(std::move(inherited_resources)) {
  // Read from form_, since the parameter has been moved from. A form's own Resources stand alone:
  // a name missing there is not looked up in the inherited ones.
  resources_ = form_.GetOptionalDictionary("Resources");
  if (!resources_) resources_ = inherited_resources_;
}

mvk::owned_data_block_stream FormXObjectContentRecord::OpenContentStream() const {
  return OpenStreamContent(form_);
}

}  // namespace morvane::pdf::content

namespace morvane::pdf::text {

mvk::owned_data_block_stream Type3FontContentRecord::OpenContentStream() const {
  return content::OpenStreamContent(glyph_procedure_);
}

}  // namespace morvane::pdf::text

namespace morvane::pdf::document {

PageContentRecord::PageContentRecord(store::Dictionary page) : page_(std::move(page)) {
  // The look-up gets a copy, so page_ goes on naming the page itself.
  store::Dictionary walker = page_;
  resources_ = content::OptionalResources(GetInheritedAttribute(walker, "Resources", false));
}

mvk::owned_data_block_stream PageContentRecord::OpenContentStream() const {
  const store::Object contents = page_.Get("Contents");
  switch (contents.GetKind()) {
    case store::ObjectKind::kNull: {
      // The store has length 0, so this byte only supplies a valid address, which static storage
      // keeps valid after the return.
      static const char kNothing = 0;
      return mvk::make_data_store_stream(
          std::make_shared<mvk::owned_memory_data_store>(&kNothing, 0));
    }
    case store::ObjectKind::kDictionary:
      return content::OpenStreamContent(contents.AsDictionary());
    case store::ObjectKind::kArray: {
      const store::Array parts = contents.AsArray();
      auto joined = mvk::make_engine_unique<store::UnionDataBlockStream>(true);
      for (std::size_t i = 0; i < parts.size(); ++i) {
        const store::Object part = parts.Get(i);
        // A part that is no content stream is passed over, as one that
        // cannot be decoded is.
        if (part.GetKind() != store::ObjectKind::kDictionary) continue;
        const store::Dictionary stream = part.AsDictionary();
        bool content_stream = false;
        try {
          // Same order as in OpenStreamContent. If the filters cannot be read, content_stream
          // stays false and only this part is lost.
          content_stream =
              stream.payload().HasReplacedData() || !content::HasImageOnlyFilter(stream);
        } catch (const mvk::corrupt_data&) {
        }
        if (content_stream) joined->AddMember(stream);
      }
      // Both counts matter: in [7 12 0 R] one member is joined, but parts.Get(0) is the number 7.
      if (joined->member_count() == 1 && parts.size() == 1)
        return content::OpenStreamContent(parts.Get(0).AsDictionary());
      // With no member joined, as for an empty array, the page plays as empty content.
      return joined;
    }
    default:
      throw mvk::corrupt_data();
  }
}

}  // namespace morvane::pdf::document
