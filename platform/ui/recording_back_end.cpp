/*
 * Stands in for a desktop: requests from the toolkit are recorded and answered as the test has
 * set, and input from the test goes to the window. Input calls stamp events with the main loop's
 * time and then drain the loop, so their effects can be read at once. Gestures are built from the
 * single touch calls with clock steps between them. The file choosers keep their callback until
 * the test answers.
 */
#include "platform/ui/recording_back_end.h"

#include <algorithm>

#include "platform/dispatch/main_loop.h"
#include "platform/image/image_encoders.h"
#include "platform/ui/menu_controller.h"
#include "platform/ui/view_controller.h"

namespace platform::ui {
namespace {
dispatch::MainLoop& Loop() { return dispatch::MainLoop::Main(); }
}  // namespace

RecordingBackEnd::RecordingBackEnd(Size size, double scale) : window_(std::make_shared<Window>(size, scale)) {
  window_->set_back_end(this);
}

// The window is shared and may outlive this object, so its plain pointer back here has to be
// cleared.
RecordingBackEnd::~RecordingBackEnd() { window_->set_back_end(nullptr); }

void RecordingBackEnd::RequestDisplayFrame(Window&) {
  Loop().PostAfter(
      1 / kFramesPerSecond,
      [window = std::weak_ptr<Window>(window_)] {
        if (auto shown = window.lock()) shown->RunDisplayFrame();
      },
      "display frame");
}

bool RecordingBackEnd::OpenUrl(const std::string& url) {
  opened_urls_.push_back(url);
  return opens_urls_;
}

bool RecordingBackEnd::SendNotification(const SystemNotification& notification) {
  if (!takes_notifications_) return false;
  notifications_.push_back(notification);
  return true;
}

bool RecordingBackEnd::PickDocument(const DocumentPickRequest& request,
                                    std::function<void(const std::optional<std::string>& uri)> done) {
  // Only one chooser can be up at a time. A refused request is not recorded and its callback is
  // not called.
  if (!picks_documents_ || document_pick_) return false;
  document_picks_.push_back(request.title);
  document_pick_ = std::move(done);
  return true;
}

bool RecordingBackEnd::AnswerDocumentPick(const std::optional<std::string>& uri) {
  if (!document_pick_) return false;
  // The member is emptied before the call, so the callback may itself open another chooser without
  // being refused. The explicit nullptr is needed because a moved-from std::function has no
  // specified content.
  auto done = std::move(document_pick_);
  document_pick_ = nullptr;
  done(uri);
  Settle();
  return true;
}

bool RecordingBackEnd::PickSaveLocation(const DocumentSaveRequest& request,
                                        std::function<void(const std::optional<std::string>& uri)> done) {
  if (!picks_save_locations_ || save_pick_) return false;
  save_picks_.push_back(request);
  // The recorded copy has its source cleared, so save_picks() shows a null source whatever the
  // request carried.
  save_picks_.back().source = nullptr;
  save_pick_ = std::move(done);
  return true;
}

bool RecordingBackEnd::AnswerSavePick(const std::optional<std::string>& uri) {
  if (!save_pick_) return false;
  auto done = std::move(save_pick_);
  save_pick_ = nullptr;
  done(uri);
  Settle();
  return true;
}

bool RecordingBackEnd::ComposeMail(const MailMessage& message, MailDone done) {
  if (!composes_mail_) return false;
  mails_.push_back(message);
  // The answer comes before ComposeMail returns. A mail that is not taken is still in mails(), and
  // true means only that a mail program could be asked.
  if (done) done(mail_taken_, mail_taken_ ? "" : mail_failure_);
  return true;
}

bool RecordingBackEnd::PresentOpenWith(const std::string& path,
                                       std::function<void(const std::optional<std::string>&)> done) {
  if (open_with_applications_.empty()) return false;
  open_with_requests_.push_back(path);
  // Unlike the file choosers, a new request is accepted while one is waiting, and its callback
  // replaces the earlier one.
  open_with_done_ = std::move(done);
  return true;
}

bool RecordingBackEnd::RunPrintOperation(PrintOperation& operation) {
  if (!prints_) return false;
  ++print_requests_;
  // Only the address is kept, so the operation must live for as long as the test uses
  // print_operation().
  print_operation_ = &operation;
  return true;
}

void RecordingBackEnd::AnswerOpenWith(const std::optional<std::string>& application) {
  // Does nothing when no chooser is up. The loop is not drained here, so work the callback posts
  // waits until the test runs the loop.
  auto done = std::move(open_with_done_);
  open_with_done_ = nullptr;
  if (done) done(application);
}

void RecordingBackEnd::DidPresent(ViewController& controller) {
  presented_.push_back(&controller);
  log_.push_back("present " + controller.title());
}

void RecordingBackEnd::DidDismiss(ViewController& controller) {
  presented_.erase(std::remove(presented_.begin(), presented_.end(), &controller), presented_.end());
  log_.push_back("dismiss " + controller.title());
}

void RecordingBackEnd::Settle() { Loop().RunUntilIdle(); }

void RecordingBackEnd::TouchDown(int id, Point location) {
  // The touch type is passed only when a touch begins; the later phases leave it out.
  window_->HandleTouch(id, TouchPhase::kBegan, location, Loop().Now(), touch_type_);
  Settle();
}

void RecordingBackEnd::TouchMove(int id, Point location) {
  window_->HandleTouch(id, TouchPhase::kMoved, location, Loop().Now());
  Settle();
}

void RecordingBackEnd::TouchUp(int id, Point location) {
  window_->HandleTouch(id, TouchPhase::kEnded, location, Loop().Now());
  Settle();
}

void RecordingBackEnd::TouchCancel(int id) {
  window_->HandleTouch(id, TouchPhase::kCancelled, {}, Loop().Now());
  Settle();
}

void RecordingBackEnd::Wait(double seconds) { Loop().AdvanceBy(seconds); }

void RecordingBackEnd::Tap(Point location, int taps) {
  for (int i = 0; i < taps; ++i) {
    // The pause falls only between taps: two taps take 0.05 + 0.1 + 0.05 = 0.2 seconds of clock
    // time.
    if (i > 0) Wait(kTapInterval);
    TouchDown(1, location);
    Wait(kPressDuration);
    TouchUp(1, location);
  }
}

void RecordingBackEnd::Click(Point location, unsigned modifiers) {
  window_->set_pointer_modifiers(modifiers);
  Tap(location);
  // Reset so that later taps and touches do not carry these keys.
  window_->set_pointer_modifiers(Window::kPointerModifierNone);
}

bool RecordingBackEnd::ContextClick(Point location) {
  // The window's answer is taken before the loop is drained, so what runs afterwards cannot change
  // the result.
  const bool taken = window_->HandleContextClick(location);
  Settle();
  return taken;
}

void RecordingBackEnd::Press(Point location, double seconds) {
  TouchDown(1, location);
  Wait(seconds);
  TouchUp(1, location);
}

void RecordingBackEnd::Drag(Point from, Point to, double duration, int steps, bool lift) {
  // At least one step, since the duration and the distance are divided by it.
  steps = std::max(steps, 1);
  TouchDown(1, from);
  for (int i = 1; i <= steps; ++i) {
    // The clock moves before each touch, so the moves are evenly spaced in time. Over 1 second in
    // 10 steps, a 100 point drag moves 10 points every 0.1 seconds, and the lift follows the last
    // move with no wait between.
    Wait(duration / steps);
    const double k = static_cast<double>(i) / steps;
    TouchMove(1, from + (to - from) * k);
  }
  // Without the lift finger 1 stays down, and the test has to end or cancel that touch itself.
  if (lift) TouchUp(1, to);
}

void RecordingBackEnd::Pinch(Point center, double from, double to, double duration, int steps) {
  steps = std::max(steps, 1);
  TouchDown(1, {center.x - from / 2, center.y});
  TouchDown(2, {center.x + from / 2, center.y});
  double spread = from;
  for (int i = 1; i <= steps; ++i) {
    Wait(duration / steps);
    // From 20 to 60 in 4 steps the first spread is 30, fingers 15 either side of the centre. They
    // move one after the other, so the window sees a distance of 25 before it sees 30.
    spread = from + (to - from) * i / steps;
    TouchMove(1, {center.x - spread / 2, center.y});
    TouchMove(2, {center.x + spread / 2, center.y});
  }
  TouchUp(1, {center.x - spread / 2, center.y});
  TouchUp(2, {center.x + spread / 2, center.y});
}

bool RecordingBackEnd::Scroll(Point location, double dx, double dy) {
  const bool taken = window_->HandleScroll(location, dx, dy);
  Settle();
  return taken;
}

bool RecordingBackEnd::Key(const std::string& key) {
  const bool taken = window_->HandleKey(key);
  Settle();
  return taken;
}

bool RecordingBackEnd::Text(const std::string& text) {
  const bool taken = window_->HandleText(text);
  Settle();
  return taken;
}

bool RecordingBackEnd::Preedit(const std::string& text, std::size_t cursor) {
  const bool taken = window_->HandlePreedit(text, cursor);
  Settle();
  return taken;
}

std::vector<std::uint8_t> RecordingBackEnd::SnapshotPng() {
  // The image is held in a local because the encoder reads its pixels through a pointer.
  const platform::Image image = Snapshot();
  return platform::EncodePng(image.width(), image.height(), platform::PixelLayout::kRgba,
                             image.rgba().data());
}

void RecordingBackEnd::DidShowMenu(MenuController& menu) {
  std::string line = "menu";
  for (std::size_t i = 0; i < menu.offered_items().size(); ++i)
    line += (i ? "|" : " ") + menu.offered_items()[i].title;
  menu_log_.push_back(line);
}

void RecordingBackEnd::DidHideMenu(MenuController&) { menu_log_.push_back("hide menu"); }

}  // namespace platform::ui
