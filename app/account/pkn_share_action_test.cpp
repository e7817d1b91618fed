// The share pieces on the recording back end: the share item's subject
// for mail and its item for every activity; the sheet's activities for a
// file and for a link, each reaching the desktop (mail with the file or
// the link, open with, print, the clipboard, a copy in the documents
// folder) and ending in the share report and the caller's completion;
// the sheet dismissed; and the what-to-share sheet's rows, heights,
// report and completions.
#include "app/account/pkn_share_action.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/account/pkn_share_document_view_controller.h"
#include "app/analytics/kn_zfk_analytics.h"
#include "app/files/file_open_utils.h"
#include "app/files/testing/local_files_environment.h"
#include "app/strings/kn_string.h"
#include "platform/files/files.h"
#include "platform/ui/application.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/pasteboard.h"
#include "platform/ui/print_operation.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"
#include "pods/building-blocks/analytics_client.h"
#include "pods/building-blocks/zfk_analytics.h"
#include "tests/support/testing.h"
#include "viewer/ui/pkn_mail_share.h"
#include "viewer/ui/pkn_toast.h"

namespace app {
namespace {

namespace fs = std::filesystem;
namespace ui = platform::ui;

// The app's analytics over a recording client, consented, for the test.
struct ShareReports {
  ShareReports() {
    // The test home first: the consent is kept in its settings, which a
    // home made after (by the first test's start) would not hold.
    testing::LocalFilesEnvironment::shared();
    KNZFKAnalytics::ResetSharedForTesting();
    KNZFKAnalytics::SetCohortDraw([] { return 1; });
    consented_before = pods::userOptInStatus.get();
    pods::userOptInStatus.set(true);
    analytics = KNZFKAnalytics::Make(client);
    client->clear();
  }
  ~ShareReports() {
    KNZFKAnalytics::ResetSharedForTesting();
    KNZFKAnalytics::SetCohortDraw(nullptr);
    pods::userOptInStatus.set(consented_before);
  }
  // The share reports' "file url activity" values, in order.
  std::vector<std::string> shares() const {
    std::vector<std::string> out;
    for (const auto& call : client->calls()) {
      if (call.name != KNZFKAnalytics::SHARE_VIA_NATIVE_ACTIVITY()) continue;
      auto it = call.data.find(std::string(KNZFKAnalytics::kEventInfo) + "shareViaNativeActivity");
      out.push_back(it != call.data.end() && it->second.string() ? *it->second.string() : "?");
    }
    return out;
  }
  std::vector<std::string> events() const { return client->names("trackAction"); }
  std::shared_ptr<pods::RecordingAnalyticsClient> client = std::make_shared<pods::RecordingAnalyticsClient>();
  std::shared_ptr<KNZFKAnalytics> analytics;
  bool consented_before = false;
};

class Share : public ::testing::Test {
 protected:
  void SetUp() override {
    started_ = testing::StartLocalFilesTest();
    documents_ = started_.folder;
    fs::create_directories(documents_);
    root_->view()->set_frame({0, 0, 1024, 768});
    back_end_.window()->set_root_view_controller(root_);
    ui::Application::Shared().set_key_window(back_end_.window());
    back_end_.window()->LayoutIfNeeded();
    ui::Pasteboard::General().SetStore(nullptr);
    file_ = documents_ + "/Report 1.pdf";
    // A real file where the corpus is, else the source tree's sample: the
    // print step opens its pages.
    const auto corpus = folivo::testing::CorpusDir();
    std::error_code error;
    if (!corpus || !fs::copy_file(*corpus / "pypdf/001-trivial/minimal-document.pdf", file_, error))
      fs::copy_file(folivo::testing::SourceDir() / "samples/sample.pdf", file_, fs::copy_options::overwrite_existing);
  }
  void TearDown() override { ui::Application::Shared().set_key_window(nullptr); }

  std::shared_ptr<ui::AlertController> Sheet() { return PKNShareAction::shared().presentedSheet(); }
  std::vector<std::string> Titles() {
    std::vector<std::string> out;
    if (auto sheet = Sheet())
      for (const auto& action : sheet->actions()) out.push_back(action.title);
    return out;
  }
  void ShareFile(std::set<std::string> excluded = {}) {
    PKNShareAction::shared().shareItems({PKNShareServiceItem("file://" + file_, std::nullopt)}, {}, excluded,
                                        {0, 0, 10, 10}, root_->view(), "PDF", "File",
                                        [this](bool completed) { results_.push_back(completed); });
    main_.loop.AdvanceBy(1);
  }

  ui::testing::ManualMainLoop main_;
  ui::RecordingBackEnd back_end_{{1024, 768}};
  testing::LocalFilesTest started_;
  std::string documents_, file_;
  std::shared_ptr<ui::ViewController> root_ = std::make_shared<ui::ViewController>();
  ShareReports reports_;
  std::vector<bool> results_;
};

TEST(ShareItem, SubjectsForMailAndTheURLForEveryActivity) {
  struct Case {
    const char* what;
    std::string url;
    std::optional<std::string> user;
    std::string activity, subject;
  };
  const std::string emailing = formatWithTokens(KNString::IDS_EMAILING_STR(), {}, "Report 1.pdf");
  const std::string sent = replacingTokens(KNString::IDS_SUBJECT_SEND_FILE_STR(), {{"$USERNAME$", "Ada"}});
  const Case cases[] = {
      {"a file, escaped", "file:///home/a/Report%201.pdf", "Ada", PKNShareActivityType::mail, emailing},
      {"a plain path", "/home/a/Report 1.pdf", std::nullopt, PKNShareActivityType::mail, emailing},
      {"a link with a name", "https://example.org/s/abc", "Ada", PKNShareActivityType::mail, sent},
      {"a link without a name", "https://example.org/s/abc", std::nullopt, PKNShareActivityType::mail, ""},
      {"a link with an empty name", "https://example.org/s/abc", "", PKNShareActivityType::mail, ""},
      {"another activity", "file:///home/a/Report%201.pdf", "Ada", PKNShareActivityType::copy, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PKNShareServiceItem item(c.url, c.user);
    EXPECT_EQ(item.subjectForActivityType(c.activity), c.subject);
    EXPECT_EQ(item.placeholderItem(), c.url);
    EXPECT_EQ(item.itemForActivityType(c.activity), c.url);
  }
  EXPECT_EQ(PKNShareServiceItem("file:///home/a/Report%201.pdf", std::nullopt).filePath(), "/home/a/Report 1.pdf");
  EXPECT_EQ(PKNShareServiceItem("file://localhost/tmp/x%2", std::nullopt).filePath(), "/tmp/x%2");
  EXPECT_EQ(PKNShareServiceItem("https://example.org", std::nullopt).filePath(), "");
}

TEST_F(Share, AFilesActivitiesReachTheDesktop) {
  ShareFile();
  EXPECT_EQ(Titles(), (std::vector<std::string>{KNString::IDS_EMAILFILE_COMMAND_LABEL(), KNString::IDS_OPEN_IN_STR(),
                                                KNString::IDS_PRINTDOCUMENT_COMMAND_LABEL(), KNString::IDS_COPY_STR(),
                                                KNString::IDS_SAVEACOPY_COMMAND_LABEL(), KNString::IDS_CANCEL_STR()}));
  // Its actions alone show: its window says what is shared.
  EXPECT_EQ(Sheet()->title(), "");
  EXPECT_EQ(Sheet()->window_title, "Share \u201cReport 1.pdf\u201d");
  // Mail: the file attached, the subject naming it.
  ASSERT_TRUE(Sheet()->TriggerAction(KNString::IDS_EMAILFILE_COMMAND_LABEL()));
  main_.loop.AdvanceBy(1);
  ASSERT_EQ(back_end_.mails().size(), 1u);
  EXPECT_EQ(back_end_.mails()[0].subject, formatWithTokens(KNString::IDS_EMAILING_STR(), {}, "Report 1.pdf"));
  ASSERT_EQ(back_end_.mails()[0].attachments.size(), 1u);
  EXPECT_EQ(back_end_.mails()[0].attachments[0].path, file_);
  EXPECT_EQ(back_end_.mails()[0].attachments[0].mimeType, "application/pdf");

  // Open with: the file offered to the desktop's chooser; picking one shares it.
  back_end_.set_open_with_applications({"org.example.Viewer.desktop"});
  ShareFile();
  ASSERT_TRUE(Sheet()->TriggerAction(KNString::IDS_OPEN_IN_STR()));
  main_.loop.AdvanceBy(1);
  ASSERT_EQ(back_end_.open_with_requests(), std::vector<std::string>{file_});
  back_end_.AnswerOpenWith("org.example.Viewer.desktop");
  main_.loop.AdvanceBy(1);

  // Copy: on the clipboard as a file, a copy of its own that lasts the
  // session (the file shared may be one its caller removes), of its bytes.
  ShareFile();
  ASSERT_TRUE(Sheet()->TriggerAction(KNString::IDS_COPY_STR()));
  main_.loop.AdvanceBy(1);
  const std::string copied = ui::Pasteboard::General().String().value_or("");
  const std::string folder = "file://" + folivo::PKNMailShare::temporaryCopiesFolder().string() + "/";
  ASSERT_EQ(copied.rfind(folder, 0), 0u) << copied;
  ASSERT_TRUE(copied.ends_with("/Report%201.pdf")) << copied;
  const std::string kept = copied.substr(7, copied.size() - 7 - std::string("Report%201.pdf").size()) + "Report 1.pdf";
  ASSERT_TRUE(fs::exists(kept)) << kept;
  EXPECT_EQ(testing::Sha256(kept), testing::Sha256(file_));

  // Save a copy: the save chooser asked with a name of the copy's own in
  // the documents folder; the copy goes where it answers, the same bytes,
  // and a toast says where.
  const std::string elsewhere = documents_ + "/Elsewhere";
  fs::create_directories(elsewhere);
  ShareFile();
  ASSERT_TRUE(Sheet()->TriggerAction(KNString::IDS_SAVEACOPY_COMMAND_LABEL()));
  main_.loop.AdvanceBy(1);
  ASSERT_EQ(back_end_.save_picks().size(), 1u);
  EXPECT_EQ(back_end_.save_picks()[0].title, KNString::IDS_SAVEACOPY_COMMAND_LABEL());
  EXPECT_EQ(back_end_.save_picks()[0].suggested_name, "Report 1 (copy).pdf");
  EXPECT_EQ(back_end_.save_picks()[0].folder, platform::files::DocumentsFolder());
  const std::string copy = elsewhere + "/Kept copy.pdf";
  ASSERT_TRUE(back_end_.AnswerSavePick("file://" + elsewhere + "/Kept%20copy.pdf"));
  main_.loop.AdvanceBy(1);
  EXPECT_TRUE(fs::exists(copy));
  EXPECT_EQ(testing::Sha256(copy), testing::Sha256(file_));
  // Nothing else is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), fs::directory_iterator()), 1);
  ASSERT_FALSE(folivo::PKNToast::activeToasts().empty());
  const std::string said = folivo::PKNToast::activeToasts().back()->text();
  EXPECT_NE(said.find("Kept copy.pdf"), std::string::npos) << said;
  EXPECT_TRUE(said.ends_with("/Elsewhere")) << said;
  fs::remove(copy);

  // Print: the job for the file; printed is shared.
  ShareFile();
  ASSERT_TRUE(Sheet()->TriggerAction(KNString::IDS_PRINTDOCUMENT_COMMAND_LABEL()));
  main_.loop.AdvanceBy(1);
  ui::PrintOperation* job = back_end_.print_operation();
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(job->path(), file_);
  job->Finish(ui::PrintResult::kCompleted);
  main_.loop.AdvanceBy(1);

  EXPECT_EQ(results_, (std::vector<bool>{true, true, true, true, true}));
  for (const auto& toast : folivo::PKNToast::activeToasts()) toast->dismiss();
  EXPECT_EQ(reports_.shares(), (std::vector<std::string>{
                                   std::string("PDF File ") + PKNShareActivityType::mail,
                                   std::string("PDF File ") + PKNShareActivityType::openWith,
                                   std::string("PDF File ") + PKNShareActivityType::copy,
                                   std::string("PDF File ") + PKNShareActivityType::saveCopy,
                                   std::string("PDF File ") + PKNShareActivityType::print}));
}

// A copy of an open document's file never lands on the document: the
// chooser proposes a name that is none of the held files, and a held file
// chosen (by its name, or through a link to it) is refused in words, its
// bytes as they were.
TEST_F(Share, ASavedCopyNeverReplacesAHeldFile) {
  const std::string open = documents_ + "/Open.pdf";
  const std::string taken = documents_ + "/Open (copy).pdf";
  fs::copy_file(file_, open);
  std::ofstream(taken) << "the user's other copy";
  const std::string link = documents_ + "/Link to open.pdf";
  fs::create_symlink(open, link);
  const std::string before = testing::Sha256(open);
  const auto save_to = [&](const std::string& target) {
    PKNShareAction::shared().performActivity(PKNShareServiceItem("file://" + file_, std::nullopt, {open, taken}),
                                             PKNShareActivityType::saveCopy,
                                             [this](bool saved) { results_.push_back(saved); });
    main_.loop.AdvanceBy(1);
    EXPECT_EQ(back_end_.save_picks().back().suggested_name, "Report 1 (copy).pdf");
    EXPECT_TRUE(back_end_.AnswerSavePick(platform::files::FileURLForPath(target)));
    main_.loop.AdvanceBy(1);
  };
  for (const std::string& target : {open, link, documents_ + "/./Open.pdf"}) {
    SCOPED_TRACE(target);
    save_to(target);
    auto* alert = dynamic_cast<ui::AlertController*>(root_->presented_view_controller());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), KNString::IDS_UNABLE_TO_SAVE_TITLE_STR());
    EXPECT_NE(alert->message().find("is the document open here"), std::string::npos) << alert->message();
    EXPECT_EQ(results_.back(), false);
    EXPECT_EQ(testing::Sha256(open), before);
    EXPECT_TRUE(fs::is_symlink(link));
    root_->Dismiss(false);
    main_.loop.AdvanceBy(1);
  }
  // A name of the copy's own is written.
  save_to(documents_ + "/Report 1 (copy).pdf");
  EXPECT_EQ(results_.back(), true);
  EXPECT_EQ(testing::Sha256(documents_ + "/Report 1 (copy).pdf"), testing::Sha256(file_));
  for (const auto& toast : folivo::PKNToast::activeToasts()) toast->dismiss();

  // The documents named like the copy in the folder proposed: their names
  // are passed over.
  const std::string proposed = platform::files::DocumentsFolder();
  PKNShareAction::shared().performActivity(
      PKNShareServiceItem("file://" + open, std::nullopt, {proposed + "/Open (copy).pdf", proposed + "/Open (copy 2).pdf"}),
      PKNShareActivityType::saveCopy, nullptr);
  main_.loop.AdvanceBy(1);
  EXPECT_EQ(back_end_.save_picks().back().suggested_name, "Open (copy 3).pdf");
  back_end_.AnswerSavePick(std::nullopt);
  main_.loop.AdvanceBy(1);
}

TEST_F(Share, DismissedFailedAndExcluded) {
  // Dismissed: the report without an activity, and not shared.
  ShareFile();
  ASSERT_TRUE(Sheet()->TriggerAction(KNString::IDS_CANCEL_STR()));
  main_.loop.AdvanceBy(1);
  // No application for the file: the chooser does not show, nothing is shared.
  ShareFile({PKNShareActivityType::print, PKNShareActivityType::saveCopy});
  EXPECT_EQ(Titles().size(), 4u);
  ASSERT_TRUE(Sheet()->TriggerAction(KNString::IDS_OPEN_IN_STR()));
  main_.loop.AdvanceBy(1);
  auto* alert = dynamic_cast<ui::AlertController*>(root_->presented_view_controller());
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->message(), KNString::IDS_OPEN_IN_FAILURE_STR());
  EXPECT_EQ(alert->window_title, KNString::IDS_OPEN_IN_STR());
  root_->Dismiss(false);
  main_.loop.AdvanceBy(1);
  // The chooser dismissed without a pick.
  back_end_.set_open_with_applications({"org.example.Viewer.desktop"});
  ShareFile();
  ASSERT_TRUE(Sheet()->TriggerAction(KNString::IDS_OPEN_IN_STR()));
  main_.loop.AdvanceBy(1);
  back_end_.AnswerOpenWith(std::nullopt);
  main_.loop.AdvanceBy(1);
  // No mail program: the alert says so; its OK ends the sheet unshared.
  back_end_.set_mail_taken(false);
  ShareFile();
  ASSERT_TRUE(Sheet()->TriggerAction(KNString::IDS_EMAILFILE_COMMAND_LABEL()));
  main_.loop.AdvanceBy(1);
  auto* no_mail = dynamic_cast<ui::AlertController*>(root_->presented_view_controller());
  ASSERT_NE(no_mail, nullptr);
  EXPECT_EQ(results_.size(), 3u);
  ASSERT_TRUE(no_mail->TriggerAction("OK"));
  main_.loop.AdvanceBy(1);
  EXPECT_EQ(results_, (std::vector<bool>{false, false, false, false}));
  EXPECT_EQ(reports_.shares(), (std::vector<std::string>{"PDF File ", std::string("PDF File ") + PKNShareActivityType::openWith,
                                                         std::string("PDF File ") + PKNShareActivityType::openWith,
                                                         std::string("PDF File ") + PKNShareActivityType::mail}));
}

// Save a Copy cancelled saves nothing; a place that cannot be written is
// said in words and leaves the file there as it was; a place that is no
// local file is refused in words.
TEST_F(Share, ASaveACopyCancelledOrRefused) {
  const std::string kept = documents_ + "/Kept.pdf";
  std::ofstream(kept) << "the file that was there";
  const auto save_to = [&](const std::optional<std::string>& uri) {
    ShareFile();
    ASSERT_TRUE(Sheet()->TriggerAction(KNString::IDS_SAVEACOPY_COMMAND_LABEL()));
    main_.loop.AdvanceBy(1);
    ASSERT_TRUE(back_end_.AnswerSavePick(uri));
    main_.loop.AdvanceBy(1);
  };
  save_to(std::nullopt);
  EXPECT_EQ(root_->presented_view_controller(), nullptr);
  // A folder that is not there.
  save_to("file://" + documents_ + "/Gone/Copy.pdf");
  auto* alert = dynamic_cast<ui::AlertController*>(root_->presented_view_controller());
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->title(), KNString::IDS_UNABLE_TO_SAVE_TITLE_STR());
  EXPECT_NE(alert->message().find("/Gone: No such file or directory."), std::string::npos) << alert->message();
  root_->Dismiss(false);
  main_.loop.AdvanceBy(1);
  // A place the copy cannot replace (a folder of that name): what is
  // there stays as it was, and no part of the copy is left beside it.
  fs::create_directories(documents_ + "/Taken.pdf");
  std::ofstream(documents_ + "/Taken.pdf/inside") << "kept";
  save_to("file://" + documents_ + "/Taken.pdf");
  alert = dynamic_cast<ui::AlertController*>(root_->presented_view_controller());
  ASSERT_NE(alert, nullptr);
  EXPECT_NE(alert->message().find("Is a directory"), std::string::npos) << alert->message();
  EXPECT_EQ(folivo::testing::ReadFile(documents_ + "/Taken.pdf/inside"), "kept");
  EXPECT_EQ(folivo::testing::ReadFile(kept), "the file that was there");
  root_->Dismiss(false);
  main_.loop.AdvanceBy(1);
  // Somewhere the chooser gave no local path for.
  save_to("sftp://host/Copy.pdf");
  alert = dynamic_cast<ui::AlertController*>(root_->presented_view_controller());
  ASSERT_NE(alert, nullptr);
  EXPECT_NE(alert->message().find("no file on this computer"), std::string::npos) << alert->message();
  root_->Dismiss(false);
  main_.loop.AdvanceBy(1);
  EXPECT_EQ(results_, (std::vector<bool>{false, false, false, false}));
  EXPECT_EQ(std::distance(fs::directory_iterator(documents_), fs::directory_iterator()), 3);
}

TEST_F(Share, ALinksActivities) {
  PKNShareAction::shared().shareItems({PKNShareServiceItem("https://example.org/s/abc", "Ada")}, {}, {}, {}, root_->view(),
                                      "PDF", "Public Link", [this](bool completed) { results_.push_back(completed); });
  main_.loop.AdvanceBy(1);
  EXPECT_EQ(Titles(), (std::vector<std::string>{KNString::IDS_EMAILFILE_COMMAND_LABEL(), KNString::IDS_OPEN_IN_STR(),
                                                KNString::IDS_COPY_STR(), KNString::IDS_CANCEL_STR()}));
  EXPECT_EQ(Sheet()->window_title, KNString::IDS_SHARE_LINK_LABEL());
  ASSERT_TRUE(Sheet()->TriggerAction(KNString::IDS_EMAILFILE_COMMAND_LABEL()));
  main_.loop.AdvanceBy(1);
  ASSERT_EQ(back_end_.mails().size(), 1u);
  EXPECT_EQ(back_end_.mails()[0].body, "https://example.org/s/abc");
  EXPECT_TRUE(back_end_.mails()[0].attachments.empty());
  EXPECT_EQ(back_end_.mails()[0].subject, replacingTokens(KNString::IDS_SUBJECT_SEND_FILE_STR(), {{"$USERNAME$", "Ada"}}));
  EXPECT_EQ(results_, std::vector<bool>{true});
  EXPECT_EQ(reports_.shares(), std::vector<std::string>{std::string("PDF Public Link ") + PKNShareActivityType::mail});
}

TEST_F(Share, WhatToShareRowsHeightsAndAnswers) {
  std::vector<std::pair<bool, unsigned>> answers;
  auto screen = PKNShareDocumentViewController::presentViewControllerWithFilePath(
      std::nullopt, [&](bool share, unsigned option) {
        // The row's report comes first.
        EXPECT_FALSE(reports_.events().empty());
        answers.emplace_back(share, option);
      });
  main_.loop.AdvanceBy(1);
  back_end_.window()->LayoutIfNeeded();
  ASSERT_NE(root_->presented_view_controller(), nullptr);
  EXPECT_EQ(screen->title(), KNString::IDS_SHARE_FILE_LABEL());
  ui::TableView& table = screen->shareOptionsTableView();
  ASSERT_EQ(table.NumberOfItems(0), 2);
  auto* original = dynamic_cast<PKNShareDocOptionCellView*>(table.CellForItem({0, 0}));
  auto* flat = dynamic_cast<PKNShareDocOptionCellView*>(table.CellForItem({0, 1}));
  ASSERT_NE(original, nullptr);
  ASSERT_NE(flat, nullptr);
  EXPECT_EQ(original->docOptionLabel().text(), KNString::IDS_SHARE_ORIGINAL_DOC());
  EXPECT_EQ(flat->docOptionDetailTextView().text(), KNString::IDS_SHARE_FLATTENED_COPY_DESC());
  EXPECT_EQ(original->frame().height(), flat->frame().height());
  // Both rows as high as the longer description needs, plus 56 points;
  // a wider sheet gives lower rows.
  const double narrow_height = [&] {
    screen->view()->set_frame({0, 0, 200, 330});
    return screen->rowHeight();
  }();
  screen->view()->set_frame({0, 0, 540, 330});
  const double wide_height = screen->rowHeight();
  EXPECT_GT(narrow_height, wide_height);
  EXPECT_GT(wide_height, 56);
  // The highlight turns the description white.
  flat->setHighlighted(true);
  EXPECT_EQ(flat->docOptionDetailTextView().text_color(), ui::Color::White());
  flat->setHighlighted(false);
  EXPECT_EQ(flat->docOptionDetailTextView().text_color(), PKNShareDocOptionCellView::docOptionDetailTextColor());

  screen->DidSelectItem(table, {0, 1});
  EXPECT_EQ(reports_.events(), std::vector<std::string>{KNZFKAnalytics::SHARE_FLATTENED_COPY_TAPPED()});
  main_.loop.AdvanceBy(1);
  EXPECT_EQ(answers, (std::vector<std::pair<bool, unsigned>>{{true, 1}}));
  EXPECT_EQ(root_->presented_view_controller(), nullptr);

  // Cancel: (false, 0) at once.
  auto again = PKNShareDocumentViewController::presentViewControllerWithFilePath(
      std::nullopt, [&](bool share, unsigned option) { answers.emplace_back(share, option); });
  main_.loop.AdvanceBy(1);
  again->cancel();
  EXPECT_EQ(answers.back(), (std::pair<bool, unsigned>{false, 0}));
  again->cancel();
  EXPECT_EQ(answers.size(), 2u);
}

}  // namespace
}  // namespace app
