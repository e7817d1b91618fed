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

// The same items matched by their attributes alone: a keyring locked since
// the session began holds the schema's name back from a search.
const SecretSchema& LooseSchema() {
  static const SecretSchema schema = [] {
    SecretSchema loose = Schema();
    loose.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
    return loose;
  }();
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

// What a call to the service has come to, shared between its thread and the
// caller waiting for it: the service reached, a prompt up.
struct Progress {
  std::mutex mutex;
  std::condition_variable changed;
  bool done = false;
  bool reached = false;
  bool prompting = false;
  // Since when the current wait counts: the call's start, or a prompt's start or end.
  std::chrono::steady_clock::time_point since = std::chrono::steady_clock::now();
};

// The call this thread runs for a waiting caller.
thread_local Progress* current_call = nullptr;

void Tell(bool Progress::*flag, bool value) {
  if (!current_call) return;
  const std::lock_guard lock(current_call->mutex);
  current_call->*flag = value;
  current_call->since = std::chrono::steady_clock::now();
  current_call->changed.notify_all();
}

// The service's own ways of showing a prompt, which the watched service's
// class wraps to tell the caller that the user is being asked.
decltype(SecretServiceClass::prompt_sync) parent_prompt_sync = nullptr;
decltype(SecretServiceClass::prompt_async) parent_prompt_async = nullptr;
decltype(SecretServiceClass::prompt_finish) parent_prompt_finish = nullptr;

GVariant* PromptSync(SecretService* self, SecretPrompt* prompt, GCancellable* cancellable,
                     const GVariantType* return_type, GError** error) {
  Tell(&Progress::prompting, true);
  GVariant* result = parent_prompt_sync(self, prompt, cancellable, return_type, error);
  Tell(&Progress::prompting, false);
  return result;
}

void PromptAsync(SecretService* self, SecretPrompt* prompt, const GVariantType* return_type,
                 GCancellable* cancellable, GAsyncReadyCallback callback, gpointer user_data) {
  Tell(&Progress::prompting, true);
  parent_prompt_async(self, prompt, return_type, cancellable, callback, user_data);
}

GVariant* PromptFinish(SecretService* self, GAsyncResult* result, GError** error) {
  Tell(&Progress::prompting, false);
  return parent_prompt_finish(self, result, error);
}

void WatchPrompts(gpointer klass, gpointer) {
  // GObject filled the class with the parent's functions before this runs.
  auto* service = static_cast<SecretServiceClass*>(klass);
  parent_prompt_sync = service->prompt_sync;
  parent_prompt_async = service->prompt_async;
  parent_prompt_finish = service->prompt_finish;
  service->prompt_sync = PromptSync;
  service->prompt_async = PromptAsync;
  service->prompt_finish = PromptFinish;
}

// The service, with a session open; null when it cannot be reached.
SecretService* OpenService(const SecretLibrary& library, GCancellable* cancellable) {
  static const GType watched = [&library] {
    GTypeQuery query{};
    library.g_type_query(library.secret_service_get_type(), &query);
    return library.g_type_register_static_simple(
        library.secret_service_get_type(), "FolivoWatchedSecretService", query.class_size,
        WatchPrompts, query.instance_size, nullptr, GTypeFlags(0));
  }();
  GError* failure = nullptr;
  SecretService* service = library.secret_service_open_sync(
      watched, nullptr, SECRET_SERVICE_OPEN_SESSION, cancellable, &failure);
  if (failure) library.g_error_free(failure);
  if (service) Tell(&Progress::reached, true);
  return service;
}

// Unlocks, behind the keyring's prompt, what a search of the entry's
// attributes finds locked. False when something stays locked: the user
// refused. found says whether anything matched.
bool UnlockMatching(const SecretLibrary& library, SecretService* keyring, GHashTable* attributes,
                    GCancellable* cancellable, bool& found) {
  GError* failure = nullptr;
  GList* items = library.secret_service_search_sync(
      keyring, &LooseSchema(), attributes,
      SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK), cancellable, &failure);
  bool unlocked = !failure;
  if (failure) library.g_error_free(failure);
  found = items != nullptr;
  for (GList* item = items; item; item = item->next)
    if (library.secret_item_get_locked(static_cast<SecretItem*>(item->data))) unlocked = false;
  if (items) library.g_list_free_full(items, library.g_object_unref);
  return unlocked;
}

// Unlocks the default keyring, behind its prompt, where it is locked. False
// when it stays locked; true also when there is none (a write makes it).
bool UnlockDefault(const SecretLibrary& library, SecretService* keyring,
                   GCancellable* cancellable) {
  GError* failure = nullptr;
  SecretCollection* collection = library.secret_collection_for_alias_sync(
      keyring, "default", SECRET_COLLECTION_NONE, cancellable, &failure);
  if (failure) library.g_error_free(failure);
  if (!collection) return !failure;
  bool unlocked = !library.secret_collection_get_locked(collection);
  if (!unlocked) {
    GList objects{collection, nullptr, nullptr};
    library.secret_service_unlock_sync(keyring, &objects, cancellable, nullptr, &failure);
    if (failure) library.g_error_free(failure);
    unlocked = !library.secret_collection_get_locked(collection);
  }
  library.g_object_unref(collection);
  return unlocked;
}

}  // namespace

SecretStore::SecretStore(Options options) : options_(std::move(options)) {}

SecretStore& SecretStore::Standard() {
  static SecretStore* store = [] {
    Options options;
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Without a bus, asking for the service would only wait for one to be started.
    const bool has_bus = (bus && *bus) || (runtime && *runtime && access((std::string(runtime) + "/bus").c_str(), F_OK) == 0);
    options.use_secret_service = has_bus;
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
  if (first == Outcome::kNoService ||
      (first == Outcome::kNoAnswer && keeper_ == Keeper::kUndecided)) {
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
        SetError(error, outcome == Outcome::kFailed ? kStoreFailed : kStoreUnanswered);
        return false;
      }
      FileClear(service, account);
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
  std::string left;
  const Local local = FileLookup(service, account, left);
  if (options_.use_secret_service && keeper_ != Keeper::kFile) {
    if (local == Local::kRemoved) {
      // Signed out by a run that had no service: the keyring's item goes now.
      const Outcome outcome = ServiceRemove(service, account);
      if (UseService(outcome) && outcome == Outcome::kDone) FileClear(service, account);
      return std::nullopt;
    }
    if (local == Local::kValue) {
      // Kept by a run that had no service, so newer than the keyring's: moved in.
      const Outcome outcome = ServiceStore(service, account, left);
      if (UseService(outcome) && outcome == Outcome::kDone) FileClear(service, account);
      return left;
    }
    std::string value;
    const Outcome outcome = ServiceLookup(service, account, value);
    if (UseService(outcome)) {
      if (outcome == Outcome::kDone) return value;
      if (outcome != Outcome::kAbsent)
        SetError(error, outcome == Outcome::kFailed ? kReadFailed : kReadUnanswered);
      return std::nullopt;
    }
  }
  keeper_ = Keeper::kFile;
  if (local == Local::kUnreadable) SetError(error, kReadFailed);
  if (local != Local::kValue) return std::nullopt;
  return left;
}

bool SecretStore::Remove(std::string_view service, std::string_view account, std::string* error) {
  if (error) error->clear();
  if (!UsableKey(service, account)) return true;
  const std::lock_guard lock(mutex_);
  if (options_.use_secret_service && keeper_ != Keeper::kFile) {
    const Outcome outcome = ServiceRemove(service, account);
    if (UseService(outcome) && outcome == Outcome::kDone) {
      FileClear(service, account);
      return true;
    }
  }
  // The keyring's item, if any, is left to a later run: the mark says it is
  // gone, so no lookup answers it in the meantime.
  return FileRemove(service, account, error);
}

SecretStore::Outcome SecretStore::Ask(std::function<Outcome(GCancellable*, std::string&)> call,
                                      std::string& value) {
  const SecretLibrary* library = SecretLibraryTable().get();
  if (!library) return Outcome::kNoService;
  if (unanswered_) return Outcome::kNoAnswer;
  // Shared with the call's thread, which may outlive this wait.
  struct Pending : Progress {
    explicit Pending(const SecretLibrary& l) : library(l), cancellable(l.g_cancellable_new()) {}
    ~Pending() { library.g_object_unref(cancellable); }
    const SecretLibrary& library;
    GCancellable* const cancellable;
    Outcome outcome = Outcome::kFailed;
    std::string value;
  };
  const auto pending = std::make_shared<Pending>(*library);
  try {
    std::thread([pending, call = std::move(call)] {
      current_call = pending.get();
      std::string answer;
      const Outcome outcome = call(pending->cancellable, answer);
      current_call = nullptr;
      const std::lock_guard lock(pending->mutex);
      pending->outcome = outcome;
      pending->value = std::move(answer);
      pending->done = true;
      pending->changed.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return Outcome::kFailed;
  }
  std::unique_lock lock(pending->mutex);
  // A prompt is the user's to answer: while one is up the call waits for
  // them, and the deadline counts again once it is gone.
  const auto bound = [&] {
    return pending->since + (pending->prompting ? options_.prompt_deadline : options_.deadline);
  };
  while (!pending->done && std::chrono::steady_clock::now() < bound())
    pending->changed.wait_until(lock, bound());
  if (!pending->done) {
    library->g_cancellable_cancel(pending->cancellable);
    pending->changed.wait_for(lock, kCancelGrace, [&] { return pending->done; });
    // Whatever the cancelled call says, it did not answer in time.
    unanswered_ = true;
    return pending->reached ? Outcome::kGivenUp : Outcome::kNoAnswer;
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
        SecretService* keyring = OpenService(library, cancellable);
        if (!keyring) return Outcome::kNoService;
        if (!UnlockDefault(library, keyring, cancellable)) {
          library.g_object_unref(keyring);
          return Outcome::kFailed;
        }
        const Attributes attributes(library, service, account);
        SecretValue* secret =
            library.secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain");
        const std::string label = "Folivo: " + service + (account.empty() ? "" : " (" + account + ")");
        GError* failure = nullptr;
        // Into the default keyring (made first, behind a prompt, where there
        // is none); false without an error too: a prompt the user dismissed.
        const gboolean stored =
            library.secret_service_store_sync(keyring, &Schema(), attributes.get(), nullptr,
                                              label.c_str(), secret, cancellable, &failure);
        library.secret_value_unref(secret);
        if (failure) library.g_error_free(failure);
        library.g_object_unref(keyring);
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
        SecretService* keyring = OpenService(library, cancellable);
        if (!keyring) return Outcome::kNoService;
        const Attributes attributes(library, service, account);
        // A locked keyring is asked to unlock, behind its prompt, as a
        // signed-in user's token would otherwise look like none.
        bool matched = false;
        const bool unlocked =
            UnlockMatching(library, keyring, attributes.get(), cancellable, matched);
        if (!matched || !unlocked) {
          library.g_object_unref(keyring);
          return matched ? Outcome::kFailed : Outcome::kAbsent;
        }
        GError* failure = nullptr;
        GList* items =
            library.secret_service_search_sync(keyring, &Schema(), attributes.get(),
                                               SECRET_SEARCH_LOAD_SECRETS, cancellable, &failure);
        Outcome outcome = items ? Outcome::kFailed : Outcome::kAbsent;
        if (failure) {
          library.g_error_free(failure);
          outcome = Outcome::kFailed;
        } else if (items) {
          SecretValue* secret =
              library.secret_item_get_secret(static_cast<SecretItem*>(items->data));
          if (secret) {
            gsize length = 0;
            const gchar* bytes = library.secret_value_get(secret, &length);
            if (length <= kMaxValueBytes) {
              found.assign(bytes, length);
              outcome = Outcome::kDone;
            }
            library.secret_value_unref(secret);
          }
        }
        if (items) library.g_list_free_full(items, library.g_object_unref);
        library.g_object_unref(keyring);
        return outcome;
      },
      value);
}

SecretStore::Outcome SecretStore::ServiceRemove(std::string_view service, std::string_view account) {
  std::string unused;
  return Ask(
      [service = std::string(service), account = std::string(account)](GCancellable* cancellable,
                                                                        std::string&) {
        const SecretLibrary& library = *SecretLibraryTable().get();
        SecretService* keyring = OpenService(library, cancellable);
        if (!keyring) return Outcome::kNoService;
        const Attributes attributes(library, service, account);
        bool found = false;
        if (!UnlockMatching(library, keyring, attributes.get(), cancellable, found)) {
          library.g_object_unref(keyring);
          return Outcome::kFailed;
        }
        GError* failure = nullptr;
        if (found)
          library.secret_service_clear_sync(keyring, &Schema(), attributes.get(), cancellable,
                                            &failure);
        library.g_object_unref(keyring);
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
  files::PrivateFolder(std::filesystem::path(folder).parent_path().string());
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

namespace {

// The removal mark beside an entry's file.
std::string MarkPath(const std::string& entry) { return entry + ".removed"; }

// Written beside and renamed over, so that a failed write leaves the old file whole.
bool WriteOwnerOnly(const std::string& path, std::string_view bytes) {
  const std::string partial = path + ".new";
  unlink(partial.c_str());
  const int fd = open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  bool written = fd >= 0 && fchmod(fd, 0600) == 0;
  for (std::size_t done = 0; written && done < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    written = n > 0;
    if (written) done += static_cast<std::size_t>(n);
  }
  written = written && fsync(fd) == 0;
  if (fd >= 0 && close(fd) != 0) written = false;
  if (!written || rename(partial.c_str(), path.c_str()) != 0) {
    unlink(partial.c_str());
    return false;
  }
  return true;
}

bool Unlinked(const std::string& path) { return unlink(path.c_str()) == 0 || errno == ENOENT; }

bool Newer(const struct stat& a, const struct stat& b) {
  return a.st_mtim.tv_sec != b.st_mtim.tv_sec ? a.st_mtim.tv_sec > b.st_mtim.tv_sec
                                              : a.st_mtim.tv_nsec > b.st_mtim.tv_nsec;
}

}  // namespace

bool SecretStore::FileStore(std::string_view service, std::string_view account,
                            std::string_view value, std::string* error) {
  const std::string path = EntryPath(service, account, error);
  if (path.empty()) return false;
  if (!WriteOwnerOnly(path, value)) {
    SetError(error, kStoreFailed);
    return false;
  }
  // A removal marked earlier is older than this value (a mark left by a
  // failed unlink loses to the value, being older).
  Unlinked(MarkPath(path));
  return true;
}

SecretStore::Local SecretStore::FileLookup(std::string_view service, std::string_view account,
                                           std::string& value) {
  // Nothing was ever kept here: the folder is not made for a lookup.
  if (access(options_.folder.c_str(), F_OK) != 0 && errno == ENOENT) return Local::kNone;
  const std::string path = EntryPath(service, account, nullptr);
  if (path.empty()) return Local::kUnreadable;
  struct stat mark {};
  const bool marked = lstat(MarkPath(path).c_str(), &mark) == 0;
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT) return Local::kUnreadable;
    return marked ? Local::kRemoved : Local::kNone;
  }
  const std::unique_ptr<int, void (*)(int*)> closer(new int(fd), [](int* f) {
    close(*f);
    delete f;
  });
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != getuid() ||
      static_cast<std::size_t>(info.st_size) > kMaxValueBytes)
    return Local::kUnreadable;
  // Both there: a removal or a write was cut short; the later of the two holds.
  if (marked && !Newer(info, mark)) return Local::kRemoved;
  if ((info.st_mode & 077) != 0) fchmod(fd, 0600);
  value.assign(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t done = 0;
  while (done < value.size()) {
    const ssize_t n = read(fd, value.data() + done, value.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done == value.size() ? Local::kValue : Local::kUnreadable;
}

bool SecretStore::FileRemove(std::string_view service, std::string_view account, std::string* error) {
  const std::string path = EntryPath(service, account, nullptr);
  // The mark first: a removal cut short between the two still holds. It
  // says when, for the reader of the folder; the order is in its file's time.
  const std::string when = std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                                              std::chrono::system_clock::now().time_since_epoch())
                                              .count()) +
                           "\n";
  if (path.empty() || !WriteOwnerOnly(MarkPath(path), when) || !Unlinked(path)) {
    SetError(error, kRemoveFailed);
    return false;
  }
  return true;
}

void SecretStore::FileClear(std::string_view service, std::string_view account) {
  if (access(options_.folder.c_str(), F_OK) != 0) return;
  const std::string path = EntryPath(service, account, nullptr);
  if (path.empty()) return;
  Unlinked(path);
  Unlinked(MarkPath(path));
}

}  // namespace platform::secrets
