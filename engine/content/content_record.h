// Content records: where a display list's content stream comes from and
// which resources its names refer to. Every display list owns one; every
// resource look-up of the populator and of the consumers goes through it.
// A page's record joins the page's content streams; a form XObject's (also
// used for soft-mask groups and pattern cells) and a Type 3 glyph
// procedure's read one stream. Resources handed down from the page
// (inherited resources) pass unchanged to every form, pattern and soft mask
// opened below it, however deep: a nested form without Resources uses the
// page's, not those of the form that invoked it.
#pragma once

#include <cstddef>
#include <optional>

#include "engine/foundation/data_io/data_block_stream.h"
#include "engine/store/dictionary.h"
#include "engine/store/object.h"

namespace morvane::pdf::content {

class ContentRecord {
 public:
  virtual ~ContentRecord() = default;

  // A new stream over the content, from its first byte.
  virtual mvk::owned_data_block_stream OpenContentStream() const = 0;
  // The content's object: the form or glyph stream, or the page dictionary.
  virtual store::Object GetContentObject() const = 0;
  // The resources this content's names are looked up in.
  virtual std::optional<store::Dictionary> GetResources() const = 0;
  // The resources handed to forms and soft-mask groups invoked from this
  // content, for use when they have none of their own.
  virtual std::optional<store::Dictionary> GetInheritedResources() const = 0;
  // The same value as the inherited resources, in every record.
  std::optional<store::Dictionary> GetOuterResources() const { return GetInheritedResources(); }
  // The bytes the record occupies.
  virtual std::size_t GetSize() const = 0;
};

// The decoded data of a stream object, or the data that replaced them in
// memory when the replacement applies to the current version.
mvk::owned_data_block_stream OpenStreamContent(const store::Dictionary& stream);

// A form XObject's content (also a soft-mask group's and a pattern cell's):
// its own Resources, else the inherited ones.
class FormXObjectContentRecord : public ContentRecord {
 public:
  // A Resources that is neither a dictionary nor null is mvk::corrupt_data.
  FormXObjectContentRecord(std::optional<store::Dictionary> inherited_resources,
                           store::Dictionary form);

  mvk::owned_data_block_stream OpenContentStream() const override;
  store::Object GetContentObject() const override { return form_; }
  std::optional<store::Dictionary> GetResources() const override { return resources_; }
  std::optional<store::Dictionary> GetInheritedResources() const override {
    return inherited_resources_;
  }
  std::size_t GetSize() const override { return sizeof(*this); }

 private:
  store::Dictionary form_;
  std::optional<store::Dictionary> resources_;
  std::optional<store::Dictionary> inherited_resources_;
};

}  // namespace morvane::pdf::content

namespace morvane::pdf::text {

// A Type 3 glyph procedure's content: the font's Resources when it has
// them, else the inherited resources the caller of the glyph gives.
class Type3FontContentRecord : public content::ContentRecord {
 public:
  Type3FontContentRecord(store::Dictionary glyph_procedure,
                         std::optional<store::Dictionary> font_resources,
                         std::optional<store::Dictionary> inherited_resources)
      : glyph_procedure_(std::move(glyph_procedure)),
        font_resources_(std::move(font_resources)),
        inherited_resources_(std::move(inherited_resources)) {}

  mvk::owned_data_block_stream OpenContentStream() const override;
  store::Object GetContentObject() const override { return glyph_procedure_; }
  std::optional<store::Dictionary> GetResources() const override {
    return font_resources_ ? font_resources_ : inherited_resources_;
  }
  std::optional<store::Dictionary> GetInheritedResources() const override {
    return inherited_resources_;
  }
  std::size_t GetSize() const override { return sizeof(*this); }

 private:
  store::Dictionary glyph_procedure_;
  std::optional<store::Dictionary> font_resources_;
  std::optional<store::Dictionary> inherited_resources_;
};

}  // namespace morvane::pdf::text

namespace morvane::pdf::document {

// A page's content: its Contents (a stream, or an array of streams read one
// after the other as one content, with a space after each so that the last
// token of one cannot run into the first of the next) and its Resources,
// inherited from the page tree.
class PageContentRecord : public content::ContentRecord {
 public:
  // Resources that is neither a dictionary nor null is mvk::corrupt_data.
  explicit PageContentRecord(store::Dictionary page);

  // No Contents: empty content. A member of a Contents array that is not a
  // stream is passed over, as one whose data cannot be read is; Contents of
  // any other kind than a stream or an array is mvk::corrupt_data.
  mvk::owned_data_block_stream OpenContentStream() const override;
  store::Object GetContentObject() const override { return page_; }
  std::optional<store::Dictionary> GetResources() const override { return resources_; }
  std::optional<store::Dictionary> GetInheritedResources() const override { return resources_; }
  std::size_t GetSize() const override { return sizeof(*this); }

 private:
  store::Dictionary page_;
  std::optional<store::Dictionary> resources_;
};

}  // namespace morvane::pdf::document
