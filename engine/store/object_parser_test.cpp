// The lexer and the object parsers, as tables of (input bytes, expected
// value or exception). Every case runs twice: with the input in one block,
// and cut into one-byte blocks so that every token crosses block borders.
#include <gtest/gtest.h>

#include <cstdlib>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundation/base/context_lock.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/data_io/buffered_data_block_stream.h"
#include "engine/foundation/data_io/buffered_data_store.h"
#include "engine/store/char_classes.h"
#include "engine/store/dictionary.h"
#include "engine/store/indirect_object.h"
#include "engine/store/lexer.h"
#include "engine/store/object_store_parser.h"
#include "engine/store/store.h"
#include "engine/store/test_values.h"
#include "engine/store/testing/parse_outcome.h"
#include "engine/store/token_readers.h"
#include "tests/support/chunked_data.h"

namespace morvane::pdf::store {
namespace {

using testing::Catching;
using testing::Describe;

struct ParseOutcome {
  std::string value;           // the description, or the exception's name
  std::uint64_t position = 0;  // where the stream stood afterwards
};

// Parses one input from position 0 and turns either outcome into text, so that a table row can
// expect a value or an exception with the same string comparison. The position is read after
// Catching returns, so it is recorded for a failed parse too.
ParseOutcome ParseText(const std::string& text, std::size_t block, ObjectParseOptions options) {
  auto data =
      std::make_shared<folivo::testing::ChunkedStore>(text, std::vector<std::size_t>{block});
  data_io::BufferedDataStore stream(data, 0);
  Store store;
  ParseOutcome outcome;
  outcome.value = Catching([&] {
    auto object = MakeSharedIndirectObject(GetMorvaneContext(), stream, &store, options);
    // Describing happens inside the lambda as well, so an exception raised while the value is read
    // back is also turned into its name.
    return Describe(Object::FromIndirectObject(&store, object));
  });
  outcome.position = stream.Position();
  return outcome;
}

// A value at the cursor, without an object header.
ObjectParseOptions ValueOnly() {
  // With parse_header off, no "1 0 obj" is looked for in the input; the reference 1 0 only gives
  // the object an identity.
  ObjectParseOptions options;
  options.expected = ObjectReference{1, 0};
  options.parse_header = false;
  return options;
}

// The expected text is either an exception's name or Describe's notation: "r:" marks a real,
// "i64:" an integer kept in 64 bits, "\xNN" a byte written in hexadecimal, and "stream@N" the
// position where stream data begin.
struct ParseCase {
  std::string input;
  std::string expected;
};

void RunTable(const std::vector<ParseCase>& cases, const ObjectParseOptions& options) {
  for (const ParseCase& c : cases) {
    // 1 << 20 bytes is longer than any table input, which therefore arrives in one block; a size
    // of 1 puts a block border between any two bytes.
    for (std::size_t block : {std::size_t{1} << 20, std::size_t{1}}) {
      EXPECT_EQ(ParseText(c.input, block, options).value, c.expected)
          << "input: " << testing::DescribeBytes(c.input) << " block " << block;
    }
  }
}

// Pins sample rows of the lexer's lookup table. Bits add up: 4 is on every row except the decimal
// digits, 16 on the parentheses and the backslash, 64 on the two line ends, and 32 on '0' and '7'
// but not on '8' and '9'. 0xFF has the same bits as the hexadecimal letters, whereas its neighbour
// 0xFE also carries 8.
TEST(Lexer, CharacterClassTableRows) {
  struct Row {
    int byte;
    int bits;
  };
  const Row rows[] = {
      {0x00, 1 | 4},
      {0x09, 1 | 4},
      {0x0C, 1 | 4},
      {0x20, 1 | 4},
      {0x0A, 1 | 4 | 64},
      {0x0D, 1 | 4 | 64},
      {'%', 2 | 4 | 8},
      {'/', 2 | 4 | 8},
      {'{', 2 | 4 | 8},
      {'(', 2 | 4 | 8 | 16},
      {')', 2 | 4 | 8 | 16},
      {'\\', 4 | 8 | 16},
      {'0', 32},
      {'7', 32},
      {'8', 0},
      {'9', 0},
      {'A', 4},
      {'f', 4},
      {0xFF, 4},
      {'G', 4 | 8},
      {'+', 4 | 8},
      {0x80, 4 | 8},
      {0xFE, 4 | 8},
      {0x01, 4 | 8},
  };
  // The byte indexes the table directly, so rows above 0x7F are written as int values; a signed
  // char would make them negative.
  for (const Row& row : rows) EXPECT_EQ(kCharClasses[row.byte], row.bits) << row.byte;
  EXPECT_EQ(HexDigitValue('0'), 0);
  EXPECT_EQ(HexDigitValue('a'), 10);
  EXPECT_EQ(HexDigitValue('F'), 15);
}

// A number ends at the first byte that cannot continue it, so "1e5" is 1. Leading zeros do not
// count towards its width. Integers outside plus or minus 2147483647 become 64-bit, -2147483648
// included, and those beyond 64 bits are clamped to the nearest limit. Decimals after the ninth
// are dropped. An integer part too large for 64 bits gives the clamped integer even when a
// fraction follows, while 2147483648.5 stays a real.
TEST(Lexer, Numbers) {
  RunTable(
      {
          {"12abc", "12"},
          {"1.5.6", "r:1.5"},
          {"1e5", "1"},
          {"-", "0"},
          {"+", "0"},
          {".", "r:0"},
          {"-.", "r:-0"},
          {"007", "7"},
          {"-0", "0"},
          {"+.5", "r:0.5"},
          {"3.", "r:3"},
          {"-1.25", "r:-1.25"},
          {"0.1234567891234", "r:0.123456789"},
          {"2147483647", "2147483647"},
          {"-2147483647", "-2147483647"},
          {"2147483648", "i64:2147483648"},
          {"-2147483648", "i64:-2147483648"},
          {"0000000000002147483647", "2147483647"},
          {"9223372036854775807", "i64:9223372036854775807"},
          {"9223372036854775808", "i64:9223372036854775807"},
          {"-99999999999999999999", "i64:-9223372036854775808"},
          {"123456789012345678901.5", "i64:9223372036854775807"},
          {"2147483648.5", "r:2147483648.5"},
          {"5 0 R", "5"},  // the top-level parse stops after one value
      },
      ValueOnly());
}

// Unescaped parentheses nest, and the string ends when the first one is closed. A bare CR, LF or
// CR LF reads as one LF, but vanishes after a backslash. Octal escapes take at most three digits
// and keep the low eight bits: \777 is 511, stored as 0xFF, and \0053 is byte 5 followed by the
// character 3. A backslash before any other character, as in \q, is dropped.
TEST(Lexer, LiteralStrings) {
  RunTable(
      {
          {"()", "()"},
          {"(a(b)c)", "(a(b)c)"},
          {"(a\\101)", "(aA)"},
          {"(a\\)b)", "(a)b)"},
          {"(a\\\nb)", "(ab)"},
          {"(a\\\r\nb)", "(ab)"},
          {"(a\\\rb)", "(ab)"},
          {"(a\r\nb)", "(a\\x0Ab)"},
          {"(a\rb)", "(a\\x0Ab)"},
          {"(a\nb)", "(a\\x0Ab)"},
          {"(\\n\\r\\t\\b\\f)", "(\\x0A\\x0D\\x09\\x08\\x0C)"},
          {"(\\777)", "(\\xFF)"},
          {"(\\0053)", "(\\x053)"},
          {"(\\53x)", "(+x)"},
          {"(\\8\\q)", "(8q)"},
          {"(\\\\)", "(\\x5C)"},
          {"(a\\", "corrupt_data"},
          {"(abc", "corrupt_data"},
          {"(a(b)", "corrupt_data"},
          {"(a\\)", "corrupt_data"},
      },
      ValueOnly());
}

// White space between digits is ignored, and a missing last digit counts as 0: "4" becomes 0x40,
// which is "@". The end of the data is accepted in place of ">" only once a digit has been read.
TEST(Lexer, HexadecimalStrings) {
  RunTable(
      {
          {"<41 42 4>", "<AB@>"},
          {"<>", "<>"},
          {"<4>", "<@>"},
          {"<6162\n63>", "<abc>"},
          {"<ff>", "<\\xFF>"},
          {"<41", "<A>"},  // the data ends: the digits so far form the string
          {"<", "corrupt_data"},
          {"<x>", "corrupt_data"},
      },
      ValueOnly());
}

// A "#" escape takes up to two hexadecimal digits. Unlike in a hexadecimal string, a lone digit is
// the low half: "#4" is byte 0x04, not 0x40. With no digit at all the byte is 0 and the next
// character stays in the name, as in "/A#G".
TEST(Lexer, Names) {
  RunTable(
      {
          {"/A#42", "/AB"},
          {"/A#4", "/A\\x04"},
          {"/A#4 ", "/A\\x04"},
          {"/A#G", "/A\\x00G"},
          {"/A#", "/A\\x00"},
          {"/ ", "/"},
          {"/", "/"},
          {"/Type/Page", "/Type"},
          {"/a.b-c_d", "/a.b-c_d"},
      },
      ValueOnly());
}

// The two exceptions tell different cases apart: a word that departs from its keyword or runs on
// past it is an invalid_token, while data that stop halfway through a keyword are corrupt_data.
// "endobj" and "trailer" yield no value themselves, so the parse goes on to the value after them.
TEST(Lexer, Keywords) {
  RunTable(
      {
          {"true", "true"},
          {"false ", "false"},
          {"null", "null"},
          {"true]", "true"},
          {"truely", "invalid_token"},
          {"nullx", "invalid_token"},
          {"nul ", "invalid_token"},
          {"Rx", "invalid_token"},
          {"stream", "invalid_token"},
          {"tru", "corrupt_data"},  // the data ends inside the keyword
          {"x", "invalid_token"},
          {"\x80", "invalid_token"},
          {"endobj 6", "6"},
          {"trailer\n<</Size 3>>", "<</Size 3>>"},
          {"% comment\n5", "5"},
          {"% comment only", "corrupt_data"},
          {"", "corrupt_data"},
          {"   ", "corrupt_data"},
          {">> 5", "5"},  // a stray ">>" is skipped at the top level
          {")", "corrupt_data"},
          {"{", "corrupt_data"},
          {"]", "corrupt_data"},
          {"ID", "corrupt_data"},
      },
      ValueOnly());
}

// "R" replaces the two integers before it with a reference, so in "[1 2 3 R]" the 1 stays an
// element of its own. Anything but two integers there is corrupt, even the real 1.0. Repeated keys
// are both kept, in the order read.
TEST(ObjectParser, ContainersAndReferences) {
  RunTable(
      {
          {"[1 2 3 R]", "[1 2 3 R]"},
          {"<< /A [1 2 3 R] /B (x) >>", "<</A [1 2 3 R] /B (x)>>"},
          {"<</A<</B[]>>>>", "<</A <</B []>>>>"},
          {"[[1] [2 [3]]]", "[[1] [2 [3]]]"},
          {"<< 1 2 >>", "<<1 2>>"},  // stored as read; look-up objects later
          {"<< /A 1 /A 2 >>", "<</A 1 /A 2>>"},
          // A last key without a value reads as a key with null, so that
          // looking up other keys of the dictionary still works.
          {"<< /A 1 /B >>", "<</A 1 /B null>>"},
          {"[1 R]", "corrupt_data"},
          {"[/A 0 R]", "corrupt_data"},
          {"[1.0 0 R]", "corrupt_data"},
          {"[1 2", "corrupt_data"},
          {"<< /A 1", "corrupt_data"},
          {"<< /A 1 > >>", "corrupt_data"},
          {"<< /A 1 >", "corrupt_data"},
          {"[1 2 obj]", "[]"},  // "obj" takes two integers
          {"[(a) <62> /c]", "[(a) <b> /c]"},
      },
      ValueOnly());
}

// The position is that of the first data byte. In the first row the dictionary takes 8 bytes,
// "stream" 6 and CR LF 2, which gives 16. Blanks before the line end are skipped, and a lone CR
// will do, but some line end is required. A word cut short, such as "strea", leaves a plain
// dictionary.
TEST(ObjectParser, StreamKeywordRecordsTheDataPosition) {
  RunTable(
      {
          {"<</L 3>>stream\r\nabc", "<</L 3>>stream@16"},
          {"<</L 3>>stream\nabc", "<</L 3>>stream@15"},
          {"<</L 3>>\r\n stream  \nabc", "<</L 3>>stream@20"},
          {"<</L 3>>stream\rabc", "<</L 3>>stream@15"},
          {"<</L 3>>streamabc", "corrupt_data"},
          {"<</L 3>>stream", "corrupt_data"},
          {"<</L 3>> strea", "<</L 3>>"},
      },
      ValueOnly());
}

// The header's number must match the expected one unless accept_any_number is set. An empty object
// does not stop at its "endobj": the parse runs on and returns the 6 that begins the next header.
TEST(ObjectParser, IndirectObjectHeaders) {
  ObjectParseOptions expect5;
  expect5.expected = ObjectReference{5, 0};
  RunTable(
      {
          {"5 0 obj << /A [1 2 3 R] /B (x) >> endobj", "<</A [1 2 3 R] /B (x)>>"},
          {"5 0 obj 42 endobj", "42"},
          {"5 0 obj 3 0 R endobj", "3"},
          {"5 0 obj endobj 6 0 obj (x) endobj", "6"},
          {"%PDF\n 5 0 obj\r\n1", "1"},
          {"7 0 obj 1 endobj", "corrupt_data"},
          {"5 0 ob 1", "corrupt_data"},
          {"5 0", "corrupt_data"},
          {"5", "corrupt_data"},
          {"5 0 obj", "corrupt_data"},
      },
      expect5);
  ObjectParseOptions any = expect5;
  any.accept_any_number = true;
  RunTable({{"7 2 obj (x)", "(x)"}}, any);

  auto data =
      std::make_shared<folivo::testing::ChunkedStore>("7 3 obj null", std::vector<std::size_t>{4});
  data_io::BufferedDataStore stream(data, 0);
  auto object = MakeSharedIndirectObject(GetMorvaneContext(), stream, nullptr, any);
  EXPECT_EQ(object->reference(), (ObjectReference{7, 3}));  // the generation as read
  EXPECT_FALSE(object->loading());
}

TEST(ObjectParser, IdentityRecordsCarryPositionAndTag) {
  const std::string text = "5 0 obj <</A [1] /B <<>>>>";
  auto data = std::make_shared<folivo::testing::ChunkedStore>(text, std::vector<std::size_t>{3});
  data_io::BufferedDataStore stream(data, 0);
  ObjectParseOptions options;
  options.expected = ObjectReference{5, 0};
  options.tag = 9;
  Store store;
  Dictionary d = Object::FromIndirectObject(
                     &store, MakeSharedIndirectObject(GetMorvaneContext(), stream, &store, options))
                     .AsDictionary();
  // The value's parse starts at 7 (the base offset); "<<" ends at 10.
  EXPECT_EQ(ObjectImpl::CurrentVersionSlot(d.payload()), (IdentityRecord{7 + 10, 9}));
  // "[" is byte 13 of the text, so the stream stands at 14 once it is read; the record adds the
  // base of 7 to that, giving 21.
  const IdentityRecord array =
      ObjectImpl::CurrentVersionSlot(*d.GetUnresolved("A").GetValue().container);
  EXPECT_EQ(array, (IdentityRecord{7 + 14, 0}));  // nested containers get tag 0
}

// Drives the parser directly, on key and value pairs that no "<<" opens; "ID" closes the
// dictionary instead of ">>". It starts at byte 25, so the stream must stop at 27 and leave the
// space and the image data unread, whatever the block size.
TEST(ObjectParser, InlineImageDictionaryStopsAfterID) {
  const std::string text = "/W 4 /H 4 /BPC 8 /F /AHx ID 0123>";
  for (std::size_t block : {std::size_t{64}, std::size_t{1}}) {
    auto data =
        std::make_shared<folivo::testing::ChunkedStore>(text, std::vector<std::size_t>{block});
    data_io::BufferedDataStore stream(data, 0);
    mvk::transient_heap heap(1024, 256);
    ObjectList list(heap, nullptr);
    ObjectStoreParser parser(GetMorvaneContext(), stream, 0, 0, true, list, nullptr, nullptr);
    parser.ParseDictionary(true);
    EXPECT_EQ(stream.Position(), text.find("ID") + 2) << block;
    // The finished dictionary is found as the last element of the list that was handed to the
    // parser.
    Object dict = Object::FromElement(ObjectImplPtr(), list.GetLast(), false, nullptr);
    EXPECT_EQ(Describe(dict), "<</W 4 /H 4 /BPC 8 /F /AHx>>");
  }
  auto data =
      std::make_shared<folivo::testing::ChunkedStore>("/W 4 IDX", std::vector<std::size_t>{64});
  data_io::BufferedDataStore stream(data, 0);
  mvk::transient_heap heap(1024, 256);
  ObjectList list(heap, nullptr);
  ObjectStoreParser parser(GetMorvaneContext(), stream, 0, 0, true, list, nullptr, nullptr);
  // "ID" counts only as a whole word, so "IDX" does not close the dictionary.
  EXPECT_THROW(parser.ParseDictionary(true), invalid_token);
}

// Neither input closes a container, so a parse that got as far as the end of the data would report
// corrupt_data; "stack_too_deep" shows that the guard stopped it earlier. The thread gives the
// recursion a fresh stack of its own.
TEST(ObjectParser, DeepNestingEndsInTheStackGuard) {
  std::thread([] {
    const std::string arrays(100000, '[');
    EXPECT_EQ(ParseText(arrays, 1 << 20, ValueOnly()).value, "stack_too_deep");
    std::string dicts;
    for (int i = 0; i < 50000; ++i) dicts += "<</A";
    EXPECT_EQ(ParseText(dicts, 1 << 20, ValueOnly()).value, "stack_too_deep");
  }).join();
}

TEST(ObjectParser, CheckObjectEndFindsEndstreamAndEndobj) {
  const std::string text = "5 0 obj <</Length 3>>stream\nabc\nendstream\n% c\nendobj";
  auto data = std::make_shared<folivo::testing::ChunkedStore>(text, std::vector<std::size_t>{5});
  data_io::BufferedDataStore stream(data, 0);
  ObjectParseOptions options;
  options.expected = ObjectReference{5, 0};
  Store store;
  Object value = Object::FromIndirectObject(
      &store, MakeSharedIndirectObject(GetMorvaneContext(), stream, &store, options));
  // The check has to pass the three data bytes, "endstream" and a comment before it meets
  // "endobj", and it leaves the stream right behind that word, here the end of the text.
  EXPECT_NO_THROW(CheckObjectEnd(value, stream));
  EXPECT_EQ(stream.Position(), text.size());
}

TEST(Lexer, SkippingHelpers) {
  auto data = std::make_shared<folivo::testing::ChunkedStore>(" %a\r\n%b\r\r\n x",
                                                              std::vector<std::size_t>{2});
  data_io::BufferedDataStore stream(data, 0);
  SkipWhiteSpaceAndComments(stream);
  // Both comments, the blank after them and all the line ends take bytes 0 to 10, so the stream
  // stands on the "x".
  EXPECT_EQ(stream.Position(), 11u);
  EXPECT_THROW(ExpectKeyword(stream, "xy"), mvk::corrupt_data);
  // Starting at 10, on the space, shows that ExpectKeyword compares bytes exactly and skips no
  // white space of its own.
  data_io::BufferedDataStore again(data, 10);
  EXPECT_NO_THROW(ExpectKeyword(again, " x"));
  EXPECT_THROW(ExpectKeyword(again, "x"), mvk::corrupt_data);  // the data has ended
}

// An unterminated string over endless data: refused once it passes the
// join limit, rather than growing without bound.
class Endless : public mvk::data_block_stream {
 public:
  explicit Endless(char fill) : owner_(mvk::make_heap_data_block(kBlock)) {
    std::memset(owner_->data(), fill, kBlock);
    owner_->data()[0] = '(';
  }
  mvk::data_block next_block() override {
    // The opening parenthesis is served once only: the first block is the whole buffer, and later
    // ones start a byte further in, holding nothing but the fill. A rewind brings the parenthesis
    // back.
    const std::uint8_t* start = owner_->data() + (first_ ? 0 : 1);
    const std::uint64_t length = first_ ? kBlock : kBlock - 1;
    first_ = false;
    return {start, length, owner_};
  }
  void rewind() override { first_ = true; }
  bool at_end() override { return false; }

 private:
  static constexpr std::size_t kBlock = 1 << 16;
  std::shared_ptr<mvk::heap_data_block_owner> owner_;
  bool first_ = true;
};

TEST(Lexer, UnterminatedTokensAreRefusedAtTheJoinLimit) {
  // The fills take different paths: plain characters, escapes, and ever deeper nesting. Each block
  // holds 65535 fill bytes, an odd number, so with backslashes the first block ends in the middle
  // of an escape.
  for (char fill : {'a', '\\', '('}) {
    data_io::BufferedDataBlockStream stream(mvk::make_engine_unique<Endless>(fill));
    mvk::transient_heap heap(1024, 256);
    EXPECT_THROW(ReadLiteralString(GetMorvaneContext(), stream, heap, nullptr), mvk::corrupt_data)
        << fill;
  }
}

// Each tokenizer step charges 10,000 units to the cooperative schedule of
// the thread that holds the engine; a thread outside it parses for free.
TEST(Lexer, EveryTokenizerStepIsChargedToTheSchedule) {
  std::thread([] {
    EXPECT_EQ(ParseText("[1 2 3]", 1 << 20, ValueOnly()).value, "[1 2 3]");
    // The lock comes before the budget is fetched, since the schedule belongs to the thread
    // holding the engine; the parse above ran without it.
    ContextLock lock;
    TimeSliceBudget* budget = GetTimeSliceBudget();
    ASSERT_NE(budget, nullptr);
    *budget = kTimeSliceUnits;
    EXPECT_EQ(ParseText("[1 2]", 1 << 20, ValueOnly()).value, "[1 2]");
    // "[" at the top, then 1, space, 2 and "]" inside the array.
    EXPECT_EQ(kTimeSliceUnits - *budget, 5 * 10000);
  }).join();
}

// A real is the double nearest its text (to nine decimals), so that a
// rewrite writes back the text it read: the integer part plus the fraction
// over a power of ten was a unit off in the last place for many numbers.
TEST(Lexer, RealsAreTheNearestDoubleToTheirText) {
  // No text has more than nine decimals, so strtod sees the same digits as the lexer and serves as
  // the reference. The comparison is exact, because an error of one unit in the last place is what
  // it must catch.
  for (const char* text : {"8.759989", "0.1", "612.0001", "-3.14159", "543.599975", "1.000000001",
                           "2147483648.123456789", "-0.000000001"}) {
    for (const std::size_t block : {std::size_t{1}, std::size_t{64}}) {
      SCOPED_TRACE(std::string(text) + " in blocks of " + std::to_string(block));
      // The trailing space ends the number by a byte, not by the end of the data.
      const std::string input = std::string(text) + " ";
      auto data = std::make_shared<folivo::testing::ChunkedStore>(input, std::vector<std::size_t>{block});
      data_io::BufferedDataStore stream(data, 0);
      const NumberToken token = ReadNumber(stream);
      ASSERT_EQ(token.kind, ObjectKind::kReal);
      EXPECT_EQ(token.real, std::strtod(text, nullptr));
    }
  }
}

// ParseNumber appends each number to the list, and the pops take it off the end again. White space
// is skipped between calls because ParseNumber stops right behind the number it read.
TEST(Lexer, NumbersPopAsOperands) {
  auto data = std::make_shared<folivo::testing::ChunkedStore>("1234 -7 4294967296 1.5",
                                                              std::vector<std::size_t>{3});
  data_io::BufferedDataStore stream(data, 0);
  mvk::transient_heap heap(1024, 256);
  ObjectList operands(heap, nullptr);
  ParseNumber(GetMorvaneContext(), stream, operands);
  EXPECT_EQ(operands.PopInteger(), 1234);
  SkipWhiteSpaceAndComments(stream);
  ParseNumber(GetMorvaneContext(), stream, operands);
  // A negative offset is refused but stays on the list, so the next pop still returns -7.
  EXPECT_THROW(operands.PopFileOffset(), std::overflow_error);
  EXPECT_EQ(operands.PopInteger(), -7);
  SkipWhiteSpaceAndComments(stream);
  ParseNumber(GetMorvaneContext(), stream, operands);
  // 4294967296 is 2 to the power 32, so it comes back whole only if the operand and the offset are
  // both wider than 32 bits.
  EXPECT_EQ(operands.PopFileOffset(), 4294967296LL);
  SkipWhiteSpaceAndComments(stream);
  ParseNumber(GetMorvaneContext(), stream, operands);
  EXPECT_THROW(operands.PopFileOffset(), mvk::corrupt_data);
}

}  // namespace
}  // namespace morvane::pdf::store
