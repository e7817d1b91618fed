// The content-stream parser: reads a content stream (page contents, form
// XObject, annotation appearance, Type 3 glyph procedure) token by token,
// collects operands on an operand stack and, at each operator, checks the
// operands that operator takes and makes one call of a ContentParserClient
// (two for b, b*, s, MP and DP). It knows nothing of graphics: the client
// decides what an operator means. Operators are dispatched by walking a
// byte trie of the operator keywords as the bytes are read.
//
// Parsing is incremental: a run goes on until a client operation answers
// false (pause) or the stream ends. The parser's position and compatibility
// depth carry over from run to run; the operand stack is the run's.
//
// One bad operator loses only itself: when an operator's check or its
// client call fails, the client is told (OnOperatorFailed) and, when it
// agrees, the operands are dropped and parsing goes on after the operator.
// What the parser cannot step over (a string, array or dictionary that the
// data end inside, data that cannot be decoded) ends the run with the
// exception.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/foundation/base/engine_pointers.h"
#include "engine/foundation/base/transient_heap.h"
#include "engine/foundation/data_io/buffered_data_block_stream.h"
#include "engine/foundation/data_io/data_block_stream.h"
#include "engine/store/content_stream_object_parser.h"
#include "engine/store/parser_operand.h"

namespace morvane::pdf::content {

// What an operator means is the client's. Every operation answers true to
// go on with the next token, false to end the run after this operator.
// Operand references (names, strings, arrays, dictionaries) are valid only
// during the call.
class ContentParserClient {
 public:
  virtual ~ContentParserClient() = default;

  virtual bool GSave() = 0;                                       // q
  virtual bool GRestore() = 0;                                    // Q
  virtual bool ConcatMatrix(const double (&m)[6]) = 0;            // cm
  virtual bool SetLineWidth(double width) = 0;                    // w
  virtual bool SetLineCap(int cap) = 0;                           // J
  virtual bool SetLineJoin(int join) = 0;                         // j
  virtual bool SetMiterLimit(double limit) = 0;                   // M
  virtual bool SetDash(const ParserOperand& array, double phase) = 0;  // d
  virtual bool SetRenderingIntent(const ParserOperand& name) = 0;      // ri
  virtual bool SetFlatness(double flatness) = 0;                       // i
  virtual bool SetExtGState(const ParserOperand& name) = 0;            // gs
  virtual bool MoveTo(double x, double y) = 0;                         // m
  virtual bool LineTo(double x, double y) = 0;                         // l
  virtual bool CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) = 0;
  virtual bool CurveToV(double x2, double y2, double x3, double y3) = 0;  // v
  virtual bool CurveToY(double x1, double y1, double x3, double y3) = 0;  // y
  virtual bool ClosePath() = 0;                                           // h
  virtual bool Rectangle(double x, double y, double width, double height) = 0;  // re
  virtual bool DoXObject(const ParserOperand& name) = 0;                        // Do
  // BI: the dictionary, and the stream at the first byte of the image data.
  virtual bool DoInlineImage(const ParserOperand& dictionary,
                             data_io::BufferedStream& stream) = 0;
  virtual bool DoShading(const ParserOperand& name) = 0;  // sh
  virtual bool Clip(bool even_odd) = 0;                   // W W*
  // fill_rule: 0 nonzero winding, 1 even-odd, 2 no fill.
  virtual bool PaintPath(bool stroke, int fill_rule) = 0;
  virtual bool SetColorSpace(bool stroking, const ParserOperand& name) = 0;  // CS cs
  // G g RG rg K k: family 0 gray, 1 RGB, 2 CMYK; the client pops the
  // components.
  virtual bool SetDeviceColor(OperandStack& operands, int family, bool stroking) = 0;
  // SC SCN sc scn: the client pops the operands.
  virtual bool SetColor(OperandStack& operands, bool stroking, bool pattern_allowed) = 0;
  virtual bool BeginText() = 0;                          // BT
  virtual bool EndText() = 0;                            // ET
  virtual bool SetCharSpacing(double spacing) = 0;       // Tc
  virtual bool SetWordSpacing(double spacing) = 0;       // Tw
  virtual bool SetHorizontalScaling(double scale) = 0;   // Tz, as a fraction
  virtual bool SetLeading(double leading) = 0;           // TL
  virtual bool SetFont(const ParserOperand& name, double size) = 0;  // Tf
  virtual bool SetTextRenderMode(int mode) = 0;                      // Tr
  virtual bool SetTextRise(double rise) = 0;                         // Ts
  virtual bool MoveTextPosition(double tx, double ty) = 0;           // Td
  virtual bool MoveTextPositionSetLeading(double tx, double ty) = 0;  // TD
  virtual bool SetTextMatrix(const double (&m)[6]) = 0;               // Tm
  virtual bool NextLine() = 0;                                        // T*
  virtual bool ShowText(const ParserOperand& string) = 0;             // Tj
  virtual bool ShowTextArray(const ParserOperand& array) = 0;         // TJ
  virtual bool NextLineShowText(const ParserOperand& string) = 0;     // '
  virtual bool NextLineShowTextWithSpacing(const ParserOperand& string, double aw,
                                           double ac) = 0;  // "
  // BMC BDC (sequence true) and MP DP (false); tag and properties may be
  // absent (null).
  virtual bool BeginMarkedContent(const ParserOperand* tag, const ParserOperand* properties,
                                  bool sequence) = 0;
  virtual bool EndMarkedContent() = 0;    // EMC, and the second half of MP and DP
  virtual bool BeginCompatibility() = 0;  // BX
  virtual bool EndCompatibility() = 0;    // EX

  // An operator failed (its check or its client call threw; the exception
  // is in flight). True: its operands are dropped and parsing goes on after
  // it. False: the exception ends the run.
  virtual bool OnOperatorFailed() { return false; }
};

// Whether an inline image's data follow "ID" at once, as data in ASCII do
// (its first filter is ASCIIHexDecode or ASCII85Decode, or their short
// names); other data follow one white-space byte. A Filter of the wrong
// kind is mvk::corrupt_data.
bool InlineImageDataFollowAtOnce(const ContentStreamContainer& dictionary);

class ContentParser final : public store::ContentStreamObjectParser {
 public:
  // At most this many operands wait for an operator; one more is damage,
  // dropped with the others as after a bad operator.
  static constexpr std::size_t kMaxWaitingOperands = 4096;

  // A parser without content until it is positioned (Reposition).
  ContentParser(ContentParserClient& client, mvk::transient_heap& heap);
  // Reads content from its first byte (offset 0), or from offset on; the
  // parser takes the stream over.
  ContentParser(ContentParserClient& client, mvk::transient_heap& heap,
                mvk::owned_data_block_stream content, std::uint64_t offset = 0);

  // Reads from offset in a newly opened content stream (the start, resuming
  // after an interruption, reading one path again).
  void Reposition(mvk::owned_data_block_stream content, std::uint64_t offset);
  bool positioned() const { return content_ != nullptr; }

  // One run: until a client operation answers false or the content ends.
  // Operands go to the stack, their strings and containers to heap (the
  // stack's), released together by the caller after the run.
  void ParseOperands(OperandStack& operands, mvk::transient_heap& heap);
  // Whether the content has no more bytes (a run that returned ended at its
  // end rather than paused).
  bool AtEnd();
  // The offset of the next byte (0 before the parser is positioned).
  std::uint64_t Position() const { return content_ ? content_->Position() : 0; }
  data_io::BufferedStream& content_stream() { return *stream_; }

  std::int32_t compatibility_depth() const { return compatibility_depth_; }
  void set_compatibility_depth(std::int32_t depth) { compatibility_depth_ = depth; }

  // The operator trie's actions: operator number k of the keyword list.
  bool RunOperator(int op);

  bool OnInvalidToken(bool at_end) override;
  bool ParseNumber() override;
  bool ParseLiteralString() override;
  bool ParseName() override;

 protected:
  void PushOperand(const ParserOperand& operand) override;

 private:
  class LatchingSource;

  bool RunInlineImage();

  ContentParserClient& client_;
  LatchingSource* source_ = nullptr;  // owned by content_
  mvk::engine_unique_ptr<data_io::BufferedDataBlockStream> content_;
  std::int32_t compatibility_depth_ = 0;
  // Where the token being read began, for the readers that can fail before
  // they consume anything (a string the data end inside).
  std::uint64_t token_start_ = ~std::uint64_t{0};
};

}  // namespace morvane::pdf::content
