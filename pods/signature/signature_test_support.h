// For tests: a scripted e-sign profile (a small server in memory that keeps
// one profile, dates every change with the next date given, can hold its
// answers to play a slow service, and records each call) and a delegate
// whose store lives in memory and can be made unreadable.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "pods/signature/signature_profile_client.h"
#include "pods/signature/signature_sync_delegate.h"

namespace pods::testing {

class ScriptedSignatureProfileClient : public SignatureProfileClient {
 public:
  bool signed_in = true;
  // The server's profile; without one, reads answer NOT_FOUND with
  // not_found_date in the payload.
  std::optional<SignatureProfile> profile;
  std::optional<double> not_found_date;
  std::vector<std::uint8_t> image_bytes;
  // The date the next change is given.
  double next_date = 0;
  // Every call fails with this error (a network failure) while set.
  std::optional<platform::Error> failure;
  // Answers wait in `held` until Release.
  bool hold = false;
  std::vector<std::function<void()>> held;
  std::vector<std::string> calls;
  // The posted file as it was when posted.
  std::string posted_path, posted_bytes;
  mode_t posted_mode = 0;

  // The answers held now (not those they lead to).
  void ReleaseOne() {
    auto answers = std::move(held);
    held.clear();
    for (auto& answer : answers) answer();
  }
  // Every answer, also those the released ones lead to.
  void Release() {
    while (!held.empty()) {
      auto answers = std::move(held);
      held.clear();
      for (auto& answer : answers) answer();
    }
  }

  bool isSignedIn() const override { return signed_in; }
  void getSignature(ProfileCompletion completion) override {
    calls.push_back("GET profile");
    Answer([this, completion] {
      if (failure) return completion(std::nullopt, SignatureProfileFailure{*failure, false, std::nullopt});
      if (!profile)
        return completion(std::nullopt, SignatureProfileFailure{platform::Error("ZFKESign", 1), true, not_found_date});
      completion(profile, std::nullopt);
    });
  }
  void getSignatureImage(ImageCompletion completion) override {
    calls.push_back("GET image");
    Answer([this, completion] {
      if (failure) return completion(std::nullopt, failure);
      completion(image_bytes, std::nullopt);
    });
  }
  void putSignature(const platform::settings::Dictionary& render, Completion completion) override {
    calls.push_back("PUT");
    Answer([this, render, completion] {
      if (failure) return completion(failure);
      profile = SignatureProfile{next_date, render};
      completion(std::nullopt);
    });
  }
  void deleteSignature(Completion completion) override {
    calls.push_back("DELETE");
    Answer([this, completion] {
      if (failure) return completion(failure);
      profile.reset();
      not_found_date = next_date;
      completion(std::nullopt);
    });
  }
  void postTransientDocument(const std::string& path, const std::string& name, const std::string& mime,
                             PostCompletion completion) override {
    calls.push_back("POST " + mime);
    posted_path = path;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) posted_mode = st.st_mode & 0777;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
      char buffer[4096];
      std::size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) posted_bytes.append(buffer, n);
      std::fclose(f);
    }
    Answer([this, completion] {
      if (failure) return completion(std::nullopt, failure);
      completion(std::string("transient-1"), std::nullopt);
    });
  }

 private:
  void Answer(std::function<void()> answer) {
    if (hold)
      held.push_back(std::move(answer));
    else
      answer();
  }
};

class MemorySignatureStore : public ZFKSignatureSyncDelegate {
 public:
  std::map<std::string, std::string> items;
  std::optional<double> timestamp;
  bool unreadable = false;
  std::vector<std::optional<platform::Error>> completions;
  std::vector<int> updates;
  // Answers of the recovery hook (none: the hook says no).
  std::vector<bool> recoveries;
  std::optional<platform::Error> preflight_error;

  bool signatureStoreData(const std::string& bytes, const std::string& key) override {
    items[key] = bytes;
    return true;
  }
  SignatureStoreRead signatureDataForKey(const std::string& key) override {
    if (unreadable) return {std::nullopt, platform::Error("store", 5)};
    auto it = items.find(key);
    if (it == items.end()) return {};
    return {it->second, std::nullopt};
  }
  bool signatureRemoveDataForKey(const std::string& key) override {
    items.erase(key);
    return true;
  }
  std::optional<double> signatureSyncCacheTimestamp() override { return timestamp; }
  void setSignatureSyncCacheTimestamp(std::optional<double> date) override { timestamp = date; }
  void signatureSyncPreflightSync(std::function<void(std::optional<platform::Error>)> completion) override {
    completion(preflight_error);
  }
  void signatureSyncAttemptRecoveryFromError(const platform::Error&, std::function<void(bool)> completion) override {
    bool yes = false;
    if (!recoveries.empty()) {
      yes = recoveries.front();
      recoveries.erase(recoveries.begin());
    }
    completion(yes);
  }
  void signatureSyncCompleteWithError(const std::optional<platform::Error>& error) override {
    completions.push_back(error);
  }
  void signatureUpdatedFromSource(int source) override { updates.push_back(source); }
};

}  // namespace pods::testing
