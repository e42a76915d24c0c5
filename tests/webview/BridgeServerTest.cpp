// The loopback server, driven by a real HTTP / WebSocket client (Boost.Beast) on another
// thread while this thread runs the message loop.
#include "WebView/BridgeServer.h"
#include "MessagePump.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// Every client operation gives up after this long, so a server fault fails a test
// instead of hanging it.
constexpr auto kClientTimeout = std::chrono::seconds(5);

// Runs `client` on its own thread while this (the message) thread pumps the message loop
// and calls `onMessageThread` between rounds.
void runClient(const std::function<void()>& client, const std::function<void()>& onMessageThread = {})
{
    // Set by the client thread and read by this one, hence atomic.
    std::atomic<bool> finished{false};
    std::thread thread(
        [&]
        {
            client();
            finished = true;
        });
    // This limit only ends the pumping. The join below still waits for the client, whose network
    // operations each end by their own timeout.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!finished && std::chrono::steady_clock::now() < deadline)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(2);
        if (onMessageThread)
            onMessageThread();
    }
    thread.join();
}

using znt::test::pumpUntil; // five seconds at the most

// Starts one asynchronous operation and runs the context until it has finished.
template <typename Start>
beast::error_code await(asio::io_context& context, Start start)
{
    // Stays the result if the context runs out of work without calling the handler, so an
    // operation that never completed is not taken for a success.
    beast::error_code result = asio::error::timed_out;
    start([&result](beast::error_code error, auto&&...) { result = error; });
    // A context that has run out of work counts as stopped, and run() would return at once on the
    // second operation without this.
    context.restart();
    context.run();
    return result;
}

tcp::endpoint loopback(int port)
{
    return {asio::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(port)};
}

// The outcome of one request. A transport error gives status 0, which matches no HTTP status, so a
// test can tell it from a refusal by the server.
struct HttpResult
{
    beast::error_code error;
    http::response<http::string_body> response;
    int status() const { return error ? 0 : static_cast<int>(response.result_int()); }
};

// Makes one request on a connection of its own, in three bounded steps: connect, write, read. The
// first failing step ends it with its error. `target` is sent as given, so the caller does any
// percent-encoding.
HttpResult httpRequest(int port, const std::string& target, const std::string& host,
                       http::verb verb = http::verb::get)
{
    asio::io_context context;
    beast::tcp_stream stream(context);
    HttpResult result;
    stream.expires_after(kClientTimeout);
    result.error = await(context, [&](auto handler) { stream.async_connect(loopback(port), handler); });
    if (result.error)
        return result;
    // 11 stands for HTTP/1.1.
    http::request<http::string_body> request(verb, target, 11);
    // An empty `host` leaves the header out altogether, which is how the missing-Host case is
    // made.
    if (!host.empty())
        request.set(http::field::host, host);
    // Sets the length fields to fit the empty body, so that POST and PUT requests are complete as
    // well.
    request.prepare_payload();
    // The time limit is a fixed point in time, not one per operation, so it is renewed before each
    // step.
    stream.expires_after(kClientTimeout);
    result.error = await(context, [&](auto handler) { http::async_write(stream, request, handler); });
    if (result.error)
        return result;
    beast::flat_buffer buffer;
    stream.expires_after(kClientTimeout);
    result.error =
        await(context, [&](auto handler) { http::async_read(stream, buffer, result.response, handler); });
    return result;
}

// A page's WebSocket, with every operation bounded by kClientTimeout.
struct WsClient
{
    // Declared before the stream, which refers to it and so must be destroyed first.
    asio::io_context context;
    websocket::stream<beast::tcp_stream> ws{context};
    // Also filled in when the server refuses the upgrade, so a test can read the 403 or 404 from
    // it.
    websocket::response_type handshakeResponse;

    // Returns the error, which converts to true on failure: `if (page.connect(...)) return;`
    // leaves when there is no connection. An empty `origin` sends no Origin header, and an empty
    // `host` means the server's real address with its port.
    beast::error_code connect(int port, const std::string& target, const std::string& origin,
                              std::string host = {})
    {
        if (host.empty())
            host = "127.0.0.1:" + std::to_string(port);
        auto& lowest = beast::get_lowest_layer(ws);
        lowest.expires_after(kClientTimeout);
        if (auto error = await(context, [&](auto handler) { lowest.async_connect(loopback(port), handler); }))
            return error;
        // Sends small frames at once instead of holding them back to be merged.
        lowest.socket().set_option(tcp::no_delay(true));
        // The client library adds no Origin by itself as a browser does. The decorator edits the
        // handshake request, so it must be set before the handshake.
        ws.set_option(websocket::stream_base::decorator(
            [origin](websocket::request_type& request)
            {
                if (!origin.empty())
                    request.set(http::field::origin, origin);
            }));
        lowest.expires_after(kClientTimeout);
        return await(context,
                     [&](auto handler) { ws.async_handshake(handshakeResponse, host, target, handler); });
    }

    beast::error_code send(const std::string& text, bool binary = false)
    {
        // The mode sticks to the stream, so it is set on each send; otherwise one binary frame
        // would turn the later text frames binary.
        ws.binary(binary);
        beast::get_lowest_layer(ws).expires_after(kClientTimeout);
        // The buffer only refers to `text`, which is enough because await() returns after the
        // write has ended.
        return await(context, [&](auto handler) { ws.async_write(asio::buffer(text), handler); });
    }

    std::optional<std::string> read()
    {
        beast::flat_buffer buffer;
        beast::get_lowest_layer(ws).expires_after(kClientTimeout);
        // A timeout, a close and any other error all end up as no frame.
        if (await(context, [&](auto handler) { ws.async_read(buffer, handler); }))
            return std::nullopt;
        return beast::buffers_to_string(buffer.data());
    }

    // Reads until the completion of `promiseId` arrives; its result, or nothing.
    std::optional<juce::var> awaitCompletion(int promiseId)
    {
        for (;;)
        {
            const auto frame = read();
            if (!frame)
                return std::nullopt;
            // Frames that don't match, such as events or completions of other calls, are read and
            // discarded. A test that also wants an event must therefore read it after the
            // completion.
            const auto parsed = juce::JSON::parse(juce::String(*frame));
            if (parsed["eventId"].toString() == "__juce__complete" &&
                static_cast<int>(parsed["payload"]["promiseId"]) == promiseId)
                return parsed["payload"]["result"];
        }
    }
};

// Builds the frame a page sends to call a native function. ("echo", "[1]", 3) gives
// {"eventId":"__juce__invoke","payload":{"name":"echo","params":[1],"resultId":3}}. Nothing is
// escaped, so `name` must be plain text and `paramsJson` valid JSON. The closing "}}" matters to
// the padding in the oversized-frame test.
std::string invokeFrame(const std::string& name, const std::string& paramsJson, int resultId)
{
    return R"({"eventId":"__juce__invoke","payload":{"name":")" + name + R"(","params":)" + paramsJson +
           R"(,"resultId":)" + std::to_string(resultId) + "}}";
}

// Copies the bytes of the text without a terminating null, so the body length equals text.size().
znt::web::Resource resource(const std::string& text, const char* mimeType)
{
    znt::web::Resource r;
    r.data.resize(text.size());
    std::memcpy(r.data.data(), text.data(), text.size());
    r.mimeType = mimeType;
    return r;
}

// The upper-case HEAD is deliberate: the script test expects the tag to be found whatever its
// case.
const std::string kIndexHtml = "<!doctype html><html><HEAD><title>t</title></head><body>page</body></html>";

// A bridge with a few files and functions, served.
struct Served
{
    // Each path the provider was asked for, in order, including those it has no file for.
    std::vector<juce::String> requestedPaths;
    // Completions of "hold" calls, kept unanswered so that a test can answer after the page has
    // gone.
    std::vector<znt::web::NativeFunctionCompletion> held;
    int echoCalls = 0;
    // The callbacks capture `this`, so a Served must stay where it was built. The members they
    // write to are declared above the bridge and so outlive it.
    znt::web::Bridge bridge{
        znt::web::Options()
            .withResourceProvider(
                [this](const juce::String& path) -> std::optional<znt::web::Resource>
                {
                    requestedPaths.push_back(path);
                    if (path == "/")
                        return resource(kIndexHtml, "text/html");
                    if (path == "/app.js")
                        return resource("console.log('<head>')", "text/javascript");
                    if (path == "/attributes.html")
                        return resource("<html><head lang=\"en\"><b>x</b>", "text/html; charset=utf-8");
                    if (path == "/headless.html")
                        return resource("<header>h</header>", "text/html");
                    if (path == "/sub dir/a.txt")
                        return resource("spaced", "text/plain");
                    return std::nullopt;
                })
            .withNativeFunction("echo",
                                [this](const juce::Array<juce::var>& params, auto complete)
                                {
                                    ++echoCalls;
                                    complete(params.isEmpty() ? juce::var() : params[0]);
                                })
            .withNativeFunction("hold", [this](const juce::Array<juce::var>&, auto complete)
                                { held.push_back(std::move(complete)); })};
    // Declared after the bridge it serves, so it is destroyed before it. It is held by pointer so
    // that a test can end the server early and keep the bridge.
    std::unique_ptr<znt::web::BridgeServer> server = std::make_unique<znt::web::BridgeServer>(bridge);

    // A failed expectation doesn't leave the constructor, so each test asserts `started` itself
    // before it goes on.
    Served()
    {
        juce::String error;
        started = server->start(&error);
        EXPECT_TRUE(started) << error;
        port = server->getPort();
        secret = server->getSecret().toStdString();
        host = "127.0.0.1:" + std::to_string(port);
        origin = "http://" + host;
    }

    // Puts the secret in front of a path: url("app.js") is "/<secret>/app.js" and url("") is the
    // root, "/<secret>/".
    std::string url(const std::string& rest) const { return "/" + secret + "/" + rest; }

    bool started = false;
    int port = 0;
    std::string secret, host, origin;
};
} // namespace

TEST(BridgeServer, SecretAndRootUrl)
{
    // Two servers at once show that each gets a secret of its own.
    Served a, b;
    ASSERT_TRUE(a.started && b.started);
    EXPECT_GE(a.secret.size(), 32u);
    EXPECT_EQ(a.secret.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(a.secret, b.secret);
    EXPECT_NE(a.port, 0);
    EXPECT_EQ(a.server->getRootUrl().toStdString(), a.origin + "/" + a.secret + "/");
    EXPECT_TRUE(a.server->isRunning());

    // A server that was never started must report that it isn't running and give an empty URL.
    znt::web::Bridge idle{znt::web::Options()};
    znt::web::BridgeServer notStarted(idle);
    EXPECT_FALSE(notStarted.isRunning());
    EXPECT_TRUE(notStarted.getRootUrl().isEmpty());
}

TEST(BridgeServer, HttpRouting)
{
    Served s;
    ASSERT_TRUE(s.started);
    auto wrongSecret = s.secret;
    // Changes just the last digit, so the wrong secret has the right length and is still
    // hexadecimal. Only a comparison of the whole text can tell them apart.
    wrongSecret.back() = wrongSecret.back() == '0' ? '1' : '0';

    struct Case
    {
        std::string target, host;
        http::verb verb;
        int status;
    };
    const std::vector<Case> cases{
        {s.url(""), s.host, http::verb::get, 200},
        {s.url("app.js?v=3"), s.host, http::verb::get, 200},
        {s.url("sub%20dir/a.txt"), s.host, http::verb::get, 200},
        {s.url("missing.js"), s.host, http::verb::get, 404},
        {"/", s.host, http::verb::get, 404},
        {"/app.js", s.host, http::verb::get, 404},
        {"/" + s.secret, s.host, http::verb::get, 404},
        {"/" + wrongSecret + "/", s.host, http::verb::get, 404},
        {"/" + s.secret + "0/", s.host, http::verb::get, 404},
        {"/" + s.secret.substr(0, s.secret.size() - 1) + "/", s.host, http::verb::get, 404},
        {s.url("../" + s.secret + "/"), s.host, http::verb::get, 404},
        {s.url("%2e%2e/app.js"), s.host, http::verb::get, 404},
        {s.url("bad%zz"), s.host, http::verb::get, 404},
        {s.url(""), "localhost:" + std::to_string(s.port), http::verb::get, 403},
        {s.url(""), "127.0.0.1:" + std::to_string(s.port + 1), http::verb::get, 403},
        {s.url(""), "127.0.0.1", http::verb::get, 403},
        {s.url(""), "", http::verb::get, 403},
        {s.url(""), s.host, http::verb::post, 405},
        {s.url(""), s.host, http::verb::put, 405},
    };
    // Sized beforehand and filled by the client thread. The checks wait until runClient() has
    // joined it, so they need no lock and run on the test's own thread.
    std::vector<HttpResult> results(cases.size());
    runClient(
        [&]
        {
            for (size_t i = 0; i < cases.size(); ++i)
                results[i] = httpRequest(s.port, cases[i].target, cases[i].host, cases[i].verb);
        });

    for (size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE(cases[i].target + " Host: " + cases[i].host);
        ASSERT_FALSE(results[i].error) << results[i].error.message();
        EXPECT_EQ(results[i].status(), cases[i].status);
        // These headers are expected on the refusals too, not just on served files.
        EXPECT_EQ(results[i].response[http::field::cache_control], "no-store");
        EXPECT_EQ(results[i].response["X-Content-Type-Options"], "nosniff");
        EXPECT_EQ(results[i].response[http::field::content_length],
                  std::to_string(results[i].response.body().size()));
    }
    // Index 1 is app.js. Its body contains the text <head>, so an insertion that ignored the
    // content type would change it.
    EXPECT_EQ(results[1].response[http::field::content_type], "text/javascript");
    EXPECT_EQ(results[1].response.body(), "console.log('<head>')") << "only HTML gets the script";
    EXPECT_EQ(results[2].response.body(), "spaced");

    // Only requests under the right secret reached the provider, without their query.
    EXPECT_EQ(s.requestedPaths, (std::vector<juce::String>{"/", "/app.js", "/sub dir/a.txt", "/missing.js"}));
}

TEST(BridgeServer, HtmlGetsTheInitialisationScriptAfterHead)
{
    Served s;
    ASSERT_TRUE(s.started);
    const auto script = s.bridge.initialisationScript().toStdString();
    struct Case
    {
        std::string page, expected;
    };
    // Three places for the script: after an upper-case head tag, after a head tag with attributes,
    // and at the very start when there is no head. The last page begins with <header>, which must
    // not be taken for <head>.
    const Case cases[] = {
        {"", "<!doctype html><html><HEAD>" + script + "<title>t</title></head><body>page</body></html>"},
        {"attributes.html", "<html><head lang=\"en\">" + script + "<b>x</b>"},
        {"headless.html", script + "<header>h</header>"},
    };
    for (const auto& c : cases)
    {
        HttpResult result;
        runClient([&] { result = httpRequest(s.port, s.url(c.page), s.host); });
        ASSERT_EQ(result.status(), 200) << c.page;
        EXPECT_EQ(result.response.body(), c.expected) << c.page;
    }
}

TEST(BridgeServer, WebSocketNeedsTheRightOriginHostAndPath)
{
    Served s;
    ASSERT_TRUE(s.started);
    struct Case
    {
        std::string target, origin, host;
        unsigned status;
    };
    // All but the last case differ from a valid request in one thing: the origin's host or scheme,
    // a missing origin, the Host header, or the path. 101 is the status of an accepted upgrade.
    const std::vector<Case> cases{
        {s.url("bridge"), "http://evil.example", "", 403},
        {s.url("bridge"), "", "", 403},
        {s.url("bridge"), "http://localhost:" + std::to_string(s.port), "", 403},
        {s.url("bridge"), "https://" + s.host, "", 403},
        {s.url("bridge"), s.origin, "localhost:" + std::to_string(s.port), 403},
        {s.url("other"), s.origin, "", 404},
        {"/bridge", s.origin, "", 404},
        {s.url("bridge"), s.origin, "", 101},
    };
    std::vector<unsigned> statuses(cases.size());
    std::vector<beast::error_code> errors(cases.size());
    runClient(
        [&]
        {
            for (size_t i = 0; i < cases.size(); ++i)
            {
                // A new client for each case, so no connection or response carries over from the
                // one before.
                WsClient client;
                errors[i] = client.connect(s.port, cases[i].target, cases[i].origin, cases[i].host);
                statuses[i] = client.handshakeResponse.result_int();
            }
        });
    for (size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE(cases[i].target + " Origin: " + cases[i].origin);
        EXPECT_EQ(statuses[i], cases[i].status);
        // The handshake must succeed exactly when 101 is expected, so a refusal has to reach the
        // client as an error as well.
        EXPECT_EQ(!errors[i], cases[i].status == 101) << errors[i].message();
    }
}

// The client thread makes the call and reads the frames, while the message thread emits the event
// between rounds of its loop. `bothReady` passes the turn from the one to the other.
TEST(BridgeServer, NativeCallRoundTripAndEventsToEveryConnection)
{
    Served s;
    ASSERT_TRUE(s.started);
    std::optional<juce::var> result;
    std::vector<std::optional<std::string>> events(2);
    // Atomic because the client thread sets `bothReady` while the message thread polls it.
    std::atomic<bool> bothReady{false}, eventSent{false};
    runClient(
        [&]
        {
            WsClient first, second;
            if (first.connect(s.port, s.url("bridge"), s.origin) ||
                second.connect(s.port, s.url("bridge"), s.origin))
                return;
            first.send(invokeFrame("echo", R"([{"a":[1,"two"]}])", 11));
            result = first.awaitCompletion(11);
            // Frames for the page go to every connection: the second one sees it too.
            second.awaitCompletion(11);
            // Set once both pages have read the completion, so the next frame each of them reads
            // should be the event.
            bothReady = true;
            events[0] = first.read();
            events[1] = second.read();
        },
        [&]
        {
            // Tried again in each round until the call returns true, then not repeated, so that
            // the event goes out once.
            if (bothReady && !eventSent)
                eventSent = s.bridge.emitEventIfBrowserIsVisible("shown", "yes");
        });
    ASSERT_TRUE(result.has_value());
    // `true` asks for the JSON on a single line.
    EXPECT_EQ(juce::JSON::toString(*result, true), R"({"a": [1, "two"]})");
    for (const auto& event : events)
        EXPECT_EQ(event.value_or("<nothing>"), R"({"eventId":"shown","payload":"yes"})");
}

// Sends frames to be dropped mixed with two that must be answered, on one connection. Answers to
// calls 4 and 5 alone show both that the others were ignored and that they did not close the
// connection.
TEST(BridgeServer, OversizedBinaryAndMalformedFramesAreDroppedAndTheConnectionStays)
{
    Served s;
    ASSERT_TRUE(s.started);
    // A well-formed call padded to `size` bytes: answered unless the server drops it.
    const auto paddedInvoke = [](int resultId, size_t size)
    {
        auto frame = invokeFrame("echo", "[1]", resultId);
        // Adds an empty "pad" property before the last brace. The next line fills it from inside
        // its quotes, at two characters from the end. For call 1 and a size of 100, the 80-byte
        // frame grows to 89 and then takes 11 x's. `size` must not be below the length with the
        // empty property, or the unsigned subtraction wraps round.
        frame.insert(frame.size() - 1, ",\"pad\":\"\"");
        frame.insert(frame.size() - 2, std::string(size - frame.size(), 'x'));
        return frame;
    };
    const auto limit = znt::web::BridgeServer::kMaxFrameBytes;
    std::vector<int> answered;
    // Stays -1 if the client never gets as far as counting, which is different from a count of 0.
    int connectionsDuring = -1;
    runClient(
        [&]
        {
            WsClient page;
            if (page.connect(s.port, s.url("bridge"), s.origin))
                return;
            // One byte over the limit must be dropped, while call 4 below, exactly at the limit,
            // must be answered.
            page.send(paddedInvoke(1, limit + 1));
            // A valid call apart from being sent as a binary frame, so its type is the only reason
            // to drop it.
            page.send(invokeFrame("echo", "[2]", 2), true);
            // JSON that is cut off in the middle of the payload.
            page.send("{\"eventId\":\"__juce__invoke\",\"payload\":{\"name\":\"echo\"");
            page.send(paddedInvoke(3, limit + 4096));
            page.send(paddedInvoke(4, limit));
            page.send("not json at all");
            page.send(invokeFrame("echo", "[5]", 5));
            // Two answers are expected. If a call that should be dropped were answered, its id
            // would take one of the two places and the comparison below would fail.
            for (int i = 0; i < 2; ++i)
            {
                const auto frame = page.read();
                if (!frame)
                    break;
                answered.push_back(
                    static_cast<int>(juce::JSON::parse(juce::String(*frame))["payload"]["promiseId"]));
            }
            // Counted while `page` is still in scope; its destruction would end the connection.
            connectionsDuring = s.server->getNumConnections();
        });
    EXPECT_EQ(answered, (std::vector<int>{4, 5}));
    EXPECT_EQ(connectionsDuring, 1);
}

TEST(BridgeServer, FiftyParallelConnections)
{
    Served s;
    ASSERT_TRUE(s.started);
    constexpr int kClients = 50;
    // Sized before the threads start, and each thread writes only to its own element, so no lock
    // is needed.
    std::vector<int> httpStatus(kClients, 0);
    std::vector<std::optional<juce::var>> results(kClients);
    std::atomic<int> connected{0};
    runClient(
        [&]
        {
            std::vector<std::thread> clients;
            for (int i = 0; i < kClients; ++i)
                clients.emplace_back(
                    [&, i]
                    {
                        httpStatus[static_cast<size_t>(i)] =
                            httpRequest(s.port, s.url("app.js"), s.host).status();
                        WsClient page;
                        if (page.connect(s.port, s.url("bridge"), s.origin))
                            return;
                        // Counted after the handshake, so the wait below ends with 50 pages open
                        // at the same time.
                        ++connected;
                        // All pages stay open until every one has connected.
                        while (connected < kClients)
                            std::this_thread::sleep_for(std::chrono::milliseconds(1));
                        // Each page has its own argument and id: page 7 sends [70] as call 1007
                        // and must get 70 back. Completions go to every connection, so
                        // awaitCompletion() has to pass over those meant for other pages.
                        page.send(invokeFrame("echo", "[" + std::to_string(i * 10) + "]", 1000 + i));
                        results[static_cast<size_t>(i)] = page.awaitCompletion(1000 + i);
                    });
            for (auto& client : clients)
                client.join();
        });
    for (int i = 0; i < kClients; ++i)
    {
        EXPECT_EQ(httpStatus[static_cast<size_t>(i)], 200) << i;
        ASSERT_TRUE(results[static_cast<size_t>(i)].has_value()) << i;
        EXPECT_EQ(static_cast<int>(*results[static_cast<size_t>(i)]), i * 10) << i;
    }
    // The pages are gone once their threads have ended, but the server notices this in its own
    // time, so the count is polled.
    EXPECT_TRUE(pumpUntil([&] { return s.server->getNumConnections() == 0; }));
}

// Leaves the server with three kinds of abandoned client, answers a call whose page is gone, and
// then checks that a new page still gets an answer.
TEST(BridgeServer, ClientsVanishingMidCallDoNotDisturbOthers)
{
    Served s;
    ASSERT_TRUE(s.started);
    std::optional<juce::var> survivor;
    runClient(
        [&]
        {
            // A page that calls a function and disappears before the answer.
            {
                WsClient page;
                // "hold" doesn't complete its call, so the answer is certain to be outstanding
                // when the page goes out of scope.
                if (!page.connect(s.port, s.url("bridge"), s.origin))
                    page.send(invokeFrame("hold", "[]", 1));
            }
            // A half-sent HTTP request, then gone.
            {
                asio::io_context context;
                tcp::socket socket(context);
                socket.connect(loopback(s.port));
                // Stops inside the Host header, without the blank line that ends a request, so the
                // server is left waiting for the rest.
                const std::string partial = "GET /" + s.secret + "/ HTTP/1.1\r\nHost: 127.0.0.1";
                asio::write(socket, asio::buffer(partial));
            }
            // A whole request whose answer nobody reads.
            {
                asio::io_context context;
                tcp::socket socket(context);
                socket.connect(loopback(s.port));
                // Complete this time, but the socket closes at the end of the scope without
                // reading.
                const std::string request = "GET /" + s.secret + "/ HTTP/1.1\r\nHost: " + s.host + "\r\n\r\n";
                asio::write(socket, asio::buffer(request));
            }
        });
    // Both conditions are needed: the call must have reached the function and the connections must
    // be gone before the completion is used.
    ASSERT_TRUE(pumpUntil([&] { return s.held.size() == 1 && s.server->getNumConnections() == 0; }));
    // Its answer now has nowhere to go.
    s.held.front()(true);

    // A fresh page after the late answer, to show that the server still accepts connections and
    // calls.
    runClient(
        [&]
        {
            WsClient page;
            if (page.connect(s.port, s.url("bridge"), s.origin))
                return;
            page.send(invokeFrame("echo", "[\"still here\"]", 2));
            survivor = page.awaitCompletion(2);
        });
    ASSERT_TRUE(survivor.has_value());
    EXPECT_EQ(survivor->toString(), "still here");
}

TEST(BridgeServer, DestroyedWithWorkStillQueuedForTheMessageThread)
{
    // Held by pointer so that the test decides when the server and then the rest are destroyed.
    auto s = std::make_unique<Served>();
    ASSERT_TRUE(s->started);
    std::atomic<bool> sent{false};
    // A plain thread instead of runClient(), which would pump the message loop and handle the
    // frames this test wants left waiting.
    std::thread client(
        [&]
        {
            WsClient page;
            if (!page.connect(s->port, s->url("bridge"), s->origin))
                for (int i = 0; i < 20; ++i)
                    page.send(invokeFrame("echo", "[1]", i));
            sent = true;
        });
    // The handshake needs nothing from the message thread, so the frames queue up there
    // unhandled until the server is gone.
    while (!sent)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The client uses `s`, so it has to be finished before anything in there is destroyed.
    client.join();
    // A sent frame may not have been read by the server yet; this gives it time to read the frames
    // and queue them.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Only the server goes. The bridge and the counter live on, so a frame that still got through
    // would be counted.
    s->server.reset();
    // Runs what was queued for the message thread, now that the server it came from is gone.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_EQ(s->echoCalls, 0) << "frames reached the bridge after their server was gone";
    s.reset();
    // Pumps once more with the bridge destroyed too, so that anything still queued runs inside
    // this test and not in a later one.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
}
