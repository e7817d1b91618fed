// A social network's sign-in in the identity sign-in screen.
#include "pods/ims/ui/quendal_web_social_login_package.h"

#include "platform/dispatch/main_loop.h"
#include "platform/net/net_error.h"
#include "platform/net/url_components.h"
#include "platform/settings/value.h"
#include "pods/building-blocks/categories.h"
#include "pods/building-blocks/ui/view_controller_utilities.h"
#include "pods/networking/oauth_pkce.h"
#include "pods/networking/zfk_url_strings.h"

namespace pods {

namespace {

std::string Form(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string text;
  for (const auto& [name, value] : fields)
    text += (text.empty() ? "" : "&") + PercentEncoded(name) + "=" + PercentEncoded(value);
  return text;
}

std::string Item(const std::map<std::string, std::string>& items, const char* name) {
  const auto it = items.find(name);
  return it == items.end() ? "" : it->second;
}

platform::Error ProviderError(const std::string& code) {
  return platform::Error(kQuendalSocialProviderErrorDomain, kQuendalSocialProviderErrorCode,
                         {{kQuendalSocialProviderErrorKey, code}});
}

platform::net::HttpSession::Configuration SessionConfiguration() {
  platform::net::HttpSession::Configuration configuration;
  // The token endpoint's error bodies are read here.
  configuration.accepted_statuses = {{100, 599}};
  configuration.timeout = 30;
  return configuration;
}

}  // namespace

// The screen's outcome: only a cancel reaches the delegate for a network's page.
class QuendalWebSocialLoginPackage::Outcome : public ZFKIMSWebLoginDelegate {
 public:
  Outcome(std::weak_ptr<QuendalWebSocialLoginPackage> package, std::uint64_t flow)
      : package_(std::move(package)), flow_(flow) {}
  void imsWebLoginSuccess(const std::shared_ptr<ZFKIMSSession>&, ZFKIMSWebLoginViewController&) override {}
  void imsWebLoginFailure(const platform::Error& error, ZFKIMSWebLoginViewController&) override {
    if (auto package = package_.lock()) {
      QuendalSocialLoginResult result;
      result.cancelled = IsUserCancelled(error);
      package->Finish(flow_, result, result.cancelled ? std::nullopt : std::optional(error));
    }
  }

 private:
  std::weak_ptr<QuendalWebSocialLoginPackage> package_;
  std::uint64_t flow_;
};

QuendalWebSocialLoginPackage::QuendalWebSocialLoginPackage(ZFKIMS& ims, Options options)
    : ims_(ims), options_(std::move(options)), session_(SessionConfiguration()) {}

QuendalWebSocialLoginPackage::~QuendalWebSocialLoginPackage() {
  if (waiter_) QuendalSocialRedirects::Remove(waiter_);
}

std::string QuendalWebSocialLoginPackage::AuthorizationURL(const Options& options,
                                                           const std::vector<std::string>& permissions,
                                                           const std::string& state, const std::string& challenge) {
  std::string scope;
  for (const std::string& permission : permissions) scope += (scope.empty() ? "" : " ") + permission;
  const std::string& page = options.hosts.authorize;
  return page + (page.find('?') == std::string::npos ? "?" : "&") +
         Form({{"client_id", options.client_id},
               {"redirect_uri", options.redirect_uri},
               {"response_type", "code"},
               {"scope", scope},
               {"state", state},
               {"code_challenge", challenge},
               {"code_challenge_method", "S256"}});
}

void QuendalWebSocialLoginPackage::logIn(
    const std::vector<std::string>& permissions,
    std::function<void(const QuendalSocialLoginResult&, const std::optional<platform::Error>&)> handler) {
  if (flow_) {
    QuendalSocialLoginResult cancelled;
    cancelled.cancelled = true;
    Finish(flow_, cancelled, std::nullopt);
  }
  static std::uint64_t flows = 0;
  const std::uint64_t flow = ++flows;
  flow_ = flow;
  handler_ = std::move(handler);
  if (!options_.hosts.complete() || options_.client_id.empty() || !IsHttpsURL(options_.redirect_uri)) {
    Finish(flow, {}, ProviderError("not_configured"));
    return;
  }
  verifier_ = RandomBase64UrlToken(32);
  const std::string url = AuthorizationURL(options_, permissions, RandomBase64UrlToken(16), PkceChallengeS256(verifier_));
  outcome_ = std::make_shared<Outcome>(weak_from_this(), flow);
  screen_ = std::make_shared<ZFKIMSWebLoginViewController>(
      ims_, outcome_, ZFKServicesWebPolicy({platform::net::ParseUrl(options_.hosts.authorize).Origin()}, ""));
  std::weak_ptr<QuendalWebSocialLoginPackage> weak = weak_from_this();
  screen_->setProviderPage({url, options_.title, [weak, flow](const std::map<std::string, std::string>& items) {
                              if (auto self = weak.lock()) self->Result(flow, items);
                            }});
  std::weak_ptr<ZFKIMSWebLoginViewController> weak_screen = screen_;
  waiter_ = QuendalSocialRedirects::Add(options_.provider_id, [weak_screen](const std::string& redirect) {
    auto screen = weak_screen.lock();
    return screen && screen->takeRedirect(redirect);
  });
  navigation_ = std::make_shared<platform::ui::NavigationController>(screen_);
  navigation_->modal_presentation_style = platform::ui::PresentationStyle::kFormSheet;
  if (options_.present)
    options_.present(navigation_);
  else
    frontmostPresentViewController(navigation_, true, __FILE__, __LINE__, true);
  if (!navigation_->presenting_view_controller()) {
    // Nothing could show the sheet (no window, or the front screen still
    // coming in): the login ends rather than waiting for a page nobody sees.
    platform::dispatch::MainLoop::Main().Post([weak, flow] {
      if (auto self = weak.lock()) self->Finish(flow, {}, ProviderError("not_shown"));
    }, "social sign-in not shown");
  }
}

void QuendalWebSocialLoginPackage::Result(std::uint64_t flow, const std::map<std::string, std::string>& items) {
  if (flow != flow_) return;
  // Asked once: a later redirect of the same page is not waited for.
  if (waiter_) QuendalSocialRedirects::Remove(waiter_);
  waiter_ = 0;
  const std::string error = Item(items, "error");
  if (error == "access_denied") {
    QuendalSocialLoginResult declined;
    declined.cancelled = true;
    Finish(flow, declined, std::nullopt);
    return;
  }
  const std::string code = Item(items, "code");
  if (!error.empty() || code.empty()) {
    Finish(flow, {}, ProviderError(error.empty() ? "no_code" : error));
    return;
  }
  Exchange(flow, code);
}

void QuendalWebSocialLoginPackage::Exchange(std::uint64_t flow, const std::string& code) {
  platform::net::HttpRequest request;
  request.method = "POST";
  request.url = options_.hosts.token;
  request.body = Form({{"grant_type", "authorization_code"},
                       {"code", code},
                       {"redirect_uri", options_.redirect_uri},
                       {"client_id", options_.client_id},
                       {"code_verifier", verifier_}});
  request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
  request.headers.emplace_back("Accept", "application/json");
  request.timeout = 30;
  std::weak_ptr<QuendalWebSocialLoginPackage> weak = weak_from_this();
  session_.Start(std::move(request), [weak, flow](const platform::net::HttpResponse& response) {
    // To the main loop of the moment: the handler and the screen live there.
    platform::dispatch::MainLoop::Main().Post([weak, flow, response] {
      auto self = weak.lock();
      if (!self) return;
      if (!response.ok()) {
        self->Finish(flow, {}, platform::net::NetErrorObject(response.error));
        return;
      }
      const std::optional<platform::settings::Value> parsed = platform::settings::ParseJson(response.body);
      const platform::settings::Dictionary* body =
          parsed && parsed->dictionary() ? parsed->dictionary()->get() : nullptr;
      auto text = [body](const char* name) -> std::string {
        if (!body) return "";
        const auto it = body->find(name);
        return it != body->end() && it->second.string() ? *it->second.string() : "";
      };
      if (response.status >= 300) {
        const std::string error = text("error");
        self->Finish(flow, {}, ProviderError(error.empty() ? "http_" + std::to_string(response.status) : error));
        return;
      }
      QuendalSocialLoginResult result;
      if (!text("access_token").empty()) result.token = text("access_token");
      if (!text("user_id").empty()) result.user_id = text("user_id");
      if (!result.token) {
        self->Finish(flow, {}, platform::net::NetErrorObject(platform::net::kNetBadServerResponse));
        return;
      }
      self->Finish(flow, result, std::nullopt);
    }, "social sign-in token");
  });
}

void QuendalWebSocialLoginPackage::Finish(std::uint64_t flow, QuendalSocialLoginResult result,
                                          std::optional<platform::Error> error) {
  if (flow != flow_ || !handler_) return;
  flow_ = 0;
  if (waiter_) QuendalSocialRedirects::Remove(waiter_);
  waiter_ = 0;
  verifier_.clear();
  auto handler = std::move(handler_);
  handler_ = nullptr;
  auto navigation = std::move(navigation_);
  navigation_.reset();
  screen_.reset();
  outcome_.reset();
  // The screen goes first; the login hears once it has gone.
  if (navigation && navigation->presenting_view_controller()) {
    navigation->Dismiss(true, [handler, result, error] { handler(result, error); });
    return;
  }
  handler(result, error);
}

}  // namespace pods
