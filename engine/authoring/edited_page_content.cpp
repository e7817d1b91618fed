#include "engine/authoring/edited_page_content.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "engine/colour/color_space_construction.h"
#include "engine/content/content_parser.h"
#include "engine/content/gstate.h"
#include "engine/content/gstate_consumer.h"
#include "engine/content/inline_image_dl_entry.h"
#include "engine/content/page_display_list.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/data_io/data_store_stream.h"
#include "engine/foundation/data_io/output_stream.h"
#include "engine/foundation/data_io/unowned_memory_data_store.h"
#include "engine/store/byte_string_data.h"
#include "engine/store/content_stream_container.h"
#include "engine/store/object_writer.h"

namespace morvane::pdf::authoring {

namespace {

using content::ParserOperand;

// The bytes of a TJ array's strings, one after another.
std::string ArrayText(const ParserOperand* elements, std::uint64_t count) {
  std::string text;
  for (std::uint64_t i = 0; i < count; ++i) {
    if (elements[i].kind == store::ObjectKind::kString) text += elements[i].GetString().view();
  }
  return text;
}

// One show-text operation of the played list, in play order.
struct PlayedShow {
  std::size_t record = 0;
  bool array = false;
  std::string text;
  // Hidden runs: what stands in their operator's place.
  bool hidden = false;
  std::optional<std::string> advance;
};

// Plays the list as every reader of it does (forms expanded, so that the
// entries are numbered as the edit numbered them) and logs the page's and
// the layers' own shows; a hidden run inside a form is only noted.
class ShowLog final : public render::GStateConsumer {
 public:
  using GStateConsumer::GStateConsumer;

  std::vector<PlayedShow> shows;
  bool hidden_in_form = false;

  void ShowText(const std::uint8_t* bytes, std::uint64_t length,
                content::TextExtentCache&) override {
    if (forms_ == 0) Log(false, std::string(reinterpret_cast<const char*>(bytes), length));
  }
  void ShowTextArray(const ParserOperand* elements, std::uint64_t count,
                     content::TextExtentCache&) override {
    if (forms_ == 0) Log(true, ArrayText(elements, count));
  }
  void SkipShowText(const std::uint8_t* bytes, std::uint64_t length) override {
    const Matrix before = text_matrix();
    GStateConsumer::SkipShowText(bytes, length);
    Hidden(false, std::string(reinterpret_cast<const char*>(bytes), length), before);
  }
  void SkipShowTextArray(const ParserOperand* elements, std::uint64_t count) override {
    const Matrix before = text_matrix();
    GStateConsumer::SkipShowTextArray(elements, count);
    Hidden(true, ArrayText(elements, count), before);
  }
  void EndContentRecord() override { ++record_; }

 protected:
  void BeginFormContent(std::string_view) override { ++forms_; }
  void EndFormContent() override { --forms_; }

 private:
  void Hidden(bool array, std::string text, const Matrix& before) {
    if (forms_ != 0) {
      hidden_in_form = true;
      return;
    }
    PlayedShow& show = Log(array, std::move(text));
    show.hidden = true;
    show.advance = TextAdvanceOperator(state(), before, text_matrix());
  }
  PlayedShow& Log(bool array, std::string text) {
    PlayedShow& show = shows.emplace_back();
    show.record = record_;
    show.array = array;
    show.text = std::move(text);
    return show;
  }

  std::size_t record_ = 0;
  int forms_ = 0;
};

// A show-text operator of the content's bytes: from the end of the
// operator before it (its operands, and the white space and comments
// before them) to the end of its own.
struct ShowOperator {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  bool array = false;
  std::string text;
  // ' and " move to the next line first; " sets the spacing first.
  bool next_line = false;
  bool spacing = false;
  double word_spacing = 0;
  double char_spacing = 0;
};

// Reads content through the engine's parser, as the list was made: every
// operator that parses ends where the next one's part begins.
class OperatorWalk final : public content::ContentParserClient {
 public:
  explicit OperatorWalk(std::optional<store::Dictionary> resources)
      : resources_(std::move(resources)) {}

  std::vector<ShowOperator> shows;
  std::int64_t depth = 0;
  bool underflow = false;
  bool text_open = false;

  void set_parser(content::ContentParser* parser) { parser_ = parser; }

  bool GSave() override {
    ++depth;
    return Next();
  }
  bool GRestore() override {
    if (depth == 0) underflow = true;
    --depth;
    return Next();
  }
  bool ConcatMatrix(const double (&)[6]) override { return Next(); }
  bool SetLineWidth(double) override { return Next(); }
  bool SetLineCap(int) override { return Next(); }
  bool SetLineJoin(int) override { return Next(); }
  bool SetMiterLimit(double) override { return Next(); }
  bool SetDash(const ParserOperand&, double) override { return Next(); }
  bool SetRenderingIntent(const ParserOperand&) override { return Next(); }
  bool SetFlatness(double) override { return Next(); }
  bool SetExtGState(const ParserOperand&) override { return Next(); }
  bool MoveTo(double, double) override { return Next(); }
  bool LineTo(double, double) override { return Next(); }
  bool CurveTo(double, double, double, double, double, double) override { return Next(); }
  bool CurveToV(double, double, double, double) override { return Next(); }
  bool CurveToY(double, double, double, double) override { return Next(); }
  bool ClosePath() override { return Next(); }
  bool Rectangle(double, double, double, double) override { return Next(); }
  bool DoXObject(const ParserOperand&) override { return Next(); }
  bool DoInlineImage(const ParserOperand& dictionary, data_io::BufferedStream& stream) override {
    // Its data end where the list's reading of them ended.
    mvk::transient_heap& heap = render::CurrentStateHeap();
    const mvk::transient_heap::mark mark(heap);
    heap.create<content::InlineImageDLEntry>(heap, dictionary, stream, resources_);
    return Next();
  }
  bool DoShading(const ParserOperand&) override { return Next(); }
  bool Clip(bool) override { return Next(); }
  bool PaintPath(bool, int) override { return Next(); }
  bool SetColorSpace(bool, const ParserOperand&) override { return Next(); }
  bool SetDeviceColor(content::OperandStack& operands, int, bool) override {
    content::ClearOperands(operands);
    return Next();
  }
  bool SetColor(content::OperandStack& operands, bool, bool) override {
    content::ClearOperands(operands);
    return Next();
  }
  bool BeginText() override {
    text_open = true;
    return Next();
  }
  bool EndText() override {
    text_open = false;
    return Next();
  }
  bool SetCharSpacing(double) override { return Next(); }
  bool SetWordSpacing(double) override { return Next(); }
  bool SetHorizontalScaling(double) override { return Next(); }
  bool SetLeading(double) override { return Next(); }
  bool SetFont(const ParserOperand&, double) override { return Next(); }
  bool SetTextRenderMode(int) override { return Next(); }
  bool SetTextRise(double) override { return Next(); }
  bool MoveTextPosition(double, double) override { return Next(); }
  bool MoveTextPositionSetLeading(double, double) override { return Next(); }
  bool SetTextMatrix(const double (&)[6]) override { return Next(); }
  bool NextLine() override { return Next(); }
  bool ShowText(const ParserOperand& string) override {
    ShowOperator show;
    show.text = string.GetString().view();
    return Show(std::move(show));
  }
  bool ShowTextArray(const ParserOperand& array) override {
    std::string text;
    for (const ParserOperand& element : array.GetArray()) {
      if (element.kind == store::ObjectKind::kString) text += element.GetString().view();
    }
    ShowOperator show;
    show.array = true;
    show.text = std::move(text);
    return Show(std::move(show));
  }
  bool NextLineShowText(const ParserOperand& string) override {
    ShowOperator show;
    show.text = string.GetString().view();
    show.next_line = true;
    return Show(std::move(show));
  }
  bool NextLineShowTextWithSpacing(const ParserOperand& string, double aw, double ac) override {
    ShowOperator show;
    show.text = string.GetString().view();
    show.next_line = true;
    show.spacing = true;
    show.word_spacing = aw;
    show.char_spacing = ac;
    return Show(std::move(show));
  }
  bool BeginMarkedContent(const ParserOperand*, const ParserOperand*, bool) override {
    return Next();
  }
  bool EndMarkedContent() override { return Next(); }
  bool BeginCompatibility() override { return Next(); }
  bool EndCompatibility() override { return Next(); }
  // As the list: a bad operator loses only itself.
  bool OnOperatorFailed() override { return true; }

 private:
  bool Next() {
    end_ = parser_->Position();
    return true;
  }
  bool Show(ShowOperator show) {
    show.start = end_;
    Next();
    show.end = end_;
    shows.push_back(std::move(show));
    return true;
  }

  std::optional<store::Dictionary> resources_;
  content::ContentParser* parser_ = nullptr;
  std::uint64_t end_ = 0;
};

std::string ReadAll(const content::ContentRecord& record) {
  std::string bytes;
  const mvk::owned_data_block_stream data = record.OpenContentStream();
  for (mvk::data_block block = data->next_block(); !block.empty(); block = data->next_block())
    bytes.append(reinterpret_cast<const char*>(block.data), block.length);
  return bytes;
}

std::string Number(double value) {
  data_io::BufferedOutputStream out;
  store::WriteReal(out, value);
  return std::string(out.view());
}

// One record's bytes with its hidden shows replaced, closed so that what
// follows starts in the state it began in; none when its operators are
// not the list's.
std::optional<std::string> RewrittenRecord(const content::ContentRecord& record,
                                           const std::vector<const PlayedShow*>& played) {
  const std::string bytes = ReadAll(record);
  OperatorWalk walk(record.GetResources());
  try {
    mvk::transient_heap heap(16384, 4096);
    const auto data = std::make_shared<mvk::unowned_memory_data_store>(bytes.data(), bytes.size());
    content::ContentParser parser(walk, heap, mvk::make_data_store_stream(data));
    walk.set_parser(&parser);
    content::OperandStack operands(TransientAllocator{&heap}, 10, 10);
    parser.ParseOperands(operands, heap);
    if (!parser.AtEnd()) return std::nullopt;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    // What the parser cannot step over ends the list's reading too, but
    // where, the bytes do not say.
    return std::nullopt;
  }
  if (walk.underflow || walk.shows.size() != played.size()) return std::nullopt;
  std::string out = "q\n";
  std::uint64_t copied = 0;
  for (std::size_t i = 0; i < played.size(); ++i) {
    const ShowOperator& op = walk.shows[i];
    const PlayedShow& show = *played[i];
    if (op.array != show.array || op.text != show.text) return std::nullopt;
    if (!show.hidden) continue;
    if (!show.advance) return std::nullopt;
    out.append(bytes, copied, op.start - copied);
    out += '\n';
    if (op.spacing)
      out += Number(op.word_spacing) + " Tw " + Number(op.char_spacing) + " Tc\n";
    if (op.next_line) out += "T*\n";
    out += *show.advance;
    copied = op.end;
  }
  out.append(bytes, copied, std::string::npos);
  out += '\n';
  if (walk.text_open) out += "ET\n";
  for (std::int64_t i = 0; i <= walk.depth; ++i) out += "Q\n";
  return out;
}

}  // namespace

std::optional<std::string> TextAdvanceOperator(const render::GState& state, const Matrix& before,
                                               const Matrix& after) {
  const double dx = after.e - before.e, dy = after.f - before.f;
  if (dx == 0 && dy == 0) return std::string();
  // The move in text space: after = [1 0 0 1 tx ty] x before.
  const double det = before.a * before.d - before.b * before.c;
  if (det == 0 || !std::isfinite(det)) return std::nullopt;
  const double tx = (dx * before.d - dy * before.c) / det;
  const double ty = (dy * before.a - dx * before.b) / det;
  // A TJ adjustment moves along the line by Tfs x Tz, across it (vertical
  // writing) by Tfs.
  double adjustment = 0;
  const double across_line = 1e-9 * std::max(std::fabs(tx), std::fabs(ty));
  if (std::fabs(ty) <= across_line) {
    const double unit = state.font_size() * state.horizontal_scaling;
    if (unit == 0) return std::nullopt;
    adjustment = -tx * 1000 / unit;
  } else if (std::fabs(tx) <= across_line) {
    if (state.font_size() == 0) return std::nullopt;
    adjustment = -ty * 1000 / state.font_size();
  } else {
    return std::nullopt;
  }
  if (!std::isfinite(adjustment)) return std::nullopt;
  return "[" + Number(adjustment) + "] TJ\n";
}

std::optional<std::string> WriteEditedPageContent(document::PageDisplayList& list) {
  document::DocumentCaches* caches = list.caches();
  if (!caches) return std::nullopt;
  render::GStateConsumerContextImpl<render::GState> context(pdfcolor::GetColorSpaceCache(*caches));
  ShowLog log(caches, context, &list.content_record());
  try {
    log.PlayDisplayList(list);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    // A content record that stops the play: the list is written instead.
    return std::nullopt;
  }
  if (log.hidden_in_form) return std::nullopt;
  std::string out;
  for (std::size_t r = 0; r <= list.current_layer() && r < list.record_count(); ++r) {
    const content::ContentDL* layer = list.layer(r);
    if (!layer) continue;
    std::vector<const PlayedShow*> played;
    for (const PlayedShow& show : log.shows) {
      if (show.record == r) played.push_back(&show);
    }
    const std::optional<std::string> written = RewrittenRecord(layer->content_record(), played);
    if (!written) return std::nullopt;
    out += *written;
  }
  return out;
}

}  // namespace morvane::pdf::authoring
