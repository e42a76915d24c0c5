// The loopback server: the URL secret, request path checks, HTTP sessions serving the
// page's files, WebSocket sessions carrying bridge frames, and the network thread.
#include "BridgeServer.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <sys/random.h>
#include <thread>
#include <unordered_map>
#include <vector>

namespace znt::web
{
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace
{
// Spelled in hexadecimal by toLowerHex, 16 bytes become the 32 characters that open each URL path
// the server answers.
constexpr size_t kSecretBytes = 16; // 128 bits
// Requests are small GETs; anything bigger is not from our page.
constexpr std::uint32_t kMaxRequestHeaderBytes = 16 * 1024;
// Applies to the body alone; the header has its own limit of the same 16,384 bytes. Exceeding
// either makes the read fail, and the connection is closed without a response.
constexpr std::uint64_t kMaxRequestBodyBytes = 16 * 1024;
// An HTTP connection that sends nothing for this long is closed.
constexpr auto kHttpIdleTimeout = std::chrono::seconds(30);
// How much of a WebSocket message is read at a time.
constexpr size_t kReadChunkBytes = 64 * 1024;
// A page that stops reading while frames pile up loses its connection (and reconnects)
// rather than growing this process's memory without bound.
constexpr size_t kMaxQueuedFrames = 8192;
// 64u << 20 is 67,108,864 bytes (64 MiB), counted per connection and including the frame being
// written.
constexpr size_t kMaxQueuedBytes = 64u << 20;
// Pause before accepting again after the OS refused a connection (e.g. out of files).
constexpr auto kAcceptRetryDelay = std::chrono::milliseconds(50);
// Compared with the path after the secret as it was sent, before any %XX decoding.
constexpr const char* kBridgePath = "/bridge";

// Fills the whole buffer or returns false; start() gives up on false, so a partly filled buffer
// never becomes the secret.
bool fillRandom(unsigned char* data, size_t size)
{
    size_t filled = 0;
    while (filled < size)
    {
        // May deliver fewer bytes than asked or be interrupted by a signal, so the loop asks again
        // for just the part still missing.
        const auto got = ::getrandom(data + filled, size - filled, 0);
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            break;
        }
        filled += static_cast<size_t>(got);
    }
    if (filled == size)
        return true;

    // Kernels without getrandom(2).
    auto* file = std::fopen("/dev/urandom", "rb");
    if (file == nullptr)
        return false;
    // Starts again from the first byte, overwriting what getrandom may already have delivered. A
    // short read counts as failure.
    const bool ok = std::fread(data, 1, size, file) == size;
    std::fclose(file);
    return ok;
}

// Two characters per byte, high half first: the byte 0x3f becomes "3f". The result needs no
// escaping in a URL path.
std::string toLowerHex(const unsigned char* data, size_t size)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(size * 2);
    for (size_t i = 0; i < size; ++i)
    {
        hex += digits[data[i] >> 4];
        hex += digits[data[i] & 0xf];
    }
    return hex;
}

// Takes as long for a near miss as for a wild guess: every byte of the expected secret
// is compared, without an early exit.
bool constantTimeEquals(std::string_view expected, std::string_view candidate)
{
    // A difference in length is recorded here rather than returned at once, so the loop below
    // still runs over the full expected text.
    unsigned difference = expected.size() == candidate.size() ? 0u : 1u;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        // A candidate that is too short is padded with NUL for the comparison; it still fails
        // because of the length bit set above.
        const auto other = i < candidate.size() ? candidate[i] : '\0';
        difference |= static_cast<unsigned>(static_cast<unsigned char>(expected[i]) ^
                                            static_cast<unsigned char>(other));
    }
    return difference == 0;
}

// Gives 0 to 15 for a hexadecimal digit in either case and -1 for any other character, which the
// caller treats as a malformed escape.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The request path with %XX decoded, refused (nullopt) when it is malformed or could
// leave the page's folder: ".." segments, backslashes, NUL.
std::optional<std::string> decodeResourcePath(std::string_view path)
{
    std::string decoded;
    decoded.reserve(path.size());
    for (size_t i = 0; i < path.size(); ++i)
    {
        if (path[i] != '%')
        {
            decoded += path[i];
            continue;
        }
        // Both digits must lie inside the path: in "/a%4" the '%' is at index 2, and 2 + 2 reaches
        // the size of 4, so the path is refused.
        if (i + 2 >= path.size())
            return std::nullopt;
        const int high = hexValue(path[i + 1]), low = hexValue(path[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // Decoding is a single pass: "%41" becomes "A", while "%2541" becomes the text "%41" and
        // stays that way.
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
    }
    // These tests run on the decoded text, so "%00" and "%5c" are caught just like the plain
    // characters.
    if (decoded.find('\0') != std::string::npos || decoded.find('\\') != std::string::npos)
        return std::nullopt;
    // Walks the segments after the leading '/'. For "/a/../b" the first segment is "a" (start 1,
    // end 2) and the second is ".." (start 3, end 5), which refuses the path. Empty segments, as
    // in "/a//b" or after a trailing '/', pass.
    for (size_t start = 1; start <= decoded.size();)
    {
        auto end = decoded.find('/', start);
        if (end == std::string::npos)
            end = decoded.size();
        const auto segment = std::string_view(decoded).substr(start, end - start);
        if (segment == ".." || segment == ".")
            return std::nullopt;
        start = end + 1;
    }
    return decoded;
}

// Tests the beginning only, so "text/html; charset=utf-8" counts as HTML too.
bool isHtml(const juce::String& mimeType)
{
    return mimeType.trimStart().startsWithIgnoreCase("text/html");
}

// Puts `script` right after the page's <head> tag (with or without attributes), or at
// the very start when there is none.
void insertAfterHead(std::string& html, const std::string& script)
{
    // Looks for '<' followed by four letters, so the last position worth testing is five
    // characters before the end.
    for (size_t at = 0; at + 5 <= html.size(); ++at)
    {
        if (html[at] != '<')
            continue;
        const auto tag = std::string_view(html).substr(at + 1, 4);
        // Setting bit 0x20 turns an ASCII capital into its small letter, so "<HEAD>" matches as
        // well.
        const bool isHead = tag.size() == 4 && (tag[0] | 0x20) == 'h' && (tag[1] | 0x20) == 'e' &&
                            (tag[2] | 0x20) == 'a' && (tag[3] | 0x20) == 'd';
        if (!isHead)
            continue;
        const auto after = at + 5 < html.size() ? html[at + 5] : '\0';
        if (after != '>' && after != ' ' && after != '\t' && after != '\n' && after != '\r' && after != '/')
            continue; // <header> and the like
        // With attributes the tag ends further on. For a plain "<head>" at 0 the '>' is found at 5
        // and the script goes in at 6. A tag that is never closed falls through to insertion at
        // the start.
        const auto close = html.find('>', at + 5);
        if (close == std::string::npos)
            break;
        html.insert(close + 1, script);
        return;
    }
    html.insert(0, script);
}

// What the message thread hands back for one HTTP request.
struct Answer
{
    unsigned status = 404;
    std::string contentType;
    std::string body;
};
} // namespace

// Holds the state shared by two threads. After start(), the network thread owns the sessions, the
// socket list and `awaiting`; the message thread owns the bridge. Work crosses over through
// onMessageThread in one direction and asio::post in the other, so neither side needs a lock.
struct BridgeServer::Impl
{
    struct HttpSession;
    struct WsSession;

    explicit Impl(Bridge& b)
        : bridge(b)
    {
    }

    ~Impl() { stop(); }

    // The order matters: `alive` goes false first so that callbacks still queued on the message
    // thread do nothing, then the io_context is stopped and the thread joined, and only then is
    // network-thread state touched from here. A second call does no harm: the destructor of
    // BridgeServer calls it and ~Impl calls it again.
    void stop()
    {
        alive->store(false);
        work.reset();
        // Makes run() return without waiting for pending reads and writes; their handlers, and the
        // sessions these hold, are destroyed along with the io_context.
        ioc.stop();
        if (thread.joinable())
            thread.join();
        // Sessions still holding sockets go while the io_context exists.
        awaiting.clear();
        boost::system::error_code ignored;
        acceptor.close(ignored);
        running = false;
    }

    void accept();
    void broadcast(const std::shared_ptr<const std::string>& frame);
    void answer(std::uint64_t requestId, Answer result);

    // Runs `function` on the message thread unless the server has gone by then.
    template <typename Function>
    void onMessageThread(Function function)
    {
        // The callback holds its own reference to the flag, so the flag can still be read when the
        // Impl is gone. `function` may therefore use a raw Impl pointer, provided the server is
        // destroyed on the message thread and not in the middle of a callback.
        juce::MessageManager::callAsync(
            [token = alive, function = std::move(function)]() mutable
            {
                if (token->load())
                    function();
            });
    }

    Bridge& bridge;
    // Written by start() before the network thread exists and only read afterwards, which is why
    // they need no lock.
    std::string secret, expectedHost, expectedOrigin;
    std::atomic<int> port{0};
    std::atomic<bool> running{false};
    // Changed on the network thread and read through getNumConnections(). It has to stay declared
    // before `ioc`: sessions destroyed with the io_context still decrement it.
    std::atomic<int> numConnections{0};
    // False once the server is being destroyed; tested by callbacks already queued on
    // the message thread.
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);

    // -- network thread only -------------------------------------------------------------
    std::vector<std::weak_ptr<WsSession>> sockets;
    // Names a waiting request in `awaiting`. The message thread carries this number instead of the
    // session, so sessions are touched by the network thread alone.
    std::uint64_t nextRequestId = 0;

    // The 1 tells asio that a single thread runs the context. Handlers therefore never overlap,
    // and session code needs neither strands nor mutexes.
    asio::io_context ioc{1};
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
    // Declared after the io_context so that they are closed while it still exists.
    tcp::acceptor acceptor{ioc};
    asio::steady_timer acceptRetry{ioc};
    // HTTP sessions waiting for the message thread's answer.
    std::unordered_map<std::uint64_t, std::shared_ptr<HttpSession>> awaiting;
    std::thread thread;
};

// One WebSocket connection at /SECRET/bridge.
struct BridgeServer::Impl::WsSession : std::enable_shared_from_this<WsSession>
{
    WsSession(Impl& owner, beast::tcp_stream&& stream)
        : server(owner)
        , ws(std::move(stream))
    {
    }

    // Covers sessions that go away without a read error or close(), such as those destroyed with
    // the io_context, so that the count stays right.
    ~WsSession() { finish(); }

    void start(http::request<http::string_body> upgrade)
    {
        request = std::move(upgrade);
        // The WebSocket stream brings its own timeouts, set on the next line; the timer of the TCP
        // layer below must be off or the two would interfere.
        beast::get_lowest_layer(ws).expires_never();
        ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
        // Sizes are tracked here (see onRead): the stream's own limit would fail the
        // connection instead of dropping the one message.
        ws.read_message_max(0);
        // Each handler captures a shared_ptr to the session. Pending operations are what keep it
        // alive; once none is left, it is destroyed.
        ws.async_accept(request,
                        [self = shared_from_this()](beast::error_code error)
                        {
                            if (!error)
                                self->opened();
                        });
    }

    void opened()
    {
        // Counting starts after a successful handshake, so a failed upgrade never shows up as a
        // connection. finish() relies on this flag to undo the increment exactly once.
        counted = true;
        ++server.numConnections;
        server.sockets.push_back(weak_from_this());
        readSome();
    }

    void readSome()
    {
        // May complete with part of a message; onRead collects the parts in `buffer` until the
        // message is done.
        ws.async_read_some(buffer, kReadChunkBytes,
                           [self = shared_from_this()](beast::error_code error, size_t bytes)
                           { self->onRead(error, bytes); });
    }

    void onRead(beast::error_code error, size_t bytes)
    {
        // Also reached when the page closes the connection. No further read is started, so the
        // session ends once its other handlers have run.
        if (error)
        {
            finish();
            return;
        }
        // Counted separately from the buffer, which is emptied while discarding and so can't tell
        // how long the message has become.
        messageBytes += bytes;
        if (messageBytes > kMaxFrameBytes || ws.got_binary())
            discarding = true;
        // Drops each chunk as it arrives, so an oversized message takes up no more memory as it
        // goes on.
        if (discarding)
            buffer.consume(buffer.size());

        if (ws.is_message_done())
        {
            if (!discarding)
            {
                // Copied out because the buffer is reused for the next message while this text
                // waits for the message thread.
                auto text = beast::buffers_to_string(buffer.data());
                server.onMessageThread(
                    [impl = &server, text = std::move(text)] {
                        impl->bridge.handleFrame(
                            juce::String::fromUTF8(text.data(), static_cast<int>(text.size())));
                    });
            }
            buffer.consume(buffer.size());
            // Both are per message: after a discarded one the next starts afresh, and the
            // connection stays open.
            messageBytes = 0;
            discarding = false;
        }
        readSome();
    }

    void send(const std::shared_ptr<const std::string>& frame)
    {
        if (closed)
            return;
        // The limits are tested before queueing, and a frame that would exceed them ends the
        // connection instead of being skipped, so the page never goes on with a gap in the
        // sequence.
        if (queue.size() >= kMaxQueuedFrames || queuedBytes + frame->size() > kMaxQueuedBytes)
        {
            close();
            return;
        }
        queue.push_back(frame);
        queuedBytes += frame->size();
        // The frame being written stays at the front until its write completes. A size of 1 thus
        // means that nothing was in progress; otherwise the completion handler goes on to this
        // frame. Beast allows one write at a time on a stream.
        if (queue.size() == 1)
            writeFront();
    }

    void writeFront()
    {
        ws.text(true);
        // The buffer merely points at the string, so the queue entry must live until the handler
        // pops it.
        ws.async_write(asio::buffer(*queue.front()),
                       [self = shared_from_this()](beast::error_code error, size_t)
                       {
                           self->queuedBytes -= self->queue.front()->size();
                           self->queue.pop_front();
                           if (error)
                           {
                               self->close();
                               return;
                           }
                           if (!self->queue.empty() && !self->closed)
                               self->writeFront();
                       });
    }

    void close()
    {
        // Sets `closed` first, so send() takes no more frames and writeFront() isn't called again.
        // Closing the socket makes pending operations complete with an error, and their handlers
        // end up in finish() again without effect.
        finish();
        boost::system::error_code ignored;
        beast::get_lowest_layer(ws).socket().shutdown(tcp::socket::shutdown_both, ignored);
        beast::get_lowest_layer(ws).socket().close(ignored);
    }

    // Counts the connection as gone, once.
    void finish()
    {
        closed = true;
        if (counted)
        {
            counted = false;
            --server.numConnections;
        }
    }

    Impl& server;
    websocket::stream<beast::tcp_stream> ws;
    http::request<http::string_body> request; // the upgrade, kept until it is answered
    beast::flat_buffer buffer;
    size_t messageBytes = 0;
    bool discarding = false; // the rest of an oversized or binary message is skipped
    std::deque<std::shared_ptr<const std::string>> queue;
    size_t queuedBytes = 0;
    bool counted = false, closed = false;
};

// One HTTP connection: requests one after the other (keep-alive) until the client closes
// it or upgrades it to the bridge's WebSocket.
struct BridgeServer::Impl::HttpSession : std::enable_shared_from_this<HttpSession>
{
    HttpSession(Impl& owner, tcp::socket&& socket)
        : server(owner)
        , stream(std::move(socket))
    {
    }

    // Starts one request; respond() calls it again on a kept-alive connection, so requests are
    // handled strictly one after the other.
    void read()
    {
        // A parser handles a single message, so each request gets a new one. `buffer` is kept,
        // since it may already hold the beginning of the next request.
        parser.emplace();
        parser->header_limit(kMaxRequestHeaderBytes);
        parser->body_limit(kMaxRequestBodyBytes);
        stream.expires_after(kHttpIdleTimeout);
        http::async_read(stream, buffer, *parser,
                         [self = shared_from_this()](beast::error_code error, size_t)
                         {
                             if (error)
                                 self->closeSocket();
                             else
                                 self->route();
                         });
    }

    // Checks run from the general to the particular: host, secret, upgrade, method, path. Each
    // branch either responds, hands the socket to a WsSession or parks the session in `awaiting`.
    void route()
    {
        request = parser->release();
        // Must match exactly, port included: a request that reached this port as "localhost" gets
        // 403.
        if (request[http::field::host] != server.expectedHost)
            return respond({403, "text/plain", "Forbidden\n"});

        // "/SECRET/rest?query" → "/rest"
        const std::string_view target(request.target().data(), request.target().size());
        // For "/abc/js/app.js?v=1" the path is "/abc/js/app.js", secretEnd is 4, the candidate is
        // "abc" and the resource path becomes "/js/app.js".
        const auto path = target.substr(0, target.find('?'));
        const auto secretEnd = path.find('/', 1);
        const auto candidate =
            path.size() > 1
                ? path.substr(1, secretEnd == std::string_view::npos ? std::string_view::npos : secretEnd - 1)
                : std::string_view();
        // A wrong secret gets the same 404 as a missing file, so the reply doesn't tell the two
        // apart. The right secret without a following '/' is refused too.
        if (path.empty() || path[0] != '/' || !constantTimeEquals(server.secret, candidate) ||
            secretEnd == std::string_view::npos)
            return respond({404, "text/plain", "Not Found\n"});
        const std::string resourcePath(path.substr(secretEnd));

        if (websocket::is_upgrade(request))
        {
            if (resourcePath != kBridgePath)
                return respond({404, "text/plain", "Not Found\n"});
            // Browsers let a page of any origin open a WebSocket and state that origin in this
            // field, so the comparison is what limits the bridge to pages served from here.
            if (request[http::field::origin] != server.expectedOrigin)
                return respond({403, "text/plain", "Forbidden\n"});
            stream.expires_never();
            // The socket moves to the new session. No operation is left to hold this HttpSession,
            // so it is destroyed when the handler returns.
            std::make_shared<WsSession>(server, std::move(stream))->start(std::move(request));
            return;
        }

        if (request.method() != http::verb::get)
            return respond({405, "text/plain", "Method Not Allowed\n"});

        const auto decoded = decodeResourcePath(resourcePath);
        if (!decoded)
            return respond({404, "text/plain", "Not Found\n"});

        // The provider runs on the message thread; this thread goes on serving others
        // until the answer is posted back.
        const auto requestId = server.nextRequestId++;
        // No read or write is pending during the wait, so this entry is what keeps the session
        // alive.
        server.awaiting.emplace(requestId, shared_from_this());
        server.onMessageThread(
            [impl = &server, requestId, resource = *decoded]
            {
                Answer result;
                if (auto found = impl->bridge.provideResource(
                        juce::String::fromUTF8(resource.data(), static_cast<int>(resource.size()))))
                {
                    result.status = 200;
                    result.contentType = found->mimeType.toStdString();
                    // The bytes are copied, so the script below goes into the copy and not into
                    // the provider's data.
                    result.body.assign(reinterpret_cast<const char*>(found->data.data()), found->data.size());
                    if (isHtml(found->mimeType))
                        insertAfterHead(result.body, impl->bridge.initialisationScript().toStdString());
                }
                else
                    result = {404, "text/plain", "Not Found\n"};
                // Back to the network thread, where answer() finds the session by its number.
                asio::post(impl->ioc, [impl, requestId, result = std::move(result)]() mutable
                           { impl->answer(requestId, std::move(result)); });
            });
    }

    void respond(Answer answer)
    {
        auto response = std::make_shared<http::response<http::string_body>>(
            static_cast<http::status>(answer.status), request.version());
        response->set(http::field::content_type, answer.contentType);
        // Keeps the browser from storing the reply, so loading the page again asks the provider
        // again.
        response->set(http::field::cache_control, "no-store");
        // The browser has to go by the content type given and may not guess another from the
        // bytes.
        response->set("X-Content-Type-Options", "nosniff");
        if (answer.status == 405)
            response->set(http::field::allow, "GET");
        response->keep_alive(request.keep_alive());
        response->body() = std::move(answer.body);
        // Derives Content-Length from the body, so it has to come after the body is set.
        response->prepare_payload();
        stream.expires_after(kHttpIdleTimeout);
        // The write refers to the response until it completes, hence the shared_ptr captured by
        // the handler.
        http::async_write(stream, *response,
                          [self = shared_from_this(), response](beast::error_code error, size_t)
                          {
                              // need_eof() is true when closing the connection is part of the
                              // reply, as when the client asked not to keep it alive.
                              if (error || response->need_eof())
                                  self->closeSocket();
                              else
                                  self->read();
                          });
    }

    void closeSocket()
    {
        boost::system::error_code ignored;
        stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream.socket().close(ignored);
    }

    Impl& server;
    beast::tcp_stream stream;
    beast::flat_buffer buffer;
    std::optional<http::request_parser<http::string_body>> parser;
    http::request<http::string_body> request;
};

// Keeps one accept outstanding: the handler starts the next one after handing over the socket, or
// after the pause when the accept failed.
void BridgeServer::Impl::accept()
{
    acceptor.async_accept(
        [this](beast::error_code error, tcp::socket socket)
        {
            // The acceptor was closed or the wait cancelled, so the chain ends here instead of
            // retrying.
            if (error == asio::error::operation_aborted || !acceptor.is_open())
                return;
            if (error)
            {
                // An immediate retry could fail in the same way over and over and keep the thread
                // busy; the timer leaves it free to serve existing connections meanwhile.
                acceptRetry.expires_after(kAcceptRetryDelay);
                acceptRetry.async_wait(
                    [this](beast::error_code waitError)
                    {
                        if (!waitError)
                            accept();
                    });
                return;
            }
            // Frames are small and latency matters more than packet count.
            boost::system::error_code ignored;
            socket.set_option(tcp::no_delay(true), ignored);
            std::make_shared<HttpSession>(*this, std::move(socket))->read();
            accept();
        });
}

void BridgeServer::Impl::broadcast(const std::shared_ptr<const std::string>& frame)
{
    // Destroyed sessions are removed here, not when they end. One that is closed but still held by
    // a handler stays listed, and its send() ignores the frame.
    std::erase_if(sockets, [](const auto& socket) { return socket.expired(); });
    for (const auto& weak : std::vector(sockets))
        if (auto session = weak.lock())
            session->send(frame);
}

void BridgeServer::Impl::answer(std::uint64_t requestId, Answer result)
{
    const auto found = awaiting.find(requestId);
    if (found == awaiting.end())
        return;
    // Takes the reference out before erasing the entry; otherwise the session could be destroyed
    // before respond() runs.
    auto session = std::move(found->second);
    awaiting.erase(found);
    session->respond(std::move(result));
}

BridgeServer::BridgeServer(Bridge& bridge)
    : impl(std::make_unique<Impl>(bridge))
{
    // The output function holds a raw pointer to the Impl, which is why the destructor has to
    // clear it.
    bridge.setOutput(
        [server = impl.get()](std::string frame)
        {
            // Before start() nothing runs the io_context: queued frames would only pile up.
            if (!server->running)
                return;
            // One string serves all connections: each queue holds a reference, and the last one to
            // finish writing frees it.
            auto shared = std::make_shared<const std::string>(std::move(frame));
            asio::post(server->ioc, [server, shared] { server->broadcast(shared); });
        });
}

BridgeServer::~BridgeServer()
{
    // The output goes first, so the bridge can't post frames to a server that is being taken down.
    impl->bridge.setOutput(nullptr);
    impl->stop();
}

// Returns true at once when already running, leaving port and secret as they are. On failure it
// stores the reason, if `error` is given, and leaves `running` false.
bool BridgeServer::start(juce::String* error)
{
    if (impl->running)
        return true;
    const auto fail = [error](const juce::String& reason)
    {
        if (error != nullptr)
            *error = reason;
        return false;
    };

    unsigned char secretBytes[kSecretBytes];
    if (!fillRandom(secretBytes, sizeof(secretBytes)))
        return fail("no random source for the page secret");
    impl->secret = toLowerHex(secretBytes, sizeof(secretBytes));

    boost::system::error_code code;
    auto& acceptor = impl->acceptor;
    const tcp::endpoint loopback(asio::ip::make_address_v4("127.0.0.1"), 0);
    acceptor.open(loopback.protocol(), code);
    if (!code)
        acceptor.bind(loopback, code);
    if (!code)
        acceptor.listen(asio::socket_base::max_listen_connections, code);
    if (code)
    {
        acceptor.close(code);
        return fail("cannot open the page server: " + juce::String(code.message()));
    }

    const int port = acceptor.local_endpoint().port();
    impl->port = port;
    impl->expectedHost = "127.0.0.1:" + std::to_string(port);
    impl->expectedOrigin = "http://" + impl->expectedHost;
    // Without this guard run() would return as soon as no operation is pending.
    impl->work.emplace(impl->ioc.get_executor());
    // The first accept is queued before the thread starts, so the acceptor isn't used from two
    // threads.
    impl->accept();
    impl->thread = std::thread(
        [server = impl.get()]
        {
            juce::Thread::setCurrentThreadName("page server");
            server->ioc.run();
        });
    // Set last: from here on the bridge's frames are posted and getRootUrl() gives an address.
    impl->running = true;
    return true;
}

bool BridgeServer::isRunning() const noexcept
{
    return impl->running;
}

// 0 until start() has bound the acceptor.
int BridgeServer::getPort() const noexcept
{
    return impl->port;
}

juce::String BridgeServer::getSecret() const
{
    return impl->secret;
}

// Ends in '/', so relative links in the page keep the secret in their path. Empty while the server
// isn't running.
juce::String BridgeServer::getRootUrl() const
{
    if (!impl->running)
        return {};
    return juce::String(impl->expectedOrigin) + "/" + juce::String(impl->secret) + "/";
}

int BridgeServer::getNumConnections() const noexcept
{
    return impl->numConnections;
}
} // namespace znt::web
