// Where the app keeps tokens and passwords: the desktop's Secret Service
// (through libsecret, items of the schema kSchemaName with the attributes
// "service" and "account"), or, where no Secret Service answers, one file an
// entry in a folder only the user can enter (0700, files 0600) under the
// app's data folder. Nothing else in the app writes a secret anywhere.
//
// The keeper is chosen at the first operation: the Secret Service when the
// session has a bus and the service answers it, else the files for the rest
// of the run. An entry left in a file by a run without the service moves
// into the service the first time it is read there.
//
// Every call to the service runs on a thread of its own and is given up
// (cancelled, which also dismisses a prompt it opened) at a deadline: a
// service that never answers holds no caller longer than that. A first
// call that finds no answer in time chooses the files, as a session
// without the service does; a later one, or one whose prompt the user
// dismissed, is a failure (the value not kept), never a success. Once a
// call went unanswered the service is not asked again in this run: each
// later call fails at once instead of holding its caller as long again.
//
// Values are bytes (NULs included) up to kMaxValueBytes. Error texts are for
// people and never hold a value.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace platform::secrets {

inline constexpr char kSchemaName[] = "org.folivo.Secret";
// Test hook: "file" keeps every secret in the files, whatever the session.
inline constexpr char kKeeperVariable[] = "FOLIVO_SECRETS";
// How long a call waits for the Secret Service (prompt included).
inline constexpr std::chrono::milliseconds kServiceDeadline{5000};

class SecretStore {
 public:
  enum class Keeper { kUndecided, kSecretService, kFile };
  static constexpr std::size_t kMaxValueBytes = 4u << 20;

  struct Options {
    bool use_secret_service = true;
    std::string folder;  // the files' folder; made (0700) at the first use
    std::chrono::milliseconds deadline = kServiceDeadline;
  };

  explicit SecretStore(Options options);

  // The app's store: the Secret Service unless kKeeperVariable says "file"
  // or the session has no bus; the files in ApplicationSupportFolder()/secrets.
  static SecretStore& Standard();

  // Keeps value for (service, account), replacing an earlier one.
  bool Store(std::string_view service, std::string_view account, std::string_view value,
             std::string* error = nullptr);
  // The value; none when there is none or it cannot be read (error says
  // which: empty when there is none).
  std::optional<std::string> Lookup(std::string_view service, std::string_view account,
                                    std::string* error = nullptr);
  // Forgets the value; true also when there was none.
  bool Remove(std::string_view service, std::string_view account, std::string* error = nullptr);

  Keeper keeper();
  const std::string& folder() const { return options_.folder; }

 private:
  enum class Outcome { kDone, kAbsent, kFailed, kNoService, kNoAnswer };
  // Runs call on a thread of its own and waits for it until the deadline,
  // then cancels it; value is the call's when it answered in time.
  Outcome Ask(std::function<Outcome(struct _GCancellable*, std::string&)> call, std::string& value);
  Outcome ServiceStore(std::string_view service, std::string_view account, std::string_view value);
  Outcome ServiceLookup(std::string_view service, std::string_view account, std::string& value);
  Outcome ServiceRemove(std::string_view service, std::string_view account);
  bool FileStore(std::string_view service, std::string_view account, std::string_view value,
                 std::string* error);
  std::optional<std::string> FileLookup(std::string_view service, std::string_view account,
                                        std::string* error);
  bool FileRemove(std::string_view service, std::string_view account, std::string* error);
  // The entry's file, the folder made and checked first; empty (error set) when unusable.
  std::string EntryPath(std::string_view service, std::string_view account, std::string* error);
  // After the first answer of the service, the files for the rest of the run when it gave none.
  bool UseService(Outcome first);

  Options options_;
  std::mutex mutex_;
  Keeper keeper_ = Keeper::kUndecided;
  bool unanswered_ = false;  // a call to the service was given up
};

}  // namespace platform::secrets
