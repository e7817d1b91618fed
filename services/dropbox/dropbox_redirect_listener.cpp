/*
 * Receives an OAuth redirect through a small HTTP listener on the loopback interface. Open must
 * succeed before redirectUri names a usable port and before Wait can accept anything. Wait turns
 * away requests that do not match the path and state, and ends on a code, a denial, a cancel or a
 * timeout. When a code arrives, the browser's connection is kept in waiting_ so that Answer can
 * later report how the linking went.
 */
#include "services/dropbox/dropbox_redirect_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <map>

namespace folivo {
namespace {

// Decodes one form-encoded piece: "a%2Fb+c" becomes "a/b c". A percent sign without two hex digits
// after it is kept as it stands.
std::string ListenerDecoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto hex = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else {
      out += text[i] == '+' ? ' ' : text[i];
    }
  }
  return out;
}

// Splits on "&" and "=" before decoding, so an encoded "%26" inside a value does not cut it short.
// Items without "=" are dropped, and emplace keeps the first of two equal names.
std::map<std::string, std::string> ListenerQuery(std::string_view query) {
  std::map<std::string, std::string> items;
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view item = query.substr(0, amp);
    const std::size_t eq = item.find('=');
    if (eq != std::string_view::npos)
      items.emplace(ListenerDecoded(item.substr(0, eq)), ListenerDecoded(item.substr(eq + 1)));
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return items;
}

// The text as HTML shows it.
std::string EscapedText(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The text goes into the page as HTML, so callers must escape whatever came from outside.
void Reply(int connection, int status, const char* reason, const std::string& text) {
  const std::string page =
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Dropbox</title></head><body><p>" +
      text + "</p></body></html>";
  const std::string answer =
      "HTTP/1.1 " + std::to_string(status) + " " + reason +
      "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\n"
      "Connection: close\r\nContent-Length: " +
      std::to_string(page.size()) + "\r\n\r\n" + page;
  std::size_t sent = 0;
  while (sent < answer.size()) {
    // send may take only part of the answer, so the loop goes on from where it stopped.
    // MSG_NOSIGNAL makes a closed peer an error return instead of a SIGPIPE, which by default ends
    // the process.
    const ssize_t n = send(connection, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
}

// The request head, read within two seconds and kMaxRequestBytes.
std::string ReadHead(int connection) {
  std::string head;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  char buffer[1024];
  while (head.find("\r\n\r\n") == std::string::npos &&
         head.size() < DropboxRedirectListener::kMaxRequestBytes) {
    // The time left is worked out anew before each poll, so a client that trickles bytes cannot
    // stretch the two seconds.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd item{connection, POLLIN, 0};
    if (poll(&item, 1, static_cast<int>(left.count())) <= 0) break;
    const ssize_t n = recv(connection, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    head.append(buffer, static_cast<std::size_t>(n));
  }
  return head;
}

}  // namespace

// A browser still held in waiting_ gets the not-linked page before its connection is closed.
DropboxRedirectListener::~DropboxRedirectListener() {
  Answer(false);
  Close();
}

// Finishes the connection that Wait kept after a code. With none held it does nothing, so the
// destructor's call has no effect after a real answer.
void DropboxRedirectListener::Answer(bool linked, const std::string& why) {
  if (waiting_ < 0) return;
  std::string text = linked ? "Dropbox is linked. You can close this page and return to the app."
                            : "Dropbox was not linked";
  if (!linked) text += why.empty() ? "." : ": " + EscapedText(why);
  if (!linked) text += " You can close this page.";
  Reply(waiting_, 200, "OK", text);
  close(waiting_);
  waiting_ = -1;
}

void DropboxRedirectListener::Close() {
  if (socket_ >= 0) close(socket_);
  socket_ = -1;
}

bool DropboxRedirectListener::Open(std::string* error) {
  Close();
  socket_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port; getsockname below reads back which one, for
  // redirectUri to use.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (socket_ < 0 || bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(socket_, 4) != 0 ||
      getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    Close();
    if (error) *error = "The app could not wait for Dropbox's answer on this computer.";
    return false;
  }
  port_ = ntohs(address.sin_port);
  return true;
}

std::string DropboxRedirectListener::redirectUri() const {
  return "http://127.0.0.1:" + std::to_string(port_) + kPath;
}

DropboxRedirectListener::Outcome DropboxRedirectListener::Wait(const std::string& state,
                                                               double lifetime,
                                                               const std::atomic<bool>* cancel) {
  Outcome outcome;
  if (socket_ < 0) {
    outcome.error = "The app could not wait for Dropbox's answer on this computer.";
    return outcome;
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(lifetime);
  while (true) {
    if (cancel && cancel->load()) {
      outcome.kind = Outcome::Kind::kCancelled;
      break;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      outcome.kind = Outcome::Kind::kTimedOut;
      break;
    }
    pollfd item{socket_, POLLIN, 0};
    // Short slices, so a cancel is seen within a tenth of a second.
    if (poll(&item, 1, static_cast<int>(std::min<long>(left.count(), 100))) <= 0) continue;
    const int connection = accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    const std::string head = ReadHead(connection);
    const std::size_t line_end = head.find("\r\n");
    const std::string line = head.substr(0, line_end);
    // "GET /dropbox-auth?code=...&state=... HTTP/1.1"
    const std::size_t first = line.find(' ');
    const std::size_t last = line.rfind(' ');
    if (line_end == std::string::npos || first == std::string::npos || last <= first ||
        line.compare(0, first, "GET") != 0) {
      Reply(connection, 400, "Bad Request", "This is not an answer the app expects.");
      close(connection);
      continue;
    }
    // For "GET /x HTTP/1.1" first is 3 and last is 6, so the target is the 2 characters from index
    // 4.
    const std::string target = line.substr(first + 1, last - first - 1);
    const std::size_t question = target.find('?');
    const std::string path = target.substr(0, question);
    const auto query = ListenerQuery(question == std::string::npos
                                         ? std::string_view()
                                         : std::string_view(target).substr(question + 1));
    const auto state_item = query.find("state");
    // The state ties the redirect to this attempt. A stray request, such as a browser asking for
    // an icon, gets a 404 and the wait goes on.
    if (path != kPath || state_item == query.end() || state_item->second != state) {
      Reply(connection, 404, "Not Found", "This is not an answer the app expects.");
      close(connection);
      continue;
    }
    const auto code = query.find("code");
    const auto denied = query.find("error");
    if (code != query.end() && !code->second.empty()) {
      outcome.kind = Outcome::Kind::kCode;
      outcome.code = code->second;
      // No reply is sent yet: the browser waits until Answer writes to this connection and closes
      // it.
      waiting_ = connection;
      break;
    } else {
      // A matching request without a usable code counts as a denial, with the "error" item's text
      // or "no code" as the reason.
      outcome.kind = Outcome::Kind::kDenied;
      outcome.error = denied != query.end() ? denied->second : std::string("no code");
      Reply(connection, 200, "OK", "Dropbox was not linked. You can close this page.");
    }
    close(connection);
    break;
  }
  // Each way out of the loop comes here, so a further Wait needs a new Open. The connection in
  // waiting_ is a separate descriptor and stays open.
  Close();
  return outcome;
}

}  // namespace folivo
