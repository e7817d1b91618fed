// A mail composed by the application and handed to the desktop's mail
// program, which shows it to the user to finish and send: its subject,
// recipients, copies, body and attached files.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/back_end.h"

namespace platform::ui {

class Window;

struct MailAttachment {
  std::string path;
  std::string mimeType;  // empty when none is known
  std::string fileName;

  bool operator==(const MailAttachment&) const = default;
};

struct MailMessage {
  std::string subject;
  std::vector<std::string> to;
  std::vector<std::string> cc;
  std::vector<std::string> bcc;
  std::string body;  // plain text
  std::vector<MailAttachment> attachments;

  bool operator==(const MailMessage&) const = default;
};

class MailComposer {
 public:
  // kNoMailProgram: the desktop's helper started but found no mail program.
  enum class Result { kHandedOver, kNoMailProgram };

  MailMessage& message() { return message_; }
  const MailMessage& message() const { return message_; }
  // failure: the desktop helper's words, with kNoMailProgram.
  void set_finish(std::function<void(Result, const std::string& failure)> finish) { finish_ = std::move(finish); }

  // Hands the mail over through the window's back end; the finish comes
  // when the mail program has it, or when the desktop finds none. False,
  // without a finish, when no mail program could be asked.
  bool Present(Window& window);

 private:
  MailMessage message_;
  std::function<void(Result, const std::string&)> finish_;
};

}  // namespace platform::ui
