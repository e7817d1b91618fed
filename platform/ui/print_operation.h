// Printing a PDF file through the desktop's print dialog: the operation
// opens the file through the document API, tells the back end how many
// pages it has and how large each is, and draws each page the dialog asks
// for at the printer's resolution, or writes the pages chosen as a PDF
// file for a printer that takes PDF. The finish comes once, whatever ends
// the job (printed, cancelled, failed), on the main loop. With an export
// path set, the back end writes the pages to that PDF file instead, with
// no dialog (as the desktop's own "print to file" does; used by tests).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/geometry.h"

namespace platform::ui {

class Window;

// kRefused: the output chosen is a file the job must never write (the
// open document itself); nothing was printed.
enum class PrintResult : int { kCompleted, kCancelled, kFailed, kRefused };

// A page drawn for the printer: BGRA rows, premultiplied, opaque over white
// (the byte order of cairo's RGB24 and ARGB32 surfaces on a little-endian
// machine).
struct PrintedPage {
  std::uint32_t width = 0, height = 0;
  std::size_t stride = 0;
  std::vector<std::uint8_t> bgra;
};

class PrintOperation {
 public:
  // Opens the file (with the password, when it needs one); ok() says
  // whether it is a PDF with pages.
  explicit PrintOperation(std::string path, std::optional<std::string> password = std::nullopt);
  ~PrintOperation();
  PrintOperation(const PrintOperation&) = delete;
  PrintOperation& operator=(const PrintOperation&) = delete;

  const std::string& path() const { return path_; }
  bool ok() const;
  // Whether the file opened with a password: a printer that reads the
  // file itself could not, and is given the pages drawn instead.
  bool needs_password() const;
  int page_count() const;
  // The page's size in points as shown (its visible box, turned by its
  // rotation); zero outside the document.
  Size page_size(int index) const;
  // The page at dpi pixels an inch; empty (width 0) when it cannot be drawn.
  PrintedPage RenderPage(int index, double dpi) const;
  // Writes those pages (indexes from 0, in the order listed, a page as
  // often as it is listed: copies of a job) as a PDF file at path: the
  // file's own bytes when they are all its pages once in order, else a
  // copy of it with those pages only. False, with no file at path, when
  // it cannot.
  bool WritePages(const std::vector<int>& pages, const std::string& path) const;

  // The job's name in the dialog and the printer's queue.
  std::string job_name;
  // Whether the dialog offers to print a range of pages.
  bool show_page_range = true;
  // The page on screen, from 0, which the dialog offers as "Current Page"
  // (-1: none).
  int current_page = -1;
  // Files the app holds open for saving (the open document): a print whose
  // output is one of them, or the file printed, is refused, and the name
  // the dialog proposes is never theirs.
  std::vector<std::string> held_files;
  // Export: the PDF file written instead of printing, and the pages of
  // it ("2-3,5", from 1; empty: all).
  std::string export_path;
  std::string page_ranges;

  void set_finish(std::function<void(PrintResult)> finish) { finish_ = std::move(finish); }
  // Shows the dialog over the window (or exports); false, with no finish,
  // when the file cannot be printed or the back end prints nothing.
  bool Present(Window& window);
  // The back end's end of the job: the finish runs the first time only.
  void Finish(PrintResult result);
  bool finished() const { return finished_; }
  // Expires with the operation: a back end's late callbacks check it.
  std::weak_ptr<int> alive() const { return alive_; }

 private:
  struct Document;
  std::string path_;
  std::unique_ptr<Document> document_;
  std::function<void(PrintResult)> finish_;
  bool finished_ = false;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// The page ranges of a text as the dialog and the export take them:
// "2-3,5" → {1,2}, {4,4} (from 0, each first ≤ last, within count pages);
// nothing for text that is not such a list.
std::vector<std::pair<int, int>> ParsePageRanges(const std::string& text, int count);

}  // namespace platform::ui
