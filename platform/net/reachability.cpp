/*
 * Answers whether the network is reachable from a test's forced value if there is one, else from
 * GIO's monitor, whose functions are bound from a library through a table. The first question that
 * gets as far as the monitor also connects its change signal, which comes back through
 * OnNetworkChanged and MonitorChanged to the observers. One recursive mutex guards the forced
 * value, the connection flag and the observers.
 */
#include "platform/net/reachability.h"

#include "platform/net/gio_network_library.h"
#include "platform/net/http_client.h"

namespace platform::net {

#ifdef FOLIVO_LINKED_AT_START
// Makes the library needed at start (see folivo_runtime_library).
extern const void* const kGioNetworkLinkedAtStart;
[[gnu::used]] const void* const kGioNetworkLinkedAtStart = reinterpret_cast<const void*>(&::g_network_monitor_get_default);
#endif

bool BindGioNetworkLibrary(const SharedLibrary& library, GioNetworkLibrary& table, std::string& error) {
  bool complete = true;
// bind stands before && so that the remaining names are still tried after one has failed.
#define FOLIVO_GIO_NETWORK_BIND(name) complete = library.bind(table.name, #name, error) && complete;
  FOLIVO_GIO_NETWORK_FUNCTIONS(FOLIVO_GIO_NETWORK_BIND)
#undef FOLIVO_GIO_NETWORK_BIND
  return complete;
}

LibraryTable<GioNetworkLibrary>& GioNetworkLibraryTable() {
  static auto* table = new LibraryTable<GioNetworkLibrary>(kGioNetworkSoname, &BindGioNetworkLibrary);
  return *table;
}

namespace {

void OnNetworkChanged(GNetworkMonitor*, gboolean available, gpointer) {
  Reachability::Shared().MonitorChanged(available != FALSE);
}

}  // namespace

Reachability& Reachability::Shared() {
  static auto* reachability = new Reachability();
  return *reachability;
}

bool Reachability::IsReachable() {
  std::lock_guard lock(mutex_);
  if (forced_) return *forced_;
  const GioNetworkLibrary* gio = GioNetworkLibraryTable().get();
  // With no library or no monitor the answer is yes, so requests are tried rather than held back.
  if (!gio) return true;
  GNetworkMonitor* monitor = gio->g_network_monitor_get_default();
  if (!monitor) return true;
  // Connected once per process; a second connection would tell observers of each change twice.
  // Until a call gets here, the monitor's changes are not heard.
  if (!connected_) {
    connected_ = true;
    gio->g_signal_connect_data(monitor, "network-changed", G_CALLBACK(&OnNetworkChanged), nullptr,
                               nullptr, static_cast<GConnectFlags>(0));
  }
  return gio->g_network_monitor_get_network_available(monitor) != FALSE;
}

bool Reachability::IsReachable(std::string_view url) {
  {
    std::lock_guard lock(mutex_);
    if (forced_) return *forced_;
  }
  return IsLoopbackURL(url) || IsReachable();
}

int Reachability::AddObserver(Observer observer) {
  std::lock_guard lock(mutex_);
  const int token = next_token_++;
  observers_.emplace(token, std::move(observer));
  return token;
}

void Reachability::RemoveObserver(int token) {
  std::lock_guard lock(mutex_);
  observers_.erase(token);
}

void Reachability::SetForTesting(std::optional<bool> reachable) {
  std::lock_guard lock(mutex_);
  // Returning to the monitor (nullopt) or repeating the same answer notifies nobody; going from
  // nullopt to false does.
  const bool changed = reachable && forced_ != reachable;
  forced_ = reachable;
  if (changed) Notify(*reachable);
}

void Reachability::MonitorChanged(bool reachable) {
  std::lock_guard lock(mutex_);
  if (!forced_) Notify(reachable);
}

void Reachability::Notify(bool reachable) {
  // Runs with the mutex held. Being recursive, it lets an observer call IsReachable on this
  // thread, but adding or removing an observer would change the map during the loop.
  for (const auto& [token, observer] : observers_) observer(reachable);
}

}  // namespace platform::net
