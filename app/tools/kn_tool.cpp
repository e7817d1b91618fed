#include "app/tools/kn_tool.h"

#include "app/tools/kn_tool_catalogue.h"
#include "platform/files/files.h"
#include "pods/building-blocks/invariant.h"
#include "pods/building-blocks/ui/image_utilities.h"
#include "viewer/core/kn_app.h"

namespace app {

namespace {

platform::ui::Image AppImage(const std::string& name) { return pods::imageNamed(name, KNTool::imagesFolder()); }

}  // namespace

const KNTool& KNTool::home() { return KNToolHome::shared(); }
const KNTool& KNTool::viewer() { return KNToolViewer::shared(); }
const KNTool& KNTool::comment() { return KNToolComment::shared(); }
const KNTool& KNTool::edit() { return KNToolEdit::shared(); }
const KNTool& KNTool::organizePages() { return KNToolOrganizePages::shared(); }
const KNTool& KNTool::scanToPDF() { return KNToolScanToPDF::shared(); }
const KNTool& KNTool::dravo() { return KNToolDravo::shared(); }
const KNTool& KNTool::olvex() { return KNToolOlvex::shared(); }
const KNTool& KNTool::pennet() { return KNToolPennet::shared(); }
const KNTool& KNTool::divider() { return KNToolDivider::shared(); }

std::optional<std::string> KNTool::name() const { MissingMember("a name"); }
platform::ui::Color KNTool::color() const { MissingMember("a colour"); }
std::string KNTool::errorInstruction() const { MissingMember("a no-document instruction"); }
std::string KNTool::analyticsStringForTapEvent() const { MissingMember("a tap event"); }
std::string KNTool::toolSwitcherImageName() const { MissingMember("a switcher image"); }
std::string KNTool::toolSwitcherSelectedImageName() const { MissingMember("a selected switcher image"); }
std::string KNTool::noDocErrorImageNamePad() const { MissingMember("a no-document image"); }
std::string KNTool::noDocErrorImageNamePhone() const { MissingMember("a no-document image"); }

platform::ui::Image KNTool::toolSwitcherImage() const { return AppImage(toolSwitcherImageName()); }
platform::ui::Image KNTool::toolSwitcherSelectedImage() const { return AppImage(toolSwitcherSelectedImageName()); }
platform::ui::Image KNTool::noDocErrorImage() const {
  return AppImage(deviceIsPad() ? noDocErrorImageNamePad() : noDocErrorImageNamePhone());
}

void KNTool::MissingMember(const char* member) {
  pods::BrokenInvariant(std::string("a tool was asked for ") + member + ", which it does not have");
}

bool KNTool::deviceIsPad() { return folivo::KNApp::IsRegistered() && folivo::KNApp::Get().isTablet(); }

std::string KNTool::imagesFolder() { return platform::files::ResourceBundle::Main().folder() + "/images"; }

}  // namespace app
