// The desktop's search box asks the app through the search-provider D-Bus
// interface (org.gnome.Shell.SearchProvider2) on the app's bus name: the
// results for the terms typed, then narrowed as typing goes on, each
// result's name, description and picture, and the result the user picks.
// Results come from a SearchIndex; what a picked result does is the app's.
// The interface's calls arrive in the main context of the thread that
// exported it (the app's main loop).
#pragma once

#include <gio/gio.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/search/search_index.h"

namespace platform::search {

inline constexpr char kSearchProviderInterface[] = "org.gnome.Shell.SearchProvider2";
// At most this many results go back to one request.
inline constexpr std::size_t kMaxSearchResults = 1000;

class SearchProvider {
 public:
  // A result the user picked, with the terms that found it.
  using Activate = std::function<void(const std::string& identifier, const std::vector<std::string>& terms)>;
  // The user asked for the app's own search with the terms.
  using LaunchSearch = std::function<void(const std::vector<std::string>& terms)>;

  SearchProvider(std::shared_ptr<SearchIndex> index, Activate activate, LaunchSearch launch_search = nullptr);
  ~SearchProvider();
  SearchProvider(const SearchProvider&) = delete;
  SearchProvider& operator=(const SearchProvider&) = delete;

  // Exports the interface at the object path of the connection (replacing
  // an earlier export of this provider); false, with the reason in *error,
  // when the connection refuses it.
  bool Export(GDBusConnection* connection, const std::string& object_path, std::string* error = nullptr);
  void Unexport();

  // What the interface's methods answer.
  std::vector<std::string> InitialResultSet(const std::vector<std::string>& terms) const;
  // The previous results that the longer terms still find, in their order.
  std::vector<std::string> SubsearchResultSet(const std::vector<std::string>& previous,
                                              const std::vector<std::string>& terms) const;
  // a{sv} dictionaries ("id", "name", "description", "icon"), one for
  // each identifier the index still holds; a floating aa{sv}.
  GVariant* ResultMetas(const std::vector<std::string>& identifiers) const;

 private:
  static void HandleMethodCall(GDBusConnection* connection, const gchar* sender, const gchar* object_path,
                               const gchar* interface_name, const gchar* method_name, GVariant* parameters,
                               GDBusMethodInvocation* invocation, gpointer user_data);

  std::shared_ptr<SearchIndex> index_;
  Activate activate_;
  LaunchSearch launch_search_;
  GDBusConnection* connection_ = nullptr;
  guint registration_ = 0;
};

}  // namespace platform::search
