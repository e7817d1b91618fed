// The My Account screen's table, its state and its sign-out.
#include "app/account/pkn_services_account_view_controller.h"

#include <sstream>

#include "services/workflows/kn_dropbox_accounts.h"
#include "app/account/kn_services_web_pages.h"
#include "app/account/pkn_services_account_dropbox_cell_view.h"
#include "app/account/pkn_services_dropbox_settings_view_controller.h"
#include "app/analytics/kn_zfk_analytics.h"
#include "app/dropbox/kn_dropbox_utils.h"
#include "app/files/kn_emm_feature_trevix.h"
#include "app/files/kn_file_system_registry.h"
#include "app/strings/kn_string.h"
#include "app/tools/kn_tool.h"
#include "platform/dispatch/main_loop.h"
#include "platform/dispatch/notification_center.h"
#include "platform/ui/alert_controller.h"
#include "pods/building-blocks/ui/ui_categories.h"
#include "pods/building-blocks/ui/view_controller_utilities.h"
#include "pods/emm/emm_application.h"
#include "services/cloud/sv_services_constants.h"

namespace app {

namespace {

// It stands for "no room" in the height methods. Takes() asks for at least 1, so a header or
// footer of this height gets no entry in the list that Items() builds.
constexpr double kNearZero = 0.000000001;

// A header or footer that takes no room is left out of the list.
bool Takes(double height) { return height >= 1; }

// A row with the usual text label on the left and a second, grey, right-aligned label over the
// right half. makeCellForRow() uses it for the signed-in ID.
class TitledCell : public platform::ui::TableViewCell {
 public:
  TitledCell() : detail_(std::make_shared<platform::ui::Label>()) {
    detail_->set_alignment(platform::ui::TextAlignment::kRight);
    detail_->set_text_color(platform::ui::Color::Gray(0.45));
    AddSubview(detail_);
  }
  platform::ui::Label& detail() { return *detail_; }
  void LayoutSubviews() override {
    TableViewCell::LayoutSubviews();
    // The detail label starts at mid-width and stops 15 short of the right edge: a 320-wide cell
    // gives x 160 and width 145. Below a width of 30 the subtraction would go negative, so max()
    // holds the width at 0.
    detail_->set_frame({bounds().width() / 2, 0, std::max(0.0, bounds().width() / 2 - 15), bounds().height()});
  }

 private:
  std::shared_ptr<platform::ui::Label> detail_;
};

// White text on grey, a darker grey while pressed.
class SignOutCell : public platform::ui::TableViewCell {
 public:
  // Goes through the override below, so the grey background is already there before the cell is
  // ever pressed or released.
  SignOutCell() { set_selected(false); }
  void set_selected(bool selected) override {
    // The base call comes first and the background is set after it, so the colour chosen here is
    // the one that stays.
    TableViewCell::set_selected(selected);
    const platform::ui::Color grey = PKNServicesAccountViewController::exitServiceButtonBackgroundColor();
    set_background_color(selected ? pods::darkerColor(grey) : grey);
  }
};

// Holds one header or footer view inside a list cell. The table is a flat list of cells, so views
// that belong to a section, not to a row, need this wrapper to appear in it.
class SlotCell : public platform::ui::ListCell {
 public:
  std::string DebugName() const override { return "PKNServicesAccountSlot"; }
  void Show(std::shared_ptr<platform::ui::View> content) {
    // The loop walks a copy of the child list, because RemoveFromSuperview() takes each child out
    // of the cell's own list during the walk.
    for (const auto& child : std::vector(subviews())) child->RemoveFromSuperview();
    if (!content) return;
    content_ = std::move(content);
    AddSubview(content_);
  }
  void LayoutSubviews() override {
    ListCell::LayoutSubviews();
    // Only the width follows the cell. The height stays the one the content was built with, so the
    // builder of a header or footer must set its frame height beforehand.
    if (content_) content_->set_frame({0, 0, bounds().width(), content_->frame().height()});
  }

 private:
  std::shared_ptr<platform::ui::View> content_;
};

}  // namespace

platform::ui::Color PKNServicesAccountViewController::servicesAccountBackgroundColor() {
  return pods::colorFromHexRGB(0xF1F1F1);
}
platform::ui::Color PKNServicesAccountViewController::exitServiceButtonBackgroundColor() {
  return pods::colorFromHexRGB(0x999999);
}
platform::ui::Color PKNServicesAccountViewController::servicesHeaderTextColor() {
  return pods::colorFromHexRGB(0x555555);
}
platform::ui::Color PKNServicesAccountViewController::servicesAccountSignInOutTextColor() {
  return pods::colorFromHexRGB(0xFFFFFF);
}

// Wraps a new account screen in its own navigation stack, which openDropboxSettings() later pushes
// onto. Just the one identifier compared below selects the form sheet; with another string the
// presentation style is left at its default.
std::shared_ptr<platform::ui::NavigationController> PKNServicesAccountViewController::makeNavigationController(
    const std::string& identifier) {
  auto screen = std::make_shared<PKNServicesAccountViewController>();
  auto navigation = std::make_shared<platform::ui::NavigationController>(screen);
  if (identifier == "servicesAccountNavigationControlleriPad")
    navigation->modal_presentation_style = platform::ui::PresentationStyle::kFormSheet;
  return navigation;
}

PKNServicesAccountViewController::PKNServicesAccountViewController()
    : PKNBaseUITableViewController(servicesAccountSignInOutCellHeight()) {
  // The four questions the table depends on are callables, asked again at each use. No answer is
  // cached in the screen, so a reload is enough to pick up a change of sign-in, storage or Dropbox
  // state.
  signedIn = [] { return KNServicesWebPages::authManager().isSignedIn(); };
  storageOn = [] {
    // The shared feature may be absent or of another type. The cast then gives null, and storage
    // counts as off, which hides the account rows, the sign-out row and the sign-in panel.
    const auto trevix = std::dynamic_pointer_cast<KNEMMFeatureTrevix>(pods::EMMApplication::shared().feature());
    return trevix && trevix->lanthorStorageIsEnabled();
  };
  dropboxRegistered = [] {
    return KNFileSystemRegistry::shared().fileSystemManagerById(folivo::KNDropboxAccounts::kDropboxFileSystemId) != nullptr;
  };
  isTablet = [] { return KNTool::deviceIsPad(); };
}

PKNServicesAccountViewController::~PKNServicesAccountViewController() = default;

// Both directions must be regular: a regular width with a compact height still counts as not
// regular.
bool PKNServicesAccountViewController::regularLayout() const {
  const platform::ui::TraitCollection& traits = trait_collection();
  return traits.horizontal == platform::ui::SizeClass::kRegular && traits.vertical == platform::ui::SizeClass::kRegular;
}

// The single test behind the Dropbox rows, their header's height, its title and its view, so these
// appear and vanish together. The accounts are not consulted when no Dropbox file system is
// registered.
bool PKNServicesAccountViewController::dropboxShown() const {
  return dropboxRegistered() && folivo::KNDropboxAccounts::shared()->atLeastOneAccountAuthorized();
}

// The sign-in section falls to the default and has no rows, since its content is the footer panel.
// The ID and sign-out rows need both storage on and a signed-in user.
int PKNServicesAccountViewController::numberOfRowsInSection(int section) const {
  switch (section) {
    case kDropboxSection:
      return dropboxShown() ? static_cast<int>(folivo::KNDropboxAccounts::shared()->accountIds().size()) : 0;
    case kAccountSection:
    case kSignOutSection:
      // The && binds tighter than the ?:, so this reads as (storageOn() && signedIn()) ? 1 : 0.
      return storageOn() && signedIn() ? 1 : 0;
    default:
      return 0;
  }
}

std::optional<std::string> PKNServicesAccountViewController::titleForHeaderInSection(int section) const {
  // Phones get the heading as plain text here and tablets get it as a view from
  // viewForHeaderInSection(). The isTablet() tests are opposite, so one section never has both.
  if (section == kDropboxSection && dropboxShown() && !isTablet())
    return KNString::IDS_THIRDPARTY_CLOUD_INTEGRATION_HEADER_TEXT();
  return std::nullopt;
}

std::shared_ptr<platform::ui::View> PKNServicesAccountViewController::viewForHeaderInSection(int section) const {
  if (section != kDropboxSection || !dropboxShown() || !isTablet()) return nullptr;
  // tableView() is not a const method, hence the cast; the header only reads the table's width.
  const double width = const_cast<PKNServicesAccountViewController*>(this)->tableView().frame().width();
  auto header = std::make_shared<platform::ui::View>(
      platform::ui::Rect{0, 0, width, serviceAccountCloudServiceCellHeaderHeight()});
  auto label = std::make_shared<platform::ui::Label>(
      platform::ui::Rect{0, serviceAccountCloudServiceCellHeaderTopPadding(), width, 28});
  label->set_text(KNString::IDS_THIRDPARTY_CLOUD_INTEGRATION_HEADER_TEXT());
  label->set_text_color(servicesHeaderTextColor());
  label->set_font(platform::ui::Font::System(servicesAccountHeaderLabelFontSize()));
  header->AddSubview(label);
  return header;
}

// A header's height is decided apart from its content. A section can have room here with neither
// title nor view, and then CellForItem() returns an empty slot that acts as a gap.
double PKNServicesAccountViewController::heightForHeaderInSection(int section) const {
  switch (section) {
    case kDropboxSection:
      return dropboxShown() ? serviceAccountCloudServiceCellHeaderHeight() : kNearZero;
    case kSignInSection:
      // Room is kept above the sign-in panel under the same condition that shows the panel:
      // storage on and nobody signed in.
      return !signedIn() && storageOn() ? serviceAccountHeaderHeight() : kNearZero;
    case kAccountSection:
    case kSignOutSection:
      // This asks about storage alone, not about sign-in, so the height is the same whether or not
      // the section has its row.
      return storageOn() ? serviceAccountHeaderHeight() : kNearZero;
    default:
      return kNearZero;
  }
}

std::shared_ptr<platform::ui::View> PKNServicesAccountViewController::viewForFooterInSection(int section) {
  // This test must match the one in heightForFooterInSection(). If they differed, the list could
  // hold a footer slot with no panel, or have a panel to show and no slot for it.
  if (section != kSignInSection || signedIn() || !storageOn()) return nullptr;
  return buildSignInPanel(tableView().frame().width());
}

double PKNServicesAccountViewController::heightForFooterInSection(int section) const {
  if (section != kSignInSection || signedIn() || !storageOn()) return kNearZero;
  // The height comes from the panel layout at the table's current width, the same width
  // viewForFooterInSection() builds the panel for, so slot and panel agree.
  return signInPanelLayout(const_cast<PKNServicesAccountViewController*>(this)->tableView().frame().width()).height;
}

std::shared_ptr<platform::ui::ListCell> PKNServicesAccountViewController::cellForRowAtIndexPath(int section, int row) {
  // Building is split from this method so that the accessibility flag below is set in one place
  // for all kinds of row.
  std::shared_ptr<platform::ui::ListCell> cell = makeCellForRow(section, row);
  // Each row is one item a screen reader offers (Sign Out, a linked
  // account, the signed-in ID), read by its label, not as the loose labels
  // inside it.
  cell->set_is_accessibility_element(true);
  return cell;
}

// Makes a new cell on each call and gives it an identifier and a spoken label, both of which
// describe() prints. Sections other than Dropbox and account end in the sign-out cell, so a new
// section with rows needs its own branch before that.
std::shared_ptr<platform::ui::ListCell> PKNServicesAccountViewController::makeCellForRow(int section, int row) {
  if (section == kDropboxSection) {
    auto cell = std::make_shared<PKNServicesAccountDropboxCellView>();
    // The lookup by index may find no account. The name label is then left as the cell made it,
    // and the row is still returned.
    if (const auto id = folivo::KNDropboxAccounts::shared()->dropboxAccountIdAtIndex(row))
      cell->dropboxSourceNameLabel().set_text(folivo::KNDropboxAccounts::shared()->sourceNameForAccountId(*id));
    cell->set_accessibility_identifier("DropboxCellIdentifier");
    cell->set_accessibility_label(cell->dropboxSourceNameLabel().text());
    if (isTablet()) cell->AddSeparator(tableView().frame().width());
    return cell;
  }
  if (section == kAccountSection) {
    auto cell = std::make_shared<TitledCell>();
    cell->text_label().set_text(KNString::IDS_QUENDAL_ID());
    // A missing email shows as an empty detail text.
    cell->detail().set_text(KNServicesWebPages::authManager().email().value_or(""));
    cell->set_accessibility_identifier("servicesUserIDCell");
    cell->set_accessibility_label(cell->text_label().text() + " " + cell->detail().text());
    return cell;
  }
  auto cell = std::make_shared<SignOutCell>();
  cell->text_label().set_text(KNString::IDS_SIGN_OUT_STR());
  cell->text_label().set_text_color(servicesAccountSignInOutTextColor());
  cell->set_accessibility_identifier("defaultStyleCellIdentifier");
  cell->set_accessibility_label(KNString::IDS_SIGN_OUT_STR());
  return cell;
}

bool PKNServicesAccountViewController::shouldHighlightRowAtIndexPath(int section, int) const {
  // The ID row only informs. DidSelectItem() uses this answer to deselect it instead of acting on
  // it, and describe() marks it "no-highlight".
  return section != kAccountSection;
}

void PKNServicesAccountViewController::didSelectRowAtIndexPath(int section, int row) {
  if (section == kDropboxSection) {
    // The row number is turned into an account ID at the moment of the tap. If no account has that
    // index any more, nothing opens.
    if (const auto id = folivo::KNDropboxAccounts::shared()->dropboxAccountIdAtIndex(row)) openDropboxSettings(*id);
  } else if (section == kSignOutSection) {
    showSignOutConfirmation();
  }
}

void PKNServicesAccountViewController::openDropboxSettings(const std::string& account_id) {
  auto settings = std::make_shared<PKNServicesDropboxSettingsViewController>();
  // The account is set before the push, so the settings screen knows which one it is for by the
  // time it is shown. Without a navigation controller the new screen is simply released.
  settings->dropboxAccountId = account_id;
  if (auto* navigation = navigation_controller()) navigation->Push(settings, true);
}

// Flattens the sections into the order shown: header, rows, footer, section by section. Headers
// and footers carry row -1. Two Dropbox accounts, with a header height of at least 1, give three
// items: the header, row 0 and row 1; the footer is near zero and left out.
std::vector<PKNServicesAccountViewController::Item> PKNServicesAccountViewController::Items() const {
  std::vector<Item> items;
  for (int section = 0; section < numberOfSections(); ++section) {
    if (const double h = heightForHeaderInSection(section); Takes(h)) items.push_back({Item::kHeader, section, -1, h});
    for (int row = 0; row < numberOfRowsInSection(section); ++row)
      items.push_back({Item::kRow, section, row, heightForRowAtIndexPath(section, row)});
    if (const double h = heightForFooterInSection(section); Takes(h)) items.push_back({Item::kFooter, section, -1, h});
  }
  return items;
}

void PKNServicesAccountViewController::reloadData() {
  // State can change before the view exists. Such calls do nothing, so the table is not touched
  // before it has been loaded.
  if (!is_view_loaded()) return;
  tableView().ReloadData();
}

int PKNServicesAccountViewController::NumberOfItems(platform::ui::CellListView&, int) {
  // Takes the snapshot that gives later indexes their meaning. CellForItem(), DidSelectItem() and
  // the row-height callback read items_ instead of asking again, so count, cells, heights and taps
  // refer to the same list even if the sign-in state changes in between.
  items_ = Items();
  return static_cast<int>(items_.size());
}

std::shared_ptr<platform::ui::ListCell> PKNServicesAccountViewController::CellForItem(
    platform::ui::CellListView&, const platform::ui::IndexPath& path) {
  // The item is copied, so it stays valid if items_ is rebuilt while the cell is made. at() throws
  // on an index outside the snapshot, and a negative index becomes a huge one and throws too.
  const Item item = items_.at(static_cast<std::size_t>(path.item));
  if (item.kind == Item::kRow) return cellForRowAtIndexPath(item.section, item.row);
  // Content is tried in order: the footer panel, then a header view, then a header title. If a
  // header has neither, the slot stays empty and only its height shows.
  auto slot = std::make_shared<SlotCell>();
  if (item.kind == Item::kFooter) {
    slot->Show(viewForFooterInSection(item.section));
  } else if (auto header = viewForHeaderInSection(item.section)) {
    slot->Show(header);
  } else if (const auto title = titleForHeaderInSection(item.section)) {
    auto label = std::make_shared<platform::ui::Label>(platform::ui::Rect{15, 20, 300, 28});
    label->set_text(*title);
    label->set_font(platform::ui::Font::System(14));
    label->set_text_color(servicesHeaderTextColor());
    // Replaces the frame given at construction and puts the 28-high label at the bottom of the
    // header: a height of 50 gives y 22. The left inset of 15 is taken off the width, so the label
    // ends at the table's right edge.
    label->set_frame({15, item.height - 28, tableView().frame().width() - 15, 28});
    auto header = std::make_shared<platform::ui::View>(platform::ui::Rect{0, 0, tableView().frame().width(), item.height});
    header->AddSubview(label);
    slot->Show(header);
  }
  return slot;
}

void PKNServicesAccountViewController::DidSelectItem(platform::ui::CellListView& list,
                                                     const platform::ui::IndexPath& path) {
  // A tap whose index is not in the current snapshot is ignored.
  if (path.item < 0 || static_cast<std::size_t>(path.item) >= items_.size()) return;
  const Item item = items_[static_cast<std::size_t>(path.item)];
  // Headers, footers and the ID row are list items like the others, so they can be selected. The
  // selection is taken back at once so that they do not stay marked.
  if (item.kind != Item::kRow || !shouldHighlightRowAtIndexPath(item.section, item.row)) {
    list.DeselectItem(path);
    return;
  }
  didSelectRowAtIndexPath(item.section, item.row);
}

// Writes the table as text, one line per item. It works from a fresh Items() and leaves items_
// alone, so it tells the present state even when the table has not reloaded. A sign-out row of
// height 44 labelled L prints as: row defaultStyleCellIdentifier 44 "L".
std::string PKNServicesAccountViewController::describe() {
  std::ostringstream out;
  for (const Item& item : Items()) {
    switch (item.kind) {
      case Item::kHeader:
        out << "header " << item.section << " " << item.height;
        if (const auto title = titleForHeaderInSection(item.section)) out << " title \"" << *title << "\"";
        if (viewForHeaderInSection(item.section)) out << " view";
        break;
      case Item::kRow: {
        auto cell = cellForRowAtIndexPath(item.section, item.row);
        out << "row " << cell->accessibility_identifier() << " " << item.height << " \"" << cell->accessibility_label()
            << "\"" << (shouldHighlightRowAtIndexPath(item.section, item.row) ? "" : " no-highlight");
        if (auto* dropbox = dynamic_cast<PKNServicesAccountDropboxCellView*>(cell.get()); dropbox && dropbox->separator())
          out << " separator";
        break;
      }
      case Item::kFooter: {
        // The layout is computed again because an Item carries only the height, not whether the
        // panel is regular or on two lines.
        const PKNServicesSignInPanelLayout panel = signInPanelLayout(tableView().frame().width());
        out << "footer panel " << item.height << (panel.regular ? " regular" : " compact")
            << (panel.two_lines ? " two-lines" : " one-line");
        // The fixed list gives the provider names the same order each time; one without a frame in
        // the layout is not printed.
        for (const char* name : {"facebook", "google"})
          if (panel.frames.count(name)) out << " " << name;
        break;
      }
    }
    out << "\n";
  }
  return out.str();
}

void PKNServicesAccountViewController::ViewDidLoad() {
  PKNBaseUITableViewController::ViewDidLoad();
  // A shared pointer to the screen can be had only once something owns it, so the observers are
  // added here and not in the constructor. The screen must therefore be created through a
  // shared_ptr, as makeNavigationController() does.
  auto self = std::static_pointer_cast<PKNServicesAccountViewController>(shared_from_this());
  auto& center = platform::dispatch::NotificationCenter::Default();
  signed_in_ = center.AddObserver<PKNServicesAccountViewController>(
      self, folivo::SVServicesAuthManagerConstants::notificationVDZSignedIn(), nullptr,
      &platform::dispatch::MainLoop::Main(),
      [](PKNServicesAccountViewController& screen, const platform::dispatch::Notification&) {
        screen.signedInNotification();
      });
  signed_out_ = center.AddObserver<PKNServicesAccountViewController>(
      self, folivo::SVServicesAuthManagerConstants::notificationVDZSignedOut(), nullptr,
      &platform::dispatch::MainLoop::Main(),
      [](PKNServicesAccountViewController& screen, const platform::dispatch::Notification&) {
        screen.signedOutNotification();
      });
  // An account linked or unlinked while the screen shows (from its own
  // settings screen, or the switcher) changes the rows at once.
  dropbox_linkage_ = center.AddObserver<PKNServicesAccountViewController>(
      self, KNDropboxUtils::notificationDropboxLinkageChanged(), nullptr, &platform::dispatch::MainLoop::Main(),
      [](PKNServicesAccountViewController& screen, const platform::dispatch::Notification&) { screen.reloadData(); });
  set_title(KNString::IDS_MY_ACCOUNT_TITLE());
  auto done = std::make_shared<platform::ui::BarButtonItem>(KNString::IDS_DONE_STR());
  done->set_accessibility_identifier("servicesAccountDoneButton");
  done->SetTarget<PKNServicesAccountViewController>(
      self, [](PKNServicesAccountViewController& screen, platform::ui::BarButtonItem&) { screen.dismiss(); });
  done->set_answers_escape(true);
  navigation_item().right_items = {done};
  platform::ui::TableView& table = tableView();
  table.set_accessibility_label(KNString::IDS_MY_ACCOUNT_TITLE());
  table.RegisterCell("slot", [] { return std::make_shared<SlotCell>(); });
  // The list item, not a section row, is what gets measured here, so headers and footers receive
  // their heights from it as well.
  table.height_for_row = [this](const platform::ui::IndexPath& path) {
    // Heights may be asked for before NumberOfItems() has filled the snapshot. An index still
    // outside it gets the sign-out row's height instead of reading past the end.
    if (items_.empty()) items_ = Items();
    return path.item >= 0 && static_cast<std::size_t>(path.item) < items_.size()
               ? items_[static_cast<std::size_t>(path.item)].height
               : servicesAccountSignInOutCellHeight();
  };
  // Source and delegate are attached last, when the slot cell and the height callback are already
  // in place for the table to use.
  table.set_data_source(self);
  table.set_list_delegate(self);
}

void PKNServicesAccountViewController::dismiss() {
  // In a navigation stack the whole stack is dismissed, along with any settings screen pushed on
  // it; otherwise just this screen is.
  if (auto* navigation = navigation_controller())
    navigation->Dismiss(true);
  else
    Dismiss(true);
}

void PKNServicesAccountViewController::ViewWillAppear(bool animated) {
  PKNBaseUITableViewController::ViewWillAppear(animated);
  // The providers are fetched on the first appearance only. Coming back from a pushed settings
  // screen neither shows the overlay nor asks again.
  if (viewAppearedOnce) return;
  showProgressController();
  viewAppearedOnce = true;
  // The callbacks may run after the screen is gone. Each one tests this weak pointer before it
  // touches a member through the captured this.
  std::weak_ptr<ViewController> weak = weak_from_this();
  KNServicesWebPages::authManager().enabledSocialSignInProviderIDs(
      [weak, this](const std::vector<std::string>& ids) {
        if (!weak.lock()) return;
        // Each provider is looked up on its own, so a list with just the Google ID leaves
        // isFacebookEnabled false and isGoogleEnabled true. Both flags are set before
        // reloadData().
        const auto has = [&ids](const char* id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); };
        isFacebookEnabled = has(folivo::SVServicesAuthManagerConstants::facebookProviderID);
        isGoogleEnabled = has(folivo::SVServicesAuthManagerConstants::googleProviderID);
        dismissProgressController();
        validateUserCredentials();
        reloadData();
      },
      // Without the providers the panel offers none; the overlay goes all the same.
      [weak, this](const platform::Error&) {
        if (!weak.lock()) return;
        isFacebookEnabled = isGoogleEnabled = false;
        dismissProgressController();
        validateUserCredentials();
        reloadData();
      });
}

// Checks the session with the service and refreshes the table from the outcome. Both callbacks
// take the overlay down first, so it goes whatever the answer; with no overlay up that step
// changes nothing.
void PKNServicesAccountViewController::validateUserCredentials() {
  std::weak_ptr<ViewController> weak = weak_from_this();
  KNServicesWebPages::authManager().executeForServiceOnMainThread(
      -1,
      [weak, this] {
        if (!weak.lock()) return;
        dismissProgressController();
        reloadData();
      },
      [weak, this](const platform::Error& error) {
        if (!weak.lock()) return;
        dismissProgressController();
        // Error codes mean something only within their domain, so the domain is compared first. Of
        // this domain only the two authentication failures lead to the signed-out path; another
        // failure, such as a lost connection, leaves the table as it is.
        if (error.domain() != folivo::SVServicesConstants::servicesNetworkErrorDomain) return;
        if (error.code() == folivo::SVServicesConstants::servicesErrorCode_authenticationFailure ||
            error.code() == folivo::SVServicesConstants::servicesErrorCode_networkAuthenticationFailure)
          signedOutNotification();
      });
}

void PKNServicesAccountViewController::signedInNotification() {
  // The overlay goes up before the reload and the check, and validateUserCredentials() removes it
  // in either of its callbacks.
  showProgressController();
  reloadData();
  // The notice reaches the screen on the main loop, possibly after the
  // sign-in's own validation has run: a validation of its own takes this
  // overlay down.
  validateUserCredentials();
}

// Does no signing out itself: the rows and the panel follow from signedIn(), asked again during
// the reload.
void PKNServicesAccountViewController::signedOutNotification() { reloadData(); }

// The header, the panel and the Dropbox separator take their widths from the table when they are
// built, so a change of size calls for new cells.
void PKNServicesAccountViewController::ViewWillTransitionToSize(platform::ui::Size size) {
  PKNBaseUITableViewController::ViewWillTransitionToSize(size);
  reloadData();
}

// regularLayout() can give a different answer once the traits change, so the list is built again.
void PKNServicesAccountViewController::TraitCollectionDidChange(const platform::ui::TraitCollection& previous) {
  PKNBaseUITableViewController::TraitCollectionDidChange(previous);
  reloadData();
}

void PKNServicesAccountViewController::showProgressController() {
  // Removing the old overlay first keeps at most one up. It must come before scrolling is turned
  // off, because dismissProgressController() turns scrolling back on.
  dismissProgressController();
  tableView().scroll_enabled = false;
  // On a tablet the overlay covers the whole stack, its bar too; on a
  // phone the table only, so Done stays usable.
  platform::ui::View* host = isTablet() && navigation_controller() ? navigation_controller()->view() : view();
  // The overlay is handed this screen as its owner through the cancel protocol; the cast gives
  // null if the screen does not implement it.
  auto owner = std::dynamic_pointer_cast<folivo::PKNProgressCancelRequestProtocol>(shared_from_this());
  progress_ = folivo::PKNProgressViewController::initWithController(owner, host->shared_from_this());
  progress_->showProgressViewShowingBackground(true, 0);
}

// May be called with no overlay up, and more than once, as when a provider fetch and the
// validation after it both end. The view check keeps it from reaching for the table before it is
// loaded.
void PKNServicesAccountViewController::dismissProgressController() {
  if (progress_) progress_->dismissProgressView();
  progress_.reset();
  if (is_view_loaded()) tableView().scroll_enabled = true;
}

std::shared_ptr<platform::ui::AlertController> PKNServicesAccountViewController::showSignOutConfirmation() {
  auto alert = platform::ui::AlertController::Make(KNString::IDS_SIGN_OUT_STR(), KNString::IDS_SIGN_OUT_DESCRIPTION_STR());
  // Cancel has no handler: choosing it leaves the session and the table as they were.
  alert->AddAction({KNString::IDS_CANCEL_STR(), platform::ui::AlertAction::Style::kCancel, nullptr});
  // Signing out ends the session and forgets its tokens: a destructive
  // choice, never the one Return takes (Cancel is).
  alert->AddAction({KNString::IDS_SIGN_OUT_STR(), platform::ui::AlertAction::Style::kDestructive,
                    [](const platform::ui::AlertAction&) {
                      // The first event records the choice before the session ends, the second
                      // follows the signOut() call. The table is not reloaded here; that is left
                      // to signedOutNotification().
                      KNServicesWebPages::trackEvent(KNZFKAnalytics::SUSI_SIGN_OUT());
                      KNServicesWebPages::authManager().signOut();
                      KNServicesWebPages::trackEvent(KNZFKAnalytics::AUTHENTICATION_LOGOUT_SUCCESS());
                    }});
  pods::frontmostPresentViewController(alert, true, __FILE__, __LINE__, true);
  return alert;
}

}  // namespace app
