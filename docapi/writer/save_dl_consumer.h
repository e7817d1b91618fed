// SaveDLConsumer: writes a played display list back as a content stream,
// one operator a line in the order the list plays them. It reproduces what
// the list recorded, not the old bytes: paths as m, l, c and h points
// before W or W* and their painting operator; colours as a colour space
// and scn/SCN; strings in literal form; numbers in the shortest text that
// reads back the same; names whole, however long. Forms are not expanded
// (their Do is written; a form holding hidden entries is written again as
// a new form without them, which the Do then names); inline images are
// written with their decoded samples, compressed when the image had a
// filter, without decode parameters.
//
// RegeneratePageContents makes a page's content a single new stream of
// that text, which is what the page then draws.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "docapi/writer/form_regeneration.h"
#include "engine/content/gstate_consumer.h"
#include "engine/foundation/data_io/output_stream.h"
#include "engine/store/dictionary.h"
#include "engine/store/object_reference.h"

namespace morvane::pdf::document {
class DocumentCaches;
class PageDisplayList;
}  // namespace morvane::pdf::document

namespace morvane::pdf::writer {

// A form written again during a page's writing, under its new name in an
// XObject dictionary of the page's resources (or of a form's).
struct AddedForm {
  store::Dictionary xobjects;
  std::string name;
};

// Takes the names out of their dictionaries again, last first.
void RemoveAddedForms(const std::vector<AddedForm>& forms);

class SaveDLConsumer final : public render::GStateConsumer {
 public:
  SaveDLConsumer(document::DocumentCaches* caches, render::GStateConsumerContext& context,
                 const content::ContentRecord* record);

  // The content written so far.
  const data_io::BufferedOutputStream& output() const { return out_; }
  // The forms written again so far, in the order they were made.
  const std::vector<AddedForm>& added_forms() const { return added_forms_; }

  // The list plays content layers after the page's own (paragraph edits):
  // each layer is written inside a save level of its own, so that what the
  // page's content leaves set (a cm outside q) does not reach the next, as
  // it does not when the list is drawn.
  void SetLayered(bool layered) { layered_ = layered; }

  void SetFromExtGState(const content::SetFromExtGStateDLEntry& entry) override;
  void GSave(content::NestingRecord& record, content::PlaybackCursor& cursor) override;
  void GRestore() override;
  void BeginMarkedContent(const content::BeginMarkedContentDLEntry& entry) override;
  void EndMarkedContent() override;
  void SetRenderingIntent(int intent) override;
  void SetColorSpace(int family, bool stroking, const content::DLName* name) override;
  void SetColor(bool stroking, int count, content::dl::NumberStream::Position components,
                const content::DLName* pattern) override;
  void ConcatMatrix(const Matrix& m) override;
  void SetLineWidth(double width) override;
  void SetLineCap(int cap) override;
  void SetLineJoin(int join) override;
  void SetMiterLimit(double limit) override;
  void SetDash(const double* lengths, std::uint64_t count, double phase) override;
  void SetFlatness(double flatness) override;
  bool WantsPath(const Rectangle&, bool) override { return true; }
  void DoPath(content::PlaybackCursor& cursor, bool wanted, PathIterator begin, PathIterator end,
              bool stroke, int fill_rule, int clip_rule) override;
  void DoXObject(std::string_view name, const Matrix& matrix, const Rectangle& box) override;
  void DoImage(std::string_view name) override;
  void DoInlineImage(const content::InlineImageDLEntry& image) override;
  void DoShading(std::string_view name) override;
  void SetCharSpacing(double spacing) override;
  void SetWordSpacing(double spacing) override;
  void SetHorizontalScaling(double scale) override;
  void SetLeading(double leading) override;
  void SetTextRenderMode(int mode) override;
  void SetTextRise(double rise) override;
  void MoveTextPosition(bool set_leading, double tx, double ty) override;
  void SetTextMatrix(const Matrix& m) override;
  void NextLine() override;
  void SetFont(std::string_view name, double size) override;
  void ShowText(const std::uint8_t* bytes, std::uint64_t length,
                content::TextExtentCache& cache) override;
  void ShowTextArray(const content::ParserOperand* elements, std::uint64_t count,
                     content::TextExtentCache& cache) override;
  // A hidden run: a TJ of one adjustment moves the text position as it did.
  void SkipShowText(const std::uint8_t* bytes, std::uint64_t length) override;
  void SkipShowTextArray(const content::ParserOperand* elements, std::uint64_t count) override;
  void DoTextBegin(content::NestingRecord& record, content::PlaybackCursor& cursor,
                   bool transparent) override;
  void DoTextEnd() override;
  void BeginCompatibility() override;
  void EndCompatibility() override;
  void EndContentRecord() override;
  void BeginEntry() override;
  content::PathSink* GetPlaybackContext() override { return &sink_; }

 protected:
  void BeginFormContent(std::string_view name) override;
  void EndFormContent() override;

 private:
  void Numbers(std::initializer_list<double> values);
  void Name(std::string_view name);
  // With hidden entries, for a Do that played a form in the numbering the
  // hidden entries are of: the form's entries are passed, and when some of
  // them are hidden the form is written again without them (played here,
  // into an output of its own) as a new form, whose name is answered.
  std::optional<std::string> WriteFormOfHiddenEntries(std::string_view name,
                                                      const Matrix& matrix,
                                                      const Rectangle& box);

  // The content being written: the page's, or a form's being written again.
  data_io::BufferedOutputStream out_;
  // The outputs and save depths of the content around the forms being
  // written, outermost first; what the last one ended with.
  std::vector<std::pair<data_io::BufferedOutputStream, std::int64_t>> outer_outputs_;
  std::optional<std::string> form_written_;
  std::vector<AddedForm> added_forms_;
  // The page list's own q is not the content's: it is not written, nor
  // the Q that closes it, nor the restores that end the page.
  bool opening_save_ = true;
  std::int64_t written_depth_ = 0;
  bool closing_ = false;
  bool layered_ = false;
  bool layer_open_ = false;
  // MP and DP play as a marked-content entry and an EMC: the EMC is theirs.
  bool point_pending_ = false;
  mvk::transient_heap sink_heap_;
  content::PathSink sink_;
};

// A parsed content operand in PDF syntax, by the rules of the object
// writer (numbers, booleans and null with their leading space).
void WriteContentValue(const content::ParserOperand& operand, data_io::OutputStream& out);

// The page's content as one content stream written from its display list;
// forms holding entries paragraph edits hid are written again without them.
// caches: the document's, whose display list of the page (with its
// paragraph edits) is written; a fresh list of its own when none. added:
// where the forms written again go, also when the writing fails.
std::string WritePageContents(store::Store& store, const store::Dictionary& page,
                              document::DocumentCaches* caches = nullptr,
                              std::vector<AddedForm>* added = nullptr);

// Replaces the page's Contents by one new stream of the content written
// from its display list (Filter FlateDecode: compressed when saved) and
// answers the references its Contents held; the page gets a new identity,
// so that its display list is built afresh. Failures leave the page as it
// was and throw. added: the forms written again, for the caller to take
// out when it puts the page's own content back (else they stay).
std::vector<store::ObjectReference> RegeneratePageContents(
    store::Store& store, const store::Dictionary& page, document::DocumentCaches* caches = nullptr,
    std::vector<AddedForm>* added = nullptr);

}  // namespace morvane::pdf::writer
