/*
 * Opens a PDF through the document API, draws its pages into memory for the back end, and writes
 * chosen pages to a new PDF. The constructor does the opening, and a failure there shows as ok()
 * false and a page count of zero, which the other methods check before they touch the renderer.
 * Present hands the operation to the window's back end, which ends the job through Finish.
 * ParsePageRanges stands apart and turns typed ranges into index pairs.
 */
#include "platform/ui/print_operation.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>

#include "docapi/host/host.h"
#include "platform/ui/back_end.h"
#include "platform/ui/window.h"

namespace platform::ui {

struct PrintOperation::Document {
  explicit Document(std::optional<std::string> password) : client(std::move(password)) {}
  // The order matters: members are destroyed in reverse, so the renderer goes before the document
  // it came from, and both before the client they were given.
  nqhost::HostClient client;
  nqhost::DocumentPointer document;
  nqhost::RendererPointer renderer;
  int pages = 0;
};

PrintOperation::PrintOperation(std::string path, std::optional<std::string> password)
    : path_(std::move(path)), document_(std::make_unique<Document>(std::move(password))) {
  Document& d = *document_;
  d.document = nqhost::openDocument(d.client, path_);
  // A document that did not load fully is dropped, and with no renderer made the operation stays
  // not ok. The client remains, so needs_password still has its answer.
  if (!d.document || d.client.loadingState() != nqdoc::kLoadingStateLoaded) {
    d.document.reset();
    return;
  }
  d.renderer.reset(d.document->createRenderer(&d.client));
  d.pages = d.renderer ? d.document->getPageCount() : 0;
}

PrintOperation::~PrintOperation() = default;

bool PrintOperation::ok() const { return document_->renderer && document_->pages > 0; }
bool PrintOperation::needs_password() const { return document_->client.passwordRequests() > 0; }
int PrintOperation::page_count() const { return ok() ? document_->pages : 0; }

Size PrintOperation::page_size(int index) const {
  if (index < 0 || index >= page_count()) return {};
  double width = 0, height = 0;
  nqdoc::PageInfo info;
  // At 72 dots an inch one pixel is one point, so the frame comes out in points.
  if (!nqhost::pageFrame(*document_->renderer, index, 72, width, height, info)) return {};
  return {width, height};
}

PrintedPage PrintOperation::RenderPage(int index, double dpi) const {
  PrintedPage printed;
  // The negated range test also turns away a NaN dpi.
  if (index < 0 || index >= page_count() || !(dpi >= 1 && dpi <= 2400)) return printed;
  double width = 0, height = 0;
  nqdoc::PageInfo info;
  nqdoc::Renderer& renderer = *document_->renderer;
  // The size is checked while still in doubles, before the casts to 32-bit integers below.
  if (!nqhost::pageFrame(renderer, index, dpi, width, height, info) ||
      !nqhost::MemorySurface::sizeAllowed(width, height))
    return printed;
  auto surface = nqhost::MemorySurface::make(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                                             nqdoc::kPixelLayoutBGRA);
  if (!surface) return printed;
  // Paper is white: the page is drawn over it, not over transparency.
  std::memset(surface->data(), 0xff, surface->stride() * surface->height());
  // Page units are 72 to the inch: at 300 dpi the scale is about 4.17, and a 612 by 792 point page
  // becomes 2550 by 3300 pixels.
  const double scale = dpi / 72.0;
  renderer.setMatrix(nqdoc::Matrix{scale, 0, 0, scale, 0, 0});
  renderer.paintWithMatrix(surface.get(), nqdoc::makeDevicePoint(0, 0),
                           nqdoc::makeDevicePoint(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)),
                           document_->document->getPageIDForIndex(index), info, nqdoc::Matrix{},
                           nqdoc::kPaintPageContent | nqdoc::kPaintOverlay);
  document_->client.takeTexts();
  printed.width = surface->width();
  printed.height = surface->height();
  printed.stride = surface->stride();
  // The pixels are copied out because the surface ends with this call. Rows keep the surface's
  // stride, so a reader must step by stride.
  printed.bgra.assign(surface->data(), surface->data() + surface->stride() * surface->height());
  return printed;
}

bool PrintOperation::WritePages(const std::vector<int>& pages, const std::string& path) const {
  // Sorted and without duplicates, so checking its first and last entries checks the range of the
  // whole list.
  const std::set<int> chosen(pages.begin(), pages.end());
  if (chosen.empty() || *chosen.begin() < 0 || *chosen.rbegin() >= page_count()) return false;
  std::error_code error;
  // copy_file without options fails on an existing target, so an old file has to go first.
  std::filesystem::remove(path, error);
  // Each page once, in the document's order: the file itself, or it
  // without the others; else its pages arranged as listed.
  const bool once_in_order = chosen.size() == pages.size() && std::is_sorted(pages.begin(), pages.end());
  if (once_in_order && static_cast<int>(chosen.size()) == page_count())
    return std::filesystem::copy_file(path_, path, error) && !error;
  // A document of its own: the one drawing the pages stays whole.
  nqhost::HostClient client(document_->client.givenPassword());
  nqhost::DocumentPointer copy = nqhost::openDocument(client, path_);
  if (!copy || client.loadingState() != nqdoc::kLoadingStateLoaded) return false;
  bool edited = false;
  // Of five pages, {0, 2} is made by deleting 1, 3 and 4, while {2, 0} and {1, 1} need
  // arrangePages, since deletion can neither reorder nor repeat.
  if (once_in_order) {
    std::set<nqdoc::PageSetEntry> left_out;
    for (int index = 0; index < page_count(); ++index)
      if (!chosen.count(index)) left_out.insert({index, copy->getPageIDForIndex(index)});
    edited = copy->deletePages(left_out);
  } else {
    edited = copy->arrangePages(std::vector<std::int32_t>(pages.begin(), pages.end()));
  }
  // The short circuit means a copy with the wrong number of pages is never saved.
  const bool written = edited && copy->getPageCount() == static_cast<std::int32_t>(pages.size()) &&
                       copy->fullSave(nq::String(path.c_str()));
  client.takeTexts();
  // A failed save may have left part of a file behind.
  if (!written) std::filesystem::remove(path, error);
  return written;
}

bool PrintOperation::Present(Window& window) {
  BackEnd* back_end = window.back_end();
  // An operation that has finished cannot be presented again.
  if (!back_end || !ok() || finished_) return false;
  return back_end->RunPrintOperation(*this);
}

void PrintOperation::Finish(PrintResult result) {
  if (finished_) return;
  // Set before the callback runs, so a Finish made from inside it returns at once.
  finished_ = true;
  // Moved out first: the finish may end the operation's owner.
  auto finish = std::move(finish_);
  finish_ = nullptr;
  // Nothing may touch a member after this call, as the operation may be gone.
  if (finish) finish(result);
}

// Moves one cursor, at, through the text. A single bad entry discards all ranges, so an empty
// result stands for bad text as well as empty text.
std::vector<std::pair<int, int>> ParsePageRanges(const std::string& text, int count) {
  std::vector<std::pair<int, int>> ranges;
  std::size_t at = 0;
  auto number = [&](int& value) {
    while (at < text.size() && text[at] == ' ') ++at;
    const auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), value);
    // Covers missing digits and numbers too large for an int.
    if (error != std::errc()) return false;
    at = static_cast<std::size_t>(end - text.data());
    while (at < text.size() && text[at] == ' ') ++at;
    return true;
  };
  while (at < text.size()) {
    int first = 0, last = 0;
    if (!number(first)) return {};
    last = first;
    if (at < text.size() && text[at] == '-') {
      ++at;
      if (!number(last)) return {};
    }
    // from_chars accepts a minus sign, so "-3" and "2--3" parse as numbers and are turned away
    // here, as is "3-1".
    if (first < 1 || last < first || last > count) return {};
    // Ranges stay in typed order and may overlap or repeat.
    ranges.emplace_back(first - 1, last - 1);
    if (at < text.size()) {
      if (text[at] != ',') return {};
      ++at;
    }
  }
  return ranges;
}

}  // namespace platform::ui
