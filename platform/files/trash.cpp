/*
 * Moves a path to the trash through a function installed for the process or, when none is, through
 * GIO's g_file_trash. GIO's functions come from a table loaded at first use, which HomeTrashFolder
 * shares. An installed function replaces only the move, not the folder that HomeTrashFolder names.
 */
#include "platform/files/trash.h"

#include <gio/gio.h>

#include <atomic>

#include "platform/shared_library.h"

namespace platform::files {

namespace {

// Users of the table check only the table itself for null, so a function added here must be bound
// in BindGioTrash too.
struct GioTrashLibrary {
  decltype(&::g_file_new_for_path) g_file_new_for_path = nullptr;
  decltype(&::g_file_trash) g_file_trash = nullptr;
  decltype(&::g_object_unref) g_object_unref = nullptr;
  decltype(&::g_error_free) g_error_free = nullptr;
  decltype(&::g_io_error_quark) g_io_error_quark = nullptr;
  decltype(&::g_get_user_data_dir) g_get_user_data_dir = nullptr;
};

bool BindGioTrash(const SharedLibrary& library, GioTrashLibrary& table, std::string& error) {
  bool complete = library.bind(table.g_file_new_for_path, "g_file_new_for_path", error);
  complete = library.bind(table.g_file_trash, "g_file_trash", error) && complete;
  complete = library.bind(table.g_object_unref, "g_object_unref", error) && complete;
  complete = library.bind(table.g_error_free, "g_error_free", error) && complete;
  complete = library.bind(table.g_get_user_data_dir, "g_get_user_data_dir", error) && complete;
  return library.bind(table.g_io_error_quark, "g_io_error_quark", error) && complete;
}

LibraryTable<GioTrashLibrary>& GioTrashTable() {
  static auto* table = new LibraryTable<GioTrashLibrary>("libgio-2.0.so.0", &BindGioTrash);
  return *table;
}

TrashResult GioTrash(const std::string& path) {
  TrashResult result;
  const GioTrashLibrary* gio = GioTrashTable().get();
  if (!gio) {
    // A missing library sets the same flag as a file system without a trash; only the message
    // tells them apart.
    result.notSupported = true;
    result.message = "The desktop trash cannot be reached.";
    return result;
  }
  GFile* file = gio->g_file_new_for_path(path.c_str());
  GError* error = nullptr;
  result.trashed = gio->g_file_trash(file, nullptr, &error) != FALSE;
  if (error) {
    // GLib's error codes mean something only within their domain, so both are compared.
    result.notSupported = error->domain == gio->g_io_error_quark() && error->code == G_IO_ERROR_NOT_SUPPORTED;
    result.message = error->message ? error->message : "";
    gio->g_error_free(error);
  }
  gio->g_object_unref(file);
  return result;
}

std::atomic<TrashFunction> installed{nullptr};

}  // namespace

TrashResult MoveToTrash(const std::string& path) {
  // Read once, so that the test and the call use the same pointer even if another thread swaps it
  // in between.
  const TrashFunction function = installed.load();
  return function ? function(path) : GioTrash(path);
}

std::string HomeTrashFolder() {
  const GioTrashLibrary* gio = GioTrashTable().get();
  const char* data = gio ? gio->g_get_user_data_dir() : nullptr;
  // GLib keeps ownership of the folder's text, so it is copied and not freed.
  return data ? std::string(data) + "/Trash" : std::string();
}

TrashFunction SetTrashFunction(TrashFunction function) { return installed.exchange(function); }

}  // namespace platform::files
