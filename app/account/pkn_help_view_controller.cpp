/*
 * Shows the Help table, whose rows push web pages, open addresses outside the app or open a
 * bundled document. A row is known by section * 10 + item, and its text, availability and tap
 * action each switch on that number, so the three must change together. Rows with nowhere to go
 * keep their index but get no height, a hidden cell and no reaction to taps. LoadView makes the
 * table, and ViewDidLoad connects it and decides once whether the rating row is offered.
 */
#include "app/account/pkn_help_view_controller.h"

#include <utility>

#include "app/account/pkn_base_web_view_controller.h"
#include "app/analytics/kn_zfk_analytics.h"
#include "app/files/file_open_utils_constants.h"
#include "app/files/kn_document_viewer.h"
#include "app/files/pkn_file_info_utils.h"
#include "app/strings/kn_string.h"
#include "app/tools/kn_localized_urls.h"
#include "app/tools/pkn_app_delegate_constants.h"
#include "platform/files/files.h"
#include "platform/settings/user_defaults.h"
#include "platform/ui/application.h"
#include "platform/ui/bar_button_item.h"
#include "viewer/ui/pkn_base_ui_table_view_controller.h"

namespace app {

namespace ui = platform::ui;

namespace {

constexpr int kFooterSection = 3;
constexpr int kRatingRow = 1;
// Section 3, item 2 is the note, number 32 in the switches below; it has its own height, font and
// colour.
constexpr int kFooterRow = 2;

std::optional<std::string> httpsSetting(const char* key) {
  std::optional<std::string> value = platform::settings::UserDefaults::Standard().StringForKey(key);
  if (!value || !value->starts_with("https://")) return std::nullopt;
  return value;
}

// Without an analytics object the event is simply dropped, so callers need no check of their own.
void track(const std::string& event) {
  if (auto analytics = KNZFKAnalytics::shared()) analytics->trackEvent(event, std::nullopt);
}

// The desktop's web view scrolls (and bounces) by itself.
std::shared_ptr<PKNBaseWebViewController> helpPage(std::optional<std::string> url, const std::string& title) {
  return std::make_shared<PKNBaseWebViewController>(std::move(url), title);
}

// The help rows: a text, and the footer's look for the note.
class HelpCell final : public ui::TableViewCell {
 public:
  std::string DebugName() const override { return "PKNHelpTableViewCell"; }
  // The note keeps its white background even when selected, so it does not look like something to
  // tap.
  void set_selected(bool selected) override {
    ListCell::set_selected(selected);
    set_background_color(selected && !footer ? folivo::PKNBaseUITableViewControllerConstants::cellSelectedColor()
                                             : ui::Color::White());
  }
  // Cells are reused, so CellForItem writes this for each row, including the rows where it is
  // false.
  bool footer = false;
};

}  // namespace

// Each of these three is none unless its setting holds an https address, and the matching row then
// disappears: the forum is row 30, the terms row 10 and the rating row 31.
std::optional<std::string> PKNHelpViewController::supportForumURL() { return httpsSetting(supportForumURLSetting); }
std::optional<std::string> PKNHelpViewController::termsOfUseURLString() { return httpsSetting(termsOfUseURLSetting); }
std::optional<std::string> PKNHelpViewController::appStoreReviewURL() { return httpsSetting(appStoreReviewURLSetting); }

// The object has to be owned by a shared_ptr from the start, because ViewDidLoad calls
// shared_from_this.
std::shared_ptr<PKNHelpViewController> PKNHelpViewController::make() {
  return std::shared_ptr<PKNHelpViewController>(new PKNHelpViewController);
}

// Help is the root of its own navigation; the web pages are pushed onto it, and without one a tap
// on their rows shows no page.
std::shared_ptr<ui::NavigationController> PKNHelpViewController::helpNavigationController() {
  auto navigation = std::make_shared<ui::NavigationController>(make());
  navigation->modal_presentation_style = ui::PresentationStyle::kFormSheet;
  return navigation;
}

// A missing address is passed on as none. A tap on the row gets here only after offersRow has
// found one, but other callers have no such check.
std::shared_ptr<PKNBaseWebViewController> PKNHelpViewController::termsOfUseViewController() {
  return helpPage(termsOfUseURLString(), KNString::IDS_TERMS_OF_USE_STR());
}

std::shared_ptr<PKNBaseWebViewController> PKNHelpViewController::privacyPolicyViewController() {
  return helpPage(KNLocalizedURLs::shared().URL_PRIVACY_POLICY(), KNString::IDS_PRIVACY_STR());
}

PKNHelpViewController::~PKNHelpViewController() {
  // There is no table if the view was never loaded. If there is one, something else may still hold
  // it, so it must not go on calling an object that is being destroyed.
  if (table_) {
    table_->set_data_source(nullptr);
    table_->set_list_delegate(nullptr);
  }
}

void PKNHelpViewController::LoadView() {
  table_ = std::make_shared<ui::TableView>(ui::Rect(0, 0, 540, 620));
  table_->set_accessibility_identifier("HelpTable");
  set_view(table_);
}

void PKNHelpViewController::ViewDidLoad() {
  ViewController::ViewDidLoad();
  auto me = std::static_pointer_cast<PKNHelpViewController>(shared_from_this());
  // These pointers share ownership with me but point at the base class the table needs; no second
  // owner of the object is created.
  table_->set_data_source(std::shared_ptr<ui::CellListView::DataSource>(me, this));
  table_->set_list_delegate(std::shared_ptr<ui::CellListView::Delegate>(me, this));
  table_->RegisterCell("helpCell", [] { return std::make_shared<HelpCell>(); });
  table_->set_separator_style(ui::TableView::SeparatorStyle::kNone);
  // This object owns the table and, through the navigation item, the Close button. Strong pointers
  // in their closures would form a cycle and keep Help alive for good.
  std::weak_ptr<PKNHelpViewController> weak = me;
  table_->height_for_row = [weak](const ui::IndexPath& path) {
    auto s = weak.lock();
    return s ? s->heightForRowAtIndexPath(path) : 0.0;
  };
  set_title(KNString::IDS_HELP_COMMAND_LABEL());
  navigation_item().title = KNString::IDS_HELP_COMMAND_LABEL();
  auto close = std::make_shared<ui::BarButtonItem>(KNString::IDS_CLOSE_STR(), [weak](ui::BarButtonItem&) {
    if (auto s = weak.lock()) s->dismiss();
  });
  close->set_accessibility_identifier("HelpClose");
  close->set_answers_escape(true);
  navigation_item().right_items = {close};
  // The rating row is for users who use the app much, and only where
  // there is a page to rate it on.
  hide_rating_ = candidateStatusForAppStoreRating_analytics.get() != 2 || !appStoreReviewURL();
  // Counted once per loaded view, when the row is offered, whether or not the user scrolls to it.
  if (!hide_rating_) track(KNZFKAnalytics::HELP_APP_STORE_RATING_DISPLAYED());
}

ui::TableView& PKNHelpViewController::tableView() {
  // Called for its effect: it loads the view if need be, so that table_ is set before it is
  // dereferenced.
  view();
  return *table_;
}

// Closes the whole navigation when there is one, since Help is only a page in it; otherwise closes
// Help itself. The callback is handed to Dismiss, for work that has to wait until Help is gone.
void PKNHelpViewController::dismiss(std::function<void()> then) {
  ui::ViewController* navigation = navigation_controller();
  (navigation ? *navigation : static_cast<ui::ViewController&>(*this)).Dismiss(true, std::move(then));
}

// The counts include rows that are not offered, so an index means the same row whatever the
// settings are.
int PKNHelpViewController::NumberOfItems(ui::CellListView&, int section) {
  switch (section) {
    case 0: return 3;
    case 1: case 2: return 1;
    case kFooterSection: return 3;
    default: return 0;
  }
}

std::string PKNHelpViewController::textForRow(const ui::IndexPath& path) {
  // Section 3, item 1 gives 31. The numbers stay distinct as long as a section has fewer than ten
  // rows.
  switch (path.section * 10 + path.item) {
    case 0: return KNString::IDS_HANDBOOK_STR();
    case 1: return KNString::IDS_WHATS_NEW_FOLDER();
    case 2: return KNString::IDS_GETTING_STARTED_STR();
    case 10: return KNString::IDS_TERMS_OF_USE_STR();
    case 20: return KNString::IDS_PRIVACY_STR();
    case 30: return KNString::IDS_FORUM_STR();
    case 31: return KNString::IDS_APPSTORE_RATING_STR();
    case 32: return KNString::IDS_SHARE_FEEDBACK_IOS_DESC();
    default: return "";
  }
}

// A row that depends on an address is offered only while that address exists. Getting Started (2)
// and the note (32) fall to the default and are always offered.
bool PKNHelpViewController::offersRow(const ui::IndexPath& path) const {
  switch (path.section * 10 + path.item) {
    case 0: return KNLocalizedURLs::shared().URL_HANDBOOK().has_value();
    case 1: return KNLocalizedURLs::shared().URL_WHATS_NEW().has_value();
    case 10: return termsOfUseURLString().has_value();
    case 20: return KNLocalizedURLs::shared().URL_PRIVACY_POLICY().has_value();
    case 30: return supportForumURL().has_value();
    case 31: return !hide_rating_;
    default: return true;
  }
}

double PKNHelpViewController::heightForRowAtIndexPath(const ui::IndexPath& path) const {
  // Tested first, because zero height is what closes the gap of a row that is not offered.
  if (!offersRow(path)) return 0;
  if (path.section == kFooterSection && path.item == kFooterRow) return helpTableViewFooterHeight;
  return folivo::PKNBaseUITableViewControllerConstants::defaultRowHeight();
}

std::shared_ptr<ui::ListCell> PKNHelpViewController::CellForItem(ui::CellListView& list, const ui::IndexPath& path) {
  // The cast relies on "helpCell" having been registered with a factory that makes HelpCell;
  // another class under that name would break it.
  auto cell = std::static_pointer_cast<HelpCell>(list.DequeueReusableCell("helpCell", path));
  const bool footer = path.section == kFooterSection && path.item == kFooterRow;
  cell->footer = footer;
  ui::Label& label = cell->text_label();
  label.set_text(textForRow(path));
  label.set_font(ui::Font::System(footer ? helpTableViewFooterLabelFontSize : 17));
  label.set_text_color(footer ? footerLabelTextColor() : ui::Color::Black());
  label.set_number_of_lines(footer ? 0 : 1);
  // Set both ways on each use, since a reused cell may have been hidden for its previous row.
  cell->set_hidden(!offersRow(path));
  cell->set_is_accessibility_element(true);
  cell->set_accessibility_label(label.text());
  cell->set_accessibility_traits(footer ? ui::View::kAccessibilityTraitStaticText : ui::View::kAccessibilityTraitButton);
  return cell;
}

// Null when the resource is not in the bundle or no file info can be made for it; the tap then
// does nothing and Help stays open.
PKNFileInfoPtr PKNHelpViewController::gettingStartedFileInfo() {
  const std::optional<std::string> source = platform::files::ResourceBundle::Main().PathForResource(
      PKNAppDelegateConstants::gettingStartedFileName(), FileOpenUtilsConstants::pdfExtension);
  if (!source) return nullptr;
  const std::shared_ptr<PKNLocalFileInfo> info = PKNFileInfoUtils::fileInfoForPath(*source, std::nullopt);
  if (info) info->setAccessibilityIdentifier(PKNAppDelegateConstants::gettingStartedIdentifier());
  return info;
}

void PKNHelpViewController::openOutside(const std::optional<std::string>& url) {
  if (url) ui::Application::Shared().OpenUrl(*url);
}

void PKNHelpViewController::DidSelectItem(ui::CellListView& list, const ui::IndexPath& path) {
  // Done before anything else, so no row stays highlighted, not even the note, which does nothing
  // when tapped.
  list.DeselectItem(path);
  // Availability is asked again at the tap, because a setting may have changed since the row was
  // laid out.
  if (!offersRow(path)) return;
  ui::NavigationController* navigation = navigation_controller();
  auto push = [navigation](std::shared_ptr<ui::ViewController> page) {
    if (navigation) navigation->Push(std::move(page), true);
  };
  switch (path.section * 10 + path.item) {
    case 0:
      track(KNZFKAnalytics::HELP_HANDBOOK_TAPPED());
      push(helpPage(KNLocalizedURLs::shared().URL_HANDBOOK(), KNString::IDS_HANDBOOK_STR()));
      break;
    case 1:
      track(KNZFKAnalytics::HELP_WHATS_NEW_TAPPED());
      push(helpPage(KNLocalizedURLs::shared().URL_WHATS_NEW(), KNString::IDS_WHATS_NEW_FOLDER()));
      break;
    // The closure holds the file info and not this object, which may no longer exist when the
    // dismissal has finished.
    case 2:
      // The document among the app's resources, opened in the viewer once
      // Help is gone; Recent lists it from then on, as every document.
      if (const PKNFileInfoPtr info = gettingStartedFileInfo())
        dismiss([info] { KNDocumentViewer::shared().loadAndOpenDocWithFileInfo(info, 0); });
      break;
    case 10: push(termsOfUseViewController()); break;
    case 20:
      track(KNZFKAnalytics::HELP_PRIVACY_POLICY_TAPPED());
      push(privacyPolicyViewController());
      break;
    // The forum and the rating page are handed to the system to open, and Help stays up behind
    // them; the other addresses become pages inside Help.
    case 30:
      track(KNZFKAnalytics::HELP_ONLINE_SUPPORT_FORUM_TAPPED());
      openOutside(supportForumURL());
      break;
    case 31:
      track(KNZFKAnalytics::HELP_APP_STORE_RATING_TAPPED());
      openOutside(appStoreReviewURL());
      break;
    // The note, 32, ends up here: it is offered but has no action.
    default: break;
  }
}

}  // namespace app
