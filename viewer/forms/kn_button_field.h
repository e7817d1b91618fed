// KNButtonField: the field object of a button ("Btn"): a check box, a radio
// button or a push button. It keeps the widget's appearance state ("AS")
// and the field's value ("V", the parent's when the value lives there)
// consistent when the widget is tapped, when a script or the calculation
// sets a value and when the form is reset, and it tells its button view
// the highlight while the widget handler presses it.
//
// The off state is exactly "Off": any other appearance key is an on-state
// (a key "Offline" too), and a key beginning with "Yes" is preferred. The
// state is read from the document before every decision, since field
// objects outlive changes other widgets and scripts make. Check boxes and
// radio buttons that are separate fields of one full name are one field:
// a tap on one sets the others as if they were kids of one parent.
#pragma once

#include <functional>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/geometry.h"

#include "docapi/nq/string.h"
#include "viewer/forms/kn_field.h"

class KNButtonField : public KNField {
 public:
  // Main loop (or the script thread).
  static std::shared_ptr<KNButtonField> create(std::shared_ptr<nqdoc::Field> field, const KNPoint& point,
                                               folivo::KNDocViewManager* viewManager,
                                               KNWidgetHandler* widgetHandler);

  // The view's highlight modes, from "H".
  static constexpr int kHighlightNone = 0;
  static constexpr int kHighlightInvert = 1;
  static constexpr int kHighlightOutline = 2;
  static constexpr int kHighlightPush = 3;
  static constexpr int kHighlightToggle = 4;

  // Makes the editor over a button while it has the focus; none installed,
  // or none made, gives the headless view.
  using EditorFactory =
      std::function<folivo::KNPlatformView(const platform::ui::Rect& frame, KNButtonField* field, bool required)>;
  static void setEditorFactory(EditorFactory factory);

  // ---- Replaced operations of KNField
  void resetValue() override;
  bool canCommit() override { return true; }
  bool canCommitValue(const nq::String&) override { return true; }
  void commit(const nq::String& value) override;
  nq::String getValue() const override;
  nq::String getPlatformValue() const override;
  void mouseUp() override;
  folivo::KNPlatformView createPlatformView() override;
  void initializeFromField() override;
  void readFieldFlags() override;
  void commitPlatformValue() override;

  // ---- Own operations
  // The tap: toggles, commits and repaints (nothing for a push button).
  virtual void update();
  virtual bool isPushButton() const { return push_button_; }
  virtual bool isRadioButton() const { return radio_button_; }
  virtual bool isCheckBox() const { return check_box_; }
  virtual void readHighlightMode();
  virtual void readOptions();
  virtual void setPushButton(bool pushButton);
  virtual void setHighlight(int mode);
  // Highlight, then clear after the highlight time (when it highlights).
  virtual void blinkHighlight();
  virtual void beginHighlight();
  virtual void clearHighlight();

  // Writes the value from the widgets' appearance states, then calculates.
  void commitValue();
  // Sets the button to a state (an on-state name or "Off") as commit does
  // with the state a value stands for.
  void commitState(const nq::String& state);
  // "Off" for null; with export values the decimal index of the first
  // equal one (null for none); else the value itself.
  nq::String getStateForValue(const nq::String& value) const;
  // The on-state name of the appearance dictionary at path; "" for none.
  nq::String getOnStateName(const nq::String& path) const;

  static bool isOffState(std::string_view state) { return state == "Off"; }
  // The choice among appearance keys in their stored order: the first
  // beginning with "Yes", else the last that is not "Off", else "".
  static std::string chooseOnState(const std::vector<std::string>& keys);

  const std::vector<std::string>& exportValues() const { return export_values_; }
  const nq::String& onStateName() const { return on_state_; }
  const nq::String& currentState() const { return current_state_; }
  bool noToggleToOff() const { return no_toggle_to_off_; }
  bool radiosInUnison() const { return radios_in_unison_; }
  int highlightMode() const { return highlight_mode_; }
  // The on-state names of the field's widgets (the parent's widgets when
  // the value lives there, else this widget and its namesakes), in order,
  // each once.
  std::vector<std::string> fieldOnStates() const;

  // The on-state names of the widgets of the field an engine widget
  // belongs to, as fieldOnStates reads them but for namesakes: what the
  // form's listing offers. Engine thread.
  static std::vector<std::string> onStatesOf(nqdoc::Field& widget);
  // Key paths, from a widget whose value lives on its parent, of that
  // parent's widgets in order: its kids, where a kid without a name of
  // its own that holds kids (a node between field and widgets) stands for
  // the widgets below it. Engine thread.
  static std::vector<std::string> groupWidgetPaths(nqdoc::Field& widget);

 protected:
  using KNField::KNField;

 private:
  class KNButtonView* getButtonView() const;
  nq::String valueKey() const;
  // groupWidgetPaths of this widget.
  std::vector<std::string> groupPaths() const;
  // The widget's "AS" as it is in the document now.
  void readCurrentState();
  void setAppearanceState(const nq::String& state);
  void toggleAppearanceState();
  void turnOffAllKids();
  void updateSiblingStates(const nq::String& value, bool on);
  // True when the parent's V is the state and every kid's AS is what
  // updateSiblingStates(state, true) would write.
  bool kidsShowState(const nq::String& state) const;

  // Fields of this one's full name that are fields of their own (each
  // with its T and V: radio buttons of one group written so): they are
  // the same field, so their states and values change with this one's.
  // For a widget whose value is its parent's, the other fields of the
  // parent's name (a group copied with its page) and their widgets. Read
  // from the document on every use; none for a push button.
  struct Namesake {
    std::shared_ptr<nqdoc::Field> field;
    bool widget = false;  // false: a node above widgets, with a value only
    std::string onState;
  };
  std::vector<Namesake> namesakes() const;
  // Sets the namesakes' AS: on (to value) those whose on-state is value,
  // the others off.
  void setNamesakeStates(const std::vector<Namesake>& namesakes, const nq::String& value);
  // Writes the state as each namesake's V ("Off" and null delete it).
  void setNamesakeValues(const std::vector<Namesake>& namesakes, const nq::String& state);
  void repaintNamesakes(const std::vector<Namesake>& namesakes);
  // repaintWidgets(false), and the group's widgets below nodes.
  void repaintGroup();
  // True when every namesake widget shows state (its on-state) or Off, and
  // every namesake node holds state as V.
  bool namesakesShowState(const std::vector<Namesake>& namesakes, const nq::String& state) const;

  std::vector<std::string> export_values_;
  nq::String current_state_;
  nq::String on_state_;
  bool check_box_ = false;
  bool radio_button_ = false;
  bool no_toggle_to_off_ = false;
  bool radios_in_unison_ = false;
  bool push_button_ = false;
  int highlight_mode_ = kHighlightInvert;
};
