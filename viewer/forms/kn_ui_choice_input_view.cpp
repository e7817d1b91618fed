/*
 * Builds the option table of the keyboard area and the container around it. The table keeps no
 * options or checks of its own: each reload asks the choice input for the row count, titles and
 * checks. A tap goes back to the input through didTapRow, and the reload after it shows the new
 * selection. The input is held weakly, so a table that outlives it has no rows and ignores taps.
 */
#include "viewer/forms/kn_ui_choice_input_view.h"

#include "viewer/forms/kn_ui_choice_input.h"
#include "viewer/forms/pkn_forms_keyboard_toolbar_view_controller.h"
#include "viewer/forms/pkn_input_view_container_view.h"
#include "viewer/ui/table_popover.h"

std::shared_ptr<platform::ui::View> KNUIChoiceInputView::inputViewWithDelegate(
    const std::shared_ptr<KNUIChoiceInput>& choice) {
  auto container = PKNInputViewContainerView::initWithOverlayPortraitImage(std::nullopt, std::nullopt);
  const platform::ui::Rect inside = container->bounds().Inset(0, kVerticalInset);
  auto table = initWithFrame({inside.x(), inside.y(), kWidth, inside.height()}, choice);
  // Moves the fixed-width table to the middle; as the inset is the same above and below, its
  // vertical place does not change.
  table->set_center(container->bounds().Center());
  container->AddSubview(table);
  return container;
}

std::shared_ptr<KNUIChoiceInputView> KNUIChoiceInputView::initWithFrame(
    const platform::ui::Rect& frame, const std::shared_ptr<KNUIChoiceInput>& choice) {
  std::shared_ptr<KNUIChoiceInputView> table(new KNUIChoiceInputView(frame));
  table->choice_delegate_ = choice;
  table->RegisterCell(kReuseIdentifier, [] { return std::make_shared<platform::ui::TableViewCell>(); });
  // These pointers alias the table's own shared pointer and so share its count; a second owner
  // made from the raw pointer would delete the table twice.
  table->set_data_source(std::shared_ptr<platform::ui::CellListView::DataSource>(table, static_cast<platform::ui::CellListView::DataSource*>(table.get())));
  table->set_list_delegate(std::shared_ptr<platform::ui::CellListView::Delegate>(table, static_cast<platform::ui::CellListView::Delegate*>(table.get())));
  table->set_background_color(platform::ui::Color::Rgb(0.99, 0.99, 0.99));
  table->observers_.addManagedObserverForName(
      PKNFormsKeyboardToolbarViewControllerConstants::notificationFormsClearFieldButtonPressed(),
      [raw = table.get()](const platform::dispatch::Notification&) { raw->ReloadData(); });
  return table;
}

int KNUIChoiceInputView::NumberOfItems(platform::ui::CellListView&, int) {
  const auto choice = choice_delegate_.lock();
  return choice ? static_cast<int>(choice->numberOfRows()) : 0;
}

std::shared_ptr<platform::ui::ListCell> KNUIChoiceInputView::CellForItem(platform::ui::CellListView& list,
                                                                         const platform::ui::IndexPath& path) {
  // The cast holds because initWithFrame registers a TableViewCell factory under this same
  // identifier.
  auto cell = std::static_pointer_cast<platform::ui::TableViewCell>(list.DequeueReusableCell(kReuseIdentifier, path));
  const auto choice = choice_delegate_.lock();
  const auto row = static_cast<std::size_t>(path.item);
  const std::string title = choice ? choice->titleForRow(row) : std::string();
  cell->text_label().set_text(title);
  cell->text_label().set_font(platform::ui::Font::Bold(kFontSize));
  cell->set_accessibility_label(title);
  folivo::setCheckedAndBlue(*cell, choice && choice->rowIsChecked(row));
  return cell;
}

void KNUIChoiceInputView::DidSelectItem(platform::ui::CellListView& list, const platform::ui::IndexPath& path) {
  list.DeselectItem(path);
  // The tap may end editing and take the list away: it stays until done.
  const auto keep = shared_from_this();
  if (const auto choice = choice_delegate_.lock()) choice->didTapRow(static_cast<std::size_t>(path.item));
  // The whole list is reloaded because a single choice also unchecks another row than the one
  // tapped.
  ReloadData();
}

void KNUIChoiceInputView::DidMoveToWindow() {
  TableView::DidMoveToWindow();
  if (window()) ReloadData();
}
