// Where a response, or a band, stops at a cliff: a gate or a tone switched off takes the level from far above the floor
// to it within two milliseconds (in a band: as fast as its filter lets it fall), after a level that fell far slower
// or not at all; and what a band holds where it does. A decay reaching its floor gradually, as a room's does, has no
// cliff, however steeply it falls.
#include "library/dsp/Bands.h"
#include "library/dsp/ChannelAnalysis.h"
#include "library/dsp/DecayAnalysis.h"
#include "support/ResponseGenerator.h"
#include "support/UnfilteredCells.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

using namespace vemra::dsp;
namespace ts = vemra::testsupport;

namespace {

constexpr double kFs = 48000;
constexpr std::int64_t kZero = 200;

// The exact unfiltered energy of a level envelope (dB re one squared sample unit, at t seconds after time zero) in
// the cells of 16 samples the channel analysis hands over at this rate.
ts::UnfilteredCells envelopeCells(const std::function<double(double)>& level_dB, double length_s)
{
    return ts::UnfilteredCells(static_cast<std::int64_t>(length_s * kFs), kFs, 0, [&](std::int64_t i) {
        return static_cast<double>(static_cast<float>(std::pow(10.0, level_dB(static_cast<double>(i) / kFs) / 10)));
    });
}

// A level over a steady floor at 0 dB.
double overTheFloor(double level_dB)
{
    return 10 * std::log10(1 + std::pow(10.0, level_dB / 10));
}

double shortestDecay_s(int band)
{
    return 4.0 / (bandUpper_Hz(band) - bandLower_Hz(band));
}

} // namespace

// Read from the response's own energy, exact, at 48 kHz. A sound switched off, gated, or released within two
// milliseconds stops at a cliff where the floor begins (found within two of its millisecond blocks); a fall that
// takes longer, a decay, and a dropout after which the sound goes on are none.
TEST(Cliffs, AResponseStopsWhereItsLevelFallsToTheFloorFarFasterThanBefore)
{
    struct Row {
        const char* name;
        std::function<double(double t)> level_dB;
        double cliff_s; // < 0: none
    };
    const Row rows[] = {
        {"tone 60 dB above the floor switched off at 0.4 s", [](double t) { return t < 0.4 ? 60.0 : 0.0; }, 0.4},
        // Falling 2.4 dB per millisecond before the gate: in blocks of 1 ms the 14 dB a cliff falls over two of them
        // is more than twice what the level fell before over as long; in blocks of 2 ms, or asked four times, not.
        {"T 25 ms gated after 20 ms, 42 dB above the floor",
         [](double t) { return overTheFloor(t < 0.020 ? 90 - 60 * t / 0.025 : -400); }, 0.020},
        // 20 dB down to the floor in 1.3 ms: within two milliseconds, though the two blocks of 0.5 ms before the
        // floor lie less than 20 dB above it.
        {"tone 60 dB above the floor released at 15 dB per ms from 0.4 s",
         [](double t) { return overTheFloor(t < 0.4 ? 60 : 60 - 15000 * (t - 0.4)); }, 0.404},
        // 20 dB down to the floor in 2.9 ms: no cliff, though the two blocks of 2 ms before the floor lie 20 dB
        // above it.
        {"tone 60 dB above the floor released at 7 dB per ms from 0.4 s",
         [](double t) { return overTheFloor(t < 0.4 ? 60 : 60 - 7000 * (t - 0.4)); }, -1},
        // A buffer lost in the recording: three blocks of 1 ms at the floor, after which the sound goes on. A floor
        // holds for four; asked for two, or in blocks of 0.5 ms (four and a half of them), the cliff is the dropout.
        {"tone with a 3 ms dropout at 0.2 s, switched off at 0.4 s",
         [](double t) { return t < 0.4 && !(t >= 0.2 && t < 0.203) ? 60.0 : 0.0; }, 0.4},
        {"T 0.3 s into a floor 60 dB down", [](double t) { return overTheFloor(60 - 200 * t); }, -1},
        {"T 10 ms into a floor 90 dB down", [](double t) { return overTheFloor(90 - 6000 * t); }, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ts::UnfilteredCells e = envelopeCells(row.level_dB, 1.0);
        const std::int64_t cliff = responseEnding(e.cells).cliff;
        if (row.cliff_s < 0) {
            EXPECT_EQ(cliff, -1);
        } else {
            EXPECT_NEAR(static_cast<double>(cliff) / kFs, row.cliff_s, 0.002);
        }
    }
}

namespace {

// A tone far from every band a row reads: mains hum, and a whistle (a monitor's, a converter's idle tone) far above
// them. Either, 12 dB below a gated sound, leaves the samples' level only 12 dB to fall at the gate; the whistle
// also lies above the sound in the differences of neighbouring samples, which weaken the hum by 26 dB, so that the
// response shows no cliff and each band must read its own.
constexpr double kHum_Hz = 50, kWhistle_Hz = 15000;

// A noise-like decay of T = 1.2 s from amplitude 10000 gated `gate_s` after time zero, over a white floor
// `floorBelow_dB` below the decay's start, `length_s` long with its delay; with a tone of `tone_Hz` 12 dB below the
// decay's start (none for 0).
std::vector<float> gatedNoise(double gate_s, double length_s, double floorBelow_dB, double tone_Hz, std::uint64_t seed)
{
    auto x = ts::exponentialDecay(1.2, kFs, length_s, 10000, ts::noINR, kZero, seed);
    std::fill(x.begin() + kZero + static_cast<std::ptrdiff_t>(gate_s * kFs), x.end(), 0.0f);
    ts::Random random(seed + 1);
    const double toneAmplitude = tone_Hz > 0 ? 10000 * std::sqrt(2.0) * std::pow(10.0, -12.0 / 20) : 0.0;
    for (std::size_t n = 0; n < x.size(); ++n)
        x[n] += static_cast<float>(10000 * std::pow(10.0, -floorBelow_dB / 20) * random.gaussian() +
                                   toneAmplitude * std::sin(2 * std::numbers::pi * tone_Hz * static_cast<double>(n) / kFs));
    return x;
}

} // namespace

// A gated noise holds no decay in any band; each band's sound ends at the gate and its filter's ringing after it
// (soundEnd: the cliff plus twice the band's shortest decay, the cliff within one block of 1 / B of the gate), and
// nothing past that counts. Under a whistle 12 dB below the sound the response itself falls too little at the gate
// to show a cliff, and each band below the whistle reads its own; where a response ends 35 ms after its gate, the
// bands are held to the response's cliff. Each row one band and seed, at 48 kHz.
TEST(Cliffs, AGatedSoundsBandsEndAtTheGate)
{
    struct Row {
        const char* name;
        double gate_s, length_s, floorBelow_dB;
        double tone_Hz;
        int band;
        std::uint64_t seed;
    };
    const Row rows[] = {
        // 20 ms of sound is under four of the band's blocks of 1 / B: too few to show how the level fell before. Its
        // fall, faster than any decay the filter resolves by more than 10 dB but not by 20, shows the cliff.
        {"20 ms over a whistle, 250 Hz octave", 0.020, 1.0, 40, kWhistle_Hz, 4, 4},
        {"20 ms over a whistle, 250 Hz octave", 0.020, 1.0, 40, kWhistle_Hz, 4, 5},
        {"20 ms over a whistle, 800 Hz third", 0.020, 1.0, 40, kWhistle_Hz, 29, 3},
        // The line through the few blocks before the fall, scattered by the band's few degrees of freedom, falls
        // about 2 dB per block where the sound falls a tenth of that: the cliff's 14 dB over two blocks is more
        // than twice its fall, not four times.
        {"20 ms over a whistle, 500 Hz octave", 0.020, 1.0, 40, kWhistle_Hz, 5, 3},
        {"50 ms over a whistle, 630 Hz third", 0.050, 1.0, 40, kWhistle_Hz, 28, 3},
        // The floor is looked for up to six blocks past where the band's noise starts, just past the gate: it shows
        // itself over four blocks there, and eight run past the search.
        {"20 ms over a whistle, 1 kHz third", 0.020, 1.0, 30, kWhistle_Hz, 30, 4},
        {"50 ms over a whistle, 500 Hz third", 0.050, 1.0, 30, kWhistle_Hz, 27, 7},
        // Five blocks of sound, the first 7 dB below the loudest by the band's scatter: read from the first block
        // within 10 dB of the loudest, the sound before the fall holds the two blocks a line needs; from 5 dB, one.
        {"50 ms over a whistle, 400 Hz third", 0.050, 1.0, 30, kWhistle_Hz, 26, 3},
        // 35 ms of floor after the gate: the band reads its first half, 17.5 ms (a floor is read over 10 ms at least),
        // against the later half, finds only the floor and is held to the response's cliff. Asked for 20 ms, it is
        // not held, and alone misses the cliff.
        {"0.25 s, 35 ms of floor after it, 315 Hz third", 0.25, 0.25 + 0.035 + kZero / kFs, 40, 0, 25, 3},
        {"0.25 s, 35 ms of floor after it, 500 Hz third", 0.25, 0.25 + 0.035 + kZero / kFs, 40, 0, 27, 5},
        // 20 ms of sound, too short for the band's first line: still its levels show where the sound stops (before,
        // its energy ran on over the floor to the end of the file). In the 125 Hz octave or the 200 Hz third, whose
        // blocks are as long as the sound, they cannot.
        {"20 ms over a whistle, 400 Hz third", 0.020, 1.0, 40, kWhistle_Hz, 26, 3},
        // The loudest block lies a few decibels above the rest by chance, and the few blocks from it to the fall fall
        // faster than half the cliff: by less than one deviation of their line's slope (a band's few degrees of
        // freedom), as a sound that held. Asked for half a deviation, each reads as a decay.
        {"50 ms over a whistle, 500 Hz third", 0.050, 1.0, 40, kWhistle_Hz, 27, 3},
        {"0.1 s over a whistle, 315 Hz third", 0.1, 1.0, 40, kWhistle_Hz, 25, 3},
        {"20 ms over a whistle, 2 kHz third", 0.020, 1.0, 40, kWhistle_Hz, 33, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name) + ", seed " + std::to_string(row.seed));
        ChannelAnalysis a(gatedNoise(row.gate_s, row.length_s, row.floorBelow_dB, row.tone_Hz, row.seed), kFs, kZero);
        const DecayAnalysis* d = a.decay(row.band);
        ASSERT_TRUE(d);
        EXPECT_FALSE(d->holdsDecay());
        const double B = bandUpper_Hz(row.band) - bandLower_Hz(row.band);
        EXPECT_NEAR(static_cast<double>(d->soundEnd - kZero) / kFs, row.gate_s + 2 * shortestDecay_s(row.band), 1 / B);
    }
}

// A gated noise over mains hum 12 dB below it: the samples' level falls only to the hum at the gate, and shows no
// cliff. Each band had to find the gate on its own, and in some it could not: a gate of 20-100 ms falls as the
// band's filter rings, as a room's decay would (800 Hz third: T20 0.03 s), and the hum cut at the file's end rings
// in the band and lifts the floor the fall is read against (125 Hz octave: 29 dB). One band in twenty showed an EDT
// or a T20 the sound does not hold. The differences of neighbouring samples, where the hum lies 26 dB lower, show
// the gate: no band holds a decay.
TEST(Cliffs, AGateOverHumIsFoundInTheResponseAndNoBandHoldsADecay)
{
    for (double gate_s : {0.020, 0.050, 0.1})
        for (double floorBelow_dB : {30.0, 40.0})
            for (std::uint64_t seed = 1; seed <= 4; ++seed) {
                ChannelAnalysis a(gatedNoise(gate_s, 1.0, floorBelow_dB, kHum_Hz, seed), kFs, kZero);
                for (int band = 0; band <= kLastThirdOctaveBand; ++band) {
                    if (!a.bandUsable(band))
                        continue;
                    SCOPED_TRACE(std::to_string(static_cast<int>(1000 * gate_s)) + " ms, floor " +
                                 std::to_string(static_cast<int>(floorBelow_dB)) + " dB down, seed " +
                                 std::to_string(seed) + ", band " + bandLabel(band) +
                                 (isOctaveBand(band) ? " octave" : " third octave"));
                    const DecayAnalysis* d = a.decay(band);
                    ASSERT_TRUE(d);
                    EXPECT_FALSE(d->holdsDecay()) << "EDT " << d->edt.decayTime_s << " s";
                    EXPECT_FALSE(d->t20.valid) << d->t20.decayTime_s << " s";
                    EXPECT_FALSE(d->t30.valid) << d->t30.decayTime_s << " s";
                }
            }
}

// A room's decay that the band's filter resolves - T 1.25 to 1.6 times the shortest decay it does, as fast as rooms
// get in the lowest bands - comes down to its floor 60 dB down as a decay: no cliff, and the band holds its decay.
// Its blocks of 1 / B fall 9-12 dB apart and scatter by several decibels, enough for the line through those before
// the floor to fall less than half as fast as a cliff, or for a block to fall to the floor 5-10 dB faster than the
// filter lets a decay fall: a cliff asks a level that fell more than twice slower, or a fall faster by 10 dB. So also
// where the band's sound reaches it in two arrivals, the louder `louder_dB` above the first and `later_s` after it
// (as a delayed low-frequency source gives). The first arrival's blocks, and those the band's filter lets rise
// towards the louder one, lie within 10 dB of the loudest where the first arrival is no more than 10 dB quieter:
// a line through them and the top reads the decay before the fall as level. Read from the loudest block on, the
// decay falls as it does into the floor.
TEST(Cliffs, ARoomsFastDecayInALowBandHasNoCliff)
{
    struct Row {
        const char* name;
        int band;
        double timesShortest;
        std::uint64_t seed;
        double later_s = 0; // 0: one arrival
        double louder_dB = 0;
    };
    const Row rows[] = {
        {"31.5 Hz octave", 1, 1.6, 6},
        {"125 Hz octave", 3, 1.6, 2},
        {"25 Hz third", 14, 1.25, 2},
        {"31.5 Hz third", 15, 1.25, 6},
        {"63 Hz third", 18, 1.25, 7},
        {"50 Hz third", 17, 1.6, 2},
        {"125 Hz third", 21, 1.6, 9},
        {"200 Hz third", 23, 1.4, 7},
        {"31.5 Hz octave, two arrivals", 1, 1.6, 4, 0.2, 15},
        {"31.5 Hz octave, two arrivals", 1, 1.6, 5, 0.2, 15},
        {"100 Hz third, two arrivals", 20, 1.6, 6, 0.2, 15},
        {"31.5 Hz octave, two arrivals", 1, 1.25, 3, 0.3, 5},
        {"63 Hz octave, two arrivals", 2, 1.25, 2, 0.1, 5},
        {"125 Hz octave, two arrivals", 3, 1.25, 2, 0.2, 0},
        {"250 Hz octave, two arrivals", 4, 1.25, 2, 0.2, 5},
        {"40 Hz third, two arrivals", 16, 1.25, 1, 0.2, 10},
        {"63 Hz third, two arrivals", 18, 1.6, 3, 0.2, 5},
        {"125 Hz third, two arrivals", 21, 1.25, 2, 0.1, 0},
        {"160 Hz third, two arrivals", 22, 1.6, 1, 0.1, 10},
        // The first arrival 15 dB under the second, 0.3 s before it: where the level before a fall is read from the
        // blocks within 20 dB of the loudest (twice kCliffSound_dB), the second arrival's fall is read as a gate's
        // and the band holds no decay.
        {"250 Hz octave, two arrivals", 4, 1.6, 2, 0.3, 15},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name) + ", seed " + std::to_string(row.seed) + ", " +
                     std::to_string(std::lround(1000 * row.later_s)) + " ms later, " +
                     std::to_string(std::lround(row.louder_dB)) + " dB louder");
        const double T = row.timesShortest * shortestDecay_s(row.band);
        const double length_s = std::max(0.3, 2.5 * T) + row.later_s;
        const std::int64_t louder = kZero + static_cast<std::int64_t>(row.later_s * kFs);
        auto x = ts::exponentialDecay(T, kFs, length_s, 10000, 60, louder, row.seed);
        if (row.later_s > 0) {
            const auto first =
                ts::exponentialDecay(T, kFs, length_s, 10000 * std::pow(10.0, -row.louder_dB / 20), ts::noINR, kZero, row.seed + 100);
            for (std::size_t n = 0; n < x.size(); ++n)
                x[n] += first[n];
        }
        ChannelAnalysis a(x, kFs, kZero);
        const DecayAnalysis* d = a.decay(row.band);
        ASSERT_TRUE(d);
        EXPECT_TRUE(d->holdsDecay());
        EXPECT_EQ(d->soundEnd, -1);
    }
}
