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
#include "engine/content/content_record.h"
#include "engine/content/content_resources.h"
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

// Who shows a run or draws an XObject: the page's or a layer's own
// content (kRecordLevel), or the form drawn by the Do call of that number.
constexpr std::int64_t kRecordLevel = -1;

// One show-text operation of the played list, in play order.
struct PlayedShow {
  std::size_t record = 0;
  std::int64_t owner = kRecordLevel;
  bool array = false;
  std::string text;
  // Hidden runs: what stands in their operator's place.
  bool hidden = false;
  std::optional<std::string> advance;
};

// One Do of the played list, in play order; played as a form or not.
struct PlayedDo {
  std::size_t record = 0;
  std::int64_t owner = kRecordLevel;
  std::string name;
  bool form = false;
  // A hidden run lies in the form's content or in a form it draws.
  bool holds_hidden = false;
};

// Plays the list as every reader of it does (forms expanded, so that the
// entries are numbered as the edit numbered them) and logs every show and
// every Do with the content they belong to.
class ShowLog final : public render::GStateConsumer {
 public:
  using GStateConsumer::GStateConsumer;

  std::vector<PlayedShow> shows;
  std::vector<PlayedDo> dos;

  void ShowText(const std::uint8_t* bytes, std::uint64_t length,
                content::TextExtentCache&) override {
    Log(false, std::string(reinterpret_cast<const char*>(bytes), length));
  }
  void ShowTextArray(const ParserOperand* elements, std::uint64_t count,
                     content::TextExtentCache&) override {
    Log(true, ArrayText(elements, count));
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
  void DoXObject(std::string_view name, const Matrix& matrix, const Rectangle& box) override {
    PlayedDo& call = dos.emplace_back();
    call.record = record_;
    call.owner = Owner();
    call.name = name;
    calling_ = static_cast<std::int64_t>(dos.size()) - 1;
    GStateConsumer::DoXObject(name, matrix, box);
  }
  // An image's Do, which the list tells from a form's.
  void DoImage(std::string_view name) override {
    PlayedDo& call = dos.emplace_back();
    call.record = record_;
    call.owner = Owner();
    call.name = name;
  }
  void EndContentRecord() override { ++record_; }

 protected:
  // Called inside the DoXObject of the form, before its content plays.
  void BeginFormContent(std::string_view) override {
    if (calling_ >= 0) dos[static_cast<std::size_t>(calling_)].form = true;
    forms_.push_back(calling_);
  }
  void EndFormContent() override { forms_.pop_back(); }

 private:
  std::int64_t Owner() const { return forms_.empty() ? kRecordLevel : forms_.back(); }
  void Hidden(bool array, std::string text, const Matrix& before) {
    PlayedShow& show = Log(array, std::move(text));
    show.hidden = true;
    show.advance = TextAdvanceOperator(state(), before, text_matrix());
    for (const std::int64_t form : forms_) {
      if (form >= 0) dos[static_cast<std::size_t>(form)].holds_hidden = true;
    }
  }
  PlayedShow& Log(bool array, std::string text) {
    PlayedShow& show = shows.emplace_back();
    show.record = record_;
    show.owner = Owner();
    show.array = array;
    show.text = std::move(text);
    return show;
  }

  std::size_t record_ = 0;
  // The Do calls whose forms are playing, outermost first (-1: a form
  // played without a Do of this play).
  std::vector<std::int64_t> forms_;
  std::int64_t calling_ = -1;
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
  // Every Do: where its operator's part lies, and the name.
  struct DoOperator {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::string name;
  };
  std::vector<DoOperator> dos;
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
  bool DoXObject(const ParserOperand& name) override {
    DoOperator call;
    call.start = end_;
    call.name = name.GetName().view();
    Next();
    call.end = end_;
    dos.push_back(std::move(call));
    return true;
  }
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

// Content decoded past this size is left to the list writer.
constexpr std::size_t kMaxKeptContentBytes = std::size_t{256} << 20;

std::optional<std::string> ReadAll(const content::ContentRecord& record) {
  std::string bytes;
  const mvk::owned_data_block_stream data = record.OpenContentStream();
  for (mvk::data_block block = data->next_block(); !block.empty(); block = data->next_block()) {
    if (block.length > kMaxKeptContentBytes - bytes.size()) return std::nullopt;
    bytes.append(reinterpret_cast<const char*>(block.data), block.length);
  }
  return bytes;
}

std::string Number(double value) {
  data_io::BufferedOutputStream out;
  store::WriteReal(out, value);
  return std::string(out.view());
}

std::string NameOperator(std::string_view name) {
  data_io::BufferedOutputStream out;
  store::WriteName(out, name);
  return std::string(out.view()) + " Do\n";
}

// One content's bytes rewritten, and what they leave open at their end.
struct RewrittenContent {
  std::string bytes;
  std::int64_t depth = 0;
  bool text_open = false;
};

// Forms inside forms deeper than this are not written again.
constexpr int kMaxRewrittenFormNesting = 32;

// The bytes of one content (a record's, or the form that Do call number
// owner drew) with its hidden shows replaced and the forms it draws that
// hold hidden shows drawn as new forms; none when its operators are not
// the list's.
std::optional<RewrittenContent> RewriteContent(const ShowLog& log, const FormWriter& write_form,
                                               const content::ContentRecord& record,
                                               std::size_t index, std::int64_t owner,
                                               int nesting) {
  if (nesting > kMaxRewrittenFormNesting) return std::nullopt;
  const std::optional<std::string> read = ReadAll(record);
  if (!read) return std::nullopt;
  const std::string& bytes = *read;
  const std::optional<store::Dictionary> resources = record.GetResources();
  OperatorWalk walk(resources);
  {
    // What the parser cannot step over throws: the list's reading ends
    // there too, but where, the bytes do not say.
    mvk::transient_heap heap(16384, 4096);
    const auto data = std::make_shared<mvk::unowned_memory_data_store>(bytes.data(), bytes.size());
    content::ContentParser parser(walk, heap, mvk::make_data_store_stream(data));
    walk.set_parser(&parser);
    content::OperandStack operands(TransientAllocator{&heap}, 10, 10);
    parser.ParseOperands(operands, heap);
    if (!parser.AtEnd()) return std::nullopt;
  }
  // A page's Q with no q open would end the save level its layers rely on.
  if (walk.underflow && owner == kRecordLevel) return std::nullopt;

  // The operators replaced: [start, end) and what stands there instead.
  struct Replacement {
    std::uint64_t start, end;
    std::string text;
  };
  std::vector<Replacement> replacements;
  std::size_t shown = 0;
  for (const PlayedShow& show : log.shows) {
    if (show.record != index || show.owner != owner) continue;
    if (shown == walk.shows.size()) return std::nullopt;
    const ShowOperator& op = walk.shows[shown++];
    if (op.array != show.array || op.text != show.text) return std::nullopt;
    if (!show.hidden) continue;
    if (!show.advance) return std::nullopt;
    std::string text = "\n";
    if (op.spacing)
      text += Number(op.word_spacing) + " Tw " + Number(op.char_spacing) + " Tc\n";
    if (op.next_line) text += "T*\n";
    replacements.push_back({op.start, op.end, text + *show.advance});
  }
  if (shown != walk.shows.size()) return std::nullopt;
  std::size_t drawn = 0;
  for (std::size_t k = 0; k < log.dos.size(); ++k) {
    const PlayedDo& call = log.dos[k];
    if (call.record != index || call.owner != owner) continue;
    if (drawn == walk.dos.size()) return std::nullopt;
    const OperatorWalk::DoOperator& op = walk.dos[drawn++];
    if (op.name != call.name) return std::nullopt;
    if (!call.holds_hidden) continue;
    if (!write_form || !resources) return std::nullopt;
    const store::Dictionary form = content::GetResourceAsDictionary(resources, "XObject", op.name);
    const content::FormXObjectContentRecord inner(resources, form);
    const std::optional<RewrittenContent> written = RewriteContent(
        log, write_form, inner, index, static_cast<std::int64_t>(k), nesting + 1);
    if (!written) return std::nullopt;
    replacements.push_back(
        {op.start, op.end, "\n" + NameOperator(write_form(written->bytes, *resources, form))});
  }
  if (drawn != walk.dos.size()) return std::nullopt;
  std::sort(replacements.begin(), replacements.end(),
            [](const Replacement& a, const Replacement& b) { return a.start < b.start; });
  RewrittenContent out;
  std::uint64_t copied = 0;
  for (const Replacement& r : replacements) {
    out.bytes.append(bytes, copied, r.start - copied);
    out.bytes += r.text;
    copied = r.end;
  }
  out.bytes.append(bytes, copied, std::string::npos);
  out.depth = walk.depth;
  out.text_open = walk.text_open;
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

std::optional<std::string> WriteEditedPageContent(document::PageDisplayList& list,
                                                  const FormWriter& write_form) {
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
  std::string out;
  for (std::size_t r = 0; r <= list.current_layer() && r < list.record_count(); ++r) {
    const content::ContentDL* layer = list.layer(r);
    if (!layer) continue;
    std::optional<RewrittenContent> written;
    try {
      written = RewriteContent(log, write_form, layer->content_record(), r, kRecordLevel, 0);
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception&) {
      // Content the parser cannot step over, damage the play passed over
      // (a form's resources): the list writer decides.
      return std::nullopt;
    }
    if (!written) return std::nullopt;
    // Each in a save level of its own, closed with what it left open.
    out += "q\n" + written->bytes + "\n";
    if (written->text_open) out += "ET\n";
    for (std::int64_t i = 0; i <= written->depth; ++i) out += "Q\n";
  }
  return out;
}

}  // namespace morvane::pdf::authoring
