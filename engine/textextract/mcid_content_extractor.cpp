#include "engine/textextract/mcid_content_extractor.h"

#include <cmath>
#include <stdexcept>

#include "engine/content/begin_marked_content_dl_entry.h"
#include "engine/content/content_resources.h"
#include "engine/content/page_display_list.h"
#include "engine/document/document.h"
#include "engine/document/page_map.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/geometry.h"
#include "engine/render/document_fonts_installer.h"
#include "engine/store/array.h"
#include "engine/store/store.h"
#include "engine/render/text_context.h"

namespace mvk::pdf {

using morvane::pdf::store::Array;
using morvane::pdf::store::Dictionary;
using morvane::pdf::store::Object;
using morvane::pdf::store::ObjectKind;

namespace {

// The name of a colour space's family: the name itself, or an array's
// first element; empty when the image has none.
std::string_view ColorSpaceFamily(const Object& space) {
  if (space.GetKind() == ObjectKind::kName) return space.GetBytes();
  if (space.GetKind() == ObjectKind::kArray) {
    const Array array = space.AsArray();
    if (array.size() == 0) throw corrupt_data();
    return array.GetName(0).GetBytes();
  }
  if (space.IsNull()) return {};
  throw corrupt_data();
}

// Width or Height: zero is corrupt, negative an overflow.
std::uint64_t ImageExtent(const Dictionary& image, std::string_view key) {
  const std::int32_t value = image.GetRequiredInteger(key);
  if (value == 0) throw corrupt_data();
  if (value < 0) throw std::overflow_error("");
  return static_cast<std::uint64_t>(value);
}

bool IsImageMask(const Dictionary& image) { return image.GetBool("ImageMask", false); }

bool HasFilter(const Dictionary& image, std::string_view filter) {
  const Object f = image.Get("Filter");
  if (f.GetKind() == ObjectKind::kName) return f.GetBytes() == filter;
  if (f.GetKind() != ObjectKind::kArray) return false;
  const Array filters = f.AsArray();
  for (std::size_t i = 0; i < filters.size(); ++i) {
    const Object one = filters.Get(i);
    if (one.GetKind() == ObjectKind::kName && one.GetBytes() == filter) return true;
  }
  return false;
}

// The family of the image's colour space, checked as drawing would: one
// is needed unless the image is a mask or JPX-coded, and Pattern is none.
std::string_view CheckedColorSpace(const Dictionary& image) {
  const std::string_view family = ColorSpaceFamily(image.Get("ColorSpace"));
  if (family.empty() && !IsImageMask(image) && !HasFilter(image, "JPXDecode")) throw corrupt_data();
  if (family == "Pattern") throw corrupt_data();
  return family;
}

// A box that is finite and covers something, else the empty bounds.
content_bounds MeasuredBounds(const morvane::Rectangle& box) {
  if (!(box.width > 0 && box.height > 0) || !std::isfinite(box.x) || !std::isfinite(box.y) ||
      !std::isfinite(box.width) || !std::isfinite(box.height))
    return {};
  return {box.x, box.y, box.width, box.height};
}

// The smallest box holding both; an empty one adds nothing.
content_bounds Joined(const content_bounds& a, const content_bounds& b) {
  if (!(a.width > 0 && a.height > 0)) return b;
  if (!(b.width > 0 && b.height > 0)) return a;
  const double x0 = std::fmin(a.x, b.x), y0 = std::fmin(a.y, b.y);
  const double x1 = std::fmax(a.x + a.width, b.x + b.width);
  const double y1 = std::fmax(a.y + a.height, b.y + b.height);
  return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

bool is_jpeg_passthrough_image(const Dictionary& image) {
  const Object filter = image.Get("Filter");
  bool single_dct = false;
  if (filter.GetKind() == ObjectKind::kName) {
    single_dct = filter.GetBytes() == "DCTDecode";
  } else if (filter.GetKind() == ObjectKind::kArray) {
    const Array filters = filter.AsArray();
    single_dct = filters.size() == 1 && filters.Get(0).GetKind() == ObjectKind::kName &&
                 filters.Get(0).GetBytes() == "DCTDecode";
  }
  if (!single_dct) return false;
  if (const std::optional<Dictionary> mask = image.GetOptionalDictionary("SMask")) {
    if (mask->GetInteger("Width", -1) == image.GetInteger("Width", -1) &&
        mask->GetInteger("Height", -1) == image.GetInteger("Height", -1))
      return false;
  }
  const std::string_view family = ColorSpaceFamily(image.Get("ColorSpace"));
  return family.empty() || family == "DeviceGray" || family == "DeviceRGB" || family == "ICCBased";
}

std::string extracted_image_mime_type(const Dictionary& image) {
  return is_jpeg_passthrough_image(image) ? "image/jpeg" : "image/png";
}

mcid_content_extractor::mcid_content_extractor(morvane::pdf::textextract::TextConsumerSetup& setup,
                                               const morvane::pdf::content::ContentRecord* record,
                                               morvane::pdf::document::PageID page,
                                               std::int32_t mcid)
    : TextDLConsumer(setup, record, page), mcid_(mcid) {}

void mcid_content_extractor::start_item(std::int32_t kind) {
  if (current_.item.kind != marked_content_item::kNone) {
    current_.end = current_position();
    items_.push_back(std::move(current_));
  }
  current_ = extracted_item{};
  current_.item.kind = kind;
  switch (kind) {
    case marked_content_item::kText:
      current_.item.content = text_content{};
      break;
    case marked_content_item::kImage:
    case marked_content_item::kJpeg:
    case marked_content_item::kInline:
      current_.item.content = image_content{};
      break;
    default:
      break;
  }
  current_.start = current_position();
}

void mcid_content_extractor::BeginMarkedContent(
    const morvane::pdf::content::BeginMarkedContentDLEntry& entry) {
  TextDLConsumer::BeginMarkedContent(entry);
  if (depth_ > 0) {
    ++depth_;
  } else if (entry.listed_mcid() && *entry.listed_mcid() == mcid_) {
    // An element that names the MCID on its page (/Pg) reads the content
    // so marked, StructParents or not, as the peers read it.
    depth_ = 1;
  }
}

void mcid_content_extractor::EndMarkedContent() {
  TextDLConsumer::EndMarkedContent();
  if (depth_ == 0) return;
  if (--depth_ > 0) return;
  if (current_.item.kind != marked_content_item::kNone) {
    current_.end = current_position();
    items_.push_back(std::move(current_));
    current_ = extracted_item{};
  }
  throw morvane::pdf::textextract::StopEnumerateContentException();
}

bool mcid_content_extractor::BeginTextRun(bool, bool) {
  if (depth_ == 0) return false;
  run_measured_ = false;
  return true;
}

void mcid_content_extractor::AddCharacter(std::uint32_t c, bool) {
  if (depth_ < 1 || c < 32 || (c >= 127 && c <= 159)) return;
  if (current_.item.kind != marked_content_item::kText) start_item(marked_content_item::kText);
  std::get<text_content>(current_.item.content).code_points.push_back(c);
  // A run's line box counts once, with its first character that is kept.
  if (!run_measured_ && current_run()) {
    run_measured_ = true;
    current_.item.bounds =
        Joined(current_.item.bounds, MeasuredBounds(current_run()->GetDeviceBounds()));
  }
}

void mcid_content_extractor::DoPath(morvane::pdf::content::PlaybackCursor&, bool,
                                    morvane::PathIterator begin, morvane::PathIterator end, bool,
                                    int, int) {
  if (depth_ == 0) return;
  if (current_.item.kind != marked_content_item::kPath) start_item(marked_content_item::kPath);
  bool any = false;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  for (morvane::PathIterator p = begin; p != end; ++p) {
    if (p->kind == morvane::PathPoint::kClose) continue;
    x0 = any ? std::fmin(x0, p->x) : p->x;
    y0 = any ? std::fmin(y0, p->y) : p->y;
    x1 = any ? std::fmax(x1, p->x) : p->x;
    y1 = any ? std::fmax(y1, p->y) : p->y;
    any = true;
  }
  if (!any) return;
  const morvane::Rectangle box =
      morvane::TransformRectBounds({x0, y0, x1 - x0, y1 - y0}, state().device_matrix());
  current_.item.bounds = Joined(current_.item.bounds, MeasuredBounds(box));
}

void mcid_content_extractor::DoInlineImage(const morvane::pdf::content::InlineImageDLEntry&) {
  if (depth_ == 0) return;
  start_item(marked_content_item::kInline);
  current_.item.bounds =
      MeasuredBounds(morvane::TransformRectBounds({0, 0, 1, 1}, state().device_matrix()));
}

void mcid_content_extractor::DoImage(std::string_view name) {
  if (depth_ == 0) return;
  const Dictionary image =
      morvane::pdf::content::GetResourceAsDictionary(CurrentResources(), "XObject", name);
  const std::uint64_t width = ImageExtent(image, "Width");
  const std::uint64_t height = ImageExtent(image, "Height");
  CheckedColorSpace(image);
  const std::int32_t kind =
      is_jpeg_passthrough_image(image) ? marked_content_item::kJpeg : marked_content_item::kImage;
  if (current_.item.kind != kind) start_item(kind);
  image_content& content = std::get<image_content>(current_.item.content);
  content.width = width;
  content.height = height;
  // The unit square through the device matrix, widened to whole units.
  const morvane::Rectangle box =
      morvane::TransformRectBounds({0, 0, 1, 1}, state().device_matrix());
  current_.item.bounds = Joined(current_.item.bounds, MeasuredBounds(box));
  const double x0 = std::floor(box.x), y0 = std::floor(box.y);
  const double x1 = std::ceil(box.x + box.width), y1 = std::ceil(box.y + box.height);
  const bool empty =
      !(x1 - x0 > 0 && y1 - y0 > 0) || !std::isfinite(x1 - x0) || !std::isfinite(y1 - y0);
  content.placed_width = empty ? 0 : static_cast<std::uint64_t>(std::fmin(x1 - x0, 1.8e19));
  content.placed_height = empty ? 0 : static_cast<std::uint64_t>(std::fmin(y1 - y0, 1.8e19));
  content.image = image;
}

std::vector<marked_content_item> extract_marked_content(const structure_content& content) {
  morvane::pdf::render::InstallDocumentFonts();
  document& owner = content.owner();
  morvane::pdf::document::DocumentCaches& caches = owner.caches();
  const morvane::pdf::document::PageID page =
      morvane::pdf::document::GetPageMap(caches, owner.store())
          .GetPageIDForIndex(content.page_index());
  const Dictionary dictionary = owner.store().GetPageDictionary(content.page_index());
  const std::shared_ptr<morvane::pdf::document::PageDisplayList> list =
      morvane::pdf::document::GetRepresentation(
          morvane::pdf::document::GetPageDisplayListCache(caches), dictionary);
  morvane::pdf::textextract::TextConsumerSetup setup(&caches);
  mcid_content_extractor extractor(setup, &list->content_record(), page, content.mcid());
  morvane::pdf::textextract::EnumerateDisplayList(extractor, *list);
  std::vector<marked_content_item> items;
  items.reserve(extractor.items().size());
  for (const extracted_item& item : extractor.items()) items.push_back(item.item);
  return items;
}

}  // namespace mvk::pdf

namespace morvane::pdf::textextract {

void InstallContentExtractor() {
  mvk::pdf::install_content_extractor(mvk::pdf::extract_marked_content);
}

}  // namespace morvane::pdf::textextract
