// The functions the page calls on the native side, and the records they return.
// Each one is a plain function on a NativeContext: the editor session, the presets and the
// few parts of the processor the page reads (and, for the window size and the keys handed
// on, callbacks into the editor), so that it can be tested without an editor or a web view;
// addNativeFunctions registers them under their page names.
//
// Every function runs on the message thread. An argument that is missing leaves
// everything unchanged; the usual result is returned all the same.
#pragma once

#include "Display/DisplayAnalyser.h"
#include "Editor/KeyHandOn.h"
#include "Presets/PresetManager.h"
#include "Session/Session.h"
#include "WebView/WebViewOptions.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>

namespace znt
{
class RudoroVizazProcessor;
struct NativeContext;

// The environment variable naming the view report file.
inline constexpr const char* kViewReportVariable = "RUDOROVIZAZ_VIEW_REPORT";

// Sent for a spectrum or curve value that is not finite.
inline constexpr double kNonFiniteLevelDb = -120.0;

// A float sequence as an array of doubles, anything not finite sent as -120.
juce::var arrayOf(const float* values, size_t count);
template <typename Container>
juce::var arrayOf(const Container& values)
{
    return arrayOf(std::data(values), std::size(values));
}

// {"name", "factory", "category"}.
juce::var presetEntryRecord(const znt::PresetEntry& entry);
// {"current", "presets", "folder", "favourites", "edited"}: the current name, the whole
// list read from disk now, the user preset folder's full path, the starred presets as
// [{"name", "factory"}, ...] in the order they were starred, and whether any parameter
// differs from the values the current preset set.
juce::var presetInfoFor(const znt::PresetManager& presets);
// The labelled sections of the filter type list: [{"first", "name"}, ...].
juce::var filterGroups();
// The "Reduce motion" choices in dropdown order: [{"name", "effect"}, ...] (ReduceMotion.h).
juce::var reduceMotionChoiceRecords();
// The display-rate choices in dropdown order: [{"name", "framesPerSecond", "spectrum"}, ...]
// (DisplayRate.h).
juce::var displayRateChoiceRecords();
// The sound quality choices in dropdown order: [{"name", "oversampling" (how many times the
// host rate the saturator and filters run at), "note" (a line on what it costs)}, ...]
// (Engine/Quality.h).
juce::var qualityChoiceRecords();
// One record per filter type, in list order: [{"name", "group", "bypass", "resonance"
// (whether the resonance knob does anything), "resonanceLabel", "cutoffLabel"}, ...].
juce::var filterTypeRecords();
// {"synth", "params", "filterGroups", "abSlot", "uiScale", "updateCheck", "version",
// "update", "presets", "filterTypes", "midiMapping", "reduceMotion", "reduceMotionChoices",
// "displayRate", "displayRateChoices", "quality", "qualityChoices"} and the choice facts of
// addPageChoices (PageChoices.h).
juce::var settingsRecord(const NativeContext& context);
// {"input", "output", "step", "lfo1", "lfo2", "spectrum", "curve1", "curve2"}: a display
// frame as the page reads it. A meter that is not finite reads the meter floor (-100), an
// LFO value 0, and the arrays follow arrayOf; a frame without a spectrum sends it as [].
juce::var frameRecord(const DisplayFrame& frame);

// {"canUndo", "canRedo", "undoName", "redoName", "edited", "current", "abSlot"}: what
// the undo and redo buttons and the preset bar show. The names are the steps' ("" when
// there is none); "current" is the preset name without any mark.
juce::var editStateRecord(const Session& session, const PresetManager& presets);

// Replaces the content of `reportPath` with `text` as UTF-8 without byte-order mark, every
// line break (CR LF, CR or LF) written as CR LF. Only an absolute path, or one starting
// with "~" (the home folder, as "~" alone or "~/..."), is written. True when written.
bool writeViewReport(const juce::String& reportPath, const juce::String& text);

// What the functions work on.
struct NativeContext
{
    Session& session;
    PresetManager& presets;
    // The parameters the page describes ("params").
    const juce::AudioProcessor& parameters;
    // Whether the oscillator, the Mode switch and MIDI play belong to the program ("synth").
    bool synth = true;
    // The next display frame ("getFrame"); when empty, "getFrame" returns nothing.
    std::function<DisplayFrame()> nextFrame;
    // Sets the editor's size for a UI scale in percent; may be empty.
    std::function<void(int percent)> applyUiScale;
    // Hands a key the page did not use on to the host; true when it went somewhere. May be
    // empty (no window to hand keys on from).
    std::function<bool(const PageKey&)> handOnKey;
    // Stores a Quality index and tells the host its latency (the processor's setQuality);
    // when empty, the choice is stored in the session alone.
    std::function<void(int choice)> applyQuality;
    // Opens an address in the default browser (replaceable for tests).
    std::function<void(const juce::URL&)> openInBrowser = [](const juce::URL& url)
    {
        url.launchInDefaultBrowser();
    };
    // True while the editor exists; nothing is done once it is false.
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);
};

// The context of `processor`'s session, presets, parameters, display frames and quality
// setter, with no editor callbacks.
NativeContext nativeContextFor(RudoroVizazProcessor& processor);

// The functions, with the page's positional arguments. Results as the page receives them.
juce::var getFrame(NativeContext& context);
juce::var reportView(NativeContext& context, const juce::Array<juce::var>& args);
juce::var getSettings(NativeContext& context);
juce::var setUIScale(NativeContext& context, const juce::Array<juce::var>& args);
juce::var abSetSlot(NativeContext& context, const juce::Array<juce::var>& args);
juce::var setUpdateCheck(NativeContext& context, const juce::Array<juce::var>& args);
// (choice): stores a "Reduce motion" choice index; anything but one of the indices
// changes nothing. Returns the stored index.
juce::var setReduceMotion(NativeContext& context, const juce::Array<juce::var>& args);
// (choice): stores a display-rate choice index by the same rule. Returns the stored index.
juce::var setDisplayRate(NativeContext& context, const juce::Array<juce::var>& args);
// (choice): stores a sound quality index by the same rule. Returns the stored index.
juce::var setQuality(NativeContext& context, const juce::Array<juce::var>& args);
juce::var loadPreset(NativeContext& context, const juce::Array<juce::var>& args);
juce::var savePreset(NativeContext& context, const juce::Array<juce::var>& args);
juce::var deletePreset(NativeContext& context, const juce::Array<juce::var>& args);
// (from, to): renames a user preset (PresetManager::rename); anything but two texts
// changes nothing.
juce::var renamePreset(NativeContext& context, const juce::Array<juce::var>& args);
// (name, factory, on): stars or unstars that preset; anything but a text and two booleans
// changes nothing.
juce::var setFavourite(NativeContext& context, const juce::Array<juce::var>& args);
juce::var openAccountPage(NativeContext& context);
// Undo and redo one step of the edit history, and the edit state alone; each returns
// editStateRecord.
juce::var undo(NativeContext& context);
juce::var redo(NativeContext& context);
juce::var getEditState(NativeContext& context);

// MIDI learn. Each answers the learn state {"learning": the ID waiting for a CC or "",
// "mapping": {parameterId: cc, ...}}.
// (id): waits for the next CC for that parameter; anything but a known ID cancels.
juce::var midiLearn(NativeContext& context, const juce::Array<juce::var>& args);
// (id): drops that parameter's CC.
juce::var midiForget(NativeContext& context, const juce::Array<juce::var>& args);
// (): the learn state alone; the page asks for it only while a learn waits.
juce::var midiLearnStatus(NativeContext& context);
// (): writes the mapping to the default-mapping file; true when written.
juce::var saveMidiMapping(NativeContext& context);
// {"learning", "mapping"} as above.
juce::var midiLearnRecord(const MidiLearnBinding& binding);

// The page's key record {"type": "down" | "up", "key", "code", "shift", "ctrl", "alt",
// "meta"} (anything else in it is ignored); nothing for a record without a type, with a
// key or code that is not a short text, or with neither. Only a JSON true sets a modifier.
std::optional<PageKey> pageKeyFrom(const juce::var& record);
// (record): hands that key on to the host (NativeContext::handOnKey); true when it went
// somewhere, false for a record pageKeyFrom refuses.
juce::var handOnKey(NativeContext& context, const juce::Array<juce::var>& args);

// The page names of the functions, in the order they are registered; the bridge announces
// this list to the page, which calls only what it announced.
juce::StringArray nativeFunctionNames();

// Registers the functions above under the names of nativeFunctionNames(). The context is
// shared by all of them and lives as long as the options do.
//
// A preset load (Init is the factory preset of that name) and an A/B switch are one undo
// step each, recorded here; the page's own edits are recorded by the parameter
// attachments (EditHistory).
znt::web::Options addNativeFunctions(const znt::web::Options& options,
                                     std::shared_ptr<NativeContext> context);
} // namespace znt
