// "Open With" through a fake OpenURI portal on a private bus: the file is
// passed open with the chooser asked for, and the portal's answer is the
// outcome; without a portal nothing is asked of it; GIO's list for a type
// is what the chooser offers.
#include "platform/ui-gtk/open_with.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "platform/ui-gtk/testing/private_bus.h"
#include "tests/support/testing.h"

namespace platform::ui::gtk {
namespace {

using testing::PrivateBus;

// Asks and pumps the main context until the answer (bounded).
std::optional<std::optional<std::string>> AskAndWait(const std::string& path, GDBusConnection* bus) {
  std::optional<std::optional<std::string>> answer;
  if (!OpenWithThroughPortal(path, bus, [&answer](const std::optional<std::string>& app) { answer = app; }))
    return std::nullopt;
  for (int i = 0; i < 100000 && !answer; ++i) g_main_context_iteration(nullptr, TRUE);
  return answer;
}

TEST_F(PrivateBus, ThePortalsChoiceIsTheOutcome) {
  const std::filesystem::path file = folder_.path() / "model.u3d";
  std::ofstream(file) << "U3D bytes";
  for (const auto& [code, outcome] :
       std::vector<std::pair<int, std::optional<std::string>>>{{0, std::string()}, {1, std::nullopt}}) {
    SCOPED_TRACE(code);
    if (portal_ > 0) ::kill(portal_, SIGTERM), portal_ = 0;
    std::filesystem::remove(record());
    std::filesystem::remove(record().string() + ".ready");
    if (!startPortal("fake_open_uri_portal.py", std::to_string(code)))
      GTEST_SKIP() << "no Python with GObject introspection for the fake portal";
    const auto answer = AskAndWait(file.string(), bus_);
    ASSERT_TRUE(answer) << "the portal did not answer";
    EXPECT_EQ(*answer, outcome);
    std::ifstream in(record());
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    const nlohmann::json options = nlohmann::json::parse(line);
    EXPECT_EQ(options["ask"], true);
    EXPECT_EQ(options["file"], "U3D bytes");
  }
}

TEST_F(PrivateBus, WithoutAPortalNothingIsAsked) {
  const std::filesystem::path file = folder_.path() / "model.u3d";
  std::ofstream(file) << "U3D bytes";
  EXPECT_FALSE(OpenWithThroughPortal(file.string(), bus_, [](const auto&) { ADD_FAILURE(); }));
  EXPECT_FALSE(OpenWithThroughPortal(file.string(), nullptr, [](const auto&) { ADD_FAILURE(); }));
  EXPECT_FALSE(OpenWithThroughPortal((folder_.path() / "missing").string(), bus_, [](const auto&) { ADD_FAILURE(); }));
}

// What the chooser offers is what GIO lists for the file's type, as
// `gio mime` lists it.
TEST(OpenWith, TheApplicationsAreGiosForTheType) {
  if (!folivo::testing::HaveProgram("gio")) GTEST_SKIP() << "gio is not installed";
  const folivo::testing::TemporaryDirectory folder;
  const std::filesystem::path file = folder.path() / "notes.txt";
  std::ofstream(file) << "text";
  const auto listed = folivo::testing::RunCommand("gio mime text/plain 2>/dev/null");
  std::vector<std::string> expected;
  std::istringstream lines(listed.out);
  bool registered = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.find("Registered applications:") != std::string::npos) registered = true;
    else if (line.find("applications:") != std::string::npos) registered = false;
    else if (registered && line.find(".desktop") != std::string::npos)
      expected.push_back(line.substr(line.find_first_not_of(" \t")));
  }
  std::vector<std::string> ours = ApplicationsForFile(file.string());
  std::sort(ours.begin(), ours.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ours, expected);
}

}  // namespace
}  // namespace platform::ui::gtk
