// Test support only: a document opened as the viewer opens it (loader
// manager, engine thread) and shown by a document screen on the recording
// back end, on a manual main loop. The screen is the test application's
// 1024 x 768 pixels at 72 dpi, so zoom 1 is a point a pixel.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/settings/user_defaults.h"
#include "platform/ui/application.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"
#include "tests/support/pdf_writer.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/kn_tile_manager.h"
#include "viewer/core/testing/tile_fixture.h"
#include "viewer/core/testing/viewer_testing.h"
#include "viewer/ui/pkn_document_view_controller_base.h"
#include "viewer/ui/pkn_pan_and_zoom_scroll_view.h"
#include "viewer/ui/pkn_render_views.h"

namespace folivo::testing {

// count pages of width x height points, each a grey frame with a coloured
// square in it (a colour a page).
inline std::string PagesPdf(int count, int width, int height) {
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
  std::string kids;
  for (int i = 0; i < count; ++i) {
    const int page = 3 + 2 * i, content = page + 1;
    kids += std::to_string(page) + " 0 R ";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(width) + " " +
                      std::to_string(height) + "] /Contents " + std::to_string(content) + " 0 R >>");
    const std::string ops = "0.5 g 10 10 " + std::to_string(width - 20) + " " + std::to_string(height - 20) + " re f " +
                            std::to_string((i * 37 % 10) / 10.0) + " 0.3 0.6 rg 30 30 60 60 re f";
    objects.push_back("<< /Length " + std::to_string(ops.size()) + " >>\nstream\n" + ops + "\nendstream");
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) + " >>";
  return WritePdf(objects);
}

class DocScreen {
 public:
  DocScreen() {
    KNApp::Register(new TestApp(72));
    platform::ui::Application::Shared().set_key_window(screen.window());
    char name[] = "/tmp/folivo-docscreen-XXXXXX";
    dir = ::mkdtemp(name);
  }
  ~DocScreen() {
    close();
    platform::ui::Application::Shared().set_key_window(nullptr);
    KNApp::Destroy();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  std::string write(const std::string& name, const std::string& bytes) {
    const std::string path = (dir / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // Opens the file and shows it continuous at fit zoom, page 0 on top.
  void open(const std::string& path, PDFViewMode mode = PDFViewMode::Continuous,
            std::uint32_t open_options = 0) {
    auto* loader = new TileLoader(std::make_shared<TilePathFile>(path), open_options);
    loader->openDocument();
    settle();
    ASSERT_TRUE(loader->loaded);
    controller = PKNDocumentViewControllerBase::Make(loader->getDocument(), loader);
    controller->setInitialPosition({0, {0, 0}, 0, 0, static_cast<std::int32_t>(mode)});
    screen.window()->set_root_view_controller(controller);
    settle();
  }
  void close() {
    if (!controller) return;
    settle();
    controller->closeDocument();
    settle();
    screen.window()->set_root_view_controller(nullptr);
    controller.reset();
    settle();
  }
  KNDocViewManager& manager() { return *controller->docViewManager(); }
  KNTileManager& tiles() { return *controller->tileManager(); }
  PKNPanAndZoomScrollView& scroll() {
    return *dynamic_cast<PKNPanAndZoomScrollView*>(controller->documentViewModeController());
  }
  // Lets the engine thread finish its queue, delivering what it posts, and
  // lays the window out.
  void settle() {
    for (int round = 0; round < 3; ++round) {
      if (KNThreadManager::exists()) {
        std::atomic<bool> over{false};
        KNThreadManager::postFunctionToBackgroundThread(nullptr, [&over] { over = true; }, RunnableType::Default,
                                                        false);
        while (!over.load()) {
          m.loop.RunUntilIdle();
          std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
      }
      m.loop.RunUntilIdle();
      screen.window()->LayoutIfNeeded();
    }
  }
  // Until the visible tiles are complete (at most rounds passes).
  bool untilComplete(int rounds = 40) {
    for (int i = 0; i < rounds; ++i) {
      settle();
      scroll().SetNeedsLayout();
      screen.window()->LayoutIfNeeded();
      if (visibleState() == kDrawComplete) return true;
    }
    return false;
  }
  std::int32_t visibleState() {
    const platform::ui::Rect b = scroll().bounds();
    const nq::IntegralRect visible{static_cast<std::int32_t>(b.x()), static_cast<std::int32_t>(b.y()),
                                   static_cast<std::int32_t>(b.x() + b.width()),
                                   static_cast<std::int32_t>(b.y() + b.height())};
    return tiles().areTilesComplete(visible, manager().getCurrentPageID(), manager().getViewMode(), true,
                                    manager().getZoom());
  }
  // The image-backed views of page tiles (type 0) and of placeholders.
  std::vector<PKNImageBackedRenderView*> backed(std::int32_t type) {
    std::vector<PKNImageBackedRenderView*> out;
    for (const auto& v : scroll().subviews())
      if (auto* b = dynamic_cast<PKNImageBackedRenderView*>(v.get()); b && b->tileKey().mTileType == type)
        out.push_back(b);
    return out;
  }

  // Settings of the test's own, in memory (counters and switches are not
  // shared with other test processes).
  platform::settings::UserDefaults settings{{}};
  platform::settings::UserDefaults::ScopedStandard own_settings{settings};
  platform::ui::testing::ManualMainLoop m;
  platform::ui::RecordingBackEnd screen{{1024, 768}};
  std::filesystem::path dir;
  std::shared_ptr<PKNDocumentViewControllerBase> controller;
};

}  // namespace folivo::testing
