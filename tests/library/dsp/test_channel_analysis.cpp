// The channel analysis filters each band at its own rate in passes over the samples and keeps only the band's
// energies: it must give what the band filter's full-rate output gives, and the same on any number of threads.
#include "library/dsp/BandFilter.h"
#include "library/dsp/Bands.h"
#include "library/dsp/ChannelAnalysis.h"
#include "library/dsp/DecayAnalysis.h"
#include "library/dsp/EnergyParameters.h"
#include "support/ResponseGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

using namespace vemra::dsp;
namespace ts = vemra::testsupport;

namespace {

// A hall-like response: a noise-like decay over a noise floor 60 dB down, after 5 ms of pre-delay.
std::vector<float> hall(double fs, double T, std::uint64_t seed)
{
    ts::ResponseShape shape;
    shape.fs_Hz = fs;
    shape.length_s = 1.5 * T + 0.4;
    shape.delay = std::llround(0.005 * fs);
    shape.seed = seed;
    shape.energy = ts::singleDecay(T, 1e8);
    shape.noiseEnergy = 1e2;
    return ts::makeResponse(shape);
}

// The decay analysis of the effective filter's output at the full rate, told what the channel analysis tells it of
// the band: the shortest decay its filter resolves (4 / B) and the filter's energy delay.
DecayAnalysis fullRateDecay(const BandFilter& filter, int band, const std::vector<float>& x, double fs,
                            std::int64_t zero)
{
    const std::vector<float> y = filter.apply(x, FilterDirection::Reversed);
    std::vector<float> squares(y.begin() + zero, y.end());
    for (float& v : squares)
        v *= v;
    DecayCells cells;
    cells.cells = squares;
    cells.start = zero;
    cells.fs_Hz = fs;
    cells.shortestDecay_s = 4.0 / (bandUpper_Hz(band) - bandLower_Hz(band));
    cells.filterDelay_s = filter.energyDelay_s();
    return analyseDecay(cells);
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

} // namespace

// Bands at the full rate and at reduced rates, octaves and third octaves: the analysis in cells of its passes
// against the decay analysis and energies of the effective filter's output.
TEST(ChannelAnalysis, PassesGiveWhatTheFullRateBandGives)
{
    struct Case {
        double fs;
        int band;
    };
    const Case cases[] = {{48000, 2}, {48000, 6}, {48000, 9}, {44100, 16}, {44100, 27}, {96000, 41}, {96000, 10}};
    for (const Case& c : cases) {
        const auto filter = *BandFilter::design(c.band, c.fs);
        SCOPED_TRACE("fs " + std::to_string(c.fs) + " band " + std::to_string(c.band) + " rate / " +
                     std::to_string(filter.decimation()));
        const auto x = hall(c.fs, 1.2, static_cast<std::uint64_t>(c.band));
        const std::int64_t zero = std::llround(0.005 * c.fs);
        ChannelAnalysis a(x, c.fs, zero);
        const DecayAnalysis full = fullRateDecay(filter, c.band, x, c.fs, zero);
        const DecayAnalysis* cells = a.decay(c.band);
        ASSERT_TRUE(cells && cells->valid && full.valid);
        // The noise is an average over a long stretch; where a narrow band's late decay line crosses it is known
        // to a few hundredths of a second only, and the line's level at time zero to a few decibels.
        EXPECT_NEAR(10 * std::log10(cells->noiseEnergy / full.noiseEnergy), 0.0, 0.2);
        EXPECT_NEAR(cells->INR_dB, full.INR_dB, 1.0);
        EXPECT_NEAR((cells->decayEnd - full.decayEnd) / c.fs, 0.0, 0.05);
        for (auto fit : {&DecayAnalysis::edt, &DecayAnalysis::t20, &DecayAnalysis::t30}) {
            ASSERT_EQ((cells->*fit).valid, (full.*fit).valid);
            EXPECT_NEAR((cells->*fit).decayTime_s, (full.*fit).decayTime_s, 0.01 * (full.*fit).decayTime_s);
        }
        const BandEnergy fullEnergy(filter.apply(x, FilterDirection::Forward), c.fs, zero, filter.energyDelay_s(),
                                    *cells);
        const BandEnergy* energy = a.energy(c.band);
        ASSERT_TRUE(energy);
        EXPECT_NEAR(*energy->clarity_dB(0.050), *fullEnergy.clarity_dB(0.050), 0.1);
        EXPECT_NEAR(*energy->clarity_dB(0.080), *fullEnergy.clarity_dB(0.080), 0.1);
        EXPECT_NEAR(*energy->centreTime_s(), *fullEnergy.centreTime_s(), 0.0005);
        EXPECT_NEAR(std::log10(*energy->strengthEnergy(static_cast<std::int64_t>(x.size()))),
                    std::log10(*fullEnergy.strengthEnergy(static_cast<std::int64_t>(x.size()))), 0.005);
    }
}

// Every band of both families and the wide band, with a window boundary of its own: bit for bit the same on one
// thread and on several.
TEST(ChannelAnalysis, ThreadsGiveTheSameResultsAsOne)
{
    const double fs = 48000;
    const auto x = hall(fs, 1.0, 7);
    const std::int64_t zero = 240;
    auto run = [&](int threads) {
        ChannelAnalysis::setThreads(threads);
        ChannelAnalysis a(x, fs, zero);
        std::vector<double> values;
        for (int band = kWideBand; band <= kLastThirdOctaveBand; ++band) {
            const DecayAnalysis* d = a.decay(band);
            if (!d)
                continue;
            for (double v : {d->lineLevel_dB, d->lineSlope_dBps, d->INR_dB, d->SNR_dB, d->noiseEnergy, d->tailEnergy,
                             double(d->decayEnd), d->edt.decayTime_s, d->t10.decayTime_s, d->t20.decayTime_s,
                             d->t30.decayTime_s, d->t30.correlation})
                values.push_back(v);
            const std::int64_t limit = zero + 1234;
            const BandEnergy* e = a.energy(band, std::span<const std::int64_t>(&limit, 1));
            for (auto v : {e->clarity_dB(0.080), e->centreTime_s(), e->support_dB(SupportKind::Total),
                           e->strengthEnergy(limit)})
                values.push_back(v ? *v : -1e300);
        }
        return values;
    };
    const auto serial = run(1);
    const auto parallel = run(4);
    ChannelAnalysis::setThreads(0);
    ASSERT_EQ(serial.size(), parallel.size());
    for (std::size_t i = 0; i < serial.size(); ++i)
        EXPECT_TRUE(sameBits(serial[i], parallel[i])) << i << ": " << serial[i] << " " << parallel[i];
}

// The low third octaves at short decay times, where the band filter's own decay is as long as the room's. ISO
// 3382-2 asks B T > 16 (B the band's width in hertz) of a filter run forward, whose decay adds to the room's;
// with time-reversed filtering its ringing lies before the decay, and B T > 4 suffices. So every decay time of a
// band with B T >= 4 must be valid and within the just noticeable difference of ISO 3382-1 (5 %), and every one
// below that limit invalid (25 and 31.5 Hz at 0.5 s). One tone per band carries the decay, the tones of a response
// an octave apart, so that no band hears its neighbour's.
TEST(ChannelAnalysis, LowThirdOctavesResolveTheDecayTheirFiltersAllow)
{
    const double fs = 48000;
    const int first = kFirstUsedThirdOctaveBand, last = 23; // 25 .. 200 Hz
    for (double T : {0.5, 1.0, 2.0})
        for (int offset = 0; offset < 3; ++offset) {
            std::vector<int> bands;
            std::vector<double> tones;
            for (int b = first + offset; b <= last; b += 3) {
                bands.push_back(b);
                tones.push_back(bandCentre_Hz(b));
            }
            ts::ResponseShape shape;
            shape.fs_Hz = fs;
            shape.length_s = 1.6 * T + 0.5;
            shape.delay = 200;
            shape.energy = ts::singleDecay(T, 1e8);
            ChannelAnalysis a(ts::makeTonalResponse(shape, tones), fs, 200);
            for (int b : bands) {
                const double bt = (bandUpper_Hz(b) - bandLower_Hz(b)) * T;
                SCOPED_TRACE("T " + std::to_string(T) + " band " + std::to_string(b) + " BT " + std::to_string(bt));
                const DecayAnalysis* d = a.decay(b);
                ASSERT_TRUE(d && d->valid);
                for (const LineFit* fit : {&d->edt, &d->t10, &d->t20, &d->t30}) {
                    EXPECT_EQ(fit->valid, bt >= 4);
                    if (fit->valid) {
                        EXPECT_NEAR(fit->decayTime_s, T, 0.05 * T);
                    }
                }
            }
        }
}
