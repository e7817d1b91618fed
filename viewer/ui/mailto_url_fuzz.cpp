// libFuzzer harness: any bytes as a mailto: URL (and the same bytes behind
// the scheme), applied to a mail. Nothing may trip a sanitizer; no field
// may hold a NUL byte or an empty recipient.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/ui/mail_composer.h"
#include "viewer/ui/pkn_mail_share.h"

namespace {

void checkMailtoFields(const platform::ui::MailMessage& message) {
  for (const auto* list : {&message.to, &message.cc, &message.bcc})
    for (const std::string& address : *list)
      if (address.empty() || address.find('\0') != std::string::npos) std::abort();
  if (message.subject.find('\0') != std::string::npos ||
      message.body.find('\0') != std::string::npos)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  for (const std::string& url : {bytes, "mailto:" + bytes}) {
    platform::ui::MailMessage message;
    folivo::PKNMailShare::processMailToURL(url, message);
    checkMailtoFields(message);
  }
  return 0;
}
