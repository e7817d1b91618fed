// The viewer's text accessors: each key's accessor and localizedString
// give the same text, in the user's language, UTF-8 unchanged; a key
// outside every table gives itself.
#include "viewer/ui/pv_string.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/files/files.h"
#include "viewer/core/testing/viewer_testing.h"

namespace folivo {
namespace {

class FrenchApp final : public folivo::testing::TestApp {
 public:
  FrenchApp() {
    const char* was = std::getenv("LANGUAGE");
    saved_ = was ? was : "";
    setenv("LANGUAGE", "fr", 1);
  }
  ~FrenchApp() override { saved_.empty() ? unsetenv("LANGUAGE") : setenv("LANGUAGE", saved_.c_str(), 1); }
  const platform::files::ResourceBundle* resourceBundle() const override { return &bundle_; }

 private:
  std::string saved_;
  platform::files::ResourceBundle bundle_{"resources/PDFViewerResources.bundle"};
};

TEST(ViewerTexts, AccessorsAndTheLookupAgreeInTheUsersLanguage) {
  KNApp::Register(new FrenchApp);
  EXPECT_EQ(PVString::IDS_OK_STR(), localizedString("IDS_OK_STR"));
  EXPECT_EQ(PVString::IDS_DONE_BUTTON(), "Terminé");
  EXPECT_EQ(PVString::IDS_UNDO_ROTATE_PAGE(), localizedString("IDS_UNDO_ROTATE_PAGE"));
  EXPECT_EQ(PVString::IDS_REDO_SHORT_STRING_FREEFORM_THICKNESS(), "Rétablir l'épaisseur");
  EXPECT_EQ(viewerString("IDS_NOT_A_KEY"), "IDS_NOT_A_KEY");
  // Keys outside the table keep their English texts.
  EXPECT_EQ(viewerString("IDS_PASSWORD_DIALOG_TITLE"), "Password");
  KNApp::Destroy();
}

}  // namespace
}  // namespace folivo
