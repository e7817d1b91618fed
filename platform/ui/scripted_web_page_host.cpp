// The scripted page host: loads decided by the view and reported on the
// main loop, answers looked up by script text, messages and subresources as
// the test makes the page send them.
#include "platform/ui/scripted_web_page_host.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/dispatch/main_loop.h"
#include "platform/net/net_error.h"

namespace platform::ui {

namespace {

// JSON's form of a text the page computed: numbers and booleans as they
// are, anything else a string.
std::string JsonOfText(const std::string& text) {
  // These words are JSON literals already, so they pass unquoted.
  if (text == "true" || text == "false" || text == "null") return text;
  if (!text.empty()) {
    char* end = nullptr;
    std::strtod(text.c_str(), &end);
    // The number must use up the whole text: "12" stays 12, while "12px" becomes a string. The
    // letters shut out hex, inf and nan, which strtod accepts and JSON does not.
    if (end == text.c_str() + text.size() && text.find_first_of("xXnN") == std::string::npos) return text;
  }
  std::string json = "\"";
  // Read as unsigned, so UTF-8 bytes from 0x80 up do not turn negative and pass for control
  // characters; they are copied unchanged.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      json += '\\';
      json += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      json += escaped;
    } else {
      json += static_cast<char>(c);
    }
  }
  return json + "\"";
}

}  // namespace

ScriptedWebPageHost::ScriptedWebPageHost(WebView& view) : view_(view) {}
ScriptedWebPageHost::~ScriptedWebPageHost() = default;

ScriptedWebPageHost* ScriptedWebPageHost::Of(WebView& view) {
  return dynamic_cast<ScriptedWebPageHost*>(&view.host());
}

void ScriptedWebPageHost::AnswerText(const std::string& script, const std::string& text) {
  answers_[script] = {.ok = true, .text = text, .json = JsonOfText(text)};
}

void ScriptedWebPageHost::Post(std::function<void()> task) {
  // The weak pointer expires with the host, so a task still queued then is dropped and does not
  // use the this it captured.
  dispatch::MainLoop::Main().Post(
      [alive = std::weak_ptr<int>(alive_), task = std::move(task)] {
        if (alive.lock()) task();
      },
      "web page");
}

void ScriptedWebPageHost::Commit(const std::string& url, bool record) {
  // Marks this load as the latest: another Commit or a StopLoading before the task runs moves the
  // counter on, and the task returns without reporting.
  const int generation = ++generation_;
  loading_ = true;
  url_ = url;
  // Loading the same URL twice in a row leaves one entry. Reload and GoBack pass false because the
  // history already ends with their URL.
  if (record && (history_.empty() || history_.back() != url)) history_.push_back(url);
  Post([this, url, generation] {
    if (generation != generation_) return;
    view_.HostDidStart(url);
    // HostDidStart may itself load or stop, which makes this load stale, so the number is tested
    // again before the outcome is reported.
    if (generation != generation_) return;
    loading_ = false;
    if (auto it = failures_.find(url); it != failures_.end()) {
      // Copied out of the map, so a callback that scripts this URL again does not change the error
      // it was handed.
      platform::Error error = it->second.error;
      view_.HostDidFail(error, it->second.provisional);
      return;
    }
    view_.HostDidFinish(url);
  });
}

bool ScriptedWebPageHost::ContextClick(Point point) {
  const bool taken = view_.HostWantsContextMenu(point);
  calls_.push_back(std::string("context menu ") + (taken ? "taken" : "shown"));
  return !taken;
}

bool ScriptedWebPageHost::Navigate(const WebNavigationAction& action) {
  const bool allowed = view_.DecideNavigation(action);
  calls_.push_back("navigate " + action.url + (allowed ? " allowed" : " refused"));
  // A refused action, an inner frame's, or one for a new window is logged but leaves the URL and
  // history as they were.
  if (allowed && action.main_frame && !action.new_window) Commit(action.url);
  return allowed;
}

void ScriptedWebPageHost::FailLoads(const std::string& url, const platform::Error& error, bool provisional) {
  // Looked up when a load's task runs, so this also reaches a load already begun but not yet
  // reported. Scripting a URL again replaces both the error and its kind.
  failures_.insert_or_assign(url, Failure{error, provisional});
}

void ScriptedWebPageHost::LoadUrl(const std::string& url) {
  // Logged before the view decides, so a refused load still shows in calls().
  calls_.push_back("load " + url);
  if (view_.DecideNavigation({.url = url})) Commit(url);
}

void ScriptedWebPageHost::LoadData(const std::string& bytes, const std::string& mime_type,
                                   const std::string& encoding, const std::string& base_url) {
  calls_.push_back("load data " + mime_type + " " + base_url);
  loaded_data_ = bytes;
  if (view_.DecideNavigation({.url = base_url})) Commit(base_url);
}

void ScriptedWebPageHost::LoadFile(const std::string& file_url, const std::string& read_access_url) {
  calls_.push_back("load file " + file_url + " " + read_access_url);
  if (view_.DecideNavigation({.url = file_url})) Commit(file_url);
}

void ScriptedWebPageHost::StopLoading() {
  calls_.push_back("stop");
  if (!loading_) return;
  // Makes the stopped load's queued task stale, so its outcome is not reported; the view gets the
  // cancelled failure posted below instead.
  ++generation_;
  loading_ = false;
  // Copied now, because a load begun before the task runs would overwrite url_.
  const std::string url = url_;
  Post([this, url] {
    view_.HostDidFail(platform::Error(net::kNetErrorDomain, net::kNetCancelled, {{kWebErrorUrlKey, url}}),
                      true);
  });
}

void ScriptedWebPageHost::Reload() {
  calls_.push_back("reload");
  if (url_.empty()) return;
  if (view_.DecideNavigation({.url = url_, .type = WebNavigationType::kReload})) Commit(url_, false);
}

void ScriptedWebPageHost::GoBack() {
  calls_.push_back("back");
  // The last entry is the current page, so going back needs two. From A, B the target is A; B is
  // popped only once the view allows it, so a refusal leaves the history whole.
  if (history_.size() < 2) return;
  const std::string previous = history_[history_.size() - 2];
  if (view_.DecideNavigation({.url = previous, .type = WebNavigationType::kBackForward})) {
    history_.pop_back();
    Commit(previous, false);
  }
}

void ScriptedWebPageHost::EvaluateScript(const std::string& script,
                                         std::function<void(const WebScriptResult&)> done) {
  calls_.push_back("evaluate " + script);
  WebScriptResult result;
  // An effect wins over a fixed answer for the same text. It runs inside this call, so what it
  // changes is in place for the next script; the result alone waits for the main loop.
  if (auto effect = effects_.find(script); effect != effects_.end()) {
    result = effect->second();
  } else if (auto answer = answers_.find(script); answer != answers_.end()) {
    result = answer->second;
  } else {
    result.error = "ReferenceError: Can't find variable";
  }
  Post([done = std::move(done), result] { done(result); });
}

void ScriptedWebPageHost::AddScriptMessageHandler(const std::string& name) {
  calls_.push_back("add handler " + name);
  handlers_.insert(name);
}

void ScriptedWebPageHost::RemoveScriptMessageHandler(const std::string& name) {
  calls_.push_back("remove handler " + name);
  handlers_.erase(name);
}

void ScriptedWebPageHost::PostMessage(const std::string& name, const std::string& text, bool main_frame) {
  // Tested on posting, not on delivery: a message queued before its handler is removed still
  // reaches the view.
  if (!handlers_.count(name)) return;
  WebScriptMessage message{.name = name, .body = {.ok = true, .text = text, .json = JsonOfText(text)},
                           .main_frame = main_frame};
  Post([this, message] { view_.HostDidReceiveMessage(message); });
}

bool ScriptedWebPageHost::RequestSubresource(const std::string& url) {
  const bool allowed = ContentPolicyAllows(view_.configuration().content_policy, url);
  calls_.push_back("subresource " + url + (allowed ? " loaded" : " blocked"));
  return allowed;
}

void ScriptedWebPageHost::PrintToPdf(const std::string& path, std::function<void(bool)> done) {
  calls_.push_back("print");
  bool ok = false;
  if (printed_pdf_) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << *printed_pdf_;
    // Flushed before the test so that a failed write shows in the result; a path that could not be
    // opened gives false too.
    ok = static_cast<bool>(out.flush());
  }
  // Posted directly because Post would just drop the task of a host that is gone, and here the
  // written file must then be removed.
  dispatch::MainLoop::Main().Post(
      [alive = std::weak_ptr<int>(alive_), done = std::move(done), ok, path] {
        // The view went meanwhile: nobody takes the file.
        if (alive.expired())
          std::remove(path.c_str());
        else
          done(ok);
      },
      "web print");
}

std::string ScriptedWebPageHost::OnePagePdf() {
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
  };
  std::ostringstream pdf;
  pdf << "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // The cross-reference table needs each object's exact byte position, so it is read from the
    // stream just before the object is written.
    offsets.push_back(static_cast<std::size_t>(pdf.tellp()));
    pdf << i + 1 << " 0 obj\n" << objects[i] << "\nendobj\n";
  }
  const std::size_t xref = static_cast<std::size_t>(pdf.tellp());
  // Entry 0 heads the list of free objects, so the count is one more than the objects: three give
  // "0 4".
  pdf << "xref\n0 " << objects.size() + 1 << "\n0000000000 65535 f \n";
  for (std::size_t offset : offsets) {
    char line[24];
    // A table entry must be exactly 20 bytes: ten digits, a space, five digits, a space, n, a
    // space and the newline.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    pdf << line;
  }
  pdf << "trailer\n<< /Size " << objects.size() + 1 << " /Root 1 0 R >>\nstartxref\n" << xref << "\n%%EOF\n";
  return pdf.str();
}

}  // namespace platform::ui
