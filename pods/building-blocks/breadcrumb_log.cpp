/*
 * Writes log lines into a file used as a ring and reads back the ring left by the previous run.
 * The constructor moves the last run's file aside and starts an empty one; logAsync passes lines
 * to a queue, where logData writes each at the next write position. That position is stored as an
 * attribute on the file itself, so it survives the process and lets getLogDataForPreviousRun put
 * the two halves in order.
 */
#include "pods/building-blocks/breadcrumb_log.h"

#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "platform/files/files.h"

namespace pods {

namespace {

// The local date and time in the user's short form (numeric date, hours and minutes).
std::string ShortTimeStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char text[128] = "";
  // An empty name takes the time format from the user's environment without touching the
  // process-wide locale; if that fails, the current one is used.
  if (locale_t user = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0))) {
    strftime_l(text, sizeof text, "%x %H:%M", &tm, user);
    freelocale(user);
  } else {
    std::strftime(text, sizeof text, "%x %H:%M", &tm);
  }
  return text;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // write may accept only part of the bytes, so the rest is tried again from where it stopped.
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

BBBreadcrumbLog& BBBreadcrumbLog::shared() {
  // Never freed: lines may be logged until the process ends.
  static BBBreadcrumbLog* const log = new BBBreadcrumbLog(platform::files::ApplicationSupportFolder());
  return *log;
}

BBBreadcrumbLog::BBBreadcrumbLog(const std::string& folder)
    : current_log_path_(folder + "/breadcrumbs.log"), previous_log_path_(folder + "/breadcrumbs-previous.log") {
  std::error_code ignored;
  platform::files::PrivateFolder(folder);
  // The older log must go first, so that a run without a current log leaves no previous one.
  std::filesystem::remove(previous_log_path_, ignored);
  // A rename keeps the file's extended attribute with it.
  if (std::filesystem::exists(current_log_path_, ignored))
    std::filesystem::rename(current_log_path_, previous_log_path_, ignored);
  const int fd = open(current_log_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd >= 0) close(fd);
}

BBBreadcrumbLog::~BBBreadcrumbLog() = default;

void BBBreadcrumbLog::logAsync(bool async, bool timestamp, std::string message) {
  if (!enabled_) return;
  auto task = [this, timestamp, message = std::move(message)] {
    // The stamp is made when the task runs, so it shows the time of writing, not of the call.
    const std::string prefix = timestamp ? ShortTimeStamp() + ": " : std::string();
    logData(prefix + message + "\n");
  };
  if (async)
    logging_queue_.Async(std::move(task), "breadcrumb");
  else
    logging_queue_.Sync(task, "breadcrumb");
}

void BBBreadcrumbLog::logData(std::string_view bytes) {
  // Opened without O_CREAT: if the file has vanished, the line is dropped and the position returns
  // to 0.
  const int fd = open(current_log_path_.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    setNextWritePosition(0);
    return;
  }
  std::uint64_t p = next_write_position_;
  if (lseek(fd, static_cast<off_t>(p), SEEK_SET) >= 0 && WriteAll(fd, bytes)) {
    p += bytes.size();
  } else {
    // After a failed write the file offset tells how far it got, so a partly written line still
    // counts.
    const off_t at = lseek(fd, 0, SEEK_CUR);
    p = at < 0 ? 0 : static_cast<std::uint64_t>(at);
  }
  // With a preferred size of 1000, a 20-byte line at 990 ends at 1010; the file is cut there and
  // the next line starts at 0.
  if (p > preferred_log_size_) {
    // The crossing line stays whole; the stale tail of an earlier, longer
    // cycle goes.
    if (ftruncate(fd, static_cast<off_t>(p)) != 0) {
    }
    p = 0;
  }
  close(fd);
  setNextWritePosition(p);
}

void BBBreadcrumbLog::setNextWritePosition(std::uint64_t position) {
  next_write_position_ = position;
  const std::uint32_t value = static_cast<std::uint32_t>(position);
  char bytes[4];
  // Lowest byte first, whatever the machine: 300 is stored as 2c 01 00 00.
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xff);
  platform::files::SetAttribute(current_log_path_, BBBreadcrumbLogConstants::xattrNextWritePosKey,
                                std::string_view(bytes, 4));
}

std::optional<std::string> BBBreadcrumbLog::getLogDataForPreviousRun() const {
  const int fd = open(previous_log_path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string data;
  char buffer[65536];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) data.append(buffer, static_cast<std::size_t>(n));
  close(fd);
  std::uint64_t position = 0;
  const std::optional<std::string> attribute =
      platform::files::GetAttribute(previous_log_path_, BBBreadcrumbLogConstants::xattrNextWritePosKey);
  // A missing or odd-sized attribute leaves 0, which reads the file from its start. The cast to an
  // unsigned byte stops values from 0x80 up spreading their sign into the higher bits.
  if (attribute && attribute->size() == 4)
    for (int i = 0; i < 4; ++i) position |= std::uint64_t{static_cast<std::uint8_t>((*attribute)[i])} << (8 * i);
  // substr throws when the start lies beyond the end.
  if (position > data.size()) position = data.size();
  // What follows the position is older, so "ccbb" with position 2 gives "bbcc". The older part may
  // begin in the middle of a line.
  return data.substr(position) + data.substr(0, position);
}

void BBBreadcrumbLog::drain() {
  // An empty task waits its turn behind the lines already queued.
  logging_queue_.Sync([] {}, "breadcrumb drain");
}

}  // namespace pods
