#include "app/account/pkn_share_action.h"

#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>

#include "app/analytics/kn_zfk_analytics.h"
#include "app/files/file_open_utils.h"
#include "app/strings/kn_string.h"
#include "platform/dispatch/main_loop.h"
#include "platform/files/files.h"
#include "platform/ui/application.h"
#include "platform/ui/document_interaction.h"
#include "platform/ui/document_picker.h"
#include "platform/ui/mail_composer.h"
#include "platform/ui/pasteboard.h"
#include "platform/ui/popover_presentation_controller.h"
#include "platform/ui/print_operation.h"
#include "platform/ui/window.h"
#include "pods/building-blocks/ui/view_controller_utilities.h"
#include "viewer/ui/kn_alert.h"
#include "viewer/ui/pkn_mail_share.h"
#include "viewer/ui/pkn_toast.h"

namespace app {

namespace ui = platform::ui;
namespace fs = std::filesystem;

namespace {

ui::Window* keyWindow() { return ui::Application::Shared().key_window(); }

std::string fileURI(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "file://";
  for (unsigned char c : path) {
    const bool plain = std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

bool isPDFName(const std::string& path) {
  std::string ext = fs::path(path).extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".pdf";
}

// The mail handed to the desktop's mail program: shared once it has it.
// Where there is none, the no-mail alert says so, with what the desktop
// said, and its Save a Copy… saves the file shared (save_copy) before the
// sheet ends (the file may be a copy its caller removes then).
void composeMail(ui::MailMessage message, const std::function<void(bool)>& done,
                 const std::function<void(std::function<void(bool)>)>& save_copy = nullptr) {
  ui::Window* window = keyWindow();
  ui::MailComposer composer;
  composer.message() = std::move(message);
  const auto no_mail_program = [done, save_copy](const std::string& failure) {
    std::optional<folivo::PKNMailShare::Instead> instead;
    if (save_copy)
      instead = folivo::PKNMailShare::Instead{KNString::IDS_SAVEACOPY_COMMAND_LABEL() + "\u2026",
                                              [save_copy, done] { save_copy(done); }, [done] { done(false); }};
    folivo::PKNMailShare::tellNoMailProgram(failure, instead);
    if (!instead) done(false);
  };
  composer.set_finish([done, no_mail_program](ui::MailComposer::Result result, const std::string& failure) {
    if (result == ui::MailComposer::Result::kHandedOver) done(true);
    else no_mail_program(failure);
  });
  if (!window || !composer.Present(*window)) no_mail_program("");
}

// A folder as its user reads it: the home folder as "~".
std::string shownFolder(const std::string& folder) {
  const char* home = std::getenv("HOME");
  const std::string prefix = home && *home ? fs::path(home).lexically_normal().string() : std::string();
  if (!prefix.empty() && prefix != "/" && (folder == prefix || folder.rfind(prefix + "/", 0) == 0))
    return "~" + folder.substr(prefix.size());
  return folder;
}

// Whether the path names one of the held files, itself or through another
// name (a link to it, or one it is a link to).
bool isHeld(const std::string& path, const std::vector<std::string>& held) {
  std::error_code error;
  for (const std::string& each : held)
    if (!each.empty() && (path == each || fs::equivalent(path, each, error))) return true;
  return false;
}

// The name a saved copy proposes in the folder: "NAME (copy).EXT", else
// "NAME (copy 2).EXT" and on, the first that is none of the held files
// (the document open, the file it came from): a copy that kept the
// document's own name would be written over it at a Return.
std::string proposedCopyName(const std::string& shared, const std::string& folder,
                             const std::vector<std::string>& held) {
  constexpr int kMostTries = 100;
  const fs::path name = fs::path(shared).filename();
  const std::string stem = name.stem().empty() ? std::string("Document") : name.stem().string();
  const std::string extension = name.extension().string();
  std::string proposed = stem + " (copy)" + extension;
  for (int n = 2; n <= kMostTries && !folder.empty() && isHeld((fs::path(folder) / proposed).string(), held); ++n)
    proposed = stem + " (copy " + std::to_string(n) + ")" + extension;
  return proposed;
}

// Writes a copy of the file where the save chooser pointed, through a
// file of its own in that folder renamed over the target once whole, so
// that a failed copy leaves a file it would replace as it was; the toast
// says where the copy went, an alert why it did not. A held file (the
// document open) is never the target, whatever name leads to it.
bool saveCopyTo(const std::string& source, const std::string& uri, const std::vector<std::string>& held) {
  const std::optional<std::string> target = platform::files::PathForFileURL(uri);
  const std::string folder = target ? fs::path(*target).parent_path().string() : uri;
  const auto refuse = [&](const std::string& reason) {
    folivo::presentAlertWithTitle(
        KNString::IDS_UNABLE_TO_SAVE_TITLE_STR(),
        replacingTokens(KNString::IDS_COPY_NOT_SAVED_MESSAGE_STR(),
                        {{"$FOLDER_NAME$", shownFolder(folder)}, {"$REASON$", reason}}));
    return false;
  };
  if (!target || fs::path(*target).filename().empty()) return refuse("the place chosen is no file on this computer.");
  if (isHeld(*target, held))
    return refuse(fs::path(*target).filename().string() +
                  " is the document open here, which a copy never replaces. Save the copy under another name.");
  std::string partial = (fs::path(folder) / ("." + fs::path(*target).filename().string() + ".part-XXXXXX")).string();
  const int fd = ::mkstemp(partial.data());
  if (fd < 0) return refuse(std::strerror(errno) + std::string("."));
  ::close(fd);
  std::error_code error;
  fs::copy_file(source, partial, fs::copy_options::overwrite_existing, error);
  // The copy is the user's to change, whatever the source allowed.
  if (!error)
    fs::permissions(partial, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read,
                    fs::perm_options::replace, error);
  if (!error) fs::rename(partial, *target, error);
  if (error) {
    std::error_code ignored;
    fs::remove(partial, ignored);
    return refuse(error.message() + ".");
  }
  folivo::PKNToast::initWithText(replacingTokens(KNString::IDS_COPY_SAVED_TO_STR(),
                                                 {{"$FILE_NAME$", fs::path(*target).filename().string()},
                                                  {"$FOLDER_NAME$", shownFolder(folder)}}))
      ->show();
  return true;
}

// Jobs the desktop runs for the sheet (the chooser, the print dialog)
// live until they end.
template <class T>
std::set<std::shared_ptr<T>>& running() {
  static std::set<std::shared_ptr<T>> jobs;
  return jobs;
}

template <class T>
void endLater(const std::shared_ptr<T>& job) {
  // Not from inside the job's own callback.
  platform::dispatch::MainLoop::Main().Post([job] { running<T>().erase(job); }, "share job ended");
}

}  // namespace

PKNShareAction& PKNShareAction::shared() {
  static PKNShareAction action;
  return action;
}

void PKNShareAction::performActivity(const PKNShareServiceItem& item, const std::string& activity_type,
                                     Completion completion) {
  for (Activity& activity : activitiesFor(item))
    if (activity.type == activity_type) {
      activity.perform([completion](bool completed) {
        if (completion) completion(completed);
      });
      return;
    }
  if (completion) completion(false);
}

std::vector<PKNShareAction::Activity> PKNShareAction::activitiesFor(const PKNShareServiceItem& item) {
  std::vector<Activity> activities;
  const std::string url = item.url();
  if (item.isFileURL()) {
    const std::string path = item.filePath();
    const std::vector<std::string> held = item.heldFiles();
    const std::function<void(std::function<void(bool)>)> save_copy = [path, held](std::function<void(bool)> done) {
      // The desktop's save chooser says where; the copy goes there and the
      // toast says where it went.
      ui::Window* window = keyWindow();
      ui::DocumentSaveRequest request;
      request.title = KNString::IDS_SAVEACOPY_COMMAND_LABEL();
      request.folder = platform::files::DocumentsFolder();
      request.suggested_name = proposedCopyName(path, request.folder, held);
      const bool asked = window && ui::DocumentPicker::PresentSave(
                                       *window, request, [path, held, done](const std::optional<std::string>& uri) {
                                         done(uri && saveCopyTo(path, *uri, held));
                                       });
      if (!asked) {
        folivo::presentAlertWithTitle(KNString::IDS_UNABLE_TO_SAVE_TITLE_STR(),
                                      replacingTokens(KNString::IDS_COPY_NOT_SAVED_MESSAGE_STR(),
                                                      {{"$FOLDER_NAME$", shownFolder(request.folder)},
                                                       {"$REASON$", "no save dialog can be shown."}}));
        done(false);
      }
    };
    // Without a mail program the alert offers the copy saved instead.
    activities.push_back({PKNShareActivityType::mail, KNString::IDS_EMAILFILE_COMMAND_LABEL(), [item, path, save_copy](auto done) {
                            ui::MailMessage message;
                            message.subject = item.subjectForActivityType(PKNShareActivityType::mail);
                            message.attachments.push_back(
                                {path, isPDFName(path) ? "application/pdf" : "", fs::path(path).filename().string()});
                            composeMail(std::move(message), done, save_copy);
                          }});
    activities.push_back({PKNShareActivityType::openWith, KNString::IDS_OPEN_IN_STR(), [path](auto done) {
                            ui::Window* window = keyWindow();
                            auto interaction = std::make_shared<ui::DocumentInteraction>();
                            interaction->set_url(path);
                            interaction->did_end_sending_to_application = [done](const std::string&) { done(true); };
                            interaction->did_dismiss_open_in_menu = [done] { done(false); };
                            if (!window || !interaction->PresentOpenInMenu(*window)) {
                              folivo::presentNoticeInWindowTitled(KNString::IDS_OPEN_IN_STR(),
                                                                  KNString::IDS_OPEN_IN_FAILURE_STR());
                              done(false);
                            }
                          }});
    if (isPDFName(path))
      activities.push_back({PKNShareActivityType::print, KNString::IDS_PRINTDOCUMENT_COMMAND_LABEL(), [path](auto done) {
                              ui::Window* window = keyWindow();
                              auto operation = std::make_shared<ui::PrintOperation>(path);
                              operation->job_name = fs::path(path).filename().string();
                              std::weak_ptr<ui::PrintOperation> weak = operation;
                              operation->set_finish([done, weak](ui::PrintResult result) {
                                done(result == ui::PrintResult::kCompleted);
                                if (auto job = weak.lock()) endLater(job);
                              });
                              if (!window || !operation->ok() || !operation->Present(*window)) {
                                done(false);
                                return;
                              }
                              if (!operation->finished()) running<ui::PrintOperation>().insert(operation);
                            }});
    activities.push_back({PKNShareActivityType::copy, KNString::IDS_COPY_STR(), [path](auto done) {
                            // The file goes on the clipboard as a file; the one
                            // shared may be a copy its caller removes when the
                            // sheet ends, so a copy of its own that lasts the
                            // session is what is pasted.
                            const fs::path folder = folivo::PKNMailShare::shared().makeTemporaryCopyFolder();
                            const fs::path kept = folder / fs::path(path).filename();
                            std::error_code error;
                            if (folder.empty() || !fs::copy_file(path, kept, fs::copy_options::overwrite_existing, error)) {
                              folivo::presentAlertWithTitle(KNString::IDS_UNABLE_TO_SAVE_TITLE_STR(), error.message());
                              done(false);
                              return;
                            }
                            ui::Pasteboard::General().SetFileURI(fileURI(kept.string()));
                            done(true);
                          }});
    activities.push_back({PKNShareActivityType::saveCopy, KNString::IDS_SAVEACOPY_COMMAND_LABEL(), save_copy});
  } else {
    activities.push_back({PKNShareActivityType::mail, KNString::IDS_EMAILFILE_COMMAND_LABEL(), [item, url](auto done) {
                            ui::MailMessage message;
                            message.subject = item.subjectForActivityType(PKNShareActivityType::mail);
                            message.body = url;
                            composeMail(std::move(message), done);
                          }});
    activities.push_back({PKNShareActivityType::openLink, KNString::IDS_OPEN_IN_STR(), [url](auto done) {
                            done(ui::Application::Shared().OpenUrl(url));
                          }});
    activities.push_back({PKNShareActivityType::copy, KNString::IDS_COPY_STR(), [url](auto done) {
                            ui::Pasteboard::General().SetString(url);
                            done(true);
                          }});
  }
  return activities;
}

void PKNShareAction::shareItems(const std::vector<PKNShareServiceItem>& items,
                                const std::vector<PKNShareCustomActivity>& custom_activities,
                                const std::set<std::string>& excluded_activity_types, const ui::Rect& rect,
                                ui::View* view, const std::string& file_type_analytics,
                                const std::string& url_type_analytics, Completion completion) {
  std::vector<Activity> activities;
  if (!items.empty())
    for (Activity& activity : activitiesFor(items.front()))
      if (!excluded_activity_types.count(activity.type)) activities.push_back(std::move(activity));
  for (const PKNShareCustomActivity& custom : custom_activities) activities.push_back({custom.type, custom.title, custom.perform});

  // The end of the sheet, once: the report, then the caller. The sheet
  // may outlive its end; what the caller gave goes with the end.
  struct End {
    std::string file_type, url_type;
    Completion completion;
    bool done = false;
  };
  auto end = std::make_shared<End>(End{file_type_analytics, url_type_analytics, std::move(completion)});
  auto finish = [end](const std::string& activity_type, bool completed) {
    if (end->done) return;
    end->done = true;
    if (auto analytics = KNZFKAnalytics::shared())
      analytics->trackShareViaNativeActivity(end->file_type, end->url_type, activity_type, std::nullopt);
    if (Completion completion = std::exchange(end->completion, nullptr)) completion(completed);
  };

  auto sheet = ui::AlertController::Make("", "", ui::AlertController::Style::kActionSheet);
  // Its actions alone show; its window says what is shared.
  if (!items.empty())
    sheet->window_title =
        items.front().isFileURL()
            ? replacingTokens(KNString::IDS_SHARE_NAMED_FILE_STR(),
                              {{"$FILE_NAME$", fs::path(items.front().filePath()).filename().string()}})
            : KNString::IDS_SHARE_LINK_LABEL();
  for (const Activity& activity : activities) {
    sheet->AddAction({activity.title, ui::AlertAction::Style::kDefault,
                      [activity, finish](const ui::AlertAction&) {
                        activity.perform([type = activity.type, finish](bool completed) { finish(type, completed); });
                      }});
  }
  sheet->AddAction({KNString::IDS_CANCEL_STR(), ui::AlertAction::Style::kCancel,
                    [finish](const ui::AlertAction&) { finish("", false); }});
  sheet->modal_presentation_style = ui::PresentationStyle::kPopover;
  if (auto* popover = sheet->popover_presentation_controller(); popover && view) {
    popover->set_source_view(view->shared_from_this());
    popover->set_source_rect(rect);
  }
  sheet_ = sheet;
  pods::frontmostPresentViewController(sheet, true, __FILE__, __LINE__, true);
}

}  // namespace app
