// The choice list of the keyboard area: a plain table of the owner's
// options, checked rows in the selected-choice colour, a tap handed to the
// choice input; it reads the options again whenever it enters a window or
// Clear Field is pressed.
#pragma once

#include <memory>

#include "platform/ui/table_view.h"
#include "pods/building-blocks/managed_observers.h"

class KNUIChoiceInput;

class KNUIChoiceInputView final : public platform::ui::TableView,
                                  public platform::ui::CellListView::DataSource,
                                  public platform::ui::CellListView::Delegate {
 public:
  static constexpr const char* kReuseIdentifier = "KNUIChoiceInputCell";
  static constexpr double kWidth = 280;
  static constexpr double kVerticalInset = 8;
  static constexpr double kFontSize = 18;

  // The keyboard area's container with the list inside: 280 points wide,
  // centred, 8 points from its top and bottom.
  static std::shared_ptr<platform::ui::View> inputViewWithDelegate(const std::shared_ptr<KNUIChoiceInput>& choice);
  static std::shared_ptr<KNUIChoiceInputView> initWithFrame(const platform::ui::Rect& frame,
                                                            const std::shared_ptr<KNUIChoiceInput>& choice);
  std::string DebugName() const override { return "KNUIChoiceInputView"; }

  // ---- DataSource
  int NumberOfItems(platform::ui::CellListView&, int section) override;
  std::shared_ptr<platform::ui::ListCell> CellForItem(platform::ui::CellListView& list,
                                                      const platform::ui::IndexPath& path) override;
  // ---- Delegate
  void DidSelectItem(platform::ui::CellListView& list, const platform::ui::IndexPath& path) override;

  void DidMoveToWindow() override;

 private:
  explicit KNUIChoiceInputView(const platform::ui::Rect& frame) : TableView(frame) {}

  std::weak_ptr<KNUIChoiceInput> choice_delegate_;
  pods::BBObserverManager observers_{this};
};
