// libFuzzer harness of the form scripts' engine: the input is the scripts
// of a fixed form (stand-ins of the exported objects, the form function
// library loaded), run as the host runs them (wrapped, for a calculate, a
// keystroke and a format event). Nothing may crash, and every case must end
// within the CPU budget and the memory limit of each evaluation. Under the
// sanitizers the process settles near 1.7 GB after many stopped runaway
// cases (the allocator's quarantine and caches; measured: no growth beyond
// over 40 contexts made and dropped), hence the harness's larger RSS limit
// (tests/fixtures/fuzz/form_scripts.options).
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/javascript/context.h"

namespace {

constexpr const char* kFuzzLibraryFolder = "resources/PDFViewerResources.bundle/JavaScript/";

constexpr const char* kFixedForm = R"(
var fields = {};
function Field(name, value) { this.name = name; this.value = value; this.textColor = null; }
Field.prototype.getArray = function () { return [this]; };
Field.prototype.setFocus = function () {};
Field.prototype.setValueWillFail = function () { return false; };
["a", "b", "c"].forEach(function (n, i) { fields[n] = new Field(n, String(i + 1)); });
var KNJavaScriptEvent = { value: "", change: "", rc: true, willCommit: false, selStart: -1, selEnd: -1,
                          target: null, source: null, targetName: "a" };
var KNJavaScriptApp = { alert: function () { return 1; }, language: "ENU", platform: "Linux" };
var KNJavaScriptLorrinString = { get: function (k) { return k + " %s %s"; } };
var KNJavaScriptDoc = { getField: function (n) { return fields[n] || null; }, numFields: 3,
                        getNthFieldName: function (i) { return ["a", "b", "c"][i] || null; },
                        resetForm: function () {}, submitForm: function () {}, pageIndex: 0 };
var KNJavaScriptLogger = { logError: function () {} };
)";

std::string fuzzLibraryFile(const char* name) {
  std::ifstream in(std::string(kFuzzLibraryFolder) + name);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string wrapped(const std::string& script) {
  return "try { " + script + "\n} catch(error) { KNJavaScriptLogger.logError(error); }";
}

}  // namespace

// The harness's body (the seeds' test calls it too).
int formScriptsFuzzOneInput(const std::uint8_t* data, std::size_t size) {
  static bool stopped = false;
  const auto make = [] {
    auto made = platform::javascript::Context::create();
    made->setExceptionHandler([](platform::javascript::Context&, const platform::javascript::Exception& e) {
      if (e.timeLimit || e.memoryLimit) stopped = true;
    });
    made->evaluate(kFixedForm);
    for (const char* file : {"utils.js", "globals.js", "forms.js"}) made->evaluate(wrapped(fuzzLibraryFile(file)));
    return made;
  };
  static std::unique_ptr<platform::javascript::Context> context = make();
  const std::string script(reinterpret_cast<const char*>(data), size);
  for (const char* event : {"KNJavaScriptEvent.willCommit = false; KNJavaScriptEvent.value = 'a1';",
                            "KNJavaScriptEvent.willCommit = true; KNJavaScriptEvent.change = '';",
                            "KNJavaScriptEvent.rc = true; KNJavaScriptEvent.value = '1234.5';"}) {
    context->evaluate(event);
    context->evaluate(wrapped(script));
    if (stopped) break;
  }
  // As the host does with a stopped document's scripts: none runs after.
  // What the stopped case kept goes with its context: a collection would
  // not come (the engine collects after as much again is allocated, which
  // the memory limit stops first).
  if (stopped) {
    context.reset();
    context = make();
    stopped = false;
  }
  return 0;
}

#ifndef FOLIVO_FORM_SCRIPTS_FUZZ_SEEDS
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Short limits: many cases run.
  static const bool limits = [] {
    platform::javascript::SetTimeBudget(std::chrono::milliseconds(200));
    platform::javascript::SetMemoryLimit(std::size_t{64} << 20);
    return true;
  }();
  (void)limits;
  return formScriptsFuzzOneInput(data, size);
}
#endif
