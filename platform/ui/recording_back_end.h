// The recording back end: a window of a given size and scale with no
// screen. Tests inject touches, pinches, wheel turns, keys and text with
// time stamps from the main loop's clock (the gestures between their
// steps move a manual clock on), read what was presented and opened, and
// take snapshots: the pixels the engine draws, as a PNG if asked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/application.h"
#include "platform/ui/back_end.h"
#include "platform/ui/document_picker.h"
#include "platform/ui/mail_composer.h"
#include "platform/ui/window.h"

namespace platform::ui {

class RecordingBackEnd final : public BackEnd {
 public:
  RecordingBackEnd(Size size, double scale = 1);
  ~RecordingBackEnd() override;

  const std::shared_ptr<Window>& window() const { return window_; }

  // ---- BackEnd
  void SetNeedsDisplay(Window&) override { ++display_requests_; }
  // A display of kFramesPerSecond on the main loop's clock: a frame
  // requested begins one period later.
  static constexpr double kFramesPerSecond = 60;
  void RequestDisplayFrame(Window& window) override;
  bool OpenUrl(const std::string& url) override;
  void DidPresent(ViewController& controller) override;
  void DidDismiss(ViewController& controller) override;
  void DidShowMenu(MenuController& menu) override;
  void DidHideMenu(MenuController& menu) override;
  void Announce(const std::string& text) override { announcements_.push_back(text); }
  bool SendNotification(const SystemNotification& notification) override;
  bool ComposeMail(const MailMessage& message, MailDone done) override;
  bool PickDocument(const DocumentPickRequest& request,
                    std::function<void(const std::optional<std::string>& uri)> done) override;
  bool PickSaveLocation(const DocumentSaveRequest& request,
                        std::function<void(const std::optional<std::string>& uri)> done) override;
  bool PresentOpenWith(const std::string& path,
                       std::function<void(const std::optional<std::string>&)> done) override;
  bool RunPrintOperation(PrintOperation& operation) override;

  // ---- Injection. Each runs what is due on the main loop after it.
  // What the touches that begin from now on are (Touch::type: 0 a finger,
  // 2 a pen).
  void set_touch_type(int type) { touch_type_ = type; }
  void TouchDown(int id, Point location);
  void TouchMove(int id, Point location);
  void TouchUp(int id, Point location);
  void TouchCancel(int id);
  // Moves the main loop's manual clock on (running what comes due).
  void Wait(double seconds);
  // Taps: each press kPressDuration long, kTapInterval between presses.
  static constexpr double kPressDuration = 0.05;
  static constexpr double kTapInterval = 0.1;
  void Tap(Point location, int taps = 1);
  // A click with keys held (Window::PointerModifier bits), and a
  // secondary (right) click.
  void Click(Point location, unsigned modifiers);
  bool ContextClick(Point location);
  // A press held for seconds.
  void Press(Point location, double seconds);
  // One finger from `from` to `to` in steps equal moves over duration
  // seconds; lifted at the end when lift.
  void Drag(Point from, Point to, double duration, int steps = 10, bool lift = true);
  // Two fingers about center on a horizontal line, their distance going
  // from `from` to `to` over duration seconds.
  void Pinch(Point center, double from, double to, double duration, int steps = 10);
  bool Scroll(Point location, double dx, double dy);
  bool Key(const std::string& key);
  bool Text(const std::string& text);
  // An input method composing text in the first responder (a TextInput):
  // the unfinished text and its cursor (bytes), then Text for the commit
  // or Preedit("") for a dropped composition. False when the first
  // responder takes no composition.
  bool Preedit(const std::string& text, std::size_t cursor);

  // ---- What happened
  int display_requests() const { return display_requests_; }
  const std::vector<std::string>& opened_urls() const { return opened_urls_; }
  // Whether OpenUrl answers yes (by default it does).
  void set_opens_urls(bool opens) { opens_urls_ = opens; }
  // The mails handed over; whether a mail program can be asked (by default
  // one can) and whether, asked, it takes them (by default it does).
  const std::vector<MailMessage>& mails() const { return mails_; }
  void set_composes_mail(bool composes) { composes_mail_ = composes; }
  // failure: what the desktop's helper says when it did not take the mail.
  void set_mail_taken(bool taken, std::string failure = "") {
    mail_taken_ = taken;
    mail_failure_ = std::move(failure);
  }
  // The chooser's titles, in the order asked; whether a chooser answers (by
  // default one does). The chooser stays up until the test answers it with
  // a URI, or none for a cancel (false when none is up).
  const std::vector<std::string>& document_picks() const { return document_picks_; }
  void set_picks_documents(bool picks) { picks_documents_ = picks; }
  bool document_pick_pending() const { return static_cast<bool>(document_pick_); }
  bool AnswerDocumentPick(const std::optional<std::string>& uri);
  // The save chooser the same way: what each request proposed, whether a
  // chooser answers (by default one does), the one up until answered.
  const std::vector<DocumentSaveRequest>& save_picks() const { return save_picks_; }
  void set_picks_save_locations(bool picks) { picks_save_locations_ = picks; }
  bool save_pick_pending() const { return static_cast<bool>(save_pick_); }
  bool AnswerSavePick(const std::optional<std::string>& uri);
  // "Open With": the applications that take files (none by default: the
  // chooser is not shown), the files offered, and the user's answer to
  // the chooser shown last (an application, or none: dismissed).
  void set_open_with_applications(std::vector<std::string> applications) {
    open_with_applications_ = std::move(applications);
  }
  const std::vector<std::string>& open_with_requests() const { return open_with_requests_; }
  bool open_with_shown() const { return static_cast<bool>(open_with_done_); }
  void AnswerOpenWith(const std::optional<std::string>& application);
  // Printing: whether a dialog is shown (by default it is); the job
  // shown last, until the test ends it through its Finish.
  void set_prints(bool prints) { prints_ = prints; }
  PrintOperation* print_operation() const { return print_operation_; }
  int print_requests() const { return print_requests_; }
  // The controllers presented and not dismissed, oldest first.
  const std::vector<ViewController*>& presented() const { return presented_; }
  // Every presentation and dismissal in order: "present NAME", "dismiss NAME".
  const std::vector<std::string>& presentation_log() const { return log_; }
  // The menus shown and hidden, in order: "menu TITLE|TITLE", "hide menu".
  const std::vector<std::string>& menu_log() const { return menu_log_; }
  // The notifications shown, in order; whether the desktop takes them (by
  // default it does).
  const std::vector<SystemNotification>& notifications() const { return notifications_; }
  void set_takes_notifications(bool takes) { takes_notifications_ = takes; }
  // What the screen reader was given to speak, in order.
  const std::vector<std::string>& announcements() const { return announcements_; }

  // ---- Pixels
  platform::Image Snapshot() { return window_->Snapshot(); }
  std::vector<std::uint8_t> SnapshotPng();

 private:
  void Settle();

  std::shared_ptr<Window> window_;
  int display_requests_ = 0;
  int touch_type_ = 0;
  bool opens_urls_ = true;
  bool prints_ = true;
  PrintOperation* print_operation_ = nullptr;
  int print_requests_ = 0;
  std::vector<MailMessage> mails_;
  bool composes_mail_ = true;
  std::vector<std::string> document_picks_;
  bool picks_documents_ = true;
  std::function<void(const std::optional<std::string>&)> document_pick_;
  std::vector<DocumentSaveRequest> save_picks_;
  bool picks_save_locations_ = true;
  std::function<void(const std::optional<std::string>&)> save_pick_;
  bool mail_taken_ = true;
  std::string mail_failure_;
  std::vector<std::string> open_with_applications_;
  std::vector<std::string> open_with_requests_;
  std::function<void(const std::optional<std::string>&)> open_with_done_;
  std::vector<std::string> opened_urls_;
  std::vector<ViewController*> presented_;
  std::vector<std::string> log_;
  std::vector<std::string> menu_log_;
  std::vector<std::string> announcements_;
  std::vector<SystemNotification> notifications_;
  bool takes_notifications_ = true;
};

}  // namespace platform::ui
