// What tells a noise floor from a decay's own end: a floor reached late in the file, decays that end with no floor
// under them (cut short, their modes beating, or far longer than the file), and a cut response of few cells. Most
// energies are given exactly, so the truth is the one the envelope was made with.
#include "library/dsp/Bands.h"
#include "library/dsp/ChannelAnalysis.h"
#include "library/dsp/DecayAnalysis.h"
#include "support/ResponseGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

using namespace vemra::dsp;
namespace ts = vemra::testsupport;

namespace {

constexpr double kFs = 8000;

// Energy per sample of a decay of T seconds from 80 dB (re 1), times `beat` (the sum of two modes a few hertz apart
// swells and falls back: 1 + depth cos(2 pi f t + 1)), over a steady floor `inr_dB` below the decay's start (none
// for inr_dB <= 0), `length_s` long in cells of one sample.
struct Envelope {
    double T_s, length_s, inr_dB = 0;
    double beat_Hz = 0, beatDepth = 0;
};

std::vector<float> energyOf(const Envelope& v)
{
    std::vector<float> e(static_cast<std::size_t>(std::llround(v.length_s * kFs)));
    const double floor = v.inr_dB > 0 ? 1e8 * std::pow(10.0, -v.inr_dB / 10) : 0.0;
    for (std::size_t n = 0; n < e.size(); ++n) {
        const double t = static_cast<double>(n) / kFs;
        const double beat = 1 + v.beatDepth * std::cos(2 * std::numbers::pi * v.beat_Hz * t + 1);
        e[n] = static_cast<float>(1e8 * std::pow(10.0, -6.0 * t / v.T_s) * beat + floor);
    }
    return e;
}

DecayAnalysis analyse(const std::vector<float>& energy, double shortestDecay_s, std::int64_t cellSamples = 1)
{
    DecayCells cells;
    cells.cells = energy;
    cells.cellSamples = cellSamples;
    cells.lastCellSamples = cellSamples;
    cells.fs_Hz = kFs;
    cells.shortestDecay_s = shortestDecay_s;
    return analyseDecay(cells);
}

} // namespace

// A floor reached late: the decay comes down to a steady floor only in the last sixth to the last eleventh of
// the file. It is read as a floor - by its fall where the stretch past the crossing tells one from the decay, else by
// lying far above where the decay leads for more than a tenth of the response - with its INR and the decay's own
// slope. Read as a decay cut short, the floor bends the late line (to 0.7 of the decay's slope or less) and T20,
// where it is read, up to 10 % long.
TEST(FloorEvidence, AFloorReachedLateIsReadAsAFloor)
{
    struct Row {
        const char* shows;
        Envelope v;
        double shortestDecay_s;
    };
    const Row rows[] = {
        // T 1 s onto a floor 35 dB down at 0.58 s, 0.12 s before the end: over the stretch past the crossing the
        // decay would fall 8 dB, a floor 2.4 - too close to tell by its fall (3 dB); the floor lies 4.6 dB above
        // where the decay leads, more than 3 dB and two deviations of its level (0.5 dB in a band of 1 kHz).
        {"floor over the last sixth", {1.0, 0.700, 35}, 0.004},
        // T 1 s onto a floor 50 dB down at 0.83 s, 0.17 s before the end, in a band of 200 Hz: it lies 6.4 dB above
        // the decay's line, more than 3 dB and two deviations of 1 dB, for 0.17 s - more than a tenth of the file,
        // less than a fifth.
        {"floor over the last sixth, a band's scatter", {1.0, 1.000, 50}, 0.020},
        // T 3 s onto a floor 70 dB down at 3.5 s, 0.35 s before the end: over the stretch past the crossing the
        // decay would fall 9 dB, a floor 2.4 - 6.6 dB apart, enough to tell them; it falls 3.4 dB, a floor's fall.
        {"floor over the last eleventh of a long decay", {3.0, 3.850, 70}, 0.020},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.shows);
        const DecayAnalysis d = analyse(energyOf(row.v), row.shortestDecay_s);
        ASSERT_TRUE(d.valid);
        EXPECT_TRUE(d.noiseFloor);
        EXPECT_NEAR(d.INR_dB, row.v.inr_dB, 3.0);
        EXPECT_NEAR(d.lineSlope_dBps, -60 / row.v.T_s, 0.05 * 60 / row.v.T_s);
        if (d.t20.valid) {
            EXPECT_NEAR(d.t20.decayTime_s, row.v.T_s, 0.03 * row.v.T_s);
        }
    }
}

// Decays with no floor under them are read as cut: no noise is measured and the INR is a bound no higher than the
// range the energies hold.
TEST(FloorEvidence, ADecayWithNoFloorUnderItIsNoFloor)
{
    struct Row {
        const char* shows;
        Envelope v;
        double held_dB; // the range the energies hold: start to end
    };
    const Row rows[] = {
        // Two modes beating at 0.7 Hz through a null 20 dB deep at 0.49 s, swelling again as the decay goes on to
        // 1 s: the stretch past the crossing falls 5 dB (a floor's would fall 2, the decay's 40), but its later half
        // goes on falling, by 7.9 dB - more than three deviations of that fall over its sixteen blocks (7.7 dB),
        // where a floor's later half stays level.
        {"modes beating through a null at half the file", {1.0, 1.0, 0, 0.7, 0.99}, 58},
        // A decay 120 dB deep whose modes beat at 5 Hz (3 dB under to 1.8 over it): the stretch past the crossing, put in
        // its last tenth, falls 3.1 dB where the decay would fall 6.4 and a floor 2.1 - nearer a floor's, but the two
        // lie only 4.3 dB apart, too close to tell by the fall; and it lies on the decay's line, not above it.
        {"beats over a decay cut 120 dB down", {1.0, 2.0, 0, 5.0, 0.5}, 120},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.shows);
        const DecayAnalysis d = analyse(energyOf(row.v), 0);
        ASSERT_TRUE(d.valid);
        EXPECT_FALSE(d.noiseFloor);
        EXPECT_EQ(d.noiseEnergy, 0.0);
        EXPECT_LE(d.INR_dB, row.held_dB + 1);
    }
}

// A cut response of few cells still holds its decay: twelve cells of 10 ms, holding exactly the energy of a decay of
// T = 0.2 s over its first 36 dB, give its T20 and T30.
TEST(FloorEvidence, ACutResponseOfTwelveCellsHoldsItsDecay)
{
    constexpr std::int64_t kCell = 80; // 10 ms
    const double T = 0.2;
    std::vector<float> cells(12);
    for (std::size_t k = 0; k < cells.size(); ++k) {
        double sum = 0;
        for (std::int64_t j = 0; j < kCell; ++j)
            sum += 1e8 * std::pow(10.0, -6.0 * static_cast<double>(static_cast<std::int64_t>(k) * kCell + j) / kFs / T);
        cells[k] = static_cast<float>(sum);
    }
    const DecayAnalysis d = analyse(cells, 0, kCell);
    ASSERT_TRUE(d.valid);
    EXPECT_FALSE(d.noiseFloor);
    EXPECT_NEAR(d.INR_dB, 36.0, 1.0);
    for (const LineFit* fit : {&d.t20, &d.t30}) {
        ASSERT_TRUE(fit->valid);
        EXPECT_NEAR(fit->decayTime_s, T, 0.02 * T);
    }
}

// A long decay in a short file ends in no floor: 3 s of a noise-like decay, 16-bit with dither, its "noise" (read
// from its last tenth) the decay's own end. Lundeby's passes stop at a late line that falls more than three times
// faster or slower than the line from the peak down: the two cannot both be the decay, and over a narrow band's few
// decibels either may be its scatter. Followed on, the passes cross that "noise" early and the stretch past the
// crossing looks level: a floor.
TEST(FloorEvidence, ALongDecayInAShortFileEndsInNoFloor)
{
    constexpr std::int64_t kDelay = 200;
    struct Row {
        const char* shows;
        double T_s, fs;
        std::uint64_t seed;
        int band;
        double length_s = 3.0, INR_dB = ts::noINR;
    };
    const Row rows[] = {
        // T 3 s in the 31.5 Hz third octave: the late line steepens at each pass, to 3.3 times the line from the peak
        // (-59 against -18 dB/s) on the third; followed on (to -72 dB/s) it reads a floor, T20 and T30 3.9 s.
        {"T 3 s, 31.5 Hz third octave", 3.0, 44100, 7, 15},
        // T 10 s in the 200 Hz third octave (18 dB of it): the line from the peak, read from the band's first
        // decibels, falls 52 dB/s, the first late line five times slower; followed on, the passes read a floor and
        // leave no decay to measure.
        {"T 10 s, 200 Hz third octave", 10.0, 48000, 2, 23},
        // T 6 s in 2 s at 96 kHz, 35 dB above a floor the file never reaches: the stretch past the crossing falls on
        // along the decay's line, its last blocks 6 dB below their median; read as a fade's and left out, they left
        // a stretch too short to fall, and the band read a floor with no decay to measure.
        {"T 6 s in 2 s, 200 Hz third octave", 6.0, 96000, 1, 23, 2.0, 35},
        {"T 6 s in 2 s, 400 Hz third octave", 6.0, 96000, 2, 26, 2.0, 35},
        // Narrow bands whose blocks past an early crossing scatter by a decibel: the later ones may part from the
        // line of those before by 3-4 dB by chance, which is no floor that stepped down - the decay falls more than
        // that over the stretch, and the blocks before the "step" fall as it does.
        {"T 5 s in 1 s, 2 kHz third octave", 5.0, 96000, 3, 33, 1.0},
        {"T 10 s in 2 s, 1 kHz third octave", 10.0, 48000, 3, 30, 2.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.shows) + " (" + bandLabel(row.band) + " Hz)");
        ts::Random random(row.seed);
        ChannelAnalysis a(ts::dithered(ts::exponentialDecay(row.T_s, row.fs, row.length_s, 20000, row.INR_dB, kDelay, row.seed), random),
                          row.fs, kDelay);
        const DecayAnalysis* d = a.decay(row.band);
        ASSERT_TRUE(d && d->valid);
        EXPECT_FALSE(d->noiseFloor);
        for (const LineFit* fit : {&d->t20, &d->t30})
            if (fit->valid) {
                EXPECT_NEAR(fit->decayTime_s, row.T_s, 0.15 * row.T_s);
            }
    }
}
