// The widget handler over small forms opened for real: taps and long
// presses, activation and the end of editing, navigation, undo steps,
// permissions and the document events.
#include "viewer/forms/kn_widget_handler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/pdf_writer.h"
#include "viewer/forms/testing/form_fixture.h"

namespace folivo::testing {
namespace {

// Page 0 (200 x 200): text field "name" [20 150 120 170], a signature
// field [20 100 120 120], check box "agree" [20 50 40 70]; page 1: the
// text field "addr" with two kid widgets [20 20 120 40] and [20 60 120 80].
std::string BasicForm(const std::string& extra_field_entries = "") {
  return WritePdf({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>",
      "<< /Type /Pages /Kids [4 0 R 5 0 R] /Count 2 >>",
      "<< /Fields [6 0 R 7 0 R 8 0 R 9 0 R] /DA (/Helv 0 Tf 0 g) >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [6 0 R 7 0 R 8 0 R] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [10 0 R 11 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Ann) /Rect [20 150 120 170] /P 4 0 R " +
          extra_field_entries + " >>",
      "<< /Type /Annot /Subtype /Widget /FT /Sig /T (sig) /Rect [20 100 120 120] /P 4 0 R >>",
      "<< /Type /Annot /Subtype /Widget /FT /Btn /T (agree) /Rect [20 50 40 70] /P 4 0 R /AS /Off >>",
      "<< /FT /Tx /T (addr) /V (Main St) /Kids [10 0 R 11 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /Parent 9 0 R /Rect [20 20 120 40] /P 5 0 R >>",
      "<< /Type /Annot /Subtype /Widget /Parent 9 0 R /Rect [20 60 120 80] /P 5 0 R >>",
  });
}

using WidgetHandler = FormFixture;

TEST_F(WidgetHandler, ATapOnATextFieldActivatesItAndATapElsewhereEndsIt) {
  open(BasicForm());
  tap(canvasPoint(0, 70, 160));
  settle();
  ASSERT_TRUE(handler->getCurrentField());
  EXPECT_EQ(handler->getCurrentField()->getFullyQualifiedName(), "name");
  EXPECT_EQ(view->getActiveHandler(), handler);
  EXPECT_EQ(tool->events, (std::vector<std::string>{"attach 0"}));
  // The hit page, point and type are cleared, the hit field kept.
  EXPECT_TRUE(handler->getHitPage().empty());
  EXPECT_TRUE(handler->getHitFieldType().isNull());
  EXPECT_TRUE(handler->getHitField());

  tap(canvasPoint(0, 190, 10));
  settle();
  EXPECT_FALSE(handler->getCurrentField());
  EXPECT_EQ(view->getActiveHandler(), nullptr);
  EXPECT_EQ(tool->events, (std::vector<std::string>{"attach 0", "detach"}));
}

}  // namespace
}  // namespace folivo::testing
