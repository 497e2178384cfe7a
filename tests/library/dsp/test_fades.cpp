// Fades the window edit lays over the end of a response, the beats of a few modes that only look like one, and the
// stretch of a short decay that only looks like a floor.
#include "library/dsp/Bands.h"
#include "library/dsp/ChannelAnalysis.h"
#include "library/dsp/DecayAnalysis.h"
#include "library/dsp/Rounding.h"
#include "support/ResponseGenerator.h"
#include "support/RingingModes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace ts = vemra::testsupport;

namespace {

// Six equal modes 4 Hz apart from 1 kHz up, their phases drawn from `seed`.
std::vector<ts::Mode> sixModes(std::uint64_t seed)
{
    ts::Random random(seed);
    std::vector<ts::Mode> modes;
    for (int k = 0; k < 6; ++k)
        modes.push_back({1000.0 + 4 * k, 5773.5, 2 * std::numbers::pi * random.uniform()});
    return modes;
}

} // namespace

// Modes that ring together beat: their level swings about the decay, and a response that stops on a beat's fall falls
// faster at its end, as one the window edit faded out does; but nothing faded it. A fade falls ever faster to nothing;
// modes that beat rise and fall again to the end.
// - Two modes 2 Hz apart, the second at half the first's amplitude, stopped 1.95 s into a decay of T = 2 s: the
//   beat's fall lies 4 dB above the chord under it, less than the 6 dB a half Hanning fade lies above it at its
//   middle. Six equal modes 4 Hz apart, stopped after 1.4 s: their beats scatter the levels of the unfiltered blocks
//   by 2 dB, and the blocks past the short lines through the first blocks lie two of their deviations below the line
//   before them, where a fade's lie ten and more.
// - In the first blocks of the other decays a beat rises: the short lines through that rise lead far above every
//   later block, so that each block after it lies below where they lead, and the median of those blocks far below
//   the line through the same rise - read as a fade over 87-94 % of the response, and no band kept a decay. Past
//   every such start the levels dip 8-15 dB under the peaks around them, where a fade's blocks lie within their
//   scatter of its upper hull (a recorded hall's faded floor: 4 dB at most): the fade, if any, begins after the last
//   dip.
// None of these is faded: the broadband response and the 1 kHz octave and third octave, which hold every mode,
// measure the decay to the end, T20 and T30 within 1-1.5 % of those of the modes' energy carried on past it.
TEST(Fades, ModesThatBeatToTheEndAreNoFade)
{
    const struct {
        const char* name;
        std::vector<ts::Mode> modes;
        double fs, length_s, tolerance;
    } rows[] = {
        {"two modes 2 Hz apart, 1.95 s", {{1000, 10000, 0}, {1002, 5000, 2}}, 48000, 1.95, 0.01},
        {"six modes 4 Hz apart",
         {{1000, 5773.5, 3.5291}, {1004, 5773.5, 2.1506}, {1008, 5773.5, 2.9032}, {1012, 5773.5, 3.6488},
          {1016, 5773.5, 0.3526}, {1020, 5773.5, 3.9887}},
         44100, 1.4, 0.01},
        // the second mode at half the first's amplitude: blocks 6 dB above the chord under them, the start walked
        // back to block 13 of 100, the blocks past it 23 dB below the line before it in their median
        {"two modes 2 Hz apart, 2.0 s", {{1000, 10000, 0}, {1002, 5000, 2}}, 48000, 2.0, 0.015},
        // six equal modes with other phases and lengths: the start walked back into the first tenth of the response
        {"six modes, seed 106, 1.4 s", sixModes(106), 48000, 1.4, 0.015},
        {"six modes, seed 106, 1.7 s", sixModes(106), 48000, 1.7, 0.015},
        {"six modes, seed 107", sixModes(107), 44100, 1.7, 0.015},
        // and in one band the last blocks of the stretch after the crossing dip 3-6 dB under its median with a beat:
        // less than a fade at the very end takes them
        {"six modes, seed 109", sixModes(109), 96000, 2.0, 0.015},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ts::expectMeasuredToTheEnd(row.modes, 2.0, row.fs, row.length_s, row.tolerance);
    }
}

namespace {

constexpr double kFs = 48000;

// A noise-like decay of T_s, 3 s long, over a floor 50 dB under its start: white noise summed over `narrow`
// samples (a rumble below about kFs / narrow), the last `share` of the response faded out by a half Hanning.
std::vector<float> fadedRumble(std::uint64_t seed, int narrow, double share, double T_s = 1.0)
{
    auto x = ts::exponentialDecay(T_s, kFs, 3.0, 10000, ts::noINR, 0, seed);
    ts::Random random(seed + 1000);
    std::vector<double> white(x.size() + static_cast<std::size_t>(narrow));
    for (double& v : white)
        v = random.gaussian();
    const double amplitude = 10000 * std::pow(10.0, -50.0 / 20) / std::sqrt(static_cast<double>(narrow));
    double sum = 0;
    for (std::size_t k = 0; k < static_cast<std::size_t>(narrow); ++k)
        sum += white[k];
    for (std::size_t i = 0; i < x.size(); ++i) {
        x[i] += static_cast<float>(amplitude * sum);
        sum += white[i + static_cast<std::size_t>(narrow)] - white[i];
    }
    const auto length = static_cast<std::size_t>(share * static_cast<double>(x.size()));
    for (std::size_t i = 0; i < length; ++i)
        x[x.size() - length + i] *= static_cast<float>(
            0.5 * (1 + std::cos(std::numbers::pi * static_cast<double>(i) / static_cast<double>(length))));
    return x;
}

// Where responseEnding finds the fade of the unfiltered samples x (from sample 0 on), in seconds; negative for none.
// roundingNoise: that of the samples, 0 where it is not known.
double fadeStart_s(const std::vector<float>& x, double roundingNoise = 0)
{
    std::vector<float> cells(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        cells[i] = x[i] * x[i];
    vemra::dsp::DecayCells energy;
    energy.cells = cells;
    energy.lastCellSamples = 1;
    energy.fs_Hz = kFs;
    energy.roundingNoise = roundingNoise;
    return static_cast<double>(vemra::dsp::responseEnding(energy).fade) / kFs;
}

} // namespace

// Modes that beat, read as the window edit's fade of the whole response, would end every band's decay where the fade
// begins: none of these is faded. A weak mode 1 Hz from a strong one bends the level by its last slow beat 3-6 dB
// above the chord under it, less than a fade's bend (6 dB and four deviations of a block's level); three modes whose
// last beat falls in the last blocks leave those blocks, in their median, less than three deviations below the line
// before them; and a beat whose last dip lies in the response's last block leaves nothing past it to be faded.
TEST(Fades, ModesThatBeatAreNoFadeOfTheResponse)
{
    const double pi = std::numbers::pi;
    const struct {
        const char* name;
        std::vector<ts::Mode> modes;
        double T_s, length_s;
    } rows[] = {
        {"a mode 1 Hz away at 0.3, phase pi / 2", {{1000, 10000, 0}, {1001, 3000, pi / 2}}, 2.0, 2.0},
        {"a mode 1 Hz away at 0.3, phase 3 pi / 4", {{1000, 10000, 0}, {1001, 3000, 3 * pi / 4}}, 2.0, 2.0},
        {"a mode 1 Hz away at 0.3, phase pi", {{1000, 10000, 0}, {1001, 3000, pi}}, 2.0, 2.0},
        {"a mode 1 Hz away at 0.3, phase pi, 1.8 s", {{1000, 10000, 0}, {1001, 3000, pi}}, 2.0, 1.8},
        {"three modes 3 Hz apart", {{1000, 10000, 0}, {1003, 7000, 0}, {1006.9, 4900, 0}}, 1.0, 1.8},
        {"three modes 4 Hz apart", {{1000, 10000, 0}, {1004, 10000, 5 * pi / 4}, {1009.2, 7000, 7 * pi / 4}}, 2.0, 1.6},
        {"three modes 5 Hz apart", {{1000, 10000, 0}, {1005, 5000, 3 * pi / 4}, {1011.5, 3500, pi / 4}}, 2.0, 1.8},
        // Its last dip lies in the very last block: past it no block is left to be faded (the fade was read to begin
        // at the response's end).
        {"a mode 1 Hz away at 0.5, phase pi, 1 s", {{1000, 10000, 0}, {1001, 5000, pi}}, 1.0, 1.0},
        {"a mode 1 Hz away at 0.7, phase 3 pi / 4, 0.8 s", {{1000, 10000, 0}, {1001, 7000, 3 * pi / 4}}, 1.0, 0.8},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_LT(fadeStart_s(ts::ringingModes(row.modes, row.T_s, kFs, row.length_s, 0)), 0.0);
    }
}

// A fade over a floor begins where the half Hanning begins, and the response ends no later than the search block (30
// ms) in which the fade has taken 1.5 dB off: (1 + cos(pi u)) / 2 = 10^(-1.5 / 20) at u = 0.26, 2.334 s into a
// response of 3 s whose last 30 % are faded, in the block that ends at 2.34 s. A floor of rumble scatters far more
// from block to block than one of white noise, and its dips are not a beat's; most such floors' fades are not found
// at all (the short lines through their scatter lead the start far back), these are.
TEST(Fades, AFadeOverAFloorBeginsWhereItsHanningBegins)
{
    const struct {
        std::uint64_t seed;
        int narrow;
        double T;
        const char* shows;
    } rows[] = {
        // a decay that meets its floor (50 dB down) 0.43 s before the fade begins: lines through ten blocks, which
        // scatter less about the floor, lead lower than those through five, and the response would end a block later
        {2, 1, 2.0, "a white floor"},
        {3, 1, 2.0, "a white floor, another seed"},
        // the fade's blocks dip 3-6 dB under its upper hull past its start: dips of 3 dB taken for a beat's end the
        // response 0.7 s into the fade; taken for none only from 12 dB or 8 deviations of a block's level (less than
        // 1.5 dB here) on, the start walks back past the fade's begin and the median past it shows no fade
        {1, 300, 1.0, "a rumble below 160 Hz"},
        {2, 300, 1.0, "a rumble below 160 Hz, another seed"},
        // a block's level deviates by more than 1.5 dB: dips of two deviations taken for a beat's leave no fade
        {5, 1000, 1.0, "a rumble below 48 Hz"},
    };
    const double share = 0.3, begin_s = 3.0 * (1 - share), block_s = 0.03, leftBlockEnd_s = 2.34;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.shows);
        const double start_s = fadeStart_s(fadedRumble(row.seed, row.narrow, share, row.T));
        EXPECT_GE(start_s, begin_s - block_s);
        EXPECT_LE(start_s, leftBlockEnd_s + 1e-9);
    }
}

namespace {

// Where responseEnding finds the fade of x rounded to 16 bits with one step of triangular dither, in seconds; negative
// for none. Read as the channel analysis reads it, knowing the samples' rounding.
double ditheredFadeStart_s(const std::vector<float>& x, std::uint64_t seed)
{
    ts::Random random(seed);
    return fadeStart_s(ts::dithered(x, random), vemra::dsp::kRoundingNoise);
}

} // namespace

// Dither ends a fade at its own level, a few decibels above the rounding alone, not at nothing: over a floor 14 dB
// above the rounding (a hall's broadband floor in 16 bits) the fade falls 9 dB and then holds, and the level alone
// shows no fade. It is read from the level above what the samples hold at the end, and begins where the fade does
// (the response ends a few search blocks into a fade whose first decibels fall slowly). A decay that runs into its
// dither reaches that level along its own line and stays there, or meets it only at the end: no fade.
TEST(Fades, ADitheredFadeEndsAtTheRoundingAndADecayIntoItIsNoFade)
{
    const double length_s = 3.0, floorAboveRounding_dB = 14;
    const double floorAmplitude = std::sqrt(vemra::dsp::kRoundingNoise * std::pow(10.0, floorAboveRounding_dB / 10));
    auto decay = [&](double T_s, double length, std::uint64_t seed) {
        return ts::exponentialDecay(T_s, kFs, length, 10000, ts::noINR, 0, seed);
    };
    auto floored = [&](double T_s, std::uint64_t seed) {
        auto x = decay(T_s, length_s, seed);
        ts::Random random(seed + 1000);
        for (float& v : x)
            v += static_cast<float>(floorAmplitude * random.gaussian());
        return x;
    };
    const double pi = std::numbers::pi;
    const struct {
        const char* name;
        std::function<double(double u)> gain;
    } shapes[] = {{"half Hanning", [&](double u) { return 0.5 * (1 + std::cos(pi * u)); }},
                  {"quarter cosine", [&](double u) { return std::cos(pi / 2 * u); }}};
    for (const auto& shape : shapes)
        for (const double share : {0.2, 0.3})
            for (const std::uint64_t seed : {1, 2}) {
                SCOPED_TRACE(std::string(shape.name) + " over " + std::to_string(share) + ", seed " + std::to_string(seed));
                auto x = floored(1.0, seed);
                const auto length = static_cast<std::size_t>(share * static_cast<double>(x.size()));
                for (std::size_t i = 0; i < length; ++i)
                    x[x.size() - length + i] *=
                        static_cast<float>(shape.gain(static_cast<double>(i) / static_cast<double>(length)));
                const double start_s = ditheredFadeStart_s(x, seed);
                const double begin_s = length_s * (1 - share);
                EXPECT_GE(start_s, begin_s - 0.3 * length_s * share);
                EXPECT_LE(start_s, begin_s + 0.5 * length_s * share);
            }
    const struct {
        const char* name;
        double T_s, length_s;
    } decays[] = {
        // 86 dB from its start down to the dither
        {"T 0.5 s, at its dither from 0.7 s on", 0.5, 3.0},
        {"T 1 s, at its dither from 1.4 s on", 1.0, 4.0},
        {"T 1 s, meeting its dither at the end", 1.0, 1.5},
        {"T 2 s, meeting its dither at the end", 2.0, 3.0},
        {"T 2 s, at its dither over its last 0.3 s", 2.0, 3.2},
    };
    for (const auto& row : decays)
        for (const std::uint64_t seed : {1, 2, 3}) {
            SCOPED_TRACE(std::string(row.name) + ", seed " + std::to_string(seed));
            EXPECT_LT(ditheredFadeStart_s(decay(row.T_s, row.length_s, seed), seed), 0.0);
        }
    // Modes that beat as they decay into their dither: above it their levels bend down ever faster as a fade's do
    // before the next peak, but they reach it from a peak, not from a fall below where the blocks before lead.
    const struct {
        const char* name;
        std::vector<ts::Mode> modes;
        double T_s, length_s;
    } beats[] = {
        {"three modes 4 Hz apart", {{1000, 10000, 0}, {1004, 10000, 5 * pi / 4}, {1009.2, 7000, 7 * pi / 4}}, 2.0, 3.15},
        {"three modes 5 Hz apart", {{1000, 10000, 0}, {1005, 5000, 3 * pi / 4}, {1011.5, 3500, pi / 4}}, 2.0, 3.15},
        {"a mode 1 Hz away at 0.7, phase 3 pi / 4", {{1000, 10000, 0}, {1001, 7000, 3 * pi / 4}}, 1.0, 1.58},
    };
    for (const auto& row : beats)
        for (const std::uint64_t seed : {1, 3, 4}) {
            SCOPED_TRACE(std::string(row.name) + ", seed " + std::to_string(seed));
            EXPECT_LT(ditheredFadeStart_s(ts::ringingModes(row.modes, row.T_s, kFs, row.length_s, 0), seed), 0.0);
        }
}

// A decay of T = 5 s, one second of it (12 dB), 16-bit dithered: no floor anywhere near. A band's few decibels of it
// scatter, and the line read from its first decibels can fall far faster than it does, so that the stretch after
// where that line meets the last tenth's level looks level beside it; but its later half goes on falling, 3-6 dB more
// than a floor's would in these bands, and a stretch whose later half falls more than 3 dB (the most a fade's remnant
// falls) is no floor. Let 6 dB pass and each of them reads a floor.
TEST(Fades, AShortDecayWhoseStretchFallsOnHoldsNoFloor)
{
    const struct {
        std::uint64_t seed;
        int band;
    } rows[] = {{1, 7}, {2, 34}, {3, 5}, {4, 33}};
    for (const auto& row : rows) {
        SCOPED_TRACE("seed " + std::to_string(row.seed) + ", " + (vemra::dsp::isOctaveBand(row.band) ? "octave " : "third octave ") +
                     vemra::dsp::bandLabel(row.band) + " Hz");
        ts::Random random(row.seed);
        vemra::dsp::ChannelAnalysis a(
            ts::dithered(ts::exponentialDecay(5.0, kFs, 1.0, 20000, ts::noINR, 240, row.seed), random), kFs, 240);
        const vemra::dsp::DecayAnalysis* d = a.decay(row.band);
        ASSERT_TRUE(d);
        EXPECT_FALSE(d->noiseFloor);
    }
}
