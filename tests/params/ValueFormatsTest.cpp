// The value format table, and the host's value texts against the page's own formatter
// (WebUI/page/format.js, run by node at test time) for every format and every slider.
#include "Params/ValueFormats.h"
#include "Editor/PageChoices.h"
#include "LayoutProcessor.h"
#include "PageModuleRunner.h"
#include "Params/ParamDescriptions.h"
#include "Params/Params.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace
{
// One text to compare: the host's text of a value and the page's unit code for it.
struct Sample
{
    std::string label;
    std::string unit;
    float value;
    juce::String hostText;
};

// Values where the texts change form, sign or rounding, and the ends of the ranges.
constexpr float kEdgeValues[] = {
    0.0f,    -0.0f,    1e-7f,    -1e-7f,   0.001f,  -0.001f, 0.004f, -0.004f, 0.0049f, 0.005f,  -0.005f,
    0.0051f, 0.006f,   -0.006f,  0.01f,    0.0125f, 0.04f,   -0.04f, 0.05f,   -0.05f,  0.06f,   -0.06f,
    0.1f,    0.125f,   -0.125f,  0.25f,    0.3f,    0.5f,    -0.5f,  0.999f,  0.9994f, 0.9996f, 0.99999f,
    1.0f,    -1.0f,    1.125f,   2.5f,     5.0f,    9.94f,   9.96f,  10.0f,   12.0f,   12.25f,  -12.34f,
    20.0f,   20.25f,   -24.0f,   36.0f,    -36.0f,  40.0f,   48.0f,  -48.0f,  99.94f,  99.96f,  100.0f,
    179.6f,  180.0f,   440.5f,   998.5f,   999.4f,  999.5f,  999.9f, 1000.0f, 1234.5f, 2000.0f, 9999.0f,
    9999.5f, 9999.96f, 10000.0f, 12345.0f, 20000.0f};

constexpr int kStepsPerRange = 64;
constexpr int kReportedDifferences = 25;

// Reads each sample's (unit, value) with the page's formatValue and writes the texts, and
// the effect kinds the page's time readout tells apart, as JSON; any error is written there too.
constexpr const char* kPageScript = R"js(
import { readFileSync, writeFileSync } from "node:fs";
import { pathToFileURL } from "node:url";
const [formatPath, inputPath, outputPath] = process.argv.slice(2);
try {
    const page = await import(pathToFileURL(formatPath).href);
    const samples = JSON.parse(readFileSync(inputPath, "utf8"));
    const texts = samples.map(([unit, value]) => page.formatValue({ unit }, value));
    const fx = [page.FX_KIND_MODULATION, page.FX_KIND_REVERB];
    writeFileSync(outputPath, JSON.stringify({ texts, fx }));
} catch (error) {
    writeFileSync(outputPath, JSON.stringify({ error: String(error?.stack ?? error) }));
}
)js";

// The exact double of a float, in digits that read back as the same double.
std::string exactNumber(float value)
{
    char buffer[40];
    std::snprintf(buffer, sizeof(buffer), "%.17g", static_cast<double>(value));
    return buffer;
}

// The page's answer for the samples: {"texts": [...], "fx": [...]} or {"error": ...}.
juce::var runPageFormatter(const std::vector<Sample>& samples)
{
    juce::String input = "[";
    for (size_t i = 0; i < samples.size(); ++i)
        input << (i > 0 ? "," : "") << "[\"" << samples[i].unit << "\"," << exactNumber(samples[i].value)
              << "]";
    input << "]";

    return znt::test::runPageModule(kPageScript, "page/format.js", input);
}

std::string formatName(const znt::ValueFormat& format)
{
    return std::string(format.unit);
}

// Every format over the edge values, then every slider of the layout as a host reads it
// (the parameter's own text, the unit code its description sends) across its range.
std::vector<Sample> allSamples(LayoutProcessor& processor)
{
    std::vector<Sample> samples;
    for (const auto& format : znt::kValueFormats)
        for (const float v : kEdgeValues)
            samples.push_back({"format " + formatName(format) + " at " + exactNumber(v),
                               std::string(format.unit), v, format.text(v)});

    const auto records = znt::describeParameters(processor);
    for (int index = 0; index < records.size(); ++index)
    {
        const auto& record = records[index];
        if (record["kind"].toString() != "slider")
            continue;
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(processor.getParameters()[index]);
        std::vector<float> normalised{parameter->getDefaultValue()};
        for (int k = 0; k <= kStepsPerRange; ++k)
            normalised.push_back(static_cast<float>(k) / kStepsPerRange);
        for (const float n : normalised)
        {
            const float value = parameter->convertFrom0to1(n);
            samples.push_back({parameter->getParameterID().toStdString() + " at " + exactNumber(value),
                               record["unit"].toString().toStdString(), value, parameter->getText(n, 0)});
        }
    }
    return samples;
}
} // namespace

//==============================================================================
TEST(ValueFormats, EachFormatHasItsOwnUnitCode)
{
    std::set<std::string_view> units;
    for (const auto& format : znt::kValueFormats)
    {
        EXPECT_TRUE(units.insert(format.unit).second) << format.unit;
        EXPECT_EQ(&znt::valueFormat(format.id), &format);
        EXPECT_NE(format.text, nullptr) << format.unit;
    }
    EXPECT_EQ(units, (std::set<std::string_view>{"pct", "bipct", "dB", "Hz", "lfoHz", "s", "ms", "st", "deg",
                                                 "int"}));
}

// The host's texts are the page's texts: a difference in either formatter fails here. The
// page keeps a formatter of its own for its readouts (one that follows a drag cannot wait
// for a round trip to the processor), so the two are compared on every run.
TEST(ValueFormats, HostTextsAreThePagesTexts)
{
    if (juce::String(RUDOROVIZ_NODE).isEmpty())
        GTEST_SKIP() << "node was not found when the build was configured";

    LayoutProcessor processor;
    const auto samples = allSamples(processor);
    const auto answer = runPageFormatter(samples);
    ASSERT_TRUE(answer.isObject()) << "node gave no answer";
    ASSERT_FALSE(answer.hasProperty("error")) << answer["error"].toString();
    const auto& texts = answer["texts"];
    ASSERT_EQ(texts.size(), static_cast<int>(samples.size()));

    int differences = 0;
    for (size_t i = 0; i < samples.size(); ++i)
    {
        const auto pageText = texts[static_cast<int>(i)].toString();
        if (pageText == samples[i].hostText)
            continue;
        if (++differences <= kReportedDifferences)
            ADD_FAILURE() << samples[i].label << " (" << samples[i].unit << "): host \""
                          << samples[i].hostText << "\", page \"" << pageText << "\"";
    }
    EXPECT_EQ(differences, 0) << "texts differ";

    // The page reads each effect type's kind from the settings' "fxTypes" records and names
    // the kinds its time readout tells apart: those names are the kinds the records send.
    const auto kindSent = [](znt::FxKind kind)
    {
        const auto records = znt::fxTypeRecords();
        for (const auto& info : znt::kFxTypes)
            if (info.kind == kind)
                return records[info.type]["kind"].toString();
        return juce::String();
    };
    const auto& fx = answer["fx"];
    ASSERT_EQ(fx.size(), 2);
    EXPECT_EQ(fx[0].toString(), kindSent(znt::FxKind::Modulation)) << "FX_KIND_MODULATION";
    EXPECT_EQ(fx[1].toString(), kindSent(znt::FxKind::Reverb)) << "FX_KIND_REVERB";
}
