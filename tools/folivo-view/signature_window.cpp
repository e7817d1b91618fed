#include "tools/folivo-view/signature_window.h"

#include <adwaita.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>

#include "app/docscreen/kn_signature_sync.h"
#include "platform/dispatch/main_loop.h"
#include "platform/files/files.h"
#include "platform/image/image.h"
#include "platform/secrets/secret_store.h"
#include "platform/ui-gtk/gtk_back_end.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/application.h"
#include "pods/networking/zfk_service_error.h"
#include "pods/signature/signature_helpers.h"
#include "pods/signature/signature_sync.h"
#include "pods/signature/ui/signature_handwriting_view_controller.h"
#include "pods/signature/ui/signature_photo_sources.h"
#include "services/cloud/sv_services_auth_manager.h"
#include "tools/cli.h"
#include "tools/folivo-view/document_window.h"

namespace folivo::view {
namespace {

constexpr double kSignatureWindowWidth = 820;
constexpr double kSignatureWindowHeight = 420;

constexpr const char kSignatureUsage[] =
    "usage: folivo-view --signature [--initials] [-o DIR]\n"
    "  --initials  initials instead of a full signature\n"
    "  -o DIR      where signature.png, signature.json and signature-stream.json go\n"
    "              (default: the working folder)\n"
    "Draw with the mouse, a pen or a finger, or take the signature from a photo; Done\n"
    "writes the files and keeps the signature unless the save switch is off. Exit codes:\n"
    "0 done, 1 usage, 2 no window, a failed write or a signature the keyring did not\n"
    "keep, 4 cancelled.\n";

// Writes the bytes beside the file, then moves them over it: a failed
// write leaves an earlier file whole.
bool WriteWhole(const std::filesystem::path& path, const std::string& bytes) {
  const std::filesystem::path partial = path.string() + ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    if (!out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) || !out.flush()) {
      std::error_code ignored;
      std::filesystem::remove(partial, ignored);
      return false;
    }
  }
  std::error_code error;
  std::filesystem::rename(partial, path, error);
  if (error) std::filesystem::remove(partial, error);
  return !error;
}

struct SignatureSession : pods::SSPHandwritingViewControllerDelegate,
                          std::enable_shared_from_this<SignatureSession> {
  bool initials = false;
  std::filesystem::path folder;
  std::unique_ptr<platform::ui::gtk::GtkBackEnd> back_end;
  std::shared_ptr<pods::SSPSignatureHandwritingViewController> panel;
  // The app's own keeper of the signature: the secret store on this
  // device, and the e-sign profile only while a signed-in session and the
  // service's settings exist (else it sends nothing).
  std::shared_ptr<app::KNSignatureSync> sync;
  GApplication* application = nullptr;
  std::ostream* err = nullptr;
  int exit_code = kSignatureExitCancelled;
  // Done was pressed and the files written; the profile answered (or was
  // not asked), with what it refused.
  bool done = false;
  bool profile_answered = true;
  std::optional<platform::Error> profile_error;

  // Done pressed before the keyring told who is signed in: finished once it has.
  std::optional<pods::SSPSignatureResultData> done_early;
  std::thread asking;  // asks the keyring who is signed in

  // Who is signed in is known (the keyring answered): the sync, which asks
  // the keyring for the e-sign session, is made now, the panel's label says
  // where the signature goes, and a Done pressed meanwhile is finished.
  void SignedInKnown(bool signed_in) {
    if (ReportsShown()) std::cout << "signature: the keyring answered" << std::endl;
    sync = app::KNSignatureSync::Make();
    if (!panel) return;
    panel->userSignedIn = signed_in;
    panel->updateSaveSignatureLabel();
    if (done_early) {
      const pods::SSPSignatureResultData result = std::move(*done_early);
      done_early.reset();
      signatureControllerDidCompleteWithResult(*panel, result);
    }
  }

  void signatureControllerDidCompleteWithResult(pods::SSPSignatureHandwritingViewController& controller,
                                                const pods::SSPSignatureResultData& result) override {
    if (!sync) {
      done_early = result;
      return;
    }
    if (!Save(controller, result)) {
      exit_code = cli::kExitFailure;
      return g_application_quit(application);
    }
    // What the keyring refused (a prompt dismissed, no answer in time) is
    // said in the window; closing it or OK ends with a failure.
    if (controller.saveSignature() && sync->cachedSignatureType() == app::KNSignatureSync::kSignatureTypeNone) {
      exit_code = cli::kExitFailure;
      return NotKept(controller);
    }
    exit_code = cli::kExitOk;
    done = true;
    AfterProfile(controller);
  }
  // A signed-in user's signature goes to the e-sign profile before the
  // window goes: it stays until the profile has answered (every request
  // has its time-out), and what kept the profile from taking it is said.
  void AfterProfile(pods::SSPSignatureHandwritingViewController& controller) {
    if (!done || !profile_answered) return;
    if (!profile_error) return g_application_quit(application);
    // A sign-in the e-sign service did not take says why it did not.
    std::string reason = pods::localizedDescription(*profile_error);
    if (profile_error->domain() == pods::ZFKSignatureSync::signatureSyncErrorDomain() &&
        profile_error->code() == pods::ZFKSignatureSync::signatureSyncNotSignedInCode && sync->lastSignInFailure())
      reason = pods::localizedDescription(*sync->lastSignInFailure());
    if (reason.empty()) reason = "the e-sign service did not take your sign-in";
    *err << "folivo-view: the signature is kept on this computer, but it was not saved to the e-sign profile: "
         << reason << "\n";
    auto alert = platform::ui::AlertController::Make(
        "The Signature Was Not Saved to Your Profile",
        "The signature is kept on this computer, but your e-sign profile did not take it: " + reason +
            (reason.empty() || reason.back() == '.' ? "" : "."));
    std::weak_ptr<SignatureSession> weak = weak_from_this();
    alert->AddAction({"OK", platform::ui::AlertAction::Style::kDefault, [weak](const platform::ui::AlertAction&) {
                        if (auto self = weak.lock()) g_application_quit(self->application);
                      }});
    controller.Present(alert, true);
  }
  void signatureControllerWasCancelled(pods::SSPSignatureHandwritingViewController&) override {
    exit_code = kSignatureExitCancelled;
    g_application_quit(application);
  }

  void NotKept(pods::SSPSignatureHandwritingViewController& controller) {
    *err << "folivo-view: the signature was written in " << folder.string() << ", but the keyring did not keep it\n";
    auto alert = platform::ui::AlertController::Make(
        "The Signature Was Not Kept", "The signature was written in \u201c" + folder.string() +
                                          "\u201d, but the keyring did not keep it, so it will not be offered "
                                          "the next time you sign.");
    std::weak_ptr<SignatureSession> weak = weak_from_this();
    alert->AddAction({"OK", platform::ui::AlertAction::Style::kDefault, [weak](const platform::ui::AlertAction&) {
                        if (auto self = weak.lock()) g_application_quit(self->application);
                      }});
    controller.Present(alert, true);
  }

  bool Save(pods::SSPSignatureHandwritingViewController& controller, const pods::SSPSignatureResultData& result) {
    std::optional<std::vector<std::uint8_t>> png;
    if (result.image) png = pods::EncodeSignaturePng(result.image->pixels());
    if (!png) {
      *err << "folivo-view: the signature has no ink to save\n";
      return false;
    }
    bool written = WriteWhole(folder / "signature.png", std::string(png->begin(), png->end()));
    if (result.vectorData) written = written && WriteWhole(folder / "signature.json", result.vectorData->ToJson());
    if (result.pdfStreamData)
      written = written && WriteWhole(folder / "signature-stream.json", result.pdfStreamData->ToJson());
    if (!written) {
      *err << "folivo-view: the signature could not be written in " << folder.string() << "\n";
      return false;
    }
    // The switch is the user's choice from now on; the signature is kept
    // as the user's (or, with the switch off, only until it is placed).
    sync->setSaveSignature(controller.saveSignature());
    auto render = result.vectorData ? result.vectorData->renderData() : nullptr;
    // Only a signed-in user's signature is meant for the profile: anyone
    // else's stays on this computer, as the panel's label says.
    const bool for_profile = controller.saveSignature() && folivo::SVServicesAuthManager::shared().isSignedIn();
    profile_answered = !for_profile;
    std::weak_ptr<SignatureSession> weak = weak_from_this();
    std::weak_ptr<pods::SSPSignatureHandwritingViewController> panel_weak =
        std::static_pointer_cast<pods::SSPSignatureHandwritingViewController>(controller.shared_from_this());
    auto answered = [weak, panel_weak, for_profile](std::optional<platform::Error> error) {
      auto self = weak.lock();
      if (!self || !for_profile || self->profile_answered) return;
      self->profile_answered = true;
      self->profile_error = std::move(error);
      if (auto panel = panel_weak.lock()) self->AfterProfile(*panel);
    };
    if (render)
      sync->putSignatureVectorData(render, result.pdfStreamData, answered);
    else
      sync->putSignatureImageData(result.image->pixels(), answered);
    return true;
  }
};

void ActivateSignature(GtkApplication* application, SignatureSession& session) {
  if (session.back_end) return;
  namespace ui = platform::ui;
  ui::Screen::Main().Configure({kSignatureWindowWidth, kSignatureWindowHeight}, 1, ui::Orientation::kLandscapeLeft);
  session.back_end = std::make_unique<ui::gtk::GtkBackEnd>(
      application, ui::Size{kSignatureWindowWidth, kSignatureWindowHeight},
      ui::gtk::WindowTitle(session.initials ? "Create Initials" : "Create Signature"));
  ui::Application::Shared().set_key_window(session.back_end->window());
  session.panel = std::make_shared<pods::SSPSignatureHandwritingViewController>();
  session.panel->initialsView = session.initials;
  session.panel->delegate = session.shared_from_this();
  session.panel->setSaveSignature(pods::kSignatureSyncSaveSignature.get());
  // The label says where the signature goes: the online profile only for
  // a signed-in user, once the keyring has said who that is.
  session.panel->userSignedIn = false;
  pods::OfferDesktopPhotoSources(*session.panel);
  session.back_end->window()->set_root_view_controller(session.panel);
  GtkWindow* gtk_window = session.back_end->gtk_window();
  session.back_end->on_unhandled_key = [gtk_window](const std::string& key, bool control) {
    if (control && (key == "w" || key == "W")) gtk_window_close(gtk_window);
  };
  session.back_end->Present();
  // The keyring may take seconds to answer (or wait for the user to unlock
  // it): it is asked behind the first frame, off the main thread, and the
  // answer comes back on the main loop.
  std::weak_ptr<SignatureSession> weak_session = session.weak_from_this();
  session.asking = std::thread([weak_session] {
    const bool signed_in = folivo::SVServicesAuthManager::shared().isSignedIn();
    platform::dispatch::MainLoop::Main().Post(
        [weak_session, signed_in] {
          if (auto self = weak_session.lock()) self->SignedInKnown(signed_in);
        },
        "signature sign-in known");
  });
}

}  // namespace

int RunSignature(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  auto held = std::make_shared<SignatureSession>();
  SignatureSession& session = *held;
  std::optional<std::string> folder;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-h" || a == "--help") {
      out << kSignatureUsage;
      return cli::kExitOk;
    }
    if (a == "--initials") {
      session.initials = true;
    } else if (a == "-o" || a == "--output") {
      if (i + 1 >= args.size() || args[i + 1].empty() || folder) {
        err << "folivo-view: " << a << (folder ? " is given twice\n" : " needs a folder\n") << kSignatureUsage;
        return cli::kExitUsage;
      }
      folder = args[++i];
    } else {
      err << "folivo-view: unknown argument " << a << "\n" << kSignatureUsage;
      return cli::kExitUsage;
    }
  }
  std::error_code error;
  session.folder = folder ? std::filesystem::path(*folder) : std::filesystem::current_path(error);
  if (error || !std::filesystem::is_directory(session.folder, error)) {
    err << "folivo-view: " << session.folder.string() << ": is not a folder\n";
    return cli::kExitUsage;
  }
  std::string problem;
  if (!platform::ui::gtk::OpenDisplay(&problem)) {
    err << "folivo-view: cannot open a window: " << problem << "\n";
    return cli::kExitFailure;
  }
  platform::dispatch::MainLoop loop(platform::dispatch::MakeGLibDriver());
  platform::dispatch::MainLoop::ScopedMain installed(loop);
  session.err = &err;
  AdwApplication* application = adw_application_new("org.folivo.Signature", G_APPLICATION_NON_UNIQUE);
  session.application = G_APPLICATION(application);
  g_signal_connect(application, "activate", G_CALLBACK(+[](GtkApplication* a, gpointer data) {
                     platform::dispatch::RunReportingErrors(
                         "signature window", [&] { ActivateSignature(a, *static_cast<SignatureSession*>(data)); });
                   }),
                   &session);
  const int status = g_application_run(G_APPLICATION(application), 0, nullptr);
  // Its answer, posted to the loop, is run (or dropped) below.
  if (session.asking.joinable()) session.asking.join();
  const bool shown = session.back_end != nullptr;
  if (session.back_end) session.back_end->window()->set_root_view_controller(nullptr);
  session.panel.reset();
  platform::ui::Application::Shared().set_key_window(nullptr);
  loop.RunUntilIdle();
  session.back_end.reset();
  g_object_unref(application);
  if (!shown || status != 0) {
    err << "folivo-view: cannot open a window\n";
    return cli::kExitFailure;
  }
  return session.exit_code;
}

}  // namespace folivo::view
