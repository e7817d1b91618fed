/*
 * Turns a file into a public link and offers that link in the share sheet, saving the file first
 * when it has unsaved changes. The steps run in order: optional save, link creation, sharing; a
 * progress display covers the first two. Callbacks of the save and link steps hold the task
 * weakly, so the task keeps itself alive through retain_self_ until the link step ends, after
 * which the share sheet's completion holds it. Failures close the display, report the error and
 * hand false to the caller's completion, which runs at most once.
 */
#include "app/account/pkn_share_public_link_modal_task.h"

#include <utility>

#include "app/account/pkn_share_action.h"
#include "app/analytics/kn_zfk_analytics.h"
#include "app/files/kn_file.h"
#include "app/files/kn_progress.h"
#include "app/strings/kn_string.h"
#include "pods/ims/quendal_ux_auth_manager.h"
#include "services/workflows/pkn_progress_hud.h"
#include "viewer/ui/kn_alert.h"

namespace app {

// Only stores its arguments; work starts with presentFromView. The task is owned by a shared_ptr
// from the start, which the shared_from_this calls in the later steps rely on.
std::shared_ptr<PKNSharePublicLinkModalTask> PKNSharePublicLinkModalTask::initWithFile(
    std::shared_ptr<folivo::PVFile> file, std::shared_ptr<const KNPersistentFileMetadata> meta_data,
    std::string file_type_analytics, bool file_needs_saved, std::function<void()> file_save_handler,
    std::function<void()> file_was_saved, std::function<void(bool)> completion) {
  std::shared_ptr<PKNSharePublicLinkModalTask> task(new PKNSharePublicLinkModalTask);
  task->file_ = std::move(file);
  task->meta_data_ = std::move(meta_data);
  task->file_type_analytics_ = std::move(file_type_analytics);
  task->file_needs_saved_ = file_needs_saved;
  task->file_save_handler_ = std::move(file_save_handler);
  task->file_was_saved_ = std::move(file_was_saved);
  task->completion_ = std::move(completion);
  return task;
}

// The member is emptied before the call, so a repeated or re-entrant call does nothing. An empty
// completion is accepted.
void PKNSharePublicLinkModalTask::callCompletionWithSuccess(bool success) {
  if (auto completion = std::exchange(completion_, nullptr)) completion(success);
}

// A cancellation by the user shows no alert, yet the callers still report false. An error without
// a description gives an alert with the title and an empty message.
void PKNSharePublicLinkModalTask::reportError(const platform::Error& error, const std::string& title) {
  if (isUserCancelled(error)) return;
  const std::string* description = error.UserInfoEntry<std::string>("NSLocalizedDescription");
  folivo::presentAlertWithTitle(title, description ? *description : "");
}

void PKNSharePublicLinkModalTask::presentFromView(platform::ui::View& view) {
  // Lets the caller drop its pointer while work is under way. Each path that ends before the share
  // sheet must reset this, or the task would own itself for good.
  retain_self_ = shared_from_this();
  hud_ = folivo::PKNProgressHUD::initWithText(KNString::IDS_CLOUD_GENERATING_LINK_STR());
  // The view may go away during a save or the link request, so it is held weakly until the sheet
  // needs it.
  const std::weak_ptr<platform::ui::View> anchor = view.weak_from_this();
  if (!file_needs_saved_) {
    linkStep(anchor);
    return;
  }
  // A save handler from the caller replaces the built-in store. It is treated as synchronous: the
  // link step starts as soon as it returns, so it must have finished saving by then.
  if (file_save_handler_) {
    file_save_handler_();
    if (file_was_saved_) file_was_saved_();
    linkStep(anchor);
    return;
  }
  const PKNFileInfoPtr info = KNFile::fileInfoFromPVFile(file_.get());
  if (!info) {
    hud_->close();
    reportError(errorForUnsupportedFeature(), KNString::IDS_UNSPECIFIED_ERROR());
    callCompletionWithSuccess(false);
    // Comes last because it may drop the final owner; no member may be touched after it.
    retain_self_.reset();
    return;
  }
  std::weak_ptr<PKNSharePublicLinkModalTask> weak = shared_from_this();
  info->storeWithSuccess(
      [weak, anchor] {
        auto self = weak.lock();
        if (!self) return;
        // The caller hears of the save before the link is requested, so it is told even if the
        // link step then fails.
        if (self->file_was_saved_) self->file_was_saved_();
        self->linkStep(anchor);
      },
      [weak](const platform::Error& error) {
        auto self = weak.lock();
        if (!self) return;
        self->hud_->close();
        reportError(error, KNString::IDS_UNSPECIFIED_ERROR());
        self->callCompletionWithSuccess(false);
        self->retain_self_.reset();
      },
      [weak](const std::shared_ptr<KNProgress>& progress) {
        auto self = weak.lock();
        if (!self || !progress) return;
        progress->setLocalizedDescription(KNString::IDS_DOING_FULL_SAVE_STR());
        // The same display serves the save and then the link step, each putting in its own
        // progress object and text.
        self->hud_->setProgress(progress);
      },
      meta_data_);
}

void PKNSharePublicLinkModalTask::linkStep(std::weak_ptr<platform::ui::View> view) {
  const PKNFileInfoPtr info = KNFile::fileInfoFromPVFile(file_.get());
  std::weak_ptr<PKNSharePublicLinkModalTask> weak = shared_from_this();
  // The one end point of the link step, for success and failure alike. The locked pointer keeps
  // the task alive to the end of the body, even after retain_self_ is reset.
  auto finished = [weak, view](std::optional<std::string> url, std::optional<platform::Error> error) {
    auto self = weak.lock();
    if (!self) return;
    self->hud_->close();
    // An answer with neither link nor error also counts as a failure and is reported as an
    // unsupported feature.
    if (error || !url) {
      reportError(error.value_or(errorForUnsupportedFeature()), KNString::IDS_CLOUD_LINK_GENERATION_FAILED_TITLE());
      self->callCompletionWithSuccess(false);
    } else {
      self->share(*url, view);
    }
    // Must follow share, whose sheet completion has by then taken its own strong reference.
    self->retain_self_.reset();
  };
  auto progress = [weak](const std::shared_ptr<KNProgress>& object) {
    auto self = weak.lock();
    if (!self || !object) return;
    object->setLocalizedDescription(KNString::IDS_CLOUD_GENERATING_LINK_STR());
    self->hud_->setProgress(object);
  };
  // A back end that makes no links says so at once: the display must not
  // wait for an answer that never comes. Without the cloud services the
  // alert says so, in the words Sign In uses, rather than nothing.
  if (!info || !info->createPublicLinkWithCompletion(finished, progress)) {
    const auto& identity = pods::QuendalUXAuthManager::sharedManager();
    finished(std::nullopt, identity.isConfigured() ? errorForUnsupportedFeature() : identity.notConfiguredError());
  }
}

void PKNSharePublicLinkModalTask::share(const std::string& url, std::weak_ptr<platform::ui::View> view) {
  const PKNFileInfoPtr info = KNFile::fileInfoFromPVFile(file_.get());
  // Locked for the whole call, since the sheet is given a raw pointer to the view. If the view is
  // gone, it gets an empty rectangle and null instead.
  std::shared_ptr<platform::ui::View> anchor = view.lock();
  // The sheet's completion holds the task until the sheet ends.
  auto self = shared_from_this();
  // The caller's result is whether the sheet was completed, so closing it without sharing reports
  // false although the link was made.
  PKNShareAction::shared().shareItems({PKNShareServiceItem(url, info ? info->userDisplayName() : std::nullopt)}, {}, {},
                                      anchor ? anchor->bounds() : platform::ui::Rect(), anchor.get(),
                                      file_type_analytics_, KNZFKAnalytics::SHARE_LINK_URL(),
                                      [self](bool completed) { self->callCompletionWithSuccess(completed); });
}

}  // namespace app
