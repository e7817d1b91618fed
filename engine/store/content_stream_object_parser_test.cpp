// The object layer of content streams, CMaps and calculator functions, as
// tables of (input, operands pushed or exception). Every case runs twice:
// with the input in one block and in one-byte blocks, so that every token
// crosses block borders.
#include "engine/store/content_stream_object_parser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/data_io/buffered_data_store.h"
#include "engine/store/byte_string_data.h"
#include "engine/store/char_classes.h"
#include "engine/store/content_stream_container.h"
#include "engine/store/lexer.h"
#include "engine/store/testing/parse_outcome.h"
#include "tests/support/chunked_data.h"

namespace morvane::pdf::store {
namespace {

using content::ContentStreamContainer;
using content::OperandStack;
using content::ParserOperand;
using testing::Catching;

// Writes an operand as text that shows its kind as well as its value, so that a table row catches
// a wrong kind too: 7 as a 32-bit integer is "i7", as a 64-bit one "l7", as a real "r7".
std::string Describe(const ParserOperand& operand) {
  switch (operand.kind) {
    case ObjectKind::kNull:
      return "null";
    case ObjectKind::kBoolean:
      return operand.boolean ? "true" : "false";
    case ObjectKind::kInteger:
      return "i" + std::to_string(operand.integer);
    case ObjectKind::kInteger64:
      return "l" + std::to_string(*operand.integer64);
    case ObjectKind::kReal: {
      char text[40];
      // Seventeen significant digits tell any two doubles apart, so a small rounding difference in
      // the number reader fails the comparison.
      std::snprintf(text, sizeof text, "r%.17g", operand.real);
      return text;
    }
    case ObjectKind::kName:
      return "/" + std::string(operand.bytes->view());
    case ObjectKind::kString:
      return std::string(operand.bytes->IsHexadecimal() ? "<" : "(") +
             std::string(operand.bytes->view()) + (operand.bytes->IsHexadecimal() ? ">" : ")");
    case ObjectKind::kReference:
      return std::to_string(operand.reference->number) + " " +
             std::to_string(operand.reference->generation) + " R";
    case ObjectKind::kArray:
    case ObjectKind::kDictionary: {
      const bool dictionary = operand.kind == ObjectKind::kDictionary;
      std::string text = dictionary ? "<<" : "[";
      // Recurses through nested containers, putting a space before each element; an empty array
      // therefore prints as "[ ]".
      for (const ParserOperand& element : *operand.container) text += " " + Describe(element);
      // Position 0 means that no stream data follows, so the "@" part appears only for a
      // dictionary with a "stream" keyword.
      if (dictionary && operand.container->stream_position())
        text += " @" + std::to_string(operand.container->stream_position());
      return text + (dictionary ? " >>" : " ]");
    }
    default:
      return "?";
  }
}

// A top-level parser over the store's trie: object tokens only.
class TopLevelParser : public ContentStreamObjectParser {
 public:
  using ContentStreamObjectParser::ContentStreamObjectParser;
  // The base class treats the end of the data as corrupt, which would fail every complete input;
  // here it just stops the run. Nested parsers don't inherit this, so an unclosed container still
  // throws.
  bool OnInvalidToken(bool at_end) override {
    if (at_end) return false;
    throw invalid_token();
  }
};

// The operands the text leaves, separated by ", ".
std::string Parse(const std::string& text, std::size_t block) {
  auto data =
      std::make_shared<folivo::testing::ChunkedStore>(text, std::vector<std::size_t>{block});
  data_io::BufferedDataStore stream(data, 0);
  mvk::transient_heap heap(4096, 1024);
  OperandStack operands(TransientAllocator{&heap}, 10, 10);
  TopLevelParser parser(&stream, heap, &operands);
  // Gives the lambda's text, or the name of the exception thrown, so one expected string covers
  // both outcomes.
  return Catching([&] {
    Tokenize(stream, StoreTokenTrie(), kCharClasses, kTokenEnd, parser, false);
    std::string out;
    // Iteration runs from the oldest operand to the newest, so the output follows the order of the
    // input.
    for (const ParserOperand& operand : operands) out += (out.empty() ? "" : ", ") + Describe(operand);
    return out;
  });
}

struct ParserCase {
  std::string input;
  std::string expected;
};

void RunCases(const std::vector<ParserCase>& cases) {
  for (const ParserCase& c : cases) {
    // One-byte blocks force a refill inside every token, which exposes a reader that looks ahead
    // without asking the stream for more.
    for (std::size_t block : {std::size_t{4096}, std::size_t{1}}) {
      EXPECT_EQ(Parse(c.input, block), c.expected) << c.input << " in blocks of " << block;
    }
  }
}

// Covers the change to 64 bits on both sides, clamping to the 64-bit limits, and lenient endings.
// Only nine decimals of 3.14159265358979 are kept, "1.5.6" is one number whose tail is dropped,
// and in "12abc 7" the letters vanish without an error.
TEST(ContentStreamObjectParser, Numbers) {
  RunCases({
      {"2147483647", "i2147483647"},
      {"2147483648", "l2147483648"},
      {"-2147483648", "l-2147483648"},
      {"99999999999999999999", "l9223372036854775807"},
      {"-99999999999999999999", "l-9223372036854775808"},
      {"0000012", "i12"},
      {"3.14159265358979", "r3.141592653"},
      {"1.", "r1"},
      {"+", "i0"},
      {"-", "i0"},
      {"1.5.6", "r1.5"},
      {".5 -.5 5.", "r0.5, r-0.5, r5"},
      {"-0", "i0"},
      {"-0.0", "r-0"},
      {"12abc 7", "i12, i7"},
      {"1e5", "i1"},
      {"123456789012.25", "r123456789012.25"},
  });
}

// Octal escapes take one to three digits: \101 is 65, "A", and \12 is 10, a line feed. A bare CR
// and a CR LF pair each become one LF, a backslash before a line end joins the lines, and an
// unknown escape such as \q loses only its backslash.
TEST(ContentStreamObjectParser, LiteralStrings) {
  RunCases({
      {"(a(b)c)", "(a(b)c)"},
      {"(a\\)b)", "(a)b)"},
      {"(\\101\\12)", "(A\n)"},
      {"(line\\\nbreak)", "(linebreak)"},
      {"(cr\rlf\r\nend)", "(cr\nlf\nend)"},
      {"(\\q\\n)", "(q\n)"},
      {"()", "()"},
      {"(never closed", "corrupt_data"},
      {"(a(b)", "corrupt_data"},
  });
}

// "#42" is the byte 0x42, "B"; with one digit the value is that digit, with none it is 0. The
// explicit length of 3 keeps the zero byte, at which a plain C string would end.
TEST(ContentStreamObjectParser, Names) {
  RunCases({
      {"/A#42", "/AB"},
      {"/A#4", std::string("/A\x04", 3)},
      {"/A#", std::string("/A\0", 3)},
      {"/", "/"},
      {"/a/b", "/a, /b"},
      {"/Name(str)", "/Name, (str)"},
  });
}

// Blanks between digits are ignored, and a missing last digit counts as 0, so "ABC" gives the
// bytes AB and C0.
TEST(ContentStreamObjectParser, HexStrings) {
  RunCases({
      {"<48 65 6C6C6F>", "<Hello>"},
      {"<ABC>", "<\xAB\xC0>"},
      {"<>", "<>"},
      {"<x", "corrupt_data"},
      {"</", "corrupt_data"},
  });
}

// The number after "@" is where the stream data begins. In the first such row the dictionary takes
// 10 bytes, the blank 1, "stream" 6 and CR LF 2, which makes 19; in the next, the blank and tab
// before the line feed are passed over too, giving 20. The last row shows stray delimiters skipped
// at the top level, though the same ")" inside an array is corrupt.
TEST(ContentStreamObjectParser, Containers) {
  RunCases({
      {"[1 2 R]", "[ 1 2 R ]"},
      {"[1 /x R]", "corrupt_data"},
      {"[1 2]]", "[ i1 i2 ]"},
      {"[(a) [/b] << /c true >>] null", "[ (a) [ /b ] << /c true >> ], null"},
      {"<< /A 1 >> stream\r\n", "<< /A i1 @19 >>"},
      {"<< /A 1 >>\nstream \t\n 5", "<< /A i1 @20 >>, i5"},
      {"<< /A 1 >> streamX", "corrupt_data"},
      {"<< /A 1 > >>", "corrupt_data"},
      {"<< /A 1 ]", "corrupt_data"},
      {"[1 2", "corrupt_data"},
      {"<< /A", "corrupt_data"},
      {"[1 ) 2]", "corrupt_data"},
      {"[1 ID]", "corrupt_data"},
      {"[1 foo]", "invalid_token"},
      {"[1 >> 2]", "[ i1 i2 ]"},
      {"[1 2 obj 3 endobj]", "[ i3 ]"},
      {") } ] { >> 7", "i7"},
  });
}

TEST(ContentStreamObjectParser, DictionaryKeepsItsStartPosition) {
  const std::string text = "   << /A [ 1 ] >>";
  auto data = std::make_shared<folivo::testing::ChunkedStore>(text, std::vector<std::size_t>{});
  data_io::BufferedDataStore stream(data, 0);
  mvk::transient_heap heap(4096, 1024);
  OperandStack operands(TransientAllocator{&heap}, 10, 10);
  // A base offset of 1000 and a stream index of 3 differ from the defaults, so the checks below
  // show that both reach the containers, the nested one included.
  TopLevelParser parser(&stream, heap, &operands, 1000, 3);
  Tokenize(stream, StoreTokenTrie(), kCharClasses, kTokenEnd, parser, false);
  ASSERT_EQ(operands.size(), 1u);
  const ContentStreamContainer& dictionary = operands.Top().GetDictionary();
  EXPECT_EQ(dictionary.start_position(), 1005u);  // after "<<"
  EXPECT_EQ(dictionary.stream_index(), 3);
  ASSERT_NE(dictionary.Find("A"), nullptr);
  // The "[" is the byte at 9, so the array starts at 10, plus the base of 1000.
  EXPECT_EQ(dictionary.Find("A")->GetArray().start_position(), 1010u);
  EXPECT_EQ(dictionary.Find("B"), nullptr);
}

// The number after "|" is the stream position left behind: "/W 1 ID" is 7 bytes, so the image
// data, starting with its separator, is still unread. "EI" is no token of the store's trie and so
// ends as invalid_token.
TEST(ContentStreamObjectParser, InlineImageDictionaryEndsAtID) {
  for (const ParserCase& c : std::vector<ParserCase>{
           {"/W 1 /H 2 /F /AHx ID 41>", "<< /W i1 /H i2 /F /AHx >>|20"},
           {"/W 1 ID\n\x01 EI", "<< /W i1 >>|7"},
           {"/W 1 EI", "invalid_token"},
           {"/W 1 ]", "corrupt_data"},
           {"/W 1", "corrupt_data"},
       }) {
    auto data =
        std::make_shared<folivo::testing::ChunkedStore>(c.input, std::vector<std::size_t>{1});
    data_io::BufferedDataStore stream(data, 0);
    mvk::transient_heap heap(4096, 1024);
    OperandStack operands(TransientAllocator{&heap}, 10, 10);
    TopLevelParser parser(&stream, heap, &operands);
    const std::string outcome = Catching([&] {
      // Called directly because the store's trie has no keyword that opens an inline image; a
      // parser with such a keyword would call it once the keyword is read.
      parser.ParseDictionary(true);
      return Describe(operands.Top()) + "|" + std::to_string(stream.Position());
    });
    EXPECT_EQ(outcome, c.expected) << c.input;
  }
}

TEST(ContentStreamObjectParser, DeepNestingEndsInTheStackGuard) {
  EXPECT_EQ(Parse(std::string(200000, '['), 4096), "stack_too_deep");
  // Each pair of "<" opens a dictionary, so this asks for up to 100000 levels, against 200000 for
  // the brackets above.
  EXPECT_EQ(Parse(std::string(200000, '<'), 4096), "stack_too_deep");
}

TEST(OperandStack, ChunksAreKeptAndReused) {
  mvk::transient_heap heap(4096, 1024);
  OperandStack operands(TransientAllocator{&heap}, 10, 10);
  ParserOperand operand;
  operand.kind = ObjectKind::kInteger;
  // With chunks of ten, 25 operands fill two chunks and half of a third.
  for (int i = 0; i < 25; ++i) {
    operand.integer = i;
    operands.Push(operand);
  }
  const std::uint64_t held = heap.bytes_held();
  // Nine operands, 0 to 8, are left in the first chunk. The six pushed next cross into the second,
  // which must be the one already allocated, so the heap may not grow.
  for (int i = 0; i < 16; ++i) operands.Pop();
  EXPECT_EQ(content::OperandAt(operands, 0).integer, 8);
  for (int i = 0; i < 6; ++i) operands.Push(operand);
  EXPECT_EQ(heap.bytes_held(), held);
  EXPECT_EQ(operands.size(), 15u);
  // Depths count from the top across chunk borders.
  EXPECT_EQ(content::OperandAt(operands, 6).integer, 8);
  // Fifteen operands have depths 0 to 14: depth 6 is the old top, 8, under the six new ones, depth
  // 14 is the very first, and depth 15 must throw.
  EXPECT_EQ(content::OperandAt(operands, 14).integer, 0);
  EXPECT_THROW(content::OperandAt(operands, 15), mvk::corrupt_data);
}

TEST(OperandStack, CopiesOutliveTheHeapOfTheParse) {
  mvk::transient_heap keep(4096, 1024);
  ParserOperand copy;
  {
    // The text holds each kind whose operand points into the heap: containers, names, both string
    // forms, a reference and an integer beyond 32 bits. A shallow copy of any of them would
    // dangle.
    const std::string text = "<< /A [1 (s) <6869> 2 0 R 99999999999] /B /N >>";
    auto data = std::make_shared<folivo::testing::ChunkedStore>(text, std::vector<std::size_t>{});
    data_io::BufferedDataStore stream(data, 0);
    mvk::transient_heap parse(4096, 1024);
    OperandStack operands(TransientAllocator{&parse}, 10, 10);
    TopLevelParser parser(&stream, parse, &operands);
    Tokenize(stream, StoreTokenTrie(), kCharClasses, kTokenEnd, parser, false);
    // The copy must be made before the block ends, since the parse heap, its operand stack and the
    // stream are all destroyed there.
    copy = content::CopyOperand(operands.Top(), keep);
  }
  EXPECT_EQ(Describe(copy), "<< /A [ i1 (s) <hi> 2 0 R l99999999999 ] /B /N >>");
}

TEST(OperandStack, PopsCheckKinds) {
  mvk::transient_heap heap(4096, 1024);
  mvk::transient_heap::mark mark(heap);
  OperandStack& operands = *content::MakeOperandStack(heap, 4);
  EXPECT_THROW(content::PopNumber(operands), mvk::corrupt_data);
  ParserOperand real;
  real.kind = ObjectKind::kReal;
  real.real = 1.0;
  operands.Push(real);
  // A failed pop leaves the operand in place: the next line still gets 1.0 from the same stack.
  EXPECT_THROW(content::PopInteger(operands), mvk::corrupt_data);
  EXPECT_EQ(content::PopNumber(operands), 1.0);
  ParserOperand wide;
  wide.kind = ObjectKind::kInteger64;
  // The operand only points to its 64-bit value, so a local variable can stand in for a heap cell
  // as long as it outlives the pop.
  std::int64_t cell = std::int64_t{1} << 40;
  wide.integer64 = &cell;
  operands.Push(wide);
  EXPECT_EQ(content::PopNumber(operands), std::ldexp(1.0, 40));
  EXPECT_TRUE(operands.empty());
}

}  // namespace
}  // namespace morvane::pdf::store
