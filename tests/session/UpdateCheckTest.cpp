// The update check: version comparison, reply parsing, and whole checks against a
// loopback HTTP server on 127.0.0.1 that answers what each test scripts.
#include "Session/UpdateCheck.h"
#include "Editor/NativeFunctions.h"
#include "Editor/PluginEditor.h"
#include "PluginProcessor.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

constexpr auto kWaitLimit = std::chrono::seconds(20); // bounds every wait; never a pass criterion

// Waits until `condition` holds, keeping the message loop turning; false on the time limit.
template <typename Condition>
bool waitFor(Condition condition)
{
    // The steady clock never jumps when the system time is set, so the limit measures real elapsed
    // time.
    const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    while (!condition())
    {
        // The deadline is looked at only after the condition has failed, so a condition that
        // turned true during the last turn of the loop still counts as met.
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // Turning the loop for 5 ms instead of sleeping lets messages posted to this thread be
        // handled between two looks at the condition.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }
    return true;
}

// A one-thread HTTP server on 127.0.0.1 (port chosen by the OS). Each connection gets one
// request and the scripted answer; requests are counted and their targets recorded.
// With `holdReplies` set, answers wait until release() so that a check stays running.
class VersionServer
{
public:
    // When the constructor returns, the socket is already listening, so a client may connect at
    // once even if the thread has not reached accept yet.
    VersionServer()
    {
        acceptor.open(tcp::v4());
        acceptor.bind({asio::ip::make_address("127.0.0.1"), 0});
        acceptor.listen();
        // Binding to port 0 leaves the choice to the system, so the real number has to be read
        // back before origin() can name it.
        port = acceptor.local_endpoint().port();
        // The thread starts in the body, not in the initialiser list: stopping, lock and the
        // scripted answer are declared after it and must exist before run() uses them.
        thread = std::thread([this] { run(); });
    }

    ~VersionServer()
    {
        // Set before the release and the poke below: run() looks at the flag after each accept and
        // each served request, so whichever wakes it, it leaves the loop.
        stopping = true;
        // A serve() still holding its reply would otherwise delay the join until its wait limit.
        release();
        // Wakes the blocking accept with one last connection.
        boost::system::error_code ignored;
        tcp::socket poke(context);
        poke.connect({asio::ip::make_address("127.0.0.1"), port}, ignored);
        thread.join();
    }

    juce::String origin() const { return "http://127.0.0.1:" + juce::String(port); }

    // Applies to requests that serve() takes up afterwards; an answer already being held keeps the
    // status and body it was built with.
    void script(http::status newStatus, std::string newBody)
    {
        const std::scoped_lock hold(lock);
        status = newStatus;
        body = std::move(newBody);
    }
    void holdReplies()
    {
        const std::scoped_lock hold(lock);
        held = true;
    }
    void release()
    {
        {
            const std::scoped_lock hold(lock);
            held = false;
        }
        // Notifying after the lock is given up lets the woken server thread take it straight away.
        released.notify_all();
    }

    int requests() const { return requestCount.load(); }
    std::vector<std::string> targets() const
    {
        const std::scoped_lock hold(lock);
        return seenTargets;
    }
    std::vector<std::string> methods() const
    {
        const std::scoped_lock hold(lock);
        return seenMethods;
    }

private:
    void run()
    {
        while (!stopping)
        {
            boost::system::error_code error;
            tcp::socket socket(context);
            acceptor.accept(socket, error);
            if (error || stopping)
                continue;
            // Connections are served one after another on this thread, so while one reply is held
            // a further connection waits and is not counted.
            serve(socket);
        }
    }

    void serve(tcp::socket& socket)
    {
        boost::system::error_code error;
        beast::flat_buffer buffer;
        http::request<http::string_body> request;
        http::read(socket, buffer, request, error);
        if (error)
            return;

        // The answer is the one scripted when the request arrived.
        std::unique_lock hold(lock);
        // Status and body are copied before the wait below, so a test can hold one reply and
        // script the next. FollowsARedirect depends on this.
        http::response<http::string_body> response{status, request.version()};
        response.body() = body;
        seenTargets.emplace_back(request.target());
        seenMethods.emplace_back(request.method_string());
        // Counted before the wait, so a test that sees requests() rise knows that the check is in
        // flight and its reply still held back.
        ++requestCount;
        // Waiting gives up the lock, which lets script(), release() and the readers run meanwhile.
        // If release() never comes, the answer goes out after the limit anyway.
        released.wait_for(hold, kWaitLimit, [this] { return !held; });

        response.set(http::field::content_type, "application/json");
        // A redirect points back at this server: "/api/version.php" becomes
        // "/moved/api/version.php", with the query kept, and the follow-up arrives as a second
        // counted request.
        if (response.result() == http::status::found)
            response.set(http::field::location, "/moved" + std::string(request.target()));
        // Derives the content length from the body, so it has to come after the body is set.
        response.prepare_payload();
        response.keep_alive(false);
        // The write may block, so the lock is dropped first to keep the test thread's calls from
        // waiting on the network.
        hold.unlock();
        http::write(socket, response, error);
        socket.shutdown(tcp::socket::shutdown_both, error);
    }

    // Declared before the acceptor, which is built on it and must be destroyed first.
    asio::io_context context;
    tcp::acceptor acceptor{context};
    unsigned short port = 0;
    std::thread thread;
    std::atomic<bool> stopping{false};

    // Guards held, status, body and the two seen lists, which the test thread and the server
    // thread share; stopping and requestCount are atomic and are read without it.
    mutable std::mutex lock;
    std::condition_variable released;
    bool held = false;
    http::status status = http::status::ok;
    std::string body = "{\"version\": \"0.1.2\"}";
    std::vector<std::string> seenTargets, seenMethods;
    std::atomic<int> requestCount{0};
};

juce::String newerVersionOf(znt::RudoroVizazProcessor& p)
{
    return p.session().updateCheck().newerVersion();
}

// Runs one check to its end.
bool checkAndWait(znt::RudoroVizazProcessor& p)
{
    p.session().updateCheck().checkForUpdate();
    // True says only that no check is running any more, not that one succeeded; callers read
    // newerVersionOf() for the outcome.
    return waitFor([&] { return !p.session().updateCheck().isBusy(); });
}

TEST(VersionComparison, NewerOnlyWhenTheFirstDifferingPartIsLarger)
{
    struct Case
    {
        const char* server;
        bool newer;
    };
    const Case cases[] = {
        {"0.1.3", true},
        {"0.2", true},
        {"1.0-beta", true},
        {"0.1.2.1", true},
        {"0.1.10", true},
        {"0.1.2-rc1", false},
        {"0.1.2", false},
        {"0.1", false},
        {"0.0.9", false},
        {"0.1.2.0", false},
        {"", false},
        {"beta", false},
        {" 0.2", true},
        {"0.1.+3", true},
        {"0.-1.5", false},
        {"0.1.3abc", true},
        {"0.1.x", false},
        {"0..3", false},
        {"99999999999999999999", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(znt::isNewerVersion(c.server, "0.1.2"), c.newer) << c.server;

    // The suffix is ignored on the running side too, so a release does not count as newer than its
    // own release candidate.
    EXPECT_FALSE(znt::isNewerVersion("0.1.2", "0.1.2-rc1"));
    EXPECT_TRUE(znt::isNewerVersion("2", "1.9.9"));
}

TEST(VersionReply, OnlyAnObjectWithAVersionGivesOne)
{
    struct Case
    {
        const char* body;
        const char* version;
    };
    // A numeric version is accepted as text, whereas a bare 0.2 is valid JSON but no object and so
    // gives nothing.
    const Case cases[] = {
        {"{\"version\": \" 0.2.0 \"}", "0.2.0"},
        {"{\"product\": \"x\", \"version\": \"1.0-beta\"}", "1.0-beta"},
        {"{\"version\": 3}", "3"},
        {"{}", ""},
        {"[\"0.2.0\"]", ""},
        {"\"0.2.0\"", ""},
        {"0.2", ""},
        {"not json", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(znt::versionFromReply(c.body), c.version) << c.body;
}

TEST(UpdateRequest, AddressHoldsTheEscapedProductWord)
{
    // Passing true makes toString() include the query parameters, where the product word stands.
    EXPECT_EQ(znt::versionRequestUrl("https://updates.example.com").toString(true),
              "https://updates.example.com/api/version.php?product=RudoroVIZAZ");
}

TEST(UpdateCheck, StoresANewerVersionTrimmed)
{
    VersionServer server;
    server.script(http::status::ok, "{\"version\": \" 0.2.0 \"}");
    znt::RudoroVizazProcessor p;
    p.session().updateCheck().setOrigin(server.origin());
    ASSERT_TRUE(checkAndWait(p));
    EXPECT_EQ(newerVersionOf(p), "0.2.0");
    // Comparing the whole list also proves that the check sent a single request.
    EXPECT_EQ(server.targets(), std::vector<std::string>{"/api/version.php?product=RudoroVIZAZ"});
    EXPECT_EQ(server.methods(), std::vector<std::string>{"GET"});

    // The page reads it from the settings record.
    EXPECT_EQ(znt::settingsRecord(znt::nativeContextFor(p))["update"].toString(), "0.2.0");
}

TEST(UpdateCheck, AFailedOrInconclusiveCheckClearsAnEarlierResult)
{
    struct Case
    {
        http::status status;
        const char* body;
        const char* stored;
    };
    // Each row that expects nothing follows one that stores 0.3, so an empty result can only come
    // from clearing. The 404 and 201 rows carry a well-formed 0.4, which leaves the status as the
    // sole reason to reject them.
    const Case cases[] = {
        {http::status::ok, "{\"version\": \"0.3\"}", "0.3"},
        {http::status::not_found, "{\"version\": \"0.4\"}", ""},
        {http::status::ok, "{\"version\": \"0.3\"}", "0.3"},
        {http::status::ok, "[\"0.4\"]", ""},
        {http::status::ok, "{\"version\": \"0.3\"}", "0.3"},
        {http::status::ok, "{\"version\": \"0.1.2\"}", ""},
        {http::status::ok, "{\"version\": \"0.3\"}", "0.3"},
        {http::status::created, "{\"version\": \"0.4\"}", ""},
        {http::status::ok, "{\"version\": \"0.3\"}", "0.3"},
        {http::status::internal_server_error, "", ""},
    };
    VersionServer server;
    znt::RudoroVizazProcessor p;
    p.session().updateCheck().setOrigin(server.origin());
    int expectedRequests = 0;
    for (const auto& c : cases)
    {
        server.script(c.status, c.body);
        ASSERT_TRUE(checkAndWait(p));
        // One request for each check: a retry after a failure or a skipped request would show
        // here.
        EXPECT_EQ(server.requests(), ++expectedRequests);
        EXPECT_EQ(newerVersionOf(p), c.stored) << static_cast<int>(c.status) << " " << c.body;
    }
}

TEST(UpdateCheck, AServerThatCannotBeReachedClearsTheResult)
{
    znt::RudoroVizazProcessor p;
    // Put in by hand so that the empty result at the end shows a clearing, not a record that was
    // never filled.
    p.session().updateCheck().finding()->setNewerVersion("0.5");
    {
        VersionServer closed; // its port is free again once it is gone
        p.session().updateCheck().setOrigin(closed.origin());
    }
    ASSERT_TRUE(checkAndWait(p));
    EXPECT_EQ(newerVersionOf(p), "");
}

TEST(UpdateCheck, FollowsARedirect)
{
    VersionServer server;
    znt::RudoroVizazProcessor p;
    p.session().updateCheck().setOrigin(server.origin());
    server.script(http::status::found, "");
    // The order matters: the first reply is held as a redirect until its request is counted, and
    // only then is the 200 answer scripted. Scripting it earlier could give the first request the
    // 200 and skip the redirect.
    server.holdReplies();
    p.session().updateCheck().checkForUpdate();
    ASSERT_TRUE(waitFor([&] { return server.requests() == 1; }));
    server.script(http::status::ok, "{\"version\": \"0.2.1\"}");
    server.release();
    ASSERT_TRUE(waitFor([&] { return !p.session().updateCheck().isBusy(); }));
    // The original request and the one to the moved address.
    EXPECT_EQ(server.requests(), 2);
    EXPECT_EQ(newerVersionOf(p), "0.2.1");
}

TEST(UpdateCheck, NoRequestWhenSwitchedOffOrWithoutAnOrigin)
{
    VersionServer server;
    server.script(http::status::ok, "{\"version\": \"0.2.0\"}");
    {
        znt::RudoroVizazProcessor p;
        p.session().updateCheck().setOrigin(server.origin());
        p.session().updateCheck().setOn(false);
        p.session().updateCheck().checkForUpdate();
        EXPECT_FALSE(p.session().updateCheck().isBusy());
        // Creating an editor starts a check when checks are on, as OneCheckAtATimeAcrossEditors
        // shows, so this covers the second way in.
        znt::RudoroVizazEditor editor(p);
        EXPECT_FALSE(p.session().updateCheck().isBusy());

        // Switching on through the page starts nothing either; the next editor does.
        auto context = znt::nativeContextFor(p);
        znt::setUpdateCheck(context, juce::Array<juce::var>{juce::var(true)});
        EXPECT_FALSE(p.session().updateCheck().isBusy());
    }
    {
        znt::RudoroVizazProcessor p;
        p.session().updateCheck().setOrigin({});
        p.session().updateCheck().checkForUpdate();
        EXPECT_FALSE(p.session().updateCheck().isBusy());
    }
    // Gives a wrongly started request time to reach the server before the count is read; without
    // the pause a late one would go unnoticed.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
    EXPECT_EQ(server.requests(), 0);
}

TEST(UpdateCheck, OneCheckAtATimeAcrossEditors)
{
    VersionServer server;
    server.script(http::status::ok, "{\"version\": \"0.2.0\"}");
    server.holdReplies();
    znt::RudoroVizazProcessor p;
    p.session().updateCheck().setOrigin(server.origin());

    auto first = std::make_unique<znt::RudoroVizazEditor>(p);
    ASSERT_TRUE(waitFor([&] { return server.requests() == 1; }));
    // The reply is still held, so the editor that started the check goes away while the check is
    // running.
    first.reset();
    auto second = std::make_unique<znt::RudoroVizazEditor>(p); // the first check still runs
    server.release();
    ASSERT_TRUE(waitFor([&] { return !p.session().updateCheck().isBusy(); }));
    // A second check started by the second editor would have made this 2.
    EXPECT_EQ(server.requests(), 1);
    EXPECT_EQ(newerVersionOf(p), "0.2.0");

    second.reset();
    // An older version than the stored 0.2.0, so the third editor's check has to clear the result.
    server.script(http::status::ok, "{\"version\": \"0.1.0\"}");
    auto third = std::make_unique<znt::RudoroVizazEditor>(p);
    // Waiting for the second request as well proves that the new editor really started a check,
    // since not being busy is also true before one begins.
    ASSERT_TRUE(waitFor([&] { return server.requests() == 2 && !p.session().updateCheck().isBusy(); }));
    EXPECT_EQ(newerVersionOf(p), "");
}

TEST(UpdateCheck, ACheckOutlivingItsProcessorFinishesOnTheSharedRecord)
{
    VersionServer server;
    server.script(http::status::ok, "{\"version\": \"0.2.0\"}");
    server.holdReplies();
    // Weak, so that the test does not itself keep the record alive and expiry shows when the last
    // real owner lets go.
    std::weak_ptr<znt::UpdateFinding> record;
    {
        znt::RudoroVizazProcessor p;
        p.session().updateCheck().setOrigin(server.origin());
        record = p.session().updateCheck().finding();
        p.session().updateCheck().checkForUpdate();
        // The request must be in flight before the processor is destroyed at the end of this
        // scope, or no check would be left to outlive it.
        ASSERT_TRUE(waitFor([&] { return server.requests() == 1; }));
    }
    ASSERT_FALSE(record.expired()) << "the running check holds the record";
    server.release();
    // Once the reply is out the check can end and drop the last reference to the record.
    EXPECT_TRUE(waitFor([&] { return record.expired(); }));
}
} // namespace
