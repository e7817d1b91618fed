// The graphics-state consumer: save levels, text matrices, fonts through
// the document's fonts, form XObjects (matrices, resources, marked
// content, cycles and runaway nesting) and optional content.
#include "engine/content/gstate_consumer.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <exception>
#include <sstream>

#include "engine/content/document_fonts.h"
#include "engine/store/byte_string_data.h"
#include "engine/content/testing/form_chains.h"
#include "engine/content/testing/gstate_probe.h"
#include "engine/foundation/base/exceptions.h"

namespace morvane::pdf::render {
namespace {

using content::testing::ProbePage;
using content::testing::StateProbe;
using content::testing::TestDocument;
using store::testing::StreamObject;

// A page (3) with the content and resources given, and further objects.
std::map<std::int32_t, std::string> PageDocument(const std::string& content,
                                                 const std::string& resources = "<< >>",
                                                 std::map<std::int32_t, std::string> more = {},
                                                 const std::string& catalog_extra = "") {
  more[1] = "<< /Type /Catalog /Pages 2 0 R " + catalog_extra + " >>";
  more[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
  more[3] = "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources " + resources + " >>";
  more[4] = StreamObject("", content);
  return more;
}

std::string ProbeNumber(double v) {
  std::ostringstream out;
  out << v;
  return out.str();
}

TEST(GStateConsumer, SaveLevels) {
  TestDocument document(PageDocument("q 5 w q /a sh Q /b sh Q /c sh Q /d sh"));
  EXPECT_EQ(ProbePage(document, 3,
                      [](StateProbe& p) {
                        return ProbeNumber(p.GetGStateDepth()) + "/" + ProbeNumber(p.state().line_width);
                      }),
            // The page's own opening q counts one level; a Q more than q leaves it open.
            "a:3/5 b:2/5 c:1/1 d:1/1 ");
}

TEST(GStateConsumer, TextMatrices) {
  const auto line = [](StateProbe& p) {
    return ProbeNumber(p.text_line_matrix().e) + "," + ProbeNumber(p.text_line_matrix().f) + "/" +
           ProbeNumber(p.state().negated_leading);
  };
  const struct {
    const char* content;
    const char* expected;
  } cases[] = {
      // TD sets the leading that T* moves by, as Td with the same operands.
      {"BT 0 -14 TD /a sh T* /b sh ET", "a:0,-14/-14 b:0,-28/-14 "},
      {"BT 3 0 Td 2 0 Td /a sh ET", "a:5,0/0 "},
      {"BT 1 0 0 1 7 8 Tm T* /a sh ET", "a:7,8/0 "},
      // BT starts from the identity whatever the last text object left.
      {"BT 5 5 Td ET BT /a sh ET", "a:0,0/0 "},
  };
  for (const auto& c : cases) {
    TestDocument document(PageDocument(c.content));
    EXPECT_EQ(ProbePage(document, 3, line), c.expected) << c.content;
  }
}

// Logs each text-showing call with the state it meets.
class TextProbe : public StateProbe {
 public:
  using StateProbe::StateProbe;
  void ShowText(const std::uint8_t*, std::uint64_t length,
                content::TextExtentCache& cache) override {
    log += "Tj " + std::to_string(length) + State() + Cache(cache);
  }
  void ShowTextArray(const content::ParserOperand* elements, std::uint64_t count,
                     content::TextExtentCache& cache) override {
    log += "TJ";
    for (std::uint64_t i = 0; i < count; ++i)
      log += elements[i].kind == store::ObjectKind::kString
                 ? " (" + std::string(elements[i].bytes->view()) + ")"
                 : " " + ProbeNumber(elements[i].real);
    log += State() + Cache(cache);
  }

 private:
  std::string State() {
    return " at " + ProbeNumber(text_line_matrix().f) + " Tw " +
           ProbeNumber(state().word_spacing) + " Tc " + ProbeNumber(state().char_spacing);
  }
  static std::string Cache(const content::TextExtentCache& cache) {
    return cache.x == -DBL_MAX && cache.width == DBL_MAX && cache.end_x == 0 ? "; " : " used; ";
  }
};

TEST(GStateConsumer, TextShowingEntries) {
  const struct {
    const char* content;
    const char* expected;
  } cases[] = {
      {"BT 14 TL (abc) Tj (abc) ' ET", "Tj 3 at 0 Tw 0 Tc 0; Tj 3 at -14 Tw 0 Tc 0; "},
      // " sets the spacings, moves to the next line, then shows.
      {"BT 10 TL 1 2 (x) \" ET", "Tj 1 at -10 Tw 1 Tc 2; "},
      {"BT [(A) -120 (B) 3.5] TJ ET", "TJ (A) -120 (B) 3.5 at 0 Tw 0 Tc 0; "},
      // Empty strings and arrays still reach the consumer.
      {"BT () Tj [] TJ ET", "Tj 0 at 0 Tw 0 Tc 0; TJ at 0 Tw 0 Tc 0; "},
  };
  for (const auto& c : cases) {
    TestDocument document(PageDocument(c.content));
    mvk::transient_heap_scope scope;
    auto list = document::MakePageDisplayList(document.Dict(3), &document.caches());
    GStateConsumerContextImpl<GState> context(nullptr);
    TextProbe probe(&document.caches(), context, &list->content_record(),
                    [](StateProbe&) { return ""; });
    probe.PlayDisplayList(*list);
    EXPECT_EQ(probe.log, c.expected) << c.content;
  }
}

// Fonts whose identity is all a test looks at: no font object is made.
class FakeFonts : public content::DocumentFonts {
 public:
  static const text::PDFFont* Tag(int n) {
    static const int tags[3] = {};
    return reinterpret_cast<const text::PDFFont*>(&tags[n]);
  }
  std::shared_ptr<const text::PDFFont> GetFont(const store::Dictionary& font) override {
    return {std::shared_ptr<void>(), Tag(font.GetInteger("Tag", 0))};
  }
  std::shared_ptr<const text::PDFFont> GetDefaultFont() override {
    return {std::shared_ptr<void>(), Tag(2)};
  }
};

content::DocumentFonts& TheFakeFonts(document::DocumentCaches&) {
  static FakeFonts fonts;
  return fonts;
}

std::string FontOf(StateProbe& p) {
  std::string which = "none";
  for (int n = 0; n < 3; ++n)
    if (p.state().has_font() && p.state().GetFont().get() == FakeFonts::Tag(n))
      which = std::to_string(n);
  return which + "@" + ProbeNumber(p.state().font_size());
}

TEST(GStateConsumer, FontsFromTheDocument) {
  const auto resources =
      "<< /Font << /F1 5 0 R >> /ExtGState << /G1 << /Font [6 0 R 9] >> >> >>";
  const std::map<std::int32_t, std::string> fonts = {{5, "<< /Type /Font /Tag 1 >>"},
                                                     {6, "<< /Type /Font /Tag 0 >>"}};
  const std::string content = "BT /a sh /F1 12 Tf /b sh /F9 11 Tf /c sh /G1 gs /d sh ET";
  {
    // Without the font layer every document answers no font.
    TestDocument document(PageDocument(content, resources, fonts));
    EXPECT_EQ(ProbePage(document, 3, FontOf), "a:none@0 b:none@12 c:none@11 d:none@9 ");
  }
  content::InstallDocumentFontsFactory(&TheFakeFonts);
  TestDocument document(PageDocument(content, resources, fonts));
  // A name missing from the resources gives the default font.
  EXPECT_EQ(ProbePage(document, 3, FontOf), "a:none@0 b:1@12 c:2@11 d:0@9 ");
  content::InstallDocumentFontsFactory(nullptr);
}

std::string CtmAndDefaultSpace(StateProbe& p) {
  const Matrix& m = p.state().ctm();
  return ProbeNumber(m.a) + "," + ProbeNumber(m.e) + "/" + ProbeNumber(p.default_space_matrix().a);
}

TEST(GStateConsumer, FormsAndTheirMatrices) {
  TestDocument document(PageDocument(
      "2 0 0 2 1 0 cm /Plain Do /Scaled Do /a sh", "<< /XObject << /Plain 5 0 R /Scaled 6 0 R >> >>",
      {{5, StreamObject("/Subtype /Form /BBox [0 0 10 10]", "/p sh")},
       {6, StreamObject("/Subtype /Form /BBox [0 0 10 10] /Matrix [2 0 0 2 0 0]", "/s sh")}}));
  EXPECT_EQ(ProbePage(document, 3, CtmAndDefaultSpace), "p:2,1/2 s:4,1/4 a:2,1/1 ");
}

std::string ResourcesIdOf(StateProbe& p) {
  const std::optional<store::Dictionary> r = p.state().content_record->GetResources();
  return r ? std::to_string(r->GetInteger("Id", 0)) : "none";
}

TEST(GStateConsumer, FormResources) {
  // Forms without Resources use the page's, however deep; a form's own
  // resources hold for it alone.
  TestDocument document(PageDocument(
      "/x sh /A Do /B Do", "<< /Id 1 /XObject << /A 5 0 R /B 7 0 R /C 6 0 R >> >>",
      {{5, StreamObject("/Subtype /Form /BBox [0 0 1 1]", "/a sh /C Do")},
       {6, StreamObject("/Subtype /Form /BBox [0 0 1 1]", "/c sh")},
       {7, StreamObject("/Subtype /Form /BBox [0 0 1 1] /Resources << /Id 2 /XObject << /C 6 0 R >> >>",
                        "/b sh /C Do")}}));
  EXPECT_EQ(ProbePage(document, 3, ResourcesIdOf), "x:1 a:1 c:1 b:2 c:1 ");
}

TEST(GStateConsumer, FormsKeepMarkedContentToThemselves) {
  const auto visible = [](StateProbe& p) { return p.IsMarkedContentVisible() ? "shown" : "hidden"; };
  TestDocument document(PageDocument(
      "/A Do /a sh /OC /Off BDC /A Do /b sh EMC /c sh",
      "<< /XObject << /A 5 0 R >> /Properties << /Off 10 0 R >> >>",
      {{5, StreamObject("/Subtype /Form /BBox [0 0 1 1] /Resources << /Properties << /Off 10 0 R >> >>",
                        "/in sh /OC /Off BDC /P BMC")},
       {10, "<< /Type /OCG /Name (off) >>"}},
      "/OCProperties << /OCGs [10 0 R] /D << /OFF [10 0 R] >> >>"));
  // The form's open sections end with it; a form in a hidden section is
  // not played.
  EXPECT_EQ(ProbePage(document, 3, visible), "in:shown a:shown hidden A b:hidden c:shown ");
}

// Forms that each draw the next twice, sixty deep, would play 2^60 times:
// in boxes without area they are not played at all (not even the first),
// in boxes with area the page's one budget ends them, and the page with
// them, reported as content too complex. A budget of 100,000 is some fifty
// form plays.
TEST(GStateConsumer, FormsWithoutAreaAreNotPlayedAndOneBudgetEndsRunawayForms) {
  const content::testing::OperatorBudget budget(100000);
  const struct {
    const char* box;
    const char* log;
    bool too_complex;
  } cases[] = {
      {"[0 0 0 0]", "a:1 b:1 ", false},
      {"[5 5 5 50]", "a:1 b:1 ", false},
      {"[0 0 100 100]", "a:1 ", true},
  };
  for (const auto& c : cases) {
    TestDocument document(content::testing::FormChain(60, c.box, true, "/a sh /F Do /b sh"));
    mvk::transient_heap_scope scope;
    auto list = document::MakePageDisplayList(document.Dict(3), &document.caches());
    GStateConsumerContextImpl<GState> context(nullptr);
    StateProbe probe(&document.caches(), context, &list->content_record(),
                     [](StateProbe& p) { return ProbeNumber(p.state().line_width); });
    std::exception_ptr stopped;
    try {
      probe.PlayDisplayList(*list);
    } catch (...) {
      stopped = std::current_exception();
    }
    EXPECT_EQ(probe.log, c.log) << c.box;
    for (const std::exception_ptr& failure : {stopped, probe.first_failure()}) {
      EXPECT_EQ(static_cast<bool>(failure), c.too_complex) << c.box;
      if (failure) {
        EXPECT_THROW(std::rethrow_exception(failure), mvk::content_too_complex);
      }
    }
  }
}

TEST(GStateConsumer, CyclesAndRunawayNestingLoseOnlyTheForm) {
  std::map<std::int32_t, std::string> objects = {
      {5, StreamObject("/Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /Self 5 0 R >> >>",
                       "/self sh /Self Do")}};
  // A chain of 200 forms, each invoking the next.
  for (int i = 0; i < 200; ++i) {
    objects[100 + i] = StreamObject(
        "/Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /Next " +
            std::to_string(101 + i) + " 0 R >> >>",
        i == 199 ? "/bottom sh" : "/Next Do");
  }
  TestDocument document(PageDocument("1 w /Self Do /a sh /Chain Do /b sh",
                                     "<< /XObject << /Self 5 0 R /Chain 100 0 R >> >>", objects));
  const std::string log = ProbePage(
      document, 3, [](StateProbe& p) { return ProbeNumber(p.state().line_width); });
  EXPECT_EQ(log, "self:1 a:1 b:1 failure ");
}

// A W that a form's content ends with, no path painted after it, clips by
// the next path played after the Do (past the Do's Q, through forms that
// invoke the form, past a form whose box has no area), once, as other
// readers draw such pages; a path's own W keeps its rule, and a form that
// paints its clip path leaves nothing.
TEST(GStateConsumer, AClipAFormLeavesPendingGoesToTheNextPathPainted) {
  // Logs each path's clip rule.
  class ClipProbe : public StateProbe {
   public:
    using StateProbe::StateProbe;
    void DoPath(content::PlaybackCursor& cursor, bool wanted, PathIterator begin, PathIterator end,
                bool stroke, int fill_rule, int clip_rule) override {
      log += std::to_string(clip_rule) + " ";
      StateProbe::DoPath(cursor, wanted, begin, end, stroke, fill_rule, clip_rule);
    }
  };
  const struct {
    const char* form;
    const char* page;
    const char* clips;  // 0 nonzero, 1 even-odd, 2 none
  } cases[] = {
      {"0 0 5 5 re W", "/F Do 1 1 2 2 re f 3 3 1 1 re f", "0 2 "},
      {"1 1 m 4 4 l 1 4 l W*", "q /F Do Q 1 1 2 2 re S 3 3 1 1 re f", "1 2 "},
      {"0 0 5 5 re f W", "/N Do 1 1 2 2 re n", "2 0 "},
      {"0 0 5 5 re W*", "/F Do 1 1 2 2 re W n", "0 "},
      {"0 0 5 5 re W n", "/F Do 1 1 2 2 re f", "0 2 "},
      // A form whose box has no area draws nothing, yet what its content
      // leaves pending still is: a W alone, one after a level, one in a
      // level that ends.
      {"W", "q /Z Do Q 1 1 2 2 re f 3 3 1 1 re f", "0 2 "},
      {"q BT ET Q W*", "/Z Do 1 1 2 2 re f", "1 "},
      {"q 0 0 5 5 re W Q", "q q /Z Do Q Q 1 1 2 2 re f", "0 "},
      {"0 0 5 5 re W n", "/Z Do 1 1 2 2 re f", "2 "},
  };
  for (const auto& c : cases) {
    TestDocument document(PageDocument(
        c.page, "<< /XObject << /F 5 0 R /N 6 0 R /Z 7 0 R >> >>",
        {{5, StreamObject("/Subtype /Form /BBox [0 0 10 10]", c.form)},
         {7, StreamObject("/Subtype /Form /BBox [0 0 0 0]", c.form)},
         {6, StreamObject("/Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << /F 5 0 R "
                          ">> >>",
                          "/F Do")}}));
    EXPECT_EQ(ProbePage<ClipProbe>(document, 3, {}), c.clips) << c.form << " | " << c.page;
  }
}

// Optional content: what a BDC section tagged OC over property list /oc
// shows, under the catalog's configuration.
TEST(OptionalContent, Configurations) {
  const std::map<std::int32_t, std::string> groups = {
      {10, "<< /Type /OCG /Name (g1) >>"},
      {11, "<< /Type /OCG /Name (g2) >>"},
      {12, "<< /Type /OCG /Name (g3) >>"},
  };
  const struct {
    const char* properties;  // the OC value of /oc
    const char* configuration;
    bool visible;
  } cases[] = {
      {"10 0 R", "", true},
      {"10 0 R", "/OCProperties << /OCGs [10 0 R 11 0 R] >>", true},
      {"10 0 R", "/OCProperties << /OCGs [10 0 R 11 0 R] /D << /BaseState /OFF /ON [10 0 R] >> >>", true},
      {"11 0 R", "/OCProperties << /OCGs [10 0 R 11 0 R] /D << /BaseState /OFF /ON [10 0 R] >> >>", false},
      // A group the configuration does not list is on.
      {"12 0 R", "/OCProperties << /OCGs [10 0 R 11 0 R] /D << /BaseState /OFF >> >>", true},
      {"10 0 R", "/OCProperties << /OCGs [10 0 R] /D << /ON [10 0 R] /OFF [10 0 R] >> >>", false},
      {"10 0 R", "/OCProperties << /OCGs [10 0 R] /D << /BaseState /Unchanged >> >>", true},
      // Membership dictionaries.
      {"<< /Type /OCMD /P /AnyOff /OCGs [10 0 R 11 0 R] >>",
       "/OCProperties << /OCGs [10 0 R 11 0 R] /D << /OFF [10 0 R] >> >>", true},
      {"<< /Type /OCMD /P /AnyOff /OCGs [10 0 R 11 0 R] >>",
       "/OCProperties << /OCGs [10 0 R 11 0 R] /D << >> >>", false},
      {"<< /Type /OCMD /P /AllOff /OCGs 10 0 R >>",
       "/OCProperties << /OCGs [10 0 R] /D << /OFF [10 0 R] >> >>", true},
      {"<< /Type /OCMD /P /AllOff /OCGs 10 0 R >>", "/OCProperties << /OCGs [10 0 R] /D << >> >>",
       false},
      {"<< /Type /OCMD /OCGs [] >>", "", false},
      {"<< /Type /OCMD /P /AnyOn /OCGs [] >>", "", false},
      {"<< /Type /OCMD /P /AllOn /OCGs [] >>", "", true},
      {"<< /Type /OCMD >>", "", true},
      {"<< /Name (no type) >>", "", true},
  };
  for (const auto& c : cases) {
    auto objects = groups;
    TestDocument document(PageDocument(
        "/OC /oc BDC /a sh EMC /OC /absent BDC /b sh EMC",
        std::string("<< /Properties << /oc ") + c.properties + " >> >>", objects, c.configuration));
    EXPECT_EQ(ProbePage(document, 3,
                        [](StateProbe& p) { return p.IsMarkedContentVisible() ? "1" : "0"; }),
              std::string("a:") + (c.visible ? "1" : "0") + " b:1 ")
        << c.properties << " under " << c.configuration;
  }
}

TEST(OptionalContent, MalformedConfigurationIsReportedOnceAndIgnored) {
  TestDocument document(PageDocument(
      "/OC /oc BDC /a sh /b sh EMC", "<< /Properties << /oc 10 0 R >> >>",
      {{10, "<< /Type /OCG /Name (g1) >>"}},
      "/OCProperties << /OCGs [10 0 R] /D << /BaseState /Foo /OFF [10 0 R] >> >>"));
  EXPECT_EQ(ProbePage(document, 3,
                      [](StateProbe& p) { return p.IsMarkedContentVisible() ? "1" : "0"; }),
            "a:1 b:1 failure ");
}

TEST(OptionalContent, HiddenFormsAreNeverBuilt) {
  // The hidden form's content could not even be decoded.
  TestDocument document(PageDocument(
      "/Hidden Do /a sh", "<< /XObject << /Hidden 5 0 R >> >>",
      {{5, StreamObject("/Subtype /Form /BBox [0 0 1 1] /OC 10 0 R /Filter /FlateDecode", "junk")},
       {10, "<< /Type /OCG /Name (g1) >>"}},
      "/OCProperties << /OCGs [10 0 R] /D << /OFF [10 0 R] >> >>"));
  EXPECT_EQ(ProbePage(document, 3, [](StateProbe&) { return ""; }), "hidden Hidden a: ");
}

}  // namespace
}  // namespace morvane::pdf::render
