// Test support only: whether content reads through the engine's content
// parser from start to end, every operator with the operands it takes, and
// holds no number that is not finite.
#pragma once

#include <cmath>
#include <memory>
#include <string>

#include "engine/content/content_parser.h"
#include "engine/foundation/data_io/data_store_stream.h"
#include "engine/foundation/data_io/unowned_memory_data_store.h"

namespace empdf::testing {

// Checks a piece of content by feeding it to the engine's content parser with a client that
// accepts every operator and only watches numbers. The parser calls one override per operator;
// those that receive plain doubles pass them to check, and the shared flag finite drops to false
// at the first number that is infinite or NaN. ParsesAsFiniteContent builds client, heap, parser
// and operand stack, runs the parse and combines two answers: whether the parser reached the end
// and whether finite still holds. A client serves one parse, since nothing sets finite back to
// true.
class AcceptingContentClient final : public morvane::pdf::content::ContentParserClient {
 public:
  using Operand = morvane::pdf::content::ParserOperand;
  using Stack = morvane::pdf::content::OperandStack;
  bool finite = true;

  bool GSave() override { return true; }
  bool GRestore() override { return true; }
  bool ConcatMatrix(const double (&m)[6]) override { return check(m[0], m[1], m[2], m[3], m[4], m[5]); }
  bool SetLineWidth(double w) override { return check(w); }
  bool SetLineCap(int) override { return true; }
  bool SetLineJoin(int) override { return true; }
  bool SetMiterLimit(double v) override { return check(v); }
  bool SetDash(const Operand&, double phase) override { return check(phase); }
  bool SetRenderingIntent(const Operand&) override { return true; }
  bool SetFlatness(double v) override { return check(v); }
  bool SetExtGState(const Operand&) override { return true; }
  bool MoveTo(double x, double y) override { return check(x, y); }
  bool LineTo(double x, double y) override { return check(x, y); }
  bool CurveTo(double a, double b, double c, double d, double e, double f) override {
    return check(a, b, c, d, e, f);
  }
  bool CurveToV(double a, double b, double c, double d) override { return check(a, b, c, d); }
  bool CurveToY(double a, double b, double c, double d) override { return check(a, b, c, d); }
  bool ClosePath() override { return true; }
  bool Rectangle(double x, double y, double w, double h) override { return check(x, y, w, h); }
  bool DoXObject(const Operand&) override { return true; }
  bool DoInlineImage(const Operand&, morvane::data_io::BufferedStream&) override { return true; }
  bool DoShading(const Operand&) override { return true; }
  bool Clip(bool) override { return true; }
  bool PaintPath(bool, int) override { return true; }
  bool SetColorSpace(bool, const Operand&) override { return true; }
  // Takes its operands from the stack itself: one for family 0, three for family 1, four for any
  // other value. It pops from the top, stops early when the stack runs empty, and leaves deeper
  // operands where they are. An operand that is not a number is popped without touching finite.
  bool SetDeviceColor(Stack& operands, int family, bool) override {
    for (int i = family == 0 ? 1 : family == 1 ? 3 : 4; i > 0 && !operands.empty(); --i) {
      if (operands.Top().IsNumber()) finite = finite && std::isfinite(operands.Top().GetNumber());
      operands.Pop();
    }
    return true;
  }
  // Empties the whole stack, because the number of operands depends on the current colour space,
  // which this client does not track.
  bool SetColor(Stack& operands, bool, bool) override {
    while (!operands.empty()) operands.Pop();
    return true;
  }
  bool BeginText() override { return true; }
  bool EndText() override { return true; }
  bool SetCharSpacing(double v) override { return check(v); }
  bool SetWordSpacing(double v) override { return check(v); }
  bool SetHorizontalScaling(double v) override { return check(v); }
  bool SetLeading(double v) override { return check(v); }
  bool SetFont(const Operand&, double size) override { return check(size); }
  bool SetTextRenderMode(int) override { return true; }
  bool SetTextRise(double v) override { return check(v); }
  bool MoveTextPosition(double x, double y) override { return check(x, y); }
  bool MoveTextPositionSetLeading(double x, double y) override { return check(x, y); }
  bool SetTextMatrix(const double (&m)[6]) override { return check(m[0], m[1], m[2], m[3], m[4], m[5]); }
  bool NextLine() override { return true; }
  bool ShowText(const Operand&) override { return true; }
  bool ShowTextArray(const Operand&) override { return true; }
  bool NextLineShowText(const Operand&) override { return true; }
  bool NextLineShowTextWithSpacing(const Operand&, double a, double b) override { return check(a, b); }
  bool BeginMarkedContent(const Operand*, const Operand*, bool) override { return true; }
  bool EndMarkedContent() override { return true; }
  bool BeginCompatibility() override { return true; }
  bool EndCompatibility() override { return true; }

 private:
  template <class... Numbers>
  bool check(Numbers... values) {
    // The flag is sticky: once false it stays false, so the answer does not depend on where in the
    // content the bad number stood. The return value is true even then, so that the parse runs on
    // and a refused operator is not mistaken for bad syntax.
    finite = finite && (std::isfinite(values) && ...);
    return true;
  }
};

// True when the whole content parses (an exception or a pause is false)
// and every number operand is finite.
inline bool ParsesAsFiniteContent(const std::string& content) {
  AcceptingContentClient client;
  // Declared before the parser and the operand stack, which both use it, so that it is destroyed
  // after them.
  mvk::transient_heap heap(4096, 1024);
  try {
    // The store only points at the bytes of content and copies nothing, so the string has to stay
    // unchanged until the parse is over.
    auto data = std::make_shared<mvk::unowned_memory_data_store>(content.data(), content.size());
    morvane::pdf::content::ContentParser parser(client, heap, mvk::make_data_store_stream(data));
    morvane::pdf::content::OperandStack operands(morvane::TransientAllocator{&heap}, 10, 10);
    parser.ParseOperands(operands, heap);
    return parser.AtEnd() && client.finite;
  } catch (...) {
    return false;
  }
}

}  // namespace empdf::testing
