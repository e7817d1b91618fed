/*
 * Replays display-list entries onto a current graphics state: the operators change the state that
 * state_ points at, while text objects and forms play their own entries through this same
 * consumer. A q level or a form works on a copy of the state, and the previous one is current
 * again afterwards. Names are looked up in the resources of the content being played, and the
 * marked-content sections open at that point help decide whether an XObject is visible. A font or
 * form that fails does not stop the play; its failure goes to KeepFailure, which holds on to one
 * for the whole consumer.
 */
#include "engine/content/gstate_consumer.h"

#include <new>

#include "engine/content/begin_marked_content_dl_entry.h"
#include "engine/content/content_nesting.h"
#include "engine/content/content_record.h"
#include "engine/content/content_resources.h"
#include "engine/content/document_fonts.h"
#include "engine/content/page_display_list.h"
#include "engine/content/set_from_ext_gstate_dl_entry.h"
#include "engine/document/document_caches.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/gpu/gpu_element.h"
#include "engine/store/store.h"

namespace morvane::pdf::render {

GStateConsumer::GStateConsumer(document::DocumentCaches* caches, GStateConsumerContext& context,
                               const content::ContentRecord* record)
    : caches_(caches),
      context_(context),
      fonts_(content::GetDocumentFonts(caches)),
      state_(context.CreateGState()),
      optional_content_(caches ? &caches->store() : nullptr) {
  // No content matrix has been applied yet, so the default space starts as the base matrix;
  // PlayForm replaces it while a form plays.
  default_space_ = state_->base_matrix();
  // The record goes in before the colour spaces are set, because each colour-space request keeps
  // the content it was made for.
  state_->content_record = record;
  state_->SetColorSpace(kFamilyDeviceGray, false, nullptr);
  state_->SetColorSpace(kFamilyDeviceGray, true, nullptr);
  // This has to follow both SetColorSpace calls: each of them resets its colour to a plain
  // GStateColor, whose initial_state is false.
  state_->MarkColorsInitial();
}

GStateConsumer::~GStateConsumer() = default;

void GStateConsumer::KeepFailure(std::exception_ptr failure) {
  if (!first_failure_) {
    first_failure_ = std::move(failure);
    return;
  }
  // Past the content budget the page ends: that, not what failed before,
  // is what it reports.
  if (budget_failure_kept_ || !content::ContentWorkScope::spent()) return;
  // Rethrowing is how the type behind an exception_ptr is found out. Any other type is swallowed
  // here and the failure kept first stays.
  try {
    std::rethrow_exception(failure);
  } catch (const mvk::content_too_complex&) {
    first_failure_ = std::move(failure);
    budget_failure_kept_ = true;
  } catch (...) {
  }
}

// A failure to load the optional-content data is collected after each visibility check instead of
// being thrown by it, so the answer is still used and the failure is kept with the others.
void GStateConsumer::HarvestOptionalContentFailure() {
  if (std::exception_ptr failure = optional_content_.TakeLoadFailure())
    KeepFailure(std::move(failure));
}

std::optional<store::Dictionary> GStateConsumer::CurrentResources() const {
  if (!state_->content_record) return std::nullopt;
  return state_->content_record->GetResources();
}

bool GStateConsumer::IsMarkedContentVisible() {
  const bool visible =
      content::IsMarkedContentStackVisible(marked_content_, CurrentResources(), optional_content_);
  HarvestOptionalContentFailure();
  return visible;
}

bool GStateConsumer::IsXObjectVisible(const store::Dictionary& xobject) {
  const bool visible =
      IsOptionalContentVisible(xobject, marked_content_, CurrentResources(), optional_content_);
  HarvestOptionalContentFailure();
  return visible;
}

// ---- State operators.

template <class F>
void GStateConsumer::Leniently(F&& work) {
  try {
    work();
  } catch (const std::bad_alloc&) {
    // Running out of memory is not the fault of one font or form, so it ends the play instead of
    // being kept. An exception not derived from std::exception passes through as well.
    throw;
  } catch (const gpu::GLES2UnimplementedException&) {
    throw;  // the page is drawn again on the CPU
  } catch (const std::exception&) {
    KeepFailure(std::current_exception());
  }
}

// A font that cannot be had loses only itself: the state has none.
void GStateConsumer::SetFromExtGState(const content::SetFromExtGStateDLEntry& entry) {
  if (!entry.has(content::SetFromExtGStateDLEntry::kFont) || !entry.font_store) return;
  // The old font goes before the lookup starts. If the lookup throws, text shown next fails in
  // GetFont instead of being set in the previous font, and the new size stays in force.
  state_->SetFont(nullptr, entry.font_size);
  Leniently([&] {
    const store::Dictionary font =
        entry.font_store->GetObject(entry.font_reference).AsDictionary();
    state_->SetFont(fonts_.GetFont(font), entry.font_size);
  });
}

namespace {

// The state before a q, current again when its level ends.
class StateBack final : public content::LevelEnd {
 public:
  // The reference is to the consumer's own state_ pointer, so destroying this object is what
  // switches the consumer back. Both the consumer and the previous state must still be alive then.
  StateBack(GState*& state, GState* previous) : state_(state), previous_(previous) {}
  ~StateBack() override { state_ = previous_; }

 private:
  GState*& state_;
  GState* previous_;
};

}  // namespace

void GStateConsumer::GSave(content::NestingRecord& record, content::PlaybackCursor& cursor) {
  ++save_depth_;
  // The level plays in the player's loop with a copy of the state: a run
  // of q costs no depth of calls.
  mvk::transient_heap& heap = *mvk::thread_transient_heap();
  GState* const previous = state_;
  GState* copy = context_.CloneGState(*previous);
  auto* back = heap.create<StateBack>(state_, previous);
  // The pointer moves only once the copy and its StateBack exist; if making either throws, the
  // previous state is still the current one.
  state_ = copy;
  content::DisplayList::EnterLevel(cursor, &record, back);
}

void GStateConsumer::GRestore() {
  // Only the depth changes here, since StateBack brings the state back. A Q without a matching q
  // leaves the depth at 0.
  if (save_depth_ > 0) --save_depth_;
}

void GStateConsumer::BeginMarkedContent(const content::BeginMarkedContentDLEntry& entry) {
  // A section that names no optional content is pushed too, so that each end pops its own section
  // and not an outer one.
  marked_content_.push_back(entry.optional_content_name());
}

void GStateConsumer::EndMarkedContent() {
  // An end without an open section is ignored.
  if (!marked_content_.empty()) marked_content_.pop_back();
}

void GStateConsumer::SetRenderingIntent(int intent) { state_->rendering_intent = intent; }

void GStateConsumer::SetColorSpace(int family, bool stroking, const content::DLName* name) {
  state_->SetColorSpace(family, stroking, name);
}

void GStateConsumer::SetColor(bool stroking, int count,
                              content::dl::NumberStream::Position components,
                              const content::DLName* pattern) {
  state_->SetColorValue(stroking, static_cast<std::uint64_t>(count), components, pattern);
}

void GStateConsumer::ConcatMatrix(const Matrix& m) { state_->ConcatMatrix(m); }
void GStateConsumer::SetLineWidth(double width) { state_->line_width = width; }
void GStateConsumer::SetLineCap(int cap) { state_->line_cap = cap; }
void GStateConsumer::SetLineJoin(int join) { state_->line_join = join; }
void GStateConsumer::SetMiterLimit(double limit) { state_->miter_limit = limit; }

void GStateConsumer::SetDash(const double* lengths, std::uint64_t count, double phase) {
  state_->SetDash(lengths, count, phase);
}

// ---- Text.

void GStateConsumer::SetCharSpacing(double spacing) { state_->char_spacing = spacing; }
void GStateConsumer::SetWordSpacing(double spacing) { state_->word_spacing = spacing; }
void GStateConsumer::SetHorizontalScaling(double scale) { state_->horizontal_scaling = scale; }
void GStateConsumer::SetLeading(double leading) { state_->negated_leading = -leading; }
void GStateConsumer::SetTextRenderMode(int mode) { state_->text_render_mode = mode; }
void GStateConsumer::SetTextRise(double rise) { state_->text_rise = rise; }

void GStateConsumer::MoveTextPosition(bool set_leading, double tx, double ty) {
  // A move with ty = -14 sets the leading to 14, stored as -14, so a following NextLine goes down
  // by 14 again.
  if (set_leading) SetLeading(-ty);
  // The move starts from the beginning of the line, not from where shown text has left
  // text_matrix_, and is measured in the line matrix's units: under a scale of 2, tx = 5 moves by
  // 10.
  text_line_matrix_ = ConcatMatrices({1, 0, 0, 1, tx, ty}, text_line_matrix_);
  text_matrix_ = text_line_matrix_;
}

void GStateConsumer::SetTextMatrix(const Matrix& m) { text_matrix_ = text_line_matrix_ = m; }

void GStateConsumer::NextLine() { MoveTextPosition(false, 0, state_->negated_leading); }

void GStateConsumer::SkipShowText(const std::uint8_t* bytes, std::uint64_t length) {
  fonts_.AdvancePastText(*this, bytes, length);
}

void GStateConsumer::SkipShowTextArray(const content::ParserOperand* elements,
                                       std::uint64_t count) {
  fonts_.AdvancePastTextArray(*this, elements, count);
}

void GStateConsumer::SetFont(std::string_view name, double size) {
  state_->SetFont(nullptr, size);
  Leniently([&] {
    const std::optional<store::Dictionary> font =
        content::FindResourceAsDictionary(CurrentResources(), "Font", name);
    // A name that is not in the resources gets the default font; a font that is found but throws
    // while loading leaves the state with none.
    state_->SetFont(font ? fonts_.GetFont(*font) : fonts_.GetDefaultFont(), size);
  });
}

void GStateConsumer::DoTextBegin(content::NestingRecord& record, content::PlaybackCursor& cursor,
                                 bool transparent) {
  // Both matrices start again as the identity for each text object. Unlike a q, its entries play
  // in a nested call, so the closing hook runs after the last of them, and not at all if one
  // throws.
  text_matrix_ = text_line_matrix_ = Matrix{};
  DoTextBegin_BeforeConsumeTextContext(transparent);
  content::DisplayList::PlayNestedEntries(record, *this, cursor);
  DoTextBegin_AfterConsumeTextContext();
}

// ---- Forms.

void GStateConsumer::DoForm(content::ContentDL& list) {
  // The caller supplies the list, so none of PlayForm's lookup, visibility, recursion or matrix
  // steps happen here; the copied state still keeps the form's changes from the caller.
  content::ContentNestingScope nesting;
  PlayWithCopy(&list.content_record(), [&] { list.Play(*this); });
}

// The result includes the base matrix, so it maps to device space, unlike the state's own ctm().
Matrix GStateConsumer::GetCTM() const { return state_->device_matrix(); }

void GStateConsumer::PlayContentDL(content::ContentDL& list,
                                   const std::optional<store::Dictionary>&, const Rectangle&) {
  // The group and the box that PlayForm passes are not used here: the entries simply play in the
  // current state.
  list.Play(*this);
}

void GStateConsumer::PlayDisplayList(document::PageDisplayList& list) { list.Play(*this); }

void GStateConsumer::DoXObject(std::string_view name, const Matrix& matrix, const Rectangle& box) {
  // A form that fails loses only itself.
  Leniently([&] { PlayForm(name, matrix, box); });
}

void GStateConsumer::PlayForm(std::string_view name, const Matrix& matrix, const Rectangle& box) {
  // A box without area clips all the form draws away: its content is not
  // played at all, however much of it there is or however deep it nests.
  if (box.width == 0 || box.height == 0) {
    TakePendingClipOfForm(name);
    return;
  }
  const content::ContentRecord* outer = state_->content_record;
  const store::Dictionary form =
      content::GetResourceAsDictionary(CurrentResources(), "XObject", name);
  // Visibility is settled before the recursion check and the charge, so a hidden form is not
  // charged here and takes no invocation number.
  if (!IsXObjectVisible(form)) {
    HiddenForm(name);
    return;
  }
  // A form already being played further up would play for ever.
  const void* identity = &form.payload();
  // If form A draws B and B draws A again, A and B are open at the third Do, which throws. The
  // DoXObject call inside B keeps that failure, and B goes on with its next entry.
  for (const void* open : open_forms_) {
    if (open == identity) throw mvk::corrupt_data();
  }
  content::ContentNestingScope nesting;
  // Each play is charged, not each form, so a small form drawn a hundred times counts a hundred
  // times.
  content::ContentWorkScope::Charge(content::kFormPlayCharge);
  const std::optional<store::Dictionary> group = form.GetOptionalDictionary("Group");
  content::ContentDL* list = content::MakeContentDLInHeap(
      CurrentStateHeap(), mvk::make_engine_unique<content::FormXObjectContentRecord>(
                              outer ? outer->GetInheritedResources() : std::nullopt, form));

  open_forms_.push_back(identity);
  // The form sees the sections open at its Do; what its content opens or
  // closes ends with it.
  std::vector<std::optional<std::string_view>> sections = marked_content_;
  const Matrix default_space = default_space_;
  struct Restore {
    GStateConsumer& consumer;
    std::vector<std::optional<std::string_view>>& sections;
    const Matrix& default_space;
    // Runs on a return and on a throw alike, so after a failed form the page continues with its
    // own sections and default space. Swapping the sections back allocates nothing and cannot
    // throw from the destructor.
    ~Restore() {
      consumer.open_forms_.pop_back();
      consumer.marked_content_.swap(sections);
      consumer.default_space_ = default_space;
    }
  } restore{*this, sections, default_space};
  marked_content_ = sections;

  PlayWithCopy(&list->content_record(), [&] {
    state_->ConcatMatrix(matrix);
    // Taken after the form's matrix and before its content plays, so the content's own matrix
    // changes do not enter the default space.
    default_space_ = GetCTM();
    // The number is kept in a local because forms nested in this one advance the counter further.
    const std::int64_t invocation = ++form_invocations;
    const std::uint64_t first = entry_index_;
    BeginFormContent(name);
    // Also when the content fails: the entries it played are counted.
    struct End {
      GStateConsumer& consumer;
      std::int64_t invocation;
      std::uint64_t first;
      ~End() {
        // With entry_index_ at 10 before the content and 14 after it, the range is 11 to 14. The
        // last value is the highest invocation number reached: for invocation 3 with two forms
        // nested inside, it is 5.
        if (consumer.form_entry_ranges)
          consumer.form_entry_ranges->try_emplace(
              invocation, content::FormEntryRange{first + 1, consumer.entry_index_,
                                                  consumer.form_invocations});
        consumer.EndFormContent();
      }
    } end{*this, invocation, first};
    PlayContentDL(*list, group, box);
  });
}

void GStateConsumer::TakePendingClipOfForm(std::string_view name) {
  // A clip is pending until a path is painted, whatever ends in between (a
  // Q, the form): the page's next path clips by it in the state current
  // then, as other readers draw such pages. Reading the content to its end
  // plays none of it, so its depth costs nothing.
  const std::optional<store::Dictionary> form =
      content::FindResourceAsDictionary(CurrentResources(), "XObject", name);
  // A form that is absent or hidden leaves the pending clip as it was.
  if (!form || !IsXObjectVisible(*form)) return;
  const content::ContentRecord* outer = state_->content_record;
  content::ContentDL* list = content::MakeContentDLInHeap(
      CurrentStateHeap(), mvk::make_engine_unique<content::FormXObjectContentRecord>(
                              outer ? outer->GetInheritedResources() : std::nullopt, *form));
  while (list->parsing()) list->ParseMore(nullptr);
  // Content that ends without an unused clip does not clear the rule: one that was pending before
  // the form stays pending.
  if (list->trailing_clip_rule() != content::dl::kNoRule)
    pending_clip_rule = list->trailing_clip_rule();
}

}  // namespace morvane::pdf::render
