/*
 * Shows a card with a file's name, a progress bar and Cancel, and ties it to a running outbox
 * task. KNWaitWithUploadCard() joins the card, the task and the caller's callbacks in one shared
 * wait record, kept in a static list. A repeating timer copies the progress into the card, while
 * an observation of the task's status decides when to close it. Cancel and a closing status both
 * go through Forget(), whose flag makes later ticks and notices do nothing. The list has no lock,
 * so everything here belongs on the main loop.
 */
#include "services/workflows/kn_upload_progress_view_controller.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "app/strings/kn_string.h"
#include "platform/dispatch/main_loop.h"
#include "platform/dispatch/observation.h"
#include "platform/ui/font.h"
#include "pods/building-blocks/ui/view_controller_utilities.h"
#include "services/workflows/kn_outbox_task.h"
#include "services/workflows/kn_file_transfer.h"
#include "viewer/ui/kn_alert.h"

namespace folivo {

namespace {

namespace ui = platform::ui;

// The name, the line under it, the bar and Cancel, one under the other.
class CardView final : public ui::View {
 public:
  using View::View;
  std::string DebugName() const override { return "UploadProgressCard"; }
  // Stacks the subviews in the order they were added, starting at 20 with gaps of 12. In a card
  // 320 wide, labels and bar get 280 at x 20, while a button keeps its fitted width: one 80 wide
  // sits at x 120.
  void LayoutSubviews() override {
    const ui::Rect b = bounds();
    const double width = std::max(0.0, b.width() - 40);
    double y = 20;
    for (const auto& view : subviews()) {
      ui::Size size = view->SizeThatFits({width, b.height()});
      if (!dynamic_cast<ui::Button*>(view.get())) size.width = width;
      view->set_frame({(b.width() - size.width) / 2, y, size.width, size.height});
      y += size.height + 12;
    }
  }
};

}  // namespace

KNUploadProgressViewController::KNUploadProgressViewController(app::PKNFileInfoPtr file_info)
    : file_info_(std::move(file_info)) {
  modal_presentation_style = ui::PresentationStyle::kFormSheet;
  set_preferred_content_size({cardWidth, cardHeight});
}

std::string KNUploadProgressViewController::fileName() const { return file_info_ ? file_info_->name() : std::string(); }

std::string KNUploadProgressViewController::statusText() const {
  return app::KNString::IDS_CLOUD_UPLOADING_STATUS_BAR_STR();
}

void KNUploadProgressViewController::LoadView() {
  auto card = std::make_shared<CardView>();
  card->set_background_color(ui::Color::White());
  name_ = std::make_shared<ui::Label>();
  status_ = std::make_shared<ui::Label>();
  bar_ = std::make_shared<ui::ProgressView>();
  cancel_button_ = std::make_shared<ui::Button>();
  name_->set_font(ui::Font::Bold(15));
  name_->set_text(fileName());
  status_->set_text(statusText());
  for (ui::Label* label : {name_.get(), status_.get()}) label->set_alignment(ui::TextAlignment::kCenter);
  // Progress set before the view was loaded is kept in fraction_ and reaches the bar here.
  bar_->set_progress(fraction_);
  bar_->set_accessibility_identifier("UploadProgressBar");
  bar_->set_accessibility_label(statusText() + " " + fileName());
  cancel_button_->SetTitle(app::KNString::IDS_CANCEL_STR());
  cancel_button_->set_accessibility_label(app::KNString::IDS_CANCEL_STR());
  cancel_button_->set_accessibility_identifier("UploadProgressCancel");
  // The card owns the button and the button owns this action, so a strong pointer would form a
  // cycle and the card would never be freed.
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  cancel_button_->AddAction(ui::ControlEvent::kTouchUpInside, [weak](ui::Control&) {
    if (auto self = std::static_pointer_cast<KNUploadProgressViewController>(weak.lock())) self->cancelTapped();
  });
  card->AddSubview(name_);
  card->AddSubview(status_);
  card->AddSubview(bar_);
  card->AddSubview(cancel_button_);
  set_view(card);
}

void KNUploadProgressViewController::setFractionCompleted(double fraction) {
  fraction_ = std::clamp(fraction, 0.0, 1.0);
  // The bar doesn't exist until LoadView() has run.
  if (bar_) bar_->set_progress(fraction_);
}

void KNUploadProgressViewController::cancelTapped() {
  // Once: a second click while the card goes does nothing more.
  if (auto block = std::exchange(cancel_, nullptr)) block();
}

namespace {

// The list in Waits() is the lasting owner; the timer, the Cancel block and the observer hold weak
// pointers. The record owns the card, whose Cancel block points back, so that link has to be weak.
struct CardWait {
  std::shared_ptr<KNUploadProgressViewController> card;
  std::shared_ptr<app::PKNFileInfo> task;
  std::function<double()> fraction;
  std::function<void(std::int64_t)> ended;
  std::optional<platform::dispatch::Observation> status;
  bool over = false;
};

// The waits under way; each goes when its card goes or is cancelled.
std::vector<std::shared_ptr<CardWait>>& Waits() {
  static std::vector<std::shared_ptr<CardWait>> waits;
  return waits;
}

// Pass a pointer of your own, not a reference to the list's element: the erase would change or
// destroy it while it is still needed below.
void Forget(const std::shared_ptr<CardWait>& wait) {
  wait->over = true;
  auto& waits = Waits();
  waits.erase(std::remove(waits.begin(), waits.end(), wait), waits.end());
  // The observation goes after its notice has been told (not from within it).
  platform::dispatch::MainLoop::Main().Post([wait] { wait->status.reset(); }, "upload card wait");
}

// Each tick books the next one. The chain ends by itself once the record is gone or marked over,
// so no timer has to be cancelled.
void Poll(std::weak_ptr<CardWait> weak) {
  platform::dispatch::MainLoop::Main().PostAfter(
      kUploadCardPollInterval,
      [weak] {
        const auto wait = weak.lock();
        if (!wait || wait->over) return;
        if (wait->fraction) wait->card->setFractionCompleted(wait->fraction());
        Poll(weak);
      },
      "upload card progress");
}

// Reached for every finished status change; a status other than the four tested leaves the card up
// and the wait running.
void StatusChanged(const std::shared_ptr<CardWait>& wait) {
  const auto* task = dynamic_cast<const KNOutboxTask*>(wait->task.get());
  if (wait->over || !task) return;
  const std::int64_t status = task->taskStatus();
  if (status != KNOutboxTaskStatusPending && status != KNOutboxTaskStatusCompleted &&
      status != KNOutboxTaskStatusFailed && status != KNOutboxTaskStatusCancelled)
    return;
  // Copied out first, so that closing the card and telling the caller no longer depend on the
  // record. Forgetting it before the dismissal keeps a further status change from closing the card
  // twice.
  const auto card = wait->card;
  const auto ended = wait->ended;
  Forget(wait);
  if (status == KNOutboxTaskStatusCompleted) card->setFractionCompleted(1);
  // The alert and the caller's callback wait until the card is gone, so the alert isn't presented
  // over a card that is being dismissed.
  card->Dismiss(true, [status, ended] {
    if (status == KNOutboxTaskStatusFailed)
      presentAlertWithTitle(app::KNString::IDS_CLOUD_UPLOAD_ERROR_TITLE(), app::KNString::IDS_CLOUD_UPLOAD_ERROR());
    if (ended) ended(status);
  });
}

}  // namespace

std::shared_ptr<KNUploadProgressViewController> KNWaitWithUploadCard(
    const app::PKNFileInfoPtr& shown_file, const std::shared_ptr<app::PKNFileInfo>& task,
    std::function<double()> fraction, std::function<void(std::int64_t status)> ended) {
  if (!task || !dynamic_cast<const KNOutboxTask*>(task.get())) return nullptr;
  auto wait = std::make_shared<CardWait>();
  wait->card = std::make_shared<KNUploadProgressViewController>(shown_file);
  wait->task = task;
  wait->fraction = std::move(fraction);
  wait->ended = std::move(ended);
  std::weak_ptr<CardWait> weak = wait;
  wait->card->setCancelBlock([weak] {
    const auto wait = weak.lock();
    if (!wait || wait->over) return;
    const auto card = wait->card;
    // ended is not called on this path, and the task is left untouched.
    Forget(wait);
    card->Dismiss(true);
  });
  pods::frontmostPresentViewController(wait->card, false, __FILE__, __LINE__, true);
  // Without a presenter the record is not yet in the list, so returning here releases it along
  // with the card, and no observer or timer has been started.
  if (!wait->card->presenting_view_controller()) return nullptr;
  // Sets the first value now instead of one poll interval later.
  if (wait->fraction) wait->card->setFractionCompleted(wait->fraction());
  wait->status = task->Observe(KNOutboxTaskConstants::taskStatusPropertyName(),
                               [weak](std::string_view, platform::dispatch::Change change) {
                                 if (change != platform::dispatch::Change::kDid) return;
                                 if (const auto wait = weak.lock()) StatusChanged(wait);
                               });
  // From here the list keeps the record alive after this function returns.
  Waits().push_back(wait);
  Poll(weak);
  return wait->card;
}

}  // namespace folivo
