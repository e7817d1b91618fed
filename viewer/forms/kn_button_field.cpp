/*
 * Keeps a button field's on or off state in step across three places: each widget's "AS", the
 * field's "V" and the cached current_state_. A tap goes through update() and a set value through
 * commit() and commitState(); both write appearance states first, and commitValue() then derives V
 * from those states, so V is not chosen independently. The same change is carried to the widgets
 * under one parent, found by key path, and to separate fields of the same full name, found through
 * the field manager. Repainting comes last, once states and values agree. Engine reads of groups
 * and namesakes run inside onEngine, while the public entry points assert the UI or script thread.
 */
#include "viewer/forms/kn_button_field.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <system_error>

#include "docapi/nq/field.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/kn_utils.h"
#include "viewer/core/viewer_assert.h"
#include "viewer/forms/kn_choice_view.h"
#include "viewer/forms/kn_widget_handler.h"

using folivo::KNThreadManager;

namespace {

bool onButtonThread() { return KNThreadManager::isUIThread() || KNThreadManager::isJSThread(); }

// A key path of components joined as the engine reads them.
nq::String buttonPath(std::initializer_list<std::string_view> parts) {
  // The separator goes only between parts: {"Parent", "V"} gives "Parent /V", and a single part is
  // returned unchanged.
  std::string path;
  for (std::string_view part : parts) {
    if (!path.empty()) path += " /";
    path += part;
  }
  return nq::String(path.data(), path.size());
}

// Null becomes "", which isOffState does not count as off, so callers that must tell a missing
// state from an on-state test isNull first.
std::string buttonText(const nq::String& s) { return s.isNull() ? std::string() : std::string(s.view()); }

nq::String buttonKey(const std::string& path) { return nq::String(path.data(), path.size()); }

// How far a group's widgets are looked for: nodes between a field and its
// widgets are one level in the files that have them.
constexpr int kMaximumGroupDepth = 4;
// Caps both the collected paths of a group and the kids namesakes() looks through in one node, so
// a huge Kids array cannot make a tap run without limit.
constexpr std::size_t kMaximumGroupWidgets = 1000;

// The on-state of the appearance dictionary at path as chooseOnState picks
// it; "" when there is none, or when path holds one appearance stream (its
// keys are the stream's, not states).
std::string onStateAt(nqdoc::Field& widget, const nq::String& path) {
  // A stream's dictionary has an integer Length, a dictionary of states does not; without this
  // test a stream key such as "Length" could be taken for an on-state.
  const std::string length = std::string(path.view()) + " /Length";
  if (widget.getPropertyType(buttonKey(length), false) == nqdoc::kPropertyInteger) return {};
  std::vector<std::string> keys;
  const std::size_t count = std::min<std::size_t>(widget.getPropertyCount(path, false), 1000);
  for (std::size_t i = 0; i < count; ++i) keys.push_back(buttonText(widget.getPropertyKey(path, i, false)));
  return KNButtonField::chooseOnState(keys);
}

// Depth 1 means the direct kids of the starting node. Nodes at depths 1 to 3 are replaced by what
// lies below them; at depth 4 a node is listed as it stands, which also ends the recursion if the
// Kids refer back to themselves.
void collectGroupWidgets(nqdoc::Field& widget, const std::string& node, int depth, std::vector<std::string>& out) {
  const std::string kids = node + " /Kids";
  const std::size_t count = widget.getArrayLength(buttonKey(kids), false);
  // All levels append to the same vector, so the limit holds for the whole group and not for each
  // node.
  for (std::size_t i = 0; i < count && out.size() < kMaximumGroupWidgets; ++i) {
    // Paths stay relative to the widget the walk began from, for example "Parent /Kids /0 /Kids
    // /2"; they can only be resolved against that same widget.
    const std::string kid = kids + " /" + std::to_string(i);
    const bool named = widget.getPropertyType(buttonKey(kid + " /T"), false) != nqdoc::kPropertyNone;
    // Below a node without a name, a named kid is a field of another name.
    if (named && depth > 1) continue;
    // A node, not an annotation: its widgets stand for it.
    if (!named && depth < kMaximumGroupDepth &&
        widget.getPropertyType(buttonKey(kid + " /Kids"), false) == nqdoc::kPropertyArray &&
        widget.getPropertyType(buttonKey(kid + " /Subtype"), false) == nqdoc::kPropertyNone)
      collectGroupWidgets(widget, kid, depth + 1, out);
    else
      out.push_back(kid);
  }
}

}  // namespace

std::shared_ptr<KNButtonField> KNButtonField::create(std::shared_ptr<nqdoc::Field> field, const KNPoint& point,
                                                     folivo::KNDocViewManager* viewManager,
                                                     KNWidgetHandler* widgetHandler) {
  KN_ASSERT(onButtonThread());
  // The deleter is given here so that the last owner releases the object through
  // KNField::deleteField rather than a plain delete.
  return std::shared_ptr<KNButtonField>(new KNButtonField(std::move(field), point, viewManager, widgetHandler),
                                        &KNField::deleteField);
}

KNButtonView* KNButtonField::getButtonView() const {
  // The local pointer holds the view only during this call. The raw pointer returned does not keep
  // it alive, so callers use it at once and do not store it.
  const folivo::KNPlatformView view = getPlatformView();
  if (!view) return nullptr;
  auto* buttonView = dynamic_cast<KNButtonView*>(view.get());
  KN_ASSERT(buttonView);
  return buttonView;
}

nq::String KNButtonField::valueKey() const {
  // Writes and deletions need the exact place of the value. Reads can ask for "V" with the inherit
  // argument instead and find it in either place.
  return isValueOnParent() ? buttonPath({"Parent", "V"}) : nq::String("V");
}

// ---- Initialisation

void KNButtonField::initializeFromField() {
  readHighlightMode();
  readOptions();
  // Must come before current_state_ is read: a widget without AS takes its on-state name as the
  // current state.
  on_state_ = getOnStateName(buttonPath({"AP", "N"}));
  current_state_ = getNameProperty("AS", false);
  if (current_state_.isNull()) current_state_ = on_state_;
  KNField::initializeFromField();
}

void KNButtonField::readHighlightMode() {
  const nq::String h = getNameProperty("H", false);
  const std::string_view name = h.isNull() ? std::string_view() : h.view();
  // The mode stays at invert when H is missing or holds a name not tested below.
  int mode = kHighlightInvert;
  if (name == "N") mode = kHighlightNone;
  if (name == "O") mode = kHighlightOutline;
  if (name == "P") mode = kHighlightPush;
  if (name == "T") mode = kHighlightToggle;
  // Kept in the field as well as sent to the view, because setHighlight does nothing while there
  // is no view.
  highlight_mode_ = mode;
  setHighlight(mode);
}

void KNButtonField::readOptions() {
  // Cleared first so that reading again does not append to the old list. When Opt is not an array
  // the list stays empty, and values are then the state names themselves.
  export_values_.clear();
  if (getPropertyType("Opt", true) != nqdoc::kPropertyArray) return;
  const std::size_t count = getArrayLength("Opt", true);
  for (std::size_t i = 0; i < count; ++i) {
    const nq::String key = buttonPath({"Opt", std::to_string(i)});
    if (getPropertyType(key, true) != nqdoc::kPropertyString) continue;
    export_values_.push_back(buttonText(getStringProperty(key, true)));
  }
}

void KNButtonField::readFieldFlags() {
  // The bits are the standard button flags: 0x10000 push button, 0x8000 radio, 0x4000 no toggle to
  // off, 0x2000000 radios in unison. Push button is tested first and wins if both kind bits are
  // set. Flags of 0xC000 give a radio button that a tap cannot turn off; 0 gives a check box.
  const std::int32_t flags = getIntegerProperty("Ff", 0, true);
  check_box_ = radio_button_ = push_button_ = false;
  if (flags & 0x10000) {
    push_button_ = true;
    setPushButton(true);
  } else if (flags & 0x8000) {
    radio_button_ = true;
    no_toggle_to_off_ = (flags & 0x4000) != 0;
    radios_in_unison_ = (flags & 0x2000000) != 0;
  } else {
    check_box_ = true;
  }
  KNField::readFieldFlags();
}

// The order of the keys matters: "Off", "1", "2" gives "2", while "On", "Yes1", "Yes" gives
// "Yes1". A lone "Off" gives "".
std::string KNButtonField::chooseOnState(const std::vector<std::string>& keys) {
  std::string result;
  for (const std::string& key : keys) {
    if (key.starts_with("Yes")) return key;
    // Only the exact name is the off state: "Offline" is an on-state.
    if (!isOffState(key)) result = key;
  }
  return result;
}

nq::String KNButtonField::getOnStateName(const nq::String& path) const {
  std::string chosen;
  // The lambda fills a local by reference and the result is read right after, so this relies on
  // onEngine having finished the call when it returns.
  onEngine([&](nqdoc::Field& self) { chosen = onStateAt(self, path); });
  return buttonKey(chosen);
}

std::vector<std::string> KNButtonField::groupWidgetPaths(nqdoc::Field& widget) {
  std::vector<std::string> paths;
  collectGroupWidgets(widget, "Parent", 1, paths);
  return paths;
}

std::vector<std::string> KNButtonField::groupPaths() const {
  std::vector<std::string> paths;
  onEngine([&paths](nqdoc::Field& self) { paths = groupWidgetPaths(self); });
  return paths;
}

std::vector<std::string> KNButtonField::onStatesOf(nqdoc::Field& widget) {
  std::vector<std::string> states;
  const auto add = [&](const std::string& node) {
    // An empty node stands for the widget itself, whose path must not begin with a separator.
    const std::string state = onStateAt(widget, buttonKey(node.empty() ? std::string("AP /N") : node + " /AP /N"));
    if (!state.empty() && std::find(states.begin(), states.end(), state) == states.end()) states.push_back(state);
  };
  // Without a parent holding the value there is no group to walk, and the widget's own dictionary
  // is the whole answer.
  if (!KNField::valueLivesOnParent(widget)) {
    add("");
    return states;
  }
  for (const std::string& path : groupWidgetPaths(widget)) add(path);
  return states;
}

std::vector<std::string> KNButtonField::fieldOnStates() const {
  std::vector<std::string> states;
  onEngine([&states](nqdoc::Field& self) { states = onStatesOf(self); });
  // Namesakes come after the field's own states. Those that are nodes have no appearance of their
  // own and add nothing.
  for (const Namesake& namesake : namesakes())
    if (namesake.widget && !namesake.onState.empty() &&
        std::find(states.begin(), states.end(), namesake.onState) == states.end())
      states.push_back(namesake.onState);
  return states;
}

// ---- Value

nq::String KNButtonField::getValue() const {
  const nq::String v = getNameProperty("V", true);
  // A push button keeps no on or off state, so its V is passed through, null included; for the
  // other kinds null reads as "Off".
  if (push_button_) return v;
  if (v.isNull()) return nq::String("Off");
  if (!export_values_.empty()) {
    const std::string_view text = v.view();
    std::size_t index = 0;
    // With export values the stored state is an index into them. For "red", "blue" a V of "1"
    // reads as "blue"; "2" is out of range and "1x" is not wholly a number, so both are returned
    // as they are.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), index);
    if (error == std::errc() && end == text.data() + text.size() && !text.empty() && text.front() != '-' &&
        index < export_values_.size()) {
      const std::string& value = export_values_[index];
      return nq::String(value.data(), value.size());
    }
  }
  return v;
}

nq::String KNButtonField::getPlatformValue() const {
  return getPlatformView() ? current_state_ : nq::String();
}

nq::String KNButtonField::getStateForValue(const nq::String& value) const {
  if (value.isNull()) return nq::String("Off");
  if (export_values_.empty()) return value;
  // The first match wins: with "a", "b", "a" the value "a" stands for state "0", and the third
  // entry cannot be reached by value.
  for (std::size_t i = 0; i < export_values_.size(); ++i)
    if (export_values_[i] == value.view()) {
      const std::string index = std::to_string(i);
      return nq::String(index.data(), index.size());
    }
  return nq::String();
}

// ---- Appearance states

void KNButtonField::readCurrentState() {
  const nq::String state = getNameProperty("AS", false);
  // A missing AS leaves the last known state in place rather than making it null.
  if (!state.isNull()) current_state_ = state;
}

void KNButtonField::setAppearanceState(const nq::String& state) {
  // Changes this widget alone. V and the other widgets stay behind until updateSiblingStates or
  // setNamesakeStates and then commitValue have run.
  setNameProperty("AS", state);
  current_state_ = state;
}

void KNButtonField::toggleAppearanceState() {
  // Whatever is not exactly "Off" goes to "Off", even a state other than on_state_.
  setAppearanceState(isOffState(buttonText(current_state_)) ? on_state_ : nq::String("Off"));
}

void KNButtonField::turnOffAllKids() {
  // A null value matches no on-state, so every namesake widget goes off.
  setNamesakeStates(namesakes(), nq::String());
  if (!isValueOnParent()) return;
  // This widget is among the kids, so its AS is written too, but current_state_ is left as it was
  // on purpose of use: update() toggles from it afterwards. Reading the state again here would
  // make a radio button that was on look off, and the tap would turn it back on.
  for (const std::string& kid : groupPaths()) setNameProperty(buttonPath({kid, "AS"}), nq::String("Off"));
}

void KNButtonField::updateSiblingStates(const nq::String& value, bool on) {
  setNamesakeStates(namesakes(), on ? value : nq::String());
  if (!isValueOnParent()) return;
  for (const std::string& kid : groupPaths()) {
    // Each kid is compared by its own on-state, so several can go on together: for on-states "A",
    // "B", "A" and the value "A" the kids become "A", "Off", "A".
    const nq::String kidOnState = getOnStateName(buttonPath({kid, "AP", "N"}));
    const bool kidOn = on && !value.isNull() && kidOnState == value;
    setNameProperty(buttonPath({kid, "AS"}), kidOn ? value : nq::String("Off"));
  }
  // This widget is one of the kids.
  readCurrentState();
}

bool KNButtonField::kidsShowState(const nq::String& state) const {
  const nq::String value = getNameProperty("V", true);
  // V is checked before the kids, since one failed comparison there saves walking the group.
  if (value.isNull() || value.view() != state.view()) return false;
  for (const std::string& path : groupPaths()) {
    const nq::String kidOnState = getOnStateName(buttonPath({path, "AP", "N"}));
    const nq::String kid = getNameProperty(buttonPath({path, "AS"}), false);
    const nq::String want = kidOnState == state ? state : nq::String("Off");
    // A kid without an AS counts as not showing the state, which makes commitState write it out.
    if (kid.isNull() || kid.view() != want.view()) return false;
  }
  return true;
}

bool KNButtonField::namesakesShowState(const std::vector<Namesake>& namesakes, const nq::String& state) const {
  // Each call can only clear this, so one mismatch decides, and an empty list counts as shown.
  bool shown = true;
  for (const Namesake& namesake : namesakes)
    onEngine(getKNDocument(), namesake.field, [&](nqdoc::Field& f) {
      // A widget shows the state or Off; a node above widgets holds it as V.
      const nq::String now = f.getNameProperty(nq::String(namesake.widget ? "AS" : "V"), false);
      const std::string want = !namesake.widget || namesake.onState == state.view() ? buttonText(state) : "Off";
      if (now.isNull() || now.view() != want) shown = false;
    });
  return shown;
}

// ---- Namesakes

std::vector<KNButtonField::Namesake> KNButtonField::namesakes() const {
  std::vector<Namesake> found;
  if (push_button_) return found;
  const std::string name = getFullyQualifiedName();
  // Masks the radio and push button bits, so a check box and a radio button of one name are not
  // treated as the same field.
  const std::int32_t kind = getIntegerProperty("Ff", 0, true) & 0x18000;
  const KNWidgetHandler& handler = *getWidgetHandler();
  onEngine([&](nqdoc::Field& self) {
    nqdoc::FieldManager* manager = self.getFieldManager();
    if (!manager) return;
    // The field this widget's value lives on, the nodes below it and their
    // widgets are this field: the group's own widgets are set through
    // their paths.
    std::vector<std::shared_ptr<nqdoc::Field>> own;
    // Stays empty for a widget that holds its own value; ownGroup then rejects nothing.
    if (isValueOnParent())
      for (const std::string& path : groupWidgetPaths(self))
        if (std::shared_ptr<nqdoc::Field> w = self.getFieldProperty(buttonKey(path), false)) own.push_back(std::move(w));
    const auto isOwn = [&own](nqdoc::Field& f) {
      return std::any_of(own.begin(), own.end(), [&f](const std::shared_ptr<nqdoc::Field>& w) { return w->isSameField(&f); });
    };
    const auto ownGroup = [&](nqdoc::Field& f) {
      if (own.empty()) return false;
      if (isOwn(f)) return true;
      // One level down is enough to recognise the parent or an inner node of this group: one of
      // its kids is a widget already in the list. Without this the group's own parent would be
      // returned as a namesake of itself.
      const std::size_t kids = std::min<std::size_t>(f.getArrayLength(nq::String("Kids"), false), kMaximumGroupWidgets);
      for (std::size_t i = 0; i < kids; ++i)
        if (std::shared_ptr<nqdoc::Field> kid = f.getFieldProperty(buttonKey("Kids /" + std::to_string(i)), false))
          if (isOwn(*kid)) return true;
      return false;
    };
    std::vector<std::shared_ptr<nqdoc::Field>> fields;
    // The handler may already have the fields of this name during a reset; only when it does not
    // is the document's field list fetched.
    if (!handler.fieldsNamedDuringReset(name, fields))
      manager->getFieldList(KNWidgetHandler::formKeyPath(), &fields, true);
    for (const std::shared_ptr<nqdoc::Field>& f : fields) {
      if (!f || f->isSameField(&self) || f->getFullyQualifiedName() != name || ownGroup(*f)) continue;
      // FT and Ff are read with inheritance, since a widget below a named field often leaves both
      // to its parent.
      const nq::String type = f->getNameProperty("FT", true);
      if (type.isNull() || type.view() != "Btn" || (f->getIntegerProperty("Ff", 0, true) & 0x18000) != kind) continue;
      // A Kids array marks a node above widgets: it takes part in values but has no on-state.
      Namesake namesake{f, f->getPropertyType("Kids", false) != nqdoc::kPropertyArray, {}};
      if (namesake.widget) namesake.onState = onStateAt(*f, buttonPath({"AP", "N"}));
      found.push_back(std::move(namesake));
    }
  });
  return found;
}

void KNButtonField::setNamesakeStates(const std::vector<Namesake>& namesakes, const nq::String& value) {
  // Tested before ensureTransaction, so no transaction is asked for when there is nothing to set
  // or the document may not change.
  if (namesakes.empty() || !mayChangeDocument()) return;
  ensureTransaction();
  for (const Namesake& namesake : namesakes) {
    if (!namesake.widget) continue;
    // An empty on-state means the widget has no appearance to turn on, so it goes to "Off"
    // whatever the value.
    const bool on = !value.isNull() && !namesake.onState.empty() && namesake.onState == value.view();
    onEngine(getKNDocument(), namesake.field,
             [&](nqdoc::Field& f) { f.setNameProperty(nq::String("AS"), on ? value : nq::String("Off")); });
  }
}

void KNButtonField::setNamesakeValues(const std::vector<Namesake>& namesakes, const nq::String& state) {
  if (namesakes.empty() || !mayChangeDocument()) return;
  ensureTransaction();
  // Off is stored as the absence of V, the same rule commitValue follows; getValue turns the
  // missing entry back into "Off".
  const bool off = state.isNull() || isOffState(state.view());
  for (const Namesake& namesake : namesakes)
    onEngine(getKNDocument(), namesake.field, [&](nqdoc::Field& f) {
      // A widget without a name of its own: the value is its parent's.
      if (namesake.widget && f.getPropertyType(nq::String("T"), false) == nqdoc::kPropertyNone) return;
      // Read without inheritance, so the comparison is with the entry this field holds itself, and
      // an equal one is not written again.
      const nq::String v = f.getNameProperty("V", false);
      if (off) {
        if (!v.isNull()) f.deleteProperty(nq::String("V"));
      } else if (v.isNull() || v.view() != state.view()) {
        f.setNameProperty(nq::String("V"), state);
      }
    });
}

void KNButtonField::repaintNamesakes(const std::vector<Namesake>& namesakes) {
  // Each widget gets a field object made just for the repaint request. Nodes have nothing to
  // paint.
  for (const Namesake& namesake : namesakes)
    if (namesake.widget)
      if (std::shared_ptr<KNField> made =
              getWidgetHandler()->createField(uft::String("Btn"), namesake.field, kNoFieldPoint, false))
        made->requestRepaint();
}

void KNButtonField::repaintGroup() {
  repaintWidgets(false);
  if (!isValueOnParent()) return;
  // The widgets below a node without a name, which the parent's kids do
  // not list; made as buttons here, since one that has lost its Parent has
  // no type of its own.
  for (const std::string& path : groupPaths()) {
    // Keeps only paths with a second "Kids": "Parent /Kids /0" is passed over, "Parent /Kids /0
    // /Kids /1" is repainted here. The second search starts one character past the first match.
    if (path.find(" /Kids", path.find(" /Kids") + 1) == std::string::npos) continue;
    std::shared_ptr<nqdoc::Field> widget;
    onEngine([&](nqdoc::Field& self) { widget = self.getFieldProperty(buttonKey(path), false); });
    if (widget)
      if (std::shared_ptr<KNField> made = getWidgetHandler()->createField(uft::String("Btn"), widget, kNoFieldPoint, false))
        made->requestRepaint();
  }
}

// ---- Taps and commits

void KNButtonField::update() {
  KN_ASSERT(onButtonThread());
  if (push_button_) return;
  // The tap must toggle what the document holds now, as another widget or a script may have
  // changed it since the last read.
  readCurrentState();
  if (check_box_) {
    toggleAppearanceState();
    // Runs after the toggle, so the kids and namesakes follow the new state: those with this
    // on-state go on with it, and all go off when it went off.
    updateSiblingStates(on_state_, !isOffState(buttonText(current_state_)));
  } else if (radio_button_) {
    // Clears the group first, so at most this button's state is lit afterwards. current_state_
    // still holds the state before the tap, which the toggle below needs.
    turnOffAllKids();
    if (!no_toggle_to_off_) {
      toggleAppearanceState();
    } else if (!on_state_.isNull()) {
      // With no toggle to off, a tap on a button that is already on leaves it on.
      setAppearanceState(on_state_);
    }
    const bool on = !isOffState(buttonText(current_state_));
    // In unison, kids sharing this on-state light up together; otherwise only the tapped kid of
    // the group stays on.
    if (radios_in_unison_) updateSiblingStates(on_state_, on);
    // Namesakes show the value: a copy's widget of this state goes on.
    else setNamesakeStates(namesakes(), on ? on_state_ : nq::String());
  }
  // Reads the AS entries just written, so it has to follow all the state changes above.
  commitValue();
  repaintGroup();
  repaintNamesakes(namesakes());
}

void KNButtonField::mouseUp() {
  KN_ASSERT(KNThreadManager::isUIThread());
  update();
  KNField::mouseUp();
}

void KNButtonField::commitValue() {
  KN_ASSERT(onButtonThread());
  if (push_button_) return;
  nq::String state;
  if (isValueOnParent()) {
    // The first kid that is not off supplies the value. A kid without an AS also ends the search
    // and leaves state null; V is then not touched, because the state cannot be told.
    state = nq::String("Off");
    for (const std::string& path : groupPaths()) {
      const nq::String kid = getNameProperty(buttonPath({path, "AS"}), false);
      if (kid.isNull() || !isOffState(kid.view())) {
        state = kid;
        break;
      }
    }
  } else {
    state = current_state_;
  }
  const std::vector<Namesake> others = namesakes();
  // Off here: the state of the namesake that is on, if one is.
  for (const Namesake& namesake : others) {
    if (state.isNull() || !isOffState(state.view()) || !namesake.widget) continue;
    onEngine(getKNDocument(), namesake.field, [&state](nqdoc::Field& f) {
      const nq::String kid = f.getNameProperty("AS", false);
      if (!kid.isNull() && !isOffState(kid.view())) state = kid;
    });
  }
  // The inherited value is compared first, so that an unchanged V is not written again.
  const nq::String value = getNameProperty("V", true);
  if (!state.isNull() && isOffState(state.view())) {
    // Off removes the entry instead of storing the name "Off".
    if (!value.isNull()) deleteProperty(valueKey());
  } else if (!state.isNull() && (value.isNull() || value.view() != state.view())) {
    setNameProperty(valueKey(), state);
  }
  if (!state.isNull()) setNamesakeValues(others, state);
  // A kid that carries a V of its own (some writers copy the value into
  // every widget) would otherwise show readers that inherit V the old one.
  if (isValueOnParent() && !state.isNull()) {
    // Only kids that already hold a V are changed. These get "Off" written out, unlike the parent,
    // whose V is deleted.
    for (const std::string& path : groupPaths()) {
      const nq::String kidValue = buttonPath({path, "V"});
      if (getPropertyType(kidValue, false) == nqdoc::kPropertyNone) continue;
      const nq::String old = getNameProperty(kidValue, false);
      if (old.isNull() || old.view() != state.view()) setNameProperty(kidValue, state);
    }
  }
  // Follows every write of V, so calculations see the new values, and runs even when V did not
  // change.
  runCalculation();
}

void KNButtonField::commit(const nq::String& value) {
  nq::String state = getStateForValue(value);
  // Null means the value matches no export value. "Off" itself usually ends up here when there are
  // export values, so unknown values and "Off" both turn the button off.
  if (state.isNull()) state = nq::String("Off");
  commitState(state);
}

void KNButtonField::commitState(const nq::String& state) {
  KN_ASSERT(onButtonThread());
  if (push_button_) return;
  readCurrentState();
  const bool isOn = !isOffState(buttonText(current_state_));
  if (check_box_ && (isOffState(buttonText(state)) || state == on_state_)) {
    // The case is a plain on or off for this check box. With on-state "Yes" and AS "Off", asking
    // for "Yes" differs from the current state and toggles once; asking for "Off" does nothing.
    if (isOn != (state == on_state_)) update();
  } else if (check_box_ || radio_button_) {
    if (state != on_state_) {
      // Another widget's state (or none's): that widget goes on, this off.
      turnOffAllKids();
      // The call above wrote the kids by path but did not refresh the cached state; this brings
      // both to "Off" before the wanted widget is lit.
      setAppearanceState(nq::String("Off"));
      updateSiblingStates(state, true);
      commitValue();
      repaintGroup();
      repaintNamesakes(namesakes());
    } else if (state != current_state_) {
      update();
    } else {
      // On already: kids and namesakes the file left on too go off, and
      // the values follow.
      const std::vector<Namesake> others = namesakes();
      // A field with no parent group has no kids to correct, so only its namesakes are checked.
      const bool kidsShown = !isValueOnParent() || kidsShowState(state);
      // Leaving here avoids document changes and a calculation when everything already agrees.
      if (kidsShown && namesakesShowState(others, state)) return;
      // Rewrites the kids only if they differ; updateSiblingStates covers the namesakes too.
      if (kidsShown) setNamesakeStates(others, state);
      else updateSiblingStates(state, true);
      commitValue();
      repaintGroup();
      repaintNamesakes(others);
    }
  }
}

void KNButtonField::resetValue() {
  KN_ASSERT(onButtonThread());
  setResetMark(true);
  const nq::String defaultState = getNameProperty("DV", true);
  // Happens for push buttons as well, before the return below.
  deleteProperty(valueKey());
  if (push_button_) return;
  // "Off" deletes V from the namesakes, so none keeps its old value past the reset.
  setNamesakeValues(namesakes(), nq::String("Off"));
  readCurrentState();
  if (check_box_) {
    const bool wantOn = !defaultState.isNull() && !isOffState(defaultState.view());
    // True when the wanted and shown states differ: DV "Yes" with AS "Off" compares true with
    // true, and no DV with AS "Yes" compares false with false. In both cases one toggle is enough.
    if (wantOn == isOffState(buttonText(current_state_))) update();
  } else if (radio_button_) {
    if (on_state_ != defaultState || on_state_.isNull() != defaultState.isNull()) {
      // This widget is not the default's. With on-state "1" and DV "2" everything goes off, then
      // updateSiblingStates lights the widgets of state "2". Without a DV nothing is lit again and
      // V stays deleted.
      turnOffAllKids();
      setAppearanceState(nq::String("Off"));
      if (!defaultState.isNull()) updateSiblingStates(defaultState, true);
      // The default's widget is on: its value is written again.
      if (!defaultState.isNull()) commitValue();
      repaintGroup();
      repaintNamesakes(namesakes());
    } else if (defaultState != current_state_) {
      update();
    }
  }
}

// ---- View

namespace {

KNButtonField::EditorFactory& buttonEditorFactory() {
  // One factory serves all buttons. As a local static it is built on first use, so installing one
  // does not depend on the start-up order of other globals.
  static KNButtonField::EditorFactory factory;
  return factory;
}

}  // namespace

folivo::KNPlatformView KNButtonField::createPlatformView() {
  const platform::ui::Rect frame = folivo::utils::pixelRectToPointRect(getFieldScrollBounds());
  // An empty function tests false, and an installed factory may still decline by returning null;
  // both end in the headless view, so a view is made either way.
  if (const EditorFactory& factory = buttonEditorFactory())
    if (folivo::KNPlatformView editor = factory(frame, this, isRequired())) return editor;
  return std::make_shared<KNHeadlessButtonView>(frame, this, isRequired());
}

// Affects views created from now on; existing ones are not replaced.
void KNButtonField::setEditorFactory(EditorFactory factory) { buttonEditorFactory() = std::move(factory); }

void KNButtonField::commitPlatformValue() {
  // Unlike the highlight calls, which are ignored without a view, this one requires that a view
  // exists.
  KNButtonView* view = getButtonView();
  KN_ASSERT(view);
  view->commit();
}

void KNButtonField::setPushButton(bool pushButton) {
  // Only informs the view; push_button_ itself is set by readFieldFlags.
  if (KNButtonView* view = getButtonView()) view->setPushButton(pushButton);
}

void KNButtonField::setHighlight(int mode) {
  if (KNButtonView* view = getButtonView()) view->setHighlight(mode);
}

void KNButtonField::blinkHighlight() {
  if (KNButtonView* view = getButtonView()) view->blinkHighlight();
}

void KNButtonField::beginHighlight() {
  if (KNButtonView* view = getButtonView()) view->beginHighlight();
}

void KNButtonField::clearHighlight() {
  if (KNButtonView* view = getButtonView()) view->clearHighlight();
}

// ---- Headless button view

KNHeadlessButtonView::KNHeadlessButtonView(const platform::ui::Rect& frame, KNButtonField* field, bool required)
    : field_(field), required_(required) {
  set_frame(frame);
}

void KNHeadlessButtonView::commit() {
  // The view holds no value of its own: commitValue takes it from the widgets' appearance states
  // in the document. A view without a field commits nothing.
  if (field_) field_->commitValue();
}
