/*
 * Checks a provider over a three-item index, first by direct calls and then through gdbus on a
 * private session bus, so that both the answers and their D-Bus form are covered. The fixture's
 * callbacks record picked results and launched terms in two vectors, which the bus test reads
 * after the calls. That test exports the object before it takes the bus name, as a call to the
 * name needs both.
 */
#include "platform/search/search_provider.h"

#include <gtest/gtest.h>

#include "platform/search/testing/session_bus.h"

namespace platform::search {
namespace {

constexpr char kPath[] = "/org/folivo/View/SearchProvider";

class SearchProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SearchableItem report;
    report.uniqueIdentifier = "id-report";
    report.title = "Quarterly report.pdf";
    report.contentType = "application/pdf";
    report.contentDescription = "PDF";
    SearchableItem pictured = report;
    pictured.uniqueIdentifier = "id-pictured";
    pictured.title = "Report with picture.pdf";
    // P is no hex digit, so the escape ends at 0x89 and the string holds the four bytes the icon
    // check expects.
    pictured.thumbnailData = "\x89PNG";
    // Copied from report, not pictured: with no thumbnail, its icon must come from the content
    // type.
    SearchableItem notes = report;
    notes.uniqueIdentifier = "id-notes";
    notes.title = "notes.txt";
    notes.contentType = "text/plain";
    notes.contentDescription = "TXT";
    ASSERT_TRUE(index_->indexSearchableItems({report, pictured, notes}));
  }
  std::shared_ptr<SearchIndex> index_ = std::make_shared<SearchIndex>("");
  std::vector<std::string> activated_;
  std::vector<std::string> launched_;
  // Declared last, as it takes index_ and its callbacks write to the vectors: it is built after
  // them and destroyed before them.
  SearchProvider provider_{index_,
                           [this](const std::string& id, const std::vector<std::string>& terms) {
                             activated_.push_back(id + (terms.empty() ? "" : " " + terms[0]));
                           },
                           [this](const std::vector<std::string>& terms) { launched_ = terms; }};
};

TEST_F(SearchProviderTest, NarrowsThePreviousResultsInTheirOrder) {
  EXPECT_EQ(provider_.InitialResultSet({"report"}), (std::vector<std::string>{"id-report", "id-pictured"}));
  EXPECT_EQ(provider_.SubsearchResultSet({"id-pictured", "id-report", "id-gone"}, {"report"}),
            (std::vector<std::string>{"id-pictured", "id-report"}));
  // Both terms must match: "Quarterly report.pdf" has no "pic", so id-report drops out.
  EXPECT_EQ(provider_.SubsearchResultSet({"id-report", "id-pictured"}, {"report", "pic"}),
            std::vector<std::string>{"id-pictured"});
  // Narrowing adds nothing: with no previous results the answer is empty, though "report" matches
  // two items above.
  EXPECT_TRUE(provider_.SubsearchResultSet({}, {"report"}).empty());
}

TEST_F(SearchProviderTest, AnswersTheDesktopOverTheSessionBus) {
  testing::SessionBus bus;
  if (!bus.ok()) GTEST_SKIP() << "dbus-run-session or gdbus is not installed";
  ASSERT_TRUE(provider_.Export(bus.connection(), kPath));
  ASSERT_TRUE(bus.OwnName("org.folivo.View"));
  const std::string call = std::string("--dest org.folivo.View --object-path ") + kPath +
                           " --method org.gnome.Shell.SearchProvider2.";
  EXPECT_EQ(bus.Call(call + "GetInitialResultSet \"['report']\""), "(['id-report', 'id-pictured'],)");
  EXPECT_EQ(bus.Call(call + "GetInitialResultSet \"['NOTES']\""), "(['id-notes'],)");
  // An empty array shows no element type in GVariant text, hence the @as.
  EXPECT_EQ(bus.Call(call + "GetInitialResultSet \"@as []\""), "(@as [],)");
  EXPECT_EQ(bus.Call(call + "GetSubsearchResultSet \"['id-report', 'id-pictured']\" \"['report', 'quart']\""),
            "(['id-report'],)");
  // Names, descriptions and pictures: the media type's icon, else the thumbnail's bytes.
  const std::string metas = bus.Call(call + "GetResultMetas \"['id-notes', 'id-gone', 'id-pictured']\"");
  EXPECT_NE(metas.find("'id': <'id-notes'>"), std::string::npos) << metas;
  EXPECT_NE(metas.find("'name': <'notes.txt'>"), std::string::npos) << metas;
  EXPECT_NE(metas.find("'description': <'TXT'>"), std::string::npos) << metas;
  EXPECT_NE(metas.find("'themed'"), std::string::npos) << metas;
  EXPECT_NE(metas.find("text-plain"), std::string::npos) << metas;
  EXPECT_NE(metas.find("('bytes', <[byte 0x89, 0x50, 0x4e, 0x47]>)"), std::string::npos) << metas;
  // An identifier the index does not hold is left out of the answer.
  EXPECT_EQ(metas.find("id-gone"), std::string::npos) << metas;
  // The 7 is the interface's timestamp, which the callback does not receive.
  EXPECT_EQ(bus.Call(call + "ActivateResult id-report \"['report']\" 7"), "()");
  EXPECT_EQ(activated_, std::vector<std::string>{"id-report report"});
  EXPECT_EQ(bus.Call(call + "LaunchSearch \"['quarterly', 'x']\" 7"), "()");
  EXPECT_EQ(launched_, (std::vector<std::string>{"quarterly", "x"}));
  // Gone with the provider: the desktop's call fails instead of reaching freed memory.
  provider_.Unexport();
  // Call gives an empty string when gdbus fails; the name is still owned, so it is the missing
  // object that fails the call.
  EXPECT_EQ(bus.Call(call + "GetInitialResultSet \"['report']\""), "");
}

TEST(SearchProviderExport, RefusesWithoutAConnection) {
  SearchProvider provider(std::make_shared<SearchIndex>(""), nullptr);
  std::string error;
  EXPECT_FALSE(provider.Export(nullptr, kPath, &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace platform::search
