// PathPopulator: reads one path of a content stream again, from the offset
// where it began up to its painting operator, into a consumer's path sink.
// A display list over its point budget leaves its paths in the content
// stream; playing such a path reads it back this way. Only the path
// construction operators record anything; a bad operator is passed over as
// the display list's writer passed over it.
#pragma once

#include <cstdint>

#include "engine/content/content_parser.h"
#include "engine/content/content_record.h"

namespace morvane::pdf::content {

struct PathSink;

class PathPopulator final : public ContentParserClient {
 public:
  PathPopulator(const ContentRecord& record, mvk::transient_heap& heap);

  // Empties the sink and fills it with the points of the path that begins
  // at offset; the sink then holds that offset.
  void ReadPath(std::uint64_t offset, PathSink& sink);

  bool MoveTo(double x, double y) override;
  bool LineTo(double x, double y) override;
  bool CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) override;
  bool CurveToV(double x2, double y2, double x3, double y3) override;
  bool CurveToY(double x1, double y1, double x3, double y3) override;
  bool ClosePath() override;
  bool Rectangle(double x, double y, double width, double height) override;
  // The end of the path.
  bool PaintPath(bool stroke, int fill_rule) override { return false; }
  bool DoInlineImage(const ParserOperand& dictionary, data_io::BufferedStream& stream) override;
  bool OnOperatorFailed() override { return true; }

  // Everything else is passed over.
  bool GSave() override { return true; }
  bool GRestore() override { return true; }
  bool ConcatMatrix(const double (&)[6]) override { return true; }
  bool SetLineWidth(double) override { return true; }
  bool SetLineCap(int) override { return true; }
  bool SetLineJoin(int) override { return true; }
  bool SetMiterLimit(double) override { return true; }
  bool SetDash(const ParserOperand&, double) override { return true; }
  bool SetRenderingIntent(const ParserOperand&) override { return true; }
  bool SetFlatness(double) override { return true; }
  bool SetExtGState(const ParserOperand&) override { return true; }
  bool DoXObject(const ParserOperand&) override { return true; }
  bool DoShading(const ParserOperand&) override { return true; }
  bool Clip(bool) override { return true; }
  bool SetColorSpace(bool, const ParserOperand&) override { return true; }
  bool SetDeviceColor(OperandStack&, int, bool) override { return true; }
  bool SetColor(OperandStack&, bool, bool) override { return true; }
  bool BeginText() override { return true; }
  bool EndText() override { return true; }
  bool SetCharSpacing(double) override { return true; }
  bool SetWordSpacing(double) override { return true; }
  bool SetHorizontalScaling(double) override { return true; }
  bool SetLeading(double) override { return true; }
  bool SetFont(const ParserOperand&, double) override { return true; }
  bool SetTextRenderMode(int) override { return true; }
  bool SetTextRise(double) override { return true; }
  bool MoveTextPosition(double, double) override { return true; }
  bool MoveTextPositionSetLeading(double, double) override { return true; }
  bool SetTextMatrix(const double (&)[6]) override { return true; }
  bool NextLine() override { return true; }
  bool ShowText(const ParserOperand&) override { return true; }
  bool ShowTextArray(const ParserOperand&) override { return true; }
  bool NextLineShowText(const ParserOperand&) override { return true; }
  bool NextLineShowTextWithSpacing(const ParserOperand&, double, double) override { return true; }
  bool BeginMarkedContent(const ParserOperand*, const ParserOperand*, bool) override {
    return true;
  }
  bool EndMarkedContent() override { return true; }
  bool BeginCompatibility() override { return true; }
  bool EndCompatibility() override { return true; }

 private:
  void Add(double x, double y, std::int32_t kind);

  const ContentRecord& record_;
  ContentParser parser_;
  PathSink* sink_ = nullptr;
  bool has_current_point_ = false;
  double current_x_ = 0, current_y_ = 0, subpath_x_ = 0, subpath_y_ = 0;
};

}  // namespace morvane::pdf::content
