/*
 * Shows an "uploading" bar with a turning mark when a document closes while uploads are active.
 * The owner reports upload activity through setActiveUploads, and a notification reports the
 * closed document. Both lead to setVisible, which asks the installed host to show or hide the bar
 * and starts or stops the turning. Becoming active does not show the bar by itself; becoming
 * inactive hides it.
 */
#include "app/account/kn_uploading_files_bottom_status_bar.h"

#include <numbers>
#include <utility>

#include "app/docscreen/pkn_doc_loader_manager_reader.h"
#include "app/files/pkn_file_info.h"
#include "app/strings/kn_string.h"

namespace app {

namespace ui = platform::ui;

namespace {

// One host serves all bars. Either of its callbacks may be empty, so each is tested before use.
KNUploadingFilesBottomStatusBar::AuxiliaryBarHost& host() {
  static KNUploadingFilesBottomStatusBar::AuxiliaryBarHost installed;
  return installed;
}

}  // namespace

void KNUploadingFilesBottomStatusBar::installAuxiliaryBarHost(AuxiliaryBarHost bar_host) { host() = std::move(bar_host); }

std::shared_ptr<KNUploadingFilesBottomStatusBar> KNUploadingFilesBottomStatusBar::make() {
  std::shared_ptr<KNUploadingFilesBottomStatusBar> bar(new KNUploadingFilesBottomStatusBar);
  // Loads the view now, because turn and setVisible use image_ directly and it is null until
  // LoadView has run.
  bar->view();
  bar->document_closed_ = platform::dispatch::NotificationCenter::Default().AddObserver<KNUploadingFilesBottomStatusBar>(
      bar, folivo::PKNDocLoaderManagerReaderNotifications::notificationDocumentClosed(), nullptr, nullptr,
      [](KNUploadingFilesBottomStatusBar& self, const platform::dispatch::Notification& note) { self.documentClosed(note); });
  return bar;
}

KNUploadingFilesBottomStatusBar::~KNUploadingFilesBottomStatusBar() {
  // The host is shared, so a bar that is not showing must not ask it to hide.
  if (visible_ && host().hide) host().hide();
}

void KNUploadingFilesBottomStatusBar::LoadView() {
  auto root = std::make_shared<ui::View>(ui::Rect(0, 0, 320, barHeight));
  root->set_background_color(ui::Color::Rgb(0x2B / 255.0, 0x6C / 255.0, 0xD4 / 255.0));
  image_ = std::make_shared<KNOutboxMarkView>(KNOutboxMarkView::Mark::kUpload);
  image_->set_frame({8, 4, 19, 19});
  // The mark ends at 8 + 19 = 27, which leaves a gap of 6 before the label.
  label_ = std::make_shared<ui::Label>(ui::Rect(33, 0, 280, barHeight));
  label_->set_font(ui::Font::System(13));
  label_->set_text_color(ui::Color::White());
  label_->set_is_accessibility_element(true);
  root->AddSubview(image_);
  root->AddSubview(label_);
  root->set_accessibility_identifier("KNUploadingFilesBottomStatusBar");
  set_view(root);
}

void KNUploadingFilesBottomStatusBar::ViewDidLoad() {
  ViewController::ViewDidLoad();
  label_->set_text(KNString::IDS_CLOUD_UPLOADING_STATUS_BAR_STR());
  label_->set_accessibility_label(label_->text());
  image_->set_tint_color(ui::Color::White());
}

// Asking for the view first makes sure LoadView has created the mark.
KNOutboxMarkView& KNUploadingFilesBottomStatusBar::image() {
  view();
  return *image_;
}

ui::Label& KNUploadingFilesBottomStatusBar::label() {
  view();
  return *label_;
}

void KNUploadingFilesBottomStatusBar::setActiveUploads(bool active) {
  if (!active && visible_) setVisible(false);
  active_uploads_ = active;
}

void KNUploadingFilesBottomStatusBar::setVisible(bool visible) {
  // Keeps the host's show and hide calls paired and prevents a second chain of turns from
  // starting.
  if (visible == visible_) return;
  visible_ = visible;
  if (visible) {
    if (host().show) host().show(view()->shared_from_this(), barHeight);
    turning_ = true;
    turn();
  } else {
    if (host().hide) host().hide();
    turning_ = false;
    image_->set_transform(ui::AffineTransform());
  }
}

// Going back to no rotation first matters: from the second turn on, the animation would otherwise
// run from pi to pi and stand still. The completion holds the bar weakly, so the endless chain
// does not keep it alive.
void KNUploadingFilesBottomStatusBar::turn() {
  // Half a turn a second, linear, one after another while shown.
  image_->set_transform(ui::AffineTransform());
  ui::AnimationOptions options;
  options.curve = ui::AnimationCurve::kLinear;
  std::weak_ptr<KNUploadingFilesBottomStatusBar> weak =
      std::static_pointer_cast<KNUploadingFilesBottomStatusBar>(shared_from_this());
  ui::View::Animate(
      animationDuration, [this] { image_->set_transform(ui::AffineTransform::Rotation(std::numbers::pi)); },
      [weak](bool finished) {
        auto self = weak.lock();
        // The chain ends when the bar is gone, the animation was cut short or the bar was hidden.
        if (self && finished && self->turning_) self->turn();
      },
      options);
}

void KNUploadingFilesBottomStatusBar::documentClosed(const platform::dispatch::Notification& note) {
  // The closing loader names its file; a document that is not an app
  // file names none and says nothing about uploads.
  const auto* file = static_cast<const PKNFileInfo*>(note.sender);
  // The sender is cast unchecked, so whoever posts this notification must pass a PKNFileInfo or
  // null. An unknown attachment state counts as not an attachment.
  if (!file || file->isAttachment().value_or(false)) return;
  if (active_uploads_) setVisible(true);
}

}  // namespace app
