// A decay time only from a decay the data carries: families of odd but everyday 16-bit responses, each at two
// rates, read the way the tables read them (CalcRT) in the octaves from 63 Hz and the third octaves from 50 Hz (from
// 31.5 and 25 Hz where there is no decay at all).
// Every valid decay time lies within the data's own scatter of the truth, or the band gives no value: a tone
// switched on and off, a sweep recording opened in place of its response, a decay gated after 50 ms (then a floor
// far below, or dither), floors 30-40 dB under the decay's start (no range reaching into them, no INR bound beyond
// them), a floor the window edit faded out, long decays in short files, and floors that are the file's own rounding
// (about one 16-bit step, which must be read as a floor).
#include "library/WaveStore.h"
#include "library/api.h"
#include "library/dsp/Bands.h"
#include "library/dsp/Editing.h"
#include "support/ResponseGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

using namespace vemra;
namespace ts = vemra::testsupport;

namespace {

constexpr std::int64_t kDelay = 300;

// The samples as a 16-bit file holds them, rounded with triangular dither of one step when `dither` is given.
std::vector<std::int16_t> pcm(const std::vector<float>& x, ts::Random* dither)
{
    return ts::toPcm16(dither ? ts::dithered(x, *dither) : x);
}

std::vector<float> tone(double fs, double on_s, ts::Random& random)
{
    std::vector<float> x(static_cast<std::size_t>(fs * (on_s + 1.0)) + kDelay);
    const double phase = 2 * std::numbers::pi * random.uniform();
    for (std::int64_t n = 0; n < static_cast<std::int64_t>(on_s * fs); ++n)
        x[static_cast<std::size_t>(kDelay + n)] = static_cast<float>(10000 * std::sin(2 * std::numbers::pi * 1000 * n / fs + phase));
    return x;
}

// A 1 s logarithmic sweep 20 Hz-20 kHz recorded in a room of T = 1 s (its direct sound and 2000 reflections).
std::vector<float> sweepRecording(double fs, std::uint64_t seed)
{
    const double length_s = 1.0, f1 = 20, f2 = std::min(20000.0, fs / 2.2), T = 1.0;
    const double rate = length_s / std::log(f2 / f1);
    std::vector<double> sweep(static_cast<std::size_t>(length_s * fs));
    for (std::size_t n = 0; n < sweep.size(); ++n)
        sweep[n] = std::sin(2 * std::numbers::pi * f1 * rate * (std::exp(n / fs / rate) - 1));
    std::vector<double> y(sweep.size() + static_cast<std::size_t>(1.2 * fs));
    ts::Random random(seed);
    for (int k = 0; k < 2000; ++k) {
        const auto lag = k == 0 ? std::size_t(0) : static_cast<std::size_t>(random.uniform() * 1.2 * fs);
        const double gain = k == 0 ? 1.0 : 0.08 * random.sign() * std::exp(-ts::kDecay60 / 2 * lag / (T * fs));
        for (std::size_t n = 0; n < sweep.size(); ++n)
            y[n + lag] += gain * sweep[n];
    }
    std::vector<float> x(kDelay + y.size());
    for (std::size_t n = 0; n < y.size(); ++n)
        x[kDelay + n] = static_cast<float>(8000 * y[n]);
    return x;
}

// A noise-like decay of T = 1.2 s sounding for 50 ms, then nothing but a floor 70 dB down (or, with `floor` 0,
// the dither of the 16-bit file alone).
std::vector<float> gated(double fs, bool floor, std::uint64_t seed, ts::Random& random)
{
    auto x = ts::exponentialDecay(1.2, fs, 1.5, 20000, ts::noINR, kDelay, seed);
    std::fill(x.begin() + kDelay + static_cast<std::ptrdiff_t>(0.05 * fs), x.end(), 0.0f);
    if (floor)
        for (float& v : x)
            v += static_cast<float>(20000 * std::pow(10, -70 / 20.0) * random.gaussian());
    return x;
}

// x with its last `share` faded out by the window edit's falling half of the Hanning window.
std::vector<float> fadedOut(std::vector<float> x, double share)
{
    constexpr int kRightHalfHanning = 3;
    const auto length = static_cast<std::int64_t>(share * static_cast<double>(x.size() - kDelay));
    const auto from = static_cast<std::int64_t>(x.size()) - length;
    for (std::int64_t i = 0; i < length; ++i)
        x[static_cast<std::size_t>(from + i)] *= static_cast<float>(dsp::windowGain(kRightHalfHanning, i, length));
    return x;
}

struct Family {
    const char* name;
    double T_s; // the decay time of the truth; 0: no decay time at all
    std::function<std::vector<std::int16_t>(double fs, std::uint64_t seed, ts::Random& random)> make;
    std::vector<std::uint64_t> seeds;
    // Whether the bands must read a floor (INR measured, not a bound) in 99 % of rows or more, none in more than one
    // row of 20 (where there is none: a long decay cut before it meets any), or either.
    enum Floor { Either, Read, NotRead };
    Floor floor = Either;
    double inr_dB = 0; // the floor's true distance below the decay's start (0: far below every range)
};

const Family kFamilies[] = {
    {"1 kHz tone on for 0.4 s", 0, [](double fs, std::uint64_t, ts::Random& r) { return pcm(tone(fs, 0.4, r), &r); },
     {1}},
    {"1 kHz tone on for 1 s", 0, [](double fs, std::uint64_t, ts::Random& r) { return pcm(tone(fs, 1.0, r), &r); },
     {1}},
    {"sweep recording in place of its response", 1.0,
     [](double fs, std::uint64_t seed, ts::Random& r) { return pcm(sweepRecording(fs, seed), &r); }, {1}},
    {"gated after 50 ms, then a floor 70 dB down", 0,
     [](double fs, std::uint64_t seed, ts::Random& r) { return pcm(gated(fs, true, seed, r), nullptr); }, {1, 2, 4}},
    {"gated after 50 ms, then dither", 0,
     [](double fs, std::uint64_t seed, ts::Random& r) { return pcm(gated(fs, false, seed, r), &r); }, {1, 2, 4}},
    {"T 0.5 s, floor 30 dB down", 0.5,
     [](double fs, std::uint64_t seed, ts::Random&) {
         return pcm(ts::exponentialDecay(0.5, fs, 2.0, 10000, 30, kDelay, seed), nullptr);
     },
     {1, 2, 3}, Family::Either, 30},
    {"T 1 s, floor 30 dB down", 1.0,
     [](double fs, std::uint64_t seed, ts::Random&) {
         return pcm(ts::exponentialDecay(1.0, fs, 2.0, 10000, 30, kDelay, seed), nullptr);
     },
     {1, 2, 3}, Family::Either, 30},
    {"T 1 s, floor 36 dB down", 1.0,
     [](double fs, std::uint64_t seed, ts::Random&) {
         return pcm(ts::exponentialDecay(1.0, fs, 2.0, 10000, 36, kDelay, seed), nullptr);
     },
     {1, 2, 3}, Family::Either, 36},
    {"T 2 s, floor 40 dB down", 2.0,
     [](double fs, std::uint64_t seed, ts::Random&) {
         return pcm(ts::exponentialDecay(2.0, fs, 3.4, 10000, 40, kDelay, seed), nullptr);
     },
     {1, 2}, Family::Either, 40},
    {"T 1 s, floor 50 dB down for 0.5 s, the last quarter faded out", 1.0,
     [](double fs, std::uint64_t seed, ts::Random&) {
         return pcm(fadedOut(ts::exponentialDecay(1.0, fs, 50.0 / 60 + 0.5, 10000, 50, kDelay, seed), 0.25), nullptr);
     },
     {1, 2, 3}, Family::Either, 50},
    // The fade begins before the floor: its levels never stay level, and the decay seems to run on to the end.
    {"T 1 s, floor 50 dB down for 0.5 s, the last 40 % faded out", 1.0,
     [](double fs, std::uint64_t seed, ts::Random&) {
         return pcm(fadedOut(ts::exponentialDecay(1.0, fs, 50.0 / 60 + 0.5, 10000, 50, kDelay, seed), 0.4), nullptr);
     },
     {1, 2, 3}, Family::Either, 50},
    {"T 10 s in 2 s", 10.0,
     [](double fs, std::uint64_t seed, ts::Random& r) {
         return pcm(ts::exponentialDecay(10.0, fs, 2.0, 20000, ts::noINR, kDelay, seed), &r);
     },
     {1, 2}, Family::NotRead},
    {"T 5 s in 1.2 s", 5.0,
     [](double fs, std::uint64_t seed, ts::Random& r) {
         return pcm(ts::exponentialDecay(5.0, fs, 1.2, 20000, ts::noINR, kDelay, seed), &r);
     },
     {1, 2}, Family::NotRead},
    {"T 15 s in 3 s", 15.0,
     [](double fs, std::uint64_t seed, ts::Random& r) {
         return pcm(ts::exponentialDecay(15.0, fs, 3.0, 20000, ts::noINR, kDelay, seed), &r);
     },
     {1, 2}, Family::NotRead},
    {"T 0.7 s into its own rounding", 0.7,
     [](double fs, std::uint64_t seed, ts::Random& r) {
         auto x = ts::exponentialDecay(0.7, fs, 2.6, 20000, ts::noINR, kDelay, seed);
         for (float& v : x)
             v += static_cast<float>(0.3 * r.gaussian());
         return pcm(x, nullptr);
     },
     {1, 2, 3}, Family::Read},
    {"T 0.7 s into its own rounding, dithered", 0.7,
     [](double fs, std::uint64_t seed, ts::Random& r) {
         auto x = ts::exponentialDecay(0.7, fs, 2.6, 20000, ts::noINR, kDelay, seed);
         for (float& v : x)
             v += static_cast<float>(0.3 * r.gaussian());
         return pcm(x, &r);
     },
     {1, 2, 3}, Family::Read},
    {"T 1.5 s into dither", 1.5,
     [](double fs, std::uint64_t seed, ts::Random& r) {
         return pcm(ts::exponentialDecay(1.5, fs, 3.9, 20000, ts::noINR, kDelay, seed), &r);
     },
     {1, 2, 3}, Family::Read},
};

// The bands a family is read in: octaves 63 Hz-8 kHz and third octaves 50 Hz-8 kHz; where there is no decay at all,
// also the octave 31.5 Hz and the third octaves from 25 Hz, whose filters ring longest.
std::vector<std::int16_t> bandsRead(bool lowest)
{
    std::vector<std::int16_t> bands;
    for (std::int16_t b = lowest ? 1 : 2; b <= 9; ++b)
        bands.push_back(b);
    for (std::int16_t b = lowest ? 14 : 17; b <= 39; ++b)
        bands.push_back(b);
    return bands;
}

// How far a decay time of a noise-like response may lie from the truth: its scatter falls as 1 / sqrt(B T), B the
// band's width; the ranges of 10 dB scatter about twice as far as those of 20 and 30 dB. The bounds are five to six
// deviations of the scatter measured over many such decays (a fit near the noise scatters with the INR too), and
// never less than 20 %: a long decay cut short bends its early decay that much even in a wide band.
double allowedLogError(double T_s, std::int16_t band, bool shortRange)
{
    const double BT = (dsp::bandUpper_Hz(band) - dsp::bandLower_Hz(band)) * T_s;
    return std::max(0.2, (shortRange ? 7.0 : 5.0) / std::sqrt(BT));
}

} // namespace

TEST(DecaysTheDataCarries, EachFamilyGivesNoValueOrAValueWithinTheDataScatter)
{
    for (const Family& family : kFamilies) {
        int rows = 0, floorsRead = 0;
        for (double fs : {44100.0, 48000.0})
            for (std::uint64_t seed : family.seeds) {
                ts::Random random(seed * 7919 + static_cast<std::uint64_t>(fs));
                WaveHeader h;
                h.format.SampleFrequency = static_cast<std::int32_t>(fs);
                const auto x = family.make(fs, seed, random);
                ASSERT_TRUE(WaveStore::adopt(h, {x}));
                for (std::int16_t band : bandsRead(family.T_s == 0)) {
                    SCOPED_TRACE(std::string(family.name) + ", fs " + std::to_string(int(fs)) + ", seed " +
                                 std::to_string(seed) + ", " + (dsp::isOctaveBand(band) ? "octave " : "third octave ") +
                                 dsp::bandLabel(band) + " Hz");
                    RTResult rt;
                    CalcRT(0, h, band, rt);
                    const struct {
                        const char* name;
                        Bool16 valid;
                        float time_s;
                        double bottom_dB;
                    } fits[] = {{"EDT", rt.EDTvalid, rt.EDT, -10},
                                {"T10", rt.T10valid, rt.T10, -15},
                                {"T20", rt.T20valid, rt.T20, -25},
                                {"T30", rt.T30valid, rt.T30, -35}};
                    for (const auto& fit : fits) {
                        if (!fit.valid)
                            continue;
                        SCOPED_TRACE(fit.name);
                        // A range whose bottom lies less than the 8 dB margin above the floor reaches into it.
                        if (family.inr_dB > 0 && family.inr_dB < -fit.bottom_dB + 8) {
                            ADD_FAILURE() << fit.time_s << " s from a range the floor " << family.inr_dB
                                          << " dB down reaches into";
                            continue;
                        }
                        if (family.T_s == 0) {
                            ADD_FAILURE() << "a decay time " << fit.time_s << " s where there is none";
                            continue;
                        }
                        EXPECT_LE(std::abs(std::log(fit.time_s / family.T_s)),
                                  allowedLogError(family.T_s, band, fit.bottom_dB > -20))
                            << fit.time_s << " s";
                    }
                    // A bound claims no more than the data carries: no more than the floor's true distance, give or
                    // take the 2 dB the validity rule leaves, or two deviations of an INR read above a floor the levels
                    // do not show (20 / sqrt(B T) dB in a band of width B).
                    if (family.inr_dB > 0 && rt.INR != NoValue && rt.INR < 0) {
                        const double BT = (dsp::bandUpper_Hz(band) - dsp::bandLower_Hz(band)) * family.T_s;
                        EXPECT_LE(-rt.INR, family.inr_dB + std::max(2.0, 2 * 20 / std::sqrt(BT))) << "INR bound";
                    }
                    if (rt.INR != NoValue) {
                        ++rows;
                        floorsRead += rt.INR > 0;
                    }
                }
                WaveStore::release(h);
            }
        SCOPED_TRACE(family.name);
        if (family.floor == Family::Read) {
            EXPECT_GE(floorsRead, 0.99 * rows) << floorsRead << " of " << rows << " rows read a floor";
        } else if (family.floor == Family::NotRead) {
            EXPECT_LE(floorsRead, 0.05 * rows) << floorsRead << " of " << rows << " rows read a floor";
        }
    }
}
