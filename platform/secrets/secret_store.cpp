#include "platform/secrets/secret_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>
#include <thread>

#include "platform/files/files.h"
#include "platform/secrets/libsecret_library.h"

namespace platform::secrets {
namespace {

constexpr char kStoreFailed[] = "The sign-in details could not be saved.";
constexpr char kReadFailed[] = "The sign-in details could not be read.";
constexpr char kRemoveFailed[] = "The sign-in details could not be removed.";
constexpr char kStoreUnanswered[] = "The keyring did not answer in time, so the sign-in details were not saved.";
constexpr char kReadUnanswered[] = "The keyring did not answer in time, so the sign-in details could not be read.";
constexpr char kRemoveUnanswered[] = "The keyring did not answer in time, so the sign-in details were not removed.";

// A cancelled call ends at once (GDBus drops the pending reply, libsecret
// dismisses its prompt); this long is left for it before giving up on it.
constexpr std::chrono::milliseconds kCancelGrace{1000};

const SecretSchema& Schema() {
  static const SecretSchema schema = {kSchemaName,
                                      SECRET_SCHEMA_NONE,
                                      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return schema;
}

void SetError(std::string* error, const char* text) {
  if (error) *error = text;
}

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// The two attributes as libsecret takes them; the strings must outlive it.
class Attributes {
 public:
  Attributes(const SecretLibrary& library, const std::string& service, const std::string& account)
      : library_(library),
        table_(library.g_hash_table_new(library.g_str_hash, library.g_str_equal)) {
    library.g_hash_table_insert(table_, const_cast<char*>("service"), const_cast<char*>(service.c_str()));
    library.g_hash_table_insert(table_, const_cast<char*>("account"), const_cast<char*>(account.c_str()));
  }
  ~Attributes() { library_.g_hash_table_unref(table_); }
  Attributes(const Attributes&) = delete;
  Attributes& operator=(const Attributes&) = delete;
  GHashTable* get() const { return table_; }

 private:
  const SecretLibrary& library_;
  GHashTable* table_;
};

// Attribute texts are C strings: a NUL inside would name another entry.
bool UsableKey(std::string_view service, std::string_view account) {
  return !service.empty() && service.find('\0') == service.npos && account.find('\0') == account.npos;
}

}  // namespace

SecretStore::SecretStore(Options options) : options_(std::move(options)) {}

SecretStore& SecretStore::Standard() {
  static SecretStore* store = [] {
    Options options;
    const char* keeper = std::getenv(kKeeperVariable);
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Without a bus, asking for the service would only wait for one to be started.
    const bool has_bus = (bus && *bus) || (runtime && *runtime && access((std::string(runtime) + "/bus").c_str(), F_OK) == 0);
    options.use_secret_service = has_bus && !(keeper && std::string_view(keeper) == "file");
    options.folder = files::ApplicationSupportFolder() + "/secrets";
    return new SecretStore(std::move(options));
  }();
  return *store;
}

SecretStore::Keeper SecretStore::keeper() {
  const std::lock_guard lock(mutex_);
  return keeper_;
}

bool SecretStore::UseService(Outcome first) {
  const bool failed = first == Outcome::kFailed || first == Outcome::kNoAnswer;
  if (first == Outcome::kNoService || (failed && keeper_ == Keeper::kUndecided)) {
    keeper_ = Keeper::kFile;
    return false;
  }
  keeper_ = Keeper::kSecretService;
  return true;
}

bool SecretStore::Store(std::string_view service, std::string_view account, std::string_view value,
                        std::string* error) {
  if (error) error->clear();
  if (!UsableKey(service, account) || value.size() > kMaxValueBytes) {
    SetError(error, kStoreFailed);
    return false;
  }
  const std::lock_guard lock(mutex_);
  if (options_.use_secret_service && keeper_ != Keeper::kFile) {
    const Outcome outcome = ServiceStore(service, account, value);
    if (UseService(outcome)) {
      if (outcome != Outcome::kDone) {
        SetError(error, outcome == Outcome::kNoAnswer ? kStoreUnanswered : kStoreFailed);
        return false;
      }
      // An older copy in a file would outlive the one in the service.
      FileRemove(service, account, nullptr);
      return true;
    }
  }
  keeper_ = Keeper::kFile;
  return FileStore(service, account, value, error);
}

std::optional<std::string> SecretStore::Lookup(std::string_view service, std::string_view account,
                                               std::string* error) {
  if (error) error->clear();
  if (!UsableKey(service, account)) return std::nullopt;
  const std::lock_guard lock(mutex_);
  if (options_.use_secret_service && keeper_ != Keeper::kFile) {
    std::string value;
    const Outcome outcome = ServiceLookup(service, account, value);
    if (UseService(outcome)) {
      if (outcome == Outcome::kDone) return value;
      if (outcome == Outcome::kFailed || outcome == Outcome::kNoAnswer) {
        SetError(error, outcome == Outcome::kNoAnswer ? kReadUnanswered : kReadFailed);
        return std::nullopt;
      }
      // Kept by a run that had no service: moved into it now.
      std::optional<std::string> left = FileLookup(service, account, nullptr);
      if (left && ServiceStore(service, account, *left) == Outcome::kDone) FileRemove(service, account, nullptr);
      return left;
    }
  }
  keeper_ = Keeper::kFile;
  return FileLookup(service, account, error);
}

bool SecretStore::Remove(std::string_view service, std::string_view account, std::string* error) {
  if (error) error->clear();
  if (!UsableKey(service, account)) return true;
  const std::lock_guard lock(mutex_);
  if (options_.use_secret_service && keeper_ != Keeper::kFile) {
    const Outcome outcome = ServiceRemove(service, account);
    if (UseService(outcome) && (outcome == Outcome::kFailed || outcome == Outcome::kNoAnswer)) {
      SetError(error, outcome == Outcome::kNoAnswer ? kRemoveUnanswered : kRemoveFailed);
      return false;
    }
  }
  return FileRemove(service, account, error);
}

SecretStore::Outcome SecretStore::Ask(std::function<Outcome(GCancellable*, std::string&)> call,
                                      std::string& value) {
  const SecretLibrary* library = SecretLibraryTable().get();
  if (!library) return Outcome::kNoService;
  if (unanswered_) return Outcome::kNoAnswer;
  // Shared with the call's thread, which may outlive this wait.
  struct Pending {
    explicit Pending(const SecretLibrary& l) : library(l), cancellable(l.g_cancellable_new()) {}
    ~Pending() { library.g_object_unref(cancellable); }
    const SecretLibrary& library;
    GCancellable* const cancellable;
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    Outcome outcome = Outcome::kFailed;
    std::string value;
  };
  const auto pending = std::make_shared<Pending>(*library);
  try {
    std::thread([pending, call = std::move(call)] {
      std::string answer;
      const Outcome outcome = call(pending->cancellable, answer);
      const std::lock_guard lock(pending->mutex);
      pending->outcome = outcome;
      pending->value = std::move(answer);
      pending->done = true;
      pending->answered.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return Outcome::kFailed;
  }
  std::unique_lock lock(pending->mutex);
  if (!pending->answered.wait_for(lock, options_.deadline, [&] { return pending->done; })) {
    library->g_cancellable_cancel(pending->cancellable);
    pending->answered.wait_for(lock, kCancelGrace, [&] { return pending->done; });
    // Whatever the cancelled call says, it did not answer in time.
    unanswered_ = true;
    return Outcome::kNoAnswer;
  }
  value = std::move(pending->value);
  return pending->outcome;
}

SecretStore::Outcome SecretStore::ServiceStore(std::string_view service, std::string_view account,
                                               std::string_view value) {
  std::string unused;
  return Ask(
      [service = std::string(service), account = std::string(account), value = std::string(value)](
          GCancellable* cancellable, std::string&) {
        const SecretLibrary& library = *SecretLibraryTable().get();
        const Attributes attributes(library, service, account);
        SecretValue* secret =
            library.secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain");
        const std::string label = "Folivo: " + service + (account.empty() ? "" : " (" + account + ")");
        GError* failure = nullptr;
        // False without an error too: a prompt the user dismissed.
        const gboolean stored = library.secret_password_storev_binary_sync(
            &Schema(), attributes.get(), nullptr, label.c_str(), secret, cancellable, &failure);
        library.secret_value_unref(secret);
        if (failure) library.g_error_free(failure);
        return stored ? Outcome::kDone : Outcome::kFailed;
      },
      unused);
}

SecretStore::Outcome SecretStore::ServiceLookup(std::string_view service, std::string_view account,
                                                std::string& value) {
  return Ask(
      [service = std::string(service), account = std::string(account)](GCancellable* cancellable,
                                                                        std::string& found) {
        const SecretLibrary& library = *SecretLibraryTable().get();
        const Attributes attributes(library, service, account);
        GError* failure = nullptr;
        SecretValue* secret =
            library.secret_password_lookupv_binary_sync(&Schema(), attributes.get(), cancellable, &failure);
        if (failure) {
          library.g_error_free(failure);
          if (secret) library.secret_value_unref(secret);
          return Outcome::kFailed;
        }
        if (!secret) return Outcome::kAbsent;
        gsize length = 0;
        const gchar* bytes = library.secret_value_get(secret, &length);
        const bool fits = length <= kMaxValueBytes;
        if (fits) found.assign(bytes, length);
        library.secret_value_unref(secret);
        return fits ? Outcome::kDone : Outcome::kFailed;
      },
      value);
}

SecretStore::Outcome SecretStore::ServiceRemove(std::string_view service, std::string_view account) {
  std::string unused;
  return Ask(
      [service = std::string(service), account = std::string(account)](GCancellable* cancellable,
                                                                        std::string&) {
        const SecretLibrary& library = *SecretLibraryTable().get();
        const Attributes attributes(library, service, account);
        GError* failure = nullptr;
        library.secret_password_clearv_sync(&Schema(), attributes.get(), cancellable, &failure);
        if (!failure) return Outcome::kDone;
        library.g_error_free(failure);
        return Outcome::kFailed;
      },
      unused);
}

std::string SecretStore::EntryPath(std::string_view service, std::string_view account, std::string* error) {
  const std::string& folder = options_.folder;
  const std::string name = Hex(service) + "." + Hex(account);
  if (folder.empty() || name.size() > 200) {
    SetError(error, kStoreFailed);
    return "";
  }
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(folder).parent_path(), ignored);
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    SetError(error, kStoreFailed);
    return "";
  }
  // A link, or a folder of someone else's, would hand them the secrets.
  struct stat info {};
  if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid() ||
      ((info.st_mode & 077) != 0 && chmod(folder.c_str(), 0700) != 0)) {
    SetError(error, kStoreFailed);
    return "";
  }
  return folder + "/" + name;
}

bool SecretStore::FileStore(std::string_view service, std::string_view account, std::string_view value,
                            std::string* error) {
  const std::string path = EntryPath(service, account, error);
  if (path.empty()) return false;
  // Written beside and renamed over, so that a failed write leaves the old value whole.
  const std::string partial = path + ".new";
  unlink(partial.c_str());
  const int fd = open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  bool written = fd >= 0 && fchmod(fd, 0600) == 0;
  for (std::size_t done = 0; written && done < value.size();) {
    const ssize_t n = write(fd, value.data() + done, value.size() - done);
    if (n < 0 && errno == EINTR) continue;
    written = n > 0;
    if (written) done += static_cast<std::size_t>(n);
  }
  written = written && fsync(fd) == 0;
  if (fd >= 0 && close(fd) != 0) written = false;
  if (!written || rename(partial.c_str(), path.c_str()) != 0) {
    unlink(partial.c_str());
    SetError(error, kStoreFailed);
    return false;
  }
  return true;
}

std::optional<std::string> SecretStore::FileLookup(std::string_view service, std::string_view account,
                                                   std::string* error) {
  const std::string path = EntryPath(service, account, error);
  if (path.empty()) return std::nullopt;
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT) SetError(error, kReadFailed);
    return std::nullopt;
  }
  const std::unique_ptr<int, void (*)(int*)> closer(new int(fd), [](int* f) {
    close(*f);
    delete f;
  });
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != getuid() ||
      static_cast<std::size_t>(info.st_size) > kMaxValueBytes) {
    SetError(error, kReadFailed);
    return std::nullopt;
  }
  if ((info.st_mode & 077) != 0) fchmod(fd, 0600);
  std::string value(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t done = 0;
  while (done < value.size()) {
    const ssize_t n = read(fd, value.data() + done, value.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  if (done != value.size()) {
    SetError(error, kReadFailed);
    return std::nullopt;
  }
  return value;
}

bool SecretStore::FileRemove(std::string_view service, std::string_view account, std::string* error) {
  const std::string path = EntryPath(service, account, nullptr);
  if (path.empty()) return true;  // no folder, so no entry
  if (unlink(path.c_str()) != 0 && errno != ENOENT) {
    SetError(error, kRemoveFailed);
    return false;
  }
  return true;
}

}  // namespace platform::secrets
