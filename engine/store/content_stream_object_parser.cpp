/*
 * Turns object tokens into operands: Tokenize matches a token in a trie and calls the parser's
 * handler, which reads the rest from the shared stream and pushes the result on the current
 * operand stack. An array or dictionary gets a container and a nested parser that pushes into that
 * container's stack; when the nested run meets its closing token, the finished container is pushed
 * on the outer stack as one operand. A handler's result tells the tokenizer whether to go on, so a
 * closing token answers false. Operands, containers and wide integers point into the transient
 * heap and must not outlive it.
 */
#include "engine/store/content_stream_object_parser.h"

#include <string_view>

#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/morvane_context.h"
#include "engine/foundation/base/stack_guard.h"
#include "engine/store/byte_string_data.h"
#include "engine/store/char_classes.h"
#include "engine/store/content_stream_container.h"
#include "engine/store/lexer.h"
#include "engine/store/token_readers.h"

namespace morvane::pdf::store {

namespace {

using content::ContentStreamContainer;
using content::ParserOperand;

// Inside a container: stray delimiters are errors, "R" makes a reference of
// the two integers before it.
class NestedContentParser : public ContentStreamObjectParser {
 public:
  using ContentStreamObjectParser::ContentStreamObjectParser;

  // A container must be well formed, so tokens that the top level skips throw here; each subclass
  // below overrides only the one that closes it.
  bool OnUnbalancedDelimiter() override { throw mvk::corrupt_data(); }
  bool OnRightBracket() override { throw mvk::corrupt_data(); }
  bool OnInlineImageData() override { throw mvk::corrupt_data(); }
  // Reached inside arrays and inline images, where ">>" closes nothing: both bytes are skipped and
  // reading goes on, so "[1 >> 2]" gives 1 and 2.
  bool OnGreaterThan() override {
    stream().Advance(2);
    return continue_;
  }
  bool OnReference() override {
    // The generation was pushed last, so it comes off first: "2 0 R" pops 0, then 2. A operand
    // that is not an integer, as in "[1 /x R]", makes the pop throw corrupt_data.
    const std::int32_t generation = content::PopInteger(operands());
    const std::int32_t number = content::PopInteger(operands());
    ParserOperand operand;
    operand.kind = ObjectKind::kReference;
    operand.reference = NewReferenceCell(*heap_, {number, generation});
    PushOperand(operand);
    return continue_;
  }
};

// The inside of a dictionary: it ends at ">>".
class ContentDictParser final : public NestedContentParser {
 public:
  using NestedContentParser::NestedContentParser;

  bool OnGreaterThan() override {
    data_io::BufferedStream& s = stream();
    s.AdvanceOne();
    const std::uint8_t* p;
    // The second ">" must follow at once: "> >>" is corrupt. It is peeked only after the first is
    // consumed, so the pair may straddle two blocks of the stream.
    if (s.Peek(p, 1) == 0 || *p != '>') throw mvk::corrupt_data();
    s.AdvanceOne();
    return false;
  }
};

// The inside of an array: it ends at "]".
class ContentArrayParser final : public NestedContentParser {
 public:
  using NestedContentParser::NestedContentParser;

  bool OnRightBracket() override {
    stream().AdvanceOne();
    return false;
  }
};

// The dictionary of an inline image: it ends at the keyword "ID", the
// stream left just after it.
class ContentInlineImageParser final : public NestedContentParser {
 public:
  using NestedContentParser::NestedContentParser;

  // Applies to the image's own entries only; a "<<" among them starts a ContentDictParser, in
  // which "ID" throws.
  bool OnInlineImageData() override { return false; }
};

ParserOperand ByteStringOperand(ByteStringData* data, bool is_name) {
  ParserOperand operand;
  operand.kind = is_name ? ObjectKind::kName : ObjectKind::kString;
  operand.bytes = data;
  return operand;
}

ParserOperand ContainerOperand(ContentStreamContainer* container, bool is_dictionary) {
  ParserOperand operand;
  operand.kind = is_dictionary ? ObjectKind::kDictionary : ObjectKind::kArray;
  operand.container = container;
  return operand;
}

}  // namespace

ContentStreamObjectParser::ContentStreamObjectParser(data_io::BufferedStream* stream,
                                                     mvk::transient_heap& heap,
                                                     content::OperandStack* operands,
                                                     std::uint64_t base_offset,
                                                     std::int32_t stream_index,
                                                     bool continue_flag)
    : Parser(stream, continue_flag),
      heap_(&heap),
      operands_(operands),
      base_offset_(base_offset),
      stream_index_(stream_index) {}

void ContentStreamObjectParser::PushOperand(const ParserOperand& operand) {
  operands_->Push(operand);
}

// Uses the store's trie whatever trie the outer parser runs on, so a top-level parser's own
// keywords are unknown inside containers. The nested parser also has the plain PushOperand, so a
// limit set by an override does not apply to elements.
void ContentStreamObjectParser::RunNested(ContentStreamObjectParser& nested) {
  Tokenize(stream(), StoreTokenTrie(), kCharClasses, kTokenEnd, nested, true);
}

bool ContentStreamObjectParser::OnInvalidToken(bool at_end) {
  if (at_end) throw mvk::corrupt_data();
  throw invalid_token();
}

bool ContentStreamObjectParser::ParseNumber() {
  const NumberToken token = ReadNumber(stream());
  ParserOperand operand;
  operand.kind = token.kind;
  // An operand holds a 32-bit integer or a real itself, while a wider integer goes to a heap cell:
  // 2147483647 is stored inline, 2147483648 through a pointer.
  switch (token.kind) {
    case ObjectKind::kInteger:
      operand.integer = static_cast<std::int32_t>(token.integer);
      break;
    case ObjectKind::kInteger64:
      operand.integer64 = NewInteger64Cell(*heap_, token.integer);
      break;
    default:
      operand.real = token.real;
      break;
  }
  PushOperand(operand);
  return continue_;
}

bool ContentStreamObjectParser::ParseLiteralString() {
  PushOperand(ByteStringOperand(
      ReadLiteralString(GetMorvaneContext(), stream(), *heap_, nullptr), false));
  return continue_;
}

bool ContentStreamObjectParser::ParseHexString() {
  PushOperand(
      ByteStringOperand(ReadHexString(GetMorvaneContext(), stream(), *heap_, nullptr), false));
  return continue_;
}

bool ContentStreamObjectParser::ParseName() {
  PushOperand(ByteStringOperand(ReadName(stream(), *heap_), true));
  return continue_;
}

bool ContentStreamObjectParser::ParseDictionary(bool inline_image) {
  // Nested containers recurse through RunNested and Tokenize back to here, so the input sets the
  // depth; this check ends it with an exception before the call stack runs out.
  mvk::check_stack_depth();
  data_io::BufferedStream& s = stream();
  // The "<<" is already consumed when this is called, so the position is that of the first byte
  // inside.
  auto* container =
      heap_->create<ContentStreamContainer>(*heap_, base_offset_ + s.Position(), stream_index_);
  if (inline_image) {
    ContentInlineImageParser nested(&s, *heap_, &container->elements(), base_offset_,
                                    stream_index_);
    RunNested(nested);
  } else {
    ContentDictParser nested(&s, *heap_, &container->elements(), base_offset_, stream_index_);
    RunNested(nested);
    // Zero means that no "stream" keyword follows. Otherwise the base offset is added, as for the
    // start position, so both are on the same scale.
    if (const std::uint64_t data = CheckStreamKeyword(s))
      container->set_stream_position(base_offset_ + data);
  }
  PushOperand(ContainerOperand(container, true));
  return continue_;
}

bool ContentStreamObjectParser::ParseArray() {
  mvk::check_stack_depth();
  data_io::BufferedStream& s = stream();
  // Unlike "<<", the bracket is still unread here. It must be skipped before the position is
  // taken, both to record the place after it and to keep the nested parser from seeing it again.
  s.AdvanceOne();  // "["
  auto* container =
      heap_->create<ContentStreamContainer>(*heap_, base_offset_ + s.Position(), stream_index_);
  ContentArrayParser nested(&s, *heap_, &container->elements(), base_offset_, stream_index_);
  RunNested(nested);
  PushOperand(ContainerOperand(container, false));
  return continue_;
}

bool ContentStreamObjectParser::OnUnbalancedDelimiter() {
  stream().AdvanceOne();
  return true;
}

bool ContentStreamObjectParser::OnGreaterThan() {
  // A stray ">>".
  stream().Advance(2);
  return true;
}

bool ContentStreamObjectParser::OnInlineImageData() { throw mvk::corrupt_data(); }

bool ContentStreamObjectParser::OnRightBracket() { return OnUnbalancedDelimiter(); }

bool ContentStreamObjectParser::OnTrue() {
  ParserOperand operand;
  operand.kind = ObjectKind::kBoolean;
  operand.boolean = 1;
  PushOperand(operand);
  return continue_;
}

bool ContentStreamObjectParser::OnFalse() {
  ParserOperand operand;
  operand.kind = ObjectKind::kBoolean;
  operand.boolean = 0;
  PushOperand(operand);
  return continue_;
}

bool ContentStreamObjectParser::OnNull() {
  // A default-made operand is of kind null, so nothing needs to be set.
  PushOperand(ParserOperand{});
  return continue_;
}

bool ContentStreamObjectParser::OnReference() {
  // A stray "R" at the top level: skipped with the byte after it.
  if (stream().EnsureAvailable(false)) stream().AdvanceOne();
  return true;
}

bool ContentStreamObjectParser::OnObj() {
  // Drops the object and generation numbers before "obj", so "[1 2 obj 3 endobj]" leaves only 3.
  // The pops work on the current container's stack and throw if two integers are not there.
  content::PopInteger(operands());
  content::PopInteger(operands());
  return true;
}

}  // namespace morvane::pdf::store
