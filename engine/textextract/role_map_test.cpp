/*
 * Builds small PDF documents around a RoleMap written as text and checks the role map read from
 * their catalogs. The resolution tests construct StandardRoleMap straight from the root
 * dictionary, while the damage and element tests call the functions that go through the document's
 * cache. Each test opens its own documents, so a cached map from one cannot affect another.
 */
#include "engine/textextract/role_map.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/document/document.h"
#include "engine/document/testing/test_document.h"
#include "engine/foundation/base/exceptions.h"

namespace morvane::pdf::textextract {
namespace {

// A document whose structure tree root has the RoleMap (in PDF syntax).
std::unique_ptr<mvk::pdf::document> TaggedDocument(const std::string& role_map,
                                                   std::map<std::int32_t, std::string> more = {}) {
  // Objects 1 to 3 are overwritten here, so a caller's own objects must be numbered from 4. The
  // RoleMap text is spliced in as it stands, which lets a test pass an array where a dictionary
  // belongs.
  more[1] = "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 3 0 R >>";
  more[2] = "<< /Type /Pages /Kids [] /Count 0 >>";
  more[3] = "<< /Type /StructTreeRoot /RoleMap " + role_map + " >>";
  return mvk::pdf::testing::OpenDocument(more);
}

std::string Mapped(const StandardRoleMap& map, const char* type) {
  const char* found = map.Find(type);
  return found ? found : "-";
}

TEST(RoleMaps, RoleMapEntriesResolveToStandardTypes) {
  struct Case {
    const char* what;
    std::string role_map;
    std::vector<std::pair<const char*, const char*>> expected;  // "-": unmapped
  };
  // The "order decides" case needs iteration in written order. C2 is taken after P was remapped
  // and so gets Span; in sorted order C2 would come before P and end at P.
  const Case cases[] = {
      {"custom chapters and paragraphs",
       "<< /Chapter /Sect /Para /P >>",
       {{"Chapter", "Sect"}, {"Para", "P"}, {"Sect", "Sect"}, {"Other", "-"}}},
      {"two custom types mapped to each other",
       "<< /A /B /B /A /C /Missing >>",
       {{"A", "-"}, {"B", "-"}, {"C", "-"}, {"Missing", "-"}}},
      {"a standard type remapped", "<< /P /Span >>", {{"P", "Span"}, {"Span", "Span"}}},
      {"a three-step chain of three entries",
       "<< /A /B /B /C /C /P >>",
       {{"A", "P"}, {"B", "P"}, {"C", "P"}}},
      // Taken in order: a chain through P before P's own entry ends at P,
      // one after it at what P maps to; an entry taken before ends a chain.
      {"order decides",
       "<< /C1 /C2 /P /Span /C2 /P /C3 /C2 /C4 /P >>",
       {{"C1", "P"}, {"P", "Span"}, {"C2", "Span"}, {"C3", "Span"}, {"C4", "Span"}}},
      {"a chain into a cycle", "<< /X /A /A /B /B /A >>", {{"X", "-"}, {"A", "-"}}},
  };
  for (const Case& c : cases) {
    auto document = TaggedDocument(c.role_map);
    const StandardRoleMap map(document->store().GetRoot());
    for (const auto& [type, standard] : c.expected)
      EXPECT_EQ(Mapped(map, type), standard) << c.what << ": " << type;
  }
}

TEST(RoleMaps, WithoutRoleMapOnlyTheStandardTypes) {
  // One catalog for each early return of the constructor: no structure tree root, then a root
  // without a RoleMap.
  for (const char* catalog : {"<< /Type /Catalog /Pages 2 0 R >>",
                              "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot << >> >>"}) {
    auto document = mvk::pdf::testing::OpenDocument(
        {{1, catalog}, {2, "<< /Type /Pages /Kids [] /Count 0 >>"}});
    const StandardRoleMap map(document->store().GetRoot());
    EXPECT_EQ(map.size(), 49u);
    EXPECT_EQ(Mapped(map, "Formula"), "Formula");
    EXPECT_EQ(Mapped(map, "Sect"), "Sect");
    EXPECT_GT(map.MemorySize(), 0u);
  }
}

TEST(RoleMaps, DamageFailsTheWholeMap) {
  // Object 4 is a valid name, so the second map fails because its value is a reference, not
  // because the target is bad. In the last map, A's value is a name and the error comes from B's 7
  // while A's chain is followed.
  for (const std::string& role_map : {std::string("<< /A (P) >>"), std::string("<< /A 4 0 R >>"),
                                      std::string("[/A /P]"), std::string("<< /A /B /B 7 >>")}) {
    auto document = TaggedDocument(role_map, {{4, "/P"}});
    EXPECT_THROW(StandardRoleMap{document->store().GetRoot()}, mvk::corrupt_data) << role_map;
    EXPECT_THROW(GetStandardRoleMap(*document), mvk::corrupt_data) << role_map;
  }
}

// Resolving T0 walks the whole chain and remembers P for T1 to T99999, so each later entry ends
// after one look-up. No standard name is remapped, so the remembered ends are never dropped.
TEST(RoleMaps, LongChainsBuildInLinearTime) {
  // 100,000 custom types, each mapped to the next and the last to P, the
  // first in the dictionary the farthest from P: followed naively, n x n
  // steps.
  constexpr int kTypes = 100000;
  std::string role_map = "<<";
  for (int i = 0; i < kTypes; ++i)
    role_map += " /T" + std::to_string(i) + " /" +
                (i + 1 < kTypes ? "T" + std::to_string(i + 1) : std::string("P"));
  role_map += " >>";
  auto document = TaggedDocument(role_map);
  const StandardRoleMap map(document->store().GetRoot());
  EXPECT_EQ(map.size(), 49u + kTypes);
  EXPECT_EQ(Mapped(map, "T0"), "P");
  EXPECT_EQ(Mapped(map, "T99999"), "P");
}

TEST(RoleMaps, ElementsLookUpTheirStandardTypeThroughTheCache) {
  // Object 7 has no S and object 8 has a string as S: both throw, unlike the unknown name of
  // object 6, which gives null.
  auto document = TaggedDocument(
      "<< /Chapter /Sect >>",
      {{5, "<< /S /Chapter >>"}, {6, "<< /S /Unknown >>"}, {7, "<< /K 0 >>"}, {8, "<< /S (P) >>"}});
  const auto element = [&](std::int32_t n) {
    return document->store().GetObject({n, 0}).AsDictionary();
  };
  EXPECT_STREQ(LookUpStandardRole(*document, element(5)), "Sect");
  EXPECT_EQ(LookUpStandardRole(*document, element(6)), nullptr);
  EXPECT_THROW(LookUpStandardRole(*document, element(7)), mvk::corrupt_data);
  EXPECT_THROW(LookUpStandardRole(*document, element(8)), mvk::corrupt_data);
  // Equal pointers: with the catalog unchanged, the second call gets the same map, not a rebuilt
  // one.
  EXPECT_EQ(GetStandardRoleMap(*document), GetStandardRoleMap(*document));
}

}  // namespace
}  // namespace morvane::pdf::textextract
