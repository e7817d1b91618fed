/*
 * Answers the application object's platform questions by passing each on to the toolkit's screen,
 * the preferences, uname or the resource files, so settings are read anew on each call. The
 * constructor registers the object, and the statics find it again through Get() and a downcast.
 * They therefore need a PKNApp to have been made first. Keyboard state lives in that one object:
 * the watcher's frame and the toolbar height are combined when a view asks for its keyboard frame.
 */
#include "viewer/ui/pkn_app.h"

#include <sys/utsname.h>

#include <typeinfo>

#include "platform/ui/application.h"
#include "platform/ui/view.h"
#include "pods/building-blocks/prefs.h"
#include "viewer/core/kn_prefs.h"
#include "viewer/core/kn_pdf_optimiser.h"
#include "viewer/core/viewer_assert.h"
#include "viewer/ui/kn_alert.h"
#include "viewer/ui/pkn_file_mailer.h"
#include "viewer/ui/pv_analytics.h"

namespace folivo {
namespace {

const pods::BBPref<pods::PrefKind::kBoolean>& TabletIdiom() {
  static const pods::BBPref<pods::PrefKind::kBoolean> key{"tabletIdiom", false};
  return key;
}

}  // namespace

PKNApp::PKNApp(platform::files::ResourceBundle bundle, std::shared_ptr<pods::ZFKAnalytics> analytics,
               bool gpu_rendering)
    : KNApp(gpu_rendering), bundle_(std::move(bundle)), analytics_(std::move(analytics)) {
  Register(this);
  // Uses the member, not the parameter, which the initialiser list has already moved from. The
  // member also keeps the object alive, since PVAnalytics holds it weakly.
  PVAnalytics::shared().setAnalytics(analytics_);
  KNAnalytics::setFactory([] { return std::make_unique<KNAnalyticsIOS>(); });
  // Files whose optimisation a previous run left pending.
  KNPDFOptimiser::shared().populateOperationQueueFromPrefs();
}

PKNApp::~PKNApp() = default;

// Pixels, not points: 1024 x 768 points at scale 2 give 2048 x 1536. The casts drop any fraction.
KNScreenSize PKNApp::getScreenSize() {
  const platform::ui::Screen& screen = platform::ui::Screen::Main();
  const platform::ui::Rect bounds = screen.bounds();
  return {static_cast<std::int32_t>(bounds.size.width * screen.scale()),
          static_cast<std::int32_t>(bounds.size.height * screen.scale())};
}

double PKNApp::getScreenDPI() { return platform::ui::Screen::Main().scale() * 160; }

bool PKNApp::isTablet() { return TabletIdiom().get(); }

PDFViewMode PKNApp::getPDFViewMode() { return viewModeFromStored(KNPrefs::shared().get_pdfViewMode()); }

bool PKNApp::isNightMode() { return KNPrefs::shared().get_nightMode(); }

nq::String PKNApp::getPlatformName() { return nq::String("Linux"); }

std::string PKNApp::getDeviceModel() { return platform::files::HardwareModel(); }

std::string PKNApp::getOSVersion() {
  utsname name{};
  return uname(&name) == 0 ? std::string(name.release) : std::string();
}

std::string PKNApp::GetAppVersion() { return platform::files::ShortVersion(); }

void PKNApp::setPDFViewMode(PDFViewMode mode) { KNPrefs::shared().set_pdfViewMode(static_cast<std::int64_t>(mode)); }

void PKNApp::setNightMode(bool on) { KNPrefs::shared().set_nightMode(on); }

void PKNApp::displayErrorDialog(KNDocument* document, std::int32_t error_id, std::int32_t display_kind,
                                const nq::String& detail) {
  // A presenter replaces the dialogs, so an error is never shown by both.
  if (error_presenter_)
    error_presenter_(document, error_id, display_kind, std::string(detail.view()));
  else
    displayErrorDialogIOS(document, error_id, display_kind, std::string(detail.view()));
}

void PKNApp::emailFile(KNDocument* document, const nq::String& mailto) {
  // A null string becomes an empty one, so the mailer never sees the difference.
  PKNFileMailer::shared().emailFile(document, mailto.isNull() ? std::string() : std::string(mailto.view()));
}

PKNApp& PKNApp::Platform() {
  // The pointer cast yields null on a mismatch, which the assertion catches; getBundle casts a
  // reference instead and so throws.
  auto* app = dynamic_cast<PKNApp*>(&Get());
  KN_ASSERT(app != nullptr);
  return *app;
}

const platform::files::ResourceBundle& PKNApp::getBundle() {
  return dynamic_cast<PKNApp&>(Get()).bundle_;
}

bool PKNApp::keyboardVisible() { return Platform().keyboard_watcher_.keyboardVisible(); }

bool PKNApp::onlyInputAccessoryViewVisible() { return Platform().keyboard_watcher_.onlyInputAccessoryViewVisible(); }

platform::ui::Rect PKNApp::keyboardFrameInViewCoordinates(const platform::ui::View& view) {
  PKNApp& app = Platform();
  // Screen coordinates are the key window's.
  platform::ui::Rect frame =
      view.ConvertRectFrom(app.keyboard_watcher_.keyboardFrame(), platform::ui::Application::Shared().key_window());
  // Moving the top up and adding the same height leaves the bottom edge in place: y 68 and height
  // 300 with a 44 toolbar become 24 and 344, both ending at 368.
  frame.origin.y -= app.hacked_keyboard_toolbar_height_;
  frame.size.height += app.hacked_keyboard_toolbar_height_;
  return frame;
}

void PKNApp::setHackedKeyboardToolbarHeight(double height) { Platform().hacked_keyboard_toolbar_height_ = height; }

bool PKNApp::checkFirstLaunchAfterUpdate() {
  KNPrefs& prefs = KNPrefs::shared();
  const std::string version = Get().GetAppVersion();
  const std::optional<std::string> stored = prefs.get_appVersionPref();
  // Tests for equality, not order, so going back to an older version also counts as an update.
  if (stored && *stored == version) return false;
  // Stored before returning, so a second call in the same run answers false.
  prefs.set_appVersionPref(version);
  pods::BBPrefs::shared().synchronize();
  return true;
}

}  // namespace folivo
