#include "engine/store/object_store_parser.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/stack_guard.h"
#include "engine/store/byte_string_data.h"
#include "engine/store/char_classes.h"
#include "engine/store/container_impl.h"
#include "engine/store/lexer.h"
#include "engine/store/object.h"
#include "engine/store/object_list.h"
#include "engine/store/security/decrypter.h"
#include "engine/store/token_readers.h"

namespace morvane::pdf::store {

namespace {

// The inside of a dictionary: it ends at ">>". A string given directly as
// the value of Contents is read without decryption and kept aside: a
// signature's Contents are never encrypted, and whether the dictionary is a
// signature's shows only once it is complete.
class DictParser : public ObjectStoreParser {
 public:
  using ObjectStoreParser::ObjectStoreParser;

  bool OnGreaterThan() override {
    data_io::BufferedStream& s = stream();
    s.AdvanceOne();
    const std::uint8_t* p;
    if (s.Peek(p, 1) == 0 || *p != '>') throw mvk::corrupt_data();
    s.AdvanceOne();
    return false;
  }

  bool ParseName() override {
    const bool key = list_.GetElementCount() % 2 == 0;
    ByteStringData* name = ReadName(stream(), list_.arena());
    list_.AppendByteString(name, true);
    contents_value_next_ = key && name->view() == "Contents";
    return continue_;
  }
  bool ParseLiteralString() override { return ParseString(&ReadLiteralString); }
  bool ParseHexString() override { return ParseString(&ReadHexString); }

  // The Contents string read without decryption, if any.
  ByteStringData* deferred_contents() const { return deferred_contents_; }

 private:
  using StringReader = ByteStringData* (*)(MorvaneContext&, data_io::BufferedStream&,
                                           mvk::transient_heap&, security::StringDecrypter*);

  bool ParseString(StringReader read) {
    const bool defer = contents_value_next_ && decrypter_;
    contents_value_next_ = false;
    ByteStringData* data =
        read(context_, stream(), list_.arena(), defer ? nullptr : GetStringDecrypter());
    list_.AppendByteString(data, false);
    if (defer) deferred_contents_ = data;
    return continue_;
  }

  bool contents_value_next_ = false;
  ByteStringData* deferred_contents_ = nullptr;
};

// The inside of an array: it ends at "]".
class ArrayParser : public ObjectStoreParser {
 public:
  using ObjectStoreParser::ObjectStoreParser;

  bool OnRightBracket() override {
    stream().AdvanceOne();
    return false;
  }
};

// The dictionary of an inline image: it ends at the keyword "ID".
class InlineImageParser : public ObjectStoreParser {
 public:
  using ObjectStoreParser::ObjectStoreParser;

  bool OnInlineImageData() override { return false; }
};

// Whether bytes are one DER value (a signature's PKCS#7 or time-stamp
// token) followed only by the zeros that pad a signature's reserved room:
// what encrypted bytes almost never are.
bool LooksLikeDerValue(std::string_view bytes) {
  if (bytes.size() < 2 || static_cast<std::uint8_t>(bytes[0]) != 0x30) return false;
  const std::uint8_t first = static_cast<std::uint8_t>(bytes[1]);
  if (first == 0x80) return true;  // indefinite length
  std::uint64_t length = first, header = 2;
  if (first > 0x80) {
    const std::size_t count = first - 0x80;
    if (count > 4 || bytes.size() < 2 + count) return false;
    length = 0;
    for (std::size_t k = 0; k < count; ++k)
      length = length << 8 | static_cast<std::uint8_t>(bytes[2 + k]);
    header += count;
  }
  if (header + length > bytes.size()) return false;
  return std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(header + length), bytes.end(),
                     [](char c) { return c == 0; });
}

// Whether the Contents of a dictionary stay as stored: those of a signature
// dictionary are never encrypted. A dictionary typed Sig or DocTimeStamp is
// one; an untyped one with a ByteRange is one too, but writers differ on
// encrypting its Contents, so its bytes decide.
bool ContentsStayPlain(ContainerImpl* payload, const ByteStringData& contents) {
  ObjectValue dictionary;
  dictionary.kind = ObjectKind::kDictionary;
  dictionary.container = payload;
  const ObjectValue* type = ContainerImpl::FindValueNode(dictionary, "Type")->GetCurrentValue();
  if (type->kind == ObjectKind::kName)
    return type->bytes->view() == "Sig" || type->bytes->view() == "DocTimeStamp";
  return ContainerImpl::FindValueNode(dictionary, "ByteRange")->GetCurrentValue()->kind !=
             ObjectKind::kNull &&
         LooksLikeDerValue(contents.view());
}

}  // namespace

ObjectStoreParser::ObjectStoreParser(MorvaneContext& context, data_io::BufferedStream& stream,
                                     std::uint64_t base_offset, std::int32_t tag,
                                     bool continue_flag, ObjectList& list, IndirectObject* owner,
                                     security::Decrypter* decrypter)
    : Parser(&stream, continue_flag),
      context_(context),
      base_offset_(base_offset),
      tag_(tag),
      decrypter_(decrypter),
      list_(list),
      owner_(owner) {}

void ObjectStoreParser::Run() {
  Tokenize(stream(), StoreTokenTrie(), kCharClasses, kTokenEnd, *this, true);
}

void ObjectStoreParser::ParseInto(MorvaneContext& context, data_io::BufferedStream& stream,
                                  ObjectList& list, IndirectObject* owner,
                                  security::Decrypter* decrypter, std::uint64_t base_offset,
                                  std::int32_t tag) {
  ObjectStoreParser parser(context, stream, base_offset, tag, false, list, owner, decrypter);
  parser.Run();
}

security::StringDecrypter* ObjectStoreParser::GetStringDecrypter() {
  return decrypter_ ? decrypter_->MakeStringDecrypter(list_.arena()) : nullptr;
}

bool ObjectStoreParser::OnInvalidToken(bool at_end) {
  if (at_end) throw mvk::corrupt_data();
  throw invalid_token();
}

bool ObjectStoreParser::ParseNumber() {
  store::ParseNumber(context_, stream(), list_);
  return continue_;
}

bool ObjectStoreParser::ParseLiteralString() {
  list_.AppendByteString(ReadLiteralString(context_, stream(), list_.arena(), GetStringDecrypter()),
                         false);
  return continue_;
}

bool ObjectStoreParser::OnUnbalancedDelimiter() { throw mvk::corrupt_data(); }

bool ObjectStoreParser::ParseName() {
  list_.AppendByteString(ReadName(stream(), list_.arena()), true);
  return continue_;
}

bool ObjectStoreParser::ParseHexString() {
  list_.AppendByteString(ReadHexString(context_, stream(), list_.arena(), GetStringDecrypter()),
                         false);
  return continue_;
}

bool ObjectStoreParser::ParseDictionary(bool inline_image) {
  // Deep nesting ends in the guard's exception rather than a count limit.
  mvk::check_stack_depth();
  data_io::BufferedStream& s = stream();
  ContainerImpl* payload = ContainerImpl::NewInHeap(list_.arena(), GetIndirectObject(),
                                                    {base_offset_ + s.Position(), tag_});
  if (inline_image) {
    InlineImageParser nested(context_, s, base_offset_, 0, true, payload->elements(), owner_,
                             nullptr);
    nested.Run();
  } else {
    DictParser nested(context_, s, base_offset_, 0, true, payload->elements(), owner_, decrypter_);
    nested.Run();
    // A last key without a value has null for value, as other readers take
    // it: a dictionary of odd length would fail every look-up of a key it
    // lacks.
    if (payload->elements().GetElementCount() % 2 != 0) payload->elements().AppendNull();
    if (ByteStringData* contents = nested.deferred_contents();
        contents && !ContentsStayPlain(payload, *contents))
      DecryptString(context_, GetStringDecrypter(), contents);
    // A dictionary followed by "stream" and one end of line has data.
    if (const std::uint64_t data = CheckStreamKeyword(s)) payload->set_stream_position(data);
  }
  // Listed whole once complete, so that reading a loaded object never
  // changes it.
  payload->elements().GetElements();
  list_.AppendContainer(payload, true);
  return continue_;
}

bool ObjectStoreParser::ParseArray() {
  mvk::check_stack_depth();
  data_io::BufferedStream& s = stream();
  s.AdvanceOne();  // "["
  ContainerImpl* payload = ContainerImpl::NewInHeap(list_.arena(), GetIndirectObject(),
                                                    {base_offset_ + s.Position(), tag_});
  ArrayParser nested(context_, s, base_offset_, 0, true, payload->elements(), owner_, decrypter_);
  nested.Run();
  payload->elements().GetElements();
  list_.AppendContainer(payload, false);
  return continue_;
}

bool ObjectStoreParser::OnGreaterThan() {
  // A stray ">>" outside a dictionary is skipped.
  stream().Advance(2);
  return true;
}

bool ObjectStoreParser::OnInlineImageData() { throw mvk::corrupt_data(); }

bool ObjectStoreParser::OnRightBracket() { return OnUnbalancedDelimiter(); }

bool ObjectStoreParser::OnTrue() {
  list_.AppendBoolean(true);
  return continue_;
}

bool ObjectStoreParser::OnFalse() {
  list_.AppendBoolean(false);
  return continue_;
}

bool ObjectStoreParser::OnNull() {
  list_.AppendNull();
  return continue_;
}

bool ObjectStoreParser::OnReference() {
  const std::int32_t generation = list_.PopInteger();
  const std::int32_t number = list_.PopInteger();
  list_.AppendReference({number, generation});
  return true;
}

bool ObjectStoreParser::OnObj() {
  list_.PopInteger();
  list_.PopInteger();
  return true;
}

void CheckObjectEnd(const Object& value, data_io::BufferedStream& stream) {
  const ObjectValue& v = value.GetValue();
  if (v.kind == ObjectKind::kDictionary && v.container->HasStream()) {
    if (!data_io::FindStringForward("endstream", stream, std::numeric_limits<std::uint64_t>::max()))
      throw mvk::corrupt_data();
  }
  SkipWhiteSpaceAndComments(stream);
  ExpectKeyword(stream, "endobj");
}

}  // namespace morvane::pdf::store
