// The filter slot's settings path (smoothers, octaves to Hz, dB to gain) and its channels.
#include "FilterSlot.h"

#include <algorithm>
#include <cmath>

namespace znt
{
// Runs one filter slot in place over a run of audio. The apply step picks the kernels and feeds
// the smoothers, and the process methods cut a run into pieces of at most kMaxRun samples. Each
// piece passes three stages that hand over through the scratch arrays: per-sample settings and
// modulation, the kernel, then mix and gains written back to the run. The next piece overwrites
// the scratch, so the stages of one piece must finish in that order before another starts on the
// same slot.
void FilterSlot::prepare(double sampleRate)
{
    for (auto& channel : channels)
        channel.prepare(sampleRate);
    cache = {};
}

void FilterSlot::setRampLength(double sampleRate, double seconds) noexcept
{
    for (auto* s : {&cutoffOctaves, &resonance, &driveDb, &mix, &levelGain, &pan, &fm})
        s->setRampLength(sampleRate, seconds);
}

void FilterSlot::apply(const FilterSlotSettings& s, bool jump) noexcept
{
    type = s.type;
    // Two kernels for one type: filterPair runs both channels through pairKernel, while runKernel
    // serves the single channel of a split.
    pairKernel = pairKernelFor(type);
    kernel = FilterChannel::kernelFor(type);
    // The cutoff must be above 0 Hz because its log2 is stored. Halfway through a ramp from 500 to
    // 2000 Hz the cutoff is therefore 1000 Hz, not 1250.
    auto set = [jump](LinearSmoother& smoother, float value)
    {
        if (jump)
            smoother.setCurrentAndTarget(value);
        else
            smoother.setTarget(value);
    };
    set(cutoffOctaves, std::log2(s.cutoffHz)); // smoothing is linear in octaves
    set(resonance, s.resonance);
    set(driveDb, s.driveDb);
    set(mix, s.mix);
    set(levelGain, dbToGainExp(s.levelDb));
    set(pan, s.pan);
    set(fm, s.fm);
}

void FilterSlot::processPair(int slot, const Run& run) noexcept
{
    // Every pointer moves on by the samples done, so a piece counts from 0, as its scratch does.
    // An empty run does nothing.
    for (int done = 0; done < run.numSamples; done += kMaxRun)
        pairPiece(slot, {run.mods + done, run.osc + done, run.left + done, run.right + done,
                         std::min(kMaxRun, run.numSamples - done)});
}

void FilterSlot::processSplit(int slot, int channel, const Run& run) noexcept
{
    for (int done = 0; done < run.numSamples; done += kMaxRun)
        splitPiece(slot, channel,
                   {run.mods + done, run.osc + done, run.left + done, run.right + done,
                    std::min(kMaxRun, run.numSamples - done)});
}

void FilterSlot::runKernel(int channel, const float* input, int numSamples) noexcept
{
    auto& sc = scratch[static_cast<std::size_t>(channel)];
    // The output goes to scratch, not over the input, because the mix afterwards still needs the
    // dry signal.
    kernel(channels[static_cast<std::size_t>(channel)],
           {input, sc.cutoffHz.data(), sc.resonance.data(), sc.drive.data(), sc.output.data(), numSamples,
            sc.limitedHz.data(), sc.coefficient.data()});
}

void FilterSlot::pairPiece(int slot, const Run& run) noexcept
{
    beginPair(slot, run);
    filterPair(run, 0, run.numSamples);
    endPair(run);
}

// Takes turns between two slots, kParallelTurn samples each. The slots must be different objects
// with separate audio buffers, since each keeps its own scratch between its begin and end steps.
// The length comes from runOne alone, so runTwo must hold at least as many samples.
void FilterSlot::processParallel(FilterSlot& one, FilterSlot& two, const Run& runOne,
                                 const Run& runTwo) noexcept
{
    for (int done = 0; done < runOne.numSamples; done += kMaxRun)
    {
        const int n = std::min(kMaxRun, runOne.numSamples - done);
        const Run a{runOne.mods + done, runOne.osc + done, runOne.left + done, runOne.right + done, n};
        const Run b{runTwo.mods + done, runTwo.osc + done, runTwo.left + done, runTwo.right + done, n};
        one.beginPair(0, a);
        two.beginPair(1, b);
        for (int i = 0; i < n; i += kParallelTurn)
        {
            const int end = std::min(i + kParallelTurn, n);
            one.filterPair(a, i, end);
            two.filterPair(b, i, end);
        }
        one.endPair(a);
        two.endPair(b);
    }
}

void FilterSlot::beginPair(int slot, const Run& run) noexcept
{
    const int n = run.numSamples;
    // Slot 1's destinations lie one stride after slot 0's, so f1Pan + base is the pan of whichever
    // slot this is.
    const auto base = static_cast<std::size_t>(moddst::slotStride * slot);
    auto& l = scratch[0];
    auto& r = scratch[1];

    // Settings and modulation, sample by sample: the filters' arguments, the wet share, and
    // the pan and level gains.
    for (int i = 0; i < n; ++i)
    {
        const auto at = static_cast<std::size_t>(i);
        // Once per sample, before anything reads the values, and for a bypassed slot too, so that
        // its ramps keep time.
        advance();
        const auto& m = run.mods[i];
        const auto modL = modFor(slot, 0, m);
        const auto modR = modFor(slot, 1, m);
        // Bypass returns its input unchanged, so its cutoff and drive are never needed.
        if (type != 0)
        {
            storeArgs(0, i, modL, run.osc[i]);
            storeArgs(1, i, modR, run.osc[i]);
        }
        l.wet[at] = wetFor(modL);
        r.wet[at] = wetFor(modR);
        // Balance pan and level read the left lane.
        const float p = std::clamp(values.pan + m[moddst::f1Pan + base].left, -1.0f, 1.0f);
        // Balance only ever turns a side down: pan 0 leaves both at 1, and pan 0.5 gives 0.5 on
        // the left and 1 on the right.
        l.firstGain[at] = std::min(1.0f - p, 1.0f);
        r.firstGain[at] = std::min(1.0f + p, 1.0f);
        // An offset of 0 keeps the level, +1 doubles it, and -1 or less is silence. It is stored
        // for the left only; endPair applies it to both sides.
        l.secondGain[at] = std::max(m[moddst::f1Level + base].left + 1.0f, 0.0f) * values.levelGain;
    }
}

void FilterSlot::filterPair(const Run& run, int begin, int end) noexcept
{
    // Nothing is written to the output here; endPair takes the run's own samples instead.
    if (type == 0)
        return;
    auto& l = scratch[0];
    auto& r = scratch[1];
    const auto at = static_cast<std::size_t>(begin);
    const float* inL = run.left + begin;
    const float* inR = run.right + begin;
    // Must come before the kernel call, as driveInput also rewrites the drive values the kernel
    // reads. Each sample may pass through it only once per piece.
    if (antiAliasedDrive)
    {
        inL = driveInput(0, run.left, begin, end);
        inR = driveInput(1, run.right, begin, end);
    }
    pairKernel(channels[0], channels[1],
               {inL, &l.cutoffHz[at], &l.resonance[at], &l.drive[at], &l.output[at], end - begin,
                &l.limitedHz[at], &l.coefficient[at]},
               {inR, &r.cutoffHz[at], &r.resonance[at], &r.drive[at], &r.output[at], end - begin,
                &r.limitedHz[at], &r.coefficient[at]});
}

void FilterSlot::endPair(const Run& run) noexcept
{
    const auto& l = scratch[0];
    const auto& r = scratch[1];
    // Mix, then pan and level.
    for (int i = 0; i < run.numSamples; ++i)
    {
        const auto at = static_cast<std::size_t>(i);
        const float yL = type != 0 ? l.output[at] : run.left[i];
        const float yR = type != 0 ? r.output[at] : run.right[i];
        run.left[i] = mixed(run.left[i], yL, l.wet[at]) * l.firstGain[at] * l.secondGain[at];
        run.right[i] = mixed(run.right[i], yR, r.wet[at]) * r.firstGain[at] * l.secondGain[at];
    }
}

// Touches one channel and leaves the other as it is. There is no pan here, and the level
// modulation comes from the channel's own lane, where a pair uses the left lane for both.
void FilterSlot::splitPiece(int slot, int channel, const Run& run) noexcept
{
    const int n = run.numSamples;
    const auto base = static_cast<std::size_t>(moddst::slotStride * slot);
    auto& sc = scratch[static_cast<std::size_t>(channel)];
    float* audio = channel == 0 ? run.left : run.right;

    for (int i = 0; i < n; ++i)
    {
        const auto at = static_cast<std::size_t>(i);
        advance();
        const auto& m = run.mods[i];
        const auto mod = modFor(slot, channel, m);
        if (type != 0)
            storeArgs(channel, i, mod, run.osc[i]);
        sc.wet[at] = wetFor(mod);
        sc.firstGain[at] = values.levelGain;
        const auto& level = m[moddst::f1Level + base];
        sc.secondGain[at] = std::max((channel == 0 ? level.left : level.right) + 1.0f, 0.0f);
    }

    if (type != 0)
        runKernel(channel, antiAliasedDrive ? driveInput(channel, audio, 0, n) : audio, n);

    for (int i = 0; i < n; ++i)
    {
        const auto at = static_cast<std::size_t>(i);
        const float y = type != 0 ? sc.output[at] : audio[i];
        audio[i] = mixed(audio[i], y, sc.wet[at]) * sc.firstGain[at] * sc.secondGain[at];
    }
}

// Applies the drive ahead of the filter, keeping the curve's state per channel from one call to
// the next. The returned pointer already starts at `begin`, to line up with the other arguments
// offset the same way.
const float* FilterSlot::driveInput(int channel, const float* input, int begin, int end) noexcept
{
    auto& sc = scratch[static_cast<std::size_t>(channel)];
    auto& curve = driveCurves[static_cast<std::size_t>(channel)];
    bool& wasLinear = driveWasLinear[static_cast<std::size_t>(channel)];
    for (int i = begin; i < end; ++i)
    {
        const auto at = static_cast<std::size_t>(i);
        const float drive = sc.drive[at];
        // At or below the threshold the sample passes unshaped and its drive is dropped. Above it,
        // an input of 0.5 with a drive of 4 enters the curve as 2.
        if (drive > FilterChannel::kDriveThreshold)
        {
            const float u = input[i] * drive;
            if (wasLinear) // taken up mid-signal: no step from a stale input
                curve.seed<curves::SoftClip>(u);
            sc.drivenInput[at] = curve.process<curves::SoftClip>(u);
            wasLinear = false;
        }
        else
        {
            sc.drivenInput[at] = input[i];
            wasLinear = true;
        }
        // The drive is dealt with by now; left in place, the kernel would be handed it a second
        // time.
        sc.drive[at] = 1.0f;
    }
    return sc.drivenInput.data() + begin;
}
} // namespace znt
