// The one-shot listener that catches the authorisation redirect (RFC 8252
// loopback redirect): bound to 127.0.0.1 alone, on a port the system picks.
// Only a GET of exactly kPath carrying this attempt's state counts; any
// other request is answered and ignored. The listener closes after the one
// answer that counts, or once its lifetime is over, or when cancelled. The
// browser's page for a code waits until the app says whether the account
// was kept (Answer), so that it never says "linked" of a link the app
// dropped.
#pragma once

#include <atomic>
#include <string>

namespace folivo {

class DropboxRedirectListener {
 public:
  static constexpr char kPath[] = "/dropbox-auth";
  static constexpr double kLifetime = 300;  // five minutes
  static constexpr std::size_t kMaxRequestBytes = 8192;

  struct Outcome {
    enum class Kind { kCode, kDenied, kTimedOut, kCancelled, kFailed };
    Kind kind = Kind::kFailed;
    std::string code;   // kCode
    std::string error;  // kDenied: the page's "error"; kFailed: for people
  };

  DropboxRedirectListener() = default;
  ~DropboxRedirectListener();
  DropboxRedirectListener(const DropboxRedirectListener&) = delete;
  DropboxRedirectListener& operator=(const DropboxRedirectListener&) = delete;

  bool Open(std::string* error = nullptr);
  int port() const { return port_; }
  // http://127.0.0.1:PORT/dropbox-auth
  std::string redirectUri() const;

  // Serves until the redirect of this state arrives (or lifetime seconds
  // pass, or cancel is set), then closes. A code's page is left waiting for Answer.
  Outcome Wait(const std::string& state, double lifetime = kLifetime,
               const std::atomic<bool>* cancel = nullptr);
  // The waiting page: linked, or not with why (a sentence for people).
  // Without it, the page says the account was not linked.
  void Answer(bool linked, const std::string& why = "");
  void Close();

 private:
  int socket_ = -1;
  int waiting_ = -1;  // the browser's connection for a code
  int port_ = 0;
};

}  // namespace folivo
