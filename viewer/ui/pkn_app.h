// The application object's platform side on the desktop: the screen's
// size and resolution from the toolkit, view and night mode from the
// viewer's preferences, the device from uname, the version from the build,
// the resource bundle, a keyboard watcher (no on-screen keyboard here), and
// the statics about the keyboard. Making one registers it as the
// application object. The product's subclass answers what stays open here
// (the attachments folder).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/files/files.h"
#include "platform/ui/geometry.h"
#include "viewer/core/kn_app.h"
#include "viewer/ui/pkn_keyboard_watcher.h"

namespace platform::ui {
class View;
}
namespace pods {
class ZFKAnalytics;
}

namespace folivo {

class PKNApp : public KNApp {
 public:
  // What displayErrorDialog hands an error to instead of the error
  // dialogs (displayErrorDialogIOS), when set.
  using ErrorPresenter =
      std::function<void(KNDocument* document, std::int32_t error_id, std::int32_t display_kind, const std::string& detail)>;

  PKNApp(platform::files::ResourceBundle bundle, std::shared_ptr<pods::ZFKAnalytics> analytics, bool gpu_rendering);
  ~PKNApp() override;

  KNScreenSize getScreenSize() override;
  double getScreenDPI() override;
  // The tablet idiom is a setting ("tabletIdiom"), off by default.
  bool isTablet() override;
  PDFViewMode getPDFViewMode() override;
  bool isNightMode() override;
  nq::String getPlatformName() override;
  std::string getDeviceModel() override;
  std::string getOSVersion() override;
  std::string GetAppVersion() override;
  void setPDFViewMode(PDFViewMode mode) override;
  void setNightMode(bool on) override;
  void displayErrorDialog(KNDocument* document, std::int32_t error_id, std::int32_t display_kind,
                          const nq::String& detail) override;
  // Through the application's installed mailer (PKNFileMailer).
  void emailFile(KNDocument* document, const nq::String& mailto) override;
  bool isDocumentModifiable(KNDocument* document) override { return true; }
  const platform::files::ResourceBundle* resourceBundle() const override { return &bundle_; }

  void setErrorPresenter(ErrorPresenter presenter) { error_presenter_ = std::move(presenter); }
  PKNKeyboardWatcher& keyboardWatcher() { return keyboard_watcher_; }

  // The registered object's bundle; std::bad_cast when it is no PKNApp.
  static const platform::files::ResourceBundle& getBundle();
  // These four are fatal assertions when the registered object is no PKNApp.
  static bool keyboardVisible();
  static bool onlyInputAccessoryViewVisible();
  // The keyboard's frame in the view's coordinates, grown upwards by the
  // toolbar text editing attaches over it.
  static platform::ui::Rect keyboardFrameInViewCoordinates(const platform::ui::View& view);
  static void setHackedKeyboardToolbarHeight(double height);
  // True at the first launch and at the first after a version change, when
  // it stores the new version.
  static bool checkFirstLaunchAfterUpdate();

 private:
  static PKNApp& Platform();

  platform::files::ResourceBundle bundle_;
  // The app's analytics object for the run (PVAnalytics holds it weakly).
  std::shared_ptr<pods::ZFKAnalytics> analytics_;
  PKNKeyboardWatcher keyboard_watcher_;
  double hacked_keyboard_toolbar_height_ = 0;
  ErrorPresenter error_presenter_;
};

}  // namespace folivo
