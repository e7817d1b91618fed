// DLPopulator: the writer of a display list. As the content parser's
// client it turns each operator of the content stream into one entry of
// the list, in the wire format of dl_format.h. It keeps a small state
// machine over the operators (page level, path object, pending clip, text
// object), the current path's points and box, resolves the few resources
// that must be looked up while writing (Do, gs, Properties), stores a
// repeated state entry as a one-byte back-reference, and pauses the parse
// after entries that draw or change the save stack, so that a consumer can
// play the first entries before the rest of the content is read.
//
// After every operator a checkpoint is taken; an operator that fails is
// undone back to it (it leaves nothing in the list) and parsing goes on,
// the first failure kept for the players.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>

#include "engine/content/content_dl.h"
#include "engine/content/content_parser.h"
#include "engine/content/dl_format.h"
#include "engine/foundation/base/baton_aware_condition.h"

namespace morvane::pdf::content {

struct PathSink;

class DLPopulator final : public ContentParserClient,
                          public std::enable_shared_from_this<DLPopulator> {
 public:
  // Parse states.
  enum State : int { kPageLevel = 1, kPathObject = 2, kClipPending = 4, kTextObject = 8 };

  // The list's content stream is opened by the first run.
  explicit DLPopulator(ContentDL& list);

  // One parse run, under the busy flag: to the next pause or the end of
  // the content. A failure the parser cannot step over is kept in the
  // list and ends the content; an interruption leaves the populator ready
  // to resume where its last entry ended.
  void Run(PathSink* sink);

  bool finished() const { return finished_; }
  // One parse run at a time.
  bool busy = false;
  detail::BatonAwareCondition condition;

  bool GSave() override;
  bool GRestore() override;
  bool ConcatMatrix(const double (&m)[6]) override;
  bool SetLineWidth(double width) override;
  bool SetLineCap(int cap) override;
  bool SetLineJoin(int join) override;
  bool SetMiterLimit(double limit) override;
  bool SetDash(const ParserOperand& array, double phase) override;
  bool SetRenderingIntent(const ParserOperand& name) override;
  bool SetFlatness(double flatness) override;
  bool SetExtGState(const ParserOperand& name) override;
  bool MoveTo(double x, double y) override;
  bool LineTo(double x, double y) override;
  bool CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) override;
  bool CurveToV(double x2, double y2, double x3, double y3) override;
  bool CurveToY(double x1, double y1, double x3, double y3) override;
  bool ClosePath() override;
  bool Rectangle(double x, double y, double width, double height) override;
  bool DoXObject(const ParserOperand& name) override;
  bool DoInlineImage(const ParserOperand& dictionary, data_io::BufferedStream& stream) override;
  bool DoShading(const ParserOperand& name) override;
  bool Clip(bool even_odd) override;
  bool PaintPath(bool stroke, int fill_rule) override;
  bool SetColorSpace(bool stroking, const ParserOperand& name) override;
  bool SetDeviceColor(OperandStack& operands, int family, bool stroking) override;
  bool SetColor(OperandStack& operands, bool stroking, bool pattern_allowed) override;
  bool BeginText() override;
  bool EndText() override;
  bool SetCharSpacing(double spacing) override;
  bool SetWordSpacing(double spacing) override;
  bool SetHorizontalScaling(double scale) override;
  bool SetLeading(double leading) override;
  bool SetFont(const ParserOperand& name, double size) override;
  bool SetTextRenderMode(int mode) override;
  bool SetTextRise(double rise) override;
  bool MoveTextPosition(double tx, double ty) override;
  bool MoveTextPositionSetLeading(double tx, double ty) override;
  bool SetTextMatrix(const double (&m)[6]) override;
  bool NextLine() override;
  bool ShowText(const ParserOperand& string) override;
  bool ShowTextArray(const ParserOperand& array) override;
  bool NextLineShowText(const ParserOperand& string) override;
  bool NextLineShowTextWithSpacing(const ParserOperand& string, double aw, double ac) override;
  bool BeginMarkedContent(const ParserOperand* tag, const ParserOperand* properties,
                          bool sequence) override;
  bool EndMarkedContent() override;
  bool BeginCompatibility() override;
  bool EndCompatibility() override;
  bool OnOperatorFailed() override;

 private:
  // The box of the current path's points, in the operands' coordinates.
  struct PathBox {
    bool empty = true;
    double x = 0, y = 0, width = 0, height = 0;
  };
  // Everything an operator changes, as it stood after the last operator.
  struct Checkpoint {
    dl::OpcodeStream::Position opcodes;
    dl::ByteStream::Position bytes;
    dl::NumberStream::Position numbers;
    dl::EntryStream::Position entries;
    std::uint64_t path_points = 0;
    std::uint64_t offset = 0;
    int state = kPageLevel;
    int clip_rule = dl::kNoRule;
    std::int32_t compatibility_depth = 0;
    PathBox box;
    std::uint64_t path_start = 0;
    std::uint64_t path_start_offset = 0;
    std::uint64_t painted = 0;
    bool in_content = false;
    PathSink* path_sink = nullptr;
    bool sink_holds_path = false;
    bool has_current_point = false;
    double current_x = 0, current_y = 0, subpath_x = 0, subpath_y = 0;
    std::uint64_t paint_entries = 0;
    bool group_open = false;
    PathBox group_box;
    dl::NumberStream::Position group_box_at;
    std::optional<dl::OpcodeStream::Position> open_text;
    // Text objects open (BT inside BT nests).
    std::int32_t text_depth = 0;
    // The text object open is one the populator opened itself.
    bool implicit_text = false;
  };

  // Throws unless the state is one of these; an implicit text object ends
  // first when the operator is not allowed in one.
  void Require(int states);
  // Text operators outside BT ... ET, which other readers take as if a text
  // object were open: the populator opens one for them (an implicit BT) and
  // closes it (an implicit ET) before the next operator a text object does
  // not hold, before q, Q, BT and m, and at the end of the content.
  void RequireText();
  void CloseImplicitText();
  // Starts an entry: takes the operator offset and writes the opcode.
  void Open(std::uint8_t opcode);
  void Byte(std::uint8_t value) { list_.bytes_.Push(value); }
  void Number(double value) { list_.numbers_.Push(dl::NumberWord(value)); }
  void Word(std::uint32_t value) { list_.numbers_.Push(dl::Int32Word(value)); }
  void Name(std::string_view name);
  void Entry(DLEntry* entry) { list_.entries_.Push(entry); }
  // Offers the entry opened last to the recent-entry table: an entry equal
  // to one of the table becomes a back-reference.
  void Offer();
  // The operator is complete: everything it wrote is published.
  bool Done(bool result);

  void BeginPath();
  void AddPoint(double x, double y, std::int32_t kind);
  bool SinkHoldsPath() const;
  void ExtendBox(double x, double y);
  // Records a text-showing entry (opcode 0).
  bool ShowEntry(DLEntry* entry);

  void TakeCheckpoint();
  void RestoreCheckpoint();
  void Finish();

  ContentDL& list_;
  ContentParser parser_;
  Checkpoint at_;  // the live state
  Checkpoint checkpoint_;
  // Where the entry being written began.
  dl::OpcodeStream::Position entry_opcode_;
  dl::OperandPositions entry_operands_;
  dl::RecentEntryTable recent_;
  PathSink* sink_ = nullptr;
  bool finished_ = false;
  bool interrupted_ = false;
};

}  // namespace morvane::pdf::content
