// The content-stream parser: which client call each operator makes with
// which operands, the operand checks, compatibility sections, inline images,
// stray tokens, and stepping over a bad operator. Cases are (content, the
// calls it makes); every case runs with the content in one block and in
// one-byte blocks.
#include "engine/content/content_parser.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/content/testing/recording_consumer.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/data_io/data_store_stream.h"
#include "engine/store/byte_string_data.h"
#include "engine/store/content_stream_container.h"
#include "tests/support/chunked_data.h"

namespace morvane::pdf::content {
namespace {

// An operand as the recording consumer writes it.
std::string Text(const ParserOperand& operand) { return testing::OperandText(operand); }

// Joins the values with single spaces and puts none before the first, so {0, 10} gives "0 10" and
// one value stands alone. The expected strings of the cases depend on this exact spacing.
std::string Numbers(std::initializer_list<double> values) {
  std::string text;
  for (double v : values) text += (text.empty() ? "" : " ") + testing::Num(v);
  return text;
}

// Writes each call as one line; answers true throughout, so a run goes to
// the end of the content.
class RecordingClient : public ContentParserClient {
 public:
  // Lines are kept in the order the parser makes its calls, so one operator that makes two calls
  // leaves two entries: s gives "h", then "paint 1 2".
  std::vector<std::string> calls;
  // The answer OnOperatorFailed gives. False lets the exception end the run; true has the parser
  // drop the operands and go on after the operator.
  bool recover = false;

  // The answer true is part of the contract with the parser: false would end the run after this
  // operator. A client that wants to pause calls Add for the record and returns false itself.
  bool Add(const std::string& call) {
    calls.push_back(call);
    return true;
  }

  bool GSave() override { return Add("q"); }
  bool GRestore() override { return Add("Q"); }
  bool ConcatMatrix(const double (&m)[6]) override {
    return Add("cm " + Numbers({m[0], m[1], m[2], m[3], m[4], m[5]}));
  }
  bool SetLineWidth(double width) override { return Add("w " + Numbers({width})); }
  bool SetLineCap(int cap) override { return Add("J " + std::to_string(cap)); }
  bool SetLineJoin(int join) override { return Add("j " + std::to_string(join)); }
  bool SetMiterLimit(double limit) override { return Add("M " + Numbers({limit})); }
  bool SetDash(const ParserOperand& array, double phase) override {
    return Add("d " + Text(array) + " " + Numbers({phase}));
  }
  bool SetRenderingIntent(const ParserOperand& name) override { return Add("ri " + Text(name)); }
  bool SetFlatness(double flatness) override { return Add("i " + Numbers({flatness})); }
  bool SetExtGState(const ParserOperand& name) override { return Add("gs " + Text(name)); }
  bool MoveTo(double x, double y) override { return Add("m " + Numbers({x, y})); }
  bool LineTo(double x, double y) override { return Add("l " + Numbers({x, y})); }
  bool CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) override {
    return Add("c " + Numbers({x1, y1, x2, y2, x3, y3}));
  }
  bool CurveToV(double x2, double y2, double x3, double y3) override {
    return Add("v " + Numbers({x2, y2, x3, y3}));
  }
  bool CurveToY(double x1, double y1, double x3, double y3) override {
    return Add("y " + Numbers({x1, y1, x3, y3}));
  }
  bool ClosePath() override { return Add("h"); }
  bool Rectangle(double x, double y, double width, double height) override {
    return Add("re " + Numbers({x, y, width, height}));
  }
  bool DoXObject(const ParserOperand& name) override { return Add("Do " + Text(name)); }
  // The parser hands over the stream at the first data byte and goes on reading wherever this call
  // leaves it, so the data and their terminator must both be consumed here. Otherwise image bytes
  // would be read as operators.
  bool DoInlineImage(const ParserOperand& dictionary, data_io::BufferedStream& stream) override {
    // The data up to " EI", which is consumed.
    std::string data;
    const std::uint8_t* p;
    // Each turn looks at three bytes and takes one. With "x EI" the first look sees "x E" and
    // takes x; the second sees " EI" and stops. The length is tested before the bytes are read, so
    // fewer than three remaining bytes also end the loop.
    while (stream.Peek(p, 3) >= 3 && std::string(reinterpret_cast<const char*>(p), 3) != " EI") {
      data += static_cast<char>(*p);
      stream.AdvanceOne();
    }
    // The loop has two exits, and this second look tells them apart: too few bytes left means the
    // terminator never came, which counts as damaged data. Past this line p is known to be at "
    // EI", so three bytes can be skipped.
    if (stream.Peek(p, 3) < 3) throw mvk::corrupt_data();
    stream.Advance(3);
    return Add("BI " + Text(dictionary) + " data " + data);
  }
  bool DoShading(const ParserOperand& name) override { return Add("sh " + Text(name)); }
  bool Clip(bool even_odd) override { return Add(even_odd ? "W*" : "W"); }
  // The bool is written as 1 or 0, followed by the fill rule: S is "paint 1 2" (stroke, no fill),
  // f* is "paint 0 1", B is "paint 1 0".
  bool PaintPath(bool stroke, int fill_rule) override {
    return Add("paint " + std::to_string(stroke) + " " + std::to_string(fill_rule));
  }
  bool SetColorSpace(bool stroking, const ParserOperand& name) override {
    return Add((stroking ? "CS " : "cs ") + Text(name));
  }
  // This client call receives the stack itself, so it must pop exactly as many components as the
  // family has: 1, 3 or 4.
  bool SetDeviceColor(OperandStack& operands, int family, bool stroking) override {
    std::string text = "device " + std::to_string(family) + (stroking ? " stroke" : " fill");
    const int n = family == 0 ? 1 : family == 1 ? 3 : 4;
    std::vector<double> values(n);
    // The last component written is on top of the stack, so the array is filled from its end. For
    // "0 1 0 rg" the pops go to indexes 2, 1 and 0, and the values come out in the order of the
    // content.
    for (int i = n - 1; i >= 0; --i) values[i] = PopNumber(operands);
    for (double v : values) text += " " + Numbers({v});
    return Add(text);
  }
  // Operands are recorded in the order they are popped, the reverse of the content: "1 2 SC" gives
  // "color stroke 2 1", and "4 /P1 SCN" gives "color stroke /P1 4".
  bool SetColor(OperandStack& operands, bool stroking, bool pattern_allowed) override {
    std::string text = std::string("color") + (stroking ? " stroke" : " fill");
    // A name is taken just where patterns are allowed. For "/P2 sc" it stays on the stack, the
    // number loop below stops at it at once, and the record is a bare "color fill".
    if (pattern_allowed && !operands.empty() && operands.Top().kind == store::ObjectKind::kName) {
      text += " " + Text(operands.Top());
      operands.Pop();
    }
    while (!operands.empty() && operands.Top().IsNumber()) {
      text += " " + Text(operands.Top());
      operands.Pop();
    }
    return Add(text);
  }
  bool BeginText() override { return Add("BT"); }
  bool EndText() override { return Add("ET"); }
  bool SetCharSpacing(double v) override { return Add("Tc " + Numbers({v})); }
  bool SetWordSpacing(double v) override { return Add("Tw " + Numbers({v})); }
  bool SetHorizontalScaling(double v) override { return Add("Tz " + Numbers({v})); }
  bool SetLeading(double v) override { return Add("TL " + Numbers({v})); }
  bool SetFont(const ParserOperand& name, double size) override {
    return Add("Tf " + Text(name) + " " + Numbers({size}));
  }
  bool SetTextRenderMode(int mode) override { return Add("Tr " + std::to_string(mode)); }
  bool SetTextRise(double v) override { return Add("Ts " + Numbers({v})); }
  bool MoveTextPosition(double tx, double ty) override { return Add("Td " + Numbers({tx, ty})); }
  bool MoveTextPositionSetLeading(double tx, double ty) override {
    return Add("TD " + Numbers({tx, ty}));
  }
  bool SetTextMatrix(const double (&m)[6]) override {
    return Add("Tm " + Numbers({m[0], m[1], m[2], m[3], m[4], m[5]}));
  }
  bool NextLine() override { return Add("T*"); }
  bool ShowText(const ParserOperand& string) override { return Add("Tj " + Text(string)); }
  bool ShowTextArray(const ParserOperand& array) override { return Add("TJ " + Text(array)); }
  bool NextLineShowText(const ParserOperand& string) override { return Add("' " + Text(string)); }
  // The string comes first in the record although it is the last operand in the content: "1 2 (x)"
  // followed by the operator is written as "(x) 1 2".
  bool NextLineShowTextWithSpacing(const ParserOperand& string, double aw, double ac) override {
    return Add("\" " + Text(string) + " " + Numbers({aw, ac}));
  }
  // A null pointer is written as "none", which makes a missing tag visible: "1 2 BDC" gives "BMC
  // none 2", as the number 1 does not serve as a tag. For MP and DP the "MP" line is followed by
  // the "EMC" of their second call.
  bool BeginMarkedContent(const ParserOperand* tag, const ParserOperand* properties,
                          bool sequence) override {
    return Add(std::string(sequence ? "BMC " : "MP ") + (tag ? Text(*tag) : "none") + " " +
               (properties ? Text(*properties) : "none"));
  }
  bool EndMarkedContent() override { return Add("EMC"); }
  bool BeginCompatibility() override { return Add("BX"); }
  bool EndCompatibility() override { return Add("EX"); }
  // A failure is recorded just when the client recovers. Without recovery the exception shows up
  // as the outcome in Parse instead, so a case never has to expect both for the same failure.
  bool OnOperatorFailed() override {
    if (recover) calls.push_back("failed");
    return recover;
  }
};

// Runs the content once and returns the calls, each followed by "; ", and then the outcome. The
// outcome is empty when the run reached the end, so "w 5; " means success and "w 5; corrupt_data"
// means that the exception came after the first call.
std::string Parse(const std::string& content, bool recover, std::size_t block) {
  RecordingClient client;
  client.recover = recover;
  auto data =
      std::make_shared<folivo::testing::ChunkedStore>(content, std::vector<std::size_t>{block});
  // The client and the heap are declared outside the try block: the heap must outlive the parser
  // and the operand stack that use it, and the calls made before an exception must still be there
  // to report.
  mvk::transient_heap heap(4096, 1024);
  std::string outcome;
  try {
    ContentParser parser(client, heap, mvk::make_data_store_stream(data));
    OperandStack operands(TransientAllocator{&heap}, 10, 10);
    parser.ParseOperands(operands, heap);
    // A run that returns has either reached the end or been paused. RecordingClient never pauses,
    // so "paused" in a result is a failure of the test; no case expects it.
    if (!parser.AtEnd()) outcome = "paused";
  } catch (const store::invalid_token&) {
    outcome = "invalid_token";
  } catch (const mvk::corrupt_data&) {
    outcome = "corrupt_data";
  }
  std::string text;
  for (const std::string& call : client.calls) text += call + "; ";
  return text + outcome;
}

struct Case {
  // The second string holds the calls together with the outcome, in the format Parse returns.
  std::string content;
  std::string calls;
};

void RunCases(const std::vector<Case>& cases, bool recover = false) {
  for (const Case& c : cases) {
    // Both block sizes must give the same string. One-byte blocks put a boundary inside every
    // token longer than one byte, and inside the three-byte look of DoInlineImage, so a reader
    // that relied on contiguous data would differ here.
    for (std::size_t block : {std::size_t{4096}, std::size_t{1}})
      EXPECT_EQ(Parse(c.content, recover, block), c.calls) << c.content << " | block " << block;
  }
}

// Some expected results are not plain echoes. Tz is given in percent and arrives as a fraction, so
// 50 becomes 0.5; F acts as f; b and s close the path first. The words obj, endobj and trailer
// make no call, and obj uses up its two numbers. "(a)Tj(b)Tj" shows that a string's delimiters
// separate tokens without white space.
TEST(ContentParser, DispatchesEachOperatorWithItsOperands) {
  RunCases({
      {"0 0 m 10 10 l S", "m 0 0; l 10 10; paint 1 2; "},
      {"q 1 2 3 4 5 6 cm Q", "q; cm 1 2 3 4 5 6; Q; "},
      {"2 w 1 J 2 j -1 M [3 1] 0.5 d /Foo ri 0 i /G0 gs",
       "w 2; J 1; j 2; M -1; d [ 3 1 ] 0.5; ri /Foo; i 0; gs /G0; "},
      {"1 2 3 4 5 6 c 1 2 3 4 v 1 2 3 4 y h 1 2 3 4 re",
       "c 1 2 3 4 5 6; v 1 2 3 4; y 1 2 3 4; h; re 1 2 3 4; "},
      {"s f F f* B B* b b* n W W*",
       "h; paint 1 2; paint 0 0; paint 0 0; paint 0 1; paint 1 0; paint 1 1; h; paint 1 0; h; "
       "paint 1 1; paint 0 2; W; W*; "},
      {"/Im1 Do /Sh1 sh /CS0 CS /CS1 cs", "Do /Im1; sh /Sh1; CS /CS0; cs /CS1; "},
      {".5 G 1 g 1 0 0 RG 0 1 0 rg 0 0 0 1 K 1 1 1 1 k",
       "device 0 stroke 0.5; device 0 fill 1; device 1 stroke 1 0 0; device 1 fill 0 1 0; "
       "device 2 stroke 0 0 0 1; device 2 fill 1 1 1 1; "},
      {"1 2 SC 3 sc /P0 scn 4 /P1 SCN /P2 sc",
       "color stroke 2 1; color fill 3; color fill /P0; color stroke /P1 4; color fill; "},
      {"BT 1 Tc 2 Tw 50 Tz 100 Tz 3 TL /F1 12 Tf 2 Tr 4 Ts 1 2 Td 3 4 TD 1 0 0 1 5 6 Tm T* ET",
       "BT; Tc 1; Tw 2; Tz 0.5; Tz 1; TL 3; Tf /F1 12; Tr 2; Ts 4; Td 1 2; TD 3 4; "
       "Tm 1 0 0 1 5 6; T*; ET; "},
      {"(a) Tj [(b) -5 (c)] TJ (d) ' 1 2 (x) \"", "Tj (a); TJ [ (b) -5 (c) ]; ' (d); \" (x) 1 2; "},
      {"/Tag BMC EMC /Tag 5 BDC 1 2 BDC /M MP /D << /A 1 >> DP",
       "BMC /Tag none; EMC; BMC /Tag 5; BMC none 2; MP /M none; EMC; MP /D << /A 1 >>; EMC; "},
      {"(a)Tj(b)Tj", "Tj (a); Tj (b); "},
      {"1 2 obj 3 w endobj trailer\n4 w", "w 3; w 4; "},
  });
}

// Out-of-range values are not all treated alike: a negative line width becomes 0, a negative miter
// limit is passed on, and a negative flatness is refused. Cap, join and render mode need integers,
// so 1.0 is refused where 1 is accepted. Recovery is off, so the first failed check ends the run.
TEST(ContentParser, ChecksOperands) {
  RunCases({
      {"1.0 J", "corrupt_data"},
      {"1 J", "J 1; "},
      {"3 J", "corrupt_data"},
      {"-1 j", "corrupt_data"},
      {"-1 w", "w 0; "},
      {"-0.1 w 2 w", "w 0; w 2; "},
      {"-1 i", "corrupt_data"},
      {"-1 M", "M -1; "},
      {"/F1 12 Tf", "Tf /F1 12; "},
      {"12 /F1 Tf", "corrupt_data"},
      {"1 2 3 \"", "corrupt_data"},
      {"2 (x) \"", "corrupt_data"},
      {"2147483648 1 (x) \"", "corrupt_data"},
      {"1 m", "corrupt_data"},
      {"(x) w", "corrupt_data"},
      {"5 Tj", "corrupt_data"},
      {"/x TJ", "corrupt_data"},
      {"0 [1] d", "corrupt_data"},
      {"5 BDC", "corrupt_data"},
      {"1 /P DP", "corrupt_data"},
      {"1.5 Tr", "corrupt_data"},
      {"ID", "corrupt_data"},
      {"1 /x obj", "corrupt_data"},
  });
}

// In "1 2 3 w m" the operator w takes 3 and the 1 and 2 go with it; had they stayed, m would have
// been called with them instead of failing. In "7 q w" the 7 survives q, which takes nothing.
TEST(ContentParser, OperandsWithoutAnOperatorStayForTheNext) {
  RunCases({
      // Operators without operands leave what is there.
      {"7 q w", "q; w 7; "},
      {"7 0 0 d1 w", "w 0; "},
      // Operands below those an operator takes are ignored and dropped.
      {"1 2 3 w m", "w 3; corrupt_data"},
      // The content ends with operands waiting: they are dropped quietly.
      {"1 2", ""},
  });
}

// Unknown operators are ignored while the depth is above zero. The depth may go negative: "EX EX
// BX" goes to -1, -2 and back to -1, so the foo after it still fails. After "BX BX EX" the depth
// is 1 and foo is ignored, with its operands left for the next operator.
TEST(ContentParser, CompatibilitySections) {
  RunCases({
      {"q1", "corrupt_data"},
      {"BX q1 EX", "BX; EX; "},
      {"BX 7 foo EX w", "BX; EX; w 7; "},
      {"EX EX BX foo", "EX; EX; BX; corrupt_data"},
      {"BX BX EX foo EX", "BX; BX; EX; EX; "},
      {"Tjx", "corrupt_data"},
      {"\x80\x81", "corrupt_data"},
  });
}

TEST(ContentParser, CompatibilityDepthSaturates) {
  RecordingClient client;
  mvk::transient_heap heap(4096, 1024);
  const std::string text = "EX BX BX";
  ContentParser parser(
      client, heap,
      mvk::make_data_store_stream(std::make_shared<folivo::testing::ChunkedStore>(
          text, std::vector<std::size_t>{})));
  // At the smallest value EX has to leave the depth as it is, since decrementing would overflow a
  // signed integer. The two BX then count up normally, which gives the minimum plus 2.
  parser.set_compatibility_depth(std::numeric_limits<std::int32_t>::min());
  OperandStack operands(TransientAllocator{&heap}, 10, 10);
  parser.ParseOperands(operands, heap);
  EXPECT_EQ(parser.compatibility_depth(), std::numeric_limits<std::int32_t>::min() + 2);
  // Offset 3 skips "EX ", so this run reads just "BX BX". Starting at the largest value, both must
  // leave the depth unchanged.
  parser.Reposition(mvk::make_data_store_stream(std::make_shared<folivo::testing::ChunkedStore>(
                        text, std::vector<std::size_t>{})),
                    3);
  parser.set_compatibility_depth(std::numeric_limits<std::int32_t>::max());
  parser.ParseOperands(operands, heap);
  EXPECT_EQ(parser.compatibility_depth(), std::numeric_limits<std::int32_t>::max());
}

// With a filter in ASCII the space after ID belongs to the data, hence the two spaces in "data
// 41>": one from the record, one from the content. In an array the first filter decides, and an
// empty array counts as no ASCII filter. For other data a byte that is not white space right after
// ID is an invalid token.
TEST(ContentParser, InlineImages) {
  RunCases({
      {"BI /W 1 /H 1 /BPC 8 /CS /G ID \x01 EI 5 w", "BI << /W 1 /H 1 /BPC 8 /CS /G >> data \x01; w 5; "},
            // Data in ASCII start right after "ID": the white space is theirs.
      {"BI /W 1 /H 1 /F /AHx ID 41> EI", "BI << /W 1 /H 1 /F /AHx >> data  41>; "},
      {"BI /W 1 /F [/A85 /Fl] ID\n~> EI", "BI << /W 1 /F [ /A85 /Fl ] >> data \n~>; "},
      {"BI /W 1 /Filter [] ID x EI", "BI << /W 1 /Filter [ ] >> data x; "},
      {"BI /W 1 /H 1 ID", "corrupt_data"},
      {"BI /W 1 /H 1 IDx EI", "invalid_token"},
      {"BI /W 1 ID\x01 EI", "invalid_token"},
      {"BI /W 1 ID(x) EI", "corrupt_data"},
      {"BI /W 1 /F 5 ID x EI", "corrupt_data"},
      {"BI /W 1 /F [5] ID x EI", "corrupt_data"},
      {"BI /W 1 EI", "invalid_token"},
      {"BI 5 1 /F /AHx ID 41> EI", "corrupt_data"},
      {"BI /W 1", "corrupt_data"},
  });
}

// Closing delimiters without an opening one, and a stray R, are passed over without a failure. The
// constants true, false and null do not serve as a number, so the second w in that case fails.
TEST(ContentParser, StrayTokensAreSkipped) {
  RunCases({
      {"(abc) Tj ) ] } 5 w", "Tj (abc); w 5; "},
      {">> 5 w", "w 5; "},
      {"R 5 w true false null w", "w 5; corrupt_data"},
      {"<x", "corrupt_data"},
      {"<", "corrupt_data"},
  });
}

// One damaged construct can count as several failures, because parsing resumes inside it: "[1 foo
// 2]" gives "failed" twice before w gets its 3. The last group records no "failed" although the
// client would recover. Even "1.0 J", which is stepped over when more content follows, ends the
// run when it stands at the end.
TEST(ContentParser, BadOperatorLosesOnlyItself) {
  RunCases(
      {
          {"1.0 J 2 w", "failed; w 2; "},
          {"q1 Q", "failed; Q; "},
          {"1 2 3 \" (a) Tj", "failed; Tj (a); "},
          {"0 0 m 5 J 1 1 l S", "m 0 0; failed; l 1 1; paint 1 2; "},
          {"[1 foo 2] 3 w", "failed; failed; w 3; "},
          {"<x 4 w", "failed; failed; w 4; "},
          {"BI /W 1 ID\x01 EI 6 w", "failed; failed; failed; w 6; "},
          // What cannot be stepped over ends the content.
          {"5 w (abc", "w 5; corrupt_data"},
          {"5 w [1 2", "w 5; corrupt_data"},
          {"5 w << /A", "w 5; corrupt_data"},
          {"5 w 1.0 J", "w 5; corrupt_data"},
      },
      true);
}

TEST(ContentParser, WaitingOperandsAreCapped) {
  std::string content;
  // Operands 0 to 4095 fill the stack up to the cap, and 4096 is the one too many that clears it.
  // The 903 from 4097 to 4999 then wait without reaching the cap again, so there is one failure
  // and w takes 4999.
  for (int i = 0; i < 5000; ++i) content += std::to_string(i) + " ";
  // The operand beyond the cap is damage: the waiting operands go, those
  // after it wait for the operator.
  EXPECT_EQ(Parse(content + "w", true, 4096), "failed; w 4999; ");
  EXPECT_EQ(Parse(content + "w", false, 4096), "corrupt_data");
}

// A source that fails after its first block: data that cannot be decoded.
class FailingSource : public mvk::data_block_stream {
 public:
  explicit FailingSource(std::string first) : first_(std::move(first)) {
    owner_ = std::make_shared<mvk::data_block_owner>();
  }
  mvk::data_block next_block() override {
    if (given_) throw mvk::corrupt_data();
    given_ = true;
    // The block points into first_ without copying it, so the string has to stay unchanged while
    // the source is being read.
    return {reinterpret_cast<const std::uint8_t*>(first_.data()), first_.size(), owner_};
  }
  void rewind() override { given_ = false; }
  // Never reports an end, so a reader finds out that nothing more can be had just by asking for
  // the second block, which throws.
  bool at_end() override { return false; }

 private:
  std::string first_;
  std::shared_ptr<mvk::data_block_owner> owner_;
  bool given_ = false;
};

// The 6 is the last byte of the first block and might be followed by more digits, so the parser
// has to ask for another block and meets the exception. By then "5 w" has already been carried
// out.
TEST(ContentParser, DataThatCannotBeDecodedEndTheContent) {
  RecordingClient client;
  client.recover = true;
  mvk::transient_heap heap(4096, 1024);
  ContentParser parser(client, heap, mvk::make_engine_unique<FailingSource>("5 w 6"));
  OperandStack operands(TransientAllocator{&heap}, 10, 10);
  EXPECT_THROW(parser.ParseOperands(operands, heap), mvk::corrupt_data);
  // The parser counts as being at its end after the failure, although the source itself still
  // answers false to at_end.
  EXPECT_TRUE(parser.AtEnd());
  // Exactly one call also proves that no "failed" was recorded: the client would have recovered,
  // but was not asked. The size is asserted first because the next line indexes the vector.
  ASSERT_EQ(client.calls.size(), 1u);
  EXPECT_EQ(client.calls[0], "w 5");
}

// Pausing: a run ends after the operation that answers false, the stream
// just after that operator.
TEST(ContentParser, ARunEndsWhereTheClientPauses) {
  class PausingClient : public RecordingClient {
    // Overrides just this one operation, so q is the sole point at which a run pauses; w goes on
    // answering true.
    bool GSave() override {
      Add("q");
      return false;
    }
  } client;
  mvk::transient_heap heap(4096, 1024);
  const std::string text = "1 w q 2 w";
  ContentParser parser(client, heap,
                       mvk::make_data_store_stream(std::make_shared<folivo::testing::ChunkedStore>(
                           text, std::vector<std::size_t>{})));
  OperandStack operands(TransientAllocator{&heap}, 10, 10);
  parser.ParseOperands(operands, heap);
  EXPECT_FALSE(parser.AtEnd());
  // In "1 w q 2 w" the q is at offset 4, so the position is 5: the operator is consumed and
  // nothing after it has been read away.
  EXPECT_EQ(parser.Position(), 5u);
  // The second run picks up at offset 5 without being repositioned. The full list of calls below
  // shows that q was not run again and nothing was skipped.
  parser.ParseOperands(operands, heap);
  EXPECT_TRUE(parser.AtEnd());
  EXPECT_EQ(client.calls, (std::vector<std::string>{"w 1", "q", "w 2"}));
}

}  // namespace
}  // namespace morvane::pdf::content
