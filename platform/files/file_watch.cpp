#include "platform/files/file_watch.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <utility>

#include "platform/files/gio_library.h"
#include "platform/shared_library.h"

namespace platform::files {

namespace {

// The functions the watch uses, from GIO and the libraries it links.
struct MonitorLibrary {
  decltype(&::g_file_new_for_path) g_file_new_for_path = nullptr;
  decltype(&::g_file_monitor_file) g_file_monitor_file = nullptr;
  decltype(&::g_file_monitor_cancel) g_file_monitor_cancel = nullptr;
  decltype(&::g_signal_connect_data) g_signal_connect_data = nullptr;
  decltype(&::g_signal_handlers_disconnect_matched) g_signal_handlers_disconnect_matched = nullptr;
  decltype(&::g_timeout_add_full) g_timeout_add_full = nullptr;
  decltype(&::g_source_remove) g_source_remove = nullptr;
  decltype(&::g_object_unref) g_object_unref = nullptr;
  decltype(&::g_error_free) g_error_free = nullptr;
};

bool BindMonitorLibrary(const SharedLibrary& library, MonitorLibrary& table, std::string& error) {
  bool complete = library.bind(table.g_file_new_for_path, "g_file_new_for_path", error);
  complete = library.bind(table.g_file_monitor_file, "g_file_monitor_file", error) && complete;
  complete = library.bind(table.g_file_monitor_cancel, "g_file_monitor_cancel", error) && complete;
  complete = library.bind(table.g_signal_connect_data, "g_signal_connect_data", error) && complete;
  complete = library.bind(table.g_signal_handlers_disconnect_matched, "g_signal_handlers_disconnect_matched", error) &&
             complete;
  complete = library.bind(table.g_timeout_add_full, "g_timeout_add_full", error) && complete;
  complete = library.bind(table.g_source_remove, "g_source_remove", error) && complete;
  complete = library.bind(table.g_error_free, "g_error_free", error) && complete;
  return library.bind(table.g_object_unref, "g_object_unref", error) && complete;
}

const MonitorLibrary* Monitors() {
  static auto* table = new LibraryTable<MonitorLibrary>(kGioSoname, &BindMonitorLibrary);
  return table->get();
}

}  // namespace

struct FileWatch::State {
  std::string path;
  std::function<void()> changed;
  double settle = 0.25;
  Identity own;
  GFileMonitor* monitor = nullptr;
  guint timer = 0;
  // Written to since GIO last said the writes were done.
  bool writing = false;

  // Each event puts the weighing off until the events stop; a file being
  // written is weighed only once its writer is done with it (GIO tells
  // that when the writer closes it, or after a while without writes), so
  // that a slow writer's half-written file is not taken for the new one.
  static void OnEvent(GFileMonitor*, GFile*, GFile*, GFileMonitorEvent event, gpointer data) {
    auto* state = static_cast<State*>(data);
    const MonitorLibrary* gio = Monitors();
    if (state->timer) gio->g_source_remove(state->timer);
    state->timer = 0;
    if (event == G_FILE_MONITOR_EVENT_CHANGED) state->writing = true;
    // Another file in its place is written whole (or says so as it is).
    if (event == G_FILE_MONITOR_EVENT_CHANGES_DONE_HINT || event == G_FILE_MONITOR_EVENT_CREATED ||
        event == G_FILE_MONITOR_EVENT_RENAMED || event == G_FILE_MONITOR_EVENT_MOVED_IN ||
        event == G_FILE_MONITOR_EVENT_DELETED)
      state->writing = false;
    if (state->writing) return;
    state->timer = gio->g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(state->settle * 1000), &OnSettled,
                                           state, nullptr);
  }
  static gboolean OnSettled(gpointer data) {
    auto* state = static_cast<State*>(data);
    state->timer = 0;
    const Identity now = IdentityOf(state->path);
    // A file gone (moved away, or between an editor's removal and its
    // new file) is no change to tell until a file is there again.
    if (now.present && now != state->own) {
      state->own = now;
      if (state->changed) state->changed();
    }
    return G_SOURCE_REMOVE;
  }
};

FileWatch::Identity FileWatch::IdentityOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};
  return {true, info.st_dev, info.st_ino, static_cast<std::int64_t>(info.st_size),
          static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

FileWatch::FileWatch(std::string path, std::function<void()> changed, double settle)
    : state_(std::make_unique<State>()) {
  state_->path = std::move(path);
  state_->changed = std::move(changed);
  state_->settle = settle > 0 ? settle : 0.25;
  state_->own = IdentityOf(state_->path);
  const MonitorLibrary* gio = Monitors();
  if (!gio) return;
  GFile* file = gio->g_file_new_for_path(state_->path.c_str());
  GError* error = nullptr;
  // Moves are reported as moves, so that a file renamed over this one is
  // seen as its own event and not only as the old file's deletion.
  state_->monitor = gio->g_file_monitor_file(file, G_FILE_MONITOR_WATCH_MOVES, nullptr, &error);
  gio->g_object_unref(file);
  if (error) gio->g_error_free(error);
  if (state_->monitor)
    gio->g_signal_connect_data(state_->monitor, "changed", G_CALLBACK(&State::OnEvent), state_.get(), nullptr,
                               GConnectFlags{});
}

FileWatch::~FileWatch() {
  const MonitorLibrary* gio = Monitors();
  if (!gio) return;
  if (state_->timer) gio->g_source_remove(state_->timer);
  if (state_->monitor) {
    gio->g_signal_handlers_disconnect_matched(state_->monitor, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                              state_.get());
    gio->g_file_monitor_cancel(state_->monitor);
    gio->g_object_unref(state_->monitor);
  }
}

void FileWatch::Accept() { state_->own = IdentityOf(state_->path); }

bool FileWatch::Pending() const { return state_->timer != 0 || state_->writing; }

bool FileWatch::Watching() const { return state_->monitor != nullptr; }

}  // namespace platform::files
