// What the tests of the on-screen form editors share: a page of two text
// fields, keystroke scripts that upper-case or refuse, a tool putting the
// editors into the window, and a fixture opening a form with the editors
// installed and reading values back.
#pragma once

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/pdf_writer.h"
#include "viewer/forms/kn_form_editors.h"
#include "viewer/forms/kn_form_scripts.h"
#include "viewer/forms/testing/form_fixture.h"

namespace folivo::testing {

// A 300 x 300 page: the text field "f" at [20 200 220 220] with extra
// entries, and "g" at [20 100 220 120].
inline std::string TwoTextFields(const std::string& extra, const std::string& second = "") {
  return WritePdf({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>",
      "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
      "<< /Fields [5 0 R 6 0 R] /DA (/Helv 12 Tf 0 g) /DR << /Font << /Helv 7 0 R >> >> >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [5 0 R 6 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (f) /Rect [20 200 220 220] /P 4 0 R " + extra + " >>",
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (g) /Rect [20 100 220 120] /P 4 0 R " + second + " >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
  });
}

// Keystroke scripts as the test asks: upper-casing, refusing digits,
// doubling what is typed.
class KeystrokeScripts final : public KNFormScripts {
 public:
  bool upperCase = false;
  bool refuseDigits = false;
  bool doubling = false;
  // A value refused when editing would end with it.
  std::string refusedAtCommit = "\x01";
  std::vector<std::string> keystrokes;
  void performKeystroke(const std::shared_ptr<KNField>&, KNFieldChangeEvent& e) override {
    if (e.willCommit) {
      if (e.value.view() == refusedAtCommit) e.rc = false;
      return;
    }
    std::string change(e.change.view());
    keystrokes.push_back(std::string(e.value.view()) + "|" + change + "|" + std::to_string(e.selStart) + "-" +
                         std::to_string(e.selEnd));
    if (refuseDigits && change.find_first_of("0123456789") != std::string::npos) e.rc = false;
    if (upperCase) {
      for (char& c : change) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      e.change = nq::String(change.data(), change.size());
    }
    if (doubling) {
      change += change;
      e.change = nq::String(change.data(), change.size());
    }
  }
};

// Puts the editors the view attaches over the page into the window.
class HostTool final : public KNDocViewHandler {
 public:
  explicit HostTool(platform::ui::View* host) : host_(host) {}
  void AttachPlatformView(const KNPlatformView& view, const nqdoc::PageID&) override { host_->AddSubview(view); }
  void DetachPlatformView(const KNPlatformView& view) override { view->RemoveFromSuperview(); }

 private:
  platform::ui::View* host_;
};

class EditorFixture : public FormFixture {
 protected:
  void SetUp() override {
    FormFixture::SetUp();
    behaviour.realKinds = true;
    auto owned = std::make_unique<KeystrokeScripts>();
    keys = owned.get();
    KNFormScripts::install(std::move(owned));
    installFormEditors();
    host->set_frame({0, 0, 1024, 768});
    root->view()->AddSubview(host);
  }
  void TearDown() override {
    FormFixture::TearDown();
    removeFormEditors();
    KNFormScripts::install(nullptr);
  }
  void openForm(const std::string& bytes) {
    open(bytes);
    hostTool = new HostTool(host.get());
    view->addHandler(hostTool);
  }
  std::string value(const char* name) {
    auto field = handler->getFieldByName(nq::String(name));
    return field ? std::string(field->getValue().view()) : "(none)";
  }
  void type(const std::string& text) {
    screen.Text(text);
    settle();
  }
  void key(const std::string& name) {
    screen.Key(name);
    settle();
  }

  std::shared_ptr<platform::ui::View> host = std::make_shared<platform::ui::View>();
  KeystrokeScripts* keys = nullptr;
  HostTool* hostTool = nullptr;
};

}  // namespace folivo::testing
