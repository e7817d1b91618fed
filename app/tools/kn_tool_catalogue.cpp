/*
 * Builds each tool's shared object from one row of data and answers the tool interface out of that
 * row. A null entry ends the program through MissingMember when it is asked for, except the
 * accessibility identifier, which may be absent. The viewer takes its name from the open document
 * instead, and edit, scan and Pennet work out their availability at each call, so a change of
 * window, managed switch or flow shows without rebuilding a tool.
 */
#include "app/tools/kn_tool_catalogue.h"

#include "app/files/kn_document_viewer.h"
#include "app/files/kn_emm_feature_trevix.h"
#include "app/strings/kn_string.h"
#include "app/tools/kn_tool_constants.h"
#include "app/tools/kn_tool_flows.h"
#include "platform/ui/application.h"
#include "platform/ui/window.h"

namespace app {

namespace {

// The managed switch; false when no managed feature set is installed.
bool ManagedSwitch(bool (KNEMMFeatureTrevix::*on)() const) {
  // The switch comes as a pointer to member so that both managed tools share this null test; the
  // && keeps it from being called through a null feature set.
  const KNEMMFeatureTrevix* trevix = KNEMMFeatureTrevix::installed();
  return trevix && (trevix->*on)();
}

}  // namespace

// The row holds a getter, not a text, so the string is fetched anew at each call. A null getter
// must be caught before the call below.
std::optional<std::string> KNCatalogueTool::name() const {
  if (!row_.name) MissingMember("a name");
  return row_.name();
}

// Unlike the other row members, a missing identifier is a valid answer: the scan tool has none.
// The test comes first because a std::string must not be built from a null pointer.
std::optional<std::string> KNCatalogueTool::accessibilityIdentifier() const {
  if (!row_.accessibility_identifier) return std::nullopt;
  return std::string(row_.accessibility_identifier);
}

platform::ui::Color KNCatalogueTool::color() const {
  if (!row_.color) MissingMember("a colour");
  return row_.color();
}

std::string KNCatalogueTool::errorInstruction() const {
  if (!row_.error_instruction) MissingMember("a no-document instruction");
  return row_.error_instruction();
}

// Shared by the plain string members. The second argument only names the missing member in the
// message, so it should read well after "asked for".
std::string KNCatalogueTool::Present(const char* value, const char* member) {
  if (!value) MissingMember(member);
  return value;
}

std::string KNCatalogueTool::analyticsStringForTapEvent() const { return Present(row_.tap_event, "a tap event"); }
std::string KNCatalogueTool::toolSwitcherImageName() const {
  return Present(row_.switcher_image, "a switcher image");
}
std::string KNCatalogueTool::toolSwitcherSelectedImageName() const {
  return Present(row_.switcher_selected_image, "a selected switcher image");
}
std::string KNCatalogueTool::noDocErrorImageNamePad() const {
  return Present(row_.no_doc_image_pad, "a no-document image");
}
std::string KNCatalogueTool::noDocErrorImageNamePhone() const {
  return Present(row_.no_doc_image_phone, "a no-document image");
}

// One object each, made on first use (thread-safe statics).
#define KN_TOOL_SHARED(Class) \
  const Class& Class::shared() { \
    static const Class* const tool = new Class(); \
    return *tool; \
  }
// The constructors are private, so shared() is the way to make a tool. The objects are never
// deleted, which keeps references to them valid even while other statics are destroyed at exit.
KN_TOOL_SHARED(KNToolHome)
KN_TOOL_SHARED(KNToolViewer)
KN_TOOL_SHARED(KNToolComment)
KN_TOOL_SHARED(KNToolEdit)
KN_TOOL_SHARED(KNToolOrganizePages)
KN_TOOL_SHARED(KNToolScanToPDF)
KN_TOOL_SHARED(KNToolDravo)
KN_TOOL_SHARED(KNToolOlvex)
KN_TOOL_SHARED(KNToolPennet)
KN_TOOL_SHARED(KNToolDivider)
#undef KN_TOOL_SHARED

KNToolHome::KNToolHome()
    : KNCatalogueTool({&KNString::IDS_SWITCHER_ENTRY_HOME_TITLE, "ToolHome", &KNToolConstants::homeColor, "Tile_Home",
                       "Tile_Home_Selected", nullptr, nullptr, nullptr, "Tools:My Documents Tapped"}) {}

// The name and identifier are null because this class overrides both; the three later nulls mean
// there is no no-document page to ask for.
KNToolViewer::KNToolViewer()
    : KNCatalogueTool({nullptr, nullptr, &KNToolConstants::viewerColor, "Tile_Viewer", "Tile_Viewer_Selected",
                       nullptr, nullptr, nullptr, "Tools:Viewer Tapped"}) {}

// The file info is fetched once and kept in a local, so the test and the read below concern the
// same document.
std::optional<std::string> KNToolViewer::name() const {
  const auto info = KNDocumentViewer::shared().currentDocFileInfo();
  if (!info) return std::nullopt;
  return info->name();
}

// Rows are filled by position, and neighbouring entries share a type: swapping the iPad and iPhone
// images, for example, would still compile.
KNToolComment::KNToolComment()
    : KNCatalogueTool({&KNString::IDS_SWITCHER_ENTRY_COMMENTS_TITLE, "ToolComment", &KNToolConstants::commentColor,
                       "Tile_Comment", "Tile_Comment_Selected", "NoFile_Comment_iPad", "NoFile_Comment_iPhone",
                       &KNString::IDS_INSTRUCTIONS_COMMENTS, "Tools:Comment Tapped"}) {}

KNToolEdit::KNToolEdit()
    : KNCatalogueTool({&KNString::IDS_SWITCHER_ENTRY_EDITPDF_TITLE, "ToolEditPDF", &KNToolConstants::editColor,
                       "Tile_Edit_PDF", "Tile_Edit_PDF_Selected", "NoFile_EditPDF_iPad", "NoFile_EditPDF_iPhone",
                       &KNString::IDS_INSTRUCTIONS_EDITPDF, "Tools:Edit PDF Tapped"}) {}

// The tile names spell "Organise" and the no-document names "Organize"; they are resource names,
// so each has to stay as it is spelt.
KNToolOrganizePages::KNToolOrganizePages()
    : KNCatalogueTool({&KNString::IDS_SWITCHER_ENTRY_ORGANIZE_PAGES_TITLE, "ToolOrganizePages",
                       &KNToolConstants::organizePagesColor, "Tile_Organise_Pages", "Tile_Organise_Pages_Selected",
                       "NoFile_OrganizePages_iPad", "NoFile_OrganizePages_iPhone",
                       &KNString::IDS_INSTRUCTIONS_ORGANIZE_PAGES, "Tools:Organize Pages Tapped"}) {}

// The scan tool reports its tap under the comment tool's event, as it
// always has; it has no accessibility identifier.
KNToolScanToPDF::KNToolScanToPDF()
    : KNCatalogueTool({&KNString::IDS_SWITCHER_ENTRY_NEW_SCAN_TITLE, nullptr, &KNToolConstants::scanToPDFColor,
                       "Tile_R7Scan", "Tile_R7Scan_Selected", nullptr, nullptr, nullptr, "Tools:Comment Tapped"}) {}

// Either condition is enough. On a phone with no key window the answer is false; on a pad the
// window does not matter.
bool KNToolEdit::supportedOnThisDevice() const {
  const platform::ui::Window* window = platform::ui::Application::Shared().key_window();
  return deviceIsPad() || (window && window->root_traits().idiom == platform::ui::Idiom::kPad);
}

// Both must hold: with the switch on but no scan flow installed, the tool stays unavailable.
bool KNToolScanToPDF::supportedOnThisDevice() const {
  return ManagedSwitch(&KNEMMFeatureTrevix::scanToPDFIsEnabled) && KNToolFlows::shared().scanFlowAvailable();
}

KNToolDravo::KNToolDravo()
    : KNCatalogueTool({&KNString::IDS_SWITCHER_ENTRY_DRAVO_TITLE, "ToolDravo", &KNToolConstants::dravoColor,
                       "Tile_Dravo", "Tile_Dravo_Selected", "NoFile_Dravo_iPad", "NoFile_Dravo_iPhone",
                       &KNString::IDS_INSTRUCTIONS_DRAVO, "Tools:Dravo Tapped"}) {}

KNToolOlvex::KNToolOlvex()
    : KNCatalogueTool({&KNString::IDS_SWITCHER_ENTRY_OLVEX_TITLE, "ToolOlvex", &KNToolConstants::olvexColor,
                       "Tile_Olvex", "Tile_Olvex_Selected", "NoFile_Olvex_iPad", "NoFile_Olvex_iPhone",
                       &KNString::IDS_INSTRUCTIONS_OLVEX, "Tools:Olvex Tapped"}) {}

KNToolPennet::KNToolPennet()
    : KNCatalogueTool({&KNString::IDS_SWITCHER_ENTRY_PENNET_TITLE, "ToolPennet", &KNToolConstants::pennetColor,
                       "Tile_Pennet", "Tile_Pennet_Selected", "NoFile_Pennet_iPad", "NoFile_Pennet_iPhone",
                       &KNString::IDS_INSTRUCTIONS_PENNET, "Tools:Pennet Tapped"}) {}

// The same rule as for scanning, with its own switch and flow, so either tool can be off while the
// other is on.
bool KNToolPennet::supportedOnThisDevice() const {
  return ManagedSwitch(&KNEMMFeatureTrevix::pennetIsEnabled) && KNToolFlows::shared().pennetHandOffAvailable();
}

}  // namespace app
