// libFuzzer harness of the on-screen text editors on the recording back
// end: the input's first bytes choose the field's flags (multi-line,
// password, comb, must not scroll, a date pattern), its MaxLen and what
// its keystroke script does (upper-case, refuse digits, double, drop every
// change); the rest is a sequence of edits made as the user makes them:
// text typed, Backspace, text pasted over a range, a selection, Return,
// Tab, Shift+Tab and Escape, a tap on the field, an input method's
// composition committed or dropped, Ctrl+C, Ctrl+X and Ctrl+V. After each, the text the
// editor holds keeps within MaxLen; nothing may crash, hang, throw out of
// a callback or grow without bound.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/text_field.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/forms/kn_editor_text.h"
#include "viewer/forms/kn_form_scripts.h"
#include "viewer/forms/kn_text_view.h"
#include "viewer/forms/kn_ui_comb_view.h"
#include "viewer/forms/testing/editor_world.h"

namespace {

// Keystroke scripts as the input asks.
class FuzzKeystrokes final : public KNFormScripts {
 public:
  unsigned mode = 0;
  void performKeystroke(const std::shared_ptr<KNField>&, KNFieldChangeEvent& e) override {
    if (e.willCommit) return;
    std::string change(e.change.view());
    if ((mode & 1) != 0)
      for (char& c : change) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    if ((mode & 2) != 0 && change.find_first_of("0123456789") != std::string::npos) e.rc = false;
    if ((mode & 4) != 0) change += change;
    if ((mode & 8) != 0) change.clear();
    e.change = nq::String(change.data(), change.size());
  }
};

constexpr std::size_t kEditorsFuzzMaxSteps = 160;

// How many edits found an editor open (for the seeds' test).
std::size_t editors_fuzz_edits_in_an_editor = 0;

// The text the current editor holds and its limit; false without one.
bool CurrentText(folivo::KNWidgetHandler& handler, std::string& text, int& limit) {
  const std::shared_ptr<KNField>& field = handler.getCurrentField();
  auto* view = field ? dynamic_cast<KNTextView*>(field->getPlatformView().get()) : nullptr;
  if (!view) return false;
  text = view->text().value_or("");
  limit = view->maxLen();
  return true;
}

void Edit(folivo::testing::EditorWorld& w, folivo::KNDocViewManager& view, folivo::KNWidgetHandler& handler,
          const std::uint8_t* ops, std::size_t size) {
  const auto tap = [&] { w.tap(view, 120, 210); };
  tap();
  std::size_t at = 0, steps = 0;
  const auto next = [&]() -> std::uint8_t { return at < size ? ops[at++] : 0; };
  while (at < size && steps++ < kEditorsFuzzMaxSteps) {
    const std::uint8_t op = next();
    std::string text;
    const std::size_t length = std::min<std::size_t>(next() % 8 + 1, size - std::min(at, size));
    for (std::size_t i = 0; i < length; ++i) text += static_cast<char>(ops[at + i]);
    const std::shared_ptr<KNField> field = handler.getCurrentField();
    platform::ui::View* editor = field ? field->getPlatformView().get() : nullptr;
    switch (op % 8) {
      case 0:  // typed, or composed by an input method and then committed or dropped
        at += length;
        if ((op & 0x80) != 0) {
          w.screen.Preedit(text, next());
          w.screen.Preedit("", 0);
          if ((op & 0x40) == 0) w.screen.Text(text);
        } else {
          w.screen.Text(text);
        }
        break;
      case 1: {
        static const char* const kClipboardKeys[] = {"Ctrl+C", "Ctrl+X", "Ctrl+V"};
        w.screen.Key((op & 0x80) != 0 ? kClipboardKeys[next() % 3] : "Backspace");
        break;
      }
      case 2:  // pasted over a range of the text
        at += length;
        if (auto* single = dynamic_cast<platform::ui::TextField*>(editor)) {
          const std::string current = single->text();
          const std::size_t from = current.empty() ? 0 : next() % (current.size() + 1);
          single->Replace(from, std::min<std::size_t>(next() % 4, current.size() - from), text);
        } else if (auto* comb = dynamic_cast<KNUICombView*>(editor)) {
          const std::size_t end = comb->endOfDocument();
          const std::size_t from = next() % (end + 1);
          comb->replaceRange({from, std::min<std::size_t>(next() % 4, end - from)}, text);
        }
        break;
      case 3:  // a caret or a selection
        if (auto* single = dynamic_cast<platform::ui::TextField*>(editor)) {
          const std::size_t end = single->text().size();
          single->set_selected_range({std::min<std::size_t>(next(), end), 0});
        } else if (auto* comb = dynamic_cast<KNUICombView*>(editor)) {
          const std::size_t end = comb->endOfDocument();
          const std::size_t from = std::min<std::size_t>(next(), end);
          comb->setSelectedTextRange({from, std::min<std::size_t>(next(), end - from)});
        }
        break;
      case 4:
        w.screen.Key("Return");
        break;
      case 5:
        w.screen.Key((op & 8) != 0 ? "Shift+Tab" : "Tab");
        break;
      case 6:
        w.screen.Key("Escape");
        break;
      default:
        tap();
        break;
    }
    w.settle();
    std::string held;
    int limit = 0;
    if (!CurrentText(handler, held, limit)) continue;
    ++editors_fuzz_edits_in_an_editor;
    if (limit > 0 && editorCodePoints(held) > static_cast<std::size_t>(limit)) std::abort();
  }
  handler.deactivate();
  w.settle();
}

}  // namespace

int formEditorsFuzzOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3 || size > 4096) return 0;
  folivo::testing::EditorWorld w(std::make_unique<FuzzKeystrokes>());
  auto* scripts = static_cast<FuzzKeystrokes*>(&KNFormScripts::get());
  const std::uint8_t kinds = data[0];
  int flags = 0;
  if (kinds & 1) flags |= 0x1000;     // multi-line
  if (kinds & 2) flags |= 0x2000;     // password
  if (kinds & 4) flags |= 0x1000000;  // comb
  if (kinds & 8) flags |= 0x800000;   // must not scroll
  const int maxLen = data[1] % 24;
  scripts->mode = data[2];
  std::string extra = "/Ff " + std::to_string(flags) + (maxLen > 0 ? " /MaxLen " + std::to_string(maxLen) : "");
  if (kinds & 16) extra += " /AA << /F << /JS (AFDate_FormatEx\\(\"dd-mmm-yy\"\\);) >> >>";
  folivo::testing::EditorWorld::OpenForm form(w, folivo::testing::TwoTextFields(extra));
  if (form.handler) Edit(w, *form.view, *form.handler, data + 3, size - 3);
  return 0;
}

#ifndef FOLIVO_FORM_EDITORS_FUZZ_SEEDS
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return formEditorsFuzzOneInput(data, size);
}
#endif
