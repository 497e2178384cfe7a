// The offset line takes off what the samples show to be an offset or a drift, at the levels they show at the
// sounding stretch's ends, and nothing where they show none: a hum, however many samples are left over a whole
// number of blocks, or a stretch too short to tell.
#include "library/dsp/ImpulseStart.h"
#include "library/dsp/Offset.h"
#include "support/ResponseGenerator.h"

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

// A 16-bit response, one second at 48 kHz unless said: 192 samples of floor (4 steps) unless said, then a decay of
// T seconds from a quarter of full scale.
std::vector<std::int16_t> withDisturbance(const std::function<double(double)>& f, std::int64_t frames = 48000,
                                          std::int64_t lead = 192, double T = 0.5, double fs = kFs)
{
    auto x = ts::exponentialDecay(T, fs, static_cast<double>(frames) / fs, 8000, 66, lead, 5);
    x[0] = 2; // not rounded to 0 with a disturbance that starts at 0: the stretch is the whole file
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] += static_cast<float>(f(static_cast<double>(i) / fs));
    return ts::toPcm16(x);
}

OffsetLine lineOf(const std::vector<std::int16_t>& x, double fs = kFs)
{
    return offsetLine(std::span<const std::int16_t>(x), fs);
}

} // namespace

TEST(OffsetLine, TakesOffTheLevelsTheSamplesShowAtTheStretchEnds)
{
    const double pi = std::numbers::pi;
    struct Case {
        const char* name;
        std::function<double(double)> disturbance; // of the time in seconds
        double tolerance;                          // of the levels at both ends, 16-bit steps
        bool flat = false;                         // no drift: none is taken off
        std::int64_t frames = 48001;               // a whole number of blocks and a sample the last block takes
        std::int64_t lead = 192;
        double T = 0.5;
        double fs = kFs;
    };
    const Case cases[] = {
        {"offset of 2 % of full scale", [](double) { return 655.0; }, 0.1, true},
        {"offset of 1.5 steps", [](double) { return 1.5; }, 0.1, true},
        {"offset of -3 steps", [](double) { return -3.0; }, 0.1, true},
        {"drift from 0 to 1 %", [](double t) { return 327.68 * t; }, 0.2},
        // The floor's blocks show the curvature: only the ends are read, from the blocks before the sound and the
        // last ones.
        {"offset of 5 % settling away in 0.4 s", [](double t) { return 1638.4 * std::exp(-t / 0.4); }, 3.0},
        // The same second at other rates: the levels are read from the same durations.
        {"the same at 44.1 kHz", [](double t) { return 1638.4 * std::exp(-t / 0.4); }, 3.0, false, 44101, 176, 0.5,
         44100},
        {"the same at 88.2 kHz", [](double t) { return 1638.4 * std::exp(-t / 0.4); }, 3.0, false, 88201, 353, 0.5,
         88200},
        {"the same at 96 kHz", [](double t) { return 1638.4 * std::exp(-t / 0.4); }, 3.0, false, 96001, 384, 0.5,
         96000},
        {"wander of 1 % at 0.7 Hz", [=](double t) { return 327.68 * std::sin(2 * pi * 0.7 * t + 1); }, 3.0},
        // All sound, no floor: the offset is the sound's weighted mean, known to about 6 steps where it has decayed
        // by 30 dB; a slope read into it would move the ends by twice that.
        {"80 ms, sound from the first sample, 2 % offset", [](double) { return 655.0; }, 15.0, true, 3840, 0, 0.15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto x = withDisturbance(c.disturbance, c.frames, c.lead, c.T, c.fs);
        const OffsetLine line = lineOf(x, c.fs);
        ASSERT_FALSE(line.none());
        EXPECT_EQ(line.first, 0);
        EXPECT_EQ(line.end, static_cast<std::int64_t>(x.size()));
        EXPECT_NEAR(line.at(0), c.disturbance(0), c.tolerance);
        const auto last = static_cast<std::int64_t>(x.size()) - 1;
        EXPECT_NEAR(line.at(last), c.disturbance(static_cast<double>(last) / c.fs), c.tolerance);
        if (c.flat) {
            EXPECT_EQ(line.drift, 0.0f);
        }
    }
}

// A hum shows no level: its blocks follow no line, however few samples the last of them holds. The hum ends at
// its crest, where a line through a few last samples would sit.
TEST(OffsetLine, TakesNothingOffAHum)
{
    for (int left : {0, 1, 2, 7, 64, 127}) {
        const std::int64_t frames = 375 * 128 + left;
        const double last_s = static_cast<double>(frames - 1) / kFs;
        const double f = (std::round(50 * last_s - 0.25) + 0.25) / last_s;
        for (double amplitude : {600.0, 2000.0}) {
            SCOPED_TRACE(std::to_string(left) + " left over, amplitude " + std::to_string(amplitude));
            const auto x = withDisturbance(
                [=](double t) { return amplitude * std::sin(2 * std::numbers::pi * f * t); }, frames);
            EXPECT_TRUE(lineOf(x).none());
        }
    }
}

// Nothing where the samples show no offset: a response without one, one of less than half a step, and a stretch
// too short to tell its mean from its sound.
TEST(OffsetLine, TakesNothingOffWhatShowsNoOffset)
{
    EXPECT_TRUE(lineOf(withDisturbance([](double) { return 0.0; })).none());
    std::vector<std::int16_t> click(511, 0);
    for (std::size_t i = 0; i < click.size(); ++i)
        click[i] = static_cast<std::int16_t>(300 + (i % 7 == 0 ? 5000 : 0));
    EXPECT_TRUE(lineOf(click).none());
    click.push_back(300);
    EXPECT_FALSE(lineOf(click).none());
}

// Floors without an offset show none, one response after another: a level or a slope read at a standard error
// or two would take a floor's own mean off as an offset in every seventh response.
TEST(OffsetLine, TakesNothingOffFloorsWithoutAnOffset)
{
    int lines = 0;
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        auto x = ts::exponentialDecay(0.5, kFs, 1.0, 8000, 66, 192, seed);
        x[0] = 2;
        lines += lineOf(ts::toPcm16(x)).none() ? 0 : 1;
    }
    EXPECT_EQ(lines, 0);
}

// The stretch runs from the first to the last sample that is not 0: the zeros around it read as zeros, and the same
// samples behind any number of zeros read the same, bit for bit.
TEST(OffsetLine, LeavesTheDigitalSilenceAroundTheStretch)
{
    const auto sound = withDisturbance([](double t) { return 500 - 300 * t; });
    std::vector<float> base;
    for (int zeros : {0, 1, 333}) {
        SCOPED_TRACE(std::to_string(zeros) + " zeros before, 1000 after");
        std::vector<std::int16_t> x(static_cast<std::size_t>(zeros), 0);
        x.insert(x.end(), sound.begin(), sound.end());
        x.resize(x.size() + 1000, 0);
        const OffsetLine line = lineOf(x);
        ASSERT_FALSE(line.none());
        EXPECT_EQ(line.first, zeros);
        EXPECT_EQ(line.end, zeros + static_cast<std::int64_t>(sound.size()));
        std::vector<float> read(x.size(), 1.0f); // whatever a reused buffer holds
        readWithout(line, std::span<const std::int16_t>(x), 0, static_cast<std::int64_t>(x.size()), read.data());
        EXPECT_TRUE(std::all_of(read.begin(), read.begin() + zeros, [](float v) { return v == 0; }));
        EXPECT_TRUE(std::all_of(read.end() - 1000, read.end(), [](float v) { return v == 0; }));
        const std::vector<float> stretch(read.begin() + zeros, read.end() - 1000);
        if (base.empty())
            base = stretch;
        EXPECT_TRUE(stretch == base);
        EXPECT_NEAR(stretch.front(), sound.front() - 500, 1.0);
    }
}

// A read in pieces of any size, forwards or reversed, gives what one read of the whole gives: each sample with the
// line at it taken off (OffsetLine::at), however the pieces fall.
TEST(OffsetLine, ReadsInPiecesAndReversedAsAWhole)
{
    const auto x = withDisturbance([](double t) { return 100 + 50 * t; });
    for (const OffsetLine& line : {lineOf(x), OffsetLine{}}) {
        SCOPED_TRACE(line.none() ? "no line" : "a line");
        const auto n = static_cast<std::int64_t>(x.size());
        std::vector<float> whole(x.size(), 1.0f);
        readWithout(line, std::span<const std::int16_t>(x), 0, n, whole.data());
        for (std::int64_t i = 0; i < n; ++i) {
            const float v = x[static_cast<std::size_t>(i)];
            const bool inside = i >= line.first && i < line.end;
            ASSERT_EQ(whole[static_cast<std::size_t>(i)], line.none() ? v : inside ? v - line.at(i) : 0.0f) << i;
        }
        for (std::int64_t piece : {1000, 997, 3}) {
            SCOPED_TRACE("pieces of " + std::to_string(piece));
            std::vector<float> pieces(x.size(), 2.0f), reversed(x.size(), 3.0f);
            for (std::int64_t from = 0; from < n; from += piece) {
                const std::int64_t count = std::min<std::int64_t>(piece, n - from);
                readWithout(line, std::span<const std::int16_t>(x), from, count, pieces.data() + from);
                readWithout(line, std::span<const std::int16_t>(x), from, count, reversed.data() + (n - from - count),
                            true);
            }
            EXPECT_TRUE(pieces == whole);
            std::reverse(reversed.begin(), reversed.end());
            EXPECT_TRUE(reversed == whole);
        }
    }
}

// The impulse start reads the peak and the onset before it without the offset: a first arrival 19.4 dB under the
// direct sound starts the response, though with the offset the peak lies 1.3 dB higher and the arrival below it by
// more than 20 dB.
TEST(OffsetLine, ImpulseStartReadsPeakAndOnsetWithoutTheOffset)
{
    for (double offset : {0.0, 3277.0}) {
        SCOPED_TRACE("offset " + std::to_string(offset));
        ts::Random random(7);
        std::vector<float> x(24000);
        for (float& v : x)
            v = static_cast<float>(offset + 3 * random.gaussian()); // a floor of 3 steps
        x[100] += 2150;
        x[192] += 20000;
        const auto pcm = ts::toPcm16(x);
        EXPECT_EQ(impulseStartIso(std::span<const std::int16_t>(pcm), kFs), 100);
        EXPECT_EQ(impulseStartIso(std::span<const float>(x), kFs), 100);
    }
}
