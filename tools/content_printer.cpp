/*
 * Turns the calls of a playing display list back into lines of content-stream text. Operands
 * gather in out_ until Operator ends the line, which sends them to sink_out_ and empties the
 * buffer. State setters such as SetFont also call GStateConsumer, so that the state it keeps
 * follows what is printed. With forms_ set, DoXObject lets the base class play a form, whose
 * content comes back through these same methods between BeginFormContent and EndFormContent.
 */
#include "tools/content_printer.h"

#include "engine/content/begin_marked_content_dl_entry.h"
#include "engine/content/content_resources.h"
#include "engine/content/inline_image_dl_entry.h"
#include "engine/content/set_from_ext_gstate_dl_entry.h"
#include "engine/foundation/base/stack_guard.h"
#include "engine/store/byte_string_data.h"
#include "engine/store/content_stream_container.h"
#include "tools/pdf_syntax_writer.h"

namespace folivo::cli {

using morvane::pdf::content::DLName;
using morvane::pdf::content::ParserOperand;
using morvane::pdf::store::ObjectKind;
namespace dl = morvane::pdf::content::dl;

namespace {

// The name is stored as one length byte and then its characters, so it holds at most 255 bytes.
std::string NameAt(DLName at) {
  const std::uint8_t n = dl::ByteStream::Read(at);
  std::string name(n, '\0');
  dl::ByteStream::ReadRange(at, reinterpret_cast<std::uint8_t*>(name.data()), n);
  return name;
}

}  // namespace

// Nested operands are written by recursion. A dictionary's container is one flat run of keys and
// values, so one loop serves both kinds: 1 and 2 in an array give [1 2], key A with value 1 gives
// << /A 1 >>, and empty ones give [] and << >>.
void WriteOperand(std::ostream& out, const ParserOperand& operand) {
  switch (operand.kind) {
    case ObjectKind::kNull:
      out << "null";
      return;
    case ObjectKind::kBoolean:
      out << (operand.boolean ? "true" : "false");
      return;
    case ObjectKind::kInteger:
      out << operand.integer;
      return;
    case ObjectKind::kInteger64:
      out << *operand.integer64;
      return;
    case ObjectKind::kReal:
      WriteNumber(out, operand.real);
      return;
    case ObjectKind::kName:
      WriteName(out, operand.bytes->view());
      return;
    case ObjectKind::kString:
      WriteHexString(out, operand.bytes->view());
      return;
    case ObjectKind::kReference:
      out << operand.reference->number << " " << operand.reference->generation << " R";
      return;
    case ObjectKind::kArray:
    case ObjectKind::kDictionary: {
      // Nesting depth comes from the document, so it is checked before the recursion goes deeper.
      mvk::check_stack_depth();
      const bool dictionary = operand.kind == ObjectKind::kDictionary;
      out << (dictionary ? "<<" : "[");
      bool first = true;
      for (const ParserOperand& element : *operand.container) {
        if (!first || dictionary) out << ' ';
        WriteOperand(out, element);
        first = false;
      }
      out << (dictionary ? " >>" : "]");
      return;
    }
    // Other kinds still fill their place, so keys stay paired with their values.
    default:
      out << "null";
  }
}

// sink_ is built on sink_heap_, so the heap must stay declared before it in the class: members are
// initialised in declaration order. out is held by reference and must outlive the printer.
ContentPrinter::ContentPrinter(std::ostream& out, morvane::pdf::document::DocumentCaches* caches,
                               morvane::pdf::render::GStateConsumerContext& context,
                               const morvane::pdf::content::ContentRecord* record, bool forms)
    : GStateConsumer(caches, context, record),
      sink_out_(out),
      forms_(forms),
      sink_heap_(16384, 4096),
      sink_(sink_heap_) {}

// Leaves a space after each number, the last one too. Operators that follow are therefore passed
// bare, as "cm", while those after a name or an integer bring their own space, as " gs".
void ContentPrinter::Numbers(std::initializer_list<double> values) {
  for (double v : values) {
    WriteNumber(out_, v);
    out_ << ' ';
  }
}

// With indent_ 1, hidden_ set and 0.5 gathered by Numbers, "w" comes out as two spaces and then "%
// hidden: 0.5 w". The percent sign makes the rest of the line a comment in content-stream syntax.
void ContentPrinter::Operator(const char* name) {
  for (int i = 0; i < indent_; ++i) sink_out_ << "  ";
  if (hidden_) sink_out_ << "% hidden: ";
  sink_out_ << out_.str() << name << '\n';
  // Without this the same operands would appear again before the next operator.
  out_.str("");
}

bool ContentPrinter::Hidden() {
  if (!forms_) return false;
  try {
    return !IsMarkedContentVisible();
  } catch (const std::exception&) {
    // When visibility cannot be worked out, the failure is kept and the content counts as visible,
    // so its line is printed without the mark.
    KeepFailure(std::current_exception());
    return false;
  }
}

// Marks the lines written while it lives as hidden when optional content
// hides them.
struct HiddenScope {
  HiddenScope(bool& flag, bool hidden) : flag(flag) { flag = hidden; }
  // The flag goes back to false, not to its former value, so these scopes must not be nested.
  // DoXObject holds none while a form plays.
  ~HiddenScope() { flag = false; }
  bool& flag;
};

void ContentPrinter::SetFromExtGState(
    const morvane::pdf::content::SetFromExtGStateDLEntry& entry) {
  WriteName(out_, entry.name());
  Operator(" gs");
  GStateConsumer::SetFromExtGState(entry);
}

void ContentPrinter::GSave(morvane::pdf::content::NestingRecord& record,
                           morvane::pdf::content::PlaybackCursor& cursor) {
  if (opening_save_) {
    opening_save_ = false;
  } else {
    Operator("q");
    ++printed_depth_;
  }
  GStateConsumer::GSave(record, cursor);
}

void ContentPrinter::GRestore() {
  GStateConsumer::GRestore();
  // Q is printed only against a q printed at this level. After q q Q Q the depth has run 1, 2, 1,
  // 0, and a further restore reaches the base class but prints nothing.
  if (closing_ || printed_depth_ == 0) return;
  --printed_depth_;
  Operator("Q");
}

void ContentPrinter::BeginMarkedContent(
    const morvane::pdf::content::BeginMarkedContentDLEntry& entry) {
  if (entry.has_tag()) {
    WriteName(out_, entry.tag());
    out_ << ' ';
  }
  if (entry.properties()) {
    WriteOperand(out_, *entry.properties());
    out_ << ' ';
  }
  // MP and DP have no closing operator, so the flag makes the next EndMarkedContent print nothing.
  point_pending_ = !entry.sequence();
  Operator(entry.sequence() ? (entry.properties() ? "BDC" : "BMC")
                            : (entry.properties() ? "DP" : "MP"));
  GStateConsumer::BeginMarkedContent(entry);
}

void ContentPrinter::EndMarkedContent() {
  GStateConsumer::EndMarkedContent();
  if (point_pending_) {
    point_pending_ = false;
    return;
  }
  Operator("EMC");
}

void ContentPrinter::SetRenderingIntent(int intent) {
  static const char* const kIntents[] = {"Perceptual", "RelativeColorimetric", "Saturation",
                                         "AbsoluteColorimetric"};
  // The mask keeps the index within the four names: 1 gives RelativeColorimetric, and so does 5.
  WriteName(out_, kIntents[intent & 3]);
  Operator(" ri");
  GStateConsumer::SetRenderingIntent(intent);
}

// A device family prints nothing yet, because g, rg and k set space and color together; SetColor
// picks the operator when the components arrive. name is read only for a named space and must not
// be null there.
void ContentPrinter::SetColorSpace(int family, bool stroking, const DLName* name) {
  GStateConsumer::SetColorSpace(family, stroking, name);
  if (family != dl::kNamedColorSpace) {
    device_family_ = family;
    return;
  }
  WriteName(out_, NameAt(*name));
  Operator(stroking ? " CS" : " cs");
}

void ContentPrinter::SetColor(bool stroking, int count, dl::NumberStream::Position components,
                              const DLName* pattern) {
  GStateConsumer::SetColor(stroking, count, components, pattern);
  for (int i = 0; i < count; ++i) Numbers({dl::WordNumber(dl::NumberStream::Read(components))});
  if (device_family_) {
    // The row is the stroking flag and the column the family, which must be 0, 1 or 2. Family 1
    // with components 1 0 0 gives "1 0 0 rg" when filling and "1 0 0 RG" when stroking.
    static const char* const kOperators[2][3] = {{"g", "rg", "k"}, {"G", "RG", "K"}};
    Operator(kOperators[stroking][*device_family_]);
    // Left set, it would make a later color in a named space print as a device operator.
    device_family_.reset();
    return;
  }
  if (pattern) {
    WriteName(out_, NameAt(*pattern));
    Operator(stroking ? " SCN" : " scn");
    return;
  }
  Operator(stroking ? "SC" : "sc");
}

void ContentPrinter::ConcatMatrix(const morvane::Matrix& m) {
  Numbers({m.a, m.b, m.c, m.d, m.e, m.f});
  Operator("cm");
  GStateConsumer::ConcatMatrix(m);
}

void ContentPrinter::SetLineWidth(double width) {
  Numbers({width});
  Operator("w");
  GStateConsumer::SetLineWidth(width);
}

void ContentPrinter::SetLineCap(int cap) {
  out_ << cap;
  Operator(" J");
  GStateConsumer::SetLineCap(cap);
}

void ContentPrinter::SetLineJoin(int join) {
  out_ << join;
  Operator(" j");
  GStateConsumer::SetLineJoin(join);
}

void ContentPrinter::SetMiterLimit(double limit) {
  Numbers({limit});
  Operator("M");
  GStateConsumer::SetMiterLimit(limit);
}

// Lengths 3 and 2 with phase 0 give "[3 2] 0 d"; a count of 0 gives "[] 0 d", the solid line.
void ContentPrinter::SetDash(const double* lengths, std::uint64_t count, double phase) {
  out_ << '[';
  for (std::uint64_t i = 0; i < count; ++i) {
    if (i) out_ << ' ';
    WriteNumber(out_, lengths[i]);
  }
  out_ << "] ";
  Numbers({phase});
  Operator("d");
  GStateConsumer::SetDash(lengths, count, phase);
}

void ContentPrinter::SetFlatness(double flatness) {
  Numbers({flatness});
  Operator("i");
}

void ContentPrinter::DoPath(morvane::pdf::content::PlaybackCursor&, bool, morvane::PathIterator begin,
                            morvane::PathIterator end, bool stroke, int fill_rule, int clip_rule) {
  // Asked once, so a path's points, clip and painting operator carry the same mark.
  const HiddenScope hidden(hidden_, Hidden());
  for (morvane::PathIterator p = begin; !(p == end);) {
    const morvane::PathPoint& point = *p;
    // Moved on before the switch, so the curve case finds its second point at p.
    ++p;
    switch (point.kind) {
      case morvane::PathPoint::kMove:
        Numbers({point.x, point.y});
        Operator("m");
        break;
      case morvane::PathPoint::kLine:
        Numbers({point.x, point.y});
        Operator("l");
        break;
      case morvane::PathPoint::kCurve:
        // A curve's three points lie in a row.
        Numbers({point.x, point.y});
        // The end test keeps a curve cut short from reading past the path.
        for (int k = 0; k < 2 && !(p == end); ++k, ++p) Numbers({p->x, p->y});
        Operator("c");
        break;
      default:
        Operator("h");
        break;
    }
  }
  // The clipping operator has to precede the painting operator, which ends the path.
  if (clip_rule != dl::kNoRule) Operator(clip_rule == dl::kEvenOdd ? "W*" : "W");
  static const char* const kPaint[2][3] = {{"f", "f*", "n"}, {"B", "B*", "S"}};
  // Columns are nonzero fill, even-odd fill and no fill. With fill_rule 2, a path that is not
  // stroked prints n, as one used only for clipping does, and a stroked one prints S.
  Operator(kPaint[stroke][fill_rule % 3]);
}

void ContentPrinter::PrintDo(std::string_view name) {
  WriteName(out_, name);
  Operator(" Do");
}

// pending_do_ makes sure a played form gets a single Do. BeginFormContent prints it before the
// content, HiddenForm replaces it with a marked one, and if neither was called it is still set
// after the base call and printed then.
void ContentPrinter::DoXObject(std::string_view name, const morvane::Matrix& matrix,
                               const morvane::Rectangle& box) {
  if (!forms_ || Hidden()) {
    // With forms_ set, this branch is reached only when the object is hidden, so forms_ itself is
    // the right mark.
    const HiddenScope hidden(hidden_, forms_);
    PrintDo(name);
    return;
  }
  pending_do_ = std::string(name);
  GStateConsumer::DoXObject(name, matrix, box);
  // A form that could not be played is printed as it stands.
  if (pending_do_) PrintDo(*std::exchange(pending_do_, std::nullopt));
}

void ContentPrinter::BeginFormContent(std::string_view) {
  // Printed before indent_ grows, so the Do lines up with the content that calls the form.
  if (pending_do_) PrintDo(*std::exchange(pending_do_, std::nullopt));
  ++indent_;
  // The form counts its saves from 0, so a surplus restore inside it prints no Q against the
  // caller's q.
  saved_depths_.push_back(std::exchange(printed_depth_, 0));
}

void ContentPrinter::EndFormContent() {
  --indent_;
  // Needs the entry pushed by the matching BeginFormContent; back() on an empty vector is
  // undefined.
  printed_depth_ = saved_depths_.back();
  saved_depths_.pop_back();
}

void ContentPrinter::HiddenForm(std::string_view name) {
  // Cleared first, or DoXObject would print a second, unmarked Do after the base call.
  pending_do_.reset();
  const HiddenScope hidden(hidden_, true);
  PrintDo(name);
}

void ContentPrinter::DoImage(std::string_view name) {
  bool hidden = Hidden();
  // An image's own dictionary can hide it where the content around it is visible. If the lookup
  // fails, the failure is kept and the image stays unmarked.
  if (forms_ && !hidden) {
    try {
      hidden = !IsXObjectVisible(morvane::pdf::content::GetResourceAsDictionary(
          CurrentResources(), "XObject", name));
    } catch (const std::exception&) {
      KeepFailure(std::current_exception());
    }
  }
  const HiddenScope scope(hidden_, hidden);
  PrintDo(name);
}

void ContentPrinter::DoInlineImage(const morvane::pdf::content::InlineImageDLEntry& image) {
  const HiddenScope hidden(hidden_, Hidden());
  out_ << "BI";
  for (const ParserOperand& element : *image.dictionary().container) {
    out_ << ' ';
    WriteOperand(out_, element);
  }
  out_ << " ID [" << image.data_length() << " bytes]";
  Operator(" EI");
}

void ContentPrinter::DoShading(std::string_view name) {
  const HiddenScope hidden(hidden_, Hidden());
  WriteName(out_, name);
  Operator(" sh");
}

void ContentPrinter::SetCharSpacing(double spacing) {
  Numbers({spacing});
  Operator("Tc");
  GStateConsumer::SetCharSpacing(spacing);
}

void ContentPrinter::SetWordSpacing(double spacing) {
  Numbers({spacing});
  Operator("Tw");
  GStateConsumer::SetWordSpacing(spacing);
}

void ContentPrinter::SetHorizontalScaling(double scale) {
  // Tz takes a percentage while scale is a fraction: 0.5 prints as "50 Tz", and the base class
  // gets 0.5.
  Numbers({scale * 100});
  Operator("Tz");
  GStateConsumer::SetHorizontalScaling(scale);
}

void ContentPrinter::SetLeading(double leading) {
  Numbers({leading});
  Operator("TL");
  GStateConsumer::SetLeading(leading);
}

void ContentPrinter::SetTextRenderMode(int mode) {
  out_ << mode;
  Operator(" Tr");
  GStateConsumer::SetTextRenderMode(mode);
}

void ContentPrinter::SetTextRise(double rise) {
  Numbers({rise});
  Operator("Ts");
  GStateConsumer::SetTextRise(rise);
}

void ContentPrinter::MoveTextPosition(bool set_leading, double tx, double ty) {
  Numbers({tx, ty});
  Operator(set_leading ? "TD" : "Td");
  // The state follows without printing the TL a TD implies.
  GStateConsumer::SetLeading(-ty);
  GStateConsumer::MoveTextPosition(false, tx, ty);
}

void ContentPrinter::SetTextMatrix(const morvane::Matrix& m) {
  Numbers({m.a, m.b, m.c, m.d, m.e, m.f});
  Operator("Tm");
  GStateConsumer::SetTextMatrix(m);
}

void ContentPrinter::NextLine() {
  Operator("T*");
  // The qualified call moves the state without coming back through this class, so no Td line
  // follows the T*.
  GStateConsumer::MoveTextPosition(false, 0, state().negated_leading);
}

void ContentPrinter::SetFont(std::string_view name, double size) {
  WriteName(out_, name);
  out_ << ' ';
  Numbers({size});
  Operator("Tf");
  GStateConsumer::SetFont(name, size);
}

void ContentPrinter::ShowText(const std::uint8_t* bytes, std::uint64_t length,
                              morvane::pdf::content::TextExtentCache&) {
  const HiddenScope hidden(hidden_, Hidden());
  WriteHexString(out_, std::string_view(reinterpret_cast<const char*>(bytes), length));
  Operator(" Tj");
}

// Strings and the adjustments between them both go through WriteOperand, as in "[<41> -120 <42>]
// TJ"; the closing bracket comes with the operator name.
void ContentPrinter::ShowTextArray(const ParserOperand* elements, std::uint64_t count,
                                   morvane::pdf::content::TextExtentCache&) {
  const HiddenScope hidden(hidden_, Hidden());
  out_ << '[';
  for (std::uint64_t i = 0; i < count; ++i) {
    if (i) out_ << ' ';
    WriteOperand(out_, elements[i]);
  }
  Operator("] TJ");
}

void ContentPrinter::DoTextBegin(morvane::pdf::content::NestingRecord& record,
                                 morvane::pdf::content::PlaybackCursor& cursor, bool transparent) {
  Operator("BT");
  GStateConsumer::DoTextBegin(record, cursor, transparent);
}

void ContentPrinter::DoTextEnd() { Operator("ET"); }

void ContentPrinter::BeginCompatibility() { Operator("BX"); }

void ContentPrinter::EndCompatibility() { Operator("EX"); }

}  // namespace folivo::cli
