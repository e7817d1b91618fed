// The objects a form's script context exports: field handles
// (KNJavaScriptField) and the five globals, the running event
// (KNJavaScriptEvent), the document (KNJavaScriptDoc), the application
// (KNJavaScriptApp), the viewer's strings (KNJavaScriptLorrinString) and
// the error logger (KNJavaScriptLogger). Values cross as the bridge
// converts them: text as UTF-8 strings (text without data as null),
// numbers and booleans as themselves, lists as arrays.

#include <array>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/files.h"
#include "viewer/core/kn_app.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_document.h"
#include "viewer/forms/kn_field.h"
#include "viewer/forms/kn_forms_event_handler.h"
#include "viewer/forms/kn_hierarchy_field.h"
#include "viewer/forms/kn_javascript.h"
#include "viewer/forms/kn_js_field_services.h"
#include "viewer/forms/kn_widget_handler.h"

namespace {

using platform::javascript::Context;
using platform::javascript::NativeObject;
using platform::javascript::Value;

// Builds the native classes that scripts see and puts one wrapped instance of five of them into
// the context as globals. Each callback gets its C++ side back by an unchecked static cast, so a
// class must be wrapped only with the payload its callbacks expect: FieldHandle for field handles,
// HostObject for the globals. The event object holds no event itself; each access asks the host
// for its current one, so a single global serves nested events. Field handles come from
// makeFieldHandle, which needs the class registered here. Where a field, event or manager is
// absent, reads give neutral values and writes do nothing.
struct FieldHandle final : NativeObject {
  explicit FieldHandle(std::shared_ptr<KNField> f) : field(std::move(f)) {}
  // Shared ownership: a handle a script keeps in a variable keeps the field object alive too.
  std::shared_ptr<KNField> field;
};

// The globals hold their host by address; it outlives its context.
struct HostObject final : NativeObject {
  explicit HostObject(KNJavaScript* h) : host(h) {}
  KNJavaScript* host;
};

KNJavaScript& hostOf(NativeObject& object) { return *static_cast<HostObject&>(object).host; }
// The reference points into the handle. Callbacks that change a field or call out through it copy
// the pointer first, so the field lives to the end of the call whatever becomes of the handle.
const std::shared_ptr<KNField>& fieldOf(NativeObject& object) { return static_cast<FieldHandle&>(object).field; }

// An empty text that has data stays "", so a script can tell it from a text without data, which is
// null.
Value textValue(Context& context, const nq::String& text) {
  if (text.isNull()) return context.null();
  return context.string(text.view());
}

// The bridge's text of an assigned value: null and undefined give a text
// without data, other kinds their script text.
nq::String assignedText(const Value& value) {
  // Tested before the conversion, which would otherwise turn null into the four letters "null".
  if (value.isNullish()) return {};
  const std::string text = value.toString();
  return nq::String(text.data(), text.size());
}

// The field's type number is the index: 0 gives "text", 3 gives "checkbox".
std::string fieldKindName(int kind) {
  static constexpr std::array<const char*, 6> kNames{"text", "combobox", "listbox", "checkbox", "radiobutton",
                                                     "button"};
  // The sign is tested before the cast: -1 as a size_t would be a huge index. A number outside 0
  // to 5 gives "".
  return kind >= 0 && kind < static_cast<int>(kNames.size()) ? kNames[static_cast<std::size_t>(kind)] : "";
}

// A double from the longest numeric prefix after white space; 0 without
// one (hexadecimal, infinities and NaN are no numbers here).
double leadingNumber(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) ++at;
  const std::size_t start = at;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  // Counts the digits on both sides of the point, so ".5" and "5." are numbers while "-" and "."
  // are not.
  std::size_t digits = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at, ++digits;
  if (at < text.size() && text[at] == '.') {
    ++at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at, ++digits;
  }
  // Covers the empty text, and text such as "abc" that starts with no digit.
  if (digits == 0) return 0;
  std::size_t end = at;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    // The exponent counts only when a digit follows it. "2e3x" moves the end behind the 3 and
    // gives 2000; "2e" and "2e+" leave the end before the e and give 2.
    std::size_t e = at + 1;
    if (e < text.size() && (text[e] == '+' || text[e] == '-')) ++e;
    if (e < text.size() && text[e] >= '0' && text[e] <= '9') {
      while (e < text.size() && text[e] >= '0' && text[e] <= '9') ++e;
      end = e;
    }
  }
  const std::string number(text.substr(start, end - start));
  // strtod sees just the checked prefix, as a terminated string. Of "0x10" that is "0", so its own
  // hexadecimal reading never comes into play.
  return std::strtod(number.c_str(), nullptr);
}

// The viewer's placeholders for the scripts' printf: "%@" becomes "%s",
// "%N$@" becomes "%N$s".
std::string scriptPlaceholders(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The percent sign is copied first; the branches below add only what follows it. Other
    // placeholders, such as "%d", pass through unchanged.
    out += text[i];
    if (text[i] != '%') continue;
    std::size_t digits = i + 1;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    if (digits == i + 1 && digits < text.size() && text[digits] == '@') {
      out += 's';
      ++i;
    } else if (digits > i + 1 && digits + 1 < text.size() && text[digits] == '$' && text[digits + 1] == '@') {
      // For "%1$@" the percent sign is already out, the digit scan stops at the dollar sign, and
      // "1" and "$s" are added.
      out.append(text.substr(i + 1, digits - i - 1)).append("$s");
      // Left on the "@", which the loop's own increment then steps over.
      i = digits + 1;
    }
  }
  return out;
}

std::string languageCode() {
  // Worked out on the first call and kept for the life of the process, so a later change of the
  // preferred languages is not seen.
  static const std::string code = [] {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 17> kCodes{{
        {"cs", "CZE"}, {"da", "DAN"}, {"de", "DEU"}, {"en", "ENU"}, {"es", "ESP"}, {"fr", "FRA"},
        {"it", "ITA"}, {"ja", "JPN"}, {"ko", "KOR"}, {"nl", "NLD"}, {"pl", "POL"}, {"pt", "PTB"},
        {"ru", "RUS"}, {"sv", "SVE"}, {"tr", "TUR"}, {"zh_CN", "CHS"}, {"zh_TW", "CHT"},
    }};
    const std::vector<std::string> languages = platform::files::PreferredLanguages();
    if (languages.empty()) return std::string("ENU");
    // The first localization: its region only for Chinese.
    std::string first = languages.front();
    // "pt_BR" is cut to "pt" and gives "PTB"; "zh_TW" stays whole, because the table tells the two
    // Chinese entries apart by region. Without an underscore find gives npos and the text is kept
    // as it is.
    if (first.rfind("zh", 0) != 0) first = first.substr(0, first.find('_'));
    for (const auto& [localization, c] : kCodes)
      if (localization == first) return std::string(c);
    // A first language that is not in the table falls back to English; the later preferred
    // languages are not tried.
    return std::string("ENU");
  }();
  return code;
}

}  // namespace

Value KNJavaScript::makeFieldHandle(std::shared_ptr<KNField> field) {
  // A null value can only be made by a context, so without one an empty Value is answered instead.
  if (!context_ || !field_class_ || !field) return context_ ? context_->null() : Value();
  // Each call wraps a new FieldHandle: two handles of one field share the field, not the native
  // object.
  return context_->wrap(*field_class_, std::make_shared<FieldHandle>(std::move(field)));
}

// Dereferences the context unchecked, so it must exist by now. The classes get their members first
// and the globals are set at the end.
void KNJavaScript::registerExportedObjects() {
  Context& c = *context_;

  // ---- Field handles
  platform::javascript::NativeClass& fields = c.defineClass("KNJavaScriptField");
  // A plain address, not owned. Until it is set makeFieldHandle answers null for every field.
  field_class_ = &fields;
  fields.property("name", [](Context& cx, NativeObject& o) {
    const auto& field = fieldOf(o);
    return field ? cx.string(field->getFullyQualifiedName()) : cx.null();
  });
  fields.property("type", [](Context& cx, NativeObject& o) {
    const auto& field = fieldOf(o);
    return cx.string(field ? fieldKindName(field->getFieldType()) : "");
  });
  // Reads give a number for number-formatted fields and text for others; writes take strings only
  // and go through the field's own check.
  fields.property(
      "value",
      [](Context& cx, NativeObject& o) {
        const auto& field = fieldOf(o);
        if (!field) return cx.null();
        const nq::String value = field->getValue();
        // "1,5" becomes "1.5" and reads as 1.5; "abc" and a value without data read as 0. The null
        // test matters because the view is taken only of a text with data.
        if (KNFormsEventHandler::isNumberFormatted(field)) {
          std::string text(value.isNull() ? std::string_view() : value.view());
          for (char& ch : text)
            if (ch == ',') ch = '.';
          return cx.number(leadingNumber(text));
        }
        return textValue(cx, value);
      },
      [](Context&, NativeObject& o, const Value& v) {
        const std::shared_ptr<KNField> field = fieldOf(o);
        // asString does not convert: assigning 5, null or an array leaves the field as it was.
        const std::optional<std::string> text = v.asString();
        if (!text || !field) return;
        const nq::String value(text->data(), text->size());
        // The field's refusal comes first; the document's permission is asked only for a value the
        // field would take.
        if (!field->canCommitValue(value)) return;
        folivo::KNDocViewManager* manager = field->getKNDocument()->getViewManager();
        if (!manager || !manager->IsOperationPermitted(2, 6, true)) return;
        field->commit(value);
        // After the commit, so that anything drawn shows the new value.
        field->repaintWidgets(false);
      });
  // Reading always gives null. Writing takes an array of a colour space and its components, and
  // any other shape leaves the colour alone.
  fields.property(
      "textColor", [](Context& cx, NativeObject&) { return cx.null(); },
      [](Context&, NativeObject& o, const Value& v) {
        const std::shared_ptr<KNField> field = fieldOf(o);
        if (!field) return;
        const std::vector<Value> a = v.toArray();
        if (a.empty() || !a[0].isString()) return;
        const std::string space = a[0].toString();
        std::vector<float> components;
        // The size is tested before the elements are touched: ['RGB', 1, 0] has three elements,
        // not four, and falls through to the return. Elements beyond the needed ones are ignored.
        if (space == "G" && a.size() >= 2 && a[1].isNumber()) {
          components = {static_cast<float>(a[1].toNumber())};
        } else if (space == "RGB" && a.size() >= 4 && a[1].isNumber() && a[2].isNumber() && a[3].isNumber()) {
          components = {static_cast<float>(a[1].toNumber()), static_cast<float>(a[2].toNumber()),
                        static_cast<float>(a[3].toNumber())};
        } else {
          return;
        }
        KNFormsEventHandler::setTextColor(field, components);
      });
  fields.method("getArray", [this](Context& cx, NativeObject& o, const std::vector<Value>&) {
    const std::shared_ptr<KNField> field = fieldOf(o);
    std::vector<Value> handles;
    // The node test comes first because a node is a KNField as well; the branch below would list
    // the node itself instead of the fields under it.
    if (auto node = std::dynamic_pointer_cast<KNHierarchyField>(field)) {
      std::vector<nq::String> names;
      node->getArray(names);
      KNJSFieldServices* cache = KNJSFieldServices::getInstance(field->getKNDocument());
      // A name the look-up does not find is left out, so the array never holds a null handle for
      // it.
      for (const nq::String& name : names)
        if (std::shared_ptr<KNField> found = cache->getField(name)) handles.push_back(makeFieldHandle(found));
    } else if (field) {
      // A field that is no node lists just itself. A handle without a field gives an empty array.
      handles.push_back(makeFieldHandle(field));
    }
    return cx.array(handles);
  });
  fields.method("setFocus", [](Context& cx, NativeObject& o, const std::vector<Value>&) {
    if (const std::shared_ptr<KNField> field = fieldOf(o)) field->setFocus();
    return cx.undefined();
  });
  // True only while the document's current event is a keystroke, validate or format event with
  // this field as its target.
  fields.method("setValueWillFail", [](Context& cx, NativeObject& o, const std::vector<Value>&) {
    const std::shared_ptr<KNField> field = fieldOf(o);
    if (!field) return cx.boolean(false);
    KNJSEvent* event = KNJavaScript::getInstance(field->getKNDocument())->getCurrentEvent();
    if (!event) return cx.boolean(false);
    const KNJSEvent::KNJSEventType type = event->getEventType();
    if (type != KNJSEvent::Keystroke && type != KNJSEvent::Validate && type != KNJSEvent::Format)
      return cx.boolean(false);
    // Compares the field objects, not their names. An event without a target gives false, since
    // the field is known to be non-null here.
    return cx.boolean(event->getTarget().get() == field.get());
  });

  // ---- The running event
  platform::javascript::NativeClass& events = c.defineClass("KNJavaScriptEvent");
  // Null outside a script's event, so each accessor below has to cope with that.
  auto current = [](NativeObject& o) { return hostOf(o).getCurrentEvent(); };
  events.property(
      "change",
      [current](Context& cx, NativeObject& o) {
        KNJSEvent* e = current(o);
        return e ? textValue(cx, e->getChange()) : cx.null();
      },
      [current](Context&, NativeObject& o, const Value& v) {
        // Assigned outside an event, the value is dropped.
        if (KNJSEvent* e = current(o)) e->setChange(assignedText(v));
      });
  // Without an event this reads false, although a new event record starts with true.
  events.property(
      "rc",
      [current](Context& cx, NativeObject& o) {
        KNJSEvent* e = current(o);
        return cx.boolean(e && e->getRc());
      },
      [current](Context&, NativeObject& o, const Value& v) {
        // By the script's truthiness: 0, "" and null all refuse.
        if (KNJSEvent* e = current(o)) e->setRc(v.toBoolean());
      });
  // -1 means either that there is no event or that the event has no selection set, as the record
  // starts with -1.
  events.property("selStart", [current](Context& cx, NativeObject& o) {
    KNJSEvent* e = current(o);
    return cx.number(e ? e->getSelStart() : -1);
  });
  events.property("selEnd", [current](Context& cx, NativeObject& o) {
    KNJSEvent* e = current(o);
    return cx.number(e ? e->getSelEnd() : -1);
  });
  events.property("silenceErrors", [current](Context& cx, NativeObject& o) {
    KNJSEvent* e = current(o);
    return cx.boolean(e && e->getSilenceErrors());
  });
  events.property("source", [this, current](Context& cx, NativeObject& o) {
    KNJSEvent* e = current(o);
    return e && e->getSource() ? makeFieldHandle(e->getSource()) : cx.null();
  });
  events.property("target", [this, current](Context& cx, NativeObject& o) {
    KNJSEvent* e = current(o);
    return e && e->getTarget() ? makeFieldHandle(e->getTarget()) : cx.null();
  });
  events.property("targetName", [current](Context& cx, NativeObject& o) {
    KNJSEvent* e = current(o);
    if (!e) return cx.null();
    const nq::String name = e->getTargetName();
    // A target name without data reads as "", unlike value and change, which read as null.
    return cx.string(name.isNull() ? std::string_view() : name.view());
  });
  events.property(
      "value",
      [current](Context& cx, NativeObject& o) {
        KNJSEvent* e = current(o);
        return e ? textValue(cx, e->getValue()) : cx.null();
      },
      [current](Context&, NativeObject& o, const Value& v) {
        // The event is the host's current one at this point, which is what makes setValue mark the
        // value as set by script.
        if (KNJSEvent* e = current(o)) e->setValue(assignedText(v));
      });
  events.property("willCommit", [current](Context& cx, NativeObject& o) {
    KNJSEvent* e = current(o);
    return cx.boolean(e && e->getWillCommit());
  });

  // ---- The document
  platform::javascript::NativeClass& docs = c.defineClass("KNJavaScriptDoc");
  docs.property("numFields", [](Context& cx, NativeObject& o) {
    folivo::KNWidgetHandler* handler = hostOf(o).getWidgetHandler();
    return cx.number(handler ? handler->getNumberOfFields() : 0);
  });
  docs.property(
      "pageIndex",
      [](Context& cx, NativeObject& o) {
        KNJavaScript& host = hostOf(o);
        folivo::KNDocViewManager* manager = host.getDocViewManager();
        if (!manager) return cx.number(-1);
        // -1 stands for "not found yet". It survives when there is no event, when the event has no
        // field, or when the field reports no page; the view's current page is used then.
        std::int32_t index = -1;
        if (KNJSEvent* e = host.getCurrentEvent())
          if (std::shared_ptr<KNField> field = e->getField()) index = field->getPageIndex();
        // Signed: no page is -1, not 2^64 - 1.
        if (index == -1) index = manager->getPageIndex(manager->getCurrentPageID());
        return cx.number(index);
      },
      [](Context&, NativeObject& o, const Value& v) {
        folivo::KNDocViewManager* manager = hostOf(o).getDocViewManager();
        if (!manager) return;
        // Keeps the low 32 bits and reads them as signed: -1 stays -1, and 4294967297 becomes 1.
        const auto index = static_cast<std::int32_t>(static_cast<std::uint32_t>(v.toInt64()));
        manager->SetCurrentPageID(manager->getPageID(index), false);
      });
  docs.method("getNthFieldName", [](Context& cx, NativeObject& o, const std::vector<Value>& args) {
    folivo::KNWidgetHandler* handler = hostOf(o).getWidgetHandler();
    if (!handler) return cx.null();
    // Called without an argument it asks for the first field.
    const std::int64_t n = args.empty() ? 0 : args[0].toInt64();
    // Refused before the cast below, which would turn -1 into the largest unsigned number.
    if (n < 0) return cx.null();
    return cx.string(handler->getNthFieldName(static_cast<unsigned long>(n)));
  });
  docs.method("getField", [this](Context& cx, NativeObject& o, const std::vector<Value>& args) {
    // Only a string is looked up: getField(5) is null even if a field is named "5".
    if (args.empty() || !args[0].isString()) return cx.null();
    const std::string name = args[0].toString();
    std::shared_ptr<KNField> field =
        KNJSFieldServices::getInstance(hostOf(o).getDocument())->getField(nq::String(name.data(), name.size()));
    return field ? makeFieldHandle(std::move(field)) : cx.null();
  });
  docs.method("resetForm", [](Context& cx, NativeObject& o, const std::vector<Value>& args) {
    folivo::KNWidgetHandler* handler = hostOf(o).getWidgetHandler();
    if (!handler) return cx.undefined();
    std::vector<nq::String> names;
    // Elements that are not strings are skipped: ['b', 3] resets b alone.
    auto add = [&names](const Value& v) {
      if (std::optional<std::string> name = v.asString()) names.emplace_back(name->data(), name->size());
    };
    if (!args.empty()) {
      if (args[0].isArray()) {
        for (const Value& element : args[0].toArray()) add(element);
      } else {
        add(args[0]);
      }
    }
    // No argument, null and an empty array all end up without names, and that means the whole
    // form.
    if (names.empty())
      handler->resetFields(std::nullopt, false);
    else
      handler->resetFields(names, false);
    return cx.undefined();
  });
  docs.method("submitForm", [](Context& cx, NativeObject& o, const std::vector<Value>& args) {
    folivo::KNWidgetHandler* handler = hostOf(o).getWidgetHandler();
    if (!handler) return cx.undefined();
    // Missing arguments and ones that are not strings become "", so the handler gets three texts
    // in any case.
    auto text = [&args](std::size_t i) {
      return i < args.size() ? args[i].asString().value_or(std::string()) : std::string();
    };
    handler->submitForm(text(0), text(1), text(2));
    return cx.undefined();
  });

  // ---- The application
  platform::javascript::NativeClass& apps = c.defineClass("KNJavaScriptApp");
  apps.property("language", [](Context& cx, NativeObject&) { return cx.string(languageCode()); });
  apps.property("platform", [](Context& cx, NativeObject&) {
    // The application is asked for only once it is known to be registered; without one the
    // platform is "".
    if (!folivo::KNApp::IsRegistered()) return cx.string("");
    const nq::String name = folivo::KNApp::Get().getPlatformName();
    return textValue(cx, name);
  });
  apps.method("alert", [](Context& cx, NativeObject& o, const std::vector<Value>& args) {
    hostOf(o).showAlert(args.empty() ? std::string() : args[0].toString());
    // The answer is 1 whether the alert was shown or only logged, and it does not wait for the
    // user.
    return cx.number(1);
  });

  // ---- The viewer's strings
  platform::javascript::NativeClass& strings = c.defineClass("KNJavaScriptLorrinString");
  strings.method("get", [](Context& cx, NativeObject&, const std::vector<Value>& args) {
    if (args.empty()) return cx.null();
    const std::optional<std::string> text = formScriptString(args[0].toString());
    // An unknown key reads as null, so a script can tell it from an empty text.
    if (!text) return cx.null();
    return cx.string(scriptPlaceholders(*text));
  });

  // ---- The logger
  platform::javascript::NativeClass& loggers = c.defineClass("KNJavaScriptLogger");
  loggers.method("logError", [](Context& cx, NativeObject& o, const std::vector<Value>& args) {
    // Any thrown value is taken, as scripts may throw plain strings; without an argument an empty
    // Value is logged.
    hostOf(o).logError(platform::javascript::Exception::fromValue(args.empty() ? Value() : args[0]));
    return cx.undefined();
  });

  // Each global gets a HostObject of its own, all pointing at this host.
  const auto host = [this] { return std::make_shared<HostObject>(this); };
  c.setGlobal("KNJavaScriptApp", c.wrap(apps, host()));
  c.setGlobal("KNJavaScriptDoc", c.wrap(docs, host()));
  c.setGlobal("KNJavaScriptLorrinString", c.wrap(strings, host()));
  c.setGlobal("KNJavaScriptEvent", c.wrap(events, host()));
  c.setGlobal("KNJavaScriptLogger", c.wrap(loggers, host()));
}
