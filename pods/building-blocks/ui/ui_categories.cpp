/*
 * Gathers stateless helper functions over the UI toolkit, plus a few figures read from the system.
 * Colour changes go through hue, saturation and brightness: a colour is converted, its brightness
 * scaled, and the result converted back. Memory figures start from one parse of the kernel's
 * memory text into page counts, which the callers turn into mebibytes, with 0 standing for
 * unreadable. The bar item and button helpers build on one another, the fuller variants calling
 * the simpler ones and then setting what is left. The orientation helpers reduce everything to the
 * numbers 1 to 4 and compare which half of that range each falls in.
 */
#include "pods/building-blocks/ui/ui_categories.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "platform/files/files.h"
#include "platform/ui/application.h"
#include "platform/ui/drawing_renderer.h"
#include "pods/building-blocks/invariant.h"
#include "pods/building-blocks/ui/image_utilities.h"

namespace pods {

bbui::Color colorFromHexRGB(std::uint32_t rgb, double alpha) {
  // The division is done in single precision and only then widened, so results carry float
  // rounding; dividing in double would give slightly different components. For 0xFF8000 the shifts
  // 16, 8 and 0 give 1, about 0.502 and 0.
  const auto byte = [&](int shift) { return static_cast<double>(static_cast<float>((rgb >> shift) & 0xFF) / 255.0f); };
  return bbui::Color::Rgb(byte(16), byte(8), byte(0), alpha);
}

bbui::Color colorFromHexARGB(std::uint32_t argb) {
  // The shift leaves only the top byte, since the value is unsigned: 0x80FF0000 gives alpha
  // 128/255, about 0.502, and pure red.
  return colorFromHexRGB(argb & 0xFFFFFF, static_cast<double>(static_cast<float>(argb >> 24) / 255.0f));
}

bbui::Color grayscaleEquivalentColorWithRed(double red, double green, double blue, double alpha) {
  // The weights add up to about 1, so white stays white and a grey keeps its level, while pure red
  // becomes 0.299. Alpha passes through unchanged.
  const double y = static_cast<double>(0.299f) * red + static_cast<double>(0.587f) * green +
                   static_cast<double>(0.114f) * blue;
  return bbui::Color::Rgb(y, y, y, alpha);
}

bbui::Color grayscaleEquivalentColor(const bbui::Color& c) {
  return grayscaleEquivalentColorWithRed(c.red, c.green, c.blue, c.alpha);
}

// Brightness is the largest component and saturation the spread relative to it. Black would divide
// by zero, so its saturation is set to 0; any grey has no spread and keeps hue 0.
BBHsb HsbOfColor(const bbui::Color& c) {
  const double max = std::max({c.red, c.green, c.blue}), min = std::min({c.red, c.green, c.blue});
  const double delta = max - min;
  BBHsb hsb{0, max > 0 ? delta / max : 0, max, c.alpha};
  if (delta > 0) {
    // Hue is first measured in sixths of the circle, offset by which component is largest: 0 for
    // red, 2 for green, 4 for blue. For (0.2, 0.4, 0.6) this is 4 + (0.2 - 0.4) / 0.4 = 3.5, and
    // 3.5 / 6 is about 0.583.
    double h = max == c.red ? (c.green - c.blue) / delta : max == c.green ? 2 + (c.blue - c.red) / delta
                                                                          : 4 + (c.red - c.green) / delta;
    h /= 6;
    // A red with more blue than green comes out negative and is wrapped into 0..1: (1, 0, 0.5)
    // gives about -0.083, which becomes 0.917.
    hsb.hue = h < 0 ? h + 1 : h;
  }
  return hsb;
}

bbui::Color ColorOfHsb(const BBHsb& hsb) {
  const double v = hsb.brightness, s = hsb.saturation;
  // Hue is cyclic, so 1.0 folds back to 0 and gives the same red. The whole part of h6 picks the
  // sector and the fraction f places the colour within it.
  const double h6 = std::fmod(hsb.hue, 1.0) * 6;
  const int sector = static_cast<int>(std::floor(h6)) % 6;
  const double f = h6 - std::floor(h6);
  const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  // One row per sector, in the order the hue circle runs from red. A hue of 0.583 gives h6 = 3.5,
  // hence row 3, where blue is largest and green is falling.
  const double rgb[6][3] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
  return bbui::Color::Rgb(rgb[sector][0], rgb[sector][1], rgb[sector][2], hsb.alpha);
}

bbui::Color lighterColor(const bbui::Color& color) {
  BBHsb hsb = HsbOfColor(color);
  // Without the cap a bright colour would leave the 0..1 range: 0.8 × 1.3 is 1.04. Hue and
  // saturation are kept, so black stays black and a colour already at full brightness comes back
  // unchanged.
  hsb.brightness = std::min(hsb.brightness * 1.3, 1.0);
  return ColorOfHsb(hsb);
}

bbui::Color darkerColor(const bbui::Color& color) {
  BBHsb hsb = HsbOfColor(color);
  hsb.brightness *= 0.75;
  return ColorOfHsb(hsb);
}

std::optional<BBMemoryPages> ReadMemoryPages(const std::string& meminfo_path) {
  std::ifstream in(meminfo_path);
  if (!in) return std::nullopt;
  BBMemoryPages pages;
  const long page = sysconf(_SC_PAGESIZE);
  // sysconf returns -1 on failure; the fallback also keeps the division below from dividing by
  // zero.
  pages.page_size = page > 0 ? static_cast<std::uint64_t>(page) : 4096;
  int found = 0;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string key;
    std::uint64_t kib = 0;
    // Lines without a number as their second field are skipped, and the trailing unit is never
    // read. Keys are compared whole, colon included, so "Active(anon):" is not taken for
    // "Active:".
    if (!(fields >> key >> kib)) continue;
    // Kibibytes become whole pages: 8192 kB with 4096-byte pages is 2048.
    const auto count = static_cast<std::uint32_t>(kib * 1024 / pages.page_size);
    if (key == "Active:") pages.active = count, ++found;
    else if (key == "Inactive:") pages.inactive = count, ++found;
    else if (key == "Unevictable:") pages.wired = count, ++found;
    else if (key == "MemFree:") pages.free = count, ++found;
  }
  // A partial text yields nothing rather than figures in which a missing entry would pass for
  // zero.
  if (found < 4) return std::nullopt;
  return pages;
}

double MemoryUsageMiB(const BBMemoryPages& pages) {
  const std::uint32_t used = pages.active + pages.inactive + pages.wired;  // summed as 32-bit, as the kernel's counts
  // Only the page sum is 32-bit; the product is formed in double. With 4096-byte pages, 262144
  // pages give 1024 MiB.
  return static_cast<double>(used) * static_cast<double>(pages.page_size) / 1048576.0;
}

double currentMemoryUsage() {
  const auto pages = ReadMemoryPages();
  return pages ? MemoryUsageMiB(*pages) : 0;
}

double currentFreeMemory() {
  const auto pages = ReadMemoryPages();
  return pages ? static_cast<double>(pages->free) * static_cast<double>(pages->page_size) / 1048576.0 : 0;
}

// A fifth of used plus free memory, not of all installed memory: 3000 used and 1000 free give 800.
// The two calls each read the figures afresh, so they may come from slightly different moments.
// The result is 0 when neither can be read.
double minFreeMemory() { return 0.2 * (currentMemoryUsage() + currentFreeMemory()); }

double currentFreeSpace() {
  struct statvfs fs {};
  if (statvfs(platform::files::CachesFolder().c_str(), &fs) != 0) return 0;
  // f_bavail counts the blocks open to unprivileged processes, in units of f_frsize. Widening
  // before the multiplication keeps the byte count from overflowing where those fields are 32-bit.
  return static_cast<double>(static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize) / 1048576.0;
}

std::string hardwareModel() { return platform::files::HardwareModel(); }

std::shared_ptr<bbui::BarButtonItem> barButtonItemWithTitle(const std::string& title,
                                                            std::function<void(bbui::BarButtonItem&)> action) {
  return std::make_shared<bbui::BarButtonItem>(title, std::move(action));
}

std::shared_ptr<bbui::BarButtonItem> barButtonItemWithImage(const bbui::Image& image,
                                                            std::function<void(bbui::BarButtonItem&)> action,
                                                            bool enabled) {
  auto item = std::make_shared<bbui::BarButtonItem>(std::string(), std::move(action));
  item->set_image(image);
  item->set_enabled(enabled);
  return item;
}

std::shared_ptr<bbui::BarButtonItem> barButtonItemWithTitleAccessibilityLabel(
    const std::string& title, const std::string& accessibility_label, std::function<void(bbui::BarButtonItem&)> action) {
  auto item = barButtonItemWithTitle(title, std::move(action));
  item->set_accessibility_label(accessibility_label);
  return item;
}

std::shared_ptr<bbui::BarButtonItem> barButtonItemWithImageAccessibilityLabel(
    const bbui::Image& image, const std::string& accessibility_label, std::function<void(bbui::BarButtonItem&)> action,
    bool enabled) {
  auto item = barButtonItemWithImage(image, std::move(action), enabled);
  item->set_accessibility_label(accessibility_label);
  return item;
}

std::shared_ptr<bbui::BarButtonItem> barButtonItemWithImageAccessibilityHint(
    const bbui::Image& image, const std::string& accessibility_hint, std::function<void(bbui::BarButtonItem&)> action) {
  auto item = barButtonItemWithImage(image, std::move(action));
  item->set_accessibility_hint(accessibility_hint);
  return item;
}

std::shared_ptr<bbui::BarButtonItem> barButtonItemWithImageLandscapeImagePhoneAccessibilityHint(
    const bbui::Image& image, const bbui::Image& landscape_image_phone, const std::string& accessibility_hint,
    std::function<void(bbui::BarButtonItem&)> action, bool enabled) {
  auto item = barButtonItemWithImage(image, std::move(action), enabled);
  item->set_landscape_image_phone(landscape_image_phone);
  item->set_accessibility_hint(accessibility_hint);
  return item;
}

std::shared_ptr<bbui::BarButtonItem> buttonWithImage(const bbui::Image& image, const std::string& title,
                                                     std::function<void(bbui::BarButtonItem&)> action) {
  auto item = std::make_shared<bbui::BarButtonItem>(title, action);
  item->set_image(image);
  auto button = std::make_shared<bbui::Button>();
  button->SetImage(image);
  button->SetTitle(title);
  button->set_image_title_spacing(5);
  // The item owns the button through its custom view, so a shared pointer captured here would form
  // a cycle and neither would ever be freed. A tap after the item has gone does nothing.
  button->AddAction(bbui::ControlEvent::kTouchUpInside,
                    [weak = std::weak_ptr<bbui::BarButtonItem>(item)](bbui::Control&) {
                      if (auto strong = weak.lock()) strong->Trigger();
                    });
  // Measured only once image, title and spacing are set, since the frame is fixed from this size.
  const bbui::Size fit = button->SizeThatFits({});
  button->set_frame(bbui::Rect(0, 0, fit.width, fit.height));
  item->set_custom_view(std::move(button));
  return item;
}

std::shared_ptr<bbui::View> viewElement(const bbui::BarButtonItem& item) { return item.view(); }

std::shared_ptr<bbui::BarButtonItem> flexibleSpace() {
  return bbui::BarButtonItem::System(bbui::BarButtonItem::SystemItem::kFlexibleSpace);
}

std::shared_ptr<bbui::BarButtonItem> fixedSpaceWithWidth(double width) {
  auto item = bbui::BarButtonItem::System(bbui::BarButtonItem::SystemItem::kFixedSpace);
  item->width = width;
  return item;
}

void setBackgroundImageForNormalState(bbui::Button& button, const bbui::Image& normal, const bbui::Image& disabled,
                                      const bbui::Image& selected) {
  button.SetBackgroundImage(normal, bbui::kStateNormal);
  button.SetBackgroundImage(disabled, bbui::kStateDisabled);
  button.SetBackgroundImage(selected, bbui::kStateSelected);
}

void setImageForNormalState(bbui::Button& button, const bbui::Image& normal, const bbui::Image& disabled,
                            const bbui::Image& selected) {
  button.SetImage(normal, bbui::kStateNormal);
  button.SetImage(disabled, bbui::kStateDisabled);
  button.SetImage(selected, bbui::kStateSelected);
}

void setBackgroundImageWithImageNameForNormalState(bbui::Button& button, const std::string& normal,
                                                   const std::string& disabled, const std::string& selected) {
  const std::string folder = platform::files::ResourcesFolder();
  setBackgroundImageForNormalState(button, imageNamed(normal, folder), imageNamed(disabled, folder),
                                   imageNamed(selected, folder));
}

void setImageWithImageNameForNormalState(bbui::Button& button, const std::string& normal,
                                         const std::string& disabled, const std::string& selected) {
  const std::string folder = platform::files::ResourcesFolder();
  setImageForNormalState(button, imageNamed(normal, folder), imageNamed(disabled, folder),
                         imageNamed(selected, folder));
}

// The title text is given for the normal state only; the disabled state gets just its own colour,
// and the selected state is not touched.
void setTitleForNormalState(bbui::Button& button, const std::string& title, const bbui::Color& enabled_color,
                            const bbui::Color& disabled_color) {
  button.SetTitle(title, bbui::kStateNormal);
  button.SetTitleColor(enabled_color, bbui::kStateNormal);
  button.SetTitleColor(disabled_color, bbui::kStateDisabled);
}

bool selfOrAncestorIsHidden(const bbui::View& view) {
  // Starts at the view itself and climbs until there is no superview, so a view in no hierarchy is
  // judged by its own flag and that of its ancestors so far.
  for (const bbui::View* v = &view; v; v = v->superview())
    if (v->hidden()) return true;
  return false;
}

std::shared_ptr<bbui::View> viewWithBackgroundColor(const bbui::Color& color) {
  auto view = std::make_shared<bbui::View>();
  view->set_background_color(color);
  return view;
}

bbui::Image imageOfRenderedViewRect(const bbui::View& view, const bbui::Rect& rect, bool opaque) {
  bbui::DrawContext context(rect.size);
  // DrawHierarchy draws in the superview's space: undo the view's place.
  context.ConcatTransform(view.TransformToSuperview().Inverted());
  context.Translate(-rect.x(), -rect.y());
  view.DrawHierarchy(context);
  // The same scale goes to the rendering and to the image, so pixels and points agree: at scale 2,
  // a 100-point-wide rect is drawn 200 pixels wide.
  const double scale = bbui::Screen::Main().scale();
  return bbui::Image(bbui::RenderDrawing(context.TakeDrawing(), scale, opaque), scale);
}

// The list is fetched anew on each pass because a removal changes it; iterators held across
// removals could be left dangling. The loop ends because each removal takes one entry off.
void removeAllSubviews(bbui::View& view) {
  while (!view.subviews().empty()) view.subviews().front()->RemoveFromSuperview();
}

// The current bounds size is the limit offered to the measurement, and only the width of the
// answer is used; height and origin stay as they are.
void adjustWidthToFit(bbui::View& view) { adjustWidthTo(view, view.SizeThatFits(view.bounds().size).width); }

void adjustWidthTo(bbui::View& view, double width) {
  bbui::Rect frame = view.frame();
  frame.size.width = width;
  view.set_frame(frame);
}

void adjustOriginXTo(bbui::View& view, double x) {
  bbui::Rect frame = view.frame();
  frame.origin.x = x;
  view.set_frame(frame);
}

int InterfaceOrientationForOrigin(double x, double y) {
  // The comparisons with zero are exact. An origin moved along both axes gives 2, along x alone 3,
  // and along y alone 4, so (0, 768) gives 4.
  if (x == 0 && y == 0) return 1;
  if (x != 0 && y != 0) return 2;
  return x != 0 ? 3 : 4;
}

int screenOrientation() { return static_cast<int>(bbui::OrientationNumber(bbui::Screen::Main().orientation())); }

bool OrientationsOnDifferentSides(long a, long b) {
  CheckInvariant(a >= 1 && a <= 4 && b >= 1 && b <= 4, "an interface orientation is 1 to 4");
  // 1 and 2 form one side, 3 and 4 the other: 1 against 2 is false, 2 against 3 is true, 3 against
  // 4 is false.
  return (a <= 2) != (b <= 2);
}

bool orientationEffectivelyChanged(const platform::dispatch::Notification& notification) {
  long reported = 0;
  // The entry is looked up by exact type, so a number stored as long or as int is accepted, and
  // any other type ends in the failed invariant.
  if (const long* l = notification.Info<long>(kStatusBarOrientationUserInfoKey)) reported = *l;
  else if (const int* i = notification.Info<int>(kStatusBarOrientationUserInfoKey)) reported = *i;
  else CheckInvariant(false, "the status-bar orientation notice carries its orientation as a number");
  return OrientationsOnDifferentSides(reported, screenOrientation());
}

}  // namespace pods
