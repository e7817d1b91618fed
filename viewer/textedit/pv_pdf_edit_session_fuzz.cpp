// libFuzzer harness of the paragraph editor's web session: the input is
// what the page answers and what the print machinery writes. Its fields,
// split at NUL bytes, are the answers to gWidth, gHeight, gInputDetected,
// the font name, size and colour queries and the selection rectangle, then
// the printed PDF's bytes (the rest). The session shows the page, runs
// every toolbar command, parses the selection and prints to commit; damage
// must end in refusals, never a crash, a hang or unbounded memory.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/scripted_web_page_host.h"
#include "platform/ui/ui_test_support.h"
#include "viewer/comments/pv_pdf_edit_font_utils.h"
#include "viewer/textedit/pv_pdf_edit_script.h"
#include "viewer/textedit/pv_pdf_edit_web_session.h"

namespace pdf_edit_session_fuzz {

// Answers whether the print was accepted.
inline bool RunSessionInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> fields;
  for (int i = 0; i < 7; ++i) {
    const std::size_t end = input.find('\0');
    fields.emplace_back(input.substr(0, end));
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
  }
  const std::string printed(input);

  static const bool cache = [] {
    static char folder[] = "/tmp/folivo-edit-session-fuzz-XXXXXX";
    if (!mkdtemp(folder)) return false;
    setenv("XDG_CACHE_HOME", folder, 1);
    return true;
  }();
  (void)cache;
  platform::ui::testing::ManualMainLoop main;
  const folivo::PVPDFEditFontUtils fonts({{"Sans-Regular", "Sans", 0}, {"Sans-Bold", "Sans", 0}});
  folivo::PVPDFEditWebSession session({}, fonts, {{"Sans-Regular", 0}, {"Sans-Bold", 1}});
  session.open("/nonexistent", "<html><body>", "<div id=\"container_span\"></div>", 1, 400, true);
  main.loop.RunUntilIdle();
  platform::ui::ScriptedWebPageHost& page = *platform::ui::ScriptedWebPageHost::Of(*session.webView());
  page.AnswerText("gWidth", fields[0]);
  page.AnswerText("gHeight", fields[1]);
  page.AnswerText("gInputDetected", fields[2]);
  page.AnswerText("document.queryCommandValue(\"fontName\")", fields[3]);
  page.AnswerText("document.queryCommandValue(\"fontSize\")", fields[4]);
  page.AnswerText("document.queryCommandValue('fontSize')", fields[4]);
  page.AnswerText("document.queryCommandValue(\"foreColor\")", fields[5]);
  page.PostMessage("pdfedit", "pdfedit:sizeChanged");
  page.PostMessage("pdfedit", "pdfedit:heightChanged");
  session.setState(folivo::PDFEditState::Typing);
  session.applyBold();
  session.applyItalic();
  session.fontSizeUp();
  session.fontSizeDown();
  session.applyFontName(fields[3]);
  main.loop.RunUntilIdle();
  (void)folivo::ParsePDFEditSelection(fields[6]);
  page.set_printed_pdf(printed);
  bool accepted = false;
  session.printParagraph({0, 0, 100, 20}, static_cast<std::int32_t>(size % 4) * 90, 1,
                         [&](std::optional<folivo::PDFEditPrintedParagraph> p) { accepted = p.has_value(); });
  main.loop.RunUntilIdle();
  session.close();
  return accepted;
}

}  // namespace pdf_edit_session_fuzz

#ifndef FOLIVO_PDF_EDIT_SESSION_FUZZ_SEEDS
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  pdf_edit_session_fuzz::RunSessionInput(data, size);
  return 0;
}
#endif
