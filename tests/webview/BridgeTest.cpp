// The page–processor message layer without any transport: frames in, frames out.
#include "WebView/Bridge.h"
#include "MessagePump.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
using znt::test::pumpUntil; // five seconds at the most

// For checks that nothing more arrives: there is no condition to wait on, so the loop simply runs
// for 30 ms and anything posted meanwhile gets its chance to show up.
void pumpBriefly()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(30);
}

// Collects what the bridge sends; shared so that it can outlive the bridge.
struct Sent
{
    std::vector<std::string> frames;

    // A missing index throws from at(), which fails the test instead of reading past the end.
    juce::var parsed(size_t index) const { return juce::JSON::parse(juce::String(frames.at(index))); }
};

// The output lambda holds its own reference to the collector, so frames can still be counted after
// the bridge is destroyed. It appends without a lock and so relies on the output never running on
// two threads at once.
std::unique_ptr<znt::web::Bridge> makeBridge(znt::web::Options options, const std::shared_ptr<Sent>& sent)
{
    auto bridge = std::make_unique<znt::web::Bridge>(std::move(options));
    bridge->setOutput([sent](std::string frame) { sent->frames.push_back(std::move(frame)); });
    return bridge;
}

// Name and parameters are pasted in unescaped: the name must hold no quotes or backslashes, and
// paramsJson must already be JSON. For example ("sum", "[1.5, 2, 4]", 7) gives a payload of
// {"name":"sum","params":[1.5, 2, 4],"resultId":7}.
juce::String invokeFrame(const juce::String& name, const juce::String& paramsJson, int resultId)
{
    return "{\"eventId\":\"__juce__invoke\",\"payload\":{\"name\":\"" + name + "\",\"params\":" + paramsJson +
           ",\"resultId\":" + juce::String(resultId) + "}}";
}

// The (promiseId, result) of a "__juce__complete" frame; promiseId −1 when it is not one.
std::pair<int, juce::var> completion(const juce::var& frame)
{
    // −1 can serve as the marker because the result ids used in these tests are all zero or above.
    if (frame["eventId"].toString() != "__juce__complete")
        return {-1, {}};
    return {static_cast<int>(frame["payload"]["promiseId"]), frame["payload"]["result"]};
}
} // namespace

TEST(Bridge, InvokeRunsTheFunctionAndRepliesWithItsResult)
{
    auto sent = std::make_shared<Sent>();
    std::vector<juce::Array<juce::var>> calls;
    auto bridge =
        makeBridge(znt::web::Options().withNativeFunction(
                       "sum",
                       [&](const juce::Array<juce::var>& params, znt::web::NativeFunctionCompletion complete)
                       {
                           calls.push_back(params);
                           double total = 0;
                           // 1.5 is read as a double, 2 and 4 as integers; the cast brings them to
                           // one type, and the total is 7.5.
                           for (const auto& p : params)
                               total += static_cast<double>(p);
                           complete(total);
                           // Calls the same completion twice. If the second call got through,
                           // there would be two frames below instead of one.
                           complete("a second completion is ignored");
                       }),
                   sent);

    bridge->handleFrame(invokeFrame("sum", "[1.5, 2, 4]", 7));
    // Gives a second reply time to appear in case it was posted rather than sent directly.
    pumpBriefly();

    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].size(), 3);
    ASSERT_EQ(sent->frames.size(), 1u);
    const auto [id, result] = completion(sent->parsed(0));
    // The resultId of the invocation comes back as the promiseId of the reply, which is how a page
    // can match the two.
    EXPECT_EQ(id, 7);
    EXPECT_DOUBLE_EQ(static_cast<double>(result), 7.5);
}

TEST(Bridge, CompletionsFromOtherThreadsArriveInCompletionOrder)
{
    auto sent = std::make_shared<Sent>();
    // Declared before the bridge, so it is destroyed after it; the registered function writes here
    // through a reference.
    std::vector<znt::web::NativeFunctionCompletion> pending;
    auto bridge = makeBridge(
        znt::web::Options().withNativeFunction(
            "later", [&](const juce::Array<juce::var>&, znt::web::NativeFunctionCompletion complete)
            { pending.push_back(std::move(complete)); }),
        sent);

    // Each call stores exactly one completion before handleFrame returns, so the position in
    // pending equals the result id. The tests below rely on that when they pick pending[2] for id
    // 2.
    for (int id = 0; id < 4; ++id)
        bridge->handleFrame(invokeFrame("later", "[]", id));
    ASSERT_EQ(pending.size(), 4u);
    EXPECT_TRUE(sent->frames.empty());

    // Finished in the order 2, 0, 3 on another thread; 1 on the message thread last.
    std::thread worker(
        [&]
        {
            pending[2]("two");
            pending[0]("zero");
            pending[3]("three");
            pending[2]("ignored: already completed");
        });
    // Joining before completing id 1 fixes the order. Without it "one" could land anywhere among
    // the worker's replies, and both threads would use the vector's elements with no ordering
    // between them.
    worker.join();
    // No message loop has run since the worker finished, so its three replies may still be queued.
    // This one comes from the message thread and must not overtake them.
    pending[1]("one");
    // Waits for at least four, so that a surplus frame cannot stall the wait; the short pump and
    // the exact count after it catch the completion that should have been ignored.
    ASSERT_TRUE(pumpUntil([&] { return sent->frames.size() >= 4; }));
    pumpBriefly();

    ASSERT_EQ(sent->frames.size(), 4u);
    const std::vector<std::pair<int, juce::String>> expected{
        {2, "two"}, {0, "zero"}, {3, "three"}, {1, "one"}};
    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto [id, result] = completion(sent->parsed(i));
        EXPECT_EQ(id, expected[i].first) << "frame " << i;
        EXPECT_EQ(result.toString(), expected[i].second) << "frame " << i;
    }
}

TEST(Bridge, UndefinedResultIsSentAsNull)
{
    auto sent = std::make_shared<Sent>();
    auto bridge = makeBridge(
        znt::web::Options().withNativeFunction("nothing", [](const juce::Array<juce::var>&, auto complete)
                                               { complete(juce::var::undefined()); }),
        sent);
    bridge->handleFrame(invokeFrame("nothing", "[]", 3));
    // No pump here: a function that completes on the message thread is expected to have its reply
    // sent by the time handleFrame returns.
    ASSERT_EQ(sent->frames.size(), 1u);
    // Compared as text because a parsed frame would hide the difference: a missing result and a
    // null one both read back as a void var.
    EXPECT_EQ(sent->frames[0], R"({"eventId":"__juce__complete","payload":{"promiseId":3,"result":null}})");
}

TEST(Bridge, CompletionAfterTheBridgeIsGoneIsDropped)
{
    auto sent = std::make_shared<Sent>();
    // Outlives the bridge on purpose; it is filled during the invocation and called only after the
    // bridge has been destroyed.
    znt::web::NativeFunctionCompletion kept;
    auto bridge = makeBridge(znt::web::Options().withNativeFunction(
                                 "keep", [&](const juce::Array<juce::var>&, auto c) { kept = std::move(c); }),
                             sent);
    bridge->handleFrame(invokeFrame("keep", "[]", 1));
    ASSERT_TRUE(kept);
    bridge.reset();

    // The late completion is tried first on another thread, then on the message thread. The
    // collector is still alive, so a frame that slipped through would be seen.
    std::thread worker([&] { kept(true); });
    worker.join();
    kept(false);
    // Lets anything the late calls may have queued run before the check.
    pumpBriefly();
    EXPECT_TRUE(sent->frames.empty());
}

TEST(Bridge, MalformedAndUnknownFramesAreIgnored)
{
    auto sent = std::make_shared<Sent>();
    int functionCalls = 0, listenerCalls = 0;
    auto bridge = makeBridge(znt::web::Options()
                                 .withNativeFunction("f",
                                                     [&](const juce::Array<juce::var>&, auto complete)
                                                     {
                                                         ++functionCalls;
                                                         complete(1);
                                                     })
                                 .withEventListener("evt", [&](const juce::var&) { ++listenerCalls; }),
                             sent);

    // Several entries differ from a good frame in one detail only: "eventid", "EVT" and "F" check
    // that names match by case, and a resultId of "1" that a numeric string is no number. The
    // nullptr at the end stands for the deep frame, which is built at run time.
    const char* frames[] = {
        "",
        "not json",
        "null",
        "42",
        "\"evt\"",
        "[\"evt\"]",
        "{\"eventId\":",
        "{\"eventid\":\"evt\"}",
        "{\"eventId\":42,\"payload\":1}",
        "{\"eventId\":null}",
        "{\"eventId\":[\"evt\"]}",
        "{\"eventId\":\"nobody\",\"payload\":1}",
        "{\"eventId\":\"EVT\",\"payload\":1}",
        // Invocations that are not well formed, or name nothing registered.
        "{\"eventId\":\"__juce__invoke\"}",
        "{\"eventId\":\"__juce__invoke\",\"payload\":\"f\"}",
        "{\"eventId\":\"__juce__invoke\",\"payload\":{\"name\":\"g\",\"params\":[],\"resultId\":1}}",
        "{\"eventId\":\"__juce__invoke\",\"payload\":{\"name\":\"F\",\"params\":[],\"resultId\":1}}",
        "{\"eventId\":\"__juce__invoke\",\"payload\":{\"name\":1,\"params\":[],\"resultId\":1}}",
        "{\"eventId\":\"__juce__invoke\",\"payload\":{\"name\":\"f\",\"params\":{},\"resultId\":1}}",
        "{\"eventId\":\"__juce__invoke\",\"payload\":{\"name\":\"f\",\"resultId\":1}}",
        "{\"eventId\":\"__juce__invoke\",\"payload\":{\"name\":\"f\",\"params\":[]}}",
        "{\"eventId\":\"__juce__invoke\",\"payload\":{\"name\":\"f\",\"params\":[],\"resultId\":\"1\"}}",
        "{\"eventId\":\"__juce__invoke\",\"payload\":{\"name\":\"f\",\"params\":[],\"resultId\":null}}",
        // Numbers with 19 or more leading digits or 10 or more exponent digits: the
        // framework's reader would overflow its integers on them, so they are refused
        // before it sees them.
        "{\"eventId\":\"evt\",\"payload\":3333333333333333333}",
        "{\"eventId\":\"evt\",\"payload\":[-99999999999999999999.5]}",
        "{\"eventId\":\"evt\",\"payload\":1e1234567890}",
        "{\"eventId\":\"evt\",\"payload\":[2.5E-1234567890]}",
        // Nested deeper than any real message: refused before the recursive reader sees it.
        nullptr,
    };
    // The brackets balance, 100000 opened and 100000 closed, so this is valid JSON and its depth
    // is the only ground for refusing it.
    const auto deep = "{\"eventId\":\"evt\",\"payload\":" + juce::String::repeatedString("[", 100000) +
                      juce::String::repeatedString("]", 100000) + "}";

    for (const char* frame : frames)
        bridge->handleFrame(frame != nullptr ? juce::String(frame) : deep);
    pumpBriefly();

    EXPECT_EQ(functionCalls, 0);
    EXPECT_EQ(listenerCalls, 0);
    EXPECT_TRUE(sent->frames.empty());

    // The same bridge still answers a good frame.
    bridge->handleFrame(invokeFrame("f", "[]", 5));
    // Counted without pumping. Id 5 differs from the id 1 used in the bad frames, so this reply
    // cannot be mistaken for a late answer to one of them.
    EXPECT_EQ(functionCalls, 1);
    ASSERT_EQ(sent->frames.size(), 1u);
    EXPECT_EQ(completion(sent->parsed(0)).first, 5);
}

TEST(Bridge, ListenersOfAnIdRunInRegistrationOrderWithThePayload)
{
    auto sent = std::make_shared<Sent>();
    std::vector<std::pair<std::string, juce::var>> calls;
    const auto record = [&](const char* who)
    {
        // The returned lambda must copy the pointer, since the parameter is gone once record
        // returns. The text itself is a string literal and stays valid.
        return [&calls, who](const juce::var& p)
        {
            calls.emplace_back(who, p);
        };
    };
    auto bridge = makeBridge(znt::web::Options()
                                 .withEventListener("evt", record("first"))
                                 .withEventListener("other", record("other"))
                                 .withEventListener("evt", record("second")),
                             sent);

    bridge->handleFrame(R"({"eventId":"evt","payload":{"x":[1,2]}})");
    // Two calls, not three: the "other" listener registered between the two "evt" ones must stay
    // silent.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].first, "first");
    EXPECT_EQ(calls[1].first, "second");
    EXPECT_EQ(static_cast<int>(calls[1].second["x"][1]), 2);

    // No payload reaches listeners as undefined, an explicit null as null.
    calls.clear();
    bridge->handleFrame(R"({"eventId":"other"})");
    bridge->handleFrame(R"({"eventId":"other","payload":null})");
    ASSERT_EQ(calls.size(), 2u);
    // juce::var keeps undefined and void apart, so a listener can tell an absent payload from an
    // explicit null.
    EXPECT_TRUE(calls[0].second.isUndefined());
    EXPECT_TRUE(calls[1].second.isVoid());
    EXPECT_TRUE(sent->frames.empty());

    // Long digit runs inside strings, numbers of up to 18 digits and exponents pass.
    calls.clear();
    // The 23 digits sit inside a string, so the digit limit must not count them; the bare number
    // has 18 digits, the longest run still accepted.
    bridge->handleFrame(
        R"({"eventId":"other","payload":["12345678901234567890123",123456789012345678,-2.5e-3,true]})");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].second[0].toString(), "12345678901234567890123");
    // Read as a 64-bit integer because a double cannot hold all 18 digits: it would round the
    // value to 123456789012345680.
    EXPECT_EQ(static_cast<juce::int64>(calls[0].second[1]), 123456789012345678LL);
    EXPECT_DOUBLE_EQ(static_cast<double>(calls[0].second[2]), -2.5e-3);
}

TEST(Bridge, InitialisationDataListsPlatformFunctionsAndArrays)
{
    auto sent = std::make_shared<Sent>();
    const auto noop = [](const juce::Array<juce::var>&, znt::web::NativeFunctionCompletion) {
    };
    // "custom" is added between the two slider names to show that values are grouped by key and
    // keep their order within it.
    auto bridge = makeBridge(znt::web::Options()
                                 .withNativeFunction("zeta", noop)
                                 .withNativeFunction("alpha", noop)
                                 .withInitialisationData("__juce__sliders", "cutoff")
                                 .withInitialisationData("custom", 1)
                                 .withInitialisationData("__juce__sliders", "drive"),
                             sent);

    const auto data = bridge->initialisationData();
    const auto strings = [&](const char* key)
    {
        juce::StringArray out;
        const auto* array = data[key].getArray();
        // The marker text keeps a missing key from passing as an empty list, which matters for the
        // keys expected to be empty below.
        if (array == nullptr)
            return juce::StringArray{"<not an array>"};
        for (const auto& v : *array)
            out.add(v.toString());
        return out;
    };
    EXPECT_EQ(strings("__juce__platform"), juce::StringArray{"linux"});
    // Registration order, not alphabetical order.
    EXPECT_EQ(strings("__juce__functions"), (juce::StringArray{"zeta", "alpha"}));
    EXPECT_EQ(strings("__juce__sliders"), (juce::StringArray{"cutoff", "drive"}));
    // A single plain value is still wrapped in an array; the number 1 becomes "1" only through
    // toString above.
    EXPECT_EQ(strings("custom"), juce::StringArray{"1"});
    for (const char* empty : {"__juce__comboBoxes", "__juce__toggles", "__juce__registeredGlobalEventIds"})
        EXPECT_EQ(strings(empty), juce::StringArray{}) << empty;
}

TEST(Bridge, InitialisationScriptCannotBeClosedByItsData)
{
    auto sent = std::make_shared<Sent>();
    const juce::String hostile = "</script><script>alert(1)</script><!--";
    // The function name is tested too, as it becomes part of the data. The toggle name adds a
    // quote, a backslash, a newline and U+2028, which JSON allows inside strings but older
    // JavaScript treats as a line end.
    auto bridge = makeBridge(
        znt::web::Options()
            .withNativeFunction(hostile, [](const juce::Array<juce::var>&, auto) {})
            .withInitialisationData("__juce__toggles", juce::String::fromUTF8("a\"b\\c\n\xe2\x80\xa8")),
        sent);

    const auto script = bridge->initialisationScript();
    ASSERT_TRUE(script.startsWith("<script>"));
    ASSERT_TRUE(script.endsWith("</script>"));
    // "</script>" has 9 characters, so the first match, whatever its case, has to be the script's
    // own closing tag.
    EXPECT_EQ(script.indexOfIgnoreCase("</script"), script.length() - 9);
    // After "<!--" followed by "<script", an HTML parser no longer ends the element at the next
    // "</script>".
    EXPECT_EQ(script.indexOf("<!--"), -1);

    // The data in the script reads back as what the bridge holds.
    const juce::String marker = "window.__JUCE__.initialisationData = ";
    ASSERT_TRUE(script.contains("window.__JUCE__ = window.__JUCE__ || {}"));
    const auto start = script.indexOf(marker);
    ASSERT_GE(start, 0);
    // Cuts out the text between the marker and the 10 closing characters, so the assignment has to
    // be the last statement in the script.
    const auto json =
        script.substring(start + marker.length(), script.length() - juce::String(";</script>").length());
    const auto parsed = juce::JSON::parse(json);
    EXPECT_EQ(parsed["__juce__functions"][0].toString(), hostile);
    EXPECT_EQ(parsed["__juce__toggles"][0].toString(),
              juce::String(juce::String::fromUTF8("a\"b\\c\n\xe2\x80\xa8")));
    // Compared as text, since two object vars are equal only if they hold the same object.
    EXPECT_EQ(juce::JSON::toString(parsed, true), juce::JSON::toString(bridge->initialisationData(), true));
}

TEST(Bridge, EventsAreSentOnlyWhileThePageIsVisible)
{
    auto sent = std::make_shared<Sent>();
    bool visible = true;
    auto bridge = makeBridge(znt::web::Options(), sent);
    // The callback reads the local flag, so changing the flag is enough to affect the next emit.
    bridge->setVisibility([&] { return visible; });

    EXPECT_TRUE(bridge->emitEventIfBrowserIsVisible("a", 1));
    visible = false;
    EXPECT_FALSE(bridge->emitEventIfBrowserIsVisible("b", 2));
    visible = true;
    EXPECT_TRUE(bridge->emitEventIfBrowserIsVisible("c", 3));

    // "b" was dropped, not held back: once the page is visible again the next frame is "c".
    ASSERT_EQ(sent->frames.size(), 2u);
    EXPECT_EQ(sent->frames[0], R"({"eventId":"a","payload":1})");
    EXPECT_EQ(sent->frames[1], R"({"eventId":"c","payload":3})");

    // Without an output nothing can be sent.
    bridge->setOutput(nullptr);
    // The page still counts as visible here, so the false comes from the missing output.
    EXPECT_FALSE(bridge->emitEventIfBrowserIsVisible("d", 4));
}

TEST(Bridge, OutgoingFramesAreOneLineOfStrictJson)
{
    auto sent = std::make_shared<Sent>();
    auto bridge = makeBridge(znt::web::Options(), sent);

    // Reference counted: the var built from it in the table below takes ownership, so it is not
    // deleted by hand.
    auto* object = new juce::DynamicObject();
    object->setProperty("text", juce::String::fromUTF8("bell\a tab\t <b> \xc3\xa9"));
    object->setProperty("gone", juce::var::undefined());
    object->setProperty("nan", std::numeric_limits<double>::quiet_NaN());
    // Undefined is left out of an object, as with "gone", but becomes null in an array, where
    // leaving it out would move 0.25 to index 0.
    object->setProperty("list", juce::Array<juce::var>{juce::var::undefined(), 0.25, true});
    // The cast has to come before the shift, as 1 << 40 does not fit a 32-bit int. The result,
    // 1099511627776, checks that large integers are written in full.
    object->setProperty("big", static_cast<juce::int64>(1) << 40);

    struct Case
    {
        juce::var payload;
        std::string expected;
    };
    const Case cases[] = {
        {juce::var::undefined(), R"({"eventId":"e"})"},
        {juce::var(), R"({"eventId":"e","payload":null})"},
        {juce::var(0.1f), R"({"eventId":"e","payload":0.1})"},
        {juce::var(object),
         "{\"eventId\":\"e\",\"payload\":{\"text\":\"bell\\u0007 tab\\t \\u003cb> \xc3\xa9\",\"nan\":null,"
         "\"list\":[null,0.25,true],\"big\":1099511627776}}"},
    };
    for (const auto& c : cases)
    {
        sent->frames.clear();
        // No visibility callback was set, and the event is expected to go out all the same.
        ASSERT_TRUE(bridge->emitEventIfBrowserIsVisible("e", c.payload));
        ASSERT_EQ(sent->frames.size(), 1u);
        EXPECT_EQ(sent->frames[0], c.expected);
    }
}
