// Whether a fit's levels follow a room's decay: a room's Schroeder curve falls ever slower, and a fit is no value
// only where its curve falls ever faster (the levels follow no line, the lower half of the range is the steeper,
// and the start is slower than the line) or its range's line, carried back to time zero, leads the curve's start -
// each by more than a broadband decay or the band's scatter allows. What a room's response carries is shown; what a
// sound held and then switched off in a room gives is no early decay time of that room.
#include "library/dsp/ChannelAnalysis.h"
#include "library/dsp/DecayAnalysis.h"
#include "library/dsp/Offset.h"
#include "support/ResponseGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <span>
#include <string>
#include <vector>

using namespace vemra::dsp;
namespace ts = vemra::testsupport;

namespace {

struct Fit {
    const char* name;
    LineFit DecayAnalysis::*fit;
    double hi_dB, lo_dB;
};
constexpr Fit kFits[] = {{"EDT", &DecayAnalysis::edt, 0, -10},
                         {"T10", &DecayAnalysis::t10, -5, -15},
                         {"T20", &DecayAnalysis::t20, -5, -25},
                         {"T30", &DecayAnalysis::t30, -5, -35}};

// An envelope's energy per sample at t seconds: room responses and sounds held in a room, their sound starting at
// time zero.
using Envelope = std::function<double(double t)>;

// A room of decay time T whose reverberant energy builds up over tau after a weak direct sound (in its first
// sample, a twentieth of the reverberant energy): a receiver far from the source in a large hall.
Envelope buildingUp(double T_s, double tau_s, double fs)
{
    const double reverberant = 1e8 * fs * (T_s / ts::kDecay60 - 1 / (ts::kDecay60 / T_s + 1 / tau_s));
    return [=](double t) {
        const double direct = t < 1 / fs ? 0.05 * reverberant : 0.0;
        return direct + 1e8 * (1 - std::exp(-t / tau_s)) * std::exp(-ts::kDecay60 * t / T_s);
    };
}

// A noise held at one level for `held_s`, then switched off in a room of decay time T (the room's own build-up,
// far shorter, left out).
Envelope heldThenSwitchedOff(double T_s, double held_s)
{
    return [=](double t) { return 1e7 * (t < held_s ? 1.0 : std::exp(-ts::kDecay60 * (t - held_s) / T_s)); };
}

// An envelope's energies, exact, in cells of one sample over a steady floor 80 dB below 1e8: no band filter and
// no scatter.
DecayAnalysis exactAnalysis(const Envelope& envelope, double fs, double length_s)
{
    std::vector<float> e(static_cast<std::size_t>(length_s * fs));
    for (std::size_t n = 0; n < e.size(); ++n)
        e[n] = static_cast<float>(envelope(static_cast<double>(n) / fs) + 1);
    DecayCells cells;
    cells.cells = e;
    cells.fs_Hz = fs;
    return analyseDecay(cells);
}

} // namespace

// Exact curves, without a band filter: the line of a range below 0 dB may lead the curve's start by 3 dB, and the
// levels of a curve that falls ever faster may stray from their line by ISO 3382-2 Annex B's 10 permille (the
// non-linearity 1000 (1 - r^2)). Half of either withholds values a room's response carries; twice the latter passes
// the early decay time of a held sound.
// - A room whose reverberant energy builds up over 40 ms after a weak direct sound (T 1 s): the line of a range
//   below 0 dB leads the curve's start by 10 lg(1 + 13.8 tau / T) less the direct sound's share, 1.7 dB, and the
//   early decay's 0..-10 dB, level at first, strays from its line by 7 permille. Every fit is the envelope's.
// - Noise held for 100 ms, then switched off in a room of T 1 s: the curve stays nearly level for 100 ms and falls
//   at the room's rate from -3.8 dB on. Its early decay strays from a line by 14 permille and would read 1.18 s, the
//   held noise's and not the room's: no value. The ranges from -5 dB lie on the room's decay, their line leading
//   the curve's start by 2.2 dB: each reads the room's 1 s.
TEST(FitValidity, ExactCurvesWithoutABandFollowARoomsDecayOrGiveNone)
{
    constexpr double fs = 8000, length_s = 3.0;
    const struct {
        const char* name;
        Envelope envelope;
        bool valid[4]; // EDT, T10, T20, T30
    } rows[] = {
        {"energy building up over 40 ms, T 1 s", buildingUp(1.0, 0.040, fs), {true, true, true, true}},
        {"noise held for 100 ms in a room of T 1 s", heldThenSwitchedOff(1.0, 0.100), {false, true, true, true}},
    };
    for (const auto& row : rows) {
        const DecayAnalysis d = exactAnalysis(row.envelope, fs, length_s);
        ASSERT_TRUE(d.valid) << row.name;
        for (std::size_t f = 0; f < std::size(kFits); ++f) {
            SCOPED_TRACE(std::string(row.name) + ", " + kFits[f].name);
            const LineFit& fit = d.*kFits[f].fit;
            ASSERT_EQ(fit.valid, row.valid[f]) << fit.decayTime_s << " s";
            if (fit.valid) {
                const double reference =
                    ts::referenceDecayTime_s(row.envelope, kFits[f].hi_dB, kFits[f].lo_dB, length_s);
                EXPECT_NEAR(fit.decayTime_s / reference, 1.0, 0.01) << fit.decayTime_s << " s for " << reference;
            }
        }
    }
}

namespace {

constexpr double kFs = 48000;
constexpr std::int64_t kZero = 240;

// What a fit must give: the value within a relative tolerance, no value, or no value unless it is that value; or
// anything (a fit the row does not show).
struct Expect {
    enum Kind { Value, None, NoneOrValue, Any } kind = None;
    double value_s = 0, tolerance = 0;
};
constexpr Expect any() { return {Expect::Any}; }
constexpr Expect none() { return {Expect::None}; }
constexpr Expect value(double v, double tolerance) { return {Expect::Value, v, tolerance}; }
constexpr Expect noneOr(double v, double tolerance) { return {Expect::NoneOrValue, v, tolerance}; }

// A sum of tones (one in each of the bands read) following an envelope: the bands hold it exactly, without the
// scatter of a noise-like response.
std::vector<float> tonal(const Envelope& envelope, double length_s, std::vector<double> tones, double noiseEnergy)
{
    ts::ResponseShape shape;
    shape.fs_Hz = kFs;
    shape.length_s = length_s;
    shape.delay = kZero;
    shape.energy = envelope;
    shape.noiseEnergy = noiseEnergy;
    return ts::makeTonalResponse(shape, tones);
}

// Direct sound and first reflections three times the decay's level for 10 ms, a group of reflections twelve times
// it at 85-110 ms, T 2 s.
double earlyGroup(double t)
{
    return 5e6 * std::exp(-ts::kDecay60 * t / 2.0) * (t < 0.010 ? 3.0 : 1.0) * (t > 0.085 && t < 0.110 ? 12.0 : 1.0);
}

} // namespace

// In a band, a line may lead the curve's start by 60 / sqrt(B T) dB and the levels stray from it by 40000 / (B T)
// permille (B the band's width): what noise-like decays show over many seeds. Half of either withholds values the
// data carries; twice either passes what a held sound gives.
// - A noise-like decay of T 1 s, 500 Hz third octave: its scatter lifts the lines of T20 and T30 3.0 and 3.8 dB
//   above the curve's start, within the band's 5.5 dB, and they read 1.03 and 0.98 s.
// - A room whose early decay holds a group of reflections (T 2 s, the group at 85-110 ms 11 dB above the decay,
//   the direct sound and first reflections only 5 dB above it for 10 ms): its early decay, nearly level for 75 ms,
//   strays from its line by 72 permille, within the allowance of the 500 Hz octave (101) and of the 2 kHz third
//   octave (77), and reads the envelope's 1.13 s.
// - A sound held for 150 ms, then switched off in a room of T 0.5 s, 1 kHz octave: its curve stays nearly level
//   down to -7.1 dB, and its early decay would read 1.13 s, the held sound's; it strays from its line by 68
//   permille, beyond the band's 50: no value, and none from ranges that start on the held sound.
// - The same held for 300 ms, 250 Hz third octave: the curve falls 9.7 dB while the sound is held, and the ranges
//   from -5 dB start on it. The line of T10 leads the curve's start by 16 dB, beyond the band's 9.8 dB, and would
//   read 0.64 s: none, or the room's 0.5 s.
TEST(FitValidity, BandFitsFollowTheDecayWithinTheBandsScatterOrGiveNone)
{
    const struct {
        const char* name;
        std::function<std::vector<float>()> make;
        int band;
        Expect expect[4]; // EDT, T10, T20, T30
        double fs = kFs;
        std::int64_t zero = kZero;
    } rows[] = {
        {"noise-like decay of T 1 s, 500 Hz third octave",
         [] { return ts::exponentialDecay(1.0, kFs, 1.9, 10000, 70, kZero, 8); },
         27,
         {any(), any(), value(1.0, 0.05), value(1.0, 0.05)}},
        {"early reflection group, 500 Hz octave", [] { return tonal(earlyGroup, 5.0, {500, 1000, 2000}, 0.05); },
         5,
         {value(ts::referenceDecayTime_s(earlyGroup, 0, -10, 5.0), 0.02), value(2.0, 0.02), value(2.0, 0.02),
          value(2.0, 0.02)}},
        {"early reflection group, 2 kHz third octave", [] { return tonal(earlyGroup, 5.0, {500, 1000, 2000}, 0.05); },
         33,
         {value(ts::referenceDecayTime_s(earlyGroup, 0, -10, 5.0), 0.02), value(2.0, 0.02), value(2.0, 0.02),
          value(2.0, 0.02)}},
        {"sound held for 150 ms in a room of T 0.5 s, 1 kHz octave",
         [] { return tonal(heldThenSwitchedOff(0.5, 0.150), 1.45, {63, 125, 250, 500, 1000, 2000, 4000}, 1); },
         6,
         {none(), noneOr(0.5, 0.05), noneOr(0.5, 0.05), noneOr(0.5, 0.05)}},
        {"sound held for 300 ms in a room of T 0.5 s, 250 Hz third octave",
         [] { return tonal(heldThenSwitchedOff(0.5, 0.300), 1.6, {63, 125, 250, 500, 1000, 2000, 4000}, 1); },
         24,
         {any(), noneOr(0.5, 0.05), noneOr(0.5, 0.05), noneOr(0.5, 0.05)}},
        // A long decay in a short file, 35 dB above its floor: the band's curve reaches the T10 range only in the
        // file's last part, where the scatter steepens it; that line, carried back to time zero, starts 3-6 dB above
        // the curve (a T10 of 2.6 s), more than a room's decay and this band's scatter allow.
        {"T 6 s in 2 s, 315 Hz third octave", [] { return ts::exponentialDecay(6.0, 44100, 2.0, 15000, 35, 200, 2); },
         25,
         {any(), noneOr(6.0, 0.15), noneOr(6.0, 0.15), noneOr(6.0, 0.15)},
         44100,
         200},
        // A decay that meets its floor with a few blocks of the file left: four of the band's shortest decay past the
        // crossing tell the floor, and T30 (0.57 s without the floor) is withheld, its INR (47 dB) at the margin. Too
        // few to tell, the stretch left the band a decay cut short, and T30 read 1.75 s.
        {"T 0.5 s over a floor 60 dB down, 1.25 s, 80 Hz third octave",
         [] { return ts::exponentialDecay(0.5, kFs, 1.25, 10000, 60, 200, 2); },
         19,
         {any(), any(), any(), noneOr(0.57, 0.1)},
         kFs,
         200},
    };
    for (const auto& row : rows) {
        ChannelAnalysis a(row.make(), row.fs, row.zero);
        const DecayAnalysis* d = a.decay(row.band);
        ASSERT_TRUE(d && d->valid) << row.name;
        for (std::size_t f = 0; f < std::size(kFits); ++f) {
            SCOPED_TRACE(std::string(row.name) + ", " + kFits[f].name);
            const LineFit& fit = d->*kFits[f].fit;
            const Expect& e = row.expect[f];
            if (e.kind == Expect::None) {
                EXPECT_FALSE(fit.valid) << fit.decayTime_s << " s";
            } else if (e.kind == Expect::Value) {
                ASSERT_TRUE(fit.valid) << "withheld";
            }
            if (fit.valid && (e.kind == Expect::Value || e.kind == Expect::NoneOrValue)) {
                EXPECT_NEAR(fit.decayTime_s / e.value_s, 1.0, e.tolerance) << fit.decayTime_s << " s for " << e.value_s;
            }
        }
    }
}

// An offset of 33 16-bit steps (0.1 % of full scale) settling away in 0.4 s, under a floor of 20 steps, the direct
// sound 4 ms in. The quiet blocks are the one or two before the direct sound and those of the floor after the decay,
// where the settling has left 11 steps and bends their means by a fraction of a step: little beside their own
// scatter, but more than blocks that follow one line scatter about it. The line through them all starts 15 steps
// below the offset; the blocks near each end, read on their own, show its level there. Within 3 steps at both
// ends, at every rate (the spans are durations).
TEST(OffsetLine, ASettlingOffsetUnderALoudFloorIsTakenOffAtItsOwnLevels)
{
    constexpr double kOffset = 33, kSettle_s = 0.4, kFloor = 20;
    for (double fs : {44100.0, 48000.0, 96000.0}) {
        SCOPED_TRACE("fs " + std::to_string(static_cast<int>(fs)));
        auto x = ts::exponentialDecay(0.5, fs, 1.0, 8000, 20 * std::log10(8000 / kFloor), std::llround(0.004 * fs), 5);
        x[0] = 2; // the stretch is the whole file
        for (std::size_t i = 0; i < x.size(); ++i)
            x[i] += static_cast<float>(kOffset * std::exp(-static_cast<double>(i) / fs / kSettle_s));
        const auto pcm = ts::toPcm16(x);
        const OffsetLine line = offsetLine(std::span<const std::int16_t>(pcm), fs);
        ASSERT_FALSE(line.none());
        const auto last = static_cast<std::int64_t>(pcm.size()) - 1;
        EXPECT_NEAR(line.at(0), kOffset, 3.0);
        EXPECT_NEAR(line.at(last), kOffset * std::exp(-static_cast<double>(last) / fs / kSettle_s), 3.0);
    }
}
