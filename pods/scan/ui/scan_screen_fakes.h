// For tests: fakes of the scan screens. Each is a plain view controller
// that records what the session tells it and lets the test send the
// screen's reports; the camera and pickers turn photos into pages with the
// screens' own document work.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "platform/dispatch/main_loop.h"

#include "platform/ui/view_controller.h"
#include "pods/scan/scan_screen_actions.h"
#include "pods/scan/scan_screens.h"

namespace pods::scantest {

// Runs a manual main loop (its clock moving on by step) until done holds,
// other threads' work posting to it; false after some two minutes of
// waiting (a hang).
inline bool RunMainLoopUntil(platform::dispatch::MainLoop& loop, const std::function<bool()>& done, double step = 0.5) {
  // If done already holds, the loop is not advanced at all. The predicate can run twice in a turn
  // and once more at the end, so it should have no side effects.
  for (int i = 0; i < 120000 && !done(); ++i) {
    loop.AdvanceBy(step);
    // The sleep gives worker threads real time to finish, as advancing the manual clock alone does
    // not wait for them. 120000 turns of at least 1 ms make the two minutes; at the default step
    // the loop's clock has by then moved 60000.
    if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

// Joins a real view controller to one screen interface, so that a session can present the fake
// while a test reads its fields and calls the delegate through to().
template <class Interface, class Delegate>
class FakeScreen : public platform::ui::ViewController, public Interface {
 public:
  // shared_from_this needs the object to be owned by a shared_ptr already, so fakes have to be
  // created as Make does and not on the stack.
  std::shared_ptr<platform::ui::ViewController> viewController() override { return shared_from_this(); }
  std::shared_ptr<ZFKScanDocument> document;
  // Held weakly, so the fake does not keep its delegate alive: something else must own it for as
  // long as the reference from to() is in use.
  std::weak_ptr<Delegate> delegate;
  // The delegate, which must be there.
  Delegate& to() { return *delegate.lock(); }
};

// Keeps page requests in call order, repeats included, so a test can check both which pages were
// asked for and how often.
class FakePreview : public FakeScreen<ZFKSImagePreviewViewController, ZFKSImagePreviewViewControllerDelegate> {
 public:
  void setDocument(std::shared_ptr<ZFKScanDocument> d) override { document = std::move(d); }
  void showPageIndex(std::size_t index) override { shown.push_back(index); }
  void reloadPage(std::size_t index) override {
    // Reloads arriving after shutdown are left out of the record, while showPageIndex goes on
    // recording.
    if (!shut_down) reloaded.push_back(index);
  }
  void shutdown() override { shut_down = true; }
  std::shared_ptr<platform::ui::View> cleanButton() override {
    // Made on first request and kept, so later calls return the same view and add no second
    // subview. Being inside view(), it has a real place in the view hierarchy.
    if (!button_) {
      button_ = std::make_shared<platform::ui::View>(platform::ui::Rect(10, 10, 44, 44));
      view()->AddSubview(button_);
    }
    return button_;
  }
  std::vector<std::size_t> shown, reloaded;
  bool shut_down = false;

 private:
  std::shared_ptr<platform::ui::View> button_;
};

// Photos made pages as the camera or a picker does, then report().
template <class Screen>
void AddPhotos(Screen& screen, const ZFKScanConfiguration& configuration, std::vector<platform::Image> photos,
               std::function<void(std::size_t first)> report) {
  // The document must be set beforehand. The callback holds its own copy of report, so it stays
  // valid after this function returns. The second index and the error are not passed on: report
  // runs whatever the error holds, and a test interested in failures has to look elsewhere.
  ZFKSAddPhotosAsPages(screen.document, configuration, std::move(photos),
                       [report](std::size_t first, std::size_t, const ScanError&) { report(first); });
}

// Also receives the reports of both picker screens, as the interface it implements requires.
class FakeCapture : public FakeScreen<ZFKSImageCaptureViewController, ZFKSImageCaptureViewControllerDelegate> {
 public:
  void setDocument(std::shared_ptr<ZFKScanDocument> d) override { document = std::move(d); }
  void photoLibraryReviewFromPageIndex(ZFKSPhotoLibraryViewController&, std::size_t) override { ++picker_reports; }
  void photoLibraryError(ZFKSPhotoLibraryViewController&, const platform::Error&) override { ++picker_reports; }
  void multiPickerReviewFromPageIndex(ZFKSMultiPickerViewController&, std::size_t) override { ++picker_reports; }
  void multiPickerError(ZFKSMultiPickerViewController&, const platform::Error&) override { ++picker_reports; }
  // One count for all four picker callbacks: it shows that reports reached this screen, but not
  // which picker sent them or whether they were errors.
  int picker_reports = 0;
};

// Needs nothing beyond the base: the test reads document and sends the picker's reports through
// to().
class FakePhotoLibrary : public FakeScreen<ZFKSPhotoLibraryViewController, ZFKSPhotoLibraryDelegate> {};
class FakeMultiPicker : public FakeScreen<ZFKSMultiPickerViewController, ZFKSMultiPickerViewControllerDelegate> {};
class FakeFinish : public FakeScreen<ZFKSFinishScreenViewController, ZFKSFinishScreenViewControllerDelegate> {
 public:
  // The name given to constructFinishScreen, kept for the test to compare.
  std::string file_name;
};
class FakeCrop : public FakeScreen<ZFKSImageCropViewController, ZFKSImageCropViewControllerDelegate> {
 public:
  // The page the session asked to crop, as passed to constructImageCrop.
  std::size_t page_index = 0;
};
class FakeCleaning : public FakeScreen<ZFKSImageCleaningViewController, ZFKSImageCleaningViewControllerDelegate> {
 public:
  std::size_t page_index = 0;
};
class FakeOrganize : public FakeScreen<ZFKSOrganizeViewController, ZFKSOrganizeViewControllerDelegate> {};

// Makes fakes and keeps the last of each kind.
class FakeScreens : public ZFKScanScreens {
 public:
  // Each pointer is null until its screen is first constructed, and is replaced when another of
  // that kind is made. These are owning pointers, so a fake outlives the session's use of it until
  // it is replaced or reset here.
  std::shared_ptr<FakePreview> preview;
  std::shared_ptr<FakeCapture> capture;
  std::shared_ptr<FakePhotoLibrary> library;
  std::shared_ptr<FakeMultiPicker> picker;
  std::shared_ptr<FakeFinish> finish;
  std::shared_ptr<FakeCrop> crop;
  std::shared_ptr<FakeCleaning> cleaning;
  std::shared_ptr<FakeOrganize> organize;

  // T is named by the caller and D follows from the delegate argument. Returning the concrete type
  // lets callers fill in extra fields before handing the screen out as its interface.
  template <class T, class D>
  static std::shared_ptr<T> Make(const Document& document, std::weak_ptr<D> delegate) {
    auto screen = std::make_shared<T>();
    screen->document = document;
    screen->delegate = std::move(delegate);
    return screen;
  }
  std::shared_ptr<ZFKSImagePreviewViewController> constructImagePreview(
      const Document& d, const ZFKScanConfiguration&, std::weak_ptr<ZFKSImagePreviewViewControllerDelegate> g) override {
    // The assignment's value is returned, so the test's pointer and the session's are the same
    // object. The configuration is not recorded.
    return preview = Make<FakePreview>(d, g);
  }
  std::shared_ptr<ZFKSImageCaptureViewController> constructImageCapture(
      const Document& d, const ZFKScanConfiguration&, std::weak_ptr<ZFKSImageCaptureViewControllerDelegate> g) override {
    return capture = Make<FakeCapture>(d, g);
  }
  std::shared_ptr<ZFKSPhotoLibraryViewController> constructPhotoLibrary(
      const Document& d, const ZFKScanConfiguration&, std::weak_ptr<ZFKSPhotoLibraryDelegate> g) override {
    return library = Make<FakePhotoLibrary>(d, g);
  }
  std::shared_ptr<ZFKSMultiPickerViewController> constructMultiPicker(
      const Document& d, const ZFKScanConfiguration&, std::weak_ptr<ZFKSMultiPickerViewControllerDelegate> g) override {
    return picker = Make<FakeMultiPicker>(d, g);
  }
  std::shared_ptr<ZFKSFinishScreenViewController> constructFinishScreen(
      const Document& d, const std::string& name, std::weak_ptr<ZFKSFinishScreenViewControllerDelegate> g) override {
    finish = Make<FakeFinish>(d, g);
    // Set before returning, so the session never receives a finish screen without its name.
    finish->file_name = name;
    return finish;
  }
  std::shared_ptr<ZFKSImageCropViewController> constructImageCrop(
      const Document& d, std::size_t index, std::weak_ptr<ZFKSImageCropViewControllerDelegate> g) override {
    crop = Make<FakeCrop>(d, g);
    // Replaces the default 0, so a request for page 2 can be told from one for the first page.
    crop->page_index = index;
    return crop;
  }
  std::shared_ptr<ZFKSImageCleaningViewController> constructImageCleaning(
      const Document& d, std::size_t index, std::weak_ptr<ZFKSImageCleaningViewControllerDelegate> g) override {
    cleaning = Make<FakeCleaning>(d, g);
    cleaning->page_index = index;
    return cleaning;
  }
  std::shared_ptr<ZFKSOrganizeViewController> constructOrganize(
      const Document& d, std::weak_ptr<ZFKSOrganizeViewControllerDelegate> g) override {
    // Organize is given no page index, so document and delegate are all there is to record.
    return organize = Make<FakeOrganize>(d, g);
  }
};

}  // namespace pods::scantest
