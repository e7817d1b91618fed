// nqdoc::Field: one dictionary of a document's interactive form (a widget,
// a field, a node of the name hierarchy, or the form itself as the root of
// inheritance), as the viewer drives it on the engine thread. Properties are
// addressed by key paths relative to the dictionary: components separated
// by "/" (and blanks), array elements by decimal index, "/Catalog" first to
// start at the document catalog. Getters with inherit climb the Parent
// chain up to the form dictionary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "docapi/nq/string.h"
#include "engine/document/page_id.h"

namespace nqdoc {

class BitmapAppearanceGenerator;
class FieldManager;

// Kinds of getPropertyType: those of the object store's values.
inline constexpr int kPropertyNone = 0;
inline constexpr int kPropertyBoolean = 1;
inline constexpr int kPropertyInteger = 2;
inline constexpr int kPropertyReal = 3;
inline constexpr int kPropertyName = 4;
inline constexpr int kPropertyString = 5;
inline constexpr int kPropertyArray = 6;
inline constexpr int kPropertyDictionary = 7;  // a stream too
inline constexpr int kPropertyReference = 8;
inline constexpr int kPropertyInteger64 = 9;

// Kinds of getFieldType.
inline constexpr int kFieldText = 0;
inline constexpr int kFieldComboBox = 1;
inline constexpr int kFieldListBox = 2;
inline constexpr int kFieldCheckBox = 3;
inline constexpr int kFieldRadioButton = 4;
inline constexpr int kFieldPushButton = 5;
inline constexpr int kFieldOther = 6;

class Annotation {
 public:
  // Receives a stream's decoded bytes block by block; read answers false to
  // stop, finish comes once after the last block.
  class StreamReader {
   public:
    virtual ~StreamReader() = default;
    virtual bool read(const char* data, std::size_t length) = 0;
    virtual void finish() = 0;
  };
  virtual ~Annotation() = default;
};

class Field : public Annotation {
 public:
  virtual int getPropertyType(const nq::String& key, bool inherit) = 0;
  virtual int getIntegerProperty(const nq::String& key, int defaultValue, bool inherit) = 0;
  virtual bool setIntegerProperty(const nq::String& key, int value) = 0;
  virtual float getRealProperty(const nq::String& key, float defaultValue, bool inherit) = 0;
  virtual bool setRealProperty(const nq::String& key, float value) = 0;
  virtual float getNumberProperty(const nq::String& key, float defaultValue, bool inherit) = 0;
  virtual nq::String getStringProperty(const nq::String& key, bool inherit) = 0;
  virtual bool setStringProperty(const nq::String& key, const nq::String& value) = 0;
  virtual nq::String getNameProperty(const nq::String& key, bool inherit) = 0;
  virtual bool setNameProperty(const nq::String& key, const nq::String& name) = 0;
  virtual bool getBooleanProperty(const nq::String& key, bool defaultValue, bool inherit) = 0;
  virtual bool getStreamProperty(const nq::String& key, StreamReader& reader, bool inherit) = 0;
  virtual bool getCharacterStreamProperty(const nq::String& key, std::vector<char>& text,
                                          bool inherit) = 0;
  virtual bool getBinaryStreamProperty(const nq::String& key, std::vector<unsigned char>& bytes,
                                       bool inherit) = 0;
  virtual bool setCharacterStreamProperty(const nq::String& key, const std::vector<char>& text) = 0;
  virtual bool setBinaryStreamProperty(const nq::String& key,
                                       const std::vector<unsigned char>& bytes) = 0;
  virtual bool setReferenceProperty(const nq::String& key, const nq::String& sourceKey,
                                    bool inheritSource) = 0;
  virtual bool deleteProperty(const nq::String& key) = 0;
  virtual std::size_t getPropertyCount(const nq::String& key, bool inherit) = 0;
  virtual nq::String getPropertyKey(const nq::String& key, std::size_t index, bool inherit) = 0;
  virtual bool createDictionaryProperty(const nq::String& key) = 0;
  virtual bool createStreamDictionaryProperty(const nq::String& key) = 0;
  virtual bool createArrayProperty(const nq::String& key) = 0;
  virtual std::size_t getArrayLength(const nq::String& key, bool inherit) = 0;
  virtual morvane::pdf::document::PageID getPageID() = 0;
  // Appearance generation: 1 vector text, 2 an image, 0 nothing made.
  virtual int generateAppearance(const nq::String& value, BitmapAppearanceGenerator* generator) = 0;
  virtual void generateImageAppearance(const std::vector<unsigned char>& imageData,
                                       const std::shared_ptr<std::vector<unsigned char>>& alphaData,
                                       std::size_t width, std::size_t height) = 0;
  virtual void removeImageAppearance() = 0;
  virtual bool getAppearance(std::vector<char>& content, bool withoutVariableText) = 0;
  virtual bool setTemporaryAppearance(const nq::String& key, std::vector<char>&& content) = 0;
  virtual void resetTemporaryAppearance() = 0;
  virtual FieldManager* getFieldManager() = 0;
  virtual std::shared_ptr<Field> getFieldProperty(const nq::String& key, bool inherit) = 0;
  virtual void setAutoFontSize(float size) = 0;
  virtual std::size_t setValidationViolator(bool violates) = 0;
  virtual bool isValidationViolator() = 0;
  virtual bool isSameField(Field* other) = 0;
  virtual bool isDifferentField(Field* other) = 0;
  virtual std::string getFullyQualifiedName() = 0;
  virtual int getFieldType() = 0;
};

}  // namespace nqdoc
