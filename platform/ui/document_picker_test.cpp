// The document picker on the recording back end: a view without a window
// or a back end without a chooser refuses; a pick or a cancel comes once,
// on the main loop.
#include "platform/ui/document_picker.h"

#include <gtest/gtest.h>

#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"
#include "platform/ui/view.h"

namespace platform::ui {
namespace {

TEST(DocumentPicker, APickOrACancelComesOnceOnTheMainLoop) {
  testing::ManualMainLoop main;
  RecordingBackEnd back_end({320, 240});
  auto view = std::make_shared<View>();
  back_end.window()->AddSubview(view);
  std::vector<std::optional<std::string>> answers;
  const auto finish = [&](const std::optional<std::string>& uri) { answers.push_back(uri); };

  ASSERT_TRUE(DocumentPicker::Present(*view, "Open", finish));
  EXPECT_EQ(back_end.document_picks(), std::vector<std::string>{"Open"});
  // One chooser at a time.
  EXPECT_FALSE(DocumentPicker::Present(*view, "Again", finish));
  ASSERT_TRUE(back_end.AnswerDocumentPick(std::string("file:///media/stick/a%20b.pdf")));
  EXPECT_FALSE(back_end.AnswerDocumentPick(std::nullopt));  // nothing is up any more
  ASSERT_TRUE(DocumentPicker::Present(*view, "Open", finish));
  ASSERT_TRUE(back_end.AnswerDocumentPick(std::nullopt));
  main.loop.RunUntilIdle();
  EXPECT_EQ(answers, (std::vector<std::optional<std::string>>{std::string("file:///media/stick/a%20b.pdf"), std::nullopt}));
}

TEST(DocumentPicker, NoWindowOrNoChooserRefuses) {
  testing::ManualMainLoop main;
  View alone;
  EXPECT_FALSE(DocumentPicker::Present(alone, "Open", [](const std::optional<std::string>&) { FAIL(); }));
  RecordingBackEnd back_end({320, 240});
  back_end.set_picks_documents(false);
  auto view = std::make_shared<View>();
  back_end.window()->AddSubview(view);
  EXPECT_FALSE(DocumentPicker::Present(*view, "Open", [](const std::optional<std::string>&) { FAIL(); }));
  EXPECT_TRUE(back_end.document_picks().empty());
  main.loop.RunUntilIdle();
}

}  // namespace
}  // namespace platform::ui
