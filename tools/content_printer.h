// ContentPrinter: the consumer behind `folivo content`. It writes each
// entry a display list plays as one line of content-stream syntax: paths
// as their points (m, l, c, h) and painting operator, after W or W* when
// they clip, so that re, v, y, s, b and F appear expanded; ' and " as the
// operators they stand for (T*, Tw, Tc and Tj); strings in hexadecimal,
// names with # escapes, numbers in the shortest form that reads back the
// same; an inline image as one line, BI, its dictionary, ID, the size of
// its data and EI; forms are not expanded.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>

#include "engine/content/null_consumer.h"
#include "engine/foundation/base/transient_heap.h"

namespace folivo::cli {

class ContentPrinter final : public morvane::pdf::content::NullConsumer {
 public:
  explicit ContentPrinter(std::ostream& out);

  void SetFromExtGState(const morvane::pdf::content::SetFromExtGStateDLEntry& entry) override;
  void GSave(morvane::pdf::content::NestingRecord& record,
             morvane::pdf::content::PlaybackCursor& cursor) override;
  void GRestore() override;
  void BeginMarkedContent(const morvane::pdf::content::BeginMarkedContentDLEntry& entry) override;
  void EndMarkedContent() override;
  void SetRenderingIntent(int intent) override;
  void SetColorSpace(int family, bool stroking,
                     const morvane::pdf::content::DLName* name) override;
  void SetColor(bool stroking, int count,
                morvane::pdf::content::dl::NumberStream::Position components,
                const morvane::pdf::content::DLName* pattern) override;
  void ConcatMatrix(const morvane::Matrix& m) override;
  void SetLineWidth(double width) override;
  void SetLineCap(int cap) override;
  void SetLineJoin(int join) override;
  void SetMiterLimit(double limit) override;
  void SetDash(const double* lengths, std::uint64_t count, double phase) override;
  void SetFlatness(double flatness) override;
  bool WantsPath(const morvane::Rectangle& box, bool stroke) override { return true; }
  void DoPath(morvane::pdf::content::PlaybackCursor& cursor, bool wanted,
              morvane::PathIterator begin, morvane::PathIterator end, bool stroke, int fill_rule,
              int clip_rule) override;
  void DoXObject(std::string_view name, const morvane::Matrix& matrix,
                 const morvane::Rectangle& box) override;
  void DoImage(std::string_view name) override;
  void DoInlineImage(const morvane::pdf::content::InlineImageDLEntry& image) override;
  void DoShading(std::string_view name) override;
  void SetCharSpacing(double spacing) override;
  void SetWordSpacing(double spacing) override;
  void SetHorizontalScaling(double scale) override;
  void SetLeading(double leading) override;
  void SetTextRenderMode(int mode) override;
  void SetTextRise(double rise) override;
  void MoveTextPosition(bool set_leading, double tx, double ty) override;
  void SetTextMatrix(const morvane::Matrix& m) override;
  void NextLine() override;
  void SetFont(std::string_view name, double size) override;
  void ShowText(const std::uint8_t* bytes, std::uint64_t length,
                morvane::pdf::content::TextExtentCache& cache) override;
  void ShowTextArray(const morvane::pdf::content::ParserOperand* elements, std::uint64_t count,
                     morvane::pdf::content::TextExtentCache& cache) override;
  void DoTextBegin(morvane::pdf::content::NestingRecord& record,
                   morvane::pdf::content::PlaybackCursor& cursor, bool transparent) override;
  void DoTextEnd() override;
  void BeginCompatibility() override;
  void EndCompatibility() override;
  morvane::pdf::content::PathSink* GetPlaybackContext() override { return &sink_; }

 private:
  void Numbers(std::initializer_list<double> values);
  void Operator(const char* name);

  std::ostream& out_;
  // The points of paths the list left in the content stream.
  mvk::transient_heap sink_heap_;
  morvane::pdf::content::PathSink sink_;
  // The family of G g RG rg K k, until its components come.
  std::optional<int> device_family_;
  // MP and DP play as a marked-content entry and an EMC: the EMC is theirs.
  bool point_pending_ = false;
};

// A parsed operand in content-stream syntax.
void WriteOperand(std::ostream& out, const morvane::pdf::content::ParserOperand& operand);

}  // namespace folivo::cli
