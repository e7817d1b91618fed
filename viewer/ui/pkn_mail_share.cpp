/*
 * Builds mails and hands them to the desktop's mail program, and keeps the folder of temporary
 * copies. Both ways of mailing fill a MailComposer and end in present, which keeps it in mailer_
 * and shows the no-mail alert if the handover fails, at once or later. A mailto: URL is split into
 * its parts first and decoded piece by piece afterwards, so encoded separators stay part of the
 * text.
 */
#include "viewer/ui/pkn_mail_share.h"

#include <cctype>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "docapi/nq/utilities.h"
#include "platform/files/files.h"
#include "platform/ui/application.h"
#include "platform/ui/window.h"
#include "pods/building-blocks/file_utilities.h"
#include "viewer/ui/kn_alert.h"
#include "viewer/ui/pv_string.h"

namespace folivo {

namespace {

// Returns at least one piece, which lets callers read the first without a check: "a,,b" gives "a",
// "" and "b", and empty text gives one empty piece. The pieces are views into text and must not
// outlive it.
std::vector<std::string_view> splitAt(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    pieces.push_back(text.substr(start, end == std::string_view::npos ? text.npos : end - start));
    if (end == std::string_view::npos) return pieces;
    start = end + 1;
  }
}

// Percent-decoded text; text that is not well encoded stays as written.
// NUL bytes are dropped: no field of a mail can carry them.
std::string decoded(std::string_view text) {
  // The input's size is room enough, since decoding only shortens: the three bytes of "%20" become
  // one.
  std::string out(text.size(), '\0');
  const std::ptrdiff_t n =
      nq::percentDecode(text, reinterpret_cast<std::uint8_t*>(out.data()), out.size());
  if (n < 0) out.assign(text);
  else out.resize(static_cast<std::size_t>(n));
  std::erase(out, '\0');
  return out;
}

// The addresses of a list: split at "," before decoding, so that an
// encoded comma stays inside its address; empty pieces are no addresses.
std::vector<std::string> addresses(std::string_view list) {
  std::vector<std::string> out;
  for (std::string_view piece : splitAt(list, ','))
    if (std::string address = decoded(piece); !address.empty()) out.push_back(std::move(address));
  return out;
}

}  // namespace

PKNMailShare::PKNMailShare() {
  // Runs before this instance can make a folder, so it removes only what was there earlier.
  removeTemporaryCopies();
  std::atexit(&PKNMailShare::removeTemporaryCopies);
}

PKNMailShare& PKNMailShare::shared() {
  // The instance is not destroyed at exit; the function registered with atexit is static and does
  // the clearing without it.
  static auto* share = new PKNMailShare;  // for the whole run
  return *share;
}

std::filesystem::path PKNMailShare::temporaryCopiesFolder() {
  const std::string caches = platform::files::CachesFolder();
  if (caches.empty()) return {};
  return std::filesystem::path(caches) / "mail-attachments";
}

std::filesystem::path PKNMailShare::makeTemporaryCopyFolder() {
  const std::filesystem::path root = temporaryCopiesFolder();
  if (root.empty()) return {};
  platform::files::PrivateFolder(root.string());
  // mkdtemp writes the unique name over the six X's in place, so it needs a writable string, and
  // that same string is then the result.
  std::string pattern = (root / "copy-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return {};
  return pattern;
}

void PKNMailShare::removeTemporaryCopies() {
  const std::filesystem::path root = temporaryCopiesFolder();
  if (root.empty()) return;
  // With an error code remove_all reports a failure instead of throwing it, which matters at exit,
  // where an escaping exception would end the process. The result is ignored.
  std::error_code error;
  std::filesystem::remove_all(root, error);
}

void PKNMailShare::processMailToURL(std::string_view url, platform::ui::MailMessage& message) {
  const std::string_view scheme = PKNMailShareConstants::mailtoScheme;
  // The size is tested first so that the character after the scheme exists: "mailto" alone has six
  // characters and no index 6. The comparison is case-sensitive, so "MAILTO:" is another scheme
  // here.
  if (url.size() <= scheme.size() || url.substr(0, scheme.size()) != scheme ||
      url[scheme.size()] != ':')
    return;
  // Only the first two parts are used, so a second "?" ends the query: "a?subject=one?two" gives
  // the subject "one".
  const std::vector<std::string_view> parts = splitAt(url.substr(scheme.size() + 1), '?');
  std::vector<std::string> to = addresses(parts[0]);
  if (parts.size() > 1) {
    for (std::string_view parameter : splitAt(parts[1], '&')) {
      const std::vector<std::string_view> pair = splitAt(parameter, '=');
      std::string key(pair[0]);
      // tolower is undefined for negative values other than EOF, hence the cast for bytes above
      // 127.
      for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      const std::string_view raw = pair.size() > 1 ? pair[1] : std::string_view();
      if (key == PKNMailShareConstants::subjectKey) {
        message.subject = decoded(raw);
      } else if (key == PKNMailShareConstants::bodyKey) {
        message.body = decoded(raw);
      } else if (key == PKNMailShareConstants::toKey) {
        // Recipients add to those of the path, while a later cc, bcc, subject or body replaces an
        // earlier one.
        for (std::string& address : addresses(raw)) to.push_back(std::move(address));
      } else if (key == PKNMailShareConstants::ccKey) {
        message.cc = addresses(raw);
      } else if (key == PKNMailShareConstants::bccKey) {
        message.bcc = addresses(raw);
      }
    }
  }
  // Replaces the recipients the message had, even with an empty list.
  message.to = std::move(to);
}

void PKNMailShare::tellNoMailProgram(const std::string& failure, const std::optional<Instead>& instead) {
  // The alert names what the desktop's helper said (xdg-email's own
  // words) and offers what can be done instead.
  const std::string fix = viewerString("IDS_NO_EMAIL_CONFIGURED_HOW_TO_FIX");
  KNAlert alert(viewerString("IDS_NO_EMAIL_CONFIGURED"), failure.empty() ? fix : failure + "\n\n" + fix);
  // An Instead without an action counts as none, and its otherwise is then not used either.
  if (instead && instead->action) {
    alert.setCancelButton(viewerString("IDS_OK_STR"), instead->otherwise);
    alert.setButton(instead->title, instead->action);
  }
  alert.show();
}

bool PKNMailShare::present(std::unique_ptr<platform::ui::MailComposer> composer, std::optional<Instead> instead) {
  platform::ui::Window* window = platform::ui::Application::Shared().key_window();
  // Replaces the composer of the previous mail, which is destroyed here.
  mailer_ = std::move(composer);
  // Holds a copy of instead, because the finish callback may run after present has returned.
  const auto noMailProgram = [instead](const std::string& failure) { tellNoMailProgram(failure, instead); };
  // The desktop's helper may start and only then find no mail program set
  // up: the same alert, when it says so.
  mailer_->set_finish([noMailProgram](platform::ui::MailComposer::Result result, const std::string& failure) {
    if (result == platform::ui::MailComposer::Result::kNoMailProgram) noMailProgram(failure);
  });
  // True means only that the mail was handed over; the finish callback may still bring the alert
  // later.
  if (!window || !mailer_->Present(*window)) {
    noMailProgram("");
    return false;
  }
  return true;
}

bool PKNMailShare::emailFileAtURL(const std::string& path, const std::string& fileTitle,
                                  const std::optional<std::string>& mailToURL, std::optional<Instead> instead) {
  auto composer = std::make_unique<platform::ui::MailComposer>();
  platform::ui::MailMessage& message = composer->message();
  message.subject = formatWithArgument(viewerString("IDS_EMAILING_STR"), fileTitle);
  // Applied after the default subject is set, so a subject in the URL wins.
  if (mailToURL) processMailToURL(*mailToURL, message);
  // The type comes from the title and not from the path, and is left empty when the title gives
  // none.
  message.attachments.push_back(
      {path, pods::mimeTypeForPath(fileTitle).value_or(""), fileTitle});
  return present(std::move(composer), std::move(instead));
}

bool PKNMailShare::emailContent(const std::string& content, const std::string& title) {
  auto composer = std::make_unique<platform::ui::MailComposer>();
  composer->message().subject = title;
  composer->message().body = content;
  return present(std::move(composer));
}

}  // namespace folivo
