// The recording back end's page host: no engine, a page the test scripts.
// The test says what evaluated scripts answer (by their exact text) and
// what the page does (a navigation the user starts, a message it posts, a
// subresource it asks for, a load that fails), and reads back what the app
// asked, in order. Loads go through the view's navigation decision like
// the engine's; their starts, finishes, failures and every answer come on
// the main loop, never inside the call that caused them.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/web_view.h"

namespace platform::ui {

class ScriptedWebPageHost final : public WebPageHost {
 public:
  explicit ScriptedWebPageHost(WebView& view);
  ~ScriptedWebPageHost() override;
  // The scripted host of a view made on the recording back end; null for
  // another back end's.
  static ScriptedWebPageHost* Of(WebView& view);

  // ---- What the app asked, in order: "load URL", "load data MIME BASE"
  // (the bytes in loaded_data()), "load file URL READ", "stop", "reload",
  // "back", "evaluate SCRIPT", "add handler NAME", "remove handler NAME",
  // "print", and the page's own "navigate URL allowed|refused",
  // "subresource URL loaded|blocked".
  const std::vector<std::string>& calls() const { return calls_; }
  const std::string& loaded_data() const { return loaded_data_; }
  // The handlers registered now.
  const std::set<std::string>& handlers() const { return handlers_; }

  // ---- What the page answers. A script without an answer throws
  // "ReferenceError: Can't find variable"; answers stay until replaced.
  void Answer(const std::string& script, const WebScriptResult& result) { answers_[script] = result; }
  // A value the page computes: its String() text and its JSON form (a
  // number or boolean's text is its JSON too; other texts are JSON strings).
  void AnswerText(const std::string& script, const std::string& text);
  // A script that changes what later scripts answer (a page function).
  void OnScript(const std::string& script, std::function<WebScriptResult()> effect) {
    effects_[script] = std::move(effect);
  }

  // ---- What the page does.
  // A navigation the page starts (a link, a form, a redirect, an inner
  // frame): decided by the view; when allowed in the main frame it loads
  // (start, then finish, or the failure scripted for its URL). Answers the
  // decision.
  bool Navigate(const WebNavigationAction& action);
  // Loads of url fail from now on: before committing (provisional) or after.
  void FailLoads(const std::string& url, const platform::Error& error, bool provisional);
  // A message under name; delivered (on the main loop) only to a
  // registered handler.
  void PostMessage(const std::string& name, const std::string& text, bool main_frame = true);
  // A secondary click on the page at the point: whether the page's own
  // menu would show (the delegate showed none).
  bool ContextClick(Point point);
  // The page asks for a subresource: whether the content policy lets it
  // load (logged).
  bool RequestSubresource(const std::string& url);
  // The bytes a print writes (by default a one-page PDF); none: the print
  // fails.
  void set_printed_pdf(std::optional<std::string> bytes) { printed_pdf_ = std::move(bytes); }
  // A small valid one-page PDF.
  static std::string OnePagePdf();

  // ---- WebPageHost
  void LoadUrl(const std::string& url) override;
  void LoadData(const std::string& bytes, const std::string& mime_type, const std::string& encoding,
                const std::string& base_url) override;
  void LoadFile(const std::string& file_url, const std::string& read_access_url) override;
  void StopLoading() override;
  void Reload() override;
  void GoBack() override;
  void EvaluateScript(const std::string& script, std::function<void(const WebScriptResult&)> done) override;
  void AddScriptMessageHandler(const std::string& name) override;
  void RemoveScriptMessageHandler(const std::string& name) override;
  void PrintToPdf(const std::string& path, std::function<void(bool)> done) override;
  bool loading() const override { return loading_; }
  bool can_go_back() const override { return history_.size() > 1; }
  std::string url() const override { return url_; }

 private:
  // A main-frame navigation already allowed: reported on the main loop.
  void Commit(const std::string& url, bool record = true);
  void Post(std::function<void()> task);

  WebView& view_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  std::vector<std::string> calls_;
  std::string loaded_data_;
  std::set<std::string> handlers_;
  std::map<std::string, WebScriptResult> answers_;
  std::map<std::string, std::function<WebScriptResult()>> effects_;
  struct Failure {
    platform::Error error;
    bool provisional;
  };
  std::map<std::string, Failure> failures_;
  std::optional<std::string> printed_pdf_ = OnePagePdf();
  std::string url_;
  std::vector<std::string> history_;
  bool loading_ = false;
  // Bumped by every new load: a stopped or replaced load reports nothing.
  int generation_ = 0;
};

}  // namespace platform::ui
