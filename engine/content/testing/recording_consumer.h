// Test support only (used by the *_test.cpp files of this folder and the
// layers above): content records over bytes in memory, and a consumer that
// writes each call it receives as one short line, playing nested levels as
// a graphics-state consumer does.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/begin_marked_content_dl_entry.h"
#include "engine/content/content_dl.h"
#include "engine/content/content_record.h"
#include "engine/content/dl_consumer.h"
#include "engine/content/inline_image_dl_entry.h"
#include "engine/content/set_from_ext_gstate_dl_entry.h"
#include "engine/foundation/base/engine_pointers.h"
#include "engine/foundation/data_io/data_store_stream.h"
#include "engine/foundation/data_io/owned_memory_data_store.h"
#include "engine/store/byte_string_data.h"
#include "engine/store/content_stream_container.h"

namespace morvane::pdf::content::testing {

// Content given as bytes, with resources (and a content object) of a
// store when a test needs them.
class MemoryContentRecord : public ContentRecord {
 public:
  explicit MemoryContentRecord(std::string bytes,
                               std::optional<store::Dictionary> resources = std::nullopt,
                               store::Object content = {})
      : bytes_(std::move(bytes)), resources_(std::move(resources)), content_(std::move(content)) {}

  // Each call makes a new data store and stream from bytes_, so one record can be opened again and
  // again; opened counts these calls.
  mvk::owned_data_block_stream OpenContentStream() const override {
    ++opened;
    return mvk::make_data_store_stream(
        std::make_shared<mvk::owned_memory_data_store>(bytes_.data(), bytes_.size()));
  }
  store::Object GetContentObject() const override { return content_; }
  std::optional<store::Dictionary> GetResources() const override { return resources_; }
  // One dictionary answers both questions, so a lookup finds the same entries whether it asks for
  // own or inherited resources.
  std::optional<store::Dictionary> GetInheritedResources() const override { return resources_; }
  // Counts the record object alone, not the bytes its string holds elsewhere.
  std::size_t GetSize() const override { return sizeof(*this); }

  // Mutable because OpenContentStream is const; a test reads it to learn how often the content was
  // opened.
  mutable int opened = 0;

 private:
  std::string bytes_;
  std::optional<store::Dictionary> resources_;
  store::Object content_;
};

// The record is handed over to the list, so a test needs to hold only the list.
inline std::unique_ptr<ContentDL> MakeList(std::string bytes,
                                           std::optional<store::Dictionary> resources = {},
                                           store::Object content = {}) {
  return std::make_unique<ContentDL>(mvk::make_engine_unique<MemoryContentRecord>(
      std::move(bytes), std::move(resources), std::move(content)));
}

// %g keeps six significant digits and drops trailing zeros: 10.0 gives "10", 0.1 + 0.2 gives "0.3"
// and 1234567 gives "1.23457e+06". Expected texts must be written in that form.
inline std::string Num(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

// Calls itself for the elements of arrays and dictionaries, so nested operands print whole. String
// and name bytes go out as they are, with no escaping.
inline std::string OperandText(const ParserOperand& operand) {
  switch (operand.kind) {
    case store::ObjectKind::kName:
      return "/" + std::string(operand.bytes->view());
    case store::ObjectKind::kString:
      return "(" + std::string(operand.bytes->view()) + ")";
    case store::ObjectKind::kArray:
    case store::ObjectKind::kDictionary: {
      const bool dictionary = operand.kind == store::ObjectKind::kDictionary;
      std::string text = dictionary ? "<<" : "[";
      // Each element brings the space before it and the closing mark brings its own, so an array
      // of 1 and (a) prints "[ 1 (a) ]" and an empty one "[ ]".
      for (const ParserOperand& element : *operand.container) text += " " + OperandText(element);
      return text + (dictionary ? " >>" : " ]");
    }
    case store::ObjectKind::kBoolean:
      return operand.boolean ? "true" : "false";
    case store::ObjectKind::kNull:
      return "null";
    // Integers and reals both land here, so 2 and 2.0 print alike as "2".
    default:
      return Num(operand.GetNumber());
  }
}

// Writes every call as a line; wants every path.
class RecordingConsumer : public DLConsumer {
 public:
  std::vector<std::string> lines;
  // A sink of its own for paths left in the content stream, when asked for.
  std::optional<PathSink> sink;

  void Add(std::string line) { lines.push_back(std::move(line)); }
  // The separator follows the last line too: two calls give "q; Q; ". PlayText counts on this when
  // it appends its outcome.
  std::string Text() const {
    std::string text;
    for (const std::string& line : lines) text += line + "; ";
    return text;
  }

  void SetFromExtGState(const SetFromExtGStateDLEntry& entry) override {
    Add("gs /" + std::string(entry.name()));
  }
  // "q" is written and the depth raised before the level is entered, so the line comes ahead of
  // those of the nested entries.
  void GSave(NestingRecord& record, PlaybackCursor& cursor) override {
    Add("q");
    ++depth_;
    DisplayList::EnterLevel(cursor, &record, nullptr);
  }
  // Undoes the step GSave made; depth_ is the number of GSave calls less the number of GRestore
  // calls.
  void GRestore() override {
    Add("Q");
    --depth_;
  }
  // The parts come in a fixed order: operator, tag, properties, mcid, optional content name. A
  // missing tag is written as "none"; the other parts leave nothing behind when absent. The
  // parents number appears only with an mcid, as in "BMC /P mcid 3 parents 0".
  void BeginMarkedContent(const BeginMarkedContentDLEntry& entry) override {
    std::string line = entry.sequence() ? "BMC" : "MP";
    line += entry.has_tag() ? " /" + std::string(entry.tag()) : " none";
    if (entry.properties()) line += " " + OperandText(*entry.properties());
    if (entry.mcid()) line += " mcid " + std::to_string(*entry.mcid()) + " parents " +
                              std::to_string(entry.struct_parents());
    if (entry.optional_content_name()) line += " oc " + std::string(*entry.optional_content_name());
    Add(line);
  }
  void EndMarkedContent() override { Add("EMC"); }
  void SetRenderingIntent(int intent) override { Add("ri " + std::to_string(intent)); }
  // The family is written as its bare number, and the name only when the call carries one: "cs 2"
  // or "cs 2 /N".
  void SetColorSpace(int family, bool stroking, const DLName* name) override {
    std::string line = std::string(stroking ? "CS " : "cs ") + std::to_string(family);
    if (name) line += " /" + NameAt(*name);
    Add(line);
  }
  // The components arrive as a position in the number stream, not as an array. It is passed by
  // value, so reading from it leaves the caller's position where it was.
  void SetColor(bool stroking, int count, dl::NumberStream::Position components,
                const DLName* pattern) override {
    std::string line = stroking ? "SC" : "sc";
    // Read moves the position on by one number each time, so the loop has to take them in order
    // and stop at count.
    for (int i = 0; i < count; ++i)
      line += " " + Num(dl::WordNumber(dl::NumberStream::Read(components)));
    if (pattern) line += " /" + NameAt(*pattern);
    Add(line);
  }
  void ConcatMatrix(const Matrix& m) override {
    Add("cm " + Num(m.a) + " " + Num(m.b) + " " + Num(m.c) + " " + Num(m.d) + " " + Num(m.e) +
        " " + Num(m.f));
  }
  void SetLineWidth(double width) override { Add("w " + Num(width)); }
  void SetLineCap(int cap) override { Add("J " + std::to_string(cap)); }
  void SetLineJoin(int join) override { Add("j " + std::to_string(join)); }
  void SetMiterLimit(double limit) override { Add("M " + Num(limit)); }
  // Lengths 3 and 2 with phase 0 give "d [ 3 2 ] 0"; a count of 0 reads no length and gives "d [ ]
  // 0".
  void SetDash(const double* lengths, std::uint64_t count, double phase) override {
    std::string line = "d [";
    for (std::uint64_t i = 0; i < count; ++i) line += " " + Num(lengths[i]);
    Add(line + " ] " + Num(phase));
  }
  void SetFlatness(double flatness) override { Add("i " + Num(flatness)); }
  // DoPath is not told the box, so it is kept here for the line DoPath writes. The two calls must
  // come as a pair for the same path, or the line shows the box of an earlier one.
  bool WantsPath(const Rectangle& box, bool stroke) override {
    last_box_ = box;
    return true;
  }
  // Ignores wanted, since WantsPath accepts every path. A move to 0 0, a line to 10 0 and a close
  // begin the line "path m 0 0 l 10 0 h".
  void DoPath(PlaybackCursor&, bool wanted, PathIterator begin, PathIterator end, bool stroke,
              int fill_rule, int clip_rule) override {
    std::string line = "path";
    for (PathIterator p = begin; !(p == end); ++p) {
      // The order of the letters must follow the numbering of the point kinds; the mask keeps the
      // index between 0 and 3.
      static const char* const kKinds[] = {"m", "l", "c", "h"};
      line += std::string(" ") + kKinds[p->kind & 3];
      // A close has no coordinates of its own, so only its letter is written.
      if (p->kind != PathPoint::kClose) line += " " + Num(p->x) + " " + Num(p->y);
    }
    // The bool is turned into a number here, so stroke reads 0 or 1.
    line += " stroke " + std::to_string(stroke) + " fill " + std::to_string(fill_rule) +
            " clip " + std::to_string(clip_rule) + " box " + Num(last_box_.x) + " " +
            Num(last_box_.y) + " " + Num(last_box_.width) + " " + Num(last_box_.height);
    Add(line);
  }
  // Written as "form", while DoImage writes "Do", so a test can tell which of the two calls the
  // list made.
  void DoXObject(std::string_view name, const Matrix& m, const Rectangle& box) override {
    Add("form /" + std::string(name) + " " + Num(m.a) + " " + Num(m.b) + " " + Num(m.c) + " " +
        Num(m.d) + " " + Num(m.e) + " " + Num(m.f) + " box " + Num(box.x) + " " + Num(box.y) +
        " " + Num(box.width) + " " + Num(box.height));
  }
  void DoImage(std::string_view name) override { Add("Do /" + std::string(name)); }
  // A 2 by 2 image with 12 sample bytes and 9 bytes of data gives "BI 2x2 12 samples 9 bytes".
  void DoInlineImage(const InlineImageDLEntry& image) override {
    Add("BI " + std::to_string(image.width()) + "x" + std::to_string(image.height()) + " " +
        std::to_string(image.sample_bytes()) + " samples " + std::to_string(image.data_length()) +
        " bytes");
  }
  void DoShading(std::string_view name) override { Add("sh /" + std::string(name)); }
  void SetCharSpacing(double v) override { Add("Tc " + Num(v)); }
  void SetWordSpacing(double v) override { Add("Tw " + Num(v)); }
  void SetHorizontalScaling(double v) override { Add("Tz " + Num(v)); }
  void SetLeading(double v) override { Add("TL " + Num(v)); }
  void SetTextRenderMode(int mode) override { Add("Tr " + std::to_string(mode)); }
  void SetTextRise(double v) override { Add("Ts " + Num(v)); }
  void MoveTextPosition(bool set_leading, double tx, double ty) override {
    Add(std::string(set_leading ? "TD " : "Td ") + Num(tx) + " " + Num(ty));
  }
  void SetTextMatrix(const Matrix& m) override {
    Add("Tm " + Num(m.a) + " " + Num(m.b) + " " + Num(m.c) + " " + Num(m.d) + " " + Num(m.e) +
        " " + Num(m.f));
  }
  void NextLine() override { Add("T*"); }
  void SetFont(std::string_view name, double size) override {
    Add("Tf /" + std::string(name) + " " + Num(size));
  }
  // The string is built from the length, so zero bytes inside the text are kept. The extent cache
  // is left untouched.
  void ShowText(const std::uint8_t* bytes, std::uint64_t length, TextExtentCache&) override {
    Add("Tj (" + std::string(reinterpret_cast<const char*>(bytes), length) + ")");
  }
  void ShowTextArray(const ParserOperand* elements, std::uint64_t count,
                     TextExtentCache&) override {
    std::string line = "TJ [";
    for (std::uint64_t i = 0; i < count; ++i) line += " " + OperandText(elements[i]);
    Add(line + " ]");
  }
  // Unlike GSave, which enters a level on the cursor, this plays the nested entries itself before
  // it returns. "BT" is written first so that it stands ahead of them; the plus marks a
  // transparent text object.
  void DoTextBegin(NestingRecord& record, PlaybackCursor& cursor, bool transparent) override {
    Add(transparent ? "BT+" : "BT");
    DisplayList::PlayNestedEntries(record, *this, cursor);
  }
  void DoTextEnd() override { Add("ET"); }
  void BeginCompatibility() override { Add("BX"); }
  void EndCompatibility() override { Add("EX"); }
  std::int64_t GetGStateDepth() override { return depth_; }
  // Plays the form into this same consumer, so its lines fall among those of the caller, and the
  // depth and entry count run on through it.
  void DoForm(ContentDL& list) override { list.Play(*this); }
  // Counts before the entry does its work, so GetEntryIndex answers 1 during the first entry, not
  // 0.
  void BeginEntry() override { ++entries_; }
  void EndContentRecord() override {}
  std::uint64_t GetEntryIndex() override { return entries_; }
  // Null unless the test has set sink; the pointer is into this consumer and lives no longer than
  // it does.
  PathSink* GetPlaybackContext() override { return sink ? &*sink : nullptr; }

  // The name a position holds.
  static std::string NameAt(DLName at) {
    // A name is stored as one length byte followed by that many bytes, so it has at most 255.
    // Reading the length moves the local position on to the first byte of the name.
    const std::uint8_t n = dl::ByteStream::Read(at);
    // Sized before the read because ReadRange writes straight into the string's storage.
    std::string name(n, '\0');
    dl::ByteStream::ReadRange(at, reinterpret_cast<std::uint8_t*>(name.data()), n);
    return name;
  }

 private:
  std::int64_t depth_ = 0;
  std::uint64_t entries_ = 0;
  // Set by WantsPath, read by DoPath.
  Rectangle last_box_;
};

// The lines of a whole play, then "throws" when the list holds a failure.
inline std::string PlayText(ContentDL& list) {
  // Declared outside the try block so that the lines written before a failure survive it: a play
  // that fails after one q gives "q; throws".
  RecordingConsumer consumer;
  std::string outcome;
  try {
    list.Play(consumer);
  } catch (const std::exception&) {
    outcome = "throws";
  }
  return consumer.Text() + outcome;
}

// Inside the function list is an lvalue, so this calls the overload above and not itself.
inline std::string PlayText(ContentDL&& list) { return PlayText(list); }

// The temporary list lives until the end of the full expression, which covers the whole play.
inline std::string PlayText(const std::string& content,
                            std::optional<store::Dictionary> resources = {}) {
  return PlayText(*MakeList(content, std::move(resources)));
}

}  // namespace morvane::pdf::content::testing
