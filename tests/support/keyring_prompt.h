// The desktop keyring's unlock prompt, answered as a user would answer it,
// for the tests run under tests/support/with_secret_service.sh --prompts.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

namespace folivo::testing {

// True where the keyring shows its prompts on a display of the test's own.
inline bool KeyringShowsPrompts() {
  const char* mode = std::getenv("FOLIVO_SECRET_SERVICE_TEST");
  return mode && std::string_view(mode) == "prompts";
}

// The keyring daemon started again over its keyring's file: locked, as in a
// session whose login did not unlock it.
inline bool RestartKeyringLocked() { return std::system("sh \"$FOLIVO_KEYRING_RESTART\"") == 0; }

// Once the unlock prompt shows, the user takes `typing` to type the
// keyring's password (or, with refuse, presses Escape).
// FOLIVO_KEYRING_SHOTS=DIR keeps a picture of the prompt there as shot.png.
class KeyringPromptAnswer {
 public:
  KeyringPromptAnswer(std::chrono::seconds typing, const std::string& shot, bool refuse = false)
      : thread_([this, typing, shot, refuse] {
          shown_ = std::system(
                       "timeout 60 xdotool search --sync --onlyvisible --name "
                       "'^Unlock Login Keyring$' >/dev/null") == 0;
          if (!shown_) return;
          if (const char* shots = std::getenv("FOLIVO_KEYRING_SHOTS"))
            std::system(
                ("import -window root '" + std::string(shots) + "/" + shot + ".png'").c_str());
          // The user's own time, the point of these tests: not a wait for a state.
          std::this_thread::sleep_for(typing);
          std::system(refuse ? "xdotool key Escape" : "xdotool type test && xdotool key Return");
        }) {}
  ~KeyringPromptAnswer() {
    if (thread_.joinable()) thread_.join();
  }
  KeyringPromptAnswer(const KeyringPromptAnswer&) = delete;
  KeyringPromptAnswer& operator=(const KeyringPromptAnswer&) = delete;

  // Waits for the answer; true when the prompt showed.
  bool Shown() {
    if (thread_.joinable()) thread_.join();
    return shown_;
  }

 private:
  std::atomic<bool> shown_ = false;
  std::thread thread_;
};

}  // namespace folivo::testing
