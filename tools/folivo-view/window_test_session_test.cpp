// The walks' sessions leave the ones after them whole: a walk's session
// bus, once ended, takes no accessibility bus of the tests' web session
// (which WebKit's processes in every later window of the program ask for)
// with it.
#include "tools/folivo-view/window_test_session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui-gtk/testing/web_session.h"
#include "platform/ui-gtk/testing/x_server.h"
#include "tests/support/testing.h"

namespace folivo::view {
namespace {

using platform::ui::testing::FindProgram;
using platform::ui::testing::RunProgram;
using platform::ui::testing::XServer;

// The accessibility bus's address the session bus at address (empty: this
// process's) gives, its launcher started on it if need be; empty when none.
std::string AccessibilityBusOf(const std::string& address) {
  std::vector<std::string> env;
  if (!address.empty()) env.push_back("DBUS_SESSION_BUS_ADDRESS=" + address);
  std::string out;
  if (RunProgram({"gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path", "/org/a11y/bus", "--method",
                  "org.a11y.Bus.GetAddress"},
                 &out, env) != 0)
    return "";
  // ('unix:path=…,guid=…',)
  const std::size_t open = out.find('\''), close = out.rfind('\'');
  return open == std::string::npos || close <= open ? "" : out.substr(open + 1, close - open - 1);
}

// The id of the bus answering at address; empty when none answers.
std::string BusIdAt(const std::string& address) {
  std::string out;
  if (RunProgram({"gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                  "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.GetId"},
                 &out, {"DBUS_SESSION_BUS_ADDRESS=" + address}) != 0)
    return "";
  return out;
}

TEST(WindowTestSession, AnEndedWalksBusLeavesTheWebSessionsAccessibilityBusAnswering) {
  if (!XServer::Shared().running()) GTEST_SKIP() << "no X server (Xvfb and xdotool needed)";
  for (const char* program : {"dbus-daemon", "gdbus"})
    if (FindProgram(program).empty()) GTEST_SKIP() << "no " << program;
  XServer::Shared().Export();
  platform::ui::gtk::testing::EnsureWebSession();
  const std::string web = AccessibilityBusOf("");
  if (web.empty()) GTEST_SKIP() << "the session bus starts no accessibility bus (at-spi2-core needed)";
  const std::string webId = BusIdAt(web);
  ASSERT_FALSE(webId.empty()) << web;

  folivo::testing::TemporaryDirectory folder;
  pid_t bus = 0;
  std::string address;
  ASSERT_NO_FATAL_FAILURE(window_test_session::StartSessionBus(folder.path(), {}, bus, address));
  const std::string walks = AccessibilityBusOf(address);
  ASSERT_FALSE(walks.empty());
  window_test_session::EndProcess(bus);
  // The walk's accessibility bus ends with its session (its launcher stops
  // it). Whether its socket is taken away is not waited for: a bus stopped
  // while it is still starting leaves the file behind.
  EXPECT_TRUE(XServer::Shared().WaitFor([&] { return BusIdAt(walks).empty(); }, 600))
      << walks << " outlived its session";
  // Had the two shared a socket, the web session's address would now lead
  // to the walk's bus or to none.
  EXPECT_EQ(BusIdAt(web), webId) << "the web session's accessibility bus " << web
                                 << " went with the walk's " << walks;
}

}  // namespace
}  // namespace folivo::view
