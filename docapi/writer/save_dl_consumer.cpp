// The content-stream writer; see save_dl_consumer.h.
#include "docapi/writer/save_dl_consumer.h"

#include <algorithm>

#include "engine/authoring/edited_page_content.h"
#include "engine/colour/color_space_construction.h"
#include "engine/content/begin_marked_content_dl_entry.h"
#include "engine/content/content_resources.h"
#include "engine/content/inline_image_dl_entry.h"
#include "engine/content/page_display_list.h"
#include "engine/content/set_from_ext_gstate_dl_entry.h"
#include "engine/document/document_caches.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/stack_guard.h"
#include "engine/foundation/data_io/data_store_stream.h"
#include "engine/foundation/data_io/owned_memory_data_store.h"
#include "engine/foundation/data_io/zlib_data_block_stream.h"
#include "engine/store/array.h"
#include "engine/store/byte_string_data.h"
#include "engine/store/content_stream_container.h"
#include "engine/store/indirect_object.h"
#include "engine/store/object_writer.h"
#include "engine/store/page_tree_edit.h"
#include "engine/store/parser_operand.h"
#include "engine/store/store.h"

namespace morvane::pdf::writer {

namespace {

namespace dl = content::dl;
using store::ObjectKind;

// A name is stored as one length byte and then its characters. The first read moves the position
// past the length, so the range read starts at the first character.
std::string NameAt(content::DLName at) {
  const std::uint8_t n = dl::ByteStream::Read(at);
  std::string name(n, '\0');
  dl::ByteStream::ReadRange(at, reinterpret_cast<std::uint8_t*>(name.data()), n);
  return name;
}

// Gathers the stream's blocks into one string; an empty block marks the end.
std::string Compressed(const std::uint8_t* bytes, std::uint64_t length) {
  mvk::owned_data_block_stream stream = data_io::MakeZlibDataBlockStream(
      mvk::make_data_store_stream(
          mvk::make_engine_shared<mvk::owned_memory_data_store>(bytes, length)),
      true);
  std::string out;
  for (mvk::data_block b = stream->next_block(); !b.empty(); b = stream->next_block())
    out.append(reinterpret_cast<const char*>(b.data), b.length);
  return out;
}

}  // namespace

// Numbers, booleans and null get a space in front, as nothing else would part them from what
// precedes; names and strings bring their own delimiters. A dictionary's container holds keys and
// values in turn, so W, 10, H, 20 comes out as <</W 10/H 20>>.
void WriteContentValue(const content::ParserOperand& operand, data_io::OutputStream& out) {
  switch (operand.kind) {
    case ObjectKind::kNull:
      out.Write(" null");
      return;
    case ObjectKind::kBoolean:
      out.Write(operand.boolean ? " true" : " false");
      return;
    case ObjectKind::kInteger:
      out.Write(" ");
      store::WriteInteger(out, operand.integer);
      return;
    case ObjectKind::kInteger64:
      out.Write(" ");
      store::WriteInteger64(out, *operand.integer64);
      return;
    case ObjectKind::kReal:
      out.Write(" ");
      store::WriteReal(out, operand.real);
      return;
    case ObjectKind::kName:
      store::WriteName(out, operand.bytes->view());
      return;
    case ObjectKind::kString:
      if (operand.bytes->IsHexadecimal())
        store::WriteHexString(out, operand.bytes->view());
      else
        store::WriteLiteralString(out, operand.bytes->view());
      return;
    case ObjectKind::kReference:
      store::WriteReference(out, *operand.reference);
      return;
    case ObjectKind::kArray:
    case ObjectKind::kDictionary: {
      // Each nested array or dictionary is one more recursive call, so the stack is checked at
      // every level.
      mvk::check_stack_depth();
      const bool dictionary = operand.kind == ObjectKind::kDictionary;
      out.Write(dictionary ? "<<" : "[");
      for (const content::ParserOperand& element : *operand.container)
        WriteContentValue(element, out);
      out.Write(dictionary ? ">>" : "]");
      return;
    }
    default:
      // A kind that has no spelling here still fills its place, which keeps the keys and values of
      // a dictionary paired.
      out.Write(" null");
  }
}

SaveDLConsumer::SaveDLConsumer(document::DocumentCaches* caches,
                               render::GStateConsumerContext& context,
                               const content::ContentRecord* record)
    : GStateConsumer(caches, context, record),
      sink_heap_(16384, 4096),
      sink_(sink_heap_) {}

// Every number is followed by a space, so callers write the operator directly after: 10 and 20
// with "m\n" give "10 20 m". Operators that follow a name or WriteInteger have to bring the space
// themselves.
void SaveDLConsumer::Numbers(std::initializer_list<double> values) {
  for (const double v : values) {
    store::WriteReal(out_, v);
    out_.Write(" ");
  }
}

void SaveDLConsumer::Name(std::string_view name) { store::WriteName(out_, name); }

void SaveDLConsumer::SetFromExtGState(const content::SetFromExtGStateDLEntry& entry) {
  Name(entry.name());
  out_.Write(" gs\n");
}

// Without layers this only marks the end, and restores played from here on write no Q. With layers
// the open levels are closed here, inner ones first, and written_depth_ ends at 0, so later
// restores find nothing left to close.
void SaveDLConsumer::EndContentRecord() {
  if (!layered_) {
    closing_ = true;
    return;
  }
  // The layer's own save levels, then the one it was written in.
  for (; written_depth_ > 0; --written_depth_) out_.Write("Q\n");
  if (layer_open_) out_.Write("Q\n");
  layer_open_ = false;
}

void SaveDLConsumer::BeginEntry() {
  // The layer's q is written with its first entry, not in advance, so a layer without entries
  // leaves neither q nor Q behind.
  if (layered_ && !layer_open_) {
    out_.Write("q\n");
    layer_open_ = true;
  }
  GStateConsumer::BeginEntry();
}

void SaveDLConsumer::GSave(content::NestingRecord& record, content::PlaybackCursor& cursor) {
  // The save that arrives while opening_save_ is set belongs to the playing, not to the content:
  // it is neither written nor counted. written_depth_ therefore counts just the q operators that
  // still need a Q in the current output.
  if (opening_save_) {
    opening_save_ = false;
  } else {
    out_.Write("q\n");
    ++written_depth_;
  }
  GStateConsumer::GSave(record, cursor);
}

void SaveDLConsumer::GRestore() {
  GStateConsumer::GRestore();
  // The state is restored in any case, but a Q is written only against a q that was. The restore
  // matching the unwritten opening save arrives with depth 0 and would otherwise unbalance the
  // output.
  if (closing_ || written_depth_ == 0) return;
  --written_depth_;
  out_.Write("Q\n");
}

void SaveDLConsumer::BeginMarkedContent(const content::BeginMarkedContentDLEntry& entry) {
  Name(entry.has_tag() ? entry.tag() : std::string_view("Default"));
  out_.Write(" ");
  if (const content::ParserOperand* properties = entry.properties()) {
    // Properties may be an inline dictionary or the name of a resource; any other kind is refused
    // before the operator is written.
    if (properties->kind != ObjectKind::kDictionary && properties->kind != ObjectKind::kName)
      throw mvk::corrupt_data();
    WriteContentValue(*properties, out_);
    out_.Write(" ");
  }
  // A marked point (MP or DP) has no closing operator in the content, yet an end is still played
  // for it. The flag lets EndMarkedContent swallow that one end instead of writing an EMC that
  // closes some outer sequence.
  point_pending_ = !entry.sequence();
  out_.Write(entry.sequence() ? (entry.properties() ? "BDC\n" : "BMC\n")
                              : (entry.properties() ? "DP\n" : "MP\n"));
  GStateConsumer::BeginMarkedContent(entry);
}

void SaveDLConsumer::EndMarkedContent() {
  GStateConsumer::EndMarkedContent();
  if (point_pending_) {
    point_pending_ = false;
    return;
  }
  out_.Write("EMC\n");
}

void SaveDLConsumer::SetRenderingIntent(int intent) {
  static const char* const kIntents[] = {"Perceptual", "RelativeColorimetric", "Saturation",
                                         "AbsoluteColorimetric"};
  // The intent indexes the table, so 1 writes /RelativeColorimetric and anything outside 0 to 3 is
  // refused.
  if (intent < 0 || intent > 3) throw mvk::corrupt_data();
  Name(kIntents[intent]);
  out_.Write(" ri\n");
}

void SaveDLConsumer::SetColorSpace(int family, bool stroking, const content::DLName* name) {
  GStateConsumer::SetColorSpace(family, stroking, name);
  static const char* const kFamilies[] = {"DeviceGray", "DeviceRGB", "DeviceCMYK"};
  // A named space is written under its resource name and cannot do without one. Families 0 to 2
  // index the device names, so family 2 for filling gives "/DeviceCMYK cs".
  if (family == dl::kNamedColorSpace) {
    if (!name) throw mvk::corrupt_data();
    Name(NameAt(*name));
  } else if (family >= 0 && family < 3) {
    Name(kFamilies[family]);
  } else {
    throw mvk::corrupt_data();
  }
  out_.Write(stroking ? " CS\n" : " cs\n");
}

void SaveDLConsumer::SetColor(bool stroking, int count, dl::NumberStream::Position components,
                              const content::DLName* pattern) {
  // The base class gets its own copy of the position, so the loop below still starts at the first
  // component.
  GStateConsumer::SetColor(stroking, count, components, pattern);
  // Each read moves the position on by one component. A pattern's name follows its tints, as SCN
  // and scn expect: one tint of 1 with pattern P1 gives "1 /P1 scn".
  for (int i = 0; i < count; ++i) Numbers({dl::WordNumber(dl::NumberStream::Read(components))});
  if (pattern) {
    Name(NameAt(*pattern));
    out_.Write(" ");
  }
  out_.Write(stroking ? "SCN\n" : "scn\n");
}

void SaveDLConsumer::ConcatMatrix(const Matrix& m) {
  Numbers({m.a, m.b, m.c, m.d, m.e, m.f});
  out_.Write("cm\n");
  GStateConsumer::ConcatMatrix(m);
}

// This and the setters down to SetFlatness just write their operator and do not pass the value to
// the base class, so state() must not be relied on for them.
void SaveDLConsumer::SetLineWidth(double width) {
  Numbers({width});
  out_.Write("w\n");
}

void SaveDLConsumer::SetLineCap(int cap) {
  store::WriteInteger(out_, cap);
  out_.Write(" J\n");
}

void SaveDLConsumer::SetLineJoin(int join) {
  store::WriteInteger(out_, join);
  out_.Write(" j\n");
}

void SaveDLConsumer::SetMiterLimit(double limit) {
  Numbers({limit});
  out_.Write("M\n");
}

// Lengths 3 and 2 with phase 0 give "[3 2 ] 0 d"; a count of 0 gives an empty array, which means a
// solid line.
void SaveDLConsumer::SetDash(const double* lengths, std::uint64_t count, double phase) {
  out_.Write("[");
  for (std::uint64_t i = 0; i < count; ++i) Numbers({lengths[i]});
  out_.Write("] ");
  Numbers({phase});
  out_.Write("d\n");
}

void SaveDLConsumer::SetFlatness(double flatness) {
  Numbers({flatness});
  out_.Write("i\n");
}

void SaveDLConsumer::DoPath(content::PlaybackCursor&, bool, PathIterator begin, PathIterator end,
                            bool stroke, int fill_rule, int clip_rule) {
  // A path must open with a move (or a close): otherwise nothing of it,
  // neither clip nor paint, is written.
  if (begin == end) return;
  if ((*begin).kind != PathPoint::kMove && (*begin).kind != PathPoint::kClose) return;
  for (PathIterator p = begin; !(p == end);) {
    const PathPoint& point = *p;
    // Moved on before the switch, because a curve takes two further points from the same iterator.
    ++p;
    switch (point.kind) {
      case PathPoint::kMove:
        Numbers({point.x, point.y});
        out_.Write("m\n");
        break;
      case PathPoint::kLine:
        Numbers({point.x, point.y});
        out_.Write("l\n");
        break;
      case PathPoint::kCurve:
        // A curve's three points lie in a row.
        Numbers({point.x, point.y});
        // The test against the end keeps the iterator inside the path when fewer than two points
        // remain.
        for (int k = 0; k < 2 && !(p == end); ++k, ++p) Numbers({p->x, p->y});
        out_.Write("c\n");
        break;
      default:
        out_.Write("h\n");
        break;
    }
  }
  // The clip operator has to stand between the path and its painting operator, since it takes
  // effect with that painting.
  if (clip_rule != dl::kNoRule) out_.Write(clip_rule == dl::kEvenOdd ? "W*\n" : "W\n");
  // The row tells whether the path is stroked, the column is the fill rule, with 2 for no fill.
  // Stroke with rule 1 gives B*; no stroke with rule 2 gives n, which ends a path used only for
  // clipping.
  static const char* const kPaint[2][3] = {{"f\n", "f*\n", "n\n"}, {"B\n", "B*\n", "S\n"}};
  if (fill_rule >= 0 && fill_rule < 3) out_.Write(kPaint[stroke ? 1 : 0][fill_rule]);
}

// Answers the name of a newly written form when the form drawn by this Do has hidden entries,
// otherwise nothing, and the old name stays. Once a range is matched, the numbering moves past the
// form in both cases, so that the entry numbers after it agree with those in hidden_show_entries.
std::optional<std::string> SaveDLConsumer::WriteFormOfHiddenEntries(std::string_view name,
                                                                    const Matrix& matrix,
                                                                    const Rectangle& box) {
  if (!hidden_show_entries || hidden_show_entries->empty() || !form_ranges) return std::nullopt;
  // The next form of the numbering is this Do's when its entries start
  // right after it; a Do that played nothing (a hidden form, a missing
  // one) has no range and moves nothing on.
  const auto range = form_ranges->find(form_invocations + 1);
  if (range == form_ranges->end() || range->second.first != GetEntryIndex() + 1)
    return std::nullopt;
  const content::FormEntryRange drawn = range->second;
  // Needs the hidden entries in ascending order. With 7 and 30 hidden and a form covering 10 to
  // 20, the search stops at 30, which lies past the form, so the form is kept; a form covering 25
  // to 35 would be written again.
  const auto hidden =
      std::lower_bound(hidden_show_entries->begin(), hidden_show_entries->end(), drawn.first);
  std::optional<std::string> written;
  if (hidden != hidden_show_entries->end() && *hidden <= drawn.last) {
    // Played as a drawing plays it (state, visibility, cycles, nesting),
    // into an output of its own.
    // A form whose content fails is not written (the page's writing fails).
    const std::exception_ptr failed_before = first_failure();
    form_written_.reset();
    // The base class is called on purpose: it plays the content through this consumer, and
    // EndFormContent leaves the result in form_written_. Forms drawn inside come through DoXObject
    // again and clear form_written_, but the outer form's end runs after them and sets it anew.
    GStateConsumer::DoXObject(name, matrix, box);
    if (form_written_ && first_failure() == failed_before) {
      const std::optional<store::Dictionary> resources = CurrentResources();
      const store::Dictionary form = content::GetResourceAsDictionary(resources, "XObject", name);
      store::Store* store = form.indirect_object() ? form.indirect_object()->store() : nullptr;
      if (!store || !resources) throw mvk::corrupt_data();
      // Inner forms were written first and their names entered in the resources they are drawn
      // from. When those are this form's own Resources, the copy taken here already holds the new
      // inner names.
      written = CreateEditedFormXObject(*store, *form_written_, *resources, form);
      // Remembered with its dictionary, so that the name can be taken out again if the page's
      // writing fails later.
      added_forms_.push_back({resources->GetDictionary("XObject"), *written});
    }
    form_written_.reset();
  }
  // The form's entries, and the forms drawn inside it, count as passed.
  form_invocations = drawn.last_form;
  PlayPosition position = GetPlayPosition();
  // The entry after the form then gets the number that follows the form's last, whether or not the
  // form was played here.
  position.entry_index = drawn.last;
  SetPlayPosition(position);
  return written;
}

void SaveDLConsumer::BeginFormContent(std::string_view) {
  // The outer output and its save depth are set aside together. The form starts at depth 0, so a Q
  // in it can never answer a q written outside it. The stack lets forms nest.
  outer_outputs_.emplace_back(std::move(out_), written_depth_);
  out_ = data_io::BufferedOutputStream();
  written_depth_ = 0;
}

void SaveDLConsumer::EndFormContent() {
  // The levels the form's content left open end with it.
  for (; written_depth_ > 0; --written_depth_) out_.Write("Q\n");
  // A copy, since the view refers to the buffer that the next line replaces.
  form_written_ = std::string(out_.view());
  out_ = std::move(outer_outputs_.back().first);
  written_depth_ = outer_outputs_.back().second;
  outer_outputs_.pop_back();
}

// Writes a single Do in either case; the form's content never lands in the stream that draws it.
void SaveDLConsumer::DoXObject(std::string_view name, const Matrix& matrix, const Rectangle& box) {
  const std::optional<std::string> written = WriteFormOfHiddenEntries(name, matrix, box);
  Name(written ? std::string_view(*written) : name);
  out_.Write(" Do\n");
}

void SaveDLConsumer::DoImage(std::string_view name) {
  Name(name);
  out_.Write(" Do\n");
}

void SaveDLConsumer::DoInlineImage(const content::InlineImageDLEntry& image) {
  out_.Write("BI ");
  bool filtered = false;
  const content::ContentStreamContainer& elements = *image.dictionary().container;
  for (auto it = elements.begin(); it != elements.end(); ++it) {
    const content::ParserOperand& key = *it;
    // Keys and values alternate, so each round takes two elements; a last key without a value is
    // dropped.
    auto value = it + 1;
    if (value == elements.end()) break;
    ++it;
    const std::string_view name =
        key.kind == ObjectKind::kName ? key.bytes->view() : std::string_view();
    // The old decoding parameters do not fit the data written below, and whatever filter was named
    // becomes FlateDecode. Thus /W 8 /F /LZW is written as /W 8/F/FlateDecode.
    if (name == "DP" || name == "DecodeParms") continue;
    if (name == "F" || name == "Filter") {
      filtered = true;
      store::WriteName(out_, name);
      out_.Write("/FlateDecode");
      continue;
    }
    WriteContentValue(key, out_);
    WriteContentValue(*value, out_);
  }
  out_.Write(" ID ");
  // The samples must match the dictionary just written: compressed if it names a filter, as they
  // are if it names none.
  if (filtered) {
    out_.Write(Compressed(image.samples(), image.sample_bytes()));
  } else {
    out_.Write(image.samples(), image.sample_bytes());
  }
  out_.Write(" EI\n");
}

void SaveDLConsumer::DoShading(std::string_view name) {
  Name(name);
  out_.Write(" sh\n");
}

void SaveDLConsumer::SetCharSpacing(double spacing) {
  // Spacing and scaling also go to the base class, because the advance of a hidden run depends on
  // them (see SkipShowText).
  GStateConsumer::SetCharSpacing(spacing);
  Numbers({spacing});
  out_.Write("Tc\n");
}

void SaveDLConsumer::SetWordSpacing(double spacing) {
  GStateConsumer::SetWordSpacing(spacing);
  Numbers({spacing});
  out_.Write("Tw\n");
}

void SaveDLConsumer::SetHorizontalScaling(double scale) {
  GStateConsumer::SetHorizontalScaling(scale);
  // The scale is held as a factor while Tz takes a percentage: 0.5 is written as 50.
  Numbers({scale * 100});
  out_.Write("Tz\n");
}

void SaveDLConsumer::SetLeading(double leading) {
  Numbers({leading});
  out_.Write("TL\n");
}

void SaveDLConsumer::SetTextRenderMode(int mode) {
  store::WriteInteger(out_, mode);
  out_.Write(" Tr\n");
}

void SaveDLConsumer::SetTextRise(double rise) {
  GStateConsumer::SetTextRise(rise);
  Numbers({rise});
  out_.Write("Ts\n");
}

void SaveDLConsumer::MoveTextPosition(bool set_leading, double tx, double ty) {
  store::WriteReal(out_, tx);
  out_.Write(" ");
  store::WriteReal(out_, ty);
  // TD also sets the leading to minus ty, which later T* operators use, so the two forms must not
  // be swapped.
  out_.Write(set_leading ? " TD\n" : " Td\n");
}

void SaveDLConsumer::SetTextMatrix(const Matrix& m) {
  Numbers({m.a, m.b, m.c, m.d, m.e, m.f});
  out_.Write("Tm\n");
}

void SaveDLConsumer::NextLine() { out_.Write("T*\n"); }

void SaveDLConsumer::SetFont(std::string_view name, double size) {
  // Hidden runs move the text position: their font is kept.
  if (hidden_show_entries && !hidden_show_entries->empty()) GStateConsumer::SetFont(name, size);
  Name(name);
  out_.Write(" ");
  Numbers({size});
  out_.Write("Tf\n");
}

void SaveDLConsumer::ShowText(const std::uint8_t* bytes, std::uint64_t length,
                              content::TextExtentCache&) {
  // The string is always written in literal form; a source spelled in hexadecimal keeps its bytes,
  // not its spelling.
  store::WriteLiteralString(out_, std::string_view(reinterpret_cast<const char*>(bytes), length));
  out_.Write(" Tj\n");
}

void SaveDLConsumer::ShowTextArray(const content::ParserOperand* elements, std::uint64_t count,
                                   content::TextExtentCache&) {
  out_.Write("[");
  for (std::uint64_t i = 0; i < count; ++i) {
    // Strings inside the array do keep their hexadecimal or literal form, unlike those of
    // ShowText.
    WriteContentValue(elements[i], out_);
    out_.Write(" ");
  }
  out_.Write("] TJ\n");
}

// A hidden run without a font moves nothing, as it draws nothing.
void SaveDLConsumer::SkipShowText(const std::uint8_t* bytes, std::uint64_t length) {
  // The base class moves the text matrix past the run without drawing it. The difference between
  // the two matrices is then written as an operator, if there is one to write, so that the text
  // after the run stays where it was.
  const Matrix before = text_matrix();
  try {
    GStateConsumer::SkipShowText(bytes, length);
  } catch (const mvk::corrupt_data&) {
    return;
  }
  if (const std::optional<std::string> advance =
          authoring::TextAdvanceOperator(state(), before, text_matrix()))
    out_.Write(*advance);
}

void SaveDLConsumer::SkipShowTextArray(const content::ParserOperand* elements,
                                       std::uint64_t count) {
  // As in SkipShowText, with the advance taken over the whole array at once.
  const Matrix before = text_matrix();
  try {
    GStateConsumer::SkipShowTextArray(elements, count);
  } catch (const mvk::corrupt_data&) {
    return;
  }
  if (const std::optional<std::string> advance =
          authoring::TextAdvanceOperator(state(), before, text_matrix()))
    out_.Write(*advance);
}

void SaveDLConsumer::DoTextBegin(content::NestingRecord& record, content::PlaybackCursor& cursor,
                                 bool transparent) {
  // Written first, so that anything the base class plays from the record comes after BT.
  out_.Write("BT\n");
  GStateConsumer::DoTextBegin(record, cursor, transparent);
}

void SaveDLConsumer::DoTextEnd() { out_.Write("ET\n"); }

void SaveDLConsumer::BeginCompatibility() { out_.Write("BX\n"); }

void SaveDLConsumer::EndCompatibility() { out_.Write("EX\n"); }

// Takes the names out of their dictionaries, the latest first. The stream objects made for them
// stay in the store.
void RemoveAddedForms(const std::vector<AddedForm>& forms) {
  for (auto it = forms.rbegin(); it != forms.rend(); ++it) it->xobjects.Remove(it->name);
}

// Answers the page's content as one string, without changing its Contents; new forms may be
// entered in its resources. For an edited page the original bytes are tried first, and the display
// list is played through a SaveDLConsumer only when they cannot be kept.
std::string WritePageContents(store::Store& store, const store::Dictionary& page,
                              document::DocumentCaches* documentCaches,
                              std::vector<AddedForm>* added) {
  std::optional<document::DocumentCaches> own;
  // Caches made here live in own until the function returns, so the list and the writer can refer
  // to them throughout.
  if (!documentCaches) documentCaches = &own.emplace(store);
  document::DocumentCaches& caches = *documentCaches;
  auto& cache = document::GetPageDisplayListCache(caches);
  const std::shared_ptr<document::PageDisplayList> list = document::GetRepresentation(cache, page);
  // Paragraph edits keep the bytes of the page's content where they can,
  // which other readers then draw as before.
  if (list->current_layer() > 0) {
    std::vector<AddedForm> kept_forms;
    const auto write_form = [&store, &kept_forms](std::string_view content, const store::Dictionary& resources,
                                                  const store::Dictionary& form) {
      std::string name = CreateEditedFormXObject(store, content, resources, form);
      kept_forms.push_back({resources.GetDictionary("XObject"), name});
      return name;
    };
    if (std::optional<std::string> kept = authoring::WriteEditedPageContent(*list, write_form)) {
      // Handed to the caller only when the kept content is used, since only that content names
      // these forms.
      if (added) added->insert(added->end(), kept_forms.begin(), kept_forms.end());
      return std::move(*kept);
    }
    // The list is written instead: forms made on the way are not named by it.
    RemoveAddedForms(kept_forms);
  }
  render::GStateConsumerContextImpl<render::GState> context(pdfcolor::GetColorSpaceCache(caches));
  SaveDLConsumer writer(&caches, context, &list->content_record());
  writer.SetLayered(list->current_layer() > 0);
  struct Added {
    const SaveDLConsumer& writer;
    std::vector<AddedForm>* added;
    // Runs on every way out, including an exception, so the caller learns of the forms entered
    // before a failure and can remove them. It is declared after the writer and therefore ends
    // before it, while added_forms() is still there to read.
    ~Added() {
      if (added) added->insert(added->end(), writer.added_forms().begin(), writer.added_forms().end());
    }
  } handed{writer, added};
  writer.PlayDisplayList(*list);
  // Playing can record a failure instead of throwing it. Passing it on here keeps half-written
  // content from being answered as complete.
  if (std::exception_ptr failure = writer.first_failure()) std::rethrow_exception(failure);
  return std::string(writer.output().view());
}

// Replaces the page's Contents with one new compressed stream and answers the references it held
// before, without removing those objects. The content is written in full before the page's
// Contents is touched.
std::vector<store::ObjectReference> RegeneratePageContents(store::Store& store,
                                                           const store::Dictionary& page,
                                                           document::DocumentCaches* caches,
                                                           std::vector<AddedForm>* added) {
  std::vector<AddedForm> forms;
  std::string content;
  try {
    content = WritePageContents(store, page, caches, &forms);
  } catch (...) {
    // The names entered so far would otherwise stay in the resources with no content drawing them.
    RemoveAddedForms(forms);
    throw;
  }
  if (added) added->insert(added->end(), forms.begin(), forms.end());
  std::vector<store::ObjectReference> former;
  // Read unresolved because the references themselves are wanted. An array such as [4 0 R 6 0 R]
  // yields both; a single reference is taken as it is, even if it leads to an array. Without
  // Contents the answer is empty.
  const store::Object contents = page.GetUnresolved("Contents");
  if (contents.GetKind() == ObjectKind::kReference) {
    former.push_back(contents.GetReference());
  } else if (contents.GetKind() == ObjectKind::kArray) {
    const store::Array array = contents.AsArray();
    for (std::size_t i = 0; i < array.size(); ++i) {
      const store::Object element = array.GetUnresolved(i);
      if (element.GetKind() == ObjectKind::kReference) former.push_back(element.GetReference());
    }
  }
  const std::int32_t number = store.NewStreamObject();
  const store::Dictionary stream = store.GetObject({number, 0}).AsDictionary();
  // The stream is filled before the page refers to it.
  stream.SetStreamData(content.data(), content.size());
  stream.SetName("Filter", "FlateDecode");
  page.Remove("Contents");
  page.SetReference("Contents", {number, 0});
  store::RenewIdentity(page);
  return former;
}

}  // namespace morvane::pdf::writer
