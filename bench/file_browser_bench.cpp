// The file browser's start: from making the browser (the home tool's
// screen that folivo-view shows without a file) to its first complete
// screen, a Documents folder of 1,000 files listed (on the background
// queue), sorted into its letter sections and laid out in a window of the
// recording back end. The home (and Documents in it) is a private
// temporary folder, removed at exit.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>

#include "app/browser/kn_file_browser_view_controller.h"
#include "app/browser/pkn_file_list_view_controller.h"
#include "app/files/kn_file_system_registry.h"
#include "app/files/kn_local_file_system_manager.h"
#include "platform/settings/user_defaults.h"
#include "platform/ui/application.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"
#include "pods/building-blocks/file_utilities.h"
#include "pods/building-blocks/test_folders.h"

namespace {

struct Home {
  pods::testing::TestFolders folders;
  std::string documents = pods::BBDocumentsDirectoryPath();
  Home() {
    for (int i = 0; i < 1000; ++i)
      std::ofstream(documents + "/Document " + std::to_string(i) + (i % 3 ? ".pdf" : ".docx")) << "%PDF-1.4\n%%EOF\n";
  }
};

void BM_BrowserStartToFirstCompleteScreen(benchmark::State& state) {
  static Home home;
  platform::settings::UserDefaults settings{{}};
  platform::settings::UserDefaults::ScopedStandard own{settings};
  // The switcher's own first showing is not part of the screen.
  settings.SetBool("fileBrowserSourceSwitcherShown", true);
  platform::ui::testing::ManualMainLoop m;
  app::KNFileSystemRegistry::shared().resetForTesting();
  app::KNFileSystemRegistry::shared().registerFileSystemManager(std::make_shared<app::KNLocalFileSystemManager>());
  int rows = 0;
  for (auto _ : state) {
    platform::ui::RecordingBackEnd back_end({1024, 768});
    platform::ui::Application::Shared().set_key_window(back_end.window());
    auto browser = app::KNFileBrowserViewController::shared();
    back_end.window()->set_root_view_controller(browser);
    auto* list = dynamic_cast<app::PKNFileListViewController*>(browser->activeSource()->fileListViewController().get());
    rows = 0;
    for (int spin = 0; spin < 100000 && rows < 1000; ++spin) {
      m.loop.AdvanceBy(1);
      back_end.window()->LayoutIfNeeded();
      rows = 0;
      auto& table = list->tableView();
      for (int s = 0; s < table.NumberOfSections(); ++s) rows += table.NumberOfItems(s);
      if (rows < 1000) usleep(100);
    }
    back_end.window()->LayoutIfNeeded();
    state.PauseTiming();
    back_end.window()->set_root_view_controller(nullptr);
    platform::ui::Application::Shared().set_key_window(nullptr);
    app::KNFileBrowserViewController::resetSharedForTesting();
    // The local source keeps its list: the next start makes a new one.
    app::KNFileSystemRegistry::shared().resetForTesting();
    app::KNFileSystemRegistry::shared().registerFileSystemManager(std::make_shared<app::KNLocalFileSystemManager>());
    state.ResumeTiming();
  }
  state.counters["rows"] = rows;
  app::KNFileSystemRegistry::shared().resetForTesting();
}
BENCHMARK(BM_BrowserStartToFirstCompleteScreen)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
