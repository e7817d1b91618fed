// Mailing a file or a text through the desktop's mail program, filled from
// a mailto: URL when one is given (recipients, copies, subject, body).
// Temporary copies made to be mailed live in folders of their own under
// the cache folder until the application exits or starts again: the mail
// program may read them long after it was handed the mail.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/ui/mail_composer.h"

namespace folivo {

struct PKNMailShareConstants {
  static constexpr const char* mailtoScheme = "mailto";
  static constexpr const char* subjectKey = "subject";
  static constexpr const char* bodyKey = "body";
  static constexpr const char* toKey = "to";
  static constexpr const char* ccKey = "cc";
  static constexpr const char* bccKey = "bcc";
};

class PKNMailShare {
 public:
  // The one instance; made on first use, which also removes the temporary
  // copies an earlier run left.
  static PKNMailShare& shared();

  // A mail with the file attached under its title, the subject made from
  // the title, then the mailto: URL applied. Without a mail program, the
  // no-mail alert. False when nothing was handed over.
  // instead: where given, the no-mail alert offers it as its other button
  // (the share menu's Save a Copy).
  // otherwise: what the alert's OK does.
  struct Instead {
    std::string title;
    std::function<void()> action;
    std::function<void()> otherwise;
  };
  bool emailFileAtURL(const std::string& path, const std::string& fileTitle,
                      const std::optional<std::string>& mailToURL, std::optional<Instead> instead = std::nullopt);
  // The no-mail alert: that no mail program is set up, the desktop
  // helper's words (failure, when it said any), how to set one up, and
  // instead's button where given.
  static void tellNoMailProgram(const std::string& failure, const std::optional<Instead>& instead);
  // A mail of a plain-text body under the subject.
  bool emailContent(const std::string& content, const std::string& title);

  // Applies a mailto: URL: recipients ("," separates them; empty ones are
  // left out), copies, blind copies, subject and body. A URL of another
  // scheme changes nothing.
  static void processMailToURL(std::string_view url, platform::ui::MailMessage& message);

  // A new folder for temporary copies to be mailed (empty path when none
  // can be made), and the folder that holds them all.
  std::filesystem::path makeTemporaryCopyFolder();
  static std::filesystem::path temporaryCopiesFolder();
  // Removes every temporary copy (at start and at exit).
  static void removeTemporaryCopies();

  // The composer of the last mail.
  const platform::ui::MailComposer* mailer() const { return mailer_.get(); }

 private:
  PKNMailShare();
  bool present(std::unique_ptr<platform::ui::MailComposer> composer, std::optional<Instead> instead = std::nullopt);

  std::unique_ptr<platform::ui::MailComposer> mailer_;
};

}  // namespace folivo
