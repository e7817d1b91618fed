/*
 * Reads and changes a field's dictionary by text keys such as "AP /N". Getters go through
 * findInherited, which looks in the field and, if asked, climbs through its parents to the form;
 * setters find the container of the last key part and write there without climbing. Most bodies
 * run in fieldGuarded, which turns an exception into a report and a fallback value. Type, flags,
 * name and appearance methods build on these. Whatever touches the form or makes objects needs a
 * document with a store, and violators and temporary appearances need the manager.
 */
#include "docapi/empdf/pdf_field.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <new>

#include "docapi/empdf/error_texts.h"
#include "docapi/empdf/field_layout.h"
#include "docapi/empdf/ap_content_stream_writer.h"
#include "docapi/empdf/pdf_document.h"
#include "docapi/empdf/pdf_field_manager.h"
#include "engine/foundation/base/cycle_guard.h"
#include "engine/foundation/base/engine_heap.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/foundation/pdf/text_string_reader.h"
#include "engine/store/array.h"
#include "engine/store/container_impl.h"
#include "engine/store/store.h"

namespace empdf {

namespace store = morvane::pdf::store;
using store::ObjectKind;

namespace {

constexpr char kCatalogKey[] = "/Catalog";
// "/Catalog" and the " /" that always follows it in the program's keys.
constexpr std::size_t kCatalogCut = 10;
constexpr std::size_t kStreamBlock = 2048;

// A blank and a backslash divide a key just as a slash does, so an entry whose name holds one of
// them can't be looked up by key.
bool isKeyDelimiter(char c) { return c == ' ' || c == '\\' || c == '/'; }

// The parts are views into key, so its text must outlive them. A run of delimiters counts as one
// and yields no empty part: "AP /N" gives "AP" and "N", and a key of blanks gives nothing.
std::vector<std::string_view> splitKey(std::string_view key) {
  std::vector<std::string_view> parts;
  std::size_t i = 0;
  while (i < key.size()) {
    while (i < key.size() && isKeyDelimiter(key[i])) ++i;
    const std::size_t start = i;
    while (i < key.size() && !isKeyDelimiter(key[i])) ++i;
    if (i > start) parts.push_back(key.substr(start, i - start));
  }
  return parts;
}

// A decimal index that makes up the whole text and fits 32 bits.
std::optional<std::size_t> parseIndex(std::string_view text) {
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // 4294967295 still fits; for 4294967296 from_chars reports a range error, and the text is no
  // index.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The kind is passed on as a plain number, so the property constants in nqdoc have to keep the
// values of ObjectKind. An in-memory object counts as no property at all.
int kindOf(const store::Object& object) {
  const ObjectKind kind = object.GetKind();
  return kind == ObjectKind::kInMemoryObject ? nqdoc::kPropertyNone : static_cast<int>(kind);
}

std::string_view keyView(const nq::String& text) { return text.view(); }

// The value's bytes as a PDF text string: as they are when that reads back
// as the same text, else UTF-16BE after FE FF.
std::string fieldTextBytes(std::string_view utf8) {
  // Being ASCII is not enough: PDFDocEncoding gives some control codes other characters, so the
  // bytes stay only when decoding them returns the same text.
  const bool ascii = std::all_of(utf8.begin(), utf8.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii && mvk::pdf::text_string_to_utf8(utf8) == utf8) return std::string(utf8);
  std::string out = "\xFE\xFF";
  const auto unit = [&](std::uint32_t u) {
    out += static_cast<char>(u >> 8);
    out += static_cast<char>(u & 0xFF);
  };
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    // U+FFFD stands until a lead byte is recognized. A stray continuation byte such as 0x80
    // matches no branch below and keeps it.
    std::uint32_t cp = 0xFFFD;
    std::size_t n = 1;
    if (b < 0x80) {
      cp = b;
    } else if ((b & 0xE0) == 0xC0) {
      n = 2, cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      n = 3, cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      n = 4, cp = b & 0x07;
    }
    bool valid = b < 0x80 || n > 1;
    // Each continuation byte adds six bits: for E2 82 AC the lead byte leaves 2, the next makes it
    // 0x82 and the last 0x20AC. A missing or wrong byte ends the sequence as invalid.
    for (std::size_t k = 1; k < n && valid; ++k) {
      if (i + k >= utf8.size() || (static_cast<unsigned char>(utf8[i + k]) & 0xC0) != 0x80)
        valid = false;
      else
        cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    }
    // A broken sequence costs one byte and gives one U+FFFD. Reading resumes at the very next
    // byte, so a good character that follows is not swallowed.
    if (!valid) cp = 0xFFFD, n = 1;
    // Surrogates and values above 0x10FFFF have no UTF-16 form. Here n stays as it is, so the
    // whole sequence turns into a single U+FFFD.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600 after the subtraction: its upper ten bits, 0x3D, give D83D and its
      // lower ten, 0x200, give DE00.
      cp -= 0x10000;
      unit(0xD800 | (cp >> 10));
      unit(0xDC00 | (cp & 0x3FF));
    } else {
      unit(cp);
    }
    i += n;
  }
  return out;
}

// Reads the stream's current data in blocks of at most 2048 bytes into the
// reader; false when it is no stream or the reader stopped.
bool readFieldStream(const store::Dictionary& stream, nqdoc::Annotation::StreamReader& reader) {
  if (!isStreamDictionary(stream)) return false;
  // Declared before the stream, so the stream is destroyed first and the scope ends after it.
  mvk::transient_heap_scope scope;
  // Where the stream has replaced data, that is read in place of the stored bytes.
  const mvk::owned_data_block_stream data = stream.payload().HasReplacedData()
                                                ? stream.OpenReplacedStream()
                                                : stream.OpenStream(true, nullptr);
  if (!data) return false;
  // An empty block marks the end. Larger ones are cut up: 5000 bytes reach the reader as 2048,
  // 2048 and 904.
  for (mvk::data_block block = data->next_block(); !block.empty(); block = data->next_block()) {
    for (std::size_t at = 0; at < block.length; at += kStreamBlock) {
      const std::size_t n = std::min<std::size_t>(kStreamBlock, block.length - at);
      // finish is not called when the reader stops, so a reader that converts there sees complete
      // data or none.
      if (!reader.read(reinterpret_cast<const char*>(block.data) + at, n)) return false;
    }
  }
  reader.finish();
  return true;
}

}  // namespace

// ---- Stream readers

bool PDFField::CharacterStreamReader::read(const char* data, std::size_t length) {
  // The bytes are only gathered here. A block may end in the middle of a two-byte character, so
  // decoding waits for finish.
  text_.insert(text_.end(), data, data + length);
  return true;
}

void PDFField::CharacterStreamReader::finish() {
  // The decoded text goes into a string of its own first, because text_ is both the source and the
  // target.
  const std::string utf8 = mvk::pdf::text_string_to_utf8(std::string_view(text_.data(), text_.size()));
  text_.assign(utf8.begin(), utf8.end());
}

bool PDFField::BinaryStreamReader::read(const char* data, std::size_t length) {
  bytes_.insert(bytes_.end(), reinterpret_cast<const unsigned char*>(data),
                reinterpret_cast<const unsigned char*>(data) + length);
  return true;
}

// ---- Life

std::shared_ptr<PDFField> PDFField::create(PDFDocument* document, PDFFieldManager* manager,
                                           const morvane::pdf::document::PageID& page,
                                           const store::Dictionary& dictionary) {
  // Fields live on the engine heap, so a plain delete must not be used on them. The field also has
  // to be owned by a shared_ptr before the appearance methods run, as they call shared_from_this.
  void* block = mvk::allocate(sizeof(PDFField), alignof(PDFField));
  PDFField* field;
  try {
    field = new (block) PDFField(document, manager, page, dictionary);
  } catch (...) {
    // Placement new frees nothing when the constructor throws, so the block is given back here
    // before the exception goes on.
    mvk::deallocate(block);
    throw;
  }
  // The destructor has to run before the block is returned. If shared_ptr can't allocate its own
  // bookkeeping, it calls this deleter itself, so the field is not lost.
  return std::shared_ptr<PDFField>(field, [](PDFField* f) {
    f->~PDFField();
    mvk::deallocate(f);
  });
}

// Either pointer may be null; methods that follow one test it first.
PDFField::PDFField(PDFDocument* document, PDFFieldManager* manager,
                   const morvane::pdf::document::PageID& page, store::Dictionary dictionary)
    : document_(document), manager_(manager), page_(page), dictionary_(std::move(dictionary)) {}

PDFField::~PDFField() = default;

// ---- Key resolution

std::optional<store::Dictionary> PDFField::formDictionary() const {
  if (!document_ || !document_->store()) return std::nullopt;
  return document_->store()->GetRoot().GetOptionalDictionary("AcroForm");
}

std::optional<store::Dictionary> PDFField::parentDictionary() const {
  // A field's own /Parent comes first. A top field has none, and then the form takes that place,
  // so that defaults kept in the form, such as /DA, are inherited as well.
  if (std::optional<store::Dictionary> parent = dictionary_.GetOptionalDictionary("Parent"))
    return parent;
  std::optional<store::Dictionary> form = formDictionary();
  // The form is the top and has no parent. Without this test it would be its own parent, and a
  // climb would visit it again and again.
  if (form && sameDictionary(*form, dictionary_)) return std::nullopt;
  return form;
}

namespace {

// References are followed at every step but the last, where followLast decides. With false, a key
// that ends at a reference yields the reference itself. An empty rest gives back start.
std::optional<store::Object> resolveFrom(const store::Object& start, std::string_view rest,
                                         bool followLast) {
  const std::vector<std::string_view> parts = splitKey(rest);
  store::Object current = start;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const bool follow = followLast || i + 1 < parts.size();
    const ObjectKind kind = current.GetKind();
    if (kind == ObjectKind::kDictionary) {
      const store::Dictionary dictionary = current.AsDictionary();
      current = follow ? dictionary.Get(parts[i]) : dictionary.GetUnresolved(parts[i]);
    } else if (kind == ObjectKind::kArray) {
      const store::Array array = current.AsArray();
      const std::optional<std::size_t> index = parseIndex(parts[i]);
      // A name used on an array, or an index at or past its end, means no value; it is not
      // reported as an error.
      if (!index || *index >= array.size()) return std::nullopt;
      current = follow ? array.Get(*index) : array.GetUnresolved(*index);
    } else {
      // A number, string or name has nothing beneath it, so a key that goes on past one finds
      // nothing.
      return std::nullopt;
    }
  }
  // An explicit null is treated like a missing entry, so callers have one case of absence to
  // handle and not two.
  if (current.GetKind() == ObjectKind::kNull) return std::nullopt;
  return current;
}

}  // namespace

std::optional<store::Object> PDFField::resolveProperty(std::string_view key, bool followLast) const {
  // Such a key starts at the document's root and not at the field: "/Catalog /AcroForm /DA" loses
  // its first ten characters and leaves "AcroForm /DA" to resolve.
  if (key.substr(0, std::strlen(kCatalogKey)) == kCatalogKey) {
    if (!document_ || !document_->store()) return std::nullopt;
    // A key of at most ten characters names the root itself. resolvePropertyContainer relies on
    // this: for "/Catalog /X" it asks for "/Catalog ", nine characters, and gets the root as
    // container.
    const std::string_view rest = key.size() > kCatalogCut ? key.substr(kCatalogCut) : std::string_view();
    return resolveFrom(document_->store()->GetRoot(), rest, followLast);
  }
  return resolveFrom(dictionary_, key, followLast);
}

// The place of a property: the object that holds it and the last key part, copied so that it does
// not depend on the key's text. resolvePropertyContainer returns only arrays and dictionaries, and
// for an array only a leaf that parses as an index, which is why the setters dereference
// parseIndex without a test.
struct PDFField::Container {
  store::Object object;
  std::string leaf;
  bool isArray() const { return object.GetKind() == ObjectKind::kArray; }
  bool isDictionary() const { return object.GetKind() == ObjectKind::kDictionary; }
};

std::optional<PDFField::Container> PDFField::resolvePropertyContainer(std::string_view key) const {
  const std::size_t slash = key.rfind('/');
  std::string_view leaf = key;
  // A key without a slash has the field's own dictionary as its container.
  std::optional<store::Object> object = dictionary_;
  if (slash != std::string_view::npos) {
    // The container must exist already, as nothing is created on the way: writing "MK /BG" fails
    // when the field has no /MK, while a missing /BG is no obstacle.
    object = resolveProperty(key.substr(0, slash), true);
    leaf = key.substr(slash + 1);
  }
  // The program's keys put a blank before each slash, never after it.
  while (!leaf.empty() && leaf.front() == ' ') leaf.remove_prefix(1);
  while (!leaf.empty() && leaf.back() == ' ') leaf.remove_suffix(1);
  if (!object || leaf.empty()) return std::nullopt;
  Container container{*object, std::string(leaf)};
  if (!container.isArray() && !container.isDictionary()) return std::nullopt;
  // Only the form of the index is checked here, not whether the array is that long.
  if (container.isArray() && !parseIndex(leaf)) return std::nullopt;
  return container;
}

template <class Accept>
std::optional<store::Object> PDFField::findInherited(std::string_view key, bool inherit,
                                                     bool followLast, Accept accept) const {
  // Holds the parent being visited. One slot is enough, since each step needs only the field it
  // stands on.
  std::optional<PDFField> climbing;
  const PDFField* field = this;
  // A damaged file may have a /Parent chain that loops back on itself; the guard bounds the number
  // of steps.
  std::int64_t guard = mvk::kFieldCycleGuardSteps;
  for (;;) {
    // A value that accept turns down does not end the search: a getter for strings passes over a
    // number in the field and may still find a string in a parent.
    if (std::optional<store::Object> value = field->resolveProperty(key, followLast))
      if (accept(*value)) return value;
    if (!inherit) return std::nullopt;
    std::optional<store::Dictionary> parent = field->parentDictionary();
    if (!parent) return std::nullopt;
    mvk::decrement_cycle_guard(guard);
    // emplace destroys the field the parent was read from. That is fine only because parent is a
    // separate local value, and field must be set again right after.
    climbing.emplace(document_, manager_, morvane::pdf::document::kNoPage, *parent);
    field = &*climbing;
  }
}

namespace {

// Runs an operation's body; a failure is reported under the operation's
// name and gives the fallback.
template <class Result, class Body>
Result fieldGuarded(PDFDocument* document, const char* context, Result fallback, Body body) {
  // Any exception stops here and the caller gets the fallback. Changes made before the throw stay,
  // as nothing is rolled back. In nested guards the inner one reports and returns its own
  // fallback, so the outer one sees an ordinary result and a failure is reported once.
  try {
    return body();
  } catch (...) {
    reportCurrentException(document, nullptr, context, kSeverityFatal);
    return fallback;
  }
}

auto ofKind(ObjectKind kind) {
  return [kind](const store::Object& value) { return value.GetKind() == kind; };
}

}  // namespace

// ---- Getters

int PDFField::getPropertyType(const nq::String& key, bool inherit) {
  if (key.isNull()) return 0;
  return fieldGuarded(document_, "PDFField::getPropertyType", 0, [&] {
    // A value of kind 0 counts as absent and does not stop the climb, so a parent may still supply
    // a usable one.
    const auto value = findInherited(keyView(key), inherit, true,
                                     [](const store::Object& v) { return kindOf(v) != 0; });
    return value ? kindOf(*value) : 0;
  });
}

int PDFField::getIntegerProperty(const nq::String& key, int defaultValue, bool inherit) {
  if (key.isNull()) return defaultValue;
  return fieldGuarded(document_, "PDFField::getIntegerProperty", defaultValue, [&] {
    const auto value = findInherited(keyView(key), inherit, true, ofKind(ObjectKind::kInteger));
    return value ? value->GetInteger() : defaultValue;
  });
}

float PDFField::getRealProperty(const nq::String& key, float defaultValue, bool inherit) {
  if (key.isNull()) return defaultValue;
  return fieldGuarded(document_, "PDFField::getRealProperty", defaultValue, [&] {
    // Kinds are matched exactly: an integer such as 12 is no real here and is passed over.
    const auto value = findInherited(keyView(key), inherit, true, ofKind(ObjectKind::kReal));
    return value ? static_cast<float>(value->GetNumber()) : defaultValue;
  });
}

float PDFField::getNumberProperty(const nq::String& key, float defaultValue, bool inherit) {
  if (key.isNull()) return defaultValue;
  return fieldGuarded(document_, "PDFField::getNumberProperty", defaultValue, [&] {
    const std::optional<store::Object> own = resolveProperty(keyView(key), true);
    if (!own) return defaultValue;
    // The kind of the field's own value picks the typed getter, so that integers and reals are
    // both accepted.
    if (own->GetKind() == ObjectKind::kInteger)
      return static_cast<float>(getIntegerProperty(key, static_cast<int>(defaultValue), inherit));
    if (own->GetKind() == ObjectKind::kReal) return getRealProperty(key, defaultValue, inherit);
    return defaultValue;
  });
}

nq::String PDFField::getStringProperty(const nq::String& key, bool inherit) {
  if (key.isNull()) return {};
  return fieldGuarded(document_, "PDFField::getStringProperty", nq::String(), [&] {
    const auto value = findInherited(keyView(key), inherit, true, ofKind(ObjectKind::kString));
    if (!value) return nq::String();
    const std::string text = mvk::pdf::text_string_to_utf8(value->GetBytes());
    return nq::String(text.data(), text.size());
  });
}

nq::String PDFField::getNameProperty(const nq::String& key, bool inherit) {
  if (key.isNull()) return {};
  return fieldGuarded(document_, "PDFField::getNameProperty", nq::String(), [&] {
    const auto value = findInherited(keyView(key), inherit, true, ofKind(ObjectKind::kName));
    if (!value) return nq::String();
    // A name is taken byte for byte; the decoding of text strings does not apply to it.
    const std::string_view name = value->GetBytes();
    return nq::String(name.data(), name.size());
  });
}

bool PDFField::getBooleanProperty(const nq::String& key, bool defaultValue, bool inherit) {
  if (key.isNull()) return defaultValue;
  return fieldGuarded(document_, "PDFField::getBooleanProperty", defaultValue, [&] {
    const auto value = findInherited(keyView(key), inherit, true, ofKind(ObjectKind::kBoolean));
    return value ? value->AsBool() : defaultValue;
  });
}

bool PDFField::getStreamProperty(const nq::String& key, StreamReader& reader, bool inherit) {
  if (key.isNull()) return false;
  return fieldGuarded(document_, "PDFField::getStreamProperty", false, [&] {
    // A stream has the kind of a dictionary, so that is what the search accepts, and
    // readFieldStream then rejects one without stream data. The first dictionary found decides: a
    // plain one gives false and does not lead on to the parent.
    const auto value = findInherited(keyView(key), inherit, true, ofKind(ObjectKind::kDictionary));
    return value && readFieldStream(value->AsDictionary(), reader);
  });
}

bool PDFField::getCharacterStreamProperty(const nq::String& key, std::vector<char>& text,
                                          bool inherit) {
  return fieldGuarded(document_, "PDFField::getCharacterStreamProperty", false, [&] {
    // The text is collected apart, so the caller's vector keeps its old contents when the read
    // fails midway. A null key needs no test here because getStreamProperty makes it.
    std::vector<char> collected;
    CharacterStreamReader reader(collected);
    if (!getStreamProperty(key, reader, inherit)) return false;
    text = std::move(collected);
    return true;
  });
}

bool PDFField::getBinaryStreamProperty(const nq::String& key, std::vector<unsigned char>& bytes,
                                       bool inherit) {
  return fieldGuarded(document_, "PDFField::getBinaryStreamProperty", false, [&] {
    // The caller's bytes are protected in the same way; this reader just leaves out the decoding.
    std::vector<unsigned char> collected;
    BinaryStreamReader reader(collected);
    if (!getStreamProperty(key, reader, inherit)) return false;
    bytes = std::move(collected);
    return true;
  });
}

std::size_t PDFField::getPropertyCount(const nq::String& key, bool inherit) {
  if (key.isNull()) return 0;
  return fieldGuarded(document_, "PDFField::getPropertyCount", std::size_t{0}, [&] {
    const auto value = findInherited(keyView(key), inherit, true, ofKind(ObjectKind::kDictionary));
    return value ? value->AsDictionary().size() : std::size_t{0};
  });
}

nq::String PDFField::getPropertyKey(const nq::String& key, std::size_t index, bool inherit) {
  if (key.isNull()) return {};
  return fieldGuarded(document_, "PDFField::getPropertyKey", nq::String(), [&] {
    const auto value = findInherited(keyView(key), inherit, true, ofKind(ObjectKind::kDictionary));
    if (!value) return nq::String();
    const store::Dictionary dictionary = value->AsDictionary();
    if (index >= dictionary.size()) return nq::String();
    // The iterator is stepped one entry at a time, so listing all keys by index takes a number of
    // steps that grows with the square of the size.
    store::Dictionary::iterator at = dictionary.begin();
    for (std::size_t i = 0; i < index; ++i) ++at;
    const std::string_view name = (*at).first;
    return nq::String(name.data(), name.size());
  });
}

std::size_t PDFField::getArrayLength(const nq::String& key, bool inherit) {
  if (key.isNull()) return 0;
  return fieldGuarded(document_, "PDFField::getArrayLength", std::size_t{0}, [&] {
    const auto value = findInherited(keyView(key), inherit, true, ofKind(ObjectKind::kArray));
    return value ? value->AsArray().size() : std::size_t{0};
  });
}

std::optional<store::ObjectReference> PDFField::getReferenceProperty(const nq::String& key,
                                                                    bool inherit) {
  if (key.isNull()) return std::nullopt;
  return fieldGuarded(document_, "PDFField::getReferenceProperty",
                 std::optional<store::ObjectReference>(), [&] {
                   // followLast is false here: otherwise the reference would be resolved to its
                   // target and no value of kind kReference could turn up.
                   const auto value =
                       findInherited(keyView(key), inherit, false, ofKind(ObjectKind::kReference));
                   return value ? std::optional(value->GetReference()) : std::nullopt;
                 });
}

// ---- Setters

bool PDFField::setIntegerProperty(const nq::String& key, int value) {
  if (key.isNull()) return false;
  return fieldGuarded(document_, "PDFField::setIntegerProperty", false, [&] {
    // Setters do not climb to a parent. Writing a key that was inherited so far puts an entry on
    // this field, which hides the parent's from then on.
    const auto c = resolvePropertyContainer(keyView(key));
    if (!c) return false;
    if (c->isArray())
      c->object.AsArray().SetInteger(*parseIndex(c->leaf), value, false);
    else
      c->object.AsDictionary().SetInteger(c->leaf, value);
    return true;
  });
}

bool PDFField::setRealProperty(const nq::String& key, float value) {
  if (key.isNull()) return false;
  return fieldGuarded(document_, "PDFField::setRealProperty", false, [&] {
    const auto c = resolvePropertyContainer(keyView(key));
    if (!c) return false;
    if (c->isArray()) {
      c->object.AsArray().SetReal(*parseIndex(c->leaf), value);
    } else {
      // Any value gives way to the real.
      const store::Dictionary dictionary = c->object.AsDictionary();
      // A missing entry reads as null and needs no removal. Numbers are overwritten, and a value
      // of another kind is taken out before the real is set.
      const ObjectKind kind = dictionary.Get(c->leaf).GetKind();
      if (kind != ObjectKind::kNull && kind != ObjectKind::kReal && kind != ObjectKind::kInteger)
        dictionary.Remove(c->leaf);
      dictionary.SetReal(c->leaf, value);
    }
    return true;
  });
}

bool PDFField::setStringProperty(const nq::String& key, const nq::String& value) {
  if (key.isNull() || value.isNull()) return false;
  return fieldGuarded(document_, "PDFField::setStringProperty", false, [&] {
    const auto c = resolvePropertyContainer(keyView(key));
    if (!c) return false;
    // Encoded before the old value is removed, so a failure in the encoding leaves the field as it
    // was.
    const std::string bytes = fieldTextBytes(value.view());
    if (c->isArray()) {
      c->object.AsArray().SetString(*parseIndex(c->leaf), bytes.data(), bytes.size(), false);
    } else {
      const store::Dictionary dictionary = c->object.AsDictionary();
      const ObjectKind kind = dictionary.Get(c->leaf).GetKind();
      // A string is overwritten in place, while a value of another kind, such as a stream under
      // /V, is taken out first.
      if (kind != ObjectKind::kNull && kind != ObjectKind::kString) dictionary.Remove(c->leaf);
      dictionary.SetString(c->leaf, bytes.data(), bytes.size());
    }
    return true;
  });
}

bool PDFField::setNameProperty(const nq::String& key, const nq::String& name) {
  if (key.isNull() || name.isNull()) return false;
  return fieldGuarded(document_, "PDFField::setNameProperty", false, [&] {
    const auto c = resolvePropertyContainer(keyView(key));
    if (!c) return false;
    // SetName is given a C string, and a view need not end in a zero byte, hence the copy.
    const std::string text(name.view());
    if (c->isArray()) {
      c->object.AsArray().SetName(*parseIndex(c->leaf), text.c_str(), false);
    } else {
      const store::Dictionary dictionary = c->object.AsDictionary();
      const ObjectKind kind = dictionary.Get(c->leaf).GetKind();
      if (kind != ObjectKind::kNull && kind != ObjectKind::kName) dictionary.Remove(c->leaf);
      dictionary.SetName(c->leaf, text.c_str());
    }
    return true;
  });
}

bool PDFField::setReferenceProperty(const nq::String& key, const nq::String& sourceKey,
                                    bool inheritSource) {
  if (key.isNull()) return false;
  return fieldGuarded(document_, "PDFField::setReferenceProperty", false, [&] {
    // What is copied is the reference and not the object, so both keys lead to the same object
    // afterwards. The source must be an indirect reference: a direct value there gives false, as
    // does a null sourceKey.
    const std::optional<store::ObjectReference> reference =
        getReferenceProperty(sourceKey, inheritSource);
    if (!reference) return false;
    const auto c = resolvePropertyContainer(keyView(key));
    if (!c) return false;
    if (c->isArray())
      c->object.AsArray().SetReference(*parseIndex(c->leaf), *reference, false);
    else
      c->object.AsDictionary().SetReference(c->leaf, *reference);
    return true;
  });
}

bool PDFField::deleteProperty(const nq::String& key) {
  if (key.isNull()) return false;
  return fieldGuarded(document_, "PDFField::deleteProperty", false, [&] {
    const auto c = resolvePropertyContainer(keyView(key));
    if (!c) return false;
    if (c->isArray())
      c->object.AsArray().Remove(*parseIndex(c->leaf));
    else
      c->object.AsDictionary().Remove(c->leaf);
    // True says that the container was found, not that the entry existed. After a deletion an
    // inherited value may show through again.
    return true;
  });
}

bool PDFField::createDictionaryProperty(const nq::String& key) {
  if (key.isNull()) return false;
  return fieldGuarded(document_, "PDFField::createDictionaryProperty", false, [&] {
    const auto c = resolvePropertyContainer(keyView(key));
    if (!c) return false;
    // The containers are treated differently: an array gets a new element at the index, while a
    // dictionary keeps a dictionary it already has under the key.
    if (c->isArray())
      c->object.AsArray().InsertNewDictionary(*parseIndex(c->leaf));
    else
      c->object.AsDictionary().GetOrCreateDictionary(c->leaf);
    return true;
  });
}

bool PDFField::createArrayProperty(const nq::String& key) {
  if (key.isNull()) return false;
  return fieldGuarded(document_, "PDFField::createArrayProperty", false, [&] {
    const auto c = resolvePropertyContainer(keyView(key));
    if (!c) return false;
    if (c->isArray())
      c->object.AsArray().InsertNewArray(*parseIndex(c->leaf));
    else
      c->object.AsDictionary().GetOrCreateArray(c->leaf);
    return true;
  });
}

bool PDFField::createStreamDictionaryProperty(const nq::String& key) {
  if (key.isNull() || !document_ || !document_->store()) return false;
  return fieldGuarded(document_, "PDFField::createStreamDictionaryProperty", false, [&] {
    const auto c = resolvePropertyContainer(keyView(key));
    if (!c) return false;
    // PDF streams must be indirect objects, so the stream is made in the store and only a
    // reference to it, with generation 0, goes into the container. The container is resolved first
    // so that a bad key leaves no unused object behind.
    const store::ObjectReference stream{document_->store()->NewStreamObject(), 0};
    if (c->isArray())
      c->object.AsArray().SetReference(*parseIndex(c->leaf), stream, false);
    else
      c->object.AsDictionary().SetReference(c->leaf, stream);
    return true;
  });
}

bool PDFField::setStreamProperty(const nq::String& key, const void* data, std::size_t length) {
  if (key.isNull()) return false;
  // Only an existing stream is written to; createStreamDictionaryProperty makes one. This method
  // has no guard of its own, so exceptions go on to the caller, and the two typed setters below
  // supply the guard.
  const std::optional<store::Object> stream = resolveProperty(keyView(key), true);
  if (!stream || stream->GetKind() != ObjectKind::kDictionary ||
      !isStreamDictionary(stream->AsDictionary()))
    return false;
  stream->AsDictionary().SetStreamData(data, length);
  return true;
}

bool PDFField::setCharacterStreamProperty(const nq::String& key, const std::vector<char>& text) {
  return fieldGuarded(document_, "PDFField::setCharacterStreamProperty", false,
                 [&] { return setStreamProperty(key, text.data(), text.size()); });
}

bool PDFField::setBinaryStreamProperty(const nq::String& key,
                                       const std::vector<unsigned char>& bytes) {
  return fieldGuarded(document_, "PDFField::setBinaryStreamProperty", false,
                 [&] { return setStreamProperty(key, bytes.data(), bytes.size()); });
}

// ---- Kind, flags, identity

bool PDFField::integerFlag(const char* key, std::int32_t bit) {
  // The nearest value of any kind decides: a /Ff on the field that is not an integer gives false,
  // although getIntegerProperty alone would pass over it and take a parent's.
  return getPropertyType(key, true) == nqdoc::kPropertyInteger &&
         (getIntegerProperty(key, 0, true) & bit) != 0;
}

// PDF numbers flag bits from 1, so bit 6 of /F is 1 << 5, the 0x20 used below. /Ff holds the flags
// of the field, /F those of the annotation, which is why the value 2 means required in one and
// hidden in the other.
bool PDFField::isReadOnly() { return integerFlag("Ff", 1); }
bool PDFField::isRequired() { return integerFlag("Ff", 2); }
bool PDFField::isHidden() { return integerFlag("F", 2); }
bool PDFField::isNoView() { return integerFlag("F", 0x20); }

int PDFField::getFieldType() {
  if (getPropertyType("FT", true) != nqdoc::kPropertyName) return nqdoc::kFieldOther;
  const nq::String type = getNameProperty("FT", true);
  const std::string_view name = type.view();
  // A /PMD dictionary on the field itself makes a text field count as other; an inherited one is
  // not considered.
  if (name.substr(0, 2) == "Tx")
    return getPropertyType("PMD", false) == nqdoc::kPropertyDictionary ? nqdoc::kFieldOther
                                                                       : nqdoc::kFieldText;
  if (name.substr(0, 2) == "Ch")
    return integerFlag("Ff", 0x20000) ? nqdoc::kFieldComboBox : nqdoc::kFieldListBox;
  if (name.substr(0, 3) == "Btn") {
    // The push button bit is tested first and wins when both bits are set. A button with neither
    // is a check box.
    if (integerFlag("Ff", 0x10000)) return nqdoc::kFieldPushButton;
    if (integerFlag("Ff", 0x8000)) return nqdoc::kFieldRadioButton;
    return nqdoc::kFieldCheckBox;
  }
  return nqdoc::kFieldOther;
}

bool PDFField::hasValue() {
  const int kind = getFieldType();
  // These two count as having a value without a look at /V. Radio buttons go on and are judged by
  // it.
  if (kind == nqdoc::kFieldCheckBox || kind == nqdoc::kFieldPushButton) return true;
  const int valueKind = getPropertyType("V", true);
  if (valueKind == nqdoc::kPropertyNone) return false;
  if (valueKind != nqdoc::kPropertyName) return true;
  // Only the off state itself is no value: "Office" is an export value.
  return getNameProperty("V", true).view() != "Off";
}

morvane::Rectangle PDFField::getRect() const {
  // Read from the field's own dictionary with no climb to a parent and no guard, so an exception
  // reaches the caller.
  return store::RectangleFromArray(dictionary_.GetArray("Rect"));
}

bool PDFField::isSameField(nqdoc::Field* other) {
  // The cast gives null both for a null pointer and for a field of another class, and the answer
  // is then false. Otherwise the dictionaries are compared, so two objects made over one
  // dictionary are the same field.
  const auto* field = dynamic_cast<PDFField*>(other);
  return field && sameDictionary(field->dictionary_, dictionary_);
}

std::string PDFField::getFullyQualifiedName() {
  return fieldGuarded(document_, "PDFField::getFullyQualifiedName", std::string(), [&] {
    // Partial names from this field up to the form, joined from the top.
    std::vector<std::string> parts;
    const std::optional<store::Dictionary> form = formDictionary();
    store::Dictionary current = dictionary_;
    std::int64_t guard = mvk::kFieldCycleGuardSteps;
    for (;;) {
      // The form ends the walk before its entries are read, since it is not part of any name.
      if (form && sameDictionary(current, *form)) break;
      // A dictionary without /T adds no part, so a bare widget has the name of its parent. For
      // "street" below "address" the parts are gathered as street, address and joined backwards to
      // "address.street".
      if (const std::optional<store::Object> t = current.GetOptionalString("T"))
        parts.push_back(mvk::pdf::text_string_to_utf8(t->GetBytes()));
      const std::optional<store::Dictionary> parent = current.GetOptionalDictionary("Parent");
      if (!parent) break;
      mvk::decrement_cycle_guard(guard);
      current = *parent;
    }
    std::string name;
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
      // The dot is added only once there is some text, so an empty name at the top leaves no
      // leading dot.
      if (!name.empty()) name += '.';
      name += *it;
    }
    return name;
  });
}

std::shared_ptr<nqdoc::Field> PDFField::getFieldProperty(const nq::String& key, bool inherit) {
  if (!document_ || !manager_ || key.isNull()) return nullptr;
  return fieldGuarded(document_, "PDFField::getFieldProperty", std::shared_ptr<nqdoc::Field>(), [&] {
    const auto value = findInherited(keyView(key), inherit, true, ofKind(ObjectKind::kDictionary));
    if (!value) return std::shared_ptr<nqdoc::Field>();
    const store::Dictionary widget = value->AsDictionary();
    // The current field is returned as the object already in use, so that state kept on the
    // object, such as autoFontSize_, is not split between two of them. This test comes before the
    // one for /Subtype, which the current field therefore need not pass.
    if (const std::shared_ptr<PDFField> current = manager_->getCurrentField())
      if (sameDictionary(current->getFieldDictionary(), widget)) return std::shared_ptr<nqdoc::Field>(current);
    const std::optional<store::Object> subtype = widget.GetOptionalName("Subtype");
    if (!subtype || subtype->GetBytes() != "Widget") return std::shared_ptr<nqdoc::Field>();
    // Any other widget gets a new object on each call; compare such fields with isSameField and
    // not by pointer.
    return std::shared_ptr<nqdoc::Field>(
        create(document_, manager_, manager_->pageOfWidget(widget), widget));
  });
}

nqdoc::FieldManager* PDFField::getFieldManager() { return manager_; }

std::size_t PDFField::setValidationViolator(bool violates) {
  if (!manager_) return 0;
  // The mark is kept in the manager under the dictionary and not on this object, so it holds for
  // other field objects over the same dictionary too.
  return violates ? manager_->addValidationViolator(dictionary_)
                  : manager_->removeValidationViolator(dictionary_);
}

bool PDFField::isValidationViolator() {
  return manager_ && manager_->isValidationViolator(dictionary_);
}

bool PDFField::ensureDictionaryProperty(const nq::String& key, bool inherit, bool replace) {
  // With inherit, a dictionary found in a parent is enough and nothing is created here. Deleting
  // and creating work on this field's own entry whatever inherit says.
  const int kind = getPropertyType(key, inherit);
  if (kind == nqdoc::kPropertyDictionary && !replace) return true;
  // The old value has to go first, because createDictionaryProperty keeps a dictionary that is
  // already there and replace would have no effect.
  if (kind != nqdoc::kPropertyNone && !deleteProperty(key)) return false;
  return createDictionaryProperty(key);
}

bool PDFField::ensureStreamDictionaryProperty(const nq::String& key, bool inherit, bool replace) {
  // A stream is reported with the property type of a dictionary, so that type is what the next
  // test looks for.
  const int kind = getPropertyType(key, inherit);
  if (kind == nqdoc::kPropertyDictionary && !replace) return true;
  if (kind != nqdoc::kPropertyNone && !deleteProperty(key)) return false;
  return createStreamDictionaryProperty(key);
}

bool PDFField::ensureArrayProperty(const nq::String& key, bool inherit, bool replace) {
  const int kind = getPropertyType(key, inherit);
  if (kind == nqdoc::kPropertyArray && !replace) return true;
  // As with dictionaries, an array still in place would be kept by the create call.
  if (kind != nqdoc::kPropertyNone && !deleteProperty(key)) return false;
  return createArrayProperty(key);
}

namespace {

// Removes the first element of the array that resolves to the dictionary;
// true when one was removed.
bool removeFromArray(const store::Array& array, const store::Dictionary& dictionary) {
  for (std::size_t i = 0; i < array.size(); ++i) {
    if (sameDictionary(array.Get(i), dictionary)) {
      // The loop ends with the removal, since i no longer matches the elements after it.
      array.Remove(i);
      return true;
    }
  }
  return false;
}

}  // namespace

void PDFField::removeFromForm() {
  // A top field is listed in the form's /Fields and any other in its parent's /Kids.
  // parentDictionary returns whichever of the two applies, so /Fields is tried first and /Kids
  // when it is missing. Only links from the form are cut here: the dictionary itself and the
  // page's list of annotations are not touched.
  if (const std::optional<store::Dictionary> parent = parentDictionary()) {
    std::optional<store::Array> list = parent->GetOptionalArray("Fields");
    if (!list) list = parent->GetOptionalArray("Kids");
    if (list) removeFromArray(*list, dictionary_);
  }
  if (const std::optional<store::Dictionary> form = formDictionary()) {
    // /CO lists fields in the order they are calculated, so a removed field left there could still
    // be reached through it.
    if (const std::optional<store::Array> order = form->GetOptionalArray("CO")) {
      removeFromArray(*order, dictionary_);
      // The last field out takes the list with it, and the form keeps no empty /CO.
      if (order->size() == 0) form->Remove("CO");
    }
  }
}

// ---- Appearances

namespace {

// Layouts come from the factory and have to go back to it. The deleter makes that happen on early
// returns and exceptions as well.
struct LayoutDeleter {
  void operator()(PDFFieldLayout* layout) const { PDFFieldLayoutFactory::destroy(layout); }
};
using LayoutPointer = std::unique_ptr<PDFFieldLayout, LayoutDeleter>;

}  // namespace

int PDFField::generateAppearance(const nq::String& value,
                                 nqdoc::BitmapAppearanceGenerator* generator) {
  // shared_from_this needs a field owned by a shared_ptr, such as one made by create. The
  // temporary parent inside findInherited is not owned that way and must not call this.
  const LayoutPointer layout(PDFFieldLayoutFactory::create(
      document_, shared_from_this(), std::string(value.view()), generator));
  if (!layout) return 0;
  const int kind = getFieldType();
  // The static_cast relies on the factory giving a text-based layout for kinds 0 and 1, so other
  // kinds must not reach it. A stored size of 0 means that none was set, and the layout keeps its
  // own.
  if ((kind == 0 || kind == 1) && autoFontSize_ != 0)
    static_cast<PDFTextBasedFieldLayout&>(*layout).setFontSize(autoFontSize_);
  return layout->generateAppearance();
}

void PDFField::generateImageAppearance(const std::vector<unsigned char>& imageData,
                                       const std::shared_ptr<std::vector<unsigned char>>& alphaData,
                                       std::size_t width, std::size_t height) {
  // The result only satisfies fieldGuarded, which has to return something, and is dropped.
  fieldGuarded(document_, "PDFField::generateImageAppearance", false, [&] {
    const int kind = getFieldType();
    // Other kinds are turned away before a layout is made, because the cast below holds only for
    // text-based ones.
    if (kind != 0 && kind != 1) return false;
    const LayoutPointer layout(
        PDFFieldLayoutFactory::create(document_, shared_from_this(), std::string(), nullptr));
    if (!layout) return false;
    static_cast<PDFTextBasedFieldLayout&>(*layout).generateImageAppearance(
        imageData.data(), alphaData, imageData.size(), width, height);
    return true;
  });
}

void PDFField::removeImageAppearance() {
  fieldGuarded(document_, "PDFField::removeImageAppearance", false, [&] {
    // The same rule about kinds and the cast applies here as for generating the image.
    const int kind = getFieldType();
    if (kind != 0 && kind != 1) return false;
    const LayoutPointer layout(
        PDFFieldLayoutFactory::create(document_, shared_from_this(), std::string(), nullptr));
    if (!layout) return false;
    static_cast<PDFTextBasedFieldLayout&>(*layout).removeImageAppearance();
    return true;
  });
}

bool PDFField::getAppearance(std::vector<char>& content, bool withoutVariableText) {
  return fieldGuarded(document_, "PDFField::getAppearance", false, [&] {
    const std::optional<store::Object> stream = resolveProperty("AP /N", true);
    // In a check box /N is usually a dictionary of states and not a stream; the answer is then
    // false.
    if (!stream || stream->GetKind() != ObjectKind::kDictionary ||
        !isStreamDictionary(stream->AsDictionary()))
      return false;
    // Content is bytes, not a text string: operands of binary data (an
    // inline image, a string of codes) stay as they are.
    std::string bytes = readStreamAsString(stream->AsDictionary());
    const int kind = getFieldType();
    if (withoutVariableText && (kind == 0 || kind == 1)) {
      if (bytes.empty()) return true;
      // The stripping works on the local copy, so the stream in the file keeps its text and
      // images.
      PDFTextBasedFieldLayout::stripTextAndImages(bytes);
    }
    content.assign(bytes.begin(), bytes.end());
    return true;
  });
}

bool PDFField::setTemporaryAppearance(const nq::String& key, std::vector<char>&& content) {
  if (key.isNull() || !document_ || !manager_ || !document_->store()) return false;
  return fieldGuarded(document_, "PDFField::setTemporaryAppearance", false, [&] {
    const std::optional<store::Object> stream = resolveProperty(keyView(key), true);
    if (!stream || stream->GetKind() != ObjectKind::kDictionary ||
        !isStreamDictionary(stream->AsDictionary()))
      return false;
    // A copy nothing in the file refers to: the file's own appearance stays.
    const store::Dictionary copy = document_->store()->NewIndirectObject(*stream).AsDictionary();
    // Only the content is new: the copy keeps the other entries of the stream it was made from,
    // such as /BBox and /Resources, so the content must suit them.
    copy.SetStreamData(content.data(), content.size());
    // The manager holds the copy for this field until resetTemporaryAppearance; nothing is written
    // to the field's dictionary.
    manager_->setTemporaryAppearance(shared_from_this(), copy);
    return true;
  });
}

void PDFField::resetTemporaryAppearance() {
  if (!manager_) return;
  // The zeros have no meaning; the guard is used here only to report an exception.
  fieldGuarded(document_, "PDFField::resetTemporaryAppearance", 0, [&] {
    manager_->resetTemporaryAppearance(shared_from_this());
    return 0;
  });
}

nq::String combineKeys(std::initializer_list<const char*> components) {
  std::string key;
  std::size_t i = 0;
  for (const char* component : components) {
    // A null component adds no text but keeps its separator: "AP", null, "N" become "AP / /N",
    // which splitKey still reads as "AP" and "N".
    if (component) key += component;
    // No separator follows the last component. "/Catalog" and "AcroForm" give "/Catalog
    // /AcroForm", with the two characters after "/Catalog" that kCatalogCut counts on.
    if (++i < components.size()) key += " /";
  }
  return nq::String(key.data(), key.size());
}

}  // namespace empdf
