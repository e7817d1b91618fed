// For the file-list screen's tests: a provider that delivers what the test
// gives (or fails), a list screen whose hooks the test sets, and a scene
// of a window on the recording back end holding the screen in a
// navigation controller on a manual main loop.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/browser/pkn_file_list_view_controller.h"
#include "app/browser/testing/list_file_info.h"
#include "platform/settings/user_defaults.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"

namespace app::testing {

// What the next provider made delivers, at once (before it is stored).
struct ScriptedContents {
  std::vector<PKNFileInfoPtr> entries;
  std::optional<platform::Error> failure;
  std::string folder_name = "Documents";
  int providers_made = 0;
};

class ScriptedProvider final : public PKNFolderContentsProviderBase {
 public:
  explicit ScriptedProvider(std::shared_ptr<ScriptedContents> script) : script_(std::move(script)) {}
  void generateFileList() override {
    if (script_->failure) fileListGenerationFailed(*script_->failure);
    else fileListGenerated(script_->entries);
  }
  std::string folderName() const override { return script_->folder_name; }

 private:
  std::shared_ptr<ScriptedContents> script_;
};

struct ListHooks {
  bool index = true, search = true, edit = true, scroll_to_top = false, initial_selection = false;
  std::optional<std::string> empty_text = std::string("This folder is empty");
  // Whether some storage back end takes uploads.
  bool uploads = true;
};

class TestListScreen : public PKNFileListViewController {
 public:
  TestListScreen(std::shared_ptr<ScriptedContents> script, ListHooks hooks, const KNFileListCollation* collation,
                 std::optional<std::string> source_name = std::string("On this computer"))
      : PKNFileListViewController(PKNFolder::folderWithPath("/nowhere"), std::move(source_name), collation),
        script_(std::move(script)),
        hooks_(std::move(hooks)) {}
  std::shared_ptr<PKNFolderContentsProviderBase> makeContentsProvider(
      std::shared_ptr<PKNFolder> folder, std::weak_ptr<PKNFolderContentsProviderDelegate> delegate) override {
    ++script_->providers_made;
    return PKNFolderContentsProviderBase::Make<ScriptedProvider>(std::move(folder), std::move(delegate), script_);
  }
  bool wantsIndex() const override { return hooks_.index; }
  bool wantsSearch() const override { return hooks_.search; }
  bool wantsEditMode() const override { return hooks_.edit; }
  bool wantsScrollToTopOnContentsChange() const override { return hooks_.scroll_to_top; }
  bool wantsInitialSelection() const override { return hooks_.initial_selection; }
  std::optional<std::string> emptyListText() const override { return hooks_.empty_text; }
  bool canUploadFiles() const override { return hooks_.uploads; }
  std::vector<PKNFileInfoPtr> opened;

 protected:
  void openFile(const PKNFileInfoPtr& file) override { opened.push_back(file); }

 private:
  std::shared_ptr<ScriptedContents> script_;
  ListHooks hooks_;
};

// Names as file informations (a trailing "/" makes a folder).
inline std::vector<PKNFileInfoPtr> Entries(const std::vector<std::string>& names) {
  std::vector<PKNFileInfoPtr> out;
  for (const auto& name : names) {
    if (!name.empty() && name.back() == '/') out.push_back(ListFileInfo::Folder(name.substr(0, name.size() - 1)));
    else out.push_back(ListFileInfo::File(name));
  }
  return out;
}

inline std::vector<std::string> Names(const std::vector<PKNFileInfoPtr>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e->name());
  return out;
}

struct ListScene {
  explicit ListScene(ListHooks hooks = {}, platform::ui::Size size = {375, 667},
                     std::optional<std::string> source_name = std::string("On this computer"))
      : screen(std::make_shared<TestListScreen>(script, hooks, &collation, std::move(source_name))),
        navigation(std::make_shared<platform::ui::NavigationController>(screen)),
        back_end(size) {}
  // Puts the screen in the window (its first appearance lists the folder).
  void Show() {
    back_end.window()->set_root_view_controller(navigation);
    Settle();
  }
  void Settle() {
    m.loop.AdvanceBy(1);
    back_end.window()->LayoutIfNeeded();
  }
  platform::ui::TableView& table() { return screen->tableView(); }
  // The names of a section's rows as the table shows them.
  std::vector<std::string> Rows(int section) {
    std::vector<std::string> out;
    for (int i = 0; i < table().NumberOfItems(section); ++i) out.push_back(screen->fileInfoForIndexPath({section, i})->name());
    return out;
  }
  int NonEmptySections() {
    int n = 0;
    for (int s = 0; s < table().NumberOfSections(); ++s) n += table().NumberOfItems(s) > 0;
    return n;
  }

  // Settings of the test's own, in memory (the source switcher's mark).
  platform::settings::UserDefaults settings{{}};
  platform::settings::UserDefaults::ScopedStandard own_settings{settings};
  platform::ui::testing::ManualMainLoop m;
  KNFileListCollation collation{"en_US"};
  std::shared_ptr<ScriptedContents> script = std::make_shared<ScriptedContents>();
  std::shared_ptr<TestListScreen> screen;
  std::shared_ptr<platform::ui::NavigationController> navigation;
  platform::ui::RecordingBackEnd back_end;
};

}  // namespace app::testing
