// Native calls from a page through the loopback server, as round trips per second: a
// WebSocket client sends "__juce__invoke" and waits for its "__juce__complete".
//
// - BM_TrivialCall: a function that answers true at once;
// - BM_GetFrame: "getFrame", the display frame of a processor that has been playing a
//   note (spectrum and filter curves filled), as the page polls it.
//
// The main thread is the message thread and runs the message loop for the whole run; the
// benchmarks run on a second thread and play the page's part.
#include "Editor/NativeFunctions.h"
#include "PluginProcessor.h"
#include "WebView/BridgeServer.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace
{
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

constexpr double kSampleRate = 48000.0;
constexpr int kBlockSize = 512;
// About a second of audio, so the analyser has seen several full windows.
constexpr int kWarmUpBlocks = 96;

// Everything that lives on the message thread: the processor, the bridge and its server.
struct Backend
{
    Backend()
    {
        processor.setRateAndBufferSizeDetails(kSampleRate, kBlockSize);
        processor.prepareToPlay(kSampleRate, kBlockSize);
        juce::AudioBuffer<float> buffer(2, kBlockSize);
        juce::MidiBuffer midi;
        midi.addEvent(juce::MidiMessage::noteOn(1, 48, static_cast<juce::uint8>(100)), 0);
        for (int block = 0; block < kWarmUpBlocks; ++block)
        {
            buffer.clear();
            processor.processBlock(buffer, midi);
            midi.clear();
        }
        processor.nextDisplayFrame();

        bridge = std::make_unique<znt::web::Bridge>(
            znt::web::Options()
                .withNativeFunction("trivial",
                                    [](const juce::Array<juce::var>&, auto complete) { complete(true); })
                .withNativeFunction("getFrame", [this](const juce::Array<juce::var>&, auto complete)
                                    { complete(znt::frameRecord(processor.nextDisplayFrame())); }));
        server = std::make_unique<znt::web::BridgeServer>(*bridge);
        juce::String error;
        if (!server->start(&error))
            throw std::runtime_error(error.toStdString());
        port = server->getPort();
        target = "/" + server->getSecret().toStdString() + "/bridge";
    }

    znt::RudoroVizazProcessor processor;
    std::unique_ptr<znt::web::Bridge> bridge;
    std::unique_ptr<znt::web::BridgeServer> server;
    int port = 0;
    std::string target;
};

Backend* backend = nullptr;

void roundTrips(benchmark::State& state, const char* function)
{
    asio::io_context context;
    websocket::stream<tcp::socket> ws(context);
    ws.next_layer().connect(
        tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(backend->port)));
    ws.next_layer().set_option(tcp::no_delay(true));
    const auto host = "127.0.0.1:" + std::to_string(backend->port);
    ws.set_option(
        websocket::stream_base::decorator([origin = "http://" + host](websocket::request_type& request)
                                          { request.set(beast::http::field::origin, origin); }));
    ws.handshake(host, backend->target);
    ws.text(true);

    beast::flat_buffer buffer;
    int resultId = 0;
    size_t replyBytes = 0;
    for (auto _ : state)
    {
        const auto id = std::to_string(resultId++);
        const auto call = std::string(R"({"eventId":"__juce__invoke","payload":{"name":")") + function +
                          R"(","params":[],"resultId":)" + id + "}}";
        ws.write(asio::buffer(call));
        // Only this client is connected, so the next frame is this call's answer.
        buffer.clear();
        ws.read(buffer);
        replyBytes = buffer.size();
        const auto reply = beast::buffers_to_string(buffer.data());
        if (reply.find("\"promiseId\":" + id + ",") == std::string::npos)
        {
            state.SkipWithError("the answer did not belong to the call");
            break;
        }
    }
    ws.close(websocket::close_code::normal);

    state.counters["round_trips"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["reply_bytes"] = static_cast<double>(replyBytes);
}

void BM_TrivialCall(benchmark::State& state)
{
    roundTrips(state, "trivial");
}
BENCHMARK(BM_TrivialCall)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_GetFrame(benchmark::State& state)
{
    roundTrips(state, "getFrame");
}
BENCHMARK(BM_GetFrame)->UseRealTime()->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    auto owned = std::make_unique<Backend>();
    backend = owned.get();

    int status = 0;
    std::thread page(
        [&]
        {
            try
            {
                benchmark::RunSpecifiedBenchmarks();
            }
            catch (const std::exception& e)
            {
                std::fprintf(stderr, "bridge_bench: %s\n", e.what());
                status = 1;
            }
            benchmark::Shutdown();
            juce::MessageManager::getInstance()->stopDispatchLoop();
        });
    juce::MessageManager::getInstance()->runDispatchLoop();
    page.join();

    backend = nullptr;
    owned.reset();
    return status;
}
