// Conveniences over the toolkit's classes: colours from hexadecimal values
// and their lighter, darker and grey variants; the device's memory and
// storage figures; bar button items and state-wise button set-up; view
// utilities; the screen's interface orientation and whether a status-bar
// orientation notice changed sides.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/dispatch/notification_center.h"
#include "platform/ui/application.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/button.h"
#include "platform/ui/geometry.h"
#include "platform/ui/image.h"
#include "platform/ui/view.h"

namespace pods {

namespace bbui = platform::ui;

// ---- Colours
// Bits 16–23, 8–15 and 0–7 over 255 (single precision); higher bits ignored.
bbui::Color colorFromHexRGB(std::uint32_t rgb, double alpha = 1);
// Alpha in bits 24–31.
bbui::Color colorFromHexARGB(std::uint32_t argb);
// Y = 0.299 r + 0.587 g + 0.114 b (single-precision weights) as grey.
bbui::Color grayscaleEquivalentColorWithRed(double red, double green, double blue, double alpha);
bbui::Color grayscaleEquivalentColor(const bbui::Color& color);
// Brightness × 1.3 capped at 1; × 0.75.
bbui::Color lighterColor(const bbui::Color& color);
bbui::Color darkerColor(const bbui::Color& color);
struct BBHsb {
  double hue = 0, saturation = 0, brightness = 0, alpha = 0;
};
BBHsb HsbOfColor(const bbui::Color& color);
bbui::Color ColorOfHsb(const BBHsb& hsb);

// ---- Device (mebibytes)
// Page counts as the kernel's memory figures give them: active, inactive,
// wired (unevictable) and free, and the page size.
struct BBMemoryPages {
  std::uint32_t active = 0, inactive = 0, wired = 0, free = 0;
  std::uint64_t page_size = 4096;
};
// From a /proc/meminfo text ("Active:", "Inactive:", "Unevictable:",
// "MemFree:" in kB); nothing when it cannot be read.
std::optional<BBMemoryPages> ReadMemoryPages(const std::string& meminfo_path = "/proc/meminfo");
double MemoryUsageMiB(const BBMemoryPages& pages);
double currentMemoryUsage();
double currentFreeMemory();
double minFreeMemory();
// Free space of the file system holding the caches folder; 0 when unknown.
double currentFreeSpace();
std::string hardwareModel();

// ---- Bar button items
std::shared_ptr<bbui::BarButtonItem> barButtonItemWithTitle(const std::string& title,
                                                            std::function<void(bbui::BarButtonItem&)> action);
std::shared_ptr<bbui::BarButtonItem> barButtonItemWithImage(const bbui::Image& image,
                                                            std::function<void(bbui::BarButtonItem&)> action,
                                                            bool enabled = true);
// The same with what a screen reader says of the item, or what acting on
// it does; the phone's landscape image where one is given.
std::shared_ptr<bbui::BarButtonItem> barButtonItemWithTitleAccessibilityLabel(
    const std::string& title, const std::string& accessibility_label, std::function<void(bbui::BarButtonItem&)> action);
std::shared_ptr<bbui::BarButtonItem> barButtonItemWithImageAccessibilityLabel(
    const bbui::Image& image, const std::string& accessibility_label, std::function<void(bbui::BarButtonItem&)> action,
    bool enabled = true);
std::shared_ptr<bbui::BarButtonItem> barButtonItemWithImageAccessibilityHint(
    const bbui::Image& image, const std::string& accessibility_hint, std::function<void(bbui::BarButtonItem&)> action);
std::shared_ptr<bbui::BarButtonItem> barButtonItemWithImageLandscapeImagePhoneAccessibilityHint(
    const bbui::Image& image, const bbui::Image& landscape_image_phone, const std::string& accessibility_hint,
    std::function<void(bbui::BarButtonItem&)> action, bool enabled = true);
// An item whose custom view is a button with the image and the title, 5
// points apart, sized to fit; a tap on it runs the action. The item has
// the same image, title and action.
std::shared_ptr<bbui::BarButtonItem> buttonWithImage(const bbui::Image& image, const std::string& title,
                                                     std::function<void(bbui::BarButtonItem&)> action);
// The item's view in a bar; null until a bar shows it.
std::shared_ptr<bbui::View> viewElement(const bbui::BarButtonItem& item);
std::shared_ptr<bbui::BarButtonItem> flexibleSpace();
std::shared_ptr<bbui::BarButtonItem> fixedSpaceWithWidth(double width);

// ---- Buttons: normal, disabled and selected, in that order.
void setBackgroundImageForNormalState(bbui::Button& button, const bbui::Image& normal, const bbui::Image& disabled,
                                      const bbui::Image& selected);
void setImageForNormalState(bbui::Button& button, const bbui::Image& normal, const bbui::Image& disabled,
                            const bbui::Image& selected);
// The same with images loaded by name from the application's resources.
void setBackgroundImageWithImageNameForNormalState(bbui::Button& button, const std::string& normal,
                                                   const std::string& disabled, const std::string& selected);
void setImageWithImageNameForNormalState(bbui::Button& button, const std::string& normal,
                                         const std::string& disabled, const std::string& selected);
void setTitleForNormalState(bbui::Button& button, const std::string& title, const bbui::Color& enabled_color,
                            const bbui::Color& disabled_color);

// ---- Views
bool selfOrAncestorIsHidden(const bbui::View& view);
std::shared_ptr<bbui::View> viewWithBackgroundColor(const bbui::Color& color);
// The view (and its subviews) drawn into an image of rect's size at the
// main screen's scale, rect's origin at the image's: over white when
// opaque, else transparent where nothing is drawn.
bbui::Image imageOfRenderedViewRect(const bbui::View& view, const bbui::Rect& rect, bool opaque);
void removeAllSubviews(bbui::View& view);
void adjustWidthToFit(bbui::View& view);
void adjustWidthTo(bbui::View& view, double width);
void adjustOriginXTo(bbui::View& view, double x);

// ---- Orientation: 1 portrait, 2 upside down, 3 landscape right, 4
// landscape left.
// From where the screen's coordinate space's origin lies in its fixed one.
int InterfaceOrientationForOrigin(double x, double y);
int screenOrientation();
// The user-info key of a status-bar orientation notice (a number): the
// platform's.
inline constexpr const char* kStatusBarOrientationUserInfoKey = bbui::kStatusBarOrientationUserInfoKey;
// Whether the notice's orientation and the screen's lie on different sides
// of portrait and landscape. A missing or non-number entry, or an
// orientation outside 1..4, is a broken invariant: the program stops.
bool orientationEffectivelyChanged(const platform::dispatch::Notification& notification);
bool OrientationsOnDifferentSides(long a, long b);

}  // namespace pods
