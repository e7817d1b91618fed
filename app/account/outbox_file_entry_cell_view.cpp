/*
 * Fills and lays out one outbox row from a task that the row holds only weakly. setFileInfo is the
 * way in: it checks the entry, stores it, replaces both observers and calls update, which copies
 * the entry's present state into the subviews. Later changes of status or icon come back through
 * the observers to the same update, so a row is always redrawn whole from the current entry.
 * update and LayoutSubviews both place the second line and must agree on its x, which depends on
 * whether a status mark is showing. Reuse and removal from the table both end in
 * setFileInfo(nullptr), which stops the observing.
 */
#include "app/account/outbox_file_entry_cell_view.h"

#include <algorithm>

#include "platform/dispatch/main_loop.h"
#include "platform/dispatch/executor.h"
#include "services/workflows/kn_outbox_task.h"
#include "viewer/ui/pkn_base_ui_table_view_controller.h"

namespace app {

namespace ui = platform::ui;

namespace {

// Name, status mark and second line share the left edge kTextX = 13 + 48 + 13 = 74, so a change to
// the icon's size or margin moves all of them.
constexpr double kIconX = 13, kIconY = 10, kIcon = 48, kTextX = kIconX + kIcon + 13, kBadge = 20, kMark = 18;

// Gives null both for a null entry and for one that is not an outbox task, which is why
// setFileInfo tests info first.
const folivo::KNOutboxTask* asTask(const PKNFileInfoPtr& info) { return dynamic_cast<const folivo::KNOutboxTask*>(info.get()); }

}  // namespace

OutboxFileEntryCellView::OutboxFileEntryCellView()
    : file_name_container_(std::make_shared<ui::View>()),
      file_name_label_(std::make_shared<ui::Label>()),
      description_label_(std::make_shared<ui::Label>()),
      icon_(std::make_shared<ui::View>()),
      activity_indicator_(std::make_shared<ui::ActivityIndicator>()),
      failure_icon_(std::make_shared<KNOutboxMarkView>(KNOutboxMarkView::Mark::kPermanentFailure)),
      error_icon_(std::make_shared<KNOutboxMarkView>(KNOutboxMarkView::Mark::kRecoverableFailure)),
      completed_icon_(std::make_shared<KNOutboxMarkView>(KNOutboxMarkView::Mark::kCompleted)),
      cloud_indicator_(std::make_shared<ui::View>()) {
  set_background_color(ui::Color::White());
  file_name_label_->set_font(ui::Font::System(17));
  description_label_->set_font(ui::Font::System(13));
  description_label_->set_text_color(ui::Color::Gray(0.45));
  icon_->set_content_mode(ui::ContentMode::kScaleAspectFit);
  cloud_indicator_->set_content_mode(ui::ContentMode::kScaleAspectFit);
  // Hidden until update has an entry to show, since a new cell can be laid out before it is given
  // one.
  for (ui::View* mark : {static_cast<ui::View*>(activity_indicator_.get()), static_cast<ui::View*>(failure_icon_.get()),
                         static_cast<ui::View*>(error_icon_.get()), static_cast<ui::View*>(completed_icon_.get()),
                         cloud_indicator_.get()})
    mark->set_hidden(true);
  // The name label sits inside the container, so its frame is relative to the container, while the
  // second line is the cell's own subview and uses the cell's coordinates.
  file_name_container_->AddSubview(file_name_label_);
  AddSubview(icon_);
  AddSubview(file_name_container_);
  AddSubview(description_label_);
  AddSubview(activity_indicator_);
  AddSubview(failure_icon_);
  AddSubview(error_icon_);
  AddSubview(completed_icon_);
  AddSubview(cloud_indicator_);
  set_is_accessibility_element(true);
  // The frames the layout gives before the first pass: the second line
  // moves from the container's x.
  file_name_container_->set_frame({kTextX, 0, 0, 0});
  // update changes only the x and width of this frame and carries over y 36 and height 18, so they
  // have to be right before the first layout.
  description_label_->set_frame({kTextX, 36, 0, 18});
}

// The check comes before anything is stored: a wrong entry throws and leaves the former entry and
// its observers in place. It also lets update dereference asTask without a test. A null entry is
// valid and ends the observing, but the texts and marks stay as they were.
void OutboxFileEntryCellView::setFileInfo(const PKNFileInfoPtr& info) {
  if (info && !asTask(info)) throw platform::dispatch::InvariantError("an outbox row's entry must be an outbox task");
  file_info_ = info;
  watchFileInfoStatus();
  watchFileInfoIcon();
  update();
}

void OutboxFileEntryCellView::watchFileInfoStatus() {
  // The observation of the entry shown before goes with it.
  status_observer_.Cancel();
  const PKNFileInfoPtr info = fileInfo();
  if (!info) return;
  // shared_from_this needs a cell already owned by a shared_ptr, so an entry cannot be set on a
  // cell under construction. A null entry returns before this point.
  auto weak = std::weak_ptr<OutboxFileEntryCellView>(std::static_pointer_cast<OutboxFileEntryCellView>(shared_from_this()));
  status_observer_ = info->Observe(folivo::KNOutboxTaskConstants::taskStatusPropertyName(),
                                   [weak](std::string_view, platform::dispatch::Change change) {
                                     if (change != platform::dispatch::Change::kDid) return;
                                     // Posted rather than called, as the announcement may come on
                                     // another thread. By the time it runs the cell may show
                                     // another entry or be gone: update reads the entry afresh,
                                     // and the weak pointer covers the second case.
                                     platform::dispatch::MainLoop::Main().Post(
                                         [weak] {
                                           if (auto cell = weak.lock()) cell->update();
                                         },
                                         "outbox row status");
                                   });
}

void OutboxFileEntryCellView::watchFileInfoIcon() {
  icon_observer_.Cancel();
  const PKNFileInfoPtr info = fileInfo();
  if (!info) return;
  auto weak = std::weak_ptr<OutboxFileEntryCellView>(std::static_pointer_cast<OutboxFileEntryCellView>(shared_from_this()));
  icon_observer_ = info->Observe(iconKeyPath, [weak](std::string_view, platform::dispatch::Change change) {
    if (change != platform::dispatch::Change::kDid) return;
    // Unlike the status observer this calls update directly on the announcing thread, so it relies
    // on icon changes being announced on the main loop.
    if (auto cell = weak.lock()) cell->update();
  });
}

// Safe to repeat, as it derives everything from the entry's current state. When the entry is null
// or has been destroyed it returns at once and the row keeps what it last showed.
void OutboxFileEntryCellView::update() {
  const PKNFileInfoPtr info = fileInfo();
  if (!info) return;
  const folivo::KNOutboxTask& task = *asTask(info);
  const auto picture = info->icon();
  // Without a picture an empty image is set, so that a reused row does not keep the icon of its
  // former entry.
  icon_->set_contents(picture ? *picture : ui::Image());
  file_name_label_->set_text(info->name());
  const std::int64_t status = task.taskStatus();
  // Status 0 is the pending state that takes no highlight. A row that is already selected when its
  // entry falls back to 0 loses its colour on the next line, without waiting for set_selected.
  highlightable_ = status != 0;
  if (!highlightable_ && selected()) set_background_color(ui::Color::White());

  const bool running = task.statusInProgress();
  activity_indicator_->set_hidden(!running);
  // Started or stopped only on a change, so that repeated updates during one run do not disturb
  // the animation.
  if (running && !activity_indicator_->is_animating()) activity_indicator_->StartAnimating();
  if (!running && activity_indicator_->is_animating()) activity_indicator_->StopAnimating();
  failure_icon_->set_hidden(!task.statusPermanentFailure());
  error_icon_->set_hidden(!task.statusRecoverableFailure());
  completed_icon_->set_hidden(status != 3);
  description_label_->set_text(task.statusText());

  if (const auto badge = info->badge()) {
    // Template rendering uses the badge as a shape, which is then filled with the tint colour set
    // next.
    cloud_indicator_->set_contents(badge->WithRenderingMode(ui::ImageRenderingMode::kAlwaysTemplate));
    cloud_indicator_->set_tint_color(cloudIndicatorTintColor());
    cloud_indicator_->set_hidden(false);
  } else {
    cloud_indicator_->set_hidden(true);
  }

  // The second line starts under the name, past the status mark when one
  // shows, and reaches the cell's right edge from where it now starts.
  const ui::Rect line = description_label_->frame();
  // Done here as well as in LayoutSubviews, so the line moves as soon as a mark comes or goes. In
  // a cell 320 wide a mark gives x = 74 + 25 = 99 and width 221; without one, 74 and 246.
  const double x = file_name_container_->frame().x() + (anyStatusMarkShown() ? statusMarkIndent : 0);
  description_label_->set_frame({x, line.y(), std::max(0.0, bounds().width() - x), line.height()});
  set_accessibility_label(file_name_label_->text() + ", " + description_label_->text());
}

// Reads the views' hidden flags, so update must set all four marks before asking. The cloud badge
// does not count, since it stands at the right edge.
bool OutboxFileEntryCellView::anyStatusMarkShown() const {
  return !activity_indicator_->hidden() || !failure_icon_->hidden() || !error_icon_->hidden() || !completed_icon_->hidden();
}

// The base keeps the selection even for a pending row; only the colour is withheld. update relies
// on that stored state through selected().
void OutboxFileEntryCellView::set_selected(bool selected) {
  ListCell::set_selected(selected);
  const bool highlight = selected && highlightable_;
  set_background_color(highlight ? folivo::PKNBaseUITableViewControllerConstants::cellSelectedColor() : ui::Color::White());
}

void OutboxFileEntryCellView::LayoutSubviews() {
  const ui::Rect b = bounds();
  icon_->set_frame({kIconX, kIconY, kIcon, kIcon});
  // The name gives way to the badge. At width 320 the right limit is 307 without a badge and 279
  // with one, so the name gets 233 or 205; the badge itself starts at 287, 8 past the name.
  const double right = b.width() - 13 - (cloud_indicator_->hidden() ? 0 : kBadge + 8);
  file_name_container_->set_frame({kTextX, 0, std::max(0.0, right - kTextX), b.height()});
  file_name_label_->set_frame({0, 12, file_name_container_->frame().width(), 22});
  const ui::Rect mark{kTextX, 36, kMark, kMark};
  for (ui::View* view : {static_cast<ui::View*>(failure_icon_.get()), static_cast<ui::View*>(error_icon_.get()),
                         static_cast<ui::View*>(completed_icon_.get())})
    view->set_frame(mark);
  // The spinner is centred on the marks' square, at (83, 45), and keeps its own size.
  activity_indicator_->set_center({mark.MidX(), mark.MidY()});
  const double x = kTextX + (anyStatusMarkShown() ? statusMarkIndent : 0);
  description_label_->set_frame({x, 36, std::max(0.0, b.width() - x), 18});
  cloud_indicator_->set_frame({b.width() - 13 - kBadge, (b.height() - kBadge) / 2, kBadge, kBadge});
}

// Texts and icon are cleared by hand because setFileInfo(nullptr) leaves them: update returns
// early without an entry.
void OutboxFileEntryCellView::PrepareForReuse() {
  file_name_label_->set_text("");
  description_label_->set_text("");
  icon_->set_contents(ui::Image());
  setFileInfo(nullptr);
  set_accessibility_label("");
  set_accessibility_identifier("");
}

void OutboxFileEntryCellView::DidMoveToSuperview() {
  if (superview()) {
    set_separator_inset(ui::EdgeInsets{0, file_name_container_->frame().x(), 0, 0});
  } else {
    // Out of its table, the cell forgets its entry.
    setFileInfo(nullptr);
  }
}

}  // namespace app
