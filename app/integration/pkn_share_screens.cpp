/*
 * Callers reach the current screens through one process-wide holder, which is given a recorder as
 * its default. The recorder shows nothing: each present call logs a line and parks its callback,
 * and a later answer call runs it. Share sheets and public links park in the same slot, so a newer
 * one drops an unanswered callback uncalled.
 */
#include "app/integration/pkn_share_screens.h"

#include "app/files/kn_installed.h"

namespace app {

namespace {

KNInstalled<PKNShareScreens>& InstalledShareScreens() {
  // Never deleted, so the holder outlives static destruction at exit.
  static auto* installed = new KNInstalled<PKNShareScreens>(
      []() -> std::shared_ptr<PKNShareScreens> { return std::make_shared<PKNShareScreensRecorder>(); });
  return *installed;
}

}  // namespace

PKNShareScreens& PKNShareScreens::shared() { return InstalledShareScreens().get(); }

std::shared_ptr<PKNShareScreens> PKNShareScreens::install(std::shared_ptr<PKNShareScreens> screens) {
  return InstalledShareScreens().install(std::move(screens));
}

void PKNShareScreensRecorder::presentShareOptions(OptionChosen chosen) {
  requests_.push_back("options");
  options_ = std::move(chosen);
}

void PKNShareScreensRecorder::presentShareSheet(const std::string& path, const std::string& title,
                                                const std::string& file_type, const std::string& url_type,
                                                const std::vector<std::string>& held, Shared done) {
  requests_.push_back("share " + path + " " + title + " " + file_type + " " + url_type);
  held_ = held;
  shared_ = std::move(done);
}

void PKNShareScreens::presentPublicLink(const PKNFileInfoPtr&, const std::shared_ptr<platform::ui::View>&, Shared done) {
  // Answers before returning; an empty callback is skipped.
  if (done) done(false);
}

void PKNShareScreensRecorder::presentPublicLink(const PKNFileInfoPtr& file, const std::shared_ptr<platform::ui::View>&,
                                                Shared done) {
  // A null file is logged as "link " with nothing after it.
  requests_.push_back("link " + (file ? file->name() : std::string()));
  shared_ = std::move(done);
}

void PKNShareScreensRecorder::answerOptions(bool chosen, int option) {
  // Emptied before the call, so a callback that presents options again keeps its newly parked
  // answer, and a second answer does nothing.
  auto answer = std::move(options_);
  options_ = nullptr;
  if (answer) answer(chosen, option);
}

void PKNShareScreensRecorder::answerShareSheet(bool success) {
  auto answer = std::move(shared_);
  shared_ = nullptr;
  if (answer) answer(success);
}

}  // namespace app
