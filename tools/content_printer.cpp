#include "tools/content_printer.h"

#include "engine/content/begin_marked_content_dl_entry.h"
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

std::string NameAt(DLName at) {
  const std::uint8_t n = dl::ByteStream::Read(at);
  std::string name(n, '\0');
  dl::ByteStream::ReadRange(at, reinterpret_cast<std::uint8_t*>(name.data()), n);
  return name;
}

}  // namespace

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
    default:
      out << "null";
  }
}

ContentPrinter::ContentPrinter(std::ostream& out)
    : out_(out), sink_heap_(16384, 4096), sink_(sink_heap_) {}

void ContentPrinter::Numbers(std::initializer_list<double> values) {
  for (double v : values) {
    WriteNumber(out_, v);
    out_ << ' ';
  }
}

void ContentPrinter::Operator(const char* name) { out_ << name << '\n'; }

void ContentPrinter::SetFromExtGState(
    const morvane::pdf::content::SetFromExtGStateDLEntry& entry) {
  WriteName(out_, entry.name());
  out_ << " gs\n";
}

void ContentPrinter::GSave(morvane::pdf::content::NestingRecord& record,
                           morvane::pdf::content::PlaybackCursor& cursor) {
  Operator("q");
  NullConsumer::GSave(record, cursor);
}

void ContentPrinter::GRestore() {
  Operator("Q");
  NullConsumer::GRestore();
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
  point_pending_ = !entry.sequence();
  Operator(entry.sequence() ? (entry.properties() ? "BDC" : "BMC")
                            : (entry.properties() ? "DP" : "MP"));
}

void ContentPrinter::EndMarkedContent() {
  if (point_pending_) {
    point_pending_ = false;
    return;
  }
  Operator("EMC");
}

void ContentPrinter::SetRenderingIntent(int intent) {
  static const char* const kIntents[] = {"Perceptual", "RelativeColorimetric", "Saturation",
                                         "AbsoluteColorimetric"};
  WriteName(out_, kIntents[intent & 3]);
  out_ << " ri\n";
}

void ContentPrinter::SetColorSpace(int family, bool stroking, const DLName* name) {
  if (family != dl::kNamedColorSpace) {
    device_family_ = family;
    return;
  }
  WriteName(out_, NameAt(*name));
  Operator(stroking ? " CS" : " cs");
}

void ContentPrinter::SetColor(bool stroking, int count, dl::NumberStream::Position components,
                              const DLName* pattern) {
  for (int i = 0; i < count; ++i) Numbers({dl::WordNumber(dl::NumberStream::Read(components))});
  if (device_family_) {
    static const char* const kOperators[2][3] = {{"g", "rg", "k"}, {"G", "RG", "K"}};
    Operator(kOperators[stroking][*device_family_]);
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
}

void ContentPrinter::SetLineWidth(double width) {
  Numbers({width});
  Operator("w");
}

void ContentPrinter::SetLineCap(int cap) { out_ << cap << " J\n"; }

void ContentPrinter::SetLineJoin(int join) { out_ << join << " j\n"; }

void ContentPrinter::SetMiterLimit(double limit) {
  Numbers({limit});
  Operator("M");
}

void ContentPrinter::SetDash(const double* lengths, std::uint64_t count, double phase) {
  out_ << '[';
  for (std::uint64_t i = 0; i < count; ++i) {
    if (i) out_ << ' ';
    WriteNumber(out_, lengths[i]);
  }
  out_ << "] ";
  Numbers({phase});
  Operator("d");
}

void ContentPrinter::SetFlatness(double flatness) {
  Numbers({flatness});
  Operator("i");
}

void ContentPrinter::DoPath(morvane::pdf::content::PlaybackCursor&, bool, morvane::PathIterator begin,
                            morvane::PathIterator end, bool stroke, int fill_rule, int clip_rule) {
  for (morvane::PathIterator p = begin; !(p == end);) {
    const morvane::PathPoint& point = *p;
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
        for (int k = 0; k < 2 && !(p == end); ++k, ++p) Numbers({p->x, p->y});
        Operator("c");
        break;
      default:
        Operator("h");
        break;
    }
  }
  if (clip_rule != dl::kNoRule) Operator(clip_rule == dl::kEvenOdd ? "W*" : "W");
  static const char* const kPaint[2][3] = {{"f", "f*", "n"}, {"B", "B*", "S"}};
  Operator(kPaint[stroke][fill_rule % 3]);
}

void ContentPrinter::DoXObject(std::string_view name, const morvane::Matrix&,
                               const morvane::Rectangle&) {
  DoImage(name);
}

void ContentPrinter::DoImage(std::string_view name) {
  WriteName(out_, name);
  out_ << " Do\n";
}

void ContentPrinter::DoInlineImage(const morvane::pdf::content::InlineImageDLEntry& image) {
  out_ << "BI";
  for (const ParserOperand& element : *image.dictionary().container) {
    out_ << ' ';
    WriteOperand(out_, element);
  }
  out_ << " ID [" << image.data_length() << " bytes] EI\n";
}

void ContentPrinter::DoShading(std::string_view name) {
  WriteName(out_, name);
  out_ << " sh\n";
}

void ContentPrinter::SetCharSpacing(double spacing) {
  Numbers({spacing});
  Operator("Tc");
}

void ContentPrinter::SetWordSpacing(double spacing) {
  Numbers({spacing});
  Operator("Tw");
}

void ContentPrinter::SetHorizontalScaling(double scale) {
  Numbers({scale * 100});
  Operator("Tz");
}

void ContentPrinter::SetLeading(double leading) {
  Numbers({leading});
  Operator("TL");
}

void ContentPrinter::SetTextRenderMode(int mode) { out_ << mode << " Tr\n"; }

void ContentPrinter::SetTextRise(double rise) {
  Numbers({rise});
  Operator("Ts");
}

void ContentPrinter::MoveTextPosition(bool set_leading, double tx, double ty) {
  Numbers({tx, ty});
  Operator(set_leading ? "TD" : "Td");
}

void ContentPrinter::SetTextMatrix(const morvane::Matrix& m) {
  Numbers({m.a, m.b, m.c, m.d, m.e, m.f});
  Operator("Tm");
}

void ContentPrinter::NextLine() { Operator("T*"); }

void ContentPrinter::SetFont(std::string_view name, double size) {
  WriteName(out_, name);
  out_ << ' ';
  Numbers({size});
  Operator("Tf");
}

void ContentPrinter::ShowText(const std::uint8_t* bytes, std::uint64_t length,
                              morvane::pdf::content::TextExtentCache&) {
  WriteHexString(out_, std::string_view(reinterpret_cast<const char*>(bytes), length));
  Operator(" Tj");
}

void ContentPrinter::ShowTextArray(const ParserOperand* elements, std::uint64_t count,
                                   morvane::pdf::content::TextExtentCache&) {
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
  NullConsumer::DoTextBegin(record, cursor, transparent);
}

void ContentPrinter::DoTextEnd() { Operator("ET"); }

void ContentPrinter::BeginCompatibility() { Operator("BX"); }

void ContentPrinter::EndCompatibility() { Operator("EX"); }

}  // namespace folivo::cli
