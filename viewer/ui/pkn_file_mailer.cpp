/*
 * Keeps one process-wide mailer behind a mutex, and makes the recorder only when shared() finds
 * the slot empty.
 */
#include "viewer/ui/pkn_file_mailer.h"

#include <mutex>

namespace folivo {

namespace {

std::mutex& MailerMutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<PKNFileMailer>& Installed() {
  static std::shared_ptr<PKNFileMailer> installed;
  return installed;
}

}  // namespace

PKNFileMailer& PKNFileMailer::shared() {
  std::lock_guard lock(MailerMutex());
  if (!Installed()) Installed() = std::make_shared<PKNFileMailerRecorder>();
  return *Installed();
}

std::shared_ptr<PKNFileMailer> PKNFileMailer::install(std::shared_ptr<PKNFileMailer> mailer) {
  std::lock_guard lock(MailerMutex());
  // Moving out empties the slot: after a null install the next shared() makes a fresh recorder,
  // without the earlier one's requests.
  std::shared_ptr<PKNFileMailer> previous = std::move(Installed());
  Installed() = std::move(mailer);
  return previous;
}

}  // namespace folivo
