/*
 * Checks the preview decision by file name and the choice between the single and the batch
 * analytics event. The preview test relies on the media types installed on the machine and is
 * skipped without them, while the analytics test records events through a scoped helper.
 */
#include "app/browser/pkn_file_browser_utils.h"

#include <gtest/gtest.h>

#include "app/analytics/testing/recorded_analytics.h"
#include "app/browser/testing/list_file_info.h"
#include "app/files/pkn_local_file_info.h"
#include "platform/files/files.h"

namespace app {
namespace {

TEST(FileBrowserUtils, WebViewPreviewByTheFilesType) {
  if (!platform::files::MediaTypeForExtension("jpg")) GTEST_SKIP() << "the system's media types are not installed";
  struct Case {
    const char* name;
    bool previewed;
  };
  // The names cover both letter cases, exact media types and the Office prefix, and known types
  // that are not in the table, such as zip and mp4. The last two have a dot that starts no
  // extension: one in a folder's name, one at the front.
  for (const Case& c : {Case{"Report.DOCX", true}, Case{"photo.JPG", true}, Case{"scan.HEIC", false},
                        Case{"no extension", false}, Case{"slides.pptx", true}, Case{"old.doc", true},
                        Case{"sheet.xls", true}, Case{"notes.txt", true}, Case{"letter.rtf", true},
                        Case{"picture.png", true}, Case{"anim.gif", true}, Case{"scan.tiff", true},
                        Case{"archive.zip", false}, Case{"movie.mp4", false}, Case{"/a.b/folder/readme", false},
                        Case{".hidden", false}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PKNFileBrowserUtils::shared().isWebViewPreviewSupportedForNonPDFFile(c.name), c.previewed);
  }
  EXPECT_EQ(PKNFileBrowserUtils::typeIdentifierForFileName("Report.DOCX"), "org.openxmlformats.openxml");
  EXPECT_EQ(PKNFileBrowserUtils::webViewPreviewTypeIdentifiers().size(), 12u);
  EXPECT_EQ(PKNFileBrowserUtils::webViewPreviewTypeIdentifiers().front(), "public.jpeg");
}

TEST(FileBrowserUtils, OneLocalFileSendsTheSingleEventMoreTheBatchEventOthersNothing) {
  // The path need not exist, because the event is chosen from the object's class and the number of
  // files.
  auto local = [] { return PKNLocalFileInfo::Make("a.pdf", "/nowhere/a.pdf", platform::settings::Date{1}, 1); };
  auto& utils = PKNFileBrowserUtils::shared();
  std::vector<std::string> sent;
  {
    // Scoped so that the last call of the test runs after the recorder is gone. The events are
    // copied out before that.
    testing::RecordedAnalytics analytics;
    utils.logAnalyticsForFileInfoArray({local()}, "single", "batch");
    utils.logAnalyticsForFileInfoArray({local(), local(), local()}, "single", "batch");
    utils.logAnalyticsForFileInfoArray({}, "single", "batch");
    utils.logAnalyticsForFileInfoArray({testing::ListFileInfo::File("cloud.pdf"), local()}, "single", "batch");
    // Only the first file's kind counts.
    utils.logAnalyticsForFileInfoArray({local(), testing::ListFileInfo::File("cloud.pdf")}, "single", "batch");
    sent = analytics.events();
  }
  // Five calls leave three events: the empty list and the list that starts with a cloud file add
  // none.
  EXPECT_EQ(sent, (std::vector<std::string>{"single", "batch", "batch"}));
  // Before the app made its analytics nothing goes anywhere, and nothing fails.
  utils.logAnalyticsForFileInfoArray({local()}, "single", "batch");
}

}  // namespace
}  // namespace app
