// Whether a band's decay ends in a noise floor or the response ends while it still decays, and what each reading
// lets the analysis claim: with a floor, an INR measured against it and the fits the margin above it allows; without
// one, an INR that is only a lower bound (the range the data shows) and no fit that needs more.
#include "library/dsp/Bands.h"
#include "library/dsp/ChannelAnalysis.h"
#include "library/dsp/DecayAnalysis.h"
#include "library/dsp/Editing.h"
#include "library/dsp/EnergyParameters.h"
#include "support/ResponseGenerator.h"
#include "support/UnfilteredCells.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

using namespace vemra::dsp;
namespace ts = vemra::testsupport;

namespace {

constexpr std::int64_t kDelay = 200;
constexpr int kRightHalfHanning = 3; // the window edit's falling half of the Hanning window

// A noise-like decay of T = 1 s from amplitude 10000, `length_s` long, with a steady white floor `inr_dB` below
// the decay's start (none for ts::noINR).
std::vector<float> decay(double fs, double length_s, double inr_dB, std::uint64_t seed)
{
    return ts::exponentialDecay(1.0, fs, length_s, 10000, inr_dB, kDelay, seed);
}

// The last `fade_s` seconds of x multiplied by the window edit's falling half.
std::vector<float> fadedOut(std::vector<float> x, double fs, double fade_s)
{
    const auto length = static_cast<std::int64_t>(fade_s * fs);
    const auto start = static_cast<std::int64_t>(x.size()) - length;
    for (std::int64_t i = 0; i < length; ++i)
        x[static_cast<std::size_t>(start + i)] *= static_cast<float>(windowGain(kRightHalfHanning, i, length));
    return x;
}

// A decay over a steady white floor `inr_dB` below its start that steps `step_dB` down for the last `last_s`, over
// `ramp_s` (a recording whose noise changes before it ends: a fan switched off).
std::vector<float> steppedFloor(double fs, double length_s, double inr_dB, double last_s, double step_dB, double ramp_s,
                                std::uint64_t seed)
{
    std::vector<float> x = decay(fs, length_s, ts::noINR, seed);
    const std::vector<float> floor =
        ts::exponentialDecay(1e6, fs, length_s, 10000 * std::pow(10.0, -inr_dB / 20), ts::noINR, 0, seed + 100);
    const double stepAt_s = length_s - last_s;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double into = (static_cast<double>(i) / fs - stepAt_s) / std::max(ramp_s, 1.0 / fs);
        x[i] += floor[i] * static_cast<float>(std::pow(10.0, -step_dB * std::clamp(into, 0.0, 1.0) / 20));
    }
    return x;
}

struct FloorCase {
    const char* name;
    std::function<std::vector<float>(double fs)> make;
    bool floor;
    double inr_dB; // with a floor the known ratio; without one the range the response holds (the bound's top)
    bool t20, t30;
};

} // namespace

// One table of endings, each at two rates, read in the octaves 250 Hz-4 kHz: steady floors at several levels
// (the fits the 8 dB margin above them allows: T20 from an INR of 33 dB, T30 from 43 dB), a floor reached only
// half a second before the end, a floor the window edit then faded out (over a second, or over its last 0.1 s: too
// short a fade for the whole response to show, it still takes the floor's last blocks far down - neither floor
// nor noise), and decays cut with no floor at all. A floor's INR is measured within 3 dB of the ratio the response
// was made with; a cut decay's is a lower bound of the range its samples hold, and no fit needs more than that.
TEST(NoiseFloor, EachEndingIsReadForWhatItIs)
{
    const FloorCase cases[] = {
        {"floor 28 dB down", [](double fs) { return decay(fs, 3.0, 28, 1); }, true, 28, false, false},
        {"floor 38 dB down", [](double fs) { return decay(fs, 3.0, 38, 2); }, true, 38, true, false},
        {"floor 55 dB down", [](double fs) { return decay(fs, 4.0, 55, 3); }, true, 55, true, true},
        {"floor 75 dB down", [](double fs) { return decay(fs, 5.0, 75, 4); }, true, 75, true, true},
        {"floor reached half a second before the end", [](double fs) { return decay(fs, 50.0 / 60 + 0.5, 50, 5); },
         true, 50, true, true},
        {"floor, then faded out", [](double fs) { return fadedOut(decay(fs, 5.0, 55, 6), fs, 1.0); }, true, 55, true,
         true},
        {"floor reached half a second before the end, then faded out over its last 0.1 s",
         [](double fs) { return fadedOut(decay(fs, 50.0 / 60 + 0.5, 50, 5), fs, 0.1); }, true, 50, true, true},
        {"cut 33 dB into the decay", [](double fs) { return decay(fs, 0.55, ts::noINR, 7); }, false, 33, true, false},
        {"cut 45 dB into the decay", [](double fs) { return decay(fs, 0.75, ts::noINR, 8); }, false, 45, true, true},
    };
    for (const FloorCase& c : cases)
        for (double fs : {44100.0, 48000.0}) {
            const std::vector<float> x = c.make(fs);
            ChannelAnalysis a(x, fs, kDelay);
            for (int band = 4; band <= 8; ++band) {
                SCOPED_TRACE(std::string(c.name) + ", fs " + std::to_string(int(fs)) + ", " + bandLabel(band) + " Hz");
                const DecayAnalysis* d = a.decay(band);
                ASSERT_TRUE(d && d->valid);
                EXPECT_EQ(d->noiseFloor, c.floor);
                EXPECT_EQ(d->noiseBounded(), c.floor);
                EXPECT_EQ(d->noiseMeasured(), c.floor);
                if (c.floor) {
                    EXPECT_NEAR(d->INR_dB, c.inr_dB, 3.0);
                } else {
                    EXPECT_LE(d->INR_dB, c.inr_dB + 1.0);
                    EXPECT_GE(d->INR_dB, c.inr_dB - 8.0);
                }
                // The early decay of a noise-like response in an octave scatters by a fifth and more about T (a
                // few band-widths' worth of it); the longer ranges by a few percent.
                ASSERT_TRUE(d->edt.valid);
                EXPECT_NEAR(d->edt.decayTime_s, 1.0, 0.35);
                EXPECT_EQ(d->t20.valid, c.t20);
                EXPECT_EQ(d->t30.valid, c.t30);
                for (const LineFit* fit : {&d->t20, &d->t30})
                    if (fit->valid) {
                        EXPECT_NEAR(fit->decayTime_s, 1.0, 0.12);
                    }
            }
        }
}

// A floor whose noise steps down before the file ends (a fan switched off), 55 dB under a decay of T = 1 s in 4 s, at
// once or over 0.3-0.6 s: the stretch past the crossing falls by the step, but along no line - level before it and
// level after. It is a floor, with its INR (between the noise before the step and after it) and the decay times; read
// as a decay cut while it goes on, the INR was a bound of 30 dB and T30 was withheld. A step over 0.6 s had its last
// blocks left out of the stretch as a fade's, and its first ones left in: the stretch then ended falling. In the
// octaves 500 Hz-4 kHz, whose block levels scatter by a few tenths of a decibel; the 250 Hz octave's scatter by one,
// and a 4 dB step there may look as much like a slow decay.
TEST(NoiseFloor, AFloorThatStepsDownIsAFloor)
{
    const struct {
        double last_s, step_dB, ramp_s;
    } rows[] = {{0.6, 4, 0}, {1.2, 4, 0}, {0.6, 8, 0}, {1.2, 5, 0}, {1.2, 8, 0.3}, {1.0, 7, 0.6}, {1.4, 9, 0.6}};
    for (const auto& row : rows)
        for (double fs : {44100.0, 48000.0}) {
            ChannelAnalysis a(steppedFloor(fs, 4.0, 55, row.last_s, row.step_dB, row.ramp_s, 9), fs, kDelay);
            for (int band = 5; band <= 8; ++band) {
                SCOPED_TRACE(std::to_string(row.step_dB) + " dB for the last " + std::to_string(row.last_s) + " s, fs " +
                             std::to_string(int(fs)) + ", " + bandLabel(band) + " Hz");
                const DecayAnalysis* d = a.decay(band);
                ASSERT_TRUE(d && d->valid);
                EXPECT_TRUE(d->noiseFloor);
                EXPECT_GE(d->INR_dB, 55 - 1.5);
                EXPECT_LE(d->INR_dB, 55 + row.step_dB + 1.5);
                for (const LineFit* fit : {&d->t20, &d->t30}) {
                    EXPECT_TRUE(fit->valid);
                    if (fit->valid) {
                        EXPECT_NEAR(fit->decayTime_s, 1.0, 0.05);
                    }
                }
            }
        }
}

// A 0.5 s decay cut 10 to 300 ms after its onset, at two rates: the data covers 1.2 to 36 dB of it. No band
// claims a wider range than that, no valid decay time in any octave lies outside [T/2, 2T] - the band filter's
// fall after the last sample and the late line past it are no decay - and 10 ms, far less than the 10 dB an EDT
// needs, gives no band a decay at all.
TEST(NoiseFloor, AResponseCutShortlyAfterItsOnsetClaimsNoMoreThanItHolds)
{
    const double T = 0.5;
    for (double fs : {44100.0, 48000.0})
        for (double cut_s : {0.010, 0.020, 0.030, 0.050, 0.100, 0.150, 0.300})
            for (std::uint64_t seed : {1, 2}) {
                const auto x = ts::exponentialDecay(T, fs, cut_s, 10000, ts::noINR, kDelay, seed);
                ChannelAnalysis a(x, fs, kDelay);
                for (int band = 3; band <= 9; ++band) {
                    SCOPED_TRACE("fs " + std::to_string(int(fs)) + ", cut " + std::to_string(cut_s) + " s, seed " +
                                 std::to_string(seed) + ", " + bandLabel(band) + " Hz");
                    const DecayAnalysis* d = a.decay(band);
                    ASSERT_TRUE(d);
                    // A few milliseconds of a narrow band can look as level as a floor; whatever the reading, it
                    // claims little more range than the response holds (its loudest 10 ms scatter by several decibels).
                    EXPECT_LE(d->INR_dB, 60 / T * cut_s + 15);
                    if (cut_s <= 0.010) {
                        EXPECT_FALSE(d->holdsDecay());
                    }
                    for (const LineFit* fit : {&d->edt, &d->t10, &d->t20, &d->t30})
                        if (fit->valid) {
                            EXPECT_GE(fit->decayTime_s, T / 2);
                            EXPECT_LE(fit->decayTime_s, 2 * T);
                        }
                }
            }
}

// Where the late decay line is fitted: from 25 to 5 dB above the noise. The energy is given exactly, in cells of
// one sample: a decay of 240 dB/s that turns, `knee_dB` above a steady floor, into one of 30 dB/s. With the turn 25
// dB above the floor the late line is the slow decay alone (a top any higher would take in the fast one); with the
// turn 20 dB above it, the 5 dB of fast decay above the turn make the line steeper (a top of 20 dB would leave them
// out).
TEST(NoiseFloor, TheLateLineRunsFromTwentyFiveToFiveDecibelsAboveTheNoise)
{
    const double fs = 8000;
    auto lateSlope = [&](double knee_dB) {
        const double start_dB = knee_dB + 40, knee_s = 40.0 / 240;
        std::vector<float> energy(static_cast<std::size_t>(3.0 * fs));
        for (std::size_t n = 0; n < energy.size(); ++n) {
            const double t = static_cast<double>(n) / fs;
            const double level = t < knee_s ? start_dB - 240 * t : knee_dB - 30 * (t - knee_s);
            energy[n] = static_cast<float>(std::pow(10.0, level / 10) + 1.0);
        }
        DecayCells cells;
        cells.cells = energy;
        cells.fs_Hz = fs;
        const DecayAnalysis d = analyseDecay(cells);
        EXPECT_TRUE(d.valid && d.noiseFloor);
        return d.lineSlope_dBps;
    };
    EXPECT_NEAR(lateSlope(25), -30.0, 0.6);
    EXPECT_LT(lateSlope(20), -33.0);
}

// A response cut while it still decays, followed to its result: 0.8, 1.2, 2 and 2.4 s of a T = 1 s decay, whose
// stretch from the crossing on (the noise read from its last tenth) falls 10 dB and more, far more than a floor's. No floor, the
// INR a bound no higher than the range the samples hold, and T20 and T30 measured on the decay up to the cut. Read
// as a floor, the decay's own end would be the noise taken off under the decay, and the fits would bend down.
TEST(NoiseFloor, AResponseCutWhileItDecaysIsMeasuredUpToTheCut)
{
    for (double fs : {44100.0, 48000.0})
        for (double cut_s : {0.8, 1.2, 2.0, 2.4}) {
            const auto x = ts::exponentialDecay(1.0, fs, cut_s, 10000, ts::noINR, kDelay, 9);
            ChannelAnalysis a(x, fs, kDelay);
            const double held_dB = 60 * (cut_s - kDelay / fs);
            for (int band = 4; band <= 8; ++band) {
                SCOPED_TRACE("fs " + std::to_string(int(fs)) + ", cut " + std::to_string(cut_s) + " s, " +
                             bandLabel(band) + " Hz");
                const DecayAnalysis* d = a.decay(band);
                ASSERT_TRUE(d && d->valid);
                EXPECT_FALSE(d->noiseFloor);
                EXPECT_LE(d->INR_dB, held_dB + 1);
                EXPECT_GE(d->INR_dB, held_dB - 10);
                ASSERT_TRUE(d->t20.valid && d->t30.valid);
                EXPECT_NEAR(d->t20.decayTime_s, 1.0, 0.08);
                EXPECT_NEAR(d->t30.decayTime_s, 1.0, 0.08);
            }
        }
}

// A fade at the very end, too short for the fade search over the whole response (the window edit's falling half
// over the last 40 ms of 3 s): the stretch after the crossing ends before it, and the floor is read as a floor,
// with its INR.
TEST(NoiseFloor, AShortFadeAtTheVeryEndIsLeftOutOfTheFloor)
{
    for (double fs : {44100.0, 48000.0}) {
        const std::vector<float> x = fadedOut(decay(fs, 3.0, 50, 13), fs, 0.040);
        ChannelAnalysis a(x, fs, kDelay);
        for (int band = 4; band <= 8; ++band) {
            SCOPED_TRACE("fs " + std::to_string(int(fs)) + ", " + bandLabel(band) + " Hz");
            const DecayAnalysis* d = a.decay(band);
            ASSERT_TRUE(d && d->valid);
            EXPECT_TRUE(d->noiseFloor);
            EXPECT_NEAR(d->INR_dB, 50, 3.0);
        }
    }
}

// The INR carried back over the band filter's energy delay: time-reversed filtering shows the room's decay that
// much early, and in the low octaves, whose filters are slow, a decay of T = 0.5 s falls 1.5-4 dB over it. Tones
// keep the band's energy exact: such a decay 45 dB above a white floor in the 31.5-125 Hz octaves reads its INR
// within a decibel.
TEST(NoiseFloor, TheINRIsReadAtTheImpulseStartLessTheFilterDelay)
{
    const double fs = 48000;
    for (int band = 1; band <= 3; ++band) {
        SCOPED_TRACE(std::string(bandLabel(band)) + " Hz");
        ts::ResponseShape shape;
        shape.fs_Hz = fs;
        shape.length_s = 3.0;
        shape.delay = kDelay;
        shape.seed = static_cast<std::uint64_t>(band);
        shape.energy = ts::singleDecay(0.5, 1e8);
        const double inBand = (bandUpper_Hz(band) - bandLower_Hz(band)) / (fs / 2);
        shape.noiseEnergy = 1e8 / 2 * std::pow(10.0, -45.0 / 10) / inBand;
        ChannelAnalysis a(ts::makeTonalResponse(shape, {bandCentre_Hz(band), bandCentre_Hz(band + 3)}), fs, kDelay);
        const DecayAnalysis* d = a.decay(band);
        ASSERT_TRUE(d && d->valid && d->noiseFloor);
        EXPECT_NEAR(d->INR_dB, 45, 1.0);
    }
}

namespace {

// x silenced from `at_s` after the delay on.
std::vector<float> gatedAt(std::vector<float> x, double fs, double at_s)
{
    std::fill(x.begin() + kDelay + static_cast<std::ptrdiff_t>(at_s * fs), x.end(), 0.0f);
    return x;
}

std::vector<float> toneFor(double fs, double on_s, double length_s)
{
    std::vector<float> x(static_cast<std::size_t>(length_s * fs));
    for (std::int64_t n = 0; n < static_cast<std::int64_t>(on_s * fs); ++n)
        x[static_cast<std::size_t>(kDelay + n)] = static_cast<float>(10000 * std::sin(2 * M_PI * 1000 * n / fs + 0.3));
    return x;
}

} // namespace

// Where the response itself stops at a cliff: a gate or a tone switched off takes its level from far above the floor
// that follows to it within a millisecond, after a level that fell slowly or not at all. A room's decay reaches its
// noise gradually, be it a steady floor, the samples' own rounding or the end of a file cut while it decays: no cliff.
// The cliff is found within two of its millisecond blocks.
TEST(NoiseFloor, AResponseStopsAtACliffWhereItsLevelDropsToItsFloor)
{
    struct Row {
        const char* name;
        std::function<std::vector<float>(double fs, ts::Random& r)> make;
        double cliff_s; // after the delay; < 0: none
    };
    const Row rows[] = {
        {"T 1.2 s gated after 50 ms, then dither",
         [](double fs, ts::Random& r) { return ts::dithered(gatedAt(ts::exponentialDecay(1.2, fs, 1.5, 20000, ts::noINR, kDelay, 2), fs, 0.05), r); },
         0.05},
        {"T 1 s gated after 0.6 s, then a floor 70 dB down",
         [](double fs, ts::Random&) {
             auto x = gatedAt(ts::exponentialDecay(1.0, fs, 1.5, 20000, ts::noINR, kDelay, 3), fs, 0.6);
             const auto floor = ts::exponentialDecay(1e6, fs, 1.5, 20000 * std::pow(10, -70 / 20.0), ts::noINR, 0, 4);
             for (std::size_t i = 0; i < x.size(); ++i)
                 x[i] += floor[i];
             return x;
         },
         0.6},
        {"1 kHz tone switched off after 0.4 s", [](double fs, ts::Random& r) { return ts::dithered(toneFor(fs, 0.4, 1.4), r); },
         0.4},
        // Between the edges of coarser blocks: a search in blocks of 10 ms would place it 2.7 ms late or early.
        {"T 1.2 s gated after 47.3 ms, then dither",
         [](double fs, ts::Random& r) { return ts::dithered(gatedAt(ts::exponentialDecay(1.2, fs, 1.5, 20000, ts::noINR, kDelay, 8), fs, 0.0473), r); },
         0.0473},
        {"T 1 s into a floor 60 dB down", [](double fs, ts::Random&) { return decay(fs, 2.0, 60, 5); }, -1},
        {"T 0.5 s into its own dither", [](double fs, ts::Random& r) { return ts::dithered(ts::exponentialDecay(0.5, fs, 2.0, 20000, ts::noINR, kDelay, 6), r); }, -1},
        {"T 1 s cut after 0.8 s", [](double fs, ts::Random&) { return decay(fs, 0.8, ts::noINR, 7); }, -1},
    };
    for (const Row& row : rows)
        for (double fs : {44100.0, 48000.0}) {
            SCOPED_TRACE(std::string(row.name) + ", fs " + std::to_string(int(fs)));
            ts::Random random(static_cast<std::uint64_t>(fs));
            const ts::UnfilteredCells u(row.make(fs, random), fs, kDelay);
            const std::int64_t cliff = responseEnding(u.cells).cliff;
            if (row.cliff_s < 0) {
                EXPECT_EQ(cliff, -1);
            } else {
                EXPECT_NEAR(static_cast<double>(cliff - kDelay) / fs, row.cliff_s, 0.002);
            }
        }
}

// A response that stops at a cliff has no decay time in any band, nor clarity, centre time or support: the band
// filters spread the fall over their ring-down, where 50 ms of sound, or the switching of a tone, looks like a decay
// of the filter's own speed (the 63 Hz octave read an EDT of 0.09 s with D50 1.00, the 25 Hz third octave one of
// 1.6 s). Every octave from 31.5 Hz and third octave from 25 Hz, at two rates.
TEST(NoiseFloor, AResponseThatStopsAtACliffHoldsNoDecayInAnyBand)
{
    const struct {
        const char* name;
        std::function<std::vector<float>(double fs, ts::Random& r)> make;
    } rows[] = {
        {"T 1.2 s gated after 50 ms, then dither",
         [](double fs, ts::Random& r) { return ts::dithered(gatedAt(ts::exponentialDecay(1.2, fs, 1.5, 20000, ts::noINR, kDelay, 2), fs, 0.05), r); }},
        {"1 kHz tone switched off after 0.4 s", [](double fs, ts::Random& r) { return ts::dithered(toneFor(fs, 0.4, 1.4), r); }},
    };
    for (const auto& row : rows)
        for (double fs : {44100.0, 48000.0}) {
            ts::Random random(5);
            ChannelAnalysis a(row.make(fs, random), fs, kDelay);
            for (int band : {1, 2, 3, 4, 5, 6, 7, 8, 9, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30,
                             31, 32, 33, 34, 35, 36, 37, 38, 39}) {
                SCOPED_TRACE(std::string(row.name) + ", fs " + std::to_string(int(fs)) + ", " +
                             (isOctaveBand(band) ? "octave " : "third octave ") + bandLabel(band) + " Hz");
                const DecayAnalysis* d = a.decay(band);
                ASSERT_TRUE(d);
                EXPECT_FALSE(d->holdsDecay());
                for (const LineFit* fit : {&d->edt, &d->t10, &d->t20, &d->t30})
                    EXPECT_FALSE(fit->valid) << fit->decayTime_s << " s";
                EXPECT_FALSE(a.energy(band)->centreTime_s());
            }
        }
}

// A band is held to the response's cliff only where its own level past the cliff is that of a floor: one whose decay
// goes on there (below a broadband floor that hides it) keeps it. Exact energies in cells of one sample, as a band of
// the 125 Hz octave (shortest decay 45 ms) would hand them over: a decay of T = 1 s into a steady floor 60 dB down,
// with the response's cliff put at 0.3 s, measures its decay and its floor as without one; the same decay silenced
// into that floor at 0.3 s is cut there.
TEST(NoiseFloor, ABandIsHeldToTheResponseCliffOnlyWhereItsLevelPastItIsAFloor)
{
    const double fs = 8000;
    auto energy = [&](bool silenced) {
        std::vector<float> e(static_cast<std::size_t>(2.0 * fs));
        for (std::size_t n = 0; n < e.size(); ++n) {
            const double t = static_cast<double>(n) / fs;
            e[n] = static_cast<float>((silenced && t >= 0.3 ? 0.0 : 1e8 * std::exp(-ts::kDecay60 * t)) + 1e2);
        }
        return e;
    };
    for (bool silenced : {false, true}) {
        SCOPED_TRACE(silenced ? "silenced at the cliff" : "decaying past the cliff");
        const auto e = energy(silenced);
        DecayCells cells;
        cells.cells = e;
        cells.fs_Hz = fs;
        cells.shortestDecay_s = 4.0 / (bandUpper_Hz(3) - bandLower_Hz(3));
        cells.cliff = static_cast<std::int64_t>(0.3 * fs);
        const DecayAnalysis d = analyseDecay(cells);
        ASSERT_TRUE(d.valid);
        EXPECT_EQ(d.noiseFloor, !silenced);
        if (silenced) {
            EXPECT_LE(d.decayEnd, cells.cliff);
            EXPECT_LE(d.INR_dB, 18.0 + 1);
        } else {
            EXPECT_NEAR(d.INR_dB, 60, 1.0);
            ASSERT_TRUE(d.t30.valid);
            EXPECT_NEAR(d.t30.decayTime_s, 1.0, 0.01);
        }
    }
}

// A decay that runs on to the end of the response holds no floor. Its noise, read from the last tenth, is the
// decay's own end, and the late line crosses it about there: where the stretch past the crossing can show a floor
// neither by its fall nor by its level, it is no floor unless it lasts a tenth of the response. A narrow band's
// scatter still makes a floor of the last stretch now and then; one row in 20 at most. Noise-like decays of T =
// 0.3 s cut after 0.6 s (120 dB, no floor but the filters' own rounding far below), 20 of them at two rates, in
// the octaves and third octaves 250 Hz-4 kHz (3.3 % of the rows read a floor; without the rule, 6.5 %).
TEST(NoiseFloor, ADecayRunningToTheEndRarelyReadsAFloorInItsLastTenth)
{
    int rows = 0, floors = 0;
    for (double fs : {44100.0, 48000.0})
        for (std::uint64_t seed = 1; seed <= 20; ++seed) {
            const auto x = ts::exponentialDecay(0.3, fs, 0.6, 10000, ts::noINR, kDelay, seed);
            ChannelAnalysis a(x, fs, kDelay);
            for (int band : {4, 5, 6, 7, 8, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36}) {
                const DecayAnalysis* d = a.decay(band);
                ASSERT_TRUE(d && d->valid);
                ++rows;
                floors += d->noiseFloor;
            }
        }
    EXPECT_LE(floors, rows / 20) << floors << " of " << rows << " rows read a floor";
}

// The decay end lies where the data comes down to the noise, not where the late line crosses it. Two modes 2 Hz
// apart decaying together at T = 1 s beat: the band's energy, given exactly in cells of one sample, falls through a
// null every half second. The late line fitted across the beats falls far faster than the decay and crosses a
// steady floor 45 dB under the start while the data still stands more than 10 dB above it. From there on the data
// counts, as it would above a floor 85 dB down: T30, C80 and Ts as with that floor (the late line's tail in place of
// the data: T30 23 % short).
TEST(NoiseFloor, TheDecayEndLiesWhereTheDataComesDownToTheNoise)
{
    const double fs = 8000;
    struct Reading {
        DecayAnalysis decay;
        double c80_dB, ts_s;
    };
    auto read = [&](double start_dB) {
        std::vector<float> e(static_cast<std::size_t>(3.0 * fs));
        for (std::size_t n = 0; n < e.size(); ++n) {
            const double t = static_cast<double>(n) / fs;
            e[n] = static_cast<float>(std::pow(10.0, (start_dB - 60 * t) / 10) * (1 + 0.99 * std::cos(2 * M_PI * 2 * t + 5)) + 1);
        }
        DecayCells cells;
        cells.cells = e;
        cells.fs_Hz = fs;
        Reading r{analyseDecay(cells), 0, 0};
        BandEnergy energy(static_cast<std::int64_t>(e.size()), fs, 0, 0, r.decay);
        for (std::size_t n = 0; n < e.size(); ++n)
            energy.add(static_cast<std::int64_t>(n), e[n]);
        energy.finish();
        r.c80_dB = energy.clarity_dB(0.080).value_or(-1000);
        r.ts_s = energy.centreTime_s().value_or(-1);
        return r;
    };
    const Reading far = read(85), near = read(45);
    ASSERT_TRUE(far.decay.t30.valid && near.decay.t30.valid);
    EXPECT_NEAR(near.decay.t30.decayTime_s / far.decay.t30.decayTime_s, 1.0, 0.08);
    EXPECT_NEAR(near.c80_dB, far.c80_dB, 0.004);
    EXPECT_NEAR(near.ts_s, far.ts_s, 1e-4);
}

// A long decay in a short file holds no floor: T = 5 and 10 s, 3 s of it (36 and 18 dB), 16-bit with dither, at two
// rates, in the octaves from 31.5 Hz and the third octaves from 25 Hz. A narrow band's few decibels of such a decay
// scatter, and its last stretch may lie level and above where a line read from its first decibels leads; a floor is
// read from such a stretch only where it lies further above that line than its mean level scatters. One row in 25
// at most reads one (2.4 %; taking the stretch's level as exact, 5.2 %).
TEST(NoiseFloor, ALongDecayInAShortFileRarelyReadsAFloor)
{
    int rows = 0, floors = 0;
    for (double T : {5.0, 10.0})
        for (double fs : {44100.0, 48000.0})
            for (std::uint64_t seed : {1, 2, 3}) {
                ts::Random random(seed);
                ChannelAnalysis a(ts::dithered(ts::exponentialDecay(T, fs, 3.0, 20000, ts::noINR, kDelay, seed), random), fs,
                                  kDelay);
                for (int band = 1; band <= 39; ++band) {
                    if (band > 9 && band < 14)
                        continue;
                    const DecayAnalysis* d = a.decay(band);
                    ASSERT_TRUE(d);
                    ++rows;
                    floors += d->noiseFloor;
                }
            }
    EXPECT_LE(floors, rows / 25) << floors << " of " << rows << " rows read a floor";
}

// A decay into the samples' own floor: 16-bit with one step of triangular dither, whose noise (a quarter of a step
// squared per sample) lies 4.8 dB above the rounding alone and 86 dB under the decay's start at amplitude 10000, one
// second of it after the decay has come down to it. A narrow band's stretch over that floor falls on now and then by
// chance, as a decay's would (here the 1.25 kHz third octave of the first response and the 630 Hz one of the second):
// lying within 6 dB of the rounding in the band, it is the file's floor all the same (counting only what lies within
// 3 dB of it, the first was read as a decay cut short, its INR a bound 12 dB low). Every octave from 63 Hz and third
// octave from 100 Hz reads the floor, its INR within three of its deviations (20 / sqrt(B T) dB each, B the band's
// width).
TEST(NoiseFloor, ADecayIntoItsDitherReadsItsFloorInEveryBand)
{
    constexpr std::int64_t kZero = 240;
    const double inr_dB = 10 * std::log10(10000.0 * 10000.0 / 0.25);
    const struct {
        double T, fs;
        std::uint64_t seed;
    } rows[] = {{0.5, 48000, 2}, {1.0, 44100, 7}};
    for (const auto& row : rows) {
        ts::Random random(row.seed + 100);
        const double length_s = inr_dB / 60 * row.T + 1.0 + kZero / row.fs;
        const auto pcm = ts::toPcm16(
            ts::dithered(ts::exponentialDecay(row.T, row.fs, length_s, 10000, ts::noINR, kZero, row.seed), random));
        ChannelAnalysis a(ChannelSamples(std::span<const std::int16_t>(pcm)), row.fs, kZero);
        for (int band = 2; band <= 39; ++band) {
            if (band > 9 && band < 20)
                continue;
            SCOPED_TRACE("T " + std::to_string(row.T) + ", fs " + std::to_string(int(row.fs)) + ", " +
                         (isOctaveBand(band) ? "octave " : "third octave ") + bandLabel(band) + " Hz");
            const DecayAnalysis* d = a.decay(band);
            ASSERT_TRUE(d && d->valid);
            EXPECT_TRUE(d->noiseFloor);
            EXPECT_NEAR(d->INR_dB, inr_dB, 3 * 20 / std::sqrt(bandWidth_Hz(band, row.fs) * row.T));
        }
    }
}
