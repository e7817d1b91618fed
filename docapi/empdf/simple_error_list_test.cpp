#include "docapi/empdf/simple_error_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hbb {
namespace {

struct ListHolder {
  ListHolder() : list(new SimpleErrorList()) { list->addRef(); }
  ~ListHolder() { list->release(); }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < list->getCount(); ++i) out.emplace_back(list->getString(i).view());
    return out;
  }
  SimpleErrorList* list;
};

TEST(SimpleErrorList, KeepsDistinctTextsNewestLast) {
  ListHolder holder;
  SimpleErrorList& list = *holder.list;
  EXPECT_TRUE(list.add("E_A u a"));
  EXPECT_TRUE(list.add("E_B u b"));
  EXPECT_FALSE(list.add("E_A u a"));
  EXPECT_EQ(holder.texts(), (std::vector<std::string>{"E_B u b", "E_A u a"}));
  EXPECT_TRUE(list.add("W_C u c"));
  EXPECT_FALSE(list.add("E_B u b"));
  EXPECT_EQ(holder.texts(), (std::vector<std::string>{"E_A u a", "W_C u c", "E_B u b"}));
  EXPECT_TRUE(list.getString(3).isNull());
}

TEST(SimpleErrorList, CountsDistinctTextsByTheirFirstLetter) {
  struct Case {
    std::vector<std::string> texts;
    bool fatal, errors, warnings;
  };
  const std::vector<Case> cases = {
      {{"M_PDF_MK_RENDERING_EVENT u d", "X u d", ""}, false, false, false},
      {{"W_A u", "W_A u"}, false, false, true},
      {{"E_A u"}, false, true, false},
      {{"F_A u", "M_A u"}, true, false, false},
  };
  for (const Case& c : cases) {
    ListHolder holder;
    for (const std::string& text : c.texts) holder.list->add(nq::String(text.c_str()));
    EXPECT_EQ(holder.list->hasFatalErrors(), c.fatal) << c.texts[0];
    EXPECT_EQ(holder.list->hasErrors(), c.errors) << c.texts[0];
    EXPECT_EQ(holder.list->hasWarnings(), c.warnings) << c.texts[0];
  }
}

TEST(SimpleErrorList, ClearForgetsTextsAndCounts) {
  ListHolder holder;
  holder.list->add("E_A u");
  holder.list->add("W_A u");
  holder.list->clear();
  EXPECT_EQ(holder.list->getCount(), 0u);
  EXPECT_FALSE(holder.list->hasErrors() || holder.list->hasWarnings() ||
               holder.list->hasFatalErrors());
  EXPECT_TRUE(holder.list->add("E_A u"));
}

TEST(SimpleErrorList, TravelsInAValueWithAReference) {
  auto* list = new SimpleErrorList();
  list->addRef();
  list->add("E_A u");
  {
    const uft::Value wrapped = wrapErrorList(list);
    const uft::Value copy = wrapped;
    EXPECT_EQ(unwrapErrorList(copy), list);
    EXPECT_EQ(wrapped.toString().view(), "");
    EXPECT_EQ(unwrapErrorList(uft::Value()), nullptr);
  }
  // The wrappers' references are gone; the last one here destroys it
  // (the sanitizers see a leak or a double free otherwise).
  EXPECT_EQ(list->getCount(), 1u);
  list->release();
}

}  // namespace
}  // namespace hbb
