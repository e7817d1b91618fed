/*
 * Builds form actions from the dictionaries of a field and runs them. An action holds no
 * dictionary, just a key path such as "A /Next /0", through which it reads its properties from the
 * field. The create functions choose the class by the "/S" name and return null for what will not
 * run. Each execute does its own work, then calls runNextActions, which creates and runs the
 * followers, and last deletes the object. The followers share one Chain object, which records what
 * has run, while the depth grows by one a level.
 */
#include "viewer/forms/kn_action.h"

#include <cctype>
#include <utility>

#include "viewer/core/kn_app.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_utils.h"
#include "viewer/core/viewer_assert.h"
#include "viewer/forms/kn_field.h"
#include "viewer/forms/kn_form_store.h"
#include "viewer/forms/kn_forms_event_handler.h"
#include "viewer/forms/kn_widget_handler.h"
#include "viewer/ui/kn_alert.h"
#include "viewer/ui/pv_string.h"

namespace {

constexpr int kSubmitPDF = 0x100;
constexpr int kResetExclude = 1;

// Decodes in one pass, so "%2540" becomes "%40" and is not decoded again. A percent sign without
// two hex digits after it is kept as it stands, which also keeps stoi from throwing.
std::string percentDecoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Addresses separated by commas, decoded after the split (an encoded comma
// is part of an address).
void appendAddresses(std::string_view list, std::vector<std::string>& out) {
  // With "a%2Cb,c" the first comma is at 5, giving "a,b"; the second pass takes "c" up to the end,
  // and at becomes 8, past the size of 7, which ends the loop. Empty pieces are dropped, so an
  // empty list adds nothing.
  std::size_t at = 0;
  while (at <= list.size()) {
    const std::size_t comma = std::min(list.find(',', at), list.size());
    std::string address = percentDecoded(list.substr(at, comma - at));
    if (!address.empty()) out.push_back(std::move(address));
    at = comma + 1;
  }
}

std::string joined(const std::vector<std::string>& addresses) {
  std::string out;
  for (const std::string& address : addresses) out += (out.empty() ? "" : ", ") + address;
  return out;
}

}  // namespace

// "mailto:a?CC=b&subject=hi" gives a in to and b in cc; other fields are ignored. The scheme is
// compared in lower case, and a URL without it gives three empty lists. Repeated fields add to the
// same list.
KNMailtoRecipients parseMailtoRecipients(const std::string& url) {
  KNMailtoRecipients recipients;
  std::string_view rest(url);
  if (rest.substr(0, 7) != "mailto:") return recipients;
  rest.remove_prefix(7);
  const std::size_t question = rest.find('?');
  appendAddresses(rest.substr(0, question), recipients.to);
  if (question == std::string_view::npos) return recipients;
  std::string_view query = rest.substr(question + 1);
  while (!query.empty()) {
    const std::size_t amp = std::min(query.find('&'), query.size());
    const std::string_view field = query.substr(0, amp);
    const std::size_t equals = field.find('=');
    if (equals != std::string_view::npos) {
      std::string name = percentDecoded(field.substr(0, equals));
      // The cast matters because a decoded byte above 0x7F may be a negative char, for which
      // tolower is undefined.
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      const std::string_view value = field.substr(equals + 1);
      if (name == "to") appendAddresses(value, recipients.to);
      else if (name == "cc") appendAddresses(value, recipients.cc);
      else if (name == "bcc") appendAddresses(value, recipients.bcc);
    }
    // The last field has no ampersand, so amp equals the size; the clamp keeps remove_prefix
    // within the view.
    query.remove_prefix(std::min(amp + 1, query.size()));
  }
  return recipients;
}

// ---- KNAction

KNAction::KNAction(const nq::String& key, KNJSEvent::KNJSEventType type, std::shared_ptr<KNField> field,
                   std::shared_ptr<Chain> chain, int depth)
    : key_(key), type_(type), field_(std::move(field)), chain_(std::move(chain)), depth_(depth) {
  KN_ASSERT(!key_.isNull());
  KN_ASSERT(field_);
}

KNAction::~KNAction() = default;

// Extends the key path by one step: "A" with "Next" gives "A /Next".
nq::String KNAction::subKey(const char* component) const {
  const std::string joined = std::string(key_.view()) + " /" + component;
  return nq::String(joined.data(), joined.size());
}

// Starts a new chain at depth 0, so what an earlier chain ran does not count here.
KNAction* KNAction::create(const nq::String& key, KNJSEvent::KNJSEventType type, std::shared_ptr<KNField> field) {
  return create(key, type, std::move(field), std::make_shared<Chain>(), 0);
}

// Checks run from the arguments to the kind, and the identity is recorded last, so an unsupported
// kind leaves no mark in the chain. Depth 32 is still accepted, 33 is not.
KNAction* KNAction::create(const nq::String& key, KNJSEvent::KNJSEventType type, std::shared_ptr<KNField> field,
                           std::shared_ptr<Chain> chain, int depth) {
  if (key.isNull() || !field || depth > kMaximumChainDepth) return nullptr;
  const std::string kindKey = std::string(key.view()) + " /S";
  const nq::String kind = field->getNameProperty(nq::String(kindKey.data(), kindKey.size()), false);
  if (kind.isNull()) return nullptr;
  const std::string_view name = kind.view();
  if (name != "SubmitForm" && name != "JavaScript" && name != "ResetForm") return nullptr;
  // A chain that leads back to an action it ran (through references) runs
  // it no second time.
  const void* identity = folivo::forms::dictionaryIdentityAt(field->getKNDocument(), field->getField(), key.view());
  // Recorded before the action runs, so that A leading to B and back to A stops at the second A.
  // Where there is no identity, the depth limit is what ends a loop.
  if (identity && !chain->ran.insert(identity).second) return nullptr;
  if (name == "SubmitForm") return SubmitFormAction::create(key, type, std::move(field), std::move(chain), depth);
  if (name == "JavaScript") return new JavaScriptAction(key, type, std::move(field), std::move(chain), depth);
  return new ResetFormAction(key, type, std::move(field), std::move(chain), depth);
}

// Next may be an array (read here as kind 6) or a single dictionary (kind 7). Elements of an array
// run in order, all at the same depth, and each finishes its own Next chain before the following
// element starts. An element for which create returns null is skipped and the rest still run.
void KNAction::runNextActions() {
  const nq::String next = subKey("Next");
  const int kind = field_->getPropertyType(next, false);
  if (kind == 6) {
    const std::size_t count = field_->getArrayLength(next, false);
    for (std::size_t i = 0; i < count; ++i) {
      const std::string element = std::string(next.view()) + " /" + std::to_string(i);
      if (KNAction* action = create(nq::String(element.data(), element.size()), type_, field_, chain_, depth_ + 1))
        action->execute();
    }
  } else if (kind == 7) {
    if (KNAction* action = create(next, type_, field_, chain_, depth_ + 1)) action->execute();
  }
}

// ---- JavaScript

void JavaScriptAction::execute() {
  folivo::KNDocument* document = field_->getKNDocument();
  KNJSEvent event(KNJSEvent::FieldObject, type_, document);
  event.setField(field_);
  // The value is set for focus and blur alone, while the target below is also set for the two
  // mouse events.
  if (type_ == KNJSEvent::Focus || type_ == KNJSEvent::Blur) event.setValue(field_->getValue());
  if (type_ == KNJSEvent::MouseDown || type_ == KNJSEvent::MouseUp || type_ == KNJSEvent::Focus ||
      type_ == KNJSEvent::Blur) {
    event.setTarget(field_);
    event.setTargetName(field_->getPartialFieldName());
  }
  KNFormsEventHandler::getInstance(document);
  const nq::String script = KNJavaScript::getScript(subKey("JS"), field_);
  // The event lives on this stack frame, so the pointer is valid just for this call. A missing
  // script is skipped, but the Next chain still runs.
  if (!script.isNull()) KNJavaScript::getInstance(document)->execute(script, &event);
  runNextActions();
  // The object must come from new, and no member may be touched after this. Hence the Next chain,
  // which reads the key, field and chain, runs before it.
  delete this;
}

// ---- ResetForm

void ResetFormAction::execute() {
  folivo::KNWidgetHandler* handler = field_->getWidgetHandler();
  const nq::String fields = subKey("Fields");
  // An array, even an empty one, goes to resetFields as a list with the flag; without an array,
  // nullopt asks for all fields.
  if (handler && field_->getPropertyType(fields, false) == 6) {
    std::vector<nq::String> names;
    const std::size_t count = field_->getArrayLength(fields, false);
    for (std::size_t i = 0; i < count; ++i) {
      const std::string element = std::string(fields.view()) + " /" + std::to_string(i);
      const nq::String elementKey(element.data(), element.size());
      const int kind = field_->getPropertyType(elementKey, false);
      if (kind == 5) {
        const nq::String name = field_->getStringProperty(elementKey, false);
        if (!name.isNull()) names.push_back(name);
      } else if (kind == 7) {
        // A field dictionary (by reference) counts by its full name.
        if (std::optional<std::string> name =
                folivo::forms::fieldNameAt(field_->getKNDocument(), field_->getField(), element))
          names.emplace_back(name->data(), name->size());
      }
    }
    // Only the Include/Exclude bit chooses; the others are about export.
    const bool exclude = (field_->getIntegerProperty(subKey("Flags"), 0, true) & kResetExclude) != 0;
    handler->resetFields(names, exclude);
  } else if (handler) {
    handler->resetFields(std::nullopt, false);
  }
  runNextActions();
  delete this;
}

// ---- SubmitForm

nq::String SubmitFormAction::readURL(const std::shared_ptr<KNField>& field, const nq::String& key) {
  const std::string f = std::string(key.view()) + " /F";
  const nq::String fKey(f.data(), f.size());
  const int kind = field->getPropertyType(fKey, false);
  if (kind == 5) return field->getStringProperty(fKey, false);
  if (kind == 7) {
    const std::string ff = f + " /F";
    return field->getStringProperty(nq::String(ff.data(), ff.size()), false);
  }
  return {};
}

KNAction* SubmitFormAction::create(const nq::String& key, KNJSEvent::KNJSEventType type,
                                   std::shared_ptr<KNField> field, std::shared_ptr<Chain> chain, int depth) {
  const std::string flagsKey = std::string(key.view()) + " /Flags";
  const int flags = field->getIntegerProperty(nq::String(flagsKey.data(), flagsKey.size()), 0, true);
  const nq::String url = readURL(field, key);
  if (url.isNull()) return nullptr;
  // Both are required: the bit in the flags, tested by mask so that other bits do not matter, and
  // a lower-case "mailto:" at the start.
  if (!(flags & kSubmitPDF) || url.view().substr(0, 7) != "mailto:") return nullptr;
  return new SubmitFormAction(key, type, std::move(field), std::move(chain), depth, std::string(url.view()));
}

void SubmitFormAction::execute() {
  folivo::KNWidgetHandler* handler = field_->getWidgetHandler();
  std::shared_ptr<nqdoc::Field> violator;
  nq::String name;
  nqdoc::PageID page;
  // When canSubmit refuses, violator, name and page tell the branch below which field to report
  // and make current.
  if (handler && handler->canSubmit(violator, name, page)) {
    // The document leaves the device only when the user agrees to its
    // recipients, which the file chose.
    const KNMailtoRecipients to = parseMailtoRecipients(url_);
    std::string message = "To: " + joined(to.to);
    if (!to.cc.empty()) message += "\nCc: " + joined(to.cc);
    if (!to.bcc.empty()) message += "\nBcc: " + joined(to.bcc);
    folivo::KNAlert alert(formScriptString("IDS_SUBMIT_FORM_CONFIRM_TITLE").value_or(""), message);
    alert.setCancelButton(folivo::viewerString("IDS_CANCEL_STR"), [] {});
    alert.setButton(formScriptString("IDS_SUBMIT_FORM_SEND").value_or("Send"),
                    [life = handler->lifeToken(), url = url_] {
                      const std::shared_ptr<folivo::KNWidgetHandler*> alive = life.lock();
                      if (!alive || !folivo::KNApp::IsRegistered()) return;
                      const nq::String mailto(url.data(), url.size());
                      folivo::KNApp::Get().emailFile((*alive)->getDocument(), mailto);
                    });
    alert.show();
  } else if (handler && violator) {
    folivo::KNAlert("", formScriptString("IDS_WIDGET_REQUIRED_FIELD_VIOLATION").value_or("")).show();
    handler->setCurrentWidget(violator, name, page);
  }
  runNextActions();
  delete this;
}
