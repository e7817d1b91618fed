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
#include <sstream>
#include <string>
#include <vector>

#include "engine/content/gstate_consumer.h"
#include "engine/foundation/base/transient_heap.h"

namespace folivo::cli {

class ContentPrinter final : public morvane::pdf::render::GStateConsumer {
 public:
  // caches: the document's; record: the page's content record.
  ContentPrinter(std::ostream& out, morvane::pdf::document::DocumentCaches* caches,
                 morvane::pdf::render::GStateConsumerContext& context,
                 const morvane::pdf::content::ContentRecord* record, bool forms);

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
  void EndContentRecord() override { closing_ = true; }
  morvane::pdf::content::PathSink* GetPlaybackContext() override { return &sink_; }

 private:
  void BeginFormContent(std::string_view name) override;
  void EndFormContent() override;
  void HiddenForm(std::string_view name) override;

  void Numbers(std::initializer_list<double> values);
  // Ends the line: indentation, the hidden mark, what was written, name.
  void Operator(const char* name);
  // Whether optional content hides what is being painted (only when forms
  // are expanded).
  bool Hidden();
  void PrintDo(std::string_view name);

  std::ostream& sink_out_;
  // The line being written.
  std::ostringstream out_;
  const bool forms_;
  int indent_ = 0;
  bool hidden_ = false;
  // The page list's own q is not the content's: it is not printed, nor
  // the Q that closes it, nor the restores that end the page.
  bool opening_save_ = true;
  std::int64_t printed_depth_ = 0;
  bool closing_ = false;
  // The Do of a form being expanded, until the form's content begins.
  std::optional<std::string> pending_do_;
  // The printed save depths of the contents forms interrupted.
  std::vector<std::int64_t> saved_depths_;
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
