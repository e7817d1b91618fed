// empdf::PDFField: one dictionary of the interactive-form tree (a widget, a
// field, a node of the name hierarchy, or the form dictionary acting as the
// last parent), read and written through key paths in the document's store
// at its current version. Fields keep nothing between calls but the auto
// font size: every call resolves its key anew. Two objects over one
// dictionary are the same field (isSameField).
//
// Every interface operation catches what the store throws, reports it as
// "PDFField::<operation>" (severity 0) and answers its neutral value.
// Parent chains are climbed in bounded loops: a chain of more than
// mvk::kFieldCycleGuardSteps links (a loop in a damaged file) is reported
// and answers the neutral value.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "docapi/nq/field.h"
#include "engine/foundation/base/rectangle.h"
#include "engine/store/container_impl.h"
#include "engine/store/dictionary.h"
#include "engine/store/object_reference.h"

namespace empdf {

class PDFDocument;
class PDFFieldManager;

class PDFField final : public nqdoc::Field, public std::enable_shared_from_this<PDFField> {
 public:
  class CharacterStreamReader final : public nqdoc::Annotation::StreamReader {
   public:
    explicit CharacterStreamReader(std::vector<char>& text) : text_(text) {}
    bool read(const char* data, std::size_t length) override;
    // The collected bytes, a PDF text string, become UTF-8.
    void finish() override;

   private:
    std::vector<char>& text_;
  };
  class BinaryStreamReader final : public nqdoc::Annotation::StreamReader {
   public:
    explicit BinaryStreamReader(std::vector<unsigned char>& bytes) : bytes_(bytes) {}
    bool read(const char* data, std::size_t length) override;
    void finish() override {}

   private:
    std::vector<unsigned char>& bytes_;
  };

  // A field on the engine heap; manager may be null.
  static std::shared_ptr<PDFField> create(PDFDocument* document, PDFFieldManager* manager,
                                          const morvane::pdf::document::PageID& page,
                                          const morvane::pdf::store::Dictionary& dictionary);

  PDFField(PDFDocument* document, PDFFieldManager* manager,
           const morvane::pdf::document::PageID& page, morvane::pdf::store::Dictionary dictionary);
  ~PDFField() override;

  // ---- nqdoc::Field: properties
  int getPropertyType(const nq::String& key, bool inherit) override;
  int getIntegerProperty(const nq::String& key, int defaultValue, bool inherit) override;
  bool setIntegerProperty(const nq::String& key, int value) override;
  float getRealProperty(const nq::String& key, float defaultValue, bool inherit) override;
  bool setRealProperty(const nq::String& key, float value) override;
  float getNumberProperty(const nq::String& key, float defaultValue, bool inherit) override;
  nq::String getStringProperty(const nq::String& key, bool inherit) override;
  bool setStringProperty(const nq::String& key, const nq::String& value) override;
  nq::String getNameProperty(const nq::String& key, bool inherit) override;
  bool setNameProperty(const nq::String& key, const nq::String& name) override;
  bool getBooleanProperty(const nq::String& key, bool defaultValue, bool inherit) override;
  bool getStreamProperty(const nq::String& key, StreamReader& reader, bool inherit) override;
  bool getCharacterStreamProperty(const nq::String& key, std::vector<char>& text,
                                  bool inherit) override;
  bool getBinaryStreamProperty(const nq::String& key, std::vector<unsigned char>& bytes,
                               bool inherit) override;
  bool setCharacterStreamProperty(const nq::String& key, const std::vector<char>& text) override;
  bool setBinaryStreamProperty(const nq::String& key,
                               const std::vector<unsigned char>& bytes) override;
  bool setReferenceProperty(const nq::String& key, const nq::String& sourceKey,
                            bool inheritSource) override;
  bool deleteProperty(const nq::String& key) override;
  std::size_t getPropertyCount(const nq::String& key, bool inherit) override;
  nq::String getPropertyKey(const nq::String& key, std::size_t index, bool inherit) override;
  bool createDictionaryProperty(const nq::String& key) override;
  bool createStreamDictionaryProperty(const nq::String& key) override;
  bool createArrayProperty(const nq::String& key) override;
  std::size_t getArrayLength(const nq::String& key, bool inherit) override;

  // ---- nqdoc::Field: kind, identity, appearances
  morvane::pdf::document::PageID getPageID() override { return page_; }
  // Appearances are made by the field layouts (field_layout.h):
  // generateAppearance answers 1 for vector text, 2 for an image, 0 when no
  // layout applies or it failed. getAppearance answers the normal
  // appearance's bytes, for text fields and combo boxes optionally without
  // their text and images.
  int generateAppearance(const nq::String& value,
                         nqdoc::BitmapAppearanceGenerator* generator) override;
  void generateImageAppearance(const std::vector<unsigned char>& imageData,
                               const std::shared_ptr<std::vector<unsigned char>>& alphaData,
                               std::size_t width, std::size_t height) override;
  void removeImageAppearance() override;
  bool getAppearance(std::vector<char>& content, bool withoutVariableText) override;
  bool setTemporaryAppearance(const nq::String& key, std::vector<char>&& content) override;
  void resetTemporaryAppearance() override;
  nqdoc::FieldManager* getFieldManager() override;
  std::shared_ptr<nqdoc::Field> getFieldProperty(const nq::String& key, bool inherit) override;
  void setAutoFontSize(float size) override { autoFontSize_ = size; }
  std::size_t setValidationViolator(bool violates) override;
  bool isValidationViolator() override;
  bool isSameField(nqdoc::Field* other) override;
  bool isDifferentField(nqdoc::Field* other) override { return !isSameField(other); }
  std::string getFullyQualifiedName() override;
  int getFieldType() override;

  // ---- The engine's own
  std::optional<morvane::pdf::store::ObjectReference> getReferenceProperty(const nq::String& key,
                                                                          bool inherit);
  bool setStreamProperty(const nq::String& key, const void* data, std::size_t length);
  // The normalised Rect; a missing or malformed one throws.
  morvane::Rectangle getRect() const;
  const morvane::pdf::store::Dictionary& getFieldDictionary() const { return dictionary_; }
  PDFDocument* document() const { return document_; }
  double autoFontSize() const { return autoFontSize_; }
  bool isReadOnly();
  bool isRequired();
  bool isHidden();
  bool isNoView();
  bool hasValue();
  bool ensureDictionaryProperty(const nq::String& key, bool inherit, bool replace);
  bool ensureStreamDictionaryProperty(const nq::String& key, bool inherit, bool replace);
  bool ensureArrayProperty(const nq::String& key, bool inherit, bool replace);
  // Out of the parent's Fields (or Kids) and out of the form's CO, which
  // goes when it becomes empty. Store errors pass to the caller.
  void removeFromForm();

  // The parent: Parent when it is a dictionary, else the form dictionary
  // unless this is it; none for the form. Another kind of Parent throws.
  std::optional<morvane::pdf::store::Dictionary> parentDictionary() const;
  // The key resolved from this dictionary (or the catalog): empty when it
  // designates nothing. followLast: a reference in the last step is
  // followed.
  std::optional<morvane::pdf::store::Object> resolveProperty(std::string_view key,
                                                            bool followLast) const;

 private:
  struct Container;
  std::optional<Container> resolvePropertyContainer(std::string_view key) const;
  // The first value of the chain (this dictionary, then its parents) for
  // which accept answers true; nothing past the chain's end.
  template <class Accept>
  std::optional<morvane::pdf::store::Object> findInherited(std::string_view key, bool inherit,
                                                          bool followLast, Accept accept) const;
  bool integerFlag(const char* key, std::int32_t bit);
  std::optional<morvane::pdf::store::Dictionary> formDictionary() const;

  PDFDocument* document_;
  PDFFieldManager* manager_;
  morvane::pdf::document::PageID page_;
  morvane::pdf::store::Dictionary dictionary_;
  double autoFontSize_ = 0;
};

// Components joined by " /": combineKeys({"AP", "N"}) is "AP /N".
nq::String combineKeys(std::initializer_list<const char*> components);

// A stream: data in the file, or data set in memory.
inline bool isStreamDictionary(const morvane::pdf::store::Dictionary& dictionary) {
  return dictionary.payload().HasStream() || dictionary.payload().HasReplacedData();
}

// The same dictionary: the same store node.
inline bool sameDictionary(const morvane::pdf::store::Object& a,
                           const morvane::pdf::store::Object& b) {
  return a.node() != nullptr && a.node() == b.node();
}

}  // namespace empdf
