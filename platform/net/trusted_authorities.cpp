/*
 * Decides which extra certificate authorities requests trust, and keeps the installed ones in one
 * mutex-guarded state. SetInstalledCAFile first walks the path from / down looking for places
 * others can write to, then reads the file and swaps in the result with the reason for a refusal.
 * CurrentTrustedAuthorities prefers the file named by the setting, read afresh at each call, over
 * the installed copy.
 */
#include "platform/net/trusted_authorities.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <deque>
#include <mutex>

#include "platform/net/http_client.h"
#include "platform/settings/user_defaults.h"

namespace platform::net {
namespace {

// An authority file is a few certificates; a larger one is not one.
constexpr off_t kMaxAuthorityFileBytes = 1 << 20;
// Links followed on the way before the path counts as a loop.
constexpr int kMaxLinks = 40;

// Empty parts are dropped, so "/a//b/" gives a and b.
std::deque<std::string> Components(const std::string& path) {
  std::deque<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = path.find('/', start);
    const std::size_t end = slash == std::string::npos ? path.size() : slash;
    if (end > start) parts.emplace_back(path.substr(start, end - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return parts;
}

std::string Parent(const std::string& folder) {
  const std::size_t slash = folder.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : folder.substr(0, slash);
}

// The whole file, or why not.
std::string ReadAuthorities(const std::string& path, std::string* reason) {
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info {};
  // Type and size are taken from the open descriptor, so they describe the very file that is read.
  if (descriptor < 0 || fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
    if (descriptor >= 0) close(descriptor);
    *reason = path + " cannot be read";
    return "";
  }
  std::string text;
  // A file over 1 MiB is left unread; the text stays empty and the file is refused below as
  // holding no certificate.
  if (info.st_size <= kMaxAuthorityFileBytes) {
    text.resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < text.size()) {
      // read may return fewer bytes than asked for, hence the loop. If the file ends early, text
      // is cut to what arrived.
      const ssize_t n = read(descriptor, text.data() + done, text.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    text.resize(done);
  }
  close(descriptor);
  if (text.find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
    *reason = path + " holds no certificate";
    return "";
  }
  return text;
}

struct State {
  std::mutex mutex;
  // Starts as an empty object, so callers can use the pointer without a null check.
  std::shared_ptr<const TrustedAuthorities> installed = std::make_shared<TrustedAuthorities>();
  std::string refused;
};

State& TheState() {
  static auto* state = new State;
  return *state;
}

}  // namespace

std::string WhyAuthorityFileIsOpen(const std::string& path) {
  if (path.empty() || path[0] != '/') return path + " is not an absolute path";
  // The parts still to walk; at is the folder reached so far, with its links already resolved.
  // With a link /a/l to ../b, the path /a/l/f visits /a, then /a/l, then goes back to /, and on to
  // /b and /b/f.
  std::deque<std::string> pending = Components(path);
  std::string at = "/";
  int links = 0;
  const auto open_to_others = [](const std::string& where, const struct stat& info) {
    return (info.st_mode & (S_IWGRP | S_IWOTH)) != 0
               ? "others can write to " + where
               : std::string();
  };
  // Components yields no part for the root, so it is checked by itself.
  struct stat info {};
  if (lstat("/", &info) != 0) return "/ cannot be read";
  if (std::string open = open_to_others("/", info); !open.empty()) return open;
  while (!pending.empty()) {
    const std::string part = pending.front();
    pending.pop_front();
    if (part == ".") continue;
    // Dropping the last name is right because at holds no links.
    if (part == "..") {
      at = Parent(at);
      continue;
    }
    const std::string next = at == "/" ? "/" + part : at + "/" + part;
    if (lstat(next.c_str(), &info) != 0) return path + " cannot be read";
    if (S_ISLNK(info.st_mode)) {
      // A link's own mode means nothing; its folder was checked, and what
      // it leads to is checked from where it leads.
      if (++links > kMaxLinks) return path + " leads round in links";
      std::string target(PATH_MAX, '\0');
      // readlink does not end the text with a null and cuts it silently, so a full buffer counts
      // as a failure.
      const ssize_t n = readlink(next.c_str(), target.data(), target.size());
      if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return path + " cannot be read";
      target.resize(static_cast<std::size_t>(n));
      // A relative target goes on from the link's own folder, which at still names.
      if (target[0] == '/') at = "/";
      std::deque<std::string> inner = Components(target);
      // The target's parts go in front, so what followed the link in the path is walked after
      // them.
      pending.insert(pending.begin(), inner.begin(), inner.end());
      continue;
    }
    if (std::string open = open_to_others(next, info); !open.empty()) return open;
    at = next;
  }
  if (!S_ISREG(info.st_mode)) return path + " is not a file";
  return "";
}

namespace {

// The file's certificates when it is taken; reason says why not (the
// sentence every place that tells of the refusal uses) when it is not.
std::string TakenAuthorities(const std::string& path, std::string* reason) {
  std::string why = WhyAuthorityFileIsOpen(path);
  std::string pem;
  if (why.empty()) pem = ReadAuthorities(path, &why);
  if (why.empty()) return pem;
  *reason = "the authority file " + path + " is not used: " + why;
  return "";
}

}  // namespace

std::string WhyAuthorityFileIsRefused(const std::string& path) {
  std::string reason;
  // Does the full walk and read and drops the text, so the answer matches what SetInstalledCAFile
  // would give.
  TakenAuthorities(path, &reason);
  return reason;
}

std::string SetInstalledCAFile(const std::string& path) {
  // The file is read before the lock is taken, so slow storage does not hold up requests. Those
  // holding the earlier pointer keep that object unchanged.
  auto authorities = std::make_shared<TrustedAuthorities>();
  std::string reason;
  if (!path.empty()) {
    authorities->pem = TakenAuthorities(path, &reason);
    if (reason.empty()) authorities->file = path;
  }
  const std::lock_guard lock(TheState().mutex);
  TheState().installed = std::move(authorities);
  // Also clears an earlier reason when this file is taken or the path is empty.
  TheState().refused = reason;
  return reason;
}

std::shared_ptr<const TrustedAuthorities> CurrentTrustedAuthorities() {
  const std::optional<std::string> setting = settings::UserDefaults::Standard().StringForKey(kCAFileSetting);
  if (setting && !setting->empty()) {
    // Tests' own authorities, in files they write and replace as they go:
    // read as they are at each request.
    auto authorities = std::make_shared<TrustedAuthorities>();
    authorities->file = *setting;
    std::string unread;
    // The reason for a failed read is dropped here; the result then names the file but has an
    // empty pem.
    authorities->pem = ReadAuthorities(*setting, &unread);
    return authorities;
  }
  const std::lock_guard lock(TheState().mutex);
  return TheState().installed;
}

std::string TrustedCAFile() { return CurrentTrustedAuthorities()->file; }

std::string RefusedCAFileReason() {
  const std::lock_guard lock(TheState().mutex);
  return TheState().refused;
}

}  // namespace platform::net
