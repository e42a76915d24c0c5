// The native functions the page calls, the records they return, and their registration.
#include "Editor/NativeFunctions.h"

#include "DSP/FilterTypes.h"
#include "Display/DisplayRate.h"
#include "Editor/PageChoices.h"
#include "Engine/Quality.h"
#include "Guards/TextGuards.h"
#include "Params/ParamDescriptions.h"
#include "PluginProcessor.h"
#include "Session/ReduceMotion.h"
#include "Session/UpdateCheck.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace znt
{
namespace
{
// Starts with a slash because openAccountPage appends it straight to the update check's origin.
constexpr const char* kAccountPath = "/account.php";
// Far outside every range an argument is clamped to, and well inside int.
constexpr double kArgumentLimit = 1.0e6;

// The first argument, or nothing when the page sent none (or null / undefined).
std::optional<juce::var> firstArgument(const juce::Array<juce::var>& args)
{
    // The empty test has to come first, since getReference(0) needs an element to refer to. False,
    // 0 and an empty text count as arguments, so callers still see them.
    if (args.isEmpty() || args.getReference(0).isVoid() || args.getReference(0).isUndefined())
        return std::nullopt;
    return args.getReference(0);
}

// An argument as an integer, truncated toward zero; nothing for a value with no number.
std::optional<int> integerOf(const juce::var& value)
{
    const double number = znt::numberFromVar(value);
    if (!std::isfinite(number))
        return std::nullopt;
    // The clamp comes before the cast because casting a double outside int's range is undefined.
    // 99.9 gives 99, -2.7 gives -2 and 1e12 gives 1000000; each setting then applies its own
    // range.
    return static_cast<int>(std::clamp(number, -kArgumentLimit, kArgumentLimit));
}

// The argument's text; an object or array the page sent as such is written as JSON.
juce::String textOf(const juce::var& value)
{
    // The second argument asks for JSON on a single line.
    if (value.isObject() || value.isArray())
        return juce::JSON::toString(value, true);
    return value.toString();
}

juce::String withCrLfLineBreaks(const juce::String& text)
{
    // The order matters: pairs are folded to "\n" before lone "\r", or each "\r\n" would turn into
    // two breaks. "a\r\nb\rc\n" becomes "a\nb\nc\n" and then "a\r\nb\r\nc\r\n", so mixed input
    // comes out uniform and text already in CR LF is unchanged.
    return text.replace("\r\n", "\n").replace("\r", "\n").replace("\n", "\r\n");
}

// The first argument when it is a JSON number that is a whole index below `count`: a text,
// a flag or a fraction sent by a slip on the page must not pick some other choice.
std::optional<int> choiceArgument(const juce::Array<juce::var>& args, int count)
{
    const auto argument = firstArgument(args);
    // Tested by stored type and not by conversion, because a var would readily turn "2" or true
    // into a number.
    if (!argument || !(argument->isInt() || argument->isInt64() || argument->isDouble()))
        return std::nullopt;
    const double number = static_cast<double>(*argument);
    // All range tests are made on the double, so a huge number is refused before the cast could
    // overflow. With a count of 3, 2 and 2.0 give 2, while 2.5, -1 and 3 give nothing.
    if (!std::isfinite(number) || number != std::floor(number) || number < 0.0 ||
        number >= static_cast<double>(count))
        return std::nullopt;
    return static_cast<int>(number);
}

// JSON has no NaN or infinity, so a value that is either is replaced before it goes into a record.
// The fallback is chosen by the caller to suit the field.
double finiteOr(float value, float fallback) noexcept
{
    return static_cast<double>(std::isfinite(value) ? value : fallback);
}
} // namespace

// Reads `count` floats from `values`, which must hold at least that many. A value that is not
// finite is replaced and not skipped, so the result has `count` entries and entry i still belongs
// to values[i].
juce::var arrayOf(const float* values, size_t count)
{
    juce::Array<juce::var> out;
    out.ensureStorageAllocated(static_cast<int>(count));
    for (size_t i = 0; i < count; ++i)
        out.add(std::isfinite(values[i]) ? static_cast<double>(values[i]) : kNonFiniteLevelDb);
    return juce::var(out);
}

// The raw `new` does not leak: DynamicObject is reference counted, and the var made on return
// takes hold of it and frees it with the last copy. The other record builders here work the same
// way.
juce::var presetEntryRecord(const znt::PresetEntry& entry)
{
    auto* record = new juce::DynamicObject();
    record->setProperty("name", entry.name);
    record->setProperty("factory", entry.factory);
    record->setProperty("category", entry.category);
    return juce::var(record);
}

// The list and the favourites are asked for anew on each call, while the current name and the
// edited mark come from this manager. The preset functions all answer with this record, so the
// page can redraw its whole preset menu from one reply, also when the request changed nothing.
juce::var presetInfoFor(const znt::PresetManager& presets)
{
    juce::Array<juce::var> list;
    for (const auto& entry : znt::PresetManager::listPresets())
        list.add(presetEntryRecord(entry));

    juce::Array<juce::var> favourites;
    for (const auto& key : znt::PresetManager::readFavourites())
    {
        // A favourite is identified by name and factory flag together, since a factory preset and
        // a user preset may share a name.
        auto* star = new juce::DynamicObject();
        star->setProperty("name", key.name);
        star->setProperty("factory", key.factory);
        favourites.add(juce::var(star));
    }

    auto* record = new juce::DynamicObject();
    record->setProperty("current", presets.currentName);
    record->setProperty("presets", list);
    record->setProperty("folder", znt::PresetManager::getUserFolder().getFullPathName());
    record->setProperty("favourites", favourites);
    record->setProperty("edited", presets.isEdited());
    return juce::var(record);
}

juce::var filterGroups()
{
    // The menu's sections as the page reads them: where each starts, in type order. A
    // group whose types are not all together would need the per-type record below.
    juce::Array<juce::var> groups;
    for (const auto& info : kFilterTypes)
    {
        const auto name = juce::String(std::string(kFilterGroupNames[static_cast<size_t>(info.group)]));
        // Only the group added last is compared, so a new section starts wherever the name
        // changes. If types 0 to 2 share one group and type 3 opens another, the records start at
        // 0 and 3. The isEmpty test guards the first pass, where the index would be -1.
        if (!groups.isEmpty() && groups.getReference(groups.size() - 1)["name"].toString() == name)
            continue;
        auto* record = new juce::DynamicObject();
        record->setProperty("first", info.type);
        record->setProperty("name", name);
        groups.add(juce::var(record));
    }
    return groups;
}

// Records keep the order of kReduceMotionChoices. The names go through std::string because a
// string_view carries its own length and need not end in a null character.
juce::var reduceMotionChoiceRecords()
{
    juce::Array<juce::var> choices;
    for (const auto& info : kReduceMotionChoices)
    {
        auto* record = new juce::DynamicObject();
        record->setProperty("name", juce::String(std::string(info.name)));
        record->setProperty("effect", juce::String(std::string(info.effect)));
        choices.add(juce::var(record));
    }
    return choices;
}

// Gives the page each choice's frame rate and spectrum flag, so the polling rate can be set from
// the record without a second table on the page.
juce::var displayRateChoiceRecords()
{
    juce::Array<juce::var> choices;
    for (const auto& info : kDisplayRateChoices)
    {
        auto* record = new juce::DynamicObject();
        record->setProperty("name", juce::String(std::string(info.name)));
        record->setProperty("framesPerSecond", info.framesPerSecond);
        record->setProperty("spectrum", info.spectrum);
        choices.add(juce::var(record));
    }
    return choices;
}

namespace
{
// What a quality choice costs, in a line for under the dropdown.
juce::String qualityNote(const QualityChoice& info)
{
    // The two halves are joined into one sentence. A factor of 1 without latency reads "The
    // saturator and the filters at the host's sample rate; no added latency."; a factor of 4 with
    // latency names "4x the sample rate" and ends with the clause about the host.
    const juce::String rate = info.oversampling <= 1
                                  ? "The saturator and the filters at the host's sample rate"
                                  : "The saturator and the filters at " + juce::String(info.oversampling) +
                                        "x the sample rate: cleaner highs, more CPU";
    // Asks the engine for the latency and does not infer it from the oversampling factor, so the
    // note follows what the engine reports for that choice.
    const bool delays = Engine::latencySamplesFor(info.choice) > 0;
    return rate + (delays ? ", and a short latency the host makes up for." : "; no added latency.");
}
} // namespace

juce::var qualityChoiceRecords()
{
    juce::Array<juce::var> choices;
    for (const auto& info : kQualityChoices)
    {
        auto* record = new juce::DynamicObject();
        record->setProperty("name", juce::String(std::string(info.name)));
        record->setProperty("oversampling", info.oversampling);
        record->setProperty("note", qualityNote(info));
        choices.add(juce::var(record));
    }
    return choices;
}

// One record per entry of kFilterTypes, in table order. Both labels are sent for every type; the
// "resonance" flag is what tells the page that a type makes no use of that knob.
juce::var filterTypeRecords()
{
    const auto text = [](std::string_view s)
    {
        return juce::String(std::string(s));
    };
    juce::Array<juce::var> types;
    for (const auto& info : kFilterTypes)
    {
        auto* record = new juce::DynamicObject();
        record->setProperty("name", text(info.name));
        record->setProperty("group", text(kFilterGroupNames[static_cast<size_t>(info.group)]));
        record->setProperty("bypass", info.type == FilterType::Bypass);
        record->setProperty("resonance", info.resonance != ResonanceRole::Unused);
        record->setProperty("resonanceLabel", text(resonanceLabel(info.resonance)));
        record->setProperty("cutoffLabel", text(cutoffLabel(info.cutoff)));
        types.add(juce::var(record));
    }
    return types;
}

// Puts the current values next to the tables they select from, so one call is enough for the page
// to build its controls. The property names are what the page reads: renaming one here means
// changing the page too.
juce::var settingsRecord(const NativeContext& context)
{
    const auto& session = context.session;
    const auto& settings = session.settings();
    auto* record = new juce::DynamicObject();
    record->setProperty("synth", context.synth);
    record->setProperty("params", describeParameters(context.parameters));
    record->setProperty("filterGroups", filterGroups());
    record->setProperty("abSlot", session.abCompare().activeSlot());
    record->setProperty("uiScale", settings.uiScalePercent());
    record->setProperty("updateCheck", session.updateCheck().isOn());
    record->setProperty("version", kProgramVersion);
    record->setProperty("update", session.updateCheck().newerVersion());
    record->setProperty("presets", presetInfoFor(context.presets));
    // Beyond the keys every page reads: what each filter type's knobs mean.
    record->setProperty("filterTypes", filterTypeRecords());
    // {parameterId: cc}: the page shows each mapped control's CC in its tooltip.
    record->setProperty("midiMapping", session.midiLearn().mappingRecord());
    // The "Reduce motion" choice and the dropdown the page builds for it.
    record->setProperty("reduceMotion", settings.reduceMotion());
    record->setProperty("reduceMotionChoices", reduceMotionChoiceRecords());
    // The display-rate choice: how often the page polls, and whether frames carry a spectrum.
    record->setProperty("displayRate", settings.displayRate());
    record->setProperty("displayRateChoices", displayRateChoiceRecords());
    // The sound quality and its dropdown.
    record->setProperty("quality", session.quality().choice());
    record->setProperty("qualityChoices", qualityChoiceRecords());
    // What the effect types' knobs mean, the choices the page's rules name, the counts.
    addPageChoices(*record);
    // Until this line nothing owns the record, which is why addPageChoices above gets it as a
    // plain reference. The var takes ownership here.
    return juce::var(record);
}

// Meters that are not finite fall back to the meter floor and LFO values to 0, their resting
// values on the display. "spectrum" is present in every frame and is an empty array when the frame
// carries none, so the page can test its length and need not test for the key.
juce::var frameRecord(const DisplayFrame& frame)
{
    auto* record = new juce::DynamicObject();
    record->setProperty("input", finiteOr(frame.inputDb, DisplayTaps::kMeterFloorDb));
    record->setProperty("output", finiteOr(frame.outputDb, DisplayTaps::kMeterFloorDb));
    record->setProperty("step", frame.step);
    record->setProperty("lfo1", finiteOr(frame.lfo1, 0.0f));
    record->setProperty("lfo2", finiteOr(frame.lfo2, 0.0f));
    record->setProperty("spectrum",
                        frame.hasSpectrum ? arrayOf(frame.spectrum) : juce::var(juce::Array<juce::var>()));
    record->setProperty("curve1", arrayOf(frame.curves[0]));
    record->setProperty("curve2", arrayOf(frame.curves[1]));
    return juce::var(record);
}

// The preset name, edited mark and A/B slot travel with the undo state because loadPreset and
// abSetSlot record their changes in the same history: stepping through it can concern those fields
// as well.
juce::var editStateRecord(const Session& session, const PresetManager& presets)
{
    const auto& history = session.editHistory();
    auto* record = new juce::DynamicObject();
    record->setProperty("canUndo", history.canUndo());
    record->setProperty("canRedo", history.canRedo());
    record->setProperty("undoName", history.undoName());
    record->setProperty("redoName", history.redoName());
    record->setProperty("edited", presets.isEdited());
    record->setProperty("current", presets.currentName);
    record->setProperty("abSlot", session.abCompare().activeSlot());
    return juce::var(record);
}

// Accepts an absolute path or one under the home directory; "~/out/view.txt" has its first two
// characters cut and becomes out/view.txt in the home folder. An existing file is replaced, not
// added to. Returns false for a refused path or a failed write.
bool writeViewReport(const juce::String& reportPath, const juce::String& text)
{
    juce::File target;
    if (reportPath.startsWithChar('/'))
        target = juce::File(reportPath);
    else if (reportPath == "~" || reportPath.startsWith("~/"))
        target = juce::File::getSpecialLocation(juce::File::userHomeDirectory)
                     .getChildFile(reportPath.substring(2));
    else
        return false; // relative, or another user's "~name": not ours to write

    // No byte-order mark, and no further line-ending translation on the way out.
    return target.replaceWithText(withCrLfLineBreaks(text), false, false, nullptr);
}

// The context holds references to the processor and its parts, and both lambdas capture the
// processor by reference, so the processor must outlive the context and every registered function
// that shares it. The scale, browser and key hooks are not set here; the functions using them test
// each one before the call.
NativeContext nativeContextFor(RudoroVizazProcessor& processor)
{
    NativeContext context{processor.session(), processor.presets(), processor, processor.isSynthVariant(),
                          [&processor]
                          {
                              return processor.nextDisplayFrame();
                          }};
    context.applyQuality = [&processor](int choice)
    {
        processor.setQuality(choice);
    };
    return context;
}

juce::var getFrame(NativeContext& context)
{
    // Each call takes one frame from the source. Without a source the page gets an empty value,
    // not a record of zeros.
    return context.nextFrame ? frameRecord(context.nextFrame()) : juce::var();
}

juce::var reportView(NativeContext&, const juce::Array<juce::var>& args)
{
    // The variable is read on each call, and nothing is written while it is unset or empty. The
    // reply is true whether or not a report was written.
    const auto reportPath = juce::SystemStats::getEnvironmentVariable(kViewReportVariable, {});
    if (const auto text = firstArgument(args); text && reportPath.isNotEmpty())
        writeViewReport(reportPath, textOf(*text));
    return true;
}

juce::var getSettings(NativeContext& context)
{
    return settingsRecord(context);
}

juce::var setUIScale(NativeContext& context, const juce::Array<juce::var>& args)
{
    auto& settings = context.session.settings();
    if (const auto argument = firstArgument(args))
        if (const auto percent = integerOf(*argument))
        {
            // The setting returns the value it stored, and that value, not the page's request, is
            // applied to the editor, so the window and the saved setting agree.
            const int stored = settings.setUiScalePercent(*percent);
            // The flag is read again right before the hook because applying a scale acts on the
            // editor, which may be closing. The setting is stored either way.
            if (context.applyUiScale && context.alive->load())
                context.applyUiScale(stored);
        }
    // Answers with the value in force, so a call with no usable argument serves as a plain query.
    // The other setters reply in the same way.
    return settings.uiScalePercent();
}

juce::var abSetSlot(NativeContext& context, const juce::Array<juce::var>& args)
{
    auto& ab = context.session.abCompare();
    if (const auto argument = firstArgument(args))
    {
        // The number goes on as the page sent it, without rounding or a range check here: the A/B
        // comparison interprets it, both for the step's name and for the switch.
        const double requested = znt::numberFromVar(*argument);
        // The switch runs inside recordWholeSound so that it becomes one named undo step. Calling
        // switchTo directly would change the sound behind the history's back.
        context.session.editHistory().recordWholeSound(AbCompare::switchStepName(requested),
                                                       [&] { ab.switchTo(requested); });
    }

    auto* record = new juce::DynamicObject();
    record->setProperty("slot", ab.activeSlot());
    record->setProperty("presets", presetInfoFor(context.presets));
    return juce::var(record);
}

juce::var setUpdateCheck(NativeContext& context, const juce::Array<juce::var>& args)
{
    // Switching on starts nothing: the next editor opening runs the check.
    auto& update = context.session.updateCheck();
    if (const auto argument = firstArgument(args))
        update.setOn(static_cast<bool>(*argument));
    return update.isOn();
}

juce::var setReduceMotion(NativeContext& context, const juce::Array<juce::var>& args)
{
    auto& settings = context.session.settings();
    // A refused argument leaves the stored choice alone, and the reply then shows the page the old
    // one.
    if (const auto choice = choiceArgument(args, ReduceMotion::Count))
        settings.setReduceMotion(*choice);
    return settings.reduceMotion();
}

juce::var setDisplayRate(NativeContext& context, const juce::Array<juce::var>& args)
{
    // The next "getFrame" follows; the page sets its polling rate from the choice's record.
    auto& settings = context.session.settings();
    if (const auto choice = choiceArgument(args, DisplayRate::Count))
        settings.setDisplayRate(*choice);
    return settings.displayRate();
}

juce::var setQuality(NativeContext& context, const juce::Array<juce::var>& args)
{
    // The audio thread takes the choice at its next block.
    if (const auto choice = choiceArgument(args, Quality::Count))
    {
        // When the processor supplied a hook the choice goes through it; otherwise it is stored in
        // the session directly. The reply reads the session, so the hook must have stored the
        // choice there by the time it returns.
        if (context.applyQuality)
            context.applyQuality(*choice);
        else
            context.session.quality().setChoice(*choice);
    }
    return context.session.quality().choice();
}

juce::var loadPreset(NativeContext& context, const juce::Array<juce::var>& args)
{
    auto& presets = context.presets;
    if (const auto argument = firstArgument(args))
    {
        // The name is copied once and used for both the undo step's label and the load, so the two
        // cannot differ.
        const auto name = argument->toString();
        // The outcome shows in the returned record; a failed load records nothing.
        context.session.editHistory().recordWholeSound("Load " + name, [&] { presets.load(name); });
    }
    return presetInfoFor(presets);
}

// Saving leaves the sound as it is, so no undo step is recorded; the history is only told to look
// at the state again. That happens before the reply is built, and also when no name was sent.
juce::var savePreset(NativeContext& context, const juce::Array<juce::var>& args)
{
    auto& presets = context.presets;
    if (const auto argument = firstArgument(args))
        presets.save(argument->toString());
    context.session.editHistory().stateMayHaveChanged(); // a save takes a new reference
    return presetInfoFor(presets);
}

juce::var deletePreset(NativeContext& context, const juce::Array<juce::var>& args)
{
    auto& presets = context.presets;
    if (const auto argument = firstArgument(args))
        presets.remove(argument->toString());
    context.session.editHistory().stateMayHaveChanged(); // the current name may change
    return presetInfoFor(presets);
}

juce::var renamePreset(NativeContext& context, const juce::Array<juce::var>& args)
{
    auto& presets = context.presets;
    // The size is tested before either element is touched. Both names must be texts: with one
    // missing or of another type nothing is renamed, and the reply is the unchanged list.
    if (args.size() >= 2 && args.getReference(0).isString() && args.getReference(1).isString())
        presets.rename(args.getReference(0).toString(), args.getReference(1).toString());
    context.session.editHistory().stateMayHaveChanged(); // the current name may change
    return presetInfoFor(presets);
}

juce::var setFavourite(NativeContext& context, const juce::Array<juce::var>& args)
{
    // Name, factory, on: the two flags only as JSON booleans, so that a slip on the page
    // cannot star the wrong one of two presets that share a name.
    if (args.size() >= 3 && args.getReference(0).isString() && args.getReference(1).isBool() &&
        args.getReference(2).isBool())
        znt::PresetManager::setFavourite(args.getReference(0).toString(),
                                         static_cast<bool>(args.getReference(1)),
                                         static_cast<bool>(args.getReference(2)));
    // Built after the change, so the favourites in the reply already include it.
    return presetInfoFor(context.presets);
}

juce::var openAccountPage(NativeContext& context)
{
    const auto& origin = context.session.updateCheck().origin();
    // Without an origin or a way to open a browser the request is dropped, and the page still gets
    // true.
    if (origin.isNotEmpty() && context.openInBrowser)
        context.openInBrowser(juce::URL(origin + kAccountPath));
    return true;
}

// Answers with the state after the step, so the page can update its buttons and step names without
// a separate getEditState call. redo does the same.
juce::var undo(NativeContext& context)
{
    context.session.editHistory().undo();
    return editStateRecord(context.session, context.presets);
}

juce::var redo(NativeContext& context)
{
    context.session.editHistory().redo();
    return editStateRecord(context.session, context.presets);
}

juce::var getEditState(NativeContext& context)
{
    return editStateRecord(context.session, context.presets);
}

// Shared by the three learn functions, so the page handles one shape whether it started learning,
// forgot a mapping or is only polling for the outcome.
juce::var midiLearnRecord(const MidiLearnBinding& binding)
{
    auto* record = new juce::DynamicObject();
    record->setProperty("learning", binding.learningParameterId());
    record->setProperty("mapping", binding.mappingRecord());
    return juce::var(record);
}

juce::var midiLearn(NativeContext& context, const juce::Array<juce::var>& args)
{
    auto& binding = context.session.midiLearn();
    const auto argument = firstArgument(args);
    // A missing argument or one that is not a text reaches startLearning as an empty id.
    // midiForget differs: it makes no call at all in that case.
    binding.startLearning(argument && argument->isString() ? argument->toString() : juce::String());
    return midiLearnRecord(binding);
}

juce::var midiForget(NativeContext& context, const juce::Array<juce::var>& args)
{
    auto& binding = context.session.midiLearn();
    if (const auto argument = firstArgument(args); argument && argument->isString())
        binding.forget(argument->toString());
    return midiLearnRecord(binding);
}

juce::var midiLearnStatus(NativeContext& context)
{
    return midiLearnRecord(context.session.midiLearn());
}

juce::var saveMidiMapping(NativeContext& context)
{
    // Passes on saveAsDefault's own result, so the page can tell how the save went.
    return context.session.midiLearn().saveAsDefault();
}

std::optional<PageKey> pageKeyFrom(const juce::var& record)
{
    // Longer than any key name the browser has ("AudioVolumeMute", "BrowserFavorites").
    constexpr int kMaxNameBytes = 32;
    if (!record.isObject())
        return std::nullopt;
    // Three outcomes are kept apart: an absent property gives an empty text, which is allowed; a
    // text gives its UTF-8 bytes; a value of another type or an over-long text gives nothing, and
    // the whole key is then refused.
    const auto nameOf = [&record](const char* property) -> std::optional<std::string>
    {
        const auto& value = record[property];
        if (value.isVoid() || value.isUndefined())
            return std::string();
        if (!value.isString())
            return std::nullopt;
        auto utf8 = value.toString().toStdString();
        // The limit counts bytes, not characters: "é" takes two of the 32.
        if (utf8.size() > static_cast<size_t>(kMaxNameBytes))
            return std::nullopt;
        return utf8;
    };
    const auto isTrue = [&record](const char* property)
    {
        // Only a JSON true sets a modifier. A missing property, 1 or "true" leaves it off.
        const auto& value = record[property];
        return value.isBool() && static_cast<bool>(value);
    };

    PageKey key;
    // The type has no default: anything but exactly "down" or "up" refuses the record, so a
    // malformed message cannot pass for a key press.
    const auto type = record["type"].isString() ? record["type"].toString() : juce::String();
    if (type == "down")
        key.type = PageKey::Type::down;
    else if (type == "up")
        key.type = PageKey::Type::up;
    else
        return std::nullopt;
    const auto name = nameOf("key");
    const auto code = nameOf("code");
    // One of the two names may be empty, because keysymFor falls back from one to the other. A
    // record with only the code "KeyA" is accepted and still leads to the keysym of the letter a.
    if (!name || !code || (name->empty() && code->empty()))
        return std::nullopt;
    key.key = *name;
    key.code = *code;
    key.shift = isTrue("shift");
    key.ctrl = isTrue("ctrl");
    key.alt = isTrue("alt");
    key.meta = isTrue("meta");
    return key;
}

juce::var handOnKey(NativeContext& context, const juce::Array<juce::var>& args)
{
    const auto argument = firstArgument(args);
    const auto key = argument ? pageKeyFrom(*argument) : std::nullopt;
    // The reply is the hook's own answer for a valid key, and false when the record was refused or
    // no hook is set.
    return key && context.handOnKey ? context.handOnKey(*key) : false;
}

namespace
{
// Every function under its page name, in the order the bridge announces them.
using Body = juce::var (*)(NativeContext&, const juce::Array<juce::var>&);
// The names are the contract with the page, so renaming one breaks the page's calls to it.
// Functions that take only the context are wrapped in lambdas without captures, which convert to
// the plain function pointer that Body asks for.
constexpr std::pair<const char*, Body> kFunctions[] = {
    {"getFrame",
     [](NativeContext& c, const juce::Array<juce::var>&)
     {
         return getFrame(c);
     }},
    {"reportView", reportView},
    {"getSettings",
     [](NativeContext& c, const juce::Array<juce::var>&)
     {
         return getSettings(c);
     }},
    {"setUIScale", setUIScale},
    {"abSetSlot", abSetSlot},
    {"setUpdateCheck", setUpdateCheck},
    {"loadPreset", loadPreset},
    {"savePreset", savePreset},
    {"deletePreset", deletePreset},
    {"renamePreset", renamePreset},
    {"setFavourite", setFavourite},
    {"openAccountPage",
     [](NativeContext& c, const juce::Array<juce::var>&)
     {
         return openAccountPage(c);
     }},
    {"undo",
     [](NativeContext& c, const juce::Array<juce::var>&)
     {
         return undo(c);
     }},
    {"redo",
     [](NativeContext& c, const juce::Array<juce::var>&)
     {
         return redo(c);
     }},
    {"getEditState",
     [](NativeContext& c, const juce::Array<juce::var>&)
     {
         return getEditState(c);
     }},
    {"midiLearn", midiLearn},
    {"midiForget", midiForget},
    {"midiLearnStatus",
     [](NativeContext& c, const juce::Array<juce::var>&)
     {
         return midiLearnStatus(c);
     }},
    {"saveMidiMapping",
     [](NativeContext& c, const juce::Array<juce::var>&)
     {
         return saveMidiMapping(c);
     }},
    {"setReduceMotion", setReduceMotion},
    {"setDisplayRate", setDisplayRate},
    {"setQuality", setQuality},
    {"handOnKey", handOnKey},
};
} // namespace

// Reads the same table that addNativeFunctions registers from, so the announced names and the
// registered functions stay in step.
juce::StringArray nativeFunctionNames()
{
    juce::StringArray names;
    for (const auto& function : kFunctions)
        names.add(function.first);
    return names;
}

znt::web::Options addNativeFunctions(const znt::web::Options& options, std::shared_ptr<NativeContext> context)
{
    // withNativeFunction leaves its object alone and returns an extended copy, so the result is
    // reassigned on each pass; dropping the assignment would lose the function. Each lambda holds
    // its own shared_ptr, so the context lives as long as any registered function, but the
    // processor and session it refers to are not kept alive by that.
    auto result = options;
    for (const auto& [name, body] : kFunctions)
        result = result.withNativeFunction(name,
                                           [context, body = body](const juce::Array<juce::var>& args,
                                                                  znt::web::NativeFunctionCompletion complete)
                                           {
                                               // A call that arrives after the editor began closing does
                                               // nothing.
                                               if (!context->alive->load())
                                               {
                                                   // The completion is called even here, so the page's
                                                   // pending call gets an answer and does not wait
                                                   // forever.
                                                   complete(juce::var());
                                                   return;
                                               }
                                               // The body runs to its end before the completion is
                                               // called, so a slow function holds up the thread
                                               // that delivered the call.
                                               complete(body(*context, args));
                                           });
    return result;
}
} // namespace znt
