/*
 * Runs small scripts in real contexts and checks what comes back to native code and what the
 * exception handler hears. Each test builds its context through one helper, which asks for a short
 * process-wide time budget and attaches a handler that records exceptions; the test then evaluates
 * scripts and compares both the returned values and the recorded list. Native functions and a
 * small native class are exported to exercise calls from script into C++ and back. The time budget
 * and the memory limit are shared by the whole process, so tests depend on the budget being set
 * before any context exists and on the limit being put back after use.
 */
#include "platform/javascript/context.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace platform::javascript {
namespace {

using std::chrono::milliseconds;

// A short budget for the whole program, fixed before its first context.
constexpr milliseconds kTestBudget{200};

// What the handler heard, in order. Tests clear it between steps, so a size of one means exactly
// one report for the step just run.
struct Recorded {
  std::vector<Exception> exceptions;
};

// The handler keeps a reference to the recorder, so the recorder must outlive the context; callers
// declare it first, and locals are destroyed in reverse order.
std::unique_ptr<Context> makeContext(Recorded& recorded) {
  // The result is ignored on purpose: the call succeeds only before the process's first context
  // and returns false afterwards, when the same budget is already in force. Calling it here lets
  // the tests run in any order or singly.
  SetTimeBudget(kTestBudget);
  auto context = Context::create();
  EXPECT_TRUE(context);
  context->setExceptionHandler([&recorded](Context&, const Exception& e) { recorded.exceptions.push_back(e); });
  return context;
}

TEST(JavaScriptContext, TheBudgetIsFixedByTheFirstContext) {
  Recorded recorded;
  auto context = makeContext(recorded);
  EXPECT_EQ(TimeBudget(), kTestBudget);
  // A context exists by now, so a valid budget of 5000 ms is refused too, and the next line checks
  // that the refusal left 200 ms in place.
  EXPECT_FALSE(SetTimeBudget(milliseconds{5000}));
  EXPECT_EQ(TimeBudget(), kTestBudget);
}

TEST(JavaScriptContext, ValuesCrossAsTheBridgeConvertsThem) {
  Recorded recorded;
  auto context = makeContext(recorded);
  Context& c = *context;
  // Text: UTF-8 both ways; text that is not UTF-8 arrives as "".
  EXPECT_EQ(c.string("gr\xC3\xBC\xC3\x9F").toString(), "gr\xC3\xBC\xC3\x9F");
  EXPECT_EQ(c.string(std::string_view("\xFF\xFEz", 3)).toString(), "");
  // 0xC3 opens a two-byte sequence that never ends. The whole text becomes empty; the valid "a"
  // before it is not kept.
  EXPECT_EQ(c.string(std::string_view("a\xC3", 2)).toString(), "");
  // The length is given explicitly because a plain C string would end at the zero byte and lose
  // the "b".
  EXPECT_EQ(c.string(std::string_view("a\0b", 3)).toString(), std::string("a\0b", 3));
  c.setGlobal("s", c.string("\xE2\x82\xAC"));
  // The three UTF-8 bytes are one character, and script strings count UTF-16 units, hence 1 and
  // not 3.
  EXPECT_EQ(c.evaluate("s.length").toNumber(), 1);
  EXPECT_TRUE(c.stringOrNull(std::optional<std::string>()).isNull());
  // Numbers, booleans.
  EXPECT_EQ(c.evaluate("1.5 * 2").toNumber(), 3);
  EXPECT_TRUE(c.evaluate("1 < 2").isBoolean());
  EXPECT_TRUE(c.evaluate("1 < 2").toBoolean());
  // Arrays both ways, elements converted.
  c.setGlobal("a", c.array(std::vector<Value>{c.number(1), c.string("two"), c.null(), Value()}));
  // A default-made Value arrives as undefined, distinct from the null before it, and still takes
  // up a slot, so the length is 4.
  EXPECT_EQ(c.evaluate("a.length + ':' + typeof a[0] + ':' + a[1] + ':' + (a[2] === null) + ':' + (a[3] === undefined)")
                .toString(),
            "4:number:two:true:true");
  const std::vector<Value> elements = c.evaluate("['x', 2, [3], null]").toArray();
  ASSERT_EQ(elements.size(), 4u);
  EXPECT_EQ(elements[0].asString(), "x");
  // asString answers only for real strings and does not convert the number 2, unlike toString.
  EXPECT_EQ(elements[1].asString(), std::nullopt);
  EXPECT_EQ(elements[1].toNumber(), 2);
  EXPECT_TRUE(elements[2].isArray());
  EXPECT_TRUE(elements[3].isNull());
  EXPECT_TRUE(c.evaluate("'not an array'").toArray().empty());
  // Null and undefined are both absent.
  EXPECT_TRUE(c.evaluate("null").isNullish());
  EXPECT_TRUE(c.evaluate("undefined").isNullish());
  EXPECT_TRUE(Value().isNullish());
  EXPECT_FALSE(c.evaluate("0").isNullish());
  EXPECT_FALSE(c.evaluate("''").isNullish());
  EXPECT_TRUE(recorded.exceptions.empty());
}

TEST(JavaScriptContext, SourceThatIsNotUtf8RunsAsTheEmptyScript) {
  Recorded recorded;
  auto context = makeContext(recorded);
  // 0xE9 followed by a quote is not valid UTF-8. Had any part run, the result would be 42.
  EXPECT_TRUE(context->evaluate("var x = 'caf\xE9'; 42").isUndefined());
  // typeof is used because it does not throw for an undeclared name, so this check adds nothing to
  // the recorded exceptions.
  EXPECT_TRUE(context->evaluate("typeof x").toString() == "undefined");
  EXPECT_TRUE(recorded.exceptions.empty());
}

TEST(JavaScriptContext, TheHandlerHearsNameAndMessageOfUncaughtExceptions) {
  Recorded recorded;
  auto context = makeContext(recorded);
  struct Case {
    const char* source;
    std::optional<std::string> name, message;
  };
  const Case cases[] = {
      {"throw new TypeError('bad type')", "TypeError", "bad type"},
      {"throw new Error('plain')", "Error", "plain"},
      {"null.x", "TypeError", std::nullopt},  // message checked as present below
      {"function (", "SyntaxError", std::nullopt},
      {"throw 'a plain string'", std::nullopt, std::nullopt},
      {"throw 7", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    recorded.exceptions.clear();
    EXPECT_TRUE(context->evaluate(c.source).isUndefined()) << c.source;
    ASSERT_EQ(recorded.exceptions.size(), 1u) << c.source;
    const Exception& e = recorded.exceptions[0];
    EXPECT_EQ(e.name, c.name) << c.source;
    // Cases without an expected message skip the comparison, since the engine words those errors
    // itself; the check below still requires some text whenever a name is expected.
    if (c.message) {
      EXPECT_EQ(e.message, c.message) << c.source;
    }
    if (c.name) {
      EXPECT_TRUE(e.message && !e.message->empty()) << c.source;
    }
    EXPECT_FALSE(e.timeLimit);
  }
  // Caught exceptions reach nobody; the name and message of a thrown value.
  recorded.exceptions.clear();
  // The caught object is handed out as the script's last value, so fromValue can be tried on it
  // directly, without the handler.
  const Value thrown = context->evaluate("var t; try { throw {name: 'Mine', message: 7}; } catch (e) { t = e; } t");
  EXPECT_TRUE(recorded.exceptions.empty());
  const Exception e = Exception::fromValue(thrown);
  EXPECT_EQ(e.name, "Mine");
  EXPECT_EQ(e.message, std::nullopt);  // not a string
  EXPECT_EQ(Exception::fromValue(context->string("x")).name, std::nullopt);
}

// The callbacks below cast NativeObject to this type unchecked, which holds because only Counter
// objects are wrapped with that class.
class Counter : public NativeObject {
 public:
  int count = 0;
  std::string label = "start";
};

TEST(JavaScriptContext, NativeClassesHavePropertiesAndMethods) {
  Recorded recorded;
  auto context = makeContext(recorded);
  Context& c = *context;
  NativeClass& counterClass = c.defineClass("Counter");
  counterClass
      .property("count", [](Context& cx, NativeObject& o) { return cx.number(static_cast<Counter&>(o).count); })
      .property(
          "label", [](Context& cx, NativeObject& o) { return cx.string(static_cast<Counter&>(o).label); },
          [](Context&, NativeObject& o, const Value& v) {
            // A value that is not a string leaves the label alone, which is why assigning 12 after
            // 'set' still reads "set".
            if (auto text = v.asString()) static_cast<Counter&>(o).label = *text;
          })
      .method("add",
              [](Context& cx, NativeObject& o, const std::vector<Value>& args) {
                auto& counter = static_cast<Counter&>(o);
                // Each argument is truncated to an int before it is added; with no arguments the
                // loop does nothing and the current count is returned.
                for (const Value& a : args) counter.count += static_cast<int>(a.toNumber());
                return cx.number(counter.count);
              })
      .method("fail", [](Context&, NativeObject&, const std::vector<Value>&) -> Value {
        // The lambda needs its explicit Value return type, as a body that only throws would be
        // deduced as void.
        throw std::runtime_error("native failure");
      });
  auto counter = std::make_shared<Counter>();
  c.setGlobal("counter", c.wrap(counterClass, counter));
  // Operands run left to right: add(2, 3) raises the count to 5 and returns 5, add() returns 5
  // unchanged, and count reads 5, so the sum is 15.
  EXPECT_EQ(c.evaluate("counter.add(2, 3) + counter.add() + counter.count").toNumber(), 15);
  EXPECT_EQ(counter->count, 5);
  c.evaluate("counter.count = 99; counter.label = 'set'; counter.label = 12;");
  EXPECT_EQ(counter->count, 5);  // read-only: ignored
  EXPECT_EQ(counter->label, "set");
  // Strict mode normally turns a write to a read-only property into a TypeError; here the write is
  // ignored there too and the function goes on to return 5.
  EXPECT_EQ(c.evaluate("(function() { 'use strict'; counter.count = 1; return counter.count; })()").toNumber(), 5);
  // A C++ exception becomes a catchable script error.
  EXPECT_EQ(c.evaluate("try { counter.fail(); 'no' } catch (e) { e.message }").toString(), "native failure");
  // A member used on another object.
  EXPECT_EQ(c.evaluate("try { counter.add.call({}, 1); 'no' } catch (e) { 'refused' }").toString(), "refused");
  // The refused call passed 1, so an unchanged count shows the native callback did not add it.
  EXPECT_EQ(counter->count, 5);
  EXPECT_TRUE(recorded.exceptions.empty());
  // The wrapper keeps the native object alive while scripts hold it.
  EXPECT_GT(counter.use_count(), 1);
}

TEST(JavaScriptContext, ANativeCallbackCanEvaluateInItsContext) {
  Recorded recorded;
  auto context = makeContext(recorded);
  Context& c = *context;
  std::vector<bool> evaluating;
  c.setGlobal("inner", c.function("inner", [&](Context& cx, const std::vector<Value>& args) {
    evaluating.push_back(cx.evaluating());
    return cx.evaluate(args.empty() ? "" : args[0].toString());
  }));
  // The nested script sees the outer script's base, giving 42. The second call runs a script that
  // calls inner again and yields 1, so the total is 43 after three native calls, one of them two
  // levels deep.
  EXPECT_EQ(c.evaluate("var base = 40; inner('base + 2') + inner('inner(\"1\")')").toNumber(), 43);
  EXPECT_EQ(evaluating, (std::vector<bool>{true, true, true}));
  EXPECT_FALSE(c.evaluating());
  // A nested failure goes to the handler; the outer script continues.
  EXPECT_EQ(c.evaluate("inner('throw new RangeError(\"inside\")'); 'after'").toString(), "after");
  ASSERT_EQ(recorded.exceptions.size(), 1u);
  EXPECT_EQ(recorded.exceptions[0].name, "RangeError");
}

TEST(JavaScriptContext, ARunawayScriptIsStoppedAndTheNextEvaluationRuns) {
  Recorded recorded;
  auto context = makeContext(recorded);
  Context& c = *context;
  // try/catch cannot keep it going.
  EXPECT_TRUE(c.evaluate("var n = 0; try { while (true) { ++n; } } catch (e) { 'caught' }").isUndefined());
  ASSERT_EQ(recorded.exceptions.size(), 1u);
  EXPECT_TRUE(recorded.exceptions[0].timeLimit);
  EXPECT_EQ(recorded.exceptions[0].name, "TimeLimit");
  // The context keeps its globals when a script is stopped, so n still holds the count the loop
  // reached.
  EXPECT_GT(c.evaluate("n").toNumber(), 0);
  EXPECT_EQ(c.evaluate("6 * 7").toNumber(), 42);
  // Stopped inside a nested evaluation: reported once.
  recorded.exceptions.clear();
  c.setGlobal("inner", c.function("inner", [](Context& cx, const std::vector<Value>& args) {
    return cx.evaluate(args[0].toString());
  }));
  // The engine's catch at the nested evaluation must not let the outer
  // script run on past the budget it shares.
  c.evaluate("inner('for (;;) {}'); try { while (true) {} } catch (e) {} n = -1;");
  ASSERT_EQ(recorded.exceptions.size(), 1u);
  EXPECT_TRUE(recorded.exceptions[0].timeLimit);
  // The stopped script ends with n = -1, so a positive n shows the outer script never got past its
  // own loop.
  EXPECT_GT(c.evaluate("n").toNumber(), 0);
  // The next evaluation has its whole budget again (some milliseconds of work).
  EXPECT_EQ(c.evaluate("var s = 0; for (var i = 0; i < 5e6; i++) { s += i % 3; } s").toNumber(), 4999999);
  // A function called from native code is bounded the same way.
  const Value loop = c.evaluate("(function () { for (;;) {} })");
  recorded.exceptions.clear();
  // No evaluation is running here, so the call itself is the outermost entry and starts the
  // budget.
  EXPECT_TRUE(loop.call({}).isUndefined());
  ASSERT_EQ(recorded.exceptions.size(), 1u);
  EXPECT_TRUE(recorded.exceptions[0].timeLimit);
  // A script throwing the engine's words spent no budget.
  recorded.exceptions.clear();
  c.evaluate("throw 'JavaScript execution terminated.'");
  ASSERT_EQ(recorded.exceptions.size(), 1u);
  // The flag must come from the budget having run out, not from the text of the thrown value,
  // which a script can choose freely.
  EXPECT_FALSE(recorded.exceptions[0].timeLimit);
}

TEST(JavaScriptContext, AScriptGrowingMemoryPastTheLimitIsStopped) {
  EXPECT_FALSE(SetMemoryLimit(0));
  // Expects the default, so it relies on the limit being restored at the end of this test when
  // tests are repeated in one process.
  EXPECT_EQ(MemoryLimit(), std::size_t{256} << 20);
  // 48 shifted by 20 is 50331648 bytes, the "48 MB" looked for in the message below.
  ASSERT_TRUE(SetMemoryLimit(std::size_t{48} << 20));
  Recorded recorded;
  auto context = makeContext(recorded);
  Context& c = *context;
  // Some megabytes held are no matter.
  EXPECT_EQ(c.evaluate("var kept = []; for (var i = 0; i < 200; i++) kept.push(new Array(1000).fill(i)); "
                       "kept.length").toNumber(), 200);
  EXPECT_TRUE(recorded.exceptions.empty());
  // Arrays held without end: stopped at the memory limit, well before the
  // CPU budget, and try/catch cannot keep it going.
  const char* grow[] = {
      "var a = []; try { for (;;) a.push(new Array(1e5).fill(1)); } catch (e) {}",
      // Each string made whole (a concatenation alone makes a rope of a
      // few words): the growth outruns the test's short budget.
      "var s = 'x', parts = []; for (;;) { parts.push(s.repeat(1000) + parts.length); s = s + s.length; }",
  };
  for (const char* script : grow) {
    SCOPED_TRACE(script);
    recorded.exceptions.clear();
    EXPECT_TRUE(c.evaluate(script).isUndefined());
    ASSERT_EQ(recorded.exceptions.size(), 1u);
    EXPECT_TRUE(recorded.exceptions[0].memoryLimit);
    EXPECT_FALSE(recorded.exceptions[0].timeLimit);
    EXPECT_EQ(recorded.exceptions[0].name, "MemoryLimit");
    // An absent message is searched as empty text, so the check fails cleanly without reading an
    // empty optional.
    EXPECT_NE(recorded.exceptions[0].message.value_or("").find("48 MB"), std::string::npos);
    // Dropping the globals lets the engine collect the arrays and strings. Names the first script
    // never declared are simply created, as sloppy-mode assignment does.
    c.evaluate("a = null; s = null; parts = null;");
    EXPECT_EQ(c.evaluate("6 * 7").toNumber(), 42);
  }
  // Nested evaluations are stopped, and reported, once.
  recorded.exceptions.clear();
  c.setGlobal("inner", c.function("inner", [](Context& cx, const std::vector<Value>& args) {
    return cx.evaluate(args[0].toString());
  }));
  // Both loops grow the same array. If only the nested evaluation were stopped, the outer loop
  // would keep pushing and could cause a second report.
  c.evaluate("var b = []; inner('for (;;) b.push(new Array(1000).fill(2));'); for (;;) b.push([1]);");
  ASSERT_EQ(recorded.exceptions.size(), 1u);
  EXPECT_TRUE(recorded.exceptions[0].memoryLimit);
  c.evaluate("b = null;");
  // The limit is process-wide, so leaving 48 MB set would affect later tests.
  EXPECT_TRUE(SetMemoryLimit(std::size_t{256} << 20));
}

TEST(JavaScriptContext, WaitingInANativeCallSpendsNoBudget) {
  Recorded recorded;
  auto context = makeContext(recorded);
  Context& c = *context;
  c.setGlobal("wait", c.function("wait", [](Context& cx, const std::vector<Value>&) {
    // Sleeps for the entire budget, 200 ms or 200000 microseconds. Three calls take at least 600
    // ms of real time, which would end the script if waiting were counted.
    usleep(static_cast<useconds_t>(std::chrono::microseconds(kTestBudget).count()));
    return cx.number(1);
  }));
  EXPECT_EQ(c.evaluate("wait() + wait() + wait()").toNumber(), 3);
  EXPECT_TRUE(recorded.exceptions.empty());
}

TEST(JavaScriptContext, ContextsAreSeparate) {
  Recorded recorded;
  auto first = makeContext(recorded);
  // Both contexts are alive together, so the checks below compare two live global objects.
  auto second = makeContext(recorded);
  first->evaluate("var only = 1;");
  EXPECT_EQ(second->evaluate("typeof only").toString(), "undefined");
  // The variable is still there in its own context, so its absence from the other is due to
  // separation and not to a failed script.
  EXPECT_EQ(first->global("only").toNumber(), 1);
  // A bare context reaches no files, network or process.
  EXPECT_EQ(first->evaluate("typeof require + typeof XMLHttpRequest + typeof fetch + typeof process").toString(),
            "undefinedundefinedundefinedundefined");
}

}  // namespace
}  // namespace platform::javascript
