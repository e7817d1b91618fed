// GStateConsumer: the display-list consumer that keeps the PDF graphics
// state while a list plays: the current GState, the text matrices, the q
// depth, the open marked-content sections and the optional-content
// configuration. It paints nothing; the render consumer, the text
// extraction consumers and the command line's printer derive from it. It
// also plays form XObjects (Do of a form) for all of them.
//
// Nested plays (q, forms, glyph procedures) copy the state through the
// context, play, and put the previous state back also when an exception
// passes. Forms are lenient: a form whose content fails loses only itself
// (the first failure is kept, see first_failure()), a form already being
// played further up is skipped, and nesting stops at kMaxContentNesting. A
// form whose box has no area draws nothing and is not played.
#pragma once

#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/content/content_dl.h"
#include "engine/content/dl_consumer.h"
#include "engine/content/gstate.h"
#include "engine/content/optional_content.h"
#include "engine/foundation/base/transient_heap_scope.h"

namespace morvane::pdf::document {
class DocumentCaches;
class PageDisplayList;
}  // namespace morvane::pdf::document

namespace morvane::pdf::content {
class DocumentFonts;
}

namespace morvane::pdf::render {

class GStateConsumer : public content::DLConsumer {
 public:
  // caches: the document's (fonts, optional content); may be null for
  // content without a document. record: the content about to be played.
  GStateConsumer(document::DocumentCaches* caches, GStateConsumerContext& context,
                 const content::ContentRecord* record);
  ~GStateConsumer() override;

  GState& state() const { return *state_; }
  GStateConsumerContext& context() const { return context_; }
  // The device matrix of the default space of the content being played:
  // the base matrix, or while a form plays the matrix that maps its space
  // to the device as painting does (GetCTM at its Do, the form's Matrix
  // applied): patterns inside the form are placed relative to it.
  const Matrix& default_space_matrix() const { return default_space_; }
  // User space to device space as painting maps it: the state's device
  // matrix here; a consumer that places content elsewhere (the render
  // consumer drawing through content ranges) answers its own.
  virtual Matrix GetCTM() const;
  const Matrix& text_matrix() const { return text_matrix_; }
  const Matrix& text_line_matrix() const { return text_line_matrix_; }
  // Moves the text matrix (not the line matrix): shown text advances it.
  void TranslateTextMatrix(double dx, double dy) {
    text_matrix_.e += dx;
    text_matrix_.f += dy;
  }
  // Where the play stands: the text matrices and the entry count. A nested
  // play that must leave no trace (a Type 3 glyph procedure) puts it back.
  struct PlayPosition {
    Matrix text_matrix;
    Matrix text_line_matrix;
    std::uint64_t entry_index = 0;
  };
  PlayPosition GetPlayPosition() const { return {text_matrix_, text_line_matrix_, entry_index_}; }
  void SetPlayPosition(const PlayPosition& p) {
    text_matrix_ = p.text_matrix;
    text_line_matrix_ = p.text_line_matrix;
    entry_index_ = p.entry_index;
  }
  // The first failure a lenient part of the play passed over (a form's
  // content, a cycle of forms, the optional-content configuration), or
  // none; once the content budget is spent, its mvk::content_too_complex
  // instead, as what ended the page. Callers that report problems ask after
  // the play.
  std::exception_ptr first_failure() const { return first_failure_; }
  // Where each form's content lies in the entry numbering, filled while
  // set (the page display list records it for its hidden entries).
  content::FormEntryRanges* form_entry_ranges = nullptr;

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
  void SetFlatness(double) override {}
  // The painting operations do nothing here; painting consumers supply them.
  bool WantsPath(const Rectangle&, bool) override { return false; }
  void DoPath(content::PlaybackCursor&, bool, PathIterator, PathIterator, bool, int,
              int) override {}
  void DoXObject(std::string_view name, const Matrix& matrix, const Rectangle& box) override;
  void DoImage(std::string_view) override {}
  void DoInlineImage(const content::InlineImageDLEntry&) override {}
  void DoShading(std::string_view) override {}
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
  void ShowText(const std::uint8_t*, std::uint64_t, content::TextExtentCache&) override {}
  void ShowTextArray(const content::ParserOperand*, std::uint64_t,
                     content::TextExtentCache&) override {}
  void SkipShowText(const std::uint8_t* bytes, std::uint64_t length) override;
  void SkipShowTextArray(const content::ParserOperand* elements, std::uint64_t count) override;
  void DoTextBegin(content::NestingRecord& record, content::PlaybackCursor& cursor,
                   bool transparent) override;
  std::int64_t GetGStateDepth() override { return save_depth_; }
  void DoForm(content::ContentDL& list) override;
  void BeginEntry() override { ++entry_index_; }
  void EndContentRecord() override {}
  std::uint64_t GetEntryIndex() override { return entry_index_; }

  // Counts the form stream with this identity (its payload's address) as
  // being played from now on, outermost: a Do of it inside the play is cut
  // as a cycle. Content that is itself a form (an annotation appearance)
  // joins the chain this way before it plays.
  void JoinFormChain(const void* identity) { open_forms_.push_back(identity); }
  // A form (or content that joined the chain) is playing: the default
  // space is then the form's, not the base matrix.
  bool PlayingForm() const { return !open_forms_.empty(); }

  // Plays a nested content list (a form's); the render consumer clips to
  // the box and opens the form's group here.
  virtual void PlayContentDL(content::ContentDL& list,
                             const std::optional<store::Dictionary>& group, const Rectangle& box);
  // Plays a page's display list.
  virtual void PlayDisplayList(document::PageDisplayList& list);

 protected:
  // Around the entries of a text object.
  virtual void DoTextBegin_BeforeConsumeTextContext(bool) {}
  virtual void DoTextBegin_AfterConsumeTextContext() {}

  // Whether every open marked-content section is visible: painting
  // operations of the consumers skip what it hides.
  bool IsMarkedContentVisible();
  // Whether an XObject is drawn: the open sections and its own OC entry.
  bool IsXObjectVisible(const store::Dictionary& xobject);
  // Keeps the first failure a lenient part of the play passed over.
  void KeepFailure(std::exception_ptr failure);
  // Runs work; a failure of it (not running out of memory, not a request
  // to stop) is kept and passed over.
  template <class F>
  void Leniently(F&& work);
  content::OptionalContentState& optional_content() { return optional_content_; }
  // The resources of the content being played.
  std::optional<store::Dictionary> CurrentResources() const;

  // Called for a form's Do once it is found visible, after the state for
  // its content is current and before its content plays; and after.
  virtual void BeginFormContent(std::string_view) {}
  virtual void EndFormContent() {}
  // Called for a form's Do that optional content hides.
  virtual void HiddenForm(std::string_view) {}

  // Plays with a copy of the current state, made current for the play; the
  // previous state comes back however the play ends.
  template <class F>
  void PlayWithCopy(const content::ContentRecord* record, F&& play) {
    mvk::transient_heap_scope scope;
    GState* const previous = state_;
    GState* copy = context_.CloneGState(*previous);
    copy->content_record = record;
    struct Restore {
      GState*& state;
      GState* previous;
      ~Restore() { state = previous; }
    } restore{state_, previous};
    state_ = copy;
    play();
  }

 private:
  void PlayForm(std::string_view name, const Matrix& matrix, const Rectangle& box);
  // What a form whose box has no area leaves behind: it draws nothing,
  // yet a W its content ends with is still pending after it.
  void TakePendingClipOfForm(std::string_view name);
  void HarvestOptionalContentFailure();

  // Before everything else: gives the initial state a heap.
  mvk::transient_heap_scope heap_scope_;
  document::DocumentCaches* caches_;
  GStateConsumerContext& context_;
  content::DocumentFonts& fonts_;
  GState* state_;
  Matrix default_space_;
  Matrix text_matrix_;
  Matrix text_line_matrix_;
  std::uint64_t entry_index_ = 0;
  content::OptionalContentState optional_content_;
  // One per open BMC/BDC: the optional-content property name, or none.
  std::vector<std::optional<std::string_view>> marked_content_;
  std::int64_t save_depth_ = 0;
  // The forms being played, outermost first: their streams' identities.
  std::vector<const void*> open_forms_;
  std::exception_ptr first_failure_;
  // first_failure_ is the content budget's, which no later failure replaces.
  bool budget_failure_kept_ = false;
};

}  // namespace morvane::pdf::render
