// GIO's network monitor, loaded at the first reachability question (see
// platform/shared_library.h). Without the library the network counts as
// reachable: requests then fail, or not, by themselves.
#pragma once

#include <gio/gio.h>

#include <string>

#include "platform/shared_library.h"

namespace platform::net {

// clang-format off
#define FOLIVO_GIO_NETWORK_FUNCTIONS(F)                                              \
  F(g_network_monitor_get_default) F(g_network_monitor_get_network_available)       \
  F(g_signal_connect_data)
// clang-format on

struct GioNetworkLibrary {
#define FOLIVO_GIO_NETWORK_MEMBER(name) decltype(&::name) name = nullptr;
  FOLIVO_GIO_NETWORK_FUNCTIONS(FOLIVO_GIO_NETWORK_MEMBER)
#undef FOLIVO_GIO_NETWORK_MEMBER
};

inline constexpr const char* kGioNetworkSoname = "libgio-2.0.so.0";

bool BindGioNetworkLibrary(const SharedLibrary& library, GioNetworkLibrary& table, std::string& error);

// The process's table, loaded at the first call: null when the library or
// one of its functions is missing.
LibraryTable<GioNetworkLibrary>& GioNetworkLibraryTable();

}  // namespace platform::net
