// What the tests of the on-screen form editors share: the page of two
// text fields and the editors' host (editor_world.h), keystroke scripts
// that upper-case or refuse, and a fixture opening a form with the editors
// installed and reading values back.
#pragma once

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/pdf_writer.h"
#include "viewer/forms/kn_form_editors.h"
#include "viewer/forms/kn_form_scripts.h"
#include "viewer/forms/testing/editor_world.h"
#include "viewer/forms/testing/form_fixture.h"

namespace folivo::testing {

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

// The editors go into the window.
using HostTool = EditorHost;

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
