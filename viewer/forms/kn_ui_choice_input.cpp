/*
 * Shows a choice field's options in a table popover and writes the picks back through a weakly
 * held delegate. Presentations and dismissals pass through one queue shared by the inputs, which
 * starts a block only when the one before has reported completion or run out of time. presentNow()
 * queues the dismissal of its earlier popover before the new presentation, so the two keep their
 * order. In the keyboard area the delegate gets an input view instead.
 */
#include "viewer/forms/kn_ui_choice_input.h"

#include <algorithm>
#include <deque>

#include "platform/dispatch/main_loop.h"
#include "platform/ui/window.h"
#include "pods/building-blocks/ui/view_controller_utilities.h"
#include "viewer/forms/kn_ui_choice_input_view.h"
#include "viewer/forms/pkn_forms_keyboard_toolbar_view_controller.h"

namespace {

struct PresentQueue {
  std::deque<KNUIChoiceInput::PresentBlock> blocks;
  bool busy = false;
  // Tells a running block's completion from a late one of a block before.
  unsigned long long running = 0;
};

PresentQueue& presentQueue() {
  static PresentQueue queue;
  return queue;
}

}  // namespace

void KNUIChoiceInput::scheduleOrExecutePresentBlock(PresentBlock block) {
  presentQueue().blocks.push_back(std::move(block));
  // While a block runs, its completion or time-out will reach the new one, so nothing is started
  // here.
  if (!presentQueue().busy) processQueue();
}

bool KNUIChoiceInput::presentQueueBusy() { return presentQueue().busy; }

void KNUIChoiceInput::processQueue() {
  PresentQueue& queue = presentQueue();
  // Reached with the queue idle or from the end of a block, so the turn before is over; with no
  // blocks left, the queue stays idle.
  queue.busy = false;
  if (queue.blocks.empty()) return;
  PresentBlock block = std::move(queue.blocks.front());
  queue.blocks.pop_front();
  queue.busy = true;
  const unsigned long long turn = ++queue.running;
  // Called once, by the block or by the time-out, whichever is first.
  auto completion = [turn] {
    // If turn 5 times out and turn 6 starts, a late completion of 5 finds running at 6 and is
    // ignored. If nothing followed 5, busy is already false and stops the second call.
    if (presentQueue().busy && presentQueue().running == turn) processQueue();
  };
  platform::dispatch::MainLoop& loop = platform::dispatch::MainLoop::Main();
  // Posted instead of called, so the caller finishes its own work before the block runs.
  loop.Post([block = std::move(block), completion] { block(completion); }, "choice popover");
  // Not cancelled when the block completes in time; the turn test then makes it do nothing.
  loop.PostAfter(kPresentTimeout, completion, "choice popover time-out");
}

std::shared_ptr<KNUIChoiceInput> KNUIChoiceInput::choiceInputWithDelegate(
    const std::shared_ptr<KNUIChoiceInputDelegate>& delegate) {
  std::shared_ptr<KNUIChoiceInput> input(new KNUIChoiceInput);
  input->choice_input_delegate_ = delegate;
  if (inKeyboardArea() && delegate) delegate->setInputView(KNUIChoiceInputView::inputViewWithDelegate(input));
  // The callback holds a raw pointer, so detach() must remove this observer before the input goes;
  // the destructor sees to that.
  input->clear_field_button_pressed_observer_ = input->observers().addManagedObserverForName(
      PKNFormsKeyboardToolbarViewControllerConstants::notificationFormsClearFieldButtonPressed(),
      [raw = input.get()](const platform::dispatch::Notification&) { raw->clearFieldPressed(); });
  return input;
}

KNUIChoiceInput::~KNUIChoiceInput() { detach(); }

bool KNUIChoiceInput::isPresented() const {
  // A popover exists from the moment it is queued, but counts as presented only once it has a
  // presenting controller.
  return choice_popover_controller_ && choice_popover_controller_->presenting_view_controller();
}

void KNUIChoiceInput::presentNow() {
  dismissNow();
  const auto delegate = choice_input_delegate_.lock();
  if (!delegate) return;
  // The input owns the popover, so strong references in the popover's callbacks would keep both
  // alive for ever.
  std::weak_ptr<KNUIChoiceInput> weak = std::static_pointer_cast<KNUIChoiceInput>(shared_from_this());
  choice_popover_controller_ = folivo::TablePopover::initPopoverWithEntries(
      delegate->options(), std::nullopt, delegate->multiSelect(), delegate->selectedIndexes(),
      [weak](const std::vector<std::size_t>& selected) {
        const auto self = weak.lock();
        const auto owner = self ? self->choice_input_delegate_.lock() : nullptr;
        if (owner) owner->setSelectedIndexes(selected);
      },
      [weak](folivo::TablePopover&) {
        if (const auto self = weak.lock()) self->dismissNow();
      });
  // The queued block shares ownership, so the popover lives until its turn even if the input has
  // let go of it by then.
  const std::shared_ptr<folivo::TablePopover> popover = choice_popover_controller_;
  popover->modal_presentation_style = platform::ui::PresentationStyle::kPopover;
  platform::ui::PopoverPresentationController* presentation = popover->popover_presentation_controller();
  presentation->set_delegate(std::static_pointer_cast<KNUIChoiceInput>(shared_from_this()));
  if (platform::ui::View* source = delegate->choiceSpawningView()) {
    presentation->set_source_view(source->shared_from_this());
    presentation->set_source_rect(source->bounds());
  }
  scheduleOrExecutePresentBlock([popover](std::function<void()> completion) {
    const auto source = popover->popover_presentation_controller()->source_view();
    // The field's view may have left its window while the block waited. Completion is still
    // called, or the queue would stand still until the time-out.
    if (!source || !source->window()) return completion();
    pods::frontmostPresentViewController(popover, true, __FILE__, __LINE__, false, completion);
    // Nothing to present from: the presentation never completes.
    if (!popover->presenting_view_controller()) completion();
  });
}

void KNUIChoiceInput::queueDismissal() {
  if (!choice_popover_controller_) return;
  scheduleOrExecutePresentBlock([popover = choice_popover_controller_](std::function<void()> completion) {
    // The presentation queued earlier may have been skipped, leaving nothing to dismiss.
    if (!popover->presenting_view_controller()) return completion();
    popover->Dismiss(false, completion);
  });
  // Released at once while the block keeps its own reference: isPresented() is false from here on,
  // even if the popover is still on screen, and a second call queues nothing.
  choice_popover_controller_.reset();
}

bool KNUIChoiceInput::dismissNow() {
  // Read first, because queueDismissal() lets go of the popover that isPresented() looks at.
  const bool shown = isPresented();
  queueDismissal();
  return shown;
}

bool KNUIChoiceInput::isInputVisible() {
  if (inPopover()) return isPresented();
  const auto delegate = choice_input_delegate_.lock();
  const auto input = delegate ? delegate->inputView() : nullptr;
  return input && input->window();
}

bool KNUIChoiceInput::isTargetVisible() {
  const auto delegate = choice_input_delegate_.lock();
  platform::ui::View* view = delegate ? delegate->choiceSpawningView() : nullptr;
  platform::ui::Window* window = view ? view->window() : nullptr;
  if (!window) return false;
  // Both rectangles are in window coordinates; a view that is partly inside the window counts as
  // visible.
  return view->ConvertRectTo(view->bounds(), nullptr).Intersects(window->bounds());
}

void KNUIChoiceInput::clearFieldPressed() {
  // The popover got its selection when it was built, so an open one is replaced by one with the
  // delegate's present selection.
  if (isPresented()) presentNow();
}

void KNUIChoiceInput::detach() {
  if (auto observer = clear_field_button_pressed_observer_.lock()) observer->remove();
  clear_field_button_pressed_observer_.reset();
  queueDismissal();
  // The delegate is locked before the reference is dropped, since its input view has to be taken
  // away first. A second call finds nothing left to release.
  const auto delegate = choice_input_delegate_.lock();
  if (inKeyboardArea() && delegate) delegate->setInputView(nullptr);
  choice_input_delegate_.reset();
  KNUIAutoscrollAwareInput::detach();
}

std::size_t KNUIChoiceInput::numberOfRows() {
  const auto delegate = choice_input_delegate_.lock();
  return delegate ? delegate->options().size() : 0;
}

std::string KNUIChoiceInput::titleForRow(std::size_t row) {
  const auto delegate = choice_input_delegate_.lock();
  if (!delegate) return {};
  const std::vector<std::string> options = delegate->options();
  // A row past the end, such as one from a longer earlier list, gives an empty title.
  return row < options.size() ? options[row] : std::string();
}

bool KNUIChoiceInput::rowIsChecked(std::size_t row) {
  const auto delegate = choice_input_delegate_.lock();
  if (!delegate) return false;
  const std::vector<std::size_t> selected = delegate->selectedIndexes();
  return std::find(selected.begin(), selected.end(), row) != selected.end();
}

void KNUIChoiceInput::didTapRow(std::size_t row) {
  const auto delegate = choice_input_delegate_.lock();
  // The options are asked for afresh, so a tap on a row that no longer exists changes nothing.
  if (!delegate || row >= delegate->options().size()) return;
  std::vector<std::size_t> selected = delegate->selectedIndexes();
  // With {1, 3} selected, a tap on 3 leaves {1}, and a tap on 0 gives {1, 3, 0}, sorted to {0, 1,
  // 3}. In a single-choice list a tap on the checked row keeps it checked.
  if (delegate->multiSelect()) {
    const auto found = std::find(selected.begin(), selected.end(), row);
    if (found != selected.end())
      selected.erase(std::remove(selected.begin(), selected.end(), row), selected.end());
    else
      selected.push_back(row);
    // A PDF list's selection is written in ascending order, whatever the
    // order of the taps.
    std::sort(selected.begin(), selected.end());
  } else {
    selected = {row};
  }
  delegate->setSelectedIndexes(selected);
}
