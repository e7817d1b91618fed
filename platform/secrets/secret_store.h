// Where the app keeps tokens and passwords: the desktop's Secret Service
// (through libsecret, items of the schema kSchemaName with the attributes
// "service" and "account"), or, where no Secret Service answers, one file an
// entry in a folder only the user can enter (0700, files 0600) under the
// app's data folder. Nothing else in the app writes a secret anywhere.
//
// The keeper is chosen at the first operation: the Secret Service when the
// session has a bus and the service answers it, else the files for the rest
// of the run. A keyring that answers is the keeper even when it is locked or
// the user refuses its prompt: a secret then is not kept (the call fails),
// never put in a file instead.
//
// Every call to the service runs on a thread of its own. A locked keyring is
// asked to unlock, which shows its prompt; while a prompt is up the call
// waits for the user (up to prompt_deadline), otherwise it is given up
// (cancelled, which also dismisses a prompt it opened) at the deadline: a
// service that never answers holds no caller longer than that. A first call
// to a service that never answered chooses the files, as a session without
// the service does; a later one, one whose prompt nobody answered, or one
// whose prompt the user dismissed, is a failure (the value not kept), never
// a success. Once a call was given up the service is not asked again in this
// run: each later call fails at once instead of holding its caller as long
// again.
//
// The files also hold what a run without the service did: a value kept
// there, or the mark (a 0600 file) of a removal. Every write to the service
// clears both, so whichever is there is newer than the keyring's item: a
// lookup that reaches the service moves a value in, or carries a removal out
// (the item cleared), before it answers, and answers the newer one. A run
// that cannot reach the keyring thus signs out for good: no later run finds
// the removed secret.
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
// How long a call waits for the Secret Service while it shows no prompt.
inline constexpr std::chrono::milliseconds kServiceDeadline{5000};
// How long a prompt the service shows is left to the user before it is dismissed.
inline constexpr std::chrono::milliseconds kPromptDeadline{std::chrono::minutes(5)};

class SecretStore {
 public:
  enum class Keeper { kUndecided, kSecretService, kFile };
  static constexpr std::size_t kMaxValueBytes = 4u << 20;

  struct Options {
    bool use_secret_service = true;
    std::string folder;  // the files' folder; made (0700) at the first use
    std::chrono::milliseconds deadline = kServiceDeadline;
    std::chrono::milliseconds prompt_deadline = kPromptDeadline;
  };

  explicit SecretStore(Options options);

  // The app's store: the Secret Service unless the session has no bus;
  // the files in ApplicationSupportFolder()/secrets; the default deadlines.
  static SecretStore& Standard();

  // Keeps value for (service, account), replacing an earlier one.
  bool Store(std::string_view service, std::string_view account, std::string_view value,
             std::string* error = nullptr);
  // The value; none when there is none or it cannot be read (error says
  // which: empty when there is none).
  std::optional<std::string> Lookup(std::string_view service, std::string_view account,
                                    std::string* error = nullptr);
  // Forgets the value; true also when there was none. Without the service
  // the removal is marked in the files, carried out at the next run that
  // reaches it.
  bool Remove(std::string_view service, std::string_view account, std::string* error = nullptr);

  Keeper keeper();
  const std::string& folder() const { return options_.folder; }

 private:
  // kNoAnswer: the service never answered; kGivenUp: it answered, then a
  // step or its prompt was not answered in time.
  enum class Outcome { kDone, kAbsent, kFailed, kNoService, kNoAnswer, kGivenUp };
  // What the files say of an entry.
  enum class Local { kNone, kValue, kRemoved, kUnreadable };
  // Runs call on a thread of its own and waits for it (see above), then
  // cancels it; value is the call's when it answered in time.
  Outcome Ask(std::function<Outcome(struct _GCancellable*, std::string&)> call, std::string& value);
  Outcome ServiceStore(std::string_view service, std::string_view account, std::string_view value);
  Outcome ServiceLookup(std::string_view service, std::string_view account, std::string& value);
  Outcome ServiceRemove(std::string_view service, std::string_view account);
  bool FileStore(std::string_view service, std::string_view account, std::string_view value,
                 std::string* error);
  // The newer of the entry's value and its removal mark.
  Local FileLookup(std::string_view service, std::string_view account, std::string& value);
  // Marks the removal, then removes the value.
  bool FileRemove(std::string_view service, std::string_view account, std::string* error);
  // Removes the value and the mark: the service holds the entry's newest state.
  void FileClear(std::string_view service, std::string_view account);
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
